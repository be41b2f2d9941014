// Tests of the stand-in service control manager: services in the registry, starting and
// stopping kernel drivers through their images, configuration queries and changes, deletion of
// marked services, the rights of standard users, the database lock and the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/ntddk/ntddk.h"
#include "platform/winsvc/winsvc.h"

using namespace plat;

namespace {

// The driver entry points are plain functions with no way to reach the fixture, so what they count
// and answer lives in file globals. SetUp sets the counters and the status back before a test
// runs.
int gEntries = 0;
int gUnloads = 0;
NTSTATUS gEntryStatus = STATUS_SUCCESS;

void SimpleUnload(PDRIVER_OBJECT) {
    ++gUnloads;
}

// One image serves both good and failing drivers: the unload routine is set either way, and
// gEntryStatus, read at the moment of the call, decides whether the start succeeds.
NTSTATUS SimpleEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    ++gEntries;
    driver->DriverUnload = SimpleUnload;
    return gEntryStatus;
}

// Leaves DriverUnload unset, which is what makes a service started from this image refuse to stop.
NTSTATUS NoUnloadEntry(PDRIVER_OBJECT, PUNICODE_STRING) {
    return STATUS_SUCCESS;
}

class ServiceTest : public ::testing::Test {
protected:
    // The reset comes first, so the images and processes set up after it belong to the fresh
    // system. Images are registered by bare file name; the tests reach the same one through
    // "simple.sys", "System32\\drivers\\simple.sys" and a \\SystemRoot path.
    void SetUp() override {
        ResetSystem();
        gEntries = gUnloads = 0;
        gEntryStatus = STATUS_SUCCESS;
        RegisterImage(u"simple.sys",
                      ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&SimpleEntry)}}});
        RegisterImage(u"sticky.sys",
                      ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&NoUnloadEntry)}}});
        admin_ = CreateProcess(true);
        user_ = CreateProcess(false);
    }
    void TearDown() override { ResetSystem(); }

    // The name doubles as the display name. Demand start means nothing runs until StartServiceW.
    // The dependency literal holds an explicit and an implicit terminator, which together form an
    // empty double-terminated list.
    SC_HANDLE Create(SC_HANDLE manager, LPCWSTR name, LPCWSTR image) {
        return CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image, nullptr, nullptr,
                              u"\0", nullptr, nullptr);
    }

    // Needs a handle with SERVICE_QUERY_STATUS. If the query fails, the expectation reports it and
    // the zeroed status yields 0, which is no valid service state.
    DWORD State(SC_HANDLE service) {
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }

    // Asks twice: the call without a buffer must fail and report the size, the second fills a
    // buffer of that size. sizeof(QUERY_SERVICE_CONFIGW) would be too small, because the strings
    // its pointers refer to lie in the same buffer.
    DWORD StartType(SC_HANDLE service) {
        DWORD needed = 0;
        EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        EXPECT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
        return config->dwStartType;
    }

    ProcessId admin_ = 0, user_ = 0;
};

} // namespace

TEST_F(ServiceTest, AServiceIsCreatedStartedStoppedAndDeleted) {
    // Makes the administrator the calling process until the scope ends; the service calls below
    // are judged by its rights.
    ProcessScope scope(admin_);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = Create(manager, u"simple", u"\\SystemRoot\\SYSTEM32\\DRIVERS\\simple.sys");
    ASSERT_NE(service, nullptr);
    const std::u16string key = u"System\\CurrentControlSet\\Services\\simple";
    DWORD type = 0, start = 0;
    ULONG valueType = 0, bytes = 4;
    ASSERT_EQ(RegQueryValue(Hive::LocalMachine, key, u"Type", &valueType, &type, &bytes),
              STATUS_SUCCESS);
    EXPECT_EQ(type, SERVICE_KERNEL_DRIVER);
    // The byte count is both capacity on the way in and size on the way out, so it is set again
    // before the next query.
    bytes = 4;
    RegQueryValue(Hive::LocalMachine, key, u"Start", &valueType, &start, &bytes);
    EXPECT_EQ(start, SERVICE_DEMAND_START);

    // Service names compare without regard to case, so "SIMPLE" collides with "simple" whatever
    // image it names.
    EXPECT_EQ(Create(manager, u"SIMPLE", u"x.sys"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);

    EXPECT_EQ(State(service), SERVICE_STOPPED);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(gEntries, 1);
    EXPECT_EQ(State(service), SERVICE_RUNNING);
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    // SERVICE_NO_CHANGE and the null strings keep the stored values, so the start type alone is
    // replaced. This is allowed while the driver runs.
    EXPECT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_SYSTEM_START,
                                     SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(StartType(service), SERVICE_SYSTEM_START);

    SERVICE_STATUS status{};
    // The stop is complete on return: the unload routine has run and the returned state is already
    // stopped, with no pending state to wait for.
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(gUnloads, 1);
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    // Deleted once its last handle is closed; a marked service cannot be opened again.
    RegCreateKey(Hive::LocalMachine, key + u"\\Parameters");
    // Deletion has two steps. This call marks the service, and its registry key stays while a
    // handle is open; closing that handle removes the key. The open manager handle does not hold
    // it back.
    EXPECT_TRUE(DeleteService(service));
    EXPECT_EQ(OpenServiceW(manager, u"simple", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, key));
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, key)) << "with its subkeys";
    // The error moves from marked-for-delete to does-not-exist, which tells the two steps apart.
    EXPECT_EQ(OpenServiceW(manager, u"simple", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_TRUE(CloseServiceHandle(manager));
}

TEST_F(ServiceTest, StartFailuresReportTheLoadersError) {
    ProcessScope scope(admin_);
    SC_HANDLE manager = OpenSCManagerA(nullptr, "ServicesActive", SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    struct Case {
        LPCWSTR name;
        LPCWSTR image;
        NTSTATUS entry;
        DWORD error;
    };
    const Case cases[] = {
        {u"missing", u"System32\\drivers\\missing.sys", STATUS_SUCCESS, ERROR_FILE_NOT_FOUND},
        {u"failing", u"System32\\drivers\\simple.sys", STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
        {u"denied", u"System32\\drivers\\simple.sys", STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Narrows the UTF-16 name one unit at a time for the trace text, which is enough for these
        // ASCII names.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // Must be set before the start, since SimpleEntry returns it then. For "failing",
        // STATUS_UNSUCCESSFUL from the entry point becomes ERROR_GEN_FAILURE for the caller.
        gEntryStatus = c.entry;
        SC_HANDLE service = Create(manager, c.name, c.image);
        // Creation succeeds even for the missing image, because the file is not looked up before
        // the start.
        ASSERT_NE(service, nullptr);
        EXPECT_FALSE(StartServiceW(service, 0, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(State(service), SERVICE_STOPPED);
        SERVICE_STATUS status{};
        QueryServiceStatus(service, &status);
        // The start error stays readable in the service's status after the call that caused it.
        EXPECT_EQ(status.dwWin32ExitCode, c.error);
        CloseServiceHandle(service);
    }
    // A driver without an unload routine cannot be stopped.
    gEntryStatus = STATUS_SUCCESS;
    SC_HANDLE sticky = Create(manager, u"sticky", u"sticky.sys");
    ASSERT_TRUE(StartServiceW(sticky, 0, nullptr));
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(sticky, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(status.dwControlsAccepted, 0u);
    CloseServiceHandle(sticky);
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, AStandardUserGetsNoFullAccess) {
    {
        ProcessScope scope(admin_);
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // Closing the handle does not remove the service, as it is not marked for deletion, so the
        // standard user finds it below.
        CloseServiceHandle(Create(manager, u"simple", u"simple.sys"));
        CloseServiceHandle(manager);
    }
    ProcessScope scope(user_);
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(OpenServiceW(manager, u"simple", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SC_HANDLE service = OpenServiceW(manager, u"simple", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(State(service), SERVICE_STOPPED);
    // Rights are fixed when a handle is opened: this one was granted the status query alone, so
    // the query above works and the start does not.
    EXPECT_FALSE(StartServiceW(service, 0, nullptr)) << "the handle has no start right";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(LockServiceDatabase(manager), nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, TheDatabaseLockBlocksStartsAndOtherLockersAndDiesWithItsProcess) {
    SC_HANDLE service;
    SC_HANDLE manager;
    {
        ProcessScope scope(admin_);
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        service = Create(manager, u"simple", u"simple.sys");
    }
    const ProcessId locker = CreateProcess(true);
    {
        ProcessScope scope(locker);
        SC_HANDLE lockerManager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_LOCK);
        // The lock belongs to the locker process, not to this scope: leaving the block switches
        // the caller back but releases nothing.
        ASSERT_NE(LockServiceDatabase(lockerManager), nullptr);
    }
    {
        ProcessScope scope(admin_);
        EXPECT_EQ(LockServiceDatabase(manager), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_DATABASE_LOCKED);
        EXPECT_FALSE(StartServiceW(service, 0, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_DATABASE_LOCKED);
        EXPECT_FALSE(UnlockServiceDatabase(reinterpret_cast<SC_LOCK>(0x10C0)))
            << "another process's lock";
    }
    // Ending the owner frees the lock, so the same administrator handles that were refused above
    // now lock, unlock and start.
    DestroyProcess(locker);
    ProcessScope scope(admin_);
    SC_LOCK lock = LockServiceDatabase(manager);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(UnlockServiceDatabase(lock));
    EXPECT_TRUE(StartServiceW(service, 0, nullptr));
}

TEST_F(ServiceTest, TheCallLogRecordsEveryCallWithItsOutcome) {
    ProcessScope scope(admin_);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Drops what was logged so far, so that index 0 is the OpenServiceA call below.
    ClearServiceCallLog();
    EXPECT_EQ(OpenServiceA(manager, "simple", SERVICE_ALL_ACCESS), nullptr);
    SC_HANDLE service =
        CreateServiceA(manager, "simple", "simple", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "simple.sys", "Base", nullptr,
                       "\0", nullptr, nullptr);
    StartServiceA(service, 0, nullptr);
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_SYSTEM_START, SERVICE_NO_CHANGE,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Taken by value before the configuration queries below, so the count of four covers open,
    // create, start and change.
    const std::vector<ServiceCall> log = ServiceCallLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].function, "OpenServiceA");
    EXPECT_EQ(log[0].result, ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(log[1].function, "CreateServiceA");
    EXPECT_EQ(log[1].result, ERROR_SUCCESS);
    EXPECT_EQ(log[2].function, "StartServiceA");
    // The log keeps the service name in UTF-16 even for the ANSI calls.
    EXPECT_EQ(log[2].service, u"simple");
    EXPECT_EQ(log[3].function, "ChangeServiceConfigA");
    // The detail lists the changed field alone; SERVICE_SYSTEM_START has the value 1.
    EXPECT_EQ(log[3].detail, "start=1");
    EXPECT_EQ(log[3].process, admin_);

    DWORD needed = 0;
    QueryServiceConfigA(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_STREQ(config->lpBinaryPathName, "simple.sys");
    EXPECT_STREQ(config->lpLoadOrderGroup, "Base");
    EXPECT_STREQ(config->lpDisplayName, "simple");
    EXPECT_EQ(config->lpDependencies[0], '\0');
}

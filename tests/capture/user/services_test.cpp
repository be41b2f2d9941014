// kvxcap32's installation of the "kvxi2c" and "kvxcap" services, checked on the service manager's
// call log with the real driver images: the calls of an install when the service is absent and
// when it runs, uninstalling what is not there, a service of the wrong type, the rights of a
// standard user, and the wait for a service-database lock another program holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "capture/user/services.h"
#include "platform/kernel/clock.h"
#include "platform/winsvc/winsvc.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// The calls of the log that change something, as "function service detail".
std::vector<std::string> Changes() {
    // Opens, queries and lock calls are left out, so the tests can compare the exact order of the
    // changes. A failed start would read "StartServiceW kvxi2c failed 5" for error 5.
    std::vector<std::string> calls;
    for (const plat::ServiceCall& c : plat::ServiceCallLog()) {
        if (c.function == "CreateServiceW" || c.function == "StartServiceW" ||
            c.function == "ChangeServiceConfigW" || c.function == "ControlService" ||
            c.function == "DeleteService") {
            // Narrows each UTF-16 unit to a char, which suits the ASCII service names used here.
            std::string call = c.function + " " + std::string(c.service.begin(), c.service.end());
            if (!c.detail.empty()) {
                call += " " + c.detail;
            }
            if (c.result != ERROR_SUCCESS) {
                call += " failed " + std::to_string(c.result);
            }
            calls.push_back(call);
        }
    }
    return calls;
}

std::size_t LockRefusals() {
    std::size_t n = 0;
    for (const plat::ServiceCall& c : plat::ServiceCallLog()) {
        // The comparison adds 1 or 0; a lock call that failed with some other error is not
        // counted.
        n += c.function == "LockServiceDatabase" && c.result == ERROR_SERVICE_DATABASE_LOCKED;
    }
    return n;
}

// Returns 0 when the service cannot be opened or queried. No real state has that value, as
// SERVICE_STOPPED is 1, so the tests read 0 as "does not exist".
DWORD ServiceState(const char16_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const bool known = service != nullptr && QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return known ? status.dwCurrentState : 0;
}

class ServiceInstallTest : public KernelDriverTest {
protected:
    void SetUp() override {
        KernelDriverTest::SetUp();
        CreateBoard();
        installer_ = plat::CreateProcess(true);
        processes_.push_back(installer_);
    }
    void TearDown() override {
        // Both stops run whatever the test left behind, even when it has already removed the
        // service.
        StopService(u"kvxcap");
        StopService(u"kvxi2c");
        KernelDriverTest::TearDown();
    }
    plat::ProcessId installer_ = 0;
};

TEST_F(ServiceInstallTest, I2cInstallCreatesStartsAndThenRestartsARunningService) {
    plat::ProcessScope scope(installer_);
    plat::ClearServiceCallLog();
    ASSERT_TRUE(I2C_InstallDriver());
    // The service is created with demand start (3) and switched to system start (1) only after it
    // has started. Comparing the whole vector also rules out extra or reordered changes.
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "CreateServiceW kvxi2c start=3",
                             "StartServiceW kvxi2c",
                             "ChangeServiceConfigW kvxi2c start=1",
                         }));
    EXPECT_EQ(ServiceState(u"kvxi2c"), SERVICE_RUNNING);
    EXPECT_EQ(ServiceString(u"kvxi2c", u"", u"ImagePath"),
              u"\\SystemRoot\\SYSTEM32\\DRIVERS\\kvxi2c.sys");
    EXPECT_EQ(ServiceString(u"kvxi2c", u"", u"DisplayName"), u"kvxi2c");
    EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"Type"), SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"ErrorControl"), SERVICE_ERROR_NORMAL);

    plat::ClearServiceCallLog();
    ASSERT_TRUE(I2C_InstallDriver());
    // The second install finds the service, so there is no CreateServiceW. It goes back to demand
    // start, is stopped (control 1), started again and set to system start.
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "ChangeServiceConfigW kvxi2c start=3",
                             "ControlService kvxi2c control=1",
                             "StartServiceW kvxi2c",
                             "ChangeServiceConfigW kvxi2c start=1",
                         }));
    EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"Start"), SERVICE_SYSTEM_START);
    // The install must close what it opened and reset its global handles, on the second run as
    // well.
    EXPECT_EQ(plat::OpenHandleCount(), 0u);
    EXPECT_EQ(ServiceManagerHandle, nullptr);
    EXPECT_EQ(ServiceHandle, nullptr);
}

TEST_F(ServiceInstallTest, I2cUninstallStopsAndDeletesAndFindsNothingToDelete) {
    plat::ProcessScope scope(installer_);
    ASSERT_TRUE(I2C_InstallDriver());
    plat::ClearServiceCallLog();
    EXPECT_TRUE(I2C_UninstallDriver());
    // The same first two steps as a reinstall over a running service, then the deletion in place
    // of the start.
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "ChangeServiceConfigW kvxi2c start=3",
                             "ControlService kvxi2c control=1",
                             "DeleteService kvxi2c",
                         }));
    EXPECT_EQ(ServiceState(u"kvxi2c"), 0u) << "gone";

    plat::ClearServiceCallLog();
    EXPECT_TRUE(I2C_UninstallDriver()) << "nothing to uninstall";
    EXPECT_TRUE(Changes().empty());
    // The uninstall reports success for a missing service, so this saved error is what shows that
    // the open found nothing.
    EXPECT_EQ(OpenServiceError, ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceInstallTest, CaptureInstallCreatesTheServiceAndRemoveTakesItsParameters) {
    plat::ProcessScope scope(installer_);
    VC_ProfileAccess* profile = VC_OpenProfileAccess(u"kvxcap");
    ASSERT_NE(profile, nullptr);
    plat::ClearServiceCallLog();
    ASSERT_TRUE(VC_InstallDriver(profile, nullptr, nullptr));
    // Unlike the kvxi2c install, a configuration change to demand start comes between creation and
    // start.
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "CreateServiceW kvxcap start=3",
                             "ChangeServiceConfigW kvxcap start=3",
                             "StartServiceW kvxcap",
                             "ChangeServiceConfigW kvxcap start=1",
                         }));
    EXPECT_EQ(ServiceString(u"kvxcap", u"", u"ImagePath"),
              u"\\SystemRoot\\SYSTEM32\\DRIVERS\\kvxcap.SYS");
    EXPECT_EQ(ServiceString(u"kvxcap", u"", u"Group"), u"Base");
    EXPECT_EQ(ServiceState(u"kvxcap"), SERVICE_RUNNING);
    EXPECT_EQ(ServiceString(u"kvxcap", u"Parameters", u"DeviceName"), u"VidCap0")
        << "the driver's own record of its load";
    // The profile owns this handle until VC_CloseProfileAccess(), which is why open handles are
    // counted only at the end of the test.
    EXPECT_NE(profile->ServiceManagerHandle, nullptr) << "kept for the next operation";

    // Removal stops the running service and deletes it with its "Parameters" key.
    plat::ClearServiceCallLog();
    EXPECT_TRUE(VC_RemoveDriver(profile));
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "ChangeServiceConfigW kvxcap start=3",
                             "ControlService kvxcap control=1",
                             "DeleteService kvxcap",
                         }));
    EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine,
                                    std::u16string(plat::kServicesPath) + u"\\kvxcap"));

    // A callback that declines stops a new installation before the start.
    plat::ClearServiceCallLog();
    // Passed by address as the callback's argument; the lambda returns its value, FALSE, which
    // makes the installation fail.
    BOOL proceed = FALSE;
    EXPECT_FALSE(VC_InstallDriver(
        profile, [](LPVOID argument) { return *static_cast<BOOL*>(argument); }, &proceed));
    EXPECT_EQ(Changes(), (std::vector<std::string>{
                             "CreateServiceW kvxcap start=3",
                             "ChangeServiceConfigW kvxcap start=3",
                         }));
    // Declining does not undo the creation: the service stays registered but stopped, which sets
    // up the next removal.
    EXPECT_EQ(ServiceState(u"kvxcap"), SERVICE_STOPPED);
    plat::ClearServiceCallLog();
    EXPECT_TRUE(VC_RemoveDriver(profile));
    // With nothing running, the removal skips both the change to demand start and the stop
    // control.
    EXPECT_EQ(Changes(), (std::vector<std::string>{"DeleteService kvxcap"})) << "not running";
    EXPECT_TRUE(VC_ConfigAccess(profile)) << "the manager opens; a missing service is fine";
    EXPECT_EQ(ServiceState(u"kvxcap"), 0u) << "and is not created";
    VC_CloseProfileAccess(profile);
    EXPECT_EQ(plat::OpenHandleCount(), 0u);
}

TEST_F(ServiceInstallTest, ACaptureServiceOfAnotherTypeIsRefusedAndTheManagerClosed) {
    plat::ProcessScope scope(installer_);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE other =
        CreateServiceW(manager, u"kvxcap", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"C:\\capture.exe", nullptr,
                       nullptr, u"\0", nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // Closed here so that the handle count at the end covers only what the profile code opened.
    CloseServiceHandle(other);
    CloseServiceHandle(manager);

    VC_ProfileAccess* profile = VC_OpenProfileAccess(u"kvxcap");
    plat::ClearServiceCallLog();
    EXPECT_FALSE(VC_InstallDriver(profile, nullptr, nullptr));
    // A refusal closes the manager, whereas a successful install keeps it in the profile.
    EXPECT_EQ(profile->ServiceManagerHandle, nullptr);
    // The foreign service is neither reconfigured, stopped nor deleted.
    EXPECT_TRUE(Changes().empty());
    // The wrong type is an error here too, although a missing service is accepted.
    EXPECT_FALSE(VC_ConfigAccess(profile));
    VC_CloseProfileAccess(profile);
    EXPECT_EQ(plat::OpenHandleCount(), 0u);
}

TEST_F(ServiceInstallTest, AStandardUserInstallsNothing) {
    // Created with false, in contrast to the installer process, which is created with true.
    const plat::ProcessId user = plat::CreateProcess(false);
    processes_.push_back(user);
    plat::ProcessScope scope(user);
    plat::ClearServiceCallLog();
    EXPECT_FALSE(I2C_InstallDriver());
    // Being denied access is not taken for "nothing to uninstall", which would have returned TRUE.
    EXPECT_FALSE(I2C_UninstallDriver());
    VC_ProfileAccess* profile = VC_OpenProfileAccess(u"kvxcap");
    EXPECT_FALSE(VC_InstallDriver(profile, nullptr, nullptr));
    EXPECT_FALSE(VC_ConfigAccess(profile));
    EXPECT_FALSE(VC_RemoveDriver(profile));
    VC_CloseProfileAccess(profile);
    EXPECT_TRUE(Changes().empty());
    // Goes through the whole log, not just the changes: no operation gets past opening the
    // manager.
    for (const plat::ServiceCall& c : plat::ServiceCallLog()) {
        EXPECT_EQ(c.function, "OpenSCManagerW");
        EXPECT_EQ(c.result, ERROR_ACCESS_DENIED);
    }
}

// Another program holds the database lock until 350 ms from now; the creation waits for it in
// 100 ms steps: refused at 0, 100, 200 and 300 ms, taken at 400 ms.
TEST_F(ServiceInstallTest, CreationWaitsForALockHeldElsewhereIn100MsSteps) {
    const plat::ProcessId other = plat::CreateProcess(true);
    processes_.push_back(other);
    // Each round installs a different service, absent until then, so both rounds go through the
    // creation path.
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "kvxcap" : "kvxi2c");
        SC_HANDLE otherManager = nullptr;
        SC_LOCK lock = nullptr;
        {
            plat::ProcessScope scope(other);
            otherManager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
            lock = LockServiceDatabase(otherManager);
            ASSERT_NE(lock, nullptr);
        }
        const plat::ClockTime start = plat::ClockNow();
        // The callback runs on the test clock and captures `lock` by reference, so it has to fire
        // before this round ends. The install's own waiting carries the clock past 350 ms.
        plat::ClockSchedule(start + 350 * plat::kTicksPerMillisecond, [&] {
            plat::ProcessScope scope(other);
            UnlockServiceDatabase(lock);
        });
        // Cleared after the other program has taken its lock, so that only the installer's
        // attempts are counted.
        plat::ClearServiceCallLog();
        plat::ProcessScope scope(installer_);
        VC_ProfileAccess* profile = VC_OpenProfileAccess(u"kvxcap");
        const bool installed = capture ? VC_InstallDriver(profile, nullptr, nullptr) != FALSE
                                       : I2C_InstallDriver() != FALSE;
        EXPECT_TRUE(installed);
        EXPECT_EQ(LockRefusals(), 4u);
        EXPECT_GE(plat::ClockNow() - start, 400 * plat::kTicksPerMillisecond);
        // The upper bound excludes a fifth wait, which would end at 500 ms.
        EXPECT_LT(plat::ClockNow() - start, 450 * plat::kTicksPerMillisecond);
        VC_CloseProfileAccess(profile);
        // The manager handle was opened in the other process, so it is closed in that one. This
        // scope is destroyed before the installer's, which restores them in the right order.
        plat::ProcessScope closing(other);
        CloseServiceHandle(otherManager);
    }
}

} // namespace
} // namespace kvxtest

namespace kvxtest {
namespace {

// A lock the manager refuses for a reason other than another holder (here a handle without the
// lock right) ends the step instead of being retried for ever.
TEST_F(ServiceInstallTest, ALockRefusedForAnotherReasonIsNotRetried) {
    plat::ProcessScope scope(installer_);
    // Set directly because I2C_LockServiceDatabase() takes no handle argument. SC_MANAGER_CONNECT
    // does not include the right to lock.
    kvxcap32::ServiceManagerHandle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(kvxcap32::ServiceManagerHandle, nullptr);
    plat::ClearServiceCallLog();
    const plat::ClockTime start = plat::ClockNow();
    // Runs on its own thread so that an endless retry shows up as a timeout in real time instead
    // of hanging the test. The thread enters the installer process for itself.
    auto locked = std::async(std::launch::async, [&] {
        plat::ProcessScope inner(installer_);
        return kvxcap32::I2C_LockServiceDatabase();
    });
    if (locked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the lock is retried for ever";
        std::fflush(stdout);
        // Returning would hang, because the future of std::async waits for its thread when
        // destroyed. _Exit() does not flush stdio, hence the fflush() before it.
        std::_Exit(1);
    }
    EXPECT_FALSE(locked.get());
    // The test clock has not moved, so not even one 100 ms step was waited.
    EXPECT_EQ(plat::ClockNow(), start) << "no wait";
    // One entry means one attempt; the log was cleared after the manager was opened, so that call
    // is not in it.
    ASSERT_EQ(plat::ServiceCallLog().size(), 1u);
    EXPECT_EQ(plat::ServiceCallLog()[0].result, ERROR_ACCESS_DENIED);
    // Closes the global handle opened above, so that it does not carry over into a later test.
    kvxcap32::I2C_CloseServiceManager();
}

} // namespace
} // namespace kvxtest

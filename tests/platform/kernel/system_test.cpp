// Tests of the loadable images, the miniport routing, the captured debug output and of the
// reset that returns the whole system to a fresh boot.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"

using namespace plat;

namespace {

// Every test starts from a system just emptied by ResetSystem and works on the kernel's global
// state directly. The image and miniport tests follow handles: they load or register something,
// look it up by its handle, remove it and check that the old handle finds nothing. The debug tests
// write lines and read the log back. The last test puts something in each of these places, and in
// the registry, namespace, process and pool state too, then calls ResetSystem itself and looks for
// leftovers.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
};

// Only the addresses of these two matter: they are registered as exports, and a lookup passes when
// it gives the same pointer back.
int gEntry = 0;
int gOther = 0;

// Keeps the last control code it was sent, so a test can tell which handler a call reached; 0
// means none came. The returned pointer is written unconditionally and must be valid.
struct RecordingMiniport : MiniportHandler {
    DWORD lastCode = 0;
    DWORD DeviceIoControl(DWORD code, const void*, DWORD, void*, DWORD, DWORD* returned) override {
        lastCode = code;
        *returned = 0;
        return ERROR_SUCCESS;
    }
};

} // namespace

// The image is registered in one case and loaded in others, so image names ignore case while
// export names do not. Each load adds one to the count for the name, 1 and then 2, and unloading
// one handle leaves the other working.
TEST_F(SystemTest, ImagesLoadByNameAndResolveExports) {
    RegisterImage(u"KvxTest.DLL", {{{"TestEntryPoint", &gEntry}, {"Other", &gOther}}});

    HANDLE image = LoadImage(u"kvxtest.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FindImageExport(image, "TestEntryPoint"), &gEntry);
    EXPECT_EQ(FindImageExport(image, "Other"), &gOther);
    EXPECT_EQ(FindImageExport(image, "testentrypoint"), nullptr) << "exports match exactly";
    EXPECT_EQ(FindImageExport(image, "Missing"), nullptr);
    EXPECT_EQ(ImageLoadCount(u"KVXTEST.dll"), 1u);

    HANDLE second = LoadImage(u"\\SystemRoot\\System32\\KVXTEST.DLL");
    ASSERT_NE(second, nullptr) << "a name with a directory loads by its file name";
    EXPECT_NE(second, image) << "each load has its own handle";
    EXPECT_EQ(ImageLoadCount(u"kvxtest.dll"), 2u);

    EXPECT_EQ(LoadImage(u"absent.dll"), nullptr);
    EXPECT_EQ(ImageLoadCount(u"absent.dll"), 0u);

    UnloadImage(image);
    EXPECT_EQ(FindImageExport(image, "TestEntryPoint"), nullptr) << "unloaded handle";
    EXPECT_EQ(FindImageExport(second, "TestEntryPoint"), &gEntry) << "the other load stays";

    // An image unregistered while loaded keeps serving the loads already made.
    UnregisterImage(u"KVXTEST.DLL");
    EXPECT_EQ(LoadImage(u"kvxtest.dll"), nullptr);
    EXPECT_EQ(FindImageExport(second, "Other"), &gOther);
    UnloadImage(second);

    // Bad handles are tolerated.
    EXPECT_EQ(FindImageExport(nullptr, "TestEntryPoint"), nullptr);
    // The address of an int is non-null but was never handed out as a handle, so the lookup must
    // reject it by value.
    EXPECT_EQ(FindImageExport(reinterpret_cast<HANDLE>(&gEntry), "TestEntryPoint"), nullptr);
    UnloadImage(nullptr);
    UnloadImage(image);
    UnloadImage(reinterpret_cast<HANDLE>(&gOther));
}

TEST_F(SystemTest, MiniportsAreRoutedByHandle) {
    RecordingMiniport first;
    RecordingMiniport second;
    HANDLE a = RegisterMiniport(&first);
    HANDLE b = RegisterMiniport(&second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(FindMiniport(a), &first);
    EXPECT_EQ(FindMiniport(b), &second);

    DWORD returned = 1;
    EXPECT_EQ(FindMiniport(b)->DeviceIoControl(0x230000, nullptr, 0, nullptr, 0, &returned),
              ERROR_SUCCESS);
    EXPECT_EQ(second.lastCode, 0x230000u);
    EXPECT_EQ(first.lastCode, 0u);

    UnregisterMiniport(a);
    EXPECT_EQ(FindMiniport(a), nullptr);
    EXPECT_EQ(FindMiniport(b), &second);
    // The same miniport gets a new handle value. If a were reused, a caller that had kept it would
    // reach a registration it never made.
    HANDLE again = RegisterMiniport(&first);
    EXPECT_NE(again, a) << "a stale handle never names a newer miniport";
    EXPECT_EQ(FindMiniport(a), nullptr);

    EXPECT_EQ(RegisterMiniport(nullptr), nullptr);
    EXPECT_EQ(FindMiniport(nullptr), nullptr);
    UnregisterMiniport(nullptr);
}

TEST_F(SystemTest, DebugOutputIsCapturedInOrder) {
    DebugOutput("kvxdisp: DrvEnablePDEV\n");
    DebugOutput("kvxdisp: mode 1024x768x16\n");
    const std::vector<std::string> expected = {"kvxdisp: DrvEnablePDEV\n",
                                               "kvxdisp: mode 1024x768x16\n"};
    EXPECT_EQ(DebugLog(), expected);
    EXPECT_TRUE(DebugLogContains("1024x768"));
    EXPECT_TRUE(DebugLogContains("kvxdisp: Drv"));
    EXPECT_FALSE(DebugLogContains("800x600"));
    // This text spans the end of the first entry and the start of the second, so it would match
    // only if the log were joined before searching.
    EXPECT_FALSE(DebugLogContains("PDEV\nkvxdisp")) << "entries are searched one by one";
    ClearDebugLog();
    EXPECT_TRUE(DebugLog().empty());
    EXPECT_FALSE(DebugLogContains("kvxdisp"));
}

// Checks that no line is lost when threads append together: 4 threads of 250 lines must leave 1000
// entries. The order between threads is not fixed, so it is not checked.
TEST_F(SystemTest, DebugOutputFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                DebugOutput("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(DebugLog().size(), size_t{kThreads * kLines});
    EXPECT_TRUE(DebugLogContains("thread 3 line 249"));
}

TEST_F(SystemTest, ResetReturnsToAFreshBoot) {
    RecordingMiniport miniport;
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"Software\\kvx"), STATUS_SUCCESS);
    ASSERT_EQ(RegCreateKey(Hive::CurrentUser, u"Software\\kvx"), STATUS_SUCCESS);
    ASSERT_EQ(NamespaceInsert(u"\\Device\\kvxcap", std::make_shared<Event>(true)), STATUS_SUCCESS);
    // This is the first process since SetUp's reset, so its id is kSystemProcess + 1. Making it
    // current shows that the reset also switches back to the system process.
    const ProcessId a = CreateProcess();
    SetCurrentProcess(a);
    void* memory = ProcessVirtualAlloc(4096);
    ASSERT_NE(memory, nullptr);
    RegisterImage(u"reset.dll", {{{"Entry", &gEntry}}});
    HANDLE image = LoadImage(u"reset.dll");
    ASSERT_NE(image, nullptr);
    HANDLE device = RegisterMiniport(&miniport);
    DebugOutput("before reset");
    // Armed last, so that no allocation in the setup above can use up the failure before the
    // reset.
    PoolFailAfter(0, 1);

    ResetSystem();

    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, u"Software"));
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"Software"));
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxcap"), nullptr);
    EXPECT_EQ(CurrentProcess(), kSystemProcess);
    {
        // This probe must come before the next CreateProcess: ids start over, so the new process
        // takes the id that a had, and the scope would then name the wrong process.
        ProcessScope scope(a);
        EXPECT_FALSE(ProbeForRead(memory, 1)) << "the process and its memory are gone";
    }
    EXPECT_EQ(CreateProcess(), kSystemProcess + 1) << "process ids start over";
    EXPECT_EQ(LoadImage(u"reset.dll"), nullptr);
    EXPECT_EQ(ImageLoadCount(u"reset.dll"), 0u);
    EXPECT_EQ(FindImageExport(image, "Entry"), nullptr);
    EXPECT_EQ(FindMiniport(device), nullptr);
    EXPECT_FALSE(DebugLogContains("before reset"));
    void* block = PoolAllocate(4, MakeTag('T', 'r', 's', 't'), true);
    EXPECT_NE(block, nullptr) << "fault injection was cleared";
    PoolFree(block);
}

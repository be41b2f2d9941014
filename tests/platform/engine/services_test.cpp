// The engine's plain services: memory, semaphores, control requests to the miniport, images,
// the performance counter and the debug print.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"

namespace {

// Exercises the engine's helper services, each test starting from a reset system and otherwise
// independent of the rest. Where the engine calls back, a recorder stores what it was given, and
// the test compares that afterwards: RecordFree fills gFreeCalls for driver objects, and
// RecordingMiniport keeps the last control request. Objects handed to the engine live on the
// test's stack, so they are unregistered or their last use is over before the test returns.
class EngineServices : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetSystem(); }
};

// Pool usage is queried per tag, so the memory test measures its allocations through this one.
constexpr ULONG kTestTag = plat::MakeTag('T', 'e', 'n', 'g');

TEST_F(EngineServices, MemoryComesFromThePoolUnderItsTag) {
    const plat::PoolUsage before = plat::PoolOutstanding(kTestTag);
    auto* zeroed = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 100, kTestTag));
    auto* plain = static_cast<BYTE*>(EngAllocMem(0, 28, kTestTag));
    ASSERT_NE(nullptr, zeroed);
    ASSERT_NE(nullptr, plain);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(0, zeroed[i]) << "byte " << i;
    }
    plat::PoolUsage during = plat::PoolOutstanding(kTestTag);
    EXPECT_EQ(before.blocks + 2, during.blocks);
    // 100 + 28 = 128: the pool counts the sizes asked for, with no header or rounding added.
    EXPECT_EQ(before.bytes + 128, during.bytes);
    EngFreeMem(zeroed);
    EngFreeMem(plain);
    // Freeing null must not disturb the counts, which are compared just below.
    EngFreeMem(nullptr);
    during = plat::PoolOutstanding(kTestTag);
    EXPECT_EQ(before.blocks, during.blocks);
    EXPECT_EQ(before.bytes, during.bytes);

    // Injects a pool failure. With FL_ZERO_MEMORY set, the null result has to be noticed before
    // any byte is cleared.
    plat::PoolFailAfter(0, 1);
    EXPECT_EQ(nullptr, EngAllocMem(FL_ZERO_MEMORY, 16, kTestTag));
}

TEST_F(EngineServices, SemaphoresAreRecursiveAndExclusive) {
    HSEMAPHORE hsem = EngCreateSemaphore();
    ASSERT_NE(nullptr, hsem);
    // The handle travels through a 32-bit word of the miniport's shared block.
    const std::uint32_t word = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(hsem));
    // Widening the word gives the handle back only if its value fits in 32 bits, which an ordinary
    // 64-bit heap address need not do.
    EXPECT_EQ(hsem, reinterpret_cast<HSEMAPHORE>(static_cast<ULONG_PTR>(word)));

    EngAcquireSemaphore(hsem);
    EngAcquireSemaphore(hsem); // the holder may acquire again
    // Atomic because the other thread writes it while this one reads it.
    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        EngAcquireSemaphore(hsem);
        otherHasIt = true;
        EngReleaseSemaphore(hsem);
    });
    EngReleaseSemaphore(hsem);
    // Gives the other thread time to reach its acquire. If it starts late, the check below still
    // passes, so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(otherHasIt.load()) << "held once more, the semaphore must still exclude others";
    // The second release matches the second acquire and brings the hold count to zero, which lets
    // the other thread in.
    EngReleaseSemaphore(hsem);
    // The join comes before the deletion because the thread still acquires and releases hsem.
    other.join();
    EXPECT_TRUE(otherHasIt.load());
    EngDeleteSemaphore(hsem);

    // A NULL handle is ignored throughout.
    EngAcquireSemaphore(nullptr);
    EngReleaseSemaphore(nullptr);
    EngDeleteSemaphore(nullptr);
}

// ---- driver objects ------------------------------------------------------------------------

// What a free procedure saw: the object, the PDEV it was given and the process that was current.
struct FreeCall {
    PVOID pvObj;
    DHPDEV dhpdev;
    plat::ProcessId process;
};
// RecordFree is passed as a plain function pointer, which carries no captured state, so its
// results go through this global. It outlives a test and is cleared by the test that uses it.
std::vector<FreeCall> gFreeCalls;

BOOL RecordFree(DRIVEROBJ* pdo) {
    // The values are copied during the call: the current process has its meaning only then, and
    // the DRIVEROBJ is about to go away.
    gFreeCalls.push_back({pdo->pvObj, pdo->dhpdev, plat::CurrentProcess()});
    return FALSE; // the object goes whatever the procedure answers
}

// An object deleted by the driver is not run down; one whose process ends is, once, with that
// process current and the device's PDEV of that moment; other processes' objects stay.
TEST_F(EngineServices, DriverObjectsAreRunDownWithTheirProcess) {
    gFreeCalls.clear();
    plat::EngDevice device;
    // An arbitrary value that the test compares but never dereferences.
    device.dhpdev = reinterpret_cast<DHPDEV>(ULONG_PTR{0x1000});
    HDEV hdev = plat::HandleFromDevice(&device);
    int objects[4] = {};
    const plat::ProcessId a = plat::CreateProcess();
    const plat::ProcessId b = plat::CreateProcess();
    HDRVOBJ deleted = nullptr, ended = nullptr, kept = nullptr, called = nullptr;
    {
        // EngCreateDriverObj takes no process argument; the object belongs to the process current
        // at the call. The two scopes therefore give three objects to a and one to b.
        plat::ProcessScope scope(a);
        deleted = EngCreateDriverObj(&objects[0], &RecordFree, hdev);
        ended = EngCreateDriverObj(&objects[1], &RecordFree, hdev);
        called = EngCreateDriverObj(&objects[3], &RecordFree, hdev);
    }
    {
        plat::ProcessScope scope(b);
        kept = EngCreateDriverObj(&objects[2], &RecordFree, hdev);
    }
    ASSERT_NE(nullptr, deleted);
    ASSERT_NE(deleted, ended);
    EXPECT_EQ(nullptr, EngCreateDriverObj(&objects[0], &RecordFree, nullptr)) << "no device";
    // Three under a plus one under b; the creation refused above adds none.
    EXPECT_EQ(4u, plat::LiveDriverObjectCount());

    // The second argument decides whether the free procedure runs: FALSE leaves gFreeCalls empty
    // here, TRUE adds one entry below.
    EXPECT_TRUE(EngDeleteDriverObj(deleted, FALSE, FALSE));
    EXPECT_FALSE(EngDeleteDriverObj(deleted, FALSE, FALSE)) << "deleted already";
    EXPECT_TRUE(gFreeCalls.empty());
    // RecordFree answers FALSE, yet the deletion still reports success.
    EXPECT_TRUE(EngDeleteDriverObj(called, TRUE, FALSE));
    ASSERT_EQ(1u, gFreeCalls.size());
    EXPECT_EQ(&objects[3], gFreeCalls[0].pvObj);

    // Changed after the objects were created, so an object that had stored 0x1000 at creation
    // would fail the dhpdev check below.
    device.dhpdev = reinterpret_cast<DHPDEV>(ULONG_PTR{0x2000}); // a mode change meanwhile
    // Of a's three objects two are already deleted, so ending the process adds one call, 1 + 1 =
    // 2, and leaves b's object alone.
    plat::DestroyProcess(a);
    ASSERT_EQ(2u, gFreeCalls.size());
    EXPECT_EQ(&objects[1], gFreeCalls[1].pvObj);
    EXPECT_EQ(device.dhpdev, gFreeCalls[1].dhpdev);
    EXPECT_EQ(a, gFreeCalls[1].process);
    EXPECT_FALSE(EngDeleteDriverObj(ended, FALSE, FALSE)) << "run down already";
    EXPECT_EQ(1u, plat::LiveDriverObjectCount());
    EXPECT_TRUE(EngDeleteDriverObj(kept, FALSE, FALSE));
    // The object of b was deleted without a call, so its process ends with nothing to run down and
    // the count stays at 2.
    plat::DestroyProcess(b);
    EXPECT_EQ(2u, gFreeCalls.size());
}

// ---- control requests ----------------------------------------------------------------------

class RecordingMiniport : public plat::MiniportHandler {
public:
    DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                          DWORD* returned) override {
        ++calls;
        lastCode = code;
        lastIn = in;
        lastInBytes = inBytes;
        lastOut = out;
        lastOutBytes = outBytes;
        // The answer is written even when result is an error. The count is stored without a null
        // check, so the engine has to supply a DWORD of its own when its caller passes null, as
        // the second request does.
        if (outBytes >= 4) {
            std::memcpy(out, &kAnswer, 4);
            *returned = 4;
        }
        return result;
    }
    static constexpr ULONG kAnswer = 0xC0FFEE11;
    int calls = 0;
    DWORD lastCode = 0;
    const void* lastIn = nullptr;
    DWORD lastInBytes = 0;
    void* lastOut = nullptr;
    DWORD lastOutBytes = 0;
    DWORD result = plat::ERROR_SUCCESS;
};

TEST_F(EngineServices, DeviceIoControlReachesTheMiniport) {
    RecordingMiniport miniport;
    // Requests are delivered to this stack object, so it has to stay alive until
    // UnregisterMiniport.
    HANDLE device = plat::RegisterMiniport(&miniport);
    ASSERT_NE(nullptr, device);

    ULONG in = 3;
    ULONG out = 0;
    // Neither 0 nor 4, so both a delivered and a refused request can be seen to have written it;
    // it is set again before the refused one.
    DWORD returned = 0xFFFF;
    EXPECT_EQ(plat::ERROR_SUCCESS,
              EngDeviceIoControl(device, 0x230404, &in, sizeof in, &out, sizeof out, &returned));
    EXPECT_EQ(1, miniport.calls);
    EXPECT_EQ(0x230404u, miniport.lastCode);
    EXPECT_EQ(&in, miniport.lastIn);
    EXPECT_EQ(sizeof in, miniport.lastInBytes);
    EXPECT_EQ(&out, miniport.lastOut);
    EXPECT_EQ(sizeof out, miniport.lastOutBytes);
    EXPECT_EQ(RecordingMiniport::kAnswer, out);
    EXPECT_EQ(4u, returned);

    // The miniport's error comes back unchanged; the byte count may be omitted.
    miniport.result = plat::ERROR_INSUFFICIENT_BUFFER;
    EXPECT_EQ(plat::ERROR_INSUFFICIENT_BUFFER,
              EngDeviceIoControl(device, 0x230400, nullptr, 0, &out, sizeof out, nullptr));

    // No such device: refused without a call, nothing returned.
    plat::UnregisterMiniport(device);
    returned = 0xFFFF;
    EXPECT_EQ(plat::ERROR_INVALID_PARAMETER,
              EngDeviceIoControl(device, 0x230404, &in, sizeof in, &out, sizeof out, &returned));
    EXPECT_EQ(0u, returned);
    EXPECT_EQ(plat::ERROR_INVALID_PARAMETER,
              EngDeviceIoControl(nullptr, 0x230404, nullptr, 0, nullptr, 0, &returned));
    // The two requests made while the device was registered; the two refused ones add nothing.
    EXPECT_EQ(2, miniport.calls);
}

// ---- images ----------------------------------------------------------------------------------

int ImageExportA() {
    return 41;
}

TEST_F(EngineServices, ImagesLoadByWideName) {
    plat::ImageExports exports;
    exports.exports["ExportA"] = reinterpret_cast<PVOID>(&ImageExportA);
    plat::RegisterImage(u"testimg.dll", exports);

    // Registered in lower case and loaded in mixed case, so the load succeeds only if names are
    // matched without regard to case. The array is writable because the engine call takes a
    // non-const string.
    WCHAR name[] = u"TestImg.DLL";
    HANDLE image = EngLoadImage(name);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(1u, plat::ImageLoadCount(u"testimg.dll"));
    char exportName[] = "ExportA";
    char missingName[] = "ExportB";
    EXPECT_EQ(reinterpret_cast<PVOID>(&ImageExportA), EngFindImageProcAddress(image, exportName));
    EXPECT_EQ(nullptr, EngFindImageProcAddress(image, missingName));
    EXPECT_EQ(nullptr, EngFindImageProcAddress(image, nullptr));
    EXPECT_EQ(nullptr, EngFindImageProcAddress(nullptr, exportName));
    EngUnloadImage(image);
    EngUnloadImage(nullptr);

    WCHAR unknown[] = u"nosuch.dll";
    EXPECT_EQ(nullptr, EngLoadImage(unknown));
    EXPECT_EQ(nullptr, EngLoadImage(nullptr));
}

// ---- performance counter -------------------------------------------------------------------

TEST_F(EngineServices, PerformanceCounterAdvancesAtItsFrequency) {
    LONGLONG frequency = 0;
    EngQueryPerformanceFrequency(&frequency);
    // At 1,000,000 ticks a second, dividing by 64 would leave 15,625 units a second, or 64
    // microseconds each.
    ASSERT_GT(frequency, 1'000'000) << "the driver divides it by 64 and needs a fine clock";
    LONGLONG start = 0, end = 0;
    EngQueryPerformanceCounter(&start);
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EngQueryPerformanceCounter(&end);
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    const double seconds = static_cast<double>(end - start) / static_cast<double>(frequency);
    const double wallSeconds = std::chrono::duration<double>(wall).count();
    // The sleep lasts at least 20 ms; one millisecond is allowed for differences between the two
    // clocks.
    EXPECT_GE(seconds, 0.019);
    // The counter is read just before the wall clock at both ends, so the gap between the two
    // starting reads is missing from wall. The extra millisecond covers it.
    EXPECT_LE(seconds, wallSeconds + 0.001);
    EngQueryPerformanceCounter(nullptr);
    EngQueryPerformanceFrequency(nullptr);
}

// ---- debug print -----------------------------------------------------------------------------

void Print(const char* prefix, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    EngDebugPrint(const_cast<PCHAR>(prefix), const_cast<PCHAR>(format), ap);
    va_end(ap);
}

TEST_F(EngineServices, DebugPrintFormatsBehindThePrefix) {
    plat::ClearDebugLog();
    Print("DblLinkList: ", "free: blocks %#x, %#x overlap\n", 0x800u, 0x1000u);
    Print("", "%s=%d", "count", -3);
    // A null prefix adds nothing, so the logged text is the message alone.
    Print(nullptr, "plain");
    const std::vector<std::string> log = plat::DebugLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("DblLinkList: free: blocks 0x800, 0x1000 overlap\n", log[0]);
    EXPECT_EQ("count=-3", log[1]);
    EXPECT_EQ("plain", log[2]);

    // Long messages are not cut.
    const std::string longText(3000, 'x');
    plat::ClearDebugLog();
    Print("P: ", "%s", longText.c_str());
    ASSERT_EQ(1u, plat::DebugLog().size());
    EXPECT_EQ("P: " + longText, plat::DebugLog()[0]);
}

} // namespace

// Tests of the simulated processes and the probe helpers: an address is reachable only from
// the process that owns it, only within what it owns, and only for reading where it is
// read-only; ranges that wrap around the address space are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"
#include "tests/support/sanitizer.h"

using namespace plat;

namespace {

constexpr SIZE_T kPage = 4096;

class ProcessTest : public ::testing::Test {
protected:
    // Tests without a ProcessScope rely on this reset making the system process current on the
    // test's thread.
    void SetUp() override { ResetSystem(); }
    void TearDown() override { ResetSystem(); } // unmaps what the test allocated
};

// Turns a bare number into a pointer for ranges with no memory behind them. The result may be
// probed but must not be dereferenced.
BYTE* At(std::uintptr_t address) {
    return reinterpret_cast<BYTE*>(address);
}

} // namespace

TEST_F(ProcessTest, AnotherProcessCannotReachTheMemory) {
    const ProcessId a = CreateProcess();
    const ProcessId b = CreateProcess();
    ASSERT_NE(a, b);
    ASSERT_NE(a, kSystemProcess);
    ASSERT_NE(b, kSystemProcess);

    BYTE* memory = nullptr;
    {
        // The allocation goes to whichever process is current, so this scope makes a the owner.
        // Ownership lasts after the scope ends, which is why the cases below can probe the same
        // pointer.
        ProcessScope scope(a);
        memory = static_cast<BYTE*>(ProcessVirtualAlloc(64));
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, "client record", 14);
    }
    struct Case {
        const char* who;
        ProcessId pid;
        bool reachable;
    };
    const Case cases[] = {
        {"owner", a, true},
        {"other process", b, false},
        {"system process", kSystemProcess, false},
        {"process that does not exist", 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // The scope accepts an id that no process has; such a process simply owns nothing, and its
        // probes fail.
        ProcessScope scope(c.pid);
        EXPECT_EQ(ProbeForRead(memory, 14), c.reachable);
        EXPECT_EQ(ProbeForWrite(memory, 14), c.reachable);
        char copy[14];
        // The filler shows whether a refused copy wrote anything: all 14 bytes must still be 'x'
        // afterwards.
        std::memset(copy, 'x', sizeof copy);
        const NTSTATUS in = ProbeAndCopyIn(copy, memory, sizeof copy);
        EXPECT_EQ(in, c.reachable ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION)
            << std::hex << "0x" << in;
        EXPECT_EQ(std::memcmp(copy, c.reachable ? "client record" : "xxxxxxxxxxxxxx", 14), 0);

        const NTSTATUS out = ProbeAndCopyOut(memory, "CLIENT", 6);
        EXPECT_EQ(out, c.reachable ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION)
            << std::hex << "0x" << out;
        EXPECT_EQ(std::memcmp(memory, c.reachable ? "CLIENT" : "client", 6), 0);
        // Processes are only simulated, so the test itself can write the memory directly whichever
        // one is current. The lower-case text has to be back because the copy in of a later
        // reachable case expects "client record".
        std::memcpy(memory, "client", 6);
    }
}

TEST_F(ProcessTest, ProbesCheckBoundsAndWritability) {
    const ProcessId a = CreateProcess();
    // The middle two pages of a host buffer are the process's (writable), so the bytes on
    // either side exist but are not its; a separate page is read-only.
    std::vector<BYTE> host(4 * kPage);
    BYTE* rw = host.data() + kPage;
    // Of the four host pages, numbers 1 and 2 are registered. Offsets from rw run from 0 to 8191,
    // so two bytes starting at 8191 end one byte outside.
    ProcessRegisterRange(a, rw, 2 * kPage, true);
    ProcessScope scope(a);
    // The second argument false makes the page read-only for the process, and the allocation goes
    // to a because the scope above is already active.
    BYTE* ro = static_cast<BYTE*>(ProcessVirtualAlloc(kPage, false));
    ASSERT_NE(ro, nullptr);

    struct Case {
        const char* what;
        BYTE* address;
        SIZE_T bytes;
        bool read;
        bool write;
    };
    // Each row gives the expected read and write results separately. A zero-byte range passes both
    // even at null, whereas a single byte at null fails both.
    const Case cases[] = {
        {"whole range", rw, 2 * kPage, true, true},
        {"last byte", rw + 2 * kPage - 1, 1, true, true},
        {"runs one byte past the end", rw + 2 * kPage - 1, 2, false, false},
        {"starts one byte before", rw - 1, 2, false, false},
        {"zero bytes anywhere", nullptr, 0, true, true},
        {"read-only page", ro, kPage, true, false},
        {"read-only single byte", ro + 100, 1, true, false},
        {"null pointer", nullptr, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProbeForRead(c.address, c.bytes), c.read);
        EXPECT_EQ(ProbeForWrite(c.address, c.bytes), c.write);
    }

    // A refused copy out leaves the read-only page untouched.
    const ULONG value = 0xDEADBEEF;
    EXPECT_EQ(ProbeAndCopyOut(ro, &value, sizeof value), STATUS_ACCESS_VIOLATION);
    ULONG actual = 0;
    // Reads the page directly instead of through a probe, so the check does not depend on the
    // helpers under test. Zero is what a new allocation holds.
    std::memcpy(&actual, ro, sizeof actual);
    EXPECT_EQ(actual, 0u) << std::hex << "0x" << actual;
    EXPECT_EQ(ProbeAndCopyIn(&actual, ro, sizeof actual), STATUS_SUCCESS);
}

TEST_F(ProcessTest, WrappingRangesAreRefused) {
    const ProcessId a = CreateProcess();
    // A range at the top of the address space; the probes never touch it, so it needs no
    // memory behind it.
    const std::uintptr_t top = 0xFFFFE000u;
    // The range ends at 0xFFFFF000, below 2^32, so its own end does not wrap. Only the sizes in
    // the cases do.
    ProcessRegisterRange(a, At(top), 0x1000, true);
    ProcessScope scope(a);
    // Shows first that the range is reachable with its proper size; otherwise the refusals below
    // could come from a failed registration.
    ASSERT_TRUE(ProbeForRead(At(top), 0x1000));

    // In the first case the start is 0xFFFFE800 and the size 0x1800 + 0x900 = 0x2100, so a 32-bit
    // sum ends at 0x900. In the second, 0xFFFFE000 + 0x2000 ends at 0.
    struct Case {
        const char* what;
        std::uintptr_t address;
        SIZE_T bytes;
    };
    // Each of these starts inside the range; address + bytes wraps past 2^32, to an end below
    // the start that a careless end > start test would take for an empty range.
    const Case cases[] = {
        {"wraps to a small end", top + 0x800, SIZE_T(0x100000000ull - (top + 0x800) + 0x900)},
        {"wraps to exactly zero", top, SIZE_T(0x100000000ull - top)},
        {"largest size", top, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ProbeForRead(At(c.address), c.bytes));
        EXPECT_FALSE(ProbeForWrite(At(c.address), c.bytes));
        // The buffer is far smaller than the sizes passed, so the copy has to be refused before
        // the first byte moves.
        BYTE sink[16];
        EXPECT_EQ(ProbeAndCopyIn(sink, At(c.address), c.bytes), STATUS_ACCESS_VIOLATION);
    }
    // A range is unregistered by its base address alone, without its size.
    ProcessUnregisterRange(a, At(top));
}

TEST_F(ProcessTest, VirtualAllocIsPageGranularAndZeroed) {
    const ProcessId a = CreateProcess();
    ProcessScope scope(a);
    BYTE* memory = static_cast<BYTE*>(ProcessVirtualAlloc(1));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kPage, 0u);
    EXPECT_TRUE(ProbeForWrite(memory, kPage)) << "the whole page is the process's";
    EXPECT_FALSE(ProbeForRead(memory, kPage + 1));
    // Direct reads go only as far as TouchableBytes allows, while the probes above have already
    // answered for the whole page.
    for (SIZE_T i = 0; i < kvxtest::TouchableBytes(1, kPage); ++i) {
        ASSERT_EQ(memory[i], 0) << "byte " << i;
    }
    // A zero-byte request yields null here, unlike in the pool, where it yields a block that must
    // be freed.
    EXPECT_EQ(ProcessVirtualAlloc(0), nullptr);
    // Rounding SIZE_MAX up to whole pages would wrap to zero, so the size has to be refused rather
    // than rounded.
    EXPECT_EQ(ProcessVirtualAlloc(SIZE_MAX), nullptr);
}

TEST_F(ProcessTest, OnlyTheOwnerFreesAnAllocation) {
    const ProcessId a = CreateProcess();
    const ProcessId b = CreateProcess();
    BYTE* memory = nullptr;
    {
        ProcessScope scope(a);
        memory = static_cast<BYTE*>(ProcessVirtualAlloc(2 * kPage));
        ASSERT_NE(memory, nullptr);
        memory[0] = 0x5A;
    }
    {
        ProcessScope scope(b);
        EXPECT_FALSE(ProcessVirtualFree(memory)) << "process B freed A's memory";
    }
    ProcessScope scope(a);
    // Reading the marker directly shows that the refused free by b left both the mapping and its
    // contents in place.
    EXPECT_EQ(memory[0], 0x5A);
    // The second page does belong to a, so this refusal is about the address not being a base, not
    // about ownership.
    EXPECT_FALSE(ProcessVirtualFree(memory + kPage)) << "not the base of an allocation";
    EXPECT_FALSE(ProcessVirtualFree(nullptr));
    EXPECT_TRUE(ProcessVirtualFree(memory));
    // From here on the pointer is only compared by the probe and the second free; reading through
    // it would no longer be valid.
    EXPECT_FALSE(ProbeForRead(memory, 1)) << "freed memory is no longer the process's";
    EXPECT_FALSE(ProcessVirtualFree(memory)) << "freed twice";
}

TEST_F(ProcessTest, RegisteredRangesBelongToTheirProcess) {
    const ProcessId a = CreateProcess();
    const ProcessId b = CreateProcess();
    std::vector<BYTE> view(256, 0x11);
    BYTE* base = view.data();
    // Registration covers memory the process did not allocate: the vector owns these bytes and
    // must outlive the probes that use them.
    ProcessRegisterRange(a, base, 128, true);
    ProcessRegisterRange(a, base + 128, 128, false); // adjacent, read-only

    {
        ProcessScope scope(a);
        // Ownership is decided per byte: a range across the two adjacent registrations is the
        // process's, but only the first half is writable.
        EXPECT_TRUE(ProbeForRead(base + 100, 56));
        // Bytes 100 to 155 put 28 in the writable range and 28 in the read-only one, and a single
        // byte that is not writable refuses the whole write.
        EXPECT_FALSE(ProbeForWrite(base + 100, 56));
        EXPECT_TRUE(ProbeForWrite(base, 128));
    }
    {
        ProcessScope scope(b);
        EXPECT_FALSE(ProbeForRead(base, 1));
    }

    ClearDebugLog();
    // Covers bytes 64 to 191 and so cuts into both earlier ranges. Had it been accepted, byte 128
    // would have become writable.
    ProcessRegisterRange(a, base + 64, 128, true);
    EXPECT_TRUE(DebugLogContains("overlaps")) << "an overlapping registration is refused";
    {
        ProcessScope scope(a);
        EXPECT_FALSE(ProbeForWrite(base + 128, 1)) << "the refused registration changed nothing";
    }

    // Only the range with exactly this base goes. Bytes 0 to 127 stay readable, while 100 to 155
    // now run into bytes nobody registered.
    ProcessUnregisterRange(a, base + 128);
    {
        ProcessScope scope(a);
        EXPECT_TRUE(ProbeForRead(base, 128));
        EXPECT_FALSE(ProbeForRead(base + 100, 56));
    }
    ProcessUnregisterRange(a, base);
    ProcessScope scope(a);
    EXPECT_FALSE(ProbeForRead(base, 1));
}

TEST_F(ProcessTest, DestroyingAProcessDropsItsRanges) {
    const ProcessId a = CreateProcess();
    std::vector<BYTE> view(64);
    // The process gets one range of each kind, registered and allocated, since destroying it has
    // to drop both.
    ProcessRegisterRange(a, view.data(), view.size(), true);
    BYTE* memory = nullptr;
    {
        ProcessScope scope(a);
        memory = static_cast<BYTE*>(ProcessVirtualAlloc(kPage));
        ASSERT_NE(memory, nullptr);
    }
    DestroyProcess(a);
    ProcessScope scope(a);
    EXPECT_FALSE(ProbeForRead(view.data(), 1));
    // The address is only probed, never read, because its allocation went with the process.
    EXPECT_FALSE(ProbeForRead(memory, 1));
    EXPECT_EQ(ProcessVirtualAlloc(kPage), nullptr) << "a destroyed process allocates nothing";

    const ProcessId next = CreateProcess();
    EXPECT_NE(next, a) << "process ids are not reused";
    DestroyProcess(kSystemProcess);
    EXPECT_TRUE(DebugLogContains("cannot be destroyed"));
}

TEST_F(ProcessTest, CurrentProcessIsPerThreadAndResetRestoresTheSystem) {
    EXPECT_EQ(CurrentProcess(), kSystemProcess);
    const ProcessId a = CreateProcess();
    // Set directly and not through a scope, so nothing puts the old value back until the reset at
    // the end of the test.
    SetCurrentProcess(a);
    ProcessId seenByOtherThread = 0;
    // A new thread starts in the system process and does not inherit a from its creator. Joining
    // before the comparison makes the write to seenByOtherThread complete and visible.
    std::thread([&] { seenByOtherThread = CurrentProcess(); }).join();
    EXPECT_EQ(seenByOtherThread, kSystemProcess);
    EXPECT_EQ(CurrentProcess(), a);
    {
        const ProcessId b = CreateProcess();
        ProcessScope scope(b);
        EXPECT_EQ(CurrentProcess(), b);
    }
    EXPECT_EQ(CurrentProcess(), a) << "the scope restored the previous process";
    ResetSystem();
    EXPECT_EQ(CurrentProcess(), kSystemProcess);
}

TEST_F(ProcessTest, CopiesOfNothingAndIntoNothing) {
    // With a length of zero neither pointer is examined, so null on both sides succeeds.
    EXPECT_EQ(ProbeAndCopyIn(nullptr, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(ProbeAndCopyOut(nullptr, nullptr, 0), STATUS_SUCCESS);
    BYTE* memory = static_cast<BYTE*>(ProcessVirtualAlloc(kPage));
    ASSERT_NE(memory, nullptr);
    // The memory belongs to the current system process and would pass the probe, so the status
    // singles out the null pointer on the caller's side as a bad parameter, not an access
    // violation.
    EXPECT_EQ(ProbeAndCopyIn(nullptr, memory, 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ProbeAndCopyOut(memory, nullptr, 4), STATUS_INVALID_PARAMETER);
}

TEST_F(ProcessTest, RangesRegisteredFromOtherThreads) {
    const ProcessId a = CreateProcess();
    constexpr int kThreads = 4;
    constexpr int kRanges = 64;
    // Room for 4 * 64 slices of 16 bytes. Slice t * 64 + r belongs to one thread only, so thread 1
    // starts at byte 1024 and the registrations touch but do not overlap.
    std::vector<BYTE> view(kThreads * kRanges * 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRanges; ++r) {
                ProcessRegisterRange(a, view.data() + (t * kRanges + r) * 16, 16, true);
                // The current process is kept per thread, so each worker has to enter a for
                // itself.
                ProcessScope scope(a);
                EXPECT_TRUE(ProbeForWrite(view.data() + (t * kRanges + r) * 16, 16));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ProcessScope scope(a);
    // One probe spans all 256 adjacent registrations, so a single one lost to a race would leave a
    // gap and make it fail.
    EXPECT_TRUE(ProbeForRead(view.data(), view.size()));
}

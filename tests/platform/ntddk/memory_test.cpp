// Tests of the stand-in memory manager: physical addresses in scrambled page order, device
// regions, I/O-space mappings, address validity, and memory descriptors whose locked pages
// outlive the process's hold on them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/hal/devices.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"
#include "tests/platform/violations.h"

using namespace plat;

namespace {

// Follows memory from a process's pages, the pool and a device region to physical addresses and
// back, and checks when each translation stops working. Physical gives the physical address of a
// pointer, and PhysToHost goes the other way, as a bus master would. Process memory is allocated
// and locked inside a ProcessScope, since what is valid depends on the current process. The page
// tests free, destroy or unlock in a set order and then ask for the old physical address again,
// which must no longer resolve.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
    void TearDown() override { ResetSystem(); }
};

std::uint64_t Physical(void* p) {
    return static_cast<std::uint64_t>(MmGetPhysicalAddress(p).QuadPart);
}

} // namespace

TEST_F(MemoryTest, ProcessPagesGetScrambledFramesInTheRamWindow) {
    const ProcessId pid = CreateProcess();
    ProcessScope scope(pid);
    auto* pages = static_cast<BYTE*>(ProcessVirtualAlloc(8 * PAGE_SIZE));
    ASSERT_NE(pages, nullptr);
    std::set<std::uint64_t> frames;
    int contiguous = 0;
    for (int i = 0; i < 8; ++i) {
        // The offset of 12 lets the loop check that the low bits survive translation. The mask
        // further down removes it again, so that the set holds frame bases and its size counts
        // distinct frames.
        const std::uint64_t physical = Physical(pages + i * PAGE_SIZE + 12);
        ASSERT_GE(physical, kRamWindowBase);
        ASSERT_LT(physical, kRamWindowBase + kRamWindowBytes);
        EXPECT_EQ(physical & (PAGE_SIZE - 1), 12u) << "the offset in the page is kept";
        frames.insert(physical & ~std::uint64_t{PAGE_SIZE - 1});
        // Adjacent frames would put this address exactly one page after that of the page before
        // it. The first page has no predecessor and is skipped.
        if (i > 0 && physical == Physical(pages + (i - 1) * PAGE_SIZE + 12) + PAGE_SIZE) {
            ++contiguous;
        }
        EXPECT_EQ(Physical(pages + i * PAGE_SIZE + 12), physical) << "a page keeps its frame";
    }
    EXPECT_EQ(frames.size(), 8u);
    EXPECT_EQ(contiguous, 0) << "consecutive pages are not physically contiguous";

    // A bus master reaches a page through its frame, never across frames that are not
    // host-contiguous.
    const std::uint64_t first = Physical(pages);
    EXPECT_EQ(PhysToHost(first + 100, 16), pages + 100);
    // The range takes the last 8 bytes of one frame and the first 8 of the next physical frame,
    // which does not back the next host page. No single host pointer covers both, so the answer is
    // null.
    EXPECT_EQ(PhysToHost(first + PAGE_SIZE - 8, 16), nullptr);
    EXPECT_EQ(MmMapIoSpace(MmGetPhysicalAddress(pages + PAGE_SIZE - 8), 16, MmNonCached), nullptr);

    // Freed pages lose their frames.
    ASSERT_TRUE(ProcessVirtualFree(pages));
    EXPECT_EQ(PhysToHost(first, 1), nullptr);
}

TEST_F(MemoryTest, DeviceRegionsMapAndAnswerForTheirHostMemory) {
    // Static, so that the memory outlives the test body: nothing in the test unregisters the
    // region that points to it.
    static BYTE deviceMemory[2 * PAGE_SIZE];
    ASSERT_TRUE(PhysRegisterRegion(0xD8000000, sizeof deviceMemory, deviceMemory));
    // The first region covers 0xD8000000 to 0xD8001FFF, so this one would claim its second page
    // again.
    EXPECT_FALSE(PhysRegisterRegion(0xD8001000, PAGE_SIZE, deviceMemory)) << "overlap";
    EXPECT_FALSE(PhysRegisterRegion(kRamWindowBase, PAGE_SIZE, deviceMemory)) << "RAM window";

    PHYSICAL_ADDRESS at;
    at.QuadPart = 0xD8000010;
    // The mapping starts 0x10 into the region and ends at offset 0x1020, so it crosses a page
    // boundary. Unlike process pages, the region is contiguous on the host, and one pointer
    // serves.
    auto* mapped = static_cast<BYTE*>(MmMapIoSpace(at, PAGE_SIZE + 16, MmNonCached));
    ASSERT_EQ(mapped, deviceMemory + 0x10) << "a region maps across its pages";
    EXPECT_EQ(IoSpaceMappings(), 1u);
    EXPECT_TRUE(MmIsAddressValid(mapped + PAGE_SIZE));
    EXPECT_EQ(Physical(deviceMemory + 0x1234), 0xD8001234u);
    at.QuadPart = 0xD8001FF0;
    // Offset 0x1FF0 plus 0x20 gives 0x2010, which is 0x10 past the region's size of 0x2000.
    EXPECT_EQ(MmMapIoSpace(at, 0x20, MmNonCached), nullptr) << "past the region's end";

    plattest::ViolationRecorder violations;
    // The length differs from the one mapped, so the call is reported and does not count as the
    // unmap. The next call repeats the exact length and brings the count to 0.
    MmUnmapIoSpace(mapped, PAGE_SIZE);
    EXPECT_TRUE(violations.Saw("MmUnmapIoSpace of an address and length"));
    MmUnmapIoSpace(mapped, PAGE_SIZE + 16);
    EXPECT_EQ(IoSpaceMappings(), 0u);
}

TEST_F(MemoryTest, AddressValidityFollowsPoolProcessAndMappings) {
    void* block = ExAllocatePoolWithTag(NonPagedPool, 64, MakeTag('T', 'e', 's', 't'));
    EXPECT_TRUE(MmIsAddressValid(block));
    // Byte 63 is the last of the 64, so validity holds up to the end of the block.
    EXPECT_TRUE(MmIsAddressValid(static_cast<BYTE*>(block) + 63));
    EXPECT_EQ(static_cast<BYTE*>(block)[0], 0xA5) << "pool is not zeroed";
    EXPECT_FALSE(MmIsAddressValid(nullptr));
    const ProcessId a = CreateProcess();
    const ProcessId b = CreateProcess();
    void* pages;
    {
        ProcessScope scope(a);
        pages = ProcessVirtualAlloc(PAGE_SIZE);
        EXPECT_TRUE(MmIsAddressValid(pages));
    }
    {
        ProcessScope scope(b);
        EXPECT_FALSE(MmIsAddressValid(pages)) << "another process's memory is not mapped here";
    }
    ExFreePool(block);
    EXPECT_FALSE(MmIsAddressValid(block));
}

TEST_F(MemoryTest, LockedPagesOutliveTheProcessThatFreesThem) {
    const ProcessId pid = CreateProcess();
    BYTE* pages;
    PMDL mdl;
    {
        ProcessScope scope(pid);
        pages = static_cast<BYTE*>(ProcessVirtualAlloc(3 * PAGE_SIZE));
        // The buffer starts 100 bytes into the first page and is two pages long, so its last 100
        // bytes fall in the third page. That is why three frames are checked below.
        mdl = IoAllocateMdl(pages + 100, 2 * PAGE_SIZE, FALSE, FALSE, nullptr);
        ASSERT_NE(mdl, nullptr);
        EXPECT_EQ(mdl->ByteOffset, 100u);
        // Locking happens inside the owner's scope, because the address means nothing in another
        // process. The lock is a hold on the pages separate from the process's own.
        MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
    }
    const PFN_NUMBER* pfn = MmGetMdlPfnArray(mdl);
    for (int i = 0; i < 3; ++i) {
        // A page frame number is the physical address without its offset, so shifting it back must
        // give the base of the frame behind each page.
        EXPECT_EQ(std::uint64_t{pfn[i]} << PAGE_SHIFT,
                  PhysOfHost(pages + i * PAGE_SIZE) & ~std::uint64_t{PAGE_SIZE - 1})
            << "page " << i;
    }
    EXPECT_EQ(MmGetSystemAddressForMdl(mdl), pages + 100);

    DestroyProcess(pid);
    // The process is gone, the locked pages are not: a bus master can still write them.
    const std::uint64_t second = std::uint64_t{pfn[1]} << PAGE_SHIFT;
    // The second page lies wholly inside the locked range. Its address was copied out of the
    // descriptor's array, so it can still be looked up after the descriptor has been freed.
    std::uint8_t* host = PhysToHost(second, PAGE_SIZE);
    ASSERT_EQ(host, pages + PAGE_SIZE);
    std::memset(host, 0x3C, PAGE_SIZE);
    // The process has already given up its hold, so this unlock is the last one and lets the pages
    // go. The descriptor is freed only after that.
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    EXPECT_EQ(PhysToHost(second, 1), nullptr) << "unmapped at the last unlock";
}

TEST_F(MemoryTest, LockingAnotherProcesssOrReadOnlyMemoryRaises) {
    const ProcessId owner = CreateProcess();
    const ProcessId other = CreateProcess();
    void* writable;
    void* readOnly;
    {
        ProcessScope scope(owner);
        writable = ProcessVirtualAlloc(PAGE_SIZE);
        // The second argument makes the page read-only, which the write case below needs in order
        // to fail.
        readOnly = ProcessVirtualAlloc(PAGE_SIZE, false);
    }
    struct Case {
        ProcessId process;
        void* address;
        LOCK_OPERATION operation;
        bool raises;
    };
    // The owner may read and write its writable page and read the read-only one. Writing the
    // read-only page raises, and so does even a read from the other process, where the address is
    // not mapped.
    const Case cases[] = {
        {owner, writable, IoWriteAccess, false},
        {owner, readOnly, IoReadAccess, false},
        {owner, readOnly, IoWriteAccess, true},
        {other, writable, IoReadAccess, true},
    };
    for (const Case& c : cases) {
        ProcessScope scope(c.process);
        PMDL mdl = IoAllocateMdl(c.address, 64, FALSE, FALSE, nullptr);
        bool raised = false;
        try {
            // If the lock raises, control leaves before the unlock, so pages are unlocked only
            // after a successful lock. The descriptor is freed after the try block on both paths.
            MmProbeAndLockPages(mdl, UserMode, c.operation);
            MmUnlockPages(mdl);
        } catch (const NtException& e) {
            raised = true;
            EXPECT_EQ(e.status, STATUS_ACCESS_VIOLATION);
        }
        EXPECT_EQ(raised, c.raises) << "process " << c.process << " op " << c.operation;
        IoFreeMdl(mdl);
    }
    // A length of zero describes no memory, so no descriptor is made.
    EXPECT_EQ(IoAllocateMdl(writable, 0, FALSE, FALSE, nullptr), nullptr);
}

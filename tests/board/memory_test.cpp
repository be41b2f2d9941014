// The board's memory through the miniport's vendor requests and the engines' view (Translate):
// AGP reservations and commits, device addresses, the bus-interface memory pool.
#include <gtest/gtest.h>

#include "board_harness.h"
#include "kvx/miniport.h"

namespace {

using board::Board;
using board::BoardConfig;
using boardtest::Ioctl;
using kvx::MiniportRequestIn;
using kvx::MiniportRequestOut;

constexpr std::uint32_t kPage = kvx::kAgpPageBytes;

// The page count travels in input word 3 and the reservation's CPU address returns in output word
// 0. The output starts zeroed, so a request that fills in nothing also reads as address 0. The
// result code is handed back only when the caller passes a pointer for it.
std::uint32_t Reserve(Board& b, std::uint32_t pages, DWORD* result = nullptr) {
    MiniportRequestIn in{};
    MiniportRequestOut out{};
    in.ulWord[3] = pages;
    const DWORD r = Ioctl(b, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out);
    if (result)
        *result = r;
    return out.ulWord[0];
}

// `first` counts pages from the start of the reservation, not from the start of the aperture.
// Success is reported twice, by a zero result code and by a nonzero byte 4 of the output, and each
// call checks that the two agree, refused requests included.
bool CommitPages(Board& b, std::uint32_t reservation, std::uint32_t first, std::uint32_t count) {
    MiniportRequestIn in{};
    MiniportRequestOut out{};
    in.ulWord[0] = reservation;
    in.ulWord[2] = first;
    in.ulWord[3] = count;
    const DWORD r = Ioctl(b, kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof in, &out, sizeof out);
    const bool committed = reinterpret_cast<const std::uint8_t*>(&out)[4] != 0;
    EXPECT_EQ(r == 0, committed) << "result " << r;
    return committed;
}

DWORD FreePages(Board& b, std::uint32_t reservation) {
    MiniportRequestIn in{};
    in.ulWord[0] = reservation;
    return Ioctl(b, kvx::IOCTL_KVX_AGP_FREE, &in, sizeof in, nullptr, 0);
}

// Unlike a reservation, the answer comes back in output word 3. A refused address gives 0 there
// together with an error code.
std::uint32_t DeviceAddress(Board& b, std::uint32_t cpu, DWORD* result = nullptr) {
    MiniportRequestIn in{};
    MiniportRequestOut out{};
    in.ulWord[0] = cpu;
    const DWORD r = Ioctl(b, kvx::IOCTL_KVX_DEVICE_ADDRESS, &in, sizeof in, &out, sizeof out);
    if (result)
        *result = r;
    return out.ulWord[3];
}

// Requests carry addresses in 32-bit words, so the pointer is cut to its low 32 bits. Casting such
// a value back to a pointer, as the tests below do, works only while the board's memory lies
// within the low 4 GiB.
std::uint32_t Cpu(const volatile void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

TEST(BoardMemory, AgpPagesAreVisibleToTheEnginesOnlyWhenCommitted) {
    Board b;
    const std::uint32_t cpu = Reserve(b, 8);
    ASSERT_NE(cpu, 0u);
    const std::uint32_t device = DeviceAddress(b, cpu);
    EXPECT_EQ(device, board::kAgpDevice) << std::hex << device;
    EXPECT_EQ(b.Memory().Translate(device, 4), nullptr) << "reserved but not committed";

    ASSERT_TRUE(CommitPages(b, cpu, 2, 3)); // pages 2, 3, 4
    EXPECT_EQ(b.Memory().Translate(device + kPage, 4), nullptr);
    // Three committed pages translate as one range, so a caller may use the returned pointer
    // across page boundaries.
    EXPECT_NE(b.Memory().Translate(device + 2 * kPage, 3 * kPage), nullptr);
    EXPECT_EQ(b.Memory().Translate(device + 2 * kPage, 3 * kPage + 1), nullptr)
        << "a range reaching into page 5 must be refused";
    // The range starts two bytes before the end of page 4, so its last two bytes fall in the
    // uncommitted page 5. A committed first byte is not enough.
    EXPECT_EQ(b.Memory().Translate(device + 4 * kPage + kPage - 2, 4), nullptr);

    // The CPU sees the committed pages at the reservation's address, the engines at the device's.
    auto* p = reinterpret_cast<std::uint32_t*>(cpu + 2 * kPage);
    *p = 0x5A5A1234;
    std::uint32_t seen = 0;
    std::memcpy(&seen, b.Memory().Translate(device + 2 * kPage, 4), 4);
    EXPECT_EQ(seen, 0x5A5A1234u);

    // Pages 2 to 4 are still committed here. Freeing the reservation drops them too, with no
    // separate request, and both counters return to zero.
    EXPECT_EQ(FreePages(b, cpu), 0u);
    EXPECT_EQ(b.Memory().Translate(device + 2 * kPage, 4), nullptr);
    EXPECT_EQ(b.Memory().AgpReservedPages(), 0u);
    EXPECT_EQ(b.Memory().AgpCommittedPages(), 0u);

    // Committed again after a free, the pages read as zero.
    const std::uint32_t again = Reserve(b, 8);
    EXPECT_EQ(again, cpu) << "first fit reuses the freed range";
    ASSERT_TRUE(CommitPages(b, again, 0, 8));
    // Page 2 is the one that held 0x5A5A1234 before the free, so a zero here shows that old
    // contents do not survive.
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(again + 2 * kPage), 0u);
}

TEST(BoardMemory, ReservationsAreFirstFitAndBounded) {
    BoardConfig config;
    // A 64-page aperture is filled exactly by the reservations of 16, 16 and 32 pages, which makes
    // the next single page fail.
    config.agpBytes = 64 * kPage;
    Board b(config);
    const std::uint32_t a = Reserve(b, 16);
    const std::uint32_t c = Reserve(b, 16);
    const std::uint32_t d = Reserve(b, 32);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(c, a + 16 * kPage);
    EXPECT_EQ(d, a + 32 * kPage);
    DWORD result = 0;
    EXPECT_EQ(Reserve(b, 1, &result), 0u) << "the aperture is full";
    EXPECT_EQ(result, plat::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(FreePages(b, c), 0u);
    EXPECT_EQ(Reserve(b, 17), 0u) << "the hole is 16 pages";
    // The 8 pages go to the start of the hole left by `c`, so pages 24 to 31 of the aperture stay
    // free.
    EXPECT_EQ(Reserve(b, 8), c);
    EXPECT_EQ(Reserve(b, 0, &result), 0u);
    EXPECT_EQ(result, plat::ERROR_INVALID_PARAMETER);
    // A huge count must not wrap: 24 + 0xFFFFFFFF is 23 in 32 bits, which would look like an end
    // inside the aperture.
    EXPECT_EQ(Reserve(b, 0xFFFFFFFF), 0u);
}

// Commit and free requests that name no reservation or leave it.
TEST(BoardMemory, BadCommitAndFreeRequestsAreRefused) {
    Board b;
    const std::uint32_t cpu = Reserve(b, 4);
    ASSERT_NE(cpu, 0u);
    // The reservation has 4 pages, numbered 0 to 3. "Past the reservation" starts inside but would
    // end at 2 + 3 = 5, and "count overflowing" gives 1 + 0xFFFFFFFF = 0 in 32 bits, so a plain
    // check of the sum would let it through.
    struct Case {
        const char* name;
        std::uint32_t reservation, first, count;
    } cases[] = {
        {"past the reservation", cpu, 2, 3},
        {"first page past the end", cpu, 4, 1},
        {"count overflowing", cpu, 1, 0xFFFFFFFF},
        {"zero pages", cpu, 0, 0},
        {"not the reservation's start", cpu + kPage, 0, 1},
        {"not in the aperture", Cpu(b.Vram()), 0, 1},
        {"null", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CommitPages(b, c.reservation, c.first, c.count));
    }
    EXPECT_EQ(b.Memory().AgpCommittedPages(), 0u);
    EXPECT_EQ(FreePages(b, cpu + kPage), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FreePages(b, 0x1234), plat::ERROR_INVALID_PARAMETER);
    // The refused requests above left the reservation intact, so freeing it by its exact start
    // address still succeeds.
    EXPECT_EQ(FreePages(b, cpu), 0u);
    EXPECT_EQ(FreePages(b, cpu), plat::ERROR_INVALID_PARAMETER) << "freed twice";
}

TEST(BoardMemory, DeviceAddressesOfEveryRegion) {
    BoardConfig config;
    // Mode 1 supplies the bus memory and the 2D buffer that the last two table rows need; in mode
    // 0 both addresses are zero.
    config.dmaMode = 1;
    Board b(config);
    const kvx::MiniportSharedBlock* s = b.Shared();
    // These pages are never committed. Asking for a device address needs only the reservation,
    // whereas Translate refuses a page until it is committed.
    const std::uint32_t agp = Reserve(b, 2);
    struct Case {
        const char* name;
        std::uint32_t cpu, device;
    } cases[] = {
        {"video memory start", Cpu(b.Vram()), board::kVramDevice},
        {"video memory", Cpu(b.Vram() + 0x12344), board::kVramDevice + 0x12344},
        {"shared block", Cpu(s), board::kSystemDevice},
        {"2D completed counter", Cpu(&s->ul2DCompleted), board::kSystemDevice + 0x24},
        {"3D completed counter", Cpu(&s->ul3DCompleted), board::kSystemDevice + 0x2C},
        {"AGP reservation", agp + kPage + 8, board::kAgpDevice + kPage + 8},
        {"bus memory", s->pjBusMem + 0x200000, board::kBusMemDevice + 0x200000},
        {"mode-1 2D buffer", s->pjBus2DBuffer, board::kBusMemDevice + s->cjBusMem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD result = 1;
        EXPECT_EQ(DeviceAddress(b, c.cpu, &result), c.device);
        EXPECT_EQ(result, 0u);
    }
    int local = 0;
    // In order: a stack variable, the register block, the first byte after the two reserved pages,
    // and null.
    const std::uint32_t refused[] = {Cpu(&local), Cpu(b.RegisterBlock()), agp + 2 * kPage, 0};
    for (std::uint32_t cpu : refused) {
        DWORD result = 0;
        EXPECT_EQ(DeviceAddress(b, cpu, &result), 0u) << std::hex << cpu;
        EXPECT_EQ(result, plat::ERROR_INVALID_PARAMETER);
    }
}

TEST(BoardMemory, BusMemoryPoolAllocatesBehindTheReportedSize) {
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    const kvx::MiniportSharedBlock* s = b.Shared();
    kvx::BusMemoryRequestIn in{};
    MiniportRequestOut out{};
    // The size in bytes goes in input word 1, and the block's CPU address comes back in output
    // word 0.
    in.ulWord[1] = 0x8000;
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out), 0u);
    const std::uint32_t first = out.ulWord[0];
    EXPECT_GE(first, s->pjBusMem + s->cjBusMem) << "must not collide with the driver's heap";
    // The 2D buffer lies behind the reported bus memory, so the pool has to start after that
    // buffer as well.
    EXPECT_GE(first, s->pjBus2DBuffer + board::kBus2DBufferBytes);
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(out.ulWord[0], first + 0x8000);
    EXPECT_NE(b.Memory().Translate(DeviceAddress(b, first), 0x8000), nullptr);

    in.ulWord[1] = 0x10000000;
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out),
              plat::ERROR_NOT_ENOUGH_MEMORY);
    // `out` still held the second block's address, so the zero shows that a failed request clears
    // it.
    EXPECT_EQ(out.ulWord[0], 0u);

    kvx::BusMemoryRequestIn release{};
    release.ulWord[0] = first;
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_FREE, &release, sizeof release, nullptr, 0), 0u);
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_FREE, &release, sizeof release, nullptr, 0),
              plat::ERROR_INVALID_PARAMETER);
    // The second block is still allocated, so this smaller request can land on `first` only by
    // reusing the 0x8000-byte gap in front of it.
    in.ulWord[1] = 0x100;
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(out.ulWord[0], first) << "the freed block is reused";
}

TEST(BoardMemory, Mode0HasNoBusMemory) {
    Board b;
    const kvx::MiniportSharedBlock* s = b.Shared();
    EXPECT_EQ(s->ulDmaMode, 0u);
    EXPECT_EQ(s->pjBusMem, 0u);
    EXPECT_EQ(s->pjBus2DBuffer, 0u);
    EXPECT_EQ(b.Memory().Translate(board::kBusMemDevice, 4), nullptr);
    kvx::BusMemoryRequestIn in{};
    MiniportRequestOut out{};
    in.ulWord[1] = 0x1000;
    // Any error code will do here; only the zero address is fixed.
    EXPECT_NE(Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(out.ulWord[0], 0u);
}

TEST(BoardMemory, SharedBlockStartsZeroedWithTheSemaphoreAndRegisterBlock) {
    for (bool maps : {true, false}) {
        BoardConfig config;
        config.miniportMapsRegisters = maps;
        Board b(config);
        const kvx::MiniportSharedBlock* s = b.Shared();
        EXPECT_NE(s->hRegisterSemaphore, 0u);
        // The handle is a working engine semaphore.
        auto sem = reinterpret_cast<HSEMAPHORE>(static_cast<std::uintptr_t>(s->hRegisterSemaphore));
        EngAcquireSemaphore(sem);
        EngReleaseSemaphore(sem);
        // The block carries the register block's CPU address only when the miniport maps the
        // registers; otherwise the field stays zero.
        EXPECT_EQ(s->pjMmioMiniport, maps ? Cpu(b.RegisterBlock()) : 0u);
        // ORing the fields gives zero only if each of them is zero, so one check covers them all.
        EXPECT_EQ(s->ul2DIssued | s->ul2DCompleted | s->ul3DIssued | s->ul3DCompleted |
                      s->pjCmdStart | s->ParkedEntry.ulHeader | s->ul3DWaitCount,
                  0u);
        // Translating the block's device address yields the very pointer the CPU side uses, so
        // both sides work on the same storage and not on a copy.
        EXPECT_EQ(b.Memory().Translate(b.SharedDevice(), sizeof *s),
                  reinterpret_cast<const std::uint8_t*>(s));
    }
}

} // namespace

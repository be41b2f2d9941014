// Frames by bus master: a standard user's process streams YUY2 frames of the board's test picture
// through kvxcap into buffers of its own, in DMA modes 0 and 1. The bytes that land in the
// physically scattered pages are compared with an independent reference of the picture; the
// packet lists are checked packet by packet; the pacing of due frames, the busy flag, the parked
// batch of the display driver, a fence that never comes, and the packet buffers a client may hand
// over (only miniport memory, locked for as long as kvxcap uses it).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "platform/ddi/engine.h"
#include "platform/hal/devices.h"
#include "platform/kernel/clock.h"
#include "platform/ntddk/iomanager.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

class BusMasterTest : public CaptureTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void StartMode() {
        board::BoardConfig config;
        config.dmaMode = GetParam();
        Start(config);
    }

    // The frame in `data` is the test picture of the field its first line names, and that field
    // went to surface 2 (an even field, which has an even number); returns the field.
    std::uint64_t ExpectFrame(const BYTE* data) {
        const std::uint32_t field = board::TestPicture::DecodeNumber(data);
        EXPECT_EQ(field % 2, 0u) << "surface 2 holds the even fields";
        const std::vector<BYTE> expected = ExpectedFrame(field, width_, height_, 2 * width_);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (data[i] != expected[i] && wrong++ < 4) {
                ADD_FAILURE() << "byte " << i << " (line " << i / (2 * width_) << ") is 0x"
                              << std::hex << int(data[i]) << ", expected 0x" << int(expected[i]);
            }
        }
        EXPECT_EQ(wrong, 0u);
        return field;
    }
};

TEST_P(BusMasterTest, FramesLandInTheClientsBuffersByteForByte) {
    StartMode();
    SetUpCapture();
    const std::uint32_t bytes = kLineBytes * kHeight;
    // Two buffers: one at a page start, one at an offset that splits lines differently.
    BYTE* first = ClientAlloc(bytes);
    BYTE* second = ClientAlloc(bytes, 2000);
    auto a = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(first, bytes), sizeof(kvx::VIDEOHDR));
    auto b = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(second, bytes), sizeof(kvx::VIDEOHDR));
    ASSERT_TRUE(a->Pending());
    ASSERT_TRUE(b->Pending());
    StartStream();
    Fields(3);
    ASSERT_FALSE(a->Pending());
    ASSERT_FALSE(b->Pending());
    for (const auto* request : {a.get(), b.get()}) {
        const Reply reply = request->Result();
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.bytes, sizeof(kvx::VIDEOHDR));
        EXPECT_EQ(request->OutAs<kvx::VIDEOHDR>().dwBytesUsed, bytes);
    }
    const std::uint64_t one = ExpectFrame(first);
    const std::uint64_t two = ExpectFrame(second);
    // Frames are due at the first two counted interrupts (an odd and an even field ended), and
    // both copy surface 2: the same even field.
    EXPECT_LE(one, two) << "the buffers are filled in the order they were queued";
    EXPECT_LE(a->OutAs<kvx::VIDEOHDR>().dwTimeCaptured, b->OutAs<kvx::VIDEOHDR>().dwTimeCaptured);
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_EQ(Board().CaptureFieldsRefused(), 0u);
}

// ---- packet lists ------------------------------------------------------------------------------

struct Packet {
    std::uint32_t lines, bytes, source, destination;
    bool operator==(const Packet&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packet& p) {
    return out << std::hex << "{" << p.lines << " x 0x" << p.bytes << " from 0x" << p.source
               << " to 0x" << p.destination << "}";
}

// The blit packets at the start of a packet buffer, and the words after them.
std::vector<Packet> ReadPackets(const BYTE* buffer, std::vector<std::uint32_t>* tail) {
    std::vector<Packet> packets;
    const auto* words = reinterpret_cast<const std::uint32_t*>(buffer);
    std::size_t at = 0;
    while (words[at] == kvx::kCmdBlitBus) {
        EXPECT_EQ(words[at + 5], 0x018000CCu) << "a plain copy of 2-byte pixels";
        packets.push_back(
            {words[at + 11] >> 16, words[at + 11] & 0xFFFF, words[at + 7], words[at + 8]});
        at += 12;
    }
    tail->assign(words + at, words + at + 8);
    return packets;
}

// The packets a frame needs, from the bytes each line occupies: a line inside one page is one
// piece, a line across a page boundary two; whole lines that follow each other inside one page go
// in one packet.
std::vector<Packet> ExpectedPackets(const BYTE* data, std::uint32_t width2, std::uint32_t height,
                                    std::uint32_t pitch, std::uint32_t source) {
    std::vector<Packet> packets;
    bool lastWhole = false;
    std::uintptr_t lastPage = 0;
    for (std::uint32_t line = 0; line < height; ++line) {
        const auto start = reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(line) * width2;
        const std::uintptr_t end = start + width2;
        const std::uintptr_t boundary = (start | 0xFFF) + 1;
        const std::uint32_t from = source + line * pitch;
        auto physical = [](std::uintptr_t at) {
            return static_cast<std::uint32_t>(plat::PhysOfHost(reinterpret_cast<void*>(at)));
        };
        if (end <= boundary) {
            if (lastWhole && lastPage == (start & ~std::uintptr_t{0xFFF})) {
                ++packets.back().lines;
            } else {
                packets.push_back({1, width2, from, physical(start)});
            }
            lastWhole = true;
            lastPage = start & ~std::uintptr_t{0xFFF};
        } else {
            const auto head = static_cast<std::uint32_t>(boundary - start);
            packets.push_back({1, head, from, physical(start)});
            packets.push_back({1, width2 - head, from + head, physical(boundary)});
            lastWhole = false;
        }
    }
    return packets;
}

struct ListCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t pageOffset;
};

// 640 pixels: 1,280 bytes a line, so a page holds 3 lines and 256 bytes of the fourth. 512
// pixels divide the page (4 lines). An offset that leaves less than a line in the first page
// starts with the partial line.
constexpr ListCase kListCases[] = {
    {"640_at_page_start", 640, 0},
    {"640_less_than_a_line_left", 640, 4096 - 1000},
    {"640_at_2000", 640, 2000},
    {"512_divides_the_page", 512, 0},
};

TEST_P(BusMasterTest, PacketListsCoverEveryLineOnceAcrossScatteredPages) {
    StartMode();
    const std::uint32_t height = 48;
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        if (surface1_ == nullptr) {
            SetUpCapture(c.width, height);
            StartStream(16666); // a frame every field
        } else {
            width_ = c.width;
            ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(c.width, height)).ok);
            ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(c.width, height)).ok);
            ASSERT_TRUE(Call(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, Program()).ok);
            const kvx::VC_BusMasterConfig keep{0, 0, 2 * c.width, Address(surface1_),
                                               Address(surface2_)};
            ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, keep).ok);
        }
        const std::uint32_t bytes = 2 * c.width * height;
        BYTE* data = ClientAlloc(bytes, c.pageOffset);
        Probe().ClearAccessLog();
        auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, bytes), sizeof(kvx::VIDEOHDR));
        Fields(2);
        ASSERT_FALSE(request->Pending());
        ASSERT_TRUE(request->Result().ok);

        std::vector<std::uint32_t> tail;
        const std::vector<Packet> packets = ReadPackets(packetA_, &tail);
        const std::vector<Packet> expected =
            ExpectedPackets(data, 2 * c.width, height, 2 * c.width, kSurface2Offset);
        if (c.pageOffset == 0 && c.width == 640) {
            // Page 1: 3 lines and the first 256 bytes of line 4; page 2: the other 1,024 bytes,
            // 2 lines, the first 512 bytes of line 7.
            const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
                {3, 1280}, {1, 256}, {1, 1024}, {2, 1280}, {1, 512}};
            for (std::size_t i = 0; i < std::size(sizes); ++i) {
                EXPECT_EQ(packets.at(i).lines, sizes[i].first) << "packet " << i;
                EXPECT_EQ(packets.at(i).bytes, sizes[i].second) << "packet " << i;
            }
        }
        ASSERT_EQ(packets.size(), expected.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i], expected[i]) << "packet " << i;
        }
        WithExtension([&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo& hw) {
            const std::uint32_t words = GetParam() == 1 ? 8 : 6;
            const std::vector<std::uint32_t> fence = {
                kvx::kCmdFlush,      kvx::kCmdNop, kvx::kCmdStoreDword, hw.FencePhysical,
                kvx::kCaptureFenceA, kvx::kCmdNop, kvx::kCmdNop,        kvx::kCmdNop};
            EXPECT_TRUE(std::equal(fence.begin(), fence.begin() + words, tail.begin()));
            EXPECT_EQ(e.DwordCountA, packets.size() * 12 + words);

            // The entry on the ring: mode 0 the 2D slot with the buffer; mode 1 the FIFO with the
            // buffer, then the slot with the output stream, one qword shorter.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
            for (const board::AccessRecord& r : Probe().AccessLog()) {
                const bool entry =
                    r.address == kvx::kRegBus2DFifo || r.address == kvx::kRegBus2DFifo + 4 ||
                    r.address == kvx::kReg2DRingSlot || r.address == kvx::kReg2DRingSlot + 4;
                if (r.kind == board::AccessKind::RegisterWrite && entry)
                    writes.emplace_back(r.address, r.value);
            }
            const std::uint32_t qwords = e.DwordCountA / 2;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> want;
            if (GetParam() == 1) {
                want = {{kvx::kRegBus2DFifo, kvx::kRingEntryChip | (qwords - 1)},
                        {kvx::kRegBus2DFifo + 4, e.PacketBufferAPhysical},
                        {kvx::kReg2DRingSlot, kvx::kRingEntryChip | (qwords - 2)},
                        {kvx::kReg2DRingSlot + 4, Board().Shared()->ulBus2DOutput}};
            } else {
                want = {{kvx::kReg2DRingSlot, kvx::kRingEntryChip | (qwords - 1)},
                        {kvx::kReg2DRingSlot + 4, e.PacketBufferAPhysical}};
            }
            EXPECT_EQ(writes, want);
        });
        // And the bytes in the pages.
        const std::uint32_t field = board::TestPicture::DecodeNumber(data);
        const std::vector<BYTE> frame = ExpectedFrame(field, c.width, height, 2 * c.width);
        EXPECT_EQ(std::memcmp(data, frame.data(), frame.size()), 0);
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

// ---- what the deferred procedure may not do
// ------------------------------------------------------

TEST_P(BusMasterTest, AParkedBatchHoldsTheFrameBackAndTheBufferStaysQueued) {
    StartMode();
    SetUpCapture(64, 16);
    StartStream(16666);
    BYTE* data = ClientAlloc(2 * 64 * 16);
    Board().Shared()->ParkedEntry.ulHeader = kvx::kRingEntryChip; // the display driver's
    Probe().ClearAccessLog();
    auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, 2 * 64 * 16), sizeof(kvx::VIDEOHDR));
    Fields(4);
    EXPECT_TRUE(request->Pending()) << "the buffer waits for the next frame";
    EXPECT_FALSE(Probe().WasRegisterWritten(kvx::kReg2DRingSlot)) << "nothing was submitted";
    EXPECT_FALSE(Probe().WasRegisterWritten(kvx::kRegBus2DFifo));
    Board().Shared()->ParkedEntry.ulHeader = 0;
    Fields(1);
    ASSERT_FALSE(request->Pending());
    EXPECT_TRUE(request->Result().ok);
    EXPECT_EQ(board::TestPicture::DecodeNumber(data) % 2, 0u);
}

TEST_P(BusMasterTest, AFenceThatNeverComesSkipsTheFrameAndHoldsTheNextUntilItComes) {
    StartMode();
    SetUpCapture(64, 16);
    StartStream(16666);
    const std::uint32_t bytes = 2 * 64 * 16;
    BYTE* first = ClientAlloc(bytes);
    BYTE* second = ClientAlloc(bytes);
    auto skips = Send(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    auto a = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(first, bytes), sizeof(kvx::VIDEOHDR));
    auto b = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(second, bytes), sizeof(kvx::VIDEOHDR));
    Board().SetPolicy(board::ExecPolicy::Stalled);
    const plat::ClockTime before = plat::ClockNow();
    Fields(2);
    // The first due frame waited its time for the fence, then went back as a skip.
    ASSERT_FALSE(skips->Pending());
    EXPECT_EQ(skips->OutAs<std::uint32_t>(), 1u);
    EXPECT_GE(plat::ClockNow() - before, 50 * plat::kTicksPerMillisecond);
    EXPECT_TRUE(a->Pending());
    EXPECT_TRUE(b->Pending());
    WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.FencePending, kvx::kCaptureFenceA);
        EXPECT_FALSE(e.BlitAccepted);
        EXPECT_EQ(hw.Busy, 0u);
    });
    // Meanwhile nothing more goes to the chip: one entry waits there.
    Fields(3);
    EXPECT_EQ(Board().Pending(board::kRing2D), 1u);
    EXPECT_TRUE(a->Pending());
    // The chip runs it: the fence comes, and the next frames are delivered.
    Board().Release();
    Fields(2);
    ASSERT_FALSE(a->Pending());
    ASSERT_FALSE(b->Pending());
    EXPECT_TRUE(a->Result().ok);
    EXPECT_TRUE(b->Result().ok);
    const std::vector<BYTE> expected =
        ExpectedFrame(board::TestPicture::DecodeNumber(second), 64, 16, 128);
    EXPECT_EQ(std::memcmp(second, expected.data(), bytes), 0);
    WithExtension([](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.FencePending, 0u);
    });
}

TEST_P(BusMasterTest, AStuckFenceIsForgottenWhenTheStreamStartsAgain) {
    StartMode();
    SetUpCapture(64, 16);
    StartStream(16666);
    Board().SetPolicy(board::ExecPolicy::Stalled);
    BYTE* data = ClientAlloc(2 * 64 * 16);
    auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, 2 * 64 * 16), sizeof(kvx::VIDEOHDR));
    Fields(2);
    EXPECT_TRUE(request->Pending());
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    Board().Release();
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, 16666u).ok);
    WithExtension([](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.FencePending, 0u);
    });
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_START).ok);
    Fields(3);
    ASSERT_FALSE(request->Pending());
    EXPECT_TRUE(request->Result().ok);
}

// ---- pacing
// ----------------------------------------------------------------------------------------

TEST_P(BusMasterTest, FramesAreDueByStreamTimeAndABusyCopyDefersOne) {
    StartMode();
    SetUpCapture(64, 16);
    kvx::VC_SourceConfig source{};
    source.dwSize = sizeof source;
    source.dwVideoStandard = kvx::kStandardNtsc443; // 16,666 us fields
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_SOURCE, source).ok);
    StartStream(33333);
    // Steps field by field; `busyAt` sets the busy flag just before that counted interrupt and
    // clears it after. Returns the counted interrupts at which a frame was declared due.
    auto due = [&](std::uint32_t busyAt) {
        std::vector<std::uint32_t> at;
        std::uint32_t counted = 0, frames = 0;
        while (counted < 8) {
            WithExtension([&](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
                hw.Busy = hw.InterruptCount + 1 == busyAt ? 1 : 0;
            });
            Fields(1);
            WithExtension([&](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
                hw.Busy = 0;
                if (hw.InterruptCount != counted && hw.FrameCount != frames)
                    at.push_back(hw.InterruptCount);
                counted = hw.InterruptCount;
                frames = hw.FrameCount;
            });
        }
        return at;
    };
    // Stream times 16 and 33 ms at the first two counted interrupts, then every 33 ms.
    EXPECT_EQ(due(0), (std::vector<std::uint32_t>{1, 2, 4, 6, 8}));
    WithExtension([](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.StreamTime, 133u);
        EXPECT_EQ(hw.FieldFlags, 0x20u);
    });
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_START).ok);
    // Busy at the fourth: the frame is declared at the next interrupt instead.
    EXPECT_EQ(due(4), (std::vector<std::uint32_t>{1, 2, 5, 6, 8}));
}

// ---- what a client may hand over
// ---------------------------------------------------------------------

TEST_P(BusMasterTest, OnlyTheClientsOwnMiniportMemoryServesAsPacketBuffersAndOnlyItsVideoMemory) {
    StartMode();
    SetUpCapture(64, 16);
    BYTE* a = packetA_;
    BYTE* b = packetB_;
    BYTE* ram = ClientAlloc(kvx::kPacketBufferBytes);
    BYTE* vram = Surface(14u << 20, kvx::kPacketBufferBytes);
    BYTE* foreign = PacketBuffer();
    plat::ProcessUnregisterRange(client_.process, foreign); // the miniport's, not the client's
    const std::uint32_t s1 = Address(surface1_), s2 = Address(surface2_);
    struct Case {
        const char* what;
        kvx::VC_BusMasterConfig config;
        DWORD error;
    };
    const Case cases[] = {
        {"process memory: not contiguous",
         {Address(ram), Address(b), 128, s1, s2},
         ERROR_INVALID_PARAMETER},
        {"video memory: not the miniport's",
         {Address(a), Address(vram), 128, s1, s2},
         ERROR_INVALID_PARAMETER},
        {"another's AGP memory", {Address(foreign), Address(b), 128, s1, s2}, ERROR_NOACCESS},
        {"not a dword boundary",
         {Address(a) + 2, Address(b), 128, s1, s2},
         ERROR_INVALID_PARAMETER},
        {"buffer B missing", {Address(a), 0, 128, s1, s2}, ERROR_INVALID_PARAMETER},
        {"a surface in process memory", {0, 0, 128, Address(ram), s2}, ERROR_INVALID_PARAMETER},
        {"a surface in miniport memory", {0, 0, 128, s1, Address(a)}, ERROR_INVALID_PARAMETER},
        {"another's surface",
         {0, 0, 128, Address(Board().Vram() + (15u << 20)), s2},
         ERROR_NOACCESS},
        {"surface 1 missing", {0, 0, 128, 0, s2}, ERROR_INVALID_PARAMETER},
        {"a pitch the packet cannot hold", {0, 0, 0x10000, s1, s2}, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(kvx::IOCTL_VC_BUS_MASTER, c.config);
        EXPECT_FALSE(reply.ok) << c.what;
        EXPECT_EQ(reply.error, c.error) << c.what;
    }
    // A refused request changed nothing: frames still arrive through the buffers set first.
    WithExtension([&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) {
        EXPECT_EQ(e.PacketBufferA, a);
        EXPECT_EQ(e.LinePitch, 128u);
        EXPECT_EQ(e.SurfaceForA, Board().Config().videoMemoryPhysical + kSurface2Offset);
    });
    StartStream(16666);
    BYTE* data = ClientAlloc(2 * 64 * 16);
    auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, 2 * 64 * 16), sizeof(kvx::VIDEOHDR));
    Fields(2);
    ASSERT_FALSE(request->Pending());
    EXPECT_TRUE(request->Result().ok);
}

TEST_P(BusMasterTest, PacketBuffersStayLockedUntilTheLastCloseAndTheMiniportKeepsThem) {
    StartMode();
    SetUpCapture(64, 16);
    const bool bus = GetParam() == 1;
    auto free = [&](BYTE* buffer) {
        DWORD returned = 0;
        kvx::MiniportRequestIn in{};
        in.ulWord[0] = Address(buffer);
        return plat::FindMiniport(Board().Miniport())
            ->DeviceIoControl(bus ? kvx::IOCTL_KVX_BUS_MEMORY_FREE : kvx::IOCTL_KVX_AGP_FREE, &in,
                              bus ? sizeof(kvx::BusMemoryRequestIn) : sizeof in, nullptr, 0,
                              &returned);
    };
    EXPECT_TRUE(plat::PhysHostRangeLocked(packetA_, kvx::kPacketBufferBytes));
    EXPECT_EQ(free(packetA_), 170u) << "ERROR_BUSY: kvxcap still writes its packets there";
    // A second set-up gives the first buffers back.
    BYTE* c = PacketBuffer();
    BYTE* d = PacketBuffer();
    const kvx::VC_BusMasterConfig next{Address(c), Address(d), 128, Address(surface1_),
                                       Address(surface2_)};
    ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, next).ok);
    EXPECT_EQ(free(packetA_), ERROR_SUCCESS);
    EXPECT_EQ(free(packetB_), ERROR_SUCCESS);
    EXPECT_EQ(free(c), 170u);
    ASSERT_TRUE(client_.Close());
    plat::IoRunDeferredWork();
    EXPECT_EQ(free(c), ERROR_SUCCESS) << "the last close let go of them";
    EXPECT_EQ(free(d), ERROR_SUCCESS);
}

// The miniport's views of its memory in the client's process (as the display driver's requests
// make them): a 64 KB view of miniport memory holds both packet buffers, a shared view of video
// memory both surfaces. kvxcap finds their physical pages through the views; while it holds the
// buffers neither the view nor the memory can be given back.
TEST_P(BusMasterTest, ViewsOfMiniportMemoryServeAsPacketBuffersAndSurfaces) {
    StartMode();
    constexpr std::uint32_t kView = kvx::kClientViewGranularity;
    plat::MiniportHandler* miniport = plat::FindMiniport(Board().Miniport());
    DWORD returned = 0;
    std::uint32_t device = 0;
    kvx::MiniportRequestOut out{};
    if (GetParam() == 1) {
        kvx::BusMemoryRequestIn in{};
        in.ulWord[1] = kView;
        ASSERT_EQ(miniport->DeviceIoControl(kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in,
                                            &out, sizeof out, &returned),
                  ERROR_SUCCESS);
    } else {
        kvx::MiniportRequestIn in{};
        in.ulWord[3] = kView / kvx::kAgpPageBytes;
        ASSERT_EQ(miniport->DeviceIoControl(kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out,
                                            sizeof out, &returned),
                  ERROR_SUCCESS);
        in.ulWord[0] = out.ulWord[0];
        ASSERT_EQ(miniport->DeviceIoControl(kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof in, &out,
                                            sizeof out, &returned),
                  ERROR_SUCCESS);
        out.ulWord[0] = in.ulWord[0];
    }
    BYTE* memory = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(out.ulWord[0]));
    device = Board().Memory().DeviceAddressOf(memory);
    ASSERT_NE(device, 0u);
    BYTE* packets = nullptr;
    BYTE* surfaces = nullptr;
    const std::uint32_t view = 2 * 64 * 16;
    {
        plat::ProcessScope scope(client_.process);
        kvx::ClientViewRequest map{};
        map.ulWord[kvx::kViewProcessWord] = static_cast<std::uint32_t>(
            reinterpret_cast<std::uintptr_t>(plat::CurrentProcessHandle()));
        map.ulWord[kvx::kViewDeviceWord] = device;
        map.ulWord[kvx::kViewSizeWord] = kView;
        kvx::ClientViewRequest mapped{};
        ASSERT_EQ(miniport->DeviceIoControl(kvx::IOCTL_KVX_MAP_CLIENT_VIEW, &map, sizeof map,
                                            &mapped, sizeof mapped, &returned),
                  ERROR_SUCCESS);
        packets = reinterpret_cast<BYTE*>(
            static_cast<std::uintptr_t>(mapped.ulWord[kvx::kViewAddressWord]));
        VIDEO_SHARE_MEMORY share{plat::CurrentProcessHandle(), kSurface1Offset, 2 * kView, nullptr};
        VIDEO_SHARE_MEMORY_INFORMATION shared{};
        ASSERT_EQ(miniport->DeviceIoControl(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &share, sizeof share,
                                            &shared, sizeof shared, &returned),
                  ERROR_SUCCESS);
        surfaces = static_cast<BYTE*>(shared.VirtualAddress);
    }
    ASSERT_NE(packets, memory) << "a view of its own";
    surface1_ = surfaces;
    surface2_ = surfaces + kView;
    width_ = 64;
    height_ = 16;
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(64, 16)).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(64, 16)).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, Program()).ok);
    const kvx::VC_BusMasterConfig config{Address(packets),
                                         Address(packets + kvx::kPacketBufferBytes), 128,
                                         Address(surface1_), Address(surface2_)};
    ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, config).ok);
    WithExtension([&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) {
        EXPECT_EQ(e.PacketBufferAPhysical, device) << "the memory behind the view";
        EXPECT_EQ(e.SurfaceForA, Board().Config().videoMemoryPhysical + kSurface1Offset + kView);
    });
    StartStream(16666);
    BYTE* data = ClientAlloc(view);
    auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, view), sizeof(kvx::VIDEOHDR));
    Fields(2);
    ASSERT_FALSE(request->Pending());
    ASSERT_TRUE(request->Result().ok);
    const std::vector<BYTE> expected =
        ExpectedFrame(board::TestPicture::DecodeNumber(data), 64, 16, 128);
    EXPECT_EQ(std::memcmp(data, expected.data(), view), 0);
    EXPECT_EQ(board::TestPicture::DecodeNumber(data),
              board::TestPicture::DecodeNumber(Board().Vram() + kSurface1Offset + kView));

    // Held: neither the view nor the memory goes.
    kvx::ClientViewRequest unmap{};
    unmap.ulWord[kvx::kViewProcessWord] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(plat::CurrentProcessHandle()));
    unmap.ulWord[kvx::kViewAddressWord] = Address(packets);
    auto unmapView = [&] {
        plat::ProcessScope scope(client_.process);
        kvx::ClientViewRequest answer{};
        return miniport->DeviceIoControl(kvx::IOCTL_KVX_UNMAP_CLIENT_VIEW, &unmap, sizeof unmap,
                                         &answer, sizeof answer, &returned);
    };
    auto freeMemory = [&] {
        kvx::MiniportRequestIn in{};
        in.ulWord[0] = Address(memory);
        return miniport->DeviceIoControl(
            GetParam() == 1 ? kvx::IOCTL_KVX_BUS_MEMORY_FREE : kvx::IOCTL_KVX_AGP_FREE, &in,
            GetParam() == 1 ? sizeof(kvx::BusMemoryRequestIn) : sizeof in, nullptr, 0, &returned);
    };
    EXPECT_NE(unmapView(), ERROR_SUCCESS);
    EXPECT_EQ(freeMemory(), 170u);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    ASSERT_TRUE(client_.Close());
    plat::IoRunDeferredWork();
    EXPECT_EQ(unmapView(), ERROR_SUCCESS) << "the last close let go";
    EXPECT_EQ(freeMemory(), ERROR_SUCCESS);
}

// ---- beside the display driver
// ---------------------------------------------------------------------

// The board runs its rings on its own thread while kvxdisp fills rectangles on another thread and
// frames arrive on this one: both write entries into the same 2D ring slot (and, in mode 1, the
// same bus-interface FIFO). An entry whose words were mixed with another's would show as a stream
// error of the slot; both outputs must be right.
TEST_P(BusMasterTest, FramesAndTheDisplayDriversBlitsShareTheRingWithoutMixing) {
    board::BoardConfig config;
    config.dmaMode = GetParam();
    config.policy = board::ExecPolicy::Thread;
    Start(config);
    SetUpCapture(160, 120);
    StartStream(16666);
    constexpr LONG kScreenWidth = 640, kScreenHeight = 480;
    std::vector<BYTE> model(std::size_t(kScreenWidth) * kScreenHeight, 0);
    std::atomic<bool> drawn{true};
    std::thread display([&] {
        SURFOBJ* screen = Display().PrimarySurface();
        std::uint32_t seed = 12345;
        auto next = [&seed](LONG n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<LONG>((seed >> 8) % static_cast<std::uint32_t>(n));
        };
        for (int op = 0; op < 3000 && drawn; ++op) {
            const LONG w = 1 + next(48), h = 1 + next(48);
            RECTL r{next(kScreenWidth - w), next(kScreenHeight - h), 0, 0};
            r.right = r.left + w;
            r.bottom = r.top + h;
            const auto color = static_cast<BYTE>(next(256));
            plat::EngBrush brush;
            plat::InitSolidBrush(brush, color);
            POINTL origin{0, 0};
            drawn = Display().BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                     nullptr, &brush, &origin, 0xF0F0) != FALSE;
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(&model[std::size_t(y) * kScreenWidth + r.left], w, color);
        }
    });
    const std::uint32_t bytes = 2 * 160 * 120;
    int frames = 0;
    for (int i = 0; i < 12; ++i) {
        BYTE* data = ClientAlloc(bytes, (i * 1000) % 4096 & ~1u);
        auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, bytes), sizeof(kvx::VIDEOHDR));
        for (int field = 0; field < 50 && request->Pending(); ++field)
            Fields(1);
        ASSERT_FALSE(request->Pending());
        ASSERT_TRUE(request->Result().ok);
        const std::vector<BYTE> expected =
            ExpectedFrame(board::TestPicture::DecodeNumber(data), 160, 120, 320);
        frames += std::memcmp(data, expected.data(), bytes) == 0;
    }
    display.join();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(frames, 12);
    Display().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Display().dhpdev(),
                                             static_cast<RECTL*>(nullptr));
    Board().RunUntilIdle();
    for (const board::StreamError& e : Board().StreamErrors())
        ADD_FAILURE() << e.text;
    int wrong = 0;
    for (LONG y = 0; y < kScreenHeight; ++y) {
        for (LONG x = 0; x < kScreenWidth; ++x) {
            const BYTE pixel = Board().Vram()[std::size_t(y) * kScreenWidth + x];
            if (pixel != model[std::size_t(y) * kScreenWidth + x] && wrong++ < 4)
                ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") is " << int(pixel);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(DmaModes, BusMasterTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace
} // namespace kvxtest

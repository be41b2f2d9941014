// The video miniport: mode table, mode set, mappings, palette, size validation, the request log
// and fault injection, all through the platform's control-request routing.
#include <gtest/gtest.h>

#include <algorithm>

#include "board_harness.h"
#include "kvx/capture.h"
#include "kvx/miniport.h"

namespace {

using board::Board;
using board::BoardConfig;
using boardtest::Ioctl;

// Two requests in a fixed order: the count sizes the vector, which then takes the whole table in
// one call. The checks are EXPECT because gtest's ASSERT macros need a void function, so after a
// failure the caller still gets a vector, empty if the count came back 0.
std::vector<VIDEO_MODE_INFORMATION> QueryModes(Board& b) {
    VIDEO_NUM_MODES n{};
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &n, sizeof n), 0u);
    EXPECT_EQ(n.ModeInformationLength, sizeof(VIDEO_MODE_INFORMATION));
    std::vector<VIDEO_MODE_INFORMATION> modes(n.NumModes);
    DWORD returned = 0;
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                    n.NumModes * sizeof(VIDEO_MODE_INFORMATION), &returned),
              0u);
    EXPECT_EQ(returned, n.NumModes * sizeof(VIDEO_MODE_INFORMATION));
    return modes;
}

// Gives the first packed-pixel match. Asking for one plane keeps the planar mode (4 planes of 1
// bit) out of the search. The result points into the caller's vector, so that vector has to stay
// alive and unchanged while the pointer is in use; null means the table has no such mode.
const VIDEO_MODE_INFORMATION* Find(const std::vector<VIDEO_MODE_INFORMATION>& modes,
                                   std::uint32_t w, std::uint32_t h, std::uint32_t bpp,
                                   std::uint32_t hz) {
    for (const auto& m : modes) {
        if (m.VisScreenWidth == w && m.VisScreenHeight == h && m.NumberOfPlanes == 1 &&
            m.BitsPerPlane == bpp && m.Frequency == hz)
            return &m;
    }
    return nullptr;
}

// Hands back the request's error code without checking it, so that callers can test refused
// indexes as well as accepted ones.
DWORD SetMode(Board& b, std::uint32_t index) {
    VIDEO_MODE mode{index};
    return Ioctl(b, IOCTL_VIDEO_SET_CURRENT_MODE, &mode, sizeof mode, nullptr, 0);
}

TEST(BoardMiniport, ModeTableHoldsThePlanarModeFirstAndTheTimingTableModes) {
    Board b;
    const auto modes = QueryModes(b);
    // ASSERT rather than EXPECT, since the next lines read modes[0] and an empty table has none.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes[0].NumberOfPlanes, 4u);
    EXPECT_EQ(modes[0].BitsPerPlane, 1u);
    for (std::size_t i = 1; i < modes.size(); ++i)
        EXPECT_EQ(modes[i].NumberOfPlanes, 1u) << "only one planar mode, at index 0";
    EXPECT_NE(Find(modes, 1152, 864, 16, 56), nullptr);
    EXPECT_NE(Find(modes, 800, 600, 24, 56), nullptr);
    // The 56 Hz rate exists for 1152x864 and 800x600 but not for 1024x768, so the table is not
    // simply every size at every rate.
    EXPECT_EQ(Find(modes, 1024, 768, 16, 56), nullptr);
    EXPECT_NE(Find(modes, 1600, 1200, 32, 85), nullptr) << "7.7 MB fits 16 MB";
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // A record's index is its place in the table. The mode-set test relies on this when it
        // passes modes.size() as the first index that must be refused.
        EXPECT_EQ(modes[i].ModeIndex, i);
        EXPECT_EQ(modes[i].Length, sizeof(VIDEO_MODE_INFORMATION));
        // The stride is widened to 64 bits before the multiplication, so an absurdly large stride
        // would fail here instead of wrapping round to a small product.
        EXPECT_LE(std::uint64_t(modes[i].ScreenStride) * modes[i].VisScreenHeight, 16u << 20);
    }
}

// Expected fields by depth, from the board's DAC and pixel formats.
struct DepthCase {
    // The stride is for a width of 1024 without padding: 1024 * 24 / 8 = 3072 bytes. The bit
    // counts and masks run red, green, blue. At 8 bpp the masks are 0 because a pixel is a palette
    // index and has no colour fields.
    std::uint32_t bpp, stride, dacBits[3], masks[3], attributes;
};

TEST(BoardMiniport, ModeRecordsAreFilledByDepth) {
    Board b;
    const auto modes = QueryModes(b);
    constexpr std::uint32_t kGraphics = VIDEO_MODE_COLOR | VIDEO_MODE_GRAPHICS;
    const DepthCase cases[] = {
        {8, 1024, {6, 6, 6}, {0, 0, 0}, kGraphics | VIDEO_MODE_PALETTE_DRIVEN},
        {16, 2048, {5, 6, 5}, {0xF800, 0x07E0, 0x001F}, kGraphics},
        {24, 3072, {8, 8, 8}, {0xFF0000, 0xFF00, 0xFF}, kGraphics},
        {32, 4096, {8, 8, 8}, {0xFF0000, 0xFF00, 0xFF}, kGraphics},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.bpp);
        // Size and rate stay the same through the cases, so a difference between two records comes
        // from the depth alone.
        const VIDEO_MODE_INFORMATION* m = Find(modes, 1024, 768, c.bpp, 75);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->ScreenStride, c.stride);
        EXPECT_EQ(m->NumberRedBits, c.dacBits[0]);
        EXPECT_EQ(m->NumberGreenBits, c.dacBits[1]);
        EXPECT_EQ(m->NumberBlueBits, c.dacBits[2]);
        EXPECT_EQ(m->RedMask, c.masks[0]);
        EXPECT_EQ(m->GreenMask, c.masks[1]);
        EXPECT_EQ(m->BlueMask, c.masks[2]);
        // Compared as a whole, not bit by bit: a flag too many fails just as a missing one does.
        // The failure text is in hex, to be read against the flag constants.
        EXPECT_EQ(m->AttributeFlags, c.attributes | board::kDefaultBoardAttributes)
            << std::hex << m->AttributeFlags;
        EXPECT_GT(m->XMillimeter, 0u);
        EXPECT_GT(m->YMillimeter, 0u);
    }
}

TEST(BoardMiniport, ModesThatDoNotFitVideoMemoryAreDropped) {
    // A mode needs its frame (rounded to 1 KB) plus 1 KB pointer image, 64 KB pattern slots and
    // 2 KB kept free.
    {
        BoardConfig config;
        // Worked out: 1280 * 1024 * 3 = 3,932,160 bytes, plus 67 KB (68,608) gives 4,000,768,
        // below the 4,194,304 available. At 32 bpp the frame alone is 5,242,880 bytes, and
        // 1600x1200 at 24 bpp takes 5,760,000, so both are dropped.
        config.vramBytes = 4u << 20;
        config.boardAttributes = kvx::kModeAttrFullColorBlit; // no pointer bits
        Board b(config);
        const auto modes = QueryModes(b);
        EXPECT_NE(Find(modes, 1280, 1024, 24, 60), nullptr) << "3.75 MB + 67 KB fits 4 MB";
        EXPECT_EQ(Find(modes, 1280, 1024, 32, 60), nullptr);
        EXPECT_EQ(Find(modes, 1600, 1200, 24, 85), nullptr);
        // The configured attributes take the place of the default ones, so no record may still
        // claim a pointer bit that this board was built without.
        for (const auto& m : modes)
            EXPECT_EQ(m.AttributeFlags & (kvx::kModeAttrPointer24 | kvx::kModeAttrPointer25), 0u);
    }
    {
        // The 1024x768x32 frame (3 MB) fits, its reserve does not.
        BoardConfig config;
        // 3 MB + 64 KB is 3,211,264 bytes. The 32 bpp frame (3,145,728) with its 68,608 in reserve
        // needs 3,214,336 and misses by 3 KB; at 24 bpp the sum is 2,427,904 and fits. A check on
        // the frame alone would wrongly keep the 32 bpp mode.
        config.vramBytes = (3u << 20) + 0x10000;
        Board b(config);
        const auto modes = QueryModes(b);
        EXPECT_EQ(Find(modes, 1024, 768, 32, 60), nullptr);
        EXPECT_NE(Find(modes, 1024, 768, 24, 60), nullptr);
    }
}

TEST(BoardMiniport, ConfiguredModeListReplacesTheTable) {
    BoardConfig config;
    VIDEO_MODE_INFORMATION m = board::DefaultModes(16u << 20)[5];
    // Clearing a flag makes the record differ from a table entry that has it, so the byte
    // comparison below shows that the configured record itself is reported.
    m.AttributeFlags &= ~kvx::kModeAttrPointer25;
    config.modes = {m};
    Board b(config);
    const auto modes = QueryModes(b);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(std::memcmp(&modes[0], &m, sizeof m), 0);
}

TEST(BoardMiniport, SetModeProgramsTheScanOutAndTheModeTiming) {
    Board b;
    board::BoardProbe probe(b);
    const auto modes = QueryModes(b);
    const VIDEO_MODE_INFORMATION* m = Find(modes, 800, 600, 16, 60);
    ASSERT_NE(m, nullptr);
    // No mode is current until the first successful mode set; the reset further down returns the
    // board to this state.
    EXPECT_EQ(b.CurrentMode(), nullptr);
    ASSERT_EQ(SetMode(b, m->ModeIndex), 0u);
    ASSERT_NE(b.CurrentMode(), nullptr);
    EXPECT_EQ(b.CurrentMode()->ModeIndex, m->ModeIndex);
    EXPECT_EQ(b.Register(kvx::kRegModeTiming), board::DefaultModeTiming(*m));
    // The register counts the stride in units of 8 bytes: 800 pixels * 2 bytes = 1600, and 1600 /
    // 8 = 200.
    EXPECT_EQ(b.CrtcReg(kvx::kCrtcOffset), 1600 / 8);
    probe.ClearAccessLog();

    VIDEO_MODE_INFORMATION current{};
    DWORD returned = 0;
    ASSERT_EQ(
        Ioctl(b, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &current, sizeof current, &returned),
        0u);
    EXPECT_EQ(returned, sizeof current);
    EXPECT_EQ(std::memcmp(&current, m, sizeof current), 0);
    EXPECT_FALSE(probe.WasRegisterWritten(kvx::kRegModeTiming))
        << "the miniport's own writes are not driver accesses";

    // The first index past the end catches an off-by-one in the range check; 0xFFFFFFFF catches
    // one that treats the index as signed or adds to it.
    EXPECT_EQ(SetMode(b, static_cast<std::uint32_t>(modes.size())), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetMode(b, 0xFFFFFFFF), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(b.CurrentMode()->ModeIndex, m->ModeIndex) << "a refused mode set changes nothing";

    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(b.CurrentMode(), nullptr);
    // With no current mode there is nothing to report, so the query has to fail instead of
    // repeating the last mode.
    EXPECT_NE(Ioctl(b, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &current, sizeof current), 0u);
}

// The reset leaves video memory alone, unless the board is built to scribble over it (so that
// a driver test sees what a driver left there too long).
TEST(BoardMiniport, ResetScribblesVideoMemoryOnlyWhenAskedTo) {
    for (const bool scribble : {false, true}) {
        board::BoardConfig config;
        config.resetScribblesVram = scribble;
        Board b(config);
        // Marks at the first and last byte show that the reset treats both ends of video memory
        // alike. The values differ, so a mix-up of the two ends would show as well.
        b.Vram()[0] = 0x12;
        b.Vram()[b.VramBytes() - 1] = 0x34;
        ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0), 0u);
        EXPECT_EQ(b.Vram()[0], scribble ? board::VideoMiniport::kResetScribble : 0x12);
        EXPECT_EQ(b.Vram()[b.VramBytes() - 1],
                  scribble ? board::VideoMiniport::kResetScribble : 0x34);
    }
}

TEST(BoardMiniport, MappingsAndAccessRanges) {
    Board b;
    // A null address states no preference for where the memory is mapped; the answer carries the
    // address that was used.
    VIDEO_MEMORY request{nullptr};
    VIDEO_MEMORY_INFORMATION info{};
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_MAP_VIDEO_MEMORY, &request, sizeof request, &info, sizeof info),
              0u);
    EXPECT_EQ(info.VideoRamBase, b.Vram());
    EXPECT_EQ(info.FrameBufferBase, b.Vram());
    EXPECT_EQ(info.VideoRamLength, b.VramBytes());

    VIDEO_PUBLIC_ACCESS_RANGES ranges[3]{};
    DWORD returned = 0;
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, nullptr, 0, ranges, sizeof ranges,
                    &returned),
              0u);
    // Three ranges of 12 bytes. This holds only where a pointer takes 4 bytes.
    EXPECT_EQ(returned, 36u);
    EXPECT_EQ(ranges[0].InIoSpace, 1u);
    EXPECT_EQ(ranges[0].VirtualAddress, nullptr) << "I/O base 0: ports are absolute";
    EXPECT_EQ(ranges[1].VirtualAddress, b.RegisterBlock());
    EXPECT_EQ(ranges[2].VirtualAddress, b.Shared());

    // The free request names the ranges by 32-bit address, in the order the query gave them. The
    // leading 0 stands for the I/O range, whose address was null.
    const std::uint32_t release[3] = {
        0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b.RegisterBlock())),
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b.Shared()))};
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, release, sizeof release, nullptr, 0),
              0u);
    // One wrong address in the middle is enough for a refusal, although the first and last are
    // right.
    const std::uint32_t wrong[3] = {0, 0x1000, release[2]};
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, wrong, sizeof wrong, nullptr, 0),
              plat::ERROR_INVALID_PARAMETER);
    void* screen = b.Vram();
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, &screen, sizeof screen, nullptr, 0), 0u);
    // Lies inside the mapping but is not its start. Unmapping takes the exact base, so this is
    // refused.
    void* other = b.Vram() + 4096;
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, &other, sizeof other, nullptr, 0),
              plat::ERROR_INVALID_PARAMETER);
}

TEST(BoardMiniport, ColorCapabilitiesAndFaultInjection) {
    Board b;
    board::BoardProbe probe(b);
    VIDEO_COLOR_CAPABILITIES caps{};
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, nullptr, 0, &caps, sizeof caps), 0u);
    EXPECT_EQ(caps.Length, sizeof caps);
    EXPECT_EQ(caps.AttributesFlags & VIDEO_DEVICE_COLOR, VIDEO_DEVICE_COLOR);
    EXPECT_EQ(caps.WhiteChromaticity_x, 3127);
    EXPECT_GT(caps.RedGamma, 0);

    probe.FailRequest(IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES);
    // A value the request would not produce: reading 0 afterwards proves that the output was
    // cleared, not merely left alone.
    caps.Length = 0x55;
    EXPECT_NE(Ioctl(b, IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, nullptr, 0, &caps, sizeof caps), 0u);
    EXPECT_EQ(caps.Length, 0u) << "a failed request leaves no stale output";
    // Passing false lifts the injection, and the same request works again.
    probe.FailRequest(IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, false);
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, nullptr, 0, &caps, sizeof caps), 0u);
}

// Minimum sizes of every request: one byte less is refused before anything happens.
struct SizeCase {
    // A size of 0 means that the request has no buffer on that side, and the loop below skips the
    // matching checks.
    const char* name;
    DWORD code, inBytes, outBytes;
};

TEST(BoardMiniport, RequestsCheckTheirBufferSizes) {
    // The sizes are plain numbers instead of sizeof, so a change in a structure's layout shows up
    // here as a failure. A request added with a fixed buffer size belongs in this list.
    const SizeCase cases[] = {
        {"QUERY_NUM_AVAIL_MODES", IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, 0, 8},
        {"QUERY_CURRENT_MODE", IOCTL_VIDEO_QUERY_CURRENT_MODE, 0, 80},
        {"SET_CURRENT_MODE", IOCTL_VIDEO_SET_CURRENT_MODE, 4, 0},
        {"MAP_VIDEO_MEMORY", IOCTL_VIDEO_MAP_VIDEO_MEMORY, 4, 16},
        {"UNMAP_VIDEO_MEMORY", IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, 4, 0},
        {"QUERY_PUBLIC_ACCESS_RANGES", IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, 0, 36},
        {"FREE_PUBLIC_ACCESS_RANGES", IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, 12, 0},
        {"QUERY_COLOR_CAPABILITIES", IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, 0, 72},
        {"SET_COLOR_REGISTERS", IOCTL_VIDEO_SET_COLOR_REGISTERS, 4, 0},
        {"AGP_RESERVE", kvx::IOCTL_KVX_AGP_RESERVE, 24, 16},
        {"AGP_COMMIT", kvx::IOCTL_KVX_AGP_COMMIT, 24, 16},
        {"AGP_FREE", kvx::IOCTL_KVX_AGP_FREE, 24, 0},
        {"DEVICE_ADDRESS", kvx::IOCTL_KVX_DEVICE_ADDRESS, 24, 16},
        {"BUS_MEMORY_ALLOCATE", kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, 16, 16},
        {"VIDEO_BIOS", kvx::IOCTL_KVX_VIDEO_BIOS, 28, 28},
        {"VENDOR_REQUEST", kvx::IOCTL_KVX_VENDOR_REQUEST, 1084, 1080},
    };
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    board::BoardProbe probe(b);
    // Sized for the largest entry, VENDOR_REQUEST with 1084 bytes in and 1080 out. A larger case
    // needs larger buffers here.
    std::uint8_t in[1084] = {};
    std::uint8_t out[1080] = {};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        probe.ClearRequestLog();
        // Without this guard a size of 0 minus 1 would wrap to 0xFFFFFFFF, as DWORD is unsigned.
        if (c.inBytes) {
            EXPECT_EQ(Ioctl(b, c.code, in, c.inBytes - 1, out, c.outBytes),
                      plat::ERROR_INSUFFICIENT_BUFFER);
        }
        if (c.outBytes) {
            EXPECT_EQ(Ioctl(b, c.code, in, c.inBytes, out, c.outBytes - 1),
                      plat::ERROR_INSUFFICIENT_BUFFER);
            // A null pointer with a sufficient size is a different error from a short buffer:
            // INVALID_PARAMETER, not INSUFFICIENT_BUFFER.
            EXPECT_EQ(Ioctl(b, c.code, in, c.inBytes, nullptr, c.outBytes),
                      plat::ERROR_INVALID_PARAMETER);
        }
        if (c.inBytes) {
            EXPECT_EQ(Ioctl(b, c.code, nullptr, c.inBytes, out, c.outBytes),
                      plat::ERROR_INVALID_PARAMETER);
        }
        for (const board::RequestRecord& r : probe.RequestLog())
            EXPECT_EQ(r.code, c.code);
    }
    // After the whole run of refusals there is no register access, no reserved page and no current
    // mode, so the size checks come before any of these effects.
    EXPECT_EQ(probe.AccessLog().size(), 0u);
    EXPECT_EQ(b.Memory().AgpReservedPages(), 0u);
    EXPECT_EQ(b.CurrentMode(), nullptr);

    VIDEO_NUM_MODES n{};
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &n, sizeof n), 0u);
    // This request's minimum depends on the number of modes, 80 bytes for each, so it cannot stand
    // in the fixed list above.
    std::vector<std::uint8_t> modes(n.NumModes * 80);
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                    static_cast<DWORD>(modes.size() - 1)),
              plat::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Ioctl(b, 0x232144, in, 8, out, 8), plat::ERROR_INVALID_FUNCTION);
}

TEST(BoardMiniport, RequestLogRecordsCodeInputAndResult) {
    Board b;
    board::BoardProbe probe(b);
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[3] = 4;
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out), 0u);
    probe.FailRequest(kvx::IOCTL_KVX_AGP_COMMIT);
    // The commit names its memory by the address the reserve answered, so the reserve has to come
    // first.
    in.ulWord[0] = out.ulWord[0];
    EXPECT_NE(Ioctl(b, kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(b.Memory().AgpCommittedPages(), 0u) << "an injected failure does nothing";

    const auto log = probe.RequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, kvx::IOCTL_KVX_AGP_RESERVE);
    EXPECT_EQ(log[0].result, 0u);
    ASSERT_EQ(log[0].input.size(), sizeof in);
    std::uint32_t pages = 0;
    // The page count went in as ulWord[3], which is at byte 3 * 4 = 12 of the logged input.
    std::memcpy(&pages, log[0].input.data() + 12, 4);
    EXPECT_EQ(pages, 4u);
    EXPECT_EQ(log[1].code, kvx::IOCTL_KVX_AGP_COMMIT);
    EXPECT_NE(log[1].result, 0u);
    probe.ClearRequestLog();
    EXPECT_TRUE(probe.RequestLog().empty());
}

TEST(BoardMiniport, ColorRegistersLoadTheDac) {
    Board b;
    // A 4-byte header (16-bit count, then 16-bit first index) and room for 256 entries of 4 bytes:
    // red, green, blue and one unused.
    std::uint8_t clut[4 + 256 * 4] = {};
    auto put = [&](std::uint16_t count, std::uint16_t first) {
        std::memcpy(clut, &count, 2);
        std::memcpy(clut + 2, &first, 2);
    };
    put(2, 16);
    const std::uint8_t entries[8] = {10, 20, 30, 0, 63, 62, 61, 0};
    std::memcpy(clut + 4, entries, sizeof entries);
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_SET_COLOR_REGISTERS, clut, 12, nullptr, 0), 0u);
    EXPECT_EQ(b.Dac(16).red, 10);
    EXPECT_EQ(b.Dac(17).blue, 61);
    // The needed size follows from the count: 4 + 2 * 4 = 12. So 11 bytes are refused here
    // although they exceed the fixed 4-byte minimum.
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_SET_COLOR_REGISTERS, clut, 11, nullptr, 0),
              plat::ERROR_INSUFFICIENT_BUFFER);
    // Entries 255 and 256 are asked for, and the DAC ends at 255. The buffer size is right, so the
    // refusal comes from the range.
    put(2, 255);
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_SET_COLOR_REGISTERS, clut, 12, nullptr, 0),
              plat::ERROR_INVALID_PARAMETER);
    // The largest valid load. The values copied earlier now land in entries 0 and 1, and entry 16
    // takes zeros from the rest of the buffer, so its red goes from 10 to 0.
    put(256, 0);
    EXPECT_EQ(Ioctl(b, IOCTL_VIDEO_SET_COLOR_REGISTERS, clut, sizeof clut, nullptr, 0), 0u);
    EXPECT_EQ(b.Dac(16).red, 0);
}

// A block that answers a control code of its own, as the video-BIOS call handler will: the
// dispatcher checks its sizes, zero-fills its output and copies its input like the miniport's own.
TEST(BoardMiniport, ABlockAddsAControlCodeOfItsOwn) {
    board::AddressSpace memory(4u << 20, 1u << 20, 0, kvx::kRegisterBlockBytes);
    board::Bus bus(memory.RegisterBlock(), memory.RegisterBlockBytes());
    board::VgaPorts ports(bus, 0x22);
    board::VideoMiniport miniport(memory, bus, ports, board::DefaultModes(memory.VramBytes()));
    constexpr DWORD kBiosCall = 0x232140;
    // Captured by reference and counted in the handler, which shows whether a refused request got
    // as far as the handler.
    int calls = 0;
    miniport.AddRequest({kBiosCall,
                         [&](board::MiniportRequestContext& c) {
                             ++calls;
                             // Copies one input byte to a different output offset, so the 0x5A
                             // seen at out[24] must have passed through both buffers.
                             c.out[24] = c.in[36];
                             *c.returned = 1080;
                             return DWORD{0};
                         },
                         1084, 1080, "BIOS_CALL"});
    // The output starts as 0xEE so that the dispatcher's zero-fill can be seen.
    std::vector<std::uint8_t> in(1084, 0), out(1080, 0xEE);
    in[36] = 0x5A;
    DWORD returned = 0;
    EXPECT_EQ(miniport.Dispatch(kBiosCall, in.data(), 1083, out.data(), 1080, &returned, false),
              plat::ERROR_INSUFFICIENT_BUFFER);
    // The last argument injects a failure. The sizes are right this time, yet the handler must not
    // run.
    EXPECT_EQ(miniport.Dispatch(kBiosCall, in.data(), 1084, out.data(), 1080, &returned, true),
              plat::ERROR_INVALID_FUNCTION);
    EXPECT_EQ(out[0], 0) << "the output is zeroed before an injected failure";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(miniport.Dispatch(kBiosCall, in.data(), 1084, out.data(), 1080, &returned, false),
              0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out[24], 0x5A);
    EXPECT_EQ(returned, 1080u);
}

TEST(BoardMiniportDeathTest, AControlCodeHasOneHandler) {
    // In this style gtest runs the test again in a fresh child process, so the statement does not
    // depend on the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            board::AddressSpace memory(4u << 20, 1u << 20, 0, kvx::kRegisterBlockBytes);
            board::Bus bus(memory.RegisterBlock(), memory.RegisterBlockBytes());
            board::VgaPorts ports(bus, 0x22);
            board::VideoMiniport miniport(memory, bus, ports, {});
            miniport.AddRequest({IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, 0, "SECOND_RESET"});
        },
        "\"SECOND_RESET\" is already \"RESET_DEVICE\"");
}

} // namespace

// Memory a user process asks for is mapped into that process until its free request; the
// display driver's own requests (from the system process) map nothing.
TEST(BoardMiniport, ClientMemoryIsMappedIntoTheCallingProcess) {
    // Process and mapping state belongs to the platform, not to the Board, so it is reset before
    // and after to keep other tests independent of this one.
    plat::ResetSystem();
    for (std::uint32_t dma : {0u, 1u}) {
        SCOPED_TRACE(dma);
        BoardConfig config;
        config.dmaMode = dma;
        Board b(config);
        const plat::ProcessId client = plat::CreateProcess(false);
        // Gets memory the way the DMA mode calls for: one bus-memory request in mode 1, an AGP
        // reserve followed by a commit in mode 0. Both paths return the address as a 32-bit value.
        auto allocate = [&] {
            kvx::MiniportRequestOut out{};
            if (dma == 1) {
                kvx::BusMemoryRequestIn in{};
                in.ulWord[1] = kvx::kPacketBufferBytes;
                EXPECT_EQ(
                    Ioctl(b, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out),
                    0u);
                return out.ulWord[0];
            }
            kvx::MiniportRequestIn in{};
            in.ulWord[3] = 8;
            EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out), 0u);
            kvx::MiniportRequestIn commit{};
            commit.ulWord[0] = out.ulWord[0];
            commit.ulWord[3] = 8;
            // Cleared so that the address checked below comes from the commit and is not left over
            // from the reserve.
            out = {};
            EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_AGP_COMMIT, &commit, sizeof commit, &out, sizeof out),
                      0u);
            EXPECT_NE(out.ulWord[1] & 0xFF, 0u);
            EXPECT_EQ(out.ulWord[0], commit.ulWord[0]) << "the commit answers its address";
            return out.ulWord[0];
        };
        // Must use the same DMA mode as the allocation, since bus memory and AGP memory have
        // separate free requests.
        auto release = [&](std::uint32_t address) {
            kvx::MiniportRequestIn in{};
            in.ulWord[0] = address;
            EXPECT_EQ(Ioctl(b, dma == 1 ? kvx::IOCTL_KVX_BUS_MEMORY_FREE : kvx::IOCTL_KVX_AGP_FREE,
                            &in, sizeof in, nullptr, 0),
                      0u);
        };
        // Allocated before the process scope opens, so this request comes from the system process
        // and should map nothing into the client.
        auto* kernel = reinterpret_cast<void*>(std::uintptr_t{allocate()});
        std::uint32_t address = 0;
        {
            // Requests and probes up to the closing brace run as the client; the scope's end
            // switches back, so the system's block below is freed by the process that allocated
            // it.
            plat::ProcessScope scope(client);
            EXPECT_FALSE(plat::ProbeForRead(kernel, 1)) << "the system's memory is not mapped";
            address = allocate();
            auto* p = reinterpret_cast<void*>(std::uintptr_t{address});
            EXPECT_TRUE(plat::ProbeForWrite(p, kvx::kPacketBufferBytes));
            release(address);
            EXPECT_FALSE(plat::ProbeForRead(p, 1)) << "unmapped at the free";
        }
        release(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(kernel)));
        plat::DestroyProcess(client);
    }
    plat::ResetSystem();
}

// The video overlay through DirectDraw and the board's scan-out: scale factors, the window's
// start when it reaches off the screen, the memory-timing swap, the colour key registers, the
// composition against a reference, the limits tables, the panel reserve, and the video-port
// escapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "kvx/escapes.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "tests/display/dd_fixture.h"

namespace kvxtest {
namespace {

class OverlayTest : public DdFixture {
protected:
    void SetCrtc(UCHAR index, UCHAR value) {
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D4), index);
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D5), value);
    }
    // A primary surface and a YUY2 overlay shown over it.
    void ShowYuy2(DWORD cx, DWORD cy, RECTL dest, DWORD flags = 0) {
        if (primary_ == nullptr) {
            ASSERT_EQ(CreatePrimary(&primary_), DD_OK);
        }
        if (overlay_ == nullptr) {
            ASSERT_EQ(CreateOverlay(cx, cy, Yuy2(), &overlay_), DD_OK);
        }
        RECTL src{0, 0, static_cast<LONG>(cx), static_cast<LONG>(cy)};
        ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dest, DDOVER_SHOW | flags, nullptr),
                  DD_OK);
    }
    void ReleaseSurfaces() {
        if (overlay_ != nullptr)
            overlay_->Release();
        if (primary_ != nullptr)
            primary_->Release();
        overlay_ = primary_ = nullptr;
    }
    void TearDown() override {
        ReleaseSurfaces();
        DdFixture::TearDown();
    }
    IDirectDrawSurface* primary_ = nullptr;
    IDirectDrawSurface* overlay_ = nullptr;
};

// 320 x 240 in a 640 x 480 window: both factors 0x80, the stretch bits of 0x1E and the filter
// bit of 0x1F; on a single-scan timing (CRTC 0x70 bit 7) the vertical factor is 0x7C.
TEST_F(OverlayTest, ScaleFactorsOfADoubledWindow) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    ShowYuy2(320, 240, RECTL{0, 0, 640, 480});
    EXPECT_EQ(Mr(kvx::kMrOverlayScaleX), 0x80);
    EXPECT_EQ(Mr(kvx::kMrOverlayScaleY), 0x80);
    EXPECT_EQ(Mr(kvx::kMrOverlayControl) & 0x0C, 0x0C);
    EXPECT_EQ(Mr(kvx::kMrOverlayFormat) & kvx::kMrOverlayFilterX, kvx::kMrOverlayFilterX);
    EXPECT_EQ(Mr(kvx::kMrOverlayEnable) & kvx::kMrOverlayOn, kvx::kMrOverlayOn);
    SetCrtc(kvx::kCrtcScanControl, 0x80);
    ShowYuy2(320, 240, RECTL{0, 0, 640, 480});
    EXPECT_EQ(Mr(kvx::kMrOverlayScaleY), 0x7C);
    SetCrtc(kvx::kCrtcScanControl, 0);
    ReleaseSurfaces();
    Release();
    ShutdownAndCheckLeaks();
}

// A window 100 pixels off the left with a source half as wide starts 50 source pixels (100
// bytes) in; the window's left register is the screen's first column.
TEST_F(OverlayTest, WindowOffTheLeftMovesTheStart) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    ShowYuy2(320, 240, RECTL{0, 0, 640, 480});
    const ULONG start = MrAddress(kvx::kMrOverlayStart);
    const ULONG left = MrWord(kvx::kMrOverlayLeft);
    ShowYuy2(320, 240, RECTL{-100, 0, 540, 480});
    EXPECT_EQ(kvxdisp::Overlay().cjOverlayStart, 100u);
    EXPECT_EQ(MrAddress(kvx::kMrOverlayStart), start + 100);
    EXPECT_EQ(MrWord(kvx::kMrOverlayLeft), left);
    ReleaseSurfaces();
    Release();
    ShutdownAndCheckLeaks();
}

// A panned display that moves before any overlay was positioned has empty rectangles: the
// window computation leaves every register alone and divides by nothing.
TEST_F(OverlayTest, UnpositionedOverlayWhilePanning) {
    ASSERT_TRUE(Boot(640, 480, 16));
    Pdev()->flPointerState[2] |= kvxdisp::kPointerStateOverlay;
    Pdev()->xPanLeft = 64;
    Pdev()->yPanTop = 100; // the window's top lies above the visible window: rows are skipped
    const ULONG start = MrAddress(kvx::kMrOverlayStart);
    kvxdisp::OverlayComputeWindow(Pdev());
    kvxdisp::Overlay().rcOverlayDest = RECTL{10, 10, 200, 10}; // a window with no height
    kvxdisp::Overlay().rcOverlaySrc = RECTL{0, 0, 320, 240};
    kvxdisp::OverlayComputeWindow(Pdev());
    EXPECT_EQ(MrAddress(kvx::kMrOverlayStart), start);
    for (UCHAR r = kvx::kMrOverlayLeft; r <= kvx::kMrOverlayScaleY; ++r)
        EXPECT_EQ(Mr(r), 0) << Hex(r);
    Pdev()->flPointerState[2] = 0;
    Pdev()->xPanLeft = Pdev()->yPanTop = 0;
    ShutdownAndCheckLeaks();
}

// In 8 bpp at 1024 x 768, 75 Hz, a show that switches the overlay on writes 0x0B0D1418 to the
// mode-timing register and clears extended register 0xCE; a hide restores both. On a chip of
// revision 0x21 neither is touched.
TEST_F(OverlayTest, MemoryTimingSwapOnShowAndHide) {
    for (const UCHAR revision : {UCHAR{0x22}, UCHAR{0x21}}) {
        SCOPED_TRACE(Hex(revision));
        board::BoardConfig config;
        config.chipRevision = revision;
        ASSERT_TRUE(BootDd(1024, 768, 8, 75, config));
        const ULONG saved = Board().Register(kvx::kRegModeTiming);
        const UCHAR clock = Board().ExtReg(kvx::kExtMemClockControl);
        ShowYuy2(320, 240, RECTL{0, 0, 640, 480});
        EXPECT_EQ(Board().Register(kvx::kRegModeTiming), revision == 0x21 ? saved : 0x0B0D1418u);
        EXPECT_EQ(Board().ExtReg(kvx::kExtMemClockControl), revision == 0x21 ? clock : 0);
        ASSERT_EQ(overlay_->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE, nullptr), DD_OK);
        EXPECT_EQ(Board().Register(kvx::kRegModeTiming), saved);
        EXPECT_EQ(Board().ExtReg(kvx::kExtMemClockControl), clock);
        EXPECT_EQ(MrWord(kvx::kMrOverlayRight), 0u) << "a hide clears the window";
        ReleaseSurfaces();
        Release();
        scope_.reset();
        ShutdownAndCheckLeaks();
    }
}

// The destination key's registers by depth (0x42, 0x41, 0x40 masks, then 0x3F-0x3D). At 32 bpp
// the 24 bpp row applies: before, nothing was written and DD_OK was reported.
TEST_F(OverlayTest, ColourKeyRegistersPerDepth) {
    const struct {
        ULONG bpp;
        DWORD key;
        UCHAR regs[6];
    } cases[] = {
        {8, 0x5A, {0x00, 0xFF, 0xFF, 0x5A, 0, 0}},
        {16, 0xF81F, {7, 3, 7, 0xF8, 0x00, 0xF8}},
        {24, 0x123456, {0, 0, 0, 0x56, 0x34, 0x12}},
        {32, 0x00ABCDEF, {0, 0, 0, 0xEF, 0xCD, 0xAB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        ASSERT_TRUE(BootDd(640, 480, c.bpp));
        IDirectDrawSurface* primary = nullptr;
        ASSERT_EQ(CreatePrimary(&primary), DD_OK);
        DDCOLORKEY key{c.key, c.key};
        ASSERT_EQ(primary->SetColorKey(DDCKEY_DESTOVERLAY, &key), DD_OK);
        for (UCHAR i = 0; i < 6; ++i)
            EXPECT_EQ(Mr(static_cast<UCHAR>(kvx::kMrOverlayKeyMask + 2 - i)), c.regs[i])
                << "register " << Hex(kvx::kMrOverlayKeyMask + 2 - i);
        EXPECT_EQ(Mr(kvx::kMrOverlayEnable) & kvx::kMrOverlayKeyOn, kvx::kMrOverlayKeyOn);
        primary->Release();
        Release();
        scope_.reset();
        ShutdownAndCheckLeaks();
    }
}

// A YUY2 colour-bar overlay stretched into a keyed window: the scan-out shows the bars exactly
// where the primary shows the key, and the primary elsewhere. The bars' colours are the
// conversion's exact results for the studio-range white, red, black and green samples.
TEST_F(OverlayTest, CompositionMatchesTheReference) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    ASSERT_EQ(CreatePrimary(&primary_), DD_OK);
    ASSERT_EQ(CreateOverlay(8, 4, Yuy2(), &overlay_), DD_OK);
    struct Bar {
        BYTE y, u, v;
        ULONG rgb;
    };
    const Bar bars[4] = {{235, 128, 128, 0xFFFFFF},
                         {81, 90, 240, 0xFF0000},
                         {16, 128, 128, 0x000000},
                         {145, 54, 34, 0x00FF01}};
    LONG pitch = 0;
    BYTE* src = Address(overlay_, &pitch);
    for (LONG y = 0; y < 4; ++y)
        for (int b = 0; b < 4; ++b) {
            BYTE* p = src + y * pitch + b * 4;
            p[0] = p[2] = bars[b].y;
            p[1] = bars[b].u;
            p[3] = bars[b].v;
        }
    // The desktop: dark blue, with the key colour (magenta) where the video may show.
    const DWORD key = 0xF81F;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x0010;
    ASSERT_EQ(primary_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    RECTL keyed{120, 60, 360, 220};
    fx.dwFillColor = key;
    ASSERT_EQ(primary_->Blt(&keyed, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    DDCOLORKEY ck{key, key};
    ASSERT_EQ(primary_->SetColorKey(DDCKEY_DESTOVERLAY, &ck), DD_OK);
    const RECTL window{80, 40, 400, 280};
    RECTL all{0, 0, 8, 4};
    RECTL dest = window;
    ASSERT_EQ(overlay_->UpdateOverlay(&all, primary_, &dest, DDOVER_SHOW | DDOVER_KEYDEST, nullptr),
              DD_OK);
    Synchronize();

    std::uint32_t w = 0, h = 0;
    const auto frame = Board().ScanOut(&w, &h);
    ASSERT_EQ(w, 640u);
    // The reference: the window maps 320 x 240 pixels onto 8 x 4 by the factors sw x 256 / dw.
    // (The rows all hold the same bars.)
    const ULONG fx8 = 8 * 256 / 320;
    ULONG shown = 0;
    for (LONG y = 0; y < 480; ++y)
        for (LONG x = 0; x < 640; ++x) {
            const bool inKey =
                x >= keyed.left && x < keyed.right && y >= keyed.top && y < keyed.bottom;
            const bool inWindow =
                x >= window.left && x < window.right && y >= window.top && y < window.bottom;
            ULONG expect = inKey ? 0xFF00FF : 0x000084;
            if (inKey && inWindow) {
                const ULONG column = (x - window.left) * fx8 / 256;
                expect = bars[column / 2].rgb;
                ++shown;
            }
            ASSERT_EQ(frame[y * 640 + x], expect) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(shown, 240u * 160u);
    ReleaseSurfaces();
    Release();
    ShutdownAndCheckLeaks();
}

// The limits tables: 200 keys, the unavailable rows, and the interpolation values of the high-
// and low-clock tables; 32 bpp and unknown panels have no row.
TEST_F(OverlayTest, LimitsTables) {
    EXPECT_EQ(kvxdisp::OverlayLimitsRowCount(), 200u);
    const struct {
        const char* key;
        BOOL found;
        ULONG unavailable;
        USHORT high, low;
    } cases[] = {
        {"CRT_1024x768x16x75", TRUE, 0, 48, 0x7FFF},
        {"CRT_1600x1200x8x60", TRUE, 1, 68, 68},
        {"CRT_1600x1200x16x60", TRUE, 1, 80, 0x7FFF},
        {"CRT_1280x1024x24x75", TRUE, 1, 0x7FFF, 0x7FFF},
        // 1280x1024 in 16 bpp interpolates above 80 at 60, 72, 75 and 85 Hz only; 43 Hz is
        // an ordinary CRT row (0).
        {"CRT_1280x1024x16x43", TRUE, 0, 0, 0x7FFF},
        {"CRT_1280x1024x16x60", TRUE, 0, 80, 0x7FFF},
        {"CRT_1280x1024x16x85", TRUE, 0, 80, 0x7FFF},
        {"CRT_1152x864x8x75", TRUE, 0, 0x7FFF, 0x7FFF},
        {"CRT_640x480x16x60", TRUE, 0, 0, 0x7FFF},
        {"TFT_800_SM_800x600x16", TRUE, 0, 0, 0x7FFF},
        {"STN_1024_SM_1024x768x8", TRUE, 0, 0x7FFF, 0x7FFF},
        {"TFT_640_SM_1280x1024x4", TRUE, 0, 0, 0x7FFF},
        {"CRT_1024x768x32x75", FALSE, 0, 0, 0},
        {"TFT_1280_SM_1280x1024x16", FALSE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        kvxdisp::OverlayLimits high{}, low{};
        EXPECT_EQ(kvxdisp::OverlayLimitsRow(c.key, TRUE, &high), c.found);
        EXPECT_EQ(kvxdisp::OverlayLimitsRow(c.key, FALSE, &low), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(high.ulUnavailable, c.unavailable);
        EXPECT_EQ(high.cxLimit, 0x7FFF);
        EXPECT_EQ(high.xInterpolation, c.high);
        EXPECT_EQ(low.xInterpolation, c.low);
    }
}

// The memory clock picks the table: the board's default (99 MHz) the high one, a clock of
// 25 MHz (no synthesiser bit: divided by 4) the low one.
TEST_F(OverlayTest, MemoryClockPicksTheTable) {
    for (const bool low : {false, true}) {
        SCOPED_TRACE(low ? "low clock" : "high clock");
        CreateBoard({});
        if (low)
            SetExt(kvx::kExtMemClockControl, 0);
        ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 16, 75)));
        EXPECT_EQ(kvxdisp::Overlay().xInterpolationLimit, low ? 0x7FFF : 48);
        ShutdownAndCheckLeaks();
    }
}

// The panel memory of an STN panel 800 pixels wide on the engine with the panel registers:
// extended register 0x5F = 0x81 keeps 128 KB in all, 0x80 adds 64 KB to the panel's 96,256.
TEST_F(OverlayTest, PanelReserve) {
    for (const UCHAR memory : {UCHAR{0x81}, UCHAR{0x80}}) {
        SCOPED_TRACE(Hex(memory));
        board::BoardConfig config;
        // A panel: its visible window (here the whole mode) gives the panel width.
        config.boardAttributes = kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer |
                                 kvx::kModeAttrPanelRegisters | kvx::kModeAttrPanelWindow;
        CreateBoard(config);
        SetExt(kvx::kExtPanelType, 3);
        SetExt(kvx::kExtPanelMemory, memory);
        ASSERT_TRUE(Enable(MakeDevMode(800, 600, 16)));
        EXPECT_EQ(Pdev()->cjPanelReserve, memory == 0x81 ? 131072u : 161792u);
        ShutdownAndCheckLeaks();
    }
}

// The video-port escapes: short buffers are answered 0 and nothing is written; the capabilities
// fill 28 bytes; 0x56504D03 with input 0 writes register 3 back unchanged; every sequence holds
// the register semaphore.
TEST_F(OverlayTest, VideoPortEscapes) {
    ASSERT_TRUE(Boot(640, 480, 16));
    auto escape = [&](ULONG code, ULONG cjIn, void* in, ULONG cjOut, void* out) {
        return Device().Escape(code, cjIn, in, cjOut, out);
    };
    kvx::VideoPortCaps caps{};
    EXPECT_EQ(escape(kvx::kEscVideoPortCaps, 0, nullptr, 27, &caps), 0u);
    EXPECT_EQ(caps.cxScreen, 0u);
    ASSERT_EQ(escape(kvx::kEscVideoPortCaps, 0, nullptr, sizeof caps, &caps), 1u);
    EXPECT_EQ(caps.cxScreen, 640u);
    EXPECT_EQ(caps.lDelta, 1280u);
    EXPECT_EQ(caps.ulLimit, 0x7FFFu);
    EXPECT_EQ(caps.ulLastOffset, Pdev()->cjVideoMemory -
                                     ((Pdev()->cjScreenAndCursor + 0x10007) & ~7u) -
                                     Pdev()->cjPanelReserve - 1);
    ULONG word = 0;
    EXPECT_EQ(escape(kvx::kEscVideoPortStatus, 0, nullptr, 3, &word), 0u);
    EXPECT_EQ(escape(kvx::kEscVideoPortStatus, 0, nullptr, 4, &word), 1u);
    EXPECT_EQ(word & 0xFF, kvx::kMrVideoStatus);
    EXPECT_EQ(escape(kvx::kEscVideoPortEngine, 3, &word, 0, nullptr), 0u);
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D2), kvx::kMrEngineControl);
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D3), 0x31);
    Probe().ClearUnguardedPairAccesses();
    word = 0;
    EXPECT_EQ(escape(kvx::kEscVideoPortEngine, 4, &word, 0, nullptr), 1u);
    EXPECT_EQ(Mr(kvx::kMrEngineControl), 0x31);
    word = 1;
    EXPECT_EQ(escape(kvx::kEscVideoPortEngine, 4, &word, 0, nullptr), 1u);
    EXPECT_EQ(Mr(kvx::kMrEngineControl), 0x30);
    kvx::VideoPortWindowArgs window{};
    EXPECT_EQ(escape(kvx::kEscVideoPortWindow, 55, &window, 0, nullptr), 0u);
    window = kvx::VideoPortWindowArgs{16, 8, 336, 248, 0, 0, 160, 120, {}, 2, 640, 0, 1};
    Probe().ClearUnguardedPairAccesses();
    EXPECT_EQ(escape(kvx::kEscVideoPortWindow, sizeof window, &window, 0, nullptr), 1u);
    EXPECT_EQ(escape(kvx::kEscVideoPortEnable, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(escape(kvx::kEscVideoPortReset, 0, nullptr, 0, nullptr), 1u);
    EXPECT_TRUE(Probe().UnguardedPairAccesses().empty());
    EXPECT_EQ(Mr(kvx::kMrScaleH), 0x80) << "160 of 320, rounded";
    EXPECT_EQ(Mr(kvx::kMrScaleV), 0x80);
    EXPECT_EQ(Mr(kvx::kMrEngineControl) & 0x30, 0x30);
    EXPECT_EQ(Mr(kvx::kMrInputFormat) & 1, 1);
    EXPECT_EQ(escape(kvx::kEscVideoPortFirst + 7, 0, nullptr, 0, nullptr), 0u);

    // Rectangles at the ends of the 32-bit range wrap as the registers take them (no overflow):
    // a window from 0x7FFFFFFF to 0x80000000 is 1 wide, its last column 0x7FFFFFFF (nibbles F, F);
    // sources at least as large as the window leave scaling off.
    window = kvx::VideoPortWindowArgs{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN,
                                      INT32_MAX, INT32_MAX, INT32_MIN, {},        2,
                                      640,       0,         0};
    EXPECT_EQ(escape(kvx::kEscVideoPortWindow, sizeof window, &window, 0, nullptr), 1u);
    for (UCHAR index : {kvx::kMrLeft, kvx::kMrRight, kvx::kMrTop, kvx::kMrBottom}) {
        EXPECT_EQ(Mr(index), 0x0F) << std::hex << "register 0x" << int(index);
        EXPECT_EQ(Mr(UCHAR(index + 1)), 0x0F) << std::hex << "register 0x" << int(index + 1);
    }
    EXPECT_EQ(Mr(kvx::kMrEngineControl) & 0x30, 0);
    ShutdownAndCheckLeaks();
}

} // namespace
} // namespace kvxtest

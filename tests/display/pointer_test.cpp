// The hardware pointer through the window manager's pointer calls: shapes by size and kind, the
// pointer registers and the image the board composes, positions left of the window, panning of a
// virtual desktop, the hand-over, and asynchronous moves beside escapes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "display/display.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"
#include "tests/display/escape_client.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::MakeDevMode;

constexpr std::uint32_t kBackground = 0x00203040; // 32 bpp
constexpr std::uint32_t kWhite = 0x00FFFFFF;      // pointer colour 1
constexpr std::uint32_t kBlack = 0x00000000;      // pointer colour 0

// A pointer mask as GDI passes it: a 1 bpp top-down bitmap, the AND plane (height rows) above the
// XOR plane. It starts all zero: every pixel colour 0 (black), and so is the row padding.
class MaskBitmap {
public:
    MaskBitmap(LONG width, LONG height) : width_(width), height_(height) {
        hbm_ = EngCreateBitmap(SIZEL{width, 2 * height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        so_ = hbm_ != nullptr ? EngLockSurface(hbm_) : nullptr;
    }
    ~MaskBitmap() {
        if (so_ != nullptr)
            EngUnlockSurface(so_);
        if (hbm_ != nullptr)
            EngDeleteSurface(hbm_);
    }
    MaskBitmap(const MaskBitmap&) = delete;
    MaskBitmap& operator=(const MaskBitmap&) = delete;

    void Set(LONG x, LONG y, bool andBit, bool xorBit) {
        Bit(x, y, andBit);
        Bit(x, height_ + y, xorBit);
    }
    // Every pixel of the shape transparent (AND 1, XOR 0).
    void Clear() {
        for (LONG y = 0; y < height_; ++y)
            for (LONG x = 0; x < width_; ++x)
                Set(x, y, true, false);
    }
    SURFOBJ* Surface() const { return so_; }

private:
    void Bit(LONG x, LONG row, bool value) {
        BYTE* p = static_cast<BYTE*>(so_->pvScan0) + row * so_->lDelta + x / 8;
        const auto bit = static_cast<BYTE>(0x80 >> (x % 8));
        *p = static_cast<BYTE>(value ? *p | bit : *p & ~bit);
    }

    LONG width_, height_;
    HBITMAP hbm_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

class PointerTest : public kvxtest::BootFixture {
protected:
    // Boots 640x480x32 and paints the screen kBackground.
    void BootScreen(const board::BoardConfig& config = {}) {
        ASSERT_TRUE(Boot(MakeDevMode(640, 480, 32), config));
        for (ULONG i = 0; i < Pdev()->cyScreen * Pdev()->lDelta / 4; ++i)
            std::memcpy(Pdev()->pjScreen + 4 * i, &kBackground, 4);
    }

    std::vector<std::uint32_t> Frame() {
        std::uint32_t w = 0, h = 0;
        return Board().ScanOut(&w, &h);
    }

    ULONG SetShape(MaskBitmap& mask, LONG xHot, LONG yHot, LONG x, LONG y,
                   SURFOBJ* color = nullptr) {
        return Device().SetPointerShape(mask.Surface(), color, nullptr, xHot, yHot, x, y, nullptr,
                                        0);
    }

    std::uint8_t Control() { return Board().ExtReg(kvx::kExtPointerControl); }
};

// The two sizes and the limits: a width above 32 or a height above 32 (a mask above 65 rows)
// takes the 64x64 image; above 64 GDI draws the pointer.
TEST_F(PointerTest, ShapesBySize) {
    struct Case {
        LONG width, height;
        ULONG answer;
        std::uint8_t control;
    };
    const Case cases[] = {
        {32, 32, SPS_ACCEPT_NOEXCLUDE, 0x11}, {33, 32, SPS_ACCEPT_NOEXCLUDE, 0x15},
        {32, 33, SPS_ACCEPT_NOEXCLUDE, 0x15}, {64, 64, SPS_ACCEPT_NOEXCLUDE, 0x15},
        {65, 32, SPS_DECLINE, 0x10},          {32, 65, SPS_DECLINE, 0x10},
    };
    BootScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        MaskBitmap mask(c.width, c.height);
        mask.Clear();
        mask.Set(0, 0, false, true);                       // white corner
        mask.Set(c.width - 1, c.height - 1, false, false); // black corner
        EXPECT_EQ(SetShape(mask, 0, 0, 100, 50), c.answer);
        EXPECT_EQ(Control(), c.control) << std::hex << int(Control());
        const auto p = Frame();
        if (c.answer == SPS_ACCEPT_NOEXCLUDE) {
            EXPECT_EQ(p[50 * 640 + 100], kWhite);
            EXPECT_EQ(p[(50 + c.height - 1) * 640 + 100 + c.width - 1], kBlack);
            EXPECT_EQ(p[50 * 640 + 101], kBackground);
        } else {
            EXPECT_EQ(p[50 * 640 + 100], kBackground) << "GDI draws a declined pointer";
            EXPECT_TRUE(Pdev()->flPointer & kvxdisp::kPointerDeclined);
        }
    }
    ShutdownAndCheckLeaks();
}

TEST_F(PointerTest, ColourPointerIsDeclinedAndTheHardwarePointerHidden) {
    BootScreen();
    {
        MaskBitmap mask(32, 32);
        ASSERT_EQ(SetShape(mask, 0, 0, 10, 10), SPS_ACCEPT_NOEXCLUDE);
        ASSERT_EQ(Control(), 0x11);
        MaskBitmap color(32, 32); // any bitmap: a colour pointer is declined before it is read
        EXPECT_EQ(SetShape(mask, 0, 0, 10, 10, color.Surface()), SPS_DECLINE);
        EXPECT_EQ(Control(), kvx::kPointerControlBase);
        EXPECT_TRUE(Pdev()->flPointer & kvxdisp::kPointerDeclined);
        EXPECT_EQ(Device().SetPointerShape(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0),
                  SPS_DECLINE)
            << "no mask at all";
        // The next monochrome shape is the hardware's again.
        EXPECT_EQ(SetShape(mask, 0, 0, 10, 10), SPS_ACCEPT_NOEXCLUDE);
        EXPECT_FALSE(Pdev()->flPointer & kvxdisp::kPointerDeclined);
    }
    ShutdownAndCheckLeaks();
}

// A shape given with x = -1 is taken but not shown, even when a pointer was showing: the pointer
// appears at the first move to a position.
TEST_F(PointerTest, AShapeForAHiddenPointerStaysHiddenUntilItMoves) {
    BootScreen();
    {
        MaskBitmap mask(32, 32);
        mask.Clear();
        mask.Set(0, 0, false, true); // white corner
        ASSERT_EQ(SetShape(mask, 0, 0, 10, 10), SPS_ACCEPT_NOEXCLUDE);
        ASSERT_EQ(Frame()[10 * 640 + 10], kWhite);
        EXPECT_EQ(SetShape(mask, 0, 0, -1, -1), SPS_ACCEPT_NOEXCLUDE);
        EXPECT_EQ(Control(), kvx::kPointerControlBase);
        EXPECT_EQ(Frame()[10 * 640 + 10], kBackground);
        Device().MovePointer(40, 30, nullptr);
        EXPECT_EQ(Control(), 0x11);
        EXPECT_EQ(Frame()[30 * 640 + 40], kWhite);
    }
    ShutdownAndCheckLeaks();
}

// The registers hold the image's top-left corner relative to the visible window: a pointer at
// x = 2 with its hot spot at 5 lies 3 pixels left of the origin, written as 3 | 0x8000.
TEST_F(PointerTest, PositionLeftOfTheWindowIsAMagnitudeWithBit15) {
    BootScreen();
    {
        MaskBitmap mask(32, 32);
        ASSERT_EQ(SetShape(mask, 5, 1, 2, 10), SPS_ACCEPT_NOEXCLUDE);
    }
    Device().MovePointer(2, 10, nullptr);
    EXPECT_EQ(Board().ExtReg(kvx::kExtPointerXLow), 3);
    EXPECT_EQ(Board().ExtReg(kvx::kExtPointerXHigh), 0x80);
    EXPECT_EQ(Board().ExtReg(kvx::kExtPointerYLow), 9);
    EXPECT_EQ(Board().ExtReg(kvx::kExtPointerYHigh), 0);
    const auto p = Frame();
    EXPECT_EQ(p[9 * 640 + 0], kBlack) << "image column 3 shows at x = 0";
    Device().MovePointer(-1, 0, nullptr);
    EXPECT_EQ(Control(), kvx::kPointerControlBase) << "x = -1 hides the pointer";
    Device().MovePointer(300, 200, nullptr);
    EXPECT_EQ(Control(), 0x11) << "a move shows it again";
    ShutdownAndCheckLeaks();
}

// The mask's rows are padded to 32 bits and GDI leaves the padding 0, which as (AND 0, XOR 0) is
// black: the pixels beyond the shape's width must stay transparent in both sizes.
TEST_F(PointerTest, RowPaddingBeyondTheWidthIsTransparent) {
    BootScreen();
    for (const LONG width : {20, 33}) {
        SCOPED_TRACE(width);
        MaskBitmap mask(width, 8); // every shape pixel black, the padding zero
        ASSERT_EQ(SetShape(mask, 0, 0, 100, 100), SPS_ACCEPT_NOEXCLUDE);
        const auto p = Frame();
        EXPECT_EQ(p[100 * 640 + 100 + width - 1], kBlack);
        for (LONG x = width; x < (width > 32 ? 64 : 32); ++x)
            ASSERT_EQ(p[100 * 640 + 100 + x], kBackground) << "column " << x;
        EXPECT_EQ(p[108 * 640 + 100], kBackground) << "rows below the shape";
    }
    ShutdownAndCheckLeaks();
}

// A virtual desktop of 1024x768 on a 640x480 mode with panning: a panning move beyond the right
// edge of the window shifts it so that its right edge is the pointer's x; one below its bottom
// edge so that its bottom is the pointer's y. The scan-out then shows the desktop from the window's
// corner in every depth (start plus pixel panning).
TEST_F(PointerTest, PanningPastTheRightEdgeMovesTheWindow) {
    board::BoardConfig config;
    config.boardAttributes |= kvx::kModeAttrPanning | kvx::kModeAttrStartExtension;
    for (const ULONG bpp : {8u, 16u, 32u}) {
        SCOPED_TRACE(bpp);
        CreateBoard(config); // loads the driver, which reads the (absent) registry request
        kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{1, 1024, 768};
        ASSERT_TRUE(Enable(MakeDevMode(640, 480, bpp)));
        kvxdisp::PDEV* ppdev = Pdev();
        ASSERT_TRUE(ppdev->bVirtualDesktop);
        ASSERT_TRUE(ppdev->flPointer & kvxdisp::kPointerPanning);
        EXPECT_EQ(ppdev->cxPanCur, 639u);
        EXPECT_EQ(ppdev->cyPanCur, 479u);
        const ULONG bytes = bpp / 8;
        std::memset(ppdev->pjScreen, 0, ppdev->lDelta * ppdev->cyScreen);
        // A marker at the desktop pixel (61, 221): the window's corner after the move.
        std::memset(ppdev->pjScreen + 221 * ppdev->lDelta + 61 * bytes, 0xFF, bytes);

        Device().MovePointer(700, 700 - static_cast<LONG>(ppdev->cyScreen), nullptr);
        EXPECT_EQ(ppdev->xPanRight, 700);
        EXPECT_EQ(ppdev->xPanLeft, 61);
        EXPECT_EQ(ppdev->yPanBottom, 700);
        EXPECT_EQ(ppdev->yPanTop, 221);
        EXPECT_EQ(ppdev->yPointer, 700);
        std::uint32_t w = 0, h = 0;
        const auto p = Board().ScanOut(&w, &h);
        ASSERT_EQ(w, 640u);
        // The marker is white in every depth (8 bpp: the default palette's last entry).
        EXPECT_EQ(p[0], 0x00FFFFFFu) << std::hex << p[0];
        EXPECT_NE(p[0], p[1]) << "the marker is exactly at the corner";
        EXPECT_EQ(Board().ExtReg(kvx::kExtPointerXLow) | Board().ExtReg(kvx::kExtPointerXHigh) << 8,
                  639)
            << "the pointer is placed relative to the window";

        // Back left of the window: its left edge follows the pointer.
        Device().MovePointer(10, 300 - static_cast<LONG>(ppdev->cyScreen), nullptr);
        EXPECT_EQ(ppdev->xPanLeft, 10);
        EXPECT_EQ(ppdev->xPanRight, 649);
        EXPECT_EQ(ppdev->yPanTop, 221) << "inside the window vertically: no move";
        ShutdownAndCheckLeaks();
    }
}

TEST_F(PointerTest, HandOverHidesThePointerAndAnUnusablePointerIsDisabled) {
    BootScreen();
    {
        MaskBitmap mask(32, 32);
        ASSERT_EQ(SetShape(mask, 0, 0, 10, 10), SPS_ACCEPT_NOEXCLUDE);
    }
    ASSERT_TRUE(Device().AssertMode(false));
    EXPECT_EQ(Control(), kvx::kPointerControlBase);
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(Control(), kvx::kPointerControlBase) << "hidden until GDI moves it";
    Device().MovePointer(20, 20, nullptr);
    EXPECT_EQ(Control(), 0x11);

    // A display that cannot show the hardware pointer (display status bit 4).
    board::BoardConfig config;
    config.boardAttributes |= kvx::kModeAttrStartExtension; // the status is read from 0xE1
    ShutdownAndCheckLeaks();
    CreateBoard(config);
    WRITE_PORT_USHORT(
        reinterpret_cast<PUSHORT>(kvx::kPortExtIndex),
        static_cast<USHORT>(kvx::kExtDisplayStatus | kvx::kDisplayStatusNoPointer << 8));
    ASSERT_TRUE(Enable(MakeDevMode(640, 480, 32)));
    EXPECT_TRUE(Pdev()->flPointer & kvxdisp::kPointerDisabled);
    {
        MaskBitmap again(32, 32);
        EXPECT_EQ(SetShape(again, 0, 0, 10, 10), SPS_DECLINE);
    }
    Device().MovePointer(20, 20, nullptr);
    EXPECT_EQ(Control(), kvx::kPointerControlBase);
    ShutdownAndCheckLeaks();
}

// A mode change sets the pointer again, as GDI does, from its own copy of the shape (the caller's
// mask is gone by then) at the last position: the same mode (the TV-output server's reset) and
// another one. (tests/platform/wm has what the harness passes for a hidden pointer.)
TEST_F(PointerTest, AModeChangeKeepsThePointersShapeAndPosition) {
    BootScreen();
    {
        MaskBitmap mask(32, 32);
        mask.Clear();
        mask.Set(0, 0, false, true);    // white at the hot spot's row, left
        mask.Set(31, 31, false, false); // black at the far corner
        ASSERT_EQ(SetShape(mask, 0, 0, 100, 50), SPS_ACCEPT_NOEXCLUDE);
    }
    Device().MovePointer(200, 120, nullptr);
    struct Mode {
        ULONG width, height, bpp;
        std::uint32_t background; // what the screen shows beside the pointer
    };
    for (const Mode& m : {Mode{640, 480, 32, kBackground}, Mode{800, 600, 16, 0}}) {
        SCOPED_TRACE(::testing::Message() << m.width << "x" << m.height << "x" << m.bpp);
        ASSERT_TRUE(Device().ChangeMode(MakeDevMode(m.width, m.height, m.bpp)));
        std::memset(Pdev()->pjScreen, 0, Pdev()->cyScreen * Pdev()->lDelta);
        if (m.bpp == 32) {
            for (ULONG i = 0; i < Pdev()->cyScreen * Pdev()->lDelta / 4; ++i)
                std::memcpy(Pdev()->pjScreen + 4 * i, &kBackground, 4);
        }
        EXPECT_EQ(Control(), 0x11) << std::hex << int(Control());
        EXPECT_EQ(Board().ExtReg(kvx::kExtPointerXLow), 200);
        EXPECT_EQ(Board().ExtReg(kvx::kExtPointerYLow), 120);
        std::uint32_t w = 0, h = 0;
        const auto p = Board().ScanOut(&w, &h);
        ASSERT_EQ(w, m.width);
        EXPECT_EQ(p[120 * w + 200], kWhite) << std::hex << p[120 * w + 200];
        EXPECT_EQ(p[(120 + 31) * w + 200 + 31], kBlack);
        EXPECT_EQ(p[120 * w + 201], m.background) << std::hex << p[120 * w + 201];
    }
    ShutdownAndCheckLeaks();
}

// GDI moves the pointer on its own thread while another thread's escapes read registers through
// the index/data pairs. Each panning move writes the CRTC and the attribute controller; were those
// writes not under the register semaphore, they would land between an escape's index write and its
// data read, and the escape would read another register.
TEST_F(PointerTest, MovesOnAnotherThreadLeaveIndexDataPairsIntact) {
    board::BoardConfig config;
    config.boardAttributes |= kvx::kModeAttrPanning | kvx::kModeAttrStartExtension;
    CreateBoard(config);
    kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{1, 1024, 768};
    ASSERT_TRUE(Enable(MakeDevMode(640, 480, 16)));
    ASSERT_TRUE(Pdev()->flPointer & kvxdisp::kPointerPanning);
    Probe().ClearAccessLog();
    const UCHAR horizontal = Board().CrtcReg(kvx::kCrtcHorizontalEnd);
    const UCHAR revision = Board().ExtReg(kvx::kExtRevision);
    ASSERT_EQ(horizontal, 639 / 8);

    std::atomic<bool> stop{false};
    std::thread mover([&] {
        const LONG below = -static_cast<LONG>(Pdev()->cyScreen);
        for (LONG i = 0; !stop.load(); ++i) {
            // Alternating far right and far left: every move pans.
            Device().MovePointer(i % 2 ? 1000 : 0, below + (i % 2 ? 700 : 0), nullptr);
        }
    });
    int wrong = 0;
    for (int i = 0; i < 20000 && wrong < 5; ++i) {
        auto crtc = kvxtest::VescRegister(kvx::kVescReadRegister, 0, kvx::kPortCrtcIndex,
                                          kvx::kCrtcHorizontalEnd);
        kvx::VendorEscapeOut out{};
        ASSERT_EQ(kvxtest::Vesc(Device(), crtc, &out), 1u);
        if (out.u.reg.ulValue != horizontal && ++wrong)
            ADD_FAILURE() << "CRTC 0x01 read as " << std::hex << out.u.reg.ulValue;
        auto ext =
            kvxtest::VescRegister(kvx::kVescReadRegister, 0, kvx::kPortExtIndex, kvx::kExtRevision);
        ASSERT_EQ(kvxtest::Vesc(Device(), ext, &out), 1u);
        if (out.u.reg.ulValue != revision && ++wrong)
            ADD_FAILURE() << "extended register 4 read as " << std::hex << out.u.reg.ulValue;
    }
    stop.store(true);
    mover.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(Pdev()->xPanLeft + Pdev()->yPanTop + Pdev()->xPanRight, 0) << "the mover ran";
    ShutdownAndCheckLeaks();
}

} // namespace

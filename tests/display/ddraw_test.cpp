// DirectDraw through the stand-in's runtime and the driver's callbacks: what the driver reports
// per mode class and depth, surface placement and pitches, blits against a CPU reference, flips
// through the 2D ring and the scan-out, and that every block and record goes back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "tests/display/dd_fixture.h"

namespace kvxtest {
namespace {

using PFN_GetInfo = BOOL (*)(DHPDEV, DD_HALINFO*, DWORD*, VIDEOMEMORY*, DWORD*, DWORD*);
using PFN_Enable = BOOL (*)(DHPDEV, DD_CALLBACKS*, DD_SURFACECALLBACKS*, DD_PALETTECALLBACKS*);
using PFN_Disable = void (*)(DHPDEV);

class DirectDrawTest : public DdFixture {
protected:
    // The driver's DirectDraw enabled directly, as the system does, for calls of its callbacks.
    void EnableDirect(DD_CALLBACKS* cb, DD_SURFACECALLBACKS* scb) {
        DD_HALINFO hal{};
        DWORD heaps = 0, n = 0;
        ASSERT_TRUE(Device().Call<PFN_GetInfo>(INDEX_DrvGetDirectDrawInfo, Device().dhpdev(), &hal,
                                               &heaps, nullptr, &n, nullptr));
        DD_PALETTECALLBACKS pcb{};
        ASSERT_TRUE(
            Device().Call<PFN_Enable>(INDEX_DrvEnableDirectDraw, Device().dhpdev(), cb, scb, &pcb));
    }
};

// The flags and capabilities per display engine (mode attribute bits 20-21) and depth. Expected
// values: the callback table's flags (0x80000010 and 0x31A always, 0xA2 and 0xC61 more in
// overlay mode) and the key capabilities (source and destination blit keys below 24 bpp).
TEST_F(DirectDrawTest, CallbacksAndHalInfoPerModeClassAndDepth) {
    const struct {
        ULONG engine;
        ULONG bpp;
        BOOL available;
        DWORD callbacks, surfaceCallbacks, keyCaps;
    } cases[] = {
        {kvx::kModeAttrExtendedCrtc, 16, TRUE, 0x800000B2, 0xF7B, 0x40211},
        {kvx::kModeAttrExtendedCrtc, 8, TRUE, 0x800000B2, 0xF7B, 0x40211},
        {kvx::kModeAttrExtendedCrtc, 24, TRUE, 0x800000B2, 0xF7B, 0x40010},
        {kvx::kModeAttrExtendedCrtc, 32, TRUE, 0x800000B2, 0xF7B, 0x40010},
        {kvx::kModeAttrPanelRegisters, 16, TRUE, 0x80000010, 0x31A, 0x40211},
        {kvx::kModeAttrDisplayEngine, 16, TRUE, 0x80000010, 0x31A, 0x40211},
        {0, 16, FALSE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.engine) + " at " + std::to_string(c.bpp));
        board::BoardConfig config;
        config.boardAttributes = kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer | c.engine;
        ASSERT_TRUE(Boot(MakeDevMode(640, 480, c.bpp), config));
        DD_HALINFO hal{};
        DWORD heaps = 7, fourCCs = 0, codes[4] = {};
        const BOOL ok = Device().Call<PFN_GetInfo>(INDEX_DrvGetDirectDrawInfo, Device().dhpdev(),
                                                   &hal, &heaps, nullptr, &fourCCs, codes);
        ASSERT_EQ(ok, c.available);
        if (!ok) {
            ShutdownAndCheckLeaks();
            continue;
        }
        EXPECT_EQ(hal.dwSize, 404u);
        EXPECT_EQ(hal.ddCaps.dwCaps, 0x04427840u);
        EXPECT_EQ(hal.ddCaps.dwFXCaps, 0x02840000u);
        EXPECT_EQ(hal.ddCaps.dwCKeyCaps, c.keyCaps);
        EXPECT_EQ(hal.ddCaps.ddsCaps.dwCaps, 0x2D0u);
        EXPECT_EQ(hal.vmiData.lDisplayPitch, static_cast<LONG>(640 * c.bpp / 8));
        EXPECT_EQ(hal.vmiData.ddpfDisplay.dwFlags, c.bpp == 8 ? 0x60u : 0x40u);
        EXPECT_EQ(hal.vmiData.ddpfDisplay.dwRGBAlphaBitMask, c.bpp == 32 ? 0xFF000000u : 0u);
        EXPECT_EQ(heaps, 0u);
        EXPECT_EQ(fourCCs, 1u);
        EXPECT_EQ(codes[0], FOURCC_YUY2);
        DD_CALLBACKS cb{};
        DD_SURFACECALLBACKS scb{};
        DD_PALETTECALLBACKS pcb{};
        ASSERT_TRUE(Device().Call<PFN_Enable>(INDEX_DrvEnableDirectDraw, Device().dhpdev(), &cb,
                                              &scb, &pcb));
        EXPECT_EQ(cb.dwFlags, c.callbacks);
        EXPECT_EQ(scb.dwFlags, c.surfaceCallbacks);
        EXPECT_EQ(pcb.dwFlags, 0u);
        EXPECT_EQ(Pdev()->znlUsers, 1u);
        Device().Call<PFN_Disable>(INDEX_DrvDisableDirectDraw, Device().dhpdev());
        EXPECT_EQ(Pdev()->znlUsers, 0u);
        ShutdownAndCheckLeaks();
    }
}

// Pitches and placements: the YUY2 overlay 641 wide takes 1,288 bytes a row and 1,288 x height
// bytes of heap 0; RGB overlays round to 8 bytes; a flipping primary is the screen itself with
// back buffers of the screen's pitch from the heap; off-screen surfaces by their format.
TEST_F(DirectDrawTest, SurfacePitchesAndPlacement) {
    ASSERT_TRUE(BootDd(1024, 768, 16));
    const struct {
        const char* what;
        DWORD cx;
        DDPIXELFORMAT pf;
        LONG pitch;
    } overlays[] = {
        {"YUY2 641", 641, Yuy2(), 1288},
        {"RGB 5-6-5 321", 321, Rgb16(0x7E0), 648},
        {"RGB 5-5-5 320", 320, Rgb16(0x3E0), 640},
    };
    for (const auto& o : overlays) {
        SCOPED_TRACE(o.what);
        IDirectDrawSurface* s = nullptr;
        ASSERT_EQ(CreateOverlay(o.cx, 10, o.pf, &s), DD_OK);
        const DDSURFACEDESC d = Described(s);
        EXPECT_EQ(d.lPitch, o.pitch);
        EXPECT_EQ(kvxdisp::Overlay().cjOverlayPitch, static_cast<ULONG>(o.pitch));
        EXPECT_EQ(Mr(kvx::kMrOverlayPitch), o.pitch / 8 - 1);
        s->Release();
    }

    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(CreatePrimary(&primary, 2), DD_OK);
    EXPECT_EQ(Address(primary), Address(primary) /* stable */);
    DDSCAPS back{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back1 = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&back, &back1), DD_OK);
    LONG pitch = 0;
    BYTE* screen = Address(primary, &pitch);
    EXPECT_EQ(pitch, 2048);
    BYTE* b1 = Address(back1);
    EXPECT_GE(b1 - screen, static_cast<std::ptrdiff_t>(Pdev()->cjScreenAndCursor))
        << "a back buffer lies behind the screen";
    back1->Release();
    primary->Release();

    IDirectDrawSurface* off = nullptr;
    ASSERT_EQ(CreateOffscreen(13, 5, &off), DD_OK);
    EXPECT_EQ(Described(off).lPitch, 32) << "13 pixels of 2 bytes, rounded to 8";
    off->Release();
    Release();
    ShutdownAndCheckLeaks();
}

// One overlay at a time: a second is DDERR_OUTOFCAPS until the overlay surface itself is
// destroyed; another surface destroyed meanwhile leaves the overlay present.
TEST_F(DirectDrawTest, SecondOverlayIsOutOfCapsUntilTheOverlayIsDestroyed) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    IDirectDrawSurface *first = nullptr, *second = nullptr, *other = nullptr;
    ASSERT_EQ(CreateOverlay(320, 240, Yuy2(), &first), DD_OK);
    EXPECT_EQ(CreateOverlay(320, 240, Yuy2(), &second), DDERR_OUTOFCAPS);
    ASSERT_EQ(CreateOffscreen(16, 16, &other), DD_OK);
    other->Release();
    EXPECT_EQ(CreateOverlay(320, 240, Yuy2(), &second), DDERR_OUTOFCAPS)
        << "an ordinary surface destroyed while the overlay exists";
    EXPECT_EQ(second, nullptr);
    first->Release();
    EXPECT_EQ(CreateOverlay(320, 240, Yuy2(), &second), DD_OK);
    second->Release();
    Release();
    ShutdownAndCheckLeaks();
}

// A surface's block is height x pitch computed without wrapping: 65535 pixels of 2 bytes make a
// pitch of 131,072 bytes, so 32,768 rows are exactly 4 GB (0 in 32 bits) and 32,769 rows
// 4 GB + 128 KB (128 KB in 32 bits). Those are refused; 32,767 rows (4 GB - 128 KB, a 32-bit
// size) are more than video memory holds; 64 rows (8 MB) fit. A refused create leaves the heap
// as it was: a surface of the largest free block still fits after them.
TEST_F(DirectDrawTest, SurfaceBlockIsComputedWithoutWrapping) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    const struct {
        DWORD cy;
        HRESULT expected;
    } cases[] = {
        {32769, DDERR_OUTOFVIDEOMEMORY},
        {32768, DDERR_OUTOFVIDEOMEMORY},
        {32767, DDERR_OUTOFVIDEOMEMORY},
        {64, DD_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cy);
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(static_cast<ULONG>(CreateOffscreen(65535, c.cy, &s)),
                  static_cast<ULONG>(c.expected))
            << std::hex << "rows 0x" << c.cy;
        if (s != nullptr) {
            LONG pitch = 0;
            EXPECT_NE(Address(s, &pitch), nullptr);
            EXPECT_EQ(pitch, 131072);
            s->Release();
        }
    }
    Release();
    ShutdownAndCheckLeaks();
}

// A mode whose limits row says the overlay is unavailable refuses overlay surfaces and a show
// there leaves the overlay off; the driver's own create refuses with DDERR_OUTOFVIDEOMEMORY.
TEST_F(DirectDrawTest, UnavailableModeRefusesTheOverlay) {
    ASSERT_TRUE(BootDd(1600, 1200, 16, 60));
    EXPECT_TRUE(kvxdisp::Overlay().bOverlayUnavailable);
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(CreateOverlay(320, 240, Yuy2(), &s), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(s, nullptr);

    DD_CALLBACKS cb{};
    DD_SURFACECALLBACKS scb{};
    EnableDirect(&cb, &scb);
    DD_DIRECTDRAW_GLOBAL global{Device().dhpdev(), 0, 0};
    DD_SURFACE_GLOBAL g{};
    g.wWidth = 320;
    g.wHeight = 240;
    g.ddpfSurface = Yuy2();
    DD_SURFACE_LOCAL l{&g, 0, {DDSCAPS_OVERLAY}, 0, {}, {}, {}, {}};
    DD_SURFACE_LOCAL* list[] = {&l};
    DDSURFACEDESC desc = Desc(DDSCAPS_OVERLAY, 320, 240);
    DD_CREATESURFACEDATA create{&global, &desc, list, 1, DD_OK, nullptr};
    {
        auto lock = Device().Lock();
        EXPECT_EQ(cb.CreateSurface(&create), DDHAL_DRIVER_HANDLED);
        EXPECT_EQ(create.ddRVal, DDERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(g.dwReserved1, 0u) << "nothing placed";
        // A show: the overlay stays off.
        DD_SURFACE_LOCAL primary{&g, 0, {DDSCAPS_PRIMARYSURFACE}, 0, {}, {}, {}, {}};
        DD_UPDATEOVERLAYDATA show{};
        show.lpDD = &global;
        show.lpDDDestSurface = &primary;
        show.lpDDSrcSurface = &l;
        show.rDest = RECTL{0, 0, 640, 480};
        show.rSrc = RECTL{0, 0, 320, 240};
        show.dwFlags = DDOVER_SHOW;
        scb.UpdateOverlay(&show);
    }
    EXPECT_EQ(Mr(kvx::kMrOverlayEnable) & kvx::kMrOverlayOn, 0);
    Device().Call<PFN_Disable>(INDEX_DrvDisableDirectDraw, Device().dhpdev());
    Release();
    ShutdownAndCheckLeaks();
}

// A FOURCC other than YUY2 that reaches the driver's create is refused with
// DDERR_INVALIDPIXELFORMAT instead of being placed without a pitch.
TEST_F(DirectDrawTest, OtherFourCCIsRefusedByCreate) {
    ASSERT_TRUE(Boot(640, 480, 16));
    DD_CALLBACKS cb{};
    DD_SURFACECALLBACKS scb{};
    EnableDirect(&cb, &scb);
    DD_DIRECTDRAW_GLOBAL global{Device().dhpdev(), 0, 0};
    DD_SURFACE_GLOBAL g{};
    g.wWidth = 64;
    g.wHeight = 8;
    g.ddpfSurface = Yuy2();
    g.ddpfSurface.dwFourCC = MAKEFOURCC('U', 'Y', 'V', 'Y');
    DD_SURFACE_LOCAL l{&g, 0, {DDSCAPS_OVERLAY}, 0, {}, {}, {}, {}};
    DD_SURFACE_LOCAL* list[] = {&l};
    DDSURFACEDESC desc = Desc(DDSCAPS_OVERLAY, 64, 8);
    DD_CREATESURFACEDATA create{&global, &desc, list, 1, DD_OK, nullptr};
    {
        auto lock = Device().Lock();
        cb.CreateSurface(&create);
    }
    EXPECT_EQ(create.ddRVal, DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(g.dwReserved1, 0u);
    EXPECT_EQ(g.lPitch, 0);
    Device().Call<PFN_Disable>(INDEX_DrvDisableDirectDraw, Device().dhpdev());
    ShutdownAndCheckLeaks();
}

// A process that ends holding its DirectDraw object and a surface is run down by the system:
// the surface's block and record go back to the driver, the process's view of video memory goes,
// and the driver's DirectDraw is disabled with the last object.
TEST_F(DirectDrawTest, AProcessThatEndsHoldingSurfacesGivesThemBack) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const plat::ProcessId pid = plat::CreateProcess();
    {
        plat::ProcessScope scope(pid);
        IDirectDraw* dd = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        IDirectDrawSurface* s = nullptr;
        DDSURFACEDESC d = Desc(DDSCAPS_OFFSCREENPLAIN, 1024, 512);
        ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    }
    ASSERT_EQ(1u, Pdev()->ddSurfaces.cList);
    ASSERT_EQ(1u, Pdev()->znlUsers);
    ASSERT_NE(0u, Board().ClientViewCount(pid));
    plat::DestroyProcess(pid);
    EXPECT_EQ(0u, Pdev()->ddSurfaces.cList);
    EXPECT_EQ(0u, Pdev()->znlUsers);
    EXPECT_EQ(0u, Board().ClientViewCount(pid));
    ShutdownAndCheckLeaks();
}

// ---- blits against a CPU reference --------------------------------------------------------------

// Fills at every depth write the fill colour as given (its low bytes per pixel): the reference
// fills the same rectangle in a copy of the surface's memory.
TEST_F(DirectDrawTest, FillsAtEveryDepthMatchTheReference) {
    for (ULONG bpp : {8u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bpp);
        ASSERT_TRUE(BootDd(640, 480, bpp));
        IDirectDrawSurface* s = nullptr;
        ASSERT_EQ(CreateOffscreen(40, 12, &s), DD_OK);
        LONG pitch = 0;
        BYTE* p = Address(s, &pitch);
        ASSERT_NE(p, nullptr);
        const ULONG b = bpp / 8;
        for (LONG i = 0; i < pitch * 12; ++i)
            p[i] = static_cast<BYTE>(i * 7);
        std::vector<BYTE> expect(p, p + pitch * 12);
        const DWORD color = 0x12345678;
        RECTL r{3, 2, 29, 9};
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                std::memcpy(&expect[y * pitch + x * b], &color, b);
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = color;
        ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        p = Address(s);
        EXPECT_EQ(std::memcmp(p, expect.data(), expect.size()), 0);
        s->Release();
        Release();
        scope_.reset();
        ShutdownAndCheckLeaks();
    }
}

// Copies within one surface by one pixel in each direction, and keyed copies, equal a CPU
// reference that moves the whole rectangle at once; rop 0x66 (XOR) is not the driver's, and the
// runtime draws it on the locked memory.
TEST_F(DirectDrawTest, CopiesAndKeysMatchTheReference) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    IDirectDrawSurface *s = nullptr, *src = nullptr;
    ASSERT_EQ(CreateOffscreen(32, 16, &s), DD_OK);
    ASSERT_EQ(CreateOffscreen(32, 16, &src), DD_OK);
    LONG pitch = 0;
    const auto pattern = [&](IDirectDrawSurface* t, int seed) {
        BYTE* p = Address(t, &pitch);
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 32; ++x) {
                const USHORT v = static_cast<USHORT>((x * 37 + y * 101 + seed) & 0xFFFF);
                std::memcpy(p + y * pitch + x * 2, &v, 2);
            }
    };
    auto pixel = [&](BYTE* base, LONG x, LONG y) {
        USHORT v;
        std::memcpy(&v, base + y * pitch + x * 2, 2);
        return v;
    };
    const struct {
        const char* what;
        int dx, dy;
    } moves[] = {{"right", 1, 0}, {"left", -1, 0}, {"down", 0, 1}, {"up", 0, -1}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        pattern(s, 3);
        BYTE* p = Address(s);
        std::vector<BYTE> before(p, p + pitch * 16);
        RECTL rs{4, 4, 20, 12};
        RECTL rd{4 + m.dx, 4 + m.dy, 20 + m.dx, 12 + m.dy};
        std::vector<BYTE> expect = before;
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 16; ++x)
                std::memcpy(&expect[(rd.top + y) * pitch + (rd.left + x) * 2],
                            &before[(rs.top + y) * pitch + (rs.left + x) * 2], 2);
        ASSERT_NE(expect, before) << "the reference moved nothing";
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwROP = SRCCOPY;
        ASSERT_EQ(s->Blt(&rd, s, &rs, DDBLT_ROP | DDBLT_WAIT, &fx), DD_OK);
        p = Address(s);
        EXPECT_EQ(std::memcmp(p, expect.data(), expect.size()), 0);
    }

    // Source key: source pixels equal to the key stay unwritten; destination key: only pixels
    // equal to the key are written.
    for (const bool destKey : {false, true}) {
        SCOPED_TRACE(destKey ? "destination key" : "source key");
        pattern(s, 9);
        pattern(src, 1);
        BYTE* ps = Address(src);
        BYTE* pd = Address(s);
        const USHORT key = destKey ? pixel(pd, 5, 5) : pixel(ps, 5, 5);
        std::vector<BYTE> expect(pd, pd + pitch * 16);
        RECTL r{0, 0, 32, 16};
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 32; ++x) {
                const USHORT sv = pixel(ps, x, y), dv = pixel(pd, x, y);
                if (destKey ? dv == key : sv != key)
                    std::memcpy(&expect[y * pitch + x * 2], &sv, 2);
            }
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwROP = SRCCOPY;
        (destKey ? fx.ddckDestColorkey : fx.ddckSrcColorkey).dwColorSpaceLowValue = key;
        ASSERT_EQ(s->Blt(&r, src, &r,
                         DDBLT_ROP | DDBLT_WAIT |
                             (destKey ? DDBLT_KEYDESTOVERRIDE : DDBLT_KEYSRCOVERRIDE),
                         &fx),
                  DD_OK);
        pd = Address(s);
        EXPECT_EQ(std::memcmp(pd, expect.data(), expect.size()), 0);
    }

    // XOR (rop 0x66): the driver declines, the runtime draws.
    pattern(s, 5);
    pattern(src, 11);
    BYTE* ps = Address(src);
    BYTE* pd = Address(s);
    std::vector<BYTE> expect(pd, pd + pitch * 16);
    for (std::size_t i = 0; i < expect.size(); ++i)
        expect[i] ^= ps[i];
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwROP = 0x00660046;
    ASSERT_EQ(s->Blt(nullptr, src, nullptr, DDBLT_ROP | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(std::memcmp(Address(s), expect.data(), expect.size()), 0);

    RECTL outside{30, 0, 40, 4};
    EXPECT_EQ(s->Blt(&outside, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
    s->Release();
    src->Release();
    Release();
    ShutdownAndCheckLeaks();
}

// The driver's Blt callback: rop 0x66 is not handled; the copy one pixel right runs right to left
// with both addresses on the last byte of the first row.
TEST_F(DirectDrawTest, DriverBltDirectionAndDeclinedRop) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    IDirectDrawSurface* s = nullptr;
    ASSERT_EQ(CreateOffscreen(32, 16, &s), DD_OK);
    DD_CALLBACKS cb{};
    DD_SURFACECALLBACKS scb{};
    EnableDirect(&cb, &scb);
    DD_DIRECTDRAW_GLOBAL global{Device().dhpdev(), 0, 0};
    DD_SURFACE_GLOBAL g{};
    g.fpVidMem = 0x200000;
    g.lPitch = 64;
    g.ddpfSurface.dwRGBBitCount = 16;
    DD_SURFACE_LOCAL l{&g, 0, {DDSCAPS_OFFSCREENPLAIN}, 0, {}, {}, {}, {}};
    DD_BLTDATA d{};
    d.lpDD = &global;
    d.lpDDDestSurface = &l;
    d.lpDDSrcSurface = &l;
    d.rSrc = RECTL{0, 0, 10, 4};
    d.rDest = RECTL{1, 0, 11, 4};
    d.dwFlags = DDBLT_ROP;
    d.bltFX.dwROP = 0x00660046;
    {
        auto lock = Device().Lock();
        EXPECT_EQ(scb.Blt(&d), DDHAL_DRIVER_NOTHANDLED);
    }
    d.bltFX.dwROP = SRCCOPY;
    const auto commands = CaptureCommands([&] {
        auto lock = Device().Lock();
        EXPECT_EQ(scb.Blt(&d), DDHAL_DRIVER_HANDLED);
    });
    ASSERT_EQ(commands.size(), 1u);
    const auto& w = commands[0].words;
    EXPECT_EQ(w[4] & kvx::kBlitXDec, kvx::kBlitXDec);
    EXPECT_EQ(w[4] & kvx::kBlitYDec, 0u);
    EXPECT_EQ(w[6], 0x200000u + 19) << "source: last byte of the first row";
    EXPECT_EQ(w[7], 0x200000u + 21) << "destination: last byte of the first row";
    Synchronize();
    Device().Call<PFN_Disable>(INDEX_DrvDisableDirectDraw, Device().dhpdev());
    s->Release();
    Release();
    ShutdownAndCheckLeaks();
}

// ---- flips ----------------------------------------------------------------------------------

// A flip is WASSTILLDRAWING until the 2D ring has run its display start and CRTC 0x40 bit 7 has
// cleared; a DDLOCK_WAIT lock of the shown buffer waits for it; the scan-out shows the new buffer.
TEST_F(DirectDrawTest, FlipStatusFollowsTheRingAndTheRetrace) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(CreatePrimary(&primary, 1), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    BYTE* screen = Address(primary);
    BYTE* backMemory = Address(back);
    const ULONG backOffset = static_cast<ULONG>(backMemory - screen);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0xF800; // red
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

    Board().SetPolicy(board::ExecPolicy::Stalled);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING) << "ring not run";
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_WASSTILLDRAWING);
    Board().Release();
    EXPECT_TRUE(Board().DisplayStartPending());
    EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING) << "bit 7 set";
    EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
    EXPECT_EQ(Pdev()->fpFlipShown, backOffset);
    EXPECT_EQ(Board().DisplayStart(), backOffset);
    // The roles stay, the memory moved: the primary now is the red buffer.
    EXPECT_EQ(Address(primary), backMemory);
    std::uint32_t w = 0, h = 0;
    const auto frame = Board().ScanOut(&w, &h);
    ASSERT_EQ(frame.size(), size_t{640} * 480);
    EXPECT_EQ(frame[100 * 640 + 100], 0xFF0000u);

    // A lock with DDLOCK_WAIT on the flip target waits until the flip took effect.
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_FALSE(Pdev()->flipPending);
    primary->Unlock(nullptr);
    EXPECT_EQ(Board().DisplayStart(), 0u);
    back->Release();
    primary->Release();
    Release();
    ShutdownAndCheckLeaks();
}

// ---- what goes back ------------------------------------------------------------------------

// Every block goes back to heap 0 when its surface is destroyed, the one a flipped primary holds
// included, and the display returns to the screen first; records go back to the pool, whose
// growth blocks a mode set frees.
TEST_F(DirectDrawTest, DestroyAndModeSetGiveEverythingBack) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    const kvxdisp::VideoHeapBlock before = kvxdisp::VideoHeapRoot(0);
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(CreatePrimary(&primary, 2), DD_OK);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    while (primary->GetFlipStatus(DDGFS_ISFLIPDONE) != DD_OK) {
    }
    EXPECT_NE(Board().DisplayStart(), 0u);
    primary->Release();
    EXPECT_EQ(Board().DisplayStart(), 0u) << "the shown block left the screen first";
    EXPECT_EQ(kvxdisp::VideoHeapRoot(0).cjSize, before.cjSize);
    EXPECT_EQ(Pdev()->ddSurfaces.cInUse, 0u);

    // Surfaces alive across a hand-over are lost; the mode set frees the pool's growth blocks.
    IDirectDrawSurface* off = nullptr;
    ASSERT_EQ(CreateOffscreen(64, 64, &off), DD_OK);
    EXPECT_EQ(Pdev()->ddSurfaces.cInUse, 1u);
    ASSERT_TRUE(Device().AssertMode(false));
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(off->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(Pdev()->ddSurfaces.cInUse, 0u);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(off->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(off->Restore(), DD_OK);
    EXPECT_EQ(off->IsLost(), DD_OK);
    off->Release();
    Release();
    ShutdownAndCheckLeaks();
}

} // namespace
} // namespace kvxtest

namespace kvxtest {
namespace {

// The scan line and the vertical blank come from one emulated frame: a wait for the blank's
// beginning leaves the display in it, a wait for its end leaves it drawing, where the scan line
// lies within the mode's lines.
TEST_F(DirectDrawTest, ScanLineAndVerticalBlank) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    BOOL inVB = FALSE;
    ASSERT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    ASSERT_EQ(dd_->GetVerticalBlankStatus(&inVB), DD_OK);
    EXPECT_TRUE(inVB);
    DWORD line = 0;
    EXPECT_EQ(dd_->GetScanLine(&line), DDERR_VERTICALBLANKINPROGRESS);
    ASSERT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKEND, nullptr), DD_OK);
    DWORD last = 0;
    for (int i = 0; i < 8; ++i) {
        const HRESULT hr = dd_->GetScanLine(&line);
        if (hr == DDERR_VERTICALBLANKINPROGRESS)
            break;
        ASSERT_EQ(hr, DD_OK);
        EXPECT_LT(line, 480u);
        EXPECT_GE(line, last) << "the beam moves down the frame";
        last = line;
    }
    EXPECT_EQ(dd_->WaitForVerticalBlank(0x123, nullptr), DDERR_INVALIDPARAMS);
    Release();
    ShutdownAndCheckLeaks();
}

} // namespace
} // namespace kvxtest

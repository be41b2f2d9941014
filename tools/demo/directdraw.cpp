// The demo's DirectDraw page: see directdraw.h.
#include "tools/demo/directdraw.h"

#include <cstdio>
#include <cstring>

namespace demo {

namespace {

// Colour bars at 75 %: white, yellow, cyan, green, magenta, red, blue, black, as studio-range
// Y, U, V samples.
struct Yuv {
    BYTE y, u, v;
};
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
// PaintBars writes pixels in pairs, so the width must stay even; 320 also gives eight bars of
// exactly 40 pixels.
constexpr DWORD kOverlayWidth = 320;
constexpr DWORD kOverlayHeight = 240;

// The destination key: magenta in the direct-colour modes, a palette index in 8 bpp.
DWORD KeyColor(DWORD bpp) {
    // Run uses the result both to fill the window and as the primary's destination key; the two
    // must match or the overlay stays hidden. 0xF81F is full red and blue without green in a 5-6-5
    // pixel.
    switch (bpp) {
    case 8:
        return 0xFA;
    case 16:
        return 0xF81F;
    default:
        return 0xFF00FF;
    }
}

bool Check(HRESULT hr, const char* what) {
    // Any code other than DD_OK counts as a failure, even another success code.
    if (hr == DD_OK)
        return true;
    std::fprintf(stderr, "kvxdemo: DirectDraw %s failed: 0x%08lX\n", what,
                 static_cast<unsigned long>(hr));
    return false;
}

// Bars across the surface; `shift` rotates them (the back buffer's frame).
bool PaintBars(IDirectDrawSurface* s, int shift) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (!Check(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), "overlay lock"))
        return false;
    auto* rows = static_cast<BYTE*>(d.lpSurface);
    for (DWORD y = 0; y < d.dwHeight; ++y) {
        // Rows lie lPitch bytes apart, which can be more than the two bytes per pixel that the
        // width needs.
        BYTE* p = rows + y * d.lPitch;
        for (DWORD x = 0; x < d.dwWidth; x += 2, p += 4) {
            // Each four-byte YUY2 group, Y U Y V, holds two pixels that share one U and one V. At
            // width 320, x = 100 falls in bar 2: cyan with shift 0, but entry 6, blue, with shift
            // 4.
            const Yuv& c = kBars[(x * 8 / d.dwWidth + shift) % 8];
            p[0] = p[2] = c.y;
            p[1] = c.u;
            p[3] = c.v;
        }
    }
    return Check(s->Unlock(nullptr), "overlay unlock");
}

} // namespace

DirectDrawSession::~DirectDrawSession() {
    Release();
}

void DirectDrawSession::Release() {
    // Run sets process_ before it creates anything, so zero means there is nothing to let go and a
    // repeated call does nothing.
    if (process_ == 0)
        return;
    plat::ProcessScope scope(process_);
    // The surfaces go before the DirectDraw object that created them, and each pointer may still
    // be null if Run stopped early.
    if (overlay_ != nullptr)
        overlay_->Release();
    if (primary_ != nullptr)
        primary_->Release();
    if (dd_ != nullptr)
        dd_->Release();
    overlay_ = primary_ = nullptr;
    dd_ = nullptr;
    plat::DestroyProcess(process_);
    process_ = 0;
}

bool DirectDrawSession::Run(board::Board& board, plat::wm::DisplayDevice&) {
    process_ = plat::CreateProcess();
    plat::ProcessScope scope(process_);
    if (!Check(DirectDrawCreate(nullptr, &dd_, nullptr), "create") ||
        !Check(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), "cooperative level"))
        return false;
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    if (!Check(dd_->GetDisplayMode(&mode), "display mode"))
        return false;
    const DWORD bpp = mode.ddpfPixelFormat.dwRGBBitCount;
    const auto cx = static_cast<LONG>(mode.dwWidth), cy = static_cast<LONG>(mode.dwHeight);

    // The flipping primary: the desktop into the back buffer, a keyed window cut into it, flip.
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.dwBackBufferCount = 1;
    if (!Check(dd_->CreateSurface(&d, &primary_, nullptr), "primary chain"))
        return false;
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    if (!Check(primary_->GetAttachedSurface(&backCaps, &back), "back buffer"))
        return false;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwROP = SRCCOPY;
    // In a 1024 x 768 mode the integer divisions give left 81, top 399, right 490 and bottom 706,
    // a window of 409 x 307 pixels.
    const RECTL window{cx * 8 / 100, cy * 52 / 100, cx * 8 / 100 + cx * 40 / 100,
                       cy * 52 / 100 + cy * 40 / 100};
    RECTL frame{window.left - 4, window.top - 4, window.right + 4, window.bottom + 4};
    bool ok = Check(back->Blt(nullptr, primary_, nullptr, DDBLT_ROP | DDBLT_WAIT, &fx), "copy");
    // The larger rectangle is filled with 0 first and the key fill then covers its inside, which
    // leaves a border four pixels wide.
    fx.dwFillColor = 0;
    ok = ok &&
         Check(back->Blt(&frame, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), "frame");
    fx.dwFillColor = KeyColor(bpp);
    RECTL keyed = window;
    ok = ok &&
         Check(back->Blt(&keyed, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), "key fill");
    // GetAttachedSurface added a reference. It is dropped before ok is tested, so a failed blit
    // does not leak it; the chain itself keeps the buffer alive.
    back->Release();
    ok = ok && Check(primary_->Flip(nullptr, DDFLIP_WAIT), "flip");
    // Flip can return before the flip has happened, so the board is run until the status is no
    // longer "still drawing".
    while (ok && primary_->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING)
        board.RunUntilIdle();
    if (!ok)
        return false;

    // The overlay and its back buffer, bars in both; one flip; shown over the keyed window.
    DDSURFACEDESC o{};
    o.dwSize = sizeof o;
    o.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_BACKBUFFERCOUNT;
    o.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    o.dwWidth = kOverlayWidth;
    o.dwHeight = kOverlayHeight;
    o.dwBackBufferCount = 1;
    o.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    o.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    o.ddpfPixelFormat.dwFourCC = FOURCC_YUY2;
    if (!Check(dd_->CreateSurface(&o, &overlay_, nullptr), "overlay"))
        return false;
    IDirectDrawSurface* overlayBack = nullptr;
    if (!Check(overlay_->GetAttachedSurface(&backCaps, &overlayBack), "overlay back buffer"))
        return false;
    // The front buffer starts with magenta (entry 4) and the back buffer with white (entry 0), so
    // white at the left edge shows that the overlay flip took place.
    ok = PaintBars(overlay_, 4) && PaintBars(overlayBack, 0);
    overlayBack->Release();
    ok = ok && Check(overlay_->Flip(nullptr, DDFLIP_WAIT), "overlay flip");
    // Equal low and high values make the key a single colour, not a range.
    DDCOLORKEY key{KeyColor(bpp), KeyColor(bpp)};
    ok = ok && Check(primary_->SetColorKey(DDCKEY_DESTOVERLAY, &key), "colour key");
    RECTL src{0, 0, static_cast<LONG>(kOverlayWidth), static_cast<LONG>(kOverlayHeight)};
    RECTL dest = window;
    // DDOVER_KEYDEST takes the key from the primary, so SetColorKey has to come first.
    ok = ok && Check(overlay_->UpdateOverlay(&src, primary_, &dest, DDOVER_SHOW | DDOVER_KEYDEST,
                                             nullptr),
                     "overlay show");
    board.RunUntilIdle();
    std::printf("directdraw: a flipped primary chain and a %lux%lu YUY2 overlay in a %ldx%ld "
                "keyed window; %zu stream errors\n",
                static_cast<unsigned long>(kOverlayWidth),
                static_cast<unsigned long>(kOverlayHeight),
                static_cast<long>(window.right - window.left),
                static_cast<long>(window.bottom - window.top), board.StreamErrors().size());
    return ok && board.StreamErrors().empty();
}

} // namespace demo

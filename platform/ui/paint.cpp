// Painting in the stand-in user interface: update regions, WM_ERASEBKGND and WM_PAINT through
// BeginPaint and EndPaint, the top-level windows' drawing surfaces and where a window draws on
// them, the pictures a test or the demo reads back, and the drawing helpers of the controls.
//
// A window's update region is kept as one rectangle (the union of what was invalidated). Windows
// paint parents first, then children in z-order, so a child draws over its parent; frames and
// group boxes do not erase their insides, so what the parent painted there stays visible.
#include <algorithm>
#include <cstring>

#include "../gdi/gdi_internal.h"
#include "../wm/windows.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// Right and bottom lie outside a rectangle, so equal edges already mean empty. A zeroed RECTL is
// therefore the state of a window with nothing to paint.
bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that do not meet give crossed edges, not zeros: 0 to 10 against 20 to 30 yields left
// 20 and right 10. Callers must test the result with Empty before they use it as a size.
RECTL Intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// The smallest rectangle around both. An empty side is left out, or its zeros would pull the
// result to the origin: nothing joined with {50,50,60,60} must stay that and not become
// {0,0,60,60}.
RECTL Union(const RECTL& a, const RECTL& b) {
    if (Empty(a)) {
        return b;
    }
    if (Empty(b)) {
        return a;
    }
    return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// A window's client area is as large as its screen rectangle here: frames take no room on the
// surface, and Snapshot adds one around the picture when asked.
RECTL ClientArea(HWND hwnd) {
    const RECTL r = ScreenRect(hwnd);
    return RECTL{0, 0, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0)};
}

// Pixels of a surface, copied out.
Image ReadSurface(HBITMAP surface) {
    Image image;
    // A null surface or a failed lock gives an image without pixels, which SnapshotClient tests
    // for. A successful lock must be paired with EngUnlockSurface.
    SURFOBJ* so = surface != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(surface)) : nullptr;
    if (so == nullptr) {
        return image;
    }
    image.width = so->sizlBitmap.cx;
    image.height = so->sizlBitmap.cy;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (LONG y = 0; y < image.height; ++y) {
        // Rows lie lDelta bytes apart, which need not equal the width times 4, so the picture is
        // copied row by row. The signed product also holds for a surface whose rows run upwards.
        const auto* row =
            static_cast<const BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta;
        std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width], row,
                    static_cast<std::size_t>(image.width) * 4);
    }
    EngUnlockSurface(so);
    return image;
}

} // namespace

// Adds a rectangle in client coordinates, or the whole client area for null, to what PaintTree
// will paint later. Parts outside the client area are cut off, and a rectangle wholly outside
// changes nothing.
void Invalidate(HWND hwnd, const RECTL* rect, bool erase) {
    WindowPtr w = Find(hwnd);
    if (!w) {
        return;
    }
    const RECTL client = ClientArea(hwnd);
    const RECTL r = rect != nullptr ? Intersect(*rect, client) : client;
    if (Empty(r)) {
        return;
    }
    w->invalid = Union(w->invalid, r);
    // A request to erase stays until the window is painted or validated; a later call without
    // erase does not take it back.
    w->erase = w->erase || erase;
    // With this style just the window itself is marked. Without it the parent's painting can cover
    // its children, so the part of each child under r has to be painted again too.
    if (w->style & WS_CLIPCHILDREN) {
        return;
    }
    const RECTL self = ScreenRect(hwnd);
    for (HWND child : Children(hwnd)) {
        const RECTL c = ScreenRect(child);
        // From the parent's coordinates to the screen's and on to the child's. With the parent at
        // (100,100), the child at (130,120) and r {0,0,50,50}, the child gets {-30,-20,20,30},
        // which its own area cuts to {0,0,20,30}.
        const RECTL inChild =
            Intersect(RECTL{r.left + self.left - c.left, r.top + self.top - c.top,
                            r.right + self.left - c.left, r.bottom + self.top - c.top},
                      RECTL{0, 0, c.right - c.left, c.bottom - c.top});
        if (!Empty(inChild)) {
            Invalidate(child, &inChild, erase);
        }
    }
}

// A hidden window ends the walk for its whole subtree, and the regions there are kept until it is
// shown. A window with nothing to paint is still walked through, as a child may have a region of
// its own.
void PaintTree(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) {
        return;
    }
    if (!Empty(w->invalid)) {
        // What the procedure invalidates in this same window while painting is dropped by the
        // reset below. What it invalidates in a child is painted by the loop that follows.
        Send(hwnd, WM_PAINT, 0, 0);
        // A procedure that did not validate its region must not be asked again and again.
        w->invalid = RECTL{};
        w->erase = false;
    }
    for (HWND child : Children(hwnd)) {
        PaintTree(child);
    }
}

// Limited to windows owned by the calling thread, because WM_PAINT is sent by a direct call and a
// window procedure belongs on its own thread.
void PaintAll() {
    for (HWND hwnd : wm::TopLevelWindows()) {
        wm::WindowInfo info;
        if (Find(hwnd) && wm::FindWindow(hwnd, &info) &&
            info.ownerThread == wm::CurrentThreadId()) {
            PaintTree(hwnd);
        }
    }
}

// Four bytes to a pixel, rows from the top down; ReadSurface relies on that pixel size. A size of
// zero or less is raised to 1, so a window of no width still gets a surface. DeleteSurface frees
// it.
HBITMAP NewSurface(LONG width, LONG height) {
    const LONG cx = std::max<LONG>(width, 1), cy = std::max<LONG>(height, 1);
    return EngCreateBitmap(SIZEL{cx, cy}, cx * 4, BMF_32BPP, BMF_TOPDOWN, nullptr);
}

void DeleteSurface(HBITMAP surface) {
    EngDeleteSurface(reinterpret_cast<HSURF>(surface));
}

// Windows of one tree share the surface of their root. origin is the window's corner on it and
// clip the part it may draw on, both in surface coordinates: a root at (100,100) and a child at
// (110,130) give the origin (10,30).
bool DrawingArea(HWND hwnd, HBITMAP* surface, POINTL* origin, RECTL* clip) {
    const HWND root = RootOf(hwnd);
    WindowPtr top = Find(root);
    if (!top || top->surface == nullptr || !wm::FindWindow(hwnd, nullptr)) {
        return false;
    }
    const RECTL rootRect = ScreenRect(root);
    const RECTL self = ScreenRect(hwnd);
    *surface = top->surface;
    *origin = POINTL{self.left - rootRect.left, self.top - rootRect.top};
    RECTL area = self;
    wm::WindowInfo info;
    // Cuts the window by each ancestor in turn, not just by its parent, so that a nested control
    // cannot draw outside a container further up.
    for (HWND h = hwnd; wm::FindWindow(h, &info) && info.parent != nullptr; h = info.parent) {
        area = Intersect(area, ScreenRect(info.parent));
    }
    *clip = RECTL{area.left - rootRect.left, area.top - rootRect.top, area.right - rootRect.left,
                  area.bottom - rootRect.top};
    // A hidden or fully covered window still succeeds, with an empty clip: its drawing calls work
    // and leave no pixels.
    if (Empty(*clip) || !IsWindowVisible(hwnd)) {
        *clip = RECTL{0, 0, 0, 0};
    }
    return true;
}

// ---- pictures -----------------------------------------------------------------------------------

Image Snapshot(HWND window, bool frame) {
    // Works for a window with a surface of its own; SnapshotClient serves the others. Pending
    // regions are painted before the pixels are read, so the caller need not pump first.
    WindowPtr w = Find(window);
    if (!w || w->surface == nullptr) {
        return Image{};
    }
    PaintTree(window);
    Image client = ReadSurface(w->surface);
    if (!frame) {
        return client;
    }
    // The frame a screen would show: a raised border of 3 pixels and, for a captioned window, a
    // title bar of 18 pixels with the caption in white on the active caption's colour.
    constexpr LONG kBorder = 3;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with a
    // plain border would be given a title bar.
    const bool captioned = (w->style & WS_CAPTION) == WS_CAPTION;
    const LONG caption = captioned ? 18 : 0;
    Image framed;
    // A captioned client of 200 by 100 becomes a picture of 206 by 124: 3 pixels on each side and
    // 18 for the title bar.
    framed.width = client.width + 2 * kBorder;
    framed.height = client.height + 2 * kBorder + caption;
    const std::uint32_t face = gdi::PixelOf(GetSysColor(COLOR_3DFACE));
    framed.pixels.assign(static_cast<std::size_t>(framed.width) * framed.height, face);
    auto put = [&](LONG x, LONG y, std::uint32_t p) {
        framed.pixels[static_cast<std::size_t>(y) * framed.width + x] = p;
    };
    const std::uint32_t light = gdi::PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT));
    const std::uint32_t dark = gdi::PixelOf(GetSysColor(COLOR_3DDKSHADOW));
    const std::uint32_t shadow = gdi::PixelOf(GetSysColor(COLOR_BTNSHADOW));
    for (LONG x = 0; x < framed.width; ++x) {
        put(x, 0, face);
        put(x, 1, light);
        put(x, framed.height - 1, dark);
        put(x, framed.height - 2, shadow);
    }
    // Runs after the rows, so the columns win where they cross: the top right pixel ends up dark
    // and not in the face colour.
    for (LONG y = 0; y < framed.height; ++y) {
        put(1, y, light);
        put(framed.width - 1, y, dark);
        put(framed.width - 2, y, shadow);
    }
    if (captioned) {
        // The title bar's text, drawn by GDI into a bitmap of its own.
        const LONG barWidth = framed.width - 2 * kBorder;
        HDC memory = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP bar = gdi::NewBitmap(barWidth, caption, true, &bits);
        if (memory != nullptr && bar != nullptr) {
            HGDIOBJ old = SelectObject(memory, bar);
            RECTL r{0, 0, barWidth, caption};
            FillColor(memory, r, GetSysColor(COLOR_ACTIVECAPTION));
            SetBkMode(memory, TRANSPARENT);
            SetTextColor(memory, GetSysColor(COLOR_CAPTIONTEXT));
            r.left += 4;
            DrawTextA(memory, w->text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            const auto* p = static_cast<const std::uint32_t*>(bits);
            for (LONG y = 0; y < caption; ++y) {
                for (LONG x = 0; x < barWidth; ++x) {
                    put(kBorder + x, kBorder + y, p[static_cast<std::size_t>(y) * barWidth + x]);
                }
            }
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // old one goes back before the cleanup.
            SelectObject(memory, old);
        }
        if (memory != nullptr) {
            DeleteDC(memory);
        }
        if (bar != nullptr) {
            DeleteObject(bar);
        }
    }
    // Client row 0 lands on row 21 of a captioned picture (3 for the border and 18 for the title
    // bar), or on row 3 without a caption.
    for (LONG y = 0; y < client.height; ++y) {
        std::memcpy(&framed.pixels[static_cast<std::size_t>(kBorder + caption + y) * framed.width +
                                   kBorder],
                    &client.pixels[static_cast<std::size_t>(y) * client.width],
                    static_cast<std::size_t>(client.width) * 4);
    }
    return framed;
}

// A child's pixels are on its root's surface, so the root is painted and the child's rectangle cut
// out of it, along with whatever else was drawn there. Parts outside the surface are dropped, and
// the picture can be smaller than the window.
Image SnapshotClient(HWND window) {
    const HWND root = RootOf(window);
    const Image whole = Snapshot(root, false);
    if (whole.pixels.empty()) {
        return whole;
    }
    const RECTL r = ScreenRect(window), top = ScreenRect(root);
    const RECTL area =
        Intersect(RECTL{r.left - top.left, r.top - top.top, r.right - top.left, r.bottom - top.top},
                  RECTL{0, 0, whole.width, whole.height});
    Image cut;
    if (Empty(area)) {
        return cut;
    }
    cut.width = area.right - area.left;
    cut.height = area.bottom - area.top;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            cut.pixels.push_back(whole.At(x, y));
        }
    }
    return cut;
}

// ---- drawing helpers ----------------------------------------------------------------------------

COLORREF FaceColor() {
    return GetSysColor(COLOR_3DFACE);
}

void FillColor(HDC hdc, const RECTL& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

// One or two nested frames, each one pixel wide. Raised puts the light colours at the top and
// left, sunken swaps them, and doubled adds the inner frame.
void DrawEdge3D(HDC hdc, const RECTL& r, bool raised, bool doubled) {
    auto frame = [&](const RECTL& f, COLORREF topLeft, COLORREF bottomRight) {
        // The top and left strips stop one pixel short, leaving the shared corners to the other
        // two. For {0,0,10,10} the top strip covers x from 0 to 8, and the right strip holds x 9
        // for the full height.
        FillColor(hdc, RECTL{f.left, f.top, f.right - 1, f.top + 1}, topLeft);
        FillColor(hdc, RECTL{f.left, f.top, f.left + 1, f.bottom - 1}, topLeft);
        FillColor(hdc, RECTL{f.left, f.bottom - 1, f.right, f.bottom}, bottomRight);
        FillColor(hdc, RECTL{f.right - 1, f.top, f.right, f.bottom}, bottomRight);
    };
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF soft = GetSysColor(COLOR_3DLIGHT);
    if (raised) {
        frame(r, light, dark);
        if (doubled) {
            frame(RECTL{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, soft, shadow);
        }
    } else {
        frame(r, shadow, light);
        if (doubled) {
            frame(RECTL{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, dark, soft);
        }
    }
}

void DrawControlText(HDC hdc, const std::string& text, RECTL r, UINT format, bool enabled) {
    SetBkMode(hdc, TRANSPARENT);
    if (!enabled) {
        // Disabled text looks engraved: a highlight copy one pixel right and down, then the grey
        // text over it. In the other order the highlight would cover the grey.
        RECTL emboss{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(hdc, text.c_str(), -1, &emboss, format);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    }
    DrawTextA(hdc, text.c_str(), -1, &r, format);
}

void DrawArrow(HDC hdc, const RECTL& r, Arrow direction, bool enabled) {
    const COLORREF color = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // For Down, row i is 7 - 2i pixels wide: 7, 5, 3 and 1, from cy - 2 to cy + 1, with the tip on
    // cx. The other directions mirror or turn the same steps.
    const LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A triangle of four rows (or columns), 7 pixels at its base.
    for (LONG i = 0; i < 4; ++i) {
        switch (direction) {
        case Arrow::Down:
            FillColor(hdc, RECTL{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, color);
            break;
        case Arrow::Up:
            FillColor(hdc, RECTL{cx - 3 + i, cy + 1 - i, cx + 4 - i, cy + 2 - i}, color);
            break;
        case Arrow::Right:
            FillColor(hdc, RECTL{cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i}, color);
            break;
        case Arrow::Left:
            FillColor(hdc, RECTL{cx + 1 - i, cy - 3 + i, cx + 2 - i, cy + 4 - i}, color);
            break;
        }
    }
}

} // namespace plat::ui

using namespace plat;

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    if (!ui::Find(hWnd)) {
        return FALSE;
    }
    ui::Invalidate(hWnd, lpRect, bErase != FALSE);
    return TRUE;
}

// The region is a single rectangle and cannot have a hole, so it is cleared when the given
// rectangle covers it fully. Validating {0,0,100,50} of {0,0,100,100} leaves it whole, and the
// call still returns TRUE.
BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        return FALSE;
    }
    const RECTL& u = w->invalid;
    if (lpRect == nullptr || (lpRect->left <= u.left && lpRect->top <= u.top &&
                              lpRect->right >= u.right && lpRect->bottom >= u.bottom)) {
        w->invalid = RECTL{};
        w->erase = false;
    }
    return TRUE;
}

// Paints at once, without waiting for the pump, and goes down through the window's children as
// well.
BOOL UpdateWindow(HWND hWnd) {
    if (!ui::Find(hWnd)) {
        return FALSE;
    }
    ui::PaintTree(hWnd);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        return FALSE;
    }
    if (lpRect != nullptr) {
        *lpRect = w->invalid;
    }
    return ui::Empty(w->invalid) ? FALSE : TRUE;
}

// The region and the erase flag are taken and cleared before WM_ERASEBKGND goes out, so a
// BeginPaint nested in its handler does not send it a second time. With no region pending the
// caller still gets a context, with an empty rcPaint.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w || lpPaint == nullptr) {
        return nullptr;
    }
    const RECTL area = w->invalid;
    const bool erase = w->erase;
    w->invalid = RECTL{};
    w->erase = false;
    std::memset(lpPaint, 0, sizeof *lpPaint);
    lpPaint->rcPaint = area;
    lpPaint->hdc = gdi::NewPaintContext(hWnd, area);
    if (erase && !ui::Empty(area)) {
        // A result of 0 from the handler means the background was not erased, and fErase then
        // tells the painter to do it. The context must exist by now because the message carries
        // it.
        lpPaint->fErase =
            ui::Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(lpPaint->hdc), 0) ? FALSE : TRUE;
    }
    return lpPaint->hdc;
}

// Gives back the context made by BeginPaint. The region was already cleared there, so nothing is
// validated here.
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint == nullptr) {
        return FALSE;
    }
    ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

// Device contexts: the screen's and a window's (GetDC), those BeginPaint makes, and memory
// contexts; their drawing attributes (pen, brush, font, colours, background mode, current
// position, the selected bitmap); and the drawing target a context stands for. A context belongs
// to the process that made it and ends with it; one of a window that was destroyed names nothing.
#include <algorithm>
#include <map>
#include <mutex>

#include "../win32/win32_internal.h"
#include "../wm/windows.h"
#include "gdi_internal.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"

namespace plat::gdi {
namespace {

// Keeps every process's device contexts in one table under one lock, and turns a context into a
// surface with a clip rectangle to draw on. A handle is a number that Issue gives out in steps of
// 4 and that is not set back, even by GdiReset, so a stale handle does not come to name a newer
// context. Lookups go through Locate, which hides the contexts of other processes. Readers get a
// copy from FindContext, and attribute setters edit the entry in place through ChangeContext. The
// lock is not recursive, so calls into the window manager and the object code are made after it is
// released.
struct ContextTable {
    std::mutex lock;
    std::map<ULONG_PTR, DeviceContext> contexts;
    ULONG_PTR next = 0x01010000;
};

ContextTable& Table() {
    static ContextTable table;
    return table;
}

HDC Issue(const DeviceContext& dc) {
    ContextTable& t = Table();
    std::lock_guard guard(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.contexts[value] = dc;
    return reinterpret_cast<HDC>(value);
}

// The context of the calling process, under the table's lock; nullptr when unknown.
DeviceContext* Locate(ContextTable& t, HDC hdc) {
    // The pointer returned leads into the map and is good only while the caller holds the lock.
    auto found = t.contexts.find(reinterpret_cast<ULONG_PTR>(hdc));
    if (found == t.contexts.end() || found->second.owner != CurrentProcess()) {
        return nullptr;
    }
    return &found->second;
}

} // namespace

bool FindContext(HDC hdc, DeviceContext* dc) {
    // The entry is copied so that the window check below runs without the table's lock, and so
    // that the caller can use the result while other threads change the table.
    DeviceContext copy;
    {
        ContextTable& t = Table();
        std::lock_guard guard(t.lock);
        DeviceContext* found = Locate(t, hdc);
        if (found == nullptr) {
            return false;
        }
        copy = *found;
    }
    // A context of a destroyed window names nothing any more.
    if (copy.kind == DcKind::Window && !wm::FindWindow(copy.hwnd, nullptr)) {
        return false;
    }
    // A null dc asks only whether the handle is valid.
    if (dc != nullptr) {
        *dc = copy;
    }
    return true;
}

bool ChangeContext(HDC hdc, const std::function<void(DeviceContext&)>& change) {
    ContextTable& t = Table();
    std::lock_guard guard(t.lock);
    DeviceContext* found = Locate(t, hdc);
    if (found == nullptr) {
        return false;
    }
    // The change runs under the table's lock, so it must be short and must not call FindContext,
    // ChangeContext or anything else that takes that lock.
    change(*found);
    return true;
}

HDC NewPaintContext(HWND hwnd, const RECTL& clip) {
    DeviceContext dc;
    dc.owner = CurrentProcess();
    dc.kind = DcKind::Window;
    dc.hwnd = hwnd;
    dc.paint = true;
    // The clip is relative to the window's drawing area; Target moves it to surface coordinates.
    dc.paintClip = clip;
    return Issue(dc);
}

ULONG ContextCount() {
    ContextTable& t = Table();
    std::lock_guard guard(t.lock);
    return static_cast<ULONG>(std::count_if(t.contexts.begin(), t.contexts.end(), [](auto& c) {
        return c.second.owner == CurrentProcess();
    }));
}

// ---- targets ------------------------------------------------------------------------------------

Target::Target(const DeviceContext& dc) {
    HBITMAP surface = nullptr;
    RECTL clip{};
    if (dc.kind == DcKind::Memory) {
        surface = dc.bitmap;
        origin_ = POINTL{0, 0};
    } else if (dc.kind == DcKind::Window) {
        // DrawingArea gives the surface, where the window's area begins on it, and the part that
        // may be drawn.
        if (!ui::DrawingArea(dc.hwnd, &surface, &origin_, &clip)) {
            return;
        }
    } else {
        return; // the screen is the display driver's: nothing is drawn on it here
    }
    so_ = surface != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(surface)) : nullptr;
    if (so_ == nullptr) {
        return;
    }
    const RECTL whole{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
    if (dc.kind == DcKind::Memory) {
        // A memory context has no window to limit it, so its whole bitmap is open to drawing.
        clip = whole;
    }
    // With the origin at (10, 20), a paint clip of (0, 0, 50, 40) becomes (10, 20, 60, 60) on the
    // surface, and is then cut to what the window may draw.
    if (dc.paint) {
        const RECTL paint{dc.paintClip.left + origin_.x, dc.paintClip.top + origin_.y,
                          dc.paintClip.right + origin_.x, dc.paintClip.bottom + origin_.y};
        clip = RECTL{std::max(clip.left, paint.left), std::max(clip.top, paint.top),
                     std::min(clip.right, paint.right), std::min(clip.bottom, paint.bottom)};
    }
    // The last cut is to the surface itself, so drawing cannot leave its memory. On a surface 40
    // wide and 50 high, (10, 20, 60, 60) ends as (10, 20, 40, 50).
    clip_ = RECTL{std::max(clip.left, whole.left), std::max(clip.top, whole.top),
                  std::min(clip.right, whole.right), std::min(clip.bottom, whole.bottom)};
    // Rectangles that do not meet give crossed edges, such as left 50 and right 40. Moving right
    // to 50 makes that an empty clip instead of one with a negative width.
    if (clip_.right < clip_.left) {
        clip_.right = clip_.left;
    }
    if (clip_.bottom < clip_.top) {
        clip_.bottom = clip_.top;
    }
    InitClip(clipObject_, {clip_});
}

Target::~Target() {
    // The lock taken in the constructor lasts as long as the target, so a target should live only
    // for the drawing call that needs it.
    if (so_ != nullptr) {
        EngUnlockSurface(so_);
    }
}

void FillSurfaceRects(Target& target, const std::vector<RECTL>& rects, std::uint32_t pixel) {
    if (!target.Valid() || rects.empty()) {
        return;
    }
    EngBrush brush;
    InitSolidBrush(brush, pixel);
    FillRects(target.so(), target.ClipObject(), rects.data(), static_cast<ULONG>(rects.size()),
              &brush, nullptr, 0xF0);
}

} // namespace plat::gdi

using namespace plat;

// ---- window and screen contexts ---------------------------------------------------------------

HDC GetDC(HWND hWnd) {
    // A null window asks for the screen's context, which can hold attributes but on which Target
    // draws nothing.
    if (hWnd != nullptr && !wm::FindWindow(hWnd, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    gdi::DeviceContext dc;
    dc.owner = CurrentProcess();
    dc.kind = hWnd != nullptr ? gdi::DcKind::Window : gdi::DcKind::Screen;
    dc.hwnd = hWnd;
    return gdi::Issue(dc);
}

int ReleaseDC(HWND hWnd, HDC hDC) {
    gdi::ContextTable& t = gdi::Table();
    std::lock_guard guard(t.lock);
    gdi::DeviceContext* dc = gdi::Locate(t, hDC);
    // The window must be the one given to GetDC, null for the screen. Memory contexts are left to
    // DeleteDC. Because Locate does not ask whether the window still exists, the context of a
    // destroyed window can still be released.
    if (dc == nullptr || dc->kind == gdi::DcKind::Memory || dc->hwnd != hWnd) {
        return 0;
    }
    t.contexts.erase(reinterpret_cast<ULONG_PTR>(hDC));
    return 1;
}

HWND WindowFromDC(HDC hDC) {
    gdi::DeviceContext dc;
    // The screen's context has no window, so it answers null just as an unknown handle does.
    return gdi::FindContext(hDC, &dc) ? dc.hwnd : nullptr;
}

// ---- memory contexts ----------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
    // The given context is only checked, and nothing is taken from it; null is accepted.
    if (hdc != nullptr && !gdi::FindContext(hdc, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    gdi::DeviceContext dc;
    dc.owner = CurrentProcess();
    dc.kind = gdi::DcKind::Memory;
    // The context is issued before it has a bitmap because SelectObject needs a handle to work on.
    const HDC made = gdi::Issue(dc);
    // A memory context starts with a 1 x 1 bitmap of its own, which goes with it.
    // Its first selection replaces no bitmap, so SelectObject answers NULL: the context itself
    // tells whether the bitmap went in.
    HBITMAP first = gdi::NewBitmap(1, 1);
    if (first != nullptr) {
        SelectObject(made, first);
    }
    gdi::DeviceContext selected;
    if (first == nullptr || !gdi::FindContext(made, &selected) || selected.bitmap != first) {
        // The context goes first, so that the bitmap is no longer selected anywhere when it is
        // deleted.
        DeleteDC(made);
        if (first != nullptr) {
            DeleteObject(first);
        }
        return nullptr;
    }
    // Ownership is recorded only once the selection is confirmed; until then the failure path
    // above deletes the bitmap itself.
    gdi::ChangeContext(made, [first](gdi::DeviceContext& dc) { dc.ownBitmap = first; });
    return made;
}

BOOL DeleteDC(HDC hdc) {
    gdi::DeviceContext dc;
    {
        gdi::ContextTable& t = gdi::Table();
        std::lock_guard guard(t.lock);
        gdi::DeviceContext* found = gdi::Locate(t, hdc);
        if (found == nullptr) {
            return FALSE;
        }
        // ContextGone runs after the entry is erased and the lock released, so it is handed this
        // copy of what the context held.
        dc = *found;
        t.contexts.erase(reinterpret_cast<ULONG_PTR>(hdc));
    }
    gdi::ContextGone(hdc, dc);
    return TRUE;
}

// ---- attributes ---------------------------------------------------------------------------------

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    // Stays CLR_INVALID when the handle is unknown, since the change is then not run.
    COLORREF previous = CLR_INVALID;
    gdi::ChangeContext(hdc, [&](gdi::DeviceContext& dc) {
        previous = dc.textColor;
        // Only the three colour bytes are kept: 0x02123456 is stored as 0x123456.
        dc.textColor = color & 0xFFFFFF;
    });
    return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    COLORREF previous = CLR_INVALID;
    gdi::ChangeContext(hdc, [&](gdi::DeviceContext& dc) {
        previous = dc.bkColor;
        dc.bkColor = color & 0xFFFFFF;
    });
    return previous;
}

int SetBkMode(HDC hdc, int mode) {
    // Zero is neither of the two modes, so it can stand for failure, here and for an unknown
    // handle.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    int previous = 0;
    gdi::ChangeContext(hdc, [&](gdi::DeviceContext& dc) {
        previous = dc.bkMode;
        dc.bkMode = mode;
    });
    return previous;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINTL* lppt) {
    return gdi::ChangeContext(hdc,
                              [&](gdi::DeviceContext& dc) {
                                  // The old position is handed out before it is overwritten; for
                                  // an unknown handle *lppt is left untouched.
                                  if (lppt != nullptr) {
                                      *lppt = dc.position;
                                  }
                                  dc.position = POINTL{x, y};
                              })
               ? TRUE
               : FALSE;
}

namespace plat::win32 {

// Takes the process as an argument, since the one that ended need not be the caller. Its contexts
// go before its objects, so no context is left in the table naming an object that is being
// removed.
void GdiProcessExit(ProcessId pid) {
    {
        gdi::ContextTable& t = gdi::Table();
        std::lock_guard guard(t.lock);
        std::erase_if(t.contexts, [pid](const auto& c) { return c.second.owner == pid; });
    }
    gdi::ObjectsProcessExit(pid);
}

// Clears the contexts of all processes, in the same order as GdiProcessExit: contexts first, then
// objects, with the lock released in between.
void GdiReset() {
    {
        gdi::ContextTable& t = gdi::Table();
        std::lock_guard guard(t.lock);
        t.contexts.clear();
    }
    gdi::ObjectsReset();
}

} // namespace plat::win32

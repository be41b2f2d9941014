// Internals of the stand-in's GDI shared with the rest of the platform: the device contexts (the
// screen's, windows', memory contexts) with their drawing attributes, the GDI objects, and the
// drawing target a context stands for. The Win32 calls of platform/win32/ (escapes, device
// capabilities, pixel formats) and the user interface (BeginPaint) reach contexts through here.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "../ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/ui/gdi.h"

namespace plat::gdi {

enum class DcKind { Screen, Window, Memory };

struct DeviceContext {
    ProcessId owner = 0;
    DcKind kind = DcKind::Screen;
    HWND hwnd = nullptr;         // a window's context; nullptr for the screen's and memory ones
    bool paint = false;          // made by BeginPaint: clipped to paintClip
    RECTL paintClip{};           // window client coordinates
    HBITMAP bitmap = nullptr;    // a memory context's selected bitmap
    HBITMAP ownBitmap = nullptr; // the 1 x 1 bitmap a memory context starts with
    HPEN pen = nullptr;          // nullptr: the stock black pen
    HBRUSH brush = nullptr;      // nullptr: the stock white brush
    HFONT font = nullptr;        // nullptr: the system font
    COLORREF textColor = 0;      // black
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINTL position{};
};

// The calling process's context (a copy); false for an unknown one, one of another process, or
// one of a window that no longer exists.
bool FindContext(HDC hdc, DeviceContext* dc);
// Runs `change` on the calling process's context under the contexts' lock; false when unknown.
bool ChangeContext(HDC hdc, const std::function<void(DeviceContext&)>& change);
// A window's context clipped to `clip` (window client coordinates), as BeginPaint makes it;
// ReleaseDC or EndPaint frees it.
HDC NewPaintContext(HWND hwnd, const RECTL& clip);

// ---- objects ----------------------------------------------------------------------------------
enum class ObjectKind { Pen, Brush, Font, Bitmap, Icon, Palette };

struct Object {
    ObjectKind kind = ObjectKind::Pen;
    ProcessId owner = 0;
    bool stock = false;
    COLORREF color = 0; // pen and solid brush
    int sysColor = -1;  // a system-colour brush: the colour's index, followed at each use
    int style = PS_SOLID;
    int width = 1;
    bool hollow = false; // the null brush
    // An icon's picture and its transparency colour; a palette's entries as 0x00RRGGBB.
    LONG size = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t transparent = 0;
    HDC selectedIn = nullptr; // a bitmap's memory context
};

bool FindObject(HGDIOBJ handle, Object* object);
// The colour a pen or brush draws in now (a system-colour brush follows SetSysColors); false for
// a hollow brush or a null pen, which draw nothing.
bool ObjectColor(HGDIOBJ handle, COLORREF* color);
// A palette of the calling process with the colours 0x00RRGGBB.
HPALETTE NewPalette(std::vector<std::uint32_t> colors);
// An icon made from a picture (the module's resources).
HICON NewIcon(LONG size, std::vector<std::uint32_t> pixels, std::uint32_t transparent);
// A 32-bit bitmap of the calling process, rows top-down; `bits` receives its pixels.
HBITMAP NewBitmap(LONG width, LONG height, bool topDown = true, void** bits = nullptr);
// A bitmap file's picture (bmp.cpp): a new bitmap of the calling process, or nullptr for a file
// that is not a well-formed bitmap file of a kind GDI reads.
HBITMAP DecodeBitmapFile(const std::vector<BYTE>& file);
// A context is gone: its selected bitmap may be selected elsewhere again, and the bitmap it was
// made with is deleted.
void ContextGone(HDC hdc, const DeviceContext& dc);
void ObjectsProcessExit(ProcessId pid);
void ObjectsReset();
// The live GDI objects and contexts of the calling process (leak checks).
ULONG ObjectCount();
ULONG ContextCount();

// ---- drawing targets ----------------------------------------------------------------------------
// 0x00RRGGBB, the pixel value of a colour on the 32-bit surfaces.
constexpr std::uint32_t PixelOf(COLORREF c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorOf(std::uint32_t pixel) {
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
               static_cast<BYTE>(pixel));
}

// What a context draws on: a locked surface, the offset of the context's origin in it, and the
// part of it the context may change (empty for a hidden window). Closes itself.
class Target {
public:
    explicit Target(const DeviceContext& dc);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    bool Valid() const { return so_ != nullptr; }
    SURFOBJ* so() const { return so_; }
    POINTL origin() const { return origin_; }
    const RECTL& clip() const { return clip_; }
    CLIPOBJ* ClipObject() { return &clipObject_; }
    // A rectangle of the context's coordinates on the surface.
    RECTL ToSurface(const RECTL& r) const {
        return RECTL{r.left + origin_.x, r.top + origin_.y, r.right + origin_.x,
                     r.bottom + origin_.y};
    }

private:
    SURFOBJ* so_ = nullptr;
    POINTL origin_{};
    RECTL clip_{};
    EngClip clipObject_;
};

// ---- the built-in font (text.cpp)
// ---------------------------------------------------------------- The height of a line of text,
// and the width of a run: the sum of its characters' advances.
inline constexpr LONG kLineHeight = 13;
LONG TextWidth(std::string_view text);

// Fills rectangles of surface coordinates with a colour, within the target's clip.
void FillSurfaceRects(Target& target, const std::vector<RECTL>& rects, std::uint32_t pixel);

} // namespace plat::gdi

namespace plat::ui {
// Where a window draws: its top-level window's surface, the window's client origin in that
// surface and the part of the surface it may change (its client area within its ancestors'; empty
// while it or an ancestor is hidden). False for a window the user interface does not know.
bool DrawingArea(HWND hwnd, HBITMAP* surface, POINTL* origin, RECTL* clip);
} // namespace plat::ui

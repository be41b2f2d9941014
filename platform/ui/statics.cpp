// The STATIC class: text (left with word breaks, centred, right, or one line), frames and filled
// rectangles in the system's black, grey and white, etched frames, bitmaps (STM_SETIMAGE) and icons
// (STM_SETICON). A static does not erase its background: frames and bitmaps leave what the parent
// painted inside them, and text fills its own rectangle with the face colour first.
#include "ui_internal.h"

namespace plat::ui {
namespace {

// Draws the static control and keeps the image it shows. StaticProc gets the control's state from
// ControlMessage, swaps or reports the image, and hands WM_PAINT to Paint, which chooses what to
// draw from the type bits of the window style. The control normally only borrows its image.
// StaticOwnsImage makes it the owner, and has to be called after the image is set, because setting
// an image clears the ownership flag.
struct StaticState final : ControlState {
    HANDLE image = nullptr;
    // Tells the get messages which kind of handle is stored, so that a bitmap is not returned to a
    // caller asking for an icon.
    UINT imageType = IMAGE_BITMAP;
    bool ownsImage = false; // a bitmap loaded from the dialog template goes with the control
};

// Draws a border one pixel wide inside r. Right and bottom are exclusive, so for a rectangle from
// 0,0 to 10,5 the last column is x = 9 and the last row is y = 4.
void Frame(HDC hdc, const RECTL& r, COLORREF color) {
    FillColor(hdc, RECTL{r.left, r.top, r.right, r.top + 1}, color);
    FillColor(hdc, RECTL{r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillColor(hdc, RECTL{r.left, r.top, r.left + 1, r.bottom}, color);
    FillColor(hdc, RECTL{r.right - 1, r.top, r.right, r.bottom}, color);
}

void Paint(HWND hwnd, const WindowPtr& w, const StaticState* s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECTL client{};
    GetClientRect(hwnd, &client);
    const bool enabled = !(w->style & WS_DISABLED);
    // The type is a number held in the low style bits, not a set of flags, so it is masked out and
    // compared whole.
    const DWORD kind = w->style & SS_TYPEMASK;
    switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
        FillColor(hdc, client,
                  GetSysColor(kind == SS_BLACKRECT  ? COLOR_3DDKSHADOW
                              : kind == SS_GRAYRECT ? COLOR_BTNSHADOW
                                                    : COLOR_BTNHIGHLIGHT));
        break;
    case SS_BLACKFRAME:
        Frame(hdc, client, GetSysColor(COLOR_3DDKSHADOW));
        break;
    case SS_GRAYFRAME:
        Frame(hdc, client, GetSysColor(COLOR_BTNSHADOW));
        break;
    case SS_WHITEFRAME:
        Frame(hdc, client, GetSysColor(COLOR_BTNHIGHLIGHT));
        break;
    case SS_ETCHEDFRAME:
        // Two frames one pixel apart make the groove. In a 100 by 50 client the dark one has its
        // right side at x = 98 and the light one at x = 99. The light frame is drawn second, so it
        // wins where they cross.
        Frame(hdc, RECTL{client.left, client.top, client.right - 1, client.bottom - 1},
              GetSysColor(COLOR_BTNSHADOW));
        Frame(hdc, RECTL{client.left + 1, client.top + 1, client.right, client.bottom},
              GetSysColor(COLOR_BTNHIGHLIGHT));
        break;
    case SS_BITMAP: {
        BITMAP bm{};
        if (s->image != nullptr && GetObjectA(s->image, sizeof bm, &bm) != 0) {
            const bool centre = (w->style & SS_CENTERIMAGE) != 0;
            // The bitmap is not scaled. A width of 40 in a client of 100 starts at x = 30, while a
            // width of 140 starts at -20 and loses the same amount on both sides.
            const LONG x = centre ? (client.right - bm.bmWidth) / 2 : 0;
            const LONG y = centre ? (client.bottom - bm.bmHeight) / 2 : 0;
            HDC memory = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(memory, s->image);
            BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
            // The bitmap is deselected before the memory context goes, since it outlives this
            // paint and may be selected again by the next.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        break;
    }
    case SS_ICON:
        if (s->image != nullptr) {
            // Zero width and height without DI_DEFAULTSIZE ask for the icon's own size.
            DrawIconEx(hdc, 0, 0, static_cast<HICON>(s->image), 0, 0, 0, nullptr, DI_NORMAL);
        }
        break;
    // Types without a case of their own land here too and are drawn as left-aligned text with word
    // breaks.
    default: {
        FillColor(hdc, client, FaceColor());
        // Without SS_NOPREFIX an ampersand in the text marks the next letter as underlined instead
        // of being shown.
        UINT format = (w->style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        switch (kind) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP:
            format |= DT_SINGLELINE;
            break;
        default:
            format |= DT_WORDBREAK;
            break;
        }
        DrawControlText(hdc, w->text, client, format, enabled);
        break;
    }
    }
    EndPaint(hwnd, &ps);
}

} // namespace

void StaticOwnsImage(HWND control) {
    if (auto* s = ControlOf<StaticState>(Find(control))) {
        // With no image set there is nothing to own, so the flag stays false.
        s->ownsImage = s->image != nullptr;
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w;
    StaticState* s = nullptr;
    LRESULT done = 0;
    // A false result means the message is already answered, with the answer in done. Past this
    // point w and s are filled in.
    if (!ControlMessage(hwnd, message, wParam, lParam, &w, &s, &done)) {
        return done;
    }
    switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
        // The two messages pack their arguments differently: STM_SETICON has the handle in wParam,
        // while STM_SETIMAGE has the type there and the handle in lParam.
        const UINT type = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
        const HANDLE image = message == STM_SETICON ? reinterpret_cast<HANDLE>(wParam)
                                                    : reinterpret_cast<HANDLE>(lParam);
        HANDLE previous = s->image;
        // An owned image is deleted when another replaces it, and null is returned so the caller
        // never receives a dead handle. If the same handle is set again it survives and is
        // returned, and the control no longer owns it.
        if (s->ownsImage && previous != nullptr && previous != image) {
            DeleteObject(previous);
            previous = nullptr;
        }
        s->image = image;
        s->imageType = type;
        s->ownsImage = false;
        Invalidate(hwnd, nullptr, true);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
        return wParam == s->imageType ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_GETICON:
        return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    case WM_DESTROY:
        if (s->ownsImage && s->image != nullptr) {
            DeleteObject(s->image);
            // Cleared so that a message arriving after this one cannot reach the deleted bitmap.
            s->image = nullptr;
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, w, s);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace plat::ui

// The BUTTON class: push buttons (with a bitmap or icon under BS_BITMAP or BS_ICON), check boxes of
// two and three states, radio buttons (the automatic kind clears the other automatic radio buttons
// of its group: from the control with WS_GROUP that starts it to the next one), and group boxes.
// A click (BM_CLICK, or the mouse button released over it) on an enabled button changes an
// automatic button's state and then tells the parent BN_CLICKED.
#include <algorithm>

#include "../gdi/gdi_internal.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// Holds what a button keeps between messages. ButtonProc changes it and Paint reads it. A click
// does not write check itself but sends BM_SETCHECK, so the rules for allowed values and the
// repaint stay in one place. The image handle is borrowed: it is stored and handed back, and is
// not freed here.
struct ButtonState final : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

// The types are numbers and not separate flags, so they must be compared whole after masking:
// BS_AUTOCHECKBOX (3) contains the bit of BS_CHECKBOX (2).
DWORD Kind(const WindowPtr& w) {
    return w->style & BS_TYPEMASK;
}

bool IsCheckKind(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
           kind == BS_3STATE || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// The other automatic radio buttons of a radio button's group lose their check.
void ClearGroup(HWND button) {
    // Works on the sibling order of the parent. With A (WS_GROUP), B, C and D (WS_GROUP), a click
    // on C gives the range A to C, and A and B are cleared. Without WS_GROUP on either side, the
    // range runs to the end of the siblings.
    const HWND parent = GetParent(button);
    const std::vector<HWND> siblings = Children(parent);
    auto at = std::find(siblings.begin(), siblings.end(), button);
    if (at == siblings.end()) {
        return;
    }
    auto first = at;
    // The search begins at the button itself, so one that has WS_GROUP is the start of its own
    // group.
    while (first != siblings.begin() && !(Find(*first) && (Find(*first)->style & WS_GROUP))) {
        --first;
    }
    // Starts one past the button, or its own WS_GROUP would end the group at once.
    auto last = at + 1;
    while (last != siblings.end() && !(Find(*last) && (Find(*last)->style & WS_GROUP))) {
        ++last;
    }
    for (auto it = first; it != last; ++it) {
        WindowPtr other = Find(*it);
        // Other controls inside the group are passed over without ending it, and radio buttons of
        // the plain kind keep their check.
        if (*it != button && other && other->className == WC_BUTTONA &&
            Kind(other) == BS_AUTORADIOBUTTON) {
            Send(*it, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

// Common end of BM_CLICK and the mouse release. The notification comes last because the parent's
// handler may do anything, even destroy the button, so w and s are not touched after it.
void Clicked(HWND hwnd, const WindowPtr& w, ButtonState* s) {
    if (w->style & WS_DISABLED) {
        return;
    }
    switch (Kind(w)) {
    case BS_AUTOCHECKBOX:
        // A check box in any state but checked becomes checked.
        Send(hwnd, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Cycles through unchecked (0), checked (1) and indeterminate (2), then back to 0.
        Send(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        // A radio button that is already checked stays checked, and the parent is still told of
        // the click.
        Send(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        ClearGroup(hwnd);
        break;
    // The kinds that are not automatic keep their state: the parent decides on BN_CLICKED and
    // sends BM_SETCHECK itself. Push buttons also come here.
    default:
        break;
    }
    NotifyParent(hwnd, BN_CLICKED);
}

// A circle 12 pixels across for radio buttons: its outline and its inside, by rows.
constexpr const char* kRadio[12] = {
    "    ssss    ", "  ssddddll  ", " sdd    wwl ", " sd      wl ", "sd        wl", "sd        wl",
    "sd        wl", "sd        wl", " sw      wl ", " sww    wwl ", "  llwwwwll  ", "    llll    ",
};

// Fills the inside row by row first and lays the outline's pixels over it, so the order matters.
// Each letter of the pattern selects a system colour, and a blank leaves the background alone.
void DrawRadio(HDC hdc, LONG x, LONG y, UINT check, bool enabled) {
    const COLORREF inside = GetSysColor(enabled ? COLOR_WINDOW : COLOR_3DFACE);
    for (LONG row = 0; row < 12; ++row) {
        // The inside: between the outline's first and last pixel of the row.
        const std::string_view line = kRadio[row];
        // The right edge of a rectangle is exclusive, hence the added 1. In the first row the
        // outline covers columns 4 to 7, so the fill runs from x + 4 up to, not including, x + 8.
        const auto from = line.find_first_not_of(' '), to = line.find_last_not_of(' ');
        if (from != std::string_view::npos) {
            FillColor(hdc, RECTL{x + LONG(from), y + row, x + LONG(to) + 1, y + row + 1}, inside);
        }
        for (LONG col = 0; col < 12; ++col) {
            // -1 stands for no pixel, since zero is itself a valid system colour index.
            int color = -1;
            switch (line[static_cast<std::size_t>(col)]) {
            case 's':
                color = COLOR_BTNSHADOW;
                break;
            case 'd':
                color = COLOR_3DDKSHADOW;
                break;
            case 'l':
                color = COLOR_BTNHIGHLIGHT;
                break;
            case 'w':
                color = COLOR_3DLIGHT;
                break;
            default:
                break;
            }
            if (color >= 0) {
                FillColor(hdc, RECTL{x + col, y + row, x + col + 1, y + row + 1},
                          GetSysColor(color));
            }
        }
    }
    if (check == BST_CHECKED) {
        const COLORREF dot = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        // Two crossing bars, 2 by 4 and 4 by 2, make a 4 by 4 dot without its corners: 12 pixels.
        FillColor(hdc, RECTL{x + 5, y + 4, x + 7, y + 8}, dot);
        FillColor(hdc, RECTL{x + 4, y + 5, x + 8, y + 7}, dot);
    }
}

void DrawCheckBox(HDC hdc, LONG x, LONG y, UINT check, bool enabled) {
    const RECTL box{x, y, x + 13, y + 13};
    // An indeterminate box looks like a disabled checked one: a grey tick on the face colour.
    const bool grey = check == BST_INDETERMINATE || !enabled;
    // The 9 by 9 inside leaves two pixels on each side of the 13-pixel box for the edge.
    FillColor(hdc, RECTL{x + 2, y + 2, x + 11, y + 11},
              GetSysColor(grey ? COLOR_3DFACE : COLOR_WINDOW));
    DrawEdge3D(hdc, box, false, true);
    if (check != BST_UNCHECKED) {
        // A tick of three-pixel-thick strokes: down from (3, 5) to (5, 7), then up to (9, 3).
        const COLORREF mark = GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        for (LONG i = 0; i < 3; ++i) {
            FillColor(hdc, RECTL{x + 3 + i, y + 5 + i, x + 4 + i, y + 8 + i}, mark);
        }
        for (LONG i = 0; i < 4; ++i) {
            FillColor(hdc, RECTL{x + 6 + i, y + 6 - i, x + 7 + i, y + 9 - i}, mark);
        }
    }
}

// The bitmap or icon of a push button, centred; a disabled one in the grey text colour.
void DrawImage(HDC hdc, const RECTL& client, const ButtonState* s, bool enabled) {
    if (s->imageType == IMAGE_ICON) {
        // In a client area of 75 by 23 the 16-pixel icon starts at (29, 3).
        DrawIconEx(hdc, (client.right - 16) / 2, (client.bottom - 16) / 2,
                   static_cast<HICON>(s->image), 16, 16, 0, nullptr, DI_NORMAL);
        return;
    }
    BITMAP bm{};
    // A handle that GetObjectA cannot describe gives no size to centre, so nothing is drawn.
    if (GetObjectA(s->image, sizeof bm, &bm) == 0) {
        return;
    }
    const LONG x = (client.right - bm.bmWidth) / 2, y = (client.bottom - bm.bmHeight) / 2;
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, s->image);
    if (enabled) {
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    } else {
        // The picture's dark pixels in the grey text colour, its light ones left as the face.
        const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
        for (LONG py = 0; py < bm.bmHeight; ++py) {
            for (LONG px = 0; px < bm.bmWidth; ++px) {
                const COLORREF c = GetPixel(memory, px, py);
                // The three parts are compared as a sum with 384, an average of 128. Light grey
                // (192, 192, 192) sums to 576 and is left out, while dark red (128, 0, 0) sums to
                // 128 and is drawn in grey.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
                    FillColor(hdc, RECTL{x + px, y + py, x + px + 1, y + py + 1}, grey);
                }
            }
        }
    }
    // The bitmap must be taken out of the memory context before that is deleted. It belongs to the
    // caller, and a bitmap can be selected into only one context at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// All three branches end at EndPaint. BeginPaint validates the window, without which WM_PAINT
// would keep coming.
void Paint(HWND hwnd, const WindowPtr& w, const ButtonState* s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECTL client{};
    GetClientRect(hwnd, &client);
    const bool enabled = !(w->style & WS_DISABLED);
    const DWORD kind = Kind(w);
    // Unlike the other kinds, a group box does not fill its client area, so what lies inside the
    // frame stays as it was.
    if (kind == BS_GROUPBOX) {
        // An etched frame from half the text's height down; the text over it on the face colour.
        const LONG top = gdi::kLineHeight / 2;
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW),
                       light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // The light lines lie one pixel right of and below the shadow ones, which gives the etched
        // look. In a client area 100 wide and 50 high, the right side has shadow in column 98 and
        // light in 99, and the bottom has shadow in row 48 and light in 49.
        FillColor(hdc, RECTL{0, top, client.right - 1, top + 1}, shadow);
        FillColor(hdc, RECTL{0, top, 1, client.bottom - 1}, shadow);
        FillColor(hdc, RECTL{0, client.bottom - 2, client.right - 1, client.bottom - 1}, shadow);
        FillColor(hdc, RECTL{client.right - 2, top, client.right - 1, client.bottom - 1}, shadow);
        FillColor(hdc, RECTL{1, top + 1, client.right - 2, top + 2}, light);
        FillColor(hdc, RECTL{1, top + 1, 2, client.bottom - 2}, light);
        FillColor(hdc, RECTL{0, client.bottom - 1, client.right, client.bottom}, light);
        FillColor(hdc, RECTL{client.right - 1, top, client.right, client.bottom}, light);
        if (!w->text.empty()) {
            RECTL text{8, 0, client.right - 8, gdi::kLineHeight};
            // DT_CALCRECT draws nothing and only fits the rectangle to the text. The next line
            // caps it, so a long caption stops 8 pixels before the right edge.
            DrawTextA(hdc, w->text.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
            text.right = std::min(text.right, client.right - 8);
            // Wipes the frame's top lines behind the caption, with 2 pixels to spare on each side,
            // so it must come after the frame and before the text.
            FillColor(hdc, RECTL{text.left - 2, 0, text.right + 2, gdi::kLineHeight}, FaceColor());
            DrawControlText(hdc, w->text, text, DT_SINGLELINE, enabled);
        }
    } else if (IsCheckKind(kind)) {
        FillColor(hdc, client, FaceColor());
        const LONG y = (client.bottom - 13) / 2;
        if (IsRadio(kind)) {
            // The circle is 12 pixels high and the box 13, so the circle starts one row lower.
            // With a client height of 20, the box starts at 3 and the circle at 4.
            DrawRadio(hdc, 0, y + 1, s->check, enabled);
        } else {
            DrawCheckBox(hdc, 0, y, s->check, enabled);
        }
        const UINT format = (w->style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        // The text begins at 17, which leaves a gap of 4 pixels after the 13-pixel box.
        DrawControlText(hdc, w->text, RECTL{17, 0, client.right, client.bottom}, format, enabled);
    } else {
        FillColor(hdc, client, FaceColor());
        RECTL edge = client;
        // A default button gets a black one-pixel frame, and its raised edge moves in by one pixel
        // to make room.
        if (kind == BS_DEFPUSHBUTTON) {
            FillColor(hdc, RECTL{0, 0, client.right, 1}, 0);
            FillColor(hdc, RECTL{0, client.bottom - 1, client.right, client.bottom}, 0);
            FillColor(hdc, RECTL{0, 0, 1, client.bottom}, 0);
            FillColor(hdc, RECTL{client.right - 1, 0, client.right, client.bottom}, 0);
            edge = RECTL{1, 1, client.right - 1, client.bottom - 1};
        }
        DrawEdge3D(hdc, edge, !s->pushed, true);
        // The image needs both a handle and the matching kind of style; otherwise the text is
        // shown.
        if (s->image != nullptr && (w->style & (BS_BITMAP | BS_ICON))) {
            DrawImage(hdc, client, s, enabled);
        } else {
            DrawControlText(hdc, w->text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        }
    }
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w;
    ButtonState* s = nullptr;
    LRESULT done = 0;
    // A false return ends the message with the value left in done. Past this point w and s are
    // used without further checks.
    if (!ControlMessage(hwnd, message, wParam, lParam, &w, &s, &done)) {
        return done;
    }
    switch (message) {
    case BM_GETCHECK:
        return IsCheckKind(Kind(w)) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: {
        const DWORD kind = Kind(w);
        if (!IsCheckKind(kind)) {
            return 0;
        }
        const bool threeState = kind == BS_3STATE || kind == BS_AUTO3STATE;
        // Brings any wParam to a state the kind can hold: BST_INDETERMINATE sent to a two-state
        // box becomes checked, as does any other value that is not zero.
        const UINT check = wParam == BST_INDETERMINATE && threeState ? BST_INDETERMINATE
                           : wParam != BST_UNCHECKED                 ? BST_CHECKED
                                                                     : BST_UNCHECKED;
        // Setting the same state again causes no repaint.
        if (check != s->check) {
            s->check = check;
            Invalidate(hwnd, nullptr, false);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The low two bits hold the check, 0x4 pushed and 0x8 the focus: a checked, pushed button
        // with the focus returns 1 + 4 + 8 = 13.
        return static_cast<LRESULT>(s->check | (s->pushed ? 0x4 : 0) |
                                    (GetFocus() == hwnd ? 0x8 : 0));
    case BM_SETSTATE:
        s->pushed = wParam != 0;
        Invalidate(hwnd, nullptr, false);
        return 0;
    case BM_SETSTYLE:
        // Only the low word, which holds the button's own styles, is replaced. The high word keeps
        // WS_VISIBLE, WS_DISABLED, WS_GROUP and the like.
        w->style = (w->style & 0xFFFF0000) | (static_cast<DWORD>(wParam) & 0xFFFF);
        if (lParam) {
            Invalidate(hwnd, nullptr, true);
        }
        return 0;
    case BM_CLICK:
        if (IsWindowVisible(hwnd)) {
            Clicked(hwnd, w, s);
        }
        return 0;
    case WM_LBUTTONUP:
        Clicked(hwnd, w, s);
        return 0;
    case BM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) {
            return 0;
        }
        // The old handle goes back to the sender, who can then free it, as the button does not.
        HANDLE previous = s->image;
        s->image = reinterpret_cast<HANDLE>(lParam);
        s->imageType = static_cast<UINT>(wParam);
        Invalidate(hwnd, nullptr, true);
        return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
        return wParam == s->imageType ? reinterpret_cast<LRESULT>(s->image) : 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, so that it is not wiped before Paint draws and the
        // button does not flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, w, s);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace plat::ui

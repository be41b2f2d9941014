// The common controls trackbar ("msctls_trackbar32") and up-down ("msctls_updown32"). A trackbar
// keeps its range (signed), position (always within the range), page and line sizes and tick
// marks; the user's drag reaches its parent as WM_HSCROLL (WM_VSCROLL for TBS_VERT) with the
// thumb's codes. An up-down control keeps its range (its upper arrow moves towards the range's
// second value, whichever is larger), position and buddy; a click starts from the buddy's number
// (UDS_SETBUDDYINT), asks the parent first (UDN_DELTAPOS), then moves, writes the buddy's number
// and sends the scroll message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui_internal.h"

namespace plat::ui {
namespace {

// Runs two controls that each keep a number within a range, the trackbar and the up-down. Their
// window procedures change or report the state and draw from it, and setting a position by message
// tells the parent nothing. User input enters through UserDrags and UserClicksArrow instead, which
// change the position first and then send the parent scroll messages through Scroll. The range
// ends may come in either order, so positions are limited through Clamp.
struct TrackbarState final : ControlState {
    LONG min = 0, max = 100, pos = 0;
    LONG page = 20, line = 1;
    LONG frequency = 1;
    // Holds only the marks added by TBM_SETTIC. The marks at the two ends and the automatic ones
    // are worked out while painting.
    std::vector<LONG> tics;
};

// The names follow the order in which the range was given, not size: min may be the larger number.
// Code that needs the real bounds has to sort the two first.
struct UpDownState final : ControlState {
    LONG min = 100, max = 0, pos = 0; // the interface's default range runs from 100 down to 0
    HWND buddy = nullptr;
};

// std::clamp requires its lower bound to come first, so the ends are sorted here. For an up-down
// running from 100 down to 0, a value of 120 becomes 100 and -5 becomes 0.
LONG Clamp(LONG v, LONG a, LONG b) {
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

void PaintTrackbar(HWND hwnd, const WindowPtr& w, const TrackbarState* s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECTL client{};
    GetClientRect(hwnd, &client);
    FillColor(hdc, client, FaceColor());
    const bool vertical = (w->style & TBS_VERT) != 0;
    const bool enabled = !(w->style & WS_DISABLED);
    const LONG length = vertical ? client.bottom : client.right;
    const LONG breadth = vertical ? client.right : client.bottom;
    // The margins leave room for half the thumb, 5 pixels, at either end. In a very short window
    // last is still kept above first, so the scale never collapses or runs backwards.
    const LONG first = 8, last = std::max<LONG>(length - 9, first + 1);
    // At least 1, because the scale divides by it and both ends may be equal.
    const LONG range = std::max<LONG>(s->max - s->min, 1);
    // Maps a value to a pixel along the track. With a length of 209 the track runs from 8 to 200,
    // so 25 in a range of 0 to 100 gives 8 + 25 * 192 / 100 = 56. Multiplying before dividing
    // keeps the fraction from being lost early.
    auto at = [&](LONG value) { return first + (value - s->min) * (last - first) / range; };
    const LONG middle = breadth / 2;
    // The channel, sunken.
    const RECTL channel = vertical ? RECTL{middle - 2, first - 2, middle + 2, last + 3}
                                   : RECTL{first - 2, middle - 2, last + 3, middle + 2};
    FillColor(hdc, channel, GetSysColor(COLOR_WINDOW));
    DrawEdge3D(hdc, channel, false, true);
    // The tick marks: every step of the frequency with TBS_AUTOTICKS, the ends and those set.
    if (!(w->style & TBS_NOTICKS)) {
        std::vector<LONG> marks{s->min, s->max};
        if (w->style & TBS_AUTOTICKS) {
            // The cap bounds the painting work for a huge range with a small step. It counts the
            // two end marks already in the list, but not the marks set one by one, which are added
            // afterwards.
            for (LONG v = s->min; v <= s->max && marks.size() < 512;
                 v += std::max<LONG>(s->frequency, 1)) {
                marks.push_back(v);
            }
        }
        marks.insert(marks.end(), s->tics.begin(), s->tics.end());
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        // TBS_BOTH puts marks on both sides, TBS_TOP only above, and neither style only below. In
        // a vertical bar the same bits mean left and right.
        const bool before = (w->style & TBS_BOTH) || (w->style & TBS_TOP);
        const bool after = (w->style & TBS_BOTH) || !(w->style & TBS_TOP);
        for (LONG v : marks) {
            const LONG p = at(v);
            if (after) {
                FillColor(hdc,
                          vertical ? RECTL{breadth - 4, p, breadth - 1, p + 1}
                                   : RECTL{p, breadth - 4, p + 1, breadth - 1},
                          ink);
            }
            if (before) {
                FillColor(hdc, vertical ? RECTL{1, p, 4, p + 1} : RECTL{p, 1, p + 1, 4}, ink);
            }
        }
    }
    // The thumb, raised, 10 pixels across the channel's direction.
    const LONG p = at(s->pos);
    // The thumb is drawn last so that it covers the channel and any marks under it. It is centred
    // on the position: at pixel 56 it spans 51 up to, but not including, 61.
    const RECTL thumb = vertical ? RECTL{middle - 8, p - 5, middle + 8, p + 5}
                                 : RECTL{p - 5, middle - 8, p + 5, middle + 8};
    FillColor(hdc, thumb, enabled ? FaceColor() : GetSysColor(COLOR_3DLIGHT));
    DrawEdge3D(hdc, thumb, true, true);
    EndPaint(hwnd, &ps);
}

void PaintUpDown(HWND hwnd, const WindowPtr& w) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECTL client{};
    GetClientRect(hwnd, &client);
    const bool horizontal = (w->style & UDS_HORZ) != 0;
    const bool enabled = !(w->style & WS_DISABLED);
    // Both halves use the same rounded-down midpoint, so they meet without a gap and the second
    // takes any odd pixel: a height of 17 is split into 8 and 9.
    const RECTL a = horizontal ? RECTL{0, 0, client.right / 2, client.bottom}
                               : RECTL{0, 0, client.right, client.bottom / 2};
    const RECTL b = horizontal ? RECTL{client.right / 2, 0, client.right, client.bottom}
                               : RECTL{0, client.bottom / 2, client.right, client.bottom};
    for (const RECTL& r : {a, b}) {
        FillColor(hdc, r, FaceColor());
        DrawEdge3D(hdc, r, true, true);
    }
    DrawArrow(hdc, a, horizontal ? Arrow::Left : Arrow::Up, enabled);
    DrawArrow(hdc, b, horizontal ? Arrow::Right : Arrow::Down, enabled);
    EndPaint(hwnd, &ps);
}

// The scroll message a control sends its parent.
void Scroll(HWND control, bool vertical, WORD code, LONG pos) {
    // The position shares wParam with the code, so only its low 16 bits arrive: 70000 is received
    // as 4464. A parent with a wider trackbar range has to ask for the position with TBM_GETPOS.
    Send(GetParent(control), vertical ? WM_VSCROLL : WM_HSCROLL,
         MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(control));
}

} // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w;
    TrackbarState* s = nullptr;
    LRESULT done = 0;
    if (!ControlMessage(hwnd, message, wParam, lParam, &w, &s, &done)) {
        return done;
    }
    // In the messages that use this, wParam carries the caller's redraw flag. Several changes can
    // be made without one and shown together by the last.
    auto redraw = [&](bool yes) {
        if (yes) {
            Invalidate(hwnd, nullptr, true);
        }
    };
    switch (message) {
    case TBM_GETPOS:
        return s->pos;
    case TBM_SETPOS:
        s->pos = Clamp(static_cast<LONG>(lParam), s->min, s->max);
        redraw(wParam != 0);
        return 0;
    case TBM_SETRANGE:
        // The cast to SHORT restores the sign lost in packing: a low word of 0xFFF6 is -10, not
        // 65526. Both ends are stored before the position is limited, so it is tested against the
        // new range only.
        s->min = static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(lParam)));
        s->max = static_cast<SHORT>(HIWORD(static_cast<ULONG_PTR>(lParam)));
        s->pos = Clamp(s->pos, s->min, s->max);
        redraw(wParam != 0);
        return 0;
    case TBM_SETRANGEMIN:
        // This message carries the whole 32-bit value, unlike TBM_SETRANGE. The position is
        // limited again after each change of an end, which keeps it inside the range.
        s->min = static_cast<LONG>(lParam);
        s->pos = Clamp(s->pos, s->min, s->max);
        redraw(wParam != 0);
        return 0;
    case TBM_SETRANGEMAX:
        s->max = static_cast<LONG>(lParam);
        s->pos = Clamp(s->pos, s->min, s->max);
        redraw(wParam != 0);
        return 0;
    case TBM_GETRANGEMIN:
        return s->min;
    case TBM_GETRANGEMAX:
        return s->max;
    case TBM_SETTIC: {
        const LONG v = static_cast<LONG>(lParam);
        // A mark outside the current range is refused. Marks already stored are not checked again
        // when the range changes later.
        if (v < s->min || v > s->max) {
            return FALSE;
        }
        s->tics.push_back(v);
        Invalidate(hwnd, nullptr, true);
        return TRUE;
    }
    case TBM_GETTIC: {
        const auto index = static_cast<std::size_t>(wParam);
        // The index counts only the marks set one by one. Comparing it unsigned makes a negative
        // index fail the same test as one that is too large, and both give -1.
        return index < s->tics.size() ? s->tics[index] : -1;
    }
    case TBM_CLEARTICS:
        s->tics.clear();
        redraw(wParam != 0);
        return 0;
    case TBM_GETNUMTICS:
        // The two added are the marks at the ends. Automatic marks are not counted, even when they
        // are drawn.
        return (w->style & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(s->tics.size() + 2);
    case TBM_SETTICFREQ:
        // A step of zero or less would keep the loop over automatic marks from advancing.
        s->frequency = std::max<LONG>(static_cast<LONG>(wParam), 1);
        Invalidate(hwnd, nullptr, true);
        return 0;
    case TBM_SETPAGESIZE: {
        // The page and line sizes are only stored and reported here; UserDrags does not use them.
        const LONG previous = s->page;
        s->page = static_cast<LONG>(lParam);
        return previous;
    }
    case TBM_GETPAGESIZE:
        return s->page;
    case TBM_SETLINESIZE: {
        const LONG previous = s->line;
        s->line = static_cast<LONG>(lParam);
        return previous;
    }
    case TBM_GETLINESIZE:
        return s->line;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintTrackbar(hwnd, w, s);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hwnd);
    if (!w) {
        return 0;
    }
    if (message == WM_CREATE) {
        // This control makes its own state here instead of going through ControlMessage. Until
        // then ControlOf finds none, and messages take the default path below.
        w->control = std::make_unique<UpDownState>();
        return 0;
    }
    auto* s = ControlOf<UpDownState>(w);
    if (s == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case UDM_SETRANGE:
        // The low word is the second end and the high word the first, the reverse of TBM_SETRANGE.
        // MAKELONG(10, 0) therefore gives a range from 0 up to 10.
        s->max = static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(lParam)));
        s->min = static_cast<SHORT>(HIWORD(static_cast<ULONG_PTR>(lParam)));
        s->pos = Clamp(s->pos, s->min, s->max);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(s->max), static_cast<WORD>(s->min));
    case UDM_SETRANGE32:
        s->min = static_cast<LONG>(wParam);
        s->max = static_cast<LONG>(lParam);
        s->pos = Clamp(s->pos, s->min, s->max);
        return 0;
    case UDM_GETRANGE32:
        // Either pointer may be null when the caller wants only one end.
        if (wParam != 0) {
            *reinterpret_cast<INT*>(wParam) = s->min;
        }
        if (lParam != 0) {
            *reinterpret_cast<INT*>(lParam) = s->max;
        }
        return 0;
    case UDM_SETPOS: {
        const LONG previous = s->pos;
        // Only the low word is read, as a signed 16-bit number, so a position beyond that range
        // cannot be set this way. The buddy's text is left alone.
        s->pos = Clamp(static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(lParam))), s->min, s->max);
        return previous;
    }
    case UDM_GETPOS: {
        if (s->buddy != nullptr && (w->style & UDS_SETBUDDYINT)) {
            char text[32] = {};
            GetWindowTextA(s->buddy, text, sizeof text);
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            // The whole text has to be a number: "12" passes, while an empty text or "12a" does
            // not. In that case the high word is 1 to signal the error and the low word still
            // carries the last known position.
            if (end == text || *end != '\0') {
                return MAKELONG(static_cast<WORD>(s->pos), 1);
            }
            // Asking for the position also stores it, so a number typed into the buddy becomes the
            // control's own. With a range of 100 to 0, a typed 150 is stored and reported as 100.
            s->pos = Clamp(static_cast<LONG>(value), s->min, s->max);
        }
        return MAKELONG(static_cast<WORD>(s->pos), 0);
    }
    case UDM_SETBUDDY: {
        HWND previous = s->buddy;
        // Only the handle is remembered. The buddy's text is first written when an arrow is
        // clicked.
        s->buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(s->buddy);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintUpDown(hwnd, w);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool UserDrags(HWND trackbar, int position) {
    WindowPtr w = Find(trackbar);
    auto* s = ControlOf<TrackbarState>(w);
    // A false result means nothing happened: the window is not a trackbar, or is hidden or
    // disabled and so could not be dragged by a user.
    if (s == nullptr || !IsWindowVisible(trackbar) || !IsWindowEnabled(trackbar)) {
        return false;
    }
    const bool vertical = (w->style & TBS_VERT) != 0;
    // Stored before any message goes out, so a parent that answers by asking for TBM_GETPOS gets
    // the new position.
    s->pos = Clamp(position, s->min, s->max);
    Invalidate(trackbar, nullptr, true);
    // One call plays a whole drag: a tracking message, the final position, and the end of
    // tracking. Parents that follow the thumb and parents that wait for its release both get their
    // message.
    Scroll(trackbar, vertical, TB_THUMBTRACK, s->pos);
    Scroll(trackbar, vertical, TB_THUMBPOSITION, s->pos);
    Scroll(trackbar, vertical, TB_ENDTRACK, 0);
    return true;
}

bool UserClicksArrow(HWND updown, int delta) {
    WindowPtr w = Find(updown);
    auto* s = ControlOf<UpDownState>(w);
    // Only the sign of delta matters, positive being the upper or left arrow. Zero names no arrow
    // and is refused.
    if (s == nullptr || delta == 0 || !IsWindowVisible(updown) || !IsWindowEnabled(updown)) {
        return false;
    }
    // A buddy that shows the position may have been typed into: its number is where the
    // arrow starts from.
    if (s->buddy != nullptr && (w->style & UDS_SETBUDDYINT)) {
        char text[32] = {};
        GetWindowTextA(s->buddy, text, sizeof text);
        char* end = nullptr;
        const long typed = std::strtol(text, &end, 10);
        // Text that is not wholly a number is ignored and the stored position is the starting
        // point. The click then overwrites that text.
        if (end != text && *end == '\0') {
            s->pos = Clamp(static_cast<LONG>(typed), s->min, s->max);
        }
    }
    // The upper arrow moves towards the range's second value.
    const LONG step = (delta > 0) == (s->max >= s->min) ? 1 : -1;
    NMUPDOWN change{{updown, static_cast<UINT_PTR>(w->id), UDN_DELTAPOS}, s->pos, step};
    if (Send(GetParent(updown), WM_NOTIFY, static_cast<WPARAM>(w->id),
             reinterpret_cast<LPARAM>(&change)) != 0) {
        return true; // the parent kept the position
    }
    // The step is read back from the structure, so a parent may let the move happen with a step of
    // its own. The position is read again as well and takes in a change the parent made meanwhile.
    LONG next = s->pos + change.iDelta;
    const LONG low = std::min(s->min, s->max), high = std::max(s->min, s->max);
    if (next < low || next > high) {
        // Wrapping jumps to the opposite end and drops the excess: in a range of 0 to 10, 8 plus a
        // step of 5 gives 0, not 2. Without UDS_WRAP the result stops at 10.
        next = (w->style & UDS_WRAP) ? (next < low ? high : low) : Clamp(next, low, high);
    }
    s->pos = next;
    if (s->buddy != nullptr && (w->style & UDS_SETBUDDYINT)) {
        // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 are
        // enough.
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(next));
        SetWindowTextA(s->buddy, text);
    }
    const bool vertical = !(w->style & UDS_HORZ);
    // Sent after the position and the buddy's text are updated, so the parent sees both already
    // changed. The messages go out even if the position was stopped at an end and did not move.
    Scroll(updown, vertical, 4 /* SB_THUMBPOSITION */, next);
    Scroll(updown, vertical, 8 /* SB_ENDSCROLL */, next);
    return true;
}

} // namespace plat::ui

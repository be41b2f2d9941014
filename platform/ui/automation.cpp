// The user's actions for tests and the demo (automation.h): each goes through the messages a real
// control or window would get or send, so the dialog procedures see what they would see.
#include "platform/ui/automation.h"

#include "ui_internal.h"

namespace plat::ui {
namespace {

// A window the user can reach: known, visible and enabled.
bool Reachable(HWND hwnd) {
    return Find(hwnd) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

} // namespace

bool Click(HWND button) {
    // BM_CLICK means something only to a button, so another class is refused before anything is
    // sent.
    if (!Reachable(button) || ClassName(button) != WC_BUTTONA) {
        return false;
    }
    Send(button, BM_CLICK, 0, 0);
    // Messages posted by the handlers are worked off before returning, so the caller sees the
    // finished effect of the click.
    PumpMessages();
    return true;
}

bool ClickItem(HWND dialog, int id) {
    return Click(GetDlgItem(dialog, id));
}

bool TypeText(HWND edit, std::string_view text) {
    const bool done = UserTypes(edit, text);
    PumpMessages();
    return done;
}

bool PickComboItem(HWND combo, int index) {
    const bool done = UserPicks(combo, index);
    PumpMessages();
    return done;
}

bool DragTrackbar(HWND trackbar, int position) {
    const bool done = UserDrags(trackbar, position);
    PumpMessages();
    return done;
}

bool ClickUpDown(HWND updown, int delta) {
    const bool done = UserClicksArrow(updown, delta);
    PumpMessages();
    return done;
}

bool CloseBox(HWND window) {
    WindowPtr w = Find(window);
    // A child window is refused, since the action is meant for a window of its own.
    if (!w || (w->style & WS_CHILD)) {
        return false;
    }
    // Goes through the system command, as a real close box does, so the window procedure may still
    // decline. True therefore means that the command was sent, not that the window is gone.
    Send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpMessages();
    return true;
}

bool RightClick(HWND control) {
    // Being enabled is not asked for, unlike in Reachable: a disabled control can still be asked
    // for its context menu.
    if (!Find(control) || !IsWindowVisible(control)) {
        return false;
    }
    const RECTL r = ScreenRect(control);
    // WM_CONTEXTMENU carries screen coordinates, here one pixel inside the control's corner. The
    // casts keep the low 16 bits, so a left edge of -5 gives x = -4, which a receiver reading
    // signed words gets back.
    Send(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control),
         MAKELPARAM(static_cast<WORD>(r.left + 1), static_cast<WORD>(r.top + 1)));
    PumpMessages();
    return true;
}

bool PressF1(HWND control) {
    WindowPtr w = Find(control);
    if (!w || !IsWindowVisible(control)) {
        return false;
    }
    const RECTL r = ScreenRect(control);
    // The message carries only the address of this local, so it must be sent and not posted: a
    // posted one would be read after the function had returned.
    HELPINFO info{sizeof(HELPINFO),
                  HELPINFO_WINDOW,
                  static_cast<int>(w->id),
                  control,
                  0,
                  POINTL{r.left + 1, r.top + 1}};
    Send(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    PumpMessages();
    return true;
}

bool LeftClick(HWND window, int x, int y, WPARAM keys) {
    if (!Reachable(window)) {
        return false;
    }
    const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    // The button flag is set while the button goes down and not added when it comes up, because
    // the flags tell the state after the event.
    Send(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    Send(window, WM_LBUTTONUP, keys, at);
    PumpMessages();
    return true;
}

bool PickSheetPage(HWND sheet, int index) {
    if (!Reachable(sheet)) {
        return false;
    }
    // The pump runs whether or not the page could be selected, and the result stays that of
    // SheetSelect.
    const bool done = SheetSelect(sheet, index);
    PumpMessages();
    return done;
}

HWND SheetPage(HWND sheet, int index) {
    return SheetPageWindow(sheet, index);
}

std::vector<std::string> SheetTabs(HWND sheet) {
    return SheetTitles(sheet);
}

} // namespace plat::ui

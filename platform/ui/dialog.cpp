// The dialog manager of the stand-in user interface: dialog windows and their controls made from a
// module's templates on the dialog units of the built-in font, WM_INITDIALOG, the default dialog
// procedure with its DWL_ words, modal dialogs (DialogBoxParamA/W with their owner disabled while
// they run) and modeless ones, EndDialog, and the helpers dialogs reach their controls with.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../gdi/gdi_internal.h"
#include "../wm/windows.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// The dialog base units, derived from the built-in font as the platform derives them from a
// dialog's font: the average width of the 52 letters, rounded, and the height of a line (6 x 13
// pixels). A dialog unit is a quarter of the first across and an eighth of the second down.
LONG BaseX() {
    // Worked out once, on the first call, and kept. The sum over 52 letters divided by 26 is twice
    // the average, so adding 1 and halving rounds to the nearest pixel: at 6 pixels a letter, 312
    // / 26 = 12 and (12 + 1) / 2 = 6.
    static const LONG base =
        (gdi::TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    return base;
}

constexpr LONG kBaseY = gdi::kLineHeight;

// Messages whose answer is the dialog procedure's own return value, not DWL_MSGRESULT.
bool AnswersDirectly(UINT message) {
    // DefDlgProcA returns the procedure's value for these even when it is zero, so they never go
    // on to its default handling.
    return message == WM_INITDIALOG || (message >= 0x0132 && message <= 0x0138); // WM_CTLCOLOR*
}

// The dialog's controls in z-order, which is tab order.
std::vector<HWND> Controls(HWND dialog) {
    return Children(dialog);
}

// The control's own WS_VISIBLE bit is tested, not whether it shows on the screen:
// CreateDialogFromTemplate looks for the first tab stop while the dialog itself is still hidden. A
// handle that is no longer a window is not a tab stop.
bool IsTabStop(HWND control) {
    WindowPtr w = Find(control);
    return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

bool StartsGroup(HWND control) {
    WindowPtr w = Find(control);
    return w && (w->style & WS_GROUP);
}

// Templates are looked up by number only. A string name gives null, just as an unknown module
// does, and the callers turn that into error 1814.
const DialogTemplate* TemplateOf(HINSTANCE instance, LPCSTR name) {
    const ModuleResources* resources = ResourcesOf(instance);
    if (resources == nullptr || !IS_INTRESOURCE(name)) {
        return nullptr;
    }
    return FindDialogTemplate(*resources, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
}

} // namespace

// Multiplies before dividing so that only the final result is cut to whole pixels: with a base of
// 6, 50 units are 300 / 4 = 75 pixels and 7 units are 42 / 4 = 10.
LONG DialogUnitsX(LONG units) {
    return units * BaseX() / 4;
}

// With a line of 13 pixels, 14 units are 182 / 8 = 22 pixels.
LONG DialogUnitsY(LONG units) {
    return units * kBaseY / 8;
}

// An empty or inverted screen rectangle is replaced by a fixed one, so that centring a dialog has
// an area to work with.
RECTL DesktopRect() {
    const RECTL screen = wm::ScreenRect();
    if (screen.right > screen.left && screen.bottom > screen.top) {
        return screen;
    }
    return RECTL{0, 0, 1024, 768};
}

HWND OwnerFor(HWND parent) {
    return parent != nullptr ? RootOf(parent) : nullptr;
}

// Makes the window hidden, attaches its state, makes the controls, sends WM_INITDIALOG and only
// then shows a modeless dialog. That order lets the procedure find every control when it is first
// asked to fill them. A modal dialog is returned still hidden, for DialogBoxParamA to show. Null
// means that the window or one of its controls could not be made, or that the dialog is gone after
// WM_INITDIALOG.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent,
                              DLGPROC proc, LPARAM param, bool modal, const POINTL* position) {
    const bool child = (tmpl.style & WS_CHILD) != 0;
    const LONG width = DialogUnitsX(tmpl.cx);
    const LONG height = DialogUnitsY(tmpl.cy);
    LONG x = 0, y = 0;
    // A given position is taken as pixels and wins over the template's. Otherwise a child is
    // placed by its template alone, and a top-level dialog is centred or offset from its parent.
    if (position != nullptr) {
        x = position->x;
        y = position->y;
    } else if (child) {
        x = DialogUnitsX(tmpl.x);
        y = DialogUnitsY(tmpl.y);
    } else if ((tmpl.style & DS_CENTER) || parent == nullptr) {
        // The desktop need not begin at 0, so its left and top are added back. On a 1024 x 768
        // desktop a dialog of 200 x 100 units is 300 x 162 pixels and lands at (362, 303).
        const RECTL desk = DesktopRect();
        x = desk.left + (desk.right - desk.left - width) / 2;
        y = desk.top + (desk.bottom - desk.top - height) / 2;
    } else {
        // The template's position counts from the parent's corner on the screen, so the two are
        // added.
        const RECTL owner = ScreenRect(parent);
        x = owner.left + DialogUnitsX(tmpl.x);
        y = owner.top + DialogUnitsY(tmpl.y);
    }
    // Kept hidden for now, so that the user does not see a dialog without its controls or before
    // its procedure has set them up.
    const DWORD style = tmpl.style & ~WS_VISIBLE;
    HWND dialog = CreateWindowExA(tmpl.exStyle, WC_DIALOG, tmpl.caption, style, x, y, width, height,
                                  parent, nullptr, instance, nullptr);
    WindowPtr w = Find(dialog);
    if (!w) {
        return nullptr;
    }
    // Until this state is attached DefDlgProcA has no procedure to call and uses its defaults, so
    // the procedure sees nothing of the window's own creation.
    w->dialog = std::make_unique<DialogState>();
    w->dialog->proc = proc;
    w->dialog->instance = instance;
    w->dialog->modal = modal;
    // The DWL_ constants are byte offsets of four-byte words, so dividing by 4 gives the index:
    // DWL_DLGPROC, 4, is word 1. DefDlgProcA calls the proc field and not this word, so code that
    // changes one must change the other.
    w->dialog->words[DWL_DLGPROC / 4] = static_cast<LONG_PTR>(reinterpret_cast<ULONG_PTR>(proc));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    w->font = font;
    // WS_CHILD is forced on each item whatever the template says, and the control's id travels in
    // the menu argument, as CreateWindowExA expects for a child window.
    for (const DialogItem& item : tmpl.items) {
        HWND control = CreateWindowExA(
            item.exStyle, item.className, item.text, item.style | WS_CHILD, DialogUnitsX(item.x),
            DialogUnitsY(item.y), DialogUnitsX(item.cx), DialogUnitsY(item.cy), dialog,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance, nullptr);
        // One control that cannot be made fails the whole dialog. Destroying the dialog also
        // destroys the controls made before it.
        if (control == nullptr) {
            DestroyWindow(dialog);
            return nullptr;
        }
        Send(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const DWORD kind = item.style & SS_TYPEMASK;
        // The type bits mean a bitmap or an icon only for a static control; in other classes the
        // same bits have other uses, hence the class test.
        if (item.image != 0 && ClassName(control) == WC_STATICA) {
            if (kind == SS_BITMAP) {
                HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(item.image));
                Send(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
                // The loaded bitmap is handed over to the control, since nothing here keeps its
                // handle. The icon is not handed over, because LoadIconA gives out shared icons
                // that are not to be destroyed.
                StaticOwnsImage(control);
            } else if (kind == SS_ICON) {
                Send(control, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIconA(instance, MAKEINTRESOURCEA(item.image))),
                     0);
            }
        }
    }
    // WM_INITDIALOG names the first control the tab key reaches; TRUE asks for the focus there.
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // The handler may have destroyed the control or the whole dialog, so the handle is looked up
    // again before it gets the focus. A procedure that sets the focus itself returns FALSE to keep
    // it there.
    if (Send(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first != nullptr &&
        Find(first)) {
        SetFocus(first);
    }
    if (!Find(dialog)) {
        return nullptr; // it destroyed itself
    }
    // A modal dialog is left to DialogBoxParamA, which does not show it at all if EndDialog was
    // called during WM_INITDIALOG.
    if ((tmpl.style & WS_VISIBLE) && !modal) {
        ShowWindow(dialog, SW_SHOW);
    }
    return dialog;
}

} // namespace plat::ui

using namespace plat;

// Returns only when the dialog is over, with the value given to EndDialog, or -1 if the dialog
// could not be made.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const ui::DialogTemplate* tmpl = ui::TemplateOf(hInstance, lpTemplateName);
    if (tmpl == nullptr) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return -1;
    }
    // A modal dialog is a pop-up owned by the parent's top-level window, whatever its template
    // says; the owner takes no input while it runs.
    ui::DialogTemplate popup = *tmpl;
    // The change is made to a copy, so the module's template keeps its style for later calls. With
    // WS_CHILD gone the dialog is centred or placed from its owner, never as a child.
    popup.style = (popup.style & ~WS_CHILD) | WS_POPUP;
    const HWND owner = ui::OwnerFor(hWndParent);
    // Remembers whether the owner took input before. One that was already disabled, say by an
    // outer modal dialog, is left alone here and stays disabled on return.
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    HWND dialog =
        ui::CreateDialogFromTemplate(hInstance, popup, owner, lpDialogFunc, dwInitParam, true);
    if (dialog == nullptr) {
        return -1;
    }
    ui::WindowPtr w = ui::Find(dialog);
    // Done only once the dialog exists, so the failure return above has nothing to undo.
    if (disableOwner) {
        EnableWindow(owner, FALSE);
    }
    INT_PTR result = -1;
    // EndDialog may already have been called from WM_INITDIALOG. Then the loop is not entered and
    // the recorded result is returned.
    if (!w->dialog->ended) {
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        result = ui::RunModalLoop(dialog);
    } else {
        result = w->dialog->result;
    }
    // The owner is enabled before the dialog is destroyed so that activation can go back to it; a
    // disabled window would be passed over for another one.
    if (disableOwner) {
        EnableWindow(owner, TRUE);
    }
    // The window may have been destroyed while the loop ran, so it is looked up first.
    if (ui::Find(dialog)) {
        DestroyWindow(dialog);
    }
    return result;
}

// A numeric name is the same value in both character sets, so it can be cast and passed on without
// converting text. String names fail here as they do in TemplateOf.
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!IS_INTRESOURCE(lpTemplateName)) {
        SetLastError(1814);
        return -1;
    }
    return DialogBoxParamA(hInstance, reinterpret_cast<LPCSTR>(lpTemplateName), hWndParent,
                           lpDialogFunc, dwInitParam);
}

// Uses the template and the parent as they are, so a WS_CHILD template makes a child dialog, and
// returns at once. The caller destroys the window.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const ui::DialogTemplate* tmpl = ui::TemplateOf(hInstance, lpTemplateName);
    if (tmpl == nullptr) {
        SetLastError(1814);
        return nullptr;
    }
    return ui::CreateDialogFromTemplate(hInstance, *tmpl, hWndParent, lpDialogFunc, dwInitParam,
                                        false);
}

// Records the end and the result but destroys nothing. DialogBoxParamA destroys a modal dialog
// afterwards; a modeless one is only hidden and remains until the program destroys it. A second
// call replaces the result.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    ui::WindowPtr w = ui::Find(hDlg);
    if (!w || !w->dialog) {
        return FALSE;
    }
    w->dialog->ended = true;
    w->dialog->result = nResult;
    if (!w->dialog->modal) {
        ShowWindow(hDlg, SW_HIDE);
    }
    return TRUE;
}

// The dialog's own procedure is asked first, and the defaults below run only for what it leaves
// unhandled.
LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    ui::WindowPtr w = ui::Find(hDlg);
    if (!w) {
        return 0;
    }
    if (w->dialog && w->dialog->proc != nullptr) {
        // Cleared so that an answer left by an earlier message is not returned for this one. A
        // message that reaches the dialog while its procedure runs clears it too, so a procedure
        // should set DWL_MSGRESULT just before it returns.
        w->dialog->words[DWL_MSGRESULT / 4] = 0;
        const INT_PTR handled = w->dialog->proc(hDlg, Msg, wParam, lParam);
        if (ui::AnswersDirectly(Msg)) {
            return handled;
        }
        // The procedure may have ended the window's life, so the state is tested again before its
        // word is read.
        if (handled) {
            return w->dialog ? w->dialog->words[DWL_MSGRESULT / 4] : 0;
        }
    }
    switch (Msg) {
    case WM_ERASEBKGND: {
        RECTL client{};
        GetClientRect(hDlg, &client);
        ui::FillColor(reinterpret_cast<HDC>(wParam), client, ui::FaceColor());
        return 1;
    }
    case WM_CLOSE: {
        // The title bar's close box is Cancel, unless Cancel is disabled.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // A dialog without a Cancel control still gets the command, with a null handle. It is
        // posted, so WM_CLOSE returns first, and the window stays unless the procedure acts on
        // IDCANCEL.
        if (cancel == nullptr || IsWindowEnabled(cancel)) {
            PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
        }
        return 0;
    }
    case DM_GETDEFID: {
        if (!w->dialog) {
            return 0;
        }
        // An id set with DM_SETDEFID wins. Only when it is 0 does the loop take the first
        // BS_DEFPUSHBUTTON button; after that the id is no longer 0 and later buttons are ignored.
        WORD id = w->dialog->defaultId;
        for (HWND control : ui::Controls(hDlg)) {
            ui::WindowPtr c = ui::Find(control);
            if (id == 0 && c && c->className == WC_BUTTONA &&
                (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                id = static_cast<WORD>(c->id);
            }
        }
        // DC_HASDEFID in the high word marks a real answer: for IDOK, which is 1, the result is
        // 0x534B0001.
        return id != 0 ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    // Only the number is kept; the styles of the buttons do not change. Setting 0 goes back to the
    // search by style.
    case DM_SETDEFID:
        if (w->dialog) {
            w->dialog->defaultId = static_cast<WORD>(wParam);
        }
        return TRUE;
    case WM_COMMAND:
    case WM_NOTIFY:
        return 0;
    default:
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
}

// If several controls share an id, the first in z-order is found.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    for (HWND control : ui::Controls(hDlg)) {
        ui::WindowPtr w = ui::Find(control);
        if (w && w->id == nIDDlgItem) {
            return control;
        }
    }
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    ui::WindowPtr w = ui::Find(hWnd);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// A missing control gives 0, which the caller cannot tell from a control that answers 0.
LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    return control != nullptr ? ui::Send(control, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    return SetWindowTextA(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    return SetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    // The buffer is emptied when the control is missing, so the caller does not read what was
    // there before. GetDlgItemInt depends on this to see no number.
    if (control == nullptr) {
        if (lpString != nullptr && cchMax > 0) {
            lpString[0] = '\0';
        }
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, lpString, cchMax));
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND control = GetDlgItem(hDlg, nIDDlgItem);
    if (control == nullptr) {
        if (lpString != nullptr && cchMax > 0) {
            lpString[0] = u'\0';
        }
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(control, lpString, cchMax));
}

// The same bits are written either way: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
// not. The longest text, "-2147483648", takes 12 characters with its end.
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    char text[16];
    if (bSigned) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
    } else {
        std::snprintf(text, sizeof text, "%u", uValue);
    }
    return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    char text[32] = {};
    GetDlgItemTextA(hDlg, nIDDlgItem, text, sizeof text);
    char* end = nullptr;
    const char* start = text;
    // Spaces are skipped here rather than left to the conversion, so that start[0] below is the
    // sign if there is one.
    while (*start == ' ') {
        ++start;
    }
    const long long value = bSigned ? std::strtoll(start, &end, 10)
                                    : static_cast<long long>(std::strtoull(start, &end, 10));
    // The whole text must be a number in range: "12a" fails because the conversion stops at the
    // letter. The minus sign is refused by name for unsigned values because strtoull accepts it
    // and wraps round. Overflow fails the range test too: strtoull's largest value becomes -1 in
    // the cast, and strtoll's is far above the limit.
    const bool ok = end != start && *end == '\0' && (bSigned || start[0] != '-') &&
                    value >= (bSigned ? -2147483648LL : 0) &&
                    value <= (bSigned ? 2147483647LL : 4294967295LL);
    if (lpTranslated != nullptr) {
        *lpTranslated = ok ? TRUE : FALSE;
    }
    // Failure and a real zero both return 0; only lpTranslated tells them apart.
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND button = GetDlgItem(hDlg, nIDButton);
    if (button == nullptr) {
        return FALSE;
    }
    ui::Send(button, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND button = GetDlgItem(hDlg, nIDButton);
    return button != nullptr ? static_cast<UINT>(ui::Send(button, BM_GETCHECK, 0, 0)) : 0;
}

// The buttons are chosen by the id range, both ends included, and not by WS_GROUP. For 101 to 103
// with 102 to check, 101 and 103 are cleared. An id outside the range clears them all.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (HWND control : ui::Controls(hDlg)) {
        const int id = GetDlgCtrlID(control);
        if (id >= nIDFirstButton && id <= nIDLastButton) {
            ui::Send(control, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    return TRUE;
}

// Converts each edge in place, so {0, 0, 50, 14} becomes {0, 0, 75, 22}. The dialog only has to
// exist, as all dialogs share one font.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (lpRect == nullptr || !ui::Find(hDlg)) {
        return FALSE;
    }
    *lpRect = RECTL{ui::DialogUnitsX(lpRect->left), ui::DialogUnitsY(lpRect->top),
                    ui::DialogUnitsX(lpRect->right), ui::DialogUnitsY(lpRect->bottom)};
    return TRUE;
}

// Goes round the tab order from the control after hCtl; going backwards is the same walk over the
// reversed list. A null or unknown hCtl starts at the first control, or the last when going
// backwards.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> controls = ui::Controls(hDlg);
    if (bPrevious) {
        std::reverse(controls.begin(), controls.end());
    }
    auto start = std::find(controls.begin(), controls.end(), hCtl);
    const std::size_t from = start == controls.end() ? 0 : (start - controls.begin()) + 1;
    // Each control is tried once and hCtl last, so a lone tab stop finds itself: with four
    // controls and hCtl at 2, the order is 3, 0, 1, 2. With no controls the loop does not run and
    // nothing is divided by zero.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND candidate = controls[(from + i) % controls.size()];
        if (ui::IsTabStop(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    const std::vector<HWND> controls = ui::Controls(hDlg);
    auto at = std::find(controls.begin(), controls.end(), hCtl);
    if (at == controls.end()) {
        return nullptr;
    }
    // The group: from the control that starts it up to the one before the next group's start.
    auto first = at;
    // If no control up to here starts a group, the group begins with the dialog's first control.
    while (first != controls.begin() && !ui::StartsGroup(*first)) {
        --first;
    }
    // Begins after hCtl, which may itself carry WS_GROUP and would otherwise end its own group at
    // once.
    auto last = at + 1;
    while (last != controls.end() && !ui::StartsGroup(*last)) {
        ++last;
    }
    const std::vector<HWND> group(first, last);
    const auto index = static_cast<std::size_t>(at - first);
    // Starts at 1 to leave out hCtl itself, which is returned only if no other member can be used.
    // The size is added before subtracting because the index is unsigned: in a group of three,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2.
    for (std::size_t step = 1; step < group.size(); ++step) {
        const std::size_t i = bPrevious ? (index + group.size() - step) % group.size()
                                        : (index + step) % group.size();
        if (IsWindowVisible(group[i]) && IsWindowEnabled(group[i])) {
            return group[i];
        }
    }
    return hCtl;
}

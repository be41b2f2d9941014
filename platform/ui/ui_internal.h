// Internals of the stand-in user interface: the record this layer keeps per window of the window
// manager (class, procedure, style, text, identifier, owner, update region, dialog and control
// state, a top-level window's drawing surface), the window classes, the modal loops and the
// painting that the dialog manager, the controls and the property sheets share.
//
// A window's record is used on the thread that owns the window, as the platform's windows are;
// the table of records has its own lock, never held while a window procedure runs. A record
// lives on (through shared pointers) while a call that found it still runs, so a window that is
// destroyed inside its own procedure does not pull the record from under that call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"

namespace plat::ui {

// A control's own state (each control class derives its record from this).
struct ControlState {
    virtual ~ControlState() = default;
};

// The dialog manager's state of a dialog window.
struct DialogState {
    DLGPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    LONG_PTR words[3] = {}; // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER
    WORD defaultId = 0;     // DM_SETDEFID's
};

struct Window {
    HWND hwnd = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr; // the class's brush (or a system colour index + 1)
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    LONG_PTR id = 0;
    HWND owner = nullptr; // a top-level window's owner
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra; // the class's window bytes
    bool unicode = false;
    HFONT font = nullptr;
    // The update region as one rectangle of client coordinates (empty: nothing to paint), and
    // whether it asks for the background to be erased.
    RECTL invalid{};
    bool erase = false;
    std::unique_ptr<DialogState> dialog;
    std::unique_ptr<ControlState> control;
    HBITMAP surface = nullptr; // a top-level window's drawing surface (an engine bitmap)
    ULONG zOrder = 0;          // top-level windows: higher is nearer the top
    bool destroying = false;   // DestroyWindow is sending its messages
    bool destroyed = false;
};

using WindowPtr = std::shared_ptr<Window>;

// The record of a window this layer made, or nullptr.
WindowPtr Find(HWND hwnd);
// The record when the calling process owns the window.
WindowPtr FindOwn(HWND hwnd);
// The window's children in z-order (creation order).
std::vector<HWND> Children(HWND hwnd);
// The top-level window a window belongs to (itself for a top-level window).
HWND RootOf(HWND hwnd);
// The client rectangle in screen coordinates (the window manager's).
RECTL ScreenRect(HWND hwnd);

template <typename T> T* ControlOf(const WindowPtr& w) {
    return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

// The start of every control's procedure: the window's record and its state of type T, which
// WM_CREATE makes. False when the procedure is done, with its answer in *result: 0 for a window
// this layer does not know and for WM_CREATE, the default procedure's for a window without the
// state.
template <typename T>
bool ControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WindowPtr* w, T** s,
                    LRESULT* result) {
    *result = 0;
    *w = Find(hwnd);
    if (!*w) {
        return false;
    }
    if (message == WM_CREATE) {
        (*w)->control = std::make_unique<T>();
        return false;
    }
    *s = ControlOf<T>(*w);
    if (*s == nullptr) {
        *result = DefWindowProcA(hwnd, message, wParam, lParam);
        return false;
    }
    return true;
}

// ---- classes ------------------------------------------------------------------------------------
struct ClassInfo {
    std::string name;
    WNDPROC proc = nullptr;
    int windowBytes = 0;
    HBRUSH background = nullptr;
    HINSTANCE instance = nullptr;
    ProcessId owner = 0; // 0: built in
};
// Registers a built-in class once (the controls call this at their first use).
void RegisterBuiltInClass(const ClassInfo& info);
void RegisterBuiltInClasses();

// ---- messages -----------------------------------------------------------------------------------
// Sends to a window's procedure (0 for an unknown or destroyed window).
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND from a control to its parent with the notification code.
void NotifyParent(HWND control, WORD code);
// Delivers the calling thread's posted messages and paints what waits; a bound on the rounds
// stops a window that keeps posting to itself.
void PumpMessages();

// ---- painting -----------------------------------------------------------------------------------
// Marks the rectangle (client coordinates, nullptr for the whole area) for painting, and the
// children's parts of it unless the window clips its children.
void Invalidate(HWND hwnd, const RECTL* rect, bool erase);
// Paints the window and its descendants that wait for it, parents first.
void PaintTree(HWND hwnd);
// Paints every top-level window of the calling thread that waits for it.
void PaintAll();
// A new drawing surface of the size (at least 1 x 1), white.
HBITMAP NewSurface(LONG width, LONG height);
void DeleteSurface(HBITMAP surface);

// ---- dialogs ------------------------------------------------------------------------------------
// Makes a dialog window and its controls from a template and sends WM_INITDIALOG. A child dialog
// (WS_CHILD in the template) lies at (x, y) of its parent; a pop-up at (x, y) of its owner, or
// centred on the screen with DS_CENTER or CW_USEDEFAULT. nullptr when a control cannot be made.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent,
                              DLGPROC proc, LPARAM param, bool modal,
                              const POINTL* position = nullptr);
// Dialog units to pixels (the built-in font's base units).
LONG DialogUnitsX(LONG units);
LONG DialogUnitsY(LONG units);
// Runs a modal loop for a dialog window whose state has `modal` set: the next queued script, the
// messages it causes, the close box when the dialog still runs. Answers the dialog's result.
INT_PTR RunModalLoop(HWND dialog);
// The top-level window that owns dialogs made for `parent` (the parent's top-level window).
HWND OwnerFor(HWND parent);
// The screen's rectangle, or a 1024 x 768 screen when no display is enabled.
RECTL DesktopRect();

// ---- the controls' window procedures ------------------------------------------------------------
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterSheetClass();
// A static control deletes the bitmap it was given from its dialog template.
void StaticOwnsImage(HWND control);
// The user's input into the controls (automation.h).
bool UserTypes(HWND control, std::string_view text);
bool UserPicks(HWND combo, int index);
bool UserDrags(HWND trackbar, int position);
bool UserClicksArrow(HWND updown, int delta);

// ---- drawing helpers shared by the controls -----------------------------------------------------
// A rectangle filled with a colour, and the classic 3D edges (raised: light top-left, dark
// bottom-right; sunken the other way), on a context in its own coordinates.
void FillColor(HDC hdc, const RECTL& r, COLORREF color);
void DrawEdge3D(HDC hdc, const RECTL& r, bool raised, bool doubled);
// The control's text in the face's colours: grey with a white shadow when disabled.
void DrawControlText(HDC hdc, const std::string& text, RECTL r, UINT format, bool enabled);
// A downward (or other) arrow as small triangles for drop buttons and up-down controls.
enum class Arrow { Up, Down, Left, Right };
void DrawArrow(HDC hdc, const RECTL& r, Arrow direction, bool enabled);
// The background a control's parent asks for: its system colour.
COLORREF FaceColor();

// ---- text
// -----------------------------------------------------------------------------------------
std::string Narrow(std::u16string_view text);
std::u16string Widen(std::string_view text);

// ---- the parts' own state, dropped with a window or at a reset ----------------------------------
void ForgetWindowMessages(HWND hwnd); // its posted messages and timers
void ResetMessages();
void ResetRecords();
void ResetResources();
void ResetSheets();

// ---- the records for automation.h ---------------------------------------------------------------
ULONG NextZOrder();
void CountAbandonedLoop();
// The property sheet of a sheet window: its pages' tabs and the dialog of one (propsheet.cpp).
bool SheetSelect(HWND sheet, int index);
HWND SheetPageWindow(HWND sheet, int index);
std::vector<std::string> SheetTitles(HWND sheet);

} // namespace plat::ui

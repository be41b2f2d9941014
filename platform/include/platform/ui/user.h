// The window manager's user interface as user-mode modules call it: window classes and window
// procedures, messages (sent, posted, timers), dialogs made from templates with their modal
// loops, the standard controls' messages that dialogs use every day, painting, window geometry,
// enabled and visible state, the system colours, the module's resources (strings, bitmaps,
// icons, images), message boxes in a language and WinHelp. Declared from the interface's
// documented names; only what the system's control panel and capture dialogs use.
//
// Every window here is a window of the window manager (platform/wm/windows.h): a top-level
// window or a child of another, with its owner process and thread. What this layer adds per
// window is its class and procedure, style, text, identifier, enabled and visible state, the
// dialog's state and each control's own state.
//
// Windows have no non-client area here: the window rectangle is the client rectangle. Dialog
// units come from the built-in font, as the platform derives them from a dialog's font: its
// letters average 6 pixels across and its lines are 13 high, so one horizontal unit is 3/2 pixel
// and one vertical unit 13/8 pixel.
//
// Drawing happens in pixels: every top-level window keeps a 32-bit drawing surface that it and
// its children paint into (platform/ui/gdi.h); a test or the demo reads it back through
// platform/ui/automation.h. Messages are delivered on the thread that calls: a modal loop runs
// the scripts a test queued (automation.h) and the messages they cause.
#pragma once

#include "platform/base/ntdef.h"
#include "platform/loader/libloader.h"
#include "platform/ui/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"

#define CALLBACK __attribute__((stdcall))
#define WINAPI __attribute__((stdcall))

struct HMENU__;
using HMENU = HMENU__*;

using WPARAM = ULONG_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using INT_PTR = LONG_PTR;
using UINT_PTR = ULONG_PTR;
using DWORD_PTR = ULONG_PTR;
using ATOM = WORD;
using RECT = RECTL;
using LPRECT = RECTL*;
using POINT = POINTL;
using LPPOINT = POINTL*;
using SIZE = SIZEL;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

constexpr WORD LOWORD(ULONG_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(ULONG_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<ULONG>(low) | static_cast<ULONG>(high) << 16);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<ULONG>(low) | static_cast<ULONG>(high) << 16);
}
constexpr LONG MAKELONG(WORD low, WORD high) {
    return static_cast<LONG>(static_cast<ULONG>(low) | static_cast<ULONG>(high) << 16);
}

// A resource named by its number (MAKEINTRESOURCEA is the loader's, platform/loader/libloader.h).
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPCWSTR>(ULONG_PTR{id});
}
constexpr bool IS_INTRESOURCE(const void* name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

// ---- messages -----------------------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND's command for the title bar's close box.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// Mouse-message key flags.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// ---- window styles ----------------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// Dialog template styles.
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;

// ---- window classes and windows --------------------------------------------------------------
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // a brush, or a system colour index + 1, or none
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
static_assert(sizeof(WNDCLASSA) == 40);

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// The built-in classes: dialogs ("#32770"), BUTTON, STATIC, EDIT, COMBOBOX and the common
// controls of platform/ui/controls.h. A class registered by a module lives until the process
// ends or UnregisterClassA.
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// A child window (WS_CHILD) is placed at (x, y) of its parent's client area and `hMenu` is its
// identifier; any other window is top-level, at (x, y) of the screen (CW_USEDEFAULT centres it),
// and hWndParent is its owner. WM_CREATE may refuse the window (-1): NULL.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
// WM_DESTROY to the window and then to its descendants, WM_NCDESTROY children first; then the
// window manager's window and its children are gone. The calling process's windows only.
BOOL DestroyWindow(HWND hWnd);

LRESULT CALLBACK DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Window words (GetWindowLongA): the style words, the identifier, the procedure, the user data;
// a dialog's DWL_ words; a class's extra words at their byte offsets.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_HWNDPARENT = -8;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWL_DLGPROC = 4;
inline constexpr int DWL_USER = 8;
LONG GetWindowLongA(HWND hWnd, int nIndex);
// Changes the word and answers its previous value; changing GWL_STYLE does not redraw.
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
BOOL IsWindowUnicode(HWND hWnd);

// ---- sending and posting ------------------------------------------------------------------------
// A message sent to a window runs its procedure at once, on the calling thread, and answers what
// the procedure answers; 0 for a window this layer does not know. The W form converts the text
// of the text messages (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, the combo box's string
// messages) between UTF-16 and the ANSI text the procedures see.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A posted message waits in the queue of the thread that owns the window until that thread's
// modal loop (or PeekMessageA) delivers it; FALSE for an unknown window.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINTL pt;
};
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
// The next message posted to the calling thread (any window when hWnd is NULL; filters of 0 take
// every message); TRUE when there was one.
BOOL PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);

// Timers: WM_TIMER (or the TIMERPROC) each time the interval has passed on the user interface's
// clock, which the test or the demo moves (platform/ui/automation.h). A second SetTimer of the
// same window and identifier restarts the timer.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---- hooks --------------------------------------------------------------------------------------
// A WH_CALLWNDPROC hook on one thread sees every message sent to that thread's windows, newest
// hook first, before the window procedure: what SendMessageA sends, and the messages of the
// window manager (WM_MOVE, WM_SIZE, WM_ERASEBKGND, WM_DESTROY, WM_DISPLAYCHANGE; see
// platform/wm/windows.h). On the owning thread the hooks run at once; a message sent from another
// thread waits until the owning thread next looks at its messages (PeekMessageA or a modal loop),
// so a hook always runs on its own thread. A module's hooks go when it leaves the process.
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT(CALLBACK*)(int code, WPARAM wParam, LPARAM lParam);
inline constexpr int WH_CALLWNDPROC = 4;
inline constexpr int HC_ACTION = 0;

// What a WH_CALLWNDPROC hook receives through lParam.
struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};

// A hook on a thread of the calling process (dwThreadId; 0, a global hook, is refused) installed
// by the module hmod. NULL with ERROR_INVALID_PARAMETER for another hook kind or thread.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
// Passes the message to the next hook of the chain being run on this thread; the handle is not
// needed to find it, as on the platform. 0 when there is none.
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

// ---- dialogs ------------------------------------------------------------------------------------
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDHELP = 9;

// Runs the dialog of template lpTemplateName (a resource of hInstance, platform/ui/resources.h)
// modally: the owner (hWndParent's top-level window) is disabled until the dialog ends, the
// dialog gets WM_INITDIALOG with dwInitParam, and the modal loop runs the next queued script.
// Answers what EndDialog was given, or -1 when the template or the dialog cannot be made.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
// A modeless dialog (a child dialog when the template has WS_CHILD).
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends a modal dialog with the result once its current message has been handled; hides a
// modeless one.
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// DM_GETDEFID answers DC_HASDEFID in the high word and the default button in the low word.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and clears the other buttons of the range.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
// Dialog units to pixels (the built-in font's base units).
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
// The next (or previous) control of the dialog that has WS_TABSTOP, or of hCtl's group.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---- window state -------------------------------------------------------------------------------
// WM_ENABLE follows a change; answers whether the window was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Visible when it and every ancestor have WS_VISIBLE.
BOOL IsWindowVisible(HWND hWnd);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int GetWindowTextLengthA(HWND hWnd);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
// A child window's parent; a top-level window's owner; NULL for neither.
HWND GetParent(HWND hWnd);
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// Siblings in z-order (creation order), the first child, the owner.
HWND GetWindow(HWND hWnd, UINT uCmd);
// The first child of hWnd in z-order; with NULL, the top-level window at the top of the z-order
// (the one shown or brought forward last).
HWND GetTopWindow(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
using WNDENUMPROC = BOOL(CALLBACK*)(HWND hwnd, LPARAM lParam);
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);

// ---- geometry -----------------------------------------------------------------------------------
// The window rectangle in screen coordinates (the client rectangle's, windows have no frame).
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
// Maps points from the client coordinates of one window (the screen for NULL) to another's;
// answers the offset as (dy << 16 | dx & 0xFFFF).
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
// Moves and resizes: a child's position is in its parent's client coordinates, a top-level
// window's in the screen's. WM_MOVE and WM_SIZE follow, and a repaint when bRepaint.
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);

// ---- system metrics -----------------------------------------------------------------------------
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXFRAME = 32; // also SM_CXSIZEFRAME
inline constexpr int SM_CYFRAME = 33;
// The primary display's size, and the sizing frame of a window (4 pixels each way, though windows
// are drawn without one); 0 for anything else.
int GetSystemMetrics(int nIndex);

// ---- painting -----------------------------------------------------------------------------------
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
static_assert(sizeof(PAINTSTRUCT) == 64);
// Adds the rectangle (the whole client area for NULL) to the window's update region, and to its
// children's unless the window has WS_CLIPCHILDREN; with bErase the background is erased first.
// Painting happens when the thread's modal loop is idle, at UpdateWindow, or before a window is
// read back (automation.h): the window first, then its children in z-order.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
// Paints the window and its descendants now when they have something to update.
BOOL UpdateWindow(HWND hWnd);
BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// A device context for the update region (clipped to it); WM_ERASEBKGND first when the update
// asked for erasing. EndPaint releases it.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// ---- system colours -----------------------------------------------------------------------------
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int kSystemColors = 25;
// The colours of the classic scheme until SetSysColors changes them (for every process).
COLORREF GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);
BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues);

// ---- resources ----------------------------------------------------------------------------------
// From the module's resource tables (platform/ui/resources.h); the module is named by its
// instance handle (NULL: the system's own resources, where there are any).
// The string's length copied (cchBufferMax - 1 at most, always terminated); 0 for a missing one.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// A new bitmap (the caller deletes it) of the module's bitmap resource; NULL when missing.
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
// The module's icon; shared, the caller does not destroy it.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
// A bitmap resource, or (LR_LOADFROMFILE) a bitmap file of the file store (platform/win32/
// files.h) read as a device-independent bitmap: 1, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed or with bit fields, either row order. A file that is missing, truncated or
// malformed gives NULL. cx and cy of 0 keep the picture's size; others stretch it.
HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);

// ---- message boxes and help ---------------------------------------------------------------------
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD MAKELANGID(WORD primary, WORD sub) {
    return static_cast<WORD>(sub << 10 | primary);
}
inline constexpr WORD LANG_SYSTEM_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
// As MessageBoxA (platform/win32/messagebox.h), in the language given.
int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId);
BOOL MessageBeep(UINT uType);

// What WM_HELP carries (lParam).
struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
static_assert(sizeof(HELPINFO) == 28);
inline constexpr int HELPINFO_WINDOW = 0x0001;

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_FINDER = 0x000B;
inline constexpr UINT HELP_WM_HELP = 0x000C;
// The help viewer is not part of the platform: each request is recorded (automation.h), with the
// help-context map that HELP_WM_HELP and HELP_CONTEXTMENU pass (pairs of control and context up
// to a zero pair), and answered TRUE.
BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

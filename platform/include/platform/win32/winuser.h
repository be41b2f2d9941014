// The window manager's user-mode calls of the stand-in platform: the desktop window, a window's
// owner and client rectangle, and device contexts. A device context names the primary display,
// and through its window (none for the screen's) the window object a display driver keeps for it.
// Declared from the interface's documented names; only what the system uses. Windows themselves
// are made by the window-manager harness (tests and the demo create their processes' windows).
#pragma once

#include "platform/base/ntdef.h"

HWND GetDesktopWindow();
BOOL IsWindow(HWND hWnd);
// The owning thread's id; the owning process's id into *lpdwProcessId. 0 for no such window.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId);
// The client area as {0, 0, width, height}.
BOOL GetClientRect(HWND hWnd, RECTL* lpRect);

// A device context of the calling process for the window's client area, or for the whole screen
// when hWnd is NULL; NULL when the window does not exist. ReleaseDC answers 1 when the context
// was the process's and was made for that window, else 0.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// The window of a device context; NULL for the screen's, for a context of another process and
// for an unknown one.
HWND WindowFromDC(HDC hDC);

// A message box: the stand-in has no screen for one, so the caption and text go to the debug
// output ("caption: text") and the box is recorded (messagebox.h); the answer is the first
// button of its style, IDOK for MB_OK.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr int IDOK = 1;
int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType);

// ---- display settings
// ----------------------------------------------------------------------------
struct DEVMODEA;
inline constexpr DWORD CDS_RESET = 0x40000000;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_FAILED = -1;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;
inline constexpr LONG DISP_CHANGE_BADFLAGS = -4;
// With no mode, sets the primary display's current mode again (flags 0 or CDS_RESET), as GDI
// does through a mode change: a new PDEV, DrvResetPDEV, the old PDEV disabled. A mode of its own
// is not taken here (DISP_CHANGE_BADMODE); DISP_CHANGE_FAILED without an enabled display or when
// the driver refuses.
LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);

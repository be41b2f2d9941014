// The window manager's windows: a handle per window with its owning process and thread, its client
// rectangle in screen coordinates and the pixel format GDI set on it, and the desktop window of
// the primary display. A window's visible region is its client rectangle clipped to the screen
// (windows do not cover each other here). Moving, resizing and destroying a window reach the
// window objects that drivers created for it (EngCreateWnd) with the change notifications GDI
// sends, each under the lock of the window object's device.
//
// The Win32 stand-in (GetDesktopWindow, GetDC, ...) reads these; tests and the demo create and
// move the windows of their simulated processes through this header.
#pragma once

#include "platform/base/ntdef.h"
#include "platform/kernel/system.h"

namespace plat::wm {

class DisplayDevice;

struct WindowInfo {
    HWND hwnd = nullptr;
    ProcessId owner = 0;
    DWORD ownerThread = 0;
    RECTL client{};       // screen coordinates; empty while minimised
    LONG pixelFormat = 0; // set once by SetPixelFormat, 0 before
};

// A stand-in thread id for the calling host thread: assigned at its first call, never 0 and
// never reused.
DWORD CurrentThreadId();

// The primary display: the enabled display device that device contexts name. A device enabled
// while there is none becomes it; it stops being it when disabled.
DisplayDevice* PrimaryDisplay();
void SetPrimaryDisplay(DisplayDevice* device);
// The primary display's screen rectangle ({0, 0, 0, 0} without one).
RECTL ScreenRect();

// The desktop window: owned by the system process, its client area the primary display's screen.
HWND DesktopWindow();

// A window of `owner` (the current process by default) created by the calling thread; nullptr
// when the process does not exist.
HWND CreateWindow(const RECTL& client, ProcessId owner = CurrentProcess());
// Moves or resizes the window (an empty rectangle minimises it) and tells its window objects:
// WOC_RGN_CLIENT to those that asked for WO_RGN_CLIENT, then WOC_CHANGED to all. False for an
// unknown window or the desktop.
bool MoveWindow(HWND hwnd, const RECTL& client);
// Destroys the window: every window object of it gets WOC_DELETE and is gone. False for an
// unknown window or the desktop.
bool DestroyWindow(HWND hwnd);
// Destroys every window of a process (its end).
void DestroyProcessWindows(ProcessId pid);
bool FindWindow(HWND hwnd, WindowInfo* info);
// Records the pixel format GDI set on the window.
bool SetWindowPixelFormat(HWND hwnd, LONG format);

// The window's visible region: its client rectangle clipped to the screen; none when that is
// empty.
bool VisibleRect(HWND hwnd, RECTL* visible);

// Forgets every window (a fresh boot).
void ResetWindows();

} // namespace plat::wm

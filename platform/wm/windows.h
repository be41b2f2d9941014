// The window manager's windows: a handle per window with its owning process and thread, its client
// rectangle in screen coordinates and the pixel format GDI set on it, and the desktop window of
// the primary display. Windows are stacked: a new window, and one brought to the top, covers the
// windows below it. A window's visible region is its client rectangle clipped to the screen, less
// the client rectangles of the windows above it (a window is its client area here: there are no
// frames). Moving, resizing, restacking, minimising, restoring and destroying a window reach the
// window objects that drivers created (EngCreateWnd) with the change notifications GDI sends,
// each under the lock of the window object's device: the window that changed, and every other
// window whose visible region changed with it.
//
// The Win32 stand-in (GetDesktopWindow, GetDC, ...) reads these; tests and the demo create and
// move the windows of their simulated processes through this header.
#pragma once

#include <cstdint>
#include <vector>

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
    bool minimised = false;
    RECTL restored{};         // the client rectangle a restore gives back (while minimised)
    std::uint64_t zOrder = 0; // higher is nearer the top
    HWND parent = nullptr;    // a child window's parent, nullptr for a top-level window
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
// Moves or resizes the window (an empty rectangle leaves nothing of it visible) and tells its
// window objects, and those of every window whose visible region changed: WOC_RGN_CLIENT to those
// that asked for WO_RGN_CLIENT, then WOC_CHANGED to all. Its descendants keep their place in it.
// False for an unknown window or the desktop.
bool MoveWindow(HWND hwnd, const RECTL& client);
// Destroys the window with its descendants: every window object of them gets WOC_DELETE and is
// gone, the user interface forgets what it kept for them, and the windows it covered are told of
// their new regions. False for an unknown window or the desktop.
bool DestroyWindow(HWND hwnd);
// Destroys every window of a process (its end).
void DestroyProcessWindows(ProcessId pid);
bool FindWindow(HWND hwnd, WindowInfo* info);
// Records the pixel format GDI set on the window.
bool SetWindowPixelFormat(HWND hwnd, LONG format);

// The bounds of the window's client rectangle clipped to the screen; false when that is empty.
bool VisibleRect(HWND hwnd, RECTL* visible);

// ---- stacking, minimise and restore, visible regions -------------------------------------------
// The window comes to the top of the stack. False for an unknown window or the desktop.
bool BringWindowToTop(HWND hwnd);
// Minimising keeps the client rectangle for the restore and leaves an empty one at the window's
// corner; restoring gives it back. Each is nothing for a window already in that state; false for
// an unknown window or the desktop.
bool MinimiseWindow(HWND hwnd);
bool RestoreWindow(HWND hwnd);
// The window's visible region as disjoint rectangles in screen coordinates (empty when nothing of
// it shows); false for an unknown window.
bool VisibleRegion(HWND hwnd, std::vector<RECTL>* region);

// Forgets every window (a fresh boot).
void ResetWindows();

// ---- child windows ----------------------------------------------------------------------------
// A child window of `parent`, owned by the parent's process and created by the calling thread;
// `client` in screen coordinates. It moves with its parent and is destroyed with it. nullptr for
// an unknown parent.
HWND CreateChildWindow(HWND parent, const RECTL& client);
// The window's children and their children, parents before children, in creation order.
std::vector<HWND> Descendants(HWND hwnd);
// Every window without a parent but the desktop, in creation order.
std::vector<HWND> TopLevelWindows();

} // namespace plat::wm

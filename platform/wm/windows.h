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
#include <functional>
#include <vector>

#include "platform/base/ntdef.h"
#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/win32/winuser.h"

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
// gone, the user interface forgets what it kept for them, the windows it covered are told of
// their new regions and the desktop it uncovered is painted again (SetDesktopPainter). False for
// an unknown window or the desktop.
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
// corner; restoring gives it back. Either sends the window the messages of its new client size
// (WM_SIZE, WM_ERASEBKGND; see SendWindowChangeMessages). Each is nothing for a window already in
// that state; false for an unknown window or the desktop.
bool MinimiseWindow(HWND hwnd);
bool RestoreWindow(HWND hwnd);
// The window's visible region as disjoint rectangles in screen coordinates (empty when nothing of
// it shows); false for an unknown window.
bool VisibleRegion(HWND hwnd, std::vector<RECTL>* region);

// Forgets every window and the desktop's painter (a fresh boot).
void ResetWindows();

// ---- the desktop's picture ----------------------------------------------------------------------
// What the screen shows where no window covers it is the desktop's. Where a top-level window
// stops covering the screen (it is destroyed, moved or minimised), the window manager has that
// part painted again, as the platform's desktop window paints its background: the painter gets
// the part uncovered, as disjoint rectangles of screen coordinates cut to the screen, less every
// top-level window that still covers it. It runs on the thread that changed the window, outside
// the window manager's lock, and not at all for an empty part. Without a painter (an empty one
// removes it) the screen keeps what it showed.
using DesktopPainter = std::function<void(const std::vector<RECTL>& uncovered)>;
void SetDesktopPainter(DesktopPainter painter);

// ---- child windows and window messages -------------------------------------------------------
// A child window of `parent`, owned by the parent's process and created by the calling thread;
// `client` in screen coordinates. It shows only inside the parent's client rectangle (nothing of
// it while the parent is minimised), stacks with its parent (it covers no other window), moves
// with it and is destroyed with it. nullptr for an unknown parent.
HWND CreateChildWindow(HWND parent, const RECTL& client);
// The window's children and their children, parents before children, in creation order.
std::vector<HWND> Descendants(HWND hwnd);
// Every window without a parent but the desktop, in creation order.
std::vector<HWND> TopLevelWindows();

// The messages the window manager sends a window, to the WH_CALLWNDPROC hooks of the thread that
// owns it (messages.cpp): at once when that is the calling thread, otherwise queued until the
// owning thread next looks at its messages (PeekMessageA, a modal loop). The window procedures of
// the user interface (platform/ui/) hear of moves, sizes and destruction from that layer.
// (wParam and lParam are the message parameters, WPARAM and LPARAM of platform/ui/user.h.)
void SendWindowMessage(HWND hwnd, UINT message, ULONG_PTR wParam, LONG_PTR lParam);
// Runs the messages queued for the calling thread.
void DeliverQueuedMessages();
// What a move or resize sends: WM_MOVE when the client area's origin moved (in the parent's client
// coordinates for a child window), WM_SIZE and WM_ERASEBKGND when its size changed (a minimised
// window is 0 x 0).
void SendWindowChangeMessages(HWND hwnd, const RECTL& before, const RECTL& after);
// WM_DISPLAYCHANGE (bits per pixel, width | height << 16) to every top-level window.
void BroadcastDisplayChange(ULONG bitsPerPixel, ULONG width, ULONG height);
// Removes the hooks a module installed in a process (the module is going away there), and
// every hook of a process (it ends).
void RemoveModuleHooks(ProcessId pid, HINSTANCE module);
void RemoveProcessHooks(ProcessId pid);
void ResetHooks();

} // namespace plat::wm

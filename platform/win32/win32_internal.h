// Internals of the Win32 stand-in shared with the rest of the platform: the user-mode event (a
// kernel event that handles, waits and the support image's client events share), and the
// process-exit and reset hooks of the parts of the user-mode interface that keep per-process
// state (device contexts, virtual memory, module data).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"
#include "platform/ui/gdi.h"
#include "platform/win32/machine.h"

namespace plat::win32 {

// A named or unnamed event: a kernel event in an object that handles, pending requests and the
// object namespace share. A named one lives in "\BaseNamedObjects\".
struct UserEvent final : Object {
    KEVENT event{};
    ObjectKind Kind() const override { return ObjectKind::Event; }
};
std::shared_ptr<UserEvent> NewUserEvent(bool manualReset, bool initialState);

// Per-process state of the other user-mode parts, dropped when the process ends (with the
// process current) and forgotten at a reset.
void GdiProcessExit(ProcessId pid);
void GdiReset();
void VirtualProcessExit(ProcessId pid);
void VirtualReset();
void ModuleDataProcessExit(ProcessId pid);
void ModuleDataReset();
void SwapProcessExit(ProcessId pid);
void SwapReset();

// True when the device context is one of the calling process's (of the screen or of a window that
// still exists).
bool DeviceContextExists(HDC hdc);

// The file store's side of file handles (files.cpp): a name's key, opening (ERROR_SUCCESS, or
// the error), reads and writes at a position, the size and last-write time.
std::string StoreKey(std::string_view name);
DWORD StoreOpen(const std::string& key, bool create);
bool StoreRead(const std::string& key, DWORD position, void* buffer, DWORD bytes, DWORD* read);
bool StoreWrite(const std::string& key, DWORD position, const void* buffer, DWORD bytes);
bool StoreInfo(const std::string& key, DWORD* size, FILETIME* lastWrite);

// SetPixel on a window of the window manager alone (no surface of GDI's): one pixel of the window
// (client coordinates) painted on the screen through the display driver, in the nearest colour
// the display mode has, which is answered; CLR_INVALID outside what shows of the window.
COLORREF PaintScreenPixel(HWND hwnd, int x, int y, COLORREF color);
// The same for a block of width x height pixels at (x, y) of the client area: 0x00RRGGBB pixels,
// row j at top + j x stride (stride in pixels, negative for rows bottom-up), converted to the
// display mode's colours and copied in one block transfer through the display driver, clipped to
// what shows of the window. False when the display cannot take it.
bool PaintScreenBits(HWND hwnd, int x, int y, int width, int height, const DWORD* top, LONG stride);

// A message box, recorded and answered (messagebox.h); `language` is MessageBoxExA's.
int ShowMessageBox(HWND hWnd, const char* text, const char* caption, UINT type, WORD language);

} // namespace plat::win32

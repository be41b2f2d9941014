// Internals of the Win32 stand-in shared with the rest of the platform: the user-mode event (a
// kernel event that handles, waits and the support image's client events share), and the
// process-exit and reset hooks of the parts of the user-mode interface that keep per-process
// state (device contexts, virtual memory, module data).
#pragma once

#include <memory>

#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"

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

// True when the device context is one of the calling process's (of the screen or of a window that
// still exists).
bool DeviceContextExists(HDC hdc);
// A message box, recorded and answered (messagebox.h); `language` is MessageBoxExA's.
int ShowMessageBox(HWND hWnd, const char* text, const char* caption, UINT type, WORD language);

} // namespace plat::win32

// The clipboard of the stand-in user interface: opened by one window (or task) at a time,
// emptied by the one that opened it, and given data by format as global-memory blocks
// (platform/win32/globalmem.h), which it owns from then on. Declared from the interface's
// documented names; only the text format the system uses. What the clipboard holds is what a
// test or the demo reads back (ClipboardText); every call is also recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/user.h"
#include "platform/win32/globalmem.h"

inline constexpr UINT CF_TEXT = 1;

// FALSE (ERROR_ACCESS_DENIED) while it is open for another caller.
BOOL OpenClipboard(HWND hWndNewOwner);
// Only for the caller that opened it; frees the blocks it held.
BOOL EmptyClipboard();
// Only between OpenClipboard and CloseClipboard: the block (a block of the calling process)
// becomes the clipboard's. Answers the block, NULL on failure. CF_TEXT is read up to its first
// zero or the block's end.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
BOOL CloseClipboard();

namespace plat::ui {

// CF_TEXT as the clipboard holds it, std::nullopt when it holds none.
std::optional<std::string> ClipboardText();

struct ClipboardCall {
    std::string call; // "OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard"
    HWND window = nullptr;
    UINT format = 0;
    BOOL result = FALSE;
};
std::vector<ClipboardCall> ClipboardCalls();

} // namespace plat::ui

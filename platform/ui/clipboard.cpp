// The clipboard of the stand-in user interface (clipboard.h). The clipboard copies the text of a
// block it is given and frees the block at once: the block is the clipboard's from then on, and
// nothing of the caller's process is kept beyond the call.
#include "platform/ui/clipboard.h"

#include <cstring>
#include <mutex>

#include "../kernel/system_internal.h"

namespace {

// One clipboard is shared by all simulated processes, with its fields guarded by lock. A missing
// text differs from an empty one. The calls list records refused calls too, each with its outcome.
struct ClipboardState {
    std::mutex lock;
    bool open = false;
    plat::ProcessId opener = 0;
    HWND owner = nullptr;
    std::optional<std::string> text;
    std::vector<plat::ui::ClipboardCall> calls;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

// The lock must already be held by the caller. A clipboard opened by another process does not
// count.
bool OpenedByCaller(const ClipboardState& s) {
    return s.open && s.opener == plat::CurrentProcess();
}

} // namespace

BOOL OpenClipboard(HWND hWndNewOwner) {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    // A second open is refused even for the process that already has it open.
    const BOOL ok = s.open ? FALSE : TRUE;
    if (ok) {
        s.open = true;
        s.opener = plat::CurrentProcess();
        s.owner = hWndNewOwner;
    } else {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    s.calls.push_back({"OpenClipboard", hWndNewOwner, 0, ok});
    return ok;
}

BOOL EmptyClipboard() {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    const BOOL ok = OpenedByCaller(s) ? TRUE : FALSE;
    if (ok) {
        s.text.reset();
    } else {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    s.calls.push_back({"EmptyClipboard", s.owner, 0, ok});
    return ok;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    ClipboardState& s = State();
    std::unique_lock guard(s.lock);
    // A size of zero also turns away a handle that is no valid block. On every refusal the block
    // is not freed and stays with the caller.
    const SIZE_T size = GlobalSize(hMem);
    const BOOL ok = OpenedByCaller(s) && uFormat == CF_TEXT && size != 0 ? TRUE : FALSE;
    s.calls.push_back({"SetClipboardData", s.owner, uFormat, ok});
    if (!ok) {
        SetLastError(OpenedByCaller(s) ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const auto* bytes = static_cast<const char*>(hMem);
    // The length is bounded by the block: 8 bytes holding "abc" and a zero give 3 characters, and
    // 8 bytes without a zero give all 8.
    s.text = std::string(bytes, strnlen(bytes, size));
    // The text is copied by now, so the block can be freed without holding the clipboard's lock.
    guard.unlock();
    GlobalFree(hMem);
    // The handle only signals success here; the memory behind it is already gone.
    return hMem;
}

BOOL CloseClipboard() {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    const BOOL ok = OpenedByCaller(s) ? TRUE : FALSE;
    if (ok) {
        // The owner is kept, so a later refused call is still recorded with the last window that
        // opened the clipboard.
        s.open = false;
        s.opener = 0;
    } else {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    s.calls.push_back({"CloseClipboard", s.owner, 0, ok});
    return ok;
}

namespace plat {
namespace ui {

std::optional<std::string> ClipboardText() {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    return s.text;
}

std::vector<ClipboardCall> ClipboardCalls() {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    return s.calls;
}

} // namespace ui

namespace internal {

// Closes the clipboard whoever has it open, so an open one does not block the next OpenClipboard.
void ResetClipboard() {
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    s.open = false;
    s.opener = 0;
    s.owner = nullptr;
    s.text.reset();
    s.calls.clear();
}

} // namespace internal
} // namespace plat

// SwapBuffers: GDI's road from a device context to the display driver's DrvSwapBuffers with the
// window object of the context's window, under the lock of the primary display's device, with
// the OpenGL runtime's flush of the calling thread's context in front of it, so that everything
// the application drew is in the back buffer before the driver shows it.
#include <map>
#include <mutex>

#include "../ddi/engine.h"
#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "win32_internal.h"

namespace {

using namespace plat;

struct SwapState {
    std::mutex lock;
    std::map<ProcessId, win32::SwapFlushProc> flush; // by process
};

SwapState& State() {
    static SwapState state;
    return state;
}

} // namespace

BOOL SwapBuffers(HDC hdc) {
    const HWND hwnd = WindowFromDC(hdc);
    if (hwnd == nullptr) {
        // The screen's context has no window object; an unknown one names nothing.
        if (!win32::DeviceContextExists(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    win32::SwapFlushProc flush = nullptr;
    {
        SwapState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.flush.find(CurrentProcess());
        flush = found != s.flush.end() ? found->second : nullptr;
    }
    // The flush runs before the device lock is taken: the OpenGL driver's flush sends escapes of
    // its own.
    if (flush != nullptr) {
        flush(hdc);
    }
    wm::DisplayDevice* display = wm::PrimaryDisplay();
    if (display == nullptr || !display->Enabled()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto lock = display->Lock();
    WNDOBJ* pwo = WindowObjectOf(hwnd, display->hdev());
    if (pwo == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT); // no pixel format: nothing to swap
        return FALSE;
    }
    return display->SwapBuffers(pwo);
}

namespace plat::win32 {

void SetSwapFlushProc(SwapFlushProc proc) {
    SwapState& s = State();
    std::lock_guard guard(s.lock);
    if (proc != nullptr) {
        s.flush[CurrentProcess()] = proc;
    } else {
        s.flush.erase(CurrentProcess());
    }
}

void SwapProcessExit(ProcessId pid) {
    SwapState& s = State();
    std::lock_guard guard(s.lock);
    s.flush.erase(pid);
}

void SwapReset() {
    SwapState& s = State();
    std::lock_guard guard(s.lock);
    s.flush.clear();
}

} // namespace plat::win32

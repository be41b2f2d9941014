// SwapBuffers: GDI's road from a device context to the display driver's DrvSwapBuffers with the
// window object of the context's window, under the lock of the primary display's device.
#include "../ddi/engine.h"
#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "win32_internal.h"

BOOL SwapBuffers(HDC hdc) {
    HWND hwnd = WindowFromDC(hdc);
    if (hwnd == nullptr) {
        // The screen's context has no window object; an unknown one names nothing.
        if (!plat::win32::DeviceContextExists(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    plat::wm::DisplayDevice* display = plat::wm::PrimaryDisplay();
    if (display == nullptr || !display->Enabled()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto lock = display->Lock();
    WNDOBJ* pwo = plat::WindowObjectOf(hwnd, display->hdev());
    if (pwo == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    return display->SwapBuffers(pwo);
}

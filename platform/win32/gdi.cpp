// The stand-in's GDI and window calls in user mode: the desktop window and a window's owner and
// client rectangle, and the calls that reach the display driver of the primary display through a
// device context (platform/gdi/ keeps the contexts): ExtEscape (with GDI's kernel
// copies of the caller's buffers and, for OPENGL_CMD, the window object and translation GDI puts
// into the record's header; under Windows 9x that system's display driver), the screen's size,
// a reset of the display mode and the pixel-format calls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../ddi/engine.h"
#include "../gdi/gdi_internal.h"
#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/win32/version.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/win9x/win9x.h"
#include "win32_internal.h"

namespace {

using namespace plat;

// OPENGL_CMD's header: sub-code, flags, window object, translation; the flags ask GDI for the
// objects.
constexpr int kOpenGLCmd = static_cast<int>(OPENGL_CMD);
// Four ULONGs, matching the header array that ExtEscape copies out and back.
constexpr ULONG kOglHeaderBytes = 16;
constexpr ULONG kOglNeedWndObj = 0x1;
constexpr ULONG kOglNeedXlateObj = 0x2;

// The translation GDI hands with OPENGL_CMD: the identity.
XLATEOBJ* TrivialXlate() {
    // Static storage keeps the object's address valid after the call, since that address is
    // written into the record the driver receives. All escapes share the one object.
    static EngXlate xlate = [] {
        EngXlate x;
        InitTrivialXlate(x);
        return x;
    }();
    return &xlate;
}

// The enabled primary display, or nullptr.
wm::DisplayDevice* Display() {
    wm::DisplayDevice* device = wm::PrimaryDisplay();
    // A display that is present but disabled counts as none, so callers have a single null check
    // for both cases.
    return device != nullptr && device->Enabled() ? device : nullptr;
}

// The header's fields are ULONGs, so object pointers are stored there as numbers; null becomes 0.
ULONG Word(const void* p) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p));
}

} // namespace

// ---- windows -----------------------------------------------------------------------------------

HWND GetDesktopWindow() {
    return wm::DesktopWindow();
}

BOOL IsWindow(HWND hWnd) {
    return wm::FindWindow(hWnd, nullptr) ? TRUE : FALSE;
}

// On an unknown window the result is 0 and the caller's process id is left untouched.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId) {
    wm::WindowInfo info;
    if (!wm::FindWindow(hWnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpdwProcessId != nullptr) {
        *lpdwProcessId = info.owner;
    }
    return info.ownerThread;
}

// Gives the client area's size with its origin moved to 0,0: a client area from 100,50 to 740,530
// becomes {0, 0, 640, 480}. Inverted edges give 0 instead of a negative size. A null rectangle
// reports the same error as a bad window.
BOOL GetClientRect(HWND hWnd, RECTL* lpRect) {
    wm::WindowInfo info;
    if (lpRect == nullptr || !wm::FindWindow(hWnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = RECTL{0, 0, std::max<LONG>(info.client.right - info.client.left, 0),
                    std::max<LONG>(info.client.bottom - info.client.top, 0)};
    return TRUE;
}

// ---- escapes
// -------------------------------------------------------------------------------------

int ExtEscape(HDC hdc, int nEscape, int cbInput, const char* lpszInData, int cbOutput,
              char* lpszOutData) {
    gdi::DeviceContext dc;
    // A bad context is refused with -1 before the platform is looked at, so both branches share
    // this check. A missing display gives 0 further down.
    if (!gdi::FindContext(hdc, &dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // This branch hands on the caller's own buffers and skips the copies and the header handling
    // below.
    if (win32::PlatformId() != VER_PLATFORM_WIN32_NT) {
        return win9x::DisplayEscape(nEscape, cbInput, lpszInData, cbOutput, lpszOutData);
    }
    wm::DisplayDevice* display = Display();
    if (display == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // GDI's kernel copies: the driver never sees the caller's buffers. The output copy starts as
    // the caller's buffer, so what the driver leaves alone comes back unchanged.
    const ULONG cjIn = lpszInData != nullptr && cbInput > 0 ? static_cast<ULONG>(cbInput) : 0;
    const ULONG cjOut = lpszOutData != nullptr && cbOutput > 0 ? static_cast<ULONG>(cbOutput) : 0;
    // A null pointer or a size that isn't positive has already become length 0, so it makes an
    // empty copy, and the driver is then given null.
    std::vector<BYTE> in(lpszInData, lpszInData + cjIn);
    std::vector<BYTE> out(lpszOutData, lpszOutData + cjOut);

    // Held to the end of the function, so that looking up the window object and the escape that
    // uses it happen under one hold of the display's lock.
    auto lock = display->Lock();
    // The length test comes first because 16 bytes are read and written back; a shorter record
    // goes to the driver as it came.
    if (nEscape == kOpenGLCmd && cjIn >= kOglHeaderBytes) {
        ULONG header[4];
        std::memcpy(header, in.data(), sizeof header);
        WNDOBJ* pwo = nullptr;
        // A context without a window leaves the object null even when the flag asks for one.
        if ((header[1] & kOglNeedWndObj) && dc.hwnd != nullptr) {
            pwo = WindowObjectOf(dc.hwnd, display->hdev());
        }
        // Both object fields are overwritten whatever the flags say, so values the caller put
        // there don't reach the driver. Flags of 0x1 give a window object and a translation of 0;
        // 0x3 gives both, provided the context has a window.
        header[2] = Word(pwo);
        header[3] = (header[1] & kOglNeedXlateObj) ? Word(TrivialXlate()) : 0;
        std::memcpy(in.data(), header, sizeof header);
    }
    const ULONG result =
        display->Escape(static_cast<ULONG>(nEscape), cjIn, cjIn != 0 ? in.data() : nullptr, cjOut,
                        cjOut != 0 ? out.data() : nullptr);
    // The whole output is copied back whatever the escape returned, so a driver can fill it and
    // still report failure.
    if (cjOut != 0) {
        std::memcpy(lpszOutData, out.data(), cjOut);
    }
    return static_cast<int>(result);
}

// ---- device capabilities and display settings ------------------------------------------------

int GetDeviceCaps(HDC hdc, int index) {
    // The context only has to exist; the values come from the primary display. An index not listed
    // gives 0, the same as a failure, and no last error is set.
    gdi::DeviceContext dc;
    wm::DisplayDevice* display = Display();
    if (!gdi::FindContext(hdc, &dc) || display == nullptr) {
        return 0;
    }
    switch (index) {
    case HORZRES:
        return static_cast<int>(display->gdiInfo().ulHorzRes);
    case VERTRES:
        return static_cast<int>(display->gdiInfo().ulVertRes);
    case BITSPIXEL:
        return static_cast<int>(display->gdiInfo().cBitsPixel);
    case PLANES:
        return static_cast<int>(display->gdiInfo().cPlanes);
    default:
        return 0;
    }
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    // Only a null mode is accepted, which here means setting the current mode again; a caller
    // can't choose another one.
    if (lpDevMode != nullptr) {
        return DISP_CHANGE_BADMODE;
    }
    if (dwFlags != 0 && dwFlags != CDS_RESET) {
        return DISP_CHANGE_BADFLAGS;
    }
    wm::DisplayDevice* display = Display();
    if (display == nullptr) {
        return DISP_CHANGE_FAILED;
    }
    // The request is built from the display's present values, copied into a separate structure
    // before the mode change starts.
    const GDIINFO& info = display->gdiInfo();
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmLogPixels = 96;
    mode.dmPelsWidth = info.ulHorzRes;
    mode.dmPelsHeight = info.ulVertRes;
    // Depth is bits per plane times planes, so 8 bits on 3 planes ask for 24.
    mode.dmBitsPerPel = info.cBitsPixel * info.cPlanes;
    mode.dmDisplayFrequency = info.ulVRefresh;
    // Names the members that carry a request; dmLogPixels is filled in but not listed.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    return display->ChangeMode(mode) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

// ---- pixel formats
// -------------------------------------------------------------------------------

int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    wm::DisplayDevice* display = Display();
    if (display == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // The driver fills a full-sized local descriptor, and no more than nBytes of it reaches the
    // caller, so a short buffer isn't overrun.
    PIXELFORMATDESCRIPTOR copy{};
    const UINT bytes = std::min<UINT>(nBytes, sizeof copy);
    const LONG count = display->DescribePixelFormat(iPixelFormat, ppfd != nullptr ? sizeof copy : 0,
                                                    ppfd != nullptr ? &copy : nullptr);
    // An index outside 1 to count leaves the caller's descriptor unchanged, though the count is
    // still returned.
    if (count > 0 && ppfd != nullptr && iPixelFormat >= 1 && iPixelFormat <= count) {
        std::memcpy(ppfd, &copy, bytes);
    }
    return count;
}

// The window must belong to the calling process. The descriptor argument is ignored; the format
// number alone decides.
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
    gdi::DeviceContext dc;
    wm::WindowInfo window;
    if (!gdi::FindContext(hdc, &dc) || dc.hwnd == nullptr || !wm::FindWindow(dc.hwnd, &window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (window.owner != CurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    wm::DisplayDevice* display = Display();
    if (display == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto lock = display->Lock();
    // A window's format can be set once. Asking for the same number again succeeds without calling
    // the driver, while a different number fails.
    if (window.pixelFormat != 0) {
        if (window.pixelFormat == format) {
            return TRUE;
        }
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Called without a buffer just for the count, which bounds the valid numbers from 1 up.
    const LONG count = display->DescribePixelFormat(format, 0, nullptr);
    if (format < 1 || format > count) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (!display->SetPixelFormat(dc.hwnd, format)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Recorded after the driver has accepted it. If the driver refuses, the window still has
    // format 0 and another attempt is possible.
    wm::SetWindowPixelFormat(dc.hwnd, format);
    return TRUE;
}

// A result of 0 covers a bad context, a context without a window and a window with no format yet;
// no last error tells them apart.
int GetPixelFormat(HDC hdc) {
    gdi::DeviceContext dc;
    wm::WindowInfo window;
    if (!gdi::FindContext(hdc, &dc) || dc.hwnd == nullptr || !wm::FindWindow(dc.hwnd, &window)) {
        return 0;
    }
    return window.pixelFormat;
}

namespace plat::win32 {

// The null argument asks for the lookup alone, without a copy of the context.
bool DeviceContextExists(HDC hdc) {
    return gdi::FindContext(hdc, nullptr);
}

} // namespace plat::win32

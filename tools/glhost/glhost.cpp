// The host of an OpenGL program: see glhost.h.
#include "tools/glhost/glhost.h"

#include <cstring>

#include "display/display.h"
#include "display/drv.h"
#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/opengl/icd.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winreg.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"

namespace glhost {

// Creates the key when it is absent and opens it otherwise, so repeated calls just overwrite the
// value.
bool InstallOpenGLDriver(const char* file) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOpenGLDriversKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // A REG_SZ length counts the terminating zero: "kvxicd.dll" is stored as 11 bytes.
    const bool set = RegSetValueExA(key, "kvxdisp", 0, REG_SZ, reinterpret_cast<const BYTE*>(file),
                                    DWORD(std::strlen(file) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

// Walks the rectangle rather than the screen, so the result has w x h pixels however much of it
// lies outside; an inverted or empty rectangle gives an empty vector.
std::vector<std::uint32_t> ReadScreen(const board::Board& board, const RECTL& rect) {
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint32_t> frame = board.ScanOut(&width, &height);
    const LONG w = rect.right > rect.left ? rect.right - rect.left : 0;
    const LONG h = rect.bottom > rect.top ? rect.bottom - rect.top : 0;
    std::vector<std::uint32_t> pixels(SIZE_T(w) * SIZE_T(h), 0);
    for (LONG y = 0; y < h; ++y) {
        const LONG sy = rect.top + y;
        // The height is cast to LONG to keep the comparison signed: a negative row would otherwise
        // turn into a huge unsigned value. A skipped row keeps its zeros.
        if (sy < 0 || sy >= LONG(height)) {
            continue;
        }
        for (LONG x = 0; x < w; ++x) {
            // With rect.left = -2 and w = 4, x = 0 and 1 stay 0 and x = 2 reads screen column 0.
            const LONG sx = rect.left + x;
            if (sx >= 0 && sx < LONG(width)) {
                pixels[SIZE_T(y) * SIZE_T(w) + SIZE_T(x)] = frame[SIZE_T(sy) * width + SIZE_T(sx)];
            }
        }
    }
    return pixels;
}

// ---- the host -----------------------------------------------------------------------------------

Host::Host(const DisplayConfig& config) : config_(config) {
    plat::ResetSystem();
    // Each host is a fresh boot of the display driver's image too.
    kvxdisp::SupportImageUnload();
    board::BoardConfig boardConfig;
    boardConfig.dmaMode = config.dmaMode;
    board_ = std::make_unique<board::Board>(boardConfig);
    // Counted once the board exists but before the driver is loaded, so whatever the driver and
    // device take from here on shows up in Shutdown's comparison.
    baseline_ = CountResources(board_.get());
    driver_ = std::make_unique<plat::wm::DisplayDriver>(&::DrvEnableDriver);
    device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, board_->Miniport());
    DEVMODEW mode{};
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmLogPixels = 96;
    mode.dmPelsWidth = config.width;
    mode.dmPelsHeight = config.height;
    mode.dmBitsPerPel = config.bitsPerPixel;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // Each step runs only if the one before it succeeded. The registry value must be in place
    // before a program makes its first context, since that is when the runtime looks for the
    // driver.
    booted_ = driver_->Loaded() && device_->Enable(mode) && InstallOpenGLDriver();
}

Host::~Host() {
    Shutdown();
}

// An empty `why` is the success state: each setup step that fails fills it, the program runs only
// while it is empty, and the cleanup below runs either way. Uses the board, so it must come before
// Shutdown.
bool Host::Run(const WindowRequest& request,
               const std::function<void(const ProgramWindow&)>& program, std::string* failure) {
    std::string why;
    const plat::ProcessId pid = plat::CreateProcess();
    {
        // The inner block ends the scope, and with it the thread's stay in the new process, before
        // DestroyProcess is called.
        plat::ProcessScope scope(pid);
        ProgramWindow window;
        window.client =
            RECTL{request.x, request.y, request.x + request.width, request.y + request.height};
        window.hwnd = plat::wm::CreateWindow(window.client);
        window.hdc = window.hwnd != nullptr ? GetDC(window.hwnd) : nullptr;
        if (window.hdc == nullptr) {
            why = "no window";
        } else if (request.pixelFormat != 0 &&
                   !SetPixelFormat(window.hdc, request.pixelFormat, nullptr)) {
            why = "SetPixelFormat(" + std::to_string(request.pixelFormat) + ") failed";
        } else if (request.makeContext) {
            window.context = wglCreateContext(window.hdc);
            if (window.context == nullptr) {
                why = "wglCreateContext failed, last error " + std::to_string(GetLastError());
            } else if (!wglMakeCurrent(window.hdc, window.context)) {
                why = "wglMakeCurrent failed, last error " + std::to_string(GetLastError());
            }
        }
        if (why.empty()) {
            program(window);
        }
        // Also reached when wglMakeCurrent failed, as the context exists by then. Contexts the
        // program made itself are not deleted here.
        if (window.context != nullptr) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(window.context);
        }
        if (window.hdc != nullptr) {
            ReleaseDC(window.hwnd, window.hdc);
        }
        if (window.hwnd != nullptr) {
            plat::wm::DestroyWindow(window.hwnd);
        }
    }
    plat::DestroyProcess(pid);
    // Ending the process can itself leave work for the board, so the board is drained after it.
    board_->RunUntilIdle();
    if (failure != nullptr) {
        *failure = why;
    }
    return why.empty();
}

std::vector<std::uint32_t> Host::ReadWindow(const ProgramWindow& window) {
    // Drawing still queued would be missing from the scan-out, so the queue is drained first.
    board_->RunUntilIdle();
    return ReadScreen(*board_, window.client);
}

std::string Host::Shutdown() {
    // The destructor calls this too; after an explicit call it finds the flag set and does not
    // touch the pointers already reset. A repeated call returns an empty string, whatever the
    // first one reported.
    if (shutDown_) {
        return {};
    }
    shutDown_ = true;
    if (device_->Enabled()) {
        device_->Disable();
    }
    // Counted after the display is disabled, so that what it releases is not reported, and while
    // the board still exists, because its memory is part of the count.
    const std::string leaks = DescribeLeaks(baseline_, CountResources(board_.get()));
    // The device was built from the driver and the board's miniport, so it is destroyed first and
    // the board last.
    device_.reset();
    driver_.reset();
    board_.reset();
    kvxdisp::SupportImageUnload();
    return leaks;
}

} // namespace glhost

// Windows 9x's direct port access and its display driver's escape hook (win9x.h).
#include "platform/win9x/win9x.h"

#include <mutex>
#include <string>

#include "../kernel/system_internal.h"
#include "platform/hal/hal.h"
#include "platform/win32/version.h"

namespace {

// Passes user-mode port reads and writes on to the port routines unless the platform is Windows
// NT, and passes display escapes to an installed handler. The handler is the one piece of shared
// state and sits behind a lock.
struct Win9xState {
    std::mutex lock;
    plat::win9x::DisplayEscapeHandler display;
};

Win9xState& State() {
    static Win9xState state;
    return state;
}

// Only Windows 9x lets user-mode code reach the ports.
bool PortAccessAllowed(unsigned short port) {
    if (plat::win32::PlatformId() != VER_PLATFORM_WIN32_NT) {
        return true;
    }
    // The violation is reported here; if that returns, a read yields 0xFF and a write is dropped.
    plat::ReportViolation("user-mode access to port " + std::to_string(port) +
                          " under Windows NT (a privileged instruction)");
    return false;
}

PUCHAR PortAddress(unsigned short port) {
    return reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(port));
}

} // namespace

int _inp(unsigned short port) {
    return PortAccessAllowed(port) ? READ_PORT_UCHAR(PortAddress(port)) : 0xFF;
}

int _outp(unsigned short port, int databyte) {
    if (PortAccessAllowed(port)) {
        // Only the low byte goes out: 0x1FF writes 0xFF, yet the caller gets 0x1FF back.
        WRITE_PORT_UCHAR(PortAddress(port), static_cast<UCHAR>(databyte));
    }
    return databyte;
}

namespace plat {
namespace win9x {

void SetDisplayDriver(DisplayEscapeHandler handler) {
    Win9xState& s = State();
    std::lock_guard guard(s.lock);
    s.display = std::move(handler);
}

int DisplayEscape(int escape, int inBytes, const void* in, int outBytes, void* out) {
    // The handler is copied so that it runs without the lock and may itself call SetDisplayDriver.
    // With no handler installed the answer is 0.
    DisplayEscapeHandler handler;
    {
        Win9xState& s = State();
        std::lock_guard guard(s.lock);
        handler = s.display;
    }
    return handler ? handler(escape, inBytes, in, outBytes, out) : 0;
}

} // namespace win9x

namespace internal {

void ResetWin9x() {
    win9x::SetDisplayDriver(nullptr);
}

} // namespace internal
} // namespace plat

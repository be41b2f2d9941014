// Windows 9x on the stand-in platform: what the deliverables that keep a Windows 9x branch reach
// there besides the Win32 calls. The system runs as Windows 9x only while a test switches the
// reported platform (platform/win32/version.h); the board's Windows 9x drivers, which lie outside
// the system, are recording stand-ins of the board (board/win9x_drivers.h).
//
// - Direct port access from user mode (_inp, _outp, the C runtime's names), which Windows 9x
//   allows: through the HAL's port accessors to the board. Under Windows NT a user-mode port
//   access is a privileged instruction: it is reported as a rule violation.
// - The display driver of Windows 9x: ExtEscape on a display device context goes to the handler
//   installed here (the board's stand-in) while the platform is Windows 9x; without a handler an
//   escape answers 0, as a driver that does not know it.
#pragma once

#include <functional>

#include "platform/base/ntdef.h"

int _inp(unsigned short port);
int _outp(unsigned short port, int databyte);

namespace plat::win9x {

// An escape of the Windows 9x display driver: its result as ExtEscape returns it.
using DisplayEscapeHandler =
    std::function<int(int escape, int inBytes, const void* in, int outBytes, void* out)>;
void SetDisplayDriver(DisplayEscapeHandler handler); // an empty handler removes it
int DisplayEscape(int escape, int inBytes, const void* in, int outBytes, void* out);

} // namespace plat::win9x

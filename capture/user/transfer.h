// How kvxcap32 sends a synchronous device-control request: the caller's records are copied into
// a transfer area of the process's own memory (the system's device control takes only buffers
// the calling process owns), and the reply is copied back from there.
#pragma once

#include "platform/win32/win32.h"

namespace kvxcap32 {

// The largest input plus output one request carries.
inline constexpr DWORD kTransferBytes = 4096;

// DeviceIoControl without an OVERLAPPED record: TRUE or FALSE with the last error. On success the
// bytes the driver returned (at most outBytes) are copied to `out`; the rest of `out`, and all of
// it on failure, stays as it was. `returned` may be null.
BOOL DeviceControl(HANDLE device, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD* returned);

} // namespace kvxcap32

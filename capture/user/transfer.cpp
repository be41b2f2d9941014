// Synchronous device control through a transfer area (transfer.h).
#include "transfer.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/globalmem.h"

namespace kvxcap32 {

// Lays the input and the reply space back to back in one zeroed block, runs the request on that
// block and copies back only what the driver returned, so DeviceIoControl never sees the caller's
// own buffers.
BOOL DeviceControl(HANDLE device, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD* returned) {
    DWORD got = 0;
    if (returned != nullptr) {
        *returned = 0;
    }
    // Compared by subtraction because inBytes + outBytes could wrap past 2^32 and pass.
    if (inBytes > kTransferBytes || outBytes > kTransferBytes - inBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* area = static_cast<BYTE*>(GlobalAlloc(GPTR, kTransferBytes));
    if (area == nullptr) {
        return FALSE;
    }
    BYTE* input = inBytes != 0 ? area : nullptr;
    BYTE* output = outBytes != 0 ? area + inBytes : nullptr;
    if (input != nullptr) {
        std::memcpy(input, in, inBytes);
    }
    const BOOL ok = DeviceIoControl(device, code, input, inBytes, output, outBytes, &got, nullptr);
    // Saved before GlobalFree, which may change the last error the caller is to read.
    const DWORD error = GetLastError();
    if (ok && output != nullptr) {
        std::memcpy(out, output, std::min(got, outBytes));
    }
    GlobalFree(area);
    if (returned != nullptr) {
        *returned = got;
    }
    SetLastError(error);
    return ok;
}

} // namespace kvxcap32

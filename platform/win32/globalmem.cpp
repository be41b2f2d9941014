// Global memory (globalmem.h) over the simulated process's virtual memory: each block is a
// page-granular allocation of the current process, released by its base.
#include "platform/win32/globalmem.h"

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if ((uFlags & ~GMEM_ZEROINIT) != GMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = plat::ProcessVirtualAlloc(dwBytes != 0 ? dwBytes : 1);
    SetLastError(block != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr || !plat::ProcessVirtualFree(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

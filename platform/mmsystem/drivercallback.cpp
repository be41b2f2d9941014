// DriverCallback of the multimedia system stand-in (mmsystem.h).
#include "platform/mmsystem/mmsystem.h"

// Delivers one driver notification as the type bits of dwFlags select: a call on this thread, or
// SetEvent, which drops message and parameters. A zero callback or other type gives FALSE.
BOOL DriverCallback(DWORD_PTR dwCallback, DWORD dwFlags, HDRVR hDevice, DWORD dwMsg,
                    DWORD_PTR dwUser, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
    if (dwCallback == 0) {
        return FALSE;
    }
    switch (dwFlags & DCB_TYPEMASK) {
    case DCB_FUNCTION:
        reinterpret_cast<LPDRVCALLBACK>(dwCallback)(hDevice, dwMsg, dwUser, dwParam1, dwParam2);
        return TRUE;
    case DCB_EVENT:
        return SetEvent(reinterpret_cast<HANDLE>(dwCallback));
    default:
        return FALSE;
    }
}

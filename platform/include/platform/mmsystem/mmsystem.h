// The multimedia system's services that an installable driver calls: the notification of a
// client through the callback it registered (DriverCallback), with the callback kinds and the
// generic driver messages. Declared from the interface's documented names; only what the system
// uses.
#pragma once

#include "platform/win32/win32.h"

using DWORD_PTR = ULONG_PTR;

struct HDRVR__;
using HDRVR = HDRVR__*;

// The callback kind in the low bits of DriverCallback's flags.
inline constexpr DWORD DCB_NULL = 0x0000;
inline constexpr DWORD DCB_WINDOW = 0x0001;
inline constexpr DWORD DCB_TASK = 0x0002;
inline constexpr DWORD DCB_FUNCTION = 0x0003;
inline constexpr DWORD DCB_EVENT = 0x0005;
inline constexpr DWORD DCB_TYPEMASK = 0x0007;
inline constexpr DWORD DCB_NOSWITCH = 0x0008;

// The generic messages a driver sends its client.
inline constexpr UINT MM_DRVM_OPEN = 0x3D0;
inline constexpr UINT MM_DRVM_CLOSE = 0x3D1;
inline constexpr UINT MM_DRVM_DATA = 0x3D2;
inline constexpr UINT MM_DRVM_ERROR = 0x3D3;

// A client's callback function (DCB_FUNCTION).
using LPDRVCALLBACK = void (*)(HDRVR hdrvr, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                               DWORD_PTR dw2);

// Notifies the client: DCB_FUNCTION calls dwCallback as an LPDRVCALLBACK on the calling thread
// with (hDevice, dwMsg, dwUser, dwParam1, dwParam2); DCB_EVENT sets the event handle dwCallback.
// TRUE when the client was notified; FALSE for DCB_NULL, a null callback, and the window and task
// kinds, which have no message queues to post to here.
BOOL DriverCallback(DWORD_PTR dwCallback, DWORD dwFlags, HDRVR hDevice, DWORD dwMsg,
                    DWORD_PTR dwUser, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

// A stream position, as a driver reports it: milliseconds only here.
inline constexpr UINT TIME_MS = 0x0001;
struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
        BYTE smpte[8];
    } u;
};
using LPMMTIME = MMTIME*;
static_assert(sizeof(MMTIME) == 12);

// Flags of a capture buffer's header (the video capture interface's VIDEOHDR).
inline constexpr DWORD VHDR_DONE = 0x00000001;
inline constexpr DWORD VHDR_PREPARED = 0x00000002;
inline constexpr DWORD VHDR_INQUEUE = 0x00000004;
inline constexpr DWORD VHDR_KEYFRAME = 0x00000008;

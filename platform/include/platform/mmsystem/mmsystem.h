// The multimedia system's installable-driver interface: the driver manager that loads a driver
// module and sends its DriverProc the DRV_* messages (OpenDriver, SendDriverMessage, CloseDriver),
// the default driver procedure a driver hands what it does not answer (DefDriverProc), and the
// notification of a client through the callback it registered (DriverCallback), with the
// callback kinds and the generic driver messages. Declared from the interface's documented names;
// only what the system uses.
#pragma once

#include <vector>

#include "platform/win32/win32.h"

using DWORD_PTR = ULONG_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

struct HDRVR__;
using HDRVR = HDRVR__*;

// ---- installable drivers -----------------------------------------------------------------------
inline constexpr UINT DRV_LOAD = 0x0001;
inline constexpr UINT DRV_ENABLE = 0x0002;
inline constexpr UINT DRV_OPEN = 0x0003;
inline constexpr UINT DRV_CLOSE = 0x0004;
inline constexpr UINT DRV_DISABLE = 0x0005;
inline constexpr UINT DRV_FREE = 0x0006;
inline constexpr UINT DRV_CONFIGURE = 0x0007;
inline constexpr UINT DRV_QUERYCONFIGURE = 0x0008;
inline constexpr UINT DRV_INSTALL = 0x0009;
inline constexpr UINT DRV_REMOVE = 0x000A;
inline constexpr UINT DRV_RESERVED = 0x0800;
inline constexpr UINT DRV_USER = 0x4000;

// DefDriverProc's answer to DRV_INSTALL and DRV_REMOVE.
inline constexpr LRESULT DRVCNF_CANCEL = 0x0000;
inline constexpr LRESULT DRVCNF_OK = 0x0001;
inline constexpr LRESULT DRVCNF_RESTART = 0x0002;

// A driver module's one entry, exported as "DriverProc".
using DRIVERPROC = LRESULT(__attribute__((stdcall)) *)(DWORD_PTR dwDriverId, HDRVR hDriver,
                                                       UINT uMsg, LPARAM lParam1, LPARAM lParam2);

// Opens an instance of the driver module `szDriverName` (its file name, as the system directory
// holds it) in the calling process. The module's first open in the process loads it and sends
// DRV_LOAD, then DRV_ENABLE; a DRV_LOAD answered 0 unloads it again. Every open then sends
// DRV_OPEN with `szSectionName` as the first parameter and `lParam2` as the second, and keeps the
// answer as the instance's driver identifier: 0 refuses the open (and a module left without an
// instance is disabled, freed and unloaded). Null with the last error set on failure.
HDRVR OpenDriver(LPCWSTR szDriverName, LPCWSTR szSectionName, LPARAM lParam2);
// DriverProc(identifier, handle, message, lParam1, lParam2) of the instance; 0 for a handle the
// calling process did not open.
LRESULT SendDriverMessage(HDRVR hDriver, UINT message, LPARAM lParam1, LPARAM lParam2);
// Sends DRV_CLOSE and ends the instance whatever the driver answers; the module's last instance
// in the process sends DRV_DISABLE and DRV_FREE and unloads it. The answer is DRV_CLOSE's (0 for
// an unknown handle).
LRESULT CloseDriver(HDRVR hDriver, LPARAM lParam1, LPARAM lParam2);
// The default answers: 1 to DRV_LOAD, DRV_FREE, DRV_ENABLE and DRV_DISABLE, DRVCNF_RESTART to
// DRV_INSTALL and DRV_REMOVE, 0 to anything else (DRV_QUERYCONFIGURE: no configuration).
LRESULT DefDriverProc(DWORD_PTR dwDriverIdentifier, HDRVR hdrvr, UINT uMsg, LPARAM lParam1,
                      LPARAM lParam2);

namespace plat::mmsystem {

// The calls a driver made to DefDriverProc since the last ClearDefDriverProcCalls() or system
// reset, for tests that check what a driver passed on.
struct DefDriverProcCall {
    DWORD_PTR driverId;
    HDRVR driver;
    UINT message;
    LPARAM lParam1;
    LPARAM lParam2;
};
std::vector<DefDriverProcCall> DefDriverProcCalls();
void ClearDefDriverProcCalls();
// The instances the calling process has open (leak checks).
ULONG OpenDriverCount();

} // namespace plat::mmsystem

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

// kvxcap32's client of the capture kernel driver kvxcap: the capture-device record, the device's
// opening and closing, one synchronous wrapper per control code the user half sends, the driver's
// registry values through the profile-access record, and the stream operations that hand their
// work to the stream's worker thread (worker.cpp). The control codes and records are kvxcap's
// (kvx/capture.h); VIDEOHDR is the published capture buffer header.
//
// The wrappers answer TRUE or FALSE (the Win32 error is not kept) and change nothing in the
// caller's records when the device refuses, except VC_Frame, which marks its header done only
// on success. The device handle is opened for overlapped I/O: the worker's buffer, wait-error
// and system-buffer requests go out overlapped on it, the wrappers' requests without an
// OVERLAPPED record (kvxcap completes them before it returns).
#pragma once

#include <cstddef>

#include "kvx/capture.h"
#include "platform/mmsystem/mmsystem.h"
#include "services.h"

namespace kvxcap32 {

using VIDEOHDR = kvx::VIDEOHDR;
using LPVIDEOHDR = VIDEOHDR*;

// The four words of a channel's stream callback (owned by the channel record).
struct VC_StreamCallback {
    DWORD_PTR dwCallback;
    DWORD dwFlags; // its high word is DriverCallback's flags
    HDRVR hDriver;
    DWORD_PTR dwInstance;
};
static_assert(sizeof(VC_StreamCallback) == 16);

// Commands of the stream worker.
inline constexpr DWORD kStreamAddBuffer = 0;
inline constexpr DWORD kStreamGetError = 1;
inline constexpr DWORD kStreamReset = 2;
inline constexpr DWORD kStreamEnd = 3;
inline constexpr DWORD kStreamStart = 4;
inline constexpr DWORD kStreamStop = 5;
inline constexpr DWORD kStreamNone = 6;

// One open capture device, zero-filled from global memory. Words 1-9 are the client's, the rest
// the worker's. The three events and the copy of the command event lie together: they are the
// worker's wait list.
struct VC_UserDevice {
    HANDLE hDevice;                 // 1
    VC_StreamCallback* pCallback;   // 2
    DWORD dwThreadId;               // 3
    HANDLE hThread;                 // 4: null while no worker runs
    DWORD dwCommand;                // 5
    DWORD_PTR dwArgument;           // 6: microseconds per frame at start-up; a header to add
    DWORD dwResult;                 // 7
    HANDLE hCommandEvent;           // 8: auto-reset
    HANDLE hReplyEvent;             // 9: auto-reset
    HANDLE hSlotEvent[2];           // 10, 11: manual-reset
    HANDLE hWaitErrorEvent;         // 12: manual-reset
    HANDLE hWaitCommandEvent;       // 13: the command event again, the wait list's fourth entry
    LPVIDEOHDR pInFlight[2];        // 14, 15
    DWORD dwInFlight;               // 16
    DWORD bWaitErrorOutstanding;    // 17
    DWORD bStopped;                 // 18
    DWORD bSystemBufferMode;        // 19
    DWORD bSystemBufferOutstanding; // 20
    DWORD dwSkipAnswer;             // 21
    DWORD dwSkipTotal;              // 22
    OVERLAPPED ovSlot[2];           // 23-27, 28-32 (slot 0's also for the system buffer)
    OVERLAPPED ovWaitError;         // 33-37
    LPVIDEOHDR pQueueHead;          // 38
    LPVIDEOHDR pQueueTail;          // 39
    // The order the slots' requests went out in, so that a reset returns them in that order.
    DWORD dwSlotSequence[2];
    DWORD dwNextSequence;
};
static_assert(offsetof(VC_UserDevice, hSlotEvent) == 9 * 4);
static_assert(offsetof(VC_UserDevice, ovSlot) == 22 * 4);
static_assert(offsetof(VC_UserDevice, pQueueHead) == 37 * 4);

// ---- profile access ---------------------------------------------------------------------------
// The driver's parameters: HKLM "SYSTEM\CurrentControlSet\Services\<name>\Parameters"; the
// user's settings: HKCU "Software\Microsoft\Multimedia\Video Capture\<name>".

// A REG_DWORD under the driver's parameters (created when missing); TRUE on success.
BOOL VC_WriteProfile(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD value);
// The REG_SZ value into `buffer` (zero-filled first, `bytes` long); TRUE only for a REG_SZ read
// that fits.
BOOL VC_ReadProfileString(VC_ProfileAccess* profile, LPCWSTR valueName, LPWSTR buffer, DWORD bytes);
// The user's REG_DWORD, or `defaultValue` when the key or value is missing or of another type.
DWORD VC_ReadProfileUser(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD defaultValue);
BOOL VC_WriteProfileUser(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD value);

// ---- the device ---------------------------------------------------------------------------------

// With a service name only index 0 opens, the device the service's "DeviceName" names; without
// one, "VidCap<index>". Null when the name is missing, empty or too long for the path, the
// device does not open (another process has it: kvxcap admits one open) or memory or events are
// short; nothing stays open then.
VC_UserDevice* VC_OpenDevice(LPCWSTR serviceName, DWORD index);
// Ends the stream worker when one runs, closes the device and the events and frees the record.
// Not on the worker thread. A null device is ignored.
void VC_CloseDevice(VC_UserDevice* device);

BOOL VC_ConfigFormat(VC_UserDevice* device, const kvx::VC_FormatConfig* record);
BOOL VC_ConfigSource(VC_UserDevice* device, const kvx::VC_SourceConfig* record);
BOOL VC_ConfigDisplay(VC_UserDevice* device, const kvx::VC_DisplayConfig* record);
// FALSE without a request for a count of 0.
BOOL VC_SetOverlayRect(VC_UserDevice* device, const kvx::VC_OverlayRects* rectangles);
BOOL VC_SetOverlayOffset(VC_UserDevice* device, const kvx::VC_OverlayRect* rectangle);
BOOL VC_Capture(VC_UserDevice* device, DWORD on);
BOOL VC_Frame(VC_UserDevice* device, LPVIDEOHDR header);
// FALSE while no worker runs; else milliseconds as TIME_MS.
BOOL VC_GetStreamPos(VC_UserDevice* device, LPMMTIME time);
BOOL VC_CreateVideoPort(VC_UserDevice* device, const kvx::VC_VideoPortConfig* record);
BOOL VC_UpdateVideoPort(VC_UserDevice* device, const kvx::VC_VideoPortUpdate* record);
BOOL VC_BusMasterSetup(VC_UserDevice* device, DWORD bufferA, DWORD bufferB, DWORD pitch,
                       DWORD surface1, DWORD surface2);
// The capture path's bus type: 0 AGP, 1 the bus-interface path.
BOOL VC_GetBusType(VC_UserDevice* device, DWORD* busType);
// Both packet buffers 0: the driver keeps the pair it has.
BOOL VC_UpdateBusMaster(VC_UserDevice* device, DWORD surface1, DWORD surface2, DWORD pitch);

// ---- the stream (worker.cpp) -----------------------------------------------------------------
// Each operation but VC_StreamInit answers 0 while no worker runs. Called on the worker thread
// (from a client callback) an operation runs in place; else it is posted to the worker, which
// answers through the reply event.

// Starts the worker, which initialises the device's stream; TRUE when it runs.
BOOL VC_StreamInit(VC_UserDevice* device, VC_StreamCallback* callback, DWORD microSecPerFrame);
DWORD VC_StreamAddBuffer(VC_UserDevice* device, LPVIDEOHDR header); // 1
DWORD VC_GetStreamError(VC_UserDevice* device);                     // the skips since the last call
DWORD VC_StreamReset(VC_UserDevice* device); // the device call's TRUE or FALSE
DWORD VC_StreamStart(VC_UserDevice* device);
DWORD VC_StreamStop(VC_UserDevice* device);
// Ends the worker; TRUE when one was ended (never on the worker thread).
BOOL VC_StreamFini(VC_UserDevice* device);

// The worker thread's routine; its argument is the device record.
DWORD VC_ThreadInit(LPVOID device);

} // namespace kvxcap32

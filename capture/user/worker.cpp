// The streaming worker (device.h): one thread per capture stream owns every overlapped request of
// the stream on the capture device. It keeps up to two buffer requests in flight, one wait-error
// request outstanding to learn of skipped frames, falls back to capturing through kvxcap's frame
// buffer when the device refuses the application's buffers, and tells the client of every event
// through DriverCallback. Application threads post one command at a time through the command
// and reply events; the end command is answered by the thread's end.
//
// Headers waiting to be sent are a FIFO linked through each header's dwReserved[0].
#include <array>
#include <cstdint>
#include <cstring>

#include "device.h"
#include "platform/win32/threads.h"

namespace kvxcap32 {

namespace {

constexpr DWORD kHeaderBytes = sizeof(VIDEOHDR);
constexpr DWORD kFilledFlags = VHDR_DONE | VHDR_KEYFRAME;

// ---- the header queue --------------------------------------------------------------------------

LPVIDEOHDR Next(const VIDEOHDR* header) {
    return reinterpret_cast<LPVIDEOHDR>(static_cast<ULONG_PTR>(header->dwReserved[0]));
}

void SetNext(LPVIDEOHDR header, LPVIDEOHDR next) {
    header->dwReserved[0] = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(next));
}

void VC_AddTail(VC_UserDevice* d, LPVIDEOHDR header) {
    SetNext(header, nullptr);
    if (d->pQueueTail != nullptr) {
        SetNext(d->pQueueTail, header);
    } else {
        d->pQueueHead = header;
    }
    d->pQueueTail = header;
}

LPVIDEOHDR VC_RemoveHead(VC_UserDevice* d) {
    LPVIDEOHDR header = d->pQueueHead;
    if (header != nullptr) {
        d->pQueueHead = Next(header);
        if (d->pQueueHead == nullptr) {
            d->pQueueTail = nullptr;
        }
    }
    return header;
}

void VC_ReplaceHead(VC_UserDevice* d, LPVIDEOHDR header) {
    if (d->pQueueHead == nullptr) {
        VC_AddTail(d, header);
        return;
    }
    SetNext(header, d->pQueueHead);
    d->pQueueHead = header;
}

// ---- the device
// ----------------------------------------------------------------------------------

void VC_Callback(VC_UserDevice* d, UINT message, DWORD_PTR parameter) {
    const VC_StreamCallback* cb = d->pCallback;
    if (cb != nullptr) {
        DriverCallback(cb->dwCallback, cb->dwFlags >> 16, cb->hDriver, message, cb->dwInstance,
                       parameter, 0);
    }
}

// A request without buffers, waited for.
BOOL Control(VC_UserDevice* d, DWORD code) {
    DWORD bytes = 0;
    return DeviceIoControl(d->hDevice, code, nullptr, 0, nullptr, 0, &bytes, nullptr);
}

// Sends an overlapped request on `overlapped` with `event`: 1 completed at once, 0 pending, -1
// refused. A refused request's event is reset, since the system may have signalled it.
int SendOverlapped(VC_UserDevice* d, DWORD code, LPVOID in, DWORD inBytes, LPVOID out,
                   DWORD outBytes, OVERLAPPED* overlapped, HANDLE event) {
    std::memset(overlapped, 0, sizeof *overlapped);
    overlapped->hEvent = event;
    DWORD bytes = 0;
    if (DeviceIoControl(d->hDevice, code, in, inBytes, out, outBytes, &bytes, overlapped)) {
        return 1;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        return 0;
    }
    ResetEvent(event);
    return -1;
}

void VC_SkipCount(VC_UserDevice* d, DWORD skipped) {
    d->dwSkipTotal += skipped;
    if (skipped != 0) {
        VC_Callback(d, MM_DRVM_ERROR, d->dwSkipTotal);
    }
}

void VC_SendWaitError(VC_UserDevice* d) {
    if (d->bWaitErrorOutstanding || d->bStopped) {
        return;
    }
    d->dwSkipAnswer = 0;
    const int sent = SendOverlapped(d, kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, &d->dwSkipAnswer,
                                    sizeof d->dwSkipAnswer, &d->ovWaitError, d->hWaitErrorEvent);
    if (sent > 0) {
        ResetEvent(d->hWaitErrorEvent);
        VC_SkipCount(d, d->dwSkipAnswer);
    } else if (sent == 0) {
        d->bWaitErrorOutstanding = 1;
    }
}

void VC_CompleteWaitError(VC_UserDevice* d) {
    d->bWaitErrorOutstanding = 0;
    DWORD bytes = 0;
    if (GetOverlappedResult(d->hDevice, &d->ovWaitError, &bytes, FALSE)) {
        ResetEvent(d->hWaitErrorEvent);
        VC_SkipCount(d, d->dwSkipAnswer);
    } else if (GetLastError() == ERROR_IO_INCOMPLETE) {
        d->bWaitErrorOutstanding = 1;
    } else {
        // A failed request (cancelled, say) is done with: its event must not wake the worker
        // again, or a stopped stream, which sends no new request, would spin on it.
        ResetEvent(d->hWaitErrorEvent);
    }
}

void VC_TrySendBuffer(VC_UserDevice* d);
void VC_ProcessPartials(VC_UserDevice* d);

void VC_InitCapToSysBuf(VC_UserDevice* d) {
    if (d->bStopped || d->bSystemBufferOutstanding) {
        return;
    }
    const int sent = SendOverlapped(d, kvx::IOCTL_VC_CAP_TO_SYSBUF, nullptr, 0, nullptr, 0,
                                    &d->ovSlot[0], d->hSlotEvent[0]);
    if (sent > 0) {
        ResetEvent(d->hSlotEvent[0]);
        VC_ProcessPartials(d);
    } else if (sent == 0) {
        d->bSystemBufferOutstanding = 1;
    }
}

// A whole frame is in the kernel's buffer: the queue's first header gets it.
void VC_ProcessPartials(VC_UserDevice* d) {
    ResetEvent(d->hSlotEvent[0]);
    d->bSystemBufferOutstanding = 0;
    if (LPVIDEOHDR header = VC_RemoveHead(d)) {
        header->dwReserved[0] = 0;                      // from the frame's start
        header->dwReserved[1] = header->dwBufferLength; // as much as the buffer holds
        DWORD bytes = 0;
        if (DeviceIoControl(d->hDevice, kvx::IOCTL_VC_PARTIAL_CAPTURE, header, kHeaderBytes, header,
                            kHeaderBytes, &bytes, nullptr)) {
            header->dwFlags |= kFilledFlags;
            Control(d, kvx::IOCTL_VC_FREE_PARTIAL);
            VC_Callback(d, MM_DRVM_DATA, reinterpret_cast<DWORD_PTR>(header));
        } else {
            // The header has left the queue but holds no frame: it is the next one served.
            VC_ReplaceHead(d, header);
        }
    }
    Control(d, kvx::IOCTL_VC_FREE_PARTIAL); // a second release counts as done
    VC_InitCapToSysBuf(d);
}

// The slot's request completed: its header goes back to the client, filled, unless the stream
// is stopped (a reset or the end return in-flight headers themselves).
void VC_ProcessBuffer(VC_UserDevice* d, int slot) {
    ResetEvent(d->hSlotEvent[slot]);
    const LPVIDEOHDR header = d->pInFlight[slot];
    d->pInFlight[slot] = nullptr;
    --d->dwInFlight;
    if (!d->bStopped) {
        header->dwFlags |= kFilledFlags;
        VC_Callback(d, MM_DRVM_DATA, reinterpret_cast<DWORD_PTR>(header));
    }
    VC_TrySendBuffer(d);
}

void VC_TrySendBuffer(VC_UserDevice* d) {
    if (d->bStopped) {
        return;
    }
    if (d->bSystemBufferMode) {
        if (d->dwInFlight == 0 && !d->bSystemBufferOutstanding) {
            VC_InitCapToSysBuf(d);
        }
        return;
    }
    if (d->dwInFlight >= 2) {
        return;
    }
    const int slot = d->pInFlight[0] == nullptr ? 0 : 1;
    const LPVIDEOHDR header = VC_RemoveHead(d);
    if (header == nullptr) {
        return;
    }
    ++d->dwInFlight;
    d->pInFlight[slot] = header;
    d->dwSlotSequence[slot] = d->dwNextSequence++;
    const int sent = SendOverlapped(d, kvx::IOCTL_VC_ADD_BUFFER, header, kHeaderBytes, header,
                                    kHeaderBytes, &d->ovSlot[slot], d->hSlotEvent[slot]);
    if (sent > 0) {
        ResetEvent(d->hSlotEvent[slot]);
        VC_ProcessBuffer(d, slot);
    } else if (sent < 0) {
        // The device takes no buffers of the client's: frames come through its own buffer from
        // now on, and this header is the first served.
        d->bSystemBufferMode = 1;
        d->pInFlight[slot] = nullptr;
        --d->dwInFlight;
        VC_ReplaceHead(d, header);
        d->bSystemBufferOutstanding = 0;
        if (d->dwInFlight == 0) {
            VC_InitCapToSysBuf(d);
        }
    }
}

// The two slots, the one whose request went out first in front (the sequence numbers compared
// so that their wrap past 2^32 keeps the order).
std::array<int, 2> SendOrder(const VC_UserDevice* d) {
    const auto laterFirst =
        static_cast<std::int32_t>(d->dwSlotSequence[1] - d->dwSlotSequence[0]) < 0;
    return laterFirst ? std::array<int, 2>{1, 0} : std::array<int, 2>{0, 1};
}

// Returns the headers of the requests in flight, in the order they went out, as done: a reset
// or the end has (or, cancelled, will have) completed their requests, and the client must get
// its buffers back.
void ReturnInFlight(VC_UserDevice* d) {
    for (int slot : SendOrder(d)) {
        const LPVIDEOHDR header = d->pInFlight[slot];
        if (header == nullptr) {
            continue;
        }
        DWORD bytes = 0;
        if (!GetOverlappedResult(d->hDevice, &d->ovSlot[slot], &bytes, FALSE) &&
            GetLastError() == ERROR_IO_INCOMPLETE) {
            CancelIo(d->hDevice);
            GetOverlappedResult(d->hDevice, &d->ovSlot[slot], &bytes, TRUE);
        }
        ResetEvent(d->hSlotEvent[slot]);
        d->pInFlight[slot] = nullptr;
        --d->dwInFlight;
        header->dwFlags |= VHDR_DONE;
        VC_Callback(d, MM_DRVM_DATA, reinterpret_cast<DWORD_PTR>(header));
    }
}

void ReturnQueue(VC_UserDevice* d) {
    while (LPVIDEOHDR header = VC_RemoveHead(d)) {
        header->dwFlags |= VHDR_DONE;
        VC_Callback(d, MM_DRVM_DATA, reinterpret_cast<DWORD_PTR>(header));
    }
}

// Runs one command; true when the worker must end.
bool VC_ProcessFunction(VC_UserDevice* d, DWORD code, DWORD_PTR argument, DWORD* result) {
    switch (code) {
    case kStreamAddBuffer:
        VC_AddTail(d, reinterpret_cast<LPVIDEOHDR>(argument));
        VC_TrySendBuffer(d);
        *result = 1;
        return false;
    case kStreamGetError:
        // The stopped flag stays as it is: a stopped stream sends nothing.
        *result = d->dwSkipTotal;
        d->dwSkipTotal = 0;
        return false;
    case kStreamReset:
        d->bStopped = 1;
        *result = Control(d, kvx::IOCTL_VC_STREAM_RESET);
        ReturnInFlight(d);
        ReturnQueue(d);
        return false;
    case kStreamEnd:
        d->bStopped = 1;
        Control(d, kvx::IOCTL_VC_STREAM_RESET);
        ReturnInFlight(d);
        Control(d, kvx::IOCTL_VC_STREAM_FINI);
        ReturnQueue(d);
        return true;
    case kStreamStart:
        d->bStopped = 0;
        VC_TrySendBuffer(d);
        VC_TrySendBuffer(d);
        *result = Control(d, kvx::IOCTL_VC_STREAM_START);
        return false;
    case kStreamStop:
        d->bStopped = 1;
        *result = Control(d, kvx::IOCTL_VC_STREAM_STOP);
        return false;
    default:
        return false;
    }
}

DWORD PostCommand(VC_UserDevice* d, DWORD code, DWORD_PTR argument = 0) {
    if (d == nullptr || d->hThread == nullptr) {
        return 0;
    }
    if (GetCurrentThreadId() == d->dwThreadId) {
        DWORD result = 0;
        VC_ProcessFunction(d, code, argument, &result);
        return result;
    }
    d->dwCommand = code;
    d->dwArgument = argument;
    SetEvent(d->hCommandEvent);
    WaitForSingleObject(d->hReplyEvent, INFINITE);
    return d->dwResult;
}

void EndThread(VC_UserDevice* d) {
    WaitForSingleObject(d->hThread, INFINITE);
    CloseHandle(d->hThread);
    d->hThread = nullptr;
}

} // namespace

DWORD VC_ThreadInit(LPVOID device) {
    auto* d = static_cast<VC_UserDevice*>(device);
    for (HANDLE& event : d->hSlotEvent) {
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    d->pInFlight[0] = d->pInFlight[1] = nullptr;
    d->dwInFlight = 0;
    d->hWaitErrorEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->hWaitCommandEvent = d->hCommandEvent;
    d->dwSkipTotal = 0;
    d->bSystemBufferMode = 0;
    const bool events = d->hSlotEvent[0] && d->hSlotEvent[1] && d->hWaitErrorEvent;
    DWORD bytes = 0;
    const bool running =
        events && DeviceIoControl(d->hDevice, kvx::IOCTL_VC_STREAM_INIT, &d->dwArgument,
                                  sizeof(DWORD), nullptr, 0, &bytes, nullptr);
    d->dwResult = running ? 1 : 0;
    if (running) {
        d->bWaitErrorOutstanding = 0;
        d->bStopped = 1;
    }
    VC_Callback(d, MM_DRVM_OPEN, 0);
    SetEvent(d->hReplyEvent);
    while (running) {
        if (!d->bWaitErrorOutstanding) {
            VC_SendWaitError(d);
        }
        // The slot events in the order their requests went out: when both requests have
        // completed, the wait names the earlier one, and frames reach the client in order.
        const std::array<int, 2> order = SendOrder(d);
        const HANDLE events[4] = {d->hSlotEvent[order[0]], d->hSlotEvent[order[1]],
                                  d->hWaitErrorEvent, d->hWaitCommandEvent};
        const DWORD which = WaitForMultipleObjects(4, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 2) {
            VC_CompleteWaitError(d);
        } else if (which == WAIT_OBJECT_0 + 3) {
            const bool end = VC_ProcessFunction(d, d->dwCommand, d->dwArgument, &d->dwResult);
            d->dwCommand = kStreamNone;
            if (end) {
                break;
            }
            SetEvent(d->hReplyEvent);
        } else if (which == WAIT_OBJECT_0 || which == WAIT_OBJECT_0 + 1) {
            const int slot = order[which - WAIT_OBJECT_0];
            if (d->bSystemBufferMode && d->bSystemBufferOutstanding) {
                VC_ProcessPartials(d);
            } else {
                VC_ProcessBuffer(d, slot);
            }
        } else {
            break; // the wait list is broken: nothing can wake the worker any more
        }
    }
    VC_Callback(d, MM_DRVM_CLOSE, 0);
    for (HANDLE& event : d->hSlotEvent) {
        if (event != nullptr) {
            CloseHandle(event);
            event = nullptr;
        }
    }
    if (d->hWaitErrorEvent != nullptr) {
        CloseHandle(d->hWaitErrorEvent);
        d->hWaitErrorEvent = nullptr;
    }
    return 0;
}

BOOL VC_StreamInit(VC_UserDevice* device, VC_StreamCallback* callback, DWORD microSecPerFrame) {
    // One worker per stream: a second would share the slots and the queue with the first.
    if (device == nullptr || device->hThread != nullptr) {
        return FALSE;
    }
    device->pCallback = callback;
    device->dwArgument = microSecPerFrame;
    device->hThread = CreateThread(nullptr, 0, VC_ThreadInit, device, 0, &device->dwThreadId);
    if (device->hThread == nullptr) {
        return FALSE;
    }
    WaitForSingleObject(device->hReplyEvent, INFINITE);
    if (device->dwResult == 1) {
        return TRUE;
    }
    EndThread(device);
    return FALSE;
}

DWORD VC_StreamAddBuffer(VC_UserDevice* device, LPVIDEOHDR header) {
    return PostCommand(device, kStreamAddBuffer, reinterpret_cast<DWORD_PTR>(header));
}

DWORD VC_GetStreamError(VC_UserDevice* device) {
    return PostCommand(device, kStreamGetError);
}

DWORD VC_StreamReset(VC_UserDevice* device) {
    return PostCommand(device, kStreamReset);
}

DWORD VC_StreamStart(VC_UserDevice* device) {
    return PostCommand(device, kStreamStart);
}

DWORD VC_StreamStop(VC_UserDevice* device) {
    return PostCommand(device, kStreamStop);
}

BOOL VC_StreamFini(VC_UserDevice* device) {
    if (device == nullptr || device->hThread == nullptr ||
        GetCurrentThreadId() == device->dwThreadId) {
        return FALSE;
    }
    device->dwCommand = kStreamEnd;
    SetEvent(device->hCommandEvent);
    EndThread(device);
    return TRUE;
}

} // namespace kvxcap32

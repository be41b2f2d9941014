// The capture interrupt: the interrupt routine, and the hardware layer's routines that enable,
// disable and acknowledge the capture interrupt, count it and decide when a frame is due.
//
// The chip's interrupt registers are 16 bits wide: enable (0x3030) and mask (0x3034) are shared
// with the display driver, which changes bit 8 in them; this driver changes bit 1, the capture
// interrupt, and acknowledges it by writing 2 to the status register (0x3032). Both drivers
// read-modify-write the shared registers under the register semaphore. The interrupt routine
// cannot wait for it, so this driver reads and writes only the low byte of each register: it
// holds bit 1 and none of the display driver's bits, and a change made there never writes back a
// stale bit 8.
#include "kvx/registers.h"
#include "kvxcap.h"
#include "vc_framework.h"

namespace kvxcap {

namespace {

// HW_TestInterrupts waits up to this many times this long for an interrupt to be counted.
constexpr int kTestTries = 10;
constexpr ULONG kTestDelayMs = 40;
// Field-flags bits 4 and 5: bit 4 follows the field seen at the first interrupt, bit 5 keeps the
// bit 4 of before; the first interrupt counted is the one at which they differ.
constexpr ULONG kFieldFlagCurrent = 0x10;
constexpr ULONG kFieldFlagPrevious = 0x20;

// The capture bit lies in the low byte of each interrupt register.
constexpr UCHAR kCaptureBit = static_cast<UCHAR>(kvx::kInterruptCapture);
static_assert(kvx::kInterruptCapture < 0x100 && kvx::kInterruptBatchPending >= 0x100);

USHORT Reg16(VC_DeviceExtension* e, ULONG offset) {
    return vc::VC_InW(e, static_cast<USHORT>(offset));
}

void SetReg16(VC_DeviceExtension* e, ULONG offset, USHORT value) {
    vc::VC_OutW(e, static_cast<USHORT>(offset), value);
}

// Sets or clears the capture bit of a shared interrupt register: a read-modify-write of its low
// byte, under the register semaphore where the caller may wait for it.
void ChangeCaptureBit(VC_DeviceExtension* e, ULONG offset, bool set) {
    VC_RegisterSemaphore guard(e);
    const UCHAR low = vc::VC_In(e, static_cast<USHORT>(offset));
    vc::VC_Out(e, static_cast<USHORT>(offset),
               static_cast<UCHAR>(set ? low | kCaptureBit : low & ~kCaptureBit));
}

} // namespace

BOOLEAN VC_InterruptService(PKINTERRUPT, PVOID ServiceContext) {
    auto* e = static_cast<VC_DeviceExtension*>(ServiceContext);
    if (!e->Callbacks.InterruptAcknowledge(e)) {
        return FALSE;
    }
    if (!e->DeferredCallQueued) {
        e->DeferredCallQueued = TRUE;
        KeInsertQueueDpc(&e->DeviceObject->Dpc, nullptr, e);
    }
    return TRUE;
}

BOOLEAN HW_Init(VC_DeviceExtension*) {
    return TRUE;
}

void HW_EnableInts(VC_DeviceExtension* e, ULONG) {
    ChangeCaptureBit(e, kvx::kRegInterruptEnable, true);
    ChangeCaptureBit(e, kvx::kRegInterruptMask, false);
}

void HW_DisableInts(VC_DeviceExtension* e, ULONG) {
    ChangeCaptureBit(e, kvx::kRegInterruptEnable, false);
    ChangeCaptureBit(e, kvx::kRegInterruptMask, true);
}

void HW_ReEnableInts(VC_DeviceExtension* e, ULONG) {
    SetReg16(e, kvx::kRegInterruptStatus, kvx::kInterruptCapture);
}

BOOLEAN HW_TestInterrupts(VC_DeviceExtension* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    hw->InterruptCount = 0;
    hw->Streaming = 0;
    HW_EnableInts(e, 0);
    for (int i = 0; i < kTestTries && hw->InterruptCount == 0; ++i) {
        vc::VC_Delay(kTestDelayMs);
    }
    HW_DisableInts(e, 0);
    return TRUE;
}

// In the interrupt routine: acknowledges the chip and says whether a frame is due.
BOOLEAN HW_InterruptAcknowledge(VC_DeviceExtension* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if ((Reg16(e, kvx::kRegInterruptStatus) & kvx::kInterruptCapture) == 0) {
        return FALSE; // not this device's interrupt
    }
    if (hw->InterruptCount == 0) {
        // Start counting on a field boundary: MR05 bit 1 tells the field.
        const UCHAR savedIndex = vc::VC_In(e, kvx::kRegMrIndex);
        hw->FieldFlags =
            (hw->FieldFlags & ~kFieldFlagPrevious) | ((hw->FieldFlags & kFieldFlagCurrent) << 1);
        vc::VC_Out(e, kvx::kRegMrIndex, kvx::kMrVideoStatus);
        if (vc::VC_In(e, kvx::kRegMrData) & kvx::kMrFieldIndication) {
            hw->FieldFlags &= ~kFieldFlagCurrent;
        } else {
            hw->FieldFlags |= kFieldFlagCurrent;
        }
        vc::VC_Out(e, kvx::kRegMrIndex, savedIndex);
        if (((hw->FieldFlags & kFieldFlagCurrent) << 1) == (hw->FieldFlags & kFieldFlagPrevious)) {
            // Not counted, but acknowledged: the line is level-sensitive, and an interrupt left
            // pending would come back at once until the next field.
            HW_ReEnableInts(e, 0);
            return FALSE;
        }
    }
    ++hw->InterruptCount;
    HW_ReEnableInts(e, 0);
    if (hw->Streaming == 0) {
        HW_DisableInts(e, 0);
        return FALSE;
    }
    hw->StreamTime = static_cast<ULONG>(ULONGLONG{hw->FieldTime} * hw->InterruptCount / 1000);
    if (hw->NextFrameTime > hw->StreamTime || hw->Busy != 0) {
        return FALSE;
    }
    ++hw->FrameCount;
    hw->NextFrameTime = static_cast<ULONG>(ULONGLONG{hw->FrameInterval} * hw->FrameCount / 1000);
    return TRUE;
}

} // namespace kvxcap

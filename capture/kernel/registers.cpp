// What kvxcap shares with the display driver at the register level: the MiniportSharedBlock
// (mapped from the address the display driver writes into register 0x3028), the register
// semaphore the block names, and the chip's MR and XR registers behind their index/data pairs in
// the register window.
//
// Every index/data pair and every read-modify-write of a shared register runs under the register
// semaphore when the block is mapped and the caller may wait for it. The interrupt routine cannot
// (it runs far above the IRQL at which a thread may wait): its MR05 read saves and restores the
// MR index instead, and its writes to the interrupt registers touch only the byte that holds the
// capture bit (interrupt.cpp).
#include "kvx/registers.h"
#include "kvxcap.h"
#include "vc_framework.h"

namespace kvxcap {

namespace {

constexpr ULONG kSharedBlockBytes = sizeof(kvx::MiniportSharedBlock);
// A verified read repeats while another agent moved the index in between, at most this often.
constexpr int kVerifiedReadTries = 10;

PERESOURCE SemaphoreOf(VC_DeviceExtension* e) {
    if (e->SharedBlock == nullptr) {
        return nullptr;
    }
    auto* semaphore =
        reinterpret_cast<PERESOURCE>(static_cast<ULONG_PTR>(e->SharedBlock->hRegisterSemaphore));
    return MmIsAddressValid(semaphore) ? semaphore : nullptr;
}

// Index, data, then the index read back: when another agent selected a register in between,
// again. The last value read stands after the last try.
UCHAR VerifiedRead(VC_DeviceExtension* e, USHORT indexOffset, UCHAR index) {
    VC_RegisterSemaphore guard(e);
    UCHAR value = 0;
    for (int i = 0; i < kVerifiedReadTries; ++i) {
        vc::VC_Out(e, indexOffset, index);
        value = vc::VC_In(e, static_cast<USHORT>(indexOffset + 1));
        if (vc::VC_In(e, indexOffset) == index) {
            break;
        }
    }
    return value;
}

// One 16-bit write: the index in the low byte, the data in the high byte.
void WriteIndexed(VC_DeviceExtension* e, USHORT indexOffset, UCHAR index, UCHAR value) {
    VC_RegisterSemaphore guard(e);
    vc::VC_OutW(e, indexOffset, static_cast<USHORT>(index | value << 8));
}

} // namespace

BOOLEAN VC_MapSharedBlock(VC_DeviceExtension* e) {
    if (e->SharedBlock != nullptr) {
        return TRUE;
    }
    PHYSICAL_ADDRESS block;
    block.QuadPart = vc::VC_InDW(e, static_cast<USHORT>(kvx::kRegSharedBlock));
    if (block.QuadPart == 0) {
        return FALSE; // no display driver has set a mode yet
    }
    e->SharedBlock =
        static_cast<kvx::MiniportSharedBlock*>(MmMapIoSpace(block, kSharedBlockBytes, MmNonCached));
    return e->SharedBlock != nullptr ? TRUE : FALSE;
}

VC_RegisterSemaphore::VC_RegisterSemaphore(VC_DeviceExtension* e) : held_(nullptr) {
    if (KeGetCurrentIrql() > APC_LEVEL) {
        return;
    }
    held_ = SemaphoreOf(e);
    if (held_ != nullptr) {
        KeEnterCriticalRegion();
        ExAcquireResourceExclusiveLite(held_, TRUE);
    }
}

VC_RegisterSemaphore::~VC_RegisterSemaphore() {
    if (held_ != nullptr) {
        ExReleaseResourceForThreadLite(held_, ExGetCurrentResourceThread());
        KeLeaveCriticalRegion();
    }
}

UCHAR VC_ReadMR(VC_DeviceExtension* e, UCHAR index) {
    return VerifiedRead(e, static_cast<USHORT>(kvx::kRegMrIndex), index);
}

void VC_WriteMR(VC_DeviceExtension* e, UCHAR index, UCHAR value) {
    WriteIndexed(e, static_cast<USHORT>(kvx::kRegMrIndex), index, value);
}

UCHAR VC_ReadXR(VC_DeviceExtension* e, UCHAR index) {
    return VerifiedRead(e, static_cast<USHORT>(kvx::kRegXrIndex), index);
}

void VC_WriteXR(VC_DeviceExtension* e, UCHAR index, UCHAR value) {
    WriteIndexed(e, static_cast<USHORT>(kvx::kRegXrIndex), index, value);
}

} // namespace kvxcap

// Index/data port access to the chip's extended and CRTC register files, under the register
// semaphore of the shared block.
#include "DAV9.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

RegisterSemaphoreLock::RegisterSemaphoreLock(PDEV* ppdev)
    : hsem_(reinterpret_cast<HSEMAPHORE>(
          static_cast<ULONG_PTR>(ppdev->pShared->hRegisterSemaphore))) {
    if (hsem_)
        EngAcquireSemaphore(hsem_);
}

RegisterSemaphoreLock::~RegisterSemaphoreLock() {
    if (hsem_)
        EngReleaseSemaphore(hsem_);
}

static PUCHAR Port(ULONG port) {
    return reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(port));
}

UCHAR ReadExtReg(PDEV* ppdev, UCHAR index) {
    WRITE_PORT_UCHAR(Port(ppdev->ioExtIndex), index);
    return READ_PORT_UCHAR(Port(ppdev->ioExtIndex + 1));
}

void WriteExtReg(PDEV* ppdev, UCHAR index, UCHAR value) {
    WRITE_PORT_UCHAR(Port(ppdev->ioExtIndex), index);
    WRITE_PORT_UCHAR(Port(ppdev->ioExtIndex + 1), value);
}

UCHAR ReadCrtcReg(PDEV* ppdev, UCHAR index) {
    WRITE_PORT_UCHAR(Port(ppdev->ioCrtcIndex), index);
    return READ_PORT_UCHAR(Port(ppdev->ioCrtcIndex + 1));
}

void WriteCrtcReg(PDEV* ppdev, UCHAR index, UCHAR value) {
    WRITE_PORT_UCHAR(Port(ppdev->ioCrtcIndex), index);
    WRITE_PORT_UCHAR(Port(ppdev->ioCrtcIndex + 1), value);
}

void WaitEngineIdle(PDEV* ppdev) {
    RegisterSemaphoreLock lock(ppdev);
    WRITE_PORT_UCHAR(Port(ppdev->ioExtIndex), kvx::kExtEngineStatus);
    while (READ_PORT_UCHAR(Port(ppdev->ioExtIndex + 1)) & kvx::kExtEngineBusy)
        PlatformPause();
}

} // namespace kvxdisp

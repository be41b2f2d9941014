// Port access, and index/data port access to the chip's register files under the register
// semaphore of the shared block.
#include "DAV9.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

// Takes the semaphore whose handle the shared block holds; a zero handle makes both this and the
// destructor do nothing, so acquire and release stay paired.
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

// The HAL port calls take pointers, so the port number is carried as a pointer value and not
// dereferenced here.
template <typename T> static T* Port(ULONG port) {
    return reinterpret_cast<T*>(static_cast<ULONG_PTR>(port));
}

UCHAR ReadPort(ULONG port) {
    return READ_PORT_UCHAR(Port<UCHAR>(port));
}

USHORT ReadPortWord(ULONG port) {
    return READ_PORT_USHORT(Port<USHORT>(port));
}

ULONG ReadPortDword(ULONG port) {
    return READ_PORT_ULONG(Port<ULONG>(port));
}

void WritePort(ULONG port, UCHAR value) {
    WRITE_PORT_UCHAR(Port<UCHAR>(port), value);
}

void WritePortWord(ULONG port, USHORT value) {
    WRITE_PORT_USHORT(Port<USHORT>(port), value);
}

void WritePortDword(ULONG port, ULONG value) {
    WRITE_PORT_ULONG(Port<ULONG>(port), value);
}

// The data port follows the index port. The two accesses are not atomic and no lock is taken here,
// so a caller sharing the register file holds RegisterSemaphoreLock across the call.
UCHAR ReadIndexed(ULONG indexPort, UCHAR index) {
    WritePort(indexPort, index);
    return ReadPort(indexPort + 1);
}

void WriteIndexed(ULONG indexPort, UCHAR index, UCHAR value) {
    WritePort(indexPort, index);
    WritePort(indexPort + 1, value);
}

UCHAR ReadExtReg(PDEV* ppdev, UCHAR index) {
    return ReadIndexed(ppdev->ioExtIndex, index);
}

void WriteExtReg(PDEV* ppdev, UCHAR index, UCHAR value) {
    WriteIndexed(ppdev->ioExtIndex, index, value);
}

UCHAR ReadCrtcReg(PDEV* ppdev, UCHAR index) {
    return ReadIndexed(ppdev->ioCrtcIndex, index);
}

void WriteCrtcReg(PDEV* ppdev, UCHAR index, UCHAR value) {
    WriteIndexed(ppdev->ioCrtcIndex, index, value);
}

// The status index is selected once and only the data port is polled, so the lock is held until
// the busy bits clear: another index write would redirect the reads.
void WaitEngineIdle(PDEV* ppdev) {
    RegisterSemaphoreLock lock(ppdev);
    WritePort(ppdev->ioExtIndex, kvx::kExtEngineStatus);
    while (ReadPort(ppdev->ioExtIndex + 1) & kvx::kExtEngineBusy)
        PlatformPause();
}

} // namespace kvxdisp

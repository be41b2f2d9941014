// kvxi2c, the I2C bus driver: its device extension, per-file context and routines. The device
// "\Device\kvxi2c" (linked as "\DosDevices\KVXI2C") gives user-mode clients the board's I2C bus
// and the chip's indexed XR and MR registers through five control codes (include/kvx/i2c.h).
//
// Modules: device.cpp (load, dispatch, control codes, client locks), bus.cpp (the bit-banged bus
// and its transactions), indexed.cpp (XR and MR access). The PCI probe, the resource report and
// the register mapping are the VC_ framework's (kernel/framework).
#pragma once

#include "kvx/i2c.h"
#include "kvx/shared_block.h"
#include "platform/ntddk/ntddk.h"

namespace kvxi2c {

// A client lock (kinds 1 and 3): owned by the thread that took it, recursive for that thread,
// kept across the thread's returns to user mode, waited for without a time-out; it remembers
// the file it was taken through so that closing that handle gives it back.
struct I2C_ClientLock {
    KEVENT Free; // synchronization event: signalled while nobody holds the lock
    KSPIN_LOCK Guard;
    PKTHREAD Owner;
    LONG Count;
    PFILE_OBJECT File;
};

// The extension, in the order of the system's record; the fields after RegisterSemaphore are
// this driver's own bookkeeping.
struct I2C_DeviceExtension {
    I2C_ClientLock ClientLockA; // lock kind 1
    I2C_ClientLock ClientLockB; // lock kind 3
    PDEVICE_OBJECT DeviceObject;
    INTERFACE_TYPE InterfaceType; // PCIBus
    ULONG BusNumber;
    ULONG SlotNumber;
    ULONG RegisterAddressSpace; // 0 memory, 1 port
    PUCHAR RegisterWindow;      // the chip's 512 KB register window
    ULONG RegisterWindowLength;
    ULONG InterruptLevel; // reported, never connected
    ULONG InterruptVector;
    PERESOURCE RegisterSemaphore;          // the display's register lock; null until the first open
    KMUTEX MapLock;                        // one open at a time maps the shared block
    kvx::MiniportSharedBlock* SharedBlock; // mapped at the first open, unmapped at unload
};

// What a file (one CreateFile of the device) holds; in the file object's FsContext.
struct I2C_FileContext {
    volatile LONG CleanedUp;          // its handle was closed
    ERESOURCE_THREAD SemaphoreThread; // the thread holding the register semaphore through it
    LONG SemaphoreHolds;              // lock kind 2 taken through the file and not given back
};

// One control request as the handlers see it: its buffers and lengths, where the byte count of
// the reply goes, and who asks.
struct I2C_Request {
    I2C_DeviceExtension* Extension;
    ULONG InputLength;
    ULONG OutputLength;
    PVOID InputBuffer;
    PVOID OutputBuffer; // the system buffer: the reply is written here
    PULONG_PTR BytesReturned;
    // Who asks: an administrator's process or a kernel-mode caller may use the indexed registers
    // and lock kinds 2 and 3.
    BOOLEAN Privileged;
    PFILE_OBJECT File; // null for a kernel-mode request without a file
};

// ---- device.cpp --------------------------------------------------------------------------------
NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
NTSTATUS I2CDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);
void I2CUnload(PDRIVER_OBJECT DriverObject);
NTSTATUS I2C_DispatchIoctl(I2C_Request* request, ULONG code);
NTSTATUS OpenDevice(I2C_Request* request);
NTSTATUS CloseDevice(I2C_Request* request);
NTSTATUS ReadDevice(I2C_Request* request);
NTSTATUS WriteDevice(I2C_Request* request);
NTSTATUS WriteDeviceContiguous(I2C_Request* request);
// Registers the image "kvxi2c.sys" with its DriverEntry export, so the service manager can load
// it.
void RegisterImage();

// Takes the register semaphore exclusively for the scope, when its address is valid.
class I2C_SemaphoreGuard {
public:
    explicit I2C_SemaphoreGuard(I2C_DeviceExtension* e);
    ~I2C_SemaphoreGuard();
    I2C_SemaphoreGuard(const I2C_SemaphoreGuard&) = delete;
    I2C_SemaphoreGuard& operator=(const I2C_SemaphoreGuard&) = delete;

private:
    PERESOURCE held_;
};

// ---- bus.cpp: lines are SCL = 1, SDA = 0; level 1 released, 0 driven low --------------------
inline constexpr ULONG I2C_SDA = 0;
inline constexpr ULONG I2C_SCL = 1;

void I2C_Set(I2C_DeviceExtension* e, ULONG line, ULONG level);
BOOLEAN I2C_Test(I2C_DeviceExtension* e, ULONG line);
void I2C_SendStart(I2C_DeviceExtension* e);
void I2C_SendStop(I2C_DeviceExtension* e);
void I2C_SendAck(I2C_DeviceExtension* e);
BOOLEAN I2C_WriteByte(I2C_DeviceExtension* e, UCHAR byte);
UCHAR I2C_ReadByte(I2C_DeviceExtension* e);
void I2C_Init(I2C_DeviceExtension* e);
BOOLEAN I2C_CheckBus(I2C_DeviceExtension* e);
BOOLEAN I2C_SetRegister(I2C_DeviceExtension* e, UCHAR address, UCHAR reg, UCHAR value);
BOOLEAN I2C_SetRegisterContiguous(I2C_DeviceExtension* e, UCHAR address, UCHAR first,
                                  const UCHAR* data, ULONG count);
BOOLEAN I2C_GetRegister(I2C_DeviceExtension* e, UCHAR address, UCHAR reg, PUCHAR value);
BOOLEAN I2C_GetData(I2C_DeviceExtension* e, UCHAR address, PUCHAR value);
BOOLEAN I2C_GetRegisters(I2C_DeviceExtension* e, UCHAR address, ULONG count, PUCHAR values);

// ---- indexed.cpp -------------------------------------------------------------------------------
void VC_OUT(I2C_DeviceExtension* e, USHORT offset, UCHAR value);
UCHAR VC_IN(I2C_DeviceExtension* e, USHORT offset);
void SetXRRegister(I2C_DeviceExtension* e, UCHAR index, UCHAR value);
UCHAR GetXRRegister(I2C_DeviceExtension* e, UCHAR index, PUCHAR value);
void SetMRRegister(I2C_DeviceExtension* e, UCHAR index, UCHAR value);
UCHAR GetMRRegister(I2C_DeviceExtension* e, UCHAR index, PUCHAR value);
void GetXRRegisters(I2C_DeviceExtension* e, ULONG count, PUCHAR values);
void GetMRRegisters(I2C_DeviceExtension* e, ULONG count, PUCHAR values);
// The same without the semaphore, for callers that hold it (the bus routines).
void WriteIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index, UCHAR value);
UCHAR ReadIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index);

} // namespace kvxi2c

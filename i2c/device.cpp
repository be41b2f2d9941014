// kvxi2c's device: load and unload, the dispatch routine, the five control codes and the client
// locks.
//
// Requests arrive in the client's thread at PASSIVE_LEVEL, any number at a time. Lock kind 1 is
// the clients' convention for serialising whole bus operations between the TV-output server and
// the capture driver; inside, every transaction and indexed-register access takes the register
// semaphore itself. Order: a client lock, then the register semaphore; the display driver never
// waits for a client lock.
//
// Who may do what: I2C transfers and lock kind 1 are open to every caller, since the TV and
// capture drivers run in users' processes. The chip's XR and MR registers (read kinds 3-6, write
// kinds 2-3) and lock kinds 2 and 3 (kind 2 holds the display driver's register semaphore across
// requests and would let anyone stall it) need an administrator's process or a kernel caller.
//
// Closing a handle (IRP_MJ_CLEANUP) gives back every lock taken through it, so a client that dies
// holding the bus lock does not hold it forever.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kvx/packets.h"
#include "kvx/registers.h"
#include "kvxi2c.h"
#include "vc_framework.h"

namespace kvxi2c {

namespace {

constexpr WCHAR kDeviceName[] = u"\\Device\\kvxi2c";
constexpr WCHAR kLinkName[] = u"\\DosDevices\\KVXI2C";
constexpr ULONG kFileTag = 'I' | '2' << 8 | 'C' << 16 | 'f' << 24;
constexpr ULONG kSharedBlockBytes = sizeof(kvx::MiniportSharedBlock);

I2C_DeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
    return static_cast<I2C_DeviceExtension*>(device->DeviceExtension);
}

I2C_FileContext* ContextOf(PFILE_OBJECT file) {
    return file ? static_cast<I2C_FileContext*>(file->FsContext) : nullptr;
}

ULONG KindOf(const I2C_Request* r) {
    ULONG kind;
    std::memcpy(&kind, r->InputBuffer, sizeof kind);
    return kind;
}

bool SemaphoreValid(I2C_DeviceExtension* e) {
    return MmIsAddressValid(e->RegisterSemaphore) != FALSE;
}

// ---- client locks ------------------------------------------------------------------------------

void InitializeClientLock(I2C_ClientLock* lock) {
    KeInitializeEvent(&lock->Free, SynchronizationEvent, TRUE);
    KeInitializeSpinLock(&lock->Guard);
    lock->Owner = nullptr;
    lock->Count = 0;
    lock->File = nullptr;
}

// Frees the lock for the next waiter; the caller holds the guard.
void FreeClientLock(I2C_ClientLock* lock) {
    lock->Owner = nullptr;
    lock->Count = 0;
    lock->File = nullptr;
    KeSetEvent(&lock->Free, IO_NO_INCREMENT, FALSE);
}

NTSTATUS AcquireClientLock(I2C_ClientLock* lock, PFILE_OBJECT file) {
    const PKTHREAD self = KeGetCurrentThread();
    KIRQL irql;
    KeAcquireSpinLock(&lock->Guard, &irql);
    if (lock->Owner == self) {
        ++lock->Count;
        KeReleaseSpinLock(&lock->Guard, irql);
        return STATUS_SUCCESS;
    }
    KeReleaseSpinLock(&lock->Guard, irql);
    while (KeWaitForSingleObject(&lock->Free, Executive, KernelMode, FALSE, nullptr) !=
           STATUS_SUCCESS) {
    }
    KeAcquireSpinLock(&lock->Guard, &irql);
    lock->Owner = self;
    lock->Count = 1;
    lock->File = file;
    // The handle was closed while its thread waited here: the lock goes straight back, or
    // nobody would ever give it back.
    I2C_FileContext* context = ContextOf(file);
    const bool closed = context != nullptr && context->CleanedUp;
    if (closed) {
        FreeClientLock(lock);
    }
    KeReleaseSpinLock(&lock->Guard, irql);
    return closed ? STATUS_CANCELLED : STATUS_SUCCESS;
}

// Releases the lock completely when the calling thread holds it.
NTSTATUS ReleaseClientLock(I2C_ClientLock* lock) {
    KIRQL irql;
    KeAcquireSpinLock(&lock->Guard, &irql);
    const bool owner = lock->Owner == KeGetCurrentThread() && lock->Count > 0;
    if (owner) {
        FreeClientLock(lock);
    }
    KeReleaseSpinLock(&lock->Guard, irql);
    return owner ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Releases the lock when it was taken through the file, whichever thread holds it.
void ReleaseClientLockOfFile(I2C_ClientLock* lock, PFILE_OBJECT file) {
    KIRQL irql;
    KeAcquireSpinLock(&lock->Guard, &irql);
    if (lock->Count > 0 && lock->File == file) {
        FreeClientLock(lock);
    }
    KeReleaseSpinLock(&lock->Guard, irql);
}

// ---- opens and closes --------------------------------------------------------------------------

// Learns the register semaphore from the shared block, whose physical address the display
// driver writes into register 0x3028. An address of 0 (no display driver has set a mode yet) is
// not mapped; a later open tries again.
void FindRegisterSemaphore(I2C_DeviceExtension* e) {
    KeWaitForSingleObject(&e->MapLock, Executive, KernelMode, FALSE, nullptr);
    if (e->RegisterSemaphore == nullptr) {
        if (e->SharedBlock == nullptr) {
            PHYSICAL_ADDRESS block;
            block.QuadPart = vc::VC_InDW(e, kvx::kRegSharedBlock);
            if (block.QuadPart != 0) {
                e->SharedBlock = static_cast<kvx::MiniportSharedBlock*>(
                    MmMapIoSpace(block, kSharedBlockBytes, MmNonCached));
            }
        }
        if (e->SharedBlock != nullptr) {
            e->RegisterSemaphore = reinterpret_cast<PERESOURCE>(
                static_cast<ULONG_PTR>(e->SharedBlock->hRegisterSemaphore));
        }
    }
    KeReleaseMutex(&e->MapLock, FALSE);
}

NTSTATUS Create(I2C_DeviceExtension* e, PFILE_OBJECT file) {
    if (file != nullptr) {
        auto* context = static_cast<I2C_FileContext*>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(I2C_FileContext), kFileTag));
        if (context == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        *context = I2C_FileContext{};
        file->FsContext = context;
    }
    FindRegisterSemaphore(e);
    return STATUS_SUCCESS;
}

void Cleanup(I2C_DeviceExtension* e, PFILE_OBJECT file) {
    I2C_FileContext* context = ContextOf(file);
    if (context == nullptr) {
        return;
    }
    InterlockedExchange(&context->CleanedUp, TRUE);
    ReleaseClientLockOfFile(&e->ClientLockA, file);
    ReleaseClientLockOfFile(&e->ClientLockB, file);
    while (context->SemaphoreHolds > 0) {
        ExReleaseResourceForThreadLite(e->RegisterSemaphore, context->SemaphoreThread);
        --context->SemaphoreHolds;
    }
}

void Close(PFILE_OBJECT file) {
    if (file != nullptr && file->FsContext != nullptr) {
        ExFreePool(file->FsContext);
        file->FsContext = nullptr;
    }
}

// ---- the control codes -------------------------------------------------------------------------

// An XR or MR register a client names: the caller must be privileged, the index within the bank.
// STATUS_SUCCESS (0) when the access may go ahead.
NTSTATUS CheckIndexedAccess(const I2C_Request* r, bool xr, UCHAR index) {
    if (!r->Privileged) {
        return STATUS_ACCESS_DENIED;
    }
    return index < (xr ? kvx::kI2cXrRegisters : kvx::kI2cMrRegisters) ? STATUS_SUCCESS
                                                                      : STATUS_UNSUCCESSFUL;
}

struct IoctlDescriptor {
    ULONG code;
    NTSTATUS (*handler)(I2C_Request*);
    ULONG inputBytes; // the record; a shorter input fails doing nothing
    const char* name;
};

constexpr IoctlDescriptor kIoctls[] = {
    {kvx::IOCTL_I2C_OPEN_DEVICE, OpenDevice, sizeof(kvx::I2C_LockRequest), "OPEN_DEVICE"},
    {kvx::IOCTL_I2C_CLOSE_DEVICE, CloseDevice, sizeof(kvx::I2C_LockRequest), "CLOSE_DEVICE"},
    {kvx::IOCTL_I2C_READ_DEVICE, ReadDevice, sizeof(kvx::I2C_ReadRequest), "READ_DEVICE"},
    {kvx::IOCTL_I2C_WRITE_DEVICE, WriteDevice, sizeof(kvx::I2C_WriteRequest), "WRITE_DEVICE"},
    {kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, WriteDeviceContiguous, kvx::kI2cContiguousHeaderBytes,
     "WRITE_DEVICE_CONTIGUOUS"},
};
static_assert(std::size(kIoctls) == 5);

} // namespace

// ---- the register semaphore
// ----------------------------------------------------------------------

I2C_SemaphoreGuard::I2C_SemaphoreGuard(I2C_DeviceExtension* e) : held_(nullptr) {
    if (SemaphoreValid(e)) {
        held_ = e->RegisterSemaphore;
        KeEnterCriticalRegion();
        ExAcquireResourceExclusiveLite(held_, TRUE);
    }
}

I2C_SemaphoreGuard::~I2C_SemaphoreGuard() {
    if (held_ != nullptr) {
        ExReleaseResourceForThreadLite(held_, ExGetCurrentResourceThread());
        KeLeaveCriticalRegion();
    }
}

// ---- load, dispatch, unload
// ----------------------------------------------------------------------

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, kDeviceName);
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(DriverObject, sizeof(I2C_DeviceExtension), &name,
                                     kvx::kI2cDeviceType, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    I2C_DeviceExtension* e = ExtensionOf(device);
    e->DeviceObject = device;

    // A link left by an earlier load is as good as a new one.
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kLinkName);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status) && status != STATUS_OBJECT_NAME_COLLISION) {
        IoDeleteDevice(device);
        return status;
    }

    DriverObject->DriverUnload = I2CUnload;
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_READ, IRP_MJ_WRITE,
                        IRP_MJ_DEVICE_CONTROL}) {
        DriverObject->MajorFunction[major] = I2CDispatch;
    }
    InitializeClientLock(&e->ClientLockA);
    InitializeClientLock(&e->ClientLockB);
    KeInitializeMutex(&e->MapLock, 0);

    // The board variant's identity first, then the chip's own. Without the chip the device
    // goes; the link stays, and the next load meets it as a collision.
    if (!vc::VC_GetResources(e, DriverObject, RegistryPath, kvx::kPciVendor,
                             kvx::kPciDeviceVariant) &&
        !vc::VC_GetResources(e, DriverObject, RegistryPath, kvx::kPciVendor, kvx::kPciDeviceChip)) {
        IoDeleteDevice(device);
        return STATUS_UNSUCCESSFUL;
    }
    // The bus steps share the XR pair with a display driver that may be running already (the
    // service is started at run time): when one has set a mode, its semaphore is known now and
    // kept, so that these steps take it too. Before any mode set there is nobody to share with.
    FindRegisterSemaphore(e);
    I2C_CheckBus(e);
    I2C_Init(e);
    return STATUS_SUCCESS;
}

NTSTATUS I2CDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    I2C_DeviceExtension* e = ExtensionOf(DeviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    Irp->IoStatus.Information = 0;
    NTSTATUS status = STATUS_SUCCESS;
    switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
        status = Create(e, stack->FileObject);
        break;
    case IRP_MJ_CLEANUP:
        Cleanup(e, stack->FileObject);
        break;
    case IRP_MJ_CLOSE:
        Close(stack->FileObject);
        break;
    case IRP_MJ_DEVICE_CONTROL: {
        LUID privilege{SE_LOAD_DRIVER_PRIVILEGE, 0};
        I2C_Request request{e,
                            stack->Parameters.DeviceIoControl.InputBufferLength,
                            stack->Parameters.DeviceIoControl.OutputBufferLength,
                            Irp->AssociatedIrp.SystemBuffer,
                            Irp->AssociatedIrp.SystemBuffer,
                            &Irp->IoStatus.Information,
                            SeSinglePrivilegeCheck(privilege, Irp->RequestorMode),
                            stack->FileObject};
        status = I2C_DispatchIoctl(&request, stack->Parameters.DeviceIoControl.IoControlCode);
        break;
    }
    default: // reads and writes complete at once with no data
        break;
    }
    Irp->IoStatus.Status = status;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return status;
}

void I2CUnload(PDRIVER_OBJECT DriverObject) {
    PDEVICE_OBJECT device = DriverObject->DeviceObject;
    I2C_DeviceExtension* e = ExtensionOf(device);
    vc::VC_UnmapPort(e);
    // The shared block's mapping and the resource report go with the driver too.
    if (e->SharedBlock != nullptr) {
        MmUnmapIoSpace(e->SharedBlock, kSharedBlockBytes);
        e->SharedBlock = nullptr;
    }
    vc::VC_ReleaseResources(DriverObject, device);
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kLinkName);
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(device);
}

NTSTATUS I2C_DispatchIoctl(I2C_Request* request, ULONG code) {
    for (const IoctlDescriptor& d : kIoctls) {
        if (d.code == code) {
            if (request->InputLength < d.inputBytes || request->InputBuffer == nullptr) {
                return STATUS_UNSUCCESSFUL;
            }
            return d.handler(request);
        }
    }
    return STATUS_UNSUCCESSFUL;
}

// ---- handlers ----------------------------------------------------------------------------------

NTSTATUS OpenDevice(I2C_Request* r) {
    I2C_DeviceExtension* e = r->Extension;
    switch (KindOf(r)) {
    case kvx::kI2cLockClientA:
        return AcquireClientLock(&e->ClientLockA, r->File);
    case kvx::kI2cLockClientB:
        return r->Privileged ? AcquireClientLock(&e->ClientLockB, r->File) : STATUS_ACCESS_DENIED;
    case kvx::kI2cLockRegisterSemaphore: {
        if (!r->Privileged) {
            return STATUS_ACCESS_DENIED;
        }
        if (!SemaphoreValid(e)) {
            return STATUS_SUCCESS; // not known yet: nothing to hold
        }
        ExAcquireResourceExclusiveLite(e->RegisterSemaphore, TRUE);
        if (I2C_FileContext* context = ContextOf(r->File)) {
            context->SemaphoreThread = ExGetCurrentResourceThread();
            ++context->SemaphoreHolds;
        }
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS CloseDevice(I2C_Request* r) {
    I2C_DeviceExtension* e = r->Extension;
    switch (KindOf(r)) {
    case kvx::kI2cLockClientA:
        return ReleaseClientLock(&e->ClientLockA);
    case kvx::kI2cLockClientB:
        return r->Privileged ? ReleaseClientLock(&e->ClientLockB) : STATUS_ACCESS_DENIED;
    case kvx::kI2cLockRegisterSemaphore: {
        if (!r->Privileged) {
            return STATUS_ACCESS_DENIED;
        }
        if (!SemaphoreValid(e)) {
            return STATUS_SUCCESS;
        }
        // Only a hold this thread took through this handle is given back; releasing a lock the
        // thread does not own would break the display driver's.
        const ERESOURCE_THREAD self = ExGetCurrentResourceThread();
        I2C_FileContext* context = ContextOf(r->File);
        if (context != nullptr) {
            if (context->SemaphoreHolds == 0 || context->SemaphoreThread != self) {
                return STATUS_UNSUCCESSFUL;
            }
            --context->SemaphoreHolds;
        } else if (!ExIsResourceAcquiredExclusiveLite(e->RegisterSemaphore)) {
            return STATUS_UNSUCCESSFUL;
        }
        ExReleaseResourceForThreadLite(e->RegisterSemaphore, self);
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS ReadDevice(I2C_Request* r) {
    kvx::I2C_ReadRequest in;
    std::memcpy(&in, r->InputBuffer, sizeof in);
    I2C_DeviceExtension* e = r->Extension;
    auto* out = static_cast<PUCHAR>(r->OutputBuffer);
    // The reads of one byte return one byte, whatever room the caller gave.
    const ULONG one = r->OutputLength != 0 ? 1 : 0;
    ULONG bytes = 0;
    switch (in.ulKind) {
    case kvx::kI2cReadRegister:
        if (!I2C_GetRegister(e, in.bAddress, in.bRegister, out)) {
            return STATUS_UNSUCCESSFUL;
        }
        bytes = one;
        break;
    case kvx::kI2cReadRegisters:
        bytes = std::min(r->OutputLength, kvx::kI2cMaxBlockRead);
        if (!I2C_GetRegisters(e, in.bAddress, bytes, out)) {
            return STATUS_UNSUCCESSFUL;
        }
        break;
    case kvx::kI2cReadXr:
    case kvx::kI2cReadMr: {
        const bool xr = in.ulKind == kvx::kI2cReadXr;
        if (const NTSTATUS refused = CheckIndexedAccess(r, xr, in.bRegister)) {
            return refused;
        }
        xr ? GetXRRegister(e, in.bRegister, out) : GetMRRegister(e, in.bRegister, out);
        bytes = one;
        break;
    }
    case kvx::kI2cReadXrBlock:
    case kvx::kI2cReadMrBlock: {
        const bool xr = in.ulKind == kvx::kI2cReadXrBlock;
        if (!r->Privileged) {
            return STATUS_ACCESS_DENIED;
        }
        bytes = std::min(r->OutputLength, xr ? kvx::kI2cXrRegisters : kvx::kI2cMrRegisters);
        xr ? GetXRRegisters(e, bytes, out) : GetMRRegisters(e, bytes, out);
        break;
    }
    case kvx::kI2cReadData:
        if (!I2C_GetData(e, in.bAddress, out)) {
            return STATUS_UNSUCCESSFUL;
        }
        bytes = one;
        break;
    default:
        return STATUS_UNSUCCESSFUL;
    }
    *r->BytesReturned = bytes;
    return STATUS_SUCCESS;
}

NTSTATUS WriteDevice(I2C_Request* r) {
    kvx::I2C_WriteRequest in;
    std::memcpy(&in, r->InputBuffer, sizeof in);
    I2C_DeviceExtension* e = r->Extension;
    switch (in.ulKind) {
    case kvx::kI2cWriteRegister:
        // Whether a chip acknowledged is not reported: a write nobody takes still succeeds.
        I2C_SetRegister(e, in.bAddress, in.bRegister, in.bValue);
        return STATUS_SUCCESS;
    case kvx::kI2cWriteXr:
    case kvx::kI2cWriteMr: {
        const bool xr = in.ulKind == kvx::kI2cWriteXr;
        if (const NTSTATUS refused = CheckIndexedAccess(r, xr, in.bRegister)) {
            return refused;
        }
        xr ? SetXRRegister(e, in.bRegister, in.bValue) : SetMRRegister(e, in.bRegister, in.bValue);
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS WriteDeviceContiguous(I2C_Request* r) {
    const auto* in = static_cast<const kvx::I2C_ContiguousWriteRequest*>(r->InputBuffer);
    ULONG kind, count;
    std::memcpy(&kind, &in->ulKind, sizeof kind);
    std::memcpy(&count, &in->ulCount, sizeof count);
    // The data present is what follows the header; the count may not claim more.
    if (kind != 1 || count > r->InputLength - kvx::kI2cContiguousHeaderBytes) {
        return STATUS_UNSUCCESSFUL;
    }
    // One transaction holds the display driver's register lock: a long one would stall every
    // other user of the chip (4 KB take over half a second on the bus).
    if (count > kvx::kI2cMaxContiguousWrite) {
        return STATUS_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const UCHAR*>(r->InputBuffer);
    I2C_SetRegisterContiguous(r->Extension, bytes[4], bytes[5],
                              bytes + kvx::kI2cContiguousHeaderBytes, count);
    return STATUS_SUCCESS;
}

} // namespace kvxi2c

// kvxcap's load side: the capture device "\Device\VidCap<n>" with its DOS link, the service's
// Parameters values, the PCI probe and resource claim, the register window, the interrupt
// connection and the test of the capture interrupt; and the unload, which undoes exactly what was
// done, also after a failed load.
//
// The outcome of every load is the REG_DWORD "InstallError" under the Parameters key: 0 loaded,
// 1001 no capture device, 1002 no chip or no resources, 1003 the hardware layer's initialisation
// failed, 1004 the interrupt was not connected. A failure before the Parameters path exists writes
// 1001 under the registry path given to DriverEntry itself.
#include <cstring>

#include "kvx/registers.h"
#include "kvxcap.h"
#include "vc_framework.h"

namespace kvxcap {

namespace {

constexpr WCHAR kDevicePrefix[] = u"\\Device\\";
constexpr WCHAR kDeviceBase[] = u"VidCap";
constexpr USHORT kDeviceNameBytes = 44;
constexpr ULONG kSharedBlockBytes = sizeof(kvx::MiniportSharedBlock);

// The hardware part starts at the next 8-byte boundary after the framework part.
constexpr ULONG kFrameworkBytes = (sizeof(VC_DeviceExtension) + 7) & ~7u;

VC_DeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
    return static_cast<VC_DeviceExtension*>(device->DeviceExtension);
}

// "\Device\VidCap<n>" into the caller's 44-byte buffer.
void DeviceName(ULONG number, WCHAR* buffer, PUNICODE_STRING name) {
    *name = UNICODE_STRING{0, kDeviceNameBytes, buffer};
    vc::VC_CreateNumberedName(number, kDevicePrefix, kDeviceBase, name);
}

// "InstallError" under the registry path itself: the Parameters path may not exist yet.
void WriteInstallErrorAtService(PUNICODE_STRING registryPath, ULONG value) {
    PWSTR path = vc::VC_SaveRegistryPathName(registryPath);
    if (path == nullptr) {
        return;
    }
    // Cut "\Parameters" off again: the value goes to the service's own key.
    path[registryPath->Length / sizeof(WCHAR)] = 0;
    RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, path, u"InstallError", REG_DWORD, &value,
                          sizeof value);
    ExFreePool(path);
}

} // namespace

// ---- load
// ----------------------------------------------------------------------------------------

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    VC_DeviceExtension* e = VC_Init(DriverObject, RegistryPath, sizeof(HW_DeviceInfo));
    if (e == nullptr) {
        WriteInstallErrorAtService(RegistryPath, kInstallNoDevice);
        return STATUS_UNSUCCESSFUL;
    }
    if (!vc::VC_GetResources(e, DriverObject, RegistryPath, kvx::kPciVendor, kvx::kPciDeviceChip) &&
        !vc::VC_GetResources(e, DriverObject, RegistryPath, kvx::kPciVendor,
                             kvx::kPciDeviceVariant)) {
        VC_WriteProfile(e, u"InstallError", kInstallNoChip);
        VC_Cleanup(DriverObject);
        return STATUS_UNSUCCESSFUL;
    }
    e->Callbacks = kHardwareCallbacks;
    VC_GetHWInfo(e)->VideoStandard = kDefaultVideoStandard;
    if (!HW_Init(e)) {
        VC_WriteProfile(e, u"InstallError", kInstallHardware);
        VC_Cleanup(DriverObject);
        return STATUS_UNSUCCESSFUL;
    }
    if (!VC_ConnectInterrupt(e, FALSE)) {
        VC_WriteProfile(e, u"InstallError", kInstallNoInterrupt);
        VC_Cleanup(DriverObject);
        return STATUS_UNSUCCESSFUL;
    }
    // With a display driver running, its register semaphore guards the interrupt registers
    // from the start.
    VC_MapSharedBlock(e);
    // Whether an interrupt was seen does not stop the load.
    HW_TestInterrupts(e);
    VC_WriteProfile(e, u"InstallError", kInstallOk);
    return STATUS_SUCCESS;
}

VC_DeviceExtension* VC_Init(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath,
                            ULONG hardwareBytes) {
    WCHAR buffer[kDeviceNameBytes / sizeof(WCHAR)];
    UNICODE_STRING name{};
    PDEVICE_OBJECT device = nullptr;
    ULONG number = 0;
    for (; number < kMaxDevices; ++number) {
        DeviceName(number, buffer, &name);
        if (NT_SUCCESS(IoCreateDevice(DriverObject, kFrameworkBytes + hardwareBytes, &name,
                                      kCaptureDeviceType, 0, FALSE, &device))) {
            break;
        }
    }
    if (device == nullptr) {
        VC_Cleanup(DriverObject);
        return nullptr;
    }
    VC_DeviceExtension* e = ExtensionOf(device);
    e->DeviceNumber = number;
    e->OpenCount = 0;
    e->StreamState = 0;
    e->SystemFrameBuffer = nullptr;
    e->DeviceObject = device;
    KeInitializeMutex(&e->DeviceMutex, 1);
    e->DeferredCallQueued = FALSE;
    KeInitializeDpc(&device->Dpc, VC_Deferred, device);
    KeInitializeSpinLock(&e->CaptureLock);
    InitializeListHead(&e->BufferRequests);
    InitializeListHead(&e->WaitErrorRequests);
    e->SkipCount = 0;

    if (!NT_SUCCESS(vc::VC_CreateLink(&name))) {
        VC_Cleanup(DriverObject);
        return nullptr;
    }
    e->LinkCreated = TRUE;
    e->ParametersPath = vc::VC_SaveRegistryPathName(RegistryPath);
    if (e->ParametersPath == nullptr) {
        VC_Cleanup(DriverObject);
        return nullptr;
    }
    // "DeviceName": "VidCap<n>", its length without a terminating zero.
    WCHAR deviceName[16];
    UNICODE_STRING text{0, sizeof deviceName, deviceName};
    vc::VC_CreateNumberedName(number, nullptr, kDeviceBase, &text);
    RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, e->ParametersPath, u"DeviceName", REG_SZ,
                          deviceName, text.Length);

    DriverObject->DriverUnload = VC_Cleanup;
    DriverObject->MajorFunction[IRP_MJ_CREATE] = VC_Dispatch;
    DriverObject->MajorFunction[IRP_MJ_CLEANUP] = VC_Dispatch;
    DriverObject->MajorFunction[IRP_MJ_CLOSE] = VC_Dispatch;
    DriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = VC_Dispatch;
    return e;
}

BOOLEAN VC_ConnectInterrupt(VC_DeviceExtension* e, BOOLEAN latched) {
    KIRQL irql = 0;
    KAFFINITY affinity = 0;
    const ULONG vector = HalGetInterruptVector(e->InterfaceType, e->BusNumber, e->InterruptLevel,
                                               e->InterruptVector, &irql, &affinity);
    e->Irql = irql;
    e->Affinity = affinity;
    const NTSTATUS status =
        IoConnectInterrupt(&e->InterruptObject, VC_InterruptService, e, nullptr, vector, irql, irql,
                           latched ? Latched : LevelSensitive, TRUE, affinity, FALSE);
    if (!NT_SUCCESS(status)) {
        e->InterruptObject = nullptr;
    }
    // Written whether or not the connection succeeded.
    VC_WriteProfile(e, u"Interrupt", e->InterruptLevel);
    VC_WriteProfile(e, u"IRQL", irql);
    return NT_SUCCESS(status) ? TRUE : FALSE;
}

BOOLEAN VC_MapVideoBuffer(VC_DeviceExtension* e, PUCHAR* view, PHYSICAL_ADDRESS physical,
                          ULONG length) {
    ULONG space = 0;
    PUCHAR base = vc::VC_TranslateAndMap(e->InterfaceType, e->BusNumber, physical, length, &space);
    if (base == nullptr) {
        return FALSE;
    }
    *view = base;
    e->ViewAddressSpace = space;
    return TRUE;
}

BOOLEAN VC_WriteProfile(VC_DeviceExtension* e, PCWSTR valueName, ULONG value) {
    return e != nullptr ? vc::VC_WriteDword(e->ParametersPath, valueName, value) : FALSE;
}

HW_DeviceInfo* VC_GetHWInfo(VC_DeviceExtension* e) {
    return e ? reinterpret_cast<HW_DeviceInfo*>(reinterpret_cast<PUCHAR>(e) + kFrameworkBytes)
             : nullptr;
}

VC_CallbackTable* VC_GetCallbackTable(VC_DeviceExtension* e) {
    return e ? &e->Callbacks : nullptr;
}

PVOID VC_AllocMem(VC_DeviceExtension*, ULONG bytes) {
    return vc::VC_AllocMem(bytes);
}

void VC_FreeMem(VC_DeviceExtension*, PVOID block, ULONG bytes) {
    vc::VC_FreeMem(block, bytes);
}

// ---- unload
// --------------------------------------------------------------------------------------

void VC_Cleanup(PDRIVER_OBJECT DriverObject) {
    PDEVICE_OBJECT device = DriverObject->DeviceObject;
    if (device == nullptr) {
        return;
    }
    VC_DeviceExtension* e = ExtensionOf(device);
    KeRemoveQueueDpc(&device->Dpc);
    VC_Close(e);
    if (e->Callbacks.Cleanup != nullptr) {
        e->Callbacks.Cleanup(e);
    }
    // The interrupt goes before the register window: the line is shared, and another device's
    // interrupt would otherwise run this driver's routine on an unmapped window. A deferred call
    // the routine queued meanwhile goes with it.
    if (e->InterruptObject != nullptr) {
        IoDisconnectInterrupt(e->InterruptObject);
        e->InterruptObject = nullptr;
    }
    KeRemoveQueueDpc(&device->Dpc);
    // The capture views go with the driver too.
    VC_UnmapViews(e);
    vc::VC_UnmapPort(e);
    vc::VC_ReleaseResources(DriverObject, device);
    if (e->SharedBlock != nullptr) {
        MmUnmapIoSpace(e->SharedBlock, kSharedBlockBytes);
        e->SharedBlock = nullptr;
    }
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if (hw->FenceWord != nullptr) {
        ExFreePool(const_cast<ULONG*>(hw->FenceWord));
        hw->FenceWord = nullptr;
    }
    if (e->ParametersPath != nullptr) {
        ExFreePool(e->ParametersPath);
        e->ParametersPath = nullptr;
    }
    // Only the link this load made: a link of the same name that was there before is another's.
    if (e->LinkCreated) {
        WCHAR buffer[kDeviceNameBytes / sizeof(WCHAR)];
        UNICODE_STRING name;
        DeviceName(e->DeviceNumber, buffer, &name);
        vc::VC_DeleteLink(&name);
    }
    IoDeleteDevice(device);
}

} // namespace kvxcap

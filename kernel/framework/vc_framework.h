// The VC_ framework: the load-time primitives the capture driver kvxcap and the I2C bus driver
// kvxi2c share. It finds the chip on the PCI bus, reports its interrupt, translates and maps
// its 512 KB register window, reads and writes registers in it, names devices and links, keeps
// the service's Parameters path and writes values under it, allocates pool and delays.
//
// The routines that work on a driver's device extension are templates over it: both extensions
// have the members they use (InterfaceType, BusNumber, SlotNumber, RegisterAddressSpace,
// RegisterWindow, RegisterWindowLength, InterruptLevel, InterruptVector, DeviceObject), and the
// capture driver's also records the frame-buffer base (FrameBufferBase), which kvxi2c's does not.
#pragma once

#include <cstring>

#include "platform/ntddk/ntddk.h"

namespace vc {

// Pool tag "Ddk " of every framework allocation.
inline constexpr ULONG kPoolTag = 'D' | 'd' << 8 | 'k' << 16 | ' ' << 24;
inline constexpr ULONG kRegisterWindowBytes = 0x80000;
// PCI buses the probe walks: 0 to 5, function 0 of each of the 32 slots.
inline constexpr ULONG kPciBusesScanned = 6;
inline constexpr ULONG kPciSlotsPerBus = 32;
// The resource list: one full descriptor with one interrupt descriptor.
inline constexpr ULONG kResourceListBytes = sizeof(CM_RESOURCE_LIST);

// Appends prefix (when not null), name and the number in decimal to `string`.
NTSTATUS VC_CreateNumberedName(ULONG number, PCWSTR prefix, PCWSTR name, PUNICODE_STRING string);
// "\DosDevices" + the device name without its leading "\Device": \Device\VidCap0 is linked as
// \DosDevices\VidCap0. The status of IoCreateSymbolicLink.
NTSTATUS VC_CreateLink(PUNICODE_STRING deviceName);
NTSTATUS VC_DeleteLink(PUNICODE_STRING deviceName);
// The registry path, a backslash and "Parameters", zero-terminated, in paged pool (tag "Ddk ");
// null when the pool is short.
PWSTR VC_SaveRegistryPathName(PUNICODE_STRING registryPath);
// Writes a REG_DWORD under an absolute Parameters path; TRUE when written.
BOOLEAN VC_WriteDword(PCWSTR parametersPath, PCWSTR valueName, ULONG value);
PVOID VC_AllocMem(ULONG bytes);
void VC_FreeMem(PVOID block, ULONG bytes);
// Waits 100 ns, then the milliseconds (two delays of the thread).
void VC_Delay(ULONG milliseconds);
// Gives the resources reported for the driver and the device back.
void VC_ReleaseResources(PDRIVER_OBJECT driver, PDEVICE_OBJECT device);

// ---- register access: window + offset, the offset 16 bits wide --------------------------------
template <class Ext> UCHAR VC_In(Ext* e, USHORT offset) {
    return READ_REGISTER_UCHAR(e->RegisterWindow + offset);
}
template <class Ext> void VC_Out(Ext* e, USHORT offset, UCHAR value) {
    WRITE_REGISTER_UCHAR(e->RegisterWindow + offset, value);
}
template <class Ext> USHORT VC_InW(Ext* e, USHORT offset) {
    return READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(e->RegisterWindow + offset));
}
template <class Ext> void VC_OutW(Ext* e, USHORT offset, USHORT value) {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(e->RegisterWindow + offset), value);
}
template <class Ext> ULONG VC_InDW(Ext* e, USHORT offset) {
    return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(e->RegisterWindow + offset));
}

// ---- the PCI probe and the resources ---------------------------------------------------------

// Walks buses 0-5, slots 0-31 (function 0) for the first function with the identity pair; records
// its bus and slot and leaves its first 64 configuration bytes in `config`.
template <class Ext> NTSTATUS PCIScan(Ext* e, PUCHAR config, USHORT vendor, USHORT device) {
    for (ULONG bus = 0; bus < kPciBusesScanned; ++bus) {
        for (ULONG slot = 0; slot < kPciSlotsPerBus; ++slot) {
            PCI_SLOT_NUMBER number;
            number.u.AsULONG = 0;
            number.u.bits.DeviceNumber = slot;
            number.u.bits.FunctionNumber = 0;
            const ULONG read = HalGetBusData(PCIConfiguration, bus, number.u.AsULONG, config,
                                             PCI_COMMON_HDR_LENGTH);
            if (read < 4) {
                continue; // no bus, or nobody at the slot (the vendor word reads all ones)
            }
            USHORT ids[2];
            std::memcpy(ids, config, sizeof ids);
            if (ids[0] == PCI_INVALID_VENDORID && ids[1] == PCI_INVALID_VENDORID) {
                continue;
            }
            if (ids[0] == vendor && ids[1] == device) {
                e->BusNumber = bus;
                e->SlotNumber = number.u.AsULONG;
                return STATUS_SUCCESS;
            }
        }
    }
    return STATUS_UNSUCCESSFUL;
}

// Reports the chip's interrupt (level-sensitive, shared, the configuration's interrupt line as
// level and vector) for the driver and its device. Only the interrupt is reported: the memory
// ranges belong to the video miniport's claims.
template <class Ext>
NTSTATUS VC_ReportResources(PDRIVER_OBJECT driver, Ext* e, PUNICODE_STRING,
                            PCI_COMMON_CONFIG config) {
    e->InterruptLevel = config.type0.InterruptLine;
    e->InterruptVector = config.type0.InterruptLine;
    CM_RESOURCE_LIST list{};
    list.Count = 1;
    list.List[0].InterfaceType = e->InterfaceType;
    list.List[0].BusNumber = e->BusNumber;
    list.List[0].PartialResourceList.Count = 1;
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = list.List[0].PartialResourceList.PartialDescriptors[0];
    d.Type = CmResourceTypeInterrupt;
    d.ShareDisposition = CmResourceShareShared;
    d.Flags = CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
    d.u.Interrupt.Level = e->InterruptLevel;
    d.u.Interrupt.Vector = e->InterruptVector;
    d.u.Interrupt.Affinity = 0;
    BOOLEAN conflict = FALSE;
    const NTSTATUS status = IoReportResourceUsage(nullptr, driver, &list, kResourceListBytes,
                                                  e->DeviceObject, nullptr, 0, FALSE, &conflict);
    if (NT_SUCCESS(status) && conflict) {
        // The interrupt is shared; another driver's exclusive claim on it is that driver's
        // problem, so the load goes on, as it always did, but the conflict is on record.
        DbgPrint("VC_ReportResources: interrupt %u conflicts with another driver's claim\n",
                 static_cast<unsigned>(e->InterruptLevel));
    }
    return status;
}

// Translates a bus address (space 0 memory, as asked) and maps it, not cached, when it is memory;
// a port address is its own base. Null when it cannot be translated or mapped; *space tells which
// it was.
PUCHAR VC_TranslateAndMap(INTERFACE_TYPE interfaceType, ULONG busNumber, PHYSICAL_ADDRESS address,
                          ULONG length, PULONG space);

// Translates and maps the register window; records base, length and address space.
template <class Ext> BOOLEAN VC_MapPort(Ext* e, PHYSICAL_ADDRESS busAddress, ULONG length) {
    ULONG space = 0;
    PUCHAR base = VC_TranslateAndMap(e->InterfaceType, e->BusNumber, busAddress, length, &space);
    if (base == nullptr) {
        return FALSE;
    }
    e->RegisterWindow = base;
    e->RegisterWindowLength = length;
    e->RegisterAddressSpace = space;
    return TRUE;
}

// Finds the chip with the identity pair, reports its interrupt and maps its register window.
// FALSE when the chip is not found, the report fails, or the window cannot be translated or
// mapped (the report is then given back).
template <class Ext>
BOOLEAN VC_GetResources(Ext* e, PDRIVER_OBJECT driver, PUNICODE_STRING registryPath, USHORT vendor,
                        USHORT device) {
    e->InterfaceType = PCIBus;
    UCHAR buffer[sizeof(PCI_COMMON_CONFIG)] = {};
    if (!NT_SUCCESS(PCIScan(e, buffer, vendor, device))) {
        return FALSE;
    }
    PCI_COMMON_CONFIG config;
    std::memcpy(&config, buffer, sizeof config);
    if constexpr (requires { e->FrameBufferBase; }) {
        e->FrameBufferBase = config.type0.BaseAddresses[0] & ~0xFu;
    }
    if (!NT_SUCCESS(VC_ReportResources(driver, e, registryPath, config))) {
        return FALSE;
    }
    PHYSICAL_ADDRESS window;
    window.QuadPart = config.type0.BaseAddresses[1];
    if (!VC_MapPort(e, window, kRegisterWindowBytes)) {
        VC_ReleaseResources(driver, e->DeviceObject);
        return FALSE;
    }
    return TRUE;
}

// Unmaps the register window when it is mapped memory.
template <class Ext> void VC_UnmapPort(Ext* e) {
    if (e->RegisterWindow != nullptr && e->RegisterAddressSpace == 0) {
        MmUnmapIoSpace(e->RegisterWindow, e->RegisterWindowLength);
    }
    e->RegisterWindow = nullptr;
}

// Checks that [address, address + length) is the caller's and readable, then runs the procedure
// on it under an exception guard; its result, or FALSE after an access fault.
template <class Ext>
BOOLEAN VC_AccessData(Ext* e, PVOID address, ULONG length,
                      BOOLEAN (*procedure)(Ext*, PVOID, ULONG, PVOID), PVOID context) {
    try {
        ProbeForRead(address, length, 1);
        return procedure(e, address, length, context);
    } catch (const NtException&) {
        return FALSE;
    }
}

} // namespace vc

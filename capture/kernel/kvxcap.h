// kvxcap, the capture driver's kernel half: its device extension (the framework part, then the
// hardware part), the table of hardware callbacks and the routines of the load side.
//
// Modules: entry.cpp (DriverEntry, device creation, resources, interrupt connection, registry
// values, unload), interrupt.cpp (the interrupt routine and the hardware layer's interrupt
// routines the load uses), placeholders.cpp (the request side and the hardware callbacks that the
// capture request work builds; until then every control code is refused).
#pragma once

#include "kvx/shared_block.h"
#include "platform/ntddk/ntddk.h"

namespace kvxcap {

struct VC_DeviceExtension;
struct HW_DeviceInfo;

// The hardware layer's 23 callbacks, in slot order.
struct VC_CallbackTable {
    using Ext = VC_DeviceExtension;
    BOOLEAN (*DeviceOpen)(Ext*);                             // 0
    BOOLEAN (*DeviceClose)(Ext*);                            // 1
    BOOLEAN (*ConfigFormat)(Ext*, PVOID record);             // 2
    BOOLEAN (*ConfigDisplay)(Ext*, PVOID record);            // 3
    BOOLEAN (*ConfigSource)(Ext*, PVOID record);             // 4
    ULONG (*GetOverlayMode)(Ext*);                           // 5
    BOOLEAN (*SetKeyRGB)(Ext*, PVOID record);                // 6
    BOOLEAN (*SetKeyPalIdx)(Ext*, ULONG index);              // 7
    BOOLEAN (*SetOverlayRects)(Ext*, PVOID record);          // 8
    BOOLEAN (*SetOverlayOffset)(Ext*, PRECTL rectangle);     // 9
    ULONG (*GetKeyColour)(Ext*);                             // 10
    BOOLEAN (*Capture)(Ext*, BOOLEAN on);                    // 11
    BOOLEAN (*Overlay)(Ext*, BOOLEAN on);                    // 12
    BOOLEAN (*StreamInit)(Ext*, ULONG microsecondsPerFrame); // 13
    BOOLEAN (*StreamFini)(Ext*);                             // 14
    BOOLEAN (*StreamStart)(Ext*);                            // 15
    BOOLEAN (*StreamStop)(Ext*);                             // 16
    ULONG (*StreamGetPosition)(Ext*);                        // 17
    BOOLEAN (*InterruptAcknowledge)(Ext*);                   // 18
    ULONG (*CaptureService)(Ext*, PUCHAR view, PVOID destination, PULONG time,
                            ULONG length); // 19
    ULONG (*CaptureFrame)(Ext*, PUCHAR view, PVOID destination, PULONG time,
                          ULONG length);      // 20
    BOOLEAN (*DrawFrame)(Ext*, PVOID record); // 21
    BOOLEAN (*Cleanup)(Ext*);                 // 22
};
inline constexpr ULONG kCallbackSlots = 23;
static_assert(sizeof(VC_CallbackTable) == kCallbackSlots * sizeof(void*));

inline constexpr ULONG kPageListEntries = 220;

// The framework part of the device extension, in the order of the system's record. Zeroed by
// the system at creation.
struct VC_DeviceExtension {
    KMUTEX DeviceMutex; // held around every request
    PKINTERRUPT InterruptObject;
    PDEVICE_OBJECT DeviceObject;
    ULONG DeviceNumber; // the n of "VidCap" n
    INTERFACE_TYPE InterfaceType;
    ULONG BusNumber;
    ULONG SlotNumber;
    ULONG RegisterAddressSpace;
    ULONG ViewAddressSpace;
    PUCHAR RegisterWindow;
    ULONG RegisterWindowLength;
    ULONG FrameBufferBase; // BAR0 with its low four bits cleared
    PUCHAR CaptureView1;
    ULONG CaptureView1Length;
    PUCHAR CaptureView2;
    ULONG CaptureView2Length;
    BOOLEAN MapViews;
    ULONG InterruptLevel;
    ULONG InterruptVector;
    KIRQL Irql;
    KAFFINITY Affinity;
    PWSTR ParametersPath; // "<registry path>\Parameters", paged pool
    LONG OpenCount;
    BOOLEAN DeferredCallQueued;
    ULONG SkipCount;
    LONG ImageSize;
    LIST_ENTRY BufferRequests;
    LIST_ENTRY WaitErrorRequests;
    ULONG StreamState; // 0 idle, 1 initialised, 2 streaming
    VC_CallbackTable Callbacks;
    PVOID SystemFrameBuffer;
    ULONG SystemBufferFull;
    ULONG SystemBufferTime;
    PVOID PacketBufferA;
    PVOID PacketBufferB;
    ULONG PacketBufferAPhysical;
    ULONG PacketBufferBPhysical;
    ULONG LinePitch;
    ULONG SurfaceForA;
    ULONG SurfaceForB;
    volatile ULONG* FifoCommandRegister;
    volatile ULONG* FifoAddressRegister;
    volatile ULONG* SecondCommandRegister;
    volatile ULONG* SecondAddressRegister;
    ULONG PageList[kPageListEntries];
    ULONG DwordCountA;
    ULONG DwordCountB;
    kvx::MiniportSharedBlock* SharedBlock;
    BOOLEAN BlitAccepted;
    PIRP ParkedRequest;
    // This driver's own: the link "\DosDevices\VidCap<n>" was made by this load.
    BOOLEAN LinkCreated;
};

// The hardware part, after the framework part in the same extension.
struct HW_DeviceInfo {
    ULONG VideoStandard; // 2 at load
    ULONG InterruptCount;
    ULONG StreamTime;    // ms
    ULONG FieldTime;     // us per field
    ULONG FrameInterval; // us per frame
    ULONG FrameCount;
    ULONG NextFrameTime; // ms
    ULONG Streaming;
    ULONG Busy;
    ULONG FormatType;
    ULONG Width;
    ULONG Height;
    PVOID TranslateTable;
    ULONG TranslateTableSize;
    ULONG VideoPortGeometry[6];
    ULONG StartOffset;
    ULONG VideoPortRunning;
    ULONG FieldFlags; // bits 4 and 5 gate the first counted interrupt
    ULONG FencePhysical;
    volatile ULONG* FenceWord;
};

// "InstallError" values.
inline constexpr ULONG kInstallOk = 0;
inline constexpr ULONG kInstallNoDevice = 1001;
inline constexpr ULONG kInstallNoChip = 1002;
inline constexpr ULONG kInstallHardware = 1003;
inline constexpr ULONG kInstallNoInterrupt = 1004;

// Device type 0x1D.
inline constexpr DEVICE_TYPE kCaptureDeviceType = 0x1D;
inline constexpr ULONG kMaxDevices = 32;
// The video standard the hardware part starts with.
inline constexpr ULONG kDefaultVideoStandard = 2;

// ---- entry.cpp ---------------------------------------------------------------------------------
NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
VC_DeviceExtension* VC_Init(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath,
                            ULONG hardwareBytes);
BOOLEAN VC_ConnectInterrupt(VC_DeviceExtension* e, BOOLEAN latched);
BOOLEAN VC_MapVideoBuffer(VC_DeviceExtension* e, PUCHAR* view, PHYSICAL_ADDRESS physical,
                          ULONG length);
BOOLEAN VC_WriteProfile(VC_DeviceExtension* e, PCWSTR valueName, ULONG value);
HW_DeviceInfo* VC_GetHWInfo(VC_DeviceExtension* e);
VC_CallbackTable* VC_GetCallbackTable(VC_DeviceExtension* e);
PVOID VC_AllocMem(VC_DeviceExtension* e, ULONG bytes);
void VC_FreeMem(VC_DeviceExtension* e, PVOID block, ULONG bytes);
// The unload routine, also the clean-up after a failed load: undoes only what was done.
void VC_Cleanup(PDRIVER_OBJECT DriverObject);
// Registers the image "kvxcap.sys" with its DriverEntry export.
void RegisterImage();

// ---- interrupt.cpp -----------------------------------------------------------------------------
BOOLEAN VC_InterruptService(PKINTERRUPT Interrupt, PVOID ServiceContext);
BOOLEAN HW_Init(VC_DeviceExtension* e);
BOOLEAN HW_TestInterrupts(VC_DeviceExtension* e);
void HW_EnableInts(VC_DeviceExtension* e, ULONG unused);
void HW_DisableInts(VC_DeviceExtension* e, ULONG unused);
void HW_ReEnableInts(VC_DeviceExtension* e, ULONG unused);
BOOLEAN HW_InterruptAcknowledge(VC_DeviceExtension* e);
// The hardware layer's table, slot by slot.
extern const VC_CallbackTable kHardwareCallbacks;

// ---- placeholders.cpp ------------------------------------------------------------------------
NTSTATUS VC_Dispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);
void VC_Deferred(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
void VC_Close(VC_DeviceExtension* e);

} // namespace kvxcap

// kvxcap, the capture driver's kernel half: its device extension (the framework part, then the
// hardware part), the table of hardware callbacks and the routines of each module.
//
// Modules: entry.cpp (DriverEntry, device creation, resources, interrupt connection, registry
// values, unload), dispatch.cpp (the dispatch routine and the control codes through one
// descriptor table), queue.cpp (the request lists, cancellation, skip reports, reset, close and
// the deferred procedure), interrupt.cpp (the interrupt routine, the capture interrupt's enable,
// disable, acknowledge and pacing), hardware.cpp (the hardware callbacks: format and translate
// tables, stream, frame by processor, the bus-master set-up), busmaster.cpp (frames by bus master:
// page list, packet list, submission to the command FIFO, the fence), videoport.cpp (the video
// port's programming), registers.cpp (the shared block, the register semaphore and the indexed
// registers).
#pragma once

#include "kvx/capture.h"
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
    // This driver's own, after the system's record. The link "\DosDevices\VidCap<n>" was made by
    // this load.
    BOOLEAN LinkCreated;
    // The packet buffers of IOCTL_VC_BUS_MASTER, locked (their descriptors) and mapped into
    // system space: the deferred procedure writes packets only through these mappings, in any
    // process's context. PacketBufferA/B keep the client's addresses.
    PMDL PacketMdlA;
    PMDL PacketMdlB;
    PUCHAR PacketSystemA;
    PUCHAR PacketSystemB;
    // Held by the deferred procedure while it builds, submits and waits for a packet list, and
    // by the requests that replace what it uses (packet buffers, surfaces, the fence word).
    KSPIN_LOCK CaptureLock;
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
    // This driver's own: the fence value of a packet list whose fence did not come in time (0:
    // none). Nothing more is submitted until it comes or the stream is initialised again.
    ULONG FencePending;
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

// ---- dispatch.cpp ----------------------------------------------------------------------------
NTSTATUS VC_Dispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);

// ---- queue.cpp -------------------------------------------------------------------------------
void VC_Cancel(PDEVICE_OBJECT DeviceObject, PIRP Irp);
BOOLEAN VC_QueueRequest(PIRP Irp, PLIST_ENTRY list, PDRIVER_CANCEL cancel);
BOOLEAN VC_ReplaceRequest(PIRP Irp, PLIST_ENTRY list, PDRIVER_CANCEL cancel);
PIRP VC_ExtractNextIrp(PLIST_ENTRY list, BOOLEAN cancelLockHeld);
PIRP VC_ExtractThisIrp(PLIST_ENTRY list, PIRP Irp, BOOLEAN cancelLockHeld);
void VC_ReportSkip(VC_DeviceExtension* e);
NTSTATUS VC_QueueWaitError(VC_DeviceExtension* e, PIRP Irp);
void VC_SetImageSize(VC_DeviceExtension* e, LONG bytes);
// IOCTL_VC_STREAM_RESET after the state check.
void VC_ResetStream(VC_DeviceExtension* e);
// Completes the parked request, if any: success, the 40-byte header.
void VC_CompleteParked(VC_DeviceExtension* e);
// Completes every queued request of both lists with STATUS_CANCELLED (IRP_MJ_CLEANUP).
void VC_CancelQueued(VC_DeviceExtension* e);
void VC_Close(VC_DeviceExtension* e);
void VC_Deferred(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);

// ---- hardware.cpp ----------------------------------------------------------------------------
// The hardware layer's table, slot by slot.
extern const VC_CallbackTable kHardwareCallbacks;
BOOLEAN HW_DeviceOpen(VC_DeviceExtension* e);
BOOLEAN HW_Cleanup(VC_DeviceExtension* e);
BOOLEAN HW_ConfigFormat(VC_DeviceExtension* e, PVOID record);
BOOLEAN HW_ConfigDisplay(VC_DeviceExtension* e, PVOID record);
BOOLEAN HW_ConfigSource(VC_DeviceExtension* e, PVOID record);
BOOLEAN HW_StreamInit(VC_DeviceExtension* e, ULONG microsecondsPerFrame);
BOOLEAN HW_StreamFini(VC_DeviceExtension* e);
BOOLEAN HW_StreamStart(VC_DeviceExtension* e);
BOOLEAN HW_StreamStop(VC_DeviceExtension* e);
ULONG HW_StreamGetPosition(VC_DeviceExtension* e);
ULONG HW_CaptureFrame(VC_DeviceExtension* e, PUCHAR view, PVOID destination, PULONG time,
                      ULONG length);
USHORT YUVToRGB15(LONG y, LONG u, LONG v);
BOOLEAN HW_BuildYUVToRGB555(VC_DeviceExtension* e);
BOOLEAN HW_BuildYuvToPal(VC_DeviceExtension* e, PVOID table, ULONG length);
BOOLEAN HW_BuildDefaultXlate(VC_DeviceExtension* e);
void CopyRectFromIOMemory(PUCHAR destination, PUCHAR source, ULONG bytesPerLine, ULONG lines,
                          ULONG sourcePitch);
// The bytes one frame copy writes: 2 x width x height, whatever the format type.
ULONG HW_FrameCopyBytes(VC_DeviceExtension* e);

// ---- busmaster.cpp ---------------------------------------------------------------------------
// IOCTL_VC_BUS_MASTER with the request's copy of the record and the requester's mode.
NTSTATUS HW_BusMaster(VC_DeviceExtension* e, const kvx::VC_BusMasterConfig& config,
                      KPROCESSOR_MODE mode);
// Unlocks and forgets the packet buffers (the last close, unload).
void HW_ReleasePacketBuffers(VC_DeviceExtension* e);
ULONG HW_MapPageTable(VC_DeviceExtension* e, PVOID destination, ULONG length);
BOOLEAN HW_SetupPacketForLineBlt(VC_DeviceExtension* e, BOOLEAN bufferA, ULONG offset);
void Make_Blit_Packet(VC_DeviceExtension* e, BOOLEAN bufferA, ULONG lines, ULONG bytesPerLine,
                      ULONG source, ULONG destination, PULONG packet);
BOOLEAN HW_HPFBltFrameBuffer(VC_DeviceExtension* e, BOOLEAN bufferA);
ULONG HW_CaptureService(VC_DeviceExtension* e, PUCHAR view, PVOID destination, PULONG time,
                        ULONG length);

// ---- videoport.cpp ---------------------------------------------------------------------------
// Results of UpdateVideoPort and the sync wait.
inline constexpr LONG kResultOk = 0;
inline constexpr LONG kResultInvalidArg = static_cast<LONG>(0x80070057);
inline constexpr LONG kResultNotImpl = static_cast<LONG>(0x80004001);
inline constexpr LONG kResultFail = static_cast<LONG>(0x80004005);
LONG InitVideoPort(VC_DeviceExtension* e, const kvx::VC_VideoPortConfig& config);
LONG UpdateVideoPort(VC_DeviceExtension* e, const kvx::VC_VideoPortUpdate& update);
LONG WaitForVideoPortSync(VC_DeviceExtension* e, ULONG kind, ULONG timeout, ULONG line);
ULONG TimeSince(ULONG stampLow, LONG stampHigh);
ULONG GetPitch(ULONG bytesPerLine);
// The two control codes of the video port, with the request's copy of the record.
NTSTATUS VC_CreateVideoPort(VC_DeviceExtension* e, const kvx::VC_VideoPortConfig& config);
NTSTATUS VC_UpdateVideoPort(VC_DeviceExtension* e, kvx::VC_VideoPortUpdate update);
// Unmaps both capture views (a new video port, unload).
void VC_UnmapViews(VC_DeviceExtension* e);

// ---- registers.cpp ---------------------------------------------------------------------------
// Maps the MiniportSharedBlock from register 0x3028 when it is not mapped yet and the display
// driver has written its address there; TRUE when it is mapped.
BOOLEAN VC_MapSharedBlock(VC_DeviceExtension* e);
// Holds the display driver's register semaphore for its lifetime when the shared block is mapped
// and the calling thread may wait (below DISPATCH_LEVEL); otherwise holds nothing.
class VC_RegisterSemaphore {
public:
    explicit VC_RegisterSemaphore(VC_DeviceExtension* e);
    ~VC_RegisterSemaphore();
    VC_RegisterSemaphore(const VC_RegisterSemaphore&) = delete;
    VC_RegisterSemaphore& operator=(const VC_RegisterSemaphore&) = delete;

private:
    PERESOURCE held_;
};
// The MR and XR registers, each pair under the register semaphore; reads are verified (the
// index read back, at most ten tries).
UCHAR VC_ReadMR(VC_DeviceExtension* e, UCHAR index);
void VC_WriteMR(VC_DeviceExtension* e, UCHAR index, UCHAR value);
UCHAR VC_ReadXR(VC_DeviceExtension* e, UCHAR index);
void VC_WriteXR(VC_DeviceExtension* e, UCHAR index, UCHAR value);

} // namespace kvxcap

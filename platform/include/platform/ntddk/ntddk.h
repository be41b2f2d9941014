// The kernel-mode driver interface of the stand-in platform: driver and device objects, the I/O
// manager's requests (IRPs) with cancellation, memory descriptors, dispatcher objects (events,
// mutexes), executive resources, spin locks and IRQL, deferred procedures, interrupts, memory
// mapping, the HAL's bus, translation and interrupt-vector calls, resource reports, registry
// writes and counted strings. Declared from the interface's documented names; only what the
// kernel drivers of the system use. Records keep the interface's field names; their layout is
// this platform's own except where a size is asserted.
//
// Structured exceptions: the kernel raises an exception where the interface says so
// (ProbeForRead, ProbeForWrite, MmProbeAndLockPages, ExRaiseStatus); here that is a C++ throw of
// NtException, and a driver's exception guard is a try/catch of it.
#pragma once

#include "platform/base/ntdef.h"
#include "platform/hal/hal.h"

// ---- basic kernel types ----------------------------------------------------------------------
using CSHORT = SHORT;
using KIRQL = UCHAR;
using PKIRQL = KIRQL*;
using KPRIORITY = LONG;
using KAFFINITY = ULONG;
using PKAFFINITY = KAFFINITY*;
using KSPIN_LOCK = ULONG_PTR;
using PKSPIN_LOCK = KSPIN_LOCK*;
using ERESOURCE_THREAD = ULONG_PTR;
using ACCESS_MASK = ULONG;
using CCHAR = char;

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL LOW_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL PROFILE_LEVEL = 27;
inline constexpr KIRQL HIGH_LEVEL = 31;

enum KPROCESSOR_MODE : CCHAR { KernelMode = 0, UserMode = 1 };
enum KWAIT_REASON { Executive = 0, UserRequest = 6 };
enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };
enum LOCK_OPERATION { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 };
enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1 };
enum KINTERRUPT_MODE { LevelSensitive = 0, Latched = 1 };
enum INTERFACE_TYPE { InterfaceTypeUndefined = -1, Internal = 0, Isa = 1, PCIBus = 5 };
enum BUS_DATA_TYPE { PCIConfiguration = 4 };
using DEVICE_TYPE = ULONG;

struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

inline void InitializeListHead(PLIST_ENTRY head) {
    head->Flink = head->Blink = head;
}
inline bool IsListEmpty(const LIST_ENTRY* head) {
    return head->Flink == head;
}
inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    entry->Flink = head;
    entry->Blink = head->Blink;
    head->Blink->Flink = entry;
    head->Blink = entry;
}
inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    entry->Blink = head;
    entry->Flink = head->Flink;
    head->Flink->Blink = entry;
    head->Flink = entry;
}
inline bool RemoveEntryList(PLIST_ENTRY entry) {
    PLIST_ENTRY flink = entry->Flink;
    PLIST_ENTRY blink = entry->Blink;
    blink->Flink = flink;
    flink->Blink = blink;
    return flink == blink;
}
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
    PLIST_ENTRY entry = head->Flink;
    RemoveEntryList(entry);
    return entry;
}
#define CONTAINING_RECORD(address, type, field)                                                    \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

// ---- interlocked operations (full barriers) ----------------------------------------------------
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedIncrement(volatile LONG* target) {
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- structured exceptions -------------------------------------------------------------------
struct NtException {
    NTSTATUS status;
};
[[noreturn]] void ExRaiseStatus(NTSTATUS Status);

// ---- counted strings -------------------------------------------------------------------------
void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source);
void RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString);
NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String);
LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                             BOOLEAN CaseInSensitive);

// ---- registry --------------------------------------------------------------------------------
// RelativeTo of the Rtl registry calls: an absolute path ("\Registry\Machine\..."), or one
// relative to HKLM's services key.
inline constexpr ULONG RTL_REGISTRY_ABSOLUTE = 0;
inline constexpr ULONG RTL_REGISTRY_SERVICES = 1;
// Writes a value; the key is created when missing (its parent must exist).
NTSTATUS RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName, ULONG ValueType,
                               PVOID ValueData, ULONG ValueLength);
NTSTATUS RtlCreateRegistryKey(ULONG RelativeTo, PWSTR Path);
NTSTATUS RtlCheckRegistryKey(ULONG RelativeTo, PWSTR Path);
NTSTATUS RtlDeleteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName);

// ---- pool ------------------------------------------------------------------------------------
// Blocks are not zeroed (they are filled with 0xA5, see the pool's accounting).
PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes);
void ExFreePool(PVOID P);
void ExFreePoolWithTag(PVOID P, ULONG Tag);

// ---- threads, processes, IRQL ----------------------------------------------------------------
struct KTHREAD {
    ULONG ThreadId; // unique for the life of the system
};
using PKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;
struct EPROCESS;
using PEPROCESS = EPROCESS*;

PKTHREAD KeGetCurrentThread();
PETHREAD PsGetCurrentThread();
HANDLE PsGetCurrentProcessId();
HANDLE PsGetCurrentThreadId();
// The process object of the current process (a token: its value is the process id).
PEPROCESS IoGetCurrentProcess();
PEPROCESS PsGetCurrentProcess();
KPROCESSOR_MODE ExGetPreviousMode();

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql);
void KeLowerIrql(KIRQL NewIrql);
KIRQL KeRaiseIrqlToDpcLevel();
void KeEnterCriticalRegion();
void KeLeaveCriticalRegion();

// ---- privileges ------------------------------------------------------------------------------
struct LUID {
    ULONG LowPart;
    LONG HighPart;
};
inline constexpr ULONG SE_LOAD_DRIVER_PRIVILEGE = 10;
inline constexpr ULONG SE_TCB_PRIVILEGE = 7;
// TRUE for a kernel-mode caller, or when the current process holds the privilege (the
// administrator's processes hold SE_LOAD_DRIVER_PRIVILEGE, standard users do not).
BOOLEAN SeSinglePrivilegeCheck(LUID PrivilegeValue, KPROCESSOR_MODE PreviousMode);

// ---- time ------------------------------------------------------------------------------------
void KeQuerySystemTime(PLARGE_INTEGER CurrentTime);
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency);
// Moves the clock: busy waits take virtual time like every other delay.
void KeStallExecutionProcessor(ULONG MicroSeconds);
// Interval: negative relative, positive absolute, in 100 ns units.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                PLARGE_INTEGER Interval);

// ---- dispatcher objects ----------------------------------------------------------------------
struct DISPATCHER_HEADER {
    UCHAR Type;
    UCHAR Absolute;
    UCHAR Size;
    UCHAR Inserted;
    LONG SignalState;
    LIST_ENTRY WaitListHead;
};

struct KEVENT {
    DISPATCHER_HEADER Header;
};
using PKEVENT = KEVENT*;

struct KMUTEX {
    DISPATCHER_HEADER Header;
    LIST_ENTRY MutantListEntry;
    PKTHREAD OwnerThread;
    BOOLEAN Abandoned;
    UCHAR ApcDisable;
};
using PKMUTEX = KMUTEX*;
using KMUTANT = KMUTEX;

void KeInitializeEvent(PKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
LONG KeSetEvent(PKEVENT Event, KPRIORITY Increment, BOOLEAN Wait);
LONG KeResetEvent(PKEVENT Event);
void KeClearEvent(PKEVENT Event);
LONG KeReadStateEvent(PKEVENT Event);

// A mutex is owned by the thread that acquired it through a wait and may be acquired again by
// it; the level is kept for information only.
void KeInitializeMutex(PKMUTEX Mutex, ULONG Level);
// Returns the mutex's signal state before the release: 0 means it is free now.
LONG KeReleaseMutex(PKMUTEX Mutex, BOOLEAN Wait);
LONG KeReadStateMutex(PKMUTEX Mutex);

// Object: a KEVENT or a KMUTEX. Timeout: nullptr waits forever; negative relative, positive
// absolute (100 ns units). STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                               BOOLEAN Alertable, PLARGE_INTEGER Timeout);

// ---- executive resources ---------------------------------------------------------------------
// Exclusive ownership by a thread, recursive for the owner. The display driver's engine
// semaphores are executive resources too (EngCreateSemaphore), so the register semaphore of the
// shared block is one object for kvxdisp, kvxi2c and kvxcap.
struct ERESOURCE {
    ERESOURCE_THREAD OwnerThread; // 0 when free
    LONG ActiveCount;             // acquisitions by the owner
    ULONG ContentionCount;        // waits that found it owned by another thread
    ULONG Signature;              // set while initialised
};
using PERESOURCE = ERESOURCE*;

NTSTATUS ExInitializeResourceLite(PERESOURCE Resource);
NTSTATUS ExDeleteResourceLite(PERESOURCE Resource);
BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE Resource, BOOLEAN Wait);
void ExReleaseResourceLite(PERESOURCE Resource);
void ExReleaseResourceForThreadLite(PERESOURCE Resource, ERESOURCE_THREAD ResourceThreadId);
BOOLEAN ExIsResourceAcquiredExclusiveLite(PERESOURCE Resource);
ERESOURCE_THREAD ExGetCurrentResourceThread();

// ---- spin locks ------------------------------------------------------------------------------
void KeInitializeSpinLock(PKSPIN_LOCK SpinLock);
void KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql);
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock);

// ---- deferred procedures ---------------------------------------------------------------------
struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1,
                                    PVOID SystemArgument2);
struct KDPC {
    CSHORT Type;
    UCHAR Number;
    UCHAR Importance;
    LIST_ENTRY DpcListEntry;
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    volatile ULONG_PTR Lock; // non-zero while queued
};

void KeInitializeDpc(PKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext);
// FALSE when the DPC is queued already. Inserted below DISPATCH_LEVEL it runs before the call
// returns; inserted at or above, when the inserting thread drops below DISPATCH_LEVEL.
BOOLEAN KeInsertQueueDpc(PKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2);
BOOLEAN KeRemoveQueueDpc(PKDPC Dpc);

// ---- interrupts ------------------------------------------------------------------------------
struct KINTERRUPT;
using PKINTERRUPT = KINTERRUPT*;
using PKSERVICE_ROUTINE = BOOLEAN (*)(PKINTERRUPT Interrupt, PVOID ServiceContext);
using PKSYNCHRONIZE_ROUTINE = BOOLEAN (*)(PVOID SynchronizeContext);

NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK SpinLock, ULONG Vector, KIRQL Irql,
                            KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode,
                            BOOLEAN ShareVector, KAFFINITY ProcessorEnableMask,
                            BOOLEAN FloatingSave);
void IoDisconnectInterrupt(PKINTERRUPT InterruptObject);
BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext);

// ---- HAL: buses, translation, interrupt vectors ---------------------------------------------
struct PCI_SLOT_NUMBER {
    union {
        struct {
            ULONG DeviceNumber : 5;
            ULONG FunctionNumber : 3;
            ULONG Reserved : 24;
        } bits;
        ULONG AsULONG;
    } u;
};
static_assert(sizeof(PCI_SLOT_NUMBER) == 4);

inline constexpr USHORT PCI_INVALID_VENDORID = 0xFFFF;
inline constexpr ULONG PCI_TYPE0_ADDRESSES = 6;

// The first 64 bytes of a function's configuration space (type 0 header).
struct PCI_COMMON_CONFIG {
    USHORT VendorID;
    USHORT DeviceID;
    USHORT Command;
    USHORT Status;
    UCHAR RevisionID;
    UCHAR ProgIf;
    UCHAR SubClass;
    UCHAR BaseClass;
    UCHAR CacheLineSize;
    UCHAR LatencyTimer;
    UCHAR HeaderType;
    UCHAR BIST;
    struct {
        ULONG BaseAddresses[PCI_TYPE0_ADDRESSES];
        ULONG CIS;
        USHORT SubVendorID;
        USHORT SubSystemID;
        ULONG ROMBaseAddress;
        ULONG Reserved2[2];
        UCHAR InterruptLine;
        UCHAR InterruptPin;
        UCHAR MinimumGrant;
        UCHAR MaximumLatency;
    } type0;
    UCHAR DeviceSpecific[192];
};
static_assert(sizeof(PCI_COMMON_CONFIG) == 256);
static_assert(offsetof(PCI_COMMON_CONFIG, type0.BaseAddresses) == 0x10);
static_assert(offsetof(PCI_COMMON_CONFIG, type0.InterruptLine) == 0x3C);
inline constexpr ULONG PCI_COMMON_HDR_LENGTH = 64;

// Bytes read; 0 when the bus does not exist; 2 (a vendor word of 0xFFFF) for an empty slot.
ULONG HalGetBusData(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer,
                    ULONG Length);
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                            PVOID Buffer, ULONG Offset, ULONG Length);
ULONG HalSetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                            PVOID Buffer, ULONG Offset, ULONG Length);
// AddressSpace in: 0 memory, 1 port; out: the space the translated address lies in.
BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber,
                               PHYSICAL_ADDRESS BusAddress, PULONG AddressSpace,
                               PPHYSICAL_ADDRESS TranslatedAddress);
// The system vector of a bus interrupt, with its IRQL and processor affinity; 0 when the bus
// or level does not exist.
ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber, ULONG BusInterruptLevel,
                            ULONG BusInterruptVector, PKIRQL Irql, PKAFFINITY Affinity);

// ---- resource lists and reports --------------------------------------------------------------
inline constexpr UCHAR CmResourceTypeNull = 0;
inline constexpr UCHAR CmResourceTypePort = 1;
inline constexpr UCHAR CmResourceTypeInterrupt = 2;
inline constexpr UCHAR CmResourceTypeMemory = 3;
inline constexpr UCHAR CmResourceShareUndetermined = 0;
inline constexpr UCHAR CmResourceShareDeviceExclusive = 1;
inline constexpr UCHAR CmResourceShareDriverExclusive = 2;
inline constexpr UCHAR CmResourceShareShared = 3;
inline constexpr USHORT CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE = 0;
inline constexpr USHORT CM_RESOURCE_INTERRUPT_LATCHED = 1;

struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
    UCHAR Type;
    UCHAR ShareDisposition;
    USHORT Flags;
    union {
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Port;
        struct {
            ULONG Level;
            ULONG Vector;
            ULONG Affinity;
        } Interrupt;
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Memory;
    } u;
};
static_assert(sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) == 16);

struct CM_PARTIAL_RESOURCE_LIST {
    USHORT Version;
    USHORT Revision;
    ULONG Count;
    CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
};

struct CM_FULL_RESOURCE_DESCRIPTOR {
    INTERFACE_TYPE InterfaceType;
    ULONG BusNumber;
    CM_PARTIAL_RESOURCE_LIST PartialResourceList;
};

struct CM_RESOURCE_LIST {
    ULONG Count;
    CM_FULL_RESOURCE_DESCRIPTOR List[1];
};
using PCM_RESOURCE_LIST = CM_RESOURCE_LIST*;
static_assert(sizeof(CM_RESOURCE_LIST) == 36);

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
using PDRIVER_OBJECT = DRIVER_OBJECT*;
using PDEVICE_OBJECT = DEVICE_OBJECT*;

// Claims the resources of DriverList for the driver and of DeviceList for the device (either
// list may be absent, not both; a list with a count of 0 gives that owner's claims back). A claim
// that overlaps another driver's, where either side is not shared, sets *ConflictDetected and is
// logged; the claim is then not recorded unless OverrideConflict. STATUS_INVALID_PARAMETER for a
// list that does not fit its size.
NTSTATUS IoReportResourceUsage(PUNICODE_STRING DriverClassName, PDRIVER_OBJECT DriverObject,
                               PCM_RESOURCE_LIST DriverList, ULONG DriverListSize,
                               PDEVICE_OBJECT DeviceObject, PCM_RESOURCE_LIST DeviceList,
                               ULONG DeviceListSize, BOOLEAN OverrideConflict,
                               PBOOLEAN ConflictDetected);

// ---- memory ----------------------------------------------------------------------------------
// Physical addresses: the board's memory at the addresses it registered (its base-address
// registers, the AGP aperture, the shared block's window) and system RAM (process pages and
// pool) in a RAM window, page by page in scrambled order: consecutive virtual pages are not
// physically contiguous.
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID BaseAddress);
// A mapping of board memory, or of RAM that is one page or host-contiguous pages; nullptr
// otherwise. Every mapping must be unmapped with the same address and length.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes,
                   MEMORY_CACHING_TYPE CacheType);
void MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes);
// TRUE for pool, the current process's memory, board memory and I/O-space mappings.
BOOLEAN MmIsAddressValid(PVOID VirtualAddress);

// Raise an exception (STATUS_ACCESS_VIOLATION) when the range is not the current process's
// (writable for ProbeForWrite) or is misaligned (STATUS_DATATYPE_MISALIGNMENT).
void ProbeForRead(const volatile void* Address, SIZE_T Length, ULONG Alignment);
void ProbeForWrite(volatile void* Address, SIZE_T Length, ULONG Alignment);

struct MDL {
    MDL* Next;
    CSHORT Size;
    CSHORT MdlFlags;
    PEPROCESS Process;
    PVOID MappedSystemVa;
    PVOID StartVa; // page-aligned
    ULONG ByteCount;
    ULONG ByteOffset;
    // Followed by one page-frame number per page.
};
using PMDL = MDL*;
using PFN_NUMBER = ULONG;
static_assert(sizeof(MDL) == 28);

inline constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;
inline constexpr ULONG PAGE_SIZE = 4096;
inline constexpr ULONG PAGE_SHIFT = 12;

inline PFN_NUMBER* MmGetMdlPfnArray(PMDL Mdl) {
    return reinterpret_cast<PFN_NUMBER*>(Mdl + 1);
}
inline PVOID MmGetMdlVirtualAddress(PMDL Mdl) {
    return static_cast<PUCHAR>(Mdl->StartVa) + Mdl->ByteOffset;
}
inline ULONG MmGetMdlByteCount(PMDL Mdl) {
    return Mdl->ByteCount;
}

struct IRP;
using PIRP = IRP*;
// Describes [VirtualAddress, VirtualAddress + Length); with an IRP and not secondary, becomes
// the IRP's MdlAddress. nullptr when the length is 0 or the pool is short.
PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota,
                   PIRP Irp);
void IoFreeMdl(PMDL Mdl);
// Locks the pages of the current process (for user mode: the range must be its, writable for
// write access, else STATUS_ACCESS_VIOLATION is raised) and fills the frame numbers. Locked
// pages stay in place while the MDL holds them, even when the process frees or loses them.
void MmProbeAndLockPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                         LOCK_OPERATION Operation);
void MmUnlockPages(PMDL MemoryDescriptorList);
void MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList);
PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode);
void MmUnmapLockedPages(PVOID BaseAddress, PMDL MemoryDescriptorList);
PVOID MmGetSystemAddressForMdl(PMDL Mdl);

// ---- objects and security ------------------------------------------------------------------
struct FILE_OBJECT;
using PFILE_OBJECT = FILE_OBJECT*;

// ---- I/O: status block, stack location, IRP ------------------------------------------------
struct IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

inline constexpr UCHAR IRP_MJ_CREATE = 0x00;
inline constexpr UCHAR IRP_MJ_CLOSE = 0x02;
inline constexpr UCHAR IRP_MJ_READ = 0x03;
inline constexpr UCHAR IRP_MJ_WRITE = 0x04;
inline constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
inline constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
inline constexpr UCHAR IRP_MJ_SHUTDOWN = 0x10;
inline constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
inline constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

inline constexpr CCHAR IO_NO_INCREMENT = 0;
inline constexpr CCHAR IO_VIDEO_INCREMENT = 1;

// Control codes: device type << 16 | access << 14 | function << 2 | method.
inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG METHOD_IN_DIRECT = 1;
inline constexpr ULONG METHOD_OUT_DIRECT = 2;
inline constexpr ULONG METHOD_NEITHER = 3;
inline constexpr ULONG FILE_ANY_ACCESS = 0;
inline constexpr ULONG FILE_READ_ACCESS = 1;
inline constexpr ULONG FILE_WRITE_ACCESS = 2;
constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
    return deviceType << 16 | access << 14 | function << 2 | method;
}
constexpr ULONG METHOD_FROM_CTL_CODE(ULONG code) {
    return code & 3;
}

struct IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union {
        struct {
            ACCESS_MASK DesiredAccess;
            ULONG Options;
            USHORT FileAttributes;
            USHORT ShareAccess;
            ULONG EaLength;
        } Create;
        struct {
            ULONG Length;
            ULONG Key;
            LARGE_INTEGER ByteOffset;
        } Read;
        struct {
            ULONG Length;
            ULONG Key;
            LARGE_INTEGER ByteOffset;
        } Write;
        struct {
            ULONG OutputBufferLength;
            ULONG InputBufferLength;
            ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
    PFILE_OBJECT FileObject;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT DeviceObject, PIRP Irp);
using PDRIVER_DISPATCH = NTSTATUS (*)(PDEVICE_OBJECT DeviceObject, PIRP Irp);
using PDRIVER_UNLOAD = void (*)(PDRIVER_OBJECT DriverObject);
using PDRIVER_INITIALIZE = NTSTATUS (*)(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

struct IRP {
    CSHORT Type;
    USHORT Size;
    PMDL MdlAddress;
    ULONG Flags;
    union {
        PVOID SystemBuffer;
    } AssociatedIrp;
    IO_STATUS_BLOCK IoStatus;
    KPROCESSOR_MODE RequestorMode;
    BOOLEAN PendingReturned;
    CCHAR StackCount;
    CCHAR CurrentLocation;
    volatile BOOLEAN Cancel;
    KIRQL CancelIrql;
    PDRIVER_CANCEL volatile CancelRoutine;
    PVOID UserBuffer;
    union {
        struct {
            PVOID DriverContext[4];
            PETHREAD Thread;
            LIST_ENTRY ListEntry;
            PIO_STACK_LOCATION CurrentStackLocation;
            PFILE_OBJECT OriginalFileObject;
        } Overlay;
    } Tail;
};

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp) {
    return Irp->Tail.Overlay.CurrentStackLocation;
}
inline void IoMarkIrpPending(PIRP Irp) {
    IoGetCurrentIrpStackLocation(Irp)->Control |= 0x01; // SL_PENDING_RETURNED
}
// Exchanges the cancel routine atomically; returns the previous one.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP Irp, PDRIVER_CANCEL CancelRoutine);
void IoAcquireCancelSpinLock(PKIRQL Irql);
void IoReleaseCancelSpinLock(KIRQL Irql);
// Marks the IRP cancelled and, when it has a cancel routine, calls it with the cancel spin lock
// held (the routine releases it). TRUE when a routine was called.
BOOLEAN IoCancelIrp(PIRP Irp);
// Completes the IRP: the I/O manager copies a buffered request's data back to the requester,
// frees the system buffer, unlocks and frees the MDLs, and signals the requester.
void IofCompleteRequest(PIRP Irp, CCHAR PriorityBoost);
inline void IoCompleteRequest(PIRP Irp, CCHAR PriorityBoost) {
    IofCompleteRequest(Irp, PriorityBoost);
}

// ---- driver and device objects -------------------------------------------------------------
inline constexpr ULONG DO_EXCLUSIVE = 0x00000008;
inline constexpr ULONG DO_DIRECT_IO = 0x00000010;
inline constexpr ULONG DO_BUFFERED_IO = 0x00000004;
inline constexpr ULONG DO_DEVICE_INITIALIZING = 0x00000080;

struct DEVICE_OBJECT {
    CSHORT Type;
    USHORT Size;
    LONG ReferenceCount; // open files
    PDRIVER_OBJECT DriverObject;
    PDEVICE_OBJECT NextDevice;
    PIRP CurrentIrp;
    ULONG Flags;
    ULONG Characteristics;
    PVOID DeviceExtension; // zeroed at creation
    DEVICE_TYPE DeviceType;
    CCHAR StackSize;
    KDPC Dpc; // the device's own DPC object (IoInitializeDpcRequest)
};

struct DRIVER_EXTENSION {
    PDRIVER_OBJECT DriverObject;
    UNICODE_STRING ServiceKeyName;
};

struct DRIVER_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject; // first of the driver's devices
    ULONG Flags;
    DRIVER_EXTENSION* DriverExtension;
    UNICODE_STRING DriverName;
    PDRIVER_INITIALIZE DriverInit;
    PDRIVER_UNLOAD DriverUnload;
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};

struct FILE_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    PVOID FsContext;  // for the driver
    PVOID FsContext2; // for the driver
    ULONG Flags;
};

// Creates a device with a zeroed extension of DeviceExtensionSize bytes, named DeviceName
// (STATUS_OBJECT_NAME_COLLISION when the name exists).
NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                        PUNICODE_STRING DeviceName, DEVICE_TYPE DeviceType,
                        ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        PDEVICE_OBJECT* DeviceObject);
// Removes the device's name at once; the object goes when its last file is closed.
void IoDeleteDevice(PDEVICE_OBJECT DeviceObject);
NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName);
NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName);

// A kernel-mode request to a device: the device named (through links), a control request built
// like a user's (METHOD_BUFFERED through a system buffer) but with RequestorMode KernelMode.
NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK DesiredAccess,
                                  PFILE_OBJECT* FileObject, PDEVICE_OBJECT* DeviceObject);
void ObDereferenceObject(PVOID Object);
PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject,
                                   PVOID InputBuffer, ULONG InputBufferLength, PVOID OutputBuffer,
                                   ULONG OutputBufferLength, BOOLEAN InternalDeviceIoControl,
                                   PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock);
NTSTATUS IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp);
inline NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    return IofCallDriver(DeviceObject, Irp);
}

// Debug output to the captured log.
ULONG DbgPrint(const char* Format, ...);

// The stand-in platform's system object: the kernel pool with tags and leak accounting, the
// in-memory registry, the case-insensitive object namespace, simulated processes with their user
// ranges and the probe-and-copy helpers, the captured debug output, loadable images and the
// routing of control requests to miniports. One instance per test process; ResetSystem() returns
// it to a fresh boot.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ntdef.h"

namespace plat {

// Clears every part of the system: registry, namespace, processes (only the system process is
// left, current on every thread), images, miniports, debug log and the pool's fault injection.
// Pool blocks still outstanding are neither freed nor forgotten: they stay counted, so a leak
// check that spans a reset still sees them. The built-in images (the display driver's support
// image) are registered again.
void ResetSystem();
// Registers the platform's built-in images (the display driver's support image "kvxaux.dll");
// ResetSystem calls it.
void RegisterBuiltInImages();

// ---- kernel pool ---------------------------------------------------------------------------
// Four-byte tags as the kernel writes them: 'DKVX' reads as the characters D, K, V, X in memory.
constexpr ULONG MakeTag(char a, char b, char c, char d) {
    return static_cast<ULONG>(static_cast<unsigned char>(a)) |
           static_cast<ULONG>(static_cast<unsigned char>(b)) << 8 |
           static_cast<ULONG>(static_cast<unsigned char>(c)) << 16 |
           static_cast<ULONG>(static_cast<unsigned char>(d)) << 24;
}

PVOID PoolAllocate(SIZE_T bytes, ULONG tag, bool zero);
void PoolFree(PVOID block);
struct PoolUsage {
    SIZE_T blocks = 0;
    SIZE_T bytes = 0;
};
PoolUsage PoolOutstanding();          // every tag
PoolUsage PoolOutstanding(ULONG tag); // one tag
// Makes the next `count` allocations (after `skip` successful ones) fail, for failure tests.
void PoolFailAfter(SIZE_T skip, SIZE_T count = 1);

// ---- registry ------------------------------------------------------------------------------
// Paths are backslash-separated and case-insensitive; enumeration is sorted case-insensitively.
enum class Hive { LocalMachine, CurrentUser };

// The services key under which drivers keep their settings.
inline constexpr std::u16string_view kServicesPath = u"System\\CurrentControlSet\\Services";

NTSTATUS RegCreateKey(Hive hive, std::u16string_view path); // creates missing parents too
bool RegKeyExists(Hive hive, std::u16string_view path);
NTSTATUS RegDeleteKey(Hive hive, std::u16string_view path); // with its subkeys
NTSTATUS RegSetValue(Hive hive, std::u16string_view path, std::u16string_view name, ULONG type,
                     const void* data, ULONG bytes); // the key must exist
// Copies at most *bytes; STATUS_BUFFER_TOO_SMALL with *bytes := needed when it does not fit,
// STATUS_OBJECT_NAME_NOT_FOUND when the key or value is missing.
NTSTATUS RegQueryValue(Hive hive, std::u16string_view path, std::u16string_view name, ULONG* type,
                       void* data, ULONG* bytes);
NTSTATUS RegDeleteValue(Hive hive, std::u16string_view path, std::u16string_view name);
std::vector<std::u16string> RegEnumKeys(Hive hive, std::u16string_view path);
std::vector<std::u16string> RegEnumValues(Hive hive, std::u16string_view path);
// Text form of both hives, for the demo; Load replaces the registry.
bool RegSaveToFile(const std::string& file);
bool RegLoadFromFile(const std::string& file);

// ---- object namespace ----------------------------------------------------------------------
enum class ObjectKind { Event, Device, SymbolicLink, Other };

struct Object {
    virtual ~Object() = default;
    virtual ObjectKind Kind() const = 0;
};

// Case-insensitive names such as "\\BaseNamedObjects\\IcdEvent3" or "\\Device\\kvxi2c".
NTSTATUS NamespaceInsert(std::u16string_view name, std::shared_ptr<Object> object);
std::shared_ptr<Object> NamespaceLookup(std::u16string_view name);
NTSTATUS NamespaceRemove(std::u16string_view name);

// A kernel event usable from any thread.
class Event : public Object {
public:
    explicit Event(bool manualReset, bool initialState = false);
    ~Event() override;
    ObjectKind Kind() const override { return ObjectKind::Event; }
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to timeoutMs (negative: forever); true when signalled. An auto-reset event is
    // reset by the wait that sees it.
    bool Wait(long timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- simulated processes -------------------------------------------------------------------
// Every thread has a current simulated process (process 1, the system, by default). User ranges
// are registered to the process that owns them; kernel code reaches a client address only through
// the probe helpers, which accept a range only when the current process owns all of it (writable
// where written).
using ProcessId = ULONG;
inline constexpr ProcessId kSystemProcess = 1;

// A process runs for an administrator (who holds the privileges that loading drivers and
// touching the chip's registers need) or for a standard user.
ProcessId CreateProcess(bool administrator = true);
// Ends a process: its pending requests are cancelled and its open handles closed (through the
// process-exit hook of the I/O manager), then its virtual memory is freed and its ranges dropped.
void DestroyProcess(ProcessId pid);
bool ProcessExists(ProcessId pid);
bool ProcessIsAdministrator(ProcessId pid); // the system process counts as one
ProcessId CurrentProcess();
void SetCurrentProcess(ProcessId pid);

class ProcessScope {
public:
    explicit ProcessScope(ProcessId pid) : previous_(CurrentProcess()) { SetCurrentProcess(pid); }
    ~ProcessScope() { SetCurrentProcess(previous_); }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    ProcessId previous_;
};

// The current-process handle: wherever a process handle is taken, it names the calling thread's
// process.
inline HANDLE CurrentProcessHandle() {
    return reinterpret_cast<HANDLE>(~ULONG_PTR{0});
}
// The process a process handle names, resolved in the calling thread's process as the kernel
// resolves a handle it is given: the current-process handle, or a process handle the calling
// process holds (DuplicateHandle). 0 for any other value, a handle of another process included.
ProcessId ProcessFromHandle(HANDLE handle);

// Page-granular, zero-filled virtual memory of the current process (VirtualAlloc-like). In the
// address-sanitizer build the bytes past `bytes` up to the page end are poisoned and a guard
// page follows the block.
PVOID ProcessVirtualAlloc(SIZE_T bytes, bool writable = true);
bool ProcessVirtualFree(PVOID base);
// Registers memory allocated elsewhere (a mapped view) as a range of a process.
void ProcessRegisterRange(ProcessId pid, const void* base, SIZE_T bytes, bool writable);
void ProcessUnregisterRange(ProcessId pid, const void* base);

// The probes reach user memory: called above APC level they report a kernel-rule violation.
bool ProbeForRead(const void* address, SIZE_T bytes);
bool ProbeForWrite(void* address, SIZE_T bytes);
// STATUS_ACCESS_VIOLATION when the range is not the current process's (writable for CopyOut).
NTSTATUS ProbeAndCopyIn(void* kernelDest, const void* userSource, SIZE_T bytes);
NTSTATUS ProbeAndCopyOut(void* userDest, const void* kernelSource, SIZE_T bytes);

// ---- kernel rules ----------------------------------------------------------------------------
// The IRQL of the calling thread (0 passive, 1 APC, 2 dispatch, 3 and up device levels), as the
// kernel raises and lowers it; every host thread starts at passive level.
UCHAR ThreadIrql();
void SetThreadIrql(UCHAR irql);
inline constexpr UCHAR kApcLevel = 1;

// A breach of a kernel rule by a driver: a wait or a user-address probe above APC level,
// releasing a lock the thread does not own, completing a request twice, and the like. The
// default handler prints the text with the board's and the drivers' last debug output and
// aborts, so the test that caused it fails; tests of the checks install their own handler.
using ViolationHandler = std::function<void(std::string_view)>;
ViolationHandler SetViolationHandler(ViolationHandler handler); // returns the previous one
void ReportViolation(std::string_view text);

// ---- debug output --------------------------------------------------------------------------
// Every debug print (EngDebugPrint, DbgPrint, OutputDebugString) lands here; set KVX_DEBUG=1 in
// the environment to echo it to stderr.
void DebugOutput(std::string_view text);
std::vector<std::string> DebugLog();
void ClearDebugLog();
bool DebugLogContains(std::string_view text);

// ---- images --------------------------------------------------------------------------------
// A loadable image: a case-insensitive file name and its exports.
struct ImageExports {
    std::map<std::string, PVOID> exports;
};
void RegisterImage(std::u16string_view name, ImageExports exports);
void UnregisterImage(std::u16string_view name);
HANDLE LoadImage(std::u16string_view name); // nullptr when no such image
PVOID FindImageExport(HANDLE image, std::string_view exportName);
void UnloadImage(HANDLE image);
ULONG ImageLoadCount(std::u16string_view name); // loads made so far, for tests

// ---- miniports -----------------------------------------------------------------------------
// Win32 error codes a control request returns.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

struct MiniportHandler {
    virtual ~MiniportHandler() = default;
    virtual DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out,
                                  DWORD outBytes, DWORD* returned) = 0;
};
// The device handle that GDI passes to DrvEnablePDEV names a registered miniport.
HANDLE RegisterMiniport(MiniportHandler* handler);
void UnregisterMiniport(HANDLE device);
MiniportHandler* FindMiniport(HANDLE device);

} // namespace plat

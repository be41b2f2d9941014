// Private to the system object: the per-part reset procedures that ResetSystem() runs, and the
// ASCII case folding shared by the registry, the namespace and the image table.
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel/system.h"

namespace plat::internal {

void ResetPoolFaults();
void ResetRegistry();
void ResetNamespace();
void ResetProcesses();
void ResetImages();
void ResetMiniports();
void ResetViolations();
void ResetClock();
void ResetKernel();           // DPC queue, interrupt objects and lines (ntddk/ke)
void ResetIoManager();        // drivers, devices, files, handles, requests (ntddk/io, win32)
void ResetPhysicalMemory();   // frames, registered regions, mappings, deferred unmaps (ntddk/mm)
void ResetHalBus();           // PCI functions, bus count, resource claims (hal/bus)
void ResetServiceManager();   // service handles, runtime states, the database lock, the call log
void ResetResources();        // the resource map of IoReportResourceUsage
void ResetWin32();            // handle tables and user-mode objects
void ResetWindowManager();    // windows, window objects, device contexts, the primary display
void ResetLoader();           // detaches the modules processes hold; forgets the module images
void ResetCom();              // apartments
void ResetRegistryHandles();  // the processes' open keys and the registry's fault injection
void ResetUserModeInfo();     // the reported platform (Windows NT) and the message-box record
void ResetWin9x();            // the Windows 9x stand-ins: unloaded, their records cleared
void ResetUserInterface();    // dialogs, controls, sheets, timers, scripts and their records
void ResetFiles();            // the file store and the processes' current directories
void ResetMachine();          // the machine's facts, environment and desktop-settings record
void ResetClipboard();        // the clipboard and its record
void ResetGlobalMemory();     // the sizes of the global-memory blocks
void ResetDrivers();          // the installable drivers' instances and DefDriverProc's record
void ResetDirectDrawFaults(); // the DirectDraw runtime's injected shortages and busy locks
void ResetDriverObjects();    // the display drivers' driver objects, forgotten

// Cross-part hooks inside the system object.
// The I/O manager's rundown of an ending process: cancels its pending requests and closes its
// handles. Runs before the process's memory is released.
void IoProcessExit(ProcessId pid);
// Called by the process table before it unmaps a virtual allocation. The pages lose their
// physical frames; false when some page is still locked by a memory descriptor, in which case
// the physical memory manager takes the mapping over and unmaps it at the last unlock.
bool PhysReleaseHostRange(void* base, SIZE_T bytes);
// The user-mode side of a process rundown: closes every handle the process holds (files,
// events, service-manager handles). Called by IoProcessExit with the process current.
void Win32ProcessExit(ProcessId pid);
void ServiceManagerProcessExit(ProcessId pid);
// The process that a process handle of the current process's handle table names, or 0.
ProcessId Win32ProcessOfHandle(HANDLE handle);
// The user-mode loader's side of a process rundown, run first, while the process is intact:
// COM's apartment goes, then every module the process holds gets DLL_PROCESS_DETACH.
void LoaderProcessExit(ProcessId pid);
// The installable-driver manager forgets the instances of an ending process (before its modules
// are detached).
void DriversProcessExit(ProcessId pid);
void ComProcessExit(ProcessId pid);
// GDI's rundown of an ending process's DirectDraw objects and driver objects (EngCreateDriverObj):
// its surfaces go back to the driver, then each driver object's free procedure runs. Called by
// Win32ProcessExit after the process's windows are gone, while its memory still exists.
void DirectDrawProcessExit(ProcessId pid);
void DriverObjectsProcessExit(ProcessId pid);
// The window manager destroyed a window: the user interface drops its record and surface.
void UserWindowDestroyed(HWND hwnd);
// Closes the registry keys the process holds open.
void RegistryHandlesProcessExit(ProcessId pid);
// True when the process owns every byte of the range (writable when `write`), whatever the
// calling thread's current process; no IRQL check.
bool ProcessOwnsRange(ProcessId pid, const void* address, SIZE_T bytes, bool write);
// True when the address lies inside an outstanding pool block.
bool PoolContains(const void* address);
// Run by the clock after every move: interrupt delivery and DPCs on the moving thread, then
// the waiters with deadlines are woken.
void OnClockMoved();

// A fault-injection countdown for failure tests: after `skip` operations that succeed, the next
// `count` fail. The part that keeps it guards it with its own lock.
struct InjectedFailures {
    SIZE_T skip = 0;
    SIZE_T count = 0;
    void Arm(SIZE_T skipFirst, SIZE_T failing) {
        skip = skipFirst;
        count = failing;
    }
    // True when this operation is to fail.
    bool Consume() {
        if (count == 0) {
            return false;
        }
        if (skip > 0) {
            --skip;
            return false;
        }
        --count;
        return true;
    }
};

// Folds a name to upper case (ASCII letters only) so that lookups ignore case; the kernel's
// own name comparison upcases as well, which also decides the enumeration order.
inline std::u16string FoldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return folded;
}

} // namespace plat::internal

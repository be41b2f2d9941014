// The installable-driver manager of the multimedia system stand-in (mmsystem.h): per simulated
// process the instances it opened, each with its module, the driver's procedure and the
// identifier DRV_OPEN answered, and the record of the calls that reached DefDriverProc.
//
// Messages go to DriverProc without any lock of the manager held: a driver may open or close
// other instances, or load modules, from inside a message.
#include <algorithm>
#include <mutex>

#include "../kernel/system_internal.h"
#include "platform/loader/libloader.h"
#include "platform/mmsystem/mmsystem.h"

namespace {

using namespace plat;

// Opens drivers by loading their module and talks to them through its DriverProc export.
// OpenDriver sends DRV_LOAD and DRV_ENABLE for a module's first instance in the process, then
// DRV_OPEN, whose answer identifies the instance in later messages; CloseDriver sends DRV_CLOSE
// and, after the last instance, disables and frees the driver. One mutex guards the instance table
// and the recorded default calls, so an entry is copied out before its driver is called.
struct Instance {
    ULONG_PTR handle;
    ProcessId process;
    HMODULE module;
    DRIVERPROC proc;
    DWORD_PTR id;
};

struct DriverState {
    std::mutex lock;
    std::vector<Instance> instances;
    // ResetDrivers leaves this counter alone, so a handle kept from before a reset does not match
    // an instance opened after it.
    ULONG_PTR next = 0x5D000;
    std::vector<mmsystem::DefDriverProcCall> defaultCalls;
};

DriverState& State() {
    static DriverState state;
    return state;
}

HDRVR ToHandle(ULONG_PTR value) {
    return reinterpret_cast<HDRVR>(value);
}

// A null text gives an empty string, which OpenDriver rejects; each unit from 0x80 up becomes '?'.
std::string Narrow(LPCWSTR text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) {
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return narrow;
}

// Copies the entry out because the vector may move or lose it once the lock is released. A handle
// that belongs to another process is not found.
bool Find(HDRVR handle, Instance* found) {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    for (const Instance& i : s.instances) {
        if (ToHandle(i.handle) == handle && i.process == CurrentProcess()) {
            *found = i;
            return true;
        }
    }
    return false;
}

// Instances of the module that the calling process still has.
std::size_t InstancesOf(HMODULE module) {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<std::size_t>(
        std::count_if(s.instances.begin(), s.instances.end(), [&](const Instance& i) {
            return i.module == module && i.process == CurrentProcess();
        }));
}

// The module's last instance is gone: the driver is disabled and freed, and the module unloaded.
void Unload(HMODULE module, DRIVERPROC proc, HDRVR handle) {
    proc(0, handle, DRV_DISABLE, 0, 0);
    proc(0, handle, DRV_FREE, 0, 0);
    FreeLibrary(module);
}

} // namespace

HDRVR OpenDriver(LPCWSTR szDriverName, LPCWSTR szSectionName, LPARAM lParam2) {
    const std::string name = Narrow(szDriverName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A successful open keeps this one library reference until CloseDriver, so each failing path
    // below has to give it back.
    HMODULE module = LoadLibraryA(name.c_str());
    if (module == nullptr) {
        return nullptr;
    }
    auto proc = ProcAs<DRIVERPROC>(GetProcAddress(module, "DriverProc"));
    if (proc == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    Instance instance{0, CurrentProcess(), module, proc, 0};
    {
        DriverState& s = State();
        std::lock_guard guard(s.lock);
        // The number is taken before DRV_LOAD because the driver's messages carry it. A failed
        // open uses it up: after 0x5D000 fails, the next open gets 0x5D004.
        instance.handle = s.next;
        s.next += 4;
    }
    const HDRVR handle = ToHandle(instance.handle);
    // This instance is not in the table yet, so zero means that the process has no other instance
    // of the module.
    const bool first = InstancesOf(module) == 0;
    if (first) {
        if (proc(0, handle, DRV_LOAD, 0, 0) == 0) {
            FreeLibrary(module);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
        proc(0, handle, DRV_ENABLE, 0, 0);
    }
    instance.id = static_cast<DWORD_PTR>(
        proc(0, handle, DRV_OPEN, reinterpret_cast<LPARAM>(szSectionName), lParam2));
    // A zero identifier is the driver's refusal. Only a first instance undoes load and enable;
    // otherwise the driver is still in use by the others.
    if (instance.id == 0) {
        if (first) {
            Unload(module, proc, handle);
        } else {
            FreeLibrary(module);
        }
        // Set after the cleanup, since the driver's messages and FreeLibrary may change the last
        // error themselves.
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    {
        DriverState& s = State();
        std::lock_guard guard(s.lock);
        // Only now can Find see the handle, so a SendDriverMessage to it from inside DRV_OPEN
        // returns 0.
        s.instances.push_back(instance);
    }
    return handle;
}

LRESULT SendDriverMessage(HDRVR hDriver, UINT message, LPARAM lParam1, LPARAM lParam2) {
    Instance i{};
    if (!Find(hDriver, &i)) {
        return 0;
    }
    return i.proc(i.id, hDriver, message, lParam1, lParam2);
}

LRESULT CloseDriver(HDRVR hDriver, LPARAM lParam1, LPARAM lParam2) {
    Instance i{};
    if (!Find(hDriver, &i)) {
        return 0;
    }
    // The instance is still listed during DRV_CLOSE, so the driver can message itself. The answer
    // goes to the caller but does not stop the close, even when it is zero.
    const LRESULT answer = i.proc(i.id, hDriver, DRV_CLOSE, lParam1, lParam2);
    {
        DriverState& s = State();
        std::lock_guard guard(s.lock);
        std::erase_if(s.instances, [&](const Instance& x) { return x.handle == i.handle; });
    }
    if (InstancesOf(i.module) == 0) {
        Unload(i.module, i.proc, hDriver);
    } else {
        FreeLibrary(i.module);
    }
    return answer;
}

LRESULT DefDriverProc(DWORD_PTR dwDriverIdentifier, HDRVR hdrvr, UINT uMsg, LPARAM lParam1,
                      LPARAM lParam2) {
    {
        DriverState& s = State();
        std::lock_guard guard(s.lock);
        // Recorded before the switch, so messages that get the default answer 0 are kept as well.
        s.defaultCalls.push_back({dwDriverIdentifier, hdrvr, uMsg, lParam1, lParam2});
    }
    switch (uMsg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
        return 1;
    case DRV_INSTALL:
    case DRV_REMOVE:
        return DRVCNF_RESTART;
    default:
        return 0;
    }
}

namespace plat::mmsystem {

std::vector<DefDriverProcCall> DefDriverProcCalls() {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    return s.defaultCalls;
}

void ClearDefDriverProcCalls() {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    s.defaultCalls.clear();
}

ULONG OpenDriverCount() {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<ULONG>(
        std::count_if(s.instances.begin(), s.instances.end(),
                      [](const Instance& i) { return i.process == CurrentProcess(); }));
}

} // namespace plat::mmsystem

namespace plat::internal {

// An ending process's instances are forgotten: the loader detaches their modules.
void DriversProcessExit(ProcessId pid) {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    std::erase_if(s.instances, [&](const Instance& i) { return i.process == pid; });
}

void ResetDrivers() {
    DriverState& s = State();
    std::lock_guard guard(s.lock);
    s.instances.clear();
    s.defaultCalls.clear();
}

} // namespace plat::internal

// Driver objects (EngCreateDriverObj): what a display driver holds on behalf of one process, and
// the rundown GDI gives them when that process ends. Each object remembers the process that was
// current when it was made; at that process's end its free procedure runs once, under the
// device's lock, with the process current and the device's PDEV of that moment, and the object is
// forgotten. Handles count up and are never reused, so a stale handle names nothing.
#include <map>
#include <mutex>
#include <vector>

#include "../kernel/system_internal.h"
#include "engine.h"
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"

namespace {

struct DriverObjectEntry {
    DRIVEROBJ object;
    plat::ProcessId owner;
};

struct DriverObjects {
    std::mutex lock;
    std::map<ULONG_PTR, DriverObjectEntry> objects; // by handle, in creation order
    ULONG_PTR next = 0;
};

DriverObjects& State() {
    static DriverObjects state;
    return state;
}

// Handles look like the system's: multiples of 4 above a floor, never 0.
constexpr ULONG_PTR kFirstHandle = 0x00DB0000;

// Runs the object's free procedure under its device's lock, with the device's PDEV filled in.
BOOL CallFreeProc(DRIVEROBJ object) {
    if (object.pFreeProc == nullptr)
        return TRUE;
    plat::EngDevice* device = plat::DeviceFromHandle(object.hdev);
    std::lock_guard guard(device->lock);
    object.dhpdev = device->dhpdev;
    return object.pFreeProc(&object);
}

} // namespace

HDRVOBJ EngCreateDriverObj(PVOID pvObj, FREEOBJPROC pFreeObjProc, HDEV hdev) {
    if (hdev == nullptr)
        return nullptr;
    DriverObjects& s = State();
    std::lock_guard guard(s.lock);
    const ULONG_PTR handle = kFirstHandle + 4 * ++s.next;
    s.objects[handle] =
        DriverObjectEntry{DRIVEROBJ{pvObj, pFreeObjProc, hdev, nullptr}, plat::CurrentProcess()};
    return reinterpret_cast<HDRVOBJ>(handle);
}

BOOL EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL) {
    DriverObjectEntry entry;
    {
        DriverObjects& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.objects.find(reinterpret_cast<ULONG_PTR>(hdo));
        if (found == s.objects.end())
            return FALSE;
        entry = found->second;
        s.objects.erase(found);
    }
    if (bCallBack)
        CallFreeProc(entry.object);
    return TRUE;
}

namespace plat {

ULONG LiveDriverObjectCount() {
    DriverObjects& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<ULONG>(s.objects.size());
}

namespace internal {

void DriverObjectsProcessExit(ProcessId pid) {
    std::vector<DriverObjectEntry> ending;
    {
        DriverObjects& s = State();
        std::lock_guard guard(s.lock);
        for (auto it = s.objects.begin(); it != s.objects.end();) {
            if (it->second.owner == pid) {
                ending.push_back(it->second);
                it = s.objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    ProcessScope scope(pid);
    for (const DriverObjectEntry& e : ending)
        CallFreeProc(e.object);
}

void ResetDriverObjects() {
    DriverObjects& s = State();
    std::lock_guard guard(s.lock);
    s.objects.clear();
}

} // namespace internal
} // namespace plat

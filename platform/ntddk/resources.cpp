// The resource map behind IoReportResourceUsage: every driver's and device's claims on bus
// interrupts, ports and memory ranges. A claim that overlaps a claim of another driver, where
// either side is not shared, is a conflict: it is logged, reported through the caller's flag
// and not recorded (unless the caller overrides). A list with a count of 0 gives an owner's
// claims back.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/ntddk/ntddk.h"

namespace plat {
namespace {

// Keeps one process-wide table of claims under a single mutex and checks each newly reported list
// against it. A report is first parsed into a temporary vector. Then, under the lock, the owner's
// previous claims are dropped, the new ones are compared with those of other drivers, and the
// vector is moved into the table if it may be recorded. Claims are filed by owner but also carry
// their driver, so a driver's own claims and those of its devices never conflict with one another.
struct Claim {
    const void* driver; // the driver object the claim belongs to
    INTERFACE_TYPE interfaceType;
    ULONG bus;
    CM_PARTIAL_RESOURCE_DESCRIPTOR descriptor;
};

struct ResourceState {
    // Held from the erase to the insert of a report, so that two drivers reporting at once cannot
    // miss each other's claims.
    std::mutex lock;
    std::map<const void*, std::vector<Claim>> byOwner; // owner: driver or device object
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

bool Shared(const CM_PARTIAL_RESOURCE_DESCRIPTOR& d) {
    return d.ShareDisposition == CmResourceShareShared;
}

// Treats both ranges as half-open, so neighbours do not meet: 8 ports from 0x3F8 end at 0x400, and
// a range starting at 0x400 fails the second test.
bool RangesMeet(LONGLONG a, ULONG aLength, LONGLONG b, ULONG bLength) {
    return a < b + static_cast<LONGLONG>(bLength) && b < a + static_cast<LONGLONG>(aLength);
}

bool Overlap(const Claim& a, const Claim& b) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& x = a.descriptor;
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& y = b.descriptor;
    if (x.Type != y.Type) {
        return false;
    }
    switch (x.Type) {
    case CmResourceTypeInterrupt:
        // Equal levels on different buses or interface types are separate; the port and memory
        // cases compare ranges whatever their bus.
        return a.interfaceType == b.interfaceType && a.bus == b.bus &&
               x.u.Interrupt.Level == y.u.Interrupt.Level;
    case CmResourceTypePort:
        return RangesMeet(x.u.Port.Start.QuadPart, x.u.Port.Length, y.u.Port.Start.QuadPart,
                          y.u.Port.Length);
    case CmResourceTypeMemory:
        return RangesMeet(x.u.Memory.Start.QuadPart, x.u.Memory.Length, y.u.Memory.Start.QuadPart,
                          y.u.Memory.Length);
    default:
        return false;
    }
}

// Parses a list within its size; false when it does not fit.
bool Parse(PCM_RESOURCE_LIST list, ULONG size, const void* driver, std::vector<Claim>* claims) {
    if (list == nullptr || size < sizeof(ULONG)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    ULONG offset = sizeof(ULONG);
    constexpr ULONG kFullHeader = offsetof(CM_FULL_RESOURCE_DESCRIPTOR, PartialResourceList) +
                                  offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors);
    for (ULONG f = 0; f < list->Count; ++f) {
        // offset never passes size, because each advance is checked first; the unsigned
        // subtraction depends on that.
        if (size - offset < kFullHeader) {
            return false;
        }
        CM_FULL_RESOURCE_DESCRIPTOR full;
        // Copies only the fixed header, since the number of descriptors after it varies; the rest
        // of full stays unset and must not be read.
        std::memcpy(&full, bytes + offset, kFullHeader);
        offset += kFullHeader;
        const ULONG count = full.PartialResourceList.Count;
        // Dividing avoids the overflow that multiplying a huge count could cause. With 50 bytes
        // left and 20-byte descriptors, say, 2 fit and a count of 3 is refused.
        if (count > (size - offset) / sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR)) {
            return false;
        }
        for (ULONG p = 0; p < count; ++p) {
            Claim claim{driver, full.InterfaceType, full.BusNumber, {}};
            std::memcpy(&claim.descriptor, bytes + offset, sizeof claim.descriptor);
            offset += sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
            claims->push_back(claim);
        }
    }
    return true;
}

void LogConflict(const Claim& mine, const Claim& theirs) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "IoReportResourceUsage: conflict on a resource of type %u (share %u) with "
                  "another driver's claim (share %u)",
                  unsigned{mine.descriptor.Type}, unsigned{mine.descriptor.ShareDisposition},
                  unsigned{theirs.descriptor.ShareDisposition});
    DebugOutput(text);
}

} // namespace

ULONG ResourceClaimCount(const void* owner) {
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.byOwner.find(owner);
    return found == s.byOwner.end() ? 0 : static_cast<ULONG>(found->second.size());
}

namespace internal {
void ResetResources() {
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    s.byOwner.clear();
}
} // namespace internal
} // namespace plat

using namespace plat;

namespace {

// Replaces one owner's claims; sets *conflict when a claim meets another driver's.
NTSTATUS ReportFor(const void* owner, PDRIVER_OBJECT driver, PCM_RESOURCE_LIST list, ULONG size,
                   BOOLEAN overrideConflict, PBOOLEAN conflict) {
    std::vector<Claim> claims;
    // Parsed before the erase, so a malformed list leaves the owner's earlier claims in place.
    if (!Parse(list, size, driver, &claims)) {
        return STATUS_INVALID_PARAMETER;
    }
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    // The old claims go even if the new list then conflicts and is not recorded, which leaves the
    // owner with none.
    s.byOwner.erase(owner);
    if (claims.empty()) {
        return STATUS_SUCCESS;
    }
    bool found = false;
    for (const Claim& mine : claims) {
        for (const auto& [other, theirs] : s.byOwner) {
            for (const Claim& claim : theirs) {
                // Two shared claims may overlap; one unshared side is enough for a conflict. The
                // loops have no early exit, so each conflicting pair is logged.
                if (claim.driver != driver && Overlap(mine, claim) &&
                    !(Shared(mine.descriptor) && Shared(claim.descriptor))) {
                    LogConflict(mine, claim);
                    found = true;
                }
            }
        }
    }
    // Set here but never cleared, so a conflict in the driver list survives the later pass over
    // the device list.
    if (found) {
        *conflict = TRUE;
    }
    if (!found || overrideConflict) {
        s.byOwner[owner] = std::move(claims);
    }
    // A conflict is not a failure status; the caller learns of it through the flag.
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS IoReportResourceUsage(PUNICODE_STRING, PDRIVER_OBJECT DriverObject,
                               PCM_RESOURCE_LIST DriverList, ULONG DriverListSize,
                               PDEVICE_OBJECT DeviceObject, PCM_RESOURCE_LIST DeviceList,
                               ULONG DeviceListSize, BOOLEAN OverrideConflict,
                               PBOOLEAN ConflictDetected) {
    if (ThreadIrql() != PASSIVE_LEVEL) {
        ReportViolation("IoReportResourceUsage above PASSIVE_LEVEL");
    }
    if (DriverObject == nullptr || ConflictDetected == nullptr ||
        (DriverList == nullptr && DeviceList == nullptr) ||
        (DeviceList != nullptr && DeviceObject == nullptr)) {
        return STATUS_INVALID_PARAMETER;
    }
    *ConflictDetected = FALSE;
    // The driver list goes first, and a malformed one ends the call. If the device list fails
    // afterwards, the driver's claims stay recorded.
    if (DriverList != nullptr) {
        const NTSTATUS status = ReportFor(DriverObject, DriverObject, DriverList, DriverListSize,
                                          OverrideConflict, ConflictDetected);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    if (DeviceList != nullptr) {
        return ReportFor(DeviceObject, DriverObject, DeviceList, DeviceListSize, OverrideConflict,
                         ConflictDetected);
    }
    return STATUS_SUCCESS;
}

// The HAL's PCI bus: the configuration spaces of the attached functions, the bus-data calls and
// bus-address translation. Buses 0 to PciBusCount() - 1 exist; a read of an empty slot returns
// a vendor word of 0xFFFF (2 bytes), a read on a bus that does not exist returns 0 bytes, as the
// HAL does. Memory and port addresses on PCI are processor physical addresses: translation is
// the identity, ports stay ports.
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "../kernel/system_internal.h"
#include "platform/hal/devices.h"
#include "platform/ntddk/ntddk.h"

namespace plat {
namespace {

constexpr ULONG kConfigBytes = 256;

struct BusState {
    std::mutex lock;
    ULONG buses = kDefaultPciBuses;
    std::map<std::tuple<ULONG, ULONG, ULONG>, PciFunction*> functions;
};

BusState& State() {
    static BusState state;
    return state;
}

PciFunction* Find(BusState& s, ULONG bus, ULONG slot) {
    PCI_SLOT_NUMBER number;
    number.u.AsULONG = slot;
    const ULONG device = number.u.bits.DeviceNumber;
    const ULONG function = number.u.bits.FunctionNumber;
    auto found = s.functions.find({bus, device, function});
    return found == s.functions.end() ? nullptr : found->second;
}

// The function at a slot and how many of `length` bytes from `offset` lie in its space; nullptr
// when there is none or the offset is beyond the space. The caller holds the lock.
PciFunction* Locate(BusState& s, ULONG bus, ULONG slot, ULONG offset, ULONG length, ULONG* bytes) {
    PciFunction* function = bus < s.buses ? Find(s, bus, slot) : nullptr;
    if (function == nullptr || offset >= kConfigBytes) {
        return nullptr;
    }
    *bytes = length > kConfigBytes - offset ? kConfigBytes - offset : length;
    return function;
}

} // namespace

void PciSetBusCount(ULONG count) {
    BusState& s = State();
    std::lock_guard guard(s.lock);
    s.buses = count;
}

ULONG PciBusCount() {
    BusState& s = State();
    std::lock_guard guard(s.lock);
    return s.buses;
}

bool PciAttach(ULONG bus, ULONG device, ULONG function, PciFunction* handler) {
    BusState& s = State();
    std::lock_guard guard(s.lock);
    if (handler == nullptr || bus >= s.buses || device >= kPciDevicesPerBus ||
        function >= kPciFunctionsPerDevice) {
        return false;
    }
    return s.functions.emplace(std::make_tuple(bus, device, function), handler).second;
}

void PciDetach(PciFunction* handler) {
    BusState& s = State();
    std::lock_guard guard(s.lock);
    for (auto it = s.functions.begin(); it != s.functions.end();) {
        it = it->second == handler ? s.functions.erase(it) : std::next(it);
    }
}

namespace internal {

void ResetHalBus() {
    BusState& s = State();
    std::lock_guard guard(s.lock);
    s.buses = kDefaultPciBuses;
    s.functions.clear();
}

} // namespace internal
} // namespace plat

using namespace plat;

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                            PVOID Buffer, ULONG Offset, ULONG Length) {
    if (BusDataType != PCIConfiguration || Buffer == nullptr) {
        return 0;
    }
    BusState& s = State();
    std::lock_guard guard(s.lock);
    if (BusNumber >= s.buses) {
        return 0;
    }
    if (Find(s, BusNumber, SlotNumber) == nullptr) {
        // Nobody answers: the vendor word reads all ones.
        if (Offset == 0 && Length >= 2) {
            const USHORT invalid = PCI_INVALID_VENDORID;
            std::memcpy(Buffer, &invalid, 2);
            return 2;
        }
        return 0;
    }
    ULONG bytes = 0;
    PciFunction* function = Locate(s, BusNumber, SlotNumber, Offset, Length, &bytes);
    if (function == nullptr) {
        return 0;
    }
    function->ReadConfig(Offset, Buffer, bytes);
    return bytes;
}

ULONG HalGetBusData(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer,
                    ULONG Length) {
    return HalGetBusDataByOffset(BusDataType, BusNumber, SlotNumber, Buffer, 0, Length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                            PVOID Buffer, ULONG Offset, ULONG Length) {
    if (BusDataType != PCIConfiguration || Buffer == nullptr) {
        return 0;
    }
    BusState& s = State();
    std::lock_guard guard(s.lock);
    ULONG bytes = 0;
    PciFunction* function = Locate(s, BusNumber, SlotNumber, Offset, Length, &bytes);
    if (function == nullptr) {
        return 0;
    }
    function->WriteConfig(Offset, Buffer, bytes);
    return bytes;
}

BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber,
                               PHYSICAL_ADDRESS BusAddress, PULONG AddressSpace,
                               PPHYSICAL_ADDRESS TranslatedAddress) {
    if (InterfaceType != PCIBus || BusNumber >= PciBusCount() || AddressSpace == nullptr ||
        TranslatedAddress == nullptr || *AddressSpace > 1) {
        return FALSE;
    }
    *TranslatedAddress = BusAddress;
    return TRUE;
}

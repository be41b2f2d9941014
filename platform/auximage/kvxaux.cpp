// The kernel-mode support image "kvxaux.dll": registry access and per-client named events for a
// display driver, which may import nothing but the window manager's services. The image is
// built in; RegisterBuiltInImages() registers it (ResetSystem does, as at every boot). Its one
// export, "DSGetDriverEntryPoints", fills the caller's table of service addresses; the layout,
// the services' arguments and their results are described in kvxaux.h.
#include "platform/auximage/kvxaux.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "../win32/win32_internal.h"
#include "platform/kernel/system.h"

namespace kvxaux {
namespace {

constexpr std::u16string_view kMachinePrefix = u"\\Registry\\Machine";
constexpr std::u16string_view kEventPrefix = u"\\BaseNamedObjects\\IcdEvent";

// Registry values read through the query service are kept small by every caller; a value
// larger than this is not read into a temporary at all.
constexpr ULONG kMaxQueriedValue = 1 << 20;

// ---- registry ----------------------------------------------------------------------------

bool SameLetters(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') {
            x = static_cast<char16_t>(x - u'a' + u'A');
        }
        if (y >= u'a' && y <= u'z') {
            y = static_cast<char16_t>(y - u'a' + u'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::u16string_view StripLeadingSeparators(std::u16string_view path) {
    while (!path.empty() && path.front() == u'\\') {
        path.remove_prefix(1);
    }
    return path;
}

// Turns (relative to, path) into a path under HKLM. False for a NULL path, an unknown
// relative-to value, or an absolute path outside "\Registry\Machine".
bool ResolveKey(ULONG relativeTo, const WCHAR* path, std::u16string& out) {
    if (path == nullptr) {
        return false;
    }
    std::u16string_view rest(path);
    switch (relativeTo) {
    case kRelativeToServices:
        rest = StripLeadingSeparators(rest);
        out.assign(plat::kServicesPath);
        if (!rest.empty()) {
            out += u'\\';
            out += rest;
        }
        return true;
    case kRelativeToAbsolute:
        if (rest.size() < kMachinePrefix.size() ||
            !SameLetters(rest.substr(0, kMachinePrefix.size()), kMachinePrefix)) {
            return false;
        }
        rest.remove_prefix(kMachinePrefix.size());
        if (!rest.empty() && rest.front() != u'\\') {
            return false; // "\Registry\MachineX" is not the machine hive
        }
        out.assign(StripLeadingSeparators(rest));
        return true;
    default:
        return false;
    }
}

NTSTATUS CheckKey(ULONG relativeTo, const WCHAR* path) {
    std::u16string key;
    if (!ResolveKey(relativeTo, path, key)) {
        return STATUS_INVALID_PARAMETER;
    }
    return plat::RegKeyExists(plat::Hive::LocalMachine, key) ? STATUS_SUCCESS
                                                             : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS CreateKey(ULONG relativeTo, const WCHAR* path) {
    std::u16string key;
    if (!ResolveKey(relativeTo, path, key)) {
        return STATUS_INVALID_PARAMETER;
    }
    return plat::RegCreateKey(plat::Hive::LocalMachine, key);
}

// Reads a whole value with its type. The size is learnt from the first answer.
NTSTATUS ReadValue(const std::u16string& key, std::u16string_view name, ULONG& type,
                   std::vector<BYTE>& data) {
    ULONG bytes = 64;
    for (int attempt = 0; attempt < 3; ++attempt) {
        data.resize(bytes);
        const NTSTATUS status =
            plat::RegQueryValue(plat::Hive::LocalMachine, key, name, &type, data.data(), &bytes);
        if (status != STATUS_BUFFER_TOO_SMALL) {
            data.resize(NT_SUCCESS(status) ? bytes : 0);
            return status;
        }
        if (bytes > kMaxQueriedValue) {
            return STATUS_BUFFER_TOO_SMALL;
        }
    }
    return STATUS_UNSUCCESSFUL; // the value kept growing between the attempts
}

NTSTATUS QueryValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type,
                    PVOID /*defaultData*/, ULONG defaultLength, PVOID destination, ULONG extra) {
    std::u16string key;
    if (name == nullptr || destination == nullptr || !ResolveKey(relativeTo, path, key)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG capacity = 0; // bytes the destination holds
    switch (type) {
    case REG_DWORD:
        capacity = sizeof(ULONG);
        break;
    case REG_BINARY:
        capacity = defaultLength;
        break;
    case REG_SZ:
        capacity = (extra != 0 ? extra : defaultLength / sizeof(WCHAR)) * sizeof(WCHAR);
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    if (capacity == 0) {
        return STATUS_INVALID_PARAMETER;
    }

    ULONG storedType = REG_NONE;
    std::vector<BYTE> data;
    const NTSTATUS status = ReadValue(key, name, storedType, data);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (storedType != type) {
        return STATUS_OBJECT_TYPE_MISMATCH;
    }
    switch (type) {
    case REG_DWORD:
        if (data.size() != sizeof(ULONG)) {
            return STATUS_OBJECT_TYPE_MISMATCH;
        }
        std::memcpy(destination, data.data(), sizeof(ULONG));
        return STATUS_SUCCESS;
    case REG_BINARY:
        if (data.size() > capacity) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(destination, data.data(), data.size());
        return STATUS_SUCCESS;
    default: { // REG_SZ: the characters up to the first NUL, always terminated
        const size_t stored = data.size() / sizeof(WCHAR);
        std::u16string text(stored, u'\0');
        std::memcpy(text.data(), data.data(), stored * sizeof(WCHAR));
        text.resize(std::u16string_view(text.c_str()).size());
        if ((text.size() + 1) * sizeof(WCHAR) > capacity) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(destination, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return STATUS_SUCCESS;
    }
    }
}

NTSTATUS WriteValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type, PVOID data,
                    ULONG length) {
    std::u16string key;
    if (name == nullptr || (data == nullptr && length != 0) || !ResolveKey(relativeTo, path, key)) {
        return STATUS_INVALID_PARAMETER;
    }
    return plat::RegSetValue(plat::Hive::LocalMachine, key, name, type, data, length);
}

// ---- client events -----------------------------------------------------------------------
// A created event is known by two 32-bit values drawn from one counter: the object (closes
// it) and the signal handle (sets it). Neither is ever reused, so a stale value names nothing.

struct ClientEvent {
    std::u16string name;
    std::shared_ptr<plat::win32::UserEvent> event;
    ULONG signalHandle = 0;
};

struct EventTable {
    std::mutex lock;
    std::map<ULONG, ClientEvent> byObject;
    std::map<ULONG, ULONG> objectBySignal;
    ULONG nextValue = 0x00E00000; // apart from other handles, never 0
};

EventTable& Events() {
    static EventTable table;
    return table;
}

ULONG CreateClientEvent(ULONG eventNumber, ULONG* signalHandle, ULONG* object) {
    if (signalHandle == nullptr || object == nullptr) {
        return 0;
    }
    // The client formats the name with "%d", so the number is printed as a signed value.
    const std::string number = std::to_string(static_cast<LONG>(eventNumber));
    std::u16string name(kEventPrefix);
    name.append(number.begin(), number.end());

    auto event = plat::win32::NewUserEvent(/*manualReset=*/false, /*initialState=*/false);
    if (!NT_SUCCESS(plat::NamespaceInsert(name, event))) {
        return 0; // the name is taken
    }
    EventTable& table = Events();
    std::lock_guard guard(table.lock);
    const ULONG closeValue = table.nextValue++;
    const ULONG signalValue = table.nextValue++;
    table.byObject[closeValue] = ClientEvent{std::move(name), std::move(event), signalValue};
    table.objectBySignal[signalValue] = closeValue;
    *signalHandle = signalValue;
    *object = closeValue;
    return 1;
}

ULONG SignalClientEvent(ULONG signalHandle) {
    EventTable& table = Events();
    std::lock_guard guard(table.lock);
    auto found = table.objectBySignal.find(signalHandle);
    if (found == table.objectBySignal.end()) {
        return 0;
    }
    KeSetEvent(&table.byObject.at(found->second).event->event, 0, FALSE);
    return 1;
}

ULONG CloseClientEvent(ULONG object) {
    EventTable& table = Events();
    std::lock_guard guard(table.lock);
    auto found = table.byObject.find(object);
    if (found == table.byObject.end()) {
        return 0;
    }
    // A client that opened the event keeps its reference; only the name goes away.
    plat::NamespaceRemove(found->second.name);
    table.objectBySignal.erase(found->second.signalHandle);
    table.byObject.erase(found);
    return 1;
}

// ---- entry point -------------------------------------------------------------------------

template <typename Fn> ULONG Word(Fn fn) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(fn));
}

NTSTATUS GetDriverEntryPoints(ULONG* table) {
    if (table == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    if (table[kSlotSize] < kTableBytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // Words 1-9 and 12 hold services the system never calls; this image provides none there.
    for (ULONG slot = 1; slot < kTableWords; ++slot) {
        table[slot] = 0;
    }
    table[kSlotCheckKey] = Word<PFN_CheckKey>(&CheckKey);
    table[kSlotCreateKey] = Word<PFN_CreateKey>(&CreateKey);
    table[kSlotQueryValue] = Word<PFN_QueryValue>(&QueryValue);
    table[kSlotWriteValue] = Word<PFN_WriteValue>(&WriteValue);
    table[kSlotCreateClientEvent] = Word<PFN_CreateClientEvent>(&CreateClientEvent);
    table[kSlotSignalClientEvent] = Word<PFN_SignalClientEvent>(&SignalClientEvent);
    table[kSlotCloseClientEvent] = Word<PFN_CloseClientEvent>(&CloseClientEvent);
    return STATUS_SUCCESS;
}

} // namespace
} // namespace kvxaux

namespace plat {

void RegisterBuiltInImages() {
    // A fresh boot: the namespace that held the client events has been cleared.
    {
        kvxaux::EventTable& table = kvxaux::Events();
        std::lock_guard guard(table.lock);
        table.byObject.clear();
        table.objectBySignal.clear();
    }
    ImageExports exports;
    exports.exports[kvxaux::kEntryPointName] = reinterpret_cast<PVOID>(
        static_cast<kvxaux::PFN_GetDriverEntryPoints>(&kvxaux::GetDriverEntryPoints));
    RegisterImage(kvxaux::kImageName, std::move(exports));
}

} // namespace plat

// The Win32 registry calls over the system's registry (winreg.h). A key handle is an entry of
// the calling process's key table naming a hive and a path; the predefined keys are not in the
// table. Registry writes can be made to fail for failure tests.
#include "platform/win32/winreg.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../kernel/system_internal.h"

namespace {

using namespace plat;

// Gives each process its own table of registry key handles and carries out the registry calls on
// the keys those handles name. A call turns its handle, with a subkey if it takes one, into a hive
// and a full path, checks that the key exists and then works on the system's registry. Where a
// call has an A and a W form, the two differ in how they convert names and string data and then
// share one body. The handle tables, the next handle value and the armed write failures sit in one
// state object behind one lock, which is released before the registry itself is touched.
struct KeyRef {
    Hive hive;
    std::u16string path;
};

struct KeyTableState {
    std::mutex lock;
    // The outer key is the owning process, so a handle value used by another process is simply not
    // found.
    std::map<ProcessId, std::map<ULONG_PTR, KeyRef>> tables;
    // Issue hands out 0x2400, 0x2404, 0x2408 and so on, from one sequence shared by all processes.
    ULONG_PTR next = 0x2400;
    internal::InjectedFailures failures;
};

KeyTableState& State() {
    static KeyTableState state;
    return state;
}

// HKEY_CLASSES_ROOT resolves to this path in the local machine hive alone; the current user's hive
// is not consulted for it.
constexpr std::u16string_view kClassesPath = u"Software\\Classes";

std::u16string Widen(LPCSTR text) {
    std::u16string wide;
    for (; text && *text; ++text) {
        // The step through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, where a
        // signed char would give U+FFE9. A null pointer yields an empty string.
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
    return wide;
}

// Adds the separator only between two non-empty parts, so a hive root (empty path) joined with
// "Software" gives "Software" and not "\Software", and an empty subkey gives the path unchanged.
std::u16string Join(std::u16string_view path, std::u16string_view sub) {
    if (path.empty()) {
        return std::u16string(sub);
    }
    if (sub.empty()) {
        return std::u16string(path);
    }
    return std::u16string(path) + u"\\" + std::u16string(sub);
}

// The key a handle names, or nullopt for a handle the process does not hold.
std::optional<KeyRef> Resolve(HKEY key) {
    // The predefined keys are compared first, without the lock, because they are not stored in any
    // table and are the same for each process.
    if (key == HKEY_LOCAL_MACHINE) {
        return KeyRef{Hive::LocalMachine, u""};
    }
    if (key == HKEY_CURRENT_USER) {
        return KeyRef{Hive::CurrentUser, u""};
    }
    if (key == HKEY_CLASSES_ROOT) {
        return KeyRef{Hive::LocalMachine, std::u16string(kClassesPath)};
    }
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    auto table = s.tables.find(CurrentProcess());
    if (table == s.tables.end()) {
        return std::nullopt;
    }
    auto found = table->second.find(reinterpret_cast<ULONG_PTR>(key));
    if (found == table->second.end()) {
        return std::nullopt;
    }
    // Returned by value, so the caller can go on using the path after the lock is released, even
    // if another thread closes the handle meanwhile.
    return found->second;
}

// The key a call names below a handle: nullopt for a bad handle or a malformed subkey.
std::optional<KeyRef> Below(HKEY key, std::u16string_view sub) {
    auto base = Resolve(key);
    if (!base) {
        return std::nullopt;
    }
    // "A\B" passes, while "\A", "A\" and "A\\B" are refused. An empty subkey is allowed and names
    // the handle's own key.
    if (!sub.empty() && (sub.front() == u'\\' || sub.back() == u'\\' ||
                         sub.find(u"\\\\") != std::u16string_view::npos)) {
        return std::nullopt;
    }
    return KeyRef{base->hive, Join(base->path, sub)};
}

// Does not check that the key exists; callers do that first. Opening the same key twice gives two
// separate handles, and each has to be closed.
HKEY Issue(const KeyRef& ref) {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    const ULONG_PTR value = s.next;
    s.next += 4;
    s.tables[CurrentProcess()].emplace(value, ref);
    return reinterpret_cast<HKEY>(value);
}

// True when fault injection wants this write to fail.
bool WriteRefused() {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    return s.failures.Consume();
}

bool IsString(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The key must still exist for a call on an open handle.
LSTATUS Missing(const KeyRef& ref) {
    // An empty path is a hive root, which is reported as not found; for a longer path the handle
    // has outlived its key, so the key is reported as deleted.
    return ref.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

std::u16string_view WideName(LPCWSTR text) {
    // A string view must not be built from a null pointer, so null is turned into the empty name
    // here.
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// The calls of both forms, on names in UTF-16 and data as the registry stores it.

LSTATUS CreateKey(HKEY hKey, std::u16string_view subKey, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    auto ref = Below(hKey, subKey);
    if (!ref) {
        // Below fails both for a bad handle and for a malformed subkey; resolving the handle alone
        // tells which error to return.
        return Resolve(hKey) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    }
    const bool existed = RegKeyExists(ref->hive, ref->path);
    if (!existed) {
        // Asked only when a key would really be created, so opening an existing key through this
        // call neither fails by injection nor affects the armed count.
        if (WriteRefused()) {
            return ERROR_ACCESS_DENIED;
        }
        if (!NT_SUCCESS(RegCreateKey(ref->hive, ref->path))) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    }
    *phkResult = Issue(*ref);
    return ERROR_SUCCESS;
}

LSTATUS OpenKey(HKEY hKey, std::u16string_view subKey, PHKEY phkResult) {
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    auto ref = Below(hKey, subKey);
    if (!ref) {
        return Resolve(hKey) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    }
    if (!RegKeyExists(ref->hive, ref->path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = Issue(*ref);
    return ERROR_SUCCESS;
}

// Stores `bytes` of `data` as they are.
LSTATUS SetValue(HKEY hKey, std::u16string_view name, DWORD dwType, const void* data, DWORD bytes) {
    auto ref = Resolve(hKey);
    if (!ref) {
        return ERROR_INVALID_HANDLE;
    }
    if (data == nullptr && bytes != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!RegKeyExists(ref->hive, ref->path)) {
        return Missing(*ref);
    }
    // Comes after the argument and existence checks, so calls that fail on their own do not count
    // as writes for the armed failures.
    if (WriteRefused()) {
        return ERROR_ACCESS_DENIED;
    }
    const NTSTATUS status = RegSetValue(ref->hive, ref->path, name, dwType, data, bytes);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : Missing(*ref);
}

// Reads a value; strings narrowed to ANSI (one byte per UTF-16 unit) when `ansi`.
LSTATUS QueryValue(HKEY hKey, std::u16string_view name, LPDWORD lpType, LPBYTE lpData,
                   LPDWORD lpcbData, bool ansi) {
    // Works on a full copy of the stored value, converts it if needed, and only then compares its
    // size with the caller's buffer. The size reported is therefore that of the converted data:
    // "AB" with its terminator is 6 bytes in the registry and 3 bytes for an ANSI caller.
    auto ref = Resolve(hKey);
    if (!ref) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpData != nullptr && lpcbData == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!RegKeyExists(ref->hive, ref->path)) {
        return Missing(*ref);
    }
    ULONG type = REG_NONE;
    ULONG size = 0;
    // The first query passes no buffer and learns the size; the second one fills a buffer of that
    // size.
    if (!NT_SUCCESS(RegQueryValue(ref->hive, ref->path, name, &type, nullptr, &size))) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::vector<BYTE> raw(size);
    RegQueryValue(ref->hive, ref->path, name, &type, raw.data(), &size);
    std::vector<BYTE> data;
    if (ansi && IsString(type)) {
        // Units are stored low byte first: 41 00 gives 0x41, 'A', while AC 20 gives 0x20AC, which
        // does not fit a byte and becomes '?'. The bound i + 1 < size skips a lone last byte.
        for (ULONG i = 0; i + 1 < size; i += 2) {
            const unsigned unit = raw[i] | raw[i + 1] << 8;
            data.push_back(static_cast<BYTE>(unit < 0x100 ? unit : '?'));
        }
    } else {
        data = raw;
    }
    if (lpType != nullptr) {
        *lpType = type;
    }
    // Without a size pointer there can be no data pointer either (refused above), so the caller
    // wanted the type or just to know that the value exists.
    if (lpcbData == nullptr) {
        return ERROR_SUCCESS;
    }
    const DWORD needed = static_cast<DWORD>(data.size());
    // The type has already been written at this point, so a caller with too small a buffer gets
    // both the type and the size to retry with. A null data pointer is a size query and succeeds.
    if (lpData != nullptr && *lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    if (lpData != nullptr) {
        std::copy(data.begin(), data.end(), lpData);
    }
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return CreateKey(hKey, Widen(lpSubKey), phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return CreateKey(hKey, WideName(lpSubKey), phkResult, lpdwDisposition);
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    return OpenKey(hKey, Widen(lpSubKey), phkResult);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    return OpenKey(hKey, WideName(lpSubKey), phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Predefined keys have no table entry to erase, so closing them succeeds and they stay usable.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT) {
        return ERROR_SUCCESS;
    }
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    auto table = s.tables.find(CurrentProcess());
    if (table == s.tables.end() || table->second.erase(reinterpret_cast<ULONG_PTR>(hKey)) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    // Data of other types is stored byte for byte. A null pointer also goes this way, so that
    // SetValue can refuse it when the byte count is not zero.
    if (!IsString(dwType) || lpData == nullptr) {
        return SetValue(hKey, Widen(lpValueName), dwType, lpData, cbData);
    }
    // ANSI strings are kept as UTF-16, one unit per byte, the terminator included.
    std::u16string wide;
    // Runs over the given byte count and does not stop at a zero, which keeps the inner zeros of a
    // multi-string. Three bytes "AB\0" become three units, 6 bytes.
    for (DWORD i = 0; i < cbData; ++i) {
        wide += static_cast<char16_t>(lpData[i]);
    }
    return SetValue(hKey, Widen(lpValueName), dwType, wide.data(),
                    static_cast<DWORD>(wide.size() * sizeof(char16_t)));
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    return SetValue(hKey, WideName(lpValueName), dwType, lpData, cbData);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    return QueryValue(hKey, Widen(lpValueName), lpType, lpData, lpcbData, true);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    return QueryValue(hKey, WideName(lpValueName), lpType, lpData, lpcbData, false);
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    auto ref = Below(hKey, Widen(lpSubKey));
    if (!ref) {
        return Resolve(hKey) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    }
    // An empty path would be a hive root, which cannot be deleted. With an empty subkey the call
    // deletes the handle's own key.
    if (ref->path.empty() || !RegKeyExists(ref->hive, ref->path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    // A key with subkeys must be emptied first. Handles to a deleted key stay in their tables, and
    // later calls on them answer ERROR_KEY_DELETED.
    if (!RegEnumKeys(ref->hive, ref->path).empty()) {
        return ERROR_ACCESS_DENIED;
    }
    if (WriteRefused()) {
        return ERROR_ACCESS_DENIED;
    }
    return NT_SUCCESS(RegDeleteKey(ref->hive, ref->path)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                      LPSTR lpClass, LPDWORD lpcchClass, void*) {
    auto ref = Resolve(hKey);
    if (!ref) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpName == nullptr || lpcchName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!RegKeyExists(ref->hive, ref->path)) {
        return Missing(*ref);
    }
    // The list is read anew on each call, so creating or deleting subkeys during an enumeration
    // can shift which key an index names.
    const std::vector<std::u16string> names = RegEnumKeys(ref->hive, ref->path);
    if (dwIndex >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::u16string& name = names[dwIndex];
    // The count includes the terminator on this path but not on success: for "Enum" a buffer of 4
    // gets back 5 and ERROR_MORE_DATA, and a buffer of 5 gets back 4.
    if (name.size() + 1 > *lpcchName) {
        *lpcchName = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        lpName[i] = name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    }
    lpName[name.size()] = '\0';
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
        lpClass[0] = '\0';
        *lpcchClass = 0;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
    auto ref = Resolve(hKey);
    if (!ref) {
        return ERROR_INVALID_HANDLE;
    }
    // Nothing is written here; the call checks only that the handle and its key are still good.
    return RegKeyExists(ref->hive, ref->path) ? ERROR_SUCCESS : Missing(*ref);
}

namespace plat {
namespace win32 {

// Counts the calling process's issued handles; predefined keys are not among them.
ULONG OpenKeyCount() {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    auto table = s.tables.find(CurrentProcess());
    return table == s.tables.end() ? 0 : static_cast<ULONG>(table->second.size());
}

void RegistryFailAfter(SIZE_T skip, SIZE_T count) {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    s.failures.Arm(skip, count);
}

void RegistryFailNone() {
    RegistryFailAfter(0, 0);
}

} // namespace win32

namespace internal {

void RegistryHandlesProcessExit(ProcessId pid) {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    s.tables.erase(pid);
}

void ResetRegistryHandles() {
    KeyTableState& s = State();
    std::lock_guard guard(s.lock);
    // The next handle value is not rewound, so a handle kept from before the reset does not match
    // one issued after it.
    s.tables.clear();
    s.failures = {};
}

} // namespace internal
} // namespace plat

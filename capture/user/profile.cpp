// The capture driver's registry values through the profile-access record (device.h): the
// driver's parameters under its service key in HKLM, the user's settings under HKCU.
#include <cstring>
#include <string>

#include "device.h"
#include "platform/win32/winreg.h"

namespace kvxcap32 {

namespace {

// For a driver named "kvxcap" this gives SYSTEM\CurrentControlSet\Services\kvxcap\Parameters,
// relative to HKLM. DriverName is appended unchecked and must not be null, so callers test Named
// first.
std::u16string ParametersKey(const VC_ProfileAccess* profile) {
    return std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + profile->DriverName +
           u"\\Parameters";
}

std::u16string UserKey(const VC_ProfileAccess* profile) {
    return std::u16string(u"Software\\Microsoft\\Multimedia\\Video Capture\\") +
           profile->DriverName;
}

// The record is tested before its field, so a null record is never dereferenced.
bool Named(const VC_ProfileAccess* profile) {
    return profile != nullptr && profile->DriverName != nullptr;
}

} // namespace

// Creates the Parameters subkey when it is missing, but not the service key above it: for a driver
// that is not installed the call answers FALSE and leaves no stray key under Services.
BOOL VC_WriteProfile(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD value) {
    if (!Named(profile)) {
        return FALSE;
    }
    const std::u16string service =
        std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + profile->DriverName;
    HKEY serviceKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, service.c_str(), 0, KEY_ALL_ACCESS, &serviceKey) !=
        ERROR_SUCCESS) {
        return FALSE;
    }
    HKEY parameters = nullptr;
    DWORD disposition = 0;
    BOOL written = FALSE;
    if (RegCreateKeyExW(serviceKey, u"Parameters", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &parameters, &disposition) == ERROR_SUCCESS) {
        written =
            RegSetValueExW(parameters, valueName, 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
        RegCloseKey(parameters);
    }
    RegCloseKey(serviceKey);
    return written;
}

// The size is in bytes, not characters: a buffer of 260 wide characters is passed as 520. Clearing
// it first leaves an empty string on the early failures and ends a shorter value that was stored
// without its terminator.
BOOL VC_ReadProfileString(VC_ProfileAccess* profile, LPCWSTR valueName, LPWSTR buffer,
                          DWORD bytes) {
    if (buffer != nullptr) {
        std::memset(buffer, 0, bytes);
    }
    if (!Named(profile) || buffer == nullptr) {
        return FALSE;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ParametersKey(profile).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return FALSE;
    }
    DWORD type = REG_NONE;
    DWORD size = bytes;
    const bool read = RegQueryValueExW(key, valueName, nullptr, &type,
                                       reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    // A value of another type, REG_EXPAND_SZ included, answers FALSE although its data may already
    // be in the buffer, so callers must go by the result and not by the contents.
    return read && type == REG_SZ;
}

// A missing record, key or value gives the default, so a caller cannot tell a stored value equal
// to the default from none at all.
DWORD VC_ReadProfileUser(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD defaultValue) {
    if (!Named(profile)) {
        return defaultValue;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UserKey(profile).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return defaultValue;
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const bool read = RegQueryValueExW(key, valueName, nullptr, &type,
                                       reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    // The data counts only as a REG_DWORD of exactly 4 bytes. A longer value fails the query
    // itself, and a shorter one or a string is turned down here.
    return read && type == REG_DWORD && size == sizeof value ? value : defaultValue;
}

// Unlike the HKLM writer, this creates the whole key path when it is missing, so a user's first
// saved setting needs no preparation.
BOOL VC_WriteProfileUser(VC_ProfileAccess* profile, LPCWSTR valueName, DWORD value) {
    if (!Named(profile)) {
        return FALSE;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, UserKey(profile).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        return FALSE;
    }
    const bool written =
        RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

} // namespace kvxcap32

// The panel's registry routines and subkey walks (registry.h).
//
// Choices beyond the system's own description:
// - A text value is copied into the caller's buffer only as far as that buffer reaches and is
//   always terminated (the callers hold 8-, 100-, 256- and 512-byte buffers, and a stored value
//   may be longer or lack its terminator).
// - A value read as a 32-bit number that is stored with another size reads as the default.
// - Subkey names longer than 15 characters are passed over like subkeys that do not open.
#include "registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvxpanel {

namespace {

// The query buffer shared by every text read.
char g_queryBuffer[1024];

// Room for a subkey name while walking: 15 characters and the terminator.
constexpr DWORD kSubkeyNameChars = 16;

// ERROR_INVALID_DATA: a number stored with another size than 4 bytes.
constexpr LONG kErrorInvalidData = 13;

} // namespace

LONG ReadRegText(HKEY key, char* text, std::size_t size, const char* name, DWORD* stored) {
    DWORD type = 0;
    DWORD bytes = sizeof g_queryBuffer;
    const LONG error =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(g_queryBuffer), &bytes);
    if (stored != nullptr) {
        *stored = bytes;
    }
    if (text == nullptr || size == 0) {
        return error;
    }
    if (error == ERROR_SUCCESS && type == REG_SZ) {
        const std::size_t limit = bytes < size - 1 ? bytes : size - 1;
        std::size_t n = 0;
        while (n < limit && g_queryBuffer[n] != '\0') {
            ++n;
        }
        std::memcpy(text, g_queryBuffer, n);
        text[n] = '\0';
    } else {
        std::snprintf(text, size, "NO %ld", static_cast<long>(error));
    }
    return error;
}

void WriteRegText(HKEY key, const char* text, const char* name) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
}

LONG ReadRegDword(HKEY key, DWORD* value, DWORD fallback, const char* name) {
    DWORD read = 0;
    DWORD bytes = sizeof read;
    LONG error =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &bytes);
    if (error == ERROR_SUCCESS && bytes != sizeof read) {
        error = kErrorInvalidData;
    }
    *value = error == ERROR_SUCCESS ? read : fallback;
    return error;
}

LONG ReadRegWords(HKEY key, WORD* values, WORD fallback, const char* name, DWORD count) {
    DWORD bytes = count * sizeof(WORD);
    const LONG error =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(values), &bytes);
    if (error != ERROR_SUCCESS && count > 0) {
        values[0] = fallback;
    }
    return error;
}

LONG WriteRegDword(HKEY key, const DWORD* value, const char* name) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value),
                          sizeof *value);
}

LONG WriteRegBinary(HKEY key, const void* data, const char* name, DWORD size) {
    return RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

HKEY CreateRegKey(HKEY root, const char* path, const char* className) {
    HKEY key = nullptr;
    char classText[16] = {};
    std::snprintf(classText, sizeof classText, "%s", className);
    if (RegCreateKeyExA(root, path, 0, classText, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    RegFlushKey(key);
    return key;
}

void FlushAndCloseKey(HKEY key) {
    if (RegFlushKey(key) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

LONG DeleteRegKey(HKEY key, const char* subkey) {
    return RegDeleteKeyA(key, subkey);
}

DisplayClassKey OpenClassInstanceFrom(const char* parent, const char* suffix, DWORD start,
                                      int* number) {
    DisplayClassKey result;
    if (number != nullptr) {
        *number = 0;
    }
    HKEY parentKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_READ, &parentKey) != ERROR_SUCCESS) {
        return result;
    }
    for (DWORD index = start; index < 256; ++index) {
        char name[kSubkeyNameChars] = {};
        DWORD chars = kSubkeyNameChars;
        const LONG error =
            RegEnumKeyExA(parentKey, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (error != ERROR_SUCCESS) {
            continue;
        }
        char path[sizeof result.path];
        const int length = std::snprintf(path, sizeof path, "%s\\%s%s", parent, name, suffix);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
            continue;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            result.key = key;
            std::memcpy(result.path, path, static_cast<std::size_t>(length) + 1);
            if (number != nullptr) {
                *number = std::atoi(name);
            }
            break;
        }
    }
    RegCloseKey(parentKey);
    return result;
}

DisplayClassKey FindDisplayClassKey() {
    DisplayClassKey none;
    char reference[100] = {};
    HKEY baseKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBaseKey9x, 0, KEY_READ, &baseKey) != ERROR_SUCCESS) {
        return none;
    }
    if (ReadRegText(baseKey, reference, sizeof reference, "Driver Info", nullptr) !=
        ERROR_SUCCESS) {
        reference[0] = '\0';
    }
    RegCloseKey(baseKey);

    DisplayClassKey match;
    bool found = false;
    if (reference[0] != '\0') {
        for (DWORD start = 0; start <= 30 && !found; ++start) {
            DisplayClassKey candidate =
                OpenClassInstanceFrom(kDisplayClassPath, kDriverSuffix, start, nullptr);
            if (candidate.key == nullptr) {
                continue;
            }
            char text[100] = {};
            const bool read = ReadRegText(candidate.key, text, sizeof text, "Driver Info",
                                          nullptr) == ERROR_SUCCESS;
            RegCloseKey(candidate.key);
            if (read && std::strcmp(text, reference) == 0) {
                match = OpenClassInstanceFrom(kDisplayClassPath, kDriverSuffix, start, nullptr);
                found = match.key != nullptr;
            }
        }
    }
    if (!found) {
        // The last instance in enumeration order that has the driver's subkey.
        for (DWORD start = 0; start < 256; ++start) {
            DisplayClassKey candidate =
                OpenClassInstanceFrom(kDisplayClassPath, kDriverSuffix, start, nullptr);
            if (candidate.key == nullptr) {
                break;
            }
            if (match.key != nullptr) {
                RegCloseKey(match.key);
            }
            match = candidate;
            found = true;
        }
    }
    if (!found) {
        return none;
    }
    // The path names the driver's subkey: cut it to the instance key itself.
    const std::size_t length = std::strlen(match.path) - (sizeof kDriverSuffix - 1);
    match.path[length] = '\0';
    RegCloseKey(match.key);
    match.key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, match.path, 0, KEY_ALL_ACCESS, &match.key) !=
        ERROR_SUCCESS) {
        return none;
    }
    return match;
}

} // namespace kvxpanel

// Version resources of the files of the store (version.h): GetFileVersionInfoSizeA and
// GetFileVersionInfoA hand out a file's resource as one block, VerQueryValueA reads it.
//
// The block's layout is the platform's own: a header {tag "KVXV", the block's size in bytes,
// the number of entries}, then each entry {16-bit length of its path with the terminator, 16-bit
// length of its value in bytes, the path, the value}, each part starting on a 4-byte boundary.
// The paths are "\VarFileInfo\Translation" (the value: one 32-bit word per translation, the
// language in the low half) and "\StringFileInfo\LLLLCCCC\Name" (the value: the text with its
// terminator).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/win32/files.h"
#include "platform/win32/version.h"

namespace {

constexpr DWORD kBlockTag = 0x5656584B; // "KVXV"
constexpr std::size_t kHeaderBytes = 12;

std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

struct Entry {
    std::string path;
    std::vector<BYTE> value;
};

std::vector<Entry> Entries(const plat::win32::VersionResource& resource) {
    std::vector<Entry> entries;
    Entry translation{"\\VarFileInfo\\Translation", {}};
    for (const auto& [language, codePage] : resource.translations) {
        const DWORD word = static_cast<DWORD>(language) | static_cast<DWORD>(codePage) << 16;
        const auto* bytes = reinterpret_cast<const BYTE*>(&word);
        translation.value.insert(translation.value.end(), bytes, bytes + sizeof word);
    }
    if (!resource.translations.empty()) {
        entries.push_back(std::move(translation));
    }
    for (const plat::win32::VersionStrings& table : resource.strings) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", table.language,
                      table.codePage);
        for (const auto& [name, text] : table.values) {
            Entry entry{prefix + name, std::vector<BYTE>(text.begin(), text.end())};
            entry.value.push_back(0);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::vector<BYTE> Block(const plat::win32::VersionResource& resource) {
    const std::vector<Entry> entries = Entries(resource);
    std::vector<BYTE> block(kHeaderBytes);
    for (const Entry& e : entries) {
        const WORD lengths[2] = {static_cast<WORD>(e.path.size() + 1),
                                 static_cast<WORD>(e.value.size())};
        const auto* lengthBytes = reinterpret_cast<const BYTE*>(lengths);
        block.insert(block.end(), lengthBytes, lengthBytes + sizeof lengths);
        block.insert(block.end(), e.path.begin(), e.path.end());
        block.resize(Align4(block.size() + 1));
        block.insert(block.end(), e.value.begin(), e.value.end());
        block.resize(Align4(block.size()));
    }
    const DWORD header[3] = {kBlockTag, static_cast<DWORD>(block.size()),
                             static_cast<DWORD>(entries.size())};
    std::memcpy(block.data(), header, sizeof header);
    return block;
}

// The file's block, or an error.
DWORD FileBlock(LPCSTR name, std::vector<BYTE>* block) {
    plat::win32::FileDetails details;
    if (name == nullptr || !plat::win32::StoredFileDetails(name, &details)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!details.version) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    *block = Block(*details.version);
    return ERROR_SUCCESS;
}

bool SamePath(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    return *a == *b;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr) {
        *lpdwHandle = 0;
    }
    std::vector<BYTE> block;
    const DWORD error = FileBlock(lptstrFilename, &block);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    std::vector<BYTE> block;
    const DWORD error = FileBlock(lptstrFilename, &block);
    if (error != ERROR_SUCCESS || lpData == nullptr) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwLen < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr) {
        return FALSE;
    }
    const auto* block = static_cast<const BYTE*>(pBlock);
    DWORD header[3];
    std::memcpy(header, block, sizeof header);
    if (header[0] != kBlockTag || header[1] < kHeaderBytes) {
        return FALSE;
    }
    const std::size_t size = header[1];
    std::size_t at = kHeaderBytes;
    for (DWORD i = 0; i < header[2]; ++i) {
        WORD lengths[2];
        if (at + sizeof lengths > size) {
            return FALSE;
        }
        std::memcpy(lengths, block + at, sizeof lengths);
        const std::size_t path = at + sizeof lengths;
        const std::size_t value = Align4(path + lengths[0]);
        if (lengths[0] == 0 || value + lengths[1] > size || block[path + lengths[0] - 1] != 0) {
            return FALSE;
        }
        if (SamePath(reinterpret_cast<const char*>(block + path), lpSubBlock)) {
            *lplpBuffer = const_cast<BYTE*>(block + value);
            // A text's length in characters is its length in bytes here (ANSI).
            *puLen = lengths[1];
            return TRUE;
        }
        at = Align4(value + lengths[1]);
    }
    return FALSE;
}

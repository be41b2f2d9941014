// The file store of the user-mode stand-in (files.h): file contents by full path, the system
// directory, and each process's current directory.
#include "platform/win32/files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "../kernel/system_internal.h"
#include "platform/loader/libloader.h"

namespace plat::win32 {
namespace {

struct FileState {
    std::mutex lock;
    std::map<std::string, std::vector<BYTE>> files; // by upper-cased full path
    std::map<ProcessId, std::string> current;       // current directories
};

FileState& State() {
    static FileState state;
    return state;
}

std::string Fold(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c == '/') {
            c = '\\';
        }
    }
    return folded;
}

std::string CurrentDirectory() {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.current.find(CurrentProcess());
    return found != s.current.end() ? found->second : std::string(kSystemDirectory);
}

// A full path without "." and ".." parts and without a trailing backslash.
std::string Normalise(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            const std::string part = path.substr(start, i - start);
            if (part == "..") {
                if (parts.size() > 1) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = i + 1;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : "\\") + parts[i];
    }
    return parts.size() == 1 ? out + "\\" : out;
}

bool IsFolderOfStore(const std::string& folded) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    const std::string prefix = folded.back() == '\\' ? folded : folded + "\\";
    auto it = s.files.lower_bound(prefix);
    return it != s.files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::string FullPathName(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') {
        return Normalise(std::string(name));
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        return Normalise("C:" + std::string(name));
    }
    return Normalise(CurrentDirectory() + "\\" + std::string(name));
}

void PutFile(std::string_view name, std::vector<BYTE> contents) {
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    s.files[key] = std::move(contents);
}

bool RemoveFile(std::string_view name) {
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    return s.files.erase(key) != 0;
}

bool ReadStoredFile(std::string_view name, std::vector<BYTE>* contents) {
    if (name.empty()) {
        return false;
    }
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    if (found == s.files.end()) {
        return false;
    }
    if (contents != nullptr) {
        *contents = found->second;
    }
    return true;
}

} // namespace plat::win32

namespace plat::internal {

void ResetFiles() {
    win32::FileState& s = win32::State();
    std::lock_guard guard(s.lock);
    s.files.clear();
    s.current.clear();
}

} // namespace plat::internal

using namespace plat;

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (win32::ReadStoredFile(lpFileName, nullptr)) {
        return FILE_ATTRIBUTE_ARCHIVE;
    }
    const std::string folded = win32::Fold(win32::FullPathName(lpFileName));
    if (folded == win32::Fold(kSystemDirectory) ||
        folded == win32::Fold(win32::CurrentDirectory()) || folded == "C:\\" ||
        win32::IsFolderOfStore(folded)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    const std::size_t length = std::strlen(kSystemDirectory);
    if (lpBuffer == nullptr || uSize < length + 1) {
        return static_cast<UINT>(length + 1);
    }
    std::memcpy(lpBuffer, kSystemDirectory, length + 1);
    return static_cast<UINT>(length);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    const std::string current = win32::CurrentDirectory();
    if (lpBuffer == nullptr || nBufferLength < current.size() + 1) {
        return static_cast<DWORD>(current.size() + 1);
    }
    std::memcpy(lpBuffer, current.c_str(), current.size() + 1);
    return static_cast<DWORD>(current.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (lpPathName == nullptr || GetFileAttributesA(lpPathName) != FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = win32::FullPathName(lpPathName);
    if (path.size() > 3 && path.back() == '\\') {
        path.pop_back();
    }
    win32::FileState& s = win32::State();
    std::lock_guard guard(s.lock);
    s.current[CurrentProcess()] = path;
    return TRUE;
}

// The file store of the user-mode stand-in (files.h): file contents by full path with their
// last-write times and version resources, the store's side of file handles, the system
// directory, and each process's current directory.
#include "platform/win32/files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "../kernel/system_internal.h"
#include "../ntddk/ke_internal.h"
#include "platform/kernel/clock.h"
#include "platform/loader/libloader.h"
#include "win32_internal.h"

namespace plat::win32 {
namespace {

// One stored file as a value: its bytes together with its last-write time and optional version
// resource, so replacing a map entry swaps all of them at once.
struct StoredFile {
    std::vector<BYTE> contents;
    FileDetails details;
};

// The lock guards both maps and isn't recursive, so code that holds it must not call a helper that
// takes it again. The files map has to stay ordered, because the folder checks find a path prefix
// with lower_bound.
struct FileState {
    std::mutex lock;
    std::map<std::string, StoredFile> files;  // by upper-cased full path
    std::map<ProcessId, std::string> current; // current directories
};

// The state is built on first use, which keeps it usable from other static initialisers.
FileState& State() {
    static FileState state;
    return state;
}

// Makes the form in which paths are compared: ASCII letters go to upper case, slashes become
// backslashes, and other bytes stay as they are. "c:/Dir/a.txt" becomes "C:\DIR\A.TXT".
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

// A process that has set no directory gets the system directory. This takes the store's lock, so
// resolve relative names before locking.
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
    // The loop runs one step past the last character so that the final part is handled like the
    // others. "C:\a\.\b\..\c" collects C:, a and b, drops b at "..", then adds c, giving "C:\a\c".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            const std::string part = path.substr(start, i - start);
            if (part == "..") {
                // The first part, normally the drive, is never popped, so surplus ".." parts stop
                // at the root.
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
    // A lone drive gets its backslash back: "C:" becomes "C:\", the form in which the root is
    // compared elsewhere.
    return parts.size() == 1 ? out + "\\" : out;
}

// Folders aren't stored; one exists here when some file's key starts with it. The path must be
// folded and not empty. The added backslash keeps "C:\AB.TXT" from making "C:\A" a folder.
bool IsFolderOfStore(const std::string& folded) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    const std::string prefix = folded.back() == '\\' ? folded : folded + "\\";
    // The first key not less than the prefix is the one to test: if any key starts with the
    // prefix, this one does.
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
    // When the current directory is the root, the join yields a double backslash; Normalise drops
    // the empty part between them.
    return Normalise(CurrentDirectory() + "\\" + std::string(name));
}

// Runs `use` on the stored file of that name under the store's lock; false when there is none.
template <typename Use> bool WithStoredFile(std::string_view name, Use use) {
    if (name.empty()) {
        return false;
    }
    // The key is made before locking, since a relative name makes FullPathName take the same lock.
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    if (found == s.files.end()) {
        return false;
    }
    // The callback runs with the lock held, so it must not call back into the store.
    use(found->second);
    return true;
}

FILETIME PresentFileTime() {
    return MakeFileTime(static_cast<unsigned long long>(ke::kSystemTimeAtBoot) + ClockNow());
}

void PutFile(std::string_view name, std::vector<BYTE> contents) {
    PutFile(name, std::move(contents), FileDetails{PresentFileTime(), std::nullopt});
}

// Replaces any file already under the key, details included. Unlike StoreOpen, it doesn't require
// the folder to exist, so storing a file is also how a folder comes into being.
void PutFile(std::string_view name, std::vector<BYTE> contents, FileDetails details) {
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    s.files[key] = StoredFile{std::move(contents), std::move(details)};
}

// Passing null for details turns this into a plain test for existence.
bool StoredFileDetails(std::string_view name, FileDetails* details) {
    return WithStoredFile(name, [details](const StoredFile& file) {
        if (details != nullptr) {
            *details = file.details;
        }
    });
}

std::string StoreKey(std::string_view name) {
    return Fold(FullPathName(name));
}

// The key must come from StoreKey, as it is looked up without further folding. With create set, an
// existing file is replaced by an empty one with a new time and no version resource; otherwise the
// call just reports whether the file exists.
DWORD StoreOpen(const std::string& key, bool create) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    if (create) {
        // The folder must exist: the system directory, a current directory, the drive's root or
        // a folder that holds a stored file.
        const std::size_t slash = key.rfind('\\');
        // "C:\X.TXT" gives the folder "C:", without a backslash, which is why the root is compared
        // in that form here.
        const std::string folder = slash == std::string::npos ? key : key.substr(0, slash);
        bool folderExists = folder == "C:" || folder == Fold(kSystemDirectory);
        for (const auto& [pid, current] : s.current) {
            folderExists = folderExists || Fold(current) == folder;
        }
        auto inFolder = s.files.lower_bound(folder + "\\");
        folderExists =
            folderExists || (inFolder != s.files.end() &&
                             inFolder->first.compare(0, folder.size() + 1, folder + "\\") == 0);
        if (!folderExists) {
            return ERROR_PATH_NOT_FOUND;
        }
        s.files[key] = StoredFile{{}, FileDetails{PresentFileTime(), std::nullopt}};
        return ERROR_SUCCESS;
    }
    return found != s.files.end() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Reading at or past the end succeeds with a count of 0; false means the key is no longer stored.
// With 10 bytes stored, a read of 4 at position 8 returns 2.
bool StoreRead(const std::string& key, DWORD position, void* buffer, DWORD bytes, DWORD* read) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    *read = 0;
    if (found == s.files.end()) {
        return false;
    }
    const std::vector<BYTE>& contents = found->second.contents;
    if (position < contents.size()) {
        *read = static_cast<DWORD>(std::min<std::size_t>(bytes, contents.size() - position));
        std::memcpy(buffer, contents.data() + position, *read);
    }
    return true;
}

bool StoreWrite(const std::string& key, DWORD position, const void* buffer, DWORD bytes) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    if (found == s.files.end()) {
        return false;
    }
    std::vector<BYTE>& contents = found->second.contents;
    // Writing past the end grows the file and fills the gap with zeros: 2 bytes at position 10 of
    // a 4-byte file make it 12 bytes long, with bytes 4 to 9 zero.
    if (contents.size() < std::size_t{position} + bytes) {
        contents.resize(std::size_t{position} + bytes);
    }
    if (bytes != 0) {
        std::memcpy(contents.data() + position, buffer, bytes);
    }
    found->second.details.lastWrite = PresentFileTime();
    return true;
}

bool StoreInfo(const std::string& key, DWORD* size, FILETIME* lastWrite) {
    FileState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.files.find(key);
    if (found == s.files.end()) {
        return false;
    }
    *size = static_cast<DWORD>(found->second.contents.size());
    *lastWrite = found->second.details.lastWrite;
    return true;
}

bool RemoveFile(std::string_view name) {
    const std::string key = Fold(FullPathName(name));
    FileState& s = State();
    std::lock_guard guard(s.lock);
    return s.files.erase(key) != 0;
}

bool ReadStoredFile(std::string_view name, std::vector<BYTE>* contents) {
    return WithStoredFile(name, [contents](const StoredFile& file) {
        if (contents != nullptr) {
            *contents = file.contents;
        }
    });
}

} // namespace plat::win32

namespace plat::internal {

// Clearing the current directories too sends every process back to the system directory.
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
    // Files are tried before folders, so a name that is both reports as a file. The null argument
    // asks for existence without copying the contents.
    if (win32::ReadStoredFile(lpFileName, nullptr)) {
        return FILE_ATTRIBUTE_ARCHIVE;
    }
    // Normalising removes a trailing backslash except at the root, so a folder matches with or
    // without one.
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
    // The two results count differently: a short or null buffer returns the size needed with the
    // terminator, success the length without it. For a 10-character path, a 10-byte buffer yields
    // 11 and an 11-byte one yields 10.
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
    // This check takes the store's lock several times, so it must finish before the lock is taken
    // below. An empty name fails here as well.
    if (lpPathName == nullptr || GetFileAttributesA(lpPathName) != FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = win32::FullPathName(lpPathName);
    // The root "C:\" is three characters long and keeps its backslash.
    if (path.size() > 3 && path.back() == '\\') {
        path.pop_back();
    }
    win32::FileState& s = win32::State();
    std::lock_guard guard(s.lock);
    s.current[CurrentProcess()] = path;
    return TRUE;
}

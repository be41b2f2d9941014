// Files of the stand-in platform's user mode: a store of file contents by full path, which the
// calls that read files (LoadImageA, CreateFileA and the version calls among them) and
// GetFileAttributesA look into, each file with the time of its last write and, for a module, its
// version resource (platform/win32/version.h); the system
// directory (where the registered module images lie, platform/loader/libloader.h) and the
// current directory of each process, against which a relative name is resolved. Paths compare
// without regard to case. Tests and the demo put files into the store; the deliverables read them
// only through the platform's calls. Declared from the interface's documented names; only what
// the system uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/machine.h"
#include "platform/win32/win32.h"

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;

// FILE_ATTRIBUTE_ARCHIVE for a file of the store, FILE_ATTRIBUTE_DIRECTORY for the system
// directory, a current directory or a folder that holds a stored file; INVALID_FILE_ATTRIBUTES
// with ERROR_FILE_NOT_FOUND otherwise.
DWORD GetFileAttributesA(LPCSTR lpFileName);
// "C:\WINNT\system32"; the length copied, or the size needed (terminator included) when uSize is
// too small.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// The calling process's current directory, the system directory until it is changed.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// CreateFileA (platform/win32/win32.h) opens a file of the store by a name that is not a device's:
// OPEN_EXISTING for reading (GENERIC_READ) or writing, CREATE_ALWAYS to create or empty it for
// writing (GENERIC_WRITE). A file is read and written through its handle from a position that
// starts at 0 (ReadFile, WriteFile); each write reaches the store at once and makes the file's
// last-write time the clock's present time. Sharing modes are not enforced.
BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime);
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);

namespace plat::win32 {

// A file's version resource as the store keeps it: its translations (language and code page) and,
// per translation, its string values ("FileVersion", ...). GetFileVersionInfoA hands it out as a
// block that VerQueryValueA reads (platform/win32/version.h).
struct VersionStrings {
    WORD language;
    WORD codePage;
    std::vector<std::pair<std::string, std::string>> values;
};
struct VersionResource {
    std::vector<std::pair<WORD, WORD>> translations;
    std::vector<VersionStrings> strings;
};
// What the store keeps beside a file's contents: the time of its last write and, for a module,
// its version resource.
struct FileDetails {
    FILETIME lastWrite{};
    std::optional<VersionResource> version;
};

// The full path of a name: a drive path as it stands, a name beginning with "\" on drive C:, any
// other name below the calling process's current directory.
std::string FullPathName(std::string_view name);
// Puts a file into the store (replacing one of that path), by its full path or a name relative
// to the calling process's current directory; without details it was written now and has no
// version resource.
void PutFile(std::string_view name, std::vector<BYTE> contents);
void PutFile(std::string_view name, std::vector<BYTE> contents, FileDetails details);
bool StoredFileDetails(std::string_view name, FileDetails* details);
bool RemoveFile(std::string_view name);
// The contents of a stored file; false when there is none.
bool ReadStoredFile(std::string_view name, std::vector<BYTE>* contents);

} // namespace plat::win32

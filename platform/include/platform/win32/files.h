// Files of the stand-in platform's user mode: a store of file contents by full path, which the
// calls that read files (LoadImageA among them) and GetFileAttributesA look into, the system
// directory (where the registered module images lie, platform/loader/libloader.h) and the
// current directory of each process, against which a relative name is resolved. Paths compare
// without regard to case. Tests and the demo put files into the store; the deliverables read them
// only through the platform's calls. Declared from the interface's documented names; only what
// the system uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

namespace plat::win32 {

// The full path of a name: a drive path as it stands, a name beginning with "\" on drive C:, any
// other name below the calling process's current directory.
std::string FullPathName(std::string_view name);
// Puts a file into the store (replacing one of that path), by its full path or a name relative
// to the calling process's current directory.
void PutFile(std::string_view name, std::vector<BYTE> contents);
bool RemoveFile(std::string_view name);
// The contents of a stored file; false when there is none.
bool ReadStoredFile(std::string_view name, std::vector<BYTE>* contents);

} // namespace plat::win32

// The user-mode module loader of the stand-in platform: LoadLibraryA, FreeLibrary, GetProcAddress
// and GetModuleFileNameA, declared from the interface's documented names. Only what the system
// uses.
//
// What a module is here: an in-process image registered with the platform
// (plat::RegisterModuleImage) under its file name, with an entry point and a table of exports by
// name and ordinal; its file lives in the system directory ("C:\WINNT\system32\<name>"). The
// deliverables that are in-process servers register themselves so. Or a shared object of the
// build: a bare "name.dll" that no image is registered under is "libname.so" in the
// application's folder or in the host folder of the platform library, opened with the host's
// dynamic loader (and kept open). Such an object declares its entry point with
// KVX_DLL_ENTRY_POINT; the modules it imports (its DT_NEEDED libraries that declare one) are
// loaded, and so attached, before it, and freed after its detach. GetProcAddress answers only its
// own exports (by name), not its dependencies'. A module's window hooks in a process go when it is
// detached there.
//
// Loading is per simulated process: the first LoadLibraryA of an image in a process calls its
// entry point with DLL_PROCESS_ATTACH (a FALSE answer undoes the load with DLL_PROCESS_DETACH
// and fails it with ERROR_DLL_INIT_FAILED), every further load counts a reference, and the
// FreeLibrary that drops the last reference calls DLL_PROCESS_DETACH; a process that ends
// detaches what it still holds, in the reverse order of loading, before its handles close
// (lpReserved non-null, as for a process that terminates). The image's code and data are one
// copy in the host process whatever the number of simulated processes that load it.
//
// There is no loader lock: the entry point runs without any lock of the loader, so it may load
// other modules or call the service manager, but nothing orders two threads that load or free
// the same image at once (the second load of a process may return before the first one's
// DLL_PROCESS_ATTACH has finished).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/kernel/system.h"
#include "platform/win32/win32.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = int(__attribute__((stdcall)) *)();
using PROC = FARPROC;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// An ordinal passed to GetProcAddress in place of a name (values below 0x10000).
inline LPCSTR MAKEINTRESOURCEA(WORD ordinal) {
    return reinterpret_cast<LPCSTR>(ULONG_PTR{ordinal});
}

// `lpLibFileName` is the image's file name, or its full path in the system directory (case is
// ignored); anything else is ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
// By name, or by ordinal through MAKEINTRESOURCEA; null with ERROR_PROC_NOT_FOUND when the image
// has no such export, ERROR_INVALID_HANDLE when the process has not loaded the module.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's full path, truncated to nSize - 1 characters and always terminated; the number
// of characters copied, or 0 with the last error set.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

namespace plat {

// An export as the function type the caller knows it by.
template <typename Fn> Fn ProcAs(FARPROC proc) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

using DllEntryPoint = BOOL(__attribute__((stdcall)) *)(HINSTANCE hinstDLL, DWORD fdwReason,
                                                       LPVOID lpReserved);

// The system directory of the stand-in, where the registered images' files are.
inline constexpr char kSystemDirectory[] = "C:\\WINNT\\system32";

struct ModuleExport {
    WORD ordinal; // 0: exported by name only
    void* address;
};

struct ModuleImage {
    DllEntryPoint entry = nullptr; // may be null: nothing runs at attach and detach
    std::map<std::string, ModuleExport> exports;
};

// Registers an image under its file name ("kvxtvout.dll"); a name registered again replaces the
// image for later loads. ResetSystem() forgets every image, after detaching what processes still
// hold.
void RegisterModuleImage(std::u16string_view fileName, ModuleImage image);
void UnregisterModuleImage(std::u16string_view fileName);
// The references the current process holds on the image (0 when it is not loaded there).
ULONG ModuleReferences(std::u16string_view fileName);

// Records the entry point of the shared object that holds `entry` (by the object's path); true.
// Called from a static initialiser (KVX_DLL_ENTRY_POINT); in an executable it changes nothing.
bool RegisterDllEntry(DllEntryPoint entry);

} // namespace plat

// Declares a shared object's entry point (the procedure the C runtime's start-up code would call);
// once per library, at namespace scope.
#define KVX_DLL_ENTRY_POINT(entry)                                                                 \
    namespace {                                                                                    \
    [[maybe_unused]] const bool kvxDllEntryRegistered = ::plat::RegisterDllEntry(entry);           \
    }

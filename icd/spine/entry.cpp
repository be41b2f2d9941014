// The driver's outer shell: the DLL entry that sets up and tears down the process-wide state,
// the twelve exports of the installable-client-driver interface, the process-wide mutex that
// serialises every context-changing export, and the extension lookup. The exports do no GL work:
// they take the lock and call the context operations (context.cpp).
//
// The stand-in loads one host image of this library for every simulated process, so its
// process-wide state exists once: the driver serves one process at a time. An attach in a second
// process while another holds the driver fails (the loader then fails LoadLibrary), and the
// detach that follows leaves the holder's state alone.
#include <cstring>

#include "glstate/texture.h"
#include "spine/drawable.h"
#include "spine/entry.h"
#include "spine/hooks.h"
#include "spine/hw/hwcontext.h"
#include "spine/spine.h"

HINSTANCE __glDllInstance = nullptr;
HANDLE __glDllMutex = nullptr;
PROC* __glCallbackProcs = nullptr;

namespace {

// The process the driver is attached to, 0 while none.
DWORD gAttachedProcess = 0;

BOOL ProcessAttach(HINSTANCE instance) {
    if (gAttachedProcess != 0) {
        return FALSE; // another process holds the one image of the driver
    }
    __glDllInstance = instance;
    if (!__glInitDllGlobals()) {
        return FALSE;
    }
    gAttachedProcess = GetCurrentProcessId();
    // Whatever an earlier process left is forgotten: its memory went with it.
    __glContextList = {nullptr, nullptr};
    __glCallbackProcs = nullptr;
    __glCurrentNamePage = nullptr;
    __glHwHooks = {};
    __glHwInstallHooks();
    if (__glHwHooks.Connect != nullptr) {
        __glHwHooks.Connect();
    }
    if (__glHwHooks.SetOptions != nullptr) {
        __glHwHooks.SetOptions();
    } else {
        __glHwOptions = 0;
    }
    return TRUE;
}

BOOL ProcessDetach() {
    if (gAttachedProcess == 0 || gAttachedProcess != GetCurrentProcessId()) {
        return TRUE; // not this process's attach (a refused one, or none)
    }
    if (__glHwHooks.Disconnect != nullptr) {
        __glHwHooks.Disconnect();
    }
    // The windows' drawables and hooks go with the driver; contexts the process never deleted
    // are not walked (their pages go with the process).
    __glFreeWindowTable();
    __glFreeDllGlobals();
    __glFreeNameNodePage(__glCurrentNamePage);
    __glHwHooks = {};
    gAttachedProcess = 0;
    return TRUE;
}

// The library's DLL entry point, as the C runtime's start-up code would call it.
BOOL __attribute__((stdcall)) DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllInitialize(instance, reason, reserved);
}

} // namespace

KVX_DLL_ENTRY_POINT(&DllEntryPoint)

// ---- process-wide state -----------------------------------------------------------------------
void __glLockDll() {
    WaitForSingleObject(__glDllMutex, INFINITE);
}

void __glUnlockDll() {
    ReleaseMutex(__glDllMutex);
}

BOOL __glInitDllGlobals() {
    __glDllMutex = CreateMutexA(nullptr, FALSE, nullptr);
    return __glDllMutex != nullptr;
}

void __glFreeDllGlobals() {
    if (__glDllMutex != nullptr) {
        CloseHandle(__glDllMutex);
        __glDllMutex = nullptr;
    }
}

// ---- the exports --------------------------------------------------------------------------------
KVX_ICD_EXPORT BOOL DllInitialize(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return ProcessAttach(instance);
    case DLL_PROCESS_DETACH:
        return ProcessDetach();
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
        return TRUE;
    default:
        return FALSE;
    }
}

KVX_ICD_EXPORT BOOL DrvValidateVersion(ULONG version) {
    return version == 1 ? TRUE : FALSE;
}

KVX_ICD_EXPORT DHGLRC DrvCreateContext(HDC hdc) {
    if (hdc == nullptr) {
        return 0;
    }
    __glLockDll();
    __GLContext* gc = __glCreateContext(hdc);
    __glUnlockDll();
    return reinterpret_cast<DHGLRC>(gc);
}

KVX_ICD_EXPORT BOOL DrvDeleteContext(DHGLRC context) {
    if (context == 0) {
        return FALSE;
    }
    __glLockDll();
    const BOOL deleted = __glDeleteContext(reinterpret_cast<__GLContext*>(context));
    __glUnlockDll();
    return deleted;
}

KVX_ICD_EXPORT const GLCLTPROCTABLE* DrvSetContext(HDC hdc, DHGLRC context, PFN_SETPROCTABLE) {
    if (hdc == nullptr || context == 0) {
        return nullptr;
    }
    __glLockDll();
    const __GLClientProcTable* table =
        __glMakeCurrent(hdc, reinterpret_cast<__GLContext*>(context));
    __glUnlockDll();
    return reinterpret_cast<const GLCLTPROCTABLE*>(table);
}

KVX_ICD_EXPORT BOOL DrvReleaseContext(DHGLRC context) {
    __glLockDll();
    if (context != 0) {
        __glReleaseContext(reinterpret_cast<__GLContext*>(context));
    }
    __glUnlockDll();
    return TRUE;
}

KVX_ICD_EXPORT BOOL DrvShareLists(DHGLRC source, DHGLRC target) {
    // Either context missing is a refusal, not a fault.
    if (source == 0 || target == 0) {
        return FALSE;
    }
    __glLockDll();
    const BOOL shared = __glShareLists(reinterpret_cast<__GLContext*>(source),
                                       reinterpret_cast<__GLContext*>(target));
    __glUnlockDll();
    return shared;
}

KVX_ICD_EXPORT PROC* DrvSetCallbackProcs(int, PROC* procs) {
    __glCallbackProcs = procs;
    return procs;
}

KVX_ICD_EXPORT PROC DrvGetProcAddress(LPCSTR name) {
    // No name is no entry (and no lookup through a NULL string).
    if (name == nullptr) {
        return nullptr;
    }
    for (const __GLExtensionProc& proc : __glExtensionProcs) {
        if (std::strcmp(name, proc.name) == 0) {
            return proc.entry; // the terminator matches the empty name and yields NULL
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

KVX_ICD_EXPORT LONG DrvDescribePixelFormat(HDC, LONG, ULONG, PIXELFORMATDESCRIPTOR*) {
    return 0; // the display driver owns pixel formats
}

KVX_ICD_EXPORT BOOL DrvSetPixelFormat(HDC, LONG) {
    return 0;
}

KVX_ICD_EXPORT BOOL DrvSwapBuffers(HDC) {
    return 0; // the display driver owns buffer swaps
}

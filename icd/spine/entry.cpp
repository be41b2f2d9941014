// The driver's outer shell: the DLL entry that sets up and tears down the process's state, the
// twelve exports of the installable-client-driver interface, the process's mutex that serialises
// every context-changing export, and the extension lookup. The exports do no GL work: they take
// the lock and call the context operations (context.cpp).
//
// The stand-in loads one host image of this library for every simulated process. What the
// driver keeps per process (its mutex, context list, drawables, window hooks, texture-name and
// texture-record pages, connection to the display driver) is the process's own record
// (__glProcess), so several processes use the driver side by side. What is the same in every
// process (the hook table, the option word, the hardware procedure template) belongs to the image:
// filled by the first process attach and emptied by the last detach.
#include <cstring>
#include <mutex>

#include "glstate/glstate.h"
#include "spine/drawable.h"
#include "spine/entry.h"
#include "spine/hooks.h"
#include "spine/hw/hwcontext.h"
#include "spine/spine.h"

HINSTANCE __glDllInstance = nullptr;

namespace {

// The processes attached to the image, under its lock.
std::mutex gImageLock;
int gAttachedProcesses = 0;

void ZeroRecord(__GLProcessData&) {} // the record starts as zeroed words

BOOL ProcessAttach(HINSTANCE instance) {
    __GLProcessData& process = __glProcess();
    if (process.attached) {
        return TRUE;
    }
    __glDllInstance = instance;
    if (!__glInitDllGlobals()) {
        return FALSE;
    }
    {
        std::lock_guard guard(gImageLock);
        if (gAttachedProcesses++ == 0) {
            __glHwHooks = {};
            __glHwInstallHooks();
            if (__glHwHooks.SetOptions != nullptr) {
                __glHwHooks.SetOptions();
            } else {
                __glHwOptions = 0;
            }
        }
    }
    process.attached = GL_TRUE;
    if (__glHwHooks.Connect != nullptr) {
        __glHwHooks.Connect();
    }
    return TRUE;
}

BOOL ProcessDetach() {
    __GLProcessData& process = __glProcess();
    if (!process.attached) {
        return TRUE; // not attached in this process (a refused attach, or none)
    }
    if (__glHwHooks.Disconnect != nullptr) {
        __glHwHooks.Disconnect();
    }
    // The windows' drawables and hooks go with the driver; contexts the process never deleted
    // are not walked (their pages go with the process).
    __glFreeWindowTable();
    __glFreeDllGlobals();
    __glFreeNameNodePage(process.currentNamePage);
    process = {};
    std::lock_guard guard(gImageLock);
    if (--gAttachedProcesses == 0) {
        __glHwHooks = {};
    }
    return TRUE;
}

// The library's DLL entry point, as the C runtime's start-up code would call it.
BOOL __attribute__((stdcall)) DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllInitialize(instance, reason, reserved);
}

} // namespace

KVX_DLL_ENTRY_POINT(&DllEntryPoint)

// ---- the process's own data -----------------------------------------------------------------
__GLProcessData& __glProcess() {
    return plat::win32::ProcessModuleData<__GLProcessData, &ZeroRecord>();
}

void __glLockDll() {
    WaitForSingleObject(__glProcess().dllMutex, INFINITE);
}

void __glUnlockDll() {
    ReleaseMutex(__glProcess().dllMutex);
}

BOOL __glInitDllGlobals() {
    __GLProcessData& process = __glProcess();
    process.dllMutex = CreateMutexA(nullptr, FALSE, nullptr);
    return process.dllMutex != nullptr;
}

void __glFreeDllGlobals() {
    __GLProcessData& process = __glProcess();
    if (process.dllMutex != nullptr) {
        CloseHandle(process.dllMutex);
        process.dllMutex = nullptr;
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
    __glProcess().callbackProcs = procs;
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

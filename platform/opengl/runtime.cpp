// The stand-in's OpenGL runtime: the shared object applications link for OpenGL. It exports the
// 336 OpenGL 1.1 entry points, each a jump through entry i of the calling thread's dispatch
// table, and the wgl calls. The first context a process creates loads the OpenGL driver of the
// display: the display driver names it through OPENGL_GETINFO, the registry maps the name to a
// file, the loader loads it (running its DLL entry), the twelve exports are bound by name, the
// interface version is checked (a driver that refuses it is unloaded) and the runtime's callback
// table handed over. The driver stays loaded until the process ends.
//
// A rendering-context handle is a record in the process's own memory naming the driver's context,
// the pixel format it was made for and the thread it is current on; it is made current only on a
// window of that format. Each thread has its current handle, device context and dispatch table (the
// driver's, from DrvSetContext, or the no-op table while it has none); a thread that ends with a
// context current releases it, as the runtime does at thread detach.
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/kernel/system.h"
#include "platform/opengl/glruntime.h"
#include "platform/opengl/icd.h"
#include "platform/win32/winreg.h"
#include "platform/win32/winuser.h"

#define KVX_GL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- the no-op table ----------------------------------------------------------------------------
template <typename F> struct NoOp;
template <typename R, typename... A> struct NoOp<R (*)(A...)> {
    static R Call(A...) {
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }
};

#define KVX_GL_NOOP_ENTRY(Index, Name, Result, Params, Args) ToProc(&NoOp<Result(*) Params>::Call),
const PROC kNoOpTable[GL_CLIENT_ENTRY_COUNT] = {KVX_GL_CLIENT_LIST(KVX_GL_NOOP_ENTRY)};
#undef KVX_GL_NOOP_ENTRY

#define KVX_GL_INDEX_ENUM(Index, Name, Result, Params, Args) kGl##Name = Index,
enum ClientIndex : int { KVX_GL_CLIENT_LIST(KVX_GL_INDEX_ENUM) };
#undef KVX_GL_INDEX_ENUM

// ---- the loaded driver and the contexts of a process --------------------------------------------
struct Driver {
    HMODULE module;
    PFN_DllInitialize DllInitialize;
    PFN_DrvValidateVersion DrvValidateVersion;
    PFN_DrvCreateContext DrvCreateContext;
    PFN_DrvDeleteContext DrvDeleteContext;
    PFN_DrvSetContext DrvSetContext;
    PFN_DrvReleaseContext DrvReleaseContext;
    PFN_DrvShareLists DrvShareLists;
    PFN_DrvSetCallbackProcs DrvSetCallbackProcs;
    PFN_DrvGetProcAddress DrvGetProcAddress;
    PFN_DrvDescribePixelFormat DrvDescribePixelFormat;
    PFN_DrvSetPixelFormat DrvSetPixelFormat;
    PFN_DrvSwapBuffers DrvSwapBuffers;
};

// A rendering context: the HGLRC points at it.
struct RuntimeContext {
    RuntimeContext* next;
    DHGLRC driverContext;
    DWORD currentThread; // 0 while not current
    int pixelFormat;     // the format of the window it was made for; it binds only to such windows
};

// The runtime's data in one process.
struct RuntimeProcess {
    Driver driver;
    bool loaded;
    RuntimeContext* contexts;
};

void AttachProcess(RuntimeProcess&) {}

RuntimeProcess& Process() {
    return plat::win32::ProcessModuleData<RuntimeProcess, &AttachProcess>();
}

// One lock for the runtime's records of every process: creation, binding and deletion are rare.
std::recursive_mutex& RuntimeLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The calling thread's binding.
struct ThreadBinding {
    RuntimeContext* current = nullptr;
    HDC hdc = nullptr;
    plat::ProcessId process = 0;
    ~ThreadBinding();
};
thread_local ThreadBinding tBinding;
// The dispatch table the gl entries jump through (initial-exec: the runtime is linked, not
// loaded later, so the entries reach it without a call).
__attribute__((tls_model("initial-exec"))) thread_local const PROC* tDispatch = kNoOpTable;

void Log(const std::string& text) {
    plat::DebugOutput("OpenGL runtime: " + text);
}

std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return narrow;
}

// The callbacks the runtime offers the driver (DrvSetCallbackProcs); kept there, never called.
HGLRC CallbackCurrentContext() {
    return reinterpret_cast<HGLRC>(tBinding.current);
}
HDC CallbackCurrentDC() {
    return tBinding.hdc;
}
const PROC kCallbackProcs[] = {ToProc(&CallbackCurrentContext), ToProc(&CallbackCurrentDC)};

void SetProcTable(const GLCLTPROCTABLE*) {}

// The flush GDI runs before it swaps the buffers of a window (SwapBuffers): the calling thread's
// context, when it draws into that window, through its glFlush entry.
void FlushBeforeSwap(HDC hdc) {
    if (tBinding.current == nullptr) {
        return;
    }
    const HWND window = WindowFromDC(hdc);
    if (window != nullptr && window == WindowFromDC(tBinding.hdc)) {
        plat::ProcAs<void (*)()>(tDispatch[kGlFlush])();
    }
}

template <typename Fn> bool Bind(HMODULE module, const char* name, Fn* out) {
    *out = plat::ProcAs<Fn>(GetProcAddress(module, name));
    return *out != nullptr;
}

// Loads the OpenGL driver of the device context's display into the process.
bool LoadDriver(RuntimeProcess& process, HDC hdc) {
    const ULONG query = 0;
    OPENGL_INFO info{};
    if (ExtEscape(hdc, kOpenGLGetInfoEscape, sizeof query, reinterpret_cast<const char*>(&query),
                  sizeof info, reinterpret_cast<char*>(&info)) <= 0) {
        Log("the display has no OpenGL driver");
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    info.awch[kOpenGLInfoNameChars - 1] = 0;
    Log("the display driver names its OpenGL driver \"" + Narrow(info.awch) + "\"");

    HKEY key = nullptr;
    char file[kOpenGLInfoNameChars] = {};
    DWORD bytes = sizeof file - 1;
    DWORD type = 0;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOpenGLDriversKey, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExA(key, Narrow(info.awch).c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(file), &bytes);
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS || type != REG_SZ || file[0] == 0) {
        Log("no registered OpenGL driver of that name");
        SetLastError(ERROR_BAD_CONFIGURATION);
        return false;
    }
    Log("the registry names the file \"" + std::string(file) + "\"");

    Driver driver{};
    driver.module = LoadLibraryA(file);
    if (driver.module == nullptr) {
        Log("the file does not load");
        return false;
    }
    const bool bound =
        Bind(driver.module, "DllInitialize", &driver.DllInitialize) &&
        Bind(driver.module, "DrvValidateVersion", &driver.DrvValidateVersion) &&
        Bind(driver.module, "DrvCreateContext", &driver.DrvCreateContext) &&
        Bind(driver.module, "DrvDeleteContext", &driver.DrvDeleteContext) &&
        Bind(driver.module, "DrvSetContext", &driver.DrvSetContext) &&
        Bind(driver.module, "DrvReleaseContext", &driver.DrvReleaseContext) &&
        Bind(driver.module, "DrvShareLists", &driver.DrvShareLists) &&
        Bind(driver.module, "DrvSetCallbackProcs", &driver.DrvSetCallbackProcs) &&
        Bind(driver.module, "DrvGetProcAddress", &driver.DrvGetProcAddress) &&
        Bind(driver.module, "DrvDescribePixelFormat", &driver.DrvDescribePixelFormat) &&
        Bind(driver.module, "DrvSetPixelFormat", &driver.DrvSetPixelFormat) &&
        Bind(driver.module, "DrvSwapBuffers", &driver.DrvSwapBuffers);
    if (!bound) {
        Log("the driver lacks an export of the interface");
        FreeLibrary(driver.module);
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    Log("loaded, its twelve exports bound");
    if (!driver.DrvValidateVersion(kIcdInterfaceVersion)) {
        Log("the driver refuses interface version 1 and is unloaded");
        FreeLibrary(driver.module);
        SetLastError(ERROR_BAD_CONFIGURATION);
        return false;
    }
    Log("interface version 1 accepted");
    driver.DrvSetCallbackProcs(static_cast<int>(std::size(kCallbackProcs)),
                               const_cast<PROC*>(kCallbackProcs));
    plat::win32::SetSwapFlushProc(&FlushBeforeSwap);
    process.driver = driver;
    process.loaded = true;
    return true;
}

// The record of a handle of the calling process, or nullptr.
RuntimeContext* Find(RuntimeProcess& process, HGLRC hglrc) {
    for (RuntimeContext* c = process.contexts; c != nullptr; c = c->next) {
        if (reinterpret_cast<HGLRC>(c) == hglrc) {
            return c;
        }
    }
    return nullptr;
}

// Releases the calling thread's current context, if any, and installs the no-op table.
void ReleaseCurrent(RuntimeProcess& process) {
    RuntimeContext* current = tBinding.current;
    if (current == nullptr) {
        return;
    }
    process.driver.DrvReleaseContext(current->driverContext);
    current->currentThread = 0;
    tBinding.current = nullptr;
    tBinding.hdc = nullptr;
    tDispatch = kNoOpTable;
}

ThreadBinding::~ThreadBinding() {
    if (current == nullptr || !plat::ProcessExists(process)) {
        return;
    }
    plat::ProcessScope scope(process);
    std::lock_guard guard(RuntimeLock());
    RuntimeProcess& p = Process();
    if (p.loaded && Find(p, reinterpret_cast<HGLRC>(current)) == current) {
        ReleaseCurrent(p);
    }
}

} // namespace

// ---- the gl entries -----------------------------------------------------------------------------
#define KVX_GL_RUNTIME_ENTRY(Index, Name, Result, Params, Args)                                    \
    KVX_GL_EXPORT Result gl##Name Params {                                                         \
        return plat::ProcAs<Result(*) Params>(tDispatch[Index]) Args;                              \
    }
KVX_GL_CLIENT_LIST(KVX_GL_RUNTIME_ENTRY)
#undef KVX_GL_RUNTIME_ENTRY

// ---- the wgl calls ------------------------------------------------------------------------------
KVX_GL_EXPORT HGLRC wglCreateContext(HDC hdc) {
    if (WindowFromDC(hdc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard guard(RuntimeLock());
    RuntimeProcess& process = Process();
    if (!process.loaded && !LoadDriver(process, hdc)) {
        return nullptr;
    }
    const DHGLRC driverContext = process.driver.DrvCreateContext(hdc);
    if (driverContext == 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    auto* record = static_cast<RuntimeContext*>(
        VirtualAlloc(nullptr, sizeof(RuntimeContext), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (record == nullptr) {
        process.driver.DrvDeleteContext(driverContext);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *record = RuntimeContext{process.contexts, driverContext, 0, GetPixelFormat(hdc)};
    process.contexts = record;
    return reinterpret_cast<HGLRC>(record);
}

KVX_GL_EXPORT BOOL wglDeleteContext(HGLRC hglrc) {
    std::lock_guard guard(RuntimeLock());
    RuntimeProcess& process = Process();
    RuntimeContext* record = process.loaded ? Find(process, hglrc) : nullptr;
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (record->currentThread != 0 && record->currentThread != GetCurrentThreadId()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    if (record == tBinding.current) {
        ReleaseCurrent(process);
    }
    const BOOL deleted = process.driver.DrvDeleteContext(record->driverContext);
    for (RuntimeContext** link = &process.contexts; *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    VirtualFree(record, 0, MEM_RELEASE);
    return deleted;
}

KVX_GL_EXPORT BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    std::lock_guard guard(RuntimeLock());
    RuntimeProcess& process = Process();
    if (hglrc == nullptr) {
        if (process.loaded) {
            ReleaseCurrent(process);
        }
        return TRUE;
    }
    RuntimeContext* record = process.loaded ? Find(process, hglrc) : nullptr;
    if (record == nullptr || WindowFromDC(hdc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (record->currentThread != 0 && record->currentThread != GetCurrentThreadId()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // A context draws only into windows of the pixel format it was made for: its buffers (depth,
    // stencil, back, accumulation) are that format's.
    if (GetPixelFormat(hdc) != record->pixelFormat) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    ReleaseCurrent(process);
    const GLCLTPROCTABLE* table =
        process.driver.DrvSetContext(hdc, record->driverContext, &SetProcTable);
    if (table == nullptr) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (table->cEntries != GL_CLIENT_ENTRY_COUNT) {
        // A table of another size would send entries to the wrong procedures.
        process.driver.DrvReleaseContext(record->driverContext);
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    record->currentThread = GetCurrentThreadId();
    tBinding.current = record;
    tBinding.hdc = hdc;
    tBinding.process = plat::CurrentProcess();
    tDispatch = table->glDispatchTable;
    return TRUE;
}

KVX_GL_EXPORT HGLRC wglGetCurrentContext() {
    return reinterpret_cast<HGLRC>(tBinding.current);
}

KVX_GL_EXPORT HDC wglGetCurrentDC() {
    return tBinding.hdc;
}

KVX_GL_EXPORT BOOL wglShareLists(HGLRC source, HGLRC target) {
    std::lock_guard guard(RuntimeLock());
    RuntimeProcess& process = Process();
    RuntimeContext* from = process.loaded ? Find(process, source) : nullptr;
    RuntimeContext* to = process.loaded ? Find(process, target) : nullptr;
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return process.driver.DrvShareLists(from->driverContext, to->driverContext);
}

KVX_GL_EXPORT PROC wglGetProcAddress(LPCSTR name) {
    if (tBinding.current == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard guard(RuntimeLock());
    return Process().driver.DrvGetProcAddress(name);
}

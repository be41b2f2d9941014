// The user-mode module loader (libloader.h): the registered in-process images, and per simulated
// process the modules it has loaded with their reference counts, in loading order.
//
// Each registered image gets a base address of its own (its HMODULE), the same in every process,
// as a DLL loads at its preferred base when nothing is in the way. A shared object of the build
// becomes an image too the first time a process loads it: its HMODULE is its dlopen handle, its
// entry point the one its static initialiser recorded, its exports looked up with dlsym.
#include "platform/loader/libloader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "../kernel/system_internal.h"
#include "../wm/windows.h"

namespace {

using namespace plat;
using internal::FoldName;

constexpr ULONG_PTR kFirstImageBase = 0x10000000;
constexpr ULONG_PTR kImageBaseStep = 0x00100000;

struct RegisteredImage {
    std::u16string fileName; // as registered
    ULONG_PTR base;
    std::shared_ptr<const ModuleImage> image;
};

// A shared object of the build opened as a module: its dlopen handle (never closed), its path,
// and the file names of the modules it imports.
struct HostObject {
    void* dl;
    std::string path;
    std::vector<std::string> imports;
};

struct LoadedModule {
    std::u16string folded;
    std::u16string fileName; // as registered
    ULONG_PTR base;
    std::shared_ptr<const ModuleImage> image; // kept while loaded, also when unregistered
    ULONG references;
};

struct LoaderState {
    // Recursive: a shared object's static initialiser records its entry point while it is being
    // opened under the lock.
    std::recursive_mutex lock;
    std::map<std::u16string, RegisteredImage> images; // by folded file name
    std::map<std::u16string, ULONG_PTR> bases;        // kept across re-registration
    ULONG_PTR nextBase = kFirstImageBase;
    std::map<ProcessId, std::vector<LoadedModule>> processes;
    std::map<ULONG_PTR, HostObject> hosts;        // by base
    std::map<std::string, DllEntryPoint> entries; // by host path
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

std::u16string Widen(std::string_view text) {
    std::u16string wide;
    for (char c : text) {
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

std::string Narrow(std::u16string_view text) {
    std::string narrow;
    for (char16_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

// The folded file name a load request names: a bare file name, or a path in the system
// directory. Empty when the request names another place.
std::u16string RequestedImage(LPCSTR name) {
    if (name == nullptr) {
        return u"";
    }
    const std::string_view text(name);
    const std::size_t slash = text.find_last_of('\\');
    if (slash == std::string_view::npos) {
        return FoldName(Widen(text));
    }
    if (FoldName(Widen(text.substr(0, slash))) != FoldName(Widen(kSystemDirectory))) {
        return u"";
    }
    return FoldName(Widen(text.substr(slash + 1)));
}

HMODULE ToHandle(ULONG_PTR base) {
    return reinterpret_cast<HMODULE>(base);
}

// The module of the current process at `handle`, or nullptr (caller holds the lock).
LoadedModule* FindLoaded(LoaderState& s, HMODULE handle) {
    auto process = s.processes.find(CurrentProcess());
    if (process == s.processes.end()) {
        return nullptr;
    }
    for (LoadedModule& m : process->second) {
        if (ToHandle(m.base) == handle) {
            return &m;
        }
    }
    return nullptr;
}

void RemoveLoaded(LoaderState& s, ProcessId pid, ULONG_PTR base) {
    auto process = s.processes.find(pid);
    if (process == s.processes.end()) {
        return;
    }
    std::erase_if(process->second, [&](const LoadedModule& m) { return m.base == base; });
    if (process->second.empty()) {
        s.processes.erase(process);
    }
}

BOOL CallEntry(const ModuleImage& image, ULONG_PTR base, DWORD reason, LPVOID reserved) {
    const BOOL answer =
        image.entry != nullptr ? image.entry(ToHandle(base), reason, reserved) : TRUE;
    if (reason == DLL_PROCESS_DETACH) {
        // The module's window hooks in this process go with it.
        wm::RemoveModuleHooks(CurrentProcess(), ToHandle(base));
    }
    return answer;
}

// Frees the first `count` imports of a module, last first.
void FreeImports(const std::vector<std::string>& imports, size_t count) {
    while (count-- > 0) {
        const std::u16string folded = FoldName(Widen(imports[count]));
        HMODULE handle = nullptr;
        {
            LoaderState& s = State();
            std::lock_guard guard(s.lock);
            auto found = s.images.find(folded);
            handle = found != s.images.end() ? ToHandle(found->second.base) : nullptr;
        }
        if (handle != nullptr) {
            FreeLibrary(handle);
        }
    }
}

// Detaches every module a process still holds, last loaded first.
void DetachAll(ProcessId pid, LPVOID reserved) {
    std::vector<LoadedModule> modules;
    {
        LoaderState& s = State();
        std::lock_guard guard(s.lock);
        auto process = s.processes.find(pid);
        if (process == s.processes.end()) {
            return;
        }
        modules = std::move(process->second);
        s.processes.erase(process);
    }
    ProcessScope scope(pid);
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        CallEntry(*it->image, it->base, DLL_PROCESS_DETACH, reserved);
    }
}

// ---- shared objects of the build --------------------------------------------------------------
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The application's folder, then the platform library's.
std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        dirs.push_back(DirectoryOf(exe));
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SearchDirectories), &info) != 0 &&
        info.dli_fname != nullptr && DirectoryOf(info.dli_fname) != dirs.back()) {
        dirs.push_back(DirectoryOf(info.dli_fname));
    }
    return dirs;
}

const ElfW(Dyn) * DynamicOf(void* dl) {
    link_map* map = nullptr;
    return dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr ? map->l_ld : nullptr;
}

// The DT_NEEDED names of a loaded object.
std::vector<std::string> NeededOf(void* dl) {
    std::vector<std::string> names;
    const ElfW(Dyn)* dynamic = DynamicOf(dl);
    const char* strtab = nullptr;
    for (const ElfW(Dyn)* d = dynamic; d != nullptr && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) {
            strtab = reinterpret_cast<const char*>(d->d_un.d_ptr);
        }
    }
    for (const ElfW(Dyn)* d = dynamic; strtab != nullptr && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) {
            names.emplace_back(strtab + d->d_un.d_val);
        }
    }
    return names;
}

// The image of the shared object "libstem.so" for a bare "stem.dll", made at its first load
// (caller holds the lock); nullptr when there is none.
RegisteredImage* HostImage(LoaderState& s, const std::u16string& folded, const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return nullptr;
    }
    std::string stem = name;
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos || FoldName(Widen(stem.substr(dot))) != u".DLL") {
        return nullptr;
    }
    stem.resize(dot);
    void* dl = nullptr;
    for (const std::string& dir : SearchDirectories()) {
        const std::string path = dir + "/lib" + stem + ".so";
        if (access(path.c_str(), R_OK) == 0 && (dl = dlopen(path.c_str(), RTLD_NOW)) != nullptr) {
            break;
        }
    }
    if (dl == nullptr) {
        return nullptr;
    }
    const auto base = reinterpret_cast<ULONG_PTR>(dl);
    HostObject host{dl, {}, {}};
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        host.path = map->l_name;
    }
    ModuleImage image;
    auto entry = s.entries.find(host.path);
    image.entry = entry != s.entries.end() ? entry->second : nullptr;
    // The imports that are modules: libraries whose entry points are known.
    for (const std::string& needed : NeededOf(dl)) {
        for (const auto& [path, e] : s.entries) {
            if (BaseName(path) == needed && needed.rfind("lib", 0) == 0 && needed.size() > 6 &&
                needed.substr(needed.size() - 3) == ".so") {
                host.imports.push_back(needed.substr(3, needed.size() - 6) + ".dll");
            }
        }
    }
    s.hosts[base] = std::move(host);
    auto& registered = s.images[folded];
    registered = RegisteredImage{Widen(stem + ".dll"), base,
                                 std::make_shared<const ModuleImage>(std::move(image))};
    return &registered;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    LoaderState& s = State();
    std::shared_ptr<const ModuleImage> image;
    ULONG_PTR base = 0;
    std::vector<std::string> imports;
    std::u16string fileName;
    {
        std::lock_guard guard(s.lock);
        const std::u16string folded = RequestedImage(lpLibFileName);
        auto found = s.images.find(folded);
        RegisteredImage* registered = found != s.images.end() ? &found->second : nullptr;
        if (registered == nullptr && !folded.empty()) {
            registered = HostImage(s, folded, lpLibFileName);
        }
        if (folded.empty() || registered == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        base = registered->base;
        std::vector<LoadedModule>& modules = s.processes[CurrentProcess()];
        for (LoadedModule& m : modules) {
            if (m.base == base) {
                ++m.references;
                SetLastError(ERROR_SUCCESS);
                return ToHandle(base);
            }
        }
        image = registered->image;
        imports = s.hosts.count(base) != 0 ? s.hosts[base].imports : std::vector<std::string>{};
        fileName = registered->fileName;
    }
    // The modules it imports first, each attached before it; then the module itself.
    size_t loaded = 0;
    for (; loaded < imports.size(); ++loaded) {
        if (LoadLibraryA(imports[loaded].c_str()) == nullptr) {
            break;
        }
    }
    {
        std::lock_guard guard(s.lock);
        if (loaded == imports.size()) {
            s.processes[CurrentProcess()].push_back({FoldName(fileName), fileName, base, image, 1});
        }
    }
    if (loaded != imports.size()) {
        FreeImports(imports, loaded);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    // The entry point runs without the loader's lock (there is no loader lock).
    if (!CallEntry(*image, base, DLL_PROCESS_ATTACH, nullptr)) {
        CallEntry(*image, base, DLL_PROCESS_DETACH, nullptr);
        {
            std::lock_guard guard(s.lock);
            RemoveLoaded(s, CurrentProcess(), base);
        }
        FreeImports(imports, imports.size());
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return ToHandle(base);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    LoaderState& s = State();
    std::shared_ptr<const ModuleImage> image;
    ULONG_PTR base = 0;
    std::vector<std::string> imports;
    {
        std::lock_guard guard(s.lock);
        LoadedModule* module = FindLoaded(s, hLibModule);
        if (module == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--module->references != 0) {
            return TRUE;
        }
        image = module->image;
        base = module->base;
        RemoveLoaded(s, CurrentProcess(), base);
        imports = s.hosts.count(base) != 0 ? s.hosts[base].imports : std::vector<std::string>{};
    }
    CallEntry(*image, base, DLL_PROCESS_DETACH, nullptr);
    FreeImports(imports, imports.size());
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    const LoadedModule* module = FindLoaded(s, hModule);
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto value = reinterpret_cast<ULONG_PTR>(lpProcName);
    if (auto host = s.hosts.find(module->base); host != s.hosts.end()) {
        // dlsym also searches the object's dependencies: an export is the object's own symbol.
        void* symbol = value >= 0x10000 ? dlsym(host->second.dl, lpProcName) : nullptr;
        Dl_info info{};
        if (symbol != nullptr && dladdr(symbol, &info) != 0 && info.dli_fname != nullptr &&
            host->second.path == info.dli_fname) {
            return reinterpret_cast<FARPROC>(symbol);
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    for (const auto& [name, e] : module->image->exports) {
        const bool match = value < 0x10000 ? e.ordinal != 0 && e.ordinal == value
                                           : lpProcName != nullptr && name == lpProcName;
        if (match) {
            return reinterpret_cast<FARPROC>(e.address);
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    {
        LoaderState& s = State();
        std::lock_guard guard(s.lock);
        const LoadedModule* module = FindLoaded(s, hModule);
        if (module == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = std::string(kSystemDirectory) + "\\" + Narrow(module->fileName);
    }
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const DWORD copied = static_cast<DWORD>(std::min<std::size_t>(path.size(), nSize - 1));
    std::memcpy(lpFilename, path.data(), copied);
    lpFilename[copied] = '\0';
    SetLastError(copied < path.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
    return copied;
}

namespace plat {

bool RegisterDllEntry(DllEntryPoint entry) {
    Dl_info info{};
    if (entry == nullptr || dladdr(reinterpret_cast<void*>(entry), &info) == 0 ||
        info.dli_fname == nullptr) {
        return false;
    }
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    s.entries[info.dli_fname] = entry;
    return true;
}

void RegisterModuleImage(std::u16string_view fileName, ModuleImage image) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    const std::u16string folded = FoldName(fileName);
    auto [base, fresh] = s.bases.try_emplace(folded, s.nextBase);
    if (fresh) {
        s.nextBase += kImageBaseStep;
    }
    s.images[folded] = RegisteredImage{std::u16string(fileName), base->second,
                                       std::make_shared<const ModuleImage>(std::move(image))};
}

void UnregisterModuleImage(std::u16string_view fileName) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    s.images.erase(FoldName(fileName));
}

ULONG ModuleReferences(std::u16string_view fileName) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    auto process = s.processes.find(CurrentProcess());
    if (process == s.processes.end()) {
        return 0;
    }
    const std::u16string folded = FoldName(fileName);
    for (const LoadedModule& m : process->second) {
        if (m.folded == folded) {
            return m.references;
        }
    }
    return 0;
}

namespace internal {

void LoaderProcessExit(ProcessId pid) {
    ComProcessExit(pid);
    DetachAll(pid, reinterpret_cast<LPVOID>(1));
}

void ResetLoader() {
    std::vector<ProcessId> pids;
    {
        LoaderState& s = State();
        std::lock_guard guard(s.lock);
        for (const auto& [pid, modules] : s.processes) {
            pids.push_back(pid);
        }
    }
    for (ProcessId pid : pids) {
        LoaderProcessExit(pid);
    }
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    s.images.clear();
    s.hosts.clear(); // the objects stay open; the next load makes their images again
}

} // namespace internal
} // namespace plat

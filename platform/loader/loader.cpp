// The user-mode module loader (libloader.h): the registered in-process images, and per simulated
// process the modules it has loaded with their reference counts, in loading order.
//
// Each registered image gets a base address of its own (its HMODULE), the same in every process,
// as a DLL loads at its preferred base when nothing is in the way.
#include "platform/loader/libloader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "../kernel/system_internal.h"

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

struct LoadedModule {
    std::u16string folded;
    std::u16string fileName; // as registered
    ULONG_PTR base;
    std::shared_ptr<const ModuleImage> image; // kept while loaded, also when unregistered
    ULONG references;
};

struct LoaderState {
    std::mutex lock;
    std::map<std::u16string, RegisteredImage> images; // by folded file name
    std::map<std::u16string, ULONG_PTR> bases;        // kept across re-registration
    ULONG_PTR nextBase = kFirstImageBase;
    std::map<ProcessId, std::vector<LoadedModule>> processes;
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
    return image.entry != nullptr ? image.entry(ToHandle(base), reason, reserved) : TRUE;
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

} // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    LoaderState& s = State();
    std::shared_ptr<const ModuleImage> image;
    ULONG_PTR base = 0;
    {
        std::lock_guard guard(s.lock);
        const std::u16string folded = RequestedImage(lpLibFileName);
        auto found = s.images.find(folded);
        if (folded.empty() || found == s.images.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        base = found->second.base;
        std::vector<LoadedModule>& modules = s.processes[CurrentProcess()];
        for (LoadedModule& m : modules) {
            if (m.base == base) {
                ++m.references;
                SetLastError(ERROR_SUCCESS);
                return ToHandle(base);
            }
        }
        image = found->second.image;
        modules.push_back({folded, found->second.fileName, base, image, 1});
    }
    // The entry point runs without the loader's lock (there is no loader lock).
    if (!CallEntry(*image, base, DLL_PROCESS_ATTACH, nullptr)) {
        CallEntry(*image, base, DLL_PROCESS_DETACH, nullptr);
        std::lock_guard guard(s.lock);
        RemoveLoaded(s, CurrentProcess(), base);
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
    }
    CallEntry(*image, base, DLL_PROCESS_DETACH, nullptr);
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
}

} // namespace internal
} // namespace plat

// The COM stand-in (objbase.h): per process the initialisation count and the in-process servers
// COM has loaded, and the road from a class identifier through HKEY_CLASSES_ROOT to the
// server's class factory.
#include "platform/com/objbase.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../kernel/system_internal.h"
#include "platform/loader/libloader.h"
#include "platform/win32/winreg.h"

namespace {

using namespace plat;

// Keeps COM's bookkeeping per process and creates objects from in-process servers.
// CoCreateInstance turns a class identifier into a DLL path through the registry, loads the DLL,
// asks its DllGetClassObject for a class factory and has the factory make the object. Each
// process's entry holds its initialisation count and one loader reference per distinct server. The
// last balancing CoUninitialize gives those references back. One mutex guards the table and is not
// held while modules are loaded, called or freed.
struct Apartment {
    ULONG initCount = 0;
    std::vector<HMODULE> servers; // one reference each, in loading order
};

struct ComState {
    std::mutex lock;
    std::map<ProcessId, Apartment> apartments;
};

ComState& State() {
    static ComState state;
    return state;
}

bool Initialised() {
    ComState& s = State();
    std::lock_guard guard(s.lock);
    // Looks up with find, since operator[] would create an entry for a process that never
    // initialised COM.
    auto found = s.apartments.find(CurrentProcess());
    return found != s.apartments.end() && found->second.initCount > 0;
}

// The default value of the class's InprocServer32 key, or empty.
std::string InprocServerPath(REFCLSID clsid) {
    const std::string key = "CLSID\\" + com::GuidText(clsid) + "\\InprocServer32";
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return "";
    }
    char path[260] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof path;
    const LSTATUS status =
        RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &bytes);
    RegCloseKey(handle);
    // A value longer than the buffer fails the query, so it ends up like a missing key: an empty
    // path, which the caller reports as an unregistered class.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) {
        return "";
    }
    // Registry strings can be stored without a terminator, so the last byte is forced to zero.
    path[sizeof path - 1] = '\0';
    return path;
}

// Keeps one reference of the module for the apartment; a second reference of a module already
// kept is given back.
void KeepServer(HMODULE module) {
    bool kept = false;
    {
        ComState& s = State();
        std::lock_guard guard(s.lock);
        std::vector<HMODULE>& servers = s.apartments[CurrentProcess()].servers;
        kept = std::find(servers.begin(), servers.end(), module) != servers.end();
        if (!kept) {
            servers.push_back(module);
        }
    }
    // Freed after the lock is released, because FreeLibrary can run module code and std::mutex is
    // not recursive.
    if (kept) {
        FreeLibrary(module);
    }
}

} // namespace

HRESULT CoInitialize(LPVOID pvReserved) {
    if (pvReserved != nullptr) {
        return E_INVALIDARG;
    }
    ComState& s = State();
    std::lock_guard guard(s.lock);
    // The first call gives S_OK and later ones S_FALSE, yet both raise the count, so each needs
    // its own CoUninitialize.
    return s.apartments[CurrentProcess()].initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    std::vector<HMODULE> servers;
    {
        ComState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.apartments.find(CurrentProcess());
        if (found == s.apartments.end() || found->second.initCount == 0) {
            return;
        }
        if (--found->second.initCount != 0) {
            return;
        }
        // The list is moved out before the erase destroys the entry, so the modules can be freed
        // without the lock.
        servers = std::move(found->second.servers);
        s.apartments.erase(found);
    }
    // Unloads in reverse loading order.
    for (auto it = servers.rbegin(); it != servers.rend(); ++it) {
        FreeLibrary(*it);
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!Initialised()) {
        return CO_E_NOTINITIALIZED;
    }
    // Other context bits may be set too; only the in-process one has to be present.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    const std::string path = InprocServerPath(rclsid);
    if (path.empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const auto getClassObject =
        ProcAs<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        // The module is not in the apartment's list yet, so this path must return the reference
        // itself.
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    // Recorded before any server code runs; if the factory or the creation then fails, the server
    // stays loaded until COM is uninitialised.
    KeepServer(module);
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
    if (FAILED(hr) || factory == nullptr) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // Released whether or not creation succeeded, as the factory is needed for this one call only.
    factory->Release();
    if (FAILED(hr)) {
        *ppv = nullptr;
    }
    return hr;
}

namespace plat {
namespace com {

std::string GuidText(REFGUID g) {
    // The text takes 38 characters, 32 digits, four hyphens and two braces, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned{g.Data1}, unsigned{g.Data2}, unsigned{g.Data3}, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

ULONG LoadedServers() {
    ComState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.apartments.find(CurrentProcess());
    // Counts distinct modules: two classes served by one DLL count once.
    return found == s.apartments.end() ? 0 : static_cast<ULONG>(found->second.servers.size());
}

} // namespace com

namespace internal {

// A process that ends leaves COM without uninitialising: its servers' references go with the
// loader's rundown of the process, which follows.
void ComProcessExit(ProcessId pid) {
    ComState& s = State();
    std::lock_guard guard(s.lock);
    s.apartments.erase(pid);
}

void ResetCom() {
    ComState& s = State();
    std::lock_guard guard(s.lock);
    // Forgets the entries of every process without calling FreeLibrary on their modules.
    s.apartments.clear();
}

} // namespace internal
} // namespace plat

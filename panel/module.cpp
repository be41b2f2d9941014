// The module kvxpanel (module.h): its per-process data, DllMain with the presence handshake, the
// COM exports, the resource helpers, the context help and its image for the platform's loader.
#include "module.h"

#include <cstdio>
#include <cstring>

#include "boardinfo.h"
#include "kvx/escapes.h"
#include "kvx/win9x_drivers.h"
#include "platform/kernel/system.h"
#include "platform/ui/resources.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process_data.h"
#include "platform/win32/version.h"
#include "registry.h"
#include "resource_ids.h"
#include "resources.h"
#include "settingspage.h"
#include "shellext.h"
#include "tvpage.h"

namespace kvxpanel {

namespace {

// Keeps one ModuleData per process and runs the module's life around it. RegisterImage gives the
// loader ModuleEntry, which drops old data before an attach, calls DllMain, and drops the data
// again after a detach or a refused attach. DllMain first settles the platform branch, since the
// driver handshake and the registry path depend on it, and lets the handshake decide whether the
// load succeeds. The resource helpers, context help and COM exports then read the same data
// through Module().
plat::win32::PerProcessData<ModuleData>& Processes() {
    static plat::win32::PerProcessData<ModuleData> data;
    return data;
}

// The presence tag the display driver's handshake compares with its own.
constexpr std::uint32_t kPresenceTag = kvx::kDiagSignature;

// The entry point: the process's data made afresh at its attach, DllMain, and the data dropped
// after the detach or a refused attach.
BOOL STDAPICALLTYPE ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // A fresh data segment at every load.
        Processes().Forget();
    }
    const BOOL result = DllMain(instance, reason, reserved);
    // Comes after DllMain because DllMain still works on Module(). Forgetting the data destroys
    // ModuleData and with it the board-info objects, the page states and the presence tag's
    // memory.
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result)) {
        Processes().Forget();
    }
    return result;
}

// The WORD form of escape 129 on Windows 9x: the driver's signed answer, or false when it did
// not carry the presence tag back.
bool QueryWin9xDriver(HDC hdc, std::uint16_t function, std::int16_t* answer) {
    kvx::Win9xDisplayQueryArgs in{};
    in.wEscape = kvx::kWin9xQueryEscape;
    in.wFunction = function;
    in.dwSignature = kPresenceTag;
    kvx::Win9xDisplayQueryArgs out{};
    out.wEscape = kvx::kWin9xQueryEscape;
    out.wFunction = function;
    // Fills the reply's tag with the three letters and their terminator, exactly 4 bytes, so a
    // driver that leaves the reply untouched cannot pass the comparison below.
    std::memcpy(&out.dwSignature, "BAD", 4);
    ExtEscape(hdc, kvx::kEscDiagnostics, sizeof in, reinterpret_cast<const char*>(&in), sizeof out,
              reinterpret_cast<char*>(&out));
    // The returned tag alone decides; on a mismatch *answer keeps the caller's value.
    if (out.dwSignature != kPresenceTag) {
        return false;
    }
    *answer = out.sResult;
    return true;
}

} // namespace

// Constructor and destructor are defined here because module.h only forward-declares the types its
// unique_ptr members own, and destroying those members needs the complete types.
ModuleData::ModuleData() = default;
ModuleData::~ModuleData() {
    // The tag comes from VirtualAlloc, so no member frees it by itself. MEM_RELEASE demands a size
    // of 0 and gives back the whole allocation.
    if (presenceTag != nullptr) {
        VirtualFree(presenceTag, 0, MEM_RELEASE);
    }
}

ModuleData& Module() {
    return Processes().Get();
}

void Trace(const char* text) {
    OutputDebugStringA(text);
}

// Follows the flag DllMain sets; before that the default of nt selects the NT key.
const char* BaseKeyPath() {
    return Module().nt ? kBaseKeyNt : kBaseKey9x;
}

int LoadResourceString(UINT id, char* buffer, int size) {
    return LoadStringA(Module().instance, id, buffer, size);
}

// The caller owns the bitmap and has to delete it with DeleteObject.
HBITMAP LoadResourceBitmap(int id) {
    return LoadBitmapA(Module().instance, MAKEINTRESOURCEA(static_cast<WORD>(id)));
}

// The vector stores pointers to the objects, so an address handed out stays valid when the vector
// grows. Callers must not delete it.
CDisplayBoardInfo* NewBoardInfo() {
    ModuleData& m = Module();
    m.boardInfos.push_back(std::make_unique<CDisplayBoardInfo>());
    return m.boardInfos.back().get();
}

bool HandleContextHelp(const char* helpFile, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_HELP && message != WM_CONTEXTMENU) {
        return false;
    }
    // A missing help file still counts as handled: the message is swallowed and no help window
    // opens. The null test comes first because pages without board info pass no path.
    if (helpFile == nullptr || GetFileAttributesA(helpFile) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const auto map = reinterpret_cast<ULONG_PTR>(HelpContextMap());
    if (message == WM_HELP) {
        // WM_HELP carries the control in the HELPINFO behind lParam, while WM_CONTEXTMENU carries
        // the window in wParam.
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        WinHelpA(static_cast<HWND>(info->hItemHandle), helpFile, HELP_WM_HELP, map);
    } else {
        WinHelpA(reinterpret_cast<HWND>(wParam), helpFile, HELP_CONTEXTMENU, map);
    }
    return true;
}

int IdentifyDisplayDriver() {
    ModuleData& m = Module();
    HWND top = GetTopWindow(nullptr);
    HDC hdc = GetDC(top);
    int result = 0;
    if (m.nt) {
        // Allocated once and kept, because DllMain repeats the handshake on every call, whatever
        // the reason.
        if (m.presenceTag == nullptr) {
            m.presenceTag = static_cast<std::uint32_t*>(
                VirtualAlloc(nullptr, sizeof *m.presenceTag, MEM_COMMIT, PAGE_READWRITE));
            if (m.presenceTag != nullptr) {
                *m.presenceTag = kPresenceTag;
            }
        }
        kvx::DiagnosticsEscapeArgs in{};
        in.ulMagic = kvx::kDiagMagic;
        in.ulSubCode = kvx::kDiagIdentify;
        // On NT the driver is sent the tag's address, not its value; sending back the value shows
        // that it read this process's memory.
        in.ulArgument = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(m.presenceTag));
        kvx::DiagnosticsEscapeArgs out{};
        ExtEscape(hdc, kvx::kEscDiagnostics, sizeof in, reinterpret_cast<const char*>(&in),
                  sizeof out, reinterpret_cast<char*>(&out));
        // Without the allocation the address sent was 0, so the reply is not considered.
        result = m.presenceTag != nullptr && out.ulArgument == kPresenceTag ? 1 : 0;
    } else {
        std::int16_t memory = 0;
        // The memory query is the handshake on Windows 9x; the version only adds to the text.
        // Answers of 4 and 3 give "Version 3 memory: 4", and a failed version query leaves
        // "memory: 4".
        if (QueryWin9xDriver(hdc, kvx::kWin9xQueryMemory, &memory)) {
            char memoryText[100];
            std::snprintf(memoryText, sizeof memoryText, "memory: %d", memory);
            std::int16_t version = 0;
            if (QueryWin9xDriver(hdc, kvx::kWin9xQueryBiosVersion, &version)) {
                std::snprintf(m.driverIdentText, sizeof m.driverIdentText, "Version %d %s", version,
                              memoryText);
            } else {
                std::snprintf(m.driverIdentText, sizeof m.driverIdentText, "%s", memoryText);
            }
            result = 1;
        }
    }
    // Uses the same window the context was taken from, as ReleaseDC requires.
    ReleaseDC(top, hdc);
    return result;
}

// ---- exports ----------------------------------------------------------------------------------

BOOL STDAPICALLTYPE DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    ModuleData& m = Module();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    // Has to precede IdentifyDisplayDriver, which chooses the form of its escape by this flag.
    m.nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;

    DisplayClassKey classKey = FindDisplayClassKey();
    if (classKey.key != nullptr) {
        char description[100] = {};
        // When the value cannot be read, ReadRegText writes "NO" and the error number instead,
        // which does not contain "AGP", so agp becomes false.
        ReadRegText(classKey.key, description, sizeof description, "DriverDesc", nullptr);
        m.agp = std::strstr(description, "AGP") != nullptr;
        FlushAndCloseKey(classKey.key);
    }
    // Refusing the attach makes the load fail, so the panel does not appear without its driver.
    // Nothing below has run by then, and ModuleEntry drops the data.
    if (IdentifyDisplayDriver() == 0) {
        return FALSE;
    }
    if (reason == DLL_PROCESS_ATTACH) {
        Trace("In DLLMain, DLL_PROCESS_ATTACH\r\n");
        // Must be stored before the string is loaded, since LoadResourceString looks in this
        // instance.
        m.instance = instance;
        LoadResourceString(IDS_DEFAULT_SCHEME, m.defaultSchemeName, sizeof m.defaultSchemeName);
    } else if (reason == DLL_PROCESS_DETACH) {
        Trace("In DLLMain, DLL_PROCESS_DETACH\r\n");
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    Trace("In DLLCanUnloadNow\r\n");
    // The count covers factories, extension objects and the property-sheet pages that hold a
    // reference, so code in use is not unloaded.
    return Module().objects != 0 ? S_FALSE : S_OK;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    Trace("In DllGetClassObject\r\n");
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (rclsid != CLSID_DisplayPanelExt) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new (std::nothrow) CShellExtClassFactory;
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    // A factory nobody takes is gone again with the failed QueryInterface's count of 0.
    factory->AddRef();
    // On success the caller's reference is the only one left after the Release below.
    const HRESULT result = factory->QueryInterface(riid, ppv);
    factory->Release();
    return result;
}

void RegisterImage() {
    auto address = [](auto function) { return reinterpret_cast<void*>(function); };
    plat::ModuleImage image;
    // The loader gets ModuleEntry rather than DllMain, so the per-process data is renewed and
    // dropped around each DllMain call. The number beside each export is its ordinal.
    image.entry = &ModuleEntry;
    image.exports = {
        {"DllCanUnloadNow", {2, address(&DllCanUnloadNow)}},
        {"DllGetClassObject", {3, address(&DllGetClassObject)}},
    };
    plat::RegisterModuleImage(kModuleFileName, std::move(image));
    plat::ui::RegisterModuleResources(kModuleFileName, &PanelResources());
}

} // namespace kvxpanel

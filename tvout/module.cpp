// The module kvxtvout (module.h): its per-process data, the entry point that builds and destroys
// it around DllMain, the COM exports, the registration, and the Windows 9x export
// SetVideoParameters.
//
// Choices beyond the system's own description:
// - DllRegisterServer answers SELFREG_E_CLASS at the first key or value it cannot write, instead
//   of S_OK whatever happened.
// - SetVideoParameters keeps the flicker filter it derives within 0-8 (a flicker value above
//   1000 gives 0, not a negative number that would wrap to 0xFFFF), and the brightness within
//   0-7 through SetColorControls.
// - Only the objects the class factory made count in the module's object count, so the static
//   object that serves SetVideoParameters takes nothing away from it when the module unloads.
#include "module.h"

#include <cstring>

#include "kvx/tvencoder.h"
#include "platform/kernel/system.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process_data.h"
#include "platform/win32/version.h"
#include "platform/win32/winreg.h"
#include "tvobject.h"

namespace kvxtvout {

namespace {

plat::win32::PerProcessData<ModuleData>& Processes() {
    static plat::win32::PerProcessData<ModuleData> data;
    return data;
}

constexpr char kDescription[] = "TV Output Driver for Orvane Graphics Accelerators";
constexpr char kClassIdText[] = "{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}";
constexpr char kClassKey[] = "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}";

// Creates a key under HKEY_CLASSES_ROOT and sets its default value when one is given; false
// when either write fails.
bool RegisterKey(const char* key, const char* value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool written = true;
    if (value != nullptr) {
        written = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
    }
    RegCloseKey(handle);
    return written;
}

// Whether the bus driver's service is absent, asked with the rights a query needs (every user
// has them): a service that exists, running or not, is not installed again.
bool I2CServiceMissing() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) {
        return false;
    }
    SC_HANDLE service = OpenServiceA(manager, "kvxi2c", SERVICE_QUERY_STATUS);
    const DWORD error = service == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return error == ERROR_SERVICE_DOES_NOT_EXIST;
}

// Whether the calling process may install a service: the installation needs the manager with
// all access, which a standard user's process is not given. Without it nothing is tried, and no
// box complains of what the user cannot change.
bool MayInstallServices() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        return false;
    }
    CloseServiceHandle(manager);
    return true;
}

// The entry point: the process's data and the static objects before DllMain at the attach, and
// after it at the detach (as a DLL's runtime builds and destroys its static objects).
BOOL STDAPICALLTYPE ModuleEntry(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ModuleData& m = Module();
        m.factory = std::make_unique<CTVOutClassFactory>();
        m.videoParameters = std::make_unique<CTVOut>();
    }
    const BOOL result = DllMain(module, reason, reserved);
    if (reason == DLL_PROCESS_DETACH) {
        Processes().Forget();
    }
    return result;
}

} // namespace

ModuleData::ModuleData() = default;
ModuleData::~ModuleData() = default;

ModuleData& Module() {
    return Processes().Get();
}

// ---- DllMain -----------------------------------------------------------------------------------

BOOL STDAPICALLTYPE DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    ModuleData& m = Module();
    if (reason == DLL_PROCESS_ATTACH) {
        if (m.attachCount == 0 && QueryPlatformId() == VER_PLATFORM_WIN32_NT &&
            I2CServiceMissing() && MayInstallServices() && !I2C_InstallDriver()) {
            MessageBoxA(nullptr, "i2c driver not intalled", "Error", MB_OK | MB_ICONWARNING);
        }
        ++m.attachCount;
        m.module = module;
    } else if (reason == DLL_PROCESS_DETACH) {
        --m.attachCount;
    }
    return TRUE;
}

// ---- COM exports -------------------------------------------------------------------------------

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    ModuleData& m = Module();
    if (!(rclsid == kvx::CLSID_TVOut) || !m.factory) {
        return E_FAIL;
    }
    return m.factory->QueryInterface(riid, ppv);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const ModuleData& m = Module();
    return m.objects != 0 || m.locks != 0 ? S_FALSE : S_OK;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
    char path[260] = {};
    GetModuleFileNameA(Module().module, path, sizeof path);
    const char* const rows[][2] = {
        {"TVOut.TVOut.1", kDescription},
        {"TVOut.TVOut.1\\CLSID", kClassIdText},
        {"TVOut.TVOut", kDescription},
        {"TVOut.TVOut\\CurVer", kvx::kTVOutProgId},
        {"TVOut.TVOut\\CLSID", kClassIdText},
        {kClassKey, kDescription},
        {"CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\ProgID", kvx::kTVOutProgId},
        {"CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\VersionIndependentProgID",
         kvx::kTVOutVersionIndependentProgId},
        {"CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\NotInsertable", nullptr},
        {"CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\InprocServer32", path},
    };
    for (const auto& row : rows) {
        if (!RegisterKey(row[0], row[1])) {
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
    static const char* const keys[] = {
        "TVOut.TVOut\\CurVer",
        "TVOut.TVOut\\CLSID",
        "TVOut.TVOut",
        "TVOut.TVOut.1\\CLSID",
        "TVOut.TVOut.1",
        "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\ProgID",
        "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\VersionIndependentProgID",
        "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\NotInsertable",
        "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\InprocServer32",
        kClassKey,
    };
    for (const char* key : keys) {
        RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
    }
    return S_OK;
}

// ---- SetVideoParameters ------------------------------------------------------------------------

BOOL STDAPICALLTYPE SetVideoParameters(PVIDEOPARAMETERS vp) {
    ModuleData& m = Module();
    CTVOut* tv = m.videoParameters.get();
    if (vp == nullptr || tv == nullptr) {
        return FALSE;
    }
    m.busy = true;
    OutputDebugStringA("In 32bit dll: SetvideoParameters!\n");
    if (vp->dwCommand == VP_COMMAND_GET) {
        if (tv->GetEncoderModel() != 0) {
            vp->dwFlags = VP_FLAGS_TV_MODE | VP_FLAGS_TV_STANDARD | VP_FLAGS_FLICKER |
                          VP_FLAGS_OVERSCAN | VP_FLAGS_POSITION | VP_FLAGS_BRIGHTNESS;
            vp->dwTVStandard = tv->IsPalStrapped() ? VP_TV_STANDARD_PAL_B : VP_TV_STANDARD_NTSC_M;
            vp->dwAvailableTVStandard = 0x80FF;
        }
        m.busy = false;
        return TRUE;
    }
    BOOL result = TRUE;
    if ((vp->dwFlags & VP_FLAGS_TV_MODE) && vp->dwMode != VP_MODE_WIN_GRAPHICS &&
        vp->dwMode != VP_MODE_TV_PLAYBACK) {
        result = FALSE;
    }
    if (vp->dwFlags & VP_FLAGS_TV_STANDARD) {
        std::uint32_t format = 0;
        switch (vp->dwTVStandard) {
        case VP_TV_STANDARD_NTSC_M:
            format = kvx::kTVFormatNtscM;
            break;
        case VP_TV_STANDARD_NTSC_M_J:
            format = kvx::kTVFormatNtscJapan;
            break;
        case VP_TV_STANDARD_PAL_B:
        case VP_TV_STANDARD_PAL_D:
        case VP_TV_STANDARD_PAL_H:
        case VP_TV_STANDARD_PAL_I:
            format = kvx::kTVFormatPalB;
            break;
        case VP_TV_STANDARD_PAL_M:
            format = kvx::kTVFormatPalM;
            break;
        case VP_TV_STANDARD_PAL_N:
            format = kvx::kTVFormatPalN;
            break;
        default:
            result = FALSE;
            break;
        }
        if (format != 0) {
            tv->SetVideoFormat(format);
        }
    }
    if (vp->dwFlags & VP_FLAGS_FLICKER) {
        // 0 (no filtering asked) to 1000 (the most) in steps of 125: filter 8 down to 0.
        const long steps = static_cast<long>(vp->dwFlickerFilter / 125);
        const auto flicker =
            static_cast<std::uint16_t>(steps >= kMaxFlicker ? 0 : kMaxFlicker - steps);
        kvx::TVOutFilters filters{};
        filters.dwSize = sizeof filters;
        filters.dwMask = kvx::TVF_LUMAFLICKERFILTER | kvx::TVF_CHROMAFLICKERFILTER;
        filters.LumaFlickerFilter = filters.ChromaFlickerFilter = flicker;
        tv->SetFilters(&filters);
    }
    if (vp->dwFlags & VP_FLAGS_POSITION) {
        kvx::TVOutPosition position{};
        position.dwSize = sizeof position;
        tv->GetPosition(&position);
        position.dwMask = kvx::TVP_XPOS | kvx::TVP_YPOS;
        position.XPos = vp->dwPositionX;
        position.YPos = vp->dwPositionY;
        tv->SetPosition(&position);
    }
    if (vp->dwFlags & VP_FLAGS_BRIGHTNESS) {
        kvx::TVOutColorControls controls{};
        controls.dwSize = sizeof controls;
        controls.dwMask = kvx::TVCC_LUMABRIGHTNESS;
        controls.LumaBrightness = static_cast<std::uint16_t>(vp->dwBrightness / 14);
        tv->SetColorControls(&controls);
    }
    m.busy = false;
    return result;
}

// ---- the image ---------------------------------------------------------------------------------

void RegisterImage() {
    auto address = [](auto function) { return reinterpret_cast<void*>(function); };
    plat::ModuleImage image;
    image.entry = &ModuleEntry;
    image.exports = {
        {"DllCanUnloadNow", {1, address(&DllCanUnloadNow)}},
        {"DllGetClassObject", {2, address(&DllGetClassObject)}},
        {"DllRegisterServer", {3, address(&DllRegisterServer)}},
        {"DllUnregisterServer", {4, address(&DllUnregisterServer)}},
        {"SetVideoParameters", {5, address(&SetVideoParameters)}},
        {"_DllMain@12", {6, address(&DllMain)}},
    };
    plat::RegisterModuleImage(kvx::kTVOutModuleName, std::move(image));
}

} // namespace kvxtvout

// The module kvxtvout: its data, the exports COM and the display system call, and its image for
// the platform's loader.
//
// The module's data (the attach count, the object and lock counts, the busy flag of
// SetVideoParameters, the platform value, the encoder cache, the service-installation handles,
// the class factory and the TV-output object that serves SetVideoParameters) exists once per
// process that loads the module, as a DLL's data segment does: the entry point builds the
// process's copy (with the static objects) before DllMain runs at the process's attach, and
// destroys it after DllMain at its detach.
#pragma once

#include <memory>

#include "kvx/tvout.h"
#include "platform/loader/libloader.h"
#include "platform/win32/videoparameters.h"
#include "platform/winsvc/winsvc.h"

namespace kvxtvout {

class CTVOut;
class CTVOutClassFactory;

struct ModuleData {
    ModuleData();
    ~ModuleData();
    ModuleData(const ModuleData&) = delete;
    ModuleData& operator=(const ModuleData&) = delete;

    HINSTANCE module = nullptr;
    LONG attachCount = 0;
    LONG objects = 0; // TV-output objects made by the class factory and alive
    LONG locks = 0;
    bool busy = false; // SetVideoParameters is running
    DWORD platformId = 0;
    // The encoder cache: the model (0 until a read succeeded) and its strap bits.
    DWORD encoderModel = 0;
    DWORD encoderStraps = 0;
    // I2C_InstallDriver's handles, open only within one call.
    SC_HANDLE serviceManager = nullptr;
    SC_HANDLE service = nullptr;
    DWORD openServiceError = 0;
    SC_LOCK databaseLock = nullptr;
    // The static objects, built when the module is loaded into the process.
    std::unique_ptr<CTVOutClassFactory> factory;
    std::unique_ptr<CTVOut> videoParameters;
};

// The current process's data (made on first use when the process has not loaded the module, as
// for a TV-output object built directly).
ModuleData& Module();

// ---- exports ---------------------------------------------------------------------------------
HRESULT STDAPICALLTYPE DllCanUnloadNow();
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT STDAPICALLTYPE DllRegisterServer();
HRESULT STDAPICALLTYPE DllUnregisterServer();
// 1 for success, 0 for failure.
BOOL STDAPICALLTYPE SetVideoParameters(PVIDEOPARAMETERS parameters);
BOOL STDAPICALLTYPE DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// Registers the image "kvxtvout.dll" with the platform's loader: its entry point and its exports
// by name and ordinal (1 DllCanUnloadNow, 2 DllGetClassObject, 3 DllRegisterServer,
// 4 DllUnregisterServer, 5 SetVideoParameters, 6 DllMain as "_DllMain@12").
void RegisterImage();

} // namespace kvxtvout

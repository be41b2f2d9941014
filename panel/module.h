// The module kvxpanel: its per-process state that every page reads, its exports (the two COM entry
// points and DllMain), the presence handshake with the display driver, the resource helpers, the
// context-help convention of every page and dialog, and its image and resources for the
// platform's loader.
//
// The module's data exists once per process that loads the module, as a DLL's data segment does:
// it is made at the first DllMain of the process and dropped after the process detaches (or after
// an attach the module refused).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/loader/libloader.h"
#include "platform/shell/shlobj.h"
#include "platform/win32/winreg.h"

namespace kvxpanel {

class CDisplayBoardInfo;
struct TVPageState;
struct SettingsPageState;

inline constexpr char kModuleName[] = "kvxpanel.dll";
inline constexpr char16_t kModuleFileName[] = u"kvxpanel.dll";

// {4C3B9E10-7D25-4A61-B8F4-2E6D0C1A5937}
inline constexpr CLSID CLSID_DisplayPanelExt = {
    0x4C3B9E10, 0x7D25, 0x4A61, {0xB8, 0xF4, 0x2E, 0x6D, 0x0C, 0x1A, 0x59, 0x37}};

struct ModuleData {
    ModuleData();
    ~ModuleData();
    ModuleData(const ModuleData&) = delete;
    ModuleData& operator=(const ModuleData&) = delete;

    bool nt = true; // the platform branch: GetVersionEx's identifier 2, or Windows 9x
    HINSTANCE instance = nullptr;
    bool agp = false;                 // the display-class "DriverDesc" names an AGP board
    char defaultSchemeName[256] = {}; // string 153
    char driverIdentText[200] = {};   // Windows 9x: what IdentifyDisplayDriver learned
    // Live class factories and extension objects; also the reference parent of every page the
    // module adds, which the property-sheet control raises while the page exists.
    UINT objects = 0;
    bool tvAvailable = false;
    CDisplayBoardInfo* helpBoardInfo = nullptr;
    // The tab flags the Select Tabs dialog shows and saves.
    bool tabColor = false;
    bool tabInfo = false;
    bool tabTV = false;
    // The name the Save Scheme dialog accepted (at most 49 characters).
    char schemeName[50] = {};
    // Board-info objects live until the module unloads.
    std::vector<std::unique_ptr<CDisplayBoardInfo>> boardInfos;
    std::unique_ptr<TVPageState> tvPage;
    // The presence tag in the process's own memory, where the display driver reads it.
    std::uint32_t* presenceTag = nullptr;
    // The Settings page's state (one page at a time; the animation frame outlives the page) and
    // the open D3D Advanced Settings dialog.
    std::unique_ptr<SettingsPageState> settingsPage;
    HWND d3dDialog = nullptr;
};

// The current process's data (made on first use).
ModuleData& Module();

// ---- exports ----------------------------------------------------------------------------------
BOOL STDAPICALLTYPE DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT STDAPICALLTYPE DllCanUnloadNow();
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// Registers the image "kvxpanel.dll" (its entry point, DllCanUnloadNow as ordinal 2 and
// DllGetClassObject as ordinal 3) and its resource tables with the platform.
void RegisterImage();

// ---- module services --------------------------------------------------------------------------
// 1 when the display driver answers the presence handshake, else 0; on Windows 9x it also fills
// the driver identification text.
int IdentifyDisplayDriver();

// The base key of the panel's settings below HKEY_LOCAL_MACHINE, by platform branch.
const char* BaseKeyPath();

int LoadResourceString(UINT id, char* buffer, int size);
HBITMAP LoadResourceBitmap(int id);

// A new board-info object that lives until the module unloads.
CDisplayBoardInfo* NewBoardInfo();

// The context help of every page and dialog: WM_HELP and WM_CONTEXTMENU call WinHelp with the
// help file and the module's help-context map, unless the help file does not exist. True when the
// message was one of the two.
bool HandleContextHelp(const char* helpFile, UINT message, WPARAM wParam, LPARAM lParam);

// The module's help-context map: (control, context) pairs ending with a zero pair.
const DWORD* HelpContextMap();

// Writes a trace line (OutputDebugString).
void Trace(const char* text);

} // namespace kvxpanel

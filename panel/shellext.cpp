// The class factory, the extension object with its page set, and the Select Tabs dialog
// (shellext.h).
//
// Choices beyond the system's own description:
// - A page whose settings key can be neither created nor opened is still added: its missing
//   "Load" value reads as "True". The Select Tabs dialog shows the box of a key it cannot open
//   cleared.
// - DllGetClassObject does not leave a factory behind when the interface asked for is refused.
#include "shellext.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "boardinfo.h"
#include "kvx/tvout.h"
#include "module.h"
#include "pages.h"
#include "registry.h"
#include "resource_ids.h"
#include "tvpage.h"

namespace kvxpanel {

namespace {

constexpr char kTrue[] = "True";
constexpr char kFalse[] = "False";
// Every page-selection value is read into a text of this size.
constexpr std::size_t kSelectionChars = 8;

struct PageEntry {
    int templateId;
    int titleId;
    DLGPROC procedure;
};

// Builds one property page and hands it to the caller's function, which owns the page once it
// accepts it. A page that cannot be created is left out and the remaining ones are still added.
void AddPage(const PageEntry& entry, LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
    ModuleData& m = Module();
    char title[256] = {};
    LoadResourceString(static_cast<UINT>(entry.titleId), title, sizeof title);
    PROPSHEETPAGEA psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USEHICON | PSP_USETITLE | PSP_USEREFPARENT;
    psp.hInstance = m.instance;
    psp.pszTemplate = MAKEINTRESOURCEA(static_cast<WORD>(entry.templateId));
    psp.hIcon = LoadIconA(m.instance, MAKEINTRESOURCEA(IDI_PANEL));
    psp.pszTitle = title;
    psp.pfnDlgProc = entry.procedure;
    // With PSP_USEREFPARENT the system raises this count when it creates the page and lowers it
    // when the page is destroyed. The pages thus share the count that the factory and extension
    // objects keep.
    psp.pcRefParent = &m.objects;
    HPROPSHEETPAGE page = CreatePropertySheetPageA(&psp);
    if (page == nullptr) {
        return;
    }
    // A refused page still belongs to this code and would leak if it were not destroyed here.
    if (!addPage(page, lParam)) {
        DestroyPropertySheetPage(page);
    }
}

// Whether a page is selected by its "Load" value: a missing or non-text value (whose failure text
// begins with "N") is created as "True" and counts as "True".
bool PageSelected(const char* suffix, const char* valueName) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), suffix);
    HKEY key = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ");
    char text[kSelectionChars] = {};
    ReadRegText(key, text, sizeof text, valueName, nullptr);
    // Storing the default here gives the Select Tabs dialog a value to find, since ReadSelection
    // only reads. A missing value thus ends as "True" and adds the page, while a stored "False" is
    // left alone and keeps it out.
    if (text[0] == 'N') {
        WriteRegText(key, kTrue, valueName);
        std::memcpy(text, kTrue, sizeof kTrue);
    }
    FlushAndCloseKey(key);
    return std::strcmp(text, kTrue) == 0;
}

// The selection value as the Select Tabs dialog shows it; false when the key does not open.
bool ReadSelection(const char* suffix, const char* valueName) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), suffix);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return false;
    }
    char text[kSelectionChars] = {};
    // Unlike PageSelected, this counts everything but the exact text "True" as not selected,
    // including a missing value.
    ReadRegText(key, text, sizeof text, valueName, nullptr);
    FlushAndCloseKey(key);
    return std::strcmp(text, kTrue) == 0;
}

// Opens the key but does not create it, so a choice for a page without a settings key is dropped
// silently.
void WriteSelection(const char* suffix, const char* valueName, bool selected) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), suffix);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return;
    }
    WriteRegText(key, selected ? kTrue : kFalse, valueName);
    FlushAndCloseKey(key);
}

} // namespace

// ---- the class factory ------------------------------------------------------------------------

CShellExtClassFactory::CShellExtClassFactory() {
    Trace("CShellExtClassFactory::CShellExtClassFactory()\r\n");
    // Counts the object as live in the module until the destructor takes it off again.
    ++Module().objects;
}

CShellExtClassFactory::~CShellExtClassFactory() {
    --Module().objects;
}

HRESULT STDMETHODCALLTYPE CShellExtClassFactory::QueryInterface(REFIID riid, void** ppv) {
    Trace("CShellExtClassFactory::QueryInterface()\r\n");
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CShellExtClassFactory::AddRef() {
    return ++refs_;
}

ULONG STDMETHODCALLTYPE CShellExtClassFactory::Release() {
    // The new count is copied to a local because the member no longer exists after `delete this`.
    const ULONG refs = --refs_;
    if (refs == 0) {
        delete this;
    }
    return refs;
}

HRESULT STDMETHODCALLTYPE CShellExtClassFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                                void** ppv) {
    Trace("CShellExtClassFactory::CreateInstance()\r\n");
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* extension = new (std::nothrow) CShellExt;
    if (extension == nullptr) {
        return E_OUTOFMEMORY;
    }
    // Holds a reference of its own while the interface is requested. On success QueryInterface
    // adds the caller's reference, so the count ends one higher; on refusal it ends where it began
    // and the output pointer stays null.
    extension->AddRef();
    const HRESULT result = extension->QueryInterface(riid, ppv);
    extension->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE CShellExtClassFactory::LockServer(BOOL) {
    return S_OK;
}

// ---- the extension ----------------------------------------------------------------------------

CShellExt::CShellExt() {
    Trace("CShellExt::CShellExt()\r\n");
    ++Module().objects;
}

CShellExt::~CShellExt() {
    if (data_ != nullptr) {
        data_->Release();
    }
    --Module().objects;
}

HRESULT STDMETHODCALLTYPE CShellExt::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Both interfaces derive from IUnknown, so a request for it must settle on one of them. COM
    // compares objects by that pointer, so it has to be the same one each time.
    if (riid == IID_IShellExtInit || riid == IID_IUnknown) {
        Trace("CShellExt::QueryInterface()==>IID_IShellExtInit\r\n");
        *ppv = static_cast<IShellExtInit*>(this);
    } else if (riid == IID_IShellPropSheetExt) {
        Trace("CShellExt::QueryInterface()==>IShellPropSheetExt\r\n");
        *ppv = static_cast<IShellPropSheetExt*>(this);
    } else {
        Trace("CShellExt::QueryInterface()==>Unknown Interface!\r\n");
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CShellExt::AddRef() {
    Trace("CShellExt::AddRef()\r\n");
    return ++refs_;
}

ULONG STDMETHODCALLTYPE CShellExt::Release() {
    Trace("CShellExt::Release()\r\n");
    const ULONG refs = --refs_;
    if (refs == 0) {
        delete this;
    }
    return refs;
}

HRESULT STDMETHODCALLTYPE CShellExt::Initialize(LPCITEMIDLIST, IDataObject* data, HKEY) {
    Trace("CShellExt::Initialize()\r\n");
    // A repeated call replaces the data object held so far, and a null one just lets it go. The
    // reference taken below is released by the destructor.
    if (data_ != nullptr) {
        data_->Release();
        data_ = nullptr;
    }
    if (data != nullptr) {
        data->AddRef();
        data_ = data;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CShellExt::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
    Trace("CShellExt::AddPages()\r\n");
    ModuleData& m = Module();
    {
        // Makes sure the Settings page's key exists, because LoadSettingsPageState only opens its
        // key. The handle is not needed beyond that.
        char path[300];
        std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), m.nt ? "\\OpenGL" : "\\D3D");
        if (HKEY key = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ")) {
            FlushAndCloseKey(key);
        }
    }
    // The Settings page is added without a selection test. It holds the button that opens the
    // Select Tabs dialog, so pages switched off there can be brought back.
    AddPage({m.nt ? IDD_SETTINGS : IDD_SETTINGS_9X, IDS_TITLE_SETTINGS, &SettingsPageProc}, addPage,
            lParam);

    m.helpBoardInfo = NewBoardInfo();
    // The colour depth is tested first, so at 8 bits per pixel the page is left out and its "Load"
    // value is neither read nor created.
    if (m.helpBoardInfo->BitsPerPixel() >= 16 && PageSelected("\\Color", "Load")) {
        AddPage({IDD_COLOR, IDS_TITLE_COLOR, &ColorPageProc}, addPage, lParam);
    }
    if (PageSelected("", "Load Info")) {
        AddPage({m.nt ? IDD_INFO : IDD_INFO_9X, IDS_TITLE_INFO, &InfoPageProc}, addPage, lParam);
    }

    // The result decides only whether CoUninitialize is due, not whether to go on: initialization
    // also fails when the thread already runs COM in another mode, and objects can still be
    // created then. S_FALSE counts as success and needs the matching call too.
    const HRESULT initialized = CoInitialize(nullptr);
    kvx::ITVOut* tv = nullptr;
    const HRESULT created = CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER,
                                             kvx::IID_ITVOut, reinterpret_cast<void**>(&tv));
    // Starts as false so that an answer from an earlier call does not linger. It becomes true when
    // the TV object reports 0, even if the TV page is switched off, because the Select Tabs dialog
    // needs it to offer the box.
    m.tvAvailable = false;
    if (SUCCEEDED(created) && tv != nullptr && tv->CheckAvailability() == 0) {
        m.tvAvailable = true;
        if (PageSelected("\\TVOut", "Load")) {
            AddPage({IDD_TVOUT, IDS_TITLE_TVOUT, &TVOutPageProc}, addPage, lParam);
        }
    }
    if (tv != nullptr) {
        // The interface has to be released before CoUninitialize, which may unload the server that
        // implements it.
        tv->Release();
    }
    if (SUCCEEDED(initialized)) {
        CoUninitialize();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CShellExt::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) {
    Trace("CShellExt::ReplacePage()\r\n");
    return E_FAIL;
}

// ---- the Select Tabs dialog -------------------------------------------------------------------

INT_PTR ShowSelectTabsDialog(HWND owner) {
    return DialogBoxParamA(Module().instance, MAKEINTRESOURCEA(IDD_SELECT_TABS), owner,
                           &SelectTabsDlgProc, 0);
}

// Writes the module's flags and not the boxes, so the dialog procedure must keep the flags
// current. The new selection takes effect the next time AddPages builds the page set.
void SaveTabSelection() {
    const ModuleData& m = Module();
    WriteSelection("", "Load Info", m.tabInfo);
    WriteSelection("\\Color", "Load", m.tabColor);
    WriteSelection("\\TVOut", "Load", m.tabTV);
}

// Clicks change only the flags in the module, and the registry is written on OK alone. Cancel and
// closing need no undo, since AddPages reads the registry and not these flags. All three end the
// dialog with 1, so the result does not tell them apart.
INT_PTR CALLBACK SelectTabsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    ModuleData& m = Module();
    switch (message) {
    case WM_INITDIALOG:
        m.tabInfo = ReadSelection("", "Load Info");
        CheckDlgButton(dialog, IDC_TAB_INFO, m.tabInfo ? BST_CHECKED : BST_UNCHECKED);
        m.tabColor = ReadSelection("\\Color", "Load");
        CheckDlgButton(dialog, IDC_TAB_COLOR, m.tabColor ? BST_CHECKED : BST_UNCHECKED);
        // Relies on AddPages having looked for the TV object earlier. Without one the box is
        // disabled, so it cannot be clicked.
        if (m.tvAvailable) {
            m.tabTV = ReadSelection("\\TVOut", "Load");
            CheckDlgButton(dialog, IDC_TAB_TVOUT, m.tabTV ? BST_CHECKED : BST_UNCHECKED);
        } else {
            EnableWindow(GetDlgItem(dialog, IDC_TAB_TVOUT), FALSE);
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TAB_COLOR:
            m.tabColor = IsDlgButtonChecked(dialog, IDC_TAB_COLOR) == BST_CHECKED;
            break;
        case IDC_TAB_INFO:
            m.tabInfo = IsDlgButtonChecked(dialog, IDC_TAB_INFO) == BST_CHECKED;
            break;
        case IDC_TAB_TVOUT:
            m.tabTV = IsDlgButtonChecked(dialog, IDC_TAB_TVOUT) == BST_CHECKED;
            break;
        case IDOK:
            SaveTabSelection();
            EndDialog(dialog, 1);
            break;
        case IDCANCEL:
            EndDialog(dialog, 1);
            break;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 1);
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        HandleContextHelp(m.helpBoardInfo != nullptr ? m.helpBoardInfo->HelpFile() : nullptr,
                          message, wParam, lParam);
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace kvxpanel

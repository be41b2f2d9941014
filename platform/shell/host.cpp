// The shell's Display properties with a property-sheet extension (host.h): the sequence the shell
// runs with an extension, and the sheet that shows the pages it added.
#include "platform/shell/host.h"

#include <vector>

#include "platform/ui/automation.h"

namespace plat::shell {
namespace {

// The data object the shell hands to the extension: it only counts its references, which the
// extension holds while it lives.
class DisplayDataObject final : public IDataObject {
public:
    // Answers for the two interfaces with one and the same pointer. COM asks that a query for
    // IUnknown on an object yield one identity, and a single base gives that here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *ppv = static_cast<IDataObject*>(this);
            // The pointer handed out carries its own reference, which the receiver gives back with
            // Release.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, because the object is a local of OpenDisplayProperties. The
    // count starts at 1 for that function, so balanced calls bring it back to 1.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG References() const { return refs_; }

private:
    ULONG refs_ = 1;
};

// What the shell's add-page callback collects.
struct Collector {
    const DisplayProperties* request;
    std::vector<HPROPSHEETPAGE> pages;
    UINT offered = 0;
};

// Runs inside the extension's AddPages, with the Collector passed through lParam. The index counts
// refused pages too: if the second of three is refused, offered ends at 3 and pages holds 2. By
// the shell's contract a FALSE leaves the page with the extension.
BOOL CALLBACK AddPage(HPROPSHEETPAGE page, LPARAM lParam) {
    auto* c = reinterpret_cast<Collector*>(lParam);
    const UINT index = c->offered++;
    const BOOL take = c->request->acceptPage ? c->request->acceptPage(index) : TRUE;
    if (take) {
        c->pages.push_back(page);
    }
    return take;
}

} // namespace

// Each stage runs only when the one before gave a pointer, and the result fields of stages not
// reached keep their initial values.
DisplayPropertiesResult OpenDisplayProperties(const DisplayProperties& request) {
    DisplayPropertiesResult result;
    HMODULE module = LoadLibraryA(request.module.c_str());
    if (module == nullptr) {
        return result;
    }
    result.loaded = true;
    const auto getClassObject =
        plat::ProcAs<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    const auto canUnloadNow =
        plat::ProcAs<PFN_DllCanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"));
    Collector collector{&request, {}, 0};
    DisplayDataObject data;
    IClassFactory* factory = nullptr;
    if (getClassObject != nullptr) {
        result.getClassObject = getClassObject(request.extension, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory));
    }
    if (factory != nullptr) {
        IShellExtInit* init = nullptr;
        result.createInstance =
            factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        if (init != nullptr) {
            result.initialize = init->Initialize(nullptr, &data, nullptr);
            IShellPropSheetExt* sheetExt = nullptr;
            // The sheet interface is asked of the same object that Initialize was called on, so
            // AddPages works with what that object has learnt.
            if (SUCCEEDED(init->QueryInterface(IID_IShellPropSheetExt,
                                               reinterpret_cast<void**>(&sheetExt))) &&
                sheetExt != nullptr) {
                result.addPages =
                    sheetExt->AddPages(&AddPage, reinterpret_cast<LPARAM>(&collector));
                sheetExt->Release();
            }
            init->Release();
        }
        factory->Release();
    }
    result.pagesOffered = collector.offered;
    result.pagesTaken = static_cast<UINT>(collector.pages.size());
    if (canUnloadNow != nullptr) {
        // Asked after the factory and the extension's interfaces are released and before the sheet
        // is shown, so the answer shows whether the collected pages alone keep the module in use.
        result.canUnloadWithPages = canUnloadNow();
    }
    if (!collector.pages.empty()) {
        PROPSHEETHEADERA header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_DEFAULT;
        header.pszCaption = request.caption.c_str();
        header.nPages = static_cast<UINT>(collector.pages.size());
        header.nStartPage = request.startPage;
        // The header points into the collector's vector, which must not change until
        // PropertySheetA returns.
        header.phpage = collector.pages.data();
        // The script has to be handed over first, because the modal PropertySheetA returns only
        // once the sheet is closed.
        if (request.script) {
            ui::PushModalScript(request.script);
        }
        result.sheetResult = PropertySheetA(&header);
    }
    if (canUnloadNow != nullptr) {
        result.canUnloadAfterSheet = canUnloadNow();
    }
    // As COM frees unused libraries: only a module that allows it.
    if (result.canUnloadAfterSheet == S_OK) {
        result.freed = FreeLibrary(module) != FALSE;
    }
    return result;
}

} // namespace plat::shell

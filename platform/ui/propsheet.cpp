// Property sheets of the stand-in user interface: pages made from PROPSHEETPAGE records (with their
// reference parents and callbacks), and the modal sheet that shows them: tabs, the pages' area,
// OK, Cancel and Apply, and the notifications it exchanges with its pages (controls.h describes
// the sequence). A page's dialog is a child dialog of the sheet, made the first time the page is
// shown and given the address of the sheet's copy of its record in WM_INITDIALOG.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "../gdi/gdi_internal.h"
#include "../wm/windows.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

constexpr char kSheetClass[] = "PropertySheetFrame";

// A page as the table holds it. The record is kept as bytes because a caller may append data of
// its own behind the structure. dialog stays null until the page is first selected, and tmpl
// points to a template the page does not own.
struct Page {
    ProcessId owner = 0;
    std::vector<BYTE> record; // the caller's record as it was, dwSize bytes
    const DialogTemplate* tmpl = nullptr;
    std::string title;
    HICON icon = nullptr;
    HWND dialog = nullptr;
    HWND sheet = nullptr;
    // Points into record, and the page's dialog is given this address in WM_INITDIALOG. The vector
    // must not be resized once the page exists, or that pointer would dangle.
    PROPSHEETPAGEA* psp() { return reinterpret_cast<PROPSHEETPAGEA*>(record.data()); }
};

struct PageTable {
    std::mutex lock;
    std::map<HPROPSHEETPAGE, std::shared_ptr<Page>> pages;
    // Handles are plain numbers in steps of 4, not addresses. The counter is not set back by
    // ResetSheets, so an old handle does not come to mean a new page.
    ULONG_PTR next = 0x00C00010;
};

PageTable& Pages() {
    static PageTable table;
    return table;
}

// A page of another process is treated as unknown. The shared pointer keeps the page usable after
// the lock is released, even if ReleasePage takes it out of the table meanwhile.
std::shared_ptr<Page> FindPage(HPROPSHEETPAGE handle) {
    PageTable& t = Pages();
    std::lock_guard guard(t.lock);
    auto found = t.pages.find(handle);
    return found != t.pages.end() && found->second->owner == CurrentProcess() ? found->second
                                                                              : nullptr;
}

// Hangs on the sheet window as its control. pages and tabs run in parallel, tabs[i] being the tab
// of pages[i], and current indexes both; it is -1 until the first Select succeeds.
struct SheetState final : ControlState {
    std::vector<HPROPSHEETPAGE> pages;
    int current = -1;
    RECTL frame{};    // the pages' frame under the tabs
    RECTL pageArea{}; // where the pages' dialogs lie
    std::vector<RECTL> tabs;
    HWND ok = nullptr, cancel = nullptr, apply = nullptr;
};

SheetState* StateOf(HWND sheet) {
    return ControlOf<SheetState>(Find(sheet));
}

// The page's answer to a sheet notification (its DWL_MSGRESULT).
LRESULT Notify(HWND sheet, const std::shared_ptr<Page>& page, UINT code, LPARAM lParam = 0) {
    // A page whose dialog was not made yet, or is gone, answers 0. The callers read that as
    // consent, so a page the user has not opened cannot block OK or Cancel.
    if (!page || page->dialog == nullptr || !Find(page->dialog)) {
        return 0;
    }
    PSHNOTIFY n{{sheet, 0, code}, lParam};
    return Send(page->dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes a page's dialog in the sheet's pages' area (hidden until it is shown).
bool MakePageDialog(HWND sheet, SheetState* s, const std::shared_ptr<Page>& page) {
    // A page keeps its dialog, and with it the user's input, while other tabs are shown. It is
    // made again if the window has been destroyed.
    if (page->dialog != nullptr && Find(page->dialog)) {
        return true;
    }
    // A copy, since the template belongs to the module's resources. Templates are often written as
    // captioned popups: those styles are removed so that the page lies flat in the sheet, and
    // WS_VISIBLE goes so that it stays hidden until PSN_SETACTIVE has been answered.
    DialogTemplate child = *page->tmpl;
    child.style = (child.style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION)) | WS_CHILD;
    const POINTL at{s->pageArea.left, s->pageArea.top};
    PROPSHEETPAGEA* psp = page->psp();
    page->dialog = CreateDialogFromTemplate(psp->hInstance, child, sheet, psp->pfnDlgProc,
                                            reinterpret_cast<LPARAM>(psp), false, &at);
    page->sheet = sheet;
    return page->dialog != nullptr;
}

// Changes the page in a fixed order: the old page may refuse to go, the new one is made if needed
// and may refuse to come, and after that the windows are swapped. current changes last, so a false
// return leaves the old page on show.
bool Select(HWND sheet, int index) {
    SheetState* s = StateOf(sheet);
    if (s == nullptr || index < 0 || index >= static_cast<int>(s->pages.size())) {
        return false;
    }
    // Selecting the page already shown succeeds without notifying it.
    if (index == s->current) {
        return true;
    }
    // On the first selection current is -1, there is no old page, and no PSN_KILLACTIVE is sent.
    std::shared_ptr<Page> old = s->current >= 0 ? FindPage(s->pages[s->current]) : nullptr;
    if (old && Notify(sheet, old, PSN_KILLACTIVE) != 0) {
        return false; // the page shown keeps the sheet on it
    }
    std::shared_ptr<Page> next = FindPage(s->pages[static_cast<std::size_t>(index)]);
    if (!next || !MakePageDialog(sheet, s, next)) {
        return false;
    }
    if (Notify(sheet, next, PSN_SETACTIVE) == -1) {
        return false;
    }
    if (old && old->dialog != nullptr) {
        ShowWindow(old->dialog, SW_HIDE);
    }
    s->current = index;
    ShowWindow(next->dialog, SW_SHOW);
    Invalidate(sheet, &s->frame, true);
    // The tabs lie above the frame and need painting too, as the raised one changes. The 2 extra
    // pixels reach over the frame's top edge: with the frame at 27 the strip ends at 29, and a
    // raised tab ends at 28.
    RECTL strip{s->frame.left, 0, s->frame.right, s->frame.top + 2};
    Invalidate(sheet, &strip, true);
    return true;
}

// PSN_APPLY to every page made so far; false when one refuses.
bool ApplyPages(HWND sheet, SheetState* s, bool closing) {
    // Pages are asked in tab order and the first refusal stops the walk. Pages before it have
    // applied by then, and nothing takes that back. lParam tells them whether the sheet is closing
    // (OK) or staying (Apply).
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        std::shared_ptr<Page> page = FindPage(s->pages[i]);
        if (!page || page->dialog == nullptr) {
            continue;
        }
        const LRESULT answer = Notify(sheet, page, PSN_APPLY, closing ? TRUE : FALSE);
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            // PSNRET_INVALID brings the refusing page to the front so that the user sees what to
            // correct; PSNRET_INVALID_NOCHANGEPAGE leaves the page shown where it is.
            if (answer == PSNRET_INVALID) {
                Select(sheet, static_cast<int>(i));
            }
            return false;
        }
    }
    // Nothing is left to apply, so the button stays grey until a page sends PSM_CHANGED.
    EnableWindow(s->apply, FALSE);
    return true;
}

// OK and Apply: the page shown may refuse to be left (PSN_KILLACTIVE), then every page applies.
bool LeaveAndApply(HWND sheet, SheetState* s, bool closing) {
    // Asked before the first PSN_APPLY goes out, so bad input on the page shown stops the whole
    // action while no page has stored anything.
    std::shared_ptr<Page> shown = s->current >= 0 ? FindPage(s->pages[s->current]) : nullptr;
    if (shown && Notify(sheet, shown, PSN_KILLACTIVE) != 0) {
        return false;
    }
    return ApplyPages(sheet, s, closing);
}

// The 1 given here, like the 0 from Cancel, becomes the dialog's result, which RunModalLoop
// returns and PropertySheetA passes on. When a page refuses, the sheet stays open.
void Ok(HWND sheet, SheetState* s) {
    if (LeaveAndApply(sheet, s, true)) {
        EndDialog(sheet, 1);
    }
}

// The page on show alone can veto. After that each page with a dialog is told to drop its changes
// through PSN_RESET, and Notify passes over the rest.
void Cancel(HWND sheet, SheetState* s) {
    std::shared_ptr<Page> shown = s->current >= 0 ? FindPage(s->pages[s->current]) : nullptr;
    if (shown && Notify(sheet, shown, PSN_QUERYCANCEL) != 0) {
        return; // the page keeps the sheet open
    }
    for (HPROPSHEETPAGE handle : s->pages) {
        Notify(sheet, FindPage(handle), PSN_RESET);
    }
    EndDialog(sheet, 0);
}

// Destroys a page: its dialog, its callback's release, its reference parent.
void ReleasePage(HPROPSHEETPAGE handle) {
    // The page leaves the table under the lock and is torn down outside it, because DestroyWindow
    // and the callback run code that may look up pages again. The handle is already unknown to
    // that code, and a second release of it does nothing. There is no check of the owner here.
    std::shared_ptr<Page> page;
    {
        PageTable& t = Pages();
        std::lock_guard guard(t.lock);
        auto found = t.pages.find(handle);
        if (found == t.pages.end()) {
            return;
        }
        page = found->second;
        t.pages.erase(found);
    }
    // The dialog goes before the callback, since its procedure may still read the record while it
    // is being destroyed, and the callback may free what the record refers to.
    if (page->dialog != nullptr && Find(page->dialog)) {
        DestroyWindow(page->dialog);
    }
    PROPSHEETPAGEA* psp = page->psp();
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback != nullptr) {
        psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
    }
    // Balances the increment made in CreatePropertySheetPageA.
    if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent != nullptr) {
        --*psp->pcRefParent;
    }
}

void PaintSheet(HWND sheet, SheetState* s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(sheet, &ps);
    // The frame of the pages, raised, and the tabs above it; the tab shown stands out and opens
    // into the frame.
    const RECTL& f = s->frame;
    DrawEdge3D(hdc, f, true, true);
    for (std::size_t i = 0; i < s->tabs.size(); ++i) {
        const bool shown = static_cast<int>(i) == s->current;
        RECTL tab = s->tabs[i];
        if (shown) {
            // The shown tab grows by 2 pixels to the left, top and right and by 1 downwards, which
            // wipes out the frame's top line beneath it: {9,9,69,27} becomes {7,7,71,28}, and the
            // frame starts at 27.
            tab = RECTL{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
        }
        FillColor(hdc, tab, FaceColor());
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        // The top line starts 2 pixels in and the sides 2 pixels down. The single pixels between
        // them round off the corners.
        FillColor(hdc, RECTL{tab.left + 2, tab.top, tab.right - 2, tab.top + 1}, light);
        FillColor(hdc, RECTL{tab.left, tab.top + 2, tab.left + 1, tab.bottom}, light);
        FillColor(hdc, RECTL{tab.left + 1, tab.top + 1, tab.left + 2, tab.top + 2}, light);
        FillColor(hdc, RECTL{tab.right - 1, tab.top + 2, tab.right, tab.bottom}, dark);
        FillColor(hdc, RECTL{tab.right - 2, tab.top + 2, tab.right - 1, tab.bottom}, shadow);
        FillColor(hdc, RECTL{tab.right - 2, tab.top + 1, tab.right - 1, tab.top + 2}, dark);
        std::shared_ptr<Page> page = FindPage(s->pages[i]);
        if (!page) {
            continue;
        }
        LONG x = tab.left + 6;
        if (page->icon != nullptr) {
            DrawIconEx(hdc, x, tab.top + 2, page->icon, 16, 16, 0, nullptr, DI_NORMAL);
            x += 18;
        }
        DrawControlText(hdc, page->title, RECTL{x, tab.top + 2, tab.right - 4, tab.top + 18},
                        DT_SINGLELINE | DT_VCENTER, true);
    }
    EndPaint(sheet, &ps);
}

} // namespace

LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state is attached after CreateWindowExA has returned, so messages sent during creation
    // find none and get the default handling.
    SheetState* s = StateOf(hwnd);
    if (s == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Ok(hwnd, s);
            break;
        case IDCANCEL:
            Cancel(hwnd, s);
            break;
        case ID_APPLY_NOW:
            LeaveAndApply(hwnd, s, false);
            break;
        default:
            break;
        }
        return 0;
    // Closing from the title bar counts as Cancel, so the page shown is asked here too.
    case WM_CLOSE:
        Cancel(hwnd, s);
        return 0;
    case PSM_CHANGED:
        EnableWindow(s->apply, TRUE);
        return 0;
    case PSM_UNCHANGED:
        EnableWindow(s->apply, FALSE);
        return 0;
    case PSM_SETCURSEL: {
        int index = static_cast<int>(wParam);
        // A page handle in lParam takes precedence over the index in wParam. A handle that is not
        // in the sheet gives -1, which Select refuses.
        if (lParam != 0) {
            auto at = std::find(s->pages.begin(), s->pages.end(),
                                reinterpret_cast<HPROPSHEETPAGE>(lParam));
            index = at != s->pages.end() ? static_cast<int>(at - s->pages.begin()) : -1;
        }
        return Select(hwnd, index) ? TRUE : FALSE;
    }
    case PSM_GETCURRENTPAGEHWND: {
        std::shared_ptr<Page> page = s->current >= 0 ? FindPage(s->pages[s->current]) : nullptr;
        return page ? reinterpret_cast<LRESULT>(page->dialog) : 0;
    }
    case PSM_PRESSBUTTON: {
        const int id = wParam == PSBTN_OK         ? IDOK
                       : wParam == PSBTN_CANCEL   ? IDCANCEL
                       : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW
                                                  : 0;
        if (id != 0) {
            // Posted and not sent, so that a page can press a button from inside one of its own
            // notifications. The command runs at the next pump, after that handler has returned.
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The halves of lParam are signed: 0xFFFF is -1, just left of or above the client area,
        // and not 65535.
        const LONG x = static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(lParam)));
        const LONG y = static_cast<SHORT>(HIWORD(static_cast<ULONG_PTR>(lParam)));
        for (std::size_t i = 0; i < s->tabs.size(); ++i) {
            const RECTL& t = s->tabs[i];
            // Neighbouring tabs share an edge, but right and bottom are excluded, so a point hits
            // one tab at most. The test uses the plain rectangles, not the enlarged one of the
            // shown tab.
            if (x >= t.left && x < t.right && y >= t.top && y < t.bottom) {
                Select(hwnd, static_cast<int>(i));
            }
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        RECTL client{};
        GetClientRect(hwnd, &client);
        FillColor(reinterpret_cast<HDC>(wParam), client, FaceColor());
        // Reports the background as erased, so BeginPaint leaves fErase at FALSE.
        return 1;
    }
    case WM_PAINT:
        PaintSheet(hwnd, s);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool SheetSelect(HWND sheet, int index) {
    return Select(sheet, index);
}

// Null for a page that has not been selected yet, since its dialog is made on first showing.
HWND SheetPageWindow(HWND sheet, int index) {
    SheetState* s = StateOf(sheet);
    if (s == nullptr || index < 0 || index >= static_cast<int>(s->pages.size())) {
        return nullptr;
    }
    std::shared_ptr<Page> page = FindPage(s->pages[static_cast<std::size_t>(index)]);
    return page && page->dialog != nullptr && Find(page->dialog) ? page->dialog : nullptr;
}

std::vector<std::string> SheetTitles(HWND sheet) {
    std::vector<std::string> titles;
    if (SheetState* s = StateOf(sheet)) {
        for (HPROPSHEETPAGE handle : s->pages) {
            std::shared_ptr<Page> page = FindPage(handle);
            // A page that is gone still contributes an empty title, so positions in the result
            // match the tab indexes.
            titles.push_back(page ? page->title : std::string());
        }
    }
    return titles;
}

// Drops the records alone: no release callbacks run, no dialogs are destroyed and no reference
// counts are lowered.
void ResetSheets() {
    PageTable& t = Pages();
    std::lock_guard guard(t.lock);
    t.pages.clear();
}

void RegisterSheetClass() {
    RegisterBuiltInClass(ClassInfo{kSheetClass, &SheetProc, 0, nullptr, nullptr, 0});
}

} // namespace plat::ui

using namespace plat;

// PropertySheetA registers the classes itself, so a program that just shows a sheet need not call
// this first.
void InitCommonControls() {
    ui::RegisterBuiltInClasses();
}

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* psp) {
    // Records of 40 bytes and up to a page's worth of the caller's own data behind them.
    constexpr DWORD kMaxRecord = 4096;
    // dwSize decides how many bytes are copied, so it is bounded on both sides. Templates in
    // memory are refused, and the lookup below accepts a template by resource number but not by
    // name.
    if (psp == nullptr || psp->dwSize < sizeof(PROPSHEETPAGEA) || psp->dwSize > kMaxRecord ||
        (psp->dwFlags & PSP_DLGINDIRECT) || psp->pfnDlgProc == nullptr) {
        return nullptr;
    }
    const ui::ModuleResources* resources = ui::ResourcesOf(psp->hInstance);
    const ui::DialogTemplate* tmpl =
        resources != nullptr && IS_INTRESOURCE(psp->pszTemplate)
            ? ui::FindDialogTemplate(
                  *resources, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(psp->pszTemplate)))
            : nullptr;
    if (tmpl == nullptr) {
        return nullptr;
    }
    auto page = std::make_shared<ui::Page>();
    page->owner = CurrentProcess();
    page->record.assign(reinterpret_cast<const BYTE*>(psp),
                        reinterpret_cast<const BYTE*>(psp) + psp->dwSize);
    page->tmpl = tmpl;
    // From here on the copy is used, so the callback sees the same address that the page's dialog
    // later receives.
    PROPSHEETPAGEA* copy = page->psp();
    // With PSP_USETITLE, pszTitle is either text or the number of a string resource. Without it
    // the tab shows the template's caption, or nothing if there is none.
    if ((copy->dwFlags & PSP_USETITLE) && copy->pszTitle != nullptr) {
        if (IS_INTRESOURCE(copy->pszTitle)) {
            char title[256] = {};
            LoadStringA(copy->hInstance,
                        static_cast<UINT>(reinterpret_cast<ULONG_PTR>(copy->pszTitle)), title,
                        sizeof title);
            page->title = title;
        } else {
            page->title = copy->pszTitle;
        }
    } else {
        page->title = tmpl->caption != nullptr ? tmpl->caption : "";
    }
    if (copy->dwFlags & PSP_USEHICON) {
        page->icon = copy->hIcon;
    } else if (copy->dwFlags & PSP_USEICONID) {
        page->icon = LoadIconA(copy->hInstance, copy->pszIcon);
    }
    // A callback can veto the page by returning 0. It is asked before the reference count is
    // raised and the handle given out, so a veto leaves nothing to undo.
    if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback != nullptr &&
        copy->pfnCallback(nullptr, PSPCB_CREATE, copy) == 0) {
        return nullptr;
    }
    if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent != nullptr) {
        ++*copy->pcRefParent;
    }
    ui::PageTable& t = ui::Pages();
    // Locked this late because the callback above may itself create or look up pages.
    std::lock_guard guard(t.lock);
    const auto handle = reinterpret_cast<HPROPSHEETPAGE>(t.next);
    t.next += 4;
    t.pages.emplace(handle, std::move(page));
    return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    // Checks that the page exists and belongs to the calling process, which ReleasePage does not
    // do.
    if (!ui::FindPage(hPSPage)) {
        return FALSE;
    }
    ui::ReleasePage(hPSPage);
    return TRUE;
}

// Collects the pages, lays out and creates the sheet, runs it modally and releases the pages.
// Returns 1 after OK, 0 after Cancel, and -1 when there was no usable page, no window, or no page
// willing to be shown.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* h) {
    ui::RegisterBuiltInClasses();
    if (h == nullptr || h->dwSize < sizeof(PROPSHEETHEADERA)) {
        return -1;
    }
    std::vector<HPROPSHEETPAGE> pages;
    for (UINT i = 0; i < h->nPages; ++i) {
        if (h->dwFlags & PSH_PROPSHEETPAGE) {
            const auto* record = reinterpret_cast<const BYTE*>(h->ppsp);
            std::size_t offset = 0;
            // Records may differ in length, so the start of record i is found by adding up the
            // dwSize of those before it: after records of 40 and 60 bytes, the third starts at
            // 100.
            for (UINT k = 0; k < i; ++k) {
                offset += reinterpret_cast<const PROPSHEETPAGEA*>(record + offset)->dwSize;
            }
            // A record that cannot become a page is skipped and those behind it move up.
            // nStartPage is later applied to this shortened list.
            if (HPROPSHEETPAGE page = CreatePropertySheetPageA(
                    reinterpret_cast<const PROPSHEETPAGEA*>(record + offset))) {
                pages.push_back(page);
            }
        } else if (h->phpage != nullptr && ui::FindPage(h->phpage[i])) {
            pages.push_back(h->phpage[i]);
        }
    }
    if (pages.empty()) {
        return -1;
    }
    // The layout: the largest page, the tabs above it, the buttons below, 7 pixels of margin.
    LONG pageWidth = 0, pageHeight = 0;
    for (HPROPSHEETPAGE handle : pages) {
        auto page = ui::FindPage(handle);
        pageWidth = std::max(pageWidth, ui::DialogUnitsX(page->tmpl->cx));
        pageHeight = std::max(pageHeight, ui::DialogUnitsY(page->tmpl->cy));
    }
    constexpr LONG kMargin = 7, kTabHeight = 20;
    const LONG buttonWidth = ui::DialogUnitsX(50), buttonHeight = ui::DialogUnitsY(14);
    auto state = std::make_unique<ui::SheetState>();
    // The 6 extra pixels are the 3 on each side that pageArea takes off again. A largest page of
    // 200 by 100 gives the frame {7,27,213,133} and the area {10,30,210,130}, exactly the page's
    // size.
    state->frame = RECTL{kMargin, kMargin + kTabHeight, kMargin + pageWidth + 6,
                         kMargin + kTabHeight + pageHeight + 6};
    state->pageArea = RECTL{state->frame.left + 3, state->frame.top + 3, state->frame.right - 3,
                            state->frame.bottom - 3};
    // Narrow pages must still leave room for three buttons, the two gaps of 6 between them and the
    // margins. With buttons of 75 that is 251, more than the 220 that a 200 pixel page needs.
    const LONG width =
        std::max(state->frame.right + kMargin, 3 * buttonWidth + 2 * 6 + 2 * kMargin);
    const LONG buttonTop = state->frame.bottom + kMargin;
    const LONG height = buttonTop + buttonHeight + kMargin;
    std::string caption =
        h->pszCaption != nullptr && !IS_INTRESOURCE(h->pszCaption) ? h->pszCaption : "";
    if (h->dwFlags & PSH_PROPTITLE) {
        caption = "Properties for " + caption;
    }
    const HWND owner = ui::OwnerFor(h->hwndParent);
    const RECTL desk = ui::DesktopRect();
    HWND sheet = CreateWindowExA(WS_EX_CONTROLPARENT, ui::kSheetClass, caption.c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                 desk.left + (desk.right - desk.left - width) / 2,
                                 desk.top + (desk.bottom - desk.top - height) / 2, width, height,
                                 owner, nullptr, h->hInstance, nullptr);
    ui::WindowPtr w = ui::Find(sheet);
    // The sheet is responsible for the pages from here, including those the caller made, so they
    // are released even though it was not shown.
    if (!w) {
        for (HPROPSHEETPAGE page : pages) {
            ui::ReleasePage(page);
        }
        return -1;
    }
    // The tabs, as wide as their titles (and icons).
    LONG x = kMargin + 2;
    for (HPROPSHEETPAGE handle : pages) {
        auto page = ui::FindPage(handle);
        // The 14 covers the 6 pixels PaintSheet leaves before the title and the 4 after it, with 4
        // to spare; 18 is the step it takes past an icon. The two places must change together.
        const LONG tabWidth = gdi::TextWidth(page->title) + 14 + (page->icon ? 18 : 0);
        state->tabs.push_back(RECTL{x, kMargin + 2, x + tabWidth, kMargin + kTabHeight});
        x += tabWidth;
    }
    state->pages = pages;
    // Taken before the move. The object stays where it is, owned by the window from the next line
    // on, so s is good for as long as the window keeps its control.
    ui::SheetState* s = state.get();
    w->control = std::move(state);
    // RunModalLoop rejects a window without a dialog state, and keeps its ended flag and result
    // there.
    w->dialog = std::make_unique<ui::DialogState>();
    w->dialog->modal = true;
    auto button = [&](int id, const char* text, LONG left, DWORD style) {
        return CreateWindowExA(0, WC_BUTTONA, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                               left, buttonTop, buttonWidth, buttonHeight, sheet,
                               reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr,
                               nullptr);
    };
    const LONG right = width - kMargin;
    s->apply = button(ID_APPLY_NOW, "&Apply", right - buttonWidth, BS_PUSHBUTTON | WS_DISABLED);
    // The button is hidden, not left out: SheetProc and ApplyPages use s->apply without a test,
    // and OK and Cancel keep their places.
    if (h->dwFlags & PSH_NOAPPLYNOW) {
        ShowWindow(s->apply, SW_HIDE);
    }
    s->cancel = button(IDCANCEL, "Cancel", right - 2 * buttonWidth - 6, BS_PUSHBUTTON);
    s->ok = button(IDOK, "OK", right - 3 * buttonWidth - 12, BS_DEFPUSHBUTTON);
    // An owner that was disabled beforehand is left that way at the end, so nested modal windows
    // do not enable each other's owners too early.
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner) {
        EnableWindow(owner, FALSE);
    }
    // A start page beyond the list falls back to the first one.
    const int start = h->nStartPage < pages.size() ? static_cast<int>(h->nStartPage) : 0;
    INT_PTR result = -1;
    // If the start page refuses to be shown, the first page is tried. If that fails too, the sheet
    // stays hidden and the result is -1.
    if (ui::Select(sheet, start) || ui::Select(sheet, 0)) {
        ShowWindow(sheet, SW_SHOW);
        SetForegroundWindow(sheet);
        result = ui::RunModalLoop(sheet);
    }
    // The sheet destroys its pages: their dialogs first, then the records.
    for (HPROPSHEETPAGE page : pages) {
        ui::ReleasePage(page);
    }
    // The owner is enabled before the sheet is destroyed, because a disabled window cannot take
    // over the activation.
    if (disableOwner) {
        EnableWindow(owner, TRUE);
    }
    // A handler may have destroyed the sheet during the loop, so it is looked up again first.
    if (ui::Find(sheet)) {
        DestroyWindow(sheet);
    }
    return result;
}

// Windows of the stand-in user interface: the records kept beside the window manager's windows,
// window classes, creation and destruction, the default window procedure, window words, enabled
// and visible state, text, focus, the relations between windows and their geometry.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "../gdi/gdi_internal.h"
#include "../kernel/system_internal.h"
#include "../wm/windows.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// The lock guards the maps, the foreground handle and the counter, not the fields inside a record.
// Callers copy a WindowPtr out under it and then work on the record unlocked. It is a plain mutex,
// so code that holds it must not call Find or NextZOrder, which lock it again.
struct WindowTable {
    std::mutex lock;
    std::map<HWND, WindowPtr> windows;
    std::map<std::string, ClassInfo> classes; // by upper-cased name
    // An entry stays with a null handle once its window goes or is disabled, so "no entry" and
    // "null" both mean that the thread has no focus.
    std::map<DWORD, HWND> focus;              // by thread
    HWND foreground = nullptr;
    // The last number handed out. It survives ResetUserInterface, so numbers keep growing across
    // resets.
    ULONG zOrder = 0;
};

// The table is built at the first call, so code that runs during the start-up of other parts can
// use it whatever the order of their static objects.
WindowTable& Table() {
    static WindowTable table;
    return table;
}

// Only ASCII letters change, whatever the locale: "Button" and "BUTTON" share one key, while bytes
// from 0x80 up must match exactly.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

// A class name given as a string or as an atom (an atom here names nothing).
std::string ClassNameOf(LPCSTR name) {
    // An atom is a small number in the pointer's place, so it has to be ruled out before anything
    // reads the pointer as a string.
    return name != nullptr && !IS_INTRESOURCE(name) ? std::string(name) : std::string();
}

// Right and bottom are exclusive, so equal edges enclose nothing; a reversed rectangle counts as
// empty too.
bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// The shared pointer is copied while the lock is held, so the record stays alive for the caller
// even if another call removes it from the table right after. A record marked destroyed counts as
// absent.
WindowPtr Find(HWND hwnd) {
    WindowTable& t = Table();
    std::lock_guard guard(t.lock);
    auto found = t.windows.find(hwnd);
    return found != t.windows.end() && !found->second->destroyed ? found->second : nullptr;
}

// An unknown window and one of another process both give nullptr, so callers such as DestroyWindow
// and SetWindowLongA report the two alike.
WindowPtr FindOwn(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    wm::WindowInfo info;
    if (!w || !wm::FindWindow(hwnd, &info) || info.owner != CurrentProcess()) {
        return nullptr;
    }
    return w;
}

// The window manager lists descendants of every depth; comparing the parent keeps the direct ones.
// The list is a copy, so a procedure called while walking it may destroy windows that are still in
// it.
std::vector<HWND> Children(HWND hwnd) {
    std::vector<HWND> children;
    for (HWND h : wm::Descendants(hwnd)) {
        wm::WindowInfo info;
        if (wm::FindWindow(h, &info) && info.parent == hwnd) {
            children.push_back(h);
        }
    }
    return children;
}

// Climbs the window manager's parents only, so an owned pop-up is its own root. An unknown handle
// comes back unchanged, because the first lookup fails and ends the loop.
HWND RootOf(HWND hwnd) {
    wm::WindowInfo info;
    while (wm::FindWindow(hwnd, &info) && info.parent != nullptr) {
        hwnd = info.parent;
    }
    return hwnd;
}

// An unknown window gives an all-zero rectangle, not an error, so a caller that must tell the two
// apart has to look the window up itself.
RECTL ScreenRect(HWND hwnd) {
    wm::WindowInfo info;
    return wm::FindWindow(hwnd, &info) ? info.client : RECTL{};
}

// The first number is 1, which puts any numbered window above a record still at its default 0.
// Call it before taking the table's lock, as SetForegroundWindow does.
ULONG NextZOrder() {
    WindowTable& t = Table();
    std::lock_guard guard(t.lock);
    return ++t.zOrder;
}

void RegisterBuiltInClass(const ClassInfo& info) {
    WindowTable& t = Table();
    std::lock_guard guard(t.lock);
    // The first registration of a name wins and a repeat changes nothing. The key is folded, while
    // info.name keeps its spelling for GetClassNameA.
    t.classes.try_emplace(Fold(info.name), info);
}

} // namespace plat::ui

namespace plat::internal {

// The window manager destroyed a window (or its process ended): its record and surface go.
void UserWindowDestroyed(HWND hwnd) {
    // Declared outside the locked block so that the record outlives its table entry: the messages
    // and the surface are then dropped without the lock held.
    ui::WindowPtr w;
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        auto found = t.windows.find(hwnd);
        if (found == t.windows.end()) {
            // A window without a record here has nothing to clean up; this is also the way out
            // when a reset has already emptied the table.
            return;
        }
        w = found->second;
        t.windows.erase(found);
        // Any thread may have had the focus here, so each entry is checked; a stale handle would
        // otherwise be returned by GetFocus.
        for (auto& [thread, focus] : t.focus) {
            if (focus == hwnd) {
                focus = nullptr;
            }
        }
        if (t.foreground == hwnd) {
            t.foreground = nullptr;
        }
    }
    // The record may still be held by a call further up the stack, for instance the window's own
    // procedure; the flag tells such a holder that the window is gone.
    w->destroyed = true;
    ui::ForgetWindowMessages(hwnd);
    if (w->surface != nullptr) {
        ui::DeleteSurface(w->surface);
        w->surface = nullptr;
    }
}

void ResetUserInterface() {
    // The records are copied out first, so that the table can be emptied under the lock and the
    // surfaces deleted after it is released.
    std::vector<ui::WindowPtr> all;
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        for (auto& [hwnd, w] : t.windows) {
            all.push_back(w);
        }
        t.windows.clear();
        // Owner 0 marks the built-in classes, which stay; those registered by programs go.
        std::erase_if(t.classes, [](const auto& c) { return c.second.owner != 0; });
        t.focus.clear();
        t.foreground = nullptr;
    }
    for (const ui::WindowPtr& w : all) {
        w->destroyed = true;
        if (w->surface != nullptr) {
            ui::DeleteSurface(w->surface);
            w->surface = nullptr;
        }
    }
    ui::ResetMessages();
    ui::ResetRecords();
    ui::ResetResources();
    ui::ResetSheets();
}

} // namespace plat::internal

using namespace plat;

// ---- classes ------------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) {
    // The built-in classes go in first because RegisterBuiltInClass leaves a taken name alone: a
    // program class registered before them would otherwise replace a control. It must also run
    // before the lock below, which it takes itself.
    ui::RegisterBuiltInClasses();
    // The name must be a real string, since it becomes the map's key. The extra bytes are limited
    // to 0 to 1024 because each window of the class allocates that many.
    if (lpWndClass == nullptr || lpWndClass->lpfnWndProc == nullptr ||
        lpWndClass->lpszClassName == nullptr || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
        lpWndClass->cbWndExtra < 0 || lpWndClass->cbWndExtra > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ui::WindowTable& t = ui::Table();
    std::lock_guard guard(t.lock);
    const std::string key = ui::Fold(lpWndClass->lpszClassName);
    if (t.classes.contains(key)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    t.classes[key] =
        ui::ClassInfo{lpWndClass->lpszClassName, lpWndClass->lpfnWndProc, lpWndClass->cbWndExtra,
                      lpWndClass->hbrBackground, lpWndClass->hInstance,   CurrentProcess()};
    // The atom: a small number that names the class (not used to find it here).
    return static_cast<ATOM>(0xC000 + t.classes.size());
}

// Only the process that registered a class can remove it, which keeps the built-in ones in place.
// Windows already made from the class go on working, since CreateWindowExA copied the procedure,
// brush and name into their records.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    ui::WindowTable& t = ui::Table();
    std::lock_guard guard(t.lock);
    auto found = t.classes.find(ui::Fold(ui::ClassNameOf(lpClassName)));
    if (found == t.classes.end() || found->second.owner != CurrentProcess()) {
        return FALSE;
    }
    t.classes.erase(found);
    return TRUE;
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w || lpClassName == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // One place is kept for the terminator and longer names are cut: with room for 8, "COMBOBOX"
    // gives "COMBOBO" and the answer 7.
    const std::size_t n = std::min<std::size_t>(w->className.size(), nMaxCount - 1);
    std::memcpy(lpClassName, w->className.data(), n);
    lpClassName[n] = '\0';
    return static_cast<int>(n);
}

BOOL IsWindowUnicode(HWND hWnd) {
    ui::WindowPtr w = ui::Find(hWnd);
    return w && w->unicode ? TRUE : FALSE;
}

// ---- creation and destruction -------------------------------------------------------------------

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) {
    ui::RegisterBuiltInClasses();
    ui::ClassInfo cls;
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        auto found = t.classes.find(ui::Fold(ui::ClassNameOf(lpClassName)));
        if (found == t.classes.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Copied, so that the lock is free before WM_CREATE runs and a class unregistered
        // meanwhile does not matter.
        cls = found->second;
    }
    const bool child = (dwStyle & WS_CHILD) != 0;
    // A default size is 320 x 240, and each dimension is resolved by itself. Negative sizes become
    // 0, which keeps right and bottom from lying before left and top.
    const LONG width = std::max(nWidth == CW_USEDEFAULT ? 320 : nWidth, 0);
    const LONG height = std::max(nHeight == CW_USEDEFAULT ? 240 : nHeight, 0);
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    if (child) {
        wm::WindowInfo parent;
        if (hWndParent == nullptr || !wm::FindWindow(hWndParent, &parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The window manager works in screen coordinates, while a child's X and Y count from its
        // parent's client corner: (10, 20) in a parent at (100, 50) becomes (110, 70).
        const LONG left = parent.client.left + X, top = parent.client.top + Y;
        hwnd = wm::CreateChildWindow(hWndParent, RECTL{left, top, left + width, top + height});
    } else {
        if (hWndParent != nullptr && !wm::FindWindow(hWndParent, nullptr)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The owner is always a top-level window, so a control passed as the parent stands for the
        // window it lies in.
        owner = hWndParent != nullptr ? ui::RootOf(hWndParent) : nullptr;
        LONG left = X, top = Y;
        // X alone decides: when it asks for the default, Y is ignored and the window is centred
        // both ways. A 320 x 240 window on a 1024 x 768 desktop at the origin lands at (352, 264).
        if (X == CW_USEDEFAULT) {
            const RECTL desk = ui::DesktopRect();
            left = desk.left + (desk.right - desk.left - width) / 2;
            top = desk.top + (desk.bottom - desk.top - height) / 2;
        }
        hwnd = wm::CreateWindow(RECTL{left, top, left + width, top + height});
    }
    if (hwnd == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto w = std::make_shared<ui::Window>();
    w->hwnd = hwnd;
    w->className = cls.name;
    w->proc = cls.proc;
    w->background = cls.background;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    w->text = lpWindowName != nullptr && !IS_INTRESOURCE(lpWindowName) ? lpWindowName : "";
    // For a child the menu argument carries its identifier, as the platform defines it; a
    // top-level window gets 0.
    w->id = child ? static_cast<LONG_PTR>(reinterpret_cast<ULONG_PTR>(hMenu)) : 0;
    w->owner = owner;
    w->instance = hInstance;
    // The new bytes start at zero, and GetWindowLongA checks its offsets against this size.
    w->extra.resize(static_cast<std::size_t>(cls.windowBytes));
    // Children get neither a surface nor a z-order number. NextZOrder takes the table's lock, so
    // this has to come before the block that holds it.
    if (!child) {
        w->surface = ui::NewSurface(width, height);
        w->zOrder = ui::NextZOrder();
    }
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        // The record must be in the table before WM_CREATE is sent: ControlMessage looks it up
        // with Find to attach the control's state, and without it the message would be lost.
        t.windows[hwnd] = w;
    }
    // The structure lists height before width and Y before X, so the order here matters. The size
    // is the resolved one, while X and Y are passed on as given, even when they are CW_USEDEFAULT.
    CREATESTRUCTA cs{lpParam,
                     hInstance,
                     hMenu,
                     hWndParent,
                     height,
                     width,
                     Y,
                     X,
                     static_cast<LONG>(dwStyle),
                     lpWindowName,
                     lpClassName,
                     dwExStyle};
    // A procedure refuses the window by answering -1. The window exists by then, so it goes
    // through the full destruction, with WM_DESTROY and WM_NCDESTROY.
    if (ui::Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (dwStyle & WS_VISIBLE) {
        // This only marks the area; the drawing waits until the thread's painting runs.
        ui::Invalidate(hwnd, nullptr, true);
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
    ui::WindowPtr w = ui::FindOwn(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->destroying) {
        return FALSE; // already on its way (a second call from its own WM_DESTROY)
    }
    w->destroying = true;
    // WM_DESTROY goes to the window and then down to its descendants, while they all still exist;
    // WM_NCDESTROY comes back up, children first.
    std::function<void(HWND)> destroy = [&](HWND h) {
        ui::Send(h, WM_DESTROY, 0, 0);
        // The children are listed after the parent's WM_DESTROY has run, so those that its
        // procedure destroyed itself are not visited again.
        for (HWND child : ui::Children(h)) {
            destroy(child);
        }
    };
    std::function<void(HWND)> ncdestroy = [&](HWND h) {
        for (HWND child : ui::Children(h)) {
            ncdestroy(child);
        }
        ui::Send(h, WM_NCDESTROY, 0, 0);
    };
    // Style, parent and place are read before any message goes out, because the window manager no
    // longer knows the window when they are needed below.
    const bool visible = (w->style & WS_VISIBLE) != 0;
    const HWND parent = GetParent(hWnd);
    const bool child = (w->style & WS_CHILD) != 0;
    RECTL area = ui::ScreenRect(hWnd);
    destroy(hWnd);
    ncdestroy(hWnd);
    wm::DestroyWindow(hWnd);
    // What the window covered in its parent shows the parent again.
    if (child && visible && parent != nullptr) {
        // Turns screen coordinates into the parent's: with the parent at (100, 50), a child at
        // (110, 70) to (190, 90) uncovers (10, 20) to (90, 40).
        const RECTL p = ui::ScreenRect(parent);
        area =
            RECTL{area.left - p.left, area.top - p.top, area.right - p.left, area.bottom - p.top};
        ui::Invalidate(parent, &area, true);
    }
    return TRUE;
}

// The text calls reach the record through the messages handled here, so a control that answers
// WM_SETTEXT or WM_GETTEXT itself replaces this storage. A procedure that passes a message on gets
// the plain behaviour.
LRESULT CALLBACK DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        return 0;
    }
    switch (Msg) {
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        ui::Invalidate(hWnd, nullptr, true);
        return TRUE;
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPSTR>(lParam);
        // wParam is the buffer's size with the terminator. Zero has to leave here, as wParam - 1
        // would wrap round to a huge count.
        if (out == nullptr || wParam == 0) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND: {
        // Answering 0 tells the sender that nothing was erased; a class without a brush leaves its
        // background to its own painting.
        if (w->background == nullptr) {
            return 0;
        }
        RECTL client{};
        GetClientRect(hWnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, w->background);
        return 1;
    }
    case WM_PAINT: {
        // Nothing is drawn, but the pair still takes the update region away; without it the window
        // would go on asking to be painted.
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The platform uses the low four bits for itself, so they are masked off before the
        // comparison. The close then goes through WM_CLOSE, which lets the window's procedure
        // refuse it.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            ui::Send(hWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SETFONT:
        // Only the handle is kept. The font stays the caller's and is not deleted with the window.
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_CONTEXTMENU:
    case WM_HELP:
        // A child hands these to its parent, until some window handles them.
        if (w->style & WS_CHILD) {
            return ui::Send(GetParent(hWnd), Msg, wParam, lParam);
        }
        return Msg == WM_HELP ? TRUE : 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, Msg, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc != nullptr ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// ---- window words -------------------------------------------------------------------------------

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWL_WNDPROC:
        return static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->proc));
    case GWL_HINSTANCE:
        return static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->instance));
    case GWL_HWNDPARENT:
        return static_cast<LONG>(reinterpret_cast<LONG_PTR>(GetParent(hWnd)));
    case GWL_ID:
        return static_cast<LONG>(w->id);
    case GWL_STYLE:
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA:
        return static_cast<LONG>(w->userData);
    default:
        break;
    }
    // A dialog's words come before the class's extra bytes at the same offsets: 0, 4 and 8 read
    // words[0], words[1] and words[2]. Other offsets fall through to the extra bytes.
    if (nIndex >= 0 && w->dialog && nIndex <= DWL_USER && nIndex % 4 == 0) {
        return static_cast<LONG>(w->dialog->words[nIndex / 4]);
    }
    // All four bytes must lie inside the extra bytes: with 8 of them offset 4 is accepted and 5 is
    // not. The copy by memcpy allows offsets that are not aligned for a LONG.
    if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + 4 <= w->extra.size()) {
        LONG value;
        std::memcpy(&value, w->extra.data() + nIndex, sizeof value);
        return value;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    // Only the owning process may write, while GetWindowLongA reads any window that has a record.
    ui::WindowPtr w = ui::FindOwn(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read first, through the same index rules, because each successful branch answers with the
    // old value. An old value of 0 looks like a failure, so callers need the last error to tell
    // them apart.
    const LONG previous = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
    case GWL_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(dwNewLong));
        return previous;
    case GWL_ID:
        w->id = dwNewLong;
        return previous;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(dwNewLong);
        return previous;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(dwNewLong);
        return previous;
    case GWL_USERDATA:
        w->userData = dwNewLong;
        return previous;
    case GWL_HINSTANCE:
    case GWL_HWNDPARENT:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    default:
        break;
    }
    if (nIndex >= 0 && w->dialog && nIndex <= DWL_USER && nIndex % 4 == 0) {
        w->dialog->words[nIndex / 4] = dwNewLong;
        // The procedure is held twice, as the word that GetWindowLongA reads back and as the typed
        // pointer in the dialog's state, so both have to change together.
        if (nIndex == DWL_DLGPROC) {
            w->dialog->proc = reinterpret_cast<DLGPROC>(static_cast<LONG_PTR>(dwNewLong));
        }
        return previous;
    }
    if (nIndex >= 0 && static_cast<std::size_t>(nIndex) + 4 <= w->extra.size()) {
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return previous;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// ---- state --------------------------------------------------------------------------------------

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        return FALSE;
    }
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // Negating bEnable turns any non-zero value into a plain bool. A window already in the wanted
    // state gets no message and no repaint; the answer is whether it was disabled before the call.
    if (wasDisabled == !bEnable) {
        return wasDisabled ? TRUE : FALSE;
    }
    w->style = bEnable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    if (!bEnable) {
        // A window that is disabled loses the focus.
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        // The focus is cleared directly, without WM_KILLFOCUS. The guard ends with this block, so
        // WM_ENABLE below is sent with the lock free.
        for (auto& [thread, focus] : t.focus) {
            if (focus == hWnd) {
                focus = nullptr;
            }
        }
    }
    ui::Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    ui::Invalidate(hWnd, nullptr, true);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        // The disabled bit lives in the record, so a window known only to the window manager
        // counts as enabled. A disabled parent is not considered.
        return wm::FindWindow(hWnd, nullptr) ? TRUE : FALSE;
    }
    return (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    ui::WindowPtr w = ui::Find(hWnd);
    if (!w) {
        return FALSE;
    }
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    const bool show = nCmdShow != SW_HIDE;
    // Comes before the early return on purpose: showing a top-level window that is already visible
    // still raises it to the top.
    if (show && !(w->style & WS_CHILD)) {
        w->zOrder = ui::NextZOrder();
    }
    if (wasVisible == show) {
        return wasVisible ? TRUE : FALSE;
    }
    // Changed before the message goes out, so a handler of WM_SHOWWINDOW that asks for the state
    // sees the new one.
    w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
    ui::Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (show) {
        ui::Invalidate(hWnd, nullptr, true);
    } else if (w->style & WS_CHILD) {
        // The parent shows again where the child was.
        const HWND parent = GetParent(hWnd);
        const RECTL p = ui::ScreenRect(parent), r = ui::ScreenRect(hWnd);
        const RECTL area{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
        ui::Invalidate(parent, &area, true);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    if (!wm::FindWindow(hWnd, nullptr)) {
        return FALSE;
    }
    // A window is visible only when its whole chain of parents is, so one hidden ancestor is
    // enough for FALSE. Windows without a record do not hide anything, and owners are not looked
    // at.
    for (HWND h = hWnd; h != nullptr;) {
        ui::WindowPtr w = ui::Find(h);
        if (w && !(w->style & WS_VISIBLE)) {
            return FALSE;
        }
        wm::WindowInfo info;
        h = wm::FindWindow(h, &info) ? info.parent : nullptr;
    }
    return TRUE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!ui::Find(hWnd)) {
        return FALSE;
    }
    return ui::Send(hWnd, WM_SETTEXT, 0,
                    reinterpret_cast<LPARAM>(lpString != nullptr ? lpString : ""))
               ? TRUE
               : FALSE;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    const std::string text = ui::Narrow(lpString != nullptr ? lpString : u"");
    return SetWindowTextA(hWnd, text.c_str());
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0 || !ui::Find(hWnd)) {
        return 0;
    }
    return static_cast<int>(ui::Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                     reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0 || !ui::Find(hWnd)) {
        return 0;
    }
    // Fetched as bytes first and then widened one to one, so a text cut to nMaxCount - 1 bytes
    // still fits the caller's buffer together with its terminator.
    std::string text(static_cast<std::size_t>(nMaxCount), '\0');
    const int n = GetWindowTextA(hWnd, text.data(), nMaxCount);
    const std::u16string wide =
        ui::Widen(std::string_view(text.data(), static_cast<std::size_t>(n)));
    std::copy(wide.begin(), wide.end(), lpString);
    lpString[wide.size()] = u'\0';
    return n;
}

int GetWindowTextLengthA(HWND hWnd) {
    return ui::Find(hWnd) ? static_cast<int>(ui::Send(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

HWND SetFocus(HWND hWnd) {
    // A refused window leaves the current focus as it was. A null handle is allowed and takes the
    // focus away from the thread's window.
    if (hWnd != nullptr && (!ui::Find(hWnd) || !IsWindowEnabled(hWnd))) {
        return nullptr;
    }
    HWND previous = nullptr;
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        HWND& focus = t.focus[wm::CurrentThreadId()];
        previous = focus;
        focus = hWnd;
    }
    // Messages go out after the lock is released and the table updated, so GetFocus called inside
    // WM_KILLFOCUS already answers the new window. Setting the focus where it already is sends
    // nothing.
    if (previous != hWnd) {
        if (previous != nullptr) {
            ui::Send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
        }
        if (hWnd != nullptr) {
            ui::Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        }
    }
    return previous;
}

HWND GetFocus() {
    ui::WindowTable& t = ui::Table();
    std::lock_guard guard(t.lock);
    auto found = t.focus.find(wm::CurrentThreadId());
    return found != t.focus.end() ? found->second : nullptr;
}

BOOL SetForegroundWindow(HWND hWnd) {
    ui::WindowPtr root = ui::Find(ui::RootOf(hWnd));
    if (!root) {
        return FALSE;
    }
    // The whole top-level window comes forward, even when a control was passed. The number is
    // taken before the lock because NextZOrder uses the same mutex.
    root->zOrder = ui::NextZOrder();
    ui::WindowTable& t = ui::Table();
    std::lock_guard guard(t.lock);
    t.foreground = root->hwnd;
    return TRUE;
}

HWND GetForegroundWindow() {
    ui::WindowTable& t = ui::Table();
    std::lock_guard guard(t.lock);
    return t.foreground;
}

// ---- relations ----------------------------------------------------------------------------------

HWND GetParent(HWND hWnd) {
    wm::WindowInfo info;
    if (!wm::FindWindow(hWnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child answers its parent and a top-level window its owner. Code that must not cross from a
    // pop-up to its owner, such as RootOf and IsChild, therefore reads the window manager's parent
    // directly.
    if (info.parent != nullptr) {
        return info.parent;
    }
    ui::WindowPtr w = ui::Find(hWnd);
    return w ? w->owner : nullptr;
}

namespace {

// The top-level windows this layer made, nearest the top first.
std::vector<ui::WindowPtr> TopLevelByZOrder() {
    std::vector<ui::WindowPtr> tops;
    {
        ui::WindowTable& t = ui::Table();
        std::lock_guard guard(t.lock);
        for (const auto& [hwnd, w] : t.windows) {
            if (!(w->style & WS_CHILD) && !w->destroyed) {
                tops.push_back(w);
            }
        }
    }
    std::sort(tops.begin(), tops.end(),
              [](const ui::WindowPtr& a, const ui::WindowPtr& b) { return a->zOrder > b->zOrder; });
    return tops;
}

} // namespace

HWND GetWindow(HWND hWnd, UINT uCmd) {
    wm::WindowInfo info;
    if (!wm::FindWindow(hWnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (uCmd == GW_CHILD) {
        const std::vector<HWND> children = ui::Children(hWnd);
        return children.empty() ? nullptr : children.front();
    }
    if (uCmd == GW_OWNER) {
        ui::WindowPtr w = ui::Find(hWnd);
        return w && info.parent == nullptr ? w->owner : nullptr;
    }
    // Children are listed in creation order and top-level windows from the top down, so "next"
    // means a later child in one case and a lower window in the other.
    std::vector<HWND> siblings;
    if (info.parent != nullptr) {
        siblings = ui::Children(info.parent);
    } else {
        for (const ui::WindowPtr& w : TopLevelByZOrder()) {
            siblings.push_back(w->hwnd);
        }
    }
    // A top-level window without a record is not in the list. Next and previous then answer
    // nullptr, which is why the end is tested before the neighbour is read; first and last still
    // answer.
    auto at = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
    case GW_HWNDPREV:
        return at != siblings.end() && at != siblings.begin() ? *(at - 1) : nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd) {
    if (hWnd != nullptr) {
        return GetWindow(hWnd, GW_CHILD);
    }
    // Without a window the question is about the desktop, and hidden top-level windows are passed
    // over.
    for (const ui::WindowPtr& w : TopLevelByZOrder()) {
        if (w->style & WS_VISIBLE) {
            return w->hwnd;
        }
    }
    return nullptr;
}

// A window is not its own child, and ownership does not count: only a strict ancestor in the
// parent chain gives TRUE.
BOOL IsChild(HWND hWndParent, HWND hWnd) {
    wm::WindowInfo info;
    while (wm::FindWindow(hWnd, &info) && info.parent != nullptr) {
        if (info.parent == hWndParent) {
            return TRUE;
        }
        hWnd = info.parent;
    }
    return FALSE;
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (lpEnumFunc == nullptr || !wm::FindWindow(hWndParent, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Reaches descendants at every depth, not just direct children. A callback that stops the walk
    // still leaves the answer TRUE.
    for (HWND child : wm::Descendants(hWndParent)) {
        if (!lpEnumFunc(child, lParam)) {
            break;
        }
    }
    return TRUE;
}

// ---- geometry -----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    wm::WindowInfo info;
    if (lpRect == nullptr || !wm::FindWindow(hWnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = info.client;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    wm::WindowInfo info;
    if (lpPoint == nullptr || !wm::FindWindow(hWnd, &info)) {
        return FALSE;
    }
    lpPoint->x -= info.client.left;
    lpPoint->y -= info.client.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    wm::WindowInfo info;
    if (lpPoint == nullptr || !wm::FindWindow(hWnd, &info)) {
        return FALSE;
    }
    lpPoint->x += info.client.left;
    lpPoint->y += info.client.top;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    // A null window stands for the screen, whose origin is (0, 0), so the same subtraction serves
    // every combination.
    POINTL from{0, 0}, to{0, 0};
    if ((hWndFrom != nullptr && !ClientToScreen(hWndFrom, &from)) ||
        (hWndTo != nullptr && !ClientToScreen(hWndTo, &to))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // With the source at (110, 70) and the target at (100, 50) the offset is (10, 20), and point
    // (1, 2) becomes (11, 22).
    const LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints != nullptr && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // The vertical offset goes in the high word and the horizontal in the low: (10, 20) answers
    // 0x0014000A. The mask keeps a negative dx, such as -1, from filling the high word.
    return static_cast<int>(static_cast<ULONG>(dy) << 16 | (static_cast<ULONG>(dx) & 0xFFFF));
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    ui::WindowPtr w = ui::Find(hWnd);
    wm::WindowInfo info;
    if (!w || !wm::FindWindow(hWnd, &info)) {
        return FALSE;
    }
    LONG left = X, top = Y;
    // X and Y count from the parent for a child and from the screen for a top-level window; the
    // window manager takes screen coordinates in both cases.
    if (info.parent != nullptr) {
        const RECTL p = ui::ScreenRect(info.parent);
        left += p.left;
        top += p.top;
    }
    const RECTL before = info.client;
    const RECTL after{left, top, left + std::max(nWidth, 0), top + std::max(nHeight, 0)};
    if (!wm::MoveWindow(hWnd, after)) {
        return FALSE;
    }
    const bool resized = after.right - after.left != before.right - before.left ||
                         after.bottom - after.top != before.bottom - before.top;
    // The surface has to match the window's size. The new one is white and the old picture is
    // lost, which is why a resize repaints below even when bRepaint is FALSE.
    if (resized && w->surface != nullptr) {
        ui::DeleteSurface(w->surface);
        w->surface = ui::NewSurface(after.right - after.left, after.bottom - after.top);
    }
    if (after.left != before.left || after.top != before.top) {
        // Each coordinate travels in 16 bits, in the terms the caller used, so -5 goes out as
        // 0xFFFB.
        ui::Send(hWnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(X), static_cast<WORD>(Y)));
    }
    if (resized) {
        ui::Send(hWnd, WM_SIZE, 0,
                 MAKELPARAM(static_cast<WORD>(after.right - after.left),
                            static_cast<WORD>(after.bottom - after.top)));
    }
    if (bRepaint || resized) {
        if (info.parent != nullptr) {
            const RECTL p = ui::ScreenRect(info.parent);
            // The place the window left, in the parent's coordinates, is painted by the parent;
            // the window's own mark below covers the new place.
            const RECTL old{before.left - p.left, before.top - p.top, before.right - p.left,
                            before.bottom - p.top};
            if (!ui::Empty(old)) {
                ui::Invalidate(info.parent, &old, true);
            }
        }
        ui::Invalidate(hWnd, nullptr, true);
    }
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    ui::WindowPtr w = ui::Find(hWnd);
    wm::WindowInfo info;
    if (!w || !wm::FindWindow(hWnd, &info)) {
        return FALSE;
    }
    if (!(uFlags & SWP_NOMOVE) || !(uFlags & SWP_NOSIZE)) {
        // MoveWindow adds the parent's origin, so values kept by a flag must first lose it. A
        // child at screen (110, 70) in a parent at (100, 50) passes (10, 20) and stays where it
        // is.
        RECTL current = info.client;
        if (info.parent != nullptr) {
            const RECTL p = ui::ScreenRect(info.parent);
            current = RECTL{current.left - p.left, current.top - p.top, current.right - p.left,
                            current.bottom - p.top};
        }
        const int x = (uFlags & SWP_NOMOVE) ? current.left : X;
        const int y = (uFlags & SWP_NOMOVE) ? current.top : Y;
        const int width = (uFlags & SWP_NOSIZE) ? current.right - current.left : cx;
        const int height = (uFlags & SWP_NOSIZE) ? current.bottom - current.top : cy;
        MoveWindow(hWnd, x, y, width, height, TRUE);
    }
    // Showing and hiding follow the move, so a handler of WM_SHOWWINDOW finds the new place and
    // size.
    if (uFlags & SWP_SHOWWINDOW) {
        ShowWindow(hWnd, SW_SHOW);
    }
    if (uFlags & SWP_HIDEWINDOW) {
        ShowWindow(hWnd, SW_HIDE);
    }
    if (!(uFlags & SWP_NOZORDER) && !(w->style & WS_CHILD)) {
        w->zOrder = ui::NextZOrder();
    }
    return TRUE;
}

namespace plat::ui {

// Limited to the calling process and ordered from the top down; hidden windows are included.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    for (const WindowPtr& w : TopLevelByZOrder()) {
        wm::WindowInfo info;
        if (wm::FindWindow(w->hwnd, &info) && info.owner == CurrentProcess()) {
            windows.push_back(w->hwnd);
        }
    }
    return windows;
}

// Reads the record directly and runs no window procedure, unlike GetWindowTextA, so a control that
// answers WM_GETTEXT itself may report something else there.
std::string WindowText(HWND window) {
    WindowPtr w = Find(window);
    return w ? w->text : std::string();
}

std::string ClassName(HWND window) {
    WindowPtr w = Find(window);
    return w ? w->className : std::string();
}

// Code units below 0x100 keep their value as one byte, so U+00E9 becomes 0xE9, and others turn
// into '?'. The length stays the same, and a surrogate pair gives two question marks.
std::string Narrow(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        narrow += c < 0x100 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

std::u16string Widen(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise
        // become 0xFFE9 instead of 0x00E9.
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

} // namespace plat::ui

// The window manager's windows and the primary display: see windows.h.
#include "windows.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "../ddi/engine.h"
#include "../kernel/system_internal.h"
#include "harness.h"

namespace plat::wm {
namespace {

// Window handles are serial numbers from here on, never reused; the desktop has the first.
constexpr ULONG_PTR kFirstWindow = 0x10010;
constexpr ULONG_PTR kWindowStep = 0x10;

struct WindowState {
    std::mutex lock;
    std::map<ULONG_PTR, WindowInfo> windows;
    ULONG_PTR next = kFirstWindow + kWindowStep;
    DisplayDevice* primary = nullptr;
};

WindowState& State() {
    static WindowState state;
    return state;
}

std::atomic<DWORD> gNextThreadId{0x100};

HWND HandleOf(ULONG_PTR value) {
    return reinterpret_cast<HWND>(value);
}

ULONG_PTR ValueOf(HWND hwnd) {
    return reinterpret_cast<ULONG_PTR>(hwnd);
}

bool IsDesktop(HWND hwnd) {
    return ValueOf(hwnd) == kFirstWindow;
}

} // namespace

DWORD CurrentThreadId() {
    thread_local DWORD id = gNextThreadId.fetch_add(1);
    return id;
}

DisplayDevice* PrimaryDisplay() {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    return s.primary;
}

void SetPrimaryDisplay(DisplayDevice* device) {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    s.primary = device;
}

RECTL ScreenRect() {
    DisplayDevice* primary = PrimaryDisplay();
    if (primary == nullptr || !primary->Enabled()) {
        return RECTL{0, 0, 0, 0};
    }
    const GDIINFO& info = primary->gdiInfo();
    return RECTL{0, 0, static_cast<LONG>(info.ulHorzRes), static_cast<LONG>(info.ulVertRes)};
}

HWND DesktopWindow() {
    return HandleOf(kFirstWindow);
}

HWND CreateWindow(const RECTL& client, ProcessId owner) {
    if (!ProcessExists(owner)) {
        return nullptr;
    }
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    const ULONG_PTR value = s.next;
    s.next += kWindowStep;
    s.windows[value] = WindowInfo{HandleOf(value), owner, CurrentThreadId(), client, 0};
    return HandleOf(value);
}

bool FindWindow(HWND hwnd, WindowInfo* info) {
    if (IsDesktop(hwnd)) {
        if (info != nullptr) {
            *info = WindowInfo{hwnd, kSystemProcess, 0, ScreenRect(), 0};
        }
        return true;
    }
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.windows.find(ValueOf(hwnd));
    if (found == s.windows.end()) {
        return false;
    }
    if (info != nullptr) {
        *info = found->second;
    }
    return true;
}

bool MoveWindow(HWND hwnd, const RECTL& client) {
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.windows.find(ValueOf(hwnd));
        if (found == s.windows.end()) {
            return false;
        }
        found->second.client = client;
    }
    WindowObjectsChanged(hwnd);
    return true;
}

bool DestroyWindow(HWND hwnd) {
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        if (s.windows.find(ValueOf(hwnd)) == s.windows.end()) {
            return false;
        }
    }
    // The window objects go first, while the window still answers for its rectangle.
    WindowObjectsDeleted(hwnd);
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    s.windows.erase(ValueOf(hwnd));
    return true;
}

void DestroyProcessWindows(ProcessId pid) {
    std::vector<HWND> owned;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        for (const auto& [value, info] : s.windows) {
            if (info.owner == pid) {
                owned.push_back(info.hwnd);
            }
        }
    }
    for (HWND hwnd : owned) {
        DestroyWindow(hwnd);
    }
}

bool SetWindowPixelFormat(HWND hwnd, LONG format) {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.windows.find(ValueOf(hwnd));
    if (found == s.windows.end()) {
        return false;
    }
    found->second.pixelFormat = format;
    return true;
}

bool VisibleRect(HWND hwnd, RECTL* visible) {
    WindowInfo info;
    if (!FindWindow(hwnd, &info)) {
        return false;
    }
    const RECTL screen = ScreenRect();
    const RECTL r{std::max(info.client.left, screen.left), std::max(info.client.top, screen.top),
                  std::min(info.client.right, screen.right),
                  std::min(info.client.bottom, screen.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        return false;
    }
    if (visible != nullptr) {
        *visible = r;
    }
    return true;
}

void ResetWindows() {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    s.windows.clear();
    s.next = kFirstWindow + kWindowStep;
    s.primary = nullptr;
}

} // namespace plat::wm

namespace plat::internal {

void ResetWindowManager() {
    ResetWindowObjects();
    wm::ResetWindows();
}

} // namespace plat::internal

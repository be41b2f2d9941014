// Window objects of the stand-in engine: EngCreateWnd and the WNDOBJ_* services, and the change
// and delete notifications GDI sends a driver when one of its tracked windows moves, resizes or
// ends. Each object belongs to one window and one device; it is created, changed and deleted only
// under that device's lock, so a driver's change procedure is serialised with its other calls
// and an object the caller found under the lock stays alive while the lock is held.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "../wm/windows.h"
#include "engine.h"

namespace plat {
namespace {

struct WndState {
    std::mutex lock; // the list; taken inside a device lock, never around one
    std::vector<std::unique_ptr<EngWnd>> objects;
};

WndState& State() {
    static WndState state;
    return state;
}

bool SameRect(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window's client rectangle and its visible region: one rectangle (DC_RECT, with empty
// bounds when nothing of the window can be seen) or several (DC_COMPLEX). True when either
// changed.
bool UpdateRegion(EngWnd& w) {
    RECTL client = w.rclClient;
    wm::WindowInfo info;
    if (wm::FindWindow(w.hwnd, &info)) {
        client = info.client;
    }
    std::vector<RECTL> visible;
    wm::VisibleRegion(w.hwnd, &visible);
    if (visible.empty()) {
        visible.push_back(RECTL{0, 0, 0, 0});
    }
    const bool changed =
        !SameRect(client, w.rclClient) || visible.size() != w.region.rects.size() ||
        !std::equal(visible.begin(), visible.end(), w.region.rects.begin(), SameRect);
    w.rclClient = client;
    InitClip(w.region, visible);
    w.coClient = w.region;
    return changed;
}

// The devices that have window objects (of the window, or of any window for nullptr).
std::vector<HDEV> DevicesOf(HWND hwnd) {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<HDEV> devices;
    for (const auto& w : s.objects) {
        if ((hwnd == nullptr || w->hwnd == hwnd) &&
            std::find(devices.begin(), devices.end(), w->hdev) == devices.end()) {
            devices.push_back(w->hdev);
        }
    }
    return devices;
}

// The device's window objects, in creation order.
std::vector<EngWnd*> ObjectsOf(HDEV hdev) {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<EngWnd*> objects;
    for (const auto& w : s.objects) {
        if (w->hdev == hdev) {
            objects.push_back(w.get());
        }
    }
    return objects;
}

// Takes the matching objects out of the list.
std::vector<std::unique_ptr<EngWnd>> Extract(HWND hwnd, HDEV hdev, bool anyWindow) {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<std::unique_ptr<EngWnd>> taken;
    for (auto it = s.objects.begin(); it != s.objects.end();) {
        if ((*it)->hdev == hdev && (anyWindow || (*it)->hwnd == hwnd)) {
            taken.push_back(std::move(*it));
            it = s.objects.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

EngWnd* Find(HWND hwnd, HDEV hdev) {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    for (const auto& w : s.objects) {
        if (w->hwnd == hwnd && w->hdev == hdev) {
            return w.get();
        }
    }
    return nullptr;
}

void DeleteObjects(std::vector<std::unique_ptr<EngWnd>> objects) {
    for (const auto& w : objects) {
        if (w->pfn != nullptr) {
            w->pfn(w.get(), WOC_DELETE);
        }
    }
}

} // namespace

// Every window object's region is computed again; the objects of the window that changed, and
// those whose client rectangle or visible region changed with it, are told. A change procedure
// may change windows itself: the objects are looked up again for each one.
void WindowObjectsChanged(HWND hwnd) {
    for (HDEV hdev : DevicesOf(nullptr)) {
        std::lock_guard device(DeviceFromHandle(hdev)->lock);
        for (EngWnd* listed : ObjectsOf(hdev)) {
            EngWnd* w = Find(listed->hwnd, hdev);
            if (w != listed) {
                continue; // deleted meanwhile
            }
            const bool changed = UpdateRegion(*w);
            if (w->pfn == nullptr || (!changed && w->hwnd != hwnd)) {
                continue;
            }
            if (w->fl & WO_RGN_CLIENT) {
                w->pfn(w, WOC_RGN_CLIENT);
            }
            w->pfn(w, WOC_CHANGED);
        }
    }
}

void WindowObjectsDeleted(HWND hwnd) {
    for (HDEV hdev : DevicesOf(hwnd)) {
        std::lock_guard device(DeviceFromHandle(hdev)->lock);
        DeleteObjects(Extract(hwnd, hdev, false));
    }
}

void DeleteDeviceWindowObjects(HDEV hdev) {
    std::lock_guard device(DeviceFromHandle(hdev)->lock);
    DeleteObjects(Extract(nullptr, hdev, true));
}

void RetargetWindowObjects(HDEV hdev, SURFOBJ* pso) {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    for (const auto& w : s.objects) {
        if (w->hdev == hdev) {
            w->psoOwner = pso;
        }
    }
}

WNDOBJ* WindowObjectOf(HWND hwnd, HDEV hdev) {
    return Find(hwnd, hdev);
}

ULONG LiveWindowObjectCount() {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<ULONG>(s.objects.size());
}

void ResetWindowObjects() {
    WndState& s = State();
    std::lock_guard guard(s.lock);
    s.objects.clear();
}

} // namespace plat

using plat::EngWnd;

WNDOBJ* EngCreateWnd(SURFOBJ* pso, HWND hwnd, WNDOBJCHANGEPROC pfn, FLONG fl, int iPixelFormat) {
    if (pso == nullptr || pso->hdev == nullptr || !plat::wm::FindWindow(hwnd, nullptr)) {
        return nullptr;
    }
    if (plat::Find(hwnd, pso->hdev) != nullptr) {
        return WNDOBJ_ALREADY_EXISTS;
    }
    auto w = std::make_unique<EngWnd>();
    w->hwnd = hwnd;
    w->hdev = pso->hdev;
    w->pfn = pfn;
    w->fl = fl;
    w->iPixelFormat = iPixelFormat;
    w->pvConsumer = nullptr;
    w->psoOwner = pso;
    plat::UpdateRegion(*w);
    EngWnd* created = w.get();
    plat::WndState& s = plat::State();
    std::lock_guard guard(s.lock);
    s.objects.push_back(std::move(w));
    return created;
}

void WNDOBJ_vSetConsumer(WNDOBJ* pwo, PVOID pvConsumer) {
    if (pwo != nullptr) {
        pwo->pvConsumer = pvConsumer;
    }
}

// The visible region's rectangles, enumerated as a clip object's are. GDI counts a complex region
// only while it is small: beyond kCountedRectangles the count is not given (0xFFFFFFFF) and the
// driver learns it by enumerating.
ULONG WNDOBJ_cEnumStart(WNDOBJ* pwo, ULONG iType, ULONG iDirection, ULONG cLimit) {
    if (pwo == nullptr) {
        return 0;
    }
    constexpr ULONG kCountedRectangles = 64;
    const ULONG count =
        CLIPOBJ_cEnumStart(&static_cast<EngWnd*>(pwo)->region, FALSE, iType, iDirection, cLimit);
    return count != 0xFFFFFFFF && count > kCountedRectangles ? 0xFFFFFFFF : count;
}

BOOL WNDOBJ_bEnum(WNDOBJ* pwo, ULONG cj, ULONG* pul) {
    if (pwo == nullptr) {
        return FALSE;
    }
    return CLIPOBJ_bEnum(&static_cast<EngWnd*>(pwo)->region, cj, pul);
}

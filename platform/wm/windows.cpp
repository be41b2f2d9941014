// The window manager's windows and the primary display: see windows.h.
#include "windows.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "../ddi/engine.h"
#include "../kernel/system_internal.h"
#include "harness.h"
#include "platform/ui/user.h"

namespace plat::wm {
namespace {

// Window handles are serial numbers from here on, never reused; the desktop has the first.
constexpr ULONG_PTR kFirstWindow = 0x10010;
constexpr ULONG_PTR kWindowStep = 0x10;

// One lock guards all fields, and it is not recursive. Functions copy what they need, release it,
// and only then call window objects, hooks or the painter, which may call back in here.
struct WindowState {
    std::mutex lock;
    std::map<ULONG_PTR, WindowInfo> windows;
    // The desktop holds 0x10010, so the first window created gets 0x10020.
    ULONG_PTR next = kFirstWindow + kWindowStep;
    // Starts at 1: the desktop's record and newly created child windows carry 0, so each top-level
    // window ranks above the desktop.
    std::uint64_t nextZ = 1;
    DisplayDevice* primary = nullptr;
    DesktopPainter painter;
};

WindowState& State() {
    static WindowState state;
    return state;
}

// Counting from 0x100 keeps 0 free for the desktop's owner thread, which SendWindowMessage takes
// as a window with nobody to tell.
std::atomic<DWORD> gNextThreadId{0x100};

HWND HandleOf(ULONG_PTR value) {
    return reinterpret_cast<HWND>(value);
}

ULONG_PTR ValueOf(HWND hwnd) {
    return reinterpret_cast<ULONG_PTR>(hwnd);
}

// The desktop has no entry in the window map, so functions that accept it must test for it before
// they look a handle up.
bool IsDesktop(HWND hwnd) {
    return ValueOf(hwnd) == kFirstWindow;
}

// Takes the state lock itself, so callers must have released it.
void RepaintDesktop(const RECTL& gone);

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
    // Without an enabled primary display the screen is empty, so whatever is clipped to it comes
    // out empty as well.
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
    // Checked before a handle is taken, so a failed call uses up no serial number.
    if (!ProcessExists(owner)) {
        return nullptr;
    }
    ULONG_PTR value = 0;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        value = s.next;
        s.next += kWindowStep;
        WindowInfo info{HandleOf(value), owner, CurrentThreadId(), client, 0};
        // The counter only grows between resets, so a new window starts above all earlier ones
        // without renumbering them.
        info.zOrder = s.nextZ++;
        s.windows[value] = info;
    }
    // The new window covers what lies below it.
    WindowObjectsChanged(nullptr);
    return HandleOf(value);
}

bool FindWindow(HWND hwnd, WindowInfo* info) {
    // Answered before the lock is taken, because ScreenRect takes the same lock through
    // PrimaryDisplay.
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
    // A null `info` just asks whether the window exists. Otherwise the caller gets a copy, which
    // does not follow later changes.
    if (info != nullptr) {
        *info = found->second;
    }
    return true;
}

bool MoveWindow(HWND hwnd, const RECTL& client) {
    RECTL before{};
    bool topLevel = false;
    std::vector<HWND> moved; // the window's descendants, which keep their place in it
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.windows.find(ValueOf(hwnd));
        if (found == s.windows.end()) {
            return false;
        }
        before = found->second.client;
        topLevel = found->second.parent == nullptr;
        found->second.client = client;
        // Moving a minimised window ends that state with the new rectangle, so a later
        // RestoreWindow finds nothing to give back and leaves it alone.
        found->second.minimised = false;
    }
    // Only the top left corner counts, so a pure resize gives 0, 0 and leaves children in place.
    // From {100, 100, 300, 200} to {150, 90, 400, 300} the shift is 50, -10, and a child at {110,
    // 120, 160, 150} goes to {160, 110, 210, 140}.
    const LONG dx = client.left - before.left;
    const LONG dy = client.top - before.top;
    // Descendants takes the lock itself, so it runs unlocked and the lock is taken again for each
    // child.
    for (HWND child : Descendants(hwnd)) {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        RECTL& r = s.windows[ValueOf(child)].client;
        r = RECTL{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        moved.push_back(child);
    }
    // Notices wait until the whole family has its new place, so a window object that asks for a
    // region does not see children left behind.
    WindowObjectsChanged(hwnd);
    for (HWND child : moved) {
        WindowObjectsChanged(child);
    }
    // A child that moves uncovers its parent, not the desktop.
    if (topLevel) {
        RepaintDesktop(before);
    }
    // Sent last, when the records already hold the new rectangles. The descendants that moved
    // along get no messages of their own.
    SendWindowChangeMessages(hwnd, before, client);
    return true;
}

bool DestroyWindow(HWND hwnd) {
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        // The desktop is refused here too, as it is not in the map. The lock is dropped before the
        // hooks run.
        if (s.windows.find(ValueOf(hwnd)) == s.windows.end()) {
            return false;
        }
    }

    // WM_DESTROY reaches the window before its children go, while it still exists. Children go
    // next (their records name this window as their parent), then the window objects, while the
    // window still answers for its rectangle.
    SendWindowMessage(hwnd, WM_DESTROY, 0, 0);
    const std::vector<HWND> children = Descendants(hwnd);
    // Descendants lists parents first, so walking it backwards destroys the deepest windows first.
    // With children A and B, and A1 inside A, the list is A, B, A1 and the order of destruction
    // A1, B, A.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        wm::DestroyWindow(*child);
    }
    WindowObjectsDeleted(hwnd);
    internal::UserWindowDestroyed(hwnd);
    // Stays unset for a child window, whose place falls back to its parent rather than to the
    // desktop.
    std::optional<RECTL> covered;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        // Looked up afresh: the lock was free while hooks and window objects ran, and a hook may
        // have destroyed the window already.
        auto found = s.windows.find(ValueOf(hwnd));
        if (found != s.windows.end()) {
            if (found->second.parent == nullptr) {
                covered = found->second.client;
            }
            s.windows.erase(found);
        }
    }
    // What it covered shows now.
    WindowObjectsChanged(nullptr);
    // Must follow the erase, or the window would still count as covering the area and nothing
    // would be painted.
    if (covered) {
        RepaintDesktop(*covered);
    }
    return true;
}

void DestroyProcessWindows(ProcessId pid) {
    // The handles are collected first, because DestroyWindow takes the lock and erases from the
    // map being walked. A child that went with its parent may still be listed; its own call then
    // just returns false.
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
        wm::DestroyWindow(hwnd);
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

// Clips to the screen alone: parents and windows above are not considered, unlike in
// VisibleRegion. On false, `visible` is left untouched.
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

HWND CreateChildWindow(HWND parent, const RECTL& client) {
    WindowInfo info;
    // The desktop cannot be a parent: a window directly on it is a top-level one, recorded with a
    // null parent.
    if (IsDesktop(parent) || !FindWindow(parent, &info)) {
        return nullptr;
    }
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    const ULONG_PTR value = s.next;
    s.next += kWindowStep;
    WindowInfo child{HandleOf(value), info.owner, CurrentThreadId(), client, 0};
    child.parent = parent;
    // No other window is notified, since VisibleRegion lets only top-level windows cover others.
    // The child keeps stacking order 0 and is ranked by its top-level ancestor.
    s.windows[value] = child;
    return HandleOf(value);
}

std::vector<HWND> Descendants(HWND hwnd) {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<HWND> found;
    // Handles grow with creation, so the map's order is creation order; a child is always newer
    // than its parent, so one pass per level finds every descendant.
    std::vector<HWND> parents{hwnd};
    while (!parents.empty()) {
        std::vector<HWND> next;
        for (const auto& [value, info] : s.windows) {
            // The null test keeps top-level windows out even when the handle passed in is null.
            if (info.parent != nullptr &&
                std::find(parents.begin(), parents.end(), info.parent) != parents.end()) {
                found.push_back(info.hwnd);
                next.push_back(info.hwnd);
            }
        }
        // Each level's finds are the next level's parents; a level that finds none ends the
        // search.
        parents = std::move(next);
    }
    return found;
}

std::vector<HWND> TopLevelWindows() {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<HWND> windows;
    for (const auto& [value, info] : s.windows) {
        if (info.parent == nullptr) {
            windows.push_back(info.hwnd);
        }
    }
    return windows;
}

void ResetWindows() {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    s.windows.clear();
    // Handle values start over from 0x10020, so a handle kept from before the reset may come to
    // name a new window. Thread ids carry on.
    s.next = kFirstWindow + kWindowStep;
    s.nextZ = 1;
    s.primary = nullptr;
    s.painter = nullptr;
}

void SetDesktopPainter(DesktopPainter painter) {
    WindowState& s = State();
    std::lock_guard guard(s.lock);
    s.painter = std::move(painter);
}

// ---- stacking, minimise and restore, visible regions -------------------------------------------

namespace {

// Inverted rectangles count as empty too. The clipping code relies on this: the max and min of two
// rectangles that do not meet give right <= left or bottom <= top.
bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The parts of `r` outside `cut` (at most four: the bands above and below it, and the pieces left
// and right of it between them), appended to `out`.
void Subtract(const RECTL& r, const RECTL& cut, std::vector<RECTL>& out) {
    // For `r` {0, 0, 100, 100} and `cut` {20, 30, 60, 80} the pieces are {0, 0, 100, 30} above,
    // {0, 30, 20, 80} left, {60, 30, 100, 80} right and {0, 80, 100, 100} below.
    const RECTL overlap{std::max(r.left, cut.left), std::max(r.top, cut.top),
                        std::min(r.right, cut.right), std::min(r.bottom, cut.bottom)};
    if (Empty(overlap)) {
        out.push_back(r);
        return;
    }
    // The bands above and below take the full width and the side pieces only the height between,
    // so no two overlap. When `cut` covers all of `r`, none of the four tests holds and nothing is
    // added.
    if (r.top < overlap.top)
        out.push_back(RECTL{r.left, r.top, r.right, overlap.top});
    if (r.left < overlap.left)
        out.push_back(RECTL{r.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < r.right)
        out.push_back(RECTL{overlap.right, overlap.top, r.right, overlap.bottom});
    if (overlap.bottom < r.bottom)
        out.push_back(RECTL{r.left, overlap.bottom, r.right, r.bottom});
}

// The desktop's painter gets what of `gone` (a top-level window's former client rectangle) no
// top-level window covers now.
void RepaintDesktop(const RECTL& gone) {
    // Read before the lock is taken below, as ScreenRect locks too.
    const RECTL screen = ScreenRect();
    const RECTL r{std::max(gone.left, screen.left), std::max(gone.top, screen.top),
                  std::min(gone.right, screen.right), std::min(gone.bottom, screen.bottom)};
    if (Empty(r))
        return;
    std::vector<RECTL> pieces{r};
    DesktopPainter painter;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        if (!s.painter)
            return;
        // Copied so that it can run after the lock is released and call the window manager itself.
        painter = s.painter;
        // The window that changed takes part with its new rectangle. If it alone moved from {0, 0,
        // 100, 100} to {50, 0, 150, 100} on a larger screen, just {0, 0, 50, 100} is painted.
        for (const auto& [value, w] : s.windows) {
            if (w.parent != nullptr || Empty(w.client))
                continue;
            std::vector<RECTL> rest;
            for (const RECTL& piece : pieces)
                Subtract(piece, w.client, rest);
            pieces.swap(rest);
        }
    }
    if (!pieces.empty())
        painter(pieces);
}

// The part of a window's client rectangle that its ancestors' client rectangles leave (a child
// shows only inside its parent, and nothing of it while the parent is minimised). Caller holds the
// lock.
RECTL ShownRect(const WindowState& s, const WindowInfo& w) {
    RECTL r = w.client;
    // Climbs to the top-level ancestor, clipping at each step. A minimised parent at {10, 10, 10,
    // 10} forces left >= 10 and right <= 10, so the result is empty; it may be inverted, and
    // callers must test it with Empty.
    for (HWND parent = w.parent; parent != nullptr;) {
        auto found = s.windows.find(ValueOf(parent));
        if (found == s.windows.end())
            break;
        const RECTL& p = found->second.client;
        r = RECTL{std::max(r.left, p.left), std::max(r.top, p.top), std::min(r.right, p.right),
                  std::min(r.bottom, p.bottom)};
        parent = found->second.parent;
    }
    return r;
}

// Changes one window's state under the lock; false for an unknown window or the desktop. The
// window objects hear of it afterwards.
template <typename Change> bool ChangeWindow(HWND hwnd, Change change) {
    if (IsDesktop(hwnd))
        return false;
    RECTL before{}, after{};
    bool topLevel = false;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.windows.find(ValueOf(hwnd));
        if (found == s.windows.end())
            return false;
        before = found->second.client;
        // Runs under the lock, so `change` must not call functions that take it; it gets the state
        // passed in instead.
        change(s, found->second);
        after = found->second.client;
        topLevel = found->second.parent == nullptr;
    }
    WindowObjectsChanged(hwnd);
    // After a mere restack the window still covers its old rectangle, so no piece is left and the
    // painter is not called.
    if (topLevel) {
        RepaintDesktop(before); // a minimised window uncovers all it covered
    }
    // A minimise or restore resizes the client area: the window's hooks hear of it.
    SendWindowChangeMessages(hwnd, before, after);
    // True means the window was found, even if `change` did nothing. Equal rectangles then send no
    // messages.
    return true;
}

} // namespace

bool BringWindowToTop(HWND hwnd) {
    return ChangeWindow(hwnd, [](WindowState& s, WindowInfo& w) { w.zOrder = s.nextZ++; });
}

bool MinimiseWindow(HWND hwnd) {
    return ChangeWindow(hwnd, [](WindowState&, WindowInfo& w) {
        // A second minimise would otherwise save the empty rectangle over the one to restore.
        if (w.minimised)
            return;
        w.minimised = true;
        w.restored = w.client;
        // Keeping the corner means the origin does not change, so WM_SIZE goes out but no WM_MOVE:
        // {100, 50, 400, 250} becomes {100, 50, 100, 50}.
        w.client = RECTL{w.client.left, w.client.top, w.client.left, w.client.top};
    });
}

bool RestoreWindow(HWND hwnd) {
    return ChangeWindow(hwnd, [](WindowState&, WindowInfo& w) {
        // While the window is not minimised, `restored` is empty or left from an earlier minimise
        // and must not be applied.
        if (!w.minimised)
            return;
        w.minimised = false;
        w.client = w.restored;
    });
}

bool VisibleRegion(HWND hwnd, std::vector<RECTL>* region) {
    const RECTL screen = ScreenRect();
    WindowInfo target;
    std::vector<RECTL> above;
    {
        WindowState& s = State();
        std::lock_guard guard(s.lock);
        if (IsDesktop(hwnd)) {
            target = WindowInfo{hwnd, kSystemProcess, 0, screen, 0};
        } else {
            auto found = s.windows.find(ValueOf(hwnd));
            if (found == s.windows.end())
                return false;
            target = found->second;
        }
        target.client = ShownRect(s, target);
        // A child is stacked where its top-level ancestor is, so the walk ends with that
        // ancestor's order in `rootZ`. A window without a parent is its own root.
        HWND root = hwnd;
        std::uint64_t rootZ = target.zOrder;
        for (HWND parent = target.parent; parent != nullptr;) {
            auto found = s.windows.find(ValueOf(parent));
            if (found == s.windows.end())
                break;
            root = parent;
            rootZ = found->second.zOrder;
            parent = found->second.parent;
        }
        for (const auto& [value, w] : s.windows) {
            // A child window lies inside its parent: only top-level windows cover others, and
            // those above the target's top-level window.
            if (value != ValueOf(hwnd) && value != ValueOf(root) && w.parent == nullptr &&
                w.zOrder > rootZ && !Empty(w.client))
                above.push_back(w.client);
        }
    }
    std::vector<RECTL> pieces;
    const RECTL visible{
        std::max(target.client.left, screen.left), std::max(target.client.top, screen.top),
        std::min(target.client.right, screen.right), std::min(target.client.bottom, screen.bottom)};
    // A window wholly off the screen or minimised starts with no pieces; the call still returns
    // true, with an empty region.
    if (!Empty(visible))
        pieces.push_back(visible);
    // Each covering window cuts what the previous ones left, so the pieces stay disjoint and their
    // order in `above` does not change the area that remains.
    for (const RECTL& cut : above) {
        std::vector<RECTL> rest;
        for (const RECTL& piece : pieces)
            Subtract(piece, cut, rest);
        pieces.swap(rest);
    }
    if (region != nullptr)
        *region = std::move(pieces);
    return true;
}

} // namespace plat::wm

namespace plat::internal {

void ResetWindowManager() {
    ResetUserInterface();
    // Drops the queued messages as well, so none is left naming a handle value that ResetWindows
    // makes available again.
    wm::ResetHooks();
    ResetWindowObjects();
    wm::ResetWindows();
}

} // namespace plat::internal

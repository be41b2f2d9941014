// Window messages and the WH_CALLWNDPROC hook: the window manager sends a window the messages of
// its moves, resizes, destruction and the display's mode changes, and they reach the hooks of the
// thread that owns the window. A message sent from that thread runs the hooks at once; one sent
// from another thread waits in the owner's queue until the owner looks at its messages
// (PeekMessageA), so a hook always runs on the thread it was installed for. Sends are not waited
// for: a thread that sends to another's window goes on at once.
//
// Each thread has a chain of hooks, newest first. CallNextHookEx continues the chain the calling
// thread is running (a stack of deliveries per thread, for messages a hook sends itself), so a
// hook that removed itself while it ran still passes the message on.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "../ddi/engine.h"
#include "harness.h"
#include "platform/ui/user.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"
#include "windows.h"

namespace plat::wm {
namespace {

struct Hook {
    HHOOK handle;
    HOOKPROC proc;
    HINSTANCE module;
    ProcessId process;
    DWORD thread;
};

struct Queued {
    CWPSTRUCT message;
};

struct MessageState {
    std::mutex lock;
    std::map<DWORD, std::vector<Hook>> chains;  // by thread, newest first
    std::map<DWORD, std::deque<Queued>> queues; // by thread
    ULONG_PTR nextHook = 0x000A0010;
};

MessageState& State() {
    static MessageState state;
    return state;
}

// The chains this thread is running, innermost last: the hooks and the position of the one that
// runs.
struct Delivery {
    std::vector<Hook> chain;
    size_t next;
    CWPSTRUCT message;
};
// A deque: a hook that sends a message itself adds a delivery without moving the ones below it,
// whose message records the hooks hold.
thread_local std::deque<Delivery> tDeliveries;

LRESULT RunChainFrom(Delivery& d, int code, WPARAM wParam) {
    if (d.next >= d.chain.size()) {
        return 0;
    }
    const Hook hook = d.chain[d.next++];
    return hook.proc(code, wParam, reinterpret_cast<LPARAM>(&d.message));
}

// Runs the calling thread's hooks on one message.
void Deliver(const CWPSTRUCT& message) {
    std::vector<Hook> chain;
    {
        MessageState& s = State();
        std::lock_guard guard(s.lock);
        auto found = s.chains.find(CurrentThreadId());
        if (found == s.chains.end() || found->second.empty()) {
            return;
        }
        chain = found->second;
    }
    tDeliveries.push_back(Delivery{std::move(chain), 0, message});
    RunChainFrom(tDeliveries.back(), HC_ACTION, 0);
    tDeliveries.pop_back();
}

} // namespace

void SendWindowMessage(HWND hwnd, UINT message, ULONG_PTR wParam, LONG_PTR lParam) {
    WindowInfo info;
    if (!FindWindow(hwnd, &info) || info.ownerThread == 0) {
        return;
    }
    const CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    if (info.ownerThread == CurrentThreadId()) {
        Deliver(cwp);
        return;
    }
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    s.queues[info.ownerThread].push_back(Queued{cwp});
}

void DeliverQueuedMessages() {
    for (;;) {
        CWPSTRUCT message;
        {
            MessageState& s = State();
            std::lock_guard guard(s.lock);
            auto queue = s.queues.find(CurrentThreadId());
            if (queue == s.queues.end() || queue->second.empty()) {
                return;
            }
            message = queue->second.front().message;
            queue->second.pop_front();
        }
        Deliver(message);
    }
}

void SendWindowChangeMessages(HWND hwnd, const RECTL& before, const RECTL& after) {
    const LONG width = std::max<LONG>(after.right - after.left, 0);
    const LONG height = std::max<LONG>(after.bottom - after.top, 0);
    const bool resized = width != std::max<LONG>(before.right - before.left, 0) ||
                         height != std::max<LONG>(before.bottom - before.top, 0);
    if (after.left != before.left || after.top != before.top) {
        // The new origin in the parent's client coordinates (the screen's for a top-level window).
        POINTL origin{after.left, after.top};
        WindowInfo info, parent;
        if (FindWindow(hwnd, &info) && info.parent != nullptr && FindWindow(info.parent, &parent)) {
            origin.x -= parent.client.left;
            origin.y -= parent.client.top;
        }
        SendWindowMessage(hwnd, WM_MOVE, 0,
                          MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    }
    if (resized) {
        SendWindowMessage(hwnd, WM_SIZE, 0,
                          MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
        SendWindowMessage(hwnd, WM_ERASEBKGND, 0, 0);
    }
}

void BroadcastDisplayChange(ULONG bitsPerPixel, ULONG width, ULONG height) {
    for (HWND hwnd : TopLevelWindows()) {
        SendWindowMessage(hwnd, WM_DISPLAYCHANGE, bitsPerPixel,
                          MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    }
}

void RemoveModuleHooks(ProcessId pid, HINSTANCE module) {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    for (auto& [thread, chain] : s.chains) {
        std::erase_if(chain, [&](const Hook& h) { return h.process == pid && h.module == module; });
    }
}

void RemoveProcessHooks(ProcessId pid) {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    for (auto& [thread, chain] : s.chains) {
        std::erase_if(chain, [&](const Hook& h) { return h.process == pid; });
    }
}

void ResetHooks() {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    s.chains.clear();
    s.queues.clear();
}

} // namespace plat::wm

using namespace plat;

HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
    if (idHook != WH_CALLWNDPROC || lpfn == nullptr || dwThreadId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    wm::MessageState& s = wm::State();
    std::lock_guard guard(s.lock);
    const auto handle = reinterpret_cast<HHOOK>(s.nextHook);
    s.nextHook += 4;
    auto& chain = s.chains[dwThreadId];
    chain.insert(chain.begin(), wm::Hook{handle, lpfn, hmod, CurrentProcess(), dwThreadId});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
    wm::MessageState& s = wm::State();
    std::lock_guard guard(s.lock);
    for (auto& [thread, chain] : s.chains) {
        auto found = std::find_if(chain.begin(), chain.end(),
                                  [&](const wm::Hook& h) { return h.handle == hhk; });
        if (found != chain.end()) {
            if (found->process != CurrentProcess()) {
                break;
            }
            chain.erase(found);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK, int nCode, WPARAM wParam, LPARAM) {
    if (wm::tDeliveries.empty()) {
        return 0;
    }
    return wm::RunChainFrom(wm::tDeliveries.back(), nCode, wParam);
}

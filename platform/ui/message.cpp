// Messages of the stand-in user interface: sending (the window procedure runs at once on the
// calling thread, after the WH_CALLWNDPROC hooks of the window's thread, platform/wm/messages.cpp),
// posting (a queue per thread, delivered by the modal loops and PeekMessageA),
// timers on the user interface's own clock, and the modal loop with the scripts a test queues.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "../wm/windows.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// A window timer is known by hwnd and id together, a thread timer by its id with a null hwnd. due
// is an absolute time on MessageState::now, not a countdown, and thread is the caller of SetTimer,
// the thread on which AdvanceTimers fires it.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    ULONGLONG due;
    TIMERPROC proc;
    DWORD thread;
};

// Shared by the threads of the process and guarded by lock. The mutex is not recursive, so window
// procedures, timer procedures and scripts must be called after it is released: they may post, set
// timers or open another modal loop.
struct MessageState {
    std::mutex lock;
    std::map<DWORD, std::deque<MSG>> queues; // posted messages by thread
    std::vector<Timer> timers;
    ULONGLONG now = 0; // the user interface's clock, in milliseconds
    // Raised before use, so the first timer without a window gets 0x7F01. ResetMessages leaves it
    // alone, and identifiers from before a reset do not come back.
    UINT_PTR nextThreadTimer = 0x7F00;
    std::deque<ModalScript> scripts;
    std::size_t abandoned = 0;
};

MessageState& State() {
    static MessageState state;
    return state;
}

// A pump that posts to itself for ever is stopped after this many rounds.
constexpr int kPumpRounds = 10000;
// Timers run at most this often, as on the platform.
constexpr UINT kTimerMinimum = 10;

// Searches the calling thread's queue from the oldest message. What does not match stays in place,
// so a filter can take a message out of turn: with the range 0x100 to 0x108, a WM_COMMAND (0x111)
// at the front is passed over and a WM_KEYDOWN (0x100) behind it is returned. On false, *msg is
// left as it was.
bool NextPosted(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    auto queue = s.queues.find(wm::CurrentThreadId());
    if (queue == s.queues.end()) {
        return false;
    }
    for (auto it = queue->second.begin(); it != queue->second.end(); ++it) {
        const bool window = filter == nullptr || it->hwnd == filter;
        const bool range =
            (first == 0 && last == 0) || (it->message >= first && it->message <= last);
        if (window && range) {
            *msg = *it;
            if (remove) {
                queue->second.erase(it);
            }
            return true;
        }
    }
    return false;
}

} // namespace

// The direct way to a window procedure, without the hooks that SendMessageA runs first. An unknown
// window or one without a procedure gives 0, which a caller cannot tell from a procedure's own 0.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hwnd);
    if (!w || w->proc == nullptr) {
        return 0;
    }
    return w->proc(hwnd, message, wParam, lParam);
}

// The low word of wParam carries the control's identifier and the high word the code: identifier 5
// with code 1 arrives as 0x00010005. A window without WS_CHILD is skipped, since its GetParent
// would name an owner and not a container.
void NotifyParent(HWND control, WORD code) {
    WindowPtr w = Find(control);
    if (!w || !(w->style & WS_CHILD)) {
        return;
    }
    Send(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
         reinterpret_cast<LPARAM>(control));
}

// Empties the queue first and paints when nothing is left, as WM_PAINT has the lowest priority.
// Each dispatched message uses up one round, and so does each paint that is followed by new
// messages.
void PumpMessages() {
    wm::DeliverQueuedMessages();
    for (int round = 0; round < kPumpRounds; ++round) {
        MSG msg;
        if (NextPosted(&msg, nullptr, 0, 0, true)) {
            DispatchMessageA(&msg);
            continue;
        }
        PaintAll();
        // Painting may have posted something. This call looks without removing, so the message is
        // still there for the next round to take and dispatch.
        if (!NextPosted(&msg, nullptr, 0, 0, false)) {
            return;
        }
    }
    DebugOutput("user interface: a window keeps posting messages; the pump stopped");
}

// Does not wait for input: it pumps, runs at most one queued script, then asks the dialog to
// close, and ends it by force if that fails. Each stage is skipped once the dialog has ended,
// since a procedure may end or destroy it at any point. A window that is no dialog gives -1.
INT_PTR RunModalLoop(HWND dialog) {
    WindowPtr w = Find(dialog);
    if (!w || !w->dialog) {
        return -1;
    }
    auto ended = [&] { return w->destroyed || w->dialog->ended; };
    PumpMessages();
    if (!ended()) {
        ModalScript script;
        {
            MessageState& s = State();
            std::lock_guard guard(s.lock);
            if (!s.scripts.empty()) {
                // Moved out under the lock but run after it is released. A script that opens a
                // second dialog starts a nested loop here, which takes the next script in the
                // queue.
                script = std::move(s.scripts.front());
                s.scripts.pop_front();
            }
        }
        if (script) {
            script(dialog);
            PumpMessages();
        }
    }
    if (!ended()) {
        // Nobody ended it: the user closes it from its title bar.
        Send(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        PumpMessages();
    }
    if (!ended()) {
        // The dialog refused to close. Ending it here keeps the caller from hanging, and the count
        // lets a test notice it.
        CountAbandonedLoop();
        w->dialog->ended = true;
        w->dialog->result = -1;
    }
    return w->dialog->result;
}

void CountAbandonedLoop() {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    ++s.abandoned;
}

void ForgetWindowMessages(HWND hwnd) {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    for (auto& [thread, queue] : s.queues) {
        std::erase_if(queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    }
    // Timers without a window belong to a thread, so a null hwnd must not sweep them away.
    std::erase_if(s.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd && hwnd != nullptr; });
}

void ResetMessages() {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    s.queues.clear();
    s.timers.clear();
    s.now = 0;
    s.scripts.clear();
    s.abandoned = 0;
}

// Scripts are used in the order pushed, one for each modal loop. A loop whose dialog ends during
// its first pump takes none, and the script stays for the next loop.
void PushModalScript(ModalScript script) {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    s.scripts.push_back(std::move(script));
}

std::size_t PendingModalScripts() {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    return s.scripts.size();
}

std::size_t AbandonedModalLoops() {
    MessageState& s = State();
    std::lock_guard guard(s.lock);
    return s.abandoned;
}

void DeliverPostedMessages() {
    PumpMessages();
}

// Moves the clock in one jump and fires the calling thread's timers that have come due. A timer of
// 100 ms due at 100, with the clock moved from 0 to 350, fires once and is next due at 450.
void AdvanceTimers(DWORD milliseconds) {
    std::vector<Timer> due;
    {
        MessageState& s = State();
        std::lock_guard guard(s.lock);
        s.now += milliseconds;
        for (Timer& t : s.timers) {
            if (t.thread == wm::CurrentThreadId() && t.due <= s.now) {
                // Missed intervals are not made up: one WM_TIMER, then the next interval.
                t.due = s.now + t.interval;
                // Collected as copies and called after the lock is released, because a timer's
                // handler may call SetTimer or KillTimer, which take the lock and change s.timers.
                due.push_back(t);
            }
        }
    }
    for (const Timer& t : due) {
        if (t.proc != nullptr) {
            t.proc(t.hwnd, WM_TIMER, t.id, static_cast<DWORD>(State().now));
        } else {
            Send(t.hwnd, WM_TIMER, t.id, 0);
        }
    }
    PumpMessages();
}

} // namespace plat::ui

using namespace plat;

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!wm::FindWindow(hWnd, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The WH_CALLWNDPROC hooks of the window's thread see the message before the procedure.
    wm::SendWindowMessage(hWnd, Msg, wParam, lParam);
    return ui::Send(hWnd, Msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_SETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        const auto* wide = reinterpret_cast<LPCWSTR>(lParam);
        const std::string text = wide != nullptr ? ui::Narrow(wide) : std::string();
        // The narrow text is a local that lives until this synchronous call returns, so the
        // receiving procedure must copy what it wants to keep.
        return SendMessageA(hWnd, Msg, wParam,
                            wide != nullptr ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (out == nullptr || wParam == 0) {
            return 0;
        }
        // wParam is the room in characters, terminator included. With room for 10 and the text
        // "Hello", n is 5 and the terminator goes to out[5].
        std::string text(wParam, '\0');
        const LRESULT n = SendMessageA(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(text.data()));
        const std::u16string wide =
            ui::Widen(std::string_view(text.data(), static_cast<std::size_t>(n)));
        std::copy(wide.begin(), wide.end(), out);
        out[wide.size()] = u'\0';
        return n;
    }
    case CB_GETLBTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        // CB_GETLBTEXT carries no buffer size, so the length is asked for first: "Blue" gives 4
        // and a buffer of 5 bytes. A negative length means there is no such item.
        const LRESULT length = SendMessageA(hWnd, CB_GETLBTEXTLEN, wParam, 0);
        if (out == nullptr || length < 0) {
            return CB_ERR;
        }
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        const LRESULT n = SendMessageA(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(text.data()));
        // CB_ERR is negative and would become a huge size when cast. Raised to 0, it yields an
        // empty string, while n still reports the error.
        const std::u16string wide = ui::Widen(
            std::string_view(text.data(), static_cast<std::size_t>(std::max<LRESULT>(n, 0))));
        std::copy(wide.begin(), wide.end(), out);
        out[wide.size()] = u'\0';
        return n;
    }
    default:
        return SendMessageA(hWnd, Msg, wParam, lParam);
    }
}

// The message goes to the queue of the thread that owns the window, or to the caller's own queue
// when hWnd is null. It runs when that thread next pumps, and its time is the user interface's
// clock.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    DWORD thread = wm::CurrentThreadId();
    if (hWnd != nullptr) {
        wm::WindowInfo info;
        if (!wm::FindWindow(hWnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = info.ownerThread;
    }
    ui::MessageState& s = ui::State();
    std::lock_guard guard(s.lock);
    s.queues[thread].push_back(MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(s.now), {}});
    return TRUE;
}

BOOL PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    // Messages other threads sent to this thread's windows reach its hooks first.
    wm::DeliverQueuedMessages();
    MSG msg{};
    const bool found =
        ui::NextPosted(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
    if (lpMsg != nullptr) {
        *lpMsg = found ? msg : MSG{};
    }
    return found ? TRUE : FALSE;
}

// AdvanceTimers calls timer procedures itself, so the WM_TIMER branch serves messages that were
// posted with a procedure's address in lParam.
LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == nullptr) {
        return 0;
    }
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam,
                                                   lpMsg->time);
        return 0;
    }
    return ui::Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Setting a timer again with the same window and identifier replaces it and restarts its interval.
// Short intervals are raised to 10 ms: uElapse 1 at clock 500 is due at 510. Without a window
// nIDEvent is ignored, and the caller needs the returned identifier for KillTimer.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd != nullptr && !wm::FindWindow(hWnd, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ui::MessageState& s = ui::State();
    std::lock_guard guard(s.lock);
    const UINT interval = std::max(uElapse, ui::kTimerMinimum);
    UINT_PTR id = nIDEvent;
    if (hWnd == nullptr) {
        id = ++s.nextThreadTimer; // a thread's timer gets an identifier of its own
    }
    std::erase_if(s.timers, [&](const ui::Timer& t) { return t.hwnd == hWnd && t.id == id; });
    s.timers.push_back(
        ui::Timer{hWnd, id, interval, s.now + interval, lpTimerFunc, wm::CurrentThreadId()});
    // Identifier 0 is valid for a window's timer, but a return of 0 means failure, so 1 is
    // reported. The timer is still stored under 0, and KillTimer must be given 0.
    return hWnd != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    ui::MessageState& s = ui::State();
    std::lock_guard guard(s.lock);
    const std::size_t removed = std::erase_if(
        s.timers, [&](const ui::Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    return removed != 0 ? TRUE : FALSE;
}

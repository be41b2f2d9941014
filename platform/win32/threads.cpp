// Threads of the Win32 stand-in (threads.h): each is a detached host thread that runs its routine
// with the creator's process current, then signals its handle. The handle is a manual-reset event
// of the creating process, so WaitForSingleObject, WaitForMultipleObjects and CloseHandle treat
// it as any other waitable handle.
#include "platform/win32/threads.h"

#include <atomic>
#include <future>
#include <system_error>
#include <thread>

namespace {

std::atomic<ULONG> g_running{0};
std::atomic<bool> g_failCreation{false};

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr || dwCreationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (g_failCreation.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) {
        return nullptr;
    }
    const plat::ProcessId process = plat::CurrentProcess();
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    g_running.fetch_add(1);
    try {
        std::thread([=, started = std::move(started)]() mutable {
            plat::ProcessScope scope(process);
            started.set_value(GetCurrentThreadId());
            lpStartAddress(lpParameter);
            g_running.fetch_sub(1);
            // The creator may have closed the handle already; then nobody waits for it.
            SetEvent(done);
        }).detach();
    } catch (const std::system_error&) {
        g_running.fetch_sub(1);
        CloseHandle(done);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const DWORD threadId = id.get();
    if (lpThreadId != nullptr) {
        *lpThreadId = threadId;
    }
    SetLastError(ERROR_SUCCESS);
    return done;
}

namespace plat::win32 {

ULONG RunningThreadCount() {
    return g_running.load();
}

void ThreadCreationFails(bool fail) {
    g_failCreation.store(fail);
}

} // namespace plat::win32

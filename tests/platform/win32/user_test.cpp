// Mutexes, window messages and the WH_CALLWNDPROC hook, and child windows of the Win32 stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/ui/user.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"

namespace {

// Exercises mutexes, hooks, message delivery and child windows within one process. The fixture
// holds its ProcessScope by pointer because the scope has to outlast SetUp, and TearDown leaves it
// before the process is destroyed. Helper threads enter a scope of the same process, so its
// handles and windows are valid there, and their results are checked after the join. Hook
// functions get no pointer to test data, so they work through the globals gMessages and gSelf.
class Win32User : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        pid_ = plat::CreateProcess();
        scope_ = std::make_unique<plat::ProcessScope>(pid_);
    }
    void TearDown() override {
        scope_.reset();
        plat::DestroyProcess(pid_);
    }
    plat::ProcessId pid_ = 0;
    std::unique_ptr<plat::ProcessScope> scope_;
};

TEST_F(Win32User, MutexesAreOwnedRecursivelyByOneThread) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "named"), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    // The owner does not block on its own mutex. Each wait adds a level, so two releases are
    // needed and a third one fails.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // again, by its owner
    // These start at the opposite of what is expected, so an assignment that never happens shows
    // up. The last error belongs to a thread and is therefore read inside it.
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread other([&] {
        plat::ProcessScope scope(pid_);
        otherWait = WaitForSingleObject(mutex, 0);
        otherRelease = ReleaseMutex(mutex);
        otherError = GetLastError();
    });
    other.join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex)); // no longer owned
    EXPECT_TRUE(CloseHandle(mutex));
}

std::vector<UINT> gMessages;
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
    gMessages.push_back(reinterpret_cast<const CWPSTRUCT*>(lParam)->message);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
HHOOK gSelf = nullptr;
BOOL CALLBACK CollectWindow(HWND h, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
    return TRUE;
}
// Passes its own handle on after removing it, so the next hook has to be found from a hook that is
// already gone.
LRESULT CALLBACK RemovingHook(int code, WPARAM wParam, LPARAM lParam) {
    UnhookWindowsHookEx(gSelf);
    return CallNextHookEx(gSelf, code, wParam, lParam);
}

TEST_F(Win32User, MovesResizesAndDestructionReachTheOwnersHooks) {
    gMessages.clear();
    const HWND hwnd = plat::wm::CreateWindow(RECTL{10, 10, 110, 60});
    const HWND child = plat::wm::CreateChildWindow(hwnd, RECTL{20, 20, 40, 40});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), hwnd);
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // A hook that removes itself while it runs still passes the message on.
    gSelf = SetWindowsHookExA(WH_CALLWNDPROC, RemovingHook, nullptr, GetCurrentThreadId());
    // Left and right both move by 5, so the size stays 100 by 50 and only WM_MOVE is sent. The
    // newest hook, the self-removing one, runs first and must hand this message to the recording
    // one.
    plat::wm::MoveWindow(hwnd, RECTL{15, 10, 115, 60}); // moved only
    plat::wm::MoveWindow(hwnd, RECTL{15, 10, 215, 60}); // resized only
    EXPECT_EQ(gMessages, (std::vector<UINT>{WM_MOVE, WM_SIZE, WM_ERASEBKGND}));
    // Minimising resizes the client area to nothing, restoring back.
    gMessages.clear();
    plat::wm::MinimiseWindow(hwnd);
    plat::wm::RestoreWindow(hwnd);
    EXPECT_EQ(gMessages, (std::vector<UINT>{WM_SIZE, WM_ERASEBKGND, WM_SIZE, WM_ERASEBKGND}));
    RECTL r{};
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ(r.left, 25) << "a child moves with its parent";
    // The client area starts at the window's corner, 15,10, so the point 1,2 becomes 16,12.
    POINTL p{1, 2};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 12);

    // From another thread the messages wait for the owner to look at its queue.
    gMessages.clear();
    std::thread other([&] {
        plat::ProcessScope scope(pid_);
        plat::wm::MoveWindow(hwnd, RECTL{0, 0, 200, 50});
    });
    other.join();
    EXPECT_TRUE(gMessages.empty());
    MSG msg;
    // False because nothing was posted, but the call still delivers the waiting WM_MOVE to the
    // hook. The new rectangle is again 200 by 50, hence no WM_SIZE.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(gMessages, std::vector<UINT>{WM_MOVE});

    gMessages.clear();
    std::vector<HWND> children;
    EnumChildWindows(hwnd, CollectWindow, reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children, std::vector<HWND>{child});
    plat::wm::DestroyWindow(hwnd);
    EXPECT_EQ(gMessages, (std::vector<UINT>{WM_DESTROY, WM_DESTROY})) << "parent, then child";
    EXPECT_FALSE(IsWindow(child));
    // Only the recording hook is left to remove; the other one took itself out at the first
    // message.
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

} // namespace

// WH_CALLWNDPROC hooks beside the window procedures of the user interface: a message sent on the
// window's thread reaches the thread's hooks, newest first, and then the procedure; one sent from
// another thread reaches the procedure at once and the hooks when the window's thread next looks
// at its messages. SetPixel draws on the surfaces GDI draws on.
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/ui/ui_fixture.h"

namespace kvxtest {
namespace {

using HookTest = UiTest;

std::vector<std::string> gSeen;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        gSeen.push_back("procedure");
        return 42;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
LRESULT CALLBACK OlderHook(int code, WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_USER) {
        gSeen.push_back("older hook");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK NewerHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (cwp->message == WM_USER) {
        gSeen.push_back("newer hook " + std::to_string(cwp->wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(HookTest, HooksSeeASentMessageBeforeTheProcedure) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = Procedure;
    cls.lpszClassName = "hooked";
    ASSERT_NE(RegisterClassA(&cls), 0);
    HWND hwnd = CreateWindowExA(0, "hooked", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(hwnd, nullptr);
    HHOOK older = SetWindowsHookExA(WH_CALLWNDPROC, OlderHook, nullptr, GetCurrentThreadId());
    HHOOK newer = SetWindowsHookExA(WH_CALLWNDPROC, NewerHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_CALLWNDPROC, OlderHook, nullptr, 0), nullptr) << "global";

    gSeen.clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 7, 0), 42);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"newer hook 7", "older hook", "procedure"}));

    // From another thread: the procedure runs there at once, the hooks wait for this thread.
    gSeen.clear();
    std::thread other([&] {
        plat::ProcessScope scope(process_);
        SendMessageA(hwnd, WM_USER, 8, 0);
    });
    other.join();
    EXPECT_EQ(gSeen, std::vector<std::string>{"procedure"});
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"procedure", "newer hook 8", "older hook"}));

    EXPECT_TRUE(UnhookWindowsHookEx(newer));
    EXPECT_TRUE(UnhookWindowsHookEx(older));
    EXPECT_FALSE(UnhookWindowsHookEx(older));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(HookTest, SetPixelDrawsOnTheWindowsSurface) {
    HWND hwnd = Window(20, 10);
    ASSERT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    EXPECT_EQ(SetPixel(dc, 3, 4, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 3, 4), RGB(10, 20, 30));
    EXPECT_EQ(SetPixel(dc, 20, 4, RGB(10, 20, 30)), CLR_INVALID) << "outside the client area";
    ReleaseDC(hwnd, dc);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(SetPixel(screen, 0, 0, 0), CLR_INVALID) << "the screen is the display driver's";
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

} // namespace
} // namespace kvxtest

// An edit control tells its parent when it gains and loses the focus, and an up-down control
// whose buddy shows its number starts an arrow click from what the buddy holds.
#include <string>
#include <vector>

#include "tests/platform/ui/ui_fixture.h"

namespace kvxtest {
namespace {

// The tests put child controls under a parent window whose procedure, Recorder, stores each
// WM_COMMAND here as it arrives. The focus test compares the whole list, so order and repeats
// count. The up-down test instead reads the buddy's text after each arrow click. Being global, the
// list outlives a test and is emptied in SetUp.
std::vector<std::pair<int, int>> gCommands; // {id, notification}

LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        gCommands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class EditUpDownTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gCommands.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = &Recorder;
        c.lpszClassName = "recorder";
        ASSERT_NE(RegisterClassA(&c), 0);
        parent_ = CreateWindowExA(0, "recorder", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    // For a child window the menu argument carries the control id, which Recorder later finds in
    // the low word of wParam.
    HWND Child(const char* cls, DWORD style, int id) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 40, 14, parent_,
                               reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr,
                               nullptr);
    }
    HWND parent_ = nullptr;
};

TEST_F(EditUpDownTest, AnEditNotifiesItsFocus) {
    HWND first = Child(WC_EDITA, 0, 11);
    HWND second = Child(WC_EDITA, 0, 12);
    SetFocus(first);
    SetFocus(second);
    // Focusing the window that already has the focus must add no entry.
    SetFocus(second);
    const std::vector<std::pair<int, int>> expected = {
        {11, EN_SETFOCUS}, {11, EN_KILLFOCUS}, {12, EN_SETFOCUS}};
    EXPECT_EQ(gCommands, expected);
}

TEST_F(EditUpDownTest, AnArrowStartsFromTheBuddysNumber) {
    HWND edit = Child(WC_EDITA, 0, 21);
    HWND spin = Child(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_WRAP, 22);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // The upper limit is in the low word: the range is 2 to 69.
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(69, 2));
    struct Case {
        const char* typed;
        int delta;
        const char* shown;
    };
    // The order matters for the last case: "200" is first limited to 69 and steps to 68; "x" is no
    // number, so the step starts from that 68 and gives 69.
    const Case cases[] = {
        {"12", +1, "13"}, {"69", +1, "2"}, {"2", -1, "69"}, {"200", -1, "68"}, {"x", +1, "69"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetWindowTextA(edit, c.typed);
        ASSERT_TRUE(plat::ui::ClickUpDown(spin, c.delta));
        char text[16] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_EQ(std::string(text), c.shown);
    }
}

} // namespace
} // namespace kvxtest

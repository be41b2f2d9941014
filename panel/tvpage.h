// The TV Out page: switches the TV output on and off and sets its format, connectors, brightness,
// saturation, flicker filter, picture position and screen size through the TV-output object, each
// change at once; keeps the values in the "\TVOut" settings root and its schemes; draws a TV set
// whose picture moves with the position.
#pragma once

#include <memory>

#include "kvx/tvout.h"
#include "platform/ui/controls.h"
#include "schemes.h"

namespace kvxpanel {

class CDisplayBoardInfo;

// The nine values of the page, as they are kept in the registry.
struct TVOutValues {
    DWORD ntsc = 0;
    DWORD pal = 0;
    DWORD svideo = 0;
    DWORD composite = 0;
    LONG brightness = 0; // 0 to 7
    LONG saturation = 0; // 0 to 7
    LONG flicker = 0;    // 0 to 8
    LONG hpos = 0;       // 0 to 75, centre 50
    LONG vpos = 0;       // 6 to 14, centre 10
    bool operator==(const TVOutValues&) const = default;
};

inline constexpr LONG kHPosMin = 0;
inline constexpr LONG kHPosMax = 75;
inline constexpr LONG kHPosCentre = 50;
inline constexpr LONG kVPosMin = 6;
inline constexpr LONG kVPosMax = 14;
inline constexpr LONG kVPosCentre = 10;

class CTVOutScheme final : public CSchemeList {
public:
    explicit CTVOutScheme(HWND page);
    ~CTVOutScheme() override;

    int SelectDefault() override;
    int LoadValues(HKEY key) override;
    int SaveValues(HKEY key) override;
    int Apply() override;
    int LoadFactoryDefaults(HWND page) override;

    void InitPage(HWND page);
    // Sends one control's value (or, with 0, all of them) to the TV object.
    void ApplyControl(int control);
    void OnEnable();
    void EnableControls(bool on);
    void MoveHorizontal(bool step, LONG value);
    void MoveVertical(bool step, LONG value);
    // A screen-size button's step, or with 0 the first step of the factory values.
    void StepScreenSize(int button);
    void SelectDefaultScheme();
    void OnQueryCancel();

    // The page's values as its controls show them.
    TVOutValues Current() const;
    bool HasTv() const { return tv_ != nullptr; }

private:
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    void Enable(int id, bool on) const { EnableWindow(Item(id), on ? TRUE : FALSE); }
    bool Checked(int id) const { return IsDlgButtonChecked(page_, id) == BST_CHECKED; }
    // Save Scheme and Load Default after a change by the user, once the page is set up.
    void EnableSchemeCommands() const;
    void EnableSizeButtons(bool on) const;
    // At the maximum the button toward it is disabled, at the minimum the one toward that,
    // between them both are enabled.
    void UpdateLimitButtons(LONG value, LONG minimum, LONG maximum, int towardMinimum,
                            int towardMaximum) const;
    void UpdateVerticalButtons() const;
    void SetPosition(DWORD mask);

    HWND page_;
    kvx::ITVOut* tv_ = nullptr;
    bool comInitialized_ = false;
    kvx::TVOutCaps caps_{};
    kvx::TVOutPosition position_{};
    LONG brightnessMax_ = 7;
    LONG flickerMax_ = 8;
    HBITMAP arrows_[4] = {};
};

// What the page keeps between messages, once per process.
struct TVPageState {
    TVPageState();
    ~TVPageState();

    std::unique_ptr<CTVOutScheme> scheme;
    TVOutValues values{}; // HPos and VPos; the others are read from the controls
    TVOutValues snapshot{};
    bool noTvObject = false;
    bool setupDone = false;
    LONG dx = 0;
    LONG dy = 0;
    int screenBitmap = 0;
    POINT corner{};
    HBITMAP tvSet = nullptr;
    CDisplayBoardInfo* boardInfo = nullptr;
};

TVPageState& TVPage();

INT_PTR CALLBACK TVOutPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kvxpanel

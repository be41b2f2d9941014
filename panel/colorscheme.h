// The Color page's scheme class: gamma, brightness and contrast per channel (red, green, blue and
// All), the 256-place ramps they make, sent to the display driver at every change, and the page
// operations that show and edit the values (the sliders, edit boxes, radio buttons and curves of
// template 418).
#pragma once

#include <array>

#include "kvx/escapes.h"
#include "schemes.h"

namespace kvxpanel {

// One channel's values: gamma in tenths (10 is 1.0), brightness (-100 to 100), contrast (10 to
// 100, 50 neutral).
struct ColorChannelSettings {
    LONG gamma = 10;
    LONG brightness = 0;
    LONG contrast = 50;
    bool operator==(const ColorChannelSettings&) const = default;
};

// The channels: red, green, blue, All, and the All values the ramps were last computed with.
inline constexpr int kChannelRed = 0;
inline constexpr int kChannelGreen = 1;
inline constexpr int kChannelBlue = 2;
inline constexpr int kChannelAll = 3;
inline constexpr int kChannelLastAll = 4;

// A ramp entry: the places of blue, green, red and the All curve (drawn, never sent).
struct RampEntry {
    BYTE blue;
    BYTE green;
    BYTE red;
    BYTE all;
};
inline constexpr int kRampEntries = 255; // place 255 is always 255 and not kept

// One ramp place of entry i from the single-precision slope, brightness and exponent.
BYTE RampPlace(int i, float slope, float brightness, float exponent);
// The slope and exponent of a channel's contrast and gamma.
float RampSlope(LONG contrast);
float RampExponent(LONG gamma);

// The record the ramps are sent in (the vendor escape's gamma record).
kvx::VendorEscapeIn GammaRampRecord(const std::array<RampEntry, kRampEntries>& ramp, bool nt);

inline constexpr char kColorSuffix[] = "\\Color";
inline constexpr int IDC_COLOR_SCHEMES = 1026;

class CColorScheme final : public CSchemeList {
public:
    // Loads the colour root (which sends its ramp) for the page.
    explicit CColorScheme(HWND page);

    int SelectDefault() override;
    int LoadValues(HKEY key) override;
    int SaveValues(HKEY key) override;
    int Apply() override;
    int LoadFactoryDefaults(HWND page) override;

    void OpenRootAndLoad();
    void AverageChannels();
    // Recomputes the places of the channel (all four places for All) and sends the ramps.
    void ComputeRamps(int channel);
    void SendGammaRamp();

    // ---- the page's operations (colorpage.cpp) ----
    void InitSliders(HWND page);
    void ShowChannel(HWND page, int channel);
    void DrawCurves(HWND frame);
    // True when the sliders' combination is too dark: without an edit box the sliders go back to
    // the channel's values; with one, that edit box's slider is raised until it is not (or until
    // the slider's maximum).
    bool IsTooDark(HWND page, int channel, HWND edit);
    void OnEditChanged(HWND page, HWND slider, HWND edit, int channel);
    // A slider moved (WM_HSCROLL): false when the darkness guard refused it.
    bool OnSliderMoved(HWND page, HWND slider, int channel);
    void EnableControls(bool on);
    void ReadGammaEnabled(HWND page);
    void ToggleGammaEnabled();

    ColorChannelSettings& Channel(int channel) {
        return values_[static_cast<std::size_t>(channel)];
    }
    const std::array<RampEntry, kRampEntries>& Ramp() const { return ramp_; }
    char* PictureName() { return pictureName_; }

private:
    std::array<RampEntry, kRampEntries> ramp_{};
    char pictureName_[508] = {};
    HWND page_ = nullptr;
    std::array<ColorChannelSettings, 5> values_{};
};

// The channel the page's radio buttons select: Red, Green, Blue and All are tested in this order
// and the last checked wins.
int ChannelFromRadios(HWND page);

} // namespace kvxpanel

// The colour scheme (colorscheme.h): the values of the colour root and its schemes, the ramps
// they make and the gamma record sent to the display driver (the vendor escape on Windows NT,
// escape 0x6000 on Windows 9x).
//
// A ramp place follows the curve 255 x (x / 255)^p of the input x = i x slope + brightness,
// computed as x x (n^p / n) with n = x / 255 so that a negative x still gives a power where the
// exponent is whole; the smallest place is 1, so no computed ramp ever writes 0. A gamma read as
// less than 1 counts as 1 (the page offers 1 to 50), so the exponent 10 / gamma is always finite.
#include "colorscheme.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvx/win9x_drivers.h"
#include "module.h"
#include "platform/ui/controls.h"
#include "platform/win32/wingdi.h"
#include "registry.h"

namespace kvxpanel {

namespace {

// The index is the channel number, so the order must stay that of kChannelRed to kChannelBlue.
// Loading and saving both build value names from it, such as "Gamma_Red"; a changed spelling would
// orphan the stored values.
constexpr const char* kChannelNames[] = {"Red", "Green", "Blue"};
constexpr LONG kDefaultGamma = 10;
constexpr LONG kDefaultBrightness = 0;
constexpr LONG kDefaultContrast = 50;
constexpr DWORD kDefaultColor = kChannelAll;
// The single-precision 1/255 of the ramp's scale.
constexpr float kInverse255 = 1.0f / 255.0f;

// Red, green and blue are 1210 plus the channel number, and All at 1213 closes the run.
// CheckRadioButton relies on the run being unbroken.
constexpr int kRadioRed = 1210;
constexpr int kRadioAll = 1213;
constexpr int kLoadTab = 1075;

// A decimal number as the registry keeps the channel values ("%d"); false for anything else.
bool ParseDecimal(const char* text, LONG* value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // Empty text stops at its own start and "12a" stops at the "a", so both are refused and *value
    // keeps what it held.
    if (end == text || *end != '\0') {
        return false;
    }
    *value = static_cast<LONG>(parsed);
    return true;
}

// The fallback serves both a missing value and one that is not a plain decimal. The number is not
// brought into a range here; LoadValues does that for gamma.
LONG ReadChannelValue(HKEY key, const char* format, const char* channel, LONG fallback) {
    char name[32];
    std::snprintf(name, sizeof name, format, channel);
    char text[32];
    LONG value = fallback;
    if (ReadRegText(key, text, sizeof text, name, nullptr) != ERROR_SUCCESS ||
        !ParseDecimal(text, &value)) {
        return fallback;
    }
    return value;
}

// The number goes out as decimal text, the form ParseDecimal takes back. The longest,
// "-2147483648", needs 12 of the 16 bytes.
void WriteChannelValue(HKEY key, const char* format, const char* channel, LONG value) {
    char name[32];
    std::snprintf(name, sizeof name, format, channel);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    WriteRegText(key, text, name);
}

} // namespace

// Two straight lines meet at contrast 50 with slope 1. Contrast 100 gives 1 + 0.08 x 50 = 5, and
// contrast 10 gives 1 - 0.02 x 40 = 0.2.
float RampSlope(LONG contrast) {
    if (contrast > 50) {
        return 1.0f + 0.08f * static_cast<float>(contrast - 50);
    }
    if (contrast < 50) {
        return 1.0f - 0.02f * static_cast<float>(50 - contrast);
    }
    return 1.0f;
}

// Gamma is in tenths: 10 gives exponent 1 and a straight ramp, 20 gives 0.5 and lifts the middle
// tones, 5 gives 2 and lowers them.
float RampExponent(LONG gamma) {
    return 10.0f / static_cast<float>(gamma < 1 ? 1 : gamma);
}

// With slope 1, brightness 0 and exponent 0.5, entry 100 has n = 0.392, whose root is 0.626, and
// 255 times that is 159.7, so the place is 159. With exponent 1 the same entry stays about 100.
BYTE RampPlace(int i, float slope, float brightness, float exponent) {
    // The input is cut to a whole number toward zero before the curve is applied: entry 7 at slope
    // 0.2 gives 1.4 and goes on as 1.
    const double x = std::trunc(static_cast<double>(i) * static_cast<double>(slope) +
                                static_cast<double>(brightness));
    const double n = x * static_cast<double>(kInverse255);
    // At x = 0 this is 0 / 0, and a negative x with a fractional exponent has no real power. Both
    // give NaN, which fails the two comparisons below and ends as 1.
    const double y = std::trunc(x * (std::pow(n, static_cast<double>(exponent)) / n));
    if (y >= 255.0) {
        return 255;
    }
    if (y >= 1.0) { // NaN compares false and lands below
        return static_cast<BYTE>(y);
    }
    return 1;
}

kvx::VendorEscapeIn GammaRampRecord(const std::array<RampEntry, kRampEntries>& ramp, bool nt) {
    kvx::VendorEscapeIn record{};
    record.ulCommand = kvx::kVescSetGamma;
    record.ulArg1 = kvx::kVescSetGamma;
    record.ulArg2 = kvx::kVescTagGamma;
    // The record carries the on flag only for NT; for Windows 9x it carries the save flag alone.
    record.ulArg3 = nt ? kvx::kGammaSave | kvx::kGammaOn : kvx::kGammaSave;
    // The entries are split into one run per colour, in the order red, green, blue, although
    // RampEntry stores blue first.
    for (int i = 0; i < kRampEntries; ++i) {
        record.u.ajRamp[0][i] = ramp[static_cast<std::size_t>(i)].red;
        record.u.ajRamp[1][i] = ramp[static_cast<std::size_t>(i)].green;
        record.u.ajRamp[2][i] = ramp[static_cast<std::size_t>(i)].blue;
    }
    // The kept ramp stops at entry 254, so the last place of each colour is filled here. Without
    // this it would stay 0 from the record's initialisation and the brightest input would turn
    // black.
    for (auto& channel : record.u.ajRamp) {
        channel[kvx::kGammaRampEntries - 1] = 255;
    }
    return record;
}

int ChannelFromRadios(HWND page) {
    // All is the answer when no button is checked.
    int channel = kChannelAll;
    for (int c = kChannelRed; c <= kChannelAll; ++c) {
        const int radio = c == kChannelAll ? kRadioAll : kRadioRed + c;
        if (IsDlgButtonChecked(page, radio) == BST_CHECKED) {
            channel = c;
        }
    }
    return channel;
}

CColorScheme::CColorScheme(HWND page) : page_(page) {
    // A straight ramp stands in until values are loaded, and stays if the colour root cannot be
    // opened. Its place 0 is 0, while RampPlace gives at least 1.
    for (int i = 0; i < kRampEntries; ++i) {
        const auto v = static_cast<BYTE>(i);
        ramp_[static_cast<std::size_t>(i)] = RampEntry{v, v, v, v};
    }
    std::strcpy(pictureName_, "gamma.bmp");
    // This reaches the virtual LoadValues from the constructor. It works because the class is
    // final and the members, page_ among them, are already set.
    OpenRootAndLoad();
}

void CColorScheme::OpenRootAndLoad() {
    SetRoot(kColorSuffix, IDC_COLOR_SCHEMES);
    HKEY root = nullptr;
    // If the root does not open, the values and ramps stay as they were and nothing is sent.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
        LoadValues(root);
        FlushAndCloseKey(root);
    }
}

// A null key makes the method open the root itself. Only that key, held in own, is closed at the
// end; a key passed in stays the caller's to close.
int CColorScheme::LoadValues(HKEY key) {
    HKEY own = nullptr;
    if (key == nullptr) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_READ, &own) != ERROR_SUCCESS) {
            return 1; // the values stay as they are
        }
        key = own;
    }
    for (int c = kChannelRed; c <= kChannelBlue; ++c) {
        ColorChannelSettings& v = Channel(c);
        v.gamma = ReadChannelValue(key, "Gamma_%s", kChannelNames[c], kDefaultGamma);
        if (v.gamma < 1) {
            v.gamma = 1;
        }
        v.brightness = ReadChannelValue(key, "Bright_%s", kChannelNames[c], kDefaultBrightness);
        v.contrast = ReadChannelValue(key, "Contrast_%s", kChannelNames[c], kDefaultContrast);
        // Each colour sends the ramp as soon as it is read, and AverageChannels sends it once
        // more, so one load makes four sends.
        ComputeRamps(c);
    }
    DWORD color = kDefaultColor;
    ReadRegDword(key, &color, kDefaultColor, "Color");
    // All has no stored values of its own. It is derived here, once the three colours are loaded.
    AverageChannels();
    // A stored 0, 1 or 2 selects that colour's button, so 1 checks 1211. Any larger number selects
    // All.
    CheckRadioButton(page_, kRadioRed, kRadioAll,
                     color <= kChannelBlue ? kRadioRed + static_cast<int>(color) : kRadioAll);
    // The local buffer has the size of pictureName_, so text that fits one fits the other.
    char name[sizeof pictureName_];
    if (ReadRegText(key, name, sizeof name, "BitmapName", nullptr) == ERROR_SUCCESS) {
        std::strcpy(pictureName_, name);
    } else {
        std::strcpy(pictureName_, "gamma.bmp");
    }
    if (own != nullptr) {
        RegCloseKey(own);
    }
    return 1;
}

// Only the three colours are written, since LoadValues derives All from them again.
int CColorScheme::SaveValues(HKEY key) {
    for (int c = kChannelRed; c <= kChannelBlue; ++c) {
        const ColorChannelSettings& v = Channel(c);
        WriteChannelValue(key, "Gamma_%s", kChannelNames[c], v.gamma);
        WriteChannelValue(key, "Bright_%s", kChannelNames[c], v.brightness);
        WriteChannelValue(key, "Contrast_%s", kChannelNames[c], v.contrast);
    }
    WriteRegText(key, pictureName_, "BitmapName");
    if (IsDlgButtonChecked(page_, kLoadTab) != BST_CHECKED) {
        WriteRegText(key, "False", "Load");
    }
    const DWORD color = static_cast<DWORD>(ChannelFromRadios(page_));
    WriteRegDword(key, &color, "Color");
    return 1;
}

int CColorScheme::Apply() {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
        SaveValues(root);
        FlushAndCloseKey(root);
    }
    return 1;
}

// The page ends on All, whichever channel the loaded scheme had selected.
int CColorScheme::SelectDefault() {
    SelectScheme(Module().defaultSchemeName);
    ShowChannel(page_, kChannelAll);
    return 1;
}

// This resets the kept state and two page controls only: the registry is not written and no ramp
// is sent from here.
int CColorScheme::LoadFactoryDefaults(HWND page) {
    for (int i = 0; i < kRampEntries; ++i) {
        const auto v = static_cast<BYTE>(i);
        ramp_[static_cast<std::size_t>(i)] = RampEntry{v, v, v, v};
    }
    values_.fill(ColorChannelSettings{});
    std::strcpy(pictureName_, "gamma.bmp");
    CheckDlgButton(page, kLoadTab, BST_CHECKED);
    CheckRadioButton(page, kRadioRed, kRadioAll, kRadioAll);
    return 1;
}

void CColorScheme::AverageChannels() {
    ColorChannelSettings& all = Channel(kChannelAll);
    const ColorChannelSettings& r = Channel(kChannelRed);
    const ColorChannelSettings& g = Channel(kChannelGreen);
    const ColorChannelSettings& b = Channel(kChannelBlue);
    // Whole-number division drops the fraction toward zero: gammas 10, 10 and 15 give 35 / 3 = 11,
    // and brightnesses -10, 0 and 0 give -3.
    all.gamma = (r.gamma + g.gamma + b.gamma) / 3;
    all.brightness = (r.brightness + g.brightness + b.brightness) / 3;
    all.contrast = (r.contrast + g.contrast + b.contrast) / 3;
    ComputeRamps(kChannelAll);
}

void CColorScheme::ComputeRamps(int channel) {
    float slope[4];
    float exponent[4];
    // All four channels are prepared whatever the argument, because the All case below needs every
    // one of them.
    for (int c = 0; c < 4; ++c) {
        slope[c] = RampSlope(Channel(c).contrast);
        exponent[c] = RampExponent(Channel(c).gamma);
    }
    if (channel == kChannelAll) {
        Channel(kChannelLastAll) = Channel(kChannelAll);
    }
    auto place = [&](int i, int c) {
        return RampPlace(i, slope[c], static_cast<float>(Channel(c).brightness), exponent[c]);
    };
    for (int i = 0; i < kRampEntries; ++i) {
        RampEntry& e = ramp_[static_cast<std::size_t>(i)];
        switch (channel) {
        case kChannelRed:
            e.red = place(i, kChannelRed);
            break;
        case kChannelGreen:
            e.green = place(i, kChannelGreen);
            break;
        case kChannelBlue:
            e.blue = place(i, kChannelBlue);
            break;
        case kChannelAll:
            // The colour places come from the colours' own values, not from those of All. A change
            // meant for all three must be in their settings before this call.
            e.red = place(i, kChannelRed);
            e.green = place(i, kChannelGreen);
            e.blue = place(i, kChannelBlue);
            e.all = place(i, kChannelAll);
            break;
        default:
            break;
        }
    }
    SendGammaRamp();
}

void CColorScheme::SendGammaRamp() {
    const bool nt = Module().nt;
    kvx::VendorEscapeIn record = GammaRampRecord(ramp_, nt);
    HDC dc = GetDC(page_);
    // The result is not looked at, so a driver that does not take the record goes unnoticed and
    // the kept ramp stays as computed.
    ExtEscape(dc, nt ? static_cast<int>(kvx::kEscVendor) : kvx::kEscWin9xGamma, sizeof record,
              reinterpret_cast<const char*>(&record), 0, nullptr);
    ReleaseDC(page_, dc);
}

} // namespace kvxpanel

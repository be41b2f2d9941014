// The Color page (template 418): gamma, brightness and contrast per channel with the darkness
// guard, the ramp curves, a picture to judge them on, the colour schemes, Reset, and Cancel that
// puts the live setting back on the display. Each change reaches the display at once through the
// page's CColorScheme.
//
// Choice beyond the page's own description: the darkness guard raises an edit box's slider one
// step at a time only up to the slider's maximum. A combination that stays too dark there (the
// brightness edit cannot lift a gamma and contrast that are too dark by themselves) ends the
// raising with the slider at its maximum.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "boardinfo.h"
#include "colorscheme.h"
#include "module.h"
#include "pages.h"
#include "platform/ui/controls.h"
#include "platform/win32/wingdi.h"
#include "registry.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

// Runs the page as one dialog procedure over a heap-allocated ColorPageState that InitPage creates
// and WM_DESTROY frees. A moved slider or a typed number passes the darkness guard, is stored in
// the scheme's channel, and then drives ComputeRamps and DrawCurves in that order. The sliders
// hold the value being tried while the channel holds the last one accepted, which is what lets the
// guard undo a move. Reset and a choice in the scheme list change the scheme first, then refresh
// the controls through ShowChannel and the picture through TakePicture.
constexpr int kEnableAdjust = 1113;
constexpr int kPictureFrame = 1015;
constexpr int kLoadBitmap = 1013;
constexpr int kLoadDefault = 1029;
constexpr int kDeleteScheme = 1020;
constexpr int kSaveScheme = 1019;
constexpr int kSchemes = IDC_COLOR_SCHEMES;
constexpr int kGammaSlider = 1023;
constexpr int kGammaEdit = 1025;
constexpr int kBrightSlider = 1001;
constexpr int kBrightEdit = 1017;
constexpr int kContrastSlider = 1051;
constexpr int kContrastEdit = 1010;
constexpr int kRadioAll = 1213;
constexpr int kRadioRed = 1210;
constexpr int kRadioBlue = 1212;
constexpr int kCurves = 1009;
constexpr int kReset = 1018;
constexpr int kLoadTab = 1075;

// Every control the page enables and disables together (all but 1113).
constexpr int kAdjustControls[] = {1015, 1013, 1076, 1029, 1020, 1019, 1026, 1027, 1024,
                                   1022, 1140, 1023, 1025, 1001, 1017, 1051, 1010, 1114,
                                   1213, 1210, 1211, 1212, 1009, 1018, 1075};

// The sliders' ranges and page sizes; a typed gamma may go down to 1.
struct SliderRange {
    int slider;
    int edit;
    LONG min;
    LONG max;
    LONG page;
    LONG typedMin;
};
// Gamma counts in tenths, so its slider runs from 0.2 to 5.0 and typing reaches down to 0.1.
constexpr SliderRange kRanges[] = {
    {kGammaSlider, kGammaEdit, 2, 50, 5, 1},
    {kBrightSlider, kBrightEdit, -100, 100, 4, -100},
    {kContrastSlider, kContrastEdit, 10, 100, 4, 10},
};

const SliderRange* RangeOfSlider(int slider) {
    for (const SliderRange& r : kRanges) {
        if (r.slider == slider) {
            return &r;
        }
    }
    return nullptr;
}

// Null for a control outside the table, so a caller that takes the id from a window must test the
// result.
const SliderRange* RangeOfEdit(int edit) {
    for (const SliderRange& r : kRanges) {
        if (r.edit == edit) {
            return &r;
        }
    }
    return nullptr;
}

// Returns a reference, so the same call reads and writes. An id that is neither gamma nor
// brightness means contrast; callers pass ids taken from kRanges.
LONG& ValueOf(ColorChannelSettings& v, int slider) {
    return slider == kGammaSlider ? v.gamma : slider == kBrightSlider ? v.brightness : v.contrast;
}

LONG SliderPos(HWND page, int slider) {
    return static_cast<LONG>(SendDlgItemMessageA(page, slider, TBM_GETPOS, 0, 0));
}

void SetSliderPos(HWND page, int slider, LONG pos) {
    SendDlgItemMessageA(page, slider, TBM_SETPOS, TRUE, pos);
}

// The gamma as the edit box shows it, "%2.1f" of the tenths; with the string table's separator
// when `local`.
std::string GammaText(LONG tenths, bool local) {
    char text[16];
    // A value of 22 tenths becomes "2.2".
    std::snprintf(text, sizeof text, "%2.1f",
                  static_cast<double>(static_cast<float>(tenths) * 0.1f));
    return local ? ToLocalDecimal(text) : std::string(text);
}

void SetEditValue(HWND page, int edit, LONG value, bool localGamma) {
    if (edit == kGammaEdit) {
        SetDlgItemTextA(page, edit, GammaText(value, localGamma).c_str());
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    SetDlgItemTextA(page, edit, text);
}

// An edit box's value: the gamma in tenths (from the local decimal mark), the others as integers.
bool ReadEditValue(HWND page, int edit, LONG* value) {
    char text[10] = {};
    GetDlgItemTextA(page, edit, text, sizeof text);
    char* end = nullptr;
    if (edit == kGammaEdit) {
        // Text that already has a plain point passes through unchanged, so both forms SetEditValue
        // can write are read back correctly.
        const std::string point = FromLocalDecimal(text);
        // The whole text must be a number, and digits past the first decimal are cut off: 2.25
        // becomes 22 tenths.
        const double number = std::strtod(point.c_str(), &end);
        if (end == point.c_str() || *end != '\0') {
            return false;
        }
        *value = static_cast<LONG>(number * 10.0);
        return true;
    }
    const long number = std::strtol(text, &end, 10);
    // An empty box or a lone minus sign fails here, so a half-typed number leaves the settings
    // alone.
    if (end == text || *end != '\0') {
        return false;
    }
    *value = static_cast<LONG>(number);
    return true;
}

// What the page keeps while it lives.
struct ColorPageState {
    // This page takes only the help file's path from it.
    std::unique_ptr<CDisplayBoardInfo> boardInfo;
    std::unique_ptr<CColorScheme> scheme;
    // The channel that edits and sliders act on. It has to agree with the radio buttons, so
    // handlers set it before calling ShowChannel.
    int channel = kChannelAll;
    HWND curves = nullptr;
    HWND gamma = nullptr;
    HWND brightness = nullptr;
    HWND contrast = nullptr;
    // Owned by the state: TakePicture deletes the bitmap it replaces, and WM_DESTROY the last one.
    HBITMAP picture = nullptr;
    RECT pictureRect{}; // page client coordinates
};

ColorPageState* StateOf(HWND page) {
    return reinterpret_cast<ColorPageState*>(GetWindowLongA(page, DWL_USER));
}

// Tells the property sheet, the page's parent, that the page has something to apply.
void MarkChanged(HWND page) {
    SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

RECT ClientRectOf(HWND page, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(page, id), &r);
    // A null source window means screen coordinates; the RECT is passed as its two corner points,
    // hence the count of 2.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Makes a loaded bitmap the current picture (a failed load keeps the old one).
void TakePicture(ColorPageState& s, HBITMAP picture) {
    if (picture == nullptr) {
        return;
    }
    if (s.picture != nullptr) {
        DeleteObject(s.picture);
    }
    s.picture = picture;
}

void LoadSchemePicture(HWND page, ColorPageState& s) {
    // If the scheme's picture name is empty, this opens the file dialog and the choice lands in
    // the scheme's own buffer.
    TakePicture(s, LoadNamedBitmap(page, s.scheme->PictureName()));
    // A built-in picture comes back without any repaint, so the page has to be invalidated here in
    // either case.
    InvalidateRect(page, nullptr, TRUE);
}

void OnActivate(HWND page, ColorPageState& s) {
    HDC dc = GetDC(page);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(page, dc);
    // At 8 bits per pixel or fewer everything is disabled, the check box included. On NT the
    // controls are on and the check box stays disabled. Elsewhere the check box decides, and when
    // it is unchecked the controls are left as they are.
    if (bits <= 8) {
        s.scheme->EnableControls(false);
        EnableWindow(GetDlgItem(page, kEnableAdjust), FALSE);
    } else if (Module().nt) {
        s.scheme->EnableControls(true);
        EnableWindow(GetDlgItem(page, kEnableAdjust), FALSE);
    } else if (IsDlgButtonChecked(page, kEnableAdjust) == BST_CHECKED) {
        s.scheme->EnableControls(true);
        EnableWindow(GetDlgItem(page, kEnableAdjust), TRUE);
    }
}

void Paint(HWND page, ColorPageState& s) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(page, &ps);
    InvalidateRect(s.curves, nullptr, TRUE);
    UpdateWindow(s.curves);
    s.scheme->DrawCurves(s.curves);
    BITMAP bm{};
    if (s.picture != nullptr && GetObjectA(s.picture, sizeof bm, &bm) != 0) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, s.picture);
        const RECT& r = s.pictureRect;
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, bm.bmWidth,
                   bm.bmHeight, SRCCOPY);
        // The picture must leave the memory DC before the DC goes: GDI does not delete a bitmap
        // that is still selected, and TakePicture deletes this one later.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(page, &ps);
}

void InitPage(HWND page) {
    auto* s = new ColorPageState;
    // Stored before the controls are touched, because StateOf is the only way the dialog procedure
    // finds the state again.
    SetWindowLongA(page, DWL_USER, static_cast<LONG>(reinterpret_cast<LONG_PTR>(s)));
    s->boardInfo = std::make_unique<CDisplayBoardInfo>();
    CheckDlgButton(page, kLoadTab, BST_CHECKED);
    s->pictureRect = ClientRectOf(page, kPictureFrame);
    s->scheme = std::make_unique<CColorScheme>(page);
    s->scheme->FillSchemeList(page);
    if (Module().nt) {
        EnableWindow(GetDlgItem(page, kEnableAdjust), FALSE);
    } else {
        s->scheme->ReadGammaEnabled(page);
    }
    s->curves = GetDlgItem(page, kCurves);
    s->gamma = GetDlgItem(page, kGammaSlider);
    s->brightness = GetDlgItem(page, kBrightSlider);
    s->contrast = GetDlgItem(page, kContrastSlider);
    // Ranges have to come before positions. A trackbar clips a position to its current range, so
    // under the default 0 to 100 a brightness of -30 would end at 0.
    s->scheme->InitSliders(page);
    s->scheme->OpenRootAndLoad();
    s->channel = ChannelFromRadios(page);
    // Replaces what InitSliders displayed, which was read before OpenRootAndLoad ran.
    s->scheme->ShowChannel(page, s->channel);
    TakePicture(*s, LoadNamedBitmap(page, s->scheme->PictureName()));
    InvalidateRect(page, nullptr, TRUE);
}

void Command(HWND page, ColorPageState& s, int id, WORD code) {
    CColorScheme& scheme = *s.scheme;
    switch (id) {
    case kGammaEdit:
    case kBrightEdit:
    case kContrastEdit:
        // Every notification code of the edit boxes arrives here, focus changes included;
        // OnEditChanged drops those that bring no new value. The table lookup needs no null test
        // because these three ids are all in kRanges.
        scheme.OnEditChanged(page, GetDlgItem(page, RangeOfEdit(id)->slider), GetDlgItem(page, id),
                             s.channel);
        return;
    case kLoadBitmap: {
        char* name = scheme.PictureName();
        // Emptying the name is what makes LoadNamedBitmap ask for a file. The old name is lost
        // even when the user cancels.
        name[0] = '\0';
        TakePicture(s, LoadNamedBitmap(page, name));
        InvalidateRect(page, nullptr, TRUE);
        return;
    }
    case kReset:
        scheme.OpenRootAndLoad();
        s.channel = ChannelFromRadios(page);
        scheme.ShowChannel(page, s.channel);
        LoadSchemePicture(page, s);
        // An index of -1 clears the selection, since the reloaded values are not those of a scheme
        // picked from the list.
        SendDlgItemMessageA(page, kSchemes, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    case kSaveScheme:
        // Only a result of 1 saves; the name is taken from the module's shared state, not from the
        // dialog's return value.
        if (ShowSaveSchemeDialog(page) == 1) {
            scheme.SaveScheme(Module().schemeName, page);
        }
        return;
    case kDeleteScheme:
        ConfirmDeleteScheme(scheme, page, kSchemes);
        return;
    case kSchemes: {
        if (code != CBN_SELCHANGE) {
            return;
        }
        HWND list = GetDlgItem(page, kSchemes);
        const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
        char text[kSchemeNameChars + 256] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is checked first; a text exactly as
        // long as the buffer is refused because its terminator would not fit.
        if (selected == CB_ERR || SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected),
                                               0) >= static_cast<LRESULT>(sizeof text)) {
            return;
        }
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(text));
        scheme.SelectScheme(text);
        // The channel is taken from the radio buttons again, so choosing a scheme keeps the user's
        // view on the same colour.
        s.channel = ChannelFromRadios(page);
        scheme.ShowChannel(page, s.channel);
        LoadSchemePicture(page, s);
        return;
    }
    case kLoadDefault:
        s.channel = kChannelAll;
        scheme.SelectDefault();
        LoadSchemePicture(page, s);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so selecting entry 0 does not run the scheme list's
        // case as well.
        SendDlgItemMessageA(page, kSchemes, CB_SETCURSEL, 0, 0);
        return;
    case kLoadTab:
        MarkChanged(page);
        return;
    case kEnableAdjust:
        if (!Module().nt) {
            scheme.ToggleGammaEnabled();
        }
        return;
    case kRadioRed:
    case kRadioRed + 1:
    case kRadioBlue:
        MarkChanged(page);
        // The radio ids are consecutive, so 1210, 1211 and 1212 give channels 0, 1 and 2.
        // ShowChannel does the reverse, and both depend on this numbering.
        s.channel = id - kRadioRed;
        scheme.ShowChannel(page, s.channel);
        return;
    case kRadioAll:
        MarkChanged(page);
        s.channel = kChannelAll;
        // Has to run before ShowChannel, which reads the common channel's values.
        scheme.AverageChannels();
        scheme.ShowChannel(page, kChannelAll);
        return;
    default:
        return;
    }
}

void CtrlShiftClick(HWND page, ColorPageState& s, WPARAM keys, LPARAM at) {
    // Comparing against the full mask demands both keys; testing for non-zero would accept either
    // one.
    if ((keys & (MK_CONTROL | MK_SHIFT)) != (MK_CONTROL | MK_SHIFT)) {
        return;
    }
    const RECT r = ClientRectOf(page, kPictureFrame);
    // The cast to SHORT keeps a negative coordinate negative instead of turning it into a number
    // near 65535.
    const int x = static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(at)));
    const int y = static_cast<SHORT>(HIWORD(static_cast<ULONG_PTR>(at)));
    if (x <= r.left || x >= r.right || y <= r.top || y >= r.bottom) {
        return;
    }
    std::strcpy(s.scheme->PictureName(), "RES23");
    TakePicture(s, LoadResourceBitmap(IDB_RES23));
    InvalidateRect(page, nullptr, TRUE);
}

} // namespace

// ---- the scheme's page operations --------------------------------------------------------------

void CColorScheme::InitSliders(HWND page) {
    const ColorChannelSettings& all = Channel(kChannelAll);
    for (const SliderRange& r : kRanges) {
        // The limits travel as 16-bit words: -100 is packed as 65436, and the trackbar reads it
        // back as signed.
        SendDlgItemMessageA(page, r.slider, TBM_SETRANGE, TRUE,
                            MAKELPARAM(static_cast<WORD>(r.min), static_cast<WORD>(r.max)));
        SendDlgItemMessageA(page, r.slider, TBM_SETPAGESIZE, 0, r.page);
        SetSliderPos(page, r.slider, ValueOf(Channel(kChannelAll), r.slider));
    }
    // The edit boxes are filled after the sliders. A change notification from them then finds its
    // value already on the slider, and OnEditChanged stops there.
    SetEditValue(page, kGammaEdit, all.gamma, true);
    SetEditValue(page, kBrightEdit, all.brightness, true);
    SetEditValue(page, kContrastEdit, all.contrast, true);
    CheckRadioButton(page, kRadioRed, kRadioAll, kRadioAll);
}

void CColorScheme::ShowChannel(HWND page, int channel) {
    // An index outside red to all is shown as the common channel.
    const int shown = channel >= kChannelRed && channel <= kChannelAll ? channel : kChannelAll;
    // A copy, not a reference: writing an edit box can bring a notification into OnEditChanged,
    // which changes the stored channel while the remaining values are still to be shown.
    const ColorChannelSettings v = Channel(shown);
    SetEditValue(page, kGammaEdit, v.gamma, false);
    SetEditValue(page, kBrightEdit, v.brightness, false);
    SetEditValue(page, kContrastEdit, v.contrast, false);
    CheckRadioButton(page, kRadioRed, kRadioAll,
                     shown == kChannelAll ? kRadioAll : kRadioRed + shown);
    SetSliderPos(page, kBrightSlider, v.brightness);
    SetSliderPos(page, kGammaSlider, v.gamma);
    SetSliderPos(page, kContrastSlider, v.contrast);
    DrawCurves(GetDlgItem(page, kCurves));
}

void CColorScheme::DrawCurves(HWND frame) {
    HDC dc = GetDC(frame);
    if (dc == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(frame, &client);
    const LONG w = client.right;
    const LONG h = client.bottom;
    Rectangle(dc, 0, 0, w, h);
    const float k = 1.0f / 255.0f;
    const float a = static_cast<float>(w) * k;
    const float b = static_cast<float>(h) * k;
    struct Curve {
        BYTE RampEntry::*place;
        COLORREF colour;
    };
    // Drawn in this order, so the black common curve lies on top and hides colour curves that
    // coincide with it.
    static constexpr Curve kCurves[] = {
        {&RampEntry::red, RGB(255, 0, 0)},
        {&RampEntry::green, RGB(0, 255, 0)},
        {&RampEntry::blue, RGB(0, 0, 255)},
        {&RampEntry::all, RGB(0, 0, 0)},
    };
    POINT points[kRampEntries];
    for (const Curve& curve : kCurves) {
        for (int j = 0; j < kRampEntries; ++j) {
            const float v = static_cast<float>(Ramp()[static_cast<std::size_t>(j)].*curve.place);
            points[j].x = static_cast<LONG>(static_cast<float>(j) * a);
            // Window coordinates grow downwards, so the value is subtracted from the height: in a
            // frame 200 high, value 0 lands at y = 200 and value 51 at y = 160.
            points[j].y = static_cast<LONG>(static_cast<float>(h) - v * b);
        }
        HPEN pen = CreatePen(PS_SOLID, 1, curve.colour);
        HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, points, kRampEntries);
        // The pen has to be out of the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    ReleaseDC(frame, dc);
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
}

// Works in two ways. Without an edit box it judges a slider move: if too dark, it puts the stored
// values back on the controls and returns true, meaning the move is refused. With an edit box it
// raises that box's slider until the combination passes and returns false, so the caller must read
// the box again for the final value.
bool CColorScheme::IsTooDark(HWND page, int channel, HWND edit) {
    auto tooDark = [&] {
        const LONG g = SliderPos(page, kGammaSlider);
        // Shifts brightness from -100..100 to 0..200, so it can be added to the other terms.
        const LONG b = SliderPos(page, kBrightSlider) + 100;
        const LONG c2 = 2 * SliderPos(page, kContrastSlider);
        // Contrast counts double, with an extra penalty below 20: contrast 20 gives 40, 19 gives
        // 18 and 10 gives 0.
        const LONG c = c2 >= 40 ? c2 : c2 - 20;
        // Gamma 0.5, brightness 0 and contrast 35 give 4 * g = 20, b = 100 and c = 70. The first
        // three tests pass, but 20 + 70 = 90 is under 95 and b is under 125, so this is too dark.
        // Brightness 25 makes b = 125 and the same gamma and contrast are accepted.
        return 4 * g + b + c < 125 || b + c < 62 || 4 * g + c < 89 || (4 * g + c < 95 && b < 125);
    };
    if (edit == nullptr) {
        if (!tooDark()) {
            return false;
        }
        // OnSliderMoved stores a position only after this check, so the channel still holds the
        // last accepted values.
        const ColorChannelSettings v = Channel(channel);
        for (const SliderRange& r : kRanges) {
            SetSliderPos(page, r.slider, ValueOf(const_cast<ColorChannelSettings&>(v), r.slider));
        }
        for (const SliderRange& r : kRanges) {
            SetEditValue(page, r.edit, ValueOf(const_cast<ColorChannelSettings&>(v), r.slider),
                         true);
        }
        return true;
    }
    const SliderRange* r = RangeOfEdit(GetDlgCtrlID(edit));
    if (r == nullptr) {
        return false;
    }
    const LONG max = static_cast<LONG>(SendDlgItemMessageA(page, r->slider, TBM_GETRANGEMAX, 0, 0));
    // Stops at the first position that passes. With gamma 0.5 and brightness 0, a typed contrast
    // of 34 is raised to 38, where 20 + 76 = 96 reaches the limit of 95.
    while (tooDark()) {
        const LONG pos = SliderPos(page, r->slider);
        if (pos >= max) {
            break; // still too dark at the top of the slider: the raising ends here
        }
        // The slider moves before the text changes, so a notification from the edit box matches it
        // and does not start a second raise.
        SetSliderPos(page, r->slider, pos + 1);
        SetEditValue(page, r->edit, pos + 1, true);
    }
    return false;
}

void CColorScheme::OnEditChanged(HWND page, HWND slider, HWND edit, int channel) {
    const SliderRange* r = RangeOfEdit(GetDlgCtrlID(edit));
    if (r == nullptr || GetDlgCtrlID(slider) != r->slider) {
        return;
    }
    LONG value = 0;
    // Text that is unreadable or out of range is ignored and stays in the box. The comparison with
    // the slider also ends the round trip when the program itself wrote the text.
    if (!ReadEditValue(page, r->edit, &value) || value < r->typedMin || value > r->max ||
        value == SliderPos(page, r->slider)) {
        return;
    }
    SetSliderPos(page, r->slider, value);
    IsTooDark(page, channel, edit);
    // The guard may have raised the value, so what gets stored is read back from the box.
    if (!ReadEditValue(page, r->edit, &value)) {
        return;
    }
    ColorChannelSettings& v = Channel(channel);
    ValueOf(v, r->slider) = value;
    if (channel == kChannelAll) {
        // Measured from the kChannelLastAll entry, because the common channel was overwritten just
        // above. Red, green and blue all shift by the same amount and keep their distances: from
        // 22 to 25 the difference is 3, so a red of 20 becomes 23.
        const LONG difference = value - ValueOf(Channel(kChannelLastAll), r->slider);
        for (int c = kChannelRed; c <= kChannelBlue; ++c) {
            ValueOf(Channel(c), r->slider) += difference;
        }
    }
    // The ramps come first, since DrawCurves plots what Ramp() holds.
    ComputeRamps(channel);
    DrawCurves(GetDlgItem(page, kCurves));
}

// Returns true only for an accepted move, which is when WM_HSCROLL marks the page as changed. A
// control that is not one of the three sliders gives false.
bool CColorScheme::OnSliderMoved(HWND page, HWND slider, int channel) {
    const SliderRange* r = RangeOfSlider(GetDlgCtrlID(slider));
    if (r == nullptr || IsTooDark(page, channel, nullptr)) {
        return false;
    }
    const LONG pos = SliderPos(page, r->slider);
    ValueOf(Channel(channel), r->slider) = pos;
    if (channel == kChannelAll) {
        const LONG difference = pos - ValueOf(Channel(kChannelLastAll), r->slider);
        for (int c = kChannelRed; c <= kChannelBlue; ++c) {
            ValueOf(Channel(c), r->slider) += difference;
        }
    }
    SetEditValue(page, r->edit, pos, true);
    ComputeRamps(channel);
    DrawCurves(GetDlgItem(page, kCurves));
    return true;
}

void CColorScheme::EnableControls(bool on) {
    for (int id : kAdjustControls) {
        EnableWindow(GetDlgItem(page_, id), on ? TRUE : FALSE);
    }
}

void CColorScheme::ReadGammaEnabled(HWND page) {
    // Set before EnableControls, which finds the controls through page_.
    page_ = page;
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", kBaseKey9x, kColorSuffix);
    // A missing key, a missing value or one longer than four bytes leaves the adjustment off.
    bool on = false;
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &root) == ERROR_SUCCESS) {
        BYTE value[4] = {};
        DWORD bytes = sizeof value;
        DWORD type = 0;
        if (RegQueryValueExA(root, "GammaEnabled", nullptr, &type, value, &bytes) ==
            ERROR_SUCCESS) {
            // Zeroed first because the value may be shorter than a DWORD: ToggleGammaEnabled
            // writes a single byte, which on little-endian Windows fills the low end and reads as
            // 1.
            DWORD number = 0;
            std::memcpy(&number, value, bytes);
            on = number == 1;
        }
        RegCloseKey(root);
    }
    EnableControls(on);
    CheckDlgButton(page, kEnableAdjust, on ? BST_CHECKED : BST_UNCHECKED);
}

void CColorScheme::ToggleGammaEnabled() {
    const bool on = IsDlgButtonChecked(page_, kEnableAdjust) == BST_CHECKED;
    // The controls follow the check box even if the registry key cannot be created; only the
    // stored setting is then missing.
    EnableControls(on);
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", kBaseKey9x, kColorSuffix);
    if (HKEY root = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ")) {
        const BYTE value = on ? 1 : 0;
        WriteRegBinary(root, &value, "GammaEnabled", 1);
        FlushAndCloseKey(root);
    }
}

// ---- the page's dialog procedure ---------------------------------------------------------------

INT_PTR CALLBACK ColorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPage(page);
        return TRUE;
    }
    ColorPageState* s = StateOf(page);
    // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no state and get the
    // default handling.
    if (s == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_PAINT:
        Paint(page, *s);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == PSN_SETACTIVE) {
            OnActivate(page, *s);
        } else if (header->code == PSN_APPLY) {
            s->scheme->Apply();
        } else if (header->code == PSN_RESET) {
            // The sheet was cancelled from whichever page: every page made gets PSN_RESET, only
            // the page shown was asked PSN_QUERYCANCEL before.
            s->scheme->LoadValues(nullptr);
            // Loading only changes the stored values; the ramps have to be computed again from
            // them.
            s->scheme->ComputeRamps(kChannelAll);
        }
        return TRUE;
    }
    case WM_DISPLAYCHANGE:
        // Here wParam is the new colour depth in bits per pixel, so the limit is the same as in
        // OnActivate. The check box itself is not enabled or disabled.
        if (wParam <= 8) {
            s->scheme->EnableControls(false);
        } else if (Module().nt || IsDlgButtonChecked(page, kEnableAdjust) == BST_CHECKED) {
            s->scheme->EnableControls(true);
        }
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        HandleContextHelp(s->boardInfo->HelpFile(), message, wParam, lParam);
        return TRUE;
    case WM_COMMAND:
        Command(page, *s, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        if (s->scheme->OnSliderMoved(page, reinterpret_cast<HWND>(lParam), s->channel)) {
            MarkChanged(page);
        }
        return TRUE;
    case WM_VSCROLL:
        return TRUE;
    case WM_LBUTTONDOWN:
        CtrlShiftClick(page, *s, wParam, lParam);
        return TRUE;
    case WM_DESTROY:
        if (s->picture != nullptr) {
            DeleteObject(s->picture);
        }
        // Cleared before the delete, so a later message sees null in StateOf and not a freed
        // pointer.
        SetWindowLongA(page, DWL_USER, 0);
        delete s;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace kvxpanel

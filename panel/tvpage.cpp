// The TV Out page (tvpage.h).
//
// Choices beyond the system's own description:
// - The page's object (with its TV object) is released when the page is destroyed, not only at
//   the page's next activation, so the TV-output server is not kept loaded after the sheet closes.
// - The settings root is created when it is missing at activation, as the page-adding step would
//   have made it.
#include "tvpage.h"

#include <algorithm>
#include <cstring>

#include "boardinfo.h"
#include "module.h"
#include "registry.h"
#include "resource_ids.h"
#include "resources.h"

namespace kvxpanel {

namespace {

// InitPage appends this to the base key path when it creates the root and also passes it to
// SetRoot; both have to name the same key for saved values to be found again.
constexpr char kRootSuffix[] = "\\TVOut";

// The value names in the order they are written.
constexpr const char* kValueNames[] = {"NTSC",    "PAL",        "SVideo", "Composite", "Brightness",
                                       "Flicker", "Saturation", "HPos",   "VPos"};

// Every control change that reaches the TV, in the order ApplyControl(all) sends them.
constexpr int kAppliedControls[] = {IDC_TV_BRIGHTNESS, IDC_TV_SATURATION, IDC_TV_HPOS,
                                    IDC_TV_VPOS,       IDC_TV_FLICKER,    IDC_TV_SVIDEO,
                                    IDC_TV_COMPOSITE,  IDC_TV_NTSC,       IDC_TV_PAL};

// These four are switched together by EnableSizeButtons, since they all depend on the driver
// offering more than one pair of overscans.
constexpr int kSizeButtons[] = {IDC_TV_H_UP, IDC_TV_H_DOWN, IDC_TV_V_UP, IDC_TV_V_DOWN};

// Controls EnableControls leaves alone.
constexpr int kKeptControls[] = {IDC_TV_ENABLE, IDC_TV_SAVE_SCHEME, IDC_TV_DELETE_SCHEME,
                                 IDC_TV_LOAD_DEFAULT};

struct ArrowImage {
    int button;
    int bitmap;
};
// Eight buttons share four bitmaps. Each bitmap named here must also be in kArrowBitmaps, because
// the constructor uses its position there as an index into arrows_.
constexpr ArrowImage kArrowImages[] = {
    {IDC_TV_UP, IDB_ARROW_UP},       {IDC_TV_V_UP, IDB_ARROW_UP},
    {IDC_TV_DOWN, IDB_ARROW_DOWN},   {IDC_TV_V_DOWN, IDB_ARROW_DOWN},
    {IDC_TV_RIGHT, IDB_ARROW_RIGHT}, {IDC_TV_H_UP, IDB_ARROW_RIGHT},
    {IDC_TV_LEFT, IDB_ARROW_LEFT},   {IDC_TV_H_DOWN, IDB_ARROW_LEFT},
};
// The order fixes which slot of arrows_ holds which bitmap.
constexpr int kArrowBitmaps[] = {IDB_ARROW_UP, IDB_ARROW_DOWN, IDB_ARROW_RIGHT, IDB_ARROW_LEFT};

// The screen-size step a pair of overscans makes for a button, against the current pair.
bool Qualifies(int button, const kvx::TVOutOverscanStep& pair, const kvx::TVOutOverscanStep& now) {
    // The two "up" buttons look for a smaller overscan and the two "down" buttons for a larger
    // one. The comparisons are strict, so a pair equal to the current one on that axis is not a
    // step.
    switch (button) {
    case IDC_TV_H_UP:
        return pair.HorzOverscan < now.HorzOverscan;
    case IDC_TV_H_DOWN:
        return pair.HorzOverscan > now.HorzOverscan;
    case IDC_TV_V_UP:
        return pair.VertOverscan < now.VertOverscan;
    case IDC_TV_V_DOWN:
        return pair.VertOverscan > now.VertOverscan;
    default:
        return false;
    }
}

int Opposite(int button) {
    switch (button) {
    case IDC_TV_H_UP:
        return IDC_TV_H_DOWN;
    case IDC_TV_H_DOWN:
        return IDC_TV_H_UP;
    case IDC_TV_V_UP:
        return IDC_TV_V_DOWN;
    // The default serves IDC_TV_V_DOWN, the only size button left over.
    default:
        return IDC_TV_V_UP;
    }
}

void SetTrackbar(HWND trackbar, LONG minimum, LONG maximum, LONG position) {
    // The range is set before the position because a trackbar limits its position to the range in
    // force. Each end travels as a 16-bit word, so a minimum of -7 is sent as 0xFFF9.
    SendMessageA(trackbar, TBM_SETRANGE, TRUE,
                 MAKELPARAM(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
}

LONG TrackbarPosition(HWND trackbar) {
    return static_cast<LONG>(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
}

} // namespace

TVPageState::TVPageState() = default;
TVPageState::~TVPageState() {
    // The page object is let go first; the bitmap is a plain handle owned by this state and needs
    // its own DeleteObject.
    scheme.reset();
    if (tvSet != nullptr) {
        DeleteObject(tvSet);
    }
}

TVPageState& TVPage() {
    ModuleData& m = Module();
    // The state is made on first use and held by the module's data, so it outlives any one page
    // window. That is why the window procedure has to release the page object itself.
    if (!m.tvPage) {
        m.tvPage = std::make_unique<TVPageState>();
    }
    return *m.tvPage;
}

// ---- the page object ----------------------------------------------------------------------------

CTVOutScheme::CTVOutScheme(HWND page) : page_(page) {
    TVPageState& s = TVPage();
    // A success, including the one that says COM was already running on this thread, must be
    // matched by one CoUninitialize, so the outcome is remembered for the destructor.
    comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
    if (SUCCEEDED(CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER, kvx::IID_ITVOut,
                                   reinterpret_cast<void**>(&tv_))) &&
        tv_ != nullptr) {
        s.noTvObject = false;
        // Until InitPage has finished, setupDone stays false and loading values into the controls
        // does not light up the scheme commands.
        s.setupDone = false;
        caps_.dwSize = sizeof caps_;
        // If the capabilities cannot be read, both maxima keep the values they were declared with.
        // With 8 brightness levels the maximum is 7, since levels count from 0.
        if (SUCCEEDED(tv_->GetCaps(&caps_))) {
            // The capability words: +20 the flicker filter's steps, +28 the brightness levels.
            brightnessMax_ = static_cast<LONG>(caps_.wValue[6]) - 1;
            flickerMax_ = caps_.wValue[2];
        }
        position_.dwSize = sizeof position_;
        tv_->GetPosition(&position_);
    } else {
        // Without a TV object the page still works as a window: methods that talk to the driver
        // test tv_ and return early, and InitPage leaves the page switched off.
        tv_ = nullptr;
        s.noTvObject = true;
    }
    for (std::size_t i = 0; i < std::size(kArrowBitmaps); ++i) {
        arrows_[i] = LoadResourceBitmap(kArrowBitmaps[i]);
    }
    for (const ArrowImage& a : kArrowImages) {
        // The search turns a bitmap's identifier into its slot in arrows_, so the two buttons of a
        // pair get the same handle and it is loaded once.
        const auto at = std::find(std::begin(kArrowBitmaps), std::end(kArrowBitmaps), a.bitmap);
        SendMessageA(Item(a.button), BM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(arrows_[at - std::begin(kArrowBitmaps)]));
    }
}

CTVOutScheme::~CTVOutScheme() {
    // The TV object has to be released before COM is closed, because CoUninitialize may unload the
    // server whose code Release runs.
    if (tv_ != nullptr) {
        tv_->Release();
    }
    if (comInitialized_) {
        CoUninitialize();
    }
    // The buttons keep showing the arrows of the next page object, or go with the page.
    for (HBITMAP bitmap : arrows_) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    }
}

TVOutValues CTVOutScheme::Current() const {
    const TVPageState& s = TVPage();
    TVOutValues v;
    v.ntsc = Checked(IDC_TV_NTSC) ? 1 : 0;
    v.pal = Checked(IDC_TV_PAL) ? 1 : 0;
    v.svideo = Checked(IDC_TV_SVIDEO) ? 1 : 0;
    v.composite = Checked(IDC_TV_COMPOSITE) ? 1 : 0;
    // Brightness and saturation sliders run from minus the maximum to 0, so the stored value is
    // the negated position: -3 on the slider is 3 in the registry. Flicker is stored as it stands.
    v.brightness = -TrackbarPosition(Item(IDC_TV_BRIGHTNESS));
    v.flicker = TrackbarPosition(Item(IDC_TV_FLICKER));
    v.saturation = -TrackbarPosition(Item(IDC_TV_SATURATION));
    // The position has no slider; its true value is kept in the shared state, and the numbers on
    // the page only show it.
    v.hpos = s.values.hpos;
    v.vpos = s.values.vpos;
    return v;
}

int CTVOutScheme::SelectDefault() {
    return 1;
}

int CTVOutScheme::LoadValues(HKEY key) {
    TVPageState& s = TVPage();
    // Read in this order; a value that cannot be read counts as 1.
    DWORD saturation, brightness, flicker, ntsc, pal, svideo, composite, hpos, vpos;
    ReadRegDword(key, &saturation, 1, "Saturation");
    ReadRegDword(key, &brightness, 1, "Brightness");
    ReadRegDword(key, &flicker, 1, "Flicker");
    ReadRegDword(key, &ntsc, 1, "NTSC");
    ReadRegDword(key, &pal, 1, "PAL");
    ReadRegDword(key, &svideo, 1, "SVideo");
    ReadRegDword(key, &composite, 1, "Composite");
    ReadRegDword(key, &hpos, 1, "HPos");
    ReadRegDword(key, &vpos, 1, "VPos");
    s.values.hpos = static_cast<LONG>(hpos);
    s.values.vpos = static_cast<LONG>(vpos);
    // The numbers are written here because MoveHorizontal with step false takes the value without
    // touching the field.
    SetDlgItemInt(page_, IDC_TV_VPOS, vpos, TRUE);
    SetDlgItemInt(page_, IDC_TV_HPOS, hpos, TRUE);
    MoveHorizontal(false, s.values.hpos);
    SetTrackbar(Item(IDC_TV_BRIGHTNESS), -brightnessMax_, 0, -static_cast<LONG>(brightness));
    SetTrackbar(Item(IDC_TV_SATURATION), -brightnessMax_, 0, -static_cast<LONG>(saturation));
    SetTrackbar(Item(IDC_TV_FLICKER), 0, flickerMax_, static_cast<LONG>(flicker));
    CheckDlgButton(page_, IDC_TV_NTSC, ntsc != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page_, IDC_TV_PAL, pal != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page_, IDC_TV_SVIDEO, svideo != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page_, IDC_TV_COMPOSITE, composite != 0 ? BST_CHECKED : BST_UNCHECKED);
    // With the output off, the values above are still shown, but the rest of the page is greyed
    // and the preview goes back to its centre, undoing the offset MoveHorizontal has just set.
    if (!Checked(IDC_TV_ENABLE)) {
        EnableControls(false);
        s.dx = s.dy = 0;
        s.screenBitmap = IDB_STATIC;
        return 1;
    }
    if (tv_ != nullptr && tv_->CheckAvailability() == 0) {
        EnableControls(true);
    }
    s.screenBitmap = IDB_DESKTOP;
    // EnableControls has just enabled the arrow buttons along with everything else, so the ones at
    // a limit have to be disabled again, both across and down.
    MoveHorizontal(false, s.values.hpos);
    UpdateVerticalButtons();
    s.dx = s.values.hpos - kHPosCentre;
    s.dy = s.values.vpos - kVPosCentre;
    // Sent last, when the controls hold the loaded values, because ApplyControl reads most of what
    // it sends from the controls.
    ApplyControl(0);
    return 1;
}

int CTVOutScheme::SaveValues(HKEY key) {
    const TVOutValues v = Current();
    // The order must match kValueNames entry by entry. The assertion below compares only the
    // lengths, so two swapped entries would compile and be stored under each other's names.
    const DWORD values[] = {v.ntsc,
                            v.pal,
                            v.svideo,
                            v.composite,
                            static_cast<DWORD>(v.brightness),
                            static_cast<DWORD>(v.flicker),
                            static_cast<DWORD>(v.saturation),
                            static_cast<DWORD>(v.hpos),
                            static_cast<DWORD>(v.vpos)};
    static_assert(std::size(values) == std::size(kValueNames));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        WriteRegDword(key, &values[i], kValueNames[i]);
    }
    return 1;
}

int CTVOutScheme::Apply() {
    // InitPage disables this box when the TV cannot be used, and the stored values are then left
    // as they were.
    if (!IsWindowEnabled(Item(IDC_TV_ENABLE))) {
        return 1;
    }
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
        SaveValues(root);
        FlushAndCloseKey(root);
    }
    return 1;
}

int CTVOutScheme::LoadFactoryDefaults(HWND) {
    TVPageState& s = TVPage();
    // Fills the shared state and the controls but sends only the overscan, through StepScreenSize.
    // Callers follow with LoadValues or with the Move methods and ApplyControl to bring the driver
    // into line.
    s.values.hpos = kHPosCentre;
    s.values.vpos = kVPosCentre;
    SetDlgItemInt(page_, IDC_TV_HPOS, static_cast<UINT>(kHPosCentre), TRUE);
    SetDlgItemInt(page_, IDC_TV_VPOS, static_cast<UINT>(kVPosCentre), TRUE);
    // The sliders hold negated values, so -3 stands for a brightness and saturation of 3, the same
    // number the flicker slider takes directly.
    SetTrackbar(Item(IDC_TV_BRIGHTNESS), -brightnessMax_, 0, -3);
    SetTrackbar(Item(IDC_TV_SATURATION), -brightnessMax_, 0, -3);
    SetTrackbar(Item(IDC_TV_FLICKER), 0, flickerMax_, 3);
    CheckDlgButton(page_, IDC_TV_NTSC, BST_CHECKED);
    CheckDlgButton(page_, IDC_TV_PAL, BST_UNCHECKED);
    CheckDlgButton(page_, IDC_TV_SVIDEO, BST_CHECKED);
    CheckDlgButton(page_, IDC_TV_COMPOSITE, BST_CHECKED);
    EnableSizeButtons(true);
    // Zero stands for no button and selects the first pair of overscans the driver lists.
    StepScreenSize(0);
    return 1;
}

void CTVOutScheme::EnableSchemeCommands() const {
    // Changes made while the page is still being set up are not the user's, so they do not offer
    // saving.
    if (TVPage().setupDone) {
        Enable(IDC_TV_SAVE_SCHEME, true);
        Enable(IDC_TV_LOAD_DEFAULT, true);
    }
}

void CTVOutScheme::EnableSizeButtons(bool on) const {
    Enable(IDC_TV_SIZE_GROUP, on);
    for (int button : kSizeButtons) {
        Enable(button, on);
    }
}

void CTVOutScheme::UpdateLimitButtons(LONG value, LONG minimum, LONG maximum, int towardMinimum,
                                      int towardMaximum) const {
    // At a limit only the button leading further that way is disabled and the other keeps its
    // state. Strictly between the limits both are enabled.
    if (value >= maximum) {
        Enable(towardMaximum, false);
    }
    if (value > minimum && value < maximum) {
        Enable(towardMaximum, true);
        Enable(towardMinimum, true);
    }
    if (value <= minimum) {
        Enable(towardMinimum, false);
    }
}

void CTVOutScheme::UpdateVerticalButtons() const {
    // "Up" lowers VPos, "Down" raises it.
    UpdateLimitButtons(TVPage().values.vpos, kVPosMin, kVPosMax, IDC_TV_UP, IDC_TV_DOWN);
}

void CTVOutScheme::SetPosition(DWORD mask) {
    if (tv_ == nullptr) {
        return;
    }
    const TVPageState& s = TVPage();
    position_.dwSize = sizeof position_;
    // The driver's current position is read first so that the remaining fields carry real values.
    // The mask then tells the driver which of the fields this call is meant to change.
    tv_->GetPosition(&position_);
    position_.XPos = static_cast<std::uint32_t>(s.values.hpos);
    position_.YPos = static_cast<std::uint32_t>(s.values.vpos);
    position_.dwMask = mask;
    tv_->SetPosition(&position_);
}

void CTVOutScheme::InitPage(HWND page) {
    TVPageState& s = TVPage();
    HWND enable = Item(IDC_TV_ENABLE);
    if (tv_ != nullptr) {
        // The driver's zero answers count as good here: the box can be used only when the TV is
        // available and not blocked.
        const bool usable = tv_->CheckAvailability() == 0 && tv_->IsTVBlocked() == 0;
        EnableWindow(enable, usable ? TRUE : FALSE);
        const bool on = tv_->IsTVOff() == 0;
        CheckDlgButton(page_, IDC_TV_ENABLE, on ? BST_CHECKED : BST_UNCHECKED);
        if (on) {
            s.setupDone = true;
            Enable(IDC_TV_LOAD_DEFAULT, true);
        }
        if (tv_->CheckAvailability() == 0) {
            char path[300];
            std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), kRootSuffix);
            if (HKEY root = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ")) {
                DWORD ntsc = 0;
                // A missing "NTSC" value is taken to mean that nothing has been stored yet.
                // Factory values are then put in the controls and saved, so the LoadValues call
                // that follows finds a complete set.
                if (ReadRegDword(root, &ntsc, 1, "NTSC") != ERROR_SUCCESS) {
                    LoadFactoryDefaults(page);
                    SaveValues(root);
                }
                LoadValues(root);
                FlushAndCloseKey(root);
            }
            SetRoot(kRootSuffix, IDC_TV_SCHEMES);
            FillSchemeList(page);
            // Taken after loading, so OnQueryCancel compares with what the user saw when the page
            // came up.
            s.snapshot = Current();
            s.setupDone = true;
            return;
        }
    }
    // Reached when there is no TV object or the TV is not available; the page is shown greyed with
    // the box cleared.
    EnableWindow(enable, FALSE);
    CheckDlgButton(page_, IDC_TV_ENABLE, BST_UNCHECKED);
    EnableControls(false);
    s.screenBitmap = IDB_STATIC;
}

void CTVOutScheme::ApplyControl(int control) {
    if (tv_ == nullptr) {
        return;
    }
    // Zero stands for all controls. No entry in the list is zero, so the recursion goes one level
    // deep.
    if (control == 0) {
        for (int each : kAppliedControls) {
            ApplyControl(each);
        }
        return;
    }
    // The levels the TV driver takes: the capability word at +28 (8) plus the slider's position
    // (-7 to 0) less one, so 7 - Brightness.
    const LONG levels = caps_.wValue[6] != 0 ? caps_.wValue[6] : brightnessMax_ + 1;
    switch (control) {
    case IDC_TV_BRIGHTNESS:
    case IDC_TV_SATURATION: {
        kvx::TVOutColorControls cc{};
        cc.dwSize = sizeof cc;
        // With 8 levels and the slider at -3 this is 8 - 3 - 1 = 4; the ends of the slider, 0 and
        // -7, give 7 and 0.
        const LONG level = levels + TrackbarPosition(Item(control)) - 1;
        if (control == IDC_TV_BRIGHTNESS) {
            cc.dwMask = kvx::TVCC_LUMABRIGHTNESS;
            cc.LumaBrightness = static_cast<std::uint32_t>(level);
        } else {
            cc.dwMask = kvx::TVCC_CHROMABRIGHTNESS;
            cc.ChromaBrightness = static_cast<std::uint32_t>(level);
        }
        tv_->SetColorControls(&cc);
        break;
    }
    case IDC_TV_HPOS:
        SetPosition(kvx::TVP_XPOS);
        break;
    case IDC_TV_VPOS:
        SetPosition(kvx::TVP_YPOS);
        break;
    case IDC_TV_FLICKER: {
        kvx::TVOutFilters f{};
        f.dwSize = sizeof f;
        f.dwMask = kvx::TVF_LUMAFLICKERFILTER | kvx::TVF_CHROMAFLICKERFILTER;
        // One slider drives both filters, so luma and chroma always get the same strength.
        f.LumaFlickerFilter = f.ChromaFlickerFilter =
            static_cast<std::uint16_t>(TrackbarPosition(Item(IDC_TV_FLICKER)));
        tv_->SetFilters(&f);
        break;
    }
    case IDC_TV_SVIDEO:
    case IDC_TV_COMPOSITE: {
        const std::uint32_t flag =
            control == IDC_TV_SVIDEO ? kvx::kTVOutputSVideo : kvx::kTVOutputComposite;
        const UINT state = IsDlgButtonChecked(page_, control);
        // A box in the undecided state sends nothing. Otherwise the second argument limits the
        // change to this output's bit, so switching S-Video leaves composite alone.
        if (state != BST_INDETERMINATE) {
            tv_->SetFlags(state == BST_CHECKED ? flag : 0, flag);
        }
        break;
    }
    case IDC_TV_NTSC:
    case IDC_TV_PAL: {
        const std::uint32_t wanted =
            control == IDC_TV_NTSC ? kvx::kTVFormatNtscM : kvx::kTVFormatPalB;
        std::uint32_t format = 0;
        tv_->GetVideoFormat(&format);
        // Only the checked format is sent, and only when it differs from the one in use, so
        // passing over both buttons in the full list sets the format at most once when one is
        // checked.
        if (Checked(control) && format != wanted) {
            tv_->SetVideoFormat(wanted);
            EnableSizeButtons(true);
        }
        break;
    }
    default:
        break;
    }
}

void CTVOutScheme::OnEnable() {
    TVPageState& s = TVPage();
    if (Checked(IDC_TV_ENABLE)) {
        EnableControls(true);
        s.screenBitmap = IDB_DESKTOP;
        s.dx = s.values.hpos - kHPosCentre;
        s.dy = s.values.vpos - kVPosCentre;
        // The settings go to the driver before the output is switched on, so the picture starts
        // with them in place.
        ApplyControl(0);
        if (tv_ != nullptr && tv_->IsTVOff() != 0) {
            tv_->Enable(TRUE);
        }
        if (s.setupDone) {
            Enable(IDC_TV_LOAD_DEFAULT, true);
        }
    } else {
        EnableControls(false);
        s.screenBitmap = IDB_STATIC;
        if (tv_ != nullptr) {
            tv_->Enable(FALSE);
        }
        // The preview is centred for the static picture. The stored position stays in s.values and
        // gives the offset again when the box is checked.
        s.dx = s.dy = 0;
        Enable(IDC_TV_SAVE_SCHEME, false);
        Enable(IDC_TV_LOAD_DEFAULT, false);
        Enable(IDC_TV_DELETE_SCHEME, false);
    }
    InvalidateRect(page_, nullptr, TRUE);
}

void CTVOutScheme::EnableControls(bool on) {
    for (HWND child = GetWindow(page_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        // The kept controls follow rules of their own. The enabling box above all must stay
        // usable, or the user could not switch the output back on.
        if (std::find(std::begin(kKeptControls), std::end(kKeptControls), id) ==
            std::end(kKeptControls)) {
            EnableWindow(child, on ? TRUE : FALSE);
        }
    }
    if (tv_ == nullptr) {
        return;
    }
    position_.dwSize = sizeof position_;
    tv_->GetPosition(&position_);
    const kvx::TVOutOverscanStep* steps = nullptr;
    std::uint16_t count = 0;
    // With a single pair of overscans there is nothing to step to, so the size buttons go off
    // again even when the loop has just enabled them.
    if (SUCCEEDED(tv_->GetOverscanSteps(&steps, &count)) && count == 1) {
        EnableSizeButtons(false);
    }
}

void CTVOutScheme::MoveHorizontal(bool step, LONG value) {
    TVPageState& s = TVPage();
    if (step) {
        // A step is relative and held within the limits: two below kHPosMax, a step of +5 ends at
        // kHPosMax. The other form takes the value as an absolute position and does not limit it.
        s.values.hpos = std::clamp(s.values.hpos + value, kHPosMin, kHPosMax);
        SetDlgItemInt(page_, IDC_TV_HPOS, static_cast<UINT>(s.values.hpos), TRUE);
    } else {
        s.values.hpos = value;
    }
    UpdateLimitButtons(s.values.hpos, kHPosMin, kHPosMax, IDC_TV_LEFT, IDC_TV_RIGHT);
    s.dx = s.values.hpos - kHPosCentre;
    InvalidateRect(page_, nullptr, TRUE);
    // The driver reads the position from s.values, so the new value has to be stored there before
    // this call.
    ApplyControl(IDC_TV_HPOS);
}

void CTVOutScheme::MoveVertical(bool step, LONG value) {
    TVPageState& s = TVPage();
    if (step) {
        s.values.vpos = std::clamp(s.values.vpos + value, kVPosMin, kVPosMax);
        SetDlgItemInt(page_, IDC_TV_VPOS, static_cast<UINT>(s.values.vpos), TRUE);
    } else {
        s.values.vpos = value;
    }
    UpdateVerticalButtons();
    // The vertical position follows the same scheme as MoveHorizontal, with its own limits and
    // arrow buttons.
    SetPosition(kvx::TVP_YPOS);
    s.dy = s.values.vpos - kVPosCentre;
    InvalidateRect(page_, nullptr, TRUE);
}

void CTVOutScheme::StepScreenSize(int button) {
    if (tv_ == nullptr) {
        return;
    }
    position_.dwSize = sizeof position_;
    tv_->GetPosition(&position_);
    // The current pair comes from the driver and not from the page, so stepping starts from the
    // size really in use.
    kvx::TVOutOverscanStep now{position_.HorzOverscan, position_.VertOverscan};
    const kvx::TVOutOverscanStep* steps = nullptr;
    std::uint16_t count = 0;
    if (FAILED(tv_->GetOverscanSteps(&steps, &count)) || steps == nullptr || count == 0) {
        return;
    }
    if (button == 0) {
        // Going back to the first pair makes every direction open again, so all four buttons are
        // enabled.
        now = steps[0];
        EnableSizeButtons(true);
    } else if (count == 1) {
        EnableSizeButtons(false);
        return;
    } else {
        bool taken = false;
        for (std::uint16_t i = 0; i < count; ++i) {
            const bool qualifies = Qualifies(button, steps[i], now);
            // The first pair in list order that qualifies is taken, and now then holds it, so this
            // test asks whether another lies beyond. With widths 10, 8, 6 and 10 in use,
            // IDC_TV_H_UP takes 8, meets 6 and leaves the loop with the button still enabled.
            if (qualifies && taken) {
                break; // a further step exists beyond the one taken
            }
            if (qualifies) {
                now = steps[i];
                taken = true;
                Enable(Opposite(button), true);
                EnableSchemeCommands();
            } else if (i + 1 == count) {
                Enable(button, false);
                Enable(Opposite(button), true);
            }
        }
        if (!taken) {
            return;
        }
    }
    position_.dwSize = sizeof position_;
    // Only the two overscans are marked, so the picture's position is not changed by resizing.
    position_.dwMask = kvx::TVP_HORZOVERSCAN | kvx::TVP_VERTOVERSCAN;
    position_.HorzOverscan = now.HorzOverscan;
    position_.VertOverscan = now.VertOverscan;
    tv_->SetPosition(&position_);
}

void CTVOutScheme::SelectDefaultScheme() {
    const TVPageState& s = TVPage();
    LoadFactoryDefaults(page_);
    // s refers to the shared state that LoadFactoryDefaults has just changed, so these calls send
    // the centre position and refresh the arrow buttons and the preview.
    MoveHorizontal(false, s.values.hpos);
    MoveVertical(false, s.values.vpos);
    // Factory values are always at hand, so there is nothing to save, reload or delete while they
    // are selected.
    Enable(IDC_TV_SAVE_SCHEME, false);
    Enable(IDC_TV_LOAD_DEFAULT, false);
    Enable(IDC_TV_DELETE_SCHEME, false);
    SetDlgItemTextA(page_, IDC_TV_SCHEMES, Module().defaultSchemeName);
    ApplyControl(0);
}

void CTVOutScheme::OnQueryCancel() {
    // Nothing happens when the output is off or the settings still match the snapshot. A second
    // call does nothing either, because the first one clears the box.
    if (Checked(IDC_TV_ENABLE) && !(Current() == TVPage().snapshot)) {
        CheckDlgButton(page_, IDC_TV_ENABLE, BST_UNCHECKED);
        // Setting a check mark from code sends no click message, so the handler is called directly
        // to switch the output off.
        OnEnable();
    }
}

// ---- the dialog procedure -----------------------------------------------------------------------

namespace {

void OnSetActive(HWND page) {
    TVPageState& s = TVPage();
    // The new object first, so the TV-output server stays loaded while the old one goes.
    auto fresh = std::make_unique<CTVOutScheme>(page);
    // Assigning destroys the previous page object only after the new one is complete.
    s.scheme = std::move(fresh);
    s.scheme->InitPage(page);
    RECT frame{};
    GetWindowRect(GetDlgItem(page, IDC_TV_PICTURE), &frame);
    // GetWindowRect answers in screen coordinates, while Paint draws in the page's own, so the
    // corner is converted once here and kept.
    s.corner = POINT{frame.left, frame.top};
    ScreenToClient(page, &s.corner);
    if (s.tvSet != nullptr) {
        DeleteObject(s.tvSet);
    }
    s.tvSet = LoadResourceBitmap(IDB_TV_SET);
    s.boardInfo = NewBoardInfo();
}

void Blt(HDC target, int x, int y, HBITMAP bitmap, int sx, int sy, int w, int h, DWORD rop) {
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(target, x, y, w, h, memory, sx, sy, rop);
    // The old bitmap is put back before the memory context goes, because a bitmap still selected
    // into a context cannot be deleted, and Paint deletes two of them afterwards.
    SelectObject(memory, old);
    DeleteDC(memory);
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void Paint(HWND page) {
    TVPageState& s = TVPage();
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when a bitmap is missing. Without them the area would stay
    // invalid and WM_PAINT would keep coming.
    HDC hdc = BeginPaint(page, &ps);
    HBITMAP mask = LoadResourceBitmap(IDB_TV_MASK);
    HBITMAP screen = LoadResourceBitmap(s.screenBitmap != 0 ? s.screenBitmap : IDB_STATIC);
    if (s.tvSet != nullptr && mask != nullptr && screen != nullptr) {
        const SIZE set = BitmapSize(s.tvSet);
        // This combines the set with what is already on the page by OR, so it needs a freshly
        // erased background; the repaint requests in the move and enable methods therefore ask for
        // erasing.
        Blt(hdc, s.corner.x, s.corner.y, s.tvSet, 0, 0, set.cx, set.cy, SRCPAINT);
        const SIZE own = BitmapSize(mask);
        Blt(hdc, s.corner.x, s.corner.y, mask, 0, 0, own.cx, own.cy, SRCAND);
        const SIZE pic = BitmapSize(screen);
        // A positive offset moves the target, a negative one skips part of the source, and both
        // shorten the copy. With dx = -4 the picture starts at its fourth column past the left
        // edge, in the same place, 4 columns narrower.
        Blt(hdc, s.corner.x + kTvScreenX + std::max(s.dx, LONG{0}),
            s.corner.y + kTvScreenY + std::max(s.dy, LONG{0}), screen, std::max(-s.dx, LONG{0}),
            std::max(-s.dy, LONG{0}), pic.cx - std::abs(s.dx), pic.cy - std::abs(s.dy), SRCCOPY);
    }
    // These two are loaded for each painting and must be freed each time, while s.tvSet is kept
    // until the next activation or the end of the state.
    for (HBITMAP b : {mask, screen}) {
        if (b != nullptr) {
            DeleteObject(b);
        }
    }
    EndPaint(page, &ps);
}

void OnCommand(HWND page, WORD id, WORD code) {
    TVPageState& s = TVPage();
    CTVOutScheme* scheme = s.scheme.get();
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(page, 1);
        return;
    }
    if (scheme == nullptr) {
        return;
    }
    auto enable = [page](int control, bool on) {
        EnableWindow(GetDlgItem(page, control), on ? TRUE : FALSE);
    };
    auto schemeCommands = [&] {
        if (s.setupDone) {
            enable(IDC_TV_SAVE_SCHEME, true);
            enable(IDC_TV_LOAD_DEFAULT, true);
        }
    };
    const char* defaultName = Module().defaultSchemeName;
    switch (id) {
    case IDC_TV_H_UP:
    case IDC_TV_H_DOWN:
    case IDC_TV_V_UP:
    case IDC_TV_V_DOWN:
        scheme->StepScreenSize(id);
        break;
    case IDC_TV_ENABLE:
        scheme->OnEnable();
        break;
    case IDC_TV_UP:
        schemeCommands();
        scheme->MoveVertical(true, -1);
        break;
    case IDC_TV_DOWN:
        schemeCommands();
        scheme->MoveVertical(true, +1);
        break;
    case IDC_TV_LEFT:
        scheme->MoveHorizontal(true, -5);
        break;
    case IDC_TV_RIGHT:
        scheme->MoveHorizontal(true, +5);
        break;
    case IDC_TV_NTSC:
    case IDC_TV_PAL:
    case IDC_TV_SVIDEO:
    case IDC_TV_COMPOSITE:
        schemeCommands();
        scheme->ApplyControl(id);
        break;
    case IDC_TV_SCHEMES: {
        if (code != CBN_SELCHANGE) {
            break;
        }
        HWND list = GetDlgItem(page, IDC_TV_SCHEMES);
        const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
        char text[kSchemeNameChars + 256] = {};
        const LRESULT length =
            SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
        // The reported length leaves out the terminator, so a text as long as the buffer is
        // refused as well. Both error results are caught before the text is fetched.
        if (selected == CB_ERR || length == CB_ERR ||
            static_cast<std::size_t>(length) >= sizeof text) {
            break;
        }
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(text));
        // The default entry has no stored values to load; its settings come from
        // LoadFactoryDefaults.
        if (std::strcmp(text, defaultName) != 0) {
            scheme->SelectScheme(text);
            enable(IDC_TV_SAVE_SCHEME, false);
            enable(IDC_TV_DELETE_SCHEME, true);
            if (s.setupDone) {
                enable(IDC_TV_LOAD_DEFAULT, true);
            }
        } else {
            scheme->SelectDefaultScheme();
        }
        break;
    }
    case IDC_TV_SAVE_SCHEME:
        // The dialog's result decides; the name to save under is then read from the module's data.
        if (ShowSaveSchemeDialog(page) == 1) {
            scheme->SaveScheme(Module().schemeName, page);
            enable(IDC_TV_SAVE_SCHEME, false);
            enable(IDC_TV_DELETE_SCHEME, true);
        }
        break;
    case IDC_TV_DELETE_SCHEME:
        if (ConfirmDeleteScheme(*scheme, page, IDC_TV_SCHEMES)) {
            // With its scheme gone, the page moves to the default entry and takes over the default
            // settings, so list and controls agree.
            scheme->SelectListItem(defaultName, page);
            scheme->SelectDefaultScheme();
        }
        break;
    case IDC_TV_LOAD_DEFAULT:
        scheme->SelectListItem(defaultName, page);
        scheme->SelectDefaultScheme();
        enable(IDC_TV_SAVE_SCHEME, false);
        enable(IDC_TV_LOAD_DEFAULT, false);
        break;
    default:
        break;
    }
}

} // namespace

INT_PTR CALLBACK TVOutPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The page object exists from the first PSN_SETACTIVE until WM_DESTROY, while messages can
    // arrive outside that span, so the branches test s.scheme.
    TVPageState& s = TVPage();
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        switch (header->code) {
        case PSN_SETACTIVE:
            OnSetActive(page);
            break;
        case PSN_APPLY:
            if (s.scheme) {
                s.scheme->Apply();
            }
            EnableWindow(GetDlgItem(GetParent(page), ID_APPLY_NOW), FALSE);
            break;
        case PSN_RESET:
            // The sheet was cancelled, from whichever page (only the page shown is asked
            // PSN_QUERYCANCEL first): the TV output goes back as for a cancel on this page.
            if (s.scheme) {
                s.scheme->OnQueryCancel();
            }
            break;
        default:
            return FALSE;
        }
        // The sheet reads this slot only when the procedure returns TRUE. Zero accepts the
        // activation and reports that applying succeeded.
        SetWindowLongA(page, DWL_MSGRESULT, 0);
        return TRUE;
    }
    case WM_HSCROLL: {
        // A trackbar reports its movement with its window handle in lParam, so the identifier is
        // looked up from there to tell the three sliders apart.
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (s.scheme &&
            (id == IDC_TV_FLICKER || id == IDC_TV_BRIGHTNESS || id == IDC_TV_SATURATION)) {
            if (s.setupDone) {
                EnableWindow(GetDlgItem(page, IDC_TV_SAVE_SCHEME), TRUE);
                EnableWindow(GetDlgItem(page, IDC_TV_LOAD_DEFAULT), TRUE);
            }
            s.scheme->ApplyControl(id);
        }
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(page, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return HandleContextHelp(s.boardInfo != nullptr ? s.boardInfo->HelpFile() : nullptr,
                                 message, wParam, lParam)
                   ? TRUE
                   : FALSE;
    case WM_PAINT:
        Paint(page);
        return TRUE;
    case WM_DESTROY:
        s.scheme.reset();
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kvxpanel

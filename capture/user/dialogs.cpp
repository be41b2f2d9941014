// The channels' settings dialogs (channel.h): Source on external in (input, video standard,
// tuner channel), Monitor on external out (the decoder's picture controls and a camera chip's
// colour balance) and Format on video in (capture size and pixel format), run modally from
// DVM_DIALOG with the templates of the resource library. Source and Monitor act on the hardware
// as the user changes a control; each dialog keeps its edits in a working copy of its record and
// applies it on OK to the shared record, the overlay, the capture device and the user's settings.
#include <algorithm>

#include "channel.h"
#include "decoder.h"
#include "platform/ui/controls.h"
#include "platform/ui/user.h"
#include "resource_ids.h"
#include "tuner.h"

namespace kvxcap32 {

namespace {

// The size message box.
constexpr char kSmallerText[] = "Using smaller format";
constexpr char kSmallerCaption[] = "Video Memory Error";

// The scroll codes the dialogs look at.
constexpr WORD kThumbPosition = 4; // SB_THUMBPOSITION
constexpr WORD kEndScroll = 8;     // SB_ENDSCROLL

// The Monitor dialog's defaults.
constexpr LONG kDefaultBrightness = 0;
constexpr LONG kDefaultHue = 0;
constexpr LONG kDefaultContrast = 223;
constexpr LONG kDefaultSaturation = 127;

// The Source dialog's standards, button by button from 1074.
constexpr DWORD kStandardButtons[] = {kStdNtsc,  kStdNtscJapan,      kStdPal, kStdPalM, kStdPalN,
                                      kStdSecam, kStdPalNCombination};
static_assert(std::size(kStandardButtons) == IDC_STANDARD_LAST - IDC_STANDARD_FIRST + 1);

// The Source dialog's input buttons and the decoder's inputs they choose.
struct InputButton {
    WORD id;
    BYTE input;
};
constexpr InputButton kInputButtons[] = {
    {IDC_INPUT_COMPOSITE, kInputComposite},    {IDC_INPUT_SVIDEO, kInputLumaChroma},
    {IDC_INPUT_COMPOSITE2, kInputComposite2},  {IDC_INPUT_TUNER_BROADCAST, kInputTunerBroadcast},
    {IDC_INPUT_TUNER_CABLE, kInputTunerCable},
};

BoardInfo* DialogBoardInfo(HWND dialog) {
    return reinterpret_cast<BoardInfo*>(
        static_cast<ULONG_PTR>(static_cast<DWORD>(GetWindowLongA(dialog, DWL_USER))));
}

// WM_INITDIALOG's parameter is the shared record: kept in the dialog and made current.
BoardInfo* TakeBoardInfo(HWND dialog, LPARAM parameter) {
    SetWindowLongA(dialog, DWL_USER, static_cast<LONG>(parameter));
    pBoardInfo = reinterpret_cast<BoardInfo*>(parameter);
    return pBoardInfo;
}

bool Lines625(const BoardInfo* b) {
    return b->b625Lines != 0;
}

void Enable(HWND dialog, int id, BOOL enable) {
    EnableWindow(GetDlgItem(dialog, id), enable);
}

LPARAM Range(LONG minimum, LONG maximum) {
    return MAKELPARAM(static_cast<WORD>(maximum), static_cast<WORD>(minimum));
}

// The overlay hidden before a change; FALSE when DirectDraw refused.
BOOL HideForChange(BoardInfo* b) {
    return b->overlaySurface == nullptr || UpdateOverlay(b, nullptr, nullptr) == DD_OK;
}

// Creates the overlay surfaces at the format size, stepping the size down while video memory is
// short; before each attempt `apply` sets the format to the size. FALSE when even the smallest
// size cannot be made (the format then holds the last size tried).
template <typename Apply>
BOOL CreateWithSteps(BoardInfo* b, DWORD width, BOOL* reduced, Apply apply) {
    DWORD height = width * 3 / 4;
    for (;;) {
        apply(width, height);
        if (CreateVideoSurfaces(b) == DD_OK) {
            return TRUE;
        }
        *reduced = TRUE;
        if (!NextOverlayStep(width, b->dwFullWidth, b->dwFullHeight, &width, &height)) {
            return FALSE;
        }
    }
}

void SendVideoPort(BoardInfo* b) {
    b->videoPort.dwPortDataWidth = 16;
    b->videoPort.dwPortFlags = kvx::kPortFlagNoMr02Bit0;
    VC_CreateVideoPort(b->device, &b->videoPort);
}

void ShowSmallerFormatBox() {
    MessageBoxA(nullptr, kSmallerText, kSmallerCaption, MB_ICONEXCLAMATION);
}

// ---- Format ---------------------------------------------------------------------------------

// The size button of a width, and the width a 625-line system shows for it.
int SizeButton(const BoardInfo* b, DWORD* width) {
    switch (*width) {
    case 80:
    case 96:
        return IDC_SIZE_EIGHTH;
    case 160:
    case 192:
        return IDC_SIZE_QUARTER;
    case 240:
    case 288:
        if (Lines625(b)) {
            *width = 384;
            return IDC_SIZE_HALF;
        }
        return IDC_SIZE_THREE_EIGHTHS;
    case 320:
    case 384:
        return IDC_SIZE_HALF;
    case 640:
    case 768:
        return IDC_SIZE_FULL;
    default:
        return 0;
    }
}

int FormatButton(DWORD type) {
    switch (type) {
    case kvx::kFormatPalette8:
        return IDC_FORMAT_PALETTE8;
    case kvx::kFormatRgb555:
        return IDC_FORMAT_RGB555;
    case kvx::kFormatRgb24:
        return IDC_FORMAT_RGB24;
    case kvx::kFormatYuy2:
        return IDC_FORMAT_YUY2;
    default:
        return 0;
    }
}

void InitFormatDialog(HWND dialog, BoardInfo* b) {
    Dlg_Format = b->format;
    if (Lines625(b)) {
        Enable(dialog, IDC_SIZE_THREE_EIGHTHS, FALSE);
    }
    if (const int size = SizeButton(b, &Dlg_Format.dwWidth)) {
        CheckDlgButton(dialog, size, BST_CHECKED);
    }
    if (const int format = FormatButton(Dlg_Format.dwFormatType)) {
        CheckDlgButton(dialog, format, BST_CHECKED);
    }
    // Only YUY2 can be chosen.
    for (int id : {IDC_FORMAT_RGB24, IDC_FORMAT_RGB555, IDC_FORMAT_PALETTE8, IDC_FORMAT_OTHER}) {
        Enable(dialog, id, FALSE);
    }
}

// OK: the working size and type applied, the overlay made again at that size or smaller.
INT_PTR ApplyFormat(HWND dialog, BoardInfo* b) {
    if (!HideForChange(b)) {
        return TRUE;
    }
    StopVideo(b);
    BITMAPINFOHEADER header{};
    BOOL reduced = FALSE;
    const BOOL created = CreateWithSteps(b, Dlg_Format.dwWidth, &reduced, [&](DWORD w, DWORD h) {
        InitDestBIHeader(&header, Dlg_Format.dwFormatType, w);
        b->format.dwWidth = w;
        b->format.dwHeight = h;
        b->rcOverlaySource.right = static_cast<LONG>(w);
        b->rcOverlaySource.bottom = static_cast<LONG>(h);
        b->destHeader.biWidth = static_cast<LONG>(w);
        b->destHeader.biHeight = static_cast<LONG>(h);
        CaptureTop(b->format) = 0;
        CaptureLeft(b->format) = 0;
    });
    if (!created) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    SendVideoPort(b);
    SetDestFormat(&header, sizeof header);
    cfg_SaveFormat(b);
    if (reduced) {
        ShowSmallerFormatBox();
    }
    EndDialog(dialog, 1);
    return TRUE;
}

INT_PTR FormatCommand(HWND dialog, WORD id) {
    BoardInfo* b = pBoardInfo;
    switch (id) {
    case IDC_SIZE_FULL:
    case IDC_SIZE_HALF:
    case IDC_SIZE_QUARTER:
    case IDC_SIZE_EIGHTH:
        Dlg_Format.dwWidth = b->dwFullWidth >> (id - IDC_SIZE_FULL);
        return TRUE;
    case IDC_SIZE_THREE_EIGHTHS:
        Dlg_Format.dwWidth = Lines625(b) ? b->dwFullWidth / 2 : b->dwFullWidth * 3 / 8;
        return TRUE;
    case IDC_FORMAT_RGB24:
        Dlg_Format.dwFormatType = kvx::kFormatRgb24;
        return TRUE;
    case IDC_FORMAT_RGB555:
        Dlg_Format.dwFormatType = kvx::kFormatRgb555;
        return TRUE;
    case IDC_FORMAT_YUY2:
        Dlg_Format.dwFormatType = kvx::kFormatYuy2;
        return TRUE;
    case IDC_FORMAT_PALETTE8:
        Dlg_Format.dwFormatType = kvx::kFormatPalette8;
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case IDOK:
        return ApplyFormat(dialog, b);
    default:
        return TRUE;
    }
}

INT_PTR CALLBACK VideoFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitFormatDialog(dialog, TakeBoardInfo(dialog, lParam));
        return TRUE;
    case WM_COMMAND:
        pBoardInfo = DialogBoardInfo(dialog);
        if (HIWORD(wParam) != 0) {
            return TRUE;
        }
        return FormatCommand(dialog, LOWORD(wParam));
    case WM_ENDSESSION:
        EndDialog(dialog, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Source -------------------------------------------------------------------------------------

// The tuner's range for the decoder's input now, given to the up-down control.
void GiveChannelRange(HWND dialog, DWORD* minimum, DWORD* maximum) {
    TVT_ChannelMinMax(minimum, maximum);
    SendDlgItemMessageA(dialog, IDC_CHANNEL_SPIN, UDM_SETRANGE, 0,
                        Range(static_cast<LONG>(*minimum), static_cast<LONG>(*maximum)));
}

void EnableChannel(HWND dialog, BOOL enable) {
    Enable(dialog, IDC_CHANNEL, enable);
    Enable(dialog, IDC_CHANNEL_SPIN, enable);
}

void InitSourceDialog(HWND dialog, BoardInfo* b) {
    Dlg_Source = b->source;
    SendDlgItemMessageA(dialog, IDC_CHANNEL_SPIN, UDM_SETBUDDY,
                        reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_CHANNEL)), 0);
    DWORD minimum = 0, maximum = 0, channel = 0;
    GiveChannelRange(dialog, &minimum, &maximum);
    TVT_GetChannel(&channel);
    SetDlgItemInt(dialog, IDC_CHANNEL, channel, FALSE);
    BYTE input = 0;
    HwVD_GetVideoSource(&input);
    for (const InputButton& button : kInputButtons) {
        if (button.input == input) {
            CheckRadioButton(dialog, IDC_INPUT_COMPOSITE, IDC_INPUT_TUNER_CABLE, button.id);
        }
    }
    EnableChannel(dialog, input == kInputTunerCable || input == kInputTunerBroadcast);
    DWORD locked = 0;
    HorizontalLocked(&locked); // gives the decoder time to find the signal's format
    DWORD format = 0;
    HwVD_GetTVFormat(&format);
    if (format >= 1 && format <= std::size(kStandardButtons)) {
        CheckRadioButton(dialog, IDC_STANDARD_FIRST, IDC_STANDARD_LAST,
                         static_cast<int>(IDC_STANDARD_FIRST - 1 + format));
    }
}

// A tuner input: the decoder switched to it, the channel kept within its plan and tuned.
void ChooseTunerInput(HWND dialog, BYTE input) {
    if (HwVD_SetVideoSource(input) != ERROR_SUCCESS) {
        return;
    }
    EnableChannel(dialog, TRUE);
    DWORD channel = GetDlgItemInt(dialog, IDC_CHANNEL, nullptr, FALSE);
    DWORD minimum = 0, maximum = 0;
    TVT_ChannelMinMax(&minimum, &maximum);
    channel = std::clamp(channel, minimum, maximum);
    SetDlgItemInt(dialog, IDC_CHANNEL, channel, FALSE);
    GiveChannelRange(dialog, &minimum, &maximum);
    TVT_SetChannel(GetDlgItemInt(dialog, IDC_CHANNEL, nullptr, FALSE));
}

// OK with another standard: the line system, the format size carried over, the overlay made
// again, the decoder and the capture device told, the video started.
INT_PTR ApplySource(HWND dialog, BoardInfo* b) {
    b->source = Dlg_Source;
    if (Is525LineStandard(b->source.dwVideoStandard)) {
        SetUp525Lines(b);
    } else {
        SetUp625Lines(b);
    }
    cfg_SaveSource(b);
    if (!HideForChange(b)) {
        return TRUE;
    }
    StopVideo(b);
    DWORD width = b->format.dwWidth;
    DWORD height = b->format.dwHeight;
    auto part = [&](DWORD numerator, DWORD denominator) {
        width = b->dwFullWidth * numerator / denominator;
        height = b->dwFullHeight * numerator / denominator;
    };
    switch (b->format.dwWidth) {
    case 80:
    case 96:
        part(1, 8);
        break;
    case 160:
    case 192:
        part(1, 4);
        break;
    case 240:
    case 288:
        Lines625(b) ? part(1, 2) : part(3, 8);
        break;
    case 320:
    case 384:
        part(1, 2);
        break;
    case 640:
    case 768:
        part(1, 1);
        break;
    default:
        break;
    }
    CaptureTop(b->format) = 0;
    CaptureLeft(b->format) = 0;
    BOOL reduced = FALSE;
    // Each size tried is the format's and the user's until a smaller one replaces it.
    b->format.dwWidth = width;
    b->format.dwHeight = height;
    const BOOL created = CreateWithSteps(b, width, &reduced, [&](DWORD w, DWORD h) {
        if (reduced) {
            b->format.dwWidth = w;
            b->format.dwHeight = h;
        }
        b->rcOverlaySource.right = static_cast<LONG>(b->format.dwWidth);
        b->rcOverlaySource.bottom = static_cast<LONG>(b->format.dwHeight);
        InitDestBIHeader(&b->destHeader, b->format.dwFormatType, b->format.dwWidth);
        cfg_SaveFormat(b);
    });
    if (!created) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    HwVD_SetTVFormat(b->source.dwVideoStandard);
    SetBt829Values(0, 0);
    VC_ConfigSource(b->device, &b->source);
    SendVideoPort(b);
    if (reduced) {
        ShowSmallerFormatBox();
    }
    StartVideo(b);
    EndDialog(dialog, 1);
    return TRUE;
}

INT_PTR SourceCommand(HWND dialog, WORD id, WORD code) {
    BoardInfo* b = pBoardInfo;
    switch (id) {
    case IDC_INPUT_COMPOSITE:
    case IDC_INPUT_SVIDEO:
    case IDC_INPUT_COMPOSITE2:
        HwVD_SetVideoSource(static_cast<BYTE>(id - IDC_INPUT_COMPOSITE));
        EnableChannel(dialog, FALSE);
        return FALSE;
    case IDC_INPUT_TUNER_BROADCAST:
        ChooseTunerInput(dialog, kInputTunerBroadcast);
        return FALSE;
    case IDC_INPUT_TUNER_CABLE:
        ChooseTunerInput(dialog, kInputTunerCable);
        return FALSE;
    case IDC_CHANNEL: {
        const auto channel =
            static_cast<DWORD>(static_cast<INT>(GetDlgItemInt(dialog, IDC_CHANNEL, nullptr, TRUE)));
        DWORD current = 0;
        TVT_GetChannel(&current);
        if (code == EN_KILLFOCUS && channel != current) {
            TVT_SetChannel(channel);
        }
        return TRUE;
    }
    case IDCANCEL:
        if (code == 0) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    case IDOK:
        if (code != 0) {
            return TRUE;
        }
        if (Dlg_Source.dwVideoStandard == b->source.dwVideoStandard) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        return ApplySource(dialog, b);
    default:
        if (id >= IDC_STANDARD_FIRST && id <= IDC_STANDARD_LAST) {
            Dlg_Source.dwVideoStandard = kStandardButtons[id - IDC_STANDARD_FIRST];
            return FALSE;
        }
        return TRUE;
    }
}

// The channel up-down: past either end of the plan it comes round to the other.
INT_PTR SourceScroll(WPARAM wParam) {
    if (LOWORD(wParam) == kEndScroll) {
        return TRUE;
    }
    auto channel = static_cast<DWORD>(static_cast<SHORT>(HIWORD(wParam)));
    DWORD minimum = 0, maximum = 0;
    TVT_ChannelMinMax(&minimum, &maximum);
    if (static_cast<LONG>(channel) < static_cast<LONG>(minimum)) {
        channel = maximum;
    } else if (static_cast<LONG>(channel) > static_cast<LONG>(maximum)) {
        channel = minimum;
    }
    TVT_SetChannel(channel);
    return TRUE;
}

INT_PTR CALLBACK VideoSourceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitSourceDialog(dialog, TakeBoardInfo(dialog, lParam));
        return TRUE;
    case WM_COMMAND:
        return SourceCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_VSCROLL:
        return SourceScroll(wParam);
    default:
        return FALSE;
    }
}

// ---- Monitor ------------------------------------------------------------------------------------

// One picture control of the Monitor dialog: its edit, up-down and trackbar, its bounds, the
// working value it edits and how it reaches the hardware.
struct MonitorControl {
    WORD edit, spin, bar;
    LONG minimum, maximum;
    bool unsignedBound; // a negative number counts as above the maximum
    DWORD kvx::VC_DisplayConfig::*value;
    DWORD (*send)(LONG value);
};
const MonitorControl kMonitorControls[] = {
    {IDC_BRIGHTNESS, IDC_BRIGHTNESS_SPIN, IDC_BRIGHTNESS_BAR, -128, 127, false,
     &kvx::VC_DisplayConfig::dwBrightness, &HwVD_SetBrightness},
    {IDC_CONTRAST, IDC_CONTRAST_SPIN, IDC_CONTRAST_BAR, 0, 511, true,
     &kvx::VC_DisplayConfig::dwContrast, &HwVD_SetContrast},
    {IDC_HUE, IDC_HUE_SPIN, IDC_HUE_BAR, 0, 128, true, &kvx::VC_DisplayConfig::dwHue, &HwVD_SetHue},
    {IDC_SATURATION, IDC_SATURATION_SPIN, IDC_SATURATION_BAR, 0, 255, true,
     &kvx::VC_DisplayConfig::dwSaturation, &HwVD_SetSaturation},
    {IDC_BLUE, IDC_BLUE_SPIN, 0, 0, 255, true, &kvx::VC_DisplayConfig::dwBlue,
     &HwCC_SetBlueBalance},
    {IDC_RED, IDC_RED_SPIN, 0, 0, 255, true, &kvx::VC_DisplayConfig::dwRed, &HwCC_SetRedBalance},
};

const MonitorControl* MonitorControlOf(WORD id) {
    for (const MonitorControl& c : kMonitorControls) {
        if (c.edit == id || c.spin == id || (c.bar != 0 && c.bar == id)) {
            return &c;
        }
    }
    return nullptr;
}

const MonitorControl& Control(WORD edit) {
    return *MonitorControlOf(edit);
}

void SetWorking(const MonitorControl& c, LONG value) {
    Dlg_Display.*c.value = static_cast<DWORD>(value);
}

// The trackbar's thumb and the up-down's position at a value, so that both show it and a drag
// or an arrow starts from it.
void Follow(HWND dialog, const MonitorControl& c, LONG value) {
    if (c.bar != 0) {
        SendDlgItemMessageA(dialog, c.bar, TBM_SETPOS, TRUE, value);
    }
    SendDlgItemMessageA(dialog, c.spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(value), 0));
}

void Show(HWND dialog, const MonitorControl& c, LONG value) {
    SetDlgItemInt(dialog, c.edit, static_cast<UINT>(value), TRUE);
    Follow(dialog, c, value);
}

// The decoder's colour controls from a display record, in the order given.
void SendDisplay(const kvx::VC_DisplayConfig& d, std::initializer_list<WORD> order) {
    for (WORD edit : order) {
        const MonitorControl& c = Control(edit);
        c.send(static_cast<LONG>(d.*c.value));
    }
}

void InitMonitorDialog(HWND dialog, BoardInfo* b) {
    Dlg_Display = b->display;
    const bool lines625 = Lines625(b);
    for (const MonitorControl& c : kMonitorControls) {
        // Each trackbar spans its setting's range, so that its thumb shows the value and a drag
        // sends one the decoder takes.
        if (c.bar != 0) {
            SendDlgItemMessageA(dialog, c.bar, TBM_SETRANGEMIN, FALSE, c.minimum);
            SendDlgItemMessageA(dialog, c.bar, TBM_SETRANGEMAX, TRUE, c.maximum);
        }
        if (c.edit == IDC_HUE && lines625) {
            Enable(dialog, c.spin, FALSE);
            Enable(dialog, c.bar, FALSE); // the decoder has no hue on 625 lines
            continue;
        }
        SendDlgItemMessageA(dialog, c.spin, UDM_SETRANGE, 0, Range(c.minimum, c.maximum));
    }
    Enable(dialog, IDC_HUE, !lines625);
    LONG brightness = 0, hue = 0, contrast = 0, saturation = 0;
    if (HwVD_GetBrightness(&brightness) == ERROR_SUCCESS) {
        SetDlgItemInt(dialog, IDC_BRIGHTNESS, static_cast<UINT>(brightness), TRUE);
    }
    if (!lines625 && HwVD_GetHue(&hue) == ERROR_SUCCESS) {
        SetDlgItemInt(dialog, IDC_HUE, static_cast<UINT>(hue), TRUE);
    }
    if (HwVD_GetContrast(&contrast) == ERROR_SUCCESS) {
        SetDlgItemInt(dialog, IDC_CONTRAST, static_cast<UINT>(contrast), TRUE);
    }
    if (HwVD_GetSaturation(&saturation) == ERROR_SUCCESS) {
        SetDlgItemInt(dialog, IDC_SATURATION, static_cast<UINT>(saturation), TRUE);
    }
    for (int id :
         {IDC_BLUE_SPIN, IDC_RED_SPIN, IDC_BLUE, IDC_RED, IDC_CAMERA_LABEL, IDC_AUTO_GAIN}) {
        Enable(dialog, id, FALSE);
    }
    HwCC_SetAutoGain(0);
}

// An edit's number into its working value, kept within its bounds (the edit shows the bound).
void ReadEdit(HWND dialog, const MonitorControl& c, WORD code) {
    const auto typed = static_cast<LONG>(GetDlgItemInt(dialog, c.edit, nullptr, TRUE));
    LONG value = typed;
    if (c.unsignedBound) {
        if (static_cast<DWORD>(value) > static_cast<DWORD>(c.maximum)) {
            value = c.maximum;
        }
    } else {
        value = std::clamp(value, c.minimum, c.maximum);
    }
    SetWorking(c, value);
    if (value != typed) {
        Show(dialog, c, value);
    } else {
        Follow(dialog, c, value);
    }
    if (code == EN_KILLFOCUS) {
        c.send(value);
    }
}

void MonitorDefaults(HWND dialog) {
    const std::pair<WORD, LONG> defaults[] = {{IDC_BRIGHTNESS, kDefaultBrightness},
                                              {IDC_HUE, kDefaultHue},
                                              {IDC_CONTRAST, kDefaultContrast},
                                              {IDC_SATURATION, kDefaultSaturation}};
    for (const auto& [edit, value] : defaults) {
        SetWorking(Control(edit), value);
        Show(dialog, Control(edit), value);
    }
    SendDisplay(Dlg_Display, {IDC_BRIGHTNESS, IDC_HUE, IDC_CONTRAST, IDC_SATURATION});
}

INT_PTR MonitorCommand(HWND dialog, WORD id, WORD code) {
    BoardInfo* b = pBoardInfo;
    if (const MonitorControl* c = MonitorControlOf(id); c != nullptr && c->edit == id) {
        ReadEdit(dialog, *c, code);
        return TRUE;
    }
    switch (id) {
    case IDC_DEFAULTS:
        if (code == 0) {
            MonitorDefaults(dialog);
        }
        return FALSE;
    case IDOK:
        if (code == 0) {
            b->display = Dlg_Display;
            cfg_SaveDisplay(b);
            EndDialog(dialog, 1);
        }
        return FALSE;
    case IDCANCEL:
        if (code == 0) {
            SendDisplay(b->display, {IDC_BRIGHTNESS, IDC_CONTRAST, IDC_HUE, IDC_SATURATION});
            EndDialog(dialog, 0);
        }
        return FALSE;
    default:
        return TRUE;
    }
}

// A trackbar's position, or an up-down's, becomes the working value and reaches the hardware.
INT_PTR MonitorScroll(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto id = static_cast<WORD>(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
    const MonitorControl* c = MonitorControlOf(id);
    if (c == nullptr) {
        return FALSE;
    }
    if (message == WM_HSCROLL && c->bar == id) {
        const auto position =
            static_cast<LONG>(SendDlgItemMessageA(dialog, c->bar, TBM_GETPOS, 0, 0));
        SetWorking(*c, position);
        Show(dialog, *c, position);
        c->send(position);
        return TRUE;
    }
    if (message == WM_VSCROLL && c->spin == id && LOWORD(wParam) == kThumbPosition) {
        const LONG position = static_cast<SHORT>(HIWORD(wParam));
        SetWorking(*c, position);
        Show(dialog, *c, position);
        c->send(position);
    }
    return TRUE;
}

INT_PTR CALLBACK VideoMonitorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitMonitorDialog(dialog, TakeBoardInfo(dialog, lParam));
        return TRUE;
    case WM_COMMAND:
        return MonitorCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL:
    case WM_VSCROLL:
        return MonitorScroll(dialog, message, wParam, lParam);
    case WM_CLOSE:
        SendDisplay(pBoardInfo->display, {IDC_BRIGHTNESS, IDC_HUE, IDC_CONTRAST, IDC_SATURATION});
        EndDialog(dialog, 0);
        return TRUE;
    case WM_ENDSESSION:
        EndDialog(dialog, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

DWORD VideoDialog(DWORD channel, HWND parent, DWORD flags) {
    WORD dialog = 0;
    DLGPROC procedure = nullptr;
    switch (channel) {
    case kChannelExternalIn:
        dialog = IDD_SOURCE;
        procedure = &VideoSourceDlgProc;
        break;
    case kChannelExternalOut:
        dialog = IDD_MONITOR;
        procedure = &VideoMonitorDlgProc;
        break;
    case kChannelVideoIn:
        dialog = IDD_FORMAT;
        procedure = &VideoFormatDlgProc;
        break;
    default:
        return DV_ERR_NOTSUPPORTED;
    }
    if ((flags & VIDEO_DLG_QUERY) != 0) {
        return DV_ERR_OK;
    }
    InitCommonControls();
    DialogBoxParamW(ghResource, MAKEINTRESOURCEW(dialog), parent, procedure,
                    reinterpret_cast<LPARAM>(pBoardInfo));
    return DV_ERR_OK;
}

} // namespace kvxcap32

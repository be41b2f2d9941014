// The TV-output object: construction, the ITVOut operations, the mode table and overscan step
// lists, and the class factory (tvobject.h).
#include "tvobject.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "module.h"
#include "platform/win32/version.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

namespace kvxtvout {

using kvx::TVOutCaps;
using kvx::TVOutColorControls;
using kvx::TVOutFilters;
using kvx::TVOutOverscanStep;
using kvx::TVOutPosition;

const TVMode kTVModes[kModeCount] = {
    {640, 480, 50, 10, 100, 20, 13790, 13590},
    {800, 600, 50, 0, 100, 20, 21620, 11520},
    {720, 480, 50, 10, 100, 20, 1245, 1235},
    {720, 576, 50, 10, 100, 20, 4710, 1235},
};

namespace {

// The overscan steps the panel offers, per desktop mode and line family.
constexpr TVOutOverscanStep kSteps0x525[] = {
    {13790, 13580}, {19530, 17700}, {16760, 14810}, {13790, 11520}, {15300, 17700}, {21500, 15640},
    {19530, 13580}, {20850, 14810}, {18860, 12760}, {20200, 13990}, {18170, 11930}, {17470, 11110},
    {16760, 10290}, {16030, 9470},  {15300, 8640},  {0, 0},
};
constexpr TVOutOverscanStep kSteps0x625[] = {
    {16560, 16670}, {17260, 16670}, {15840, 16670}, {17950, 16670}, {15120, 16670},
    {18630, 16670}, {14380, 16670}, {19290, 16670}, {13630, 16670}, {19950, 16670},
    {12870, 16670}, {21860, 16670}, {11300, 16670}, {10490, 16670}, {9670, 16670},
};
constexpr TVOutOverscanStep kSteps1x525[] = {{21620, 11520}};
constexpr TVOutOverscanStep kSteps1x625[] = {
    {14530, 13190}, {10810, 13190}, {21610, 17010}, {20600, 15970}, {17950, 13190}, {21100, 16320},
    {19030, 14240}, {20080, 15280}, {17400, 12500}, {15700, 10760}, {18490, 13540}, {19560, 14580},
    {16840, 11810}, {15120, 10070}, {14530, 9380},  {16270, 11110}, {13930, 8680},  {21100, 13190},
};
constexpr TVOutOverscanStep kSteps2x525[] = {
    {0, 0},         {2912, 13500},  {3008, 13580},  {1245, 1235},   {5000, 5000},
    {10000, 10000}, {15000, 15000}, {20000, 20000}, {25000, 25000},
};
constexpr TVOutOverscanStep kSteps2x625[] = {{1245, 1235}};
constexpr TVOutOverscanStep kSteps3x525[] = {{9475, 1235}};
constexpr TVOutOverscanStep kSteps3x625[] = {{1245, 1235}};

struct StepList {
    const TVOutOverscanStep* steps;
    std::uint16_t count;
};
template <std::size_t N> constexpr StepList List(const TVOutOverscanStep (&steps)[N]) {
    return {steps, static_cast<std::uint16_t>(N)};
}
// [mode][0: 525 lines, 1: 625 lines]
constexpr StepList kStepLists[kModeCount][2] = {
    {List(kSteps0x525), List(kSteps0x625)},
    {List(kSteps1x525), List(kSteps1x625)},
    {List(kSteps2x525), List(kSteps2x625)},
    {List(kSteps3x525), List(kSteps3x625)},
};

struct FormatEntry {
    std::uint32_t format;
    std::int32_t standard;       // the timing computation's standard index
    std::uint32_t videoStandard; // the VIDEOPARAMETERS standard bit, 0 for none
};
constexpr FormatEntry kFormats[] = {
    {kvx::kTVFormatNtsc, 0, 0},
    {kvx::kTVFormatNtscM, 0, VP_TV_STANDARD_NTSC_M},
    {kvx::kTVFormatNtscJapan, 1, VP_TV_STANDARD_NTSC_M_J},
    {kvx::kTVFormatPalM, 5, VP_TV_STANDARD_PAL_M},
    {kvx::kTVFormatNtsc1008, 6, 0},
    {kvx::kTVFormatPal, 2, 0},
    {kvx::kTVFormatPalB, 2, VP_TV_STANDARD_PAL_B},
    {kvx::kTVFormatPalN, 3, VP_TV_STANDARD_PAL_N},
    {kvx::kTVFormatPal2004, 4, VP_TV_STANDARD_PAL_N},
};

const FormatEntry* FindFormat(std::uint32_t format) {
    for (const FormatEntry& f : kFormats) {
        if (f.format == format) {
            return &f;
        }
    }
    return nullptr;
}

// The capability flags' format bits: those of a 525-line board, and of a 625-line one.
constexpr std::uint32_t kCaps525 = 0x100F;
constexpr std::uint32_t kCaps625 = 0x2007;
constexpr std::uint32_t kCapsStrapped = 0x300F;
constexpr std::uint32_t kCapsValue8 = 63;
constexpr std::uint32_t kCapsValue12 = 253;
constexpr std::uint16_t kCapsWords[7] = {1, 0, 8, 8, 3, 2, 8};

// The VIDEOPARAMETERS standard of Windows 9x for "the TV is off".
constexpr DWORD kStandardOff = VP_TV_STANDARD_WIN_VGA;

void FillPosition(TVOutPosition& p, const TVMode& m, std::uint32_t mask) {
    if (mask & kvx::TVP_WIDTH)
        p.Width = m.width;
    if (mask & kvx::TVP_HEIGHT)
        p.Height = m.height;
    if (mask & kvx::TVP_XPOS)
        p.XPos = m.xpos;
    if (mask & kvx::TVP_YPOS)
        p.YPos = m.ypos;
    if (mask & kvx::TVP_XPOSRANGE)
        p.XPosRange = m.xrange;
    if (mask & kvx::TVP_YPOSRANGE)
        p.YPosRange = m.yrange;
    if (mask & kvx::TVP_HORZOVERSCAN)
        p.HorzOverscan = m.horzOverscan;
    if (mask & kvx::TVP_VERTOVERSCAN)
        p.VertOverscan = m.vertOverscan;
}

// The screen's size, as GetDeviceCaps answers it on the screen's device context.
void ScreenSize(int* width, int* height) {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    *width = GetDeviceCaps(dc, HORZRES);
    *height = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(desktop, dc);
}

} // namespace

bool StandardOfFormat(std::uint32_t format, std::int32_t* standard) {
    const FormatEntry* f = FindFormat(format);
    if (f != nullptr) {
        *standard = f->standard;
    }
    return f != nullptr;
}

bool Is525LineFormat(std::uint32_t format) {
    return format == kvx::kTVFormatNtscM || format == kvx::kTVFormatNtscJapan ||
           format == kvx::kTVFormatPalM || format == kvx::kTVFormatNtsc1008;
}

std::uint32_t VideoParametersStandard(std::uint32_t format) {
    const FormatEntry* f = FindFormat(format);
    return f != nullptr ? f->videoStandard : 0;
}

// ---- construction ----------------------------------------------------------------------------

// The platform value is set before the access objects are built (m_refs is the first member):
// the video BIOS object reads it.
CTVOut::CTVOut()
    : m_refs((SetPlatformValue(), 1)), m_format(kvx::kTVFormatNtscM), m_mode(kNoMode), m_position{},
      m_lumaBrightness(7), m_chromaBrightness(7), m_lumaPGR(1), m_chromaPGR(1), m_lumaAntiPGR(1),
      m_chromaAntiPGR(1), m_lumaPreFFHorzLPF(0), m_chromaPreFFHorzLPF(0), m_lumaFlickerFilter(1),
      m_chromaFlickerFilter(1), m_lumaPostFFHorzLPF(3), m_chromaPostFFHorzLPF(0), m_lumaCoring(0),
      m_chromaCoring(0), m_flags(kvx::kTVOutputSVideo | kvx::kTVOutputComposite) {
    m_position.dwSize = sizeof m_position;
    m_position.dwMask = kvx::TVP_ALL;
    const int mode = FindDesktopMode();
    m_mode = static_cast<std::uint16_t>(mode);
    if (mode >= 0 && mode < kModeCount) {
        FillPosition(m_position, kTVModes[mode], kvx::TVP_ALL);
    }
    LoadSettings();
}

CTVOut::~CTVOut() {
    if (m_counted) {
        --Module().objects;
    }
}

// ---- IUnknown ----------------------------------------------------------------------------------

HRESULT CTVOut::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == kvx::IID_ITVOut) {
        *ppvObject = static_cast<kvx::ITVOut*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CTVOut::AddRef() {
    return static_cast<ULONG>(++m_refs);
}

ULONG CTVOut::Release() {
    const LONG refs = --m_refs;
    if (refs == 0) {
        delete this;
    }
    return static_cast<ULONG>(refs);
}

// ---- ITVOut
// --------------------------------------------------------------------------------------

// Writes field by field: a 30-byte record gets nothing past byte 29.
HRESULT CTVOut::GetCaps(TVOutCaps* caps) {
    if (caps == nullptr || caps->dwSize < kvx::kTVCapsMinSize) {
        return E_INVALIDARG;
    }
    if (GetEncoderModel() == 0) {
        std::memset(reinterpret_cast<BYTE*>(caps) + 4, 0, kvx::kTVCapsMinSize - 4);
        caps->dwSize = sizeof(TVOutCaps);
    } else {
        caps->dwFlags = kvx::kTVOutputsAll;
        if (Module().encoderStraps != 0) {
            caps->dwFlags = kvx::kTVOutputsAll | kCapsStrapped;
        } else {
            m_encoder.WriteRegister(kvx::kTvRegReadBack, kvx::kTvReadPalStrap);
            BYTE status = 0;
            if (m_encoder.Read(&status, 1) == ERROR_SUCCESS) {
                caps->dwFlags |= (status & kvx::kTvPalStrapBit) ? kCaps625 : kCaps525;
            }
        }
        caps->dwValue8 = kCapsValue8;
        caps->dwValue12 = kCapsValue12;
    }
    std::memcpy(caps->wValue, kCapsWords, sizeof kCapsWords);
    return S_OK;
}

HRESULT CTVOut::Enable(BOOL on) {
    if (on) {
        if (CheckAvailability() != 0) {
            return E_FAIL;
        }
        m_encoder.WriteRegister(kvx::kTvRegOutputControl, kvx::kTvOutputNeutral);
        if (!m_bios.TVOn()) {
            MessageBoxA(nullptr, "vbios enable failed", "enable", MB_OK);
            return E_FAIL;
        }
        int width, height;
        ScreenSize(&width, &height);
        m_position.Width = static_cast<std::uint32_t>(width);
        m_position.Height = static_cast<std::uint32_t>(height);
        const HRESULT result = ProgramEncoder();
        UpdateOutputControl();
        if (!PlatformIsNT() &&
            VideoParametersEscape(VP_COMMAND_SET, VideoParametersStandard(m_format), nullptr) <=
                0) {
            return E_FAIL;
        }
        return result;
    }
    if (!m_bios.TVOff()) {
        return E_FAIL;
    }
    m_encoder.WriteRegister(kvx::kTvRegOutputControl, kvx::kTvOutputNeutral);
    if (!PlatformIsNT()) {
        m_format = 0;
        if (VideoParametersEscape(VP_COMMAND_SET, kStandardOff, nullptr) <= 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CTVOut::IsTVOff() {
    return m_bios.IsTVTimingOn() == 0 ? 1 : 0;
}

HRESULT CTVOut::CheckAvailability() {
    if (IsTVOff() == 0) {
        return 0; // the TV timing is engaged already
    }
    m_encoder.WriteRegister(kvx::kTvRegOutputControl, kvx::kTvOutputIdle);
    Sleep(10);
    m_encoder.WriteRegister(kvx::kTvRegReadBack, kvx::kTvReadSense);
    m_encoder.WriteRegister(kvx::kTvRegOutputControl, kvx::kTvOutputSense);
    BYTE sense = 0;
    if (m_encoder.Read(&sense, 1) != ERROR_SUCCESS || (sense & kvx::kTvSenseMask) == 0) {
        return 1;
    }
    int width, height;
    ScreenSize(&width, &height);
    TVOutPosition mode{};
    mode.dwSize = sizeof mode;
    mode.dwMask = kvx::TVP_WIDTH | kvx::TVP_HEIGHT;
    for (std::uint16_t i = 0; EnumMode(i, &mode) == S_OK; ++i) {
        if (mode.Width == static_cast<std::uint16_t>(width) &&
            mode.Height == static_cast<std::uint16_t>(height)) {
            return 0;
        }
    }
    return 1;
}

HRESULT CTVOut::SetVideoFormat(std::uint32_t format) {
    TVOutCaps caps{};
    caps.dwSize = sizeof caps;
    GetCaps(&caps);
    if ((format & caps.dwFlags) == 0) {
        return E_NOTIMPL;
    }
    m_format = format;
    CRegistryKey(HKEY_LOCAL_MACHINE, kVideoEncoderKey).WriteDword("VideoFormat", format);
    LoadSettings();
    m_bios.SelectStandardFamily(!Is525LineFormat(format));
    if (!PlatformIsNT() && !Module().busy &&
        VideoParametersEscape(VP_COMMAND_SET, VideoParametersStandard(format), nullptr) < 1) {
        return E_FAIL;
    }
    ProgramEncoder();
    return S_OK;
}

HRESULT CTVOut::GetVideoFormat(std::uint32_t* format) {
    if (format == nullptr) {
        return E_INVALIDARG;
    }
    if (!PlatformIsNT()) {
        VIDEOPARAMETERS reply{};
        if (VideoParametersEscape(VP_COMMAND_GET, VideoParametersStandard(m_format), &reply) > 0) {
            switch (reply.dwTVStandard) {
            case VP_TV_STANDARD_NTSC_M:
                m_format = kvx::kTVFormatNtscM;
                break;
            case VP_TV_STANDARD_NTSC_M_J:
                m_format = kvx::kTVFormatNtscJapan;
                break;
            case VP_TV_STANDARD_PAL_B:
                m_format = kvx::kTVFormatPalB;
                break;
            case VP_TV_STANDARD_PAL_M:
                m_format = kvx::kTVFormatPalM;
                break;
            case VP_TV_STANDARD_PAL_N:
                m_format = kvx::kTVFormatPalN;
                break;
            default:
                break;
            }
        }
    }
    *format = m_format;
    return S_OK;
}

HRESULT CTVOut::SetFlags(std::uint32_t value, std::uint32_t mask) {
    m_flags = (value & mask) | (m_flags & ~mask);
    UpdateOutputControl();
    return S_OK;
}

HRESULT CTVOut::GetFlags(std::uint32_t* flags) {
    if (flags == nullptr) {
        return E_INVALIDARG;
    }
    *flags = m_flags;
    return S_OK;
}

void CTVOut::StoreColorControls(const TVOutColorControls& c) {
    if (c.dwMask & kvx::TVCC_LUMABRIGHTNESS)
        m_lumaBrightness = ClampBrightness(c.LumaBrightness);
    if (c.dwMask & kvx::TVCC_CHROMABRIGHTNESS)
        m_chromaBrightness = ClampBrightness(c.ChromaBrightness);
    if (c.dwMask & kvx::TVCC_LUMAPGR)
        m_lumaPGR = c.LumaPGR;
    if (c.dwMask & kvx::TVCC_CHROMAPGR)
        m_chromaPGR = c.ChromaPGR;
    if (c.dwMask & kvx::TVCC_LUMAANTIPGR)
        m_lumaAntiPGR = c.LumaAntiPGR;
    if (c.dwMask & kvx::TVCC_CHROMAANTIPGR)
        m_chromaAntiPGR = c.ChromaAntiPGR;
}

HRESULT CTVOut::SetColorControls(const TVOutColorControls* controls) {
    if (controls == nullptr || controls->dwSize < sizeof(TVOutColorControls)) {
        return E_INVALIDARG;
    }
    StoreColorControls(*controls);
    CRegistryKey key(HKEY_LOCAL_MACHINE, kVideoEncoderKey);
    key.WriteDword("LumaBrightness", m_lumaBrightness);
    key.WriteDword("ChromaBrightness", m_chromaBrightness);
    key.WriteFlag("LumaPGR", m_lumaPGR);
    key.WriteFlag("ChromaPGR", m_chromaPGR);
    key.WriteFlag("LumaAntiPGR", m_lumaAntiPGR);
    key.WriteFlag("ChromaAntiPGR", m_chromaAntiPGR);
    const HRESULT result = ComputeRegisters();
    if (SUCCEEDED(result)) {
        m_encoder.Write(&m_image.filter.start, sizeof m_image.filter);
    }
    return result;
}

HRESULT CTVOut::GetColorControls(TVOutColorControls* c) {
    if (c == nullptr || c->dwSize < sizeof(TVOutColorControls)) {
        return E_INVALIDARG;
    }
    if (c->dwMask & kvx::TVCC_LUMABRIGHTNESS)
        c->LumaBrightness = m_lumaBrightness;
    if (c->dwMask & kvx::TVCC_CHROMABRIGHTNESS)
        c->ChromaBrightness = m_chromaBrightness;
    if (c->dwMask & kvx::TVCC_LUMAPGR)
        c->LumaPGR = m_lumaPGR;
    if (c->dwMask & kvx::TVCC_CHROMAPGR)
        c->ChromaPGR = m_chromaPGR;
    if (c->dwMask & kvx::TVCC_LUMAANTIPGR)
        c->LumaAntiPGR = m_lumaAntiPGR;
    if (c->dwMask & kvx::TVCC_CHROMAANTIPGR)
        c->ChromaAntiPGR = m_chromaAntiPGR;
    return S_OK;
}

void CTVOut::StoreFilters(const TVOutFilters& f) {
    const std::uint32_t mask = f.dwMask & 0xFF;
    if (mask & kvx::TVF_LUMAPREFFHORZLPF)
        m_lumaPreFFHorzLPF = f.LumaPreFFHorzLPF;
    if (mask & kvx::TVF_CHROMAPREFFHORZLPF)
        m_chromaPreFFHorzLPF = f.ChromaPreFFHorzLPF;
    if (mask & kvx::TVF_LUMAFLICKERFILTER)
        m_lumaFlickerFilter = ClampFlicker(f.LumaFlickerFilter);
    if (mask & kvx::TVF_CHROMAFLICKERFILTER)
        m_chromaFlickerFilter = ClampFlicker(f.ChromaFlickerFilter);
    if (mask & kvx::TVF_LUMAPOSTFFHORZLPF)
        m_lumaPostFFHorzLPF = f.LumaPostFFHorzLPF;
    if (mask & kvx::TVF_CHROMAPOSTFFHORZLPF)
        m_chromaPostFFHorzLPF = f.ChromaPostFFHorzLPF;
    if (mask & kvx::TVF_LUMACORING)
        m_lumaCoring = f.LumaCoring;
    if (mask & kvx::TVF_CHROMACORING)
        m_chromaCoring = f.ChromaCoring;
}

HRESULT CTVOut::SetFilters(const TVOutFilters* filters) {
    if (filters == nullptr || filters->dwSize < sizeof(TVOutFilters)) {
        return E_INVALIDARG;
    }
    StoreFilters(*filters);
    CRegistryKey key(HKEY_LOCAL_MACHINE, kVideoEncoderKey);
    key.WriteDword("LumaPreFFHorzLPF", m_lumaPreFFHorzLPF);
    key.WriteDword("ChromaPreFFHorzLPF", m_chromaPreFFHorzLPF);
    key.WriteDword("LumaFlickerFilter", m_lumaFlickerFilter);
    key.WriteDword("ChromaFlickerFilter", m_chromaFlickerFilter);
    key.WriteDword("LumaPostFFHorzLPF", m_lumaPostFFHorzLPF);
    key.WriteDword("ChromaPostFFHorzLPF", m_chromaPostFFHorzLPF);
    key.WriteDword("LumaCoring", m_lumaCoring);
    key.WriteDword("ChromaCoring", m_chromaCoring);
    const HRESULT result = ComputeRegisters();
    if (SUCCEEDED(result)) {
        m_encoder.WriteRegister(kvx::kTvRegPostFilter,
                                m_image.timing.value[TVTimingIndex(kvx::kTvRegPostFilter)]);
        m_encoder.Write(&m_image.filter.start, sizeof m_image.filter);
    }
    return result;
}

HRESULT CTVOut::GetFilters(TVOutFilters* f) {
    if (f == nullptr || f->dwSize < sizeof(TVOutFilters)) {
        return E_INVALIDARG;
    }
    const std::uint32_t mask = f->dwMask;
    if (mask & kvx::TVF_LUMAPREFFHORZLPF)
        f->LumaPreFFHorzLPF = m_lumaPreFFHorzLPF;
    if (mask & kvx::TVF_CHROMAPREFFHORZLPF)
        f->ChromaPreFFHorzLPF = m_chromaPreFFHorzLPF;
    if (mask & kvx::TVF_LUMAFLICKERFILTER)
        f->LumaFlickerFilter = m_lumaFlickerFilter;
    if (mask & kvx::TVF_CHROMAFLICKERFILTER)
        f->ChromaFlickerFilter = m_chromaFlickerFilter;
    if (mask & kvx::TVF_LUMAPOSTFFHORZLPF)
        f->LumaPostFFHorzLPF = m_lumaPostFFHorzLPF;
    if (mask & kvx::TVF_CHROMAPOSTFFHORZLPF)
        f->ChromaPostFFHorzLPF = m_chromaPostFFHorzLPF;
    if (mask & kvx::TVF_LUMACORING)
        f->LumaCoring = m_lumaCoring;
    if (mask & kvx::TVF_CHROMACORING)
        f->ChromaCoring = m_chromaCoring;
    return S_OK;
}

HRESULT CTVOut::GetOverscanSteps(const TVOutOverscanStep** steps, std::uint16_t* count) {
    if (steps == nullptr || count == nullptr) {
        return E_INVALIDARG;
    }
    const int mode = FindDesktopMode();
    if (mode < 0) {
        return E_FAIL;
    }
    const StepList& list = kStepLists[mode][Is525LineFormat(m_format) ? 0 : 1];
    *steps = list.steps;
    *count = list.count;
    return S_OK;
}

HRESULT CTVOut::EnumMode(std::uint16_t index, TVOutPosition* mode) {
    if (index >= kModeCount) {
        return S_FALSE;
    }
    if (mode == nullptr) {
        return E_INVALIDARG;
    }
    FillPosition(*mode, kTVModes[index], mode->dwMask);
    return S_OK;
}

void CTVOut::ModeKeyPath(char (&path)[128]) const {
    std::snprintf(path, sizeof path, kModeKeyFormat, unsigned{m_format}, unsigned{m_mode});
}

HRESULT CTVOut::SetPosition(const TVOutPosition* position) {
    if (position == nullptr || position->dwSize < sizeof(TVOutPosition)) {
        return E_INVALIDARG;
    }
    const std::uint32_t mask = position->dwMask;
    // 1. A new size must be one of the desktop modes.
    if (mask & (kvx::TVP_WIDTH | kvx::TVP_HEIGHT)) {
        TVOutPosition entry{};
        entry.dwSize = sizeof entry;
        entry.dwMask = kvx::TVP_WIDTH | kvx::TVP_HEIGHT;
        std::uint16_t index = 0;
        for (; EnumMode(index, &entry) == S_OK; ++index) {
            if (entry.Width == position->Width && entry.Height == position->Height) {
                break;
            }
        }
        if (index >= kModeCount) {
            return E_NOTIMPL;
        }
        m_mode = index;
        m_position.Width = position->Width;
        m_position.Height = position->Height;
    }
    // 2. The position and the overscans; the ranges are the mode's.
    if (mask & kvx::TVP_XPOS)
        m_position.XPos = position->XPos;
    if (mask & kvx::TVP_YPOS)
        m_position.YPos = position->YPos;
    if (mask & kvx::TVP_HORZOVERSCAN)
        m_position.HorzOverscan = position->HorzOverscan;
    if (mask & kvx::TVP_VERTOVERSCAN)
        m_position.VertOverscan = position->VertOverscan;
    // 3.
    char path[128];
    ModeKeyPath(path);
    CRegistryKey key(HKEY_LOCAL_MACHINE, path);
    HRESULT result;
    if (mask == kvx::TVP_XPOS) {
        // 4. A horizontal move: two timing registers.
        result = ComputeRegisters();
        if (SUCCEEDED(result)) {
            for (const BYTE subaddress : {BYTE{0x80}, BYTE{0x9A}}) {
                m_encoder.WriteRegister(subaddress,
                                        m_image.timing.value[TVTimingIndex(subaddress)]);
            }
        }
    } else if (mask == kvx::TVP_YPOS) {
        // 5. A vertical move: the display timing, without switching the TV timing off.
        result = ComputeRegisters();
        if (SUCCEEDED(result)) {
            WriteCrtcImage();
            m_encoder.Write(&m_image.timing.start, sizeof m_image.timing);
            m_encoder.Write(&m_image.extra.start, sizeof m_image.extra);
        }
    } else {
        // 6.
        result = ProgramEncoder();
    }
    // 7.
    if (result >= 0) {
        key.WriteDword("XPos", m_position.XPos);
        key.WriteDword("YPos", m_position.YPos);
        key.WriteDword("HorzOverscan", m_position.HorzOverscan);
        key.WriteDword("VertOverscan", m_position.VertOverscan);
    }
    return result;
}

// CR11 unlocked first (bit 7 clear), then CR11 from the image, every other register of the
// image, and CR11 once more.
void CTVOut::WriteCrtcImage() {
    CCrtcRegisters crtc;
    crtc.Write(kvx::kCrtcVerticalSyncEnd,
               static_cast<BYTE>(crtc.Read(kvx::kCrtcVerticalSyncEnd) & ~kvx::kCrtcProtect));
    crtc.Write(kvx::kCrtcVerticalSyncEnd, m_image.crtc[TV_CR11]);
    for (int i = 0; i < TV_CRTC_COUNT; ++i) {
        if (i != TV_CR11) {
            crtc.Write(kTVCrtcRegister[i], m_image.crtc[i]);
        }
    }
    crtc.Write(kvx::kCrtcVerticalSyncEnd, m_image.crtc[TV_CR11]);
}

HRESULT CTVOut::GetPosition(TVOutPosition* position) {
    if (position == nullptr || position->dwSize < sizeof(TVOutPosition)) {
        return E_INVALIDARG;
    }
    *position = m_position;
    return S_OK;
}

HRESULT CTVOut::IsTVBlocked() {
    return m_bios.IsTVBlocked();
}

int CTVOut::VideoParametersEscape(DWORD command, DWORD standard, VIDEOPARAMETERS* reply) {
    VIDEOPARAMETERS vp{};
    vp.Guid = GUID_VIDEOPARAMETERS;
    vp.dwCommand = command;
    vp.dwFlags = VP_FLAGS_TV_STANDARD;
    vp.dwTVStandard = standard;
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    int result;
    if (reply != nullptr) {
        *reply = vp;
        result = ExtEscape(dc, VIDEO_PARAMETERS, sizeof *reply, reinterpret_cast<LPCSTR>(reply),
                           sizeof *reply, reinterpret_cast<LPSTR>(reply));
    } else {
        result =
            ExtEscape(dc, VIDEO_PARAMETERS, sizeof vp, reinterpret_cast<LPCSTR>(&vp), 0, nullptr);
    }
    ReleaseDC(desktop, dc);
    return result;
}

// ---- the class factory -------------------------------------------------------------------------

HRESULT CTVOutClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppvObject = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CTVOutClassFactory::AddRef() {
    return static_cast<ULONG>(++m_refs);
}

ULONG CTVOutClassFactory::Release() {
    return static_cast<ULONG>(--m_refs);
}

HRESULT CTVOutClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    CTVOut* object = new (std::nothrow) CTVOut;
    if (object == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(object->QueryInterface(riid, ppvObject))) {
        object->Release();
        return E_NOINTERFACE;
    }
    object->Release();
    object->CountInModule();
    ++Module().objects;
    return S_OK;
}

HRESULT CTVOutClassFactory::LockServer(BOOL fLock) {
    if (fLock == TRUE) {
        ++Module().locks;
    } else {
        --Module().locks;
    }
    return S_OK;
}

} // namespace kvxtvout

// The TV-output object's members that turn its settings into hardware state (tvobject.h): the
// encoder's identification, the settings from the registry, the register image, and the
// programming of the encoder and the CRTC in an order that keeps the picture stable.
//
// Choices beyond the system's own description:
// - The field wait is bounded: it gives up after kFieldWaitMs of the clock, and at once when a
//   status read fails (an encoder that does not answer has no field to wait for); programming
//   goes on either way, as it does after a failed write.
// - Brightness and flicker values are kept within 0-7 and 0-8 wherever they come in (the Set
//   operations and the registry), so the filter bytes never take bits of a neighbouring field.
#include <cstdio>

#include "kvx/escapes.h"
#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "kvx/win9x_drivers.h"
#include "module.h"
#include "platform/win32/version.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "tvobject.h"

namespace kvxtvout {

namespace {

// The flicker-filter field of register 0xC8: 0 and 1 both select 1, 4 selects 0, a larger value
// v selects v - 1.
std::uint8_t FlickerField(std::uint16_t v) {
    switch (v) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 0;
    default:
        return static_cast<std::uint8_t>(v - 1);
    }
}

// The coring field of registers 0xCA and 0xCC: the larger the coring, the smaller the code.
std::uint8_t CoringField(std::uint16_t c) {
    if (c == 0)
        return 0;
    if (c > 64)
        return 1;
    if (c > 32)
        return 2;
    if (c > 16)
        return 3;
    if (c > 8)
        return 4;
    if (c > 4)
        return 5;
    return 6;
}

// 0xCA and 0xCC: bit 7 the anti-PGR switch, bit 6 the PGR switch, bits 5-3 the coring, bits 2-0
// 7 less the brightness.
std::uint8_t ColorByte(std::uint32_t antiPgr, std::uint32_t pgr, std::uint16_t coring,
                       std::uint32_t brightness) {
    return static_cast<std::uint8_t>((antiPgr != 0 ? 0x80 : 0) | (pgr != 0 ? 0x40 : 0) |
                                     CoringField(coring) << 3 |
                                     ((kMaxBrightness - brightness) & 0x07));
}

// The 16-bit form of a registry value that the object keeps as a 16-bit field.
std::uint16_t Word(DWORD v) {
    return static_cast<std::uint16_t>(v);
}

} // namespace

DWORD CTVOut::GetEncoderModel() {
    ModuleData& m = Module();
    if (m.encoderModel == 0) {
        m_encoder.WriteRegister(kvx::kTvRegReadBack, kvx::kTvReadModel);
        BYTE status = 0;
        if (m_encoder.Read(&status, 1) == ERROR_SUCCESS) {
            m.encoderStraps = status & kvx::kTvStrapMask;
            m.encoderModel = kvx::kTvModelBase + (status >> kvx::kTvModelShift);
        }
    }
    return m.encoderModel;
}

DWORD CTVOut::IsPalStrapped() {
    m_encoder.WriteRegister(kvx::kTvRegReadBack, kvx::kTvReadPalStrap);
    BYTE status = 0;
    m_encoder.Read(&status, 1);
    return status & kvx::kTvPalStrapBit;
}

void CTVOut::WaitForEncoderField() {
    m_encoder.WriteRegister(kvx::kTvRegReadBack, kvx::kTvReadField);
    const DWORD start = GetTickCount();
    BYTE status = 0;
    auto poll = [&] {
        return GetTickCount() - start < kFieldWaitMs && m_encoder.Read(&status, 1) == ERROR_SUCCESS;
    };
    // First a phase other than 0, then the return to 0: the field boundary.
    while (poll() && (status & kvx::kTvFieldMask) == 0) {
    }
    while ((status & kvx::kTvFieldMask) != 0 && poll()) {
    }
}

int CTVOut::FindDesktopMode() {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    const auto width = static_cast<std::uint16_t>(GetDeviceCaps(dc, HORZRES));
    const auto height = static_cast<std::uint16_t>(GetDeviceCaps(dc, VERTRES));
    ReleaseDC(desktop, dc);
    kvx::TVOutPosition mode{};
    mode.dwSize = sizeof mode;
    mode.dwMask = kvx::TVP_WIDTH | kvx::TVP_HEIGHT;
    for (std::uint16_t i = 0; EnumMode(i, &mode) == S_OK; ++i) {
        if (mode.Width == width && mode.Height == height) {
            return i;
        }
    }
    return -1;
}

void CTVOut::LoadSettings() {
    CRegistryKey encoder(HKEY_LOCAL_MACHINE, kVideoEncoderKey);
    m_format = encoder.ReadDword("VideoFormat", m_format);
    {
        char path[128];
        ModeKeyPath(path);
        CRegistryKey mode(HKEY_LOCAL_MACHINE, path);
        m_position.XPos = mode.ReadDword("XPos", m_position.XPos);
        m_position.YPos = mode.ReadDword("YPos", m_position.YPos);
        m_position.HorzOverscan = mode.ReadDword("HorzOverscan", m_position.HorzOverscan);
        m_position.VertOverscan = mode.ReadDword("VertOverscan", m_position.VertOverscan);
    }
    m_lumaBrightness = ClampBrightness(encoder.ReadDword("LumaBrightness", 7));
    m_chromaBrightness = ClampBrightness(encoder.ReadDword("ChromaBrightness", 7));
    m_lumaPGR = encoder.ReadFlag("LumaPGR", 1);
    m_chromaPGR = encoder.ReadFlag("ChromaPGR", 1);
    m_lumaAntiPGR = encoder.ReadFlag("LumaAntiPGR", 1);
    m_chromaAntiPGR = encoder.ReadFlag("ChromaAntiPGR", 1);
    m_lumaPreFFHorzLPF = Word(encoder.ReadDword("LumaPreFFHorzLPF", 0));
    m_chromaPreFFHorzLPF = Word(encoder.ReadDword("ChromaPreFFHorzLPF", 0));
    m_lumaFlickerFilter = ClampFlicker(Word(encoder.ReadDword("LumaFlickerFilter", 1)));
    m_chromaFlickerFilter = ClampFlicker(Word(encoder.ReadDword("ChromaFlickerFilter", 1)));
    m_lumaPostFFHorzLPF = Word(encoder.ReadDword("LumaPostFFHorzLPF", 3));
    m_chromaPostFFHorzLPF = Word(encoder.ReadDword("ChromaPostFFHorzLPF", 0));
    m_lumaCoring = Word(encoder.ReadDword("LumaCoring", 0));
    m_chromaCoring = Word(encoder.ReadDword("ChromaCoring", 0));
}

HRESULT CTVOut::ComputeRegisters() {
    TVTimingParams params{};
    if (!StandardOfFormat(m_format, &params.standard)) {
        return E_INVALIDARG;
    }
    params.width = static_cast<std::int32_t>(m_position.Width);
    params.height = static_cast<std::int32_t>(m_position.Height);
    params.horzOverscan = m_position.HorzOverscan * 0.00001;
    params.vertOverscan = m_position.VertOverscan * 0.00001;
    params.horzOffset = static_cast<std::int32_t>(m_position.XPos - m_position.XPosRange / 2);
    params.vertOffset = static_cast<std::int32_t>(m_position.YPos - m_position.YPosRange / 2);
    if (ComputeEncoderTiming(params, m_image) != kTVTimingOk) {
        return E_FAIL;
    }
    // Register 0x96: bits 3-0 are the timing's, bits 5-4 the luma post-filter, bits 7-6 the
    // chroma post-filter plus one (0 stays 0).
    std::uint8_t& postFilter = m_image.timing.value[TVTimingIndex(kvx::kTvRegPostFilter)];
    const std::uint8_t chroma =
        m_chromaPostFFHorzLPF != 0 ? static_cast<std::uint8_t>((m_chromaPostFFHorzLPF + 1) & 3) : 0;
    postFilter = static_cast<std::uint8_t>((postFilter & 0x0F) | (m_lumaPostFFHorzLPF & 3) << 4 |
                                           chroma << 6);
    // The filter block: 0xC8 (pre-filter, flicker filters), 0xCA (luma), 0xCC (chroma).
    m_image.filter.value[0] = static_cast<std::uint8_t>(
        (m_lumaPreFFHorzLPF == 0 ? 0x80 : 0) |
        (m_lumaFlickerFilter == 0 && m_chromaFlickerFilter == 0 ? 0x40 : 0) |
        (FlickerField(m_chromaFlickerFilter) & 7) << 3 | (FlickerField(m_lumaFlickerFilter) & 7));
    m_image.filter.value[1] = ColorByte(m_lumaAntiPGR, m_lumaPGR, m_lumaCoring, m_lumaBrightness);
    m_image.filter.value[2] =
        ColorByte(m_chromaAntiPGR, m_chromaPGR, m_chromaCoring, m_chromaBrightness);
    return S_OK;
}

HRESULT CTVOut::ProgramEncoder() {
    const HRESULT result = ComputeRegisters();
    if (FAILED(result)) {
        return result;
    }
    if (m_bios.IsTVTimingOn()) {
        WaitForEncoderField();
        m_encoder.Write(&m_image.timing.start, sizeof m_image.timing);
        WaitForEncoderField();
        m_encoder.Write(&m_image.extra.start, sizeof m_image.extra);
        CCrtcRegisters crtc;
        crtc.Write(kvx::kCrtcTvControl, kvx::kCrtcTvRewrite);
        crtc.Write(kvx::kCrtcVerticalSyncEnd,
                   static_cast<BYTE>(crtc.Read(kvx::kCrtcVerticalSyncEnd) & ~kvx::kCrtcProtect));
        // The horizontal total one short while the rest changes, then its value.
        crtc.Write(kTVCrtcRegister[TV_CR00], static_cast<BYTE>(m_image.crtc[TV_CR00] - 1));
        for (int i = TV_CR01; i < TV_CRTC_COUNT; ++i) {
            crtc.Write(kTVCrtcRegister[i], m_image.crtc[i]);
        }
        crtc.Write(kvx::kCrtcTvControl, kvx::kCrtcTvRunning);
        Sleep(40);
        crtc.Write(kTVCrtcRegister[TV_CR00], m_image.crtc[TV_CR00]);
        NotifyDisplayDriver();
    }
    WaitForEncoderField();
    m_encoder.Write(&m_image.filter.start, sizeof m_image.filter);
    return result;
}

DWORD CTVOut::UpdateOutputControl() {
    BYTE control = (m_flags & kvx::kTVOutputSVideo) ? 0x0C : 0x0F;
    if (m_flags & kvx::kTVOutputComposite)
        control &= ~0x04;
    if (m_flags & kvx::kTVOutput3)
        control &= ~0x01;
    if (m_flags & kvx::kTVOutput4)
        control &= ~0x02;
    return m_encoder.WriteRegister(kvx::kTvRegOutputControl, control);
}

// Windows 9x only: the WORD form of escape 129 tells that system's display driver the timing
// changed.
void CTVOut::NotifyDisplayDriver() {
    if (PlatformIsNT()) {
        return;
    }
    const kvx::Win9xDisplayQueryArgs in{
        kvx::kWin9xQueryEscape, kvx::kWin9xNotifyTiming, kvx::kDiagSignature, 0, {}};
    kvx::Win9xDisplayQueryArgs out{};
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    ExtEscape(dc, static_cast<int>(kvx::kEscDiagnostics), sizeof in, reinterpret_cast<LPCSTR>(&in),
              sizeof out, reinterpret_cast<LPSTR>(&out));
    ReleaseDC(desktop, dc);
}

} // namespace kvxtvout

// The TV-output object CTVOut, which the control panel drives through ITVOut, and its class
// factory. The object keeps the TV settings (video format, desktop mode, position and overscan,
// colour controls, filters, output connectors), persists them in the registry, computes the
// encoder and CRTC register image and programs the hardware through the access objects.
//
// tvobject.cpp holds construction, the ITVOut operations and the factory; encoder.cpp the
// members that identify the encoder, load the settings, compute the image and program it.
#pragma once

#include <cstdint>

#include "access.h"
#include "kvx/tvout.h"
#include "platform/win32/videoparameters.h"
#include "tvtiming.h"

namespace kvxtvout {

// The settings' registry keys under HKEY_LOCAL_MACHINE; the mode key takes the format code and
// the mode index in decimal.
inline constexpr char kVideoEncoderKey[] = "Software\\Orvane\\OrvaneQ9\\BoardDesc\\VideoEncoder";
inline constexpr char kModeKeyFormat[] =
    "Software\\Orvane\\OrvaneQ9\\BoardDesc\\VideoEncoder\\%u\\Mode%u";

inline constexpr std::uint16_t kNoMode = 0xFFFF;
inline constexpr std::uint16_t kModeCount = 4;

// The desktop modes the TV timing is made for (from width on, in TVOutPosition order).
struct TVMode {
    std::uint32_t width, height, xpos, ypos, xrange, yrange, horzOverscan, vertOverscan;
};
extern const TVMode kTVModes[kModeCount];

// The standard index of the timing computation for a format code; false for a code without one.
bool StandardOfFormat(std::uint32_t format, std::int32_t* standard);
// 0x1001, 0x1002, 0x1004 and 0x1008 are 525-line codes; every other code counts as 625-line.
bool Is525LineFormat(std::uint32_t format);
// The VIDEOPARAMETERS standard bit of a format code (0 for a code without one).
std::uint32_t VideoParametersStandard(std::uint32_t format);

// Brightness runs from 0 to 7 and the flicker filters from 0 to 8; larger values would spill
// into the neighbouring fields of the filter registers.
inline constexpr std::uint32_t kMaxBrightness = 7;
inline constexpr std::uint16_t kMaxFlicker = 8;
inline std::uint32_t ClampBrightness(std::uint32_t v) {
    return v < kMaxBrightness ? v : kMaxBrightness;
}
inline std::uint16_t ClampFlicker(std::uint32_t v) {
    return static_cast<std::uint16_t>(v < kMaxFlicker ? v : kMaxFlicker);
}

class CTVOut final : public kvx::ITVOut {
public:
    CTVOut();
    ~CTVOut();
    CTVOut(const CTVOut&) = delete;
    CTVOut& operator=(const CTVOut&) = delete;

    // ---- ITVOut --------------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCaps(kvx::TVOutCaps* caps) override;
    HRESULT STDMETHODCALLTYPE Enable(BOOL on) override;
    HRESULT STDMETHODCALLTYPE IsTVOff() override;
    HRESULT STDMETHODCALLTYPE CheckAvailability() override;
    HRESULT STDMETHODCALLTYPE SetVideoFormat(std::uint32_t format) override;
    HRESULT STDMETHODCALLTYPE GetVideoFormat(std::uint32_t* format) override;
    HRESULT STDMETHODCALLTYPE SetFlags(std::uint32_t value, std::uint32_t mask) override;
    HRESULT STDMETHODCALLTYPE GetFlags(std::uint32_t* flags) override;
    HRESULT STDMETHODCALLTYPE SetColorControls(const kvx::TVOutColorControls* controls) override;
    HRESULT STDMETHODCALLTYPE GetColorControls(kvx::TVOutColorControls* controls) override;
    HRESULT STDMETHODCALLTYPE SetFilters(const kvx::TVOutFilters* filters) override;
    HRESULT STDMETHODCALLTYPE GetFilters(kvx::TVOutFilters* filters) override;
    HRESULT STDMETHODCALLTYPE GetOverscanSteps(const kvx::TVOutOverscanStep** steps,
                                               std::uint16_t* count) override;
    HRESULT STDMETHODCALLTYPE EnumMode(std::uint16_t index, kvx::TVOutPosition* mode) override;
    HRESULT STDMETHODCALLTYPE SetPosition(const kvx::TVOutPosition* position) override;
    HRESULT STDMETHODCALLTYPE GetPosition(kvx::TVOutPosition* position) override;
    HRESULT STDMETHODCALLTYPE IsTVBlocked() override;

    // ---- detection, settings and programming (encoder.cpp) -------------------------------------
    // The cached encoder model, read (register 0xC4 = 0x01) while it is 0.
    DWORD GetEncoderModel();
    // Register 0xC4 = 0x81: bit 1 of the status byte.
    DWORD IsPalStrapped();
    // Waits until the encoder's field phase has gone from non-zero to 0, for at most
    // kFieldWaitMs of the clock; a failed read ends the wait too.
    void WaitForEncoderField();
    // The index of the screen's size in the mode table, or -1.
    int FindDesktopMode();
    void LoadSettings();
    // 0, E_INVALIDARG (no standard for the format) or E_FAIL (no timing); on a failure the
    // image is left as it was.
    HRESULT ComputeRegisters();
    HRESULT ProgramEncoder();
    DWORD UpdateOutputControl();
    void NotifyDisplayDriver();

    static constexpr DWORD kFieldWaitMs = 100;

    // What the demo and the tests read.
    const TVEncoderImage& Image() const { return m_image; }
    std::uint32_t Format() const { return m_format; }
    std::uint16_t ModeIndex() const { return m_mode; }
    // The factory counts the objects it makes in the module's object count; such an object
    // takes itself out of the count when it is destroyed.
    void CountInModule() { m_counted = true; }

private:
    // The VIDEOPARAMETERS escape of Windows 9x: the TV-standard record with `command` and
    // `standard`; for a get the record serves as output too (`reply`). ExtEscape's result.
    int VideoParametersEscape(DWORD command, DWORD standard, VIDEOPARAMETERS* reply);
    // The mode key of the current format and mode index.
    void ModeKeyPath(char (&path)[128]) const;
    void WriteCrtcImage(); // SetPosition's vertical move
    void StoreColorControls(const kvx::TVOutColorControls& controls);
    void StoreFilters(const kvx::TVOutFilters& filters);

    LONG m_refs;
    CI2CDevice m_encoder;
    CVideoBios m_bios;
    std::uint32_t m_format;
    std::uint16_t m_mode;
    kvx::TVOutPosition m_position;
    std::uint32_t m_lumaBrightness, m_chromaBrightness;
    std::uint32_t m_lumaPGR, m_chromaPGR, m_lumaAntiPGR, m_chromaAntiPGR;
    std::uint16_t m_lumaPreFFHorzLPF, m_chromaPreFFHorzLPF;
    std::uint16_t m_lumaFlickerFilter, m_chromaFlickerFilter;
    std::uint16_t m_lumaPostFFHorzLPF, m_chromaPostFFHorzLPF;
    std::uint16_t m_lumaCoring, m_chromaCoring;
    std::uint32_t m_flags;
    TVEncoderImage m_image;
    bool m_counted = false;
};

class CTVOutClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    // Only count: the factory lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    LONG m_refs = 0;
};

} // namespace kvxtvout

// The TV-output server's COM interface ITVOut and the records it exchanges, as the TV-output
// driver (kvxtvout) serves them and the control panel (kvxpanel) calls them. Little-endian; each
// record starts with its size in bytes, which the caller fills in, and a mask of the fields an
// operation reads or fills. Sizes and offsets asserted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/objbase.h"

namespace kvx {

// {9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}: the TV-output object.
inline constexpr CLSID CLSID_TVOut = {
    0x9F1D2C60, 0x5E48, 0x4B3A, {0xA7, 0xC2, 0x6B, 0x0E, 0x8D, 0x4F, 0x1A, 0x25}};
// {9F1D2C61-5E48-4B3A-A7C2-6B0E8D4F1A25}: its interface.
inline constexpr IID IID_ITVOut = {
    0x9F1D2C61, 0x5E48, 0x4B3A, {0xA7, 0xC2, 0x6B, 0x0E, 0x8D, 0x4F, 0x1A, 0x25}};

// ---- video formats -------------------------------------------------------------------------
// A format code names a TV standard; bits 0-3 and 12-13 of the capability flags say which codes
// the board takes (a code is taken when it shares a bit with them). 0x1001, 0x1002, 0x1004 and
// 0x1008 are the 525-line codes; every other code counts as 625-line.
inline constexpr std::uint32_t kTVFormatNtsc = 0x1000;
inline constexpr std::uint32_t kTVFormatNtscM = 0x1001;
inline constexpr std::uint32_t kTVFormatNtscJapan = 0x1002;
inline constexpr std::uint32_t kTVFormatPalM = 0x1004;
inline constexpr std::uint32_t kTVFormatNtsc1008 = 0x1008;
inline constexpr std::uint32_t kTVFormatPal = 0x2000;
inline constexpr std::uint32_t kTVFormatPalB = 0x2001;
inline constexpr std::uint32_t kTVFormatPalN = 0x2002;
inline constexpr std::uint32_t kTVFormatPal2004 = 0x2004;

// ---- output flags (ITVOut::SetFlags) -------------------------------------------------------
inline constexpr std::uint32_t kTVOutputSVideo = 0x10000;
inline constexpr std::uint32_t kTVOutputComposite = 0x20000;
inline constexpr std::uint32_t kTVOutput3 = 0x40000;
inline constexpr std::uint32_t kTVOutput4 = 0x80000;
inline constexpr std::uint32_t kTVOutputsAll = 0xFF0000; // the output flags that exist

// ---- records -------------------------------------------------------------------------------
// GetCaps fills the record up to byte 29; bytes 30-31 are not written. The values after the flags
// are constants of the board: +8 = 63, +12 = 253, then the words 1, 0, 8, 8, 3, 2, 8.
struct TVOutCaps {
    std::uint32_t dwSize;
    std::uint32_t dwFlags; // video formats in bits 0-3 and 12-13, outputs in bits 16-23
    std::uint32_t dwValue8;
    std::uint32_t dwValue12;
    std::uint16_t wValue[7];
    std::uint8_t bReserved[2];
};
static_assert(sizeof(TVOutCaps) == 32);
static_assert(offsetof(TVOutCaps, wValue) == 16);
inline constexpr std::uint32_t kTVCapsMinSize = 30; // the smallest size GetCaps takes

inline constexpr std::uint32_t TVCC_LUMABRIGHTNESS = 0x01;
inline constexpr std::uint32_t TVCC_CHROMABRIGHTNESS = 0x02;
inline constexpr std::uint32_t TVCC_LUMAPGR = 0x04;
inline constexpr std::uint32_t TVCC_CHROMAPGR = 0x08;
inline constexpr std::uint32_t TVCC_LUMAANTIPGR = 0x10;
inline constexpr std::uint32_t TVCC_CHROMAANTIPGR = 0x20;

// Brightness 0-7; the PGR switches 0 or 1.
struct TVOutColorControls {
    std::uint32_t dwSize;
    std::uint32_t dwMask;
    std::uint32_t LumaBrightness;
    std::uint32_t ChromaBrightness;
    std::uint32_t LumaPGR;
    std::uint32_t ChromaPGR;
    std::uint32_t LumaAntiPGR;
    std::uint32_t ChromaAntiPGR;
};
static_assert(sizeof(TVOutColorControls) == 32);

inline constexpr std::uint32_t TVF_LUMAPREFFHORZLPF = 0x01;
inline constexpr std::uint32_t TVF_CHROMAPREFFHORZLPF = 0x02;
inline constexpr std::uint32_t TVF_LUMAFLICKERFILTER = 0x04;
inline constexpr std::uint32_t TVF_CHROMAFLICKERFILTER = 0x08;
inline constexpr std::uint32_t TVF_LUMAPOSTFFHORZLPF = 0x10;
inline constexpr std::uint32_t TVF_CHROMAPOSTFFHORZLPF = 0x20;
inline constexpr std::uint32_t TVF_LUMACORING = 0x40;
inline constexpr std::uint32_t TVF_CHROMACORING = 0x80;

// Flicker filters 0-8.
struct TVOutFilters {
    std::uint32_t dwSize;
    std::uint32_t dwMask;
    std::uint16_t LumaPreFFHorzLPF;
    std::uint16_t ChromaPreFFHorzLPF;
    std::uint16_t LumaFlickerFilter;
    std::uint16_t ChromaFlickerFilter;
    std::uint16_t LumaPostFFHorzLPF;
    std::uint16_t ChromaPostFFHorzLPF;
    std::uint16_t LumaCoring;
    std::uint16_t ChromaCoring;
};
static_assert(sizeof(TVOutFilters) == 24);
static_assert(offsetof(TVOutFilters, LumaFlickerFilter) == 12);

inline constexpr std::uint32_t TVP_WIDTH = 0x01;
inline constexpr std::uint32_t TVP_HEIGHT = 0x02;
inline constexpr std::uint32_t TVP_XPOS = 0x04;
inline constexpr std::uint32_t TVP_YPOS = 0x08;
inline constexpr std::uint32_t TVP_XPOSRANGE = 0x10;
inline constexpr std::uint32_t TVP_YPOSRANGE = 0x20;
inline constexpr std::uint32_t TVP_HORZOVERSCAN = 0x40;
inline constexpr std::uint32_t TVP_VERTOVERSCAN = 0x80;
inline constexpr std::uint32_t TVP_ALL = 0xFF;

// Positions run from 0 to their range with the centre at half the range; overscans are in units
// of 1/100000 of the active picture.
struct TVOutPosition {
    std::uint32_t dwSize;
    std::uint32_t dwMask;
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t XPos;
    std::uint32_t YPos;
    std::uint32_t XPosRange;
    std::uint32_t YPosRange;
    std::uint32_t HorzOverscan;
    std::uint32_t VertOverscan;
};
static_assert(sizeof(TVOutPosition) == 40);
static_assert(offsetof(TVOutPosition, HorzOverscan) == 32);

// One entry of an overscan step list (ITVOut::GetOverscanSteps).
struct TVOutOverscanStep {
    std::uint32_t HorzOverscan;
    std::uint32_t VertOverscan;
};
static_assert(sizeof(TVOutOverscanStep) == 8);

// ---- the interface -------------------------------------------------------------------------
// 20 slots, in this order. Every operation answers an HRESULT-sized value: IsTVOff answers 1
// while the chip's TV timing is released, CheckAvailability 0 when the TV output can be used,
// EnumMode S_FALSE past the last mode.
struct ITVOut : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCaps(TVOutCaps* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE Enable(BOOL on) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsTVOff() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckAvailability() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoFormat(std::uint32_t format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoFormat(std::uint32_t* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFlags(std::uint32_t value, std::uint32_t mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlags(std::uint32_t* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorControls(const TVOutColorControls* controls) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorControls(TVOutColorControls* controls) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilters(const TVOutFilters* filters) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilters(TVOutFilters* filters) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOverscanSteps(const TVOutOverscanStep** steps,
                                                       std::uint16_t* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMode(std::uint16_t index, TVOutPosition* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const TVOutPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(TVOutPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsTVBlocked() = 0;
};
inline constexpr int kITVOutSlots = 20;

// The module's registration (HKEY_CLASSES_ROOT) and its file.
inline constexpr char kTVOutProgId[] = "TVOut.TVOut.1";
inline constexpr char kTVOutVersionIndependentProgId[] = "TVOut.TVOut";
inline constexpr char16_t kTVOutModuleName[] = u"kvxtvout.dll";

} // namespace kvx

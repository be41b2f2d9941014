// The video decoder's and the camera-control chips' driver (decoder.h).
#include "decoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "i2cclient.h"
#include "kvx/videochips.h"

namespace kvxcap32 {

// Drives the video decoder and the camera-control chips through I2C register reads and writes.
// Settings that share a register with others are read, changed under a mask and written back, and
// the first failed transfer usually ends the call with its error code. HwVD_SetScale is the
// exception: it reads the standard from the chip, runs a chain of steps that build register images
// in gDecoderScaling, each using results of earlier ones, then sends the images and reports
// success whatever happens. That record and VideoSrc are shared by the whole process and have no
// lock. The table here is indexed by the decoder's format field, so entry n must describe format
// n.
const AnVidStd AnVidStdLookUP[8] = {
    {0, kStdAuto}, {1, kStdNtsc}, {2, kStdNtscJapan}, {3, kStdPal},
    {4, kStdPalM}, {5, kStdPalN}, {6, kStdSecam},     {7, kStdPalNCombination},
};

// The width limits have to agree with the scale tables: 754 and 48 are the pixel count and first
// width of aHScaleNTSC, as 922 and 60 are for aHScalePAL. The line counts 240 and 284 are per
// field.
const VideoInfo NTSCVideoInfo = {754, 135, 48, 240};
const VideoInfo PALVideoInfo = {922, 186, 60, 284};

// The last input whose registers were all written. It is kept here because the chip cannot tell
// the two tuner inputs apart: both use multiplexer setting 2.
BYTE VideoSrc = 0;
// Keeps its values between calls, so an image that a step leaves alone still holds what the
// previous HwVD_SetScale put there.
DecoderScaling gDecoderScaling;

namespace {

// ---- the horizontal scale tables ----------------------------------------------------------------
// Generated from the decoder's rule, scale = (P / width - 1) x 4096 truncated, for the widths
// first + 2k; then the rows the decoder's own table holds differently are set as it has them,
// and the widths from `zeroFrom` on, where the table has fallen to 0, are 0.
struct TellingRow {
    std::uint16_t width;
    std::uint16_t scale;
};

// Entry k belongs to width first + 2k. For NTSC, width 322 is entry 137 and gets 754 x 4096 / 322
// - 4096 = 5495. Multiplying before dividing keeps the fraction, and the smallest widths in use,
// 48 and 60, still give results that fit 16 bits.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> ScaleTable(std::uint32_t pixels, std::uint32_t first,
                                                  std::uint32_t zeroFrom,
                                                  std::initializer_list<TellingRow> rows) {
    std::array<std::uint16_t, N> table{};
    for (std::size_t k = 0; k < N; ++k) {
        const std::uint32_t width = first + 2 * static_cast<std::uint32_t>(k);
        // Beyond `pixels` the unsigned subtraction would wrap round: width 758 gives 4074 - 4096.
        // Both tables turn to 0 before that point, at 744 and 892.
        table[k] = width >= zeroFrom ? 0 : static_cast<std::uint16_t>(pixels * 4096 / width - 4096);
    }
    for (const TellingRow& row : rows) {
        // The width has to lie in the table and differ from `first` by an even number. The rule
        // gives 5555 for NTSC width 320, for example, and its row replaces that with 0x15C0, which
        // is 5568.
        table[(row.width - first) / 2] = row.scale;
    }
    return table;
}

} // namespace

constexpr std::array<std::uint16_t, kHScaleNTSCEntries> aHScaleNTSC =
    ScaleTable<kHScaleNTSCEntries>(
        754, 48, 744, {{48, 0xED19}, {160, 0x3B35}, {320, 0x15C0}, {352, 0x1233}, {640, 0x02DD}});
constexpr std::array<std::uint16_t, kHScalePALEntries> aHScalePAL = ScaleTable<kHScalePALEntries>(
    922, 60, 892, {{60, 0xE6F8}, {192, 0x3D11}, {384, 0x1652}, {768, 0x032F}});
// The last entries are the widths 758 and 922.
static_assert(48 + 2 * (kHScaleNTSCEntries - 1) == 758 && 60 + 2 * (kHScalePALEntries - 1) == 922);
// Between the telling rows the rule holds: NTSC 322 and PAL 386 are the rule's values.
static_assert(aHScaleNTSC[(322 - 48) / 2] == 754 * 4096 / 322 - 4096);
static_assert(aHScalePAL[(386 - 60) / 2] == 922 * 4096 / 386 - 4096);

namespace {

// ---- register access
// ------------------------------------------------------------------------------

constexpr BYTE kDecoder = kvx::kI2cVideoDecoder;

// ERROR_SUCCESS is 0, so the callers' `if (const DWORD error = ...)` branches run on failure only.
DWORD Read(BYTE reg, BYTE* value) {
    return I2C_Read(kDecoder, reg, value);
}

DWORD Write(BYTE reg, BYTE value) {
    return I2C_Write(kDecoder, reg, value);
}

// Reads the register and writes it back with the bits of `mask` taken from `bits`.
DWORD Modify(BYTE address, BYTE reg, BYTE mask, BYTE bits) {
    BYTE value = 0;
    if (const DWORD error = I2C_Read(address, reg, &value)) {
        // Nothing is written after a failed read, because the bits outside the mask would be
        // unknown.
        return error;
    }
    // Bits of `bits` outside the mask are ignored: a register at 0xA5 with mask 0x0F and bits 0x3C
    // becomes 0xAC.
    return I2C_Write(address, reg, static_cast<BYTE>((value & ~mask) | (bits & mask)));
}

DWORD Modify(BYTE reg, BYTE mask, BYTE bits) {
    return Modify(kDecoder, reg, mask, bits);
}

// Sets or clears the bits of `mask`.
DWORD ModifyFlag(BYTE reg, BYTE mask, bool set) {
    return Modify(reg, mask, set ? mask : 0);
}

// ---- video standards
// ------------------------------------------------------------------------------

enum class Comb { Unchanged, Off, On };

// One row of what HwVD_SetTVFormat programs for a standard. `format` uses the same numbers as the
// index of AnVidStdLookUP, so a standard set here can be read back through that table.
struct StandardSetting {
    DWORD standard;
    BYTE format;
    BYTE crystal;
    BYTE hScaleHi, hScaleLo, burstA, burstB; // not written for the automatic standard
    // Unchanged leaves the chroma comb as the previous standard or caller set it.
    Comb comb;
};

// Standards 4, 8 and 16 are programmed exactly as kStdPal, so all four read back as format 3 and
// therefore as kStdPal.
constexpr StandardSetting kStandards[] = {
    {kStdAuto, 0, 3, 0, 0, 0, 0, Comb::Unchanged},
    {kStdNtsc, 1, 1, 0x02, 0xAA, 0x68, 0x5D, Comb::On},
    {kStdPal, 3, 2, 0x03, 0x3C, 0x7F, 0x72, Comb::On},
    {4, 3, 2, 0x03, 0x3C, 0x7F, 0x72, Comb::On},
    {8, 3, 2, 0x03, 0x3C, 0x7F, 0x72, Comb::On},
    {16, 3, 2, 0x03, 0x3C, 0x7F, 0x72, Comb::On},
    {kStdPalM, 4, 1, 0x02, 0xAC, 0x68, 0x5D, Comb::Unchanged},
    {kStdPalN, 5, 2, 0x03, 0x3C, 0x7F, 0x72, Comb::Unchanged},
    {kStdSecam, 6, 2, 0x03, 0x3C, 0x7F, 0xA0, Comb::Off},
    {kStdNtscJapan, 2, 1, 0x02, 0xAA, 0x68, 0x5D, Comb::On},
    {kStdPalNCombination, 7, 1, 0x00, 0xF8, 0x7F, 0x72, Comb::Unchanged},
};

// ---- inputs
// --------------------------------------------------------------------------------------

struct InputSetting {
    BYTE input;
    BYTE mux;
    bool lumaChroma;
    bool chromaAsleep;
};

// The two tuner rows differ in their input number only. In each row the chroma converter sleeps
// unless luma and chroma arrive separately.
constexpr InputSetting kInputs[] = {
    {kInputComposite, 3, false, true},      {kInputLumaChroma, 1, true, false},
    {kInputComposite2, 0, false, true},     {kInputTunerCable, 2, false, true},
    {kInputTunerBroadcast, 2, false, true},
};

// ---- the scaling steps, each over gDecoderScaling ----------------------------------------------

constexpr BYTE kVDelayLoFixed = 0x17; // what the register run writes to register 0x04
constexpr std::uint32_t kDelay525 = 26, kDelay625 = 38;
constexpr std::uint32_t kVActive525 = 500, kVActive625 = 568;
constexpr DWORD kHorizontalLockWaitMs = 150;

// Bits 9-8 of `value` into the crop image at `shift`.
void SetCropBits(DecoderScaling& s, std::uint32_t value, int shift) {
    // The crop register gathers the top two bits of four values: active width at shift 0,
    // horizontal delay at 2, active lines at 4, vertical delay at 6. Clearing just the one field
    // keeps the other three. Width 640 is 0x280, so it puts 2 at shift 0 and leaves 0x80 for its
    // own low register.
    s.regCrop = static_cast<BYTE>((s.regCrop & ~(3 << shift)) | ((value >> 8) & 3) << shift);
}

void SetHActive(DecoderScaling& s, DWORD width) {
    const VideoInfo& v = *s.m_ptrVideoIn;
    // The upper limit is 748 for NTSC and 768 for PAL.
    const std::uint32_t maximum = v.pixels < 774 ? v.pixels - 6u : 768u;
    // The clamp also protects the table lookup in SetHScale: NTSC widths 48 to 748 become entries
    // 0 to 350. A width of 0 is raised to the minimum, and 800 becomes 748 on NTSC.
    s.m_HActive = static_cast<std::uint16_t>(std::clamp<DWORD>(width, v.minWidth, maximum));
    SetCropBits(s, s.m_HActive, 0);
    s.regHActiveLo = static_cast<BYTE>(s.m_HActive);
}

// The count depends on the line system alone, not on the requested height; SetVScale does the
// shrinking. 500 is 0x1F4, which gives 0xF4 in the low image and 1 in the crop bits.
void SetVActive(DecoderScaling& s) {
    const std::uint32_t active = Is525LineStandard(s.m_videoFormat) ? kVActive525 : kVActive625;
    s.regVActiveLo = static_cast<BYTE>(active);
    SetCropBits(s, active, 4);
}

void SetVScale(DecoderScaling& s, std::uint32_t linesPerField) {
    const std::uint32_t lines = s.m_ptrVideoIn->lines;
    // The minimum is 32 lines for NTSC and 36 for PAL, so a height of 0 cannot lead to a division
    // by zero below.
    const std::uint32_t minimum = lines / 16 * 2 + 2;
    s.m_lines = static_cast<std::uint16_t>(std::clamp(linesPerField, minimum, lines));
    const std::uint32_t scale = lines * 512 / s.m_lines;
    // The factor is stored as a negative 13-bit number, with 0 for full height. NTSC at 120 lines
    // gives 240 x 512 / 120 = 0x400, and 0x200 - 0x400 under the mask is 0x1E00: high part 0x1E,
    // low byte 0.
    const std::uint32_t vscale = (0x200 - scale) & 0x1FFF;
    s.regVScaleLo = static_cast<BYTE>(vscale);
    BYTE high = 0;
    if (Read(kvx::kVdVScaleHi, &high) != ERROR_SUCCESS) {
        return; // the high image stays as it was
    }
    // The register also holds the flag that SetChromaComb switches, so its upper three bits are
    // taken from the chip and not from the image.
    s.regVScaleHi = static_cast<BYTE>((high & 0xE0) | ((vscale >> 8) & kvx::kVdVScaleHiMask));
}

void SetVFilter(DecoderScaling& s) {
    s.m_VFilter = 0;
    if (s.VFilterFlag_ == 0) {
        return;
    }
    const VideoInfo& v = *s.m_ptrVideoIn;
    // Filters are for pictures that are both narrow and low, and the stricter test comes first
    // because its pictures would pass the second as well. On NTSC a width up to 182 gets filter 3
    // up to 96 lines and filter 2 up to 120; on PAL the limits are 223, 113 and 142.
    const std::uint32_t narrow = v.pixels * 8u / 33u; // 182 for NTSC, 223 for PAL
    if (narrow >= s.m_HActive && v.lines * 2u / 5u >= s.m_lines) {
        s.m_VFilter = 3;
    } else if (narrow >= s.m_HActive && v.lines / 2u >= s.m_lines) {
        s.m_VFilter = 2;
    }
}

void SetVDelay(DecoderScaling& s) {
    std::uint32_t delay = Is525LineStandard(s.m_videoFormat) ? kDelay525 : kDelay625;
    delay += s.m_VFilter == 2 ? 2 : s.m_VFilter == 3 ? 4 : 0;
    s.regVDelayLo = kVDelayLoFixed;
    SetCropBits(s, delay, 6);
}

void SetHDelay(DecoderScaling& s) {
    const VideoInfo& v = *s.m_ptrVideoIn;
    // SetHScale and SetHFilter work from m_pixels, so this step has to run before them.
    s.m_pixels = s.m_HActive;
    // 2 x ceil(D x width / 2P): always even.
    const std::uint32_t twiceP = 2u * v.pixels;
    // Adding twiceP - 1 rounds the division up. NTSC at width 640: (135 x 640 + 1507) / 1508 = 58,
    // so the delay is 116.
    const std::uint32_t delay = 2 * ((v.delayFactor * s.m_HActive + twiceP - 1) / twiceP);
    s.regHDelayLo = static_cast<BYTE>(delay);
    SetCropBits(s, delay, 2);
    SetCropBits(s, s.m_HActive, 0);
    s.regHActiveLo = static_cast<BYTE>(s.m_HActive);
}

void SetHScale(DecoderScaling& s) {
    // The offsets 48 and 60 are the first widths of the two tables. NTSC 640 is entry 296, 0x02DD,
    // which is split into 0x02 and 0xDD. An odd width shares the entry of the even width below it.
    const std::uint16_t scale = Is525LineStandard(s.m_videoFormat)
                                    ? aHScaleNTSC[(s.m_pixels - 48u) / 2]
                                    : aHScalePAL[(s.m_pixels - 60u) / 2];
    s.regHScaleHi = static_cast<BYTE>(scale >> 8);
    s.regHScaleLo = static_cast<BYTE>(scale);
}

DWORD WriteAllScaleRegisters(DecoderScaling& s) {
    // The block goes out as one run beginning at kVdCrop, so the position of each byte decides
    // which register it reaches and the order must stay.
    BYTE run[8] = {0,
                   s.regCrop,
                   s.regVDelayLo,
                   s.regVActiveLo,
                   s.regHDelayLo,
                   s.regHActiveLo,
                   s.regHScaleHi,
                   s.regHScaleLo};
    if (const DWORD error = I2C_WriteBlock(kDecoder, kvx::kVdCrop, run, sizeof run)) {
        return error;
    }
    if (const DWORD error = Write(kvx::kVdVScaleHi, s.regVScaleHi)) {
        return error;
    }
    if (const DWORD error = Write(kvx::kVdVScaleLo, s.regVScaleLo)) {
        return error;
    }
    BYTE vtc = 0;
    if (const DWORD error = Read(kvx::kVdTimingControl, &vtc)) {
        return error;
    }
    // The timing register also carries the start-up bit of HwVD_SetVTC, so only the filter bits
    // are replaced.
    s.regVTC =
        static_cast<BYTE>((vtc & ~kvx::kVdVFilterMask) | (s.m_VFilter & kvx::kVdVFilterMask));
    return Write(kvx::kVdTimingControl, s.regVTC);
}

DWORD SetHFilter(const DecoderScaling& s) {
    BYTE filter = 0;
    if (s.m_videoFormat == kStdSecam) {
        // SECAM uses the 922-pixel figures, so widths below 131 take filter 3 and wider ones 2.
        // The other standards write 0, which clears what an earlier SECAM set-up left.
        filter = s.m_pixels < s.m_ptrVideoIn->pixels / 7u ? 3 : 2;
    }
    return Modify(kvx::kVdScalingLoop, kvx::kVdHFilterMask,
                  static_cast<BYTE>(filter << kvx::kVdHFilterShift));
}

} // namespace

// ---- the decoder's operations -------------------------------------------------------------------

bool Is525LineStandard(DWORD standard) {
    // Everything else counts as 625 lines, including kStdAuto, so HwVD_SetScale settles the
    // automatic standard before any step asks.
    return standard == kStdNtsc || standard == kStdPalM || standard == kStdNtscJapan;
}

// The output is switched on last, after the input, hue and timing have been written; a failure on
// the way leaves that step out.
DWORD HwVD_Init() {
    if (const DWORD error = HwVD_SetVideoSource(kInputComposite)) {
        return error;
    }
    if (const DWORD error = HwVD_SetHue(0)) {
        return error;
    }
    if (const DWORD error = HwVD_SetVTC()) {
        return error;
    }
    return HwVD_EnableOutput(1);
}

DWORD HwVD_GetPartID(BYTE* id) {
    return Read(kvx::kVdIdentification, id);
}

// The input format register also holds the multiplexer bits of HwVD_SetVideoSource, so it is read
// first and only the format and crystal fields change. An unknown standard returns kVdUnsupported
// before anything is written.
DWORD HwVD_SetTVFormat(DWORD standard) {
    BYTE format = 0;
    if (const DWORD error = Read(kvx::kVdInputFormat, &format)) {
        return error;
    }
    const auto* setting =
        std::find_if(std::begin(kStandards), std::end(kStandards),
                     [&](const StandardSetting& k) { return k.standard == standard; });
    if (setting == std::end(kStandards)) {
        return kVdUnsupported;
    }
    format = static_cast<BYTE>((format & ~(kvx::kVdFormatMask | kvx::kVdCrystalMask)) |
                               setting->crystal << kvx::kVdCrystalShift | setting->format);
    if (const DWORD error = Write(kvx::kVdInputFormat, format)) {
        return error;
    }
    // The automatic standard has no scale or burst values of its own, so those registers and the
    // comb keep their contents.
    if (standard == kStdAuto) {
        return ERROR_SUCCESS;
    }
    const BYTE writes[][2] = {{kvx::kVdHScaleHi, setting->hScaleHi},
                              {kvx::kVdHScaleLo, setting->hScaleLo},
                              {kvx::kVdBurstDelayA, setting->burstA},
                              {kvx::kVdBurstDelayB, setting->burstB}};
    for (const auto& w : writes) {
        if (const DWORD error = Write(w[0], w[1])) {
            return error;
        }
    }
    return setting->comb == Comb::Unchanged ? ERROR_SUCCESS
                                            : SetChromaComb(setting->comb == Comb::On ? 1 : 0);
}

// The answer is the chip's own format number, 0 to 7, and not a kStd value; AnVidStdLookUP
// translates it. After a failed read `*format` is untouched.
DWORD HwVD_GetTVFormat(DWORD* format) {
    BYTE value = 0;
    const DWORD error = Read(kvx::kVdInputFormat, &value);
    if (error == ERROR_SUCCESS) {
        *format = value & kvx::kVdFormatMask;
    }
    return error;
}

DWORD HorizontalLocked(DWORD* locked) {
    HANDLE wait = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wait == nullptr) {
        return 1;
    }
    // Nothing signals this event, so the wait is a plain pause of 150 ms before the status is
    // read. Each HwVD_SetScale that gets this far blocks its caller for at least that long.
    WaitForSingleObject(wait, kHorizontalLockWaitMs);
    CloseHandle(wait);
    BYTE status = 0;
    const DWORD error = Read(kvx::kVdStatus, &status);
    if (error == ERROR_SUCCESS) {
        *locked = (status & kvx::kVdStatusHLock) != 0 ? 1 : 0;
    }
    return error;
}

DWORD HwVD_NumberOfLines(DWORD* lines) {
    BYTE status = 0;
    const DWORD error = Read(kvx::kVdStatus, &status);
    // No signal also gives 0 lines, so only the return value tells a failed read from a missing
    // picture.
    if (error != ERROR_SUCCESS) {
        *lines = 0;
        return error;
    }
    *lines = (status & kvx::kVdStatusPresent) == 0    ? 0
             : (status & kvx::kVdStatus625Lines) != 0 ? 625
                                                      : 525;
    return ERROR_SUCCESS;
}

// All three registers are read and the input is looked up before the first write, so a failed read
// or an unknown input leaves the chip as it was. A failed write can leave part of the new setting
// in place.
DWORD HwVD_SetVideoSource(BYTE input) {
    BYTE format = 0, control = 0, converter = 0;
    if (const DWORD error = Read(kvx::kVdInputFormat, &format)) {
        return error;
    }
    if (const DWORD error = Read(kvx::kVdControl, &control)) {
        return error;
    }
    if (const DWORD error = Read(kvx::kVdConverter, &converter)) {
        return error;
    }
    const auto* setting = std::find_if(std::begin(kInputs), std::end(kInputs),
                                       [&](const InputSetting& k) { return k.input == input; });
    if (setting == std::end(kInputs)) {
        return kVdUnsupported;
    }
    format = static_cast<BYTE>((format & ~kvx::kVdMuxMask) | setting->mux << kvx::kVdMuxShift);
    control = static_cast<BYTE>((control & ~kvx::kVdControlLumaChroma) |
                                (setting->lumaChroma ? kvx::kVdControlLumaChroma : 0));
    converter = static_cast<BYTE>((converter & ~kvx::kVdChromaSleep) |
                                  (setting->chromaAsleep ? kvx::kVdChromaSleep : 0));
    const BYTE writes[][2] = {
        {kvx::kVdControl, control}, {kvx::kVdConverter, converter}, {kvx::kVdInputFormat, format}};
    for (const auto& w : writes) {
        if (const DWORD error = Write(w[0], w[1])) {
            return error;
        }
    }
    // Recorded only after all three writes succeeded; otherwise HwVD_GetVideoSource still names
    // the previous input.
    VideoSrc = input;
    return ERROR_SUCCESS;
}

DWORD HwVD_GetVideoSource(BYTE* input) {
    *input = VideoSrc;
    return ERROR_SUCCESS;
}

// Only the value 1 switches the comb on; any other number switches it off. SetOutputTo16bit and
// HwVD_EnableOutput test in the same way, while the sync polarities take any non-zero value as
// set.
DWORD SetChromaComb(DWORD on) {
    return ModifyFlag(kvx::kVdVScaleHi, kvx::kVdChromaComb, on == 1);
}

DWORD HwVD_SetSyncPolarity(DWORD first, DWORD second) {
    const BYTE bits = static_cast<BYTE>((first != 0 ? kvx::kVdPolarityFirst : 0) |
                                        (second != 0 ? kvx::kVdPolaritySecond : 0));
    return Modify(kvx::kVdOutputPolarity, kvx::kVdPolarityFirst | kvx::kVdPolaritySecond, bits);
}

DWORD SetOutputTo16bit(DWORD on) {
    return ModifyFlag(kvx::kVdOutputFormat, kvx::kVdOutput16Bit, on == 1);
}

// The return value carries either the bit, as 0 or 1, or the error code of a failed read.
DWORD IsOutput16bit() {
    BYTE value = 0;
    if (const DWORD error = Read(kvx::kVdOutputFormat, &value)) {
        return error;
    }
    return (value & kvx::kVdOutput16Bit) != 0 ? 1 : 0;
}

DWORD HwVD_EnableOutput(DWORD on) {
    return ModifyFlag(kvx::kVdOutputPolarity, kvx::kVdOutputEnable, on == 1);
}

DWORD HwVD_SetVTC() {
    return ModifyFlag(kvx::kVdTimingControl, kvx::kVdTimingStartup, true);
}

DWORD HwVD_Reset() {
    return Write(kvx::kVdSoftwareReset, 0);
}

// The low byte is stored as a signed number: -1 is written as 0xFF, and HwVD_GetBrightness extends
// the sign to give -1 again.
DWORD HwVD_SetBrightness(LONG value) {
    return Write(kvx::kVdBrightness, static_cast<BYTE>(value));
}

DWORD HwVD_GetBrightness(LONG* value) {
    BYTE reg = 0;
    const DWORD error = Read(kvx::kVdBrightness, &reg);
    if (error == ERROR_SUCCESS) {
        *value = static_cast<std::int8_t>(reg);
    }
    return error;
}

// Contrast has nine bits, the top one in the control register. 300 sets that bit and writes 44,
// and HwVD_GetContrast adds 256 + 44 again. The flag goes first, so between the two writes the
// chip briefly combines the new top bit with the old low byte.
DWORD HwVD_SetContrast(LONG value) {
    const bool high = static_cast<std::uint16_t>(value) > 255;
    if (const DWORD error = ModifyFlag(kvx::kVdControl, kvx::kVdControlContrast8, high)) {
        return error;
    }
    return Write(kvx::kVdContrastLo, static_cast<BYTE>(value));
}

DWORD HwVD_GetContrast(LONG* value) {
    BYTE control = 0, low = 0;
    if (const DWORD error = Read(kvx::kVdControl, &control)) {
        return error;
    }
    if (const DWORD error = Read(kvx::kVdContrastLo, &low)) {
        return error;
    }
    *value = ((control & kvx::kVdControlContrast8) != 0 ? 256 : 0) + low;
    return ERROR_SUCCESS;
}

DWORD HwVD_SetHue(LONG value) {
    return Write(kvx::kVdHue, static_cast<BYTE>(value));
}

// The byte is returned unsigned, so a hue set as -1 reads back as 255.
DWORD HwVD_GetHue(LONG* value) {
    BYTE reg = 0;
    const DWORD error = Read(kvx::kVdHue, &reg);
    if (error == ERROR_SUCCESS) {
        *value = reg;
    }
    return error;
}

// U is twice the value's low byte (0 to 510); V is U x 100 / 141, truncated, as the decoder's
// nominal ratio of the two saturations.
DWORD HwVD_SetSaturation(LONG value) {
    BYTE control = 0;
    if (const DWORD error = Read(kvx::kVdControl, &control)) {
        return error;
    }
    const std::uint32_t u = static_cast<std::uint32_t>(static_cast<BYTE>(value)) * 2;
    const auto v = static_cast<std::uint32_t>(u * 100.0 / 141.0);
    // Both ninth bits are cleared first, or a lower saturation would keep the old ones. For value
    // 200, U is 400 and V is 283: both flags are set, with low bytes 144 and 27.
    control = static_cast<BYTE>(control & ~(kvx::kVdControlSatU8 | kvx::kVdControlSatV8));
    control |= (u > 255 ? kvx::kVdControlSatU8 : 0) | (v > 255 ? kvx::kVdControlSatV8 : 0);
    const BYTE writes[][2] = {{kvx::kVdControl, control},
                              {kvx::kVdSatULo, static_cast<BYTE>(u)},
                              {kvx::kVdSatVLo, static_cast<BYTE>(v)}};
    for (const auto& w : writes) {
        if (const DWORD error = Write(w[0], w[1])) {
            return error;
        }
    }
    return ERROR_SUCCESS;
}

// Worked back from U alone, as V is derived from it: (256 + 144) / 2 gives 200 again.
DWORD HwVD_GetSaturation(LONG* value) {
    BYTE control = 0, low = 0;
    if (const DWORD error = Read(kvx::kVdControl, &control)) {
        return error;
    }
    if (const DWORD error = Read(kvx::kVdSatULo, &low)) {
        return error;
    }
    *value = (((control & kvx::kVdControlSatU8) != 0 ? 256 : 0) + low) / 2;
    return ERROR_SUCCESS;
}

DWORD HwVD_SetScale(DWORD width, DWORD height) {
    const std::uint32_t linesPerField = (height & 0xFFFF) / 2;
    DWORD format = 0, locked = 0, lines = 0;
    if (HwVD_GetTVFormat(&format) != ERROR_SUCCESS || HorizontalLocked(&locked) != ERROR_SUCCESS) {
        return ERROR_SUCCESS; // the decoder cannot be read: everything stays as it was
    }
    // The line count matters only when the chip is set to the automatic standard. Then 525 selects
    // NTSC, and 625 or 0 selects PAL.
    HwVD_NumberOfLines(&lines); // a failure leaves 0
    DecoderScaling& s = gDecoderScaling;
    s.m_videoFormat = AnVidStdLookUP[format & kvx::kVdFormatMask].standard;
    if (s.m_videoFormat == kStdAuto) {
        s.m_videoFormat = lines == 525 ? kStdNtsc : kStdPal;
    }
    s.m_ptrVideoIn = Is525LineStandard(s.m_videoFormat) ? &NTSCVideoInfo : &PALVideoInfo;
    // The order of the steps counts: the active width comes first because the filter and delay
    // steps read it, the line count precedes the filter choice, and SetHDelay sets m_pixels for
    // SetHScale.
    SetHActive(s, width);
    SetVActive(s);
    SetVScale(s, linesPerField);
    SetVFilter(s);
    SetVDelay(s);
    SetHDelay(s);
    SetHScale(s);
    // The outcome of the writes is not passed on.
    WriteAllScaleRegisters(s);
    SetHFilter(s);
    return ERROR_SUCCESS;
}

// ---- the camera-control chips
// ---------------------------------------------------------------------

DWORD HwCC_SetRedBalance(LONG value) {
    return I2C_Write(kvx::kI2cCameraBalance, kvx::kCameraRedBalance, static_cast<BYTE>(value));
}

DWORD HwCC_SetBlueBalance(LONG value) {
    return I2C_Write(kvx::kI2cCameraBalance, kvx::kCameraBlueBalance, static_cast<BYTE>(value));
}

// The chip's bit means manual gain, so switching automatic gain on clears it. The masked write
// keeps the rest of the register.
DWORD HwCC_SetAutoGain(DWORD on) {
    return Modify(kvx::kI2cCameraGain, kvx::kCameraGainControl, kvx::kCameraManualGain,
                  on != 0 ? 0 : kvx::kCameraManualGain);
}

} // namespace kvxcap32

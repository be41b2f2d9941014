// The board's TV tuner; see tv_tuner.h.
#include "tv_tuner.h"

#include "kvx/videochips.h"

namespace board {

namespace {

// The frequency window reported while locked: 2, the carrier centred.
constexpr std::uint8_t kWindowCentred = 0x02;
constexpr std::uint8_t kControlFixed = 0x80;
constexpr std::uint8_t kControlPumpOff = 0x01;

struct BandRange {
    std::uint8_t code;
    std::uint32_t lowKhz, highKhz; // vision carriers the band covers
};
// Neighbouring bands overlap, so the band byte picks the row, not the carrier: 130 MHz can lock in
// low or mid.
constexpr BandRange kBands[] = {
    {kvx::kTunerBandLow, 45'000, 160'000},
    {kvx::kTunerBandMid, 120'000, 460'000},
    {kvx::kTunerBandHigh, 440'000, 870'000},
};

// The oscillator's offset above the vision carrier and its step, in kHz (31.25 = 125 / 4).
constexpr std::uint32_t kIntermediateKhz = 45'750;

} // namespace

void TvTuner::Start(bool read) {
    reading_ = read;
    count_ = 0;
    overrun_ = false;
}

bool TvTuner::Write(std::uint8_t byte) {
    // A byte written during a read transfer is refused in the same way as a fifth byte.
    if (reading_ || count_ == sizeof received_) {
        overrun_ = true;
        return false;
    }
    received_[count_++] = byte;
    return true;
}

std::uint8_t TvTuner::Read() {
    // The status is taken before the power-on flag drops, so the first read still shows it. A
    // forced status also uses up that flag.
    const std::uint8_t status = status_.value_or(Status());
    powerOn_ = false;
    return status;
}

void TvTuner::Stop() {
    if (!reading_ && !overrun_ && count_ == sizeof received_) {
        divider_ = static_cast<std::uint16_t>(received_[0] << 8 | received_[1]);
        control_ = received_[2];
        band_ = received_[3];
        programmed_ = true;
        ++programmings_;
    }
    // With the count back at 0, a second STOP without new bytes cannot program the tuner again.
    count_ = 0;
}

std::uint32_t TvTuner::VisionCarrierKhz() const {
    // Multiplying first keeps the quarter steps, and the largest divider still fits 32 bits.
    // Divider 3232 gives 101,000 kHz, a carrier of 55,250 kHz.
    const std::uint32_t oscillatorKhz = std::uint32_t{divider_} * 125 / 4;
    // The comparison keeps the unsigned subtraction from wrapping for small dividers; the
    // resulting 0 lies below every band, so Locked fails.
    return programmed_ && oscillatorKhz > kIntermediateKhz ? oscillatorKhz - kIntermediateKhz : 0;
}

bool TvTuner::Locked() const {
    if (!programmed_ || (control_ & kControlFixed) == 0 || (control_ & kControlPumpOff) != 0) {
        return false;
    }
    const std::uint32_t carrier = VisionCarrierKhz();
    for (const BandRange& band : kBands) {
        if (band.code == band_) {
            // Both band edges count as inside. The matching row settles the answer, and a band
            // byte that matches no row never locks.
            return carrier >= band.lowKhz && carrier <= band.highKhz;
        }
    }
    return false;
}

std::uint8_t TvTuner::Status() const {
    std::uint8_t status = powerOn_ ? kvx::kTunerStatusPowerOn : 0;
    if (Locked()) {
        status |= kvx::kTunerStatusLock | kWindowCentred;
    }
    return status;
}

} // namespace board

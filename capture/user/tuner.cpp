// The TV tuner's driver (tuner.h).
#include "tuner.h"

#include "decoder.h"
#include "i2cclient.h"
#include "kvx/videochips.h"

namespace kvxcap32 {

// Turns a channel number into the tuner's programming bytes. The carrier functions and Entry build
// both plans at compile time. TVT_SetChannel picks a plan by VideoSrc, writes the channel's row
// over I2C, waits, then reads the lock. This variable changes once the write succeeds, locked or
// not, and TVT_GetChannel reports it without asking the tuner.
DWORD glCurrentChannel = 2;

namespace {

// Vision carriers in quarter MHz, so that every carrier of the plans (x.25 MHz) is whole.
constexpr DWORD BroadcastCarrierQuarterMhz(DWORD n) {
    if (n <= 4) {
        return 221 + 24 * (n - 2); // 55.25 + 6 (n - 2)
    }
    // The 6 MHz steps break here: channel 4 is at 67.25 MHz and channel 5 at 77.25.
    if (n <= 6) {
        return n == 5 ? 309 : 333; // 77.25, 83.25
    }
    if (n <= 13) {
        return 701 + 24 * (n - 7); // 175.25 + 6 (n - 7)
    }
    return 1885 + 24 * (n - 14); // 471.25 + 6 (n - 14)
}

// Carriers do not rise with the channel number: 94 is at 643.25 MHz, 95 to 99 run from 91.25 to
// 115.25, and 100 resumes at 649.25. Entry therefore picks the band by carrier.
constexpr DWORD CableCarrierQuarterMhz(DWORD n) {
    if (n <= 13) {
        return BroadcastCarrierQuarterMhz(n);
    }
    if (n <= 22) {
        return 485 + 24 * (n - 14); // 121.25 + 6 (n - 14)
    }
    if (n <= 94) {
        return 869 + 24 * (n - 23); // 217.25 + 6 (n - 23)
    }
    if (n <= 99) {
        return 365 + 24 * (n - 95); // 91.25 + 6 (n - 95)
    }
    return 2597 + 24 * (n - 100); // 649.25 + 6 (n - 100)
}

// N = 32 x (carrier + 45.75 MHz) = 8 x (quarter MHz + 183); the band by the carrier: low up to
// 115.25 MHz, mid from 121.25 to 451.25 MHz, high from 457.25 MHz.
constexpr TunerChannel Entry(DWORD channel, DWORD quarterMhz) {
    const DWORD band = quarterMhz <= 461    ? kvx::kTunerBandLow
                       : quarterMhz <= 1805 ? kvx::kTunerBandMid
                                            : kvx::kTunerBandHigh;
    return {channel, 8 * (quarterMhz + 183), kvx::kTunerControl, band};
}

template <std::size_t N, typename Carrier>
constexpr std::array<TunerChannel, N> Plan(Carrier carrier) {
    std::array<TunerChannel, N> plan{};
    for (std::size_t k = 0; k < N; ++k) {
        const DWORD channel = static_cast<DWORD>(k) + 2;
        plan[k] = Entry(channel, carrier(channel));
    }
    return plan;
}

constexpr bool Same(const TunerChannel& a, const TunerChannel& b) {
    return a.channel == b.channel && a.divider == b.divider && a.control == b.control &&
           a.band == b.band;
}

} // namespace

constexpr std::array<TunerChannel, kBroadcastChannels> gaBroadcastData =
    Plan<kBroadcastChannels>(BroadcastCarrierQuarterMhz);
constexpr std::array<TunerChannel, kCableChannels> gaCableData =
    Plan<kCableChannels>(CableCarrierQuarterMhz);

// The plans' telling rows.
static_assert(Same(gaBroadcastData[0], {2, 3232, 0xCA, 0xA0}));
static_assert(Same(gaBroadcastData[5], {7, 7072, 0xCA, 0x90}));
static_assert(Same(gaBroadcastData[12], {14, 16544, 0xCA, 0x30}));
static_assert(Same(gaBroadcastData[67], {69, 27104, 0xCA, 0x30}));
static_assert(Same(gaCableData[12], {14, 5344, 0xCA, 0x90}));
static_assert(Same(gaCableData[60], {62, 15904, 0xCA, 0x90}));
// Cable 62 (451.25 MHz) and 63 (457.25 MHz) straddle the step from the mid to the high band.
static_assert(Same(gaCableData[61], {63, 16096, 0xCA, 0x30}));
static_assert(Same(gaCableData[93], {95, 4384, 0xCA, 0xA0}));
static_assert(Same(gaCableData[123], {125, 27040, 0xCA, 0x30}));

DWORD TVT_ChannelMinMax(DWORD* minimum, DWORD* maximum) {
    *minimum = 2;
    *maximum = VideoSrc == kInputTunerCable ? 125 : 69;
    return ERROR_SUCCESS;
}

DWORD TVT_SetChannel(DWORD channel) {
    DWORD minimum = 0, maximum = 0;
    TVT_ChannelMinMax(&minimum, &maximum);
    // Must precede the lookup: it keeps channel - 2 inside the chosen table, so cable 125 gives
    // index 123, the last row.
    if (channel < minimum || channel > maximum) {
        return kTunerOutOfRange;
    }
    const TunerChannel& entry =
        VideoSrc == kInputTunerCable ? gaCableData[channel - 2] : gaBroadcastData[channel - 2];
    // The divider's high byte is passed as a separate argument and the first element stays zero.
    // Channel 2's divider 3232 (0x0CA0) splits into 0x0C there and 0xA0 in the second element.
    BYTE program[4] = {0, static_cast<BYTE>(entry.divider), static_cast<BYTE>(entry.control),
                       static_cast<BYTE>(entry.band)};
    if (const DWORD error = I2C_WriteBlockContiguous(
            kvx::kI2cTvTuner, static_cast<BYTE>(entry.divider >> 8), program, sizeof program)) {
        return error;
    }
    Sleep(kTunerSettleMilliseconds);
    glCurrentChannel = channel;
    BYTE status = 0;
    // Reported as no lock, since the channel is already programmed and recorded; an I2C error code
    // from this function means the write failed.
    if (I2C_ReadStatus(kvx::kI2cTvTuner, &status) != ERROR_SUCCESS) {
        return kTunerNoLock;
    }
    // The lock bit does not suffice: one of the two lowest status bits must be set as well.
    const bool locked = (status & kvx::kTunerStatusLock) != 0 && (status & 0x03) != 0;
    return locked ? ERROR_SUCCESS : kTunerNoLock;
}

DWORD TVT_GetChannel(DWORD* channel) {
    *channel = glCurrentChannel;
    return ERROR_SUCCESS;
}

} // namespace kvxcap32

// kvxcap32's driver of the board's TV tuner (I2C 0xC2): tunes a channel of the North American
// broadcast or cable plan by writing the tuner's four programming bytes from a fixed table, waits
// for it to settle and reads its lock status. The plan follows the decoder's input: input 4
// (tuner, cable channels) uses the cable plan, every other input the broadcast plan.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32/win32.h"

namespace kvxcap32 {

// {channel, divider N, control byte, band byte}; entry k is channel k + 2.
struct TunerChannel {
    DWORD channel;
    DWORD divider; // 16 bits used: 32 x (vision carrier in MHz + 45.75)
    DWORD control;
    DWORD band;
};
inline constexpr std::size_t kBroadcastChannels = 68; // 2 to 69
inline constexpr std::size_t kCableChannels = 124;    // 2 to 125
extern const std::array<TunerChannel, kBroadcastChannels> gaBroadcastData;
extern const std::array<TunerChannel, kCableChannels> gaCableData;

// The last channel tuned (initially 2).
extern DWORD glCurrentChannel;

inline constexpr DWORD kTunerOutOfRange = 0xFFFFFFFE; // -2
inline constexpr DWORD kTunerNoLock = 0xFFFFFFFD;     // -3
// How long the tuner is given to settle before its lock is read.
inline constexpr DWORD kTunerSettleMilliseconds = 750;

// Minimum 2; maximum 125 on the cable input, else 69. Answers 0.
DWORD TVT_ChannelMinMax(DWORD* minimum, DWORD* maximum);
// 0 when the tuner locked, kTunerOutOfRange (nothing sent), kTunerNoLock (the tuner stays
// programmed and the channel becomes the current one), or the I2C client's error of the
// programming write (the current channel stays).
DWORD TVT_SetChannel(DWORD channel);
DWORD TVT_GetChannel(DWORD* channel);

} // namespace kvxcap32

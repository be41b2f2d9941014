// The demo's capture part: a standard user's process captures video through the capture driver's
// user half (kvxcap32) while kvxdisp draws on another thread. Over kvxi2c it starts the video
// decoder, chooses its input, scales it to the capture size and, when asked, tunes the tuner to a
// channel. It opens the device the "kvxcap" service's DeviceName names, takes two packet buffers
// from the board's miniport and two capture surfaces in video memory from the display driver's
// heap (as DirectDraw would give them), sets a YUY2 format and programs the video port through
// kvxcap32's wrappers, and streams through kvxcap32's streaming worker: buffers are added, the
// worker keeps two in flight at kvxcap, and every frame comes back through the driver callback,
// which hands the buffer straight back until enough frames have come. One more frame is copied
// by the processor (VC_Frame). Frames are written as PNG files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/board.h"

namespace demo {

// Two capture surfaces of `bytes` each in video memory (CPU addresses).
struct CaptureSurfaces {
    std::uint8_t* first = nullptr;
    std::uint8_t* second = nullptr;
    std::uint32_t bytes = 0;
};

// The port takes 720 columns (the decoder's whole line) of 240 lines and scales them to frames of
// 320 x 240; the surfaces hold the port's width at its pitch.
inline constexpr std::uint32_t kCapturePortWidth = 720;
inline constexpr std::uint32_t kCaptureWidth = 320;
inline constexpr std::uint32_t kCaptureHeight = 240;
inline constexpr std::uint32_t kCaptureSurfaceBytes = 2 * kCapturePortWidth * kCaptureHeight;

// The decoder's input (kvxcap32's input numbers: 0 composite, 1 luma/chroma, 2 second composite, 4
// tuner on the cable plan, 5 tuner on the broadcast plan) and a channel to tune first, or -1.
struct CaptureOptions {
    int input = 0;
    int channel = -1;
};

// Captures through the device "\\.\<deviceName>"; writes "<pngPrefix>_frame<k>.png" for the first
// and last streamed frames and "<pngPrefix>_processor.png". False when a step failed.
bool RunCapture(board::Board& board, const std::string& deviceName, const CaptureSurfaces& surfaces,
                const std::string& pngPrefix, const std::function<bool()>& draw,
                const CaptureOptions& options);

} // namespace demo

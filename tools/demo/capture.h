// The demo's capture part: a standard user's process captures video through kvxcap as the capture
// driver's user half will, while kvxdisp draws on another thread. It opens "\\.\VidCap<n>" for
// overlapped I/O, takes two packet buffers from the board's miniport and two capture surfaces in
// video memory from the display driver's heap (as DirectDraw would give them), sets a YUY2
// format, programs the video port, queues buffers and streams; the frames arrive by bus master as
// the board's fields end. One more frame is copied by the processor (IOCTL_VC_FRAME). Frames are
// written as PNG files.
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

// Captures through the device "\\.\<deviceName>"; writes "<pngPrefix>_frame<k>.png" for the first
// and last streamed frames and "<pngPrefix>_processor.png". False when a step failed.
bool RunCapture(board::Board& board, const std::string& deviceName, const CaptureSurfaces& surfaces,
                const std::string& pngPrefix, const std::function<bool()>& draw);

} // namespace demo

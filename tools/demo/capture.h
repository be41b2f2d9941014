// The demo's capture part: a capture application's process drives the capture driver kvxcap32
// through the platform's driver manager, as a Video for Windows host does, while kvxdisp draws on
// another thread. It opens the three channels (the first open writes the desktop's values, opens
// the capture and I2C devices, loads the user's settings, starts the decoder, makes the DirectDraw
// overlay with its two capture surfaces in video memory and takes the two packet buffers from the
// video miniport through the display driver's pass-through escapes), reads each channel's
// capabilities, chooses the input and tunes a channel through the Source dialog, sets a YUY2
// format, shows the colour-keyed overlay in a window on the desktop, and streams through the
// video-in channel: buffers are added, the driver's worker keeps two in flight at kvxcap, and
// every frame comes back through the stream callback, which hands the buffer straight back until
// enough frames have come. One more frame is taken by DVM_FRAME. Each channel's settings dialog is
// shown and written as a PNG image; the frames and the desktop with the overlay too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/board.h"

namespace demo {

// The capture size and the overlay's window on the desktop.
inline constexpr std::uint32_t kCaptureWidth = 320;
inline constexpr std::uint32_t kCaptureHeight = 240;

// The decoder's input (kvxcap32's input numbers: 0 composite, 1 luma/chroma, 2 second composite, 4
// tuner on the cable plan, 5 tuner on the broadcast plan) and a channel to tune first, or -1.
struct CaptureOptions {
    int input = 0;
    int channel = -1;
};

// Captures through the capture driver; writes "<pngPrefix>_frame<k>.png" for the first and last
// streamed frames, "<pngPrefix>_single.png", "<pngPrefix>_desktop.png" (the scan-out with the
// overlay shown) and "<pngPrefix>_dialog_{source,monitor,format}.png". False when a step failed.
bool RunCapture(board::Board& board, const std::string& pngPrefix,
                const std::function<bool()>& draw, const CaptureOptions& options);

} // namespace demo

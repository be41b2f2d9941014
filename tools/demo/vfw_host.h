// The demo's Video for Windows part: a capture application's process drives kvxcap32 through the
// platform's driver manager, as a capture host does. It opens the three channels (the first open
// writes the desktop's values, opens the capture and I2C devices, loads the user's settings,
// starts the decoder and takes the two packet buffers from the video miniport through the display
// driver's pass-through escapes), reads each channel's capabilities and rectangles, sets a YUY2
// format, places the overlay and asks for it, runs the video-in stream's messages, shows each
// channel's settings dialog (Source, Monitor, Format), writing each as a PNG image, and closes the
// channels again in the order a host does.
#pragma once

#include <string>

#include "board/board.h"

namespace demo {

// Writes "<pngPrefix>_dialog_{source,monitor,format}.png". False when a message the board must
// answer failed; the overlay, which needs DirectDraw, is reported as it answers.
bool RunCaptureHost(board::Board& board, const std::string& pngPrefix);

} // namespace demo

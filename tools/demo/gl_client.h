// The demo's OpenGL client: a simulated process that reaches the display driver's 3D layer only
// through kvxapi's exports (and Win32 for its window, device context, pixel format and event),
// the way the OpenGL driver does. It connects, opens its event "IcdEvent%d", creates a context,
// binds it to its window, and fills DMA buffers with the register-state block and fill packets
// that paint colour bands into its window on the screen; the display driver queues them on the
// 3D ring and the board runs them.
#pragma once

#include "board/board.h"
#include "platform/wm/harness.h"

namespace demo {

// Runs the client in a window at the right of the screen. False when a call failed, the board
// found an error in the stream, or the bands are not on the screen afterwards. A mode without
// pixel formats (only the 16-bit modes have them) runs nothing and answers true.
bool RunOpenGLClient(board::Board& board, plat::wm::DisplayDevice& device);

} // namespace demo

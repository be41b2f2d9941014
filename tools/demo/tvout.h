// The demo's TV-output part (--tvout): a user process loads the TV-output server (which installs
// and starts "kvxi2c"), registers it, creates the TV-output object by class through COM, checks
// availability and switches the TV output on at the desktop mode; then it prints the encoder's
// registers as the board received them, the CRTC registers of the TV timing, the TV state and
// the settings, switches the output off again and removes what it installed. The display it
// reaches is the harness's primary display, through the platform's device contexts.
#pragma once

#include "board/board.h"

namespace demo {

// False when a step failed or something was left behind.
bool RunTvOut(board::Board& board);

// Stops and deletes the "kvxi2c" service the TV-output server installed; false when it was not
// there to stop and delete.
bool RemoveBusDriverService();

} // namespace demo

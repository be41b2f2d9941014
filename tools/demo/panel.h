// The demo's control-panel part (--panel): the shell's Display properties with kvxpanel's pages,
// opened in a user process as the shell does (the module loads only after the display driver's
// presence handshake), each page and dialog written as a PNG image as the screen would show it:
// the Settings page with the Select Tabs dialog over it, the Color page before and after its gamma
// slider moves (with the board's desktop before and after, as the ramp reaches the display
// driver), the Information page with its report saved to `prefix`_panel_report.txt, and the TV
// Out page before and after the user switches the TV output on and moves the picture, with its
// Save Scheme dialog. The TV output is live: the page drives the TV-output server on the board.
// Cancel at the end puts the live gamma ramp back and switches the TV output off.
#pragma once

#include <string>

#include "board/board.h"
#include "platform/base/ntdef.h"

namespace demo {

// Writes a top-level window as the screen shows it (frame and caption included) as a PNG image;
// false when the file cannot be written.
bool WriteWindow(HWND window, const std::string& path);

// Writes `prefix`_panel_*.png and the report; false when a step failed or something was left
// behind.
bool RunPanel(board::Board& board, const std::string& prefix);

} // namespace demo

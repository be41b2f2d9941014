// The demo's test desktop: a background, desktop icons, three overlapping windows, two sticky
// notes, a banner and a taskbar, drawn through the display driver as GDI would draw them.
#pragma once

#include "tools/demo/canvas.h"

namespace demo {

// Draws the desktop on the canvas's screen. Every pixel comes from a BitBlt, CopyBits or Paint
// call through the window-manager harness; nothing is written into the screen directly.
void DrawDesktop(Canvas& canvas);

} // namespace demo

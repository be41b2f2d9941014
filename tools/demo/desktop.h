// The demo's test desktop: a background, desktop icons, three overlapping windows, two sticky
// notes, a banner and a taskbar, drawn through the display driver as GDI would draw them.
#pragma once

#include <vector>

#include "platform/wm/harness.h"
#include "tools/demo/canvas.h"

namespace demo {

// Draws the desktop on the canvas's screen. Every pixel comes from a BitBlt, CopyBits or Paint
// call through the window-manager harness; nothing is written into the screen directly.
void DrawDesktop(Canvas& canvas);

// The desktop as drawn, taken from the screen through the driver (DrvCopyBits) and kept as the
// desktop's picture: while it lives it is the window manager's desktop painter, which copies it
// back where a window stops covering the screen, as the platform's desktop paints its wallpaper.
// In another mode than the one it was taken in, it paints nothing.
class DesktopPicture {
public:
    explicit DesktopPicture(plat::wm::DisplayDevice& device);
    ~DesktopPicture(); // the window manager has no painter any more
    DesktopPicture(const DesktopPicture&) = delete;
    DesktopPicture& operator=(const DesktopPicture&) = delete;

    bool Valid() const { return taken_; }

private:
    void Paint(const std::vector<RECTL>& uncovered);

    plat::wm::DisplayDevice& device_;
    Bitmap picture_;
    bool taken_ = false;
};

} // namespace demo

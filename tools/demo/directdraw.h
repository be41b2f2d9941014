// The demo's DirectDraw page: a program's process uses DirectDraw through the stand-in. It makes
// the primary surface a flipping chain with one back buffer, copies the desktop into the back
// buffer, cuts a window of the destination key colour into it and flips it onto the screen; then
// it creates a YUY2 overlay with a back buffer, paints colour bars into both buffers, flips the
// overlay once and shows it stretched over the keyed window. The scan-out composes the overlay
// wherever the screen shows the key.
#pragma once

#include "board/board.h"
#include "platform/ddraw/ddraw.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace demo {

// Keeps the surfaces (and so the flipped screen and the overlay) until it ends.
class DirectDrawSession {
public:
    DirectDrawSession() = default;
    ~DirectDrawSession();
    DirectDrawSession(const DirectDrawSession&) = delete;
    DirectDrawSession& operator=(const DirectDrawSession&) = delete;

    // False when a call failed or the board found an error in the command stream.
    bool Run(board::Board& board, plat::wm::DisplayDevice& device);

private:
    void Release();

    plat::ProcessId process_ = 0;
    IDirectDraw* dd_ = nullptr;
    IDirectDrawSurface* primary_ = nullptr;
    IDirectDrawSurface* overlay_ = nullptr;
};

} // namespace demo

// The demo's OpenGL client: a simulated process that reaches the display driver's 3D layer only
// through kvxapi's exports (and Win32 for its window, device context, pixel format, event and
// SwapBuffers), the way the OpenGL driver does. It connects, opens its event "IcdEvent%d",
// creates a context and binds it to its window, which gives the window a back buffer and a depth
// buffer in video memory; it fills DMA buffers with the register-state block and fill packets
// that paint colour bands into the back buffer, and presents each frame with SwapBuffers: a copy
// to its window on the desktop, or for a window that fills the screen a flip of the display start
// through its three colour buffers.
#pragma once

#include "board/board.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace demo {

// The client's process, kept with its window until the session ends (a flipping window shows
// only while it exists).
class OpenGLSession {
public:
    OpenGLSession() = default;
    ~OpenGLSession();
    OpenGLSession(const OpenGLSession&) = delete;
    OpenGLSession& operator=(const OpenGLSession&) = delete;

    // Runs the client: one frame in a window at the right of the screen, or with `flip` three
    // frames in a window that fills the screen. False when a call failed, the board found an
    // error in the stream, or a frame is not on the screen afterwards. A mode without pixel
    // formats (only the 16-bit modes have them) runs nothing and answers true.
    bool Run(board::Board& board, plat::wm::DisplayDevice& device, bool flip);

private:
    plat::ProcessId process_ = 0;
};

} // namespace demo

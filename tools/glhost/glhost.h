// The host of an OpenGL program, for the tools, the tests and the benchmarks: a fresh system with
// the emulated board, the display driver enabled in a mode and DMA mode through the window
// manager's harness, and the OpenGL driver recorded in the registry as its installation records
// it. A program runs as a function in a simulated process of its own with a window of a given
// client size and pixel format (and, when asked, a context made current); the runtime loads the
// driver at the first context and the process's end unloads it. The window's pixels are read
// back from video memory as the display shows them. Shutdown disables the display and reports
// everything the drivers left behind.
//
//   glhost::Host host({640, 480, 16, 0});
//   host.Run({16, 16, 64, 48, 4, true}, [&](const glhost::ProgramWindow& w) {
//       glClear(GL_COLOR_BUFFER_BIT);
//       SwapBuffers(w.hdc);
//       pixels = host.ReadWindow(w);
//   });
//   std::string leaks = host.Shutdown();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/opengl/glruntime.h"
#include "platform/wm/harness.h"
#include "tools/glhost/resources.h"

namespace glhost {

// The display mode and the board's DMA mode (0 AGP memory, 1 bus-interface memory). The OpenGL
// pixel formats exist in the 16-bit modes only.
struct DisplayConfig {
    ULONG width = 640;
    ULONG height = 480;
    ULONG bitsPerPixel = 16;
    ULONG dmaMode = 0;
};

// What a program's window is: the client area's top-left corner on the screen and its size, the
// pixel format the host sets on its device context before the program runs (0: the program sets
// one itself), and whether the host creates a context and makes it current for the program
// (deleted again after it).
struct WindowRequest {
    LONG x = 16;
    LONG y = 16;
    LONG width = 64;
    LONG height = 64;
    LONG pixelFormat = 0;
    bool makeContext = false;
};

// What the program is handed.
struct ProgramWindow {
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    HGLRC context = nullptr; // nullptr unless the request asked for one
    RECTL client{};          // on the screen
};

// Writes the registry value that names the file of the display driver's OpenGL driver.
bool InstallOpenGLDriver(const char* file = "kvxicd.dll");

// The 0x00RRGGBB pixels of a screen rectangle, top row first, as the display shows them: the
// board's scan-out of the displayed frame in video memory. Parts outside the screen read 0.
std::vector<std::uint32_t> ReadScreen(const board::Board& board, const RECTL& rect);

class Host {
public:
    // Resets the system and boots; Booted() tells whether the display came up.
    explicit Host(const DisplayConfig& config = {});
    ~Host(); // shuts down when the owner did not
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool Booted() const { return booted_; }
    const DisplayConfig& Config() const { return config_; }
    board::Board& Board() { return *board_; }
    plat::wm::DisplayDriver& Driver() { return *driver_; }
    plat::wm::DisplayDevice& Device() { return *device_; }

    // Runs `program` on the calling thread in a new simulated process with the window, then ends
    // the process (which destroys its windows and unloads the OpenGL driver) and lets the board
    // finish. False, with the program not run, when the window, its pixel format or its context
    // could not be made; `failure` (when given) then says which.
    bool Run(const WindowRequest& request, const std::function<void(const ProgramWindow&)>& program,
             std::string* failure = nullptr);

    // The window's client area as the display shows it (see ReadScreen), after the board ran
    // everything queued.
    std::vector<std::uint32_t> ReadWindow(const ProgramWindow& window);

    // Disables the display device and tears the board down; what the drivers left behind since
    // the boot (see DescribeLeaks), empty when nothing.
    std::string Shutdown();

private:
    DisplayConfig config_;
    bool booted_ = false;
    bool shutDown_ = false;
    ResourceCounts baseline_{};
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
};

} // namespace glhost

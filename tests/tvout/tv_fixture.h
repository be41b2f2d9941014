// The TV-output server's test fixture: the kernel drivers' fixture with the board's desktop modes
// that the TV timing is made for, kvxdisp booted at a chosen desktop size, the I2C bus driver's
// service started (or left for the module to install), the module's image registered, and a
// client process (an administrator) that loads the module and calls it. The TV driver's display
// calls reach the booted display as the primary display, through the platform's device contexts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "platform/loader/libloader.h"
#include "tests/support/kernel_fixture.h"
#include "tvout/tvobject.h"

namespace kvxtest {

// The CRTC registers written through the ports, in order.
struct CrtcWrite {
    std::uint8_t index;
    std::uint8_t value;
    bool operator==(const CrtcWrite&) const = default;
};
std::vector<CrtcWrite> CrtcWrites(const std::vector<board::AccessRecord>& log);

// Releases a TV-output object (as its last holder).
struct ReleaseTv {
    void operator()(kvxtvout::CTVOut* tv) const { tv->Release(); }
};
using TvPtr = std::unique_ptr<kvxtvout::CTVOut, ReleaseTv>;

class TvOutTest : public KernelDriverTest {
protected:
    void SetUp() override;

    // Creates the board (the default modes and 720 x 480 and 720 x 576 at 16 bpp), boots kvxdisp
    // at width x height x 16 and, with `i2c`, starts kvxi2c.
    void Boot(std::uint32_t width = 640, std::uint32_t height = 480, bool i2c = true);

    // The client process; the first call creates it and loads the module into it.
    plat::ProcessId Client();
    HMODULE ModuleHandle() const { return module_; }
    // A TV-output object built directly in the client process (call inside its scope).
    TvPtr NewTv();

    board::TvEncoder& Encoder() { return Board().Encoder(); }
    // The mode sets the board was asked for since the last ClearLogs().
    std::size_t ModeSets();
    // What the encoder received since the last ClearLogs(), as (subaddress, value) pairs.
    std::vector<std::pair<int, int>> EncoderWrites();
    void ClearLogs();

private:
    plat::ProcessId client_ = 0;
    HMODULE module_ = nullptr;
};

} // namespace kvxtest

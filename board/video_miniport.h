// The board's video miniport: the mode table and the control requests that the display driver
// (and the board's other drivers) send through the platform's miniport routing. Each request goes
// through one descriptor table {code, handler, input size, output size, name}: the dispatcher
// checks the sizes, copies the input record in, calls the handler and logs the result.
#pragma once

#include <cstdint>
#include <vector>

#include "kvx/miniport.h"
#include "platform/kernel/system.h"
#include "platform/video/video.h"

namespace board {

class Board;

// The board bits of the default modes' attribute flags: full-colour blits and the hardware pointer.
inline constexpr std::uint32_t kDefaultBoardAttributes =
    kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer;

// The board's mode list for a video memory size: a planar 4-bit mode first (no display driver may
// use it), then 640x480 to 1600x1200 at 8, 16, 24 and 32 bpp and 60, 75 and 85 Hz, with 56 Hz
// rows at 800x600 and 1152x864; modes that do not fit the video memory are left out.
std::vector<VIDEO_MODE_INFORMATION>
DefaultModes(std::uint32_t vramBytes, std::uint32_t boardAttributes = kDefaultBoardAttributes);

// The mode-timing word the miniport programs at a mode set: its own default by pixel rate.
std::uint32_t DefaultModeTiming(const VIDEO_MODE_INFORMATION& mode);

class VideoMiniport final : public plat::MiniportHandler {
public:
    explicit VideoMiniport(Board& board) : board_(board) {}
    DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                          DWORD* returned) override;

private:
    Board& board_;
};

} // namespace board

// The demo's kernel-driver part: the services "kvxi2c" and "kvxcap" installed and started by the
// capture driver's user half through the service manager (which runs each driver's DriverEntry),
// kvxcap's load outcome as it recorded it, an I2C bus scan by a user process through "\\.\kvxi2c",
// two processes sharing the bus through lock kind 1 while kvxdisp draws, a capture application
// driving the capture driver while kvxdisp draws (capture.h), and the services stopped and removed
// again.
#pragma once

#include <functional>

#include "board/board.h"
#include "tools/demo/capture.h"

namespace demo {

// `draw` draws through kvxdisp; it runs while the two bus clients work and again while frames are
// captured (written as "<pngPrefix>_*.png"). False when a step failed or a driver
// left something behind.
bool RunKernelDrivers(board::Board& board, const std::function<bool()>& draw,
                      const std::string& pngPrefix, const CaptureOptions& capture);

} // namespace demo

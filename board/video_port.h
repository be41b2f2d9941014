// The chip's video port, as far as the board models it so far: its field clock. At the end of
// every field (fieldMicroseconds on the system's clock) the port raises the capture interrupt
// source and flips the field parity, which MR05 bit 1 reads (1 for odd fields); MR05 bit 3 (sync)
// reads 1, as a video signal is always present. MR05's other bits read back what was written.
// The capture engine's surfaces and the port's programming come with the capture work.
#pragma once

#include <cstdint>

#include "bus.h"
#include "interrupts.h"

namespace board {

class VideoPort {
public:
    VideoPort(Bus& bus, InterruptController& interrupts);
    VideoPort(const VideoPort&) = delete;
    VideoPort& operator=(const VideoPort&) = delete;

    // A field ended; the caller holds the board's lock.
    void Field();
    bool OddField() const { return oddField_; }
    std::uint64_t Fields() const { return fields_; }

private:
    InterruptController& interrupts_;
    bool oddField_ = false;
    std::uint64_t fields_ = 0;
};

} // namespace board

// The chip's video port as the board models it: its field clock and MR05. At the end of every
// field (fieldMicroseconds on the system's clock: 16,666 us for the 525-line system, 20,000 us for
// the 625-line one, as the video decoder's format chooses) the capture engine writes the field
// that ended, then the port flips the field
// parity, which MR05 bit 1 reads (1 while an odd field is captured), and raises the capture
// interrupt source. The fields run whether or not the engine is switched on (the decoder's signal
// is always there), so the capture interrupt comes every field.
//
// Fields are numbered from 1, the first one odd, so that a field's number tells its parity.
//
// MR05 bit 3 (sync) reads 1 during the vertical blanking at the start of each field: the first
// 20 of a field's 262 lines, fieldMicroseconds x 20 / 262 (1,272 us at 16,666 us). The board's
// creation counts as the start of a field. MR05's other bits read back what was written. A new
// field period (the decoder's line system changed) keeps that share of the field for the sync.
#pragma once

#include <cstdint>

#include "bus.h"
#include "capture_engine.h"
#include "interrupts.h"
#include "platform/kernel/clock.h"

namespace board {

class VideoPort {
public:
    VideoPort(Bus& bus, InterruptController& interrupts, CaptureEngine& capture,
              std::uint32_t fieldMicroseconds);
    VideoPort(const VideoPort&) = delete;
    VideoPort& operator=(const VideoPort&) = delete;

    // A field ended; the caller holds the board's lock.
    void Field();
    bool OddField() const { return oddField_; }
    std::uint64_t Fields() const { return fields_; }
    bool Sync() const;
    // The period of the fields from now on; the caller holds the board's lock.
    void SetFieldMicroseconds(std::uint32_t fieldMicroseconds);

private:
    InterruptController& interrupts_;
    CaptureEngine& capture_;
    plat::ClockTime syncTicks_;
    plat::ClockTime fieldStart_;
    bool oddField_ = true; // the first field is odd: odd fields have odd numbers
    std::uint64_t fields_ = 0;
};

} // namespace board

// The video port's field clock and MR05; see video_port.h.
#include "video_port.h"

#include "kvx/registers.h"

namespace board {

namespace {

// The vertical blanking: 20 lines of a 262-line field.
constexpr std::uint32_t kSyncLines = 20;
constexpr std::uint32_t kFieldLines = 262;

} // namespace

VideoPort::VideoPort(Bus& bus, InterruptController& interrupts, CaptureEngine& capture,
                     std::uint32_t fieldMicroseconds)
    : interrupts_(interrupts), capture_(capture),
      syncTicks_(plat::ClockTime{fieldMicroseconds} * plat::kTicksPerMicrosecond * kSyncLines /
                 kFieldLines),
      fieldStart_(plat::ClockNow()) {
    // Only reads are handled here. Bits 1 and 3 are cleared from the stored word and rebuilt from
    // live state, so whatever was written to them never reads back.
    bus.Map(Space::Multimedia,
            {kvx::kMrVideoStatus, 1,
             [this](std::uint32_t, int, std::uint32_t stored) -> std::uint32_t {
                 std::uint32_t value =
                     stored & ~std::uint32_t{kvx::kMrFieldIndication | kvx::kMrSyncIndication};
                 if (oddField_)
                     value |= kvx::kMrFieldIndication;
                 if (Sync())
                     value |= kvx::kMrSyncIndication;
                 return value;
             },
             nullptr, "video status"});
}

void VideoPort::SetFieldMicroseconds(std::uint32_t fieldMicroseconds) {
    // The field's start is left alone, so the new sync length already applies to the field in
    // progress.
    syncTicks_ =
        plat::ClockTime{fieldMicroseconds} * plat::kTicksPerMicrosecond * kSyncLines / kFieldLines;
}

bool VideoPort::Sync() const {
    return plat::ClockNow() - fieldStart_ < syncTicks_;
}

void VideoPort::Field() {
    ++fields_;
    // The engine gets the parity and number of the field that ended, so this comes after the count
    // and before the flip: the first call passes odd and 1.
    capture_.FieldEnded(oddField_, fields_);
    oddField_ = !oddField_;
    fieldStart_ = plat::ClockNow();
    // Raised last, so that MR05 already shows the new field's parity and sync.
    interrupts_.Raise(kvx::kInterruptCapture);
}

} // namespace board

// The video port's field clock and MR05; see video_port.h.
#include "video_port.h"

#include "kvx/registers.h"

namespace board {

VideoPort::VideoPort(Bus& bus, InterruptController& interrupts) : interrupts_(interrupts) {
    bus.Map(Space::Multimedia, {kvx::kMrVideoStatus, 1,
                                [this](std::uint32_t, int, std::uint32_t stored) -> std::uint32_t {
                                    std::uint32_t value =
                                        stored & ~std::uint32_t{kvx::kMrFieldIndication};
                                    if (oddField_)
                                        value |= kvx::kMrFieldIndication;
                                    return value | kvx::kMrSyncIndication;
                                },
                                nullptr, "video status"});
}

void VideoPort::Field() {
    oddField_ = !oddField_;
    ++fields_;
    interrupts_.Raise(kvx::kInterruptCapture);
}

} // namespace board

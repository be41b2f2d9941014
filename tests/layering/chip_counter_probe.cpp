// A probe that must not compile: a counter the chip writes is read with an atomic load
// (ChipCounter::Load), never as a plain value. The check in tests/CMakeLists.txt passes only when
// the compiler refuses the plain read below.
#include "kvx/shared_block.h"

std::uint32_t PlainRead(const kvx::MiniportSharedBlock& block) {
    return block.ul2DCompleted;
}

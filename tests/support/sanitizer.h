// What the sanitizer build changes in the stand-in's memory that tests can see: a virtual
// allocation (VirtualAlloc, plat::ProcessVirtualAlloc) is poisoned from the size asked for to the
// end of its last page, and a guard page follows it, so only the bytes asked for may be touched.
#pragma once

#include <cstddef>

namespace kvxtest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAllocationTailsPoisoned = true;
#else
inline constexpr bool kAllocationTailsPoisoned = false;
#endif

// The bytes of a virtual allocation of `asked` bytes (rounded up to `rounded`) that a test may
// read and write: all of its pages, or in the sanitizer build only those asked for.
constexpr std::size_t TouchableBytes(std::size_t asked, std::size_t rounded) {
    return kAllocationTailsPoisoned ? asked : rounded;
}

} // namespace kvxtest

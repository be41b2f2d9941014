// The board's address decoding: region tables and storage of the six address spaces.
#include "bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace board {

// Keeps each address space as a sorted vector of non-overlapping regions over a flat byte array,
// so a lookup is one binary search. Map fills the table; Read and Write combine Find with Load and
// Store and hand region procedures an offset from the region's base. The decoder borrows its
// storage pointer: Bus lends its own arrays for the ports and indexed files, and its caller's
// block for the register window.
AddressDecoder::AddressDecoder(const char* name, std::uint8_t* storage, std::uint32_t size)
    : name_(name), storage_(storage), size_(size) {}

void AddressDecoder::Map(Region region) {
    // Summed in 64 bits: base 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass the range
    // check.
    const std::uint64_t end = std::uint64_t(region.base) + region.size;
    if (region.size == 0 || end > size_) {
        std::fprintf(stderr, "kvxboard: region \"%s\" [0x%X, +0x%X) lies outside the %s space\n",
                     region.name, region.base, region.size, name_);
        std::abort();
    }
    // As the table is sorted and free of overlaps, only the two neighbours of the insertion point
    // can clash. An equal base turns up as `after`.
    auto at = std::lower_bound(regions_.begin(), regions_.end(), region.base,
                               [](const Region& r, std::uint32_t base) { return r.base < base; });
    const Region* before = at == regions_.begin() ? nullptr : &*(at - 1);
    const Region* after = at == regions_.end() ? nullptr : &*at;
    const Region* clash = before && std::uint64_t(before->base) + before->size > region.base
                              ? before
                          : after && after->base < end ? after
                                                       : nullptr;
    if (clash) {
        std::fprintf(stderr,
                     "kvxboard: region \"%s\" [0x%X, +0x%X) overlaps \"%s\" in the %s space\n",
                     region.name, region.base, region.size, clash->name, name_);
        std::abort();
    }
    // Inserting at `at` keeps the order by base that Find's search needs. It may move the
    // elements, so a pointer from Find must not be kept across a Map.
    regions_.insert(at, std::move(region));
}

const Region* AddressDecoder::Find(std::uint32_t address) const {
    auto after = std::upper_bound(regions_.begin(), regions_.end(), address,
                                  [](std::uint32_t a, const Region& r) { return a < r.base; });
    if (after == regions_.begin())
        return nullptr;
    const Region& r = *(after - 1);
    // `address` is at least r.base here, so the subtraction cannot wrap, and no end address has to
    // be computed.
    return address - r.base < r.size ? &r : nullptr;
}

std::uint32_t AddressDecoder::Load(std::uint32_t address, int bytes) const {
    // Starting from 0 clears the bytes that a 1- or 2-byte copy leaves untouched.
    std::uint32_t value = 0;
    std::memcpy(&value, storage_ + address, bytes);
    return value;
}

void AddressDecoder::Store(std::uint32_t address, std::uint32_t value, int bytes) {
    std::memcpy(storage_ + address, &value, bytes);
}

std::uint32_t AddressDecoder::Read(std::uint32_t address, int bytes) {
    const std::uint32_t stored = Load(address, bytes);
    const Region* r = Find(address);
    return r && r->read ? r->read(address - r->base, bytes, stored) : stored;
}

void AddressDecoder::Write(std::uint32_t address, std::uint32_t value, int bytes) {
    // Storing before the call lets a write procedure replace the stored value and have its version
    // remain.
    Store(address, value, bytes);
    if (const Region* r = Find(address); r && r->write)
        r->write(address - r->base, value, bytes);
}

Bus::Bus(std::uint8_t* registerBlock, std::uint32_t registerBytes) {
    spaces_[static_cast<std::size_t>(Space::Register)] =
        std::make_unique<AddressDecoder>("register", registerBlock, registerBytes);
    spaces_[static_cast<std::size_t>(Space::Port)] =
        std::make_unique<AddressDecoder>("port", ports_.data(), std::uint32_t(ports_.size()));
    // Entry i pairs a space with names[i] and indexed_[i], so both lists must keep the same order.
    const Space indexed[] = {Space::Crtc, Space::Extended, Space::Multimedia, Space::Index3D0};
    const char* names[] = {"CRTC", "extended", "multimedia", "3D0"};
    for (std::size_t i = 0; i < std::size(indexed); ++i)
        spaces_[static_cast<std::size_t>(indexed[i])] = std::make_unique<AddressDecoder>(
            names[i], indexed_[i].data(), std::uint32_t(indexed_[i].size()));
}

} // namespace board

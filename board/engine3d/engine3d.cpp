// The 3D engine's primitive packets: see engine3d.h. Each handler checks the packet's form and
// length against the words that remain and the state it draws with before it draws; a refusal
// stops the part with the reason.
#include "engine3d/engine3d.h"

#include <cstring>

#include "engine3d/raster.h"
#include "kvx/packets.h"

namespace board {

namespace {

constexpr std::uint32_t kPacketFormMask = 0xFFFF0000;

// Header words of every primitive packet (type and length, then the count or the expanded
// list's header).
constexpr std::uint32_t kPacketHeaderDwords = 2;

// Vertices per primitive of the two list types.
constexpr std::uint32_t kTriangleVertices = 3;
constexpr std::uint32_t kLineVertices = 2;

} // namespace

Engine3D::Engine3D(CommandProcessor& commands, DeviceMemory& memory, const Registers3D& registers,
                   std::uint32_t vramBytes)
    : memory_(memory), registers_(registers), vramBytes_(vramBytes) {
    auto bind = [this](auto handler) {
        return
            [this, handler](const std::uint32_t* words, std::uint32_t available, std::string* why) {
                return (this->*handler)(words, available, why);
            };
    };
    commands.AddCommands({kPacketFormMask, kvx::kPacketTriangleList << kvx::kPacketTypeShift,
                          bind(&Engine3D::List), "triangle list"});
    commands.AddCommands({kPacketFormMask, kvx::kPacketLineList << kvx::kPacketTypeShift,
                          bind(&Engine3D::List), "line list"});
    commands.AddCommands({kPacketFormMask, kvx::kPacketStrip << kvx::kPacketTypeShift,
                          bind(&Engine3D::FanStrip), "strip"});
    commands.AddCommands({kPacketFormMask, kvx::kPacketFan << kvx::kPacketTypeShift,
                          bind(&Engine3D::FanStrip), "fan"});
}

// Only the bus-interface block of DMA mode 1 takes fan and strip packets (it expands them into
// triangle lists on their way to the chip); one that reaches the engine is refused.
std::uint32_t Engine3D::FanStrip(const std::uint32_t*, std::uint32_t, std::string* why) {
    *why = "a fan or strip packet reached the 3D engine unexpanded: only the bus-interface block "
           "of DMA mode 1 takes them";
    return 0;
}

// A list packet's payload is its vertices: 8 dwords for each vertex of each primitive.
std::uint32_t Engine3D::List(const std::uint32_t* words, std::uint32_t available,
                             std::string* why) {
    if (available < kPacketHeaderDwords) {
        *why = "packet header truncated";
        return 0;
    }
    const std::uint32_t length = words[0] & kvx::kPacketLengthMask;
    const std::uint32_t dwords = kPacketHeaderDwords + length;
    if (available < dwords) {
        *why = "packet of " + std::to_string(dwords) + " dwords truncated at " +
               std::to_string(available);
        return 0;
    }
    const bool triangles = (words[0] >> kvx::kPacketTypeShift) == kvx::kPacketTriangleList;
    const std::uint32_t perPrimitive = triangles ? kTriangleVertices : kLineVertices;
    const std::uint32_t primitiveDwords = perPrimitive * kvx::kVertexDwords;
    if (std::uint64_t(words[1]) + 1 != length / primitiveDwords || length % primitiveDwords != 0) {
        *why = "list length " + std::to_string(length) + " does not hold " +
               std::to_string(std::uint64_t(words[1]) + 1) + " primitives";
        return 0;
    }
    const std::uint32_t count = words[1] + 1;
    if (skip_) {
        ++counts_.packets;
        counts_.primitives += count;
        return dwords;
    }
    if (registers_.Generation() != state_.generation)
        e3d::DecodeState(registers_.File(), registers_.Generation(), memory_, vramBytes_, &state_);
    if (!state_.error.empty()) {
        *why = state_.error;
        return 0;
    }
    if (!state_.drawsNothing && state_.readTex &&
        !e3d::MapTextureLevels(memory_, &state_.texture, why))
        return 0;
    ++counts_.packets;
    counts_.primitives += count;
    if (state_.drawsNothing)
        return dwords;

    const std::uint32_t* vertexWords = words + kPacketHeaderDwords;
    for (std::uint32_t p = 0; p < count; ++p, vertexWords += primitiveDwords) {
        kvx::HwVertex v[kTriangleVertices];
        std::memcpy(v, vertexWords, perPrimitive * sizeof(kvx::HwVertex));
        const std::int64_t pixels =
            triangles ? e3d::DrawTriangle(state_, v) : e3d::DrawLine(state_, v[0], v[1]);
        if (pixels < 0) {
            ++counts_.dropped;
        } else {
            ++counts_.drawn;
            counts_.pixels += static_cast<std::uint64_t>(pixels);
        }
    }
    return dwords;
}

} // namespace board

// The 3D engine's command words: see engine3d.h. Each handler checks the command's form and its
// length against the words that remain before it accepts it; a refusal stops the part with the
// reason.
#include "engine3d.h"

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

std::uint32_t PacketType(std::uint32_t word) {
    return word >> kvx::kPacketTypeShift;
}

} // namespace

Engine3D::Engine3D(CommandProcessor& commands) {
    auto bind = [this](auto handler) {
        return
            [this, handler](const std::uint32_t* words, std::uint32_t available, std::string* why) {
                return (this->*handler)(words, available, why);
            };
    };
    const struct {
        std::uint32_t type;
        const char* name;
    } packets[] = {{kvx::kPacketTriangleList, "triangle list"},
                   {kvx::kPacketLineList, "line list"},
                   {kvx::kPacketStrip, "strip"},
                   {kvx::kPacketFan, "fan"}};
    for (const auto& p : packets)
        commands.AddCommands(
            {kPacketFormMask, p.type << kvx::kPacketTypeShift, bind(&Engine3D::Primitive), p.name});
}

// A list packet's payload is its vertices: 8 dwords for each vertex of each primitive. A fan or
// strip packet of n vertices has 8n + 1 payload dwords, and its second word and first payload
// word are the header of the list it expands into: 24(n - 2) dwords of type 0, n - 3.
std::uint32_t Engine3D::Primitive(const std::uint32_t* words, std::uint32_t available,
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
    const std::uint32_t type = PacketType(words[0]);
    if (type == kvx::kPacketTriangleList || type == kvx::kPacketLineList) {
        const std::uint32_t perPrimitive =
            (type == kvx::kPacketTriangleList ? kTriangleVertices : kLineVertices) *
            kvx::kVertexDwords;
        if (std::uint64_t(words[1]) + 1 != length / perPrimitive || length % perPrimitive != 0) {
            *why = "list length " + std::to_string(length) + " does not hold " +
                   std::to_string(std::uint64_t(words[1]) + 1) + " primitives";
            return 0;
        }
        primitives_ += std::uint64_t(words[1]) + 1;
        return dwords;
    }
    // Fan or strip.
    if (length < 1 + kTriangleVertices * kvx::kVertexDwords ||
        (length - 1) % kvx::kVertexDwords != 0) {
        *why = "fan or strip length " + std::to_string(length) + " is not 8n + 1 with n >= 3";
        return 0;
    }
    const std::uint32_t n = (length - 1) / kvx::kVertexDwords;
    const std::uint32_t expandedLength = kTriangleVertices * kvx::kVertexDwords * (n - 2);
    if (words[1] !=
            ((kvx::kPacketTriangleList << kvx::kPacketTypeShift) | (expandedLength & 0xFFFF)) ||
        words[2] != n - 3) {
        *why = "fan or strip header does not describe its expanded list";
        return 0;
    }
    primitives_ += n - 2;
    return dwords;
}

} // namespace board

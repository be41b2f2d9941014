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

// A texture has at most 11 levels.
constexpr std::uint32_t kMaxTextureBlockLevels = 11;

} // namespace

Engine3D::Engine3D(CommandProcessor& commands, VgaPorts& ports, std::uint32_t vramBytes)
    : ports_(ports), vramBytes_(vramBytes) {
    auto bind = [this](auto handler) {
        return
            [this, handler](const std::uint32_t* words, std::uint32_t available, std::string* why) {
                return (this->*handler)(words, available, why);
            };
    };
    commands.AddCommands(
        {kvx::k3DRegisterMask, kvx::kCmd3DRegister, bind(&Engine3D::Register), "3D register"});
    commands.AddCommands(
        {kvx::kStippleMask, kvx::kCmdStipple, bind(&Engine3D::Stipple), "polygon stipple"});
    commands.AddCommands(
        {kvx::kPaletteMask, kvx::kCmdPalette, bind(&Engine3D::Palette), "texture palette"});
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

std::uint32_t Engine3D::Register(const std::uint32_t* words, std::uint32_t available,
                                 std::string* why) {
    const auto reg = static_cast<std::uint8_t>(words[0] >> kvx::k3DRegisterShift);
    if (reg == kvx::k3DRegTextureBlock) {
        // levels + 2 in the value: at most 11 levels; the payload is the value + 1 words.
        const std::uint32_t value = words[0] & 0xFFFF;
        if (value < 3 || value > kMaxTextureBlockLevels + 2) {
            *why = "texture block level count out of range";
            return 0;
        }
        if (available < value + 2) {
            *why = "texture block truncated";
            return 0;
        }
        ++registers_;
        return value + 2;
    }
    const std::uint32_t dwords = 1 + kvx::Reg3DPayloadWords(reg);
    if (available < dwords) {
        *why = "register payload truncated";
        return 0;
    }
    if (dwords > 1 && !Payload(reg, words + 1, why))
        return 0;
    ++registers_;
    return dwords;
}

namespace {

// The pixels of the 3D engine's buffers are 16 bits.
constexpr std::uint64_t kPixelBytes = 2;

// The last byte (exclusive) of a buffer of `rows` rows `pitch` apart, each `rowBytes` long.
std::uint64_t BufferEnd(std::uint32_t offset, std::uint32_t rows, std::uint32_t pitch,
                        std::uint64_t rowBytes) {
    return std::uint64_t(offset) + std::uint64_t(rows - 1) * pitch + rowBytes;
}

} // namespace

bool Engine3D::Payload(std::uint8_t reg, const std::uint32_t* payload, std::string* why) {
    const std::uint32_t offset = payload[0];
    switch (reg) {
    case kvx::k3DRegColorBuffer: {
        const std::uint32_t format = payload[1];
        if ((format & kvx::kColorReservedMask) != 0) {
            *why = "colour-buffer format sets reserved bits";
            return false;
        }
        const std::uint32_t pitch = kvx::ColorBufferPitch(format);
        const std::uint32_t width = kvx::ColorBufferWidth(format);
        if (BufferEnd(offset, kvx::ColorBufferRows(format), pitch, width * kPixelBytes) >
            vramBytes_) {
            *why = "colour buffer reaches beyond video memory";
            return false;
        }
        color_ = BufferDescriptor{offset, format};
        return true;
    }
    case kvx::k3DRegDepthBuffer: {
        const std::uint32_t format = payload[1];
        if ((format & ~kvx::kDepthPitchMask) != 0) {
            *why = "depth-buffer format sets reserved bits";
            return false;
        }
        if (offset >= vramBytes_) {
            *why = "depth buffer outside video memory";
            return false;
        }
        depth_ = BufferDescriptor{offset, format};
        return true;
    }
    case kvx::k3DRegDisplayStart:
        if (offset % kvx::kDisplayStartUnit != 0 || offset >= vramBytes_) {
            *why = "display start is unaligned or outside video memory";
            return false;
        }
        ports_.SetDisplayStart(offset);
        ++displayStarts_;
        return true;
    default:
        return true; // the fog colour: any value
    }
}

// {kCmdStipple | n, control word, n pattern words}.
std::uint32_t Engine3D::Stipple(const std::uint32_t* words, std::uint32_t available,
                                std::string* why) {
    const std::uint32_t dwords = 2 + (words[0] & kvx::kPacketLengthMask);
    if (available < dwords) {
        *why = "stipple pattern truncated";
        return 0;
    }
    ++registers_;
    return dwords;
}

// {kCmdPalette | n, start entry, n entries}: the entries must fit the chip's palette.
std::uint32_t Engine3D::Palette(const std::uint32_t* words, std::uint32_t available,
                                std::string* why) {
    const std::uint32_t count = words[0] & kvx::kPacketLengthMask;
    if (available < 2) {
        *why = "palette header truncated";
        return 0;
    }
    if (count == 0 || std::uint64_t(words[1]) + count > kvx::kPaletteEntries) {
        *why = "palette entries outside the chip's palette";
        return 0;
    }
    if (available < 2 + count) {
        *why = "palette entries truncated";
        return 0;
    }
    ++registers_;
    return 2 + count;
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

// The 3D register file: see reg3d.h. Each handler checks the command's form and its length
// against the words that remain, and every value it would store, before it takes anything.
#include "reg3d.h"

#include <algorithm>

#include "kvx/packets.h"
#include "kvx/registers.h"

namespace board {

namespace {

// A register word's low half.
constexpr std::uint32_t kValueMask = 0xFFFF;

// A texture block's payload ahead of its level addresses: level count, texel format, log2 sizes.
constexpr std::uint32_t kTextureHeaderWords = kvx::kTextureBlockLevelWord - 1;
// The value of a texture block's command word is its level count + 2.
constexpr std::uint32_t kTextureValueBias = 2;
// Each log2 size is a 4-bit field, so a stored size is 0 to 15. Other bits of the word are
// dropped, not refused.
constexpr std::uint32_t kLog2Mask = 0xF;
constexpr std::uint32_t kLog2HeightShift = 16;

// The pixels of the 3D engine's buffers are 16 bits.
constexpr std::uint64_t kPixelBytes = 2;

// The last byte (exclusive) of a buffer of `rows` rows `pitch` apart, each `rowBytes` long.
std::uint64_t BufferEnd(std::uint32_t offset, std::uint32_t rows, std::uint32_t pitch,
                        std::uint64_t rowBytes) {
    // Only the last row counts at its own length, not at the full pitch: offset 4096, 3 rows,
    // pitch 2048 and 1280 bytes a row give 4096 + 2 * 2048 + 1280 = 9472. The sum is 64-bit so
    // that a large offset cannot wrap round and pass the limit check. `rows` must be at least 1,
    // as rows - 1 is unsigned.
    return std::uint64_t(offset) + std::uint64_t(rows - 1) * pitch + rowBytes;
}

} // namespace

// The bound handlers capture `this`, so the object must stay alive and in place for as long as the
// command processor can call them.
Registers3D::Registers3D(CommandProcessor& commands, VgaPorts& ports, std::uint32_t vramBytes)
    : commands_(commands), ports_(ports), vramBytes_(vramBytes) {
    auto bind = [this](auto handler) {
        return
            [this, handler](const std::uint32_t* words, std::uint32_t available, std::string* why) {
                return (this->*handler)(words, available, why);
            };
    };
    commands.AddCommands(
        {kvx::k3DRegisterMask, kvx::kCmd3DRegister, bind(&Registers3D::Register), "3D register"});
    commands.AddCommands(
        {kvx::kStippleMask, kvx::kCmdStipple, bind(&Registers3D::Stipple), "polygon stipple"});
    commands.AddCommands(
        {kvx::kPaletteMask, kvx::kCmdPalette, bind(&Registers3D::Palette), "texture palette"});
}

// The last step of each handler, reached once the values are stored, so a refused command moves
// neither the count nor the trace. The returned length becomes the handler's own result, where 0
// stands for a refusal. A one-word command traces an empty payload.
std::uint32_t Registers3D::Taken(const std::uint32_t* words, std::uint32_t dwords) {
    ++writes_;
    if (commands_.Tracing())
        commands_.TraceRegisterWrite(
            RegisterWrite{words[0] >> 16, words[0] & kValueMask, {words + 1, words + dwords}});
    return dwords;
}

std::uint32_t Registers3D::Register(const std::uint32_t* words, std::uint32_t available,
                                    std::string* why) {
    const auto reg = static_cast<std::uint8_t>(words[0] >> kvx::k3DRegisterShift);
    const std::uint32_t value = words[0] & kValueMask;
    // The texture block comes first because its length follows from the command's value, not from
    // Reg3DPayloadWords.
    if (reg == kvx::k3DRegTextureBlock) {
        if (value < kTextureValueBias + 1 || value > kTextureValueBias + kvx::kMaxTextureLevels) {
            *why = "texture block level count out of range";
            return 0;
        }
        const std::uint32_t levels = value - kTextureValueBias;
        // A value of 5 means 3 levels: the command word, 3 header words and 3 addresses make 7
        // words, with the addresses in words[4] to words[6].
        const std::uint32_t dwords = 1 + kTextureHeaderWords + levels;
        if (available < dwords) {
            *why = "texture block truncated";
            return 0;
        }
        TextureBlock3D& t = file_.texture;
        t.levels = levels;
        t.format = words[2];
        t.log2Width = words[3] & kLog2Mask;
        // The shift binds tighter than the mask. A word of 0x00080007 gives log2Width 7 and
        // log2Height 8, a texture of 128 by 256.
        t.log2Height = words[3] >> kLog2HeightShift & kLog2Mask;
        // Clearing first keeps addresses of an earlier texture with more levels from staying
        // behind the new ones.
        t.levelAddresses = {};
        std::copy_n(words + kvx::kTextureBlockLevelWord, levels, t.levelAddresses.begin());
        return Taken(words, dwords);
    }
    const std::uint32_t dwords = 1 + kvx::Reg3DPayloadWords(reg);
    if (available < dwords) {
        *why = "register payload truncated";
        return 0;
    }
    // A register with payload is stored by Payload, and the low half of its command word goes only
    // into the trace.
    if (dwords > 1) {
        if (!Payload(reg, words + 1, why))
            return 0;
    } else if (reg < kvx::k3DRegisterCount) {
        file_.value[reg] = static_cast<std::uint16_t>(value);
    }
    return Taken(words, dwords);
}

// Reads payload[1] only for the two buffer descriptors. Register has already checked that the
// payload is complete, so there is no length check here.
bool Registers3D::Payload(std::uint8_t reg, const std::uint32_t* payload, std::string* why) {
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
        // The end is exclusive, so a buffer that ends exactly at the last byte of video memory is
        // accepted.
        if (BufferEnd(offset, kvx::ColorBufferRows(format), pitch, width * kPixelBytes) >
            vramBytes_) {
            *why = "colour buffer reaches beyond video memory";
            return false;
        }
        file_.color = BufferDescriptor{offset, format};
        return true;
    }
    case kvx::k3DRegDepthBuffer: {
        const std::uint32_t format = payload[1];
        if ((format & ~kvx::kDepthPitchMask) != 0) {
            *why = "depth-buffer format sets reserved bits";
            return false;
        }
        // The format word carries nothing but a pitch, so there is no row count to work out an end
        // from; only the start is checked.
        if (offset >= vramBytes_) {
            *why = "depth buffer outside video memory";
            return false;
        }
        file_.depth = BufferDescriptor{offset, format};
        return true;
    }
    case kvx::k3DRegDisplayStart:
        if (offset % kvx::kDisplayStartUnit != 0 || offset >= vramBytes_) {
            *why = "display start is unaligned or outside video memory";
            return false;
        }
        ports_.SetDisplayStart(offset);
        file_.displayStart = offset;
        ++displayStarts_;
        return true;
    // Whatever has a payload and no case above lands here, so a new payload register needs its own
    // case or it would overwrite the fog colour.
    default: // the fog colour: any value
        file_.fogColor = offset;
        return true;
    }
}

// {kCmdStipple | n, control word, n rows}.
std::uint32_t Registers3D::Stipple(const std::uint32_t* words, std::uint32_t available,
                                   std::string* why) {
    const std::uint32_t rows = words[0] & kvx::kPacketLengthMask;
    if (rows > kvx::kStippleRows) {
        *why = "stipple of more rows than the chip's 32";
        return 0;
    }
    // n may be 0: the command is then two words long and loads the control word alone.
    const std::uint32_t dwords = 2 + rows;
    if (available < dwords) {
        *why = "stipple pattern truncated";
        return 0;
    }
    file_.stippleControl = words[1];
    std::copy_n(words + 2, rows, file_.stipple.begin());
    return Taken(words, dwords);
}

// {kCmdPalette | n, start entry, n entries}.
std::uint32_t Registers3D::Palette(const std::uint32_t* words, std::uint32_t available,
                                   std::string* why) {
    const std::uint32_t count = words[0] & kvx::kPacketLengthMask;
    // The start entry is read before the whole length is checked, so the two header words need a
    // check of their own.
    if (available < 2) {
        *why = "palette header truncated";
        return 0;
    }
    const std::uint32_t start = words[1];
    // The 64-bit sum keeps a start of 0xFFFFFFFF from wrapping to a small number. Start 250 with 6
    // entries ends at 256 and fits; with 7 it is refused.
    if (count == 0 || std::uint64_t(start) + count > kvx::kPaletteEntries) {
        *why = "palette entries outside the chip's palette";
        return 0;
    }
    if (available < 2 + count) {
        *why = "palette entries truncated";
        return 0;
    }
    std::copy_n(words + 2, count, file_.palette.begin() + start);
    return Taken(words, 2 + count);
}

} // namespace board

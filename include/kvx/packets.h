// Command words of the chip's DMA engine that more than one deliverable writes or the board reads:
// ring entries, fences, the synchronisation words, the 2D blit packet and its pattern slots. The
// registers the entries are written to are in kvx/registers.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// Ring entry headers: the low bits hold the batch length in qwords less one.
inline constexpr std::uint32_t kRingEntryChip = 0x80020000;
inline constexpr std::uint32_t kRingEntryBus = 0xB0000000;

struct RingEntry {
    std::uint32_t ulHeader;
    std::uint32_t ulAddress;
};
static_assert(sizeof(RingEntry) == 8);

// Command words of the ring protocol.
inline constexpr std::uint32_t kCmdStoreDword = 0x80000001; // followed by address, value
inline constexpr std::uint32_t kCmdNop = 0xA0000000;
inline constexpr std::uint32_t kCmdFlush = 0x80080000;
inline constexpr std::uint32_t kCmdSync = 0x80070000;

struct StoreDwordPacket {
    std::uint32_t ulCommand; // kCmdStoreDword
    std::uint32_t ulAddress;
    std::uint32_t ulValue;
};
static_assert(sizeof(StoreDwordPacket) == 12);

// ---- 2D blitter ----------------------------------------------------------------------------
inline constexpr std::uint32_t kCmdBlit = 0x6000000A;       // a 12-word BlitPacket
inline constexpr std::uint32_t kCmdInlineData = 0x60050000; // | (data dwords - 1)

// Every blitter command word has 0x60 in its top byte; bits 16-23 select the command and the low
// 16 bits hold the number of payload words less one.
inline constexpr std::uint32_t kBlitCmdTag = 0x60;
// The whole register set (words 1 to 11 of a BlitPacket) followed by the start of the operation;
// the same as kCmdBlit but written by the capture driver, whose destination is a bus
// address. The device address space covers both, so the two run alike.
inline constexpr std::uint32_t kCmdBlitBus = 0x6006000A;
// Loads words 1, 2, 3, 5 and 6 (pitches, the two colours, control, pattern address); draws
// nothing.
inline constexpr std::uint32_t kCmdBlitState = 0x60030004;
// Loads words 4, 7, 8 and 11 (mode, source, destination, size) and starts the operation with the
// state loaded before.
inline constexpr std::uint32_t kCmdBlitStart = 0x60020003;

// Colour-key control bits of the DirectDraw blits; the key is word 2. kBlitColorKey alone: source
// pixels equal to the key are not written. With both kBlitColorKeyDest bits as well: only
// destination pixels equal to the key are written.
inline constexpr std::uint32_t kBlitColorKey = 0x00004000;
inline constexpr std::uint32_t kBlitColorKeyDest = 0x00018000;

struct BlitPacket {
    std::uint32_t ulCommand; // kCmdBlit
    std::uint32_t ulPitches; // source pitch (low 16) | destination pitch << 16
    std::uint32_t ulColor0;  // solid colour; colour of 0 bits
    std::uint32_t ulColor1;  // colour of 1 bits; glyph and line colour
    std::uint32_t ulMode;    // mono-source / glyph mode word
    std::uint32_t ulControl; // see kBlit* bits
    std::uint32_t ulPattern; // device offset of the pattern slot
    std::uint32_t ulSource;  // source device offset or address
    std::uint32_t ulDest;    // destination device offset of the first byte drawn
    std::uint32_t ulFore;    // mono source with colour modes: foreground; line terms
    std::uint32_t ulBack;    // mono source with colour modes: background; line terms
    std::uint32_t ulSize;    // width in bytes (low 16) | rows << 16
};
static_assert(sizeof(BlitPacket) == 48);
static_assert(offsetof(BlitPacket, ulControl) == 20);
static_assert(offsetof(BlitPacket, ulSize) == 44);
inline constexpr std::uint32_t kBlitPacketDwords = sizeof(BlitPacket) / 4;

// Control word bits.
inline constexpr std::uint32_t kBlitRopMask = 0x000000FF;
inline constexpr std::uint32_t kBlitXDec = 0x00000100;
inline constexpr std::uint32_t kBlitYDec = 0x00000200;
inline constexpr std::uint32_t kBlitInline = 0x00000400;
inline constexpr std::uint32_t kBlitMonoSource = 0x00001000;
inline constexpr std::uint32_t kBlitGlyph = 0x00002000;
inline constexpr std::uint32_t kBlitPatternMask = 0x000C0000;  // bits 18-19
inline constexpr std::uint32_t kBlitPatternColor = 0x00000000; // colour pattern from the slot
inline constexpr std::uint32_t kBlitPatternMono = 0x00040000;  // mono pattern, words 2 and 3
inline constexpr std::uint32_t kBlitPatternSolid = 0x000C0000; // solid colour in word 2
inline constexpr std::uint32_t kBlitPatternRowShift = 20;      // bits 20-22
inline constexpr std::uint32_t kBlitFormatMask = 0x03800000;   // bits 23-25
inline constexpr std::uint32_t kBlitFormatPresent = 0x00800000;
inline constexpr std::uint32_t kBlitFormatBppShift = 24; // bytes per pixel - 1

// Mode word for monochrome sources: kind << 24 | right skip << 8 | left skip (6 bits each); for
// plain sources the left skip is the source x phase.
inline constexpr std::uint32_t kBlitModeMono = 0x05000000;
inline constexpr std::uint32_t kBlitModeMonoColors = 0x0D000000;
// As kBlitModeMono, the rows packed one after the other (no rounding of the row pitch): how the
// text path sends a glyph image as it stands.
inline constexpr std::uint32_t kBlitModePacked = 0x02000000;

// Pattern slots: the display driver keeps kPatternSlots slots of kPatternSlotBytes each in video
// memory, behind the screen and the pointer image. A monochrome slot holds pattern row r in byte
// MonoPatternByte(r) (two dwords of four rows with their 16-bit halves swapped), bit 7 = column 0.
// A colour slot holds 8 rows of 8 pixels in the device format, PatternSlotPitch(bytes per pixel)
// bytes apart.
inline constexpr std::uint32_t kPatternSlots = 256;
inline constexpr std::uint32_t kPatternSlotBytes = 256;
inline constexpr std::uint32_t kPatternAreaBytes = kPatternSlots * kPatternSlotBytes;

constexpr std::uint32_t MonoPatternByte(std::uint32_t row) {
    return row ^ 2;
}
constexpr std::uint32_t PatternSlotPitch(std::uint32_t bytesPerPixel) {
    return bytesPerPixel == 1 ? 8 : bytesPerPixel == 2 ? 16 : 32;
}
static_assert(7 * PatternSlotPitch(4) + 8 * 4 <= kPatternSlotBytes);

} // namespace kvx

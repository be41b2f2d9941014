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
// The chip waits until the display start set last has taken effect (the vertical retrace after
// it), so nothing drawn after it lands in a buffer that is still on the screen.
inline constexpr std::uint32_t kCmdWaitDisplayStart = 0x80090000;

// Links inside a 3D chain. A part ends with a link to the next part. DMA mode 0: the ring-entry
// form {kCmdLink | (next part's qwords - 1), its device address}; the chip continues there.
// DMA mode 1: {kCmdLink | (the next stream's qwords - 1), the 3D output-stream address} ends the
// stream the chip reads, and the part's last qword {kCmdBusLink | (next part's qwords - 1), its
// device address} makes the bus-interface block fetch the next part in its place (the block
// never passes a part's last qword on).
inline constexpr std::uint32_t kCmdLink = kRingEntryChip;
inline constexpr std::uint32_t kCmdBusLink = kRingEntryBus;
inline constexpr std::uint32_t kLinkFormMask = 0xFFFF0000;
inline constexpr std::uint32_t kLinkCountMask = 0x0000FFFF;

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

// A solid fill of `rows` rows of `widthBytes` bytes at a device offset, `pitch` bytes apart,
// with pixels of `bytesPerPixel` bytes of `color`: the solid-colour pattern through ROP 0xF0
// (pattern copy). The 3D queue's clearing fill of a new buffer is one of these with colour 0.
constexpr BlitPacket SolidFillPacket(std::uint32_t offset, std::uint32_t pitch,
                                     std::uint32_t widthBytes, std::uint32_t rows,
                                     std::uint32_t bytesPerPixel, std::uint32_t color);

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

constexpr BlitPacket SolidFillPacket(std::uint32_t offset, std::uint32_t pitch,
                                     std::uint32_t widthBytes, std::uint32_t rows,
                                     std::uint32_t bytesPerPixel, std::uint32_t color) {
    return BlitPacket{kCmdBlit,
                      pitch << 16,
                      color,
                      0,
                      0,
                      kBlitPatternSolid | kBlitFormatPresent |
                          (bytesPerPixel - 1) << kBlitFormatBppShift | 0xF0,
                      0,
                      0,
                      offset,
                      0,
                      0,
                      rows << 16 | widthBytes};
}
static_assert(SolidFillPacket(0, 2048, 64, 8, 2, 0).ulControl == 0x018C00F0);

// A plain copy (ROP 0xCC, no format: the blitter copies bytes) of `rows` rows of `widthBytes`
// bytes between two device offsets.
constexpr BlitPacket CopyPacket(std::uint32_t source, std::uint32_t sourcePitch, std::uint32_t dest,
                                std::uint32_t destPitch, std::uint32_t widthBytes,
                                std::uint32_t rows) {
    return BlitPacket{kCmdBlit, sourcePitch | destPitch << 16, 0, 0, 0, 0xCC, 0, source, dest, 0,
                      0,        widthBytes | rows << 16};
}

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

// ---- 3D engine --------------------------------------------------------------------------------
// A register word: kCmd3DRegister | register << 16 | 16-bit value. Four registers take payload
// words after the command word (their value field is then not a value): the colour-buffer
// descriptor (offset, format), the display start (offset), the depth-buffer descriptor (offset,
// format) and the fog colour.
inline constexpr std::uint32_t kCmd3DRegister = 0x20000000;
inline constexpr std::uint32_t k3DRegisterMask = 0xFF000000;
inline constexpr std::uint32_t k3DRegisterShift = 16;
inline constexpr std::uint8_t k3DRegColorBuffer = 0x81;
inline constexpr std::uint8_t k3DRegDisplayStart = 0x82;
inline constexpr std::uint8_t k3DRegDepthBuffer = 0x83;
inline constexpr std::uint8_t k3DRegFogColor = 0x84;
constexpr std::uint32_t Reg3D(std::uint32_t reg, std::uint32_t value) {
    return kCmd3DRegister | (reg & 0xFF) << k3DRegisterShift | (value & 0xFFFF);
}
// The payload words a register command carries after itself.
constexpr std::uint32_t Reg3DPayloadWords(std::uint8_t reg) {
    return reg == k3DRegColorBuffer || reg == k3DRegDepthBuffer ? 2
           : reg == k3DRegDisplayStart || reg == k3DRegFogColor ? 1
                                                                : 0;
}

// The colour-buffer format word, the second payload word of register 0x81. One encoding for every
// writer (the display driver's flips, the OpenGL driver's register-state block) and the board:
// bits 0-8 the buffer width in 4-pixel units - 1, bits 9-16 its rows in 4-row units - 1
// ((rows - 1) >> 2), bits 17-25 the pitch in 8-byte units, bit 26 set for 5-6-5 pixels (clear
// for 5-5-5); bits 27-31 are reserved and zero. The fields reach 2048 pixels, 1024 rows and a
// pitch of 4088 bytes.
inline constexpr std::uint32_t kColorWidthMask = 0x000001FF;
inline constexpr std::uint32_t kColorRowsShift = 9;
inline constexpr std::uint32_t kColorRowsMask = 0x0001FE00;
inline constexpr std::uint32_t kColorPitchShift = 17;
inline constexpr std::uint32_t kColorPitchMask = 0x03FE0000;
inline constexpr std::uint32_t kColor565 = 0x04000000;
inline constexpr std::uint32_t kColorReservedMask = 0xF8000000;
constexpr std::uint32_t ColorBufferFormat(std::uint32_t width, std::uint32_t rows,
                                          std::uint32_t pitch, bool rgb565) {
    return ((((width + 3) >> 2) - 1) & kColorWidthMask) |
           ((((rows - 1) >> 2) << kColorRowsShift) & kColorRowsMask) |
           ((((pitch + 7) >> 3) << kColorPitchShift) & kColorPitchMask) | (rgb565 ? kColor565 : 0);
}
// The decoded fields: width and rows rounded up to whole 4-pixel units, pitch in bytes.
constexpr std::uint32_t ColorBufferWidth(std::uint32_t format) {
    return ((format & kColorWidthMask) + 1) * 4;
}
constexpr std::uint32_t ColorBufferRows(std::uint32_t format) {
    return (((format & kColorRowsMask) >> kColorRowsShift) + 1) * 4;
}
constexpr std::uint32_t ColorBufferPitch(std::uint32_t format) {
    return ((format & kColorPitchMask) >> kColorPitchShift) * 8;
}
// A 641 x 480 window with a pitch of 1280 bytes: width field 160, rows field 119, pitch field 160.
static_assert(ColorBufferFormat(641, 480, 1280, false) == (160u | 119u << 9 | 160u << 17));
static_assert(ColorBufferFormat(640, 480, 1280, true) ==
              (159u | 119u << 9 | 160u << 17 | kColor565));
// The depth-buffer format word (register 0x83's second payload word): bits 0-8 the pitch in
// 8-byte units.
inline constexpr std::uint32_t kDepthPitchMask = 0x000001FF;
constexpr std::uint32_t DepthBufferFormat(std::uint32_t pitch) {
    return ((pitch + 7) >> 3) & kDepthPitchMask;
}

// The polygon stipple: kCmdStipple | pattern words, a control word, then the pattern words.
inline constexpr std::uint32_t kCmdStipple = 0x40000000;
inline constexpr std::uint32_t kStippleMask = 0xFFFF0000;
// The texture palette: kCmdPalette | entries, the start entry, then one word per entry. The chip's
// palette holds 256 entries.
inline constexpr std::uint32_t kCmdPalette = 0x40010000;
inline constexpr std::uint32_t kPaletteMask = 0xFFFF0000;
inline constexpr std::uint32_t kPaletteEntries = 256;
// A texture's register block: Reg3D(k3DRegTextureBlock, levels + 2), then the level count, the
// texel format, the log2 sizes and one device address per level (levels + 3 payload words).
inline constexpr std::uint8_t k3DRegTextureBlock = 0x80;

// Primitive packets: two header words, then as many payload dwords as the first word says.
// Word 0 is type << 16 | payload dwords. A list packet's word 1 is its primitive count less one
// and its payload the 32-byte vertices (8 dwords each). A fan or strip packet, which only the
// bus-interface block of DMA mode 1 takes (it expands them into triangle lists), carries in word
// 1 and the first payload dword the header of the list it expands into, then its vertices.
inline constexpr std::uint32_t kPacketTriangleList = 0x0000;
inline constexpr std::uint32_t kPacketLineList = 0x0001;
inline constexpr std::uint32_t kPacketStrip = 0xB001;
inline constexpr std::uint32_t kPacketFan = 0xB002;
inline constexpr std::uint32_t kPacketTypeShift = 16;
inline constexpr std::uint32_t kPacketLengthMask = 0xFFFF;
inline constexpr std::uint32_t kVertexDwords = 8;

// The chip's 32-byte vertex, the payload record of every primitive packet. x and y are window
// coordinates, z the depth in the depth buffer's units, rhw 1 / clip w (q / w for a projective
// texture coordinate). Bytes 16-19 read as one little-endian word are 0xAARRGGBB. The three bytes
// after alpha are never written by the driver and never read by the chip. A writer fills only the
// fields its state needs; the chip reads a field only under the state that makes the driver write
// it (z with the depth test or depth writes, rhw, s and t with texturing, fog with fog).
struct HwVertex {
    float x, y, z, rhw;
    std::uint8_t blue, green, red, alpha;
    std::uint8_t unused[3];
    std::uint8_t fog; // 0..255; 250 and above is no fog
    float s, t;
};
static_assert(sizeof(HwVertex) == 32);
static_assert(sizeof(HwVertex) == kVertexDwords * 4);
static_assert(offsetof(HwVertex, x) == 0 && offsetof(HwVertex, y) == 4);
static_assert(offsetof(HwVertex, z) == 8 && offsetof(HwVertex, rhw) == 12);
static_assert(offsetof(HwVertex, blue) == 16 && offsetof(HwVertex, green) == 17);
static_assert(offsetof(HwVertex, red) == 18 && offsetof(HwVertex, alpha) == 19);
static_assert(offsetof(HwVertex, unused) == 20 && offsetof(HwVertex, fog) == 23);
static_assert(offsetof(HwVertex, s) == 24 && offsetof(HwVertex, t) == 28);

// The first-vertex mark: OR'ed into the bit pattern of a stored x on the first vertex of every
// triangle of a polygon primitive (triangles, strips, fans, quads, polygons and their clipped
// pieces); the triangles that draw points and line lists never carry it. It moves x by at most
// seven units in the last place. x = 100.0 (0x42C80000) marked is 0x42C80007.
inline constexpr std::uint32_t kVertexMark = 7;
constexpr std::uint32_t MarkedX(std::uint32_t xBits) {
    return xBits | kVertexMark;
}
static_assert(MarkedX(0x42C80000) == 0x42C80007);

// The header of a triangle-list or line-list packet: word 0 is type << 16 | the dwords after the
// header (8 per vertex), word 1 the primitive count less one.
struct HwPacketHeader {
    std::uint32_t typeLength;
    std::uint32_t countLess1;
};
static_assert(sizeof(HwPacketHeader) == 8);
static_assert(offsetof(HwPacketHeader, countLess1) == 4);
constexpr std::uint32_t ListHeaderWord(std::uint32_t type, std::uint32_t vertices) {
    return type << kPacketTypeShift | ((vertices * kVertexDwords) & kPacketLengthMask);
}
// The bytes a list packet of this many vertices takes.
constexpr std::uint32_t ListPacketBytes(std::uint32_t vertices) {
    return sizeof(HwPacketHeader) + vertices * sizeof(HwVertex);
}
// One triangle: length 24, type 0, count 0, 104 bytes; a full batch of 24 triangles 2,312 bytes;
// one line: length 16, type 1, 72 bytes.
static_assert(ListHeaderWord(kPacketTriangleList, 3) == 24);
static_assert(ListPacketBytes(3) == 104 && ListPacketBytes(72) == 2312);
static_assert(ListHeaderWord(kPacketLineList, 2) == 0x00010010 && ListPacketBytes(2) == 72);

// The header of a fan or strip packet of n >= 3 vertices (DMA mode 1 only): word 0 is
// type << 16 | (8n + 1), the payload counting word 2 and the vertices but not word 1; words 1 and
// 2 are the header of the triangle list it expands into (type 0, 24(n - 2) dwords, n - 3). The
// vertices follow in GL order. The packet takes 12 + 32n bytes and expands into 8 + 96(n - 2).
struct HwFanStripHeader {
    std::uint32_t typeLength;         // kPacketFan or kPacketStrip << 16 | (8n + 1)
    std::uint32_t expandedTypeLength; // kPacketTriangleList << 16 | 24(n - 2)
    std::uint32_t expandedCountLess1; // n - 3
};
static_assert(sizeof(HwFanStripHeader) == 12);
static_assert(offsetof(HwFanStripHeader, expandedTypeLength) == 4);
static_assert(offsetof(HwFanStripHeader, expandedCountLess1) == 8);
constexpr HwFanStripHeader FanStripHeader(std::uint32_t type, std::uint32_t n) {
    return {type << kPacketTypeShift | ((8 * n + 1) & kPacketLengthMask),
            kPacketTriangleList << kPacketTypeShift | ((24 * (n - 2)) & kPacketLengthMask), n - 3};
}
// A fan of 3: (0xB002 << 16) + 25, 24, 0; a strip of 4: (0xB001 << 16) + 33, 48, 1.
static_assert(FanStripHeader(kPacketFan, 3).typeLength == (0xB002u << 16) + 25);
static_assert(FanStripHeader(kPacketFan, 3).expandedTypeLength == 24);
static_assert(FanStripHeader(kPacketFan, 3).expandedCountLess1 == 0);
static_assert(FanStripHeader(kPacketStrip, 4).typeLength == (0xB001u << 16) + 33);
static_assert(FanStripHeader(kPacketStrip, 4).expandedTypeLength == 48);
static_assert(FanStripHeader(kPacketStrip, 4).expandedCountLess1 == 1);

} // namespace kvx

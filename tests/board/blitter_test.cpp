// Tests of the 2D blitter against a fake device memory: fills, the ROP3 table, overlapping copies,
// pattern alignment, monochrome and glyph sources, colour keys, refusal of bad packets and a
// randomized robustness run. Expected images come from simple per-pixel reference computations
// in this file (written from the chip behaviour documented at the top of board/blitter.cpp),
// never from the blitter itself.
#include "board/blitter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kvx/packets.h"

namespace {

using board::Blitter;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// 1 MiB leaves room for the surfaces at kBase, the source images at 0x40000 and 0x60000 and the
// pattern slot at 0xF0000 without overlap, so drawing at kBase does not change the inputs stored
// elsewhere.
constexpr std::uint32_t kVramBytes = 1u << 20;
constexpr std::uint32_t kHostBytes = 64u << 10;
// The pattern tests take the column as x & 7. That equals the linear pixel & 7 only because this
// offset and their pitches of 256 pixels are both whole multiples of 8 pixels: 0x18000 = 98304 =
// 4096 * 24 = 3072 * 32.
constexpr std::uint32_t kBase = 0x18000; // a surface offset that is a multiple of 8 pixels at
                                         // every depth (24 bpp included)
constexpr std::uint32_t kSlot = 0xF0000; // pattern slot offset
constexpr std::uint32_t kFormat = kvx::kBlitFormatPresent;

// Two regions as the board has them: video memory at device 0 and a small host-data region in
// the AGP aperture. Each is its own heap block, so the sanitizer sees any access past it.
class FakeMemory : public board::DeviceMemory {
public:
    // Random contents make a stray write visible almost anywhere it lands, which zeroed memory
    // would not do for a write of zeros. The fixed seed gives each test the same starting image,
    // so a failure repeats.
    FakeMemory() : vram(kVramBytes), host(kHostBytes) {
        std::mt19937 rng(1234);
        for (auto& b : vram)
            b = static_cast<std::uint8_t>(rng());
        for (auto& b : host)
            b = static_cast<std::uint8_t>(rng());
    }
    // Tries video memory first and then the aperture region. A range has to lie wholly inside one
    // of them; otherwise the result is null, which is how the fake device reports an address it
    // does not back.
    std::uint8_t* Translate(std::uint32_t address, std::uint32_t bytes) override {
        if (std::uint8_t* p = In(vram, board::kVramDevice, address, bytes))
            return p;
        return In(host, board::kAgpDevice, address, bytes);
    }
    // Public so that tests can plant sources, patterns and keys directly, and copy the whole block
    // before a run to compare it afterwards.
    Bytes vram;
    Bytes host;

private:
    // Turns a device address range into a pointer into `region`, or null if any part of the range
    // falls outside it. The pointer stays valid because the vectors are not resized after
    // construction.
    static std::uint8_t* In(Bytes& region, std::uint32_t base, std::uint32_t address,
                            std::uint32_t bytes) {
        // Has to come before the subtraction: the values are unsigned, so an address below the
        // base would wrap to a huge offset.
        if (address < base)
            return nullptr;
        const std::uint32_t offset = address - base;
        // Comparing against the space left avoids computing offset + bytes, which could wrap in 32
        // bits. With 1 MiB, offset 0xFFFFC and 8 bytes leave only 4, so the range is refused. The
        // first test also keeps the subtraction from going below zero. An offset equal to the size
        // passes only with zero bytes.
        if (offset > region.size() || bytes > region.size() - offset)
            return nullptr;
        return region.data() + offset;
    }
};

// `bpp` means bytes per pixel throughout these tests, and the field stores it less one: 1 to 4
// become 0 to 3. Zero must not be passed, as the subtraction would wrap and spill into the other
// control bits.
std::uint32_t FormatFor(std::uint32_t bpp) {
    return kFormat | (bpp - 1) << kvx::kBlitFormatBppShift;
}

// A BlitPacket's words 1 to 11, unnamed fields zero.
struct Fields {
    // The order is the packet's word order, and the designated initialisers in the tests must
    // follow it too. ulPitches holds the source pitch in its low half and the destination pitch in
    // its high half; ulSize holds rows in the high half and the row width in bytes, not pixels, in
    // the low half.
    std::uint32_t ulPitches = 0, ulColor0 = 0, ulColor1 = 0, ulMode = 0, ulControl = 0,
                  ulPattern = 0, ulSource = 0, ulDest = 0, ulFore = 0, ulBack = 0, ulSize = 0;
};

// The words of a BlitPacket, followed (when `data` is given) by its inline block and a NOP.
Words Packet(const Fields& f, const Words& data = {}) {
    const kvx::BlitPacket p{kvx::kCmdBlit, f.ulPitches, f.ulColor0,  f.ulColor1,
                            f.ulMode,      f.ulControl, f.ulPattern, f.ulSource,
                            f.ulDest,      f.ulFore,    f.ulBack,    f.ulSize};
    // Twelve words hold the command and the eleven fields. The copy below writes sizeof(p) bytes,
    // so this count must grow with the struct.
    Words w(12);
    std::memcpy(w.data(), &p, sizeof(p));
    if (!data.empty()) {
        // The header stores the number of data words less one, so two words give 1. An empty block
        // cannot be expressed this way, hence the guard above.
        w.push_back(kvx::kCmdInlineData | static_cast<std::uint32_t>(data.size() - 1));
        w.insert(w.end(), data.begin(), data.end());
        // The NOP gives the blitter a word after the block that it must not consume: the expected
        // counts are 12 + 1 + data words, without it.
        w.push_back(kvx::kCmdNop);
    }
    return w;
}

// Rounds up to whole words and leaves the spare tail bytes zero, so 13 bytes become 4 words.
// Copying bytes rather than building values keeps them in memory order, as the blitter would read
// a bitmap.
Words ToWords(const Bytes& bytes) {
    Words w((bytes.size() + 3) / 4);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    return w;
}

// Bitwise ROP3 from its truth table: result bit = rop bit (P << 2 | S << 1 | D).
std::uint8_t RefRop(std::uint8_t rop, std::uint8_t p, std::uint8_t s, std::uint8_t d) {
    std::uint8_t r = 0;
    for (int b = 0; b < 8; ++b) {
        const int index = ((p >> b) & 1) << 2 | ((s >> b) & 1) << 1 | ((d >> b) & 1);
        r |= static_cast<std::uint8_t>(((rop >> index) & 1) << b);
    }
    return r;
}

// Stores the low byte first and ignores colour bytes above the depth: 0x123456 at 3 bytes per
// pixel becomes 56 34 12, and at 1 byte only 56. The index is unchecked, so callers must keep the
// pixel inside `mem`.
void PutPixel(Bytes& mem, std::uint32_t address, std::uint32_t color, std::uint32_t bpp) {
    for (std::uint32_t i = 0; i < bpp; ++i)
        mem[address + i] = std::uint8_t(color >> (8 * i));
}

::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "size differs";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            // Bytes before `i` are already known to match, so counting from there gives the total.
            // That total helps to tell one wrong pixel from a misplaced image.
            std::size_t bad = 0;
            for (std::size_t j = i; j < expected.size(); ++j)
                bad += expected[j] != actual[j];
            return ::testing::AssertionFailure()
                   << "first difference at offset 0x" << std::hex << i << ": expected 0x"
                   << int(expected[i]) << ", actual 0x" << int(actual[i]) << std::dec << " (" << bad
                   << " bytes differ)";
        }
    }
    return ::testing::AssertionSuccess();
}

// Packs MSB-first bits.
void SetBit(Bytes& row, std::uint32_t bit, bool value) {
    // Only ever sets bits, so the row must start out zeroed. Bit 0 is 0x80 of byte 0, and bit 10
    // is 0x20 of byte 1.
    if (value)
        row[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
}

// GoogleTest builds a new fixture for each test, so memory, registers, packet count and random
// sequence start afresh every time. Within one test they carry over from case to case, which is
// why the loops take a new copy of video memory before each run.
class BlitterTest : public ::testing::Test {
protected:
    // Returns the number of words consumed, with 0 meaning the command was refused.
    std::uint32_t Run(const Words& w) { return blitter.Execute(w.data(), std::uint32_t(w.size())); }
    void ExpectRun(const Words& w, std::uint32_t consumed) {
        EXPECT_EQ(consumed, Run(w)) << "LastError: " << blitter.LastError();
    }
    // Must stay declared before `blitter`: members are constructed in declaration order, and the
    // blitter is given this object when it is built.
    FakeMemory mem;
    Blitter blitter{mem};
    std::mt19937 rng{42};
};

// ---- Solid fills ------------------------------------------------------------------------------

struct FillCase {
    // `pitch` is in bytes, the rectangle in pixels. `word2` is what goes into the packet and
    // `color` is what should reach memory, kept apart because they differ at 8 bpp.
    std::uint32_t bpp, pitch, x, y, w, h, word2, color;
};
// The colour drawn is the low bytes-per-pixel bytes of word 2; 8 bpp carries the index doubled.
const FillCase kFills[] = {
    {1, 256, 3, 2, 13, 5, 0x00001212, 0x12},
    {2, 512, 5, 1, 9, 4, 0x0000F81F, 0xF81F},
    {3, 768, 1, 3, 7, 6, 0x00123456, 0x123456},
    {4, 1024, 2, 0, 5, 3, 0x80A1B2C3, 0x80A1B2C3},
};

TEST_F(BlitterTest, SolidFillWritesTheColourInsideTheRectangleOnly) {
    for (const FillCase& c : kFills) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp);
        // The copy covers the whole of video memory, so the comparison also catches a write just
        // outside the rectangle or far away from it.
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                PutPixel(expected, kBase + (c.y + y) * c.pitch + (c.x + x) * c.bpp, c.color, c.bpp);
            }
        }
        // ROP 0xF0 yields the pattern alone, so the solid colour lands unchanged. For the 3-byte
        // case the size word is 6 << 16 | 21: seven pixels are 21 bytes.
        ExpectRun(Packet({.ulPitches = c.pitch << 16,
                          .ulColor0 = c.word2,
                          .ulControl = FormatFor(c.bpp) | kvx::kBlitPatternSolid | 0xF0,
                          .ulDest = kBase + c.y * c.pitch + c.x * c.bpp,
                          .ulSize = c.h << 16 | c.w * c.bpp}),
                  12);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

TEST_F(BlitterTest, EmptyRectangleIsANoOpThatStillConsumesItsInlineBlock) {
    const Bytes before = mem.vram;
    // ROP 0xFF sets each bit it touches, so a single byte drawn by mistake would show up against
    // the random background.
    ExpectRun(Packet({.ulPitches = 256 << 16, .ulControl = 0xFF, .ulDest = kBase, .ulSize = 0}),
              12);
    // Size 7 means zero rows of 7 bytes. There is nothing to draw, yet the header and its two data
    // words must still be counted, or the next command would be read from the middle of the bitmap
    // data.
    ExpectRun(Packet({.ulPitches = 256 << 16,
                      .ulMode = kvx::kBlitModeMono,
                      .ulControl = kFormat | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
                      .ulDest = kBase,
                      .ulSize = 7},
                     {1, 2}),
              12 + 3);
    EXPECT_TRUE(SameBytes(before, mem.vram));
    // Both empty operations count as executed, unlike refused packets, which leave the count
    // alone.
    EXPECT_EQ(2u, blitter.PacketsExecuted());
}

// ---- ROP3 -------------------------------------------------------------------------------------

// Every ROP3 over a colour pattern, a source and the destination, byte by byte, against the
// truth-table reference. The 13-byte rows exercise the word loop and its tail.
TEST_F(BlitterTest, EveryRop3MatchesTheTruthTable) {
    // Nine rows starting at pattern row 5 use rows 5, 6, 7, 0 and so on, so the pattern wraps
    // vertically; 13 columns make it wrap horizontally as well.
    constexpr std::uint32_t kPitch = 64, kW = 13, kH = 9, kSrc = 0x40000, kPatRow = 5;
    // An 8 by 8 colour pattern at one byte per pixel takes 64 bytes.
    for (std::uint32_t i = 0; i < 64; ++i)
        mem.vram[kSlot + i] = std::uint8_t(rng());
    for (unsigned rop = 0; rop < 256; ++rop) {
        SCOPED_TRACE(::testing::Message() << "ROP3 0x" << std::hex << rop);
        // Each ROP works on what the previous one left behind, so the expected image has to be
        // rebuilt from current memory. Inputs are read from mem.vram and results go to `expected`,
        // which keeps the two apart.
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint32_t d = kBase + y * kPitch + x;
                const std::uint8_t p = mem.vram[kSlot + ((kPatRow + y) & 7) * 8 + (x & 7)];
                expected[d] =
                    RefRop(std::uint8_t(rop), p, mem.vram[kSrc + y * kPitch + x], mem.vram[d]);
            }
        }
        ExpectRun(Packet({.ulPitches = kPitch | kPitch << 16,
                          .ulControl = kFormat | kPatRow << kvx::kBlitPatternRowShift | rop,
                          .ulPattern = kSlot,
                          .ulSource = kSrc,
                          .ulDest = kBase,
                          .ulSize = kH << 16 | kW}),
                  12);
        // A fatal check: the first ROP that differs ends the test, since the following ones would
        // mostly repeat the same failure up to 256 times.
        ASSERT_TRUE(SameBytes(expected, mem.vram));
    }
}

// ---- Overlapping copies -----------------------------------------------------------------------

struct CopyCase {
    int dx, dy; // destination minus source, in pixels
    std::uint8_t rop;
};
// The table covers the four diagonals, each axis on its own in both directions, and no movement.
// The one-pixel shifts overlap the most, and ROPs 0x66 and 0x99 also read the destination, so a
// pixel processed twice or in the wrong order changes the result.
const CopyCase kCopies[] = {
    {3, 2, 0xCC},  {-3, 2, 0xCC}, {3, -2, 0xCC}, {-3, -2, 0xCC}, {5, 0, 0xCC},
    {-5, 0, 0xCC}, {0, 3, 0xCC},  {0, -3, 0xCC}, {1, 0, 0x66},   {-1, 1, 0x66},
    {2, -1, 0x66}, {1, 1, 0x99},  {0, 0, 0xCC},
};

// Direction bits and start addresses as the copy paths compute them; the result must equal
// moving the whole source rectangle at once.
TEST_F(BlitterTest, OverlappingCopiesInAllDirectionsActLikeMemmove) {
    constexpr std::uint32_t kBpp = 2, kPitch = 512, kW = 11, kH = 7;
    for (const CopyCase& c : kCopies) {
        SCOPED_TRACE(::testing::Message()
                     << "offset " << c.dx << "," << c.dy << " rop 0x" << std::hex << int(c.rop));
        // The signed offsets are added in unsigned arithmetic, where wrapping gives the right
        // answer as long as the sum is not negative: 20 + (-5) is 15.
        const std::uint32_t sx = 20, sy = 10, dx = sx + c.dx, dy = sy + c.dy;
        Bytes expected = mem.vram;
        // The source is saved before anything is written to `expected`, because the rectangles
        // overlap and a row-by-row reference could otherwise pick up pixels it had already
        // replaced.
        Bytes moved(kW * kBpp * kH);
        for (std::uint32_t y = 0; y < kH; ++y) {
            std::memcpy(&moved[y * kW * kBpp], &mem.vram[kBase + (sy + y) * kPitch + sx * kBpp],
                        kW * kBpp);
        }
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t i = 0; i < kW * kBpp; ++i) {
                std::uint8_t& d = expected[kBase + (dy + y) * kPitch + dx * kBpp + i];
                // The pattern argument can be 0 because none of the ROPs in kCopies depends on P.
                d = RefRop(c.rop, 0, moved[y * kW * kBpp + i], d);
            }
        }
        std::uint32_t control = c.rop, srow = sy, drow = dy, scol = sx * kBpp, dcol = dx * kBpp;
        // When the destination lies to the right, the copy must run from right to left so that it
        // reads source bytes before overwriting them. The start is then the last byte of the row,
        // not its last pixel: for dx = 3, the source column goes from 40 to 61 and the destination
        // column from 46 to 67.
        if (sx < dx) {
            control |= kvx::kBlitXDec;
            scol += kW * kBpp - 1;
            dcol += kW * kBpp - 1;
        }
        // The same holds for rows: moving down starts at the last row. For dy = 2, the source row
        // goes from 10 to 16 and the destination row from 12 to 18. The two directions are chosen
        // independently, so a move left and down runs x upwards and y downwards.
        if (sy < dy) {
            control |= kvx::kBlitYDec;
            srow += kH - 1;
            drow += kH - 1;
        }
        ExpectRun(Packet({.ulPitches = kPitch | kPitch << 16,
                          .ulControl = control,
                          .ulSource = kBase + srow * kPitch + scol,
                          .ulDest = kBase + drow * kPitch + dcol,
                          .ulSize = kH << 16 | kW * kBpp}),
                  12);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

TEST_F(BlitterTest, CopiesFromHostDataInTheAperture) {
    // The source pitch of 24 bytes exceeds the 20-byte row and differs from the destination pitch,
    // so mixing up the two pitches or treating the rows as contiguous gives a wrong image.
    constexpr std::uint32_t kPitch = 1024, kHostPitch = 24, kW = 5, kH = 4, kOffset = 0x100;
    Bytes expected = mem.vram;
    for (std::uint32_t y = 0; y < kH; ++y) {
        std::memcpy(&expected[kBase + (2 + y) * kPitch + 3 * 4],
                    &mem.host[kOffset + y * kHostPitch], kW * 4);
    }
    // The aperture address is not in video memory, so Translate falls through to the host region.
    // The destination is row 2, pixel 3 at 4 bytes per pixel.
    ExpectRun(Packet({.ulPitches = kHostPitch | kPitch << 16,
                      .ulControl = 0xCC,
                      .ulSource = board::kAgpDevice + kOffset,
                      .ulDest = kBase + 2 * kPitch + 3 * 4,
                      .ulSize = kH << 16 | kW * 4}),
              12);
    EXPECT_TRUE(SameBytes(expected, mem.vram));
}

// ---- Patterns ---------------------------------------------------------------------------------

struct PatternCase {
    // `row` is the pattern row for the top row of the rectangle. Non-zero values and heights above
    // 8 make the row index wrap, and odd x values start in the middle of a pattern row.
    std::uint32_t bpp, x, y, w, h, row;
    bool bottomUp; // drawn with bit 9 from the last row
};
const PatternCase kPatterns[] = {
    {1, 0, 0, 16, 8, 0, false},  {1, 3, 5, 13, 11, 6, false}, {2, 7, 2, 9, 9, 3, false},
    {3, 5, 1, 12, 10, 7, false}, {4, 1, 4, 10, 9, 2, false},  {2, 6, 3, 11, 7, 5, true},
};

// Pattern row of the top row from bits 20-22, +1 per row below; column = linear pixel & 7.
TEST_F(BlitterTest, MonochromePatternAlignsToRowFieldAndLinearColumn) {
    const std::uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x37};
    // Pattern rows sit in the slot with the 16-bit halves of each 32-bit word swapped: row 0 is at
    // byte 2, row 1 at byte 3, row 2 at byte 0 and row 3 at byte 1. The slot therefore holds 24 18
    // 81 42 AA 37 F0 0F.
    for (unsigned r = 0; r < 8; ++r)
        mem.vram[kSlot + (r ^ 2)] = rows[r];
    // The bytes within each colour all differ, so a wrong byte order or a wrong depth shows in the
    // result. At 1 byte per pixel the two colours reduce to 0x44 and 0xD8.
    const std::uint32_t c0 = 0x11223344, c1 = 0xA5B6C7D8;
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp << " at " << c.x << "," << c.y);
        const std::uint32_t pitch = 256 * c.bpp;
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = c.x; x < c.x + c.w; ++x) {
                // The leftmost column is the top bit. In the second case, with row 6 and x = 3,
                // the top row uses 0xAA shifted right by 4, whose low bit is 0, so c0 is drawn.
                // Two rows further down the index wraps to rows[0].
                const bool bit = (rows[(c.row + y) & 7] >> (7 - (x & 7))) & 1;
                PutPixel(expected, kBase + (c.y + y) * pitch + x * c.bpp, bit ? c1 : c0, c.bpp);
            }
        }
        // Drawing upwards moves only the start address; the row field still names the pattern row
        // of the top row. In the last case the start is row 3 + 7 - 1 = 9, and that row must show
        // pattern row (5 + 6) & 7 = 3.
        const std::uint32_t startRow = c.bottomUp ? c.y + c.h - 1 : c.y;
        ExpectRun(Packet({.ulPitches = pitch << 16,
                          .ulColor0 = c0,
                          .ulColor1 = c1,
                          .ulControl = FormatFor(c.bpp) | kvx::kBlitPatternMono |
                                       c.row << kvx::kBlitPatternRowShift |
                                       (c.bottomUp ? kvx::kBlitYDec : 0) | 0xF0,
                          .ulPattern = kSlot,
                          .ulDest = kBase + startRow * pitch + c.x * c.bpp,
                          .ulSize = c.h << 16 | c.w * c.bpp}),
                  12);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

// Colour slots: 8 rows of 8 pixels at a row pitch of 8, 16, 32 and 32 bytes for 1 to 4 bytes per
// pixel. PATINVERT (0x5A) also checks that the pattern meets the destination per pixel.
TEST_F(BlitterTest, ColourPatternAlignsToRowFieldAndLinearColumn) {
    // 256 bytes fill the largest slot, 8 rows of 32 bytes, so the smaller depths are covered too.
    for (std::uint32_t i = 0; i < 256; ++i)
        mem.vram[kSlot + i] = std::uint8_t(rng());
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp << " at " << c.x << "," << c.y);
        const std::uint32_t pitch = 256 * c.bpp;
        // At 3 bytes per pixel a row uses 24 of its 32 bytes, and the last 8 are skipped. Taking
        // 24 as the pitch would shift each row after the first.
        const std::uint32_t slotPitch = c.bpp == 1 ? 8 : c.bpp == 2 ? 16 : 32;
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = c.x; x < c.x + c.w; ++x) {
                for (std::uint32_t b = 0; b < c.bpp; ++b) {
                    // In the 3-byte case with row 7 and x = 5, the first pixel starts at slot
                    // offset 7 * 32 + 5 * 3 = 239.
                    const std::uint8_t p =
                        mem.vram[kSlot + ((c.row + y) & 7) * slotPitch + (x & 7) * c.bpp + b];
                    std::uint8_t& d = expected[kBase + (c.y + y) * pitch + x * c.bpp + b];
                    // 0x5A does not depend on S, so the source argument can be 0.
                    d = RefRop(0x5A, p, 0, d);
                }
            }
        }
        const std::uint32_t startRow = c.bottomUp ? c.y + c.h - 1 : c.y;
        ExpectRun(Packet({.ulPitches = pitch << 16,
                          .ulControl = FormatFor(c.bpp) | kvx::kBlitPatternColor |
                                       c.row << kvx::kBlitPatternRowShift |
                                       (c.bottomUp ? kvx::kBlitYDec : 0) | 0x5A,
                          .ulPattern = kSlot,
                          .ulDest = kBase + startRow * pitch + c.x * c.bpp,
                          .ulSize = c.h << 16 | c.w * c.bpp}),
                  12);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

// ---- Monochrome sources and glyphs ------------------------------------------------------------

// Inline 1 bpp rows at a pitch of ((width + phase + 7) / 8 + 7) & ~7 bytes, first pixel at bit
// `phase`. Mode 0x05 colours from words 2/3, mode 0x0D from words 9/10 (words 2/3 then hold a
// solid pattern and the pattern's 1 colour, which must not leak into the source).
TEST_F(BlitterTest, MonochromeInlineSourceExpandsWithEveryPhaseAndBothColourModes) {
    // Thirteen pixels take 2 source bytes at phase 0 and 3 from phase 4 on, so the phases cover
    // both cases of crossing into a further byte.
    constexpr std::uint32_t kW = 13, kH = 5;
    // The decoys go into whichever pair of colour words the mode under test must ignore. If the
    // blitter reads the wrong pair, they appear in the image.
    const std::uint32_t c0 = 0x00102030, c1 = 0x00A0B0C0, decoy0 = 0x00EEEEEE, decoy1 = 0x00DDDDDD;
    for (std::uint32_t bpp : {1u, 2u, 3u}) {
        for (bool colorsMode : {false, true}) {
            for (std::uint32_t phase = 0; phase < 8; ++phase) {
                SCOPED_TRACE(::testing::Message()
                             << "bpp " << bpp << " mode " << (colorsMode ? "0x0D" : "0x05")
                             << " phase " << phase);
                const std::uint32_t pitch = 256 * bpp, x0 = 4, y0 = 6;
                // The row is rounded up to whole bytes and then to 8. At phase 7 this is (13 + 7 +
                // 7) / 8 = 3 bytes, rounded to 8.
                const std::uint32_t srcPitch = ((kW + phase + 7) / 8 + 7) & ~7u;
                Bytes data(kH * srcPitch);
                Bytes expected = mem.vram;
                for (std::uint32_t y = 0; y < kH; ++y) {
                    Bytes row(srcPitch);
                    for (std::uint32_t x = 0; x < kW; ++x) {
                        const bool bit = rng() & 1;
                        SetBit(row, phase + x, bit);
                        PutPixel(expected, kBase + (y0 + y) * pitch + (x0 + x) * bpp, bit ? c1 : c0,
                                 bpp);
                    }
                    // Bits before the phase and after the row are set: they must be ignored.
                    for (std::uint32_t b = 0; b < phase; ++b)
                        SetBit(row, b, true);
                    std::memcpy(&data[y * srcPitch], row.data(), srcPitch);
                }
                // ROP 0xCC takes the expanded source only, so the pattern colour has no part in
                // the expected image.
                Fields p{
                    .ulPitches = pitch << 16,
                    .ulMode = (colorsMode ? kvx::kBlitModeMonoColors : kvx::kBlitModeMono) | phase,
                    .ulControl = FormatFor(bpp) | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
                    .ulDest = kBase + y0 * pitch + x0 * bpp,
                    .ulSize = kH << 16 | kW * bpp};
                if (colorsMode) {
                    p.ulControl |= kvx::kBlitPatternSolid;
                    p.ulColor0 = decoy0;
                    p.ulColor1 = decoy1;
                    // The 0 bits take their colour from ulFore and the 1 bits from ulBack,
                    // matching the order of ulColor0 and ulColor1 in the other mode.
                    p.ulFore = c0;
                    p.ulBack = c1;
                } else {
                    p.ulColor0 = c0;
                    p.ulColor1 = c1;
                    p.ulFore = decoy0;
                    p.ulBack = decoy1;
                }
                const Words data32 = ToWords(data);
                // Five rows of 8 bytes make 10 data words, so 12 + 1 + 10 = 23 words are consumed
                // and the closing NOP is left.
                ExpectRun(Packet(p, data32), 12 + 1 + std::uint32_t(data32.size()));
                EXPECT_TRUE(SameBytes(expected, mem.vram));
            }
        }
    }
}

struct GlyphCase {
    // `left` and `right` count source bits to skip on either side of the `width` visible ones, so
    // a stored row has left + width + right bits.
    std::uint32_t bpp, width, height, left, right;
    bool packed; // unclipped form: mode 0x02000000, rows of (width + 7) / 8 bytes
};
const GlyphCase kGlyphs[] = {
    {1, 10, 12, 0, 0, true}, {2, 17, 5, 0, 0, true},  {3, 10, 12, 0, 0, true},
    {2, 11, 6, 6, 3, false}, {4, 9, 4, 13, 0, false}, {1, 5, 3, 0, 60, false},
};

// Glyphs through the state and start commands, as the text path writes them: 1 bits take the
// colour in word 3, 0 bits leave the destination alone.
TEST_F(BlitterTest, GlyphsDrawOneBitsAndLeaveZeroBitsTransparent) {
    const std::uint32_t fg = 0x00C0FFEE;
    for (const GlyphCase& c : kGlyphs) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp << " width " << c.width << " skips "
                                          << c.left << "/" << c.right);
        const std::uint32_t pitch = 256 * c.bpp, x0 = 9, y0 = 3;
        // Packed rows are only byte aligned, the clipped form pads each row to 8 bytes, and both
        // pad the whole block to 8. A packed glyph of 17 by 5 has 3-byte rows, 15 bytes in all,
        // padded to 16. With 5 visible and 60 skipped bits the row takes 9 bytes and the pitch
        // becomes 16.
        const std::uint32_t rowBytes = (c.left + c.width + c.right + 7) / 8;
        const std::uint32_t srcPitch = c.packed ? rowBytes : (rowBytes + 7) & ~7u;
        Bytes data((c.height * srcPitch + 7) & ~7u);
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            Bytes row(srcPitch);
            for (std::uint32_t x = 0; x < c.left + c.width + c.right; ++x) {
                const bool inside = x >= c.left && x < c.left + c.width;
                // Skipped bits are set to 1 because a 0 would be transparent anyway and would hide
                // a blitter that failed to skip them.
                const bool bit = inside ? (rng() & 1) != 0 : true; // skipped bits set
                SetBit(row, x, bit);
                if (inside && bit) {
                    // The first visible bit lands on x0 whatever the left skip is, since the
                    // destination address in the packet already points at the first visible pixel.
                    PutPixel(expected, kBase + (y0 + y) * pitch + (x0 + x - c.left) * c.bpp, fg,
                             c.bpp);
                }
            }
            std::memcpy(&data[y * srcPitch], row.data(), srcPitch);
        }
        Words data32 = ToWords(data);
        // These two words belong to the inline block and must be consumed along with it, yet they
        // are not part of the glyph rows and must not change the image.
        if (c.bpp == 3)
            data32.insert(data32.end(), {0xDEADBEEF, 0xDEADBEEF}); // 24 bpp extra

        // The state command loads words 1, 2, 3, 5 and 6 of a full packet: pitches, the two
        // colours, control and pattern. The start command supplies the remaining words used here:
        // mode, source, destination and size.
        const Words state = {kvx::kCmdBlitState,
                             pitch << 16,
                             0,
                             fg,
                             (FormatFor(c.bpp) & kvx::kBlitFormatMask) | 0x34CC,
                             0};
        ExpectRun(state, 6);
        // The conditional binds more loosely than the ORs, so the skips belong to the
        // unclipped-pitch branch alone. Skips of 6 left and 3 right add 0x306 to the mode.
        const std::uint32_t mode =
            c.packed ? 0x02000000 : kvx::kBlitModeMono | c.right << 8 | c.left;
        // A NOP sits between the start command and the inline header, so the blitter has to step
        // over it to find the bitmap, and must count it as consumed.
        Words start = {kvx::kCmdBlitStart,
                       mode,
                       0,
                       kBase + y0 * pitch + x0 * c.bpp,
                       c.height << 16 | c.width * c.bpp,
                       kvx::kCmdNop,
                       kvx::kCmdInlineData | std::uint32_t(data32.size() - 1)};
        start.insert(start.end(), data32.begin(), data32.end());
        // Taken before the closing NOP is added, as that word lies outside the command.
        const std::uint32_t consumed = std::uint32_t(start.size());
        start.push_back(kvx::kCmdNop);
        ExpectRun(start, consumed);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

// ---- Colour keys ------------------------------------------------------------------------------

TEST_F(BlitterTest, ColourKeysSkipKeyedSourcePixelsOrWriteOnlyOverKeyedDestination) {
    constexpr std::uint32_t kPitch = 512, kW = 8, kH = 4, kKey = 0x1234, kSrc = 0x60000;
    for (bool onDest : {false, true}) {
        SCOPED_TRACE(onDest ? "destination key" : "source key");
        // Marks every third pixel counted across rows: pixels 0, 3 and 6 of row 0, then 1, 4 and 7
        // of row 1. The copied and skipped pixels therefore form a different layout on successive
        // rows.
        for (std::uint32_t i = 0; i < kW * kH; i += 3) {
            PutPixel(mem.vram, (onDest ? kBase : kSrc) + (i / kW) * kPitch + (i % kW) * 2, kKey, 2);
        }
        // Taken after the key pixels are planted, so that they count as background rather than as
        // changes made by the blit.
        Bytes expected = mem.vram;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint32_t s = kSrc + y * kPitch + x * 2, d = kBase + y * kPitch + x * 2;
                const bool keyed = (onDest ? mem.vram[d] | mem.vram[d + 1] << 8
                                           : mem.vram[s] | mem.vram[s + 1] << 8) == kKey;
                // One comparison serves both modes. With a source key, onDest is false and only
                // pixels that are not keyed are copied; with a destination key, only pixels whose
                // destination is keyed are.
                if (keyed == onDest)
                    std::memcpy(&expected[d], &mem.vram[s], 2);
            }
        }
        // The 16-bit key is repeated in both halves of word 2, like the doubled index in the 8 bpp
        // fill.
        ExpectRun(Packet({.ulPitches = kPitch | kPitch << 16,
                          .ulColor0 = kKey | kKey << 16,
                          .ulControl = 1u << kvx::kBlitFormatBppShift | 0x100000 |
                                       (onDest ? 0x1C000 : kvx::kBlitColorKey) | 0xCC,
                          .ulSource = kSrc,
                          .ulDest = kBase,
                          .ulSize = kH << 16 | kW * 2}),
                  12);
        EXPECT_TRUE(SameBytes(expected, mem.vram));
    }
}

// ---- Command decoding and refusals ------------------------------------------------------------

TEST_F(BlitterTest, StateCommandLoadsRegistersThatTheStartCommandUses) {
    ExpectRun(
        {kvx::kCmdBlitState, 256 << 16, 0x77, 0x88, kFormat | kvx::kBlitPatternSolid | 0xF0, kSlot},
        6);
    EXPECT_EQ(0x77u, blitter.Register(2));
    // Loading registers draws nothing and does not count as an executed packet.
    EXPECT_EQ(0u, blitter.PacketsExecuted());
    Bytes expected = mem.vram;
    for (std::uint32_t x = 0; x < 6; ++x)
        expected[kBase + 256 + x] = 0x77;
    // Consumes 5 words. The pitch, colour, control and ROP all come from the state command before
    // it; only the rectangle is given here.
    ExpectRun({kvx::kCmdBlitStart, 0, 0, kBase + 256, 1 << 16 | 6}, 5);
    EXPECT_TRUE(SameBytes(expected, mem.vram));
    // A refused start leaves the registers as they were.
    EXPECT_EQ(0u, Run({kvx::kCmdBlitStart, 0, 0, kVramBytes, 1 << 16 | 6}));
    // Register 8 is the destination word. It still holds the address from the successful start,
    // not kVramBytes from the refused one.
    EXPECT_EQ(kBase + 256, blitter.Register(8));
}

struct RefusalCase {
    const char* name;
    Words words;
    // A value below words.size() makes the blitter see a packet cut short, although the remaining
    // words do exist in memory.
    std::uint32_t available; // 0: all words
};

// A valid fill that most cases alter in one field. It has to be defined before kRefusals, whose
// initialisers read it when the program starts.
const Fields kFill{.ulPitches = 256 << 16,
                   .ulColor0 = 0x55,
                   .ulControl = kFormat | kvx::kBlitPatternSolid | 0xF0,
                   .ulDest = kBase,
                   .ulSize = 4 << 16 | 8};

// Takes the fields by value, so kFill itself stays unchanged for the other cases.
Fields With(Fields p, std::uint32_t Fields::*field, std::uint32_t value) {
    p.*field = value;
    return p;
}

// Limits are crossed narrowly where possible. 0x1000 rows at pitch 256 span 1 MiB, too much from
// kBase. The host source starts 0x8000 before the end with pitch 0x4000, so two rows fit and the
// third does not. The mono slot has 4 of its 8 bytes, the colour slot 200 of 256. Eight bytes are
// no whole number of 3-byte pixels. Three mono rows at an 8-byte pitch need 6 words, not 4. The
// cut-off block needs 15 words and gets 14.
const RefusalCase kRefusals[] = {
    {"no words", {}, 0},
    {"not a blitter command", {0x12345678}, 0},
    {"unknown blitter command", {0x6009000A}, 0},
    {"stray inline data", {kvx::kCmdInlineData, 0}, 0},
    {"truncated packet", Packet(kFill), 11},
    {"truncated state command", {kvx::kCmdBlitState, 1, 2, 3}, 0},
    {"destination past video memory", Packet(With(kFill, &Fields::ulDest, kVramBytes - 4)), 0},
    {"last row past video memory", Packet(With(kFill, &Fields::ulSize, 0x1000 << 16 | 8)), 0},
    {"destination outside every region", Packet(With(kFill, &Fields::ulDest, 0x10000000)), 0},
    {"source x decreasing before address 0",
     Packet(With(kFill, &Fields::ulControl, 0xCC | kvx::kBlitXDec)), 0},
    {"y decreasing before address 0",
     Packet({.ulPitches = 0x100 << 16,
             .ulControl = 0xFF | kvx::kBlitYDec,
             .ulDest = 0x80,
             .ulSize = 4 << 16 | 8}),
     0},
    {"source outside every region",
     Packet({.ulPitches = 0x100 | 0x100 << 16,
             .ulControl = 0xCC,
             .ulSource = 0x1FFFFFF0,
             .ulDest = kBase,
             .ulSize = 4 << 16 | 8}),
     0},
    {"source past the host region",
     Packet({.ulPitches = 0x4000 | 0x100 << 16,
             .ulControl = 0xCC,
             .ulSource = board::kAgpDevice + kHostBytes - 0x8000,
             .ulDest = kBase,
             .ulSize = 4 << 16 | 8}),
     0},
    {"mono pattern slot outside",
     Packet({.ulPitches = 0x100 << 16,
             .ulControl = kFormat | kvx::kBlitPatternMono | 0xF0,
             .ulPattern = kVramBytes - 4,
             .ulDest = kBase,
             .ulSize = 4 << 16 | 8}),
     0},
    {"colour pattern slot outside",
     Packet({.ulPitches = 0x100 << 16,
             .ulControl = FormatFor(4) | 0xF0,
             .ulPattern = kVramBytes - 200,
             .ulDest = kBase,
             .ulSize = 4 << 16 | 8}),
     0},
    {"width not a whole number of pixels",
     Packet(With(kFill, &Fields::ulControl, FormatFor(3) | kvx::kBlitPatternSolid | 0xF0)), 0},
    {"glyph without monochrome source",
     Packet(With(kFill, &Fields::ulControl, kFormat | kvx::kBlitGlyph | 0xCC)), 0},
    {"unknown monochrome mode",
     Packet({.ulPitches = 0x100 << 16,
             .ulMode = 0x07000000,
             .ulControl = kFormat | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
             .ulDest = kBase,
             .ulSize = 1 << 16 | 8},
            {0, 0}),
     0},
    {"inline block too short",
     Packet({.ulPitches = 0x100 << 16,
             .ulMode = kvx::kBlitModeMono,
             .ulControl = kFormat | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
             .ulDest = kBase,
             .ulSize = 3 << 16 | 8},
            {0, 0, 0, 0}),
     0},
    {"inline header missing",
     Packet({.ulPitches = 0x100 << 16,
             .ulMode = kvx::kBlitModeMono,
             .ulControl = kFormat | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
             .ulDest = kBase,
             .ulSize = 1 << 16 | 8}),
     0},
    {"inline block cut off by the end of the words",
     Packet({.ulPitches = 0x100 << 16,
             .ulMode = kvx::kBlitModeMono,
             .ulControl = kFormat | kvx::kBlitInline | kvx::kBlitMonoSource | 0xCC,
             .ulDest = kBase,
             .ulSize = 1 << 16 | 8},
            {0, 0}),
     14},
    {"undefined colour-key bits",
     Packet(With(kFill, &Fields::ulControl, 0xCC | kvx::kBlitColorKey | 0x8000)), 0},
};

TEST_F(BlitterTest, RefusesMalformedPacketsWithoutWritingAPixel) {
    // One snapshot serves the whole table, since no case may write. A change made by one case
    // would also fail the comparisons after it.
    const Bytes before = mem.vram, hostBefore = mem.host;
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        const std::uint32_t available = c.available ? c.available : std::uint32_t(c.words.size());
        // The case without words passes a null pointer with a count of 0, so the blitter must
        // check the count before reading the command.
        EXPECT_EQ(0u, blitter.Execute(c.words.empty() ? nullptr : c.words.data(), available));
        EXPECT_FALSE(blitter.LastError().empty());
        EXPECT_TRUE(SameBytes(before, mem.vram));
        EXPECT_TRUE(SameBytes(hostBefore, mem.host));
    }
    EXPECT_EQ(0u, blitter.PacketsExecuted());
}

// Random packets must never crash or touch memory outside the regions (run under the sanitizer
// build). Sizes are kept small so each operation stays quick; everything else is random or drawn
// from values near the region edges.
TEST_F(BlitterTest, RandomPacketsNeverCrash) {
    // A fixed seed gives the same packets on each run, so a failing iteration can be reproduced.
    std::mt19937 r(20240607);
    const std::uint32_t edges[] = {
        0,          kVramBytes - 1,    kVramBytes - 64,
        kVramBytes, board::kAgpDevice, board::kAgpDevice + kHostBytes - 16,
        0xFFFFFFF0, 0x1FFFFFFF};
    // Mixes four kinds of value: fully random, small (up to 0x3FF, plausible pitches and skips),
    // within about 32 bytes of a region edge, and offsets inside video memory. Subtracting 32 may
    // wrap below edge 0, which gives addresses near the top of the 32-bit range.
    auto word = [&]() -> std::uint32_t {
        switch (r() % 4) {
        case 0:
            return r();
        case 1:
            return r() & 0x3FF;
        case 2:
            return edges[r() % std::size(edges)] + (r() % 64) - 32;
        default:
            return r() & 0x0FFFFF;
        }
    };
    std::uint32_t succeeded = 0;
    for (int i = 0; i < 20000; ++i) {
        // 48 words match the largest `available` drawn below, so the count passed in does not
        // exceed the buffer.
        Words w(48);
        for (auto& x : w)
            x = word();
        static const std::uint32_t heads[] = {kvx::kCmdBlit, kvx::kCmdBlitBus, kvx::kCmdBlitState,
                                              kvx::kCmdBlitStart, kvx::kCmdInlineData};
        // Seven times in eight the command is a known one. Fully random first words would nearly
        // always be refused at decoding.
        w[0] = r() % 8 ? heads[r() % std::size(heads)] : r();
        // Keep operations small: at most 64 rows of 512 bytes.
        const std::uint32_t sizeIndex = w[0] == kvx::kCmdBlitStart ? 4 : 11;
        // The size is word 4 of a start command and word 11 of a full packet. The masks give 0 to
        // 63 rows of 0 to 511 bytes, so empty rectangles occur as well.
        w[sizeIndex] = (r() & 0x3F) << 16 | (r() & 0x1FF);
        if (r() % 2)
            w[5] |= kvx::kBlitInline;
        // Places an inline header directly after the command or one or two words later. It is
        // written after word 5 was changed, so for a start command it may replace that word. A
        // header can announce up to 40 data words, more than may remain, which exercises the
        // cut-off checks.
        const std::uint32_t at = (w[0] == kvx::kCmdBlitStart ? 5 : 12) + r() % 3;
        w[at] = kvx::kCmdInlineData | (r() % 40);
        const std::uint32_t available = r() % 49;
        // The same blitter runs through the whole loop, so start commands work with registers left
        // by earlier random state commands and packets.
        const std::uint32_t used = blitter.Execute(w.data(), available);
        // Checks the return contract: no more words are consumed than were offered, and a result
        // of 0 comes with an error text.
        ASSERT_LE(used, available);
        if (used == 0) {
            ASSERT_FALSE(blitter.LastError().empty());
        } else {
            ++succeeded;
        }
    }
    EXPECT_GT(succeeded, 100u); // the generator reaches the drawing code, not only refusals
}

} // namespace

// The chip's 2D blitter. It holds the blit register set (words 1 to 11 of a BlitPacket), decodes
// the blitter commands of the 2D ring, validates every memory range an operation will touch and
// then runs the ROP3 row by row over device memory.
//
// Chip behaviour the drivers rely on:
//
// * Pixel size: bytes per pixel = control bits 24-25 + 1. Bit 23 only says that a format is
//   present; packets without a format (plain copies, plain fills) have bits 23-25 clear and run
//   byte by byte, which is exact for every ROP3 that needs no per-pixel colour. The width (word
//   11, low 16 bits) is in bytes and must be a whole number of pixels.
// * Direction: with control bit 8 (x decreasing) words 7 and 8 address the LAST byte of a row,
//   with bit 9 (y decreasing) the LAST row, and the engine then walks rows upwards by the pitch.
//   Rows are processed in that order; within one row the source is read completely before the
//   row is written (a row overlapping its own source behaves like memmove). So a copy whose
//   direction bits follow the overlap (bit 9 when the source lies above, bit 8 when it lies to
//   the left) gives the same result as moving the whole rectangle at once.
// * Pattern rows: control bits 20-22 give the pattern row of the TOP row of the rectangle (the
//   row with the lowest address), whatever the direction; each row below takes the next pattern
//   row, modulo 8. With bit 9 the engine therefore starts at pattern row (bits 20-22 + rows - 1)
//   & 7 and steps down.
// * Pattern columns: the chip aligns patterns to the pixel's linear position in device memory:
//   column = (address of the pixel's first byte / bytes per pixel) & 7. That is the screen x & 7
//   because the drivers keep surface offsets and strides multiples of 8 pixels; the slot must
//   hold at column c the brush pixel meant for x & 7 == c.
// * Pattern slots (word 6, device offset): monochrome: 8 bytes, pattern row r in byte r ^ 2 (the
//   two dwords of four rows with their 16-bit halves swapped), bit 7 = column 0. Colour: 8 rows of
//   8 pixels in the device format, at a row pitch of 8 bytes (1 byte per pixel), 16 bytes (2) or
//   32 bytes (3 and 4). Solid (bits 18-19 = 3): the colour in word 2, of which the low
//   bytes-per-pixel bytes are used (8 bpp: the low byte of the doubled index).
// * Monochrome sources (bit 12): mode word (word 4) = kind << 24 | right skip << 8 | left skip,
//   skips 6 bits each. Kind 0x05: 0 bits take word 2, 1 bits word 3; kind 0x0D: 0 bits take
//   word 9, 1 bits word 10 (words 2 and 3 then serve the pattern); kind 0x02: as 0x05, with rows
//   packed. A row holds left skip + width + right skip bits, MSB first, the first pixel at bit
//   (7 - left skip % 8) of byte left skip / 8. Row pitch: the row's bytes rounded up to 8
//   (kinds 0x05 and 0x0D), or unrounded (kind 0x02). The source is inline (bit 10) or at word 7.
// * Glyphs (bit 13, with bit 12): 1 bits draw with the colour of 1 bits, 0 bits leave the
//   destination untouched (transparent background; the text path fills the opaque rectangle
//   itself).
// * Colour keys (bit 14): word 2 holds the key (its low bytes-per-pixel bytes). Bits 15 and 16
//   both clear: source pixels equal to the key are not written; both set: only destination
//   pixels equal to the key are written.
// * Inline data: the operation may be followed by NOP words, then 0x60050000 | (dwords - 1) and
//   the data; the block must hold every byte the operation reads, extra words are skipped.
// * Words 9 and 10 are read only by kind 0x0D sources; the line paths draw with plain fills.
#include "blitter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kvx/packets.h"

namespace board {

namespace {

using Regs = std::array<std::uint32_t, 12>;

inline constexpr std::uint32_t kRowBytes = 0x10000; // widest row (16-bit width) plus slack

// Which operands a ROP3 reads. Index = P << 2 | S << 1 | D, so P flips bit 2 of the index.
constexpr bool RopUsesP(unsigned rop) {
    return ((rop >> 4) ^ rop) & 0x0F;
}
constexpr bool RopUsesS(unsigned rop) {
    return ((rop >> 2) ^ rop) & 0x33;
}
constexpr bool RopUsesD(unsigned rop) {
    return ((rop >> 1) ^ rop) & 0x55;
}

// A ROP3 evaluated over 32 bits at once as the sum of its minterms; the compiler folds the
// constant ROP into a short expression.
template <unsigned Rop>
constexpr std::uint32_t RopEval(std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    if constexpr ((Rop & 0x01) != 0)
        r |= ~p & ~s & ~d;
    if constexpr ((Rop & 0x02) != 0)
        r |= ~p & ~s & d;
    if constexpr ((Rop & 0x04) != 0)
        r |= ~p & s & ~d;
    if constexpr ((Rop & 0x08) != 0)
        r |= ~p & s & d;
    if constexpr ((Rop & 0x10) != 0)
        r |= p & ~s & ~d;
    if constexpr ((Rop & 0x20) != 0)
        r |= p & ~s & d;
    if constexpr ((Rop & 0x40) != 0)
        r |= p & s & ~d;
    if constexpr ((Rop & 0x80) != 0)
        r |= p & s & d;
    return r;
}

// out[i] = ROP(p[i], s[i], d[i]) for n bytes; out may be d. Operands the ROP does not read may be
// null.
using RopRowFn = void (*)(std::uint8_t* out, const std::uint8_t* p, const std::uint8_t* s,
                          const std::uint8_t* d, std::uint32_t n);

template <unsigned Rop>
void RopRow(std::uint8_t* out, const std::uint8_t* p, const std::uint8_t* s, const std::uint8_t* d,
            std::uint32_t n) {
    if constexpr (Rop == 0x00 || Rop == 0xFF) {
        std::memset(out, Rop, n);
    } else if constexpr (Rop == 0xCC) {
        std::memmove(out, s, n);
    } else if constexpr (Rop == 0xF0) {
        std::memcpy(out, p, n);
    } else {
        constexpr bool kP = RopUsesP(Rop), kS = RopUsesS(Rop), kD = RopUsesD(Rop);
        std::uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            std::uint32_t pv = 0, sv = 0, dv = 0;
            if constexpr (kP)
                std::memcpy(&pv, p + i, 4);
            if constexpr (kS)
                std::memcpy(&sv, s + i, 4);
            if constexpr (kD)
                std::memcpy(&dv, d + i, 4);
            const std::uint32_t r = RopEval<Rop>(pv, sv, dv);
            std::memcpy(out + i, &r, 4);
        }
        for (; i < n; ++i) {
            const std::uint32_t pv = kP ? p[i] : 0, sv = kS ? s[i] : 0, dv = kD ? d[i] : 0;
            out[i] = static_cast<std::uint8_t>(RopEval<Rop>(pv, sv, dv));
        }
    }
}

template <std::size_t... I>
constexpr std::array<RopRowFn, 256> MakeRopTable(std::index_sequence<I...>) {
    return {&RopRow<I>...};
}
constexpr std::array<RopRowFn, 256> kRopRows = MakeRopTable(std::make_index_sequence<256>{});
static_assert(kRopRows.size() == 256);

// Bit b of a monochrome row, MSB first.
inline unsigned MonoBit(const std::uint8_t* row, std::uint32_t b) {
    return (row[b >> 3] >> (7 - (b & 7))) & 1u;
}

// Expands n monochrome pixels (from bit `phase`) into colour pixels of Bpp bytes.
template <unsigned Bpp>
void ExpandMono(std::uint8_t* out, const std::uint8_t* bits, std::uint32_t phase, std::uint32_t n,
                const std::uint8_t* color0, const std::uint8_t* color1) {
    for (std::uint32_t j = 0; j < n; ++j, out += Bpp) {
        std::memcpy(out, MonoBit(bits, phase + j) ? color1 : color0, Bpp);
    }
}

// Writes 0xFF over the pixel's bytes where its bit is 1, 0 where it is 0.
template <unsigned Bpp>
void GlyphMask(std::uint8_t* mask, const std::uint8_t* bits, std::uint32_t phase, std::uint32_t n) {
    for (std::uint32_t j = 0; j < n; ++j, mask += Bpp) {
        std::memset(mask, MonoBit(bits, phase + j) ? 0xFF : 0x00, Bpp);
    }
}

// Narrows the mask to the pixels that pass the colour key: pixels equal to the key when
// `writeOnMatch`, else pixels different from it.
template <unsigned Bpp>
void KeyMask(std::uint8_t* mask, const std::uint8_t* pixels, const std::uint8_t* key,
             std::uint32_t n, bool writeOnMatch) {
    for (std::uint32_t j = 0; j < n; ++j, mask += Bpp, pixels += Bpp) {
        const bool match = std::memcmp(pixels, key, Bpp) == 0;
        if (match != writeOnMatch)
            std::memset(mask, 0, Bpp);
    }
}

using ExpandFn = void (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint32_t,
                          const std::uint8_t*, const std::uint8_t*);
using GlyphMaskFn = void (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint32_t);
using KeyMaskFn = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint32_t,
                           bool);
constexpr std::array<ExpandFn, 4> kExpand = {&ExpandMono<1>, &ExpandMono<2>, &ExpandMono<3>,
                                             &ExpandMono<4>};
constexpr std::array<GlyphMaskFn, 4> kGlyphMask = {&GlyphMask<1>, &GlyphMask<2>, &GlyphMask<3>,
                                                   &GlyphMask<4>};
constexpr std::array<KeyMaskFn, 4> kKeyMask = {&KeyMask<1>, &KeyMask<2>, &KeyMask<3>, &KeyMask<4>};

// d := (r & m) | (d & ~m) over n bytes.
void MergeMasked(std::uint8_t* d, const std::uint8_t* r, const std::uint8_t* m, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t dv, rv, mv;
        std::memcpy(&dv, d + i, 4);
        std::memcpy(&rv, r + i, 4);
        std::memcpy(&mv, m + i, 4);
        dv = (rv & mv) | (dv & ~mv);
        std::memcpy(d + i, &dv, 4);
    }
    for (; i < n; ++i)
        d[i] = static_cast<std::uint8_t>((r[i] & m[i]) | (d[i] & ~m[i]));
}

// Fills n bytes with the periodic pattern row `tile` (period bytes) starting at byte `start` of
// the period.
void FillPeriodic(std::uint8_t* out, const std::uint8_t* tile, std::uint32_t period,
                  std::uint32_t start, std::uint32_t n) {
    std::uint32_t done = 0;
    // One full period, rotated to `start`, then the row doubles itself.
    while (done < n && done < period) {
        const std::uint32_t chunk = std::min(period - start, std::min(n, period) - done);
        std::memcpy(out + done, tile + start, chunk);
        done += chunk;
        start = 0;
    }
    while (done < n) {
        const std::uint32_t chunk = std::min(done, n - done);
        std::memcpy(out + done, out, chunk);
        done += chunk;
    }
}

bool Overlaps(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + n && y < x + n;
}

void ColorBytes(std::uint32_t color, std::uint8_t* out) {
    for (unsigned i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(color >> (8 * i));
}

// Command selectors (bits 16-23) and payload sizes.
inline constexpr std::uint32_t kSelBlit = 0x00;
inline constexpr std::uint32_t kSelStart = 0x02;
inline constexpr std::uint32_t kSelState = 0x03;
inline constexpr std::uint32_t kSelInline = 0x05;
inline constexpr std::uint32_t kSelBlitBus = 0x06;
static_assert(((kvx::kCmdBlit >> 16) & 0xFF) == kSelBlit &&
              ((kvx::kCmdBlitBus >> 16) & 0xFF) == kSelBlitBus);
static_assert(((kvx::kCmdBlitStart >> 16) & 0xFF) == kSelStart);
static_assert(((kvx::kCmdBlitState >> 16) & 0xFF) == kSelState);
static_assert(((kvx::kCmdInlineData >> 16) & 0xFF) == kSelInline);

// Register words each command loads, in payload order.
constexpr std::array<std::uint8_t, 11> kBlitWords = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<std::uint8_t, 5> kStateWords = {1, 2, 3, 5, 6};
constexpr std::array<std::uint8_t, 4> kStartWords = {4, 7, 8, 11};
static_assert((kvx::kCmdBlit & 0xFFFF) + 1 == kBlitWords.size());
static_assert((kvx::kCmdBlitState & 0xFFFF) + 1 == kStateWords.size());
static_assert((kvx::kCmdBlitStart & 0xFFFF) + 1 == kStartWords.size());

// Mode word of monochrome sources.
inline constexpr std::uint32_t kModeKindPacked = kvx::kBlitModePacked >> 24;
inline constexpr std::uint32_t kModeKindMono = kvx::kBlitModeMono >> 24;
inline constexpr std::uint32_t kModeKindMonoColors = kvx::kBlitModeMonoColors >> 24;
inline constexpr std::uint32_t kModeSkipMask = 0x3F; // left skip bits 0-5, right skip 8-13
inline constexpr std::uint32_t kModeReserved = 0x00FFC0C0;

} // namespace

struct Blitter::Plan {
    bool empty = false;
    std::uint32_t bpp = 1;
    std::uint32_t width = 0; // bytes per row
    std::uint32_t rows = 0;
    std::uint32_t pixels = 0;
    bool bottomUp = false;

    std::uint8_t* dst = nullptr; // top row, leftmost byte
    std::uint32_t dstAddress = 0;
    std::uint32_t dstPitch = 0;

    RopRowFn rop = nullptr;
    bool usesP = false;

    enum class Pattern { None, Constant, Tiled } pattern = Pattern::None;
    std::uint32_t patternRow = 0; // pattern row of the top row
    std::uint8_t tile[8][32] = {};

    enum class Source { None, Color, Mono } source = Source::None;
    const std::uint8_t* src = nullptr; // top row, leftmost byte (colour) or first byte (mono)
    std::uint32_t srcPitch = 0;
    std::uint32_t phase = 0;
    std::uint8_t color0[4] = {};
    std::uint8_t color1[4] = {};

    bool glyph = false;
    bool keyed = false;
    bool keyOnDest = false;
    std::uint8_t key[4] = {};
};

Blitter::Blitter(DeviceMemory& memory)
    : memory_(memory), patternRow_(kRowBytes), sourceRow_(kRowBytes), resultRow_(kRowBytes),
      maskRow_(kRowBytes) {}

Blitter::Blitter(DeviceMemory& memory, CommandProcessor& commands) : Blitter(memory) {
    commands.AddCommands(
        {0xFF000000, kvx::kBlitCmdTag << 24,
         [this](const std::uint32_t* words, std::uint32_t available, std::string* error) {
             const std::uint32_t used = Execute(words, available);
             if (used == 0)
                 *error = LastError();
             return used;
         },
         "blitter"});
}

void Blitter::Reset() {
    regs_.fill(0);
}

std::uint32_t Blitter::Fail(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lastError_ = text;
    return 0;
}

std::uint32_t Blitter::Execute(const std::uint32_t* words, std::uint32_t available) {
    lastError_.clear();
    if (words == nullptr || available == 0)
        return Fail("no command words");
    const std::uint32_t header = words[0];
    if (!IsCommand(header))
        return Fail("0x%08X is not a blitter command", header);
    const std::uint32_t selector = (header >> 16) & 0xFF;
    const std::uint32_t payload = (header & 0xFFFF) + 1;

    const std::uint8_t* loads = nullptr;
    std::uint32_t loadCount = 0;
    bool start = true;
    if ((selector == kSelBlit || selector == kSelBlitBus) && payload == kBlitWords.size()) {
        loads = kBlitWords.data();
        loadCount = kBlitWords.size();
    } else if (selector == kSelState && payload == kStateWords.size()) {
        loads = kStateWords.data();
        loadCount = kStateWords.size();
        start = false;
    } else if (selector == kSelStart && payload == kStartWords.size()) {
        loads = kStartWords.data();
        loadCount = kStartWords.size();
    } else if (selector == kSelInline) {
        return Fail("inline data 0x%08X without a blit operation before it", header);
    } else {
        return Fail("unknown blitter command 0x%08X", header);
    }
    if (available - 1 < loadCount) {
        return Fail("command 0x%08X needs %u payload words, %u available", header, loadCount,
                    available - 1);
    }

    Regs r = regs_;
    for (std::uint32_t i = 0; i < loadCount; ++i)
        r[loads[i]] = words[1 + i];
    std::uint32_t consumed = 1 + loadCount;
    if (!start) {
        regs_ = r;
        return consumed;
    }

    // The inline block: optional NOP padding, its header, its data.
    const std::uint8_t* inlineData = nullptr;
    std::uint32_t inlineBytes = 0;
    if ((r[5] & kvx::kBlitInline) != 0) {
        while (consumed < available && words[consumed] == kvx::kCmdNop)
            ++consumed;
        if (consumed == available)
            return Fail("inline source: the data block is missing");
        const std::uint32_t inlineHeader = words[consumed];
        if ((inlineHeader & 0xFFFF0000) != kvx::kCmdInlineData) {
            return Fail("inline source: expected an inline data header, found 0x%08X",
                        inlineHeader);
        }
        const std::uint32_t dwords = (inlineHeader & 0xFFFF) + 1;
        if (available - consumed - 1 < dwords) {
            return Fail("inline data block of %u dwords, only %u available", dwords,
                        available - consumed - 1);
        }
        inlineData = reinterpret_cast<const std::uint8_t*>(words + consumed + 1);
        inlineBytes = dwords * 4;
        consumed += 1 + dwords;
    }

    Plan plan;
    if (!Prepare(r, inlineData, inlineBytes, plan))
        return 0;
    if (!plan.empty)
        Draw(plan);
    regs_ = r;
    ++packets_;
    return consumed;
}

bool Blitter::Prepare(const Regs& r, const std::uint8_t* inlineData, std::uint32_t inlineBytes,
                      Plan& plan) {
    const std::uint32_t control = r[5];
    const std::uint32_t rop = control & kvx::kBlitRopMask;
    const bool xDec = (control & kvx::kBlitXDec) != 0;
    const bool yDec = (control & kvx::kBlitYDec) != 0;
    const bool inlineSource = (control & kvx::kBlitInline) != 0;
    const bool mono = (control & kvx::kBlitMonoSource) != 0;
    const bool glyph = (control & kvx::kBlitGlyph) != 0;
    const bool keyed = (control & kvx::kBlitColorKey) != 0;
    const std::uint32_t keySelect = control & kvx::kBlitColorKeyDest;

    plan.bpp = ((control >> kvx::kBlitFormatBppShift) & 3) + 1;
    plan.width = r[11] & 0xFFFF;
    plan.rows = r[11] >> 16;
    plan.pixels = plan.width / plan.bpp;
    plan.rop = kRopRows[rop];
    plan.usesP = RopUsesP(rop);
    plan.glyph = glyph;
    plan.keyed = keyed;
    plan.keyOnDest = keySelect == kvx::kBlitColorKeyDest;
    plan.bottomUp = yDec;

    // Control and mode words first: they must make sense even for an empty rectangle.
    if (plan.width % plan.bpp != 0) {
        Fail("width of %u bytes is not a whole number of %u-byte pixels", plan.width, plan.bpp);
        return false;
    }
    if (glyph && !mono) {
        Fail("glyph mode (control 0x%08X) without a monochrome source", control);
        return false;
    }
    if ((mono || inlineSource) && (xDec || yDec)) {
        Fail("direction bits with a monochrome or inline source (control 0x%08X)", control);
        return false;
    }
    if (keySelect != 0 && keySelect != kvx::kBlitColorKeyDest) {
        Fail("undefined colour-key bits in control 0x%08X", control);
        return false;
    }
    if (plan.usesP && (control & kvx::kBlitPatternMask) == 0x00080000) {
        Fail("undefined pattern kind in control 0x%08X", control);
        return false;
    }
    const std::uint32_t modeKind = r[4] >> 24;
    if (mono && ((modeKind != kModeKindMono && modeKind != kModeKindMonoColors &&
                  modeKind != kModeKindPacked) ||
                 (r[4] & kModeReserved) != 0)) {
        Fail("unknown monochrome mode word 0x%08X", r[4]);
        return false;
    }

    if (plan.width == 0 || plan.rows == 0) {
        plan.empty = true;
        return true;
    }
    if (!PrepareDestination(r, plan) || !PrepareSource(r, inlineData, inlineBytes, plan) ||
        !PreparePattern(r, plan))
        return false;
    if (keyed)
        ColorBytes(r[2], plan.key);
    return true;
}

bool Blitter::PrepareDestination(const Regs& r, Plan& plan) {
    // The whole extent from the top row's first byte to the bottom row's last.
    const bool xDec = (r[5] & kvx::kBlitXDec) != 0;
    plan.dstPitch = r[1] >> 16;
    const std::uint64_t span = std::uint64_t(plan.rows - 1) * plan.dstPitch + plan.width;
    std::int64_t top = r[8];
    if (xDec)
        top -= plan.width - 1;
    if (plan.bottomUp)
        top -= std::int64_t(plan.rows - 1) * plan.dstPitch;
    if (top < 0 || std::uint64_t(top) + span > 0x100000000ull) {
        Fail("destination 0x%08X with pitch 0x%X and size 0x%08X leaves the address space", r[8],
             plan.dstPitch, r[11]);
        return false;
    }
    plan.dstAddress = static_cast<std::uint32_t>(top);
    plan.dst = memory_.Translate(plan.dstAddress, static_cast<std::uint32_t>(span));
    if (plan.dst == nullptr) {
        Fail("destination 0x%08X + 0x%llX bytes is outside device memory", plan.dstAddress,
             static_cast<unsigned long long>(span));
        return false;
    }
    return true;
}

bool Blitter::PrepareSource(const Regs& r, const std::uint8_t* inlineData,
                            std::uint32_t inlineBytes, Plan& plan) {
    const std::uint32_t control = r[5];
    const bool inlineSource = (control & kvx::kBlitInline) != 0;
    const bool readsSource =
        RopUsesS(control & kvx::kBlitRopMask) || plan.glyph || (plan.keyed && !plan.keyOnDest);

    if ((control & kvx::kBlitMonoSource) != 0) {
        const std::uint32_t mode = r[4];
        const std::uint32_t modeKind = mode >> 24;
        const std::uint32_t left = mode & kModeSkipMask;
        const std::uint32_t right = (mode >> 8) & kModeSkipMask;
        const std::uint32_t rowBytes = (left + plan.pixels + right + 7) / 8;
        plan.srcPitch = modeKind == kModeKindPacked ? rowBytes : (rowBytes + 7) & ~7u;
        plan.phase = left;
        ColorBytes(modeKind == kModeKindMonoColors ? r[9] : r[2], plan.color0);
        ColorBytes(modeKind == kModeKindMonoColors ? r[10] : r[3], plan.color1);
        if (!readsSource)
            return true;
        plan.source = Plan::Source::Mono;
        const std::uint64_t needed =
            std::uint64_t(plan.rows - 1) * plan.srcPitch + (left + plan.pixels + 7) / 8;
        if (inlineSource) {
            if (needed > inlineBytes) {
                Fail("inline monochrome source needs 0x%llX bytes, the block holds 0x%X",
                     static_cast<unsigned long long>(needed), inlineBytes);
                return false;
            }
            plan.src = inlineData;
            return true;
        }
        plan.src = needed > 0xFFFFFFFFull
                       ? nullptr
                       : memory_.Translate(r[7], static_cast<std::uint32_t>(needed));
        if (plan.src == nullptr) {
            Fail("monochrome source 0x%08X + 0x%llX bytes is outside device memory", r[7],
                 static_cast<unsigned long long>(needed));
            return false;
        }
        return true;
    }

    if (!readsSource)
        return true;
    plan.source = Plan::Source::Color;
    plan.srcPitch = r[1] & 0xFFFF;
    const std::uint64_t srcSpan = std::uint64_t(plan.rows - 1) * plan.srcPitch + plan.width;
    if (inlineSource) {
        if (srcSpan > inlineBytes) {
            Fail("inline source needs 0x%llX bytes, the block holds 0x%X",
                 static_cast<unsigned long long>(srcSpan), inlineBytes);
            return false;
        }
        plan.src = inlineData;
        return true;
    }
    std::int64_t top = r[7];
    if ((control & kvx::kBlitXDec) != 0)
        top -= plan.width - 1;
    if (plan.bottomUp)
        top -= std::int64_t(plan.rows - 1) * plan.srcPitch;
    if (top < 0 || std::uint64_t(top) + srcSpan > 0x100000000ull) {
        Fail("source 0x%08X with pitch 0x%X and size 0x%08X leaves the address space", r[7],
             plan.srcPitch, r[11]);
        return false;
    }
    plan.src =
        memory_.Translate(static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(srcSpan));
    if (plan.src == nullptr) {
        Fail("source 0x%08X + 0x%llX bytes is outside device memory",
             static_cast<std::uint32_t>(top), static_cast<unsigned long long>(srcSpan));
        return false;
    }
    return true;
}

bool Blitter::PreparePattern(const Regs& r, Plan& plan) {
    // An 8 x 8 tile of device pixels, copied out of the slot before anything is drawn.
    if (!plan.usesP)
        return true;
    const std::uint32_t control = r[5];
    const std::uint32_t patternKind = control & kvx::kBlitPatternMask;
    const std::uint32_t period = 8 * plan.bpp;
    plan.patternRow = (control >> kvx::kBlitPatternRowShift) & 7;
    if (patternKind == kvx::kBlitPatternSolid) {
        plan.pattern = Plan::Pattern::Constant;
        std::uint8_t color[4];
        ColorBytes(r[2], color);
        for (std::uint32_t i = 0; i < period; ++i)
            plan.tile[0][i] = color[i % plan.bpp];
        return true;
    }
    plan.pattern = Plan::Pattern::Tiled;
    if (patternKind == kvx::kBlitPatternMono) {
        const std::uint8_t* slot = memory_.Translate(r[6], 8);
        if (slot == nullptr) {
            Fail("monochrome pattern slot 0x%08X is outside device memory", r[6]);
            return false;
        }
        std::uint8_t c0[4], c1[4];
        ColorBytes(r[2], c0);
        ColorBytes(r[3], c1);
        for (unsigned row = 0; row < 8; ++row)
            kExpand[plan.bpp - 1](plan.tile[row], &slot[kvx::MonoPatternByte(row)], 0, 8, c0, c1);
        return true;
    }
    const std::uint32_t pitch = kvx::PatternSlotPitch(plan.bpp);
    const std::uint8_t* slot = memory_.Translate(r[6], 7 * pitch + period);
    if (slot == nullptr) {
        Fail("colour pattern slot 0x%08X is outside device memory", r[6]);
        return false;
    }
    for (unsigned row = 0; row < 8; ++row)
        std::memcpy(plan.tile[row], slot + row * pitch, period);
    return true;
}

void Blitter::Draw(const Plan& plan) {
    const std::uint32_t n = plan.width;
    const std::uint32_t bpp = plan.bpp;
    const std::uint32_t period = 8 * bpp;
    std::uint8_t* const pRow = patternRow_.data();
    std::uint8_t* const sRow = sourceRow_.data();
    std::uint8_t* const tRow = resultRow_.data();
    std::uint8_t* const mRow = maskRow_.data();
    const bool masked = plan.glyph || plan.keyed;

    if (plan.pattern == Plan::Pattern::Constant)
        FillPeriodic(pRow, plan.tile[0], period, 0, n);
    // Glyphs draw the colour of 1 bits wherever they draw.
    if (plan.glyph)
        FillPeriodic(sRow, plan.color1, bpp, 0, n);

    for (std::uint32_t step = 0; step < plan.rows; ++step) {
        const std::uint32_t k = plan.bottomUp ? plan.rows - 1 - step : step;
        std::uint8_t* const d = plan.dst + std::size_t(k) * plan.dstPitch;

        const std::uint8_t* p = nullptr;
        if (plan.pattern == Plan::Pattern::Constant) {
            p = pRow;
        } else if (plan.pattern == Plan::Pattern::Tiled) {
            const std::uint32_t address = plan.dstAddress + k * plan.dstPitch;
            const std::uint32_t column = (address / bpp) & 7;
            FillPeriodic(pRow, plan.tile[(plan.patternRow + k) & 7], period, column * bpp, n);
            p = pRow;
        }

        const std::uint8_t* s = nullptr;
        if (plan.source == Plan::Source::Color) {
            s = plan.src + std::size_t(k) * plan.srcPitch;
            if (Overlaps(s, d, n)) {
                std::memcpy(sRow, s, n);
                s = sRow;
            }
        } else if (plan.source == Plan::Source::Mono) {
            const std::uint8_t* bits = plan.src + std::size_t(k) * plan.srcPitch;
            if (plan.glyph) {
                kGlyphMask[bpp - 1](mRow, bits, plan.phase, plan.pixels);
            } else {
                kExpand[bpp - 1](sRow, bits, plan.phase, plan.pixels, plan.color0, plan.color1);
            }
            s = sRow;
        }

        if (!masked) {
            plan.rop(d, p, s, d, n);
            continue;
        }
        if (!plan.glyph)
            std::memset(mRow, 0xFF, n);
        if (plan.keyed)
            kKeyMask[bpp - 1](mRow, plan.keyOnDest ? d : s, plan.key, plan.pixels, plan.keyOnDest);
        plan.rop(tRow, p, s, d, n);
        MergeMasked(d, tRow, mRow, n);
    }
}

} // namespace board

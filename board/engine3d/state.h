// The 3D engine's per-packet state record: the register file decoded once into what the span and
// sampler procedures read (targets, the chosen procedures, masks and constants laid out for the
// SSE2 lanes), re-decoded only when the register file has changed since the last packet. Also the
// span record every rasteriser hands to the span procedures.
//
// Chip behaviour decided here (the register fields are those of kvx/state3d.h; the file keeps
// values unmasked, the engine reads only these fields):
//
// * Depth test (0x03 bit 0) with the function of 0x18 bits 0-3 (1 NEVER .. 8 ALWAYS; any other code
//   passes every fragment); depth writes (0x04 bit 0) store whether or not the test is on; colour
//   writes (0x04 bit 1). A packet that can change neither the colour nor the depth buffer draws
//   nothing.
// * Alpha test (0x05 bit 0): fragment alpha (0..255) against the reference of 0x19 bits 3-7,
//   function 0x1A bits 0-3 as for depth.
// * Blending (0x06 bit 0) with the factor codes of 0x15/0x16 bits 0-3: 1 ZERO, 2 ONE, 3 SRC_COLOR,
//   4 ONE_MINUS_SRC_COLOR, 5 SRC_ALPHA, 6 ONE_MINUS_SRC_ALPHA, 7 DST_ALPHA (the buffer holds no
//   alpha: ONE), 8 ONE_MINUS_DST_ALPHA (ZERO), 9 DST_COLOR, 10 ONE_MINUS_DST_COLOR,
//   11 SRC_ALPHA_SATURATE (min(As, 1 - 1) = ZERO for colour); 0 and 12-15 act as ZERO.
// * Fog (0x07 bit 0): f = min(fog byte, 250) / 250 per pixel, the byte interpolated from the
//   vertices whatever the shade model; colour = f C + (1 - f) fog colour (0x84: red bits 19-23,
//   green 10-15, blue 3-7). Alpha is not fogged.
// * Flat shading: 0x1C bits 0-15 not 0 (0xF flat, 0x1 flat with fog) takes the colour of the
//   primitive's first packet vertex.
// * Polygon stipple (0x09 bit 0) on triangles: pixel (x, y) of the buffer is drawn when bit x & 31
//   of row y & 31 is set (bit 0 the least significant).
// * Culling (0x17 bits 0-1): 2 drops triangles clockwise on the screen (y down), 3 counter-
//   clockwise ones; 0 and 1 cull nothing.
// * Dithering (0x00 bits 0-15 not 0): the 4 x 4 ordered matrix below adds M / 2 to 5-bit channels
//   and M / 4 to 6-bit ones before the low bits are dropped, saturating at 255; a colour on the
//   hardware scale (multiples of 8, green of 4 in 5-6-5) is never changed by it.
// * Texturing (0x0D bit 0) with environment 0x12 bits 0-3: 3 modulate, 2 decal, 0 replace, other
//   codes modulate; filters 0x10 (1 nearest, 2 linear, 3 nearest-mipmap, 4 linear-mipmap, others
//   nearest), 0x11 (2 linear, others nearest), mipmap mode 0x0A (3 between levels, others one
//   level); wraps 0x0E/0x0F (1 repeat, others clamp to the edge texels).
// * Line width (0x1E bits 0-2): width = code / 2, drawn as GL rounds it (at least 1 pixel).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../device_memory.h"
#include "../reg3d.h"
#include "kvx/opengl.h"
#include "kvx/packets.h"

namespace board::e3d {

// The attributes a span interpolates: colour, depth (in units of the 16-bit buffer), the fog byte,
// and s/w, t/w, 1/w for perspective-correct texturing.
enum Attr : int {
    kAttrR,
    kAttrG,
    kAttrB,
    kAttrA,
    kAttrZ,
    kAttrFog,
    kAttrS,
    kAttrT,
    kAttrQ,
    kAttrs
};

// The lanes' share of a primitive's steps, made once per primitive and used by all its spans:
// for the six attributes the lanes carry (R, G, B, A, Z, fog), i x step for lanes i = 0..7 and 8 x
// step, in lane units (PrepareLaneSteps, span.cpp).
inline constexpr int kLaneAttrs = kAttrFog + 1;
struct LaneSteps {
    alignas(16) std::int32_t offset[kLaneAttrs][8];
    double step8[kLaneAttrs];
};

// One run of pixels in one row: [x, x + n) of row y, every pixel inside the colour rectangle.
struct Span {
    std::int32_t x, y, n;
    const LaneSteps* lanes;       // of `step`
    const std::uint32_t* stipple; // the 32 stipple rows that apply (all ones for lines)
    double base[kAttrs];          // at the centre of pixel x
    double step[kAttrs];          // per pixel to the right
};

// d(s/w)/dx, d(s/w)/dy, and so on, per pixel: the level of detail of a primitive.
struct LodDerivatives {
    float sx, sy, tx, ty, qx, qy;
};

struct ColorTarget {
    std::uint8_t* base = nullptr;
    std::uint32_t pitch = 0;
    std::uint32_t width = 0; // the descriptor's rectangle, pixels
    std::uint32_t rows = 0;
    bool rgb565 = false;
};

struct DepthTarget {
    std::uint8_t* base = nullptr;
    std::uint32_t pitch = 0;
};

// The texel layouts the chip reads: three 16-bit formats and the 8-bit index with each palette
// format.
enum class TexFormat : std::uint8_t { k1555, k565, k4444, kIndex1555, kIndex565, kIndex4444 };
inline constexpr int kTexFormats = 6;

// The filter combinations: minification (nearest, linear, then the four mipmapped ones) by
// magnification (nearest, linear).
enum MinFilter : std::uint8_t { kMinNearest, kMinLinear, kMinNN, kMinLN, kMinNL, kMinLL };
inline constexpr int kMinFilters = 6;
inline constexpr int kTexFilters = kMinFilters * 2; // index min * 2 + (mag linear)

struct TextureLevel {
    const std::uint8_t* texels = nullptr; // host address, mapped for each packet
    std::uint32_t address = 0;            // device address from the texture block
    std::int32_t width = 1, height = 1;   // texels
    std::int32_t wrapS = 0, wrapT = 0;    // AND masks: size - 1 to repeat, all ones to clamp
    std::uint32_t pitch = 0;              // row bytes
    std::uint64_t extent = 0;             // bytes the tiled level spans
    std::uint32_t columns = 0;            // where TextureUnit::offsets holds its columns' offsets
    std::uint32_t rows = 0;               //   and its rows' offsets
};

struct TextureUnit {
    TexFormat format = TexFormat::k565;
    std::uint8_t filter = 0; // kTexFilters index
    std::uint32_t bytesPerTexel = 2;
    std::uint32_t tileShift = 5; // tile rows = 1 << tileShift
    std::uint32_t tileRows = 32;
    std::int32_t levels = 1; // the levels the filter may reach
    float lodThreshold = 0;  // above it the minification filter applies
    float width0 = 1, height0 = 1;
    // Replace takes the texel's alpha (all ones), or keeps the fragment's (0: 5-6-5 texels carry
    // no alpha).
    std::uint16_t replaceAlpha = 0xFFFF;
    std::array<TextureLevel, kvx::kMaxTextureLevels> level{};
    std::array<std::uint32_t, kvx::kPaletteEntries> palette{}; // 0xAARRGGBB per entry
    // The tiled byte offset of every column and every row of every level: a texel's offset is
    // its column's plus its row's (kvx::ZnlTiledOffset(x, y) = ZnlTiledOffset(x, 0) +
    // ZnlTiledOffset(0, y)). Made by MapTextureLevels for the layout offsetsLayout names, and
    // kept while the layout stays.
    std::vector<std::uint32_t> offsets;
    std::uint64_t offsetsLayout = ~std::uint64_t{0};
};

// The 8 lanes of a block of pixels: 16-bit colour channels 0..255.
struct TexelBlock {
    alignas(16) std::uint16_t r[8];
    alignas(16) std::uint16_t g[8];
    alignas(16) std::uint16_t b[8];
    alignas(16) std::uint16_t a[8];
};

struct DrawState;
using SpanProc = void (*)(const DrawState&, const Span&, const LodDerivatives&);
// Samples pixels [first, first + count) of the span (count 1 to 8) into lanes 0 .. count - 1; the
// lanes past them hold texels of the texture.
using SamplerProc = void (*)(const TextureUnit&, const Span&, std::int32_t first,
                             std::int32_t count, const LodDerivatives&, TexelBlock*);
// Blends 8 source pixels (r, g, b, a lanes) with 8 destination pixels (r, g, b lanes).
struct ColorLanes;
using BlendProc = void (*)(ColorLanes* src, const ColorLanes& dst);

// Constants of the fragment operations, each replicated over the 8 lanes so a span procedure loads
// them whole: a comparison passes where (less & lt) | (equal & eq) | (greater & gt).
struct FragmentConstants {
    alignas(16) std::uint16_t depthLt[8], depthEq[8], depthGt[8];
    alignas(16) std::uint16_t alphaLt[8], alphaEq[8], alphaGt[8];
    alignas(16) std::uint16_t alphaRef[8];
    alignas(16) std::uint16_t fogR[8], fogG[8], fogB[8];
    alignas(16) std::uint16_t colorWrite[8]; // all ones or all zeros
    // Dither per row phase (y & 3) and column phase (x & 3): lanes for 5-bit and 6-bit channels.
    alignas(16) std::uint16_t dither5[4][4][8];
    alignas(16) std::uint16_t dither6[4][4][8];
    std::uint32_t stipple[32]; // all ones without stipple
    std::uint32_t redShift;    // 11 (5-6-5) or 10 (5-5-5)
    std::uint32_t greenDrop;   // 2 or 3: the bits green loses
    std::uint32_t greenMask;   // 0x3F or 0x1F
};

// The 4 x 4 ordered dither matrix (row y & 3, column x & 3), 0..15.
inline constexpr std::uint8_t kDitherMatrix[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct DrawState {
    std::uint64_t generation = ~std::uint64_t{0}; // of the register file decoded
    std::string error;        // while not empty every primitive packet is refused with it
    bool drawsNothing = true; // neither colour nor depth can change
    bool readZ = false;       // the state under which the driver writes each vertex field
    bool readTex = false;
    bool readFog = false;
    bool flat = false;
    bool stipple = false;
    int cull = 0; // 0 none, 1 drop clockwise (positive area, y down), 2 drop counter-clockwise
    std::int32_t lineWidth = 1;
    SpanProc span = nullptr;
    SamplerProc sampler = nullptr;
    BlendProc blend = nullptr;
    ColorTarget color;
    DepthTarget depth;
    TextureUnit texture;
    FragmentConstants frag;
};

// Decodes the register file into *state (its generation included). Targets are checked against
// video memory here: an error leaves state->error set.
void DecodeState(const RegisterFile3D& file, std::uint64_t generation, DeviceMemory& memory,
                 std::uint32_t vramBytes, DrawState* state);
// Maps every texture level the filter may reach for the packet about to be drawn; false with the
// reason when one lies outside device memory.
bool MapTextureLevels(DeviceMemory& memory, TextureUnit* unit, std::string* why);
// Makes unit->offsets for the levels' layout, unless they are already made for it.
void BuildTexelOffsets(TextureUnit* unit);

// Fills *out from the per-pixel steps of a primitive (attributes kAttrR .. kAttrFog).
void PrepareLaneSteps(const double* step, LaneSteps* out);
// The span procedure of a state: the family of span.cpp, one member per combination of depth
// test, depth writes, fog, blending and texture environment.
SpanProc PickSpan(bool depthTest, bool depthWrite, bool fog, bool blend, int texEnv);
// Texture environments of the span key: 0 none, 1 modulate, 2 decal, 3 replace.
inline constexpr int kEnvNone = 0, kEnvModulate = 1, kEnvDecal = 2, kEnvReplace = 3;
// The blend procedure of two factor codes (register values 0-15).
BlendProc PickBlend(std::uint32_t source, std::uint32_t destination);
// The sampler of a format and filter index.
SamplerProc PickSampler(TexFormat format, int filter);

// The colour, 0xAARRGGBB, of a 16-bit texel in one of the three layouts (code 0 1-5-5-5, 1 5-6-5,
// 2 4-4-4-4; also the palette's entries): each field expanded to 8 bits as GL's c / 15, c / 31
// and c / 63 round it (x 17, or the high bits repeated); 5-6-5 has alpha 255.
constexpr std::uint32_t UnpackTexel16(std::uint32_t formatCode, std::uint32_t t) {
    std::uint32_t a, r, g, b;
    if (formatCode == 0) {
        a = t >> 15 ? 255 : 0;
        r = (t >> 10 & 31) << 3 | (t >> 10 & 31) >> 2;
        g = (t >> 5 & 31) << 3 | (t >> 5 & 31) >> 2;
        b = (t & 31) << 3 | (t & 31) >> 2;
    } else if (formatCode == 1) {
        a = 255;
        r = (t >> 11 & 31) << 3 | (t >> 11 & 31) >> 2;
        g = (t >> 5 & 63) << 2 | (t >> 5 & 63) >> 4;
        b = (t & 31) << 3 | (t & 31) >> 2;
    } else {
        a = (t >> 12 & 15) * 17;
        r = (t >> 8 & 15) * 17;
        g = (t >> 4 & 15) * 17;
        b = (t & 15) * 17;
    }
    return a << 24 | r << 16 | g << 8 | b;
}
static_assert(UnpackTexel16(1, 0xFFFF) == 0xFFFFFFFF && UnpackTexel16(0, 0x7FFF) == 0x00FFFFFF);
static_assert(UnpackTexel16(2, 0x8421) == 0x88442211);

} // namespace board::e3d

// The chip's 3D register numbers and the register-state block: the 82 words (328 bytes) with which
// the OpenGL driver opens every DMA buffer, so that each buffer carries the whole 3D state the
// context last set whatever the chip ran before. The OpenGL driver writes the block and appends
// single changed words after it; the display driver may leave the block out when the same context
// dispatches twice in a row; the board decodes the words into its 3D register file. A register
// word is kvx::Reg3D(register, value) (kvx/packets.h); the colour-buffer format word is
// kvx::ColorBufferFormat, the depth-buffer format word kvx::DepthBufferFormat.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvx/opengl.h"
#include "kvx/packets.h"

namespace kvx {

// ---- register numbers ------------------------------------------------------------------------
// The registers the block programs. "Fixed" registers are written only by the block, always with
// the same value; the drivers do not need their meaning.
enum Reg3DNumber : std::uint8_t {
    k3DRegDither = 0x00,     // bits 0-15: 0xF dithering on, 0 off
    k3DRegAntialias = 0x01,  // bit 0
    k3DRegFixed02 = 0x02,    //
    k3DRegDepthTest = 0x03,  // bit 0
    k3DRegWriteMask = 0x04,  // bit 0 depth writes, bit 1 colour writes
    k3DRegAlphaTest = 0x05,  // bit 0
    k3DRegBlend = 0x06,      // bit 0
    k3DRegFog = 0x07,        // bit 0
    k3DRegFixed08 = 0x08,    //
    k3DRegStipple = 0x09,    // bit 0: polygon stipple
    k3DRegMipmapMode = 0x0A, // bits 0-2: 3 between levels, 4 one level
    k3DRegFixed0B = 0x0B,    //
    k3DRegFixed0C = 0x0C,    //
    k3DRegTexture = 0x0D,    // bit 0: texturing
    k3DRegWrapS = 0x0E,      // bits 0-2: 1 repeat, 3 clamp
    k3DRegWrapT = 0x0F,      // bits 0-2: 1 repeat, 3 clamp
    k3DRegMinFilter = 0x10,  // bits 0-2
    k3DRegMagFilter = 0x11,  // bits 0-2: 1 nearest, 2 linear
    k3DRegTexEnv = 0x12,     // bits 0-3: 3 modulate, 2 decal, 0 blend or replace
    k3DRegFixed13 = 0x13,    //
    k3DRegFixed14 = 0x14,    //
    k3DRegBlendSrc = 0x15,   // bits 0-3: source factor code
    k3DRegBlendDst = 0x16,   // bits 0-3: destination factor code
    k3DRegCull = 0x17,       // bits 0-1: 1 none, 2 clockwise, 3 counter-clockwise
    k3DRegDepthFunc = 0x18,  // bits 0-3: GL function - GL_NEVER + 1
    k3DRegAlphaRef = 0x19,   // bits 3-7: alpha reference
    k3DRegAlphaFunc = 0x1A,  // bits 0-3: GL function - GL_NEVER + 1
    k3DRegFixed1B = 0x1B,    //
    k3DRegShade = 0x1C,      // bits 0-15: 0 smooth, 0xF flat, 0x1 flat with fog
    k3DRegFixed1D = 0x1D,    //
    k3DRegLineWidth = 0x1E,  // bits 0-2: line width code (width x 2, rounded)
    k3DRegFixed1F = 0x1F,    //
    k3DRegFixed20 = 0x20,    //
    k3DRegFixed21 = 0x21,    //
    k3DRegFixed22 = 0x22,    //
    k3DRegFixed23 = 0x23,    //
    k3DRegFixed24 = 0x24,    //
    k3DRegFixed25 = 0x25,    //
    k3DRegFixed26 = 0x26,    //
    k3DRegisterCount = 0x27, // the value registers 0x00 .. 0x26
};
// The colour-buffer descriptor, display start, depth-buffer descriptor and fog colour (0x81 -
// 0x84) are in kvx/packets.h: they carry payload words.

// The fog colour payload: a 5-6-5 colour in an 8-8-8 layout.
inline constexpr std::uint32_t kFogBlueMask = 0x000000F8;
inline constexpr std::uint32_t kFogGreenMask = 0x0000FC00;
inline constexpr std::uint32_t kFogRedMask = 0x00F80000;

// The polygon-stipple command of the block: kCmdStipple | 32 pattern words.
inline constexpr std::uint32_t kStippleRows = 32;
inline constexpr std::uint32_t kCmdStippleBlock = kCmdStipple | kStippleRows;

// ---- the register-state block ------------------------------------------------------------------
// Word by word, in the order the chip takes them. Each value word is Reg3D(its register, value).
struct RegisterStateBlock {
    std::uint32_t flush;                     // 0: kCmdFlush
    std::uint32_t colorBuffer;               // 1: Reg3D(0x81, 1), then the two payload words
    std::uint32_t colorOffset;               // 2: video-memory offset of the buffer drawn into
    std::uint32_t colorFormat;               // 3: ColorBufferFormat
    std::uint32_t depthBuffer;               // 4: Reg3D(0x83, 1), then the two payload words
    std::uint32_t depthOffset;               // 5
    std::uint32_t depthFormat;               // 6: DepthBufferFormat
    std::uint32_t antialias;                 // 7
    std::uint32_t depthTest;                 // 8
    std::uint32_t alphaTest;                 // 9
    std::uint32_t blend;                     // 10
    std::uint32_t fog;                       // 11
    std::uint32_t fixed08;                   // 12
    std::uint32_t stipple;                   // 13
    std::uint32_t fixed0B;                   // 14
    std::uint32_t fixed0C;                   // 15
    std::uint32_t texture;                   // 16
    std::uint32_t fixed25;                   // 17
    std::uint32_t wrapS;                     // 18
    std::uint32_t wrapT;                     // 19
    std::uint32_t minFilter;                 // 20
    std::uint32_t magFilter;                 // 21
    std::uint32_t mipmapMode;                // 22
    std::uint32_t fixed13;                   // 23
    std::uint32_t texEnv;                    // 24
    std::uint32_t fixed22;                   // 25
    std::uint32_t fixed26;                   // 26
    std::uint32_t fixed23;                   // 27
    std::uint32_t fixed24;                   // 28
    std::uint32_t fixed02;                   // 29
    std::uint32_t writeMask;                 // 30
    std::uint32_t depthFunc;                 // 31
    std::uint32_t fixed1D;                   // 32
    std::uint32_t alphaRef;                  // 33
    std::uint32_t alphaFunc;                 // 34
    std::uint32_t blendSrc;                  // 35
    std::uint32_t blendDst;                  // 36
    std::uint32_t cull;                      // 37
    std::uint32_t fixed1B;                   // 38
    std::uint32_t shade;                     // 39
    std::uint32_t dither;                    // 40
    std::uint32_t lineWidth;                 // 41
    std::uint32_t fixed20;                   // 42
    std::uint32_t fixed1F;                   // 43
    std::uint32_t fixed21;                   // 44
    std::uint32_t fogColorCmd;               // 45: Reg3D(0x84, 0), then the payload word
    std::uint32_t fogColor;                  // 46
    std::uint32_t fixed14;                   // 47
    std::uint32_t stippleCmd;                // 48: kCmdStippleBlock
    std::uint32_t stippleControl;            // 49: bits 0-4 clear
    std::uint32_t stippleRows[kStippleRows]; // 50-81: chip row 0 (the top) first
};
static_assert(sizeof(RegisterStateBlock) == kRegisterStateBytes);
static_assert(sizeof(RegisterStateBlock) == 82 * 4);
static_assert(offsetof(RegisterStateBlock, colorOffset) == 8);
static_assert(offsetof(RegisterStateBlock, colorFormat) == 12);
static_assert(offsetof(RegisterStateBlock, depthOffset) == 20);
static_assert(offsetof(RegisterStateBlock, depthFormat) == 24);
static_assert(offsetof(RegisterStateBlock, antialias) == 28);
static_assert(offsetof(RegisterStateBlock, texture) == 64);
static_assert(offsetof(RegisterStateBlock, texEnv) == 96);
static_assert(offsetof(RegisterStateBlock, writeMask) == 120);
static_assert(offsetof(RegisterStateBlock, alphaRef) == 132);
static_assert(offsetof(RegisterStateBlock, cull) == 148);
static_assert(offsetof(RegisterStateBlock, shade) == 156);
static_assert(offsetof(RegisterStateBlock, dither) == 160);
static_assert(offsetof(RegisterStateBlock, lineWidth) == 164);
static_assert(offsetof(RegisterStateBlock, fogColorCmd) == 180);
static_assert(offsetof(RegisterStateBlock, fogColor) == 184);
static_assert(offsetof(RegisterStateBlock, stippleCmd) == 192);
static_assert(offsetof(RegisterStateBlock, stippleRows) == 200);
// Words 0-6 (flush, colour and depth descriptors) are what a draw-buffer change appends.
inline constexpr std::uint32_t kDescriptorWords = 7;
// The stipple command, its control word and the rows: what a stipple change appends (136 bytes).
inline constexpr std::uint32_t kStippleWords = 2 + kStippleRows;

} // namespace kvx

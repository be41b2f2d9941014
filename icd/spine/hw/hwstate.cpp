// The hardware state hooks: the procedures of hook slots 15-31 that the state-hook queue runs
// before the next primitive, clear, bitmap or pixel operation. Each compares the GL state with the
// mirror of what the chip was last told and, for every difference, updates the mirror, rewrites
// the register word in the shadow (so that every later DMA buffer opens with it) and appends the
// same word to the current DMA buffer. Nothing changed costs one compare per state; the whole
// state is resent only at the start of a buffer.
//
// Which state reaches which register word (the shadow's word numbers in brackets):
//   fog            FOG enable [11], flat shading with fog [39], fog colour [45, 46]
//   shade model    shade model with FOG [39]
//   alpha test     ALPHA_TEST [9], reference [33], function [34]
//   scissor        no register: the display driver's present rectangle
//   cull face      CULL_FACE, cull mode and front face [37]
//   colour write   red/green/blue masks and a draw buffer other than GL_NONE [30 bit 1]
//   dither         DITHER [40]
//   blend          BLEND [10], source [35] and destination [36] factors
//   draw buffer    front/back offset with both descriptors [0-6], colour writes [30 bit 1]
//   depth          function [31], depth writes [30 bit 0], DEPTH_TEST [8]
//   texture        texturing [16], environment [24], and the texture in use's magnification
//                  [21], minification [20] with mipmap mode [22], wraps [18, 19]
//   bindings       the texture's register block (hwtexture.cpp)
//   line state     LINE_SMOOTH and POLYGON_SMOOTH [7], line width [41], the stipple texture
//   stipple        smooth enables [7], POLYGON_STIPPLE [13], the pattern [48-81]
//   palette        the palette packet of the active palette
#include <algorithm>
#include <cmath>

#include "glstate/glstate.h"
#include "hwpoints/hwpoints.h"
#include "spine/hw/hwcontext.h"
#include "spine/hw/hwstate.h"
#include "spine/hw/hwtexture.h"

using kvx::Reg3D;

namespace {

// Writes a register's new value into the shadow word and appends the word.
void Program(__GLContext* gc, std::uint32_t& word, std::uint8_t reg, GLuint value) {
    word = Reg3D(reg, value);
    __glHwWriteWord(gc, word);
}

// When `state` differs from its mirror, the mirror takes it and the register is programmed with
// `value`; true when it changed.
bool Follow(__GLContext* gc, GLuint& mirror, GLuint state, std::uint32_t& word, std::uint8_t reg,
            GLuint value) {
    if (state == mirror) {
        return false;
    }
    mirror = state;
    Program(gc, word, reg, value);
    return true;
}

// The 1-based code of a depth or alpha function (NEVER 1 .. ALWAYS 8); false for any other value.
bool FunctionCode(GLenum function, GLuint* code) {
    if (function < GL_NEVER || function > GL_ALWAYS) {
        return false;
    }
    *code = function - GL_NEVER + 1;
    return true;
}

// The shade register for flat shading: 1 with fog on, 0xF with fog off.
GLuint FlatShadeValue(const __GLContext* gc) {
    return gc->enables.fog ? 0x1 : 0xF;
}

// Antialiasing stays on in the chip only while both smooth enables are on; with one of them on,
// the antialias Begin variants switch it per primitive class.
void UpdateAntialias(__GLContext* gc, __GLHwContext* hw) {
    const GLuint antialias = gc->enables.lineSmooth && gc->enables.polygonSmooth ? 1 : 0;
    Follow(gc, hw->mirrors.antialias, antialias, hw->shadow.antialias, kvx::k3DRegAntialias,
           antialias);
}

// The colour-writes bit (bit 1 of the write-mask register), keeping the depth-writes bit.
void UpdateColorWrites(__GLContext* gc, __GLHwContext* hw, GLuint value) {
    if (value != hw->mirrors.colorWrites) {
        hw->mirrors.colorWrites = value;
        const GLuint depthBit = hw->shadow.writeMask & 0x1;
        Program(gc, hw->shadow.writeMask, kvx::k3DRegWriteMask, depthBit | value << 1);
    }
}

bool IsFrontBuffer(GLenum drawBuffer) {
    return drawBuffer == GL_FRONT_LEFT || drawBuffer == GL_FRONT;
}

// The chip's minification-filter code, and its mipmap mode (3 blends between levels, 4 samples
// one level).
GLuint MinFilterCode(GLenum filter) {
    switch (filter) {
    case GL_NEAREST:
        return 1;
    case GL_LINEAR:
        return 2;
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR:
        return 3;
    default: // GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR
        return 4;
    }
}

GLuint MipmapMode(GLenum filter) {
    return filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR ? 3 : 4;
}

// GL_REPEAT 1, anything else (clamping) 3.
GLuint WrapCode(GLenum wrap) {
    return wrap == GL_REPEAT ? 1 : 3;
}

GLuint ReverseBits(GLuint v) {
    v = (v >> 1 & 0x55555555) | (v & 0x55555555) << 1;
    v = (v >> 2 & 0x33333333) | (v & 0x33333333) << 2;
    v = (v >> 4 & 0x0F0F0F0F) | (v & 0x0F0F0F0F) << 4;
    v = (v >> 8 & 0x00FF00FF) | (v & 0x00FF00FF) << 8;
    return v >> 16 | v << 16;
}

} // namespace

BOOL __glHwBlendFactorCode(GLenum factor, GLuint* code) {
    switch (factor) {
    case GL_ZERO:
        *code = 1;
        break;
    case GL_ONE:
        *code = 2;
        break;
    case GL_SRC_COLOR:
        *code = 3;
        break;
    case GL_ONE_MINUS_SRC_COLOR:
        *code = 4;
        break;
    case GL_SRC_ALPHA:
        *code = 5;
        break;
    case GL_ONE_MINUS_SRC_ALPHA:
        *code = 6;
        break;
    // The frame buffer keeps no alpha: destination alpha is 1.
    case GL_DST_ALPHA:
        *code = 2;
        break;
    case GL_ONE_MINUS_DST_ALPHA:
        *code = 1;
        break;
    case GL_DST_COLOR:
        *code = 9;
        break;
    case GL_ONE_MINUS_DST_COLOR:
        *code = 10;
        break;
    case GL_SRC_ALPHA_SATURATE:
        *code = 11;
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

void __glHwUpdateFog(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint fog = gc->enables.fog ? 1 : 0;
    if (Follow(gc, hw->mirrors.fog, fog, hw->shadow.fog, kvx::k3DRegFog, fog)) {
        if (gc->lighting.shadeModel == GL_FLAT) {
            Program(gc, hw->shadow.shade, kvx::k3DRegShade, FlatShadeValue(gc));
        }
    }
    // The fog colour is held on the hardware colour scale (at most 248, 252, 248): a 5-6-5
    // colour laid out 8-8-8, the low bits of each component dropped.
    const GLfloat red = gc->fog.fogColor[0];
    const GLfloat green = gc->fog.fogColor[1];
    const GLfloat blue = gc->fog.fogColor[2];
    if (red != hw->mirrors.fogRed || green != hw->mirrors.fogGreen || blue != hw->mirrors.fogBlue) {
        hw->mirrors.fogRed = red;
        hw->mirrors.fogGreen = green;
        hw->mirrors.fogBlue = blue;
        const auto b = static_cast<GLuint>(static_cast<GLint>(blue));
        const auto g = static_cast<GLuint>(static_cast<GLint>(green));
        const auto r = static_cast<GLuint>(static_cast<GLint>(red));
        hw->shadow.fogColor =
            (b & kvx::kFogBlueMask) | (g << 8 & kvx::kFogGreenMask) | (r << 16 & kvx::kFogRedMask);
        __glHwWriteWords(gc, &hw->shadow.fogColorCmd, 2);
    }
}

void __glHwUpdateShadeModel(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLenum model = gc->lighting.shadeModel;
    if (model == hw->mirrors.shadeModel) {
        return;
    }
    hw->mirrors.shadeModel = model;
    if (model == GL_FLAT) {
        Program(gc, hw->shadow.shade, kvx::k3DRegShade, FlatShadeValue(gc));
    } else if (model == GL_SMOOTH) {
        Program(gc, hw->shadow.shade, kvx::k3DRegShade, 0);
    }
}

void __glHwUpdateAlphaTest(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint enable = gc->enables.alphaTest ? 1 : 0;
    Follow(gc, hw->mirrors.alphaTest, enable, hw->shadow.alphaTest, kvx::k3DRegAlphaTest, enable);
    const GLfloat reference = gc->colorBuffer.alphaRef;
    if (reference != hw->mirrors.alphaRef) {
        hw->mirrors.alphaRef = reference;
        // The chip compares the top five bits of an 8-bit reference.
        const auto value = static_cast<GLuint>(std::lrint(reference * 255.0f)) & 0xF8;
        Program(gc, hw->shadow.alphaRef, kvx::k3DRegAlphaRef, value);
    }
    const GLenum function = gc->colorBuffer.alphaFunc;
    if (function != hw->mirrors.alphaFunc) {
        hw->mirrors.alphaFunc = function;
        GLuint code;
        if (FunctionCode(function, &code)) {
            Program(gc, hw->shadow.alphaFunc, kvx::k3DRegAlphaFunc, code);
        }
    }
}

void __glHwUpdateScissor(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint enable = gc->enables.scissorTest ? 1 : 0;
    const GLint* box = gc->clipBox; // x0, y0, x1, y1
    // The display driver counts rows from the top: a new height moves them as a new box does.
    const GLint height = gc->bufferHeight;
    if (enable == hw->scissorEnable && box[0] == hw->scissorX0 && box[1] == hw->scissorY0 &&
        box[2] == hw->scissorX1 && box[3] == hw->scissorY1 && height == hw->scissorHeight) {
        return;
    }
    hw->scissorEnable = enable;
    hw->scissorX0 = box[0];
    hw->scissorY0 = box[1];
    hw->scissorX1 = box[2];
    hw->scissorY1 = box[3];
    hw->scissorHeight = height;
    // What was drawn so far is presented with the old rectangle.
    __glHwFlush(gc);
    _KVX_ApiSetScissorRectState(&hw->apiContext, enable, GLuint(box[0]), GLuint(box[2]),
                                GLuint(height - box[3]), GLuint(height - box[1]));
}

void __glHwUpdateCullFace(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint enable = gc->enables.cullFace ? 1 : 0;
    // The triangles to drop are clockwise on the screen when the front face is clockwise and the
    // front is culled, or the front face is counter-clockwise and the back is culled.
    const GLuint clockwise =
        (gc->polygon.frontFaceMode == GL_CW) == (gc->polygon.cullFaceMode == GL_FRONT) ? 1 : 0;
    if (enable == hw->mirrors.cullEnable && clockwise == hw->mirrors.cullClockwise) {
        return;
    }
    hw->mirrors.cullEnable = enable;
    hw->mirrors.cullClockwise = clockwise;
    Program(gc, hw->shadow.cull, kvx::k3DRegCull, enable == 0 ? 1 : (clockwise ? 2 : 3));
}

void __glHwUpdateColorWrite(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLboolean* mask = gc->colorBuffer.colorWriteMask;
    hw->mirrors.colorWritable = mask[0] || mask[1] || mask[2] ? 1 : 0;
    const GLuint value = hw->mirrors.colorWritable && gc->colorBuffer.drawBuffer != GL_NONE ? 1 : 0;
    UpdateColorWrites(gc, hw, value);
}

void __glHwUpdateDither(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint dither = gc->enables.dither ? 1 : 0;
    Follow(gc, hw->mirrors.dither, dither, hw->shadow.dither, kvx::k3DRegDither, dither ? 0xF : 0);
}

void __glHwUpdateBlend(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLuint enable = gc->enables.blend ? 1 : 0;
    Follow(gc, hw->mirrors.blend, enable, hw->shadow.blend, kvx::k3DRegBlend, enable);
    // A factor the chip has no code for updates the mirror and writes nothing.
    GLuint code;
    const GLenum src = gc->colorBuffer.blendSrc;
    if (src != hw->mirrors.blendSrc) {
        hw->mirrors.blendSrc = src;
        if (__glHwBlendFactorCode(src, &code)) {
            Program(gc, hw->shadow.blendSrc, kvx::k3DRegBlendSrc, code);
        }
    }
    const GLenum dst = gc->colorBuffer.blendDst;
    if (dst != hw->mirrors.blendDst) {
        hw->mirrors.blendDst = dst;
        if (__glHwBlendFactorCode(dst, &code)) {
            Program(gc, hw->shadow.blendDst, kvx::k3DRegBlendDst, code);
        }
    }
}

void __glHwUpdateDrawBuffer(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLenum drawBuffer = gc->colorBuffer.drawBuffer;

    // A double-buffered window draws to its front through a private front buffer the display
    // driver gives it. After the second entry the mode is kept, so that a program switching
    // between front and back each frame does not pay for the buffer every time.
    if (gc->formatInfo.doubleBuffered) {
        if (IsFrontBuffer(drawBuffer) || gc->frontAndBackEmulated) {
            hw->frontBufferWanted = 1;
        } else if (hw->frontBufferEntries < 2) {
            hw->frontBufferWanted = 0;
        }
        if (hw->frontBufferWanted && !hw->frontBufferMode) {
            if (!hw->systemFront) {
                __glHwFlush(gc);
            }
            __glHwEnterFrontBufferMode(gc);
            hw->frontBufferMode = 1;
            if (hw->frontBufferEntries < 2) {
                hw->frontBufferEntries += 1;
            }
        } else if (!hw->frontBufferWanted && hw->frontBufferMode) {
            if (!hw->systemFront) {
                __glHwFlush(gc);
            }
            __glHwLeaveFrontBufferMode(gc);
            hw->frontBufferMode = 0;
        }
    }

    if (hw->apiContext.buffersChanged) {
        __glHwSetDrawBufferState(gc, &hw->shadow, drawBuffer);
    }
    if (drawBuffer == hw->drawBufferMirror) {
        return;
    }
    hw->drawBufferMirror = drawBuffer;
    GLuint value;
    if (drawBuffer == GL_NONE) {
        value = 0;
    } else if (IsFrontBuffer(drawBuffer)) {
        hw->shadow.colorOffset = hw->apiContext.frontOffset;
        hw->frontDrawing = 1;
        value = hw->mirrors.colorWritable;
    } else if (__glHwDrawsToBack(drawBuffer)) {
        hw->shadow.colorOffset = hw->apiContext.backOffset;
        value = hw->mirrors.colorWritable;
    } else {
        return; // right, aux and GL_FRONT_AND_BACK buffers: no descriptor of their own
    }
    __glHwWriteBufferDescriptors(gc, drawBuffer);
    UpdateColorWrites(gc, hw, value);
}

void __glHwUpdateDepth(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLenum function = gc->depth.depthFunc;
    if (function != hw->mirrors.depthFunc) {
        hw->mirrors.depthFunc = function;
        GLuint code;
        if (FunctionCode(function, &code)) {
            Program(gc, hw->shadow.depthFunc, kvx::k3DRegDepthFunc, code);
        }
    }
    const bool hasDepth = gc->formatInfo.hasDepth;
    const GLuint writes = hasDepth && gc->depth.depthWriteMask && gc->enables.depthTest ? 1 : 0;
    if (writes != hw->mirrors.depthWrites) {
        hw->mirrors.depthWrites = writes;
        const GLuint colorBit = hw->shadow.writeMask & 0x2;
        Program(gc, hw->shadow.writeMask, kvx::k3DRegWriteMask, colorBit | writes);
    }
    const GLuint test = gc->enables.depthTest ? 1 : 0;
    Follow(gc, hw->mirrors.depthTest, test, hw->shadow.depthTest, kvx::k3DRegDepthTest,
           hasDepth ? test : 0);
}

void __glHwUpdateTexture(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    __GLHwStateMirrors& m = hw->mirrors;
    const GLuint active = gc->texturingActive ? 1 : 0;
    Follow(gc, m.texturing, active, hw->shadow.texture, kvx::k3DRegTexture, active);
    const GLenum env = gc->texEnv.mode;
    if (env != m.texEnv) {
        m.texEnv = env;
        switch (env) {
        case GL_MODULATE:
            Program(gc, hw->shadow.texEnv, kvx::k3DRegTexEnv, 3);
            break;
        case GL_DECAL:
            Program(gc, hw->shadow.texEnv, kvx::k3DRegTexEnv, 2);
            break;
        case GL_BLEND:
        case GL_REPLACE:
            Program(gc, hw->shadow.texEnv, kvx::k3DRegTexEnv, 0);
            break;
        default:
            break;
        }
    }
    const __GLTextureState* texture = gc->currentTexture;
    if (!active || texture == nullptr) {
        return;
    }
    if (texture->magFilter != m.magFilter) {
        m.magFilter = texture->magFilter;
        Program(gc, hw->shadow.magFilter, kvx::k3DRegMagFilter,
                texture->magFilter == GL_NEAREST ? 1 : 2);
    }
    if (texture->minFilter != m.minFilter) {
        m.minFilter = texture->minFilter;
        Program(gc, hw->shadow.minFilter, kvx::k3DRegMinFilter, MinFilterCode(texture->minFilter));
        const GLuint mode = MipmapMode(texture->minFilter);
        if (mode != m.mipmapMode) {
            m.mipmapMode = mode;
            Program(gc, hw->shadow.mipmapMode, kvx::k3DRegMipmapMode, mode);
        }
    }
    if (texture->wrapS != m.wrapS) {
        m.wrapS = texture->wrapS;
        Program(gc, hw->shadow.wrapS, kvx::k3DRegWrapS, WrapCode(texture->wrapS));
    }
    if (texture->wrapT != m.wrapT) {
        m.wrapT = texture->wrapT;
        Program(gc, hw->shadow.wrapT, kvx::k3DRegWrapT, WrapCode(texture->wrapT));
    }
}

// The 2D texture takes precedence: with both targets enabled only the 2D one is bound.
void __glHwUpdateTexture1DBinding(__GLContext* gc) {
    if (!gc->enables.texture2D) {
        __glHwBindTexture(gc, gc->boundObject[0]);
    }
}

void __glHwUpdateTexture2DBinding(__GLContext* gc) {
    __glHwBindTexture(gc, gc->boundObject[1]);
}

void __glHwUpdateLineState(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    UpdateAntialias(gc, hw);
    // The aliased width is the given width rounded to whole pixels (not yet clamped to the
    // context's maximum), so that a width beyond the chip's is drawn at the chip's widest.
    GLfloat width = gc->enables.lineSmooth ? gc->line.lineWidth + 0.5f
                                           : std::max(1.0f, std::floor(gc->line.lineWidth + 0.5f));
    if (!(width <= 3.5f)) {
        width = 3.5f; // the chip's widest line (a NaN width too)
    }
    if (width != hw->mirrors.lineWidth) {
        hw->mirrors.lineWidth = width;
        // Half-pixel steps: 1.0 gives 2, 3.5 gives 7.
        Program(gc, hw->shadow.lineWidth, kvx::k3DRegLineWidth,
                static_cast<GLuint>(width * 2.0f + 0.5f));
    }
    if (gc->enables.lineStipple) {
        const GLuint pattern = gc->line.lineStipplePattern;
        const auto repeat = static_cast<GLuint>(gc->line.lineStippleFactor);
        if (pattern != hw->mirrors.lineStipplePattern || repeat != hw->mirrors.lineStippleRepeat) {
            hw->mirrors.lineStipplePattern = pattern;
            hw->mirrors.lineStippleRepeat = repeat;
            __glHwBuildLineStippleTexture(gc);
        }
    }
}

void __glHwUpdatePolygonStipple(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    UpdateAntialias(gc, hw);
    const GLuint enable = gc->enables.polygonStipple ? 1 : 0;
    Follow(gc, hw->mirrors.polygonStipple, enable, hw->shadow.stipple, kvx::k3DRegStipple, enable);
    if (!enable) {
        return;
    }
    // The chip counts rows from the top of the window and takes a row's first pixel in bit 0;
    // the GL pattern repeats every 32 rows from the bottom with the first pixel in bit 31.
    const auto height = static_cast<GLuint>(gc->bufferHeight);
    for (GLuint r = 0; r < kvx::kStippleRows; ++r) {
        const GLuint row = (height - 1 - r) & (kvx::kStippleRows - 1);
        hw->shadow.stippleRows[r] = ReverseBits(gc->polygonStippleWords[row]);
    }
    __glHwWriteWords(gc, &hw->shadow.stippleCmd, kvx::kStippleWords);
}

// One palette packet: the command with the entry count, the start entry, then the entries as the
// palette's format stored them. Written every time the hook runs. A palette wider than the chip's
// sends its first 256 entries, all an 8-bit index can reach: the packet of a wider one would not
// fit a DMA buffer.
void __glHwLoadPalette(__GLContext* gc) {
    const __GLTexPalette* palette = gc->activePalette;
    if (palette == nullptr || palette->width <= 0) {
        return;
    }
    const GLuint count = std::min(static_cast<GLuint>(palette->width), __GL_HW_PALETTE_ENTRIES);
    const GLuint header[2] = {__GL_HW_PALETTE_COMMAND | count, 0};
    GLubyte* at = __glHwReserve(gc, 8 + 4 * count);
    __builtin_memcpy(at, header, 8);
    // Entries are 4 bytes each; a palette not yet given a chip format holds its one inline entry.
    __builtin_memcpy(at + 8, palette->entries, 4 * count);
    // An index texture's register block carries the palette's entry format: when that changes
    // (RGB to RGBA, say), the block of the texture bound now goes again with the new code.
    __GLHwStateMirrors& m = gc->hwContext->mirrors;
    if (palette->entryFormat != m.paletteFormat) {
        m.paletteFormat = palette->entryFormat;
        __glQueueTextureBindingHook(gc);
    }
}

// The chip's texel and palette formats: which of its three 16-bit layouts (4-4-4-4, 1-5-5-5,
// 5-6-5) or the 8-bit index layout each internal format is stored in, the procedures that pack a
// pixel into a texel and unpack a texel into RGBA, and the texel-format fields of a texture's
// register block. Texels are little-endian 16-bit words; they are read and written through
// memcpy because a level image row need not be aligned to its texel size.
#include <cmath>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/hw/hwtexture.h"

namespace {

// rint as the processor rounds by default: to nearest, ties to even.
GLuint Field(GLfloat c, GLfloat maximum) {
    return static_cast<GLuint>(std::lrint(c * maximum));
}

void Store16(GLubyte* texel, GLuint value) {
    const auto v = static_cast<GLushort>(value);
    std::memcpy(texel, &v, 2);
}

GLuint Load16(const GLubyte* texel) {
    GLushort v;
    std::memcpy(&v, texel, 2);
    return v;
}

// The chip keeps a 4-4-4-4 texel as alpha in bits 12-15, red 8-11, green 4-7, blue 0-3.
GLuint Pack4444(GLuint r, GLuint g, GLuint b, GLuint a) {
    return a << 12 | r << 8 | g << 4 | b;
}

// The storage classes of the internal formats.
enum class TexelClass { Alpha, Luminance, LuminanceAlpha, Intensity, Rgb, Rgba, Rgb5A1, Index8 };

struct TexelFormat {
    GLenum baseFormat;
    GLint red, green, blue, alpha, luminance, intensity; // component sizes reported
    GLuint code;
    GLubyte layout; // for the software samplers
    __GLFetchTexelProc unpack;
    __GLStoreTexelProc pack;
};

// By TexelClass; the index class takes its code from the active palette when it is bound.
const TexelFormat kTexelFormats[] = {
    {GL_ALPHA, 0, 0, 0, 4, 0, 0, __GL_HW_TEXEL_4444, __GL_TEXEL_LAYOUT_4444, __glHwUnpackTexel4444,
     __glHwPackTexelAlpha},
    {GL_LUMINANCE, 0, 0, 0, 0, 4, 0, __GL_HW_TEXEL_565, __GL_TEXEL_LAYOUT_565, __glHwUnpackTexel565,
     __glHwPackTexelLuminance},
    {GL_LUMINANCE_ALPHA, 0, 0, 0, 4, 4, 0, __GL_HW_TEXEL_4444, __GL_TEXEL_LAYOUT_4444,
     __glHwUnpackTexel4444, __glHwPackTexelLuminanceAlpha},
    {GL_INTENSITY, 0, 0, 0, 0, 0, 4, __GL_HW_TEXEL_4444, __GL_TEXEL_LAYOUT_4444,
     __glHwUnpackTexel4444, __glHwPackTexelIntensity},
    {GL_RGB, 5, 6, 5, 0, 0, 0, __GL_HW_TEXEL_565, __GL_TEXEL_LAYOUT_565, __glHwUnpackTexel565,
     __glHwPackTexel565},
    {GL_RGBA, 4, 4, 4, 4, 0, 0, __GL_HW_TEXEL_4444, __GL_TEXEL_LAYOUT_4444, __glHwUnpackTexel4444,
     __glHwPackTexel4444},
    {GL_RGBA, 5, 5, 5, 1, 0, 0, __GL_HW_TEXEL_1555, __GL_TEXEL_LAYOUT_1555, __glHwUnpackTexel1555,
     __glHwPackTexel1555},
    {GL_RGBA, 0, 0, 0, 0, 0, 0, 0, __GL_TEXEL_LAYOUT_OTHER, __glHwUnpackPaletteTexel,
     __glHwPackTexelIndex},
};

bool InRange(GLenum f, GLenum first, GLenum last) {
    return f >= first && f <= last;
}

bool IsRgbClass(GLenum f) {
    return f == 3 || f == GL_RGB || f == GL_R3_G3_B2 || InRange(f, GL_RGB4, GL_RGB16);
}

// GL_RGB5_A1 lies inside GL_RGBA2 .. GL_RGBA16 but is a class of its own.
bool IsRgbaClass(GLenum f) {
    return f == 4 || f == GL_RGBA || (InRange(f, GL_RGBA2, GL_RGBA16) && f != GL_RGB5_A1);
}

// False for an internal format the chip cannot store.
bool ClassOf(GLenum f, TexelClass* out) {
    if (f == GL_ALPHA || InRange(f, GL_ALPHA4, GL_ALPHA16)) {
        *out = TexelClass::Alpha;
    } else if (f == 1 || f == GL_LUMINANCE || InRange(f, GL_LUMINANCE4, GL_LUMINANCE16)) {
        *out = TexelClass::Luminance;
    } else if (f == 2 || f == GL_LUMINANCE_ALPHA ||
               InRange(f, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE16_ALPHA16)) {
        *out = TexelClass::LuminanceAlpha;
    } else if (f == GL_INTENSITY || InRange(f, GL_INTENSITY4, GL_INTENSITY16)) {
        *out = TexelClass::Intensity;
    } else if (IsRgbClass(f)) {
        *out = TexelClass::Rgb;
    } else if (IsRgbaClass(f)) {
        *out = TexelClass::Rgba;
    } else if (f == GL_RGB5_A1) {
        *out = TexelClass::Rgb5A1;
    } else if (f == GL_COLOR_INDEX8_EXT) {
        *out = TexelClass::Index8;
    } else {
        return false;
    }
    return true;
}

// 16-bit texels: size class 4, s = 5 (a 32-texel unit); 8-bit index texels: class 3, s = 6.
constexpr GLuint kSizeClass16 = 4;
constexpr GLuint kSizeClass8 = 3;
constexpr GLuint kUnitLog16 = 5;
constexpr GLuint kUnitLog8 = 6;

} // namespace

// ---- pack and unpack --------------------------------------------------------------------------
void __glHwPackTexel4444(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    Store16(texel, Pack4444(Field(p->red, 15.0f), Field(p->green, 15.0f), Field(p->blue, 15.0f),
                            Field(p->alpha, 15.0f)));
}

void __glHwPackTexel1555(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    const GLuint alpha = p->alpha > 0.5f ? 1 : 0;
    Store16(texel, alpha << 15 | Field(p->red, 31.0f) << 10 | Field(p->green, 31.0f) << 5 |
                       Field(p->blue, 31.0f));
}

void __glHwPackTexel565(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    Store16(texel,
            Field(p->red, 31.0f) << 11 | Field(p->green, 63.0f) << 5 | Field(p->blue, 31.0f));
}

void __glHwUnpackTexel4444(__GLContext*, const GLubyte* texel, GLfloat* rgba) {
    const GLuint v = Load16(texel);
    rgba[0] = static_cast<GLfloat>(v >> 8 & 0xF) / 15.0f;
    rgba[1] = static_cast<GLfloat>(v >> 4 & 0xF) / 15.0f;
    rgba[2] = static_cast<GLfloat>(v & 0xF) / 15.0f;
    rgba[3] = static_cast<GLfloat>(v >> 12) / 15.0f;
}

void __glHwUnpackTexel1555(__GLContext*, const GLubyte* texel, GLfloat* rgba) {
    const GLuint v = Load16(texel);
    rgba[0] = static_cast<GLfloat>(v >> 10 & 0x1F) / 31.0f;
    rgba[1] = static_cast<GLfloat>(v >> 5 & 0x1F) / 31.0f;
    rgba[2] = static_cast<GLfloat>(v & 0x1F) / 31.0f;
    rgba[3] = (v & 0x8000) != 0 ? 1.0f : 0.0f;
}

void __glHwUnpackTexel565(__GLContext*, const GLubyte* texel, GLfloat* rgba) {
    const GLuint v = Load16(texel);
    rgba[0] = static_cast<GLfloat>(v >> 11) / 31.0f;
    rgba[1] = static_cast<GLfloat>(v >> 5 & 0x3F) / 63.0f;
    rgba[2] = static_cast<GLfloat>(v & 0x1F) / 31.0f;
    rgba[3] = 1.0f;
}

void __glHwPackTexelAlpha(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    Store16(texel, Pack4444(15, 15, 15, Field(p->alpha, 15.0f)));
}

// Luminance and intensity come in the red component.
void __glHwPackTexelIntensity(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    const GLuint i = Field(p->red, 15.0f);
    Store16(texel, Pack4444(i, i, i, i));
}

void __glHwPackTexelLuminance(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    const GLuint l5 = Field(p->red, 31.0f);
    Store16(texel, l5 << 11 | Field(p->red, 63.0f) << 5 | l5);
}

void __glHwPackTexelLuminanceAlpha(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    const GLuint l = Field(p->red, 15.0f);
    Store16(texel, Pack4444(l, l, l, Field(p->alpha, 15.0f)));
}

void __glHwPackTexelIndex(__GLContext*, GLubyte* texel, const __GLPixelRecord* p) {
    texel[0] = static_cast<GLubyte>(p->index);
}

// The index is taken modulo the palette's width (a power of two), so that an index beyond a
// palette of fewer than 256 entries reads an entry of it rather than memory past its end. A
// palette without a chip layout yet is its opaque white inline entry.
void __glHwUnpackPaletteTexel(__GLContext* gc, const GLubyte* texel, GLfloat* rgba) {
    const __GLTexPalette* palette = gc->activePalette;
    if (palette == nullptr || palette->fetchEntry == nullptr || palette->width <= 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
        return;
    }
    const GLuint entry = texel[0] & static_cast<GLuint>(palette->width - 1);
    palette->fetchEntry(gc, palette->entries + entry * palette->bytesPerEntry, rgba);
}

// ---- format choice ----------------------------------------------------------------------------
BOOL __glHwPickTexelFormat(__GLContext*, __GLTextureObject* object, __GLTextureLevel* level) {
    TexelClass c;
    if (!ClassOf(level->internalFormat, &c)) {
        return FALSE;
    }
    const TexelFormat& f = kTexelFormats[static_cast<int>(c)];
    const bool index = c == TexelClass::Index8;
    level->baseFormat = f.baseFormat;
    level->redSize = f.red;
    level->greenSize = f.green;
    level->blueSize = f.blue;
    level->alphaSize = f.alpha;
    level->luminanceSize = f.luminance;
    level->intensitySize = f.intensity;
    if (!index) {
        level->texelFormat = f.code; // an index level keeps its code: the palette's rules
    }
    level->bytesPerTexel = index ? 1 : 2;
    level->texelStride = level->bytesPerTexel;
    level->rowPadding = 0; // the display driver reads the rows back to back
    level->fetchTexel = f.unpack;
    level->storeTexel = f.pack;
    level->texelLayout = f.layout;

    __GLHwTexture* hw = object != nullptr ? object->hwTexture : nullptr;
    if (hw != nullptr) {
        const GLuint sizeClass = index ? kSizeClass8 : kSizeClass16;
        const GLuint unitLog = index ? kUnitLog8 : kUnitLog16;
        GLuint word = hw->block[2] & ~__GL_HW_TEXBLOCK_FORMAT_FIELDS;
        word |= sizeClass << __GL_HW_TEXBLOCK_SIZE_SHIFT | unitLog << __GL_HW_TEXBLOCK_UNIT_SHIFT;
        word |= index ? hw->block[2] & __GL_HW_TEXBLOCK_CODE_MASK
                      : f.code << __GL_HW_TEXBLOCK_CODE_SHIFT;
        hw->block[2] = word;
        hw->texelUnit = 1u << unitLog;
    }
    return TRUE;
}

BOOL __glHwPickPaletteFormat(__GLContext*, __GLTexPalette* palette) {
    const GLenum f = palette->internalFormat;
    TexelClass c;
    if (IsRgbClass(f)) {
        c = TexelClass::Rgb;
    } else if (IsRgbaClass(f)) {
        c = TexelClass::Rgba;
    } else if (f == GL_RGB5_A1) {
        c = TexelClass::Rgb5A1;
    } else {
        return FALSE;
    }
    const TexelFormat& format = kTexelFormats[static_cast<int>(c)];
    palette->bytesPerEntry = 4;
    palette->entryFormat = format.code;
    palette->fetchEntry = format.unpack;
    palette->storeEntry = format.pack;
    return TRUE;
}

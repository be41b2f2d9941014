// The texture-hook doubles; see texture_doubles.h.
#include "tests/icd/support/texture_doubles.h"

#include <cmath>
#include <cstring>

#include "icd/glstate/texture.h"

namespace kvxtest {

namespace {

// State shared by the hooks and the tests: the hooks take no user argument, so they record their
// calls here and read their scripted answers from here. Contents accumulate until
// InstallFormatHooks resets them.
TextureHookLog gLog;

// Clamps before scaling, since a result above 255 would wrap when narrowed to a byte. With the
// default rounding mode 0.5 gives 127.5, which lrint takes to the even 128.
GLubyte ToByte(GLfloat c) {
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return static_cast<GLubyte>(std::lrint(c * 255.0f));
}

void StoreRgba8(__GLContext*, GLubyte* texel, const __GLPixelRecord* pixel) {
    texel[0] = ToByte(pixel->red);
    texel[1] = ToByte(pixel->green);
    texel[2] = ToByte(pixel->blue);
    texel[3] = ToByte(pixel->alpha);
}

// Dividing by 255 brings 0 and 1 back exactly, but 0.5 stored as 128 reads about 0.502. Palette
// entries are read through this too.
void FetchRgba8(__GLContext*, const GLubyte* texel, GLfloat* rgba) {
    for (int c = 0; c < 4; ++c) {
        rgba[c] = texel[c] / 255.0f;
    }
}

// An index texel keeps the record's index; it reads through the active palette.
void StoreIndex(__GLContext*, GLubyte* texel, const __GLPixelRecord* pixel) {
    // Copies the bits unconverted; memcpy because a byte pointer promises no alignment.
    std::memcpy(texel, &pixel->index, 4);
}

void FetchIndex(__GLContext* gc, const GLubyte* texel, GLfloat* rgba) {
    GLint index;
    std::memcpy(&index, texel, 4);
    const __GLTexPalette* palette = gc->activePalette;
    if (palette == nullptr || palette->fetchEntry == nullptr) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f; // white, as the inline entry
        return;
    }
    // The mask wraps the index instead of clamping it, which equals a modulo for power-of-two
    // widths: with width 256, index 259 reads entry 3 and -1 reads entry 255.
    const GLuint entry = static_cast<GLuint>(index) & static_cast<GLuint>(palette->width - 1);
    palette->fetchEntry(gc, palette->entries + entry * palette->bytesPerEntry, rgba);
}

// The range tests rely on GL numbering the sized formats of a family consecutively. Whatever
// matches no family, the component count 4 included, falls through to GL_RGBA.
GLenum BaseFormatOf(GLenum f) {
    if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16)) {
        return GL_ALPHA;
    }
    if (f == 1 || f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16)) {
        return GL_LUMINANCE;
    }
    if (f == 2 || f == GL_LUMINANCE_ALPHA ||
        (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16)) {
        return GL_LUMINANCE_ALPHA;
    }
    if (f == GL_INTENSITY || (f >= GL_INTENSITY4 && f <= GL_INTENSITY16)) {
        return GL_INTENSITY;
    }
    if (f == 3 || f == GL_RGB || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16)) {
        return GL_RGB;
    }
    return GL_RGBA;
}

BOOL PickTexelFormat(__GLContext*, __GLTextureObject*, __GLTextureLevel* level) {
    // Counted before the refusal, so refused calls show up too; a refusal leaves the level
    // untouched.
    ++gLog.texelFormatCalls;
    if (gLog.refuseTexelFormats) {
        return FALSE;
    }
    const GLenum f = level->internalFormat;
    level->baseFormat = BaseFormatOf(f);
    // Storage is the same for every format; the component sizes set below only describe the format
    // and do not change what is stored.
    level->bytesPerTexel = 4;
    level->texelStride = 4;
    level->rowPadding = 0;
    // Index levels return here, with their component size fields left as they were.
    if (__glIsIndexInternalFormat(f)) {
        level->storeTexel = StoreIndex;
        level->fetchTexel = FetchIndex;
        return TRUE;
    }
    level->storeTexel = StoreRgba8;
    level->fetchTexel = FetchRgba8;
    switch (level->baseFormat) {
    case GL_ALPHA:
        level->alphaSize = 8;
        break;
    case GL_LUMINANCE:
        level->luminanceSize = 8;
        break;
    case GL_LUMINANCE_ALPHA:
        level->luminanceSize = 8;
        level->alphaSize = 8;
        break;
    case GL_INTENSITY:
        level->intensitySize = 8;
        break;
    default:
        level->redSize = level->greenSize = level->blueSize = 8;
        level->alphaSize = level->baseFormat == GL_RGBA ? 8 : 0;
        break;
    }
    return TRUE;
}

BOOL PickPaletteFormat(__GLContext*, __GLTexPalette* palette) {
    ++gLog.paletteFormatCalls;
    const GLenum f = palette->internalFormat;
    const bool rgb = f == 3 || f == GL_RGB || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16);
    const bool rgba = f == 4 || f == GL_RGBA || (f >= GL_RGBA2 && f <= GL_RGBA16);
    if (!rgb && !rgba) {
        return FALSE;
    }
    // Must match the four bytes StoreRgba8 writes, because FetchIndex steps through the entries by
    // this size. RGB palettes carry an alpha byte as well.
    palette->bytesPerEntry = 4;
    palette->entryFormat = rgb ? 1 : 2;
    palette->fetchEntry = FetchRgba8;
    palette->storeEntry = StoreRgba8;
    return TRUE;
}

} // namespace

TextureHookLog& TextureHooks() {
    return gLog;
}

void InstallFormatHooks() {
    // Resets flags as well as records, so a test sets refuseTexelFormats or residentAnswer after
    // installing.
    gLog = TextureHookLog{};
    __glHwHooks.PickTexelFormat = PickTexelFormat;
    __glHwHooks.PickPaletteFormat = PickPaletteFormat;
}

void InstallTextureRecorders() {
    InstallFormatHooks();
    // The log holds bare pointers and owns none of the objects.
    __glHwHooks.AllocTextureRecord = [](__GLContext*, __GLTextureObject* o) {
        gLog.allocated.push_back(o);
    };
    __glHwHooks.FreeTextureRecord = [](__GLContext*, __GLTextureObject* o) {
        gLog.freed.push_back(o);
    };
    __glHwHooks.CreateTexture = [](__GLContext*, __GLTextureObject* o) {
        gLog.created.push_back(o);
    };
    __glHwHooks.UpdateSubTexture = [](__GLContext*, __GLTextureObject*, GLint level, GLsizei w,
                                      GLsizei h, GLint x, GLint y) {
        gLog.subImages.push_back({level, w, h, x, y});
    };
    __glHwHooks.IsTextureResident = [](__GLContext*, __GLTextureObject*) -> BOOL {
        // Read on each call, so a test can change the answer midway.
        return gLog.residentAnswer ? TRUE : FALSE;
    };
}

const GLubyte* TexelBytes(const __GLTextureLevel& level, GLint column, GLint row) {
    // Row padding counts in texels, not bytes: width 4, padding 2 and 4 bytes per texel give a
    // pitch of 24, so (1, 2) lies at byte 52.
    const GLint pitch = (level.width + level.rowPadding) * level.bytesPerTexel;
    return level.image + row * pitch + column * level.bytesPerTexel;
}

void FetchTexelAt(__GLContext* gc, const __GLTextureLevel& level, GLint column, GLint row,
                  GLfloat* rgba) {
    // On an index level this yields the colour from the context's active palette, not the index;
    // TexelBytes gives the stored bits.
    level.fetchTexel(gc, TexelBytes(level, column, row), rgba);
}

} // namespace kvxtest

// The hardware layer's textures: the `__GLHwTexture` record hung on every texture object, with the
// register block that tells the chip where a texture's levels lie and how its texels are stored;
// the pages the records come from; the chip's texel formats with their pack and unpack procedures
// and the format choice for each internal format; palettes for index textures; and the chip copy
// of a texture, created, updated, deleted and queried through kvxapi and bound into the DMA buffer.
#pragma once

#include <cstddef>

#include "IcdTypes.h"

// ---- texel formats --------------------------------------------------------------------------
// The chip's texel-format codes (register-block word 2, bits 19-21).
inline constexpr GLuint __GL_HW_TEXEL_1555 = 0;
inline constexpr GLuint __GL_HW_TEXEL_565 = 1;
inline constexpr GLuint __GL_HW_TEXEL_4444 = 2;

// Register-block word 2: bit 8 always set; the texel-size class in bits 16-18 (4 for 16-bit
// texels, 3 for 8-bit index texels); the texel-format code in bits 19-21; s in bits 23-25, the
// log2 of the texel unit (5 for 16-bit texels, 6 for 8-bit ones). Bits 9-15, 22 and 26-31 clear.
inline constexpr GLuint __GL_HW_TEXBLOCK_FORMAT_ALWAYS = 0x100;
inline constexpr GLuint __GL_HW_TEXBLOCK_SIZE_SHIFT = 16;
inline constexpr GLuint __GL_HW_TEXBLOCK_CODE_SHIFT = 19;
inline constexpr GLuint __GL_HW_TEXBLOCK_CODE_MASK = 0x7u << __GL_HW_TEXBLOCK_CODE_SHIFT;
inline constexpr GLuint __GL_HW_TEXBLOCK_UNIT_SHIFT = 23;
// The fields a texel-format choice writes: size class, code and s.
inline constexpr GLuint __GL_HW_TEXBLOCK_FORMAT_FIELDS = 0x03BF0000;
// Word 0: 0x2080 in the high half, levelCount + 2 in the low half.
inline constexpr GLuint __GL_HW_TEXBLOCK_COMMAND = 0x20800000;
// The three no-op words written before every block in a DMA buffer.
inline constexpr GLuint __GL_HW_TEXBLOCK_LEAD_WORDS = 3;

// The pack and unpack procedures of the chip's 16-bit formats (pack: rint(c x 15), rint(c x 31),
// rint(c x 63) per field; unpack: field / maximum, alpha 1 where the format has none).
void __glHwPackTexel4444(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwPackTexel1555(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwPackTexel565(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwUnpackTexel4444(__GLContext* gc, const GLubyte* texel, GLfloat* rgba);
void __glHwUnpackTexel1555(__GLContext* gc, const GLubyte* texel, GLfloat* rgba);
void __glHwUnpackTexel565(__GLContext* gc, const GLubyte* texel, GLfloat* rgba);
// The internal formats built from fewer components.
void __glHwPackTexelAlpha(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwPackTexelIntensity(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwPackTexelLuminance(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwPackTexelLuminanceAlpha(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
// An 8-bit index texel: stored as one byte, read through the active palette.
void __glHwPackTexelIndex(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);
void __glHwUnpackPaletteTexel(__GLContext* gc, const GLubyte* texel, GLfloat* rgba);

// Hook slot 35: the level's base format, component sizes, format code, bytes per texel and
// procedures for its internal format, and the texture's block word 2 and texel unit; FALSE for an
// internal format the chip has no texels for.
BOOL __glHwPickTexelFormat(__GLContext* gc, __GLTextureObject* object, __GLTextureLevel* level);
// Hook slot 36: the palette's entry size, format code and procedures by its internal format;
// FALSE for a format the chip has no palette entries for.
BOOL __glHwPickPaletteFormat(__GLContext* gc, __GLTexPalette* palette);

// ---- records and pages ----------------------------------------------------------------------
struct __GLHwTexturePage;

// The register block: word 0 the command, word 1 the level count in bits 0-3, word 2 the texel
// format, word 3 log2 width in bits 0-3 and log2 height in bits 16-19, then one device address
// per level from word 4 (the display driver writes them).
inline constexpr int __GL_HW_TEXBLOCK_WORDS = 16;

struct __GLHwTexture {
    __GLHwTexturePage* page;
    GLuint handle;      // the display driver's handle of the chip copy, 0 when none
    GLuint inDmaBuffer; // 1 once the block is in a DMA buffer; the display driver clears it
    GLuint levelCount;
    GLuint texelUnit; // 1 << s
    GLuint blockLength;
    GLuint block[__GL_HW_TEXBLOCK_WORDS];
};
static_assert(sizeof(__GLHwTexture) == 88);
static_assert(offsetof(__GLHwTexture, block) == 24);

inline constexpr GLuint __GL_HW_TEXTURE_PAGE_RECORDS = 46;

struct __GLHwTexturePage {
    __GLHwTexture records[__GL_HW_TEXTURE_PAGE_RECORDS];
    GLuint taken;
    GLuint released;
};
static_assert(sizeof(__GLHwTexturePage) == 4056);

// A record from the current page (a new page when there is none or it is used up); NULL when no
// page can be had.
__GLHwTexture* __glHwTakeTextureRecord();
// Gives a record back; a page all of whose records are back is reused from its first record when
// it is the current page and freed otherwise.
void __glHwReleaseTextureRecord(__GLHwTexture* record);
// Frees a page whose records are all back (nothing for NULL or while some are out), forgetting it
// as the current page. Called at disconnect with the current page.
void __glHwFreeTexturePage(__GLHwTexturePage* page);
// The page records are taken from now (owned by the connection).
__GLHwTexturePage* __glHwCurrentTexturePage();

// ---- the chip copy ----------------------------------------------------------------------------
// Hook slots 33 and 34: hang a record on a new texture object, and give it back at deletion.
void __glHwAllocTextureRecord(__GLContext* gc, __GLTextureObject* object);
void __glHwFreeTextureRecord(__GLContext* gc, __GLTextureObject* object);
// Hook slot 37: creates the chip copy of the object's complete levels.
void __glHwCreateTexture(__GLContext* gc, __GLTextureObject* object);
// Hook slot 32: the sub-image commands' change of one level reaches the chip copy.
void __glHwUpdateSubTexture(__GLContext* gc, __GLTextureObject* object, GLint level, GLsizei width,
                            GLsizei height, GLint xoffset, GLint yoffset);
// Hook slot 38.
BOOL __glHwIsTextureResident(__GLContext* gc, __GLTextureObject* object);
// Deletes the chip copy (flushing first when a queued buffer names it).
void __glHwDeleteTexture(__GLContext* gc, __GLTextureObject* object);
// Makes the chip copy current (re-creating it when the object changed) and, while texturing is
// active, writes its register block into the DMA buffer and lists the texture for the dispatch.
void __glHwBindTexture(__GLContext* gc, __GLTextureObject* object);

// Texture palettes and colour tables: the palette record every texture object and the context's
// shared palette carry, and glColorTableEXT, glColorSubTableEXT, glGetColorTableEXT and
// glGetColorTableParameter{iv,fv}EXT. The entry layout is the hardware layer's (the
// palette-format hook sets the entry size and the fetch and store procedures); the hardware
// receives the active palette through the palette hook with the range of entries that changed.
//
// A refused command changes nothing: the palette-format hook is asked on a copy of the palette
// record, and a new table is allocated before the old one goes.
#include <cstring>

#include "glstate/glstate.h"
#include "glstate/pixel.h"
#include "glstate/texture.h"
#include "spine/hooks.h"
#include "spine/spine.h"

namespace {

bool IsTableInternalFormat(GLenum format) {
    switch (format) {
    case 3:
    case 4:
    case GL_RGB:
    case GL_RGBA:
    case GL_R3_G3_B2:
    case GL_BGR_EXT:
    case GL_BGRA_EXT:
        return true;
    default:
        return format >= GL_RGB4 && format <= GL_RGBA16;
    }
}

bool CheckColorTableFormat(__GLContext* gc, GLenum format, GLenum type) {
    const bool formatOk =
        (format >= GL_RED && format <= GL_RGBA) || format == GL_BGR_EXT || format == GL_BGRA_EXT;
    if (!formatOk || type < GL_BYTE || type > GL_FLOAT) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return false;
    }
    return true;
}

// The palette a target names: the shared palette, or the palette of the object bound to
// GL_TEXTURE_1D or GL_TEXTURE_2D; NULL (GL_INVALID_ENUM recorded) for any other target.
__GLTexPalette* PaletteOf(__GLContext* gc, GLenum target, __GLTextureObject** object) {
    *object = nullptr;
    if (target == GL_SHARED_TEXTURE_PALETTE_EXT) {
        return &gc->sharedPalette;
    }
    if (target == GL_TEXTURE_1D || target == GL_TEXTURE_2D) {
        *object = __glLookupBoundTexture(gc, target);
        return &(*object)->state.palette;
    }
    __glRecordError(gc, GL_INVALID_ENUM);
    return nullptr;
}

// Converts count client colours into entries start .. start + count - 1.
void StorePaletteEntries(__GLContext* gc, GLint start, GLsizei count, __GLTexPalette* palette,
                         GLenum format, GLenum type, const GLvoid* table, bool packed) {
    if (palette->storeEntry == nullptr || count <= 0) {
        return; // no entry layout yet: there is nowhere to store
    }
    const auto* image = static_cast<const GLubyte*>(table);
    void* temporary = nullptr;
    if (!packed && !__glUnpackIsIdentity(gc, count, format, type)) {
        temporary = __glAllocImage(gc, __glImageSize(count, 1, format, type));
        if (temporary == nullptr) {
            return;
        }
        __glUnpackImage(gc, count, 1, format, type, table, temporary);
        image = static_cast<const GLubyte*>(temporary);
    }
    const bool identity = __glIsIdentityColorTransfer(gc);
    GLubyte* entry = palette->entries + GLuint(start) * palette->bytesPerEntry;
    __GLPixelRecord pixel{};
    if (identity && type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_RGB)) {
        // Bytes straight into entries.
        const GLint components = format == GL_RGBA ? 4 : 3;
        pixel.kind = GL_RGBA;
        for (GLsizei i = 0; i < count; ++i, entry += palette->bytesPerEntry) {
            const GLubyte* p = image + i * components;
            pixel.red = p[0] / 255.0f;
            pixel.green = p[1] / 255.0f;
            pixel.blue = p[2] / 255.0f;
            pixel.alpha = components == 4 ? p[3] / 255.0f : 1.0f;
            palette->storeEntry(gc, entry, &pixel);
        }
    } else {
        const __GLUnpackPixelProc unpack = __glPickUnpackPixel(format, type);
        const __GLTransferProc transfer = __glPickTransfer(gc, format);
        const GLuint components = static_cast<GLuint>(__glComponentCount(format));
        for (GLsizei i = 0; i < count; ++i, entry += palette->bytesPerEntry) {
            unpack(&pixel, image, GLuint(i) * components);
            transfer(gc, &pixel);
            palette->storeEntry(gc, entry, &pixel);
        }
    }
    __glFree(temporary);
}

// The entry as RGBA in [0, 1]: through the layout's fetch procedure, or, before the palette has
// a layout, as the bytes of the inline entry.
void FetchEntry(__GLContext* gc, const __GLTexPalette* palette, GLint i, GLfloat* rgba) {
    const GLubyte* entry = palette->entries + GLuint(i) * palette->bytesPerEntry;
    if (palette->fetchEntry != nullptr) {
        palette->fetchEntry(gc, entry, rgba);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        rgba[c] = entry[c] / 255.0f;
    }
}

template <typename T> void GetColorTableParameter(GLenum target, GLenum name, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLTextureObject* object;
    const __GLTexPalette* palette = PaletteOf(gc, target, &object);
    if (palette == nullptr) {
        return;
    }
    switch (name) {
    case GL_COLOR_TABLE_FORMAT_EXT:
        *result = static_cast<T>(palette->internalFormat);
        break;
    case GL_COLOR_TABLE_WIDTH_EXT:
        *result = static_cast<T>(palette->width);
        break;
    case GL_COLOR_TABLE_RED_SIZE_EXT:
    case GL_COLOR_TABLE_GREEN_SIZE_EXT:
    case GL_COLOR_TABLE_BLUE_SIZE_EXT:
    case GL_COLOR_TABLE_ALPHA_SIZE_EXT:
        // The size the driver reports for every entry layout.
        *result = static_cast<T>(24);
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

} // namespace

void __glInitTexPalette(__GLTexPalette* palette, GLuint entryFormat) {
    palette->width = 1;
    palette->bytesPerEntry = 4;
    std::memset(palette->inlineEntry, 0xFF, sizeof(palette->inlineEntry)); // opaque white
    palette->entries = palette->inlineEntry;
    palette->internalFormat = GL_RGBA;
    palette->entryFormat = entryFormat;
    palette->fetchEntry = nullptr;
    palette->storeEntry = nullptr;
}

void __glFreeTexPalette(__GLTexPalette* palette) {
    if (palette->entries != palette->inlineEntry) {
        __glFree(palette->entries);
    }
    palette->entries = palette->inlineEntry;
}

void __glImmColorTableEXT(GLenum target, GLenum internalFormat, GLsizei width, GLenum format,
                          GLenum type, const GLvoid* table, GLint packed) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!IsTableInternalFormat(internalFormat)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (width <= 0 || (width & (width - 1)) != 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (!CheckColorTableFormat(gc, format, type)) {
        return;
    }
    if (target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D || table == nullptr) {
        return;
    }
    __GLTextureObject* object;
    __GLTexPalette* palette = PaletteOf(gc, target, &object);
    if (palette == nullptr) {
        return;
    }

    // The entry layout for the new internal format, asked on a copy so that a refusal leaves the
    // palette as it was.
    __GLTexPalette layout = *palette;
    layout.internalFormat = internalFormat;
    if (__glHwHooks.PickPaletteFormat != nullptr && !__glHwHooks.PickPaletteFormat(gc, &layout)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    GLubyte* entries = palette->entries;
    const std::uint64_t bytes = std::uint64_t(width) * layout.bytesPerEntry;
    const bool reuse = width == palette->width && layout.bytesPerEntry == palette->bytesPerEntry;
    if (!reuse) {
        entries = bytes <= 0x7FFFFFFF ? static_cast<GLubyte*>(__glAlloc(SIZE_T(bytes))) : nullptr;
        if (entries == nullptr) {
            __glRecordError(gc, GL_OUT_OF_MEMORY);
            return;
        }
        __glFreeTexPalette(palette);
    }
    layout.entries = entries;
    layout.width = width;
    *palette = layout;
    if (object != nullptr) {
        object->usesPalette = GL_TRUE;
        __glMakePaletteCurrent(gc, palette);
    }
    StorePaletteEntries(gc, 0, width, palette, format, type, table, packed != 0);
    gc->validate(gc);
    gc->paletteLoadStart = 0;
    gc->paletteLoadCount = GLuint(width);
    __glQueueHook(gc, __GL_HW_HOOK_PALETTE);
}

void __glImmColorSubTableEXT(GLenum target, GLsizei start, GLsizei count, GLenum format,
                             GLenum type, const GLvoid* table, GLint packed) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!CheckColorTableFormat(gc, format, type)) {
        return;
    }
    __GLTextureObject* object;
    __GLTexPalette* palette = PaletteOf(gc, target, &object);
    if (palette == nullptr || table == nullptr) {
        return;
    }
    const std::int64_t end = std::int64_t(start) + count;
    if (start < 0 || count < 0 || start > palette->width || end > palette->width) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    StorePaletteEntries(gc, start, count, palette, format, type, table, packed != 0);
    gc->paletteLoadStart = GLuint(start);
    gc->paletteLoadCount = GLuint(count);
    __glQueueHook(gc, __GL_HW_HOOK_PALETTE);
}

void __glImmGetColorTableEXT(GLenum target, GLenum format, GLenum type, GLvoid* table) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!CheckColorTableFormat(gc, format, type)) {
        return;
    }
    __GLTextureObject* object;
    const __GLTexPalette* palette = PaletteOf(gc, target, &object);
    if (palette == nullptr) {
        return;
    }
    const GLsizei width = palette->width;
    void* packed = __glAllocImage(gc, __glImageSize(width, 1, format, type));
    if (packed == nullptr) {
        return;
    }
    const __GLPackPixelProc pack = __glPickPackPixel(format, type);
    const __GLTransferProc transfer = __glPickTransfer(gc, GL_RGBA);
    const GLuint components = static_cast<GLuint>(__glComponentCount(format));
    for (GLsizei i = 0; i < width; ++i) {
        GLfloat rgba[4];
        FetchEntry(gc, palette, i, rgba);
        __GLPixelRecord pixel{GL_RGBA, rgba[0], rgba[1], rgba[2], rgba[3], 0.0f, 0, 0};
        transfer(gc, &pixel);
        pack(&pixel, static_cast<GLubyte*>(packed), GLuint(i) * components);
    }
    __glPackImage(gc, width, 1, format, type, packed, table);
    __glFree(packed);
}

void __glImmGetColorTableParameterivEXT(GLenum target, GLenum name, GLint* result) {
    GetColorTableParameter(target, name, result);
}

void __glImmGetColorTableParameterfvEXT(GLenum target, GLenum name, GLfloat* result) {
    GetColorTableParameter(target, name, result);
}

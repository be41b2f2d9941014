// Texture levels and images: the level record and its storage (level 0 alone, the levels from 1
// in one chain block while the chain is consistent), completeness, the argument checks,
// glTexImage1D/2D with their proxies and the packed forms list execution calls, glTexSubImage,
// glCopyTexImage and glCopyTexSubImage, the read-back behind glGetTexImage and the level queries,
// and the display lists' own 2D textures.
//
// The texel layout of a level is the hardware layer's (the texel-format hook fills the level's
// format block and its fetch and store procedures); images reach the texels through the pixel
// path, or straight from the bytes for unsigned-byte images under an identity transfer.
//
// Storage rules beyond the chain block's shape:
// - A level is given new storage before its old storage is let go, so a level that cannot get
//   memory keeps what it had.
// - A level from 2 is stored in its chain slot only when it fits the slot; a level that does not
//   fit moves the whole object to one storage per level, for good.
// - Level 1 re-specified with a layout whose slots would leave the block gets a new block.
#include <algorithm>
#include <cstring>

#include "glstate/glstate.h"
#include "glstate/pixel.h"
#include "glstate/texture.h"
#include "spine/hooks.h"
#include "spine/spine.h"

namespace {

// Highest level index a command may name. The argument checks accept 0 to kMaxLevel inclusive, and
// the levels array has one more entry than this value.
constexpr GLint kMaxLevel = __GL_MAX_TEXTURE_LEVELS - 1;
// Largest unpacked image that __glStoreTexImage keeps on the stack. The test there is "greater
// than", so an 8 x 8 GL_RGBA image of unsigned bytes (8 * 8 * 4 = 256) still avoids the heap.
constexpr SIZE_T kStackImageBytes = 256;

bool IsValidInternalFormat(GLenum format) {
    // The old component counts 1 to 4 are accepted as they stand. For 2D images and list textures
    // SubstituteFormat has already replaced them by the time this check runs; for 1D images and
    // glCopyTexImage they arrive here unchanged.
    if (format >= 1 && format <= 4) {
        return true;
    }
    switch (format) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_R3_G3_B2:
        return true;
    default:
        break;
    }
    // GL_ALPHA4 .. GL_INTENSITY16 and GL_RGB4 .. GL_RGBA16; GL_RGB2_EXT between them is refused.
    return (format >= GL_ALPHA4 && format <= GL_INTENSITY16) ||
           (format >= GL_RGB4 && format <= GL_RGBA16) || __glIsIndexInternalFormat(format);
}

bool IsImageFormat(GLenum format) {
    // Relies on the GL enumerants from GL_RED to GL_LUMINANCE_ALPHA being contiguous.
    // GL_COLOR_INDEX, GL_STENCIL_INDEX and GL_DEPTH_COMPONENT lie just below that run, so index
    // has to be named on its own and stencil and depth are refused.
    return format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) ||
           format == GL_BGR_EXT || format == GL_BGRA_EXT;
}

// Bitmaps carry one bit per pixel and so make sense for indices alone. The other types are the
// contiguous run GL_BYTE to GL_FLOAT, and GL_BITMAP lies outside it.
bool IsImageType(GLenum type, GLenum format) {
    if (type == GL_BITMAP) {
        return format == GL_COLOR_INDEX;
    }
    return type >= GL_BYTE && type <= GL_FLOAT;
}

// The formats glGetTexImage packs into.
bool IsReadFormat(GLenum format) {
    // The same set as IsImageFormat without GL_COLOR_INDEX: a read-back goes through fetchTexel,
    // which delivers RGBA, so there is no index to hand out.
    return (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT ||
           format == GL_BGRA_EXT;
}

// Rounds down and gives 0 for anything below 2, zero and negative sizes included. 64 gives 6, and
// 5 gives 2 (5, 2, 1).
GLint Log2Floor(GLint value) {
    GLint log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

// ---- storage ------------------------------------------------------------------------------------
// The level keeps its own storage when the size is unchanged, else gets a new block; the old one
// goes only once the new one is had.
GLubyte* OwnStorage(__GLTextureLevel* level, GLuint size) {
    // A block of the same size is reused as it is, with its old texels still in it until the
    // caller overwrites them. Re-specifying an image with the same layout therefore costs no
    // allocation.
    if (level->image != nullptr && level->size == size) {
        return level->image;
    }
    auto* fresh = static_cast<GLubyte*>(__glAlloc(size));
    if (fresh == nullptr) {
        return nullptr;
    }
    // From here until the caller records the result, the level has no storage at all. The new
    // block is not written into the level here, so each caller must go on to FillLevel, or the
    // block is lost.
    __glFree(level->image);
    level->image = nullptr;
    return fresh;
}

// Byte offsets from chainBase and byte sizes of the slots, indexed by level number. Entry 0 stays
// zero because level 0 is stored outside the block, level 1 sits at offset 0, and a size of 0
// means the level has no slot.
struct ChainLayout {
    GLuint offset[__GL_MAX_TEXTURE_LEVELS];
    GLuint size[__GL_MAX_TEXTURE_LEVELS];
    GLuint total;
};

// The slots of a consistent chain below level 1: each level's inner size halved (at least 1)
// until 1 x 1, with level 1's border, padding and texel size.
ChainLayout ComputeChain(const __GLTextureLevel& level1, GLuint level1Size) {
    ChainLayout chain{};
    chain.size[1] = level1Size;
    chain.total = level1Size;
    GLint w = level1.innerWidth;
    GLint h = level1.innerHeight;
    const GLint b = level1.border;
    // With a level 1 of 8 x 8, no border or padding and 4 bytes per texel, level1Size is 260.
    // Level 2 (4 x 4) gets 68 bytes at 260, level 3 (2 x 2) 20 bytes at 328 and level 4 (1 x 1) 8
    // bytes at 348, for a total of 356. Levels past the 1 x 1 one keep size 0.
    for (int k = 2; k < __GL_MAX_TEXTURE_LEVELS && !(w == 1 && h == 1); ++k) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        // This must stay the same formula as in __glComputeLevelLayout, the 4 extra bytes
        // included. ProvideStorage compares sizes from there with the slots made here, and a
        // difference would push fitting levels out of the block or let others overrun their slot.
        const GLuint bytes = GLuint(h + 2 * b) * GLuint(w + 2 * b + level1.rowPadding) *
                                 GLuint(level1.bytesPerTexel) +
                             4;
        chain.offset[k] = chain.total;
        chain.size[k] = bytes;
        chain.total += bytes;
    }
    return chain;
}

// Points the levels from 2 at their slots; a defined level that has no slot, or outgrows it,
// becomes empty.
void AdoptChain(__GLTextureState* state, const ChainLayout& chain) {
    std::memcpy(state->chainSlotOffset, chain.offset, sizeof(chain.offset));
    std::memcpy(state->chainSlotSize, chain.size, sizeof(chain.size));
    for (int k = 2; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        __GLTextureLevel& level = state->levels[k];
        // A level may be smaller than its slot, since level.size is what its own layout needs and
        // not what the slot offers. A slot of size 0 fits nothing.
        const bool fits = chain.size[k] != 0 && level.size <= chain.size[k];
        if (level.defined && !fits) {
            __glClearLevel(&level);
        }
        // Undefined levels get the pointer to their slot as well, so while the block is in use a
        // non-null image does not mean that the level holds an image. Test `defined` for that.
        level.image = chain.size[k] != 0 ? state->chainBase + chain.offset[k] : nullptr;
    }
}

// Releases the block and empties the levels from 1, whose image pointers would otherwise point
// into freed memory. It frees no level's image by itself, so it may run only while those levels
// live in the block, that is while chainBlock is set.
void FreeChain(__GLTextureState* state) {
    __glFree(state->chainBase);
    state->chainBase = nullptr;
    state->chainBlockSize = 0;
    std::memset(state->chainSlotOffset, 0, sizeof(state->chainSlotOffset));
    std::memset(state->chainSlotSize, 0, sizeof(state->chainSlotSize));
    for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        // __glClearLevel zeroes the whole record, yet `inherited` describes the level's role in a
        // list texture and not its image, so it is carried across the clearing.
        const GLboolean inherited = state->levels[k].inherited;
        __glClearLevel(&state->levels[k]);
        state->levels[k].inherited = inherited;
    }
}

// A new block for the chain; the old one, with the levels in it, goes once the new one is had.
bool ReplaceChain(__GLTextureState* state, const ChainLayout& chain) {
    auto* fresh = static_cast<GLubyte*>(__glAlloc(chain.total));
    if (fresh == nullptr) {
        return false;
    }
    // FreeChain has to come before the new base is stored, because it frees and then resets
    // chainBase. It also empties the levels, so a new block starts with no texels from 2 on;
    // AdoptChain then only hands out the slot pointers.
    FreeChain(state);
    state->chainBase = fresh;
    state->chainBlockSize = chain.total;
    AdoptChain(state, chain);
    return true;
}

// Moves every defined level of the chain block into storage of its own and gives up the block
// for good; false (nothing changed) without memory.
bool LeaveChainBlock(__GLTextureState* state) {
    // All copies are made before the object is touched, so running out of memory halfway leaves
    // every level still in the block. Entries start as null and stay null for levels that are not
    // defined.
    GLubyte* copies[__GL_MAX_TEXTURE_LEVELS] = {};
    for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        const __GLTextureLevel& level = state->levels[k];
        if (!level.defined || level.image == nullptr) {
            continue;
        }
        copies[k] = static_cast<GLubyte*>(__glAlloc(level.size));
        if (copies[k] == nullptr) {
            for (GLubyte* copy : copies) {
                __glFree(copy);
            }
            return false;
        }
        std::memcpy(copies[k], level.image, level.size);
    }
    __glFree(state->chainBase);
    state->chainBase = nullptr;
    state->chainBlockSize = 0;
    std::memset(state->chainSlotOffset, 0, sizeof(state->chainSlotOffset));
    std::memset(state->chainSlotSize, 0, sizeof(state->chainSlotSize));
    for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        // Undefined levels must be written too: they may hold a slot pointer into the block just
        // freed, and the null in `copies` replaces it. Size and layout stay as they are, since the
        // copies have the same layout.
        state->levels[k].image = copies[k];
    }
    state->chainBlock = GL_FALSE;
    return true;
}

// Storage of `size` bytes for a level by the chain rules; NULL without memory.
GLubyte* ProvideStorage(__GLTextureState* state, GLint level, GLuint size,
                        const __GLTextureLevel& scratch) {
    // Picks where a level's texels go but does not record the answer; __glStoreTextureLevel does
    // that through FillLevel. `scratch` is the new level's layout, used here only to shape the
    // chain when level 1 is stored.
    __GLTextureLevel& record = state->levels[level];
    if (level == 0 || !state->chainBlock) {
        return OwnStorage(&record, size);
    }
    if (level == 1) {
        const ChainLayout chain = ComputeChain(scratch, size);
        // Equal level 1 sizes do not mean equal chains. At 4 bytes per texel 8 x 8 and 4 x 16 both
        // take 260 bytes, but the first chain totals 356 and the second 260 + 68 + 20 + 12 + 8 =
        // 368, so going from the first to the second needs a new block in spite of the equal size.
        if (state->chainBase == nullptr || state->chainSlotSize[1] != size ||
            chain.total > state->chainBlockSize) {
            return ReplaceChain(state, chain) ? state->chainBase : nullptr;
        }
        AdoptChain(state, chain);
        return state->chainBase;
    }
    if (state->chainBase == nullptr) {
        // A level stored before level 1: one storage per level from now on.
        state->chainBlock = GL_FALSE;
        return OwnStorage(&record, size);
    }
    // The slot size was fixed when level 1 was stored. A level with the expected size fits
    // exactly, a smaller one leaves the rest of its slot unused, and a level past the end of the
    // chain has size 0 and falls through.
    if (state->chainSlotSize[level] != 0 && size <= state->chainSlotSize[level]) {
        return state->chainBase + state->chainSlotOffset[level];
    }
    // After this succeeds the record's image is a block of its own or null, which is what
    // OwnStorage expects to free or reuse. Handing OwnStorage a slot pointer would make it free an
    // address inside the chain block.
    if (!LeaveChainBlock(state)) {
        return nullptr;
    }
    return OwnStorage(&record, size);
}

// A level stored with no texels: its storage goes (a chain slot stays while any level of the
// chain is defined) and its record is emptied.
void EmptyStoredLevel(__GLTextureState* state, GLint level) {
    // Reached when the layout step gives size 0, which is how an application deletes a level by
    // storing a zero-sized image. No error is recorded on this path.
    __GLTextureLevel& record = state->levels[level];
    const GLboolean inherited = record.inherited;
    if (level == 0 || !state->chainBlock) {
        __glFree(record.image);
        __glClearLevel(&record);
        record.inherited = inherited;
        return;
    }
    GLubyte* slot = record.image;
    __glClearLevel(&record);
    record.inherited = inherited;
    bool anyDefined = false;
    for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        anyDefined = anyDefined || state->levels[k].defined;
    }
    if (anyDefined) {
        // Other levels still live in the block, so this one gets its slot pointer back although it
        // is now undefined.
        record.image = slot;
    } else if (state->chainBase != nullptr) {
        // The last defined level of the chain is gone, so the block can go too. chainBlock stays
        // set, and the next level 1 starts a fresh block.
        FreeChain(state);
    }
}

// Puts a finished description into a level. The whole-struct assignment overwrites everything, so
// storage, size and `defined` must be set after it, and the record's own `inherited` has to be
// saved before it. It does not free the old image; the storage step must have dealt with that
// already.
void FillLevel(__GLTextureLevel* record, const __GLTextureLevel& scratch, GLubyte* storage,
               GLuint size, bool defined) {
    const GLboolean inherited = record->inherited;
    *record = scratch;
    record->image = storage;
    record->size = size;
    record->defined = defined;
    record->inherited = inherited;
}

// ---- argument checks
// -------------------------------------------------------------------------------
bool CheckTexSize(__GLContext* gc, GLint size, GLint border) {
    // Sizes include the border on both sides, and what remains must be zero or a power of two: 66
    // with border 1 leaves 64 (64 & 63 = 0) and passes, 65 leaves 63 (63 & 62 = 62) and fails.
    // Negative results fail as well. There is no upper limit here; __glComputeLevelLayout applies
    // it, so that a proxy can answer "too large" without an error.
    const std::int64_t inner = std::int64_t(size) - 2 * std::int64_t(border);
    if (inner == 0 || (inner > 0 && (inner & (inner - 1)) == 0)) {
        return true;
    }
    __glRecordError(gc, GL_INVALID_VALUE);
    return false;
}

__GLTextureState* CheckTexImageArgs(__GLContext* gc, GLint level, GLenum internalFormat,
                                    GLint border, GLenum format, GLenum type, GLint dimensions,
                                    __GLTextureState* state) {
    // The order of the checks decides which error is recorded when several arguments are bad. A
    // null state stands for a target the lookup did not know, and a state of the other dimension
    // for a target that belongs to the other command; both give GL_INVALID_ENUM.
    if (state == nullptr || state->dimensions != dimensions || !IsImageType(type, format) ||
        !IsImageFormat(format)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    if (level < 0 || level > kMaxLevel) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    // An index texture can be filled from index data alone. The reverse is allowed: GL_COLOR_INDEX
    // data for a colour texture is turned into colours by the transfer.
    if (__glIsIndexInternalFormat(internalFormat) && format != GL_COLOR_INDEX) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    if (!IsValidInternalFormat(internalFormat) || (border != 0 && border != 1)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    return state;
}

__GLTextureState* CheckTexImage1DArgs(__GLContext* gc, GLenum target, GLint level,
                                      GLenum internalFormat, GLsizei width, GLint border,
                                      GLenum format, GLenum type) {
    __GLTextureState* state = CheckTexImageArgs(gc, level, internalFormat, border, format, type, 1,
                                                __glLookupTextureState(gc, target));
    // The short circuit matters: the size is looked at only after the other arguments passed, so a
    // refused call records one error and not two.
    return state != nullptr && CheckTexSize(gc, width, border) ? state : nullptr;
}

__GLTextureState* CheckTexImage2DArgs(__GLContext* gc, GLenum target, GLint level,
                                      GLenum internalFormat, GLsizei width, GLsizei height,
                                      GLint border, GLenum format, GLenum type) {
    __GLTextureState* state = CheckTexImageArgs(gc, level, internalFormat, border, format, type, 2,
                                                __glLookupTextureState(gc, target));
    // Width and height are tested in turn, each with the same border, and the first one that fails
    // ends the check with its own error.
    return state != nullptr && CheckTexSize(gc, width, border) && CheckTexSize(gc, height, border)
               ? state
               : nullptr;
}

bool CheckSubRange(__GLContext* gc, GLint offset, GLsizei size, GLint levelSize, GLint border) {
    // Offsets count from the first texel inside the border, while levelSize includes both borders.
    // For a level 66 wide with border 1 the range runs from -1 up to an end of 65, so offset -1
    // with size 66 covers it all. The sum is formed in 64 bits because offset plus size can pass
    // the range of an int. Size 0 is accepted.
    const std::int64_t end = std::int64_t(offset) + size;
    if (size < 0 || offset < -border || end > std::int64_t(levelSize) - border) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

__GLTextureState* CheckTexSubImageArgs(__GLContext* gc, GLenum target, GLint level, GLint xoffset,
                                       GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                                       GLenum type, GLint dimensions) {
    // Demanding the exact target shuts out the proxies, which have no texels to replace. It is
    // also why the lookup further down is used without a null test.
    const GLenum expected = dimensions == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    if (target != expected || !IsImageType(type, format) || !IsImageFormat(format)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    if (level < 0 || level > kMaxLevel) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    __GLTextureState* state = __glLookupTextureState(gc, target);
    const __GLTextureLevel& record = state->levels[level];
    // A sub-image changes an existing image, so a level that was never stored, or was emptied, is
    // an error here and not a reason to create storage.
    if (!record.defined) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    if (!CheckSubRange(gc, xoffset, width, record.width, record.border)) {
        return nullptr;
    }
    // For 1D the callers pass a made-up yoffset, which is neither checked here nor used by RectOf.
    if (dimensions == 2 && !CheckSubRange(gc, yoffset, height, record.height, record.border)) {
        return nullptr;
    }
    return state;
}

// ---- storing texels -----------------------------------------------------------------------------
// Where a rectangle of a level lies: the level's first texel of the rectangle and the distance
// between rows (padding texels included).
struct TexelRect {
    // The address is that of the rectangle's own first texel, not the level's. pitch is in bytes,
    // while padding counts texels.
    GLubyte* first;
    GLint pitch;
    GLint bytesPerTexel;
    GLint padding; // texels to fill after each row that reaches the level's right edge
    __GLStoreTexelProc store;
};

TexelRect RectOf(const __GLTextureState* state, GLint level, GLint xoffset, GLint yoffset,
                 GLsizei width) {
    const __GLTextureLevel& record = state->levels[level];
    const GLint border = record.border;
    // A 1D level is three rows high with a border: its texels are the middle row.
    const GLint row = state->dimensions == 1 ? border : yoffset + border;
    // Turns the offsets, which may be -border, into a column from 0. For a level 66 wide with
    // border 1, no padding and 4 bytes per texel the pitch is 264, so offsets (0, 0) give row 1,
    // column 1 and a start 264 + 4 = 268 bytes into the image.
    const GLint column = xoffset + border;
    TexelRect rect;
    rect.bytesPerTexel = record.bytesPerTexel;
    rect.pitch = (record.width + record.rowPadding) * record.bytesPerTexel;
    rect.first = record.image + row * rect.pitch + column * rect.bytesPerTexel;
    // The padding repeats the last texel of a level's row, so it must be written again when that
    // texel changes, and left alone when the rectangle stops short of the edge.
    rect.padding = column + width == record.width ? record.rowPadding : 0;
    rect.store = record.storeTexel;
    return rect;
}

// Stores width x height texels, each built by source(record, i, j); a row that ends at the
// level's right edge repeats its last texel into the padding.
template <typename Source>
void StoreRect(__GLContext* gc, const TexelRect& rect, GLsizei width, GLsizei height,
               Source&& source) {
    for (GLsizei j = 0; j < height; ++j) {
        GLubyte* texel = rect.first + j * rect.pitch;
        // One record serves the whole row and keeps the last texel after the loop, which is what
        // the padding loop stores again. It is zeroed per row and not per texel, so a source must
        // set every field its texels depend on.
        __GLPixelRecord pixel{};
        for (GLsizei i = 0; i < width; ++i, texel += rect.bytesPerTexel) {
            source(&pixel, i, j);
            rect.store(gc, texel, &pixel);
        }
        for (GLint p = 0; p < rect.padding && width > 0; ++p, texel += rect.bytesPerTexel) {
            rect.store(gc, texel, &pixel);
        }
    }
}

// Unsigned bytes under an identity transfer, straight into a record.
template <GLenum Format> void BytesToRecord(__GLPixelRecord* out, const GLubyte* p) {
    // Writes the same kind of record that the unpack step would give, with 255 becoming 1.0.
    // GL_ALPHA leaves the colour black, GL_BGRA_EXT swaps red and blue, and GL_RGB is opaque.
    if constexpr (Format == GL_COLOR_INDEX) {
        out->kind = GL_COLOR_INDEX;
        out->index = p[0];
        out->indexFraction = 0;
    } else {
        constexpr GLfloat kUnit = 255.0f;
        out->kind = GL_RGBA;
        if constexpr (Format == GL_ALPHA) {
            out->red = out->green = out->blue = 0.0f;
            out->alpha = p[0] / kUnit;
        } else if constexpr (Format == GL_BGRA_EXT) {
            out->red = p[2] / kUnit;
            out->green = p[1] / kUnit;
            out->blue = p[0] / kUnit;
            out->alpha = p[3] / kUnit;
        } else {
            out->red = p[0] / kUnit;
            out->green = p[1] / kUnit;
            out->blue = p[2] / kUnit;
            out->alpha = Format == GL_RGBA ? p[3] / kUnit : 1.0f;
        }
    }
}

template <GLenum Format>
void StoreBytes(__GLContext* gc, const TexelRect& rect, GLsizei width, GLsizei height,
                const GLubyte* image) {
    constexpr GLint components = Format == GL_RGB                             ? 3
                                 : Format == GL_RGBA || Format == GL_BGRA_EXT ? 4
                                                                              : 1;
    StoreRect(gc, rect, width, height, [&](__GLPixelRecord* out, GLsizei i, GLsizei j) {
        // Assumes rows without gaps: with 3-pixel GL_RGB rows, pixel 2 of row 1 starts at byte (1
        // * 3 + 2) * 3 = 15. Client rows with alignment or skips must have been unpacked first, as
        // __glStoreTexImage does.
        BytesToRecord<Format>(out, image + (GLuint(j) * GLuint(width) + GLuint(i)) * components);
    });
}

// The transfer a texture image takes: index textures keep their indices, everything else goes
// through the transfer of drawing.
__GLTransferProc TextureTransfer(const __GLContext* gc, GLenum internalFormat, GLenum format) {
    if (__glIsIndexInternalFormat(internalFormat)) {
        // Picked with an index target, so the indices are not sent through the maps that turn them
        // into colours. This is the choice that keeps index textures independent of the drawing
        // transfer.
        return __glPickTransferForRead(gc, format, GL_COLOR_INDEX);
    }
    return __glPickTransfer(gc, format);
}

// Unsigned bytes that can go straight into texels.
bool TakesByteShortcut(const __GLContext* gc, GLenum internalFormat, GLenum format, GLenum type) {
    const __GLPixelTransferState& t = gc->pixel.transfer;
    // Any scale, bias or map in force rules the shortcut out, because StoreBytes never calls a
    // transfer procedure. Formats missing from the switch, such as luminance, are still handled,
    // only by the general path.
    if (type != GL_UNSIGNED_BYTE || !__glIsIdentityColorTransfer(gc)) {
        return false;
    }
    switch (format) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_BGRA_EXT:
        return true;
    case GL_COLOR_INDEX:
        // Indices stay indices only in an index texture; into any other texture they become
        // colours through the I_TO_* maps.
        return t.indexShift == 0 && t.indexOffset == 0 && __glIsIndexInternalFormat(internalFormat);
    default:
        return false;
    }
}

// The bookkeeping of a level that got storage: the object's copy is out of date, it uses a
// palette by its internal format, and the chip learns about it through its hooks.
void NoteLevelStored(__GLContext* gc, GLint targetIndex, GLenum internalFormat) {
    // targetIndex must be 0 (1D) or 1 (2D). The proxies have larger indices and never come here:
    // TexImage tests for them in the packed case, and their store gives no storage in the other.
    __GLTextureObject* object = gc->boundObject[targetIndex];
    object->modified = 1;
    object->usesPalette = __glIsIndexInternalFormat(internalFormat);
    if (object->usesPalette) {
        __glMakePaletteCurrent(gc, &object->state.palette);
    }
    __glQueueHook(gc, targetIndex == 0 ? __GL_HW_HOOK_TEXTURE_1D : __GL_HW_HOOK_TEXTURE_2D);
    __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
}

// What the sub-image commands end with: the chip copy follows the change (or is made again).
void NoteSubImage(__GLContext* gc, GLint targetIndex, GLint level, GLsizei width, GLsizei height,
                  GLint xoffset, GLint yoffset) {
    __GLTextureObject* object = gc->boundObject[targetIndex];
    // Without a chip copy there is nothing to bring up to date, and the texels are already in the
    // level's own storage.
    if (!object->hwCreated) {
        return;
    }
    if (__glHwHooks.UpdateSubTexture != nullptr) {
        __glHwHooks.UpdateSubTexture(gc, object, level, width, height, xoffset, yoffset);
    } else {
        // With no hook for partial updates the whole object is marked as changed, the same mark a
        // full image sets.
        object->modified = 1;
    }
    __glQueueHook(gc, targetIndex == 0 ? __GL_HW_HOOK_TEXTURE_1D : __GL_HW_HOOK_TEXTURE_2D);
    __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
}

GLint SubstituteFormat(const __GLContext* gc, GLint internalFormat) {
    // Component count n selects entry n - 1, so 3 takes formatSubstitutes[2]. Anything else passes
    // through untouched, invalid values included, which the argument checks then refuse.
    if (internalFormat >= 1 && internalFormat <= 4) {
        return gc->formatSubstitutes[internalFormat - 1];
    }
    return internalFormat;
}

// glTexImage2D replaces a bound list texture by the default object holding its levels.
void TakeBackListTexture(__GLContext* gc) {
    if (!gc->listTextureBound) {
        return;
    }
    // The copy must come before the bind, since boundObject[1] is the source and the bind replaces
    // it. Passing true copies the levels whether or not they are marked inherited.
    __glCopyTextureLevels(gc, gc->boundObject[1], &gc->defaultTextures[1], true);
    __glBindTextureObject(gc, 1, 0);
}

void TexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
              GLint border, GLenum format, GLenum type, const GLvoid* pixels, GLint dimensions,
              bool packed) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (dimensions == 2) {
        internalFormat = SubstituteFormat(gc, internalFormat);
        // Has to run before the state is looked up below: it changes the object bound to the 2D
        // target, and the new image must land in the default object and not in the list's texture.
        TakeBackListTexture(gc);
    }
    const GLenum ifmt = static_cast<GLenum>(internalFormat);
    __GLTextureState* state =
        dimensions == 1
            ? CheckTexImage1DArgs(gc, target, level, ifmt, width, border, format, type)
            : CheckTexImage2DArgs(gc, target, level, ifmt, width, height, border, format, type);
    if (state == nullptr) {
        return;
    }
    const GLint t = __glTextureTargetIndex(target);
    const bool proxy = t >= 2;
    // A 1D level with a border is laid out as three rows, 1 + 2 * 1, so that taking the border off
    // both sides leaves an inner height of 1. RectOf then uses the middle row alone.
    const GLint levelHeight = dimensions == 1 ? 1 + 2 * border : height;
    // The packed form marks the object before the level is stored, so the mark is set whether or
    // not storage follows. The immediate form further down sets it only once there is storage.
    if (packed && !proxy) {
        NoteLevelStored(gc, t, ifmt);
    }
    // levelStore is the state's own procedure: a real target gets storage, a proxy only gets its
    // level described. Null therefore means a proxy, an emptied level or a recorded error, and in
    // each case there is nowhere to put texels.
    GLubyte* storage =
        state->levelStore(gc, state, level, ifmt, width, levelHeight, border, dimensions, target);
    if (storage != nullptr) {
        if (!packed) {
            NoteLevelStored(gc, t, ifmt);
        }
        // Null pixels are legal in GL and ask for storage alone; the level is then defined with
        // whatever bytes the block holds.
        if (pixels != nullptr) {
            __glStoreTexImageWhole(gc, state, level, width, dimensions == 1 ? 1 : height, format,
                                   type, pixels, packed);
        }
    }
    if (!gc->texturingActive) {
        __glCheckTextureLevels(gc, state);
    }
    gc->validate(gc);
}

void TexSubImage(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                 GLsizei height, GLenum format, GLenum type, const GLvoid* pixels, GLint dimensions,
                 bool packed) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLTextureState* state = CheckTexSubImageArgs(gc, target, level, xoffset, yoffset, width,
                                                   height, format, type, dimensions);
    if (state == nullptr) {
        return;
    }
    // With null pixels no texel changes, but NoteSubImage still runs as for a real update.
    if (pixels != nullptr) {
        __glStoreTexImage(gc, state, level, xoffset, yoffset, width, height, format, type, pixels,
                          packed);
    }
    NoteSubImage(gc, __glTextureTargetIndex(target), level, width, height, xoffset, yoffset);
}

void CopyTexImage(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                  GLsizei width, GLsizei height, GLint border, GLint dimensions) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The frame buffer is read as GL_RGB (1D) or GL_RGBA (2D) floats; only the two real targets
    // have a frame buffer to copy into.
    const GLenum expected = dimensions == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    if (target != expected) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Only the argument checks see this format; __glCopyFramebufferToLevel works out by itself
    // what kind of pixels it reads. As it is never GL_COLOR_INDEX, an index internal format ends
    // in GL_INVALID_OPERATION here.
    const GLenum format = dimensions == 1 ? GL_RGB : GL_RGBA;
    __GLTextureState* state = dimensions == 1
                                  ? CheckTexImage1DArgs(gc, target, level, internalFormat, width,
                                                        border, format, GL_FLOAT)
                                  : CheckTexImage2DArgs(gc, target, level, internalFormat, width,
                                                        height, border, format, GL_FLOAT);
    if (state == nullptr) {
        return;
    }
    const GLint t = __glTextureTargetIndex(target);
    const GLint levelHeight = dimensions == 1 ? 1 + 2 * border : height;
    GLubyte* storage = state->levelStore(gc, state, level, internalFormat, width, levelHeight,
                                         border, dimensions, target);
    if (storage != nullptr) {
        NoteLevelStored(gc, t, internalFormat);
        // The offsets of -border place the pixel at (x, y) on the level's first border texel, so
        // the border is read from the frame buffer together with the image.
        __glCopyFramebufferToLevel(gc, state, level, x, y, -border, -border, width,
                                   dimensions == 1 ? 1 : height, border);
    }
    if (!gc->texturingActive) {
        __glCheckTextureLevels(gc, state);
    }
    gc->validate(gc);
}

void CopyTexSubImage(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                     GLsizei width, GLsizei height, GLint dimensions) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // GL_RGBA with GL_FLOAT passes the format and type tests, so what is left to fail is the
    // target, the level and the range.
    __GLTextureState* state = CheckTexSubImageArgs(gc, target, level, xoffset, yoffset, width,
                                                   height, GL_RGBA, GL_FLOAT, dimensions);
    if (state == nullptr) {
        return;
    }
    const GLint border = state->levels[level].border;
    __glCopyFramebufferToLevel(gc, state, level, x, y, xoffset, dimensions == 1 ? -border : yoffset,
                               width, height, border);
    NoteSubImage(gc, __glTextureTargetIndex(target), level, width, height, xoffset, yoffset);
}

// ---- queries
// -------------------------------------------------------------------------------------
template <typename T>
void GetTexLevelParameter(GLenum target, GLint level, GLenum name, T* result) {
    // Works for the proxies too, which is how an application reads the answer of a proxy image.
    // `result` is written only at the very end, so on an error the caller's variable keeps its
    // value.
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const __GLTextureState* state = __glLookupTextureState(gc, target);
    if (state == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (level < 0 || level > kMaxLevel) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    const __GLTextureLevel& record = state->levels[level];
    GLint value;
    switch (name) {
    case GL_TEXTURE_WIDTH:
        value = record.width;
        break;
    case GL_TEXTURE_HEIGHT:
        // A 1D level reports its height without the border rows: 1 (0 when empty).
        value = state->dimensions == 1 ? record.height - 2 * record.border : record.height;
        if (value < 0) {
            value = 0;
        }
        break;
    case GL_TEXTURE_COMPONENTS:
        // Reports the stored format: for a 2D image given as 1 to 4 that is its substitute. A
        // cleared level reports 1, and a proxy that was too large reports 0.
        value = static_cast<GLint>(record.internalFormat);
        break;
    case GL_TEXTURE_BORDER:
        value = record.border;
        break;
    case GL_TEXTURE_RED_SIZE:
        value = record.redSize;
        break;
    case GL_TEXTURE_GREEN_SIZE:
        value = record.greenSize;
        break;
    case GL_TEXTURE_BLUE_SIZE:
        value = record.blueSize;
        break;
    case GL_TEXTURE_ALPHA_SIZE:
        value = record.alphaSize;
        break;
    case GL_TEXTURE_LUMINANCE_SIZE:
        value = record.luminanceSize;
        break;
    case GL_TEXTURE_INTENSITY_SIZE:
        value = record.intensitySize;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    *result = static_cast<T>(value);
}

} // namespace

// ---- levels
// ----------------------------------------------------------------------------------------
bool __glIsIndexInternalFormat(GLenum internalFormat) {
    return internalFormat >= GL_COLOR_INDEX1_EXT && internalFormat <= GL_COLOR_INDEX16_EXT;
}

// Resets a record to "no image" without freeing anything, so the storage must be freed or owned
// elsewhere beforehand. The no-op procedures keep fetchTexel and storeTexel callable on an empty
// level.
void __glClearLevel(__GLTextureLevel* level) {
    std::memset(level, 0, sizeof(*level));
    level->internalFormat = 1;
    level->fetchTexel = __glNopFetchTexel;
    level->storeTexel = __glNopStoreTexel;
}

// Describes a level in `scratch` without touching the texture. The result is -1 when the image is
// too large, 0 when there is nothing to store, and otherwise the bytes needed. Both the real and
// the proxy store use it, so a proxy answers by the same limits a real image meets.
GLint __glComputeLevelLayout(__GLContext* gc, __GLTextureLevel* scratch, GLenum internalFormat,
                             GLint width, GLint height, GLint border, GLenum target) {
    const GLint innerWidth = width - 2 * border;
    const GLint innerHeight = height - 2 * border;
    // This return comes before `scratch` is cleared, so after -1 a caller must not read it.
    if (innerWidth > __GL_MAX_TEXTURE_SIZE || innerHeight > __GL_MAX_TEXTURE_SIZE) {
        return -1;
    }
    __glClearLevel(scratch);
    scratch->internalFormat = internalFormat;
    scratch->width = width;
    scratch->height = height;
    scratch->border = border;
    scratch->innerWidth = innerWidth;
    scratch->innerHeight = innerHeight;
    scratch->innerWidthF = static_cast<GLfloat>(innerWidth);
    scratch->innerHeightF = static_cast<GLfloat>(innerHeight);
    scratch->log2Width = Log2Floor(innerWidth);
    scratch->log2Height = Log2Floor(innerHeight);
    // The dimensions must be in place before the hook is called, and rowPadding and bytesPerTexel
    // are read only after it. A false answer turns into size 0, which empties a real level without
    // an error. With no hook bytesPerTexel stays 0, and later image stores into the level return
    // at once.
    if (__glHwHooks.PickTexelFormat != nullptr &&
        !__glHwHooks.PickTexelFormat(gc, __glLookupBoundTexture(gc, target), scratch)) {
        return 0;
    }
    if (innerWidth <= 0 || innerHeight <= 0) {
        return 0;
    }
    // Computed in 64 bits and limited to what a GLint holds, because the return value doubles as
    // the status. A 64 x 64 level without border or padding at 4 bytes per texel needs 16384 + 4 =
    // 16388 bytes.
    const std::uint64_t size = std::uint64_t(height) * std::uint64_t(width + scratch->rowPadding) *
                                   std::uint64_t(scratch->bytesPerTexel) +
                               4;
    return size <= 0x7FFFFFFF ? static_cast<GLint>(size) : -1;
}

GLubyte* __glStoreTextureLevel(__GLContext* gc, __GLTextureState* state, GLint level,
                               GLenum internalFormat, GLint width, GLint height, GLint border,
                               GLint, GLenum target) {
    __GLTextureLevel scratch;
    const GLint size =
        __glComputeLevelLayout(gc, &scratch, internalFormat, width, height, border, target);
    if (size < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    // An image without inner texels is a valid request, so null is returned here with no error;
    // the other two null returns each record one.
    if (size == 0) {
        EmptyStoredLevel(state, level);
        return nullptr;
    }
    GLubyte* storage = ProvideStorage(state, level, GLuint(size), scratch);
    if (storage == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    // Done last because ProvideStorage may clear records while it rebuilds the chain, this level's
    // among them. Until this line an image that could not get memory has left the old description
    // in place.
    FillLevel(&state->levels[level], scratch, storage, GLuint(size), true);
    // Level 0 fixes how long the chain can be: 64 x 16 has logs 6 and 4, so maxLog2 is 6.
    if (level == 0) {
        state->maxLog2 =
            scratch.log2Width > scratch.log2Height ? scratch.log2Width : scratch.log2Height;
    }
    return storage;
}

GLubyte* __glStoreProxyLevel(__GLContext* gc, __GLTextureState* state, GLint level,
                             GLenum internalFormat, GLint width, GLint height, GLint border, GLint,
                             GLenum target) {
    __GLTextureLevel scratch;
    const GLint size =
        __glComputeLevelLayout(gc, &scratch, internalFormat, width, height, border, target);
    if (size < 0) {
        // Too large: a zero description, and no error.
        __glClearLevel(&state->levels[level]);
        state->levels[level].internalFormat = 0;
        return nullptr;
    }
    // The layout is kept for the level queries, but `defined` is false and there is no storage, so
    // the size recorded here has no bytes behind it.
    FillLevel(&state->levels[level], scratch, nullptr, GLuint(size), false);
    return nullptr;
}

GLboolean __glCheckTextureLevels(__GLContext* gc, __GLTextureState* state) {
    if (state == nullptr) {
        return GL_FALSE;
    }
    const __GLTextureLevel& base = state->levels[0];
    if (base.innerWidth <= 0 || base.innerHeight <= 0 || !base.defined) {
        return GL_FALSE;
    }
    GLboolean complete = GL_TRUE;
    // GL_DECAL is defined for RGB and RGBA textures alone. The check carries on after this, so
    // usableLevels is still worked out even though the result will be false.
    if (gc->texEnv.mode == GL_DECAL && base.baseFormat != GL_RGB && base.baseFormat != GL_RGBA) {
        complete = GL_FALSE;
    }
    // Set before the walk so that a chain found broken leaves one usable level. An undefined or
    // empty level 0 returned earlier and leaves the old count as it was.
    state->usableLevels = 1;
    if (state->minFilter == GL_NEAREST || state->minFilter == GL_LINEAR) {
        return complete;
    }
    GLint w = base.innerWidth;
    GLint h = base.innerHeight;
    int count = 1;
    // Follows the sizes the chain must have down to 1 x 1 and compares them with what is stored. A
    // base of 8 x 2 needs 4 x 1, 2 x 1 and 1 x 1, which gives 4 usable levels. Border and internal
    // format must match level 0 as well.
    while (count < __GL_MAX_TEXTURE_LEVELS && !(w == 1 && h == 1)) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        const __GLTextureLevel& level = state->levels[count];
        if (!level.defined || level.border != base.border ||
            level.internalFormat != base.internalFormat || level.width - 2 * base.border != w ||
            level.height - 2 * base.border != h) {
            return GL_FALSE;
        }
        ++count;
    }
    state->usableLevels = count;
    return complete;
}

GLboolean __glIsTargetTextureComplete(__GLContext* gc, GLenum target) {
    return __glCheckTextureLevels(gc, __glLookupTextureState(gc, target));
}

// A lighter test than __glCheckTextureLevels: it asks only whether each level has an image and
// does not compare sizes, borders or formats. Without a mipmapping filter level 0 decides alone;
// otherwise the walk ends at the first 1 x 1 level.
GLboolean __glIsMipmapChainPresent(__GLTextureState* state) {
    const bool mipmapped = state->minFilter != GL_NEAREST && state->minFilter != GL_LINEAR;
    for (int k = 0; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        const __GLTextureLevel& level = state->levels[k];
        if (level.image == nullptr || !level.defined) {
            return GL_FALSE;
        }
        if (!mipmapped || (level.innerWidth == 1 && level.innerHeight == 1)) {
            return GL_TRUE;
        }
    }
    return GL_TRUE;
}

void __glCopyTextureLevels(__GLContext* gc, __GLTextureObject* source,
                           __GLTextureObject* destination, bool all) {
    __GLTextureState* to = &destination->state;
    const __GLTextureState* from = &source->state;
    if (source == destination) {
        return;
    }
    // Copied levels take storage of their own.
    if (to->chainBlock) {
        // The destination's own levels are first moved out of its block, because OwnStorage below
        // may free a level's image, and that must not be an address inside the block. If this
        // fails the destination is unchanged.
        if (to->chainBase != nullptr && !LeaveChainBlock(to)) {
            __glRecordError(gc, GL_OUT_OF_MEMORY);
            return;
        }
        to->chainBlock = GL_FALSE;
    }
    for (int k = 0; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        const __GLTextureLevel& s = from->levels[k];
        __GLTextureLevel& d = to->levels[k];
        // `all` overwrites every level visited, as when a list texture is taken back. Otherwise
        // only the levels marked inherited are refreshed, and those the list defined itself keep
        // their images.
        if (all || d.inherited) {
            GLubyte* storage = nullptr;
            if (s.defined && s.image != nullptr && s.size != 0) {
                storage = OwnStorage(&d, s.size);
                // Levels copied before this point stay copied, and this one and the rest keep what
                // they had.
                if (storage == nullptr) {
                    __glRecordError(gc, GL_OUT_OF_MEMORY);
                    return;
                }
                std::memcpy(storage, s.image, s.size);
            } else {
                __glFree(d.image);
            }
            // Copies the layout and the texel procedures along with the bytes. FillLevel keeps the
            // destination's `inherited` mark, so a level filled in for one run of a list is filled
            // again on the next.
            FillLevel(&d, s, storage, storage != nullptr ? s.size : 0, s.defined);
            if (k == 0) {
                to->maxLog2 = from->maxLog2;
            }
            destination->modified = 1;
        }
        // Nothing below a 1 x 1 level is used, so the walk ends there and lower levels of the
        // destination stay as they are. An empty source level has inner size 0 and does not stop
        // it.
        if (s.innerWidth == 1 && s.innerHeight == 1) {
            break;
        }
    }
}

// ---- images
// ----------------------------------------------------------------------------------------
void __glStoreTexImage(__GLContext* gc, __GLTextureState* state, GLint level, GLint xoffset,
                       GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const GLvoid* pixels, bool packed) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const __GLTextureLevel& record = state->levels[level];
    // Guards the callers that get here with an emptied level, and levels whose texel size was
    // never set.
    if (record.image == nullptr || record.bytesPerTexel <= 0) {
        return;
    }
    const auto* image = static_cast<const GLubyte*>(pixels);
    GLubyte stackImage[kStackImageBytes];
    void* allocated = nullptr;
    // `packed` says the bytes already have the layout that __glUnpackImage produces. Client memory
    // whose layout is the same is read in place; everything else is first rewritten without the
    // client's alignment and skips.
    if (!packed && !__glUnpackIsIdentity(gc, width, format, type)) {
        const std::uint64_t bytes = __glImageSize(width, height, format, type);
        GLubyte* temporary = stackImage;
        if (bytes > kStackImageBytes) {
            allocated = __glAllocImage(gc, bytes);
            if (allocated == nullptr) {
                return;
            }
            temporary = static_cast<GLubyte*>(allocated);
        }
        __glUnpackImage(gc, width, height, format, type, pixels, temporary);
        image = temporary;
    }

    const TexelRect rect = RectOf(state, level, xoffset, yoffset, width);
    // The format that picks the path is the stored one from the record, so the level must have
    // been described before its image is stored.
    if (TakesByteShortcut(gc, record.internalFormat, format, type)) {
        switch (format) {
        case GL_COLOR_INDEX:
            StoreBytes<GL_COLOR_INDEX>(gc, rect, width, height, image);
            break;
        case GL_ALPHA:
            StoreBytes<GL_ALPHA>(gc, rect, width, height, image);
            break;
        case GL_RGB:
            StoreBytes<GL_RGB>(gc, rect, width, height, image);
            break;
        case GL_RGBA:
            StoreBytes<GL_RGBA>(gc, rect, width, height, image);
            break;
        default:
            StoreBytes<GL_BGRA_EXT>(gc, rect, width, height, image);
            break;
        }
    } else {
        const __GLUnpackPixelProc unpack = __glPickUnpackPixel(format, type);
        const __GLTransferProc transfer = TextureTransfer(gc, record.internalFormat, format);
        const GLuint rowElements = __glPackedRowElements(width, format, type);
        const GLuint components = static_cast<GLuint>(__glComponentCount(format));
        StoreRect(gc, rect, width, height, [&](__GLPixelRecord* out, GLsizei i, GLsizei j) {
            // The position is counted in elements, not pixels: row j starts at j * rowElements and
            // each pixel takes `components` of them. The transfer comes after the unpack, since it
            // works on the finished record.
            unpack(out, image, GLuint(j) * rowElements + GLuint(i) * components);
            transfer(gc, out);
        });
    }
    // Only the heap copy belongs to this function. The stack buffer and an image read in place
    // must not be freed, and for those `allocated` is still null.
    __glFree(allocated);
}

void __glStoreTexImageWhole(__GLContext* gc, __GLTextureState* state, GLint level, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
                            bool packed) {
    // Width and height include the border here, so starting at -border puts the first pixel into
    // column 0 and makes the rectangle span the whole level, row padding included.
    const GLint border = state->levels[level].border;
    __glStoreTexImage(gc, state, level, -border, -border, width, height, format, type, pixels,
                      packed);
}

void __glCopyFramebufferToLevel(__GLContext* gc, __GLTextureState* state, GLint level, GLint x,
                                GLint y, GLint xoffset, GLint yoffset, GLsizei width,
                                GLsizei height, GLint) {
    const __GLTextureLevel& record = state->levels[level];
    if (width <= 0 || height <= 0 || record.image == nullptr || record.bytesPerTexel <= 0) {
        return;
    }
    const GLenum kind = gc->formatInfo.colorIndexMode ? GL_COLOR_INDEX : GL_RGBA;
    const __GLTransferProc transfer = TextureTransfer(gc, record.internalFormat, kind);
    // Without alpha bits the frame buffer holds opaque pixels.
    const bool opaque = gc->formatInfo.alphaBits == 0;
    // GL takes any x and y; pixels outside the read buffer are undefined and read as zeros here.
    // The source rectangle is met with the buffer in 64 bits before the walk, so the walk never
    // forms a coordinate outside it (x + i could pass INT_MAX).
    const auto clip = [](GLint origin, GLsizei count, GLint extent, GLsizei* first, GLsizei* end) {
        // With origin -3, count 10 and extent 100 the walk reads i = 3 to 9. With origin 95 the
        // bound hi is 5, so it reads 0 to 4. With origin 200 hi is -100 and is clamped to the
        // start, giving an empty range. count is above zero thanks to the early return, which
        // std::clamp needs for ordered bounds.
        const long long lo = -static_cast<long long>(origin);
        const long long hi = static_cast<long long>(extent) - origin;
        *first = static_cast<GLsizei>(std::clamp<long long>(lo, 0, count));
        *end = static_cast<GLsizei>(std::clamp<long long>(hi, *first, count));
    };
    GLsizei iFirst, iEnd, jFirst, jEnd;
    clip(x, width, gc->bufferWidth, &iFirst, &iEnd);
    clip(y, height, gc->bufferHeight, &jFirst, &jEnd);
    // Carries the same kind as the fetched pixels, because it goes through the same transfer
    // procedure as they do.
    const __GLPixelRecord outside{kind, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0};
    const TexelRect rect = RectOf(state, level, xoffset, yoffset, width);
    StoreRect(gc, rect, width, height, [&](__GLPixelRecord* out, GLsizei i, GLsizei j) {
        if (i >= iFirst && i < iEnd && j >= jFirst && j < jEnd) {
            __glFetchPixel(gc, out, x + i, y + j, GL_COLOR);
        } else {
            *out = outside;
        }
        transfer(gc, out);
        // Set after the transfer, so that an alpha scale, bias or map cannot change it. It applies
        // to the pixels outside the buffer as well.
        if (opaque) {
            out->alpha = 1.0f;
        }
    });
}

void __glReadTexImage(__GLContext* gc, __GLTextureState* state, GLint level, GLenum format,
                      GLenum type, GLvoid* pixels) {
    const __GLTextureLevel& record = state->levels[level];
    if (!record.defined || record.image == nullptr || record.bytesPerTexel <= 0) {
        return;
    }
    // A 1D level gives its middle row, border texels included; a 2D level every row.
    const GLsizei width = record.width;
    const GLsizei rows = state->dimensions == 1 ? 1 : record.height;
    const GLint firstRow = state->dimensions == 1 ? record.border : 0;
    // The texels are first collected in rows without gaps; __glPackImage then writes them to the
    // caller in the pack layout in force. If there is no memory the caller's buffer is not
    // touched.
    void* packed = __glAllocImage(gc, __glImageSize(width, rows, format, type));
    if (packed == nullptr) {
        return;
    }
    const __GLPackPixelProc pack = __glPickPackPixel(format, type);
    const __GLTransferProc transfer = __glPickTransfer(gc, GL_RGBA);
    const GLuint components = static_cast<GLuint>(__glComponentCount(format));
    const GLint pitch = (record.width + record.rowPadding) * record.bytesPerTexel;
    GLuint element = 0;
    for (GLsizei j = 0; j < rows; ++j) {
        // Each row starts again from the pitch, which steps over the padding texels, while
        // `element` runs on from row to row because the temporary image has no gaps.
        const GLubyte* texel = record.image + (firstRow + j) * pitch;
        for (GLsizei i = 0; i < width; ++i, texel += record.bytesPerTexel, element += components) {
            // The default is opaque black, so a fetch procedure that leaves a component alone
            // still gives a defined value.
            GLfloat rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            record.fetchTexel(gc, texel, rgba);
            __GLPixelRecord pixel{GL_RGBA, rgba[0], rgba[1], rgba[2], rgba[3], 0.0f, 0, 0};
            transfer(gc, &pixel);
            pack(&pixel, static_cast<GLubyte*>(packed), element);
        }
    }
    __glPackImage(gc, width, rows, format, type, packed, pixels);
    __glFree(packed);
}

// ---- commands ----------------------------------------------------------------------------------
void __glImmTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    // 1D images share the 2D path with a height of 1; TexImage replaces it by the number of rows
    // the border needs.
    TexImage(target, level, internalFormat, width, 1, border, format, type, pixels, 1, false);
}

void __glImmTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const GLvoid* pixels) {
    TexImage(target, level, internalFormat, width, height, border, format, type, pixels, 2, false);
}

void __glTexImage1DPacked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    TexImage(target, level, internalFormat, width, 1, border, format, type, pixels, 1, true);
}

void __glTexImage2DPacked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type,
                          const GLvoid* pixels) {
    TexImage(target, level, internalFormat, width, height, border, format, type, pixels, 2, true);
}

void __glImmTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                          GLenum type, const GLvoid* pixels) {
    TexSubImage(target, level, xoffset, 0, width, 1, format, type, pixels, 1, false);
}

void __glImmTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                          GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
    TexSubImage(target, level, xoffset, yoffset, width, height, format, type, pixels, 2, false);
}

void __glTexSubImage1DPacked(GLenum target, GLint level, GLint xoffset, GLsizei width,
                             GLenum format, GLenum type, const GLvoid* pixels) {
    TexSubImage(target, level, xoffset, 0, width, 1, format, type, pixels, 1, true);
}

void __glTexSubImage2DPacked(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                             GLsizei width, GLsizei height, GLenum format, GLenum type,
                             const GLvoid* pixels) {
    TexSubImage(target, level, xoffset, yoffset, width, height, format, type, pixels, 2, true);
}

void __glImmCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                           GLsizei width, GLint border) {
    CopyTexImage(target, level, internalFormat, x, y, width, 1, border, 1);
}

void __glImmCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                           GLsizei width, GLsizei height, GLint border) {
    CopyTexImage(target, level, internalFormat, x, y, width, height, border, 2);
}

void __glImmCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                              GLsizei width) {
    CopyTexSubImage(target, level, xoffset, 0, x, y, width, 1, 1);
}

void __glImmCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                              GLint y, GLsizei width, GLsizei height) {
    CopyTexSubImage(target, level, xoffset, yoffset, x, y, width, height, 2);
}

// ---- display lists' own textures
// -------------------------------------------------------------------
void __glDefineListTexture(GLuint name, GLenum target, GLint level, GLint internalFormat,
                           GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                           const GLvoid* pixels) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // Lists keep only 2D textures of their own, which is why index 1 is written out throughout
    // this function.
    if (target != GL_TEXTURE_2D) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLTextureObject* object = __glLookupTextureObject(gc, name);
    if (object == nullptr) {
        object = __glCreateNamedTexture(gc, name, 1);
        if (object == nullptr) {
            return;
        }
        // A new list texture starts with every level inherited. Each level the list defines drops
        // the mark below, and __glExecBindListTexture fills the ones still marked from the bound
        // texture.
        for (__GLTextureLevel& record : object->state.levels) {
            record.inherited = GL_TRUE;
        }
    } else if (object->targetIndex != 1) {
        __glReleaseTextureObject(gc, object);
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }

    // The object is the bound 2D object while its level is described and stored.
    __GLTextureObject* previous = gc->boundObject[1];
    __GLTextureState* previousState = gc->curTexState[1];
    // Needed because __glComputeLevelLayout hands the hook the texture bound to the target, looked
    // up from the context. Both pointers are put back at the end, so no return may be added in
    // between.
    gc->boundObject[1] = object;
    gc->curTexState[1] = &object->state;

    const GLenum ifmt = static_cast<GLenum>(SubstituteFormat(gc, internalFormat));
    __GLTextureState* state = &object->state;
    if (CheckTexImageArgs(gc, level, ifmt, border, format, type, 2, state) != nullptr &&
        CheckTexSize(gc, width, border) && CheckTexSize(gc, height, border)) {
        // Marked directly and not through NoteLevelStored: the object is bound only for the
        // moment, so no chip hooks are queued for it and its palette is not made current.
        object->modified = 1;
        object->usesPalette = __glIsIndexInternalFormat(ifmt);
        GLubyte* storage =
            state->levelStore(gc, state, level, ifmt, width, height, border, 2, target);
        if (storage != nullptr && pixels != nullptr) {
            __glStoreTexImageWhole(gc, state, level, width, height, format, type, pixels, false);
        }
        // Cleared by hand because FillLevel and the emptying of a level both preserve the mark.
        // From now on running the list no longer overwrites this level, even when it was stored
        // empty.
        state->levels[level].inherited = GL_FALSE;
        __glCheckTextureLevels(gc, state);
    }

    gc->boundObject[1] = previous;
    gc->curTexState[1] = previousState;
    // Gives back the reference held since the object was looked up or created. The refused calls
    // come through here too.
    __glReleaseTextureObject(gc, object);
}

// Runs one recorded command: payload[0] is the texture name, and the result points just past it,
// at the next command. Each path must return payload + 1, or the list would be read out of step.
const GLuint* __glExecBindListTexture(const GLuint* payload) {
    __GLContext* gc = __glGetCurrentContext();
    const GLuint name = payload[0];
    __GLTextureObject* object = __glLookupTextureObject(gc, name);
    // A name that no longer exists is passed over without an error, and the current binding stays.
    if (object == nullptr) {
        return payload + 1;
    }
    if (object->targetIndex != 1) {
        __glReleaseTextureObject(gc, object);
        __glRecordError(gc, GL_INVALID_OPERATION);
        gc->validate(gc);
        return payload + 1;
    }
    __GLTextureObject* bound = gc->boundObject[1];
    // If the list texture is already bound there is nothing to inherit from, and it is simply
    // bound again.
    if (object != bound) {
        // The levels the list did not define come from the texture bound when it runs.
        __glCopyTextureLevels(gc, bound, object, false);
    }
    // The binding keeps the lookup's reference.
    __glBindListTexture(gc, object);
    gc->validate(gc);
    return payload + 1;
}

// ---- queries
// -------------------------------------------------------------------------------------
void __glImmGetTexLevelParameterfv(GLenum target, GLint level, GLenum name, GLfloat* result) {
    GetTexLevelParameter(target, level, name, result);
}

void __glImmGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* result) {
    GetTexLevelParameter(target, level, name, result);
}

void __glImmGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The proxies are refused here, unlike in the level queries, because they have a description
    // but no texels.
    if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (level < 0 || level > kMaxLevel) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    // GL_BITMAP lies above GL_FLOAT, so the range test refuses it, and index formats fail in
    // IsReadFormat. A level that is in range but undefined is no error: __glReadTexImage returns
    // without writing.
    if (!IsReadFormat(format) || type < GL_BYTE || type > GL_FLOAT) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __glReadTexImage(gc, __glLookupTextureState(gc, target), level, format, type, pixels);
}

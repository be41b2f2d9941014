// The pixel state of a context: the pack and unpack pixel-store modes, the pixel-transfer scales,
// biases, index shift and offset and map switches, the zoom, the ten pixel maps and the read
// buffer, with their commands and getters; and the whole-image moves between the application's
// layout (the pixel-store modes) and the driver's packed layout.
//
// Image sizes and offsets are computed in 64 bits: an image whose client layout reaches beyond
// the address space is not touched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "glstate/glstate.h"
#include "glstate/pixel.h"
#include "spine/spine.h"

namespace {

// Validates pixel commands and stores their values under gc->pixel, then uses the stored modes to
// move images between client memory and a tightly packed form. Commands fetch the context through
// __glContextOutsideBeginEnd and return at once on null; a rejected argument records an error and
// leaves the state as it was. The pixel-store, transfer, zoom and read-buffer commands finish with
// gc->validate once their change is stored. For images, LayoutOf turns the modes into offsets and
// strides, Addressable checks the span, and then the rows are copied. __glInitPixelState must run
// before the image functions, because LayoutOf divides by the stored alignment.
constexpr int kFirstMap = GL_PIXEL_MAP_I_TO_I;
constexpr int kLastMap = GL_PIXEL_MAP_A_TO_A;

// A whole number in double, saturated to the GLint range.
GLint SaturatedInt(double whole) {
    return static_cast<GLint>(std::clamp(whole, -2147483648.0, 2147483647.0));
}

// Round half away from zero (value - 0.5 or + 0.5, then truncated), saturated to the GLint range;
// NaN gives 0.
GLint RoundHalfAway(GLfloat value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The sum is done in double: in float, 0.49999997 + 0.5 rounds up to 1.0 and would give 1
    // instead of 0. By this rule 2.5 gives 3 and -2.5 gives -3.
    return SaturatedInt(std::trunc(value >= 0.0f ? double(value) + 0.5 : double(value) - 0.5));
}

// trunc(value + 0.5) as an integer map entry, saturated; NaN gives 0.
GLint MapEntryFromFloat(GLfloat value) {
    return std::isnan(value) ? 0 : SaturatedInt(std::trunc(double(value) + 0.5));
}

// Truncation toward zero, kept in the 32 bits of an unsigned integer (the low 16 for shorts).
GLuint TruncateToUnsigned(GLfloat value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double whole = std::clamp(std::trunc(double(value)), -2147483648.0, 4294967295.0);
    // Negative values pass through GLint because a direct conversion from a negative double to an
    // unsigned type is undefined. So -1.5 truncates to -1 and becomes 0xFFFFFFFF, which a caller
    // narrowing to a short sees as 65535.
    return whole < 0.0 ? static_cast<GLuint>(static_cast<GLint>(whole))
                       : static_cast<GLuint>(whole);
}

// Decides how the untyped entries of a map are read: GLint for these two maps, GLfloat for the
// other eight. SetPixelMap and GetPixelMap must both ask here, or the bits of one type would be
// read as the other.
bool IsIntegerMap(GLenum map) {
    return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S;
}

// Relies on the numeric order of the enum values, so it means something only after the map has
// passed the kFirstMap to kLastMap check.
bool MapNeedsPowerOfTwo(GLenum map) {
    return map <= GL_PIXEL_MAP_I_TO_A; // I_TO_I, S_TO_S and the four I_TO_* maps
}

// Integer division drops the remainder after alignment - 1 is added: 10 with alignment 4 gives 13
// / 4 * 4 = 12, while 12 stays 12. The alignment must not be zero.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Where a client image lies under a set of pixel-store modes: the byte offset of its first row,
// the bit offset within that byte (GL_BITMAP), the distance between rows, and the bytes of a
// packed row.
struct ClientLayout {
    std::uint64_t start;
    // Ranges from 0 to 7, and stays 0 for types other than GL_BITMAP.
    GLuint bitOffset;
    std::uint64_t rowBytes;
    std::uint64_t packedRowBytes;
    std::uint64_t rowBits; // GL_BITMAP: bits copied per row
};

// Pure arithmetic on the modes; no client memory is read. The row length, when set, replaces the
// width only in the distance between rows, while the packed row follows the width. Callers pass a
// width above zero, since a negative one would turn into a huge unsigned count.
ClientLayout LayoutOf(const __GLPixelStoreMode& modes, GLsizei width, GLenum format, GLenum type) {
    const std::uint64_t components = static_cast<std::uint64_t>(__glComponentCount(format));
    const std::uint64_t rowPixels =
        static_cast<std::uint64_t>(modes.rowLength > 0 ? modes.rowLength : width);
    const std::uint64_t elementsPerRow = components * rowPixels;
    const std::uint64_t skipElements = components * static_cast<std::uint64_t>(modes.skipPixels);
    const std::uint64_t alignment = static_cast<std::uint64_t>(modes.alignment);
    ClientLayout layout{};
    if (type == GL_BITMAP) {
        // Example with one component, width 10, skipPixels 11, alignment 4 and no row length: 10
        // bits need 2 bytes, padded to 4 per row. The start moves by 11 / 8 = 1 byte and bitOffset
        // is 3, and the packed row takes 2 bytes.
        layout.rowBytes = RoundUp((elementsPerRow + 7) / 8, alignment);
        layout.start =
            static_cast<std::uint64_t>(modes.skipRows) * layout.rowBytes + skipElements / 8;
        layout.bitOffset = static_cast<GLuint>(skipElements % 8);
        layout.rowBits = components * static_cast<std::uint64_t>(width);
        layout.packedRowBytes = (layout.rowBits + 7) / 8;
    } else {
        const std::uint64_t elementSize = static_cast<std::uint64_t>(__glElementSize(type));
        // Three one-byte components at width 5 make 15 bytes, so with alignment 4 client rows lie
        // 16 bytes apart while packed rows take 15.
        layout.rowBytes = RoundUp(elementsPerRow * elementSize, alignment);
        layout.start = static_cast<std::uint64_t>(modes.skipRows) * layout.rowBytes +
                       skipElements * elementSize;
        layout.packedRowBytes = components * static_cast<std::uint64_t>(width) * elementSize;
    }
    return layout;
}

// The client image's bytes lie inside the address space.
bool Addressable(const ClientLayout& layout, GLsizei height, const void* base) {
    // The last row counts only its own bytes, not its padding. The extra 1 covers a bitmap row
    // that starts inside a byte: 8 bits at bit offset 3 touch 2 bytes although packedRowBytes is
    // 1.
    const std::uint64_t end = layout.start +
                              static_cast<std::uint64_t>(height - 1) * layout.rowBytes +
                              layout.packedRowBytes + 1;
    // Subtracting the base from the top of the address space, instead of adding it to end, keeps
    // this comparison from wrapping around.
    return end <= UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(base);
}

// Reverses the bytes within each element, so 11 22 33 44 becomes 44 33 22 11 for an element size
// of 4. The byte count must be a multiple of the element size, and the two buffers must not
// overlap, because source bytes are read after destination bytes have been written.
void CopySwapped(GLubyte* to, const GLubyte* from, std::uint64_t bytes, GLint elementSize) {
    for (std::uint64_t e = 0; e < bytes; e += static_cast<std::uint64_t>(elementSize)) {
        for (GLint b = 0; b < elementSize; ++b) {
            to[e + b] = from[e + elementSize - 1 - b];
        }
    }
}

// The mask of client bit `bit` of a row: most significant bit first, or least with lsbFirst.
inline GLubyte ClientBitMask(std::uint64_t bit, bool lsbFirst) {
    // Only the place within the byte matters here; the caller picks the byte with bit / 8. Bit 10
    // has position 2, giving 0x20 most significant first and 0x04 least significant first.
    const GLuint position = static_cast<GLuint>(bit & 7);
    return static_cast<GLubyte>(lsbFirst ? 1u << position : 0x80u >> position);
}

// Serves both the pack and the unpack names. Each case checks its value before storing it, so a
// failed call leaves the modes intact and never reaches gc->validate.
void SetPixelStore(GLenum name, GLint value) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The pack names are numerically above the unpack names, so one comparison picks the set. An
    // unknown name also picks one, but the default case returns before anything is written.
    __GLPixelStoreMode& modes =
        name >= GL_PACK_SWAP_BYTES ? gc->pixel.packModes : gc->pixel.unpackModes;
    switch (name) {
    case GL_UNPACK_SWAP_BYTES:
    case GL_PACK_SWAP_BYTES:
        modes.swapBytes = value != 0;
        break;
    case GL_UNPACK_LSB_FIRST:
    case GL_PACK_LSB_FIRST:
        modes.lsbFirst = value != 0;
        break;
    case GL_UNPACK_ROW_LENGTH:
    case GL_PACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS:
    case GL_PACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_PACK_SKIP_PIXELS: {
        if (value < 0) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        // Subtracting the first name of the group gives pack and unpack names the same index: 2
        // for row length, 3 for skip rows and 4 for skip pixels.
        const GLenum which =
            name >= GL_PACK_SWAP_BYTES ? name - GL_PACK_SWAP_BYTES : name - GL_UNPACK_SWAP_BYTES;
        GLint& field = which == 2   ? modes.rowLength
                       : which == 3 ? modes.skipRows
                                    : modes.skipPixels;
        field = value;
        break;
    }
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
        // LayoutOf divides by this value, so zero must never be stored.
        if (value != 1 && value != 2 && value != 4 && value != 8) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        modes.alignment = value;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

// glPixelTransfer: the float form passes isFloat with f, the integer form i.
void SetPixelTransfer(GLenum name, GLfloat f, GLint i, bool isFloat) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLPixelTransferState& t = gc->pixel.transfer;
    const GLfloat value = isFloat ? f : static_cast<GLfloat>(i);
    switch (name) {
    case GL_MAP_COLOR:
        t.mapColor = isFloat ? f != 0.0f : i != 0;
        break;
    case GL_MAP_STENCIL:
        t.mapStencil = isFloat ? f != 0.0f : i != 0;
        break;
    case GL_INDEX_SHIFT:
        // The integer form is stored directly rather than through value, because a float cannot
        // hold every GLint: 16777217 would come back as 16777216.
        t.indexShift = isFloat ? RoundHalfAway(f) : i;
        break;
    case GL_INDEX_OFFSET:
        t.indexOffset = isFloat ? RoundHalfAway(f) : i;
        break;
    case GL_RED_SCALE:
        t.redScale = value;
        break;
    case GL_RED_BIAS:
        t.redBias = value;
        break;
    case GL_GREEN_SCALE:
        t.greenScale = value;
        break;
    case GL_GREEN_BIAS:
        t.greenBias = value;
        break;
    case GL_BLUE_SCALE:
        t.blueScale = value;
        break;
    case GL_BLUE_BIAS:
        t.blueBias = value;
        break;
    case GL_ALPHA_SCALE:
        t.alphaScale = value;
        break;
    case GL_ALPHA_BIAS:
        t.alphaBias = value;
        break;
    case GL_DEPTH_SCALE:
        t.depthScale = value;
        break;
    case GL_DEPTH_BIAS:
        t.depthBias = value;
        break;
    default: // the zoom factors included: glPixelZoom sets them
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

// glPixelMap: `convert` turns the caller's value v into the entry of an integer map (I_TO_I,
// S_TO_S) or of a float map. The new table is allocated before the old one is let go, so a map
// always has a table of its size.
template <typename T, typename ToInteger, typename ToFloat>
void SetPixelMap(GLenum map, GLint size, const T* values, ToInteger toInteger, ToFloat toFloat) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (size <= 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (map < GLenum(kFirstMap) || map > GLenum(kLastMap)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // A power of two has a single bit set, which size - 1 clears: 64 & 63 is 0, but 48 & 47 is 32.
    // Zero would pass this test too, which is why sizes below 1 are turned away first.
    const bool powerOfTwo = (size & (size - 1)) == 0;
    if (size > __GL_MAX_PIXEL_MAP_TABLE || (MapNeedsPowerOfTwo(map) && !powerOfTwo)) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    // Entries are 4 bytes whether the map holds GLint or GLfloat, so one allocation serves both
    // kinds.
    void* entries = __glCalloc(static_cast<SIZE_T>(size), 4);
    if (entries == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    if (IsIntegerMap(map)) {
        GLint* out = static_cast<GLint*>(entries);
        for (GLint n = 0; n < size; ++n) {
            out[n] = toInteger(values[n]);
        }
    } else {
        GLfloat* out = static_cast<GLfloat*>(entries);
        for (GLint n = 0; n < size; ++n) {
            out[n] = toFloat(values[n]);
        }
    }
    __GLPixelMap& target = gc->pixel.pixelMaps[map - kFirstMap];
    __glFree(target.entries);
    target.entries = entries;
    target.size = size;
}

// glGetPixelMap: integer maps convert to the caller's type, float maps are converted by
// `fromFloat`.
template <typename T, typename FromInteger, typename FromFloat>
void GetPixelMap(GLenum map, T* values, FromInteger fromInteger, FromFloat fromFloat) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (map < GLenum(kFirstMap) || map > GLenum(kLastMap)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const __GLPixelMap& m = gc->pixel.pixelMaps[map - kFirstMap];
    for (GLint n = 0; n < m.size && m.entries != nullptr; ++n) {
        values[n] = IsIntegerMap(map) ? fromInteger(static_cast<const GLint*>(m.entries)[n])
                                      : fromFloat(static_cast<const GLfloat*>(m.entries)[n]);
    }
}

} // namespace

// ---- commands ----------------------------------------------------------------------------------
void __glImmPixelStoref(GLenum name, GLfloat value) {
    // Rounding comes first, so the range checks see a whole number: 3.6 becomes 4 and is accepted
    // as an alignment.
    SetPixelStore(name, RoundHalfAway(value));
}

void __glImmPixelStorei(GLenum name, GLint value) {
    SetPixelStore(name, value);
}

void __glImmPixelTransferf(GLenum name, GLfloat value) {
    SetPixelTransfer(name, value, 0, true);
}

void __glImmPixelTransferi(GLenum name, GLint value) {
    SetPixelTransfer(name, 0.0f, value, false);
}

void __glImmPixelZoom(GLfloat x, GLfloat y) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->pixel.transfer.zoomX = x;
    gc->pixel.transfer.zoomY = y;
    gc->validate(gc);
}

void __glImmPixelMapfv(GLenum map, GLint size, const GLfloat* values) {
    SetPixelMap(map, size, values, MapEntryFromFloat, [](GLfloat v) { return v; });
}

void __glImmPixelMapuiv(GLenum map, GLint size, const GLuint* values) {
    // The cast to GLint keeps all 32 bits of an integer entry, and __glImmGetPixelMapuiv casts
    // back, so values above 2147483647 survive the round trip.
    SetPixelMap(
        map, size, values, [](GLuint v) { return static_cast<GLint>(v); },
        [](GLuint v) { return static_cast<GLfloat>(v / 4294965000.0); });
}

void __glImmPixelMapusv(GLenum map, GLint size, const GLushort* values) {
    // Float maps get the short scaled to the range 0 to 1, with 65535 giving exactly 1.0; integer
    // maps keep the number itself.
    SetPixelMap(
        map, size, values, [](GLushort v) { return static_cast<GLint>(v); },
        [](GLushort v) { return static_cast<GLfloat>(v) / 65535.0f; });
}

// Keeps two answers: readBufferMode is the name the application gave, readBuffer the name narrowed
// to buffers the pixel format has. GL_LEFT without double buffering is stored as GL_FRONT_LEFT,
// for example. An unknown name gives GL_INVALID_ENUM and a buffer the format lacks
// GL_INVALID_OPERATION, both before either field changes.
void __glImmReadBuffer(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const __GLPixelFormatInfo& info = gc->formatInfo;
    GLenum resolved = mode;
    // Stays true for GL_FRONT_LEFT, GL_FRONT and GL_LEFT, which are accepted whatever the pixel
    // format.
    bool present = true;
    switch (mode) {
    case GL_FRONT_LEFT:
        break;
    case GL_FRONT_RIGHT:
        present = info.stereo;
        break;
    case GL_BACK_LEFT:
        present = info.doubleBuffered;
        break;
    case GL_BACK_RIGHT:
        present = info.doubleBuffered && info.stereo;
        break;
    case GL_FRONT:
        resolved = info.stereo ? GL_FRONT : GL_FRONT_LEFT;
        break;
    case GL_BACK:
        present = info.doubleBuffered;
        resolved = info.stereo ? GL_BACK : GL_BACK_LEFT;
        break;
    case GL_LEFT:
        resolved = info.doubleBuffered ? GL_LEFT : GL_FRONT_LEFT;
        break;
    case GL_RIGHT:
        present = info.stereo;
        resolved = info.doubleBuffered ? GL_RIGHT : GL_FRONT_RIGHT;
        break;
    case GL_AUX0:
    case GL_AUX1:
    case GL_AUX2:
    case GL_AUX3:
        // With two auxiliary buffers, GL_AUX1 passes as 1 < 2 and GL_AUX2 fails as 2 < 2.
        present = mode - GL_AUX0 < info.auxBuffers;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (!present) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->pixel.readBuffer = resolved;
    gc->pixel.readBufferMode = mode;
    gc->validate(gc);
}

// ---- getters -----------------------------------------------------------------------------------
void __glImmGetPixelMapfv(GLenum map, GLfloat* values) {
    GetPixelMap(
        map, values, [](GLint v) { return static_cast<GLfloat>(v); }, [](GLfloat v) { return v; });
}

void __glImmGetPixelMapuiv(GLenum map, GLuint* values) {
    GetPixelMap(
        map, values, [](GLint v) { return static_cast<GLuint>(v); }, TruncateToUnsigned);
}

void __glImmGetPixelMapusv(GLenum map, GLushort* values) {
    GetPixelMap(
        map, values, [](GLint v) { return static_cast<GLushort>(v); },
        [](GLfloat v) { return static_cast<GLushort>(TruncateToUnsigned(v)); });
}

// ---- context life ------------------------------------------------------------------------------
void __glInitPixelMap(__GLContext* gc, GLenum map) {
    if (map < GLenum(kFirstMap) || map > GLenum(kLastMap)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // One entry holding 0: the integer 0 and the float 0.0 have the same bits.
    void* entries = __glCalloc(1, 4);
    if (entries == nullptr) {
        return;
    }
    __GLPixelMap& target = gc->pixel.pixelMaps[map - kFirstMap];
    // The old pointer is freed even on first use, so the map slots of a new context must be
    // initialised before this runs.
    __glFree(target.entries);
    target.entries = entries;
    target.size = 1;
}

// Sets the starting values of all this state. The pixel format in gc->formatInfo must be filled in
// beforehand, because the default read buffer depends on it; gc->validate is not called here.
void __glInitPixelState(__GLContext* gc) {
    __GLPixelState& p = gc->pixel;
    __GLPixelTransferState& t = p.transfer;
    t.redScale = t.greenScale = t.blueScale = t.alphaScale = t.depthScale = 1.0f;
    t.redBias = t.greenBias = t.blueBias = t.alphaBias = t.depthBias = 0.0f;
    t.zoomX = t.zoomY = 1.0f;
    t.indexShift = 0;
    t.indexOffset = 0;
    t.mapColor = GL_FALSE;
    t.mapStencil = GL_FALSE;
    // The final 4 is the row alignment, so rows start out padded to multiples of 4 bytes until the
    // application changes it.
    p.packModes = __GLPixelStoreMode{GL_FALSE, GL_FALSE, 0, 0, 0, 4};
    p.unpackModes = __GLPixelStoreMode{GL_FALSE, GL_FALSE, 0, 0, 0, 4};
    for (GLenum map = kFirstMap; map <= GLenum(kLastMap); ++map) {
        __glInitPixelMap(gc, map);
    }
    const __GLPixelFormatInfo& info = gc->formatInfo;
    if (info.doubleBuffered) {
        p.readBufferMode = GL_BACK;
        p.readBuffer = info.stereo ? GL_BACK : GL_BACK_LEFT;
    } else {
        p.readBufferMode = GL_FRONT;
        p.readBuffer = info.stereo ? GL_FRONT : GL_FRONT_LEFT;
    }
}

// Clearing the pointer and the size after the free means a later GetPixelMap copies nothing and a
// later SetPixelMap does not free the same table again.
void __glFreePixelMaps(__GLContext* gc) {
    for (__GLPixelMap& map : gc->pixel.pixelMaps) {
        __glFree(map.entries);
        map.entries = nullptr;
        map.size = 0;
    }
}

// ---- whole images ------------------------------------------------------------------------------
std::uint64_t __glPackedRowSize(GLsizei width, GLenum format, GLenum type) {
    const std::uint64_t elements = static_cast<std::uint64_t>(__glComponentCount(format)) *
                                   static_cast<std::uint64_t>(width > 0 ? width : 0);
    if (type == GL_BITMAP) {
        return (elements + 7) / 8;
    }
    return elements * static_cast<std::uint64_t>(__glElementSize(type));
}

std::uint64_t __glImageSize(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    return __glPackedRowSize(width, format, type) *
           static_cast<std::uint64_t>(height > 0 ? height : 0);
}

// The caller owns the result and must check it for null; the error has then already been recorded.
// Sizes above 0x7FFFFFFF are refused before the cast to SIZE_T, which could cut off high bits
// where that type has 32 bits.
void* __glAllocImage(__GLContext* gc, std::uint64_t bytes) {
    void* image = bytes <= 0x7FFFFFFF ? __glAlloc(SIZE_T(bytes)) : nullptr;
    if (image == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
    }
    return image;
}

// Looks only at what affects colours: depth scale and bias, index shift and offset, and the
// stencil map switch are not considered. A NaN scale or bias compares unequal and so gives false.
bool __glIsIdentityColorTransfer(const __GLContext* gc) {
    const __GLPixelTransferState& t = gc->pixel.transfer;
    return !t.mapColor && t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f &&
           t.alphaScale == 1.0f && t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f &&
           t.alphaBias == 0.0f;
}

// True means client rows already lie back to back in packed order from the pointer given, so
// __glUnpackImage would have nothing to rearrange. Byte swapping counts only for elements wider
// than one byte, and bit order only for bitmaps.
bool __glUnpackIsIdentity(const __GLContext* gc, GLsizei width, GLenum format, GLenum type) {
    const __GLPixelStoreMode& u = gc->pixel.unpackModes;
    if (u.swapBytes && type != GL_BITMAP && __glElementSize(type) > 1) {
        return false;
    }
    if (type == GL_BITMAP && u.lsbFirst) {
        return false;
    }
    if (u.skipRows != 0 || u.skipPixels != 0) {
        return false;
    }
    const ClientLayout layout = LayoutOf(u, width, format, type);
    // Catches both row length and alignment padding. For three one-byte components with alignment
    // 4 and no row length, width 4 gives 12 and 12 and passes, while width 5 gives 16 and 15 and
    // fails.
    return layout.rowBytes == layout.packedRowBytes;
}

// Reads through the unpack modes and writes rows with no gaps, so packed needs __glImageSize bytes
// for the same arguments. When the size is empty or the span is not addressable it returns without
// an error and leaves packed unwritten.
void __glUnpackImage(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const GLvoid* client, GLvoid* packed) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const __GLPixelStoreMode& u = gc->pixel.unpackModes;
    const ClientLayout layout = LayoutOf(u, width, format, type);
    if (!Addressable(layout, height, client)) {
        return;
    }
    const GLubyte* src = static_cast<const GLubyte*>(client) + layout.start;
    GLubyte* dst = static_cast<GLubyte*>(packed);
    const std::uint64_t rowBytes = layout.packedRowBytes;

    if (type == GL_BITMAP) {
        // The loop below only sets bits, so the destination has to start at zero; this also leaves
        // the unused bits at the end of each packed row at 0.
        std::memset(dst, 0, static_cast<SIZE_T>(rowBytes * static_cast<std::uint64_t>(height)));
        for (GLsizei j = 0; j < height; ++j, src += layout.rowBytes, dst += rowBytes) {
            for (std::uint64_t i = 0; i < layout.rowBits; ++i) {
                // Source and destination bits count separately because the client row may start
                // inside a byte. With bitOffset 3, pixel 6 is client bit 9: byte 1, mask 0x40 when
                // most significant first. It lands in packed byte 0 as 0x02, since packed rows are
                // always most significant bit first.
                const std::uint64_t bit = layout.bitOffset + i;
                if (src[bit / 8] & ClientBitMask(bit, u.lsbFirst)) {
                    dst[i / 8] |= static_cast<GLubyte>(0x80u >> (i & 7));
                }
            }
        }
        return;
    }
    const GLint elementSize = __glElementSize(type);
    if (u.swapBytes && elementSize > 1) {
        for (GLsizei j = 0; j < height; ++j, src += layout.rowBytes, dst += rowBytes) {
            CopySwapped(dst, src, rowBytes, elementSize);
        }
    } else if (layout.rowBytes == rowBytes) {
        std::memcpy(dst, src, static_cast<SIZE_T>(rowBytes * static_cast<std::uint64_t>(height)));
    } else {
        for (GLsizei j = 0; j < height; ++j, src += layout.rowBytes, dst += rowBytes) {
            std::memcpy(dst, src, static_cast<SIZE_T>(rowBytes));
        }
    }
}

// The reverse of __glUnpackImage, driven by the pack modes: source rows are contiguous and client
// rows are layout.rowBytes apart. The client memory must be writable over the whole area the modes
// describe.
void __glPackImage(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   const GLvoid* packed, GLvoid* client) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const __GLPixelStoreMode& p = gc->pixel.packModes;
    const ClientLayout layout = LayoutOf(p, width, format, type);
    if (!Addressable(layout, height, client)) {
        return;
    }
    const GLubyte* src = static_cast<const GLubyte*>(packed);
    GLubyte* dst = static_cast<GLubyte*>(client) + layout.start;
    const std::uint64_t rowBytes = layout.packedRowBytes;

    if (type == GL_BITMAP) {
        // The packed bits are merged in: client bits outside the image keep their values.
        for (GLsizei j = 0; j < height; ++j, src += rowBytes, dst += layout.rowBytes) {
            for (std::uint64_t i = 0; i < layout.rowBits; ++i) {
                const std::uint64_t bit = layout.bitOffset + i;
                const GLubyte mask = ClientBitMask(bit, p.lsbFirst);
                if (src[i / 8] & (0x80u >> (i & 7))) {
                    dst[bit / 8] |= mask;
                } else {
                    // Zero bits have to be cleared explicitly, because the client buffer is not
                    // zeroed first and may hold ones from earlier contents.
                    dst[bit / 8] &= static_cast<GLubyte>(~mask);
                }
            }
        }
        return;
    }
    const GLint elementSize = __glElementSize(type);
    if (p.swapBytes && elementSize > 1) {
        for (GLsizei j = 0; j < height; ++j, src += rowBytes, dst += layout.rowBytes) {
            CopySwapped(dst, src, rowBytes, elementSize);
        }
    } else if (layout.rowBytes == rowBytes) {
        std::memcpy(dst, src, static_cast<SIZE_T>(rowBytes * static_cast<std::uint64_t>(height)));
    } else {
        // Copying row by row leaves the client's padding untouched: with 15-byte rows 16 bytes
        // apart, the sixteenth byte keeps its value.
        for (GLsizei j = 0; j < height; ++j, src += rowBytes, dst += layout.rowBytes) {
            std::memcpy(dst, src, static_cast<SIZE_T>(rowBytes));
        }
    }
}

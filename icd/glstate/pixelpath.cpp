// The per-pixel path: one pixel of a packed image into a __GLPixelRecord and back, for every
// format and type, pixel transfer with its map lookups, and the read of one frame-buffer pixel.
//
// Unpack and pack are one function template each over the format and the type, instantiated for
// every pair into a constexpr table; transfer is a small family over what the state switches (the
// record's class, the maps in use). A whole image picks its converters and its transfer once and
// runs them per pixel, so no per-pixel code looks at GL state to decide what to do.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "glstate/glstate.h"
#include "glstate/pixel.h"

namespace {

// ---- formats and types
// ---------------------------------------------------------------------------
enum class PixelClass : std::uint8_t { Index, Depth, Color };

// Where a colour format's component goes: red, green, blue, alpha, or luminance (red, green and
// blue at once; packing writes red + green + blue clamped).
enum Channel : std::uint8_t { R, G, B, A, L };

// One row per format the path converts. The channels stand in memory order, so GL_BGRA_EXT lists B
// first. Just the first `count` entries of `channel` mean anything; the rest are filled with zero,
// which is also the value of R, so a loop over them must stop at `count`.
struct FormatInfo {
    GLenum format;
    PixelClass pixelClass;
    std::uint8_t count;
    Channel channel[4];
};

// Format 1 is the internal one-component format, handled as an index.
constexpr FormatInfo kFormats[] = {
    {GL_COLOR_INDEX, PixelClass::Index, 1, {}},
    {GL_STENCIL_INDEX, PixelClass::Index, 1, {}},
    {1, PixelClass::Index, 1, {}},
    {GL_DEPTH_COMPONENT, PixelClass::Depth, 1, {}},
    {GL_RED, PixelClass::Color, 1, {R}},
    {GL_GREEN, PixelClass::Color, 1, {G}},
    {GL_BLUE, PixelClass::Color, 1, {B}},
    {GL_ALPHA, PixelClass::Color, 1, {A}},
    {GL_RGB, PixelClass::Color, 3, {R, G, B}},
    {GL_RGBA, PixelClass::Color, 4, {R, G, B, A}},
    {GL_LUMINANCE, PixelClass::Color, 1, {L}},
    {GL_LUMINANCE_ALPHA, PixelClass::Color, 2, {L, A}},
    {GL_BGR_EXT, PixelClass::Color, 3, {B, G, R}},
    {GL_BGRA_EXT, PixelClass::Color, 4, {B, G, R, A}},
};
// FormatIndex returns a position below this count, and that position selects the rows of both
// converter tables. With 14 formats and 8 types each table has 112 entries.
constexpr int kFormatCount = static_cast<int>(std::size(kFormats));

// A type's position here is its column in the converter tables and the T of the templates, which
// read the type back from this array. A type added here also needs its own branch in ReadValue,
// ReadIndex, WriteValue and WriteIndex, since the last branch of the two readers treats what is
// left as GL_FLOAT.
constexpr GLenum kTypes[] = {GL_BITMAP,         GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT,
                             GL_UNSIGNED_SHORT, GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};
constexpr int kTypeCount = static_cast<int>(std::size(kTypes));

// Linear search for the format's row in kFormats. The -1 for an unknown format must be tested
// before the result is used as an index.
int FormatIndex(GLenum format) {
    for (int f = 0; f < kFormatCount; ++f) {
        if (kFormats[f].format == format) {
            return f;
        }
    }
    return -1;
}

// The same search over the types, giving the column of the converter tables or -1.
int TypeIndex(GLenum type) {
    for (int t = 0; t < kTypeCount; ++t) {
        if (kTypes[t] == type) {
            return t;
        }
    }
    return -1;
}

// ---- component conversion -----------------------------------------------------------------------
// c / 255 for every unsigned byte, exactly as the division gives it.
constexpr auto kUnsignedByteUnit = [] {
    std::array<GLfloat, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = static_cast<GLfloat>(c) / 255.0f;
    }
    return table;
}();

// `element` counts elements of T, not bytes. The memcpy lets the image start at any address, where
// reading through a cast pointer would require T's alignment.
template <typename T> T Load(const GLubyte* image, GLuint element) {
    T value;
    std::memcpy(&value, image + element * sizeof(T), sizeof(T));
    return value;
}

template <typename T> void Store(GLubyte* image, GLuint element, T value) {
    std::memcpy(image + element * sizeof(T), &value, sizeof(T));
}

// Bits run from the most significant down: element 10 is in byte 1 (10 >> 3), two places from the
// top, so the byte is shifted right by 7 - 2 = 5.
bool BitAt(const GLubyte* image, GLuint element) {
    return (image[element >> 3] >> (7 - (element & 7))) & 1;
}

// Changes one bit and keeps the other seven of its byte, which belong to neighbouring elements.
// Element 10 gives the mask 0x80 >> 2 = 0x20 in byte 1.
void SetBit(GLubyte* image, GLuint element, bool on) {
    const GLubyte mask = static_cast<GLubyte>(0x80u >> (element & 7));
    GLubyte& byte = image[element >> 3];
    byte = on ? static_cast<GLubyte>(byte | mask) : static_cast<GLubyte>(byte & ~mask);
}

// A colour or depth component in [0, 1] units. Signed types map their range onto [-1, 1] with
// (2c + 1) / (2^n - 1); the 32-bit types divide by 4294965000, as the rest of the driver does.
template <GLenum Type> GLfloat ReadValue(const GLubyte* image, GLuint element) {
    // GL_BITMAP has no branch of its own and would be read as a float, so the callers leave it out
    // at compile time.
    if constexpr (Type == GL_BYTE) {
        // -128 gives -255 / 255 = -1 and 127 gives 255 / 255 = 1, while 0 gives 1 / 255 and not 0.
        // The sum is done in int, so doubling a byte cannot overflow.
        return static_cast<GLfloat>(2 * Load<GLbyte>(image, element) + 1) / 255.0f;
    } else if constexpr (Type == GL_UNSIGNED_BYTE) {
        return kUnsignedByteUnit[image[element]];
    } else if constexpr (Type == GL_SHORT) {
        return static_cast<GLfloat>(2 * Load<GLshort>(image, element) + 1) / 65535.0f;
    } else if constexpr (Type == GL_UNSIGNED_SHORT) {
        return static_cast<GLfloat>(Load<GLushort>(image, element)) / 65535.0f;
    } else if constexpr (Type == GL_INT) {
        // The arithmetic is in double because 2c + 1 does not fit 32 bits and a float would drop
        // its low bits. The largest integer gives 4294967295 / 4294965000, slightly above 1, so a
        // user of the value has to expect that; the colour and depth transfers clamp it.
        return static_cast<GLfloat>((2.0 * Load<GLint>(image, element) + 1.0) / 4294965000.0);
    } else if constexpr (Type == GL_UNSIGNED_INT) {
        return static_cast<GLfloat>(Load<GLuint>(image, element) / 4294965000.0);
    } else {
        // Floats pass unchanged, values outside [0, 1] and NaN included.
        return Load<GLfloat>(image, element);
    }
}

// An index component: the raw integer; a float index splits into its floor and the fraction in
// 1/65536 units; a bitmap element is 0 or 1.
template <GLenum Type> void ReadIndex(__GLPixelRecord* out, const GLubyte* image, GLuint element) {
    // Cleared first because just the float branch sets a fraction, while ShiftAndOffsetIndex reads
    // it for indices of every type.
    out->indexFraction = 0;
    if constexpr (Type == GL_BITMAP) {
        out->index = BitAt(image, element) ? 1 : 0;
    } else if constexpr (Type == GL_BYTE) {
        out->index = Load<GLbyte>(image, element);
    } else if constexpr (Type == GL_UNSIGNED_BYTE) {
        out->index = image[element];
    } else if constexpr (Type == GL_SHORT) {
        out->index = Load<GLshort>(image, element);
    } else if constexpr (Type == GL_UNSIGNED_SHORT) {
        out->index = Load<GLushort>(image, element);
    } else if constexpr (Type == GL_INT || Type == GL_UNSIGNED_INT) {
        // Both 32-bit types keep their bits: an unsigned 0xFFFFFFFF becomes index -1. The map
        // lookups mask the index as an unsigned value, so they select the same entry either way.
        out->index = Load<GLint>(image, element);
    } else {
        const GLfloat value = Load<GLfloat>(image, element);
        // The floor rounds down for negative values too, so the fraction is never negative: -1.25
        // splits into index -2 and fraction 0.75 x 65536 = 49152.
        const double floor = std::floor(static_cast<double>(value));
        // The test is written as a negation so that NaN, which fails both comparisons, enters the
        // branch. It has to come before the cast, because converting a value outside GLint's range
        // is undefined.
        if (!(floor >= -2147483648.0 && floor <= 2147483647.0)) {
            // NaN or beyond the index range: the nearest index, no fraction.
            out->index = std::isnan(value) ? 0 : (value < 0 ? INT32_MIN : INT32_MAX);
            return;
        }
        out->index = static_cast<GLint>(floor);
        out->indexFraction = static_cast<GLuint>((value - floor) * 65536.0);
    }
}

// [0, 1] with NaN as 0: what the integer types can hold.
inline GLfloat ClampUnit(GLfloat c) {
    // NaN fails the first comparison and falls to 0. ClampColor lets NaN through, so this is where
    // it is stopped before a conversion to an integer.
    return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
}

template <GLenum Type> void WriteValue(GLubyte* image, GLuint element, GLfloat value) {
    if constexpr (Type == GL_FLOAT) {
        // A float is stored as it is, without the clamp the integer types get.
        Store<GLfloat>(image, element, value);
    } else {
        // The clamp keeps each conversion below within its type's range and makes the signed types
        // store 0 or more.
        const GLfloat c = ClampUnit(value);
        if constexpr (Type == GL_BYTE) {
            // 1 gives floor(127.5) = 127 and 0.5 gives floor(63.75) = 63. ReadValue turns 127 back
            // into exactly 1.
            Store<GLbyte>(image, element, static_cast<GLbyte>(std::floor(127.5f * c)));
        } else if constexpr (Type == GL_UNSIGNED_BYTE) {
            // Adding one half before the truncation rounds to nearest: 0.5 gives 127.5 + 0.5 =
            // 128.
            image[element] = static_cast<GLubyte>(255.0f * c + 0.5f);
        } else if constexpr (Type == GL_SHORT) {
            Store<GLshort>(image, element, static_cast<GLshort>(std::floor(32767.5f * c)));
        } else if constexpr (Type == GL_UNSIGNED_SHORT) {
            Store<GLushort>(image, element, static_cast<GLushort>(65535.0f * c + 0.5f));
        } else if constexpr (Type == GL_INT) {
            // The product is a double, and at c = 1 it is 2147482500, which still fits a GLint.
            Store<GLint>(image, element, static_cast<GLint>(std::floor(2147482500.0 * c)));
        } else if constexpr (Type == GL_UNSIGNED_INT) {
            Store<GLuint>(image, element, static_cast<GLuint>(4294965000.0 * c + 0.5));
        }
        // A bitmap element of a non-index format is not written.
    }
}

template <GLenum Type> void WriteIndex(GLubyte* image, GLuint element, const __GLPixelRecord* in) {
    if constexpr (Type == GL_BITMAP) {
        SetBit(image, element, in->index != 0);
    } else if constexpr (Type == GL_BYTE || Type == GL_UNSIGNED_BYTE) {
        // Keeps the low 8 bits, so index 300 is stored as 44 and -1 as 255. The signed and
        // unsigned types share the branch because the stored bits are the same.
        image[element] = static_cast<GLubyte>(in->index);
    } else if constexpr (Type == GL_SHORT || Type == GL_UNSIGNED_SHORT) {
        Store<GLushort>(image, element, static_cast<GLushort>(in->index));
    } else if constexpr (Type == GL_INT || Type == GL_UNSIGNED_INT) {
        Store<GLint>(image, element, in->index);
    } else {
        // The reverse of ReadIndex's split: index -2 with fraction 49152 becomes -2 + 0.75 =
        // -1.25. A float has 24 significant bits, so a large index loses its fraction.
        Store<GLfloat>(image, element,
                       static_cast<GLfloat>(in->index) +
                           static_cast<GLfloat>(in->indexFraction) / 65536.0f);
    }
}

// ---- the unpack and pack family
// ------------------------------------------------------------------
template <int F, int T>
void UnpackPixel(__GLPixelRecord* out, const GLubyte* image, GLuint element) {
    // Format and type are compile-time constants, so `if constexpr` leaves each instance with just
    // the conversion of its own pair and no tests at run time.
    constexpr FormatInfo format = kFormats[F];
    constexpr GLenum type = kTypes[T];
    if constexpr (format.pixelClass == PixelClass::Index) {
        // The record keeps which index format it came from, because the transfer picked by kind
        // treats stencil indices, colour indices and format 1 differently.
        out->kind = format.format;
        ReadIndex<type>(out, image, element);
    } else if constexpr (format.pixelClass == PixelClass::Depth) {
        out->kind = GL_DEPTH_COMPONENT;
        if constexpr (type != GL_BITMAP) {
            out->depth = ReadValue<type>(image, element);
        }
    } else {
        out->kind = GL_RGBA;
        // Components the format lacks keep these defaults: a GL_RED pixel becomes (r, 0, 0, 1) and
        // a GL_ALPHA pixel (0, 0, 0, a).
        GLfloat rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if constexpr (type != GL_BITMAP) {
            for (int c = 0; c < format.count; ++c) {
                const GLfloat value = ReadValue<type>(image, element + c);
                // L has to be handled before the array access: its value is 4, one past the end of
                // `rgba`.
                if (format.channel[c] == L) {
                    rgba[0] = rgba[1] = rgba[2] = value;
                } else {
                    rgba[format.channel[c]] = value;
                }
            }
        }
        out->red = rgba[0];
        out->green = rgba[1];
        out->blue = rgba[2];
        out->alpha = rgba[3];
    }
}

// The format alone decides which fields are read; the record's kind is not looked at. The transfer
// run before must therefore have left a record of the matching class, which
// __glPickTransferForRead arranges by turning indices into colours for a destination that is not
// an index format.
template <int F, int T> void PackPixel(const __GLPixelRecord* in, GLubyte* image, GLuint element) {
    constexpr FormatInfo format = kFormats[F];
    constexpr GLenum type = kTypes[T];
    if constexpr (format.pixelClass == PixelClass::Index) {
        WriteIndex<type>(image, element, in);
    } else if constexpr (format.pixelClass == PixelClass::Depth) {
        WriteValue<type>(image, element, in->depth);
    } else {
        const GLfloat rgba[4] = {in->red, in->green, in->blue, in->alpha};
        for (int c = 0; c < format.count; ++c) {
            // The sum is clamped here for every type, so a GL_FLOAT luminance stays in [0, 1]
            // although other float components are stored unclamped: 0.5 + 0.4 + 0.3 gives 1.
            const GLfloat value = format.channel[c] == L ? ClampUnit(in->red + in->green + in->blue)
                                                         : rgba[format.channel[c]];
            WriteValue<type>(image, element + c, value);
        }
    }
}

template <std::size_t... I> constexpr auto MakeUnpackTable(std::index_sequence<I...>) {
    return std::array<__GLUnpackPixelProc, sizeof...(I)>{
        &UnpackPixel<int(I) / kTypeCount, int(I) % kTypeCount>...};
}
template <std::size_t... I> constexpr auto MakePackTable(std::index_sequence<I...>) {
    return std::array<__GLPackPixelProc, sizeof...(I)>{
        &PackPixel<int(I) / kTypeCount, int(I) % kTypeCount>...};
}
// Built at compile time, so the table needs no initialisation at start-up and can be read from any
// thread.
constexpr auto kUnpackProcs =
    MakeUnpackTable(std::make_index_sequence<kFormatCount * kTypeCount>());
constexpr auto kPackProcs = MakePackTable(std::make_index_sequence<kFormatCount * kTypeCount>());

// ---- transfer
// ------------------------------------------------------------------------------------
enum MapSlot : int {
    // Positions in the context's pixelMaps, in the order of the GL_PIXEL_MAP_* values. The four
    // I_TO_* colour maps occupy 2 to 5 and the four component maps 6 to 9, so the transfers reach
    // green, blue and alpha by adding 1, 2 and 3.
    kMapItoI = 0,
    kMapStoS = 1,
    kMapItoR = 2,
    kMapRtoR = 6,
    // A template argument meaning that no lookup is done; it is never used as an index.
    kNoMap = -1,
};

inline GLfloat ClampColor(GLfloat c) {
    // Negative values give 0; -0.0 stays as it is, and so does NaN.
    if (c < 0.0f) {
        return 0.0f;
    }
    return c > 1.0f ? 1.0f : c;
}

// index.fraction as one 16.16 fixed-point value, shifted by indexShift (right, arithmetic, when
// negative), then indexOffset added to the integer part; everything wraps in 32 bits.
void ShiftAndOffsetIndex(const __GLPixelTransferState& t, __GLPixelRecord* pixel) {
    // 64 bits hold any 32-bit index times 65536. The fraction is masked to 16 bits so that it
    // cannot carry into the integer part.
    std::int64_t value = static_cast<std::int64_t>(pixel->index) * 65536 +
                         static_cast<std::int64_t>(pixel->indexFraction & 0xFFFF);
    const GLint shift = t.indexShift;
    // Index 5 with fraction 0x8000 (5.5) shifted by 1 becomes 11 with fraction 0; an offset of 3
    // then gives 14.
    if (shift > 0) {
        // Shifting by 64 or more is undefined in C++, so it gives 0 explicitly. The shift is done
        // unsigned so that bits pushed out at the top are simply dropped.
        value =
            shift >= 64 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << shift);
    } else if (shift < 0) {
        // Testing against -63 first keeps the shift count in range and also avoids negating the
        // smallest GLint. Index -3 shifted by -1 becomes -1.5, held as index -2 with fraction
        // 0x8000.
        value = shift <= -63 ? (value < 0 ? -1 : 0) : value >> -shift;
    }
    pixel->indexFraction = static_cast<GLuint>(value & 0xFFFF);
    const GLuint integer = static_cast<GLuint>(static_cast<std::uint64_t>(value >> 16));
    // The addition is unsigned because a signed sum that overflows would be undefined.
    pixel->index = static_cast<GLint>(integer + static_cast<GLuint>(t.indexOffset));
}

template <bool MapColor> void TransferColor(const __GLContext* gc, __GLPixelRecord* pixel) {
    const __GLPixelTransferState& t = gc->pixel.transfer;
    GLfloat r = pixel->red * t.redScale + t.redBias;
    GLfloat g = pixel->green * t.greenScale + t.greenBias;
    GLfloat b = pixel->blue * t.blueScale + t.blueBias;
    GLfloat a = pixel->alpha * t.alphaScale + t.alphaBias;
    if constexpr (MapColor) {
        const __GLPixelMap* maps = gc->pixel.pixelMaps;
        r = __glLookupColorMap(&maps[kMapRtoR], r);
        g = __glLookupColorMap(&maps[kMapRtoR + 1], g);
        b = __glLookupColorMap(&maps[kMapRtoR + 2], b);
        a = __glLookupColorMap(&maps[kMapRtoR + 3], a);
    }
    pixel->kind = GL_RGBA;
    // The clamp comes last because the lookup limits just the slot, not the value stored in the
    // table.
    pixel->red = ClampColor(r);
    pixel->green = ClampColor(g);
    pixel->blue = ClampColor(b);
    pixel->alpha = ClampColor(a);
}

void TransferDepth(const __GLContext* gc, __GLPixelRecord* pixel) {
    const __GLPixelTransferState& t = gc->pixel.transfer;
    GLfloat d = pixel->depth * t.depthScale + t.depthBias;
    // Written so that NaN gives 0. Drawing multiplies the result by the depth buffer's maximum, so
    // it must lie in [0, 1].
    pixel->depth = d > 0.0f ? (d < 1.0f ? d : 1.0f) : 0.0f;
}

// An index becomes a colour through the four I_TO_* maps.
void TransferIndexToColor(const __GLContext* gc, __GLPixelRecord* pixel) {
    // Shift and offset apply to the index before the lookup. The colour scales and biases play no
    // part on this path.
    ShiftAndOffsetIndex(gc->pixel.transfer, pixel);
    const __GLPixelMap* maps = gc->pixel.pixelMaps;
    const GLint index = pixel->index;
    const GLuint fraction = pixel->indexFraction;
    // From here on the record is a colour. Running a transfer picked by its kind a second time
    // would apply the colour scale and bias.
    pixel->kind = GL_RGBA;
    pixel->red = ClampColor(__glLookupIndexToColorMap(&maps[kMapItoR], index, fraction));
    pixel->green = ClampColor(__glLookupIndexToColorMap(&maps[kMapItoR + 1], index, fraction));
    pixel->blue = ClampColor(__glLookupIndexToColorMap(&maps[kMapItoR + 2], index, fraction));
    pixel->alpha = ClampColor(__glLookupIndexToColorMap(&maps[kMapItoR + 3], index, fraction));
}

// An index stays an index, looked up in I_TO_I or S_TO_S when the map is in use.
template <int Map> void TransferIndex(const __GLContext* gc, __GLPixelRecord* pixel) {
    // The kind is left alone, so the record is still stored or packed as an index.
    ShiftAndOffsetIndex(gc->pixel.transfer, pixel);
    if constexpr (Map != kNoMap) {
        pixel->index =
            __glLookupIndexMap(&gc->pixel.pixelMaps[Map], pixel->index, pixel->indexFraction);
        // The lookup has used up the fraction by rounding with it. Without a map the fraction
        // stays, and packing to GL_FLOAT writes it.
        pixel->indexFraction = 0;
    }
}

PixelClass ClassOf(GLenum format) {
    const int f = FormatIndex(format);
    // An unknown format counts as a colour, so __glPickTransfer returns a procedure for any
    // format. The converter pickers are the ones that report an unknown format, with NULL.
    return f >= 0 ? kFormats[f].pixelClass : PixelClass::Color;
}

} // namespace

// ---- the small rules
// -------------------------------------------------------------------------------
GLint __glComponentCount(GLenum format) {
    switch (format) {
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_RGBA:
    case GL_BGRA_EXT:
        return 4;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

GLint __glElementSize(GLenum type) {
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    default:
        return 1;
    }
}

bool __glIsIndexFormat(GLenum format) {
    return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX || format == 1;
}

bool __glIsPixelFormat(GLenum format) {
    return FormatIndex(format) >= 0;
}

bool __glIsPixelType(GLenum type) {
    return TypeIndex(type) >= 0;
}

GLuint __glPackedRowElements(GLsizei width, GLenum format, GLenum type) {
    const GLuint elements = static_cast<GLuint>(__glComponentCount(format)) *
                            static_cast<GLuint>(width > 0 ? width : 0);
    // A bitmap row is rounded up to whole bytes: 10 one-component pixels take (10 + 7) / 8 * 8 =
    // 16 elements, so the second row starts at bit 16. A negative width counts as 0.
    return type == GL_BITMAP ? (elements + 7) / 8 * 8 : elements;
}

GLuint __glPackedElementIndex(GLint i, GLint j, GLsizei width, GLenum format, GLenum type) {
    // Pixel (2, 1) of a GL_RGB byte image 5 wide starts at element 2 x 3 + 1 x 15 = 21.
    return static_cast<GLuint>(i) * static_cast<GLuint>(__glComponentCount(format)) +
           static_cast<GLuint>(j) * __glPackedRowElements(width, format, type);
}

// ---- the per-pixel path ------------------------------------------------------------------------
__GLUnpackPixelProc __glPickUnpackPixel(GLenum format, GLenum type) {
    const int f = FormatIndex(format);
    const int t = TypeIndex(type);
    // The index must follow the order in which MakeUnpackTable fills the table: formats as rows,
    // types as columns.
    return f >= 0 && t >= 0 ? kUnpackProcs[f * kTypeCount + t] : nullptr;
}

__GLPackPixelProc __glPickPackPixel(GLenum format, GLenum type) {
    const int f = FormatIndex(format);
    const int t = TypeIndex(type);
    return f >= 0 && t >= 0 ? kPackProcs[f * kTypeCount + t] : nullptr;
}

// The choice holds for the RGBA mode and the map switches at the time of the call, so it must be
// made again after they change. Scales, biases, shifts and the maps' contents are read from the
// context for every pixel.
__GLTransferProc __glPickTransfer(const __GLContext* gc, GLenum format) {
    const __GLPixelTransferState& t = gc->pixel.transfer;
    switch (ClassOf(format)) {
    case PixelClass::Depth:
        return TransferDepth;
    case PixelClass::Color:
        return t.mapColor ? TransferColor<true> : TransferColor<false>;
    case PixelClass::Index:
        break;
    }
    // Stencil values are picked out before the colour-index test, so they stay indices in an RGBA
    // context too, and they follow mapStencil rather than mapColor.
    if (format == GL_STENCIL_INDEX) {
        return t.mapStencil ? TransferIndex<kMapStoS> : TransferIndex<kNoMap>;
    }
    // An RGBA context has no use for a colour index, so it goes through the I_TO_* maps whether
    // mapColor is on or not.
    if (format == GL_COLOR_INDEX && gc->formatInfo.rgbaMode) {
        return TransferIndexToColor;
    }
    // Reached by colour indices outside RGBA mode and by format 1 in either mode; both remain
    // indices.
    return t.mapColor ? TransferIndex<kMapItoI> : TransferIndex<kNoMap>;
}

__GLTransferProc __glPickTransferForRead(const __GLContext* gc, GLenum kind,
                                         GLenum destinationFormat) {
    if (ClassOf(kind) != PixelClass::Index) {
        return __glPickTransfer(gc, kind); // colours and depths transfer alike both ways
    }
    const __GLPixelTransferState& t = gc->pixel.transfer;
    // The packer of a colour or depth format does not read the index field, so the record has to
    // become a colour first.
    if (!__glIsIndexFormat(destinationFormat)) {
        return TransferIndexToColor;
    }
    if (kind == GL_STENCIL_INDEX) {
        return t.mapStencil ? TransferIndex<kMapStoS> : TransferIndex<kNoMap>;
    }
    // Just colour indices use I_TO_I here. A record of kind 1 gets shift and offset alone, whereas
    // __glPickTransfer maps it too when mapColor is on.
    return kind == GL_COLOR_INDEX && t.mapColor ? TransferIndex<kMapItoI> : TransferIndex<kNoMap>;
}

void __glUnpackPixel(__GLContext*, __GLPixelRecord* out, GLint i, GLint j, GLenum type,
                     GLenum format, GLsizei width, GLsizei, const GLvoid* image) {
    // The converter is searched for again at each call, so a loop over an image should use
    // __glPickUnpackPixel once. This function takes the type before the format, the reverse of the
    // pickers; both are GLenum, so swapped arguments still compile.
    if (const __GLUnpackPixelProc unpack = __glPickUnpackPixel(format, type)) {
        unpack(out, static_cast<const GLubyte*>(image),
               __glPackedElementIndex(i, j, width, format, type));
    }
}

void __glPackPixel(__GLContext*, const __GLPixelRecord* in, GLint i, GLint j, GLenum type,
                   GLenum format, GLsizei width, GLsizei, GLvoid* image) {
    // An unknown pair leaves the image unchanged.
    if (const __GLPackPixelProc pack = __glPickPackPixel(format, type)) {
        pack(in, static_cast<GLubyte*>(image), __glPackedElementIndex(i, j, width, format, type));
    }
}

void __glTransferPixel(__GLContext* gc, __GLPixelRecord* pixel) {
    // The kind must be set beforehand, as __glUnpackPixel and __glFetchPixel do, because it
    // selects the transfer.
    __glPickTransfer(gc, pixel->kind)(gc, pixel);
}

void __glTransferPixelForRead(__GLContext* gc, __GLPixelRecord* pixel, GLenum destinationFormat) {
    __glPickTransferForRead(gc, pixel->kind, destinationFormat)(gc, pixel);
}

// ---- map lookups
// -----------------------------------------------------------------------------------
namespace {

// The index rounded away from zero by one when the fraction is at least one half, wrapped by the
// map's size.
inline GLuint MapSlotOf(const __GLPixelMap* map, GLint index, GLuint fraction) {
    GLuint i = static_cast<GLuint>(index);
    // Bit 15 is one half of a 16-bit fraction. Adding ~0u is subtracting 1 in unsigned arithmetic:
    // index 5 becomes 6 and index -2 becomes -3.
    if (fraction & 0x8000) {
        i += index >= 0 ? 1u : ~0u;
    }
    // The mask equals a modulo just because the size is a power of two; in a 16-entry map -3
    // selects entry 13. A size of 0 would make a mask of all ones, which is why the callers test
    // the size first.
    return i & static_cast<GLuint>(map->size - 1);
}

} // namespace

GLint __glLookupIndexMap(const __GLPixelMap* map, GLint index, GLuint fraction) {
    if (map->size <= 0 || map->entries == nullptr) {
        return 0;
    }
    // Index maps hold GLint entries and the colour maps GLfloat, behind the same untyped pointer,
    // so the lookup used has to match the map.
    return static_cast<const GLint*>(map->entries)[MapSlotOf(map, index, fraction)];
}

GLfloat __glLookupIndexToColorMap(const __GLPixelMap* map, GLint index, GLuint fraction) {
    if (map->size <= 0 || map->entries == nullptr) {
        return 0.0f;
    }
    return static_cast<const GLfloat*>(map->entries)[MapSlotOf(map, index, fraction)];
}

GLfloat __glLookupColorMap(const __GLPixelMap* map, GLfloat value) {
    if (map->size <= 0 || map->entries == nullptr) {
        return 0.0f;
    }
    const GLint last = map->size - 1;
    // The added half makes the truncation below round to the nearest entry: with 4 entries, 0.5
    // gives 3 x 0.5 + 0.5 = 2.
    const GLfloat position = static_cast<GLfloat>(last) * value + 0.5f;
    GLint slot = 0;
    // The range is tested in float before the cast, so huge and infinite values never reach the
    // integer conversion. NaN fails both tests and reads entry 0.
    if (position >= static_cast<GLfloat>(last)) {
        slot = last;
    } else if (position > 0.0f) {
        slot = static_cast<GLint>(position);
    }
    return static_cast<const GLfloat*>(map->entries)[slot];
}

// ---- the frame buffer ---------------------------------------------------------------------------
namespace {

// Whether (x, y) addresses an element of the record's memory: a pixel outside the buffer reads
// as the pixel value 0, whatever rectangle a program asks for.
inline bool InsideBuffer(const __GLSwBuffer& b, GLint x, GLint y) {
    return x >= 0 && x < b.width && y >= 0 && y < b.height;
}

} // namespace

void __glFetchPixel(__GLContext* gc, __GLPixelRecord* out, GLint x, GLint y, GLenum kind) {
    // Turns window coordinates into buffer coordinates, which InsideBuffer and the fetch
    // procedures work with.
    x += gc->windowOriginX;
    y += gc->windowOriginY;
    // ShiftAndOffsetIndex reads the fraction, and a caller may pass a record that was never
    // initialised.
    out->indexFraction = 0;
    switch (kind) {
    case GL_DEPTH: {
        __GLSwDepthBuffer& depth = gc->depthBuffer;
        out->kind = GL_DEPTH_COMPONENT;
        out->depth = 0.0f;
        // The tests come before the fetch and the division: a missing buffer, a maximum of 0 or a
        // pixel outside keeps the depth 0 set above.
        if (gc->formatInfo.hasDepth && depth.depthMax != 0 && InsideBuffer(depth.buffer, x, y)) {
            // Divided in double because a float cannot hold every 32-bit depth value; just the
            // quotient is rounded to float.
            out->depth = static_cast<GLfloat>(static_cast<double>(depth.fetch(&depth, x, y)) /
                                              static_cast<double>(depth.depthMax));
        }
        break;
    }
    case GL_STENCIL: {
        __GLSwStencilBuffer& stencil = gc->stencilBuffer;
        out->kind = GL_STENCIL_INDEX;
        out->index = gc->formatInfo.hasStencil && InsideBuffer(stencil.buffer, x, y)
                         ? stencil.fetch(&stencil, x, y)
                         : 0;
        break;
    }
    default: {
        // Outside the buffer the pixel value is 0: black, and full alpha without alpha bits.
        GLfloat color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // May be NULL, in which case all four components stay 0.
        __GLSwColorBuffer* buffer = gc->readBufferRecord;
        if (buffer != nullptr && InsideBuffer(buffer->buffer, x, y)) {
            buffer->fetch(buffer, x, y, color);
        } else if (buffer != nullptr && gc->formatInfo.alphaBits == 0) {
            // Given in the buffer's internal units, like a fetched colour, because the scaling
            // below applies to it as well.
            color[3] = buffer->activeScale->alphaMax;
        }
        if (gc->formatInfo.colorIndexMode) {
            out->kind = GL_COLOR_INDEX;
            // In colour-index mode the index travels in the red component, as it does in the
            // fragments that pixel drawing makes.
            out->index = static_cast<GLint>(color[0]);
        } else {
            out->kind = GL_RGBA;
            const __GLColorScale* s = gc->colorScale;
            // The reciprocals bring internal units back to [0, 1], the counterpart of the
            // multiplication by the maxima when a colour record is drawn.
            out->red = color[0] * s->redRecip;
            out->green = color[1] * s->greenRecip;
            out->blue = color[2] * s->blueRecip;
            out->alpha = color[3] * s->alphaRecip;
        }
        break;
    }
    }
}

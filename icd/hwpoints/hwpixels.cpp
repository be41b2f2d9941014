// The hardware path's pixel and bitmap device procedures and the hardware template's
// copy-texture entries.
//
// The processor works on the window's 5-6-5 buffers once the chip has run everything queued
// (__glHwSyncForSoftware); a failed synchronisation leaves the buffers and the client's memory
// alone. Two coordinate systems meet here: the buffers hold rows top-down (GL row y is buffer row
// height - 1 - y, as every software record addresses them), and on the hardware path the raster
// position's window y counts rows down from the top of the window, so GL's y is H - y.
//
// Fast paths, taken when nothing per fragment changes what a write stores, copy the rectangle into
// system memory, work there and copy it back. Every other case runs the generic procedure on the
// software records in the software path's units (the span path): raster y turned to GL's rows,
// depth in the software depth buffer's units, colours in the software colour scale.
#include "hwpoints/hwpixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "glstate/glstate.h"
#include "hwpoints/hwpoints.h"
#include "spine/convert.h"
#include "spine/drawable.h"
#include "spine/hw/hwcontext.h"
#include "spine/immediate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

namespace {

// Everything queued for the chip has run, and the software records address the window's buffers;
// false when the chip could not be confirmed idle (nothing is then read or drawn).
bool WaitForChip(__GLContext* gc) {
    if (!__glHwSyncForSoftware(gc)) {
        return false;
    }
    __glHwRebindBuffers(gc);
    return true;
}

GLfloat WindowHeight(const __GLContext* gc) {
    return gc->drawable != nullptr ? GLfloat(gc->drawable->height) : GLfloat(gc->windowHeight);
}

// The generic procedures' units around one call: see the file's comment. The raster position is
// turned back afterwards, moved by whatever the generic procedure moved it.
class SoftwareUnits {
public:
    explicit SoftwareUnits(__GLContext* gc) : gc_(gc) {
        GLfloat* window = gc->rasterPos.window;
        __GLSwDepthBuffer& depth = gc->depthBuffer;
        height_ = WindowHeight(gc);
        depthScale_ =
            GLfloat(depth.depthMax) / GLfloat(depth.hwDepthMax != 0 ? depth.hwDepthMax : 1);
        window[1] = height_ - window[1];
        window[2] *= depthScale_;
        __glUseSoftwareColorScale(gc);
        depth.activeDepthMax = depth.depthMax;
    }
    ~SoftwareUnits() {
        GLfloat* window = gc_->rasterPos.window;
        __glUseHardwareColorScale(gc_);
        gc_->depthBuffer.activeDepthMax = gc_->depthBuffer.hwDepthMax;
        window[1] = height_ - window[1];
        window[2] /= depthScale_;
    }
    SoftwareUnits(const SoftwareUnits&) = delete;
    SoftwareUnits& operator=(const SoftwareUnits&) = delete;

private:
    __GLContext* gc_;
    GLfloat height_;
    GLfloat depthScale_;
};

// The colour record the draw buffer names when it names one colour buffer; nullptr for
// GL_FRONT_AND_BACK, GL_NONE and the rest, which the fragment stores serve.
__GLSwColorBuffer* DrawRecord(const __GLContext* gc) {
    switch (gc->colorBuffer.drawBuffer) {
    case GL_FRONT:
    case GL_FRONT_LEFT:
        return gc->frontBuffer;
    case GL_BACK:
    case GL_BACK_LEFT:
        return gc->backBuffer;
    default:
        return nullptr;
    }
}

// The colour record a read buffer names: the back record for the back buffer of a
// double-buffered window, the front record otherwise.

__GLSwColorBuffer* ReadRecord(const __GLContext* gc) {
    const GLenum buffer = gc->pixel.readBuffer;
    const bool back = buffer == GL_BACK_LEFT || buffer == GL_BACK;
    return back && gc->backBuffer != nullptr ? gc->backBuffer : gc->frontBuffer;
}

// A rectangle of GL window coordinates, ends exclusive, in 64 bits so that no sum overflows.
struct Span64 {
    std::int64_t begin, end;
};

// The part of [start, start + count) inside [0, limit).
Span64 ClipTo(std::int64_t start, std::int64_t count, std::int64_t limit) {
    return Span64{std::max<std::int64_t>(start, 0), std::min<std::int64_t>(start + count, limit)};
}

// The window a pixel procedure may touch: the drawable's size, and never beyond the record.
GLint ClipWidth(const __GLContext* gc, const __GLSwColorBuffer* record) {
    const GLint w = gc->drawable != nullptr ? gc->drawable->width : gc->windowWidth;
    return std::min(w, record->buffer.width);
}

GLint ClipHeight(const __GLContext* gc, const __GLSwColorBuffer* record) {
    const GLint h = gc->drawable != nullptr ? gc->drawable->height : gc->windowHeight;
    return std::min(h, record->buffer.height);
}

GLushort* Pixels(const __GLSwColorBuffer* record) {
    return reinterpret_cast<GLushort*>(record->buffer.base);
}

// The buffer row of GL row y.
GLint BufferRow(const __GLSwColorBuffer* record, std::int64_t y) {
    return GLint(record->buffer.height - 1 - y);
}

// A block of 16-bit pixels: on the stack when small (a glyph, a short row), else from the
// allocator. Sizes are computed in 64 bits; one the allocator cannot be asked for fails.
class PixelBlock {
public:
    PixelBlock() = default;
    ~PixelBlock() {
        if (heap_ != nullptr) {
            __glFree(heap_);
        }
    }
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    // count pixels of 0; nullptr when they cannot be had.
    GLushort* Get(std::uint64_t count) {
        if (count <= kLocal) {
            std::memset(local_, 0, size_t(count) * sizeof(GLushort));
            return local_;
        }
        const std::uint64_t bytes = count * sizeof(GLushort);
        if (bytes > std::uint64_t(INT32_MAX)) {
            return nullptr;
        }
        heap_ = static_cast<GLushort*>(__glAlloc(SIZE_T(bytes))); // zero-filled
        return heap_;
    }

private:
    static constexpr std::uint64_t kLocal = 1024;
    GLushort local_[kLocal];
    GLushort* heap_ = nullptr;
};

} // namespace

void __glHwCopyFramebufferRows(const GLushort* source, GLint sourceStride, GLint sourceX,
                               GLint sourceY, GLushort* dest, GLint destStride, GLint destX,
                               GLint destY, GLint columns, GLint rows) {
    const GLushort* from = source + SIZE_T(sourceY) * SIZE_T(sourceStride) + SIZE_T(sourceX);
    GLushort* to = dest + SIZE_T(destY) * SIZE_T(destStride) + SIZE_T(destX);
    const SIZE_T bytes = SIZE_T(columns) * sizeof(GLushort);
    for (GLint r = 0; r < rows; ++r) {
        std::memcpy(to, from, bytes);
        from += sourceStride;
        to += destStride;
    }
}

bool __glHwIsPixelStateTrivial(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    if (e.scissorTest) {
        const GLint* box = gc->scissorBox;
        if (box[0] > 0 || box[1] > 0 || GLfloat(box[2]) < gc->viewport->width ||
            GLfloat(box[3]) < gc->viewport->height) {
            return false;
        }
    }
    if (e.stencilTest &&
        (gc->stencil.stencilFunc != GL_ALWAYS || gc->stencil.stencilDepthFail != GL_KEEP ||
         gc->stencil.stencilDepthPass != GL_KEEP)) {
        return false;
    }
    if (e.colorLogicOp && gc->colorBuffer.logicOp != GL_COPY) {
        return false;
    }
    if ((e.alphaTest && gc->colorBuffer.alphaFunc != GL_ALWAYS) ||
        (e.depthTest && gc->depth.depthFunc != GL_ALWAYS) || e.blend) {
        return false;
    }
    // A channel the colour mask protects is kept by the fragment path; the fast paths write
    // whole pixels.
    const GLboolean* mask = gc->colorBuffer.colorWriteMask;
    if (!mask[0] || !mask[1] || !mask[2]) {
        return false;
    }
    const __GLPixelStoreMode& unpack = gc->pixel.unpackModes;
    return !unpack.swapBytes && !unpack.lsbFirst && unpack.rowLength == 0 && unpack.skipRows == 0 &&
           unpack.skipPixels == 0 && unpack.alignment == 1;
}

// ---- glBitmap ---------------------------------------------------------------------------------
namespace {

// A raster position whose window coordinates were never computed (a fresh context's) stands at
// window y H in the hardware's downward rows: GL's row 0, where the software path draws it.
void SettleRasterPosition(__GLContext* gc) {
    __GLGenericVertex& rp = gc->rasterPos;
    if ((rp.completed & __GL_NEED_WINDOW) == 0) {
        rp.completed |= __GL_NEED_WINDOW;
        rp.window[1] = WindowHeight(gc);
    }
}

void MoveRasterPosition(__GLContext* gc, const __GLBitmap* bitmap) {
    gc->rasterPos.window[0] += bitmap->xmove;
    gc->rasterPos.window[1] -= bitmap->ymove; // the window y counts rows downward
}

// One colour of the hardware scale packed into a 5-6-5 pixel of the record: each field truncated
// to the software maximum.
GLushort PackColor(const __GLContext* gc, const __GLSwColorBuffer* record, const GLfloat* color) {
    const __GLColorScale& from = *record->activeScale;
    const __GLColorScale& to = record->softwareScale;
    auto field = [](GLfloat c, GLfloat recip, GLfloat max, GLint maxInt, GLuint shift) {
        const GLint v = std::clamp(__glTruncToInt(c * recip * max), 0, maxInt);
        return GLuint(v & 0xFF) << shift;
    };
    return GLushort(field(color[0], from.redRecip, to.redMax, to.redMaxInt, gc->redShift) |
                    field(color[1], from.greenRecip, to.greenMax, to.greenMaxInt, gc->greenShift) |
                    field(color[2], from.blueRecip, to.blueMax, to.blueMaxInt, gc->blueShift));
}

// The fast bitmap: the clipped rectangle of each record is copied into a block, the set bits
// write one packed value there, and the block goes back. False when a block could not be had
// (nothing written).
bool FastBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits,
                __GLSwColorBuffer* const* records, int recordCount) {
    const GLfloat* window = gc->rasterPos.window;
    // Bitmap row j lies on GL row y0 + j, as on the fragment path.
    const GLint x0 = __glTruncToInt(window[0] - bitmap->xorig);
    const GLint y0 = __glTruncToInt((WindowHeight(gc) - window[1]) - bitmap->yorig);
    GLint width = INT32_MAX, height = INT32_MAX;
    for (int k = 0; k < recordCount; ++k) {
        width = std::min(width, ClipWidth(gc, records[k]));
        height = std::min(height, ClipHeight(gc, records[k]));
    }
    const Span64 cols = ClipTo(x0, bitmap->width, width);
    const Span64 rows = ClipTo(y0, bitmap->height, height);
    if (cols.begin >= cols.end || rows.begin >= rows.end) {
        return true; // nothing of it shows
    }
    const GLint columns = GLint(cols.end - cols.begin);
    const GLint rowCount = GLint(rows.end - rows.begin);
    const std::uint64_t count = std::uint64_t(columns) * std::uint64_t(rowCount);
    PixelBlock blocks[2];
    GLushort* block[2] = {nullptr, nullptr};
    for (int k = 0; k < recordCount; ++k) {
        block[k] = blocks[k].Get(count);
        if (block[k] == nullptr) {
            return false;
        }
    }
    // The block's row 0 is the clipped rectangle's top row (GL row rows.end - 1).
    const GLint left = GLint(cols.begin);
    for (int k = 0; k < recordCount; ++k) {
        const __GLSwColorBuffer* r = records[k];
        __glHwCopyFramebufferRows(Pixels(r), r->buffer.stride, left, BufferRow(r, rows.end - 1),
                                  block[k], columns, 0, 0, columns, rowCount);
    }
    const GLushort value = PackColor(gc, records[0], gc->rasterPos.frontColor);
    const GLint rowBytes = (bitmap->width + 7) / 8;
    for (std::int64_t y = rows.begin; y < rows.end; ++y) {
        const GLubyte* row = bits + SIZE_T(y - y0) * SIZE_T(rowBytes);
        const SIZE_T out = SIZE_T(rows.end - 1 - y) * SIZE_T(columns);
        for (std::int64_t x = cols.begin; x < cols.end; ++x) {
            const GLint i = GLint(x - x0);
            if ((row[i >> 3] & (0x80u >> (i & 7))) != 0) {
                const SIZE_T at = out + SIZE_T(x - cols.begin);
                block[0][at] = value;
                if (recordCount == 2) {
                    block[1][at] = value;
                }
            }
        }
    }
    for (int k = 0; k < recordCount; ++k) {
        __GLSwColorBuffer* r = records[k];
        __glHwCopyFramebufferRows(block[k], columns, 0, 0, Pixels(r), r->buffer.stride, left,
                                  BufferRow(r, rows.end - 1), columns, rowCount);
    }
    return true;
}

void DrawBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits, bool frontAndBack) {
    if (!gc->rasterPosValid) {
        return; // not even the move
    }
    SettleRasterPosition(gc);
    if (gc->renderMode != GL_RENDER) {
        SoftwareUnits units(gc); // feedback and selection: the generic procedure reports it
        gc->genericDeviceProcs.Bitmap(gc, bitmap, bits);
        return;
    }
    if (bitmap->width == 0 || bitmap->height == 0 || bits == nullptr) {
        MoveRasterPosition(gc, bitmap);
        return;
    }
    __glRunHookQueue(gc);
    if (!WaitForChip(gc)) {
        MoveRasterPosition(gc, bitmap);
        return;
    }
    // The fast path writes the raster colour as it stands: texturing and fog change it per
    // bitmap, which the fragment path does.
    __GLSwColorBuffer* records[2] = {DrawRecord(gc), nullptr};
    int recordCount = 1;
    if (frontAndBack && gc->backBuffer != nullptr) {
        records[0] = gc->frontBuffer;
        records[1] = gc->backBuffer;
        recordCount = 2;
    }
    if (records[0] != nullptr && __glHwIsPixelStateTrivial(gc) && !gc->texturingActive &&
        !gc->enables.fog) {
        FastBitmap(gc, bitmap, bits, records, recordCount);
        MoveRasterPosition(gc, bitmap);
    } else {
        SoftwareUnits units(gc); // the generic procedure moves the raster position
        gc->genericDeviceProcs.Bitmap(gc, bitmap, bits);
    }
    gc->fallback.syncPending = 1;
}

} // namespace

void __glHwBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits) {
    DrawBitmap(gc, bitmap, bits, false);
}

void __glHwBitmapFrontAndBack(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits) {
    DrawBitmap(gc, bitmap, bits, true);
}

// ---- glReadPixels -----------------------------------------------------------------------------
namespace {

// Reading the front buffer of a double-buffered window needs the private front buffer; the
// context keeps it from then on (two entries).
void EnterFrontBufferModeToRead(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    const GLenum readBuffer = gc->pixel.readBuffer;
    if (hw == nullptr || !gc->formatInfo.doubleBuffered ||
        (readBuffer != GL_FRONT_LEFT && readBuffer != GL_FRONT) || hw->frontBufferMode) {
        return;
    }
    hw->frontBufferWanted = 1;
    if (!hw->systemFront) {
        __glHwFlush(gc);
    }
    __glHwEnterFrontBufferMode(gc);
    hw->frontBufferMode = 1;
    hw->frontBufferEntries = 2;
}

enum ReadType : GLuint { kUByte, kByte, kUShort, kShort, kUInt, kInt, kFloat };

template <GLuint T> constexpr GLint kComponentBytes = T <= kByte ? 1 : T <= kShort ? 2 : 4;

// f is the field times its float reciprocal, a float product as the core's pack forms it (so a
// full field gives exactly 1 and both paths return the same values); the scaling is in double.
template <GLuint T> inline void PutComponent(GLubyte* out, GLfloat f) {
    const GLdouble d = f;
    if constexpr (T == kUByte) {
        *out = GLubyte(std::trunc(d * 255.0 + 0.5));
    } else if constexpr (T == kByte) {
        *out = GLubyte(GLbyte(std::floor(d * 127.5)));
    } else if constexpr (T == kUShort) {
        const GLushort v = GLushort(std::trunc(d * 65535.0 + 0.5));
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (T == kShort) {
        const GLshort v = GLshort(std::floor(d * 32767.5));
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (T == kUInt) {
        const GLuint v = GLuint(std::trunc(d * 4294965000.0 + 0.5));
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (T == kInt) {
        const GLint v = GLint(std::floor(d * 2147482500.0));
        std::memcpy(out, &v, sizeof v);
    } else {
        std::memcpy(out, &f, sizeof f);
    }
}

template <GLuint T> inline void PutFullAlpha(GLubyte* out) {
    if constexpr (T == kUByte) {
        *out = 0xFF;
    } else if constexpr (T == kByte) {
        *out = 0x7F;
    } else if constexpr (T == kUShort || T == kShort) {
        const GLushort v = T == kUShort ? 0xFFFF : 0x7FFF;
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (T == kUInt || T == kInt) {
        const GLuint v = T == kUInt ? 0xFFFFFFFFu : 0x7FFFFFFFu;
        std::memcpy(out, &v, sizeof v);
    } else {
        const GLfloat v = 1.0f;
        std::memcpy(out, &v, sizeof v);
    }
}

// Variant V: format V / 7 (RGB, RGBA, RED, GREEN, BLUE), type V % 7 (ReadType).
template <GLuint V>
void ReadPixelConvert(const __GLHwPixelFields* fields, GLubyte* out, const GLushort* pixels,
                      GLint count) {
    constexpr GLuint format = V / 7;
    constexpr GLuint type = V % 7;
    constexpr int first = format < 2 ? 0 : int(format) - 2;
    constexpr int components = format < 2 ? 3 : 1;
    constexpr GLint size = kComponentBytes<type>;
    for (GLint i = 0; i < count; ++i) {
        const GLuint p = pixels[i];
        for (int k = first; k < first + components; ++k) {
            const GLuint c = (p >> fields->shift[k]) & fields->mask[k];
            PutComponent<type>(out, GLfloat(c) * fields->recip[k]);
            out += size;
        }
        if constexpr (format == 1) {
            PutFullAlpha<type>(out);
            out += size;
        }
    }
}

bool IsZero(GLfloat v) {
    return v == 0.0f; // +0.0 and -0.0
}

} // namespace

const __GLFamilyTable<__GLHwReadConverter, 35> __glHwReadPixelProcs =
    __glMakeFamily<__GLHwReadConverter>(__glHwReadPixelNames,
                                        []<GLuint V>() { return &ReadPixelConvert<V>; });
KVX_GL_REGISTER_FAMILY(__glHwReadPixelProcs, "__glHwReadPixel");

bool __glHwPickReadPixelsConverter(const __GLContext* gc, GLenum format, GLenum type,
                                   __GLHwReadDescriptor* descriptor) {
    const __GLPixelStoreMode& pack = gc->pixel.packModes;
    const __GLPixelTransferState& t = gc->pixel.transfer;
    if (pack.swapBytes || pack.lsbFirst || pack.rowLength != 0 || pack.skipRows != 0 ||
        pack.skipPixels != 0 || t.mapColor || t.redScale != 1.0f || t.greenScale != 1.0f ||
        t.blueScale != 1.0f || !IsZero(t.redBias) || !IsZero(t.greenBias) || !IsZero(t.blueBias)) {
        return false;
    }
    const GLint index = __glHwReadPixelIndex(format, type);
    if (index < 0) {
        return false;
    }
    const GLint components = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
    const GLint size = type == GL_UNSIGNED_BYTE || type == GL_BYTE     ? 1
                       : type == GL_UNSIGNED_SHORT || type == GL_SHORT ? 2
                                                                       : 4;
    const __GLColorScale& scale = ReadRecord(gc)->softwareScale;
    descriptor->convert = __glHwReadPixelProcs[size_t(index)].proc;
    descriptor->bytesPerPixel = components * size;
    descriptor->fields =
        __GLHwPixelFields{{gc->redShift & 0xFF, gc->greenShift & 0xFF, gc->blueShift & 0xFF},
                          {GLuint(scale.redMaxInt) & 0xFF, GLuint(scale.greenMaxInt) & 0xFF,
                           GLuint(scale.blueMaxInt) & 0xFF},
                          {scale.redRecip, scale.greenRecip, scale.blueRecip}};
    return true;
}

namespace {

// The fast read: each image row is gathered into a row of pixels (0 outside the window) and
// converted into the client's memory.
void FastRead(__GLContext* gc, const __GLHwReadDescriptor& d, GLint x, GLint y, GLsizei width,
              GLsizei height, GLvoid* pixels) {
    PixelBlock block;
    GLushort* row = block.Get(std::uint64_t(width));
    if (row == nullptr) {
        return; // the client's memory stays as it was
    }
    const __GLSwColorBuffer* record = ReadRecord(gc);
    const Span64 cols = ClipTo(x, width, ClipWidth(gc, record));
    const GLint alignment = gc->pixel.packModes.alignment;
    const std::uint64_t rowBytes = std::uint64_t(width) * std::uint64_t(d.bytesPerPixel);
    const GLint rest = GLint(rowBytes % std::uint64_t(alignment));
    const SIZE_T stride = SIZE_T(rowBytes) + SIZE_T(rest == 0 ? 0 : alignment - rest);
    const GLint height0 = ClipHeight(gc, record);
    auto* out = static_cast<GLubyte*>(pixels);
    bool dirty = false; // the row holds frame-buffer pixels from the last row read
    for (GLsizei j = 0; j < height; ++j, out += stride) {
        const std::int64_t gy = std::int64_t(y) + j;
        const bool inside = gy >= 0 && gy < height0 && cols.begin < cols.end;
        if (inside) {
            __glHwCopyFramebufferRows(Pixels(record), record->buffer.stride, GLint(cols.begin),
                                      BufferRow(record, gy), row, width, GLint(cols.begin - x), 0,
                                      GLint(cols.end - cols.begin), 1);
        } else if (dirty) {
            std::memset(row, 0, SIZE_T(width) * sizeof(GLushort));
        }
        dirty = inside;
        d.convert(&d.fields, out, row, width);
    }
}

} // namespace

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels) {
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (!__glCheckReadPixelsArgs(gc, width, height, format, type) || width == 0 || height == 0) {
        return;
    }
    __glRunHookQueue(gc);
    EnterFrontBufferModeToRead(gc);
    if (!WaitForChip(gc)) {
        return;
    }
    __glUseSoftwareColorScale(gc);
    __GLHwReadDescriptor descriptor;
    if (__glHwPickReadPixelsConverter(gc, format, type, &descriptor)) {
        FastRead(gc, descriptor, x, y, width, height, pixels);
    } else {
        SoftwareUnits units(gc);
        gc->genericDeviceProcs.ReadPixels(gc, x, y, width, height, format, type, pixels);
    }
    __glUseHardwareColorScale(gc);
}

// ---- glDrawPixels and glCopyPixels -------------------------------------------------------------
namespace {

template <GLuint T> inline GLint Field(const GLubyte* p, GLfloat max, GLint maxInt) {
    // v x k x maximum, k as the type's constant: bytes in float, the rest in double.
    auto held = [maxInt](auto x) { // NaN and negatives 0, the maximum and above the maximum
        return x >= decltype(x)(maxInt) ? maxInt : x > 0 ? GLint(x) : 0;
    };
    if constexpr (T == kUByte) {
        return held(GLfloat(*p) * (1.0f / 255.0f) * max);
    } else if constexpr (T == kByte) {
        return held(GLfloat(2 * GLint(GLbyte(*p)) + 1) * (1.0f / 255.0f) * max);
    } else if constexpr (T == kUShort) {
        GLushort v;
        std::memcpy(&v, p, sizeof v);
        return held(GLdouble(v) * (1.0 / 65535.0) * GLdouble(max));
    } else if constexpr (T == kShort) {
        GLshort v;
        std::memcpy(&v, p, sizeof v);
        return held(GLdouble(2 * GLint(v) + 1) * (1.0 / 65535.0) * GLdouble(max));
    } else if constexpr (T == kUInt) {
        GLuint v;
        std::memcpy(&v, p, sizeof v);
        return held(GLdouble(v) * (1.0 / 4294965000.0) * GLdouble(max));
    } else if constexpr (T == kInt) {
        GLint v;
        std::memcpy(&v, p, sizeof v);
        return held((2.0 * GLdouble(v) + 1.0) * (1.0 / 4294965000.0) * GLdouble(max));
    } else {
        GLfloat v;
        std::memcpy(&v, p, sizeof v);
        return held(v * max);
    }
}

// Variant V: format V / 7 (RGB, RED, GREEN, BLUE), type V % 7 (ReadType).
template <GLuint V>
void DrawPixelConvert(const __GLHwDrawFields* fields, const GLubyte* source, GLushort* pixels,
                      GLint count) {
    constexpr GLuint format = V / 7;
    constexpr GLuint type = V % 7;
    constexpr int first = format == 0 ? 0 : int(format) - 1;
    constexpr int components = format == 0 ? 3 : 1;
    constexpr GLint size = kComponentBytes<type>;
    for (GLint i = 0; i < count; ++i) {
        GLuint p = 0;
        for (int k = first; k < first + components; ++k) {
            p |= GLuint(Field<type>(source, fields->max[k], fields->maxInt[k])) << fields->shift[k];
            source += size;
        }
        pixels[i] = GLushort(p);
    }
}

// The state under which a draw or copy writes whole pixels as they come.
bool IsDrawStateTrivial(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    if (gc->texturingActive || e.fog || e.alphaTest || e.stencilTest || e.depthTest || e.blend ||
        (e.colorLogicOp && gc->colorBuffer.logicOp != GL_COPY)) {
        return false;
    }
    if (e.scissorTest) {
        const GLint* box = gc->scissorBox;
        if (box[0] > 0 || box[1] > 0 || GLfloat(box[2]) < gc->viewport->width ||
            GLfloat(box[3]) < gc->viewport->height) {
            return false;
        }
    }
    const GLboolean* mask = gc->colorBuffer.colorWriteMask;
    const __GLPixelTransferState& t = gc->pixel.transfer;
    return mask[0] && mask[1] && mask[2] && !t.mapColor && t.redScale == 1.0f &&
           t.greenScale == 1.0f && t.blueScale == 1.0f && IsZero(t.redBias) &&
           IsZero(t.greenBias) && IsZero(t.blueBias) && t.zoomX == 1.0f && t.zoomY == 1.0f &&
           DrawRecord(gc) != nullptr;
}

// The first window pixel of a rectangle drawn from raster coordinate r: the first whose centre
// lies at or after r, as the zoomed writes place it.
std::int64_t FirstPixel(GLfloat r) {
    const GLdouble first = std::ceil(GLdouble(r) - 0.5);
    return std::int64_t(std::clamp(first, -4294967296.0, 4294967296.0)); // NaN stays far out
}

// Presents a rectangle of GL window coordinates, ends exclusive, clipped to the window, as the
// hardware counts rows (downward).
void Present(__GLContext* gc, Span64 cols, Span64 rows) {
    __GLHwContext* hw = gc->hwContext;
    const GLint width = gc->drawable != nullptr ? gc->drawable->width : gc->windowWidth;
    const GLint height = GLint(WindowHeight(gc));
    cols = ClipTo(cols.begin, cols.end - cols.begin, width);
    rows = ClipTo(rows.begin, rows.end - rows.begin, height);
    if (hw == nullptr || cols.begin >= cols.end || rows.begin >= rows.end) {
        return;
    }
    _KVX_ApiSyncBuffers(&hw->apiContext, 1, KvxU32(cols.begin), KvxU32(height - rows.end),
                        KvxU32(cols.end - cols.begin), KvxU32(rows.end - rows.begin));
}

// The fast draw: each visible part of an image row is packed into a row of pixels and copied to
// the draw buffer. The raster position is in GL's rows here.
void FastDraw(__GLContext* gc, const __GLHwDrawDescriptor& d, GLsizei width, GLsizei height,
              const GLubyte* image) {
    __GLSwColorBuffer* record = DrawRecord(gc);
    const std::int64_t x0 = FirstPixel(gc->rasterPos.window[0]);
    const std::int64_t y0 = FirstPixel(gc->rasterPos.window[1]);
    const Span64 cols = ClipTo(x0, width, ClipWidth(gc, record));
    const Span64 rows = ClipTo(y0, height, ClipHeight(gc, record));
    if (cols.begin >= cols.end || rows.begin >= rows.end) {
        return;
    }
    const GLint columns = GLint(cols.end - cols.begin);
    PixelBlock block;
    GLushort* row = block.Get(std::uint64_t(columns));
    if (row == nullptr) {
        return; // the frame buffer stays as it was
    }
    const SIZE_T rowBytes = SIZE_T(width) * SIZE_T(d.bytesPerPixel);
    const SIZE_T skip = SIZE_T(cols.begin - x0) * SIZE_T(d.bytesPerPixel);
    for (std::int64_t y = rows.begin; y < rows.end; ++y) {
        d.convert(&d.fields, image + SIZE_T(y - y0) * rowBytes + skip, row, columns);
        __glHwCopyFramebufferRows(row, columns, 0, 0, Pixels(record), record->buffer.stride,
                                  GLint(cols.begin), BufferRow(record, y), columns, 1);
    }
}

// The fast copy: the part of the destination inside the window is gathered from the source
// (pixel value 0 where the source lies outside) into a block, then copied to the draw buffer, so
// overlapping rectangles copy the source as it was. The destination is presented.
void FastCopy(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height) {
    __GLSwColorBuffer* draw = DrawRecord(gc);
    const __GLSwColorBuffer* read = ReadRecord(gc);
    const std::int64_t x0 = FirstPixel(gc->rasterPos.window[0]);
    const std::int64_t y0 = FirstPixel(gc->rasterPos.window[1]);
    const Span64 cols = ClipTo(x0, width, ClipWidth(gc, draw));
    const Span64 rows = ClipTo(y0, height, ClipHeight(gc, draw));
    if (cols.begin >= cols.end || rows.begin >= rows.end) {
        return;
    }
    const GLint columns = GLint(cols.end - cols.begin);
    const GLint rowCount = GLint(rows.end - rows.begin);
    PixelBlock blocks;
    GLushort* block = blocks.Get(std::uint64_t(columns) * std::uint64_t(rowCount));
    if (block == nullptr) {
        return; // nothing copied, nothing presented
    }
    // Source pixel (i, j) of the block's columns and rows, and what of it lies in the window.
    const std::int64_t sx = x + (cols.begin - x0), sy = y + (rows.begin - y0);
    const Span64 srcCols = ClipTo(sx, columns, ClipWidth(gc, read));
    const Span64 srcRows = ClipTo(sy, rowCount, ClipHeight(gc, read));
    if (srcCols.begin < srcCols.end && srcRows.begin < srcRows.end) {
        // The block's row 0 is the destination's top row (GL row rows.end - 1).
        __glHwCopyFramebufferRows(Pixels(read), read->buffer.stride, GLint(srcCols.begin),
                                  BufferRow(read, srcRows.end - 1), block, columns,
                                  GLint(srcCols.begin - sx), GLint(sy + rowCount - srcRows.end),
                                  GLint(srcCols.end - srcCols.begin),
                                  GLint(srcRows.end - srcRows.begin));
    }
    __glHwCopyFramebufferRows(block, columns, 0, 0, Pixels(draw), draw->buffer.stride,
                              GLint(cols.begin), BufferRow(draw, rows.end - 1), columns, rowCount);
    Present(gc, cols, rows);
}

// The window pixels a zoomed rectangle of `count` source pixels from raster coordinate r covers.
Span64 ZoomedExtent(GLfloat r, GLfloat zoom, GLsizei count) {
    const GLdouble a = r, b = GLdouble(r) + GLdouble(zoom) * GLdouble(count);
    auto at = [](GLdouble v) {
        return std::int64_t(std::clamp(std::ceil(v - 0.5), -4294967296.0, 4294967296.0));
    };
    return Span64{at(std::min(a, b)), at(std::max(a, b))};
}

// What glDrawPixels and glCopyPixels share before their own work: false when there is nothing
// to do (an invalid raster position, a render mode other than GL_RENDER, where the generic
// procedure reports feedback, or a failed wait for the chip).
template <typename Generic> bool PrepareToWrite(__GLContext* gc, Generic generic) {
    if (!gc->rasterPosValid) {
        return false;
    }
    SettleRasterPosition(gc);
    if (gc->renderMode != GL_RENDER) {
        SoftwareUnits units(gc);
        generic();
        return false;
    }
    __glRunHookQueue(gc);
    EnterFrontBufferModeToRead(gc);
    return WaitForChip(gc);
}

} // namespace

const __GLFamilyTable<__GLHwDrawConverter, 28> __glHwDrawPixelProcs =
    __glMakeFamily<__GLHwDrawConverter>(__glHwDrawPixelNames,
                                        []<GLuint V>() { return &DrawPixelConvert<V>; });
KVX_GL_REGISTER_FAMILY(__glHwDrawPixelProcs, "__glHwDrawPixel");

bool __glHwPickDrawPixelsConverter(const __GLContext* gc, GLenum format, GLenum type,
                                   __GLHwDrawDescriptor* descriptor) {
    const GLint index = __glHwDrawPixelIndex(format, type);
    if (index < 0 || !IsDrawStateTrivial(gc)) {
        return false;
    }
    const GLint components = format == GL_RGB ? 3 : 1;
    const GLint size = type == GL_UNSIGNED_BYTE || type == GL_BYTE     ? 1
                       : type == GL_UNSIGNED_SHORT || type == GL_SHORT ? 2
                                                                       : 4;
    const __GLColorScale& scale = DrawRecord(gc)->softwareScale;
    descriptor->convert = __glHwDrawPixelProcs[size_t(index)].proc;
    descriptor->bytesPerPixel = components * size;
    descriptor->fields =
        __GLHwDrawFields{{gc->redShift & 0xFF, gc->greenShift & 0xFF, gc->blueShift & 0xFF},
                         {scale.redMax, scale.greenMax, scale.blueMax},
                         {scale.redMaxInt, scale.greenMaxInt, scale.blueMaxInt}};
    return true;
}

bool __glHwIsCopyPixelsTrivial(const __GLContext* gc, GLenum type) {
    return type == GL_COLOR && IsDrawStateTrivial(gc);
}

void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image) {
    auto generic = [&] {
        gc->genericDeviceProcs.DrawPixels(gc, width, height, format, type, image);
    };
    if (!PrepareToWrite(gc, generic)) {
        return;
    }
    {
        SoftwareUnits units(gc);
        __GLHwDrawDescriptor descriptor;
        if (image == nullptr || width <= 0 || height <= 0) {
            // nothing to draw
        } else if (__glHwPickDrawPixelsConverter(gc, format, type, &descriptor)) {
            FastDraw(gc, descriptor, width, height, static_cast<const GLubyte*>(image));
        } else {
            generic();
        }
    }
    gc->fallback.syncPending = 1;
}

void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type) {
    auto generic = [&] { gc->genericDeviceProcs.CopyPixels(gc, x, y, width, height, type); };
    if (!PrepareToWrite(gc, generic)) {
        return;
    }
    {
        SoftwareUnits units(gc);
        if (width <= 0 || height <= 0) {
            // nothing to copy
        } else if (__glHwIsCopyPixelsTrivial(gc, type)) {
            FastCopy(gc, x, y, width, height);
        } else {
            generic();
            // What the zoomed destination covers is shown.
            const __GLPixelTransferState& t = gc->pixel.transfer;
            Present(gc, ZoomedExtent(gc->rasterPos.window[0], t.zoomX, width),
                    ZoomedExtent(gc->rasterPos.window[1], t.zoomY, height));
        }
    }
    gc->fallback.syncPending = 1;
}

// The copy-texture entries read the frame buffer through the software records: under the
// software colour scale the chip finishes first and the records are bound to the window, then the
// generic commands run with the same arguments. The viewport, the depth maximum and the
// sync-first flag stay as they are: nothing is written to the frame buffer.
namespace {

template <typename Command> void WithSoftwareRead(Command command) {
    __GLContext* gc = __glGetCurrentContext();
    __glUseSoftwareColorScale(gc);
    if (WaitForChip(gc)) {
        command();
    }
    __glUseHardwareColorScale(gc);
}

} // namespace

void __glHwCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLint border) {
    WithSoftwareRead(
        [&] { __glImmCopyTexImage1D(target, level, internalFormat, x, y, width, border); });
}

void __glHwCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLsizei height, GLint border) {
    WithSoftwareRead(
        [&] { __glImmCopyTexImage2D(target, level, internalFormat, x, y, width, height, border); });
}

void __glHwCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                             GLsizei width) {
    WithSoftwareRead([&] { __glImmCopyTexSubImage1D(target, level, xoffset, x, y, width); });
}

void __glHwCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                             GLint y, GLsizei width, GLsizei height) {
    WithSoftwareRead(
        [&] { __glImmCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height); });
}

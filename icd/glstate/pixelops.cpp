// The generic pixel paths: glDrawPixels, glReadPixels and glCopyPixels with their argument
// checks, the generic device procedures that draw a packed image at the raster position, read a
// frame-buffer rectangle into one and copy a rectangle, and the zoomed write of one pixel as
// window fragments. The per-pixel conversions and transfer are pixelpath.cpp's; the fragment
// stages (texturing, fog, the fragment store) and the buffers are the software rasteriser's.
//
// An image picks its converter, its transfer and its writer once; the writer's fragment
// finisher (texturing, fog, one or both colour buffers) is one template picked from a table, so
// the per-pixel loop tests no state. A write covers only the window pixels that can take it (the
// clip box for fragments, the buffer for stencil values): a zoomed pixel of any size costs the
// pixels it can change, and coordinates that are not finite cover nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// How a transferred record reaches the frame buffer.
enum class RecordClass : std::uint8_t { Color, Depth, Stencil };

RecordClass ClassOf(GLenum kind) {
    switch (kind) {
    case GL_DEPTH_COMPONENT:
        return RecordClass::Depth;
    case GL_STENCIL_INDEX:
        return RecordClass::Stencil;
    default: // GL_RGBA, and the indices of GL_COLOR_INDEX and the one-component format
        return RecordClass::Color;
    }
}

bool IsColorFormat(GLenum format) {
    return (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT ||
           format == GL_BGRA_EXT;
}

// Records a refused argument's error: the checks' FALSE.
GLboolean Refuse(__GLContext* gc, GLenum error) {
    __glRecordError(gc, error);
    return GL_FALSE;
}

bool IsValueType(GLenum type) {
    return type >= GL_BYTE && type <= GL_FLOAT;
}

// A window coordinate offset by a pixel count, wrapping as the machine's integers do rather than
// overflowing.
GLint Offset(GLint origin, GLint n) {
    return static_cast<GLint>(static_cast<GLuint>(origin) + static_cast<GLuint>(n));
}

// Calls pixel(i, j, element) for every pixel of a packed image, row by row, with the pixel's first
// element (its first bit for GL_BITMAP).
template <typename Pixel>
void ForEachPixel(GLsizei width, GLsizei height, GLenum format, GLenum type, Pixel pixel) {
    const GLuint components = static_cast<GLuint>(__glComponentCount(format));
    const GLuint rowElements = __glPackedRowElements(width, format, type);
    for (GLsizei j = 0; j < height; ++j) {
        GLuint element = static_cast<GLuint>(j) * rowElements;
        for (GLsizei i = 0; i < width; ++i, element += components) {
            pixel(i, j, element);
        }
    }
}

// ---- fragments ----------------------------------------------------------------------------------
using FinishProc = void (*)(__GLContext*, __GLFragment*);

// Textures a pixel fragment with the raster position's s/q and t/q (0 when q is 0), fogs it with
// the raster position's eye z, and stores it through the fragment store, which writes every buffer
// the draw buffer names.
template <bool Textured, bool Fogged> void FinishFragment(__GLContext* gc, __GLFragment* f) {
    if constexpr (Textured) {
        const GLfloat* tex = gc->rasterPos.texture;
        const GLfloat q = tex[3];
        const GLfloat s = q != 0.0f ? tex[0] / q : 0.0f;
        const GLfloat t = q != 0.0f ? tex[1] / q : 0.0f;
        gc->textureProc(gc, f, s, t, 1.0f);
    }
    if constexpr (Fogged) {
        gc->fogFragmentProc(gc, f, gc->rasterPos.eye[2]);
    }
    gc->fragmentStoreProc(gc->drawBufferRecord, f);
}

constexpr FinishProc kFinishProcs[2][2] = {
    {FinishFragment<false, false>, FinishFragment<false, true>},
    {FinishFragment<true, false>, FinishFragment<true, true>},
};

FinishProc PickFinish(const __GLContext* gc) {
    const bool textured = gc->texturingActive && gc->textureProc != nullptr;
    const bool fogged = gc->enables.fog && gc->fogFragmentProc != nullptr;
    return kFinishProcs[textured][fogged];
}

// ---- the zoomed write ---------------------------------------------------------------------------
// What every pixel of one image shares.
struct ZoomedWriter {
    __GLContext* gc;
    double rasterX, rasterY;
    double zoomX, zoomY;
    // The window pixels a write may change, [x0, x1) x [y0, y1): the clip box for fragments (the
    // fragment store drops the others), the buffer for stencil values.
    GLint x0, y0, x1, y1;
    FinishProc finish;
};

ZoomedWriter MakeWriter(__GLContext* gc, RecordClass recordClass) {
    ZoomedWriter w;
    w.gc = gc;
    w.rasterX = gc->rasterPos.window[0];
    w.rasterY = gc->rasterPos.window[1];
    w.zoomX = gc->pixel.transfer.zoomX;
    w.zoomY = gc->pixel.transfer.zoomY;
    if (recordClass == RecordClass::Stencil) {
        w.x0 = gc->windowOriginX;
        w.y0 = gc->windowOriginY;
        w.x1 = Offset(w.x0, gc->bufferWidth);
        w.y1 = Offset(w.y0, gc->bufferHeight);
    } else {
        w.x0 = gc->clipBox[0];
        w.y0 = gc->clipBox[1];
        w.x1 = gc->clipBox[2];
        w.y1 = gc->clipBox[3];
    }
    w.finish = PickFinish(gc);
    return w;
}

// The window pixels [*first, *end) whose centres p + 0.5 lie in [min, max) of the source pixel's
// span r + zoom x n .. r + zoom x (n + 1) (a negative zoom mirrors), met with [lo, hi). False when
// it covers none.
bool Covered(double r, double zoom, GLint n, GLint lo, GLint hi, GLint* first, GLint* end) {
    const double a = r + zoom * n;
    const double b = r + zoom * (static_cast<double>(n) + 1.0);
    double from = std::ceil(std::min(a, b) - 0.5);
    double to = std::ceil(std::max(a, b) - 0.5);
    from = std::max(from, static_cast<double>(lo));
    to = std::min(to, static_cast<double>(hi));
    if (!(from < to)) { // NaN included
        return false;
    }
    *first = static_cast<GLint>(from);
    *end = static_cast<GLint>(to);
    return true;
}

// The fragment of a record before it is finished: colours in internal units and the raster
// position's depth, or depths with the raster position's colour (its index in colour-index mode).
template <RecordClass C>
__GLFragment MakeFragment(const __GLContext* gc, const __GLPixelRecord* r) {
    __GLFragment f;
    f.x = 0;
    f.y = 0;
    if constexpr (C == RecordClass::Depth) {
        const GLfloat* color = gc->rasterPos.frontColor;
        f.z = r->depth * static_cast<GLfloat>(gc->depthBuffer.depthMax);
        f.red = color[0];
        f.green = color[1];
        f.blue = color[2];
        f.alpha = color[3];
    } else {
        f.z = gc->rasterPos.window[2];
        if (r->kind == GL_RGBA) {
            const __GLColorScale* s = gc->colorScale;
            f.red = r->red * s->redMax;
            f.green = r->green * s->greenMax;
            f.blue = r->blue * s->blueMax;
            f.alpha = r->alpha * s->alphaMax;
        } else {
            f.red = static_cast<GLfloat>(r->index);
            f.green = f.blue = f.alpha = 0.0f;
        }
    }
    return f;
}

void StoreStencil(__GLContext* gc, GLint x, GLint y, GLint value) {
    gc->stencilBuffer.store(&gc->stencilBuffer, x, y, value);
}

template <RecordClass C>
void WriteZoomed(const ZoomedWriter& w, const __GLPixelRecord* record, GLint i, GLint j) {
    GLint xFirst, xEnd, yFirst, yEnd;
    if (!Covered(w.rasterX, w.zoomX, i, w.x0, w.x1, &xFirst, &xEnd) ||
        !Covered(w.rasterY, w.zoomY, j, w.y0, w.y1, &yFirst, &yEnd)) {
        return;
    }
    __GLContext* gc = w.gc;
    if constexpr (C == RecordClass::Stencil) {
        if (!gc->formatInfo.hasStencil) {
            return;
        }
        for (GLint y = yFirst; y < yEnd; ++y) {
            for (GLint x = xFirst; x < xEnd; ++x) {
                StoreStencil(gc, x, y, record->index);
            }
        }
    } else {
        const __GLFragment fragment = MakeFragment<C>(gc, record);
        for (GLint y = yFirst; y < yEnd; ++y) {
            for (GLint x = xFirst; x < xEnd; ++x) {
                __GLFragment f = fragment; // the finisher may change the colour
                f.x = x;
                f.y = y;
                w.finish(gc, &f);
            }
        }
    }
}

using WriteProc = void (*)(const ZoomedWriter&, const __GLPixelRecord*, GLint, GLint);

WriteProc PickWrite(RecordClass recordClass) {
    switch (recordClass) {
    case RecordClass::Depth:
        return WriteZoomed<RecordClass::Depth>;
    case RecordClass::Stencil:
        return WriteZoomed<RecordClass::Stencil>;
    default:
        return WriteZoomed<RecordClass::Color>;
    }
}

// The kind of the records a frame-buffer read of `kind` (GL_COLOR, GL_DEPTH, GL_STENCIL) gives.
GLenum FetchedKind(const __GLContext* gc, GLenum kind) {
    switch (kind) {
    case GL_DEPTH:
        return GL_DEPTH_COMPONENT;
    case GL_STENCIL:
        return GL_STENCIL_INDEX;
    default:
        return gc->formatInfo.colorIndexMode ? GL_COLOR_INDEX : GL_RGBA;
    }
}

// The draw-pixel or copy-pixel token in feedback mode; nothing in selection mode. True when the
// render mode draws.
bool Rendering(__GLContext* gc, void (*feedback)(__GLContext*, __GLGenericVertex*)) {
    if (gc->renderMode == GL_FEEDBACK) {
        feedback(gc, &gc->rasterPos);
    }
    return gc->renderMode == GL_RENDER;
}

} // namespace

// ---- argument checks ----------------------------------------------------------------------------
GLboolean __glCheckDrawPixelsArgs(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                                  GLenum type) {
    if (width < 0 || height < 0) {
        return Refuse(gc, GL_INVALID_VALUE);
    }
    bool indexFormat = false;
    switch (format) {
    case GL_STENCIL_INDEX:
        if (!gc->formatInfo.hasStencil) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        indexFormat = true;
        break;
    case GL_COLOR_INDEX:
        indexFormat = true;
        break;
    case GL_DEPTH_COMPONENT:
        break;
    default:
        if (!IsColorFormat(format)) {
            return Refuse(gc, GL_INVALID_ENUM);
        }
        if (gc->formatInfo.colorIndexMode) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        break;
    }
    if (type == GL_BITMAP ? !indexFormat : !IsValueType(type)) {
        return Refuse(gc, GL_INVALID_ENUM);
    }
    return GL_TRUE;
}

GLboolean __glCheckReadPixelsArgs(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                                  GLenum type) {
    if (width < 0 || height < 0) {
        return Refuse(gc, GL_INVALID_VALUE);
    }
    const __GLPixelFormatInfo& info = gc->formatInfo;
    bool indexFormat = false;
    switch (format) {
    case GL_COLOR_INDEX:
        if (!info.colorIndexMode) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        indexFormat = true;
        break;
    case GL_STENCIL_INDEX:
        if (!info.hasStencil) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        indexFormat = true;
        break;
    case GL_DEPTH_COMPONENT:
        if (!info.hasDepth) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        break;
    default:
        if (!IsColorFormat(format)) {
            return Refuse(gc, GL_INVALID_ENUM);
        }
        break;
    }
    if (type == GL_BITMAP) {
        if (!info.colorIndexMode) {
            return Refuse(gc, GL_INVALID_OPERATION);
        }
        if (!indexFormat) {
            return Refuse(gc, GL_INVALID_ENUM);
        }
    } else if (!IsValueType(type)) {
        return Refuse(gc, GL_INVALID_ENUM);
    }
    return GL_TRUE;
}

// ---- the commands -------------------------------------------------------------------------------
void __glImmDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const GLvoid* pixels) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || !__glCheckDrawPixelsArgs(gc, width, height, format, type)) {
        return;
    }
    // An empty image has nothing to unpack; the device procedure still reports it in feedback.
    void* image = nullptr;
    const std::uint64_t bytes = __glImageSize(width, height, format, type);
    if (bytes != 0) {
        image = __glAllocImage(gc, bytes);
        if (image == nullptr) {
            return; // GL_OUT_OF_MEMORY recorded
        }
        __glUnpackImage(gc, width, height, format, type, pixels, image);
    }
    gc->deviceProcs->DrawPixels(gc, width, height, format, type, image);
    __glFree(image);
}

void __glImmCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (width < 0 || height < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    switch (type) {
    case GL_COLOR:
        break;
    case GL_DEPTH:
        if (!gc->formatInfo.hasDepth) {
            __glRecordError(gc, GL_INVALID_OPERATION);
            return;
        }
        break;
    case GL_STENCIL:
        if (!gc->formatInfo.hasStencil) {
            __glRecordError(gc, GL_INVALID_OPERATION);
            return;
        }
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->deviceProcs->CopyPixels(gc, x, y, width, height, type);
}

// ---- the generic device procedures --------------------------------------------------------------
void __glGenericReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, GLvoid* pixels) {
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (!__glCheckReadPixelsArgs(gc, width, height, format, type)) {
        return;
    }
    const std::uint64_t bytes = __glImageSize(width, height, format, type);
    if (bytes == 0) {
        return;
    }
    void* image = __glAllocImage(gc, bytes);
    if (image == nullptr) {
        return; // GL_OUT_OF_MEMORY recorded
    }
    gc->deviceProcs->Flush(gc);
    gc->readPixelRectProc(gc, x, y, width, height, format, type, image);
    __glPackImage(gc, width, height, format, type, image, pixels);
    __glFree(image);
}

void __glGenericDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const GLvoid* image) {
    if (!gc->rasterPosValid || !Rendering(gc, __glFeedbackDrawPixel)) {
        return;
    }
    const __GLUnpackPixelProc unpack = __glPickUnpackPixel(format, type);
    if (unpack == nullptr || image == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const __GLTransferProc transfer = __glPickTransfer(gc, format);
    const RecordClass recordClass = ClassOf(format);
    const ZoomedWriter writer = MakeWriter(gc, recordClass);
    const WriteProc write = PickWrite(recordClass);
    const GLubyte* bytes = static_cast<const GLubyte*>(image);
    ForEachPixel(width, height, format, type, [&](GLsizei i, GLsizei j, GLuint element) {
        __GLPixelRecord record;
        unpack(&record, bytes, element);
        transfer(gc, &record);
        write(writer, &record, i, j);
    });
}

void __glGenericCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum type) {
    if (!gc->rasterPosValid || !Rendering(gc, __glFeedbackCopyPixel)) {
        return;
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    // The whole source is read before anything is written, so a copy onto an overlapping
    // rectangle copies the pixels as they were.
    const std::uint64_t count =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    auto* records =
        static_cast<__GLPixelRecord*>(__glAllocImage(gc, count * sizeof(__GLPixelRecord)));
    if (records == nullptr) {
        return; // GL_OUT_OF_MEMORY recorded
    }
    const GLenum kind = FetchedKind(gc, type);
    const __GLTransferProc transfer = __glPickTransfer(gc, kind);
    __GLPixelRecord* record = records;
    for (GLsizei j = 0; j < height; ++j) {
        for (GLsizei i = 0; i < width; ++i, ++record) {
            __glFetchPixel(gc, record, Offset(x, i), Offset(y, j), type);
            transfer(gc, record);
        }
    }
    // Colour indices of an RGBA context are colours by now.
    const RecordClass recordClass = ClassOf(kind);
    const ZoomedWriter writer = MakeWriter(gc, recordClass);
    const WriteProc write = PickWrite(recordClass);
    record = records;
    for (GLsizei j = 0; j < height; ++j) {
        for (GLsizei i = 0; i < width; ++i, ++record) {
            write(writer, record, i, j);
        }
    }
    __glFree(records);
}

void __glReadPixelRect(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, GLvoid* packed) {
    const GLenum kind = format == GL_STENCIL_INDEX     ? GL_STENCIL
                        : format == GL_DEPTH_COMPONENT ? GL_DEPTH
                                                       : GL_COLOR;
    const __GLPackPixelProc pack = __glPickPackPixel(format, type);
    if (pack == nullptr) {
        return;
    }
    const __GLTransferProc transfer = __glPickTransferForRead(gc, FetchedKind(gc, kind), format);
    GLubyte* bytes = static_cast<GLubyte*>(packed);
    ForEachPixel(width, height, format, type, [&](GLsizei i, GLsizei j, GLuint element) {
        __GLPixelRecord record;
        __glFetchPixel(gc, &record, Offset(x, i), Offset(y, j), kind);
        transfer(gc, &record);
        pack(&record, bytes, element);
    });
}

// ---- one pixel ----------------------------------------------------------------------------------
void __glWriteZoomedPixel(__GLContext* gc, const __GLPixelRecord* record, GLint i, GLint j) {
    const RecordClass recordClass = ClassOf(record->kind);
    PickWrite(recordClass)(MakeWriter(gc, recordClass), record, i, j);
}

void __glStorePixelFragment(__GLContext* gc, const __GLPixelRecord* record, GLint x, GLint y) {
    __GLFragment f = ClassOf(record->kind) == RecordClass::Depth
                         ? MakeFragment<RecordClass::Depth>(gc, record)
                         : MakeFragment<RecordClass::Color>(gc, record);
    f.x = x;
    f.y = y;
    PickFinish(gc)(gc, &f);
}

void __glStoreStencilPixel(__GLContext* gc, const __GLPixelRecord* record, GLint x, GLint y) {
    const long long dx = static_cast<long long>(x) - gc->windowOriginX;
    const long long dy = static_cast<long long>(y) - gc->windowOriginY;
    if (gc->formatInfo.hasStencil && dx >= 0 && dx < gc->bufferWidth && dy >= 0 &&
        dy < gc->bufferHeight) {
        StoreStencil(gc, x, y, record->index);
    }
}

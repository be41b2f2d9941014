// The accumulation buffer: four signed 16-bit channels per pixel in system memory, rows bottom-up,
// and glAccum and glClearAccum on it. Every operation works on the clip box.
//
// A channel holds a colour in units of 32767 / the software maximum of its colour channel, so a
// full-intensity colour loads as 32767. Every conversion into a channel truncates toward zero and
// saturates to [-32768, 32767] (not-a-number gives 0): accumulating past the range keeps the
// brightest value instead of wrapping round to a dark one. RETURN writes through the colour
// records' store procedures (dither, logic op and write masks apply), unblended.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "spine/spine.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// LOAD and ACCUM read rows of this many pixels on the stack; a wider clip box takes its row
// buffer from the allocator.
constexpr GLint kStackPixels = 16;

inline GLshort Saturate(GLfloat v) {
    return GLshort(__glTruncToIntIn(v, -32768, 32767));
}

// Channel c of the element of accumulation pixel (x, y).
inline GLshort* Element(const __GLSwAccumBuffer* a, GLint x, GLint y) {
    return reinterpret_cast<GLshort*>(a->buffer.base +
                                      (SIZE_T(y) * SIZE_T(a->buffer.stride) + SIZE_T(x)) * 8u);
}

// The clip box cut to the accumulation memory (and to a colour record's when given); false when
// nothing is left.
struct Box {
    GLint x0, y0, x1, y1;
};
bool ClipBox(const __GLSwAccumBuffer* a, const __GLSwColorBuffer* color, Box* box) {
    const __GLContext* gc = a->buffer.context;
    if (a->buffer.base == nullptr) {
        return false;
    }
    GLint x1 = gc->clipBox[2] < a->buffer.width ? gc->clipBox[2] : a->buffer.width;
    GLint y1 = gc->clipBox[3] < a->buffer.height ? gc->clipBox[3] : a->buffer.height;
    if (color != nullptr) {
        x1 = x1 < color->buffer.width ? x1 : color->buffer.width;
        y1 = y1 < color->buffer.height ? y1 : color->buffer.height;
    }
    box->x0 = gc->clipBox[0] > 0 ? gc->clipBox[0] : 0;
    box->y0 = gc->clipBox[1] > 0 ? gc->clipBox[1] : 0;
    box->x1 = x1;
    box->y1 = y1;
    return box->x1 > box->x0 && box->y1 > box->y0;
}

const GLfloat* ActiveMaxima(const __GLContext* gc) {
    return &gc->frontBuffer->activeScale->redMax;
}

// LOAD (channel := colour x scale x value) and ACCUM (channel += the same), row by row from the
// read colour buffer.
template <bool Accumulate> void LoadRows(__GLSwAccumBuffer* a, GLfloat value) {
    __GLContext* gc = a->buffer.context;
    __GLSwColorBuffer* source = gc->readBufferRecord;
    Box box;
    if (source == nullptr || !ClipBox(a, source, &box)) {
        return;
    }
    const GLint n = box.x1 - box.x0;
    GLfloat stackRow[kStackPixels * 4];
    GLfloat* row = stackRow;
    if (n > kStackPixels) {
        row = static_cast<GLfloat*>(__glAlloc(SIZE_T(n) * 4u * sizeof(GLfloat)));
        if (row == nullptr) {
            __glRecordError(gc, GL_OUT_OF_MEMORY);
            return;
        }
    }
    const GLfloat* scales = a->scales;
    for (GLint y = box.y0; y < box.y1; ++y) {
        source->readSpan(source, box.x0, y, row, n);
        GLshort* channel = Element(a, box.x0, y);
        for (GLint i = 0; i < n * 4; i += 4) {
            for (GLint c = 0; c < 4; ++c) {
                const GLfloat v = row[i + c] * scales[c] * value;
                if constexpr (Accumulate) {
                    // The increment saturates first, so a not-a-number adds nothing.
                    const GLfloat step = GLfloat(__glTruncToIntIn(v, -65536, 65536));
                    channel[i + c] = Saturate(GLfloat(channel[i + c]) + step);
                } else {
                    channel[i + c] = Saturate(v);
                }
            }
        }
    }
    if (row != stackRow) {
        __glFree(row);
    }
}

// The colour records the draw buffer names, in the order RETURN writes them.
GLint DrawTargets(const __GLContext* gc, __GLSwColorBuffer** out) {
    __GLSwColorBuffer* const front = gc->frontBuffer;
    __GLSwColorBuffer* const frontRight = gc->frontRightBuffer;
    __GLSwColorBuffer* const back = gc->backBuffer;
    __GLSwColorBuffer* const backRight = gc->backRightBuffer;
    __GLSwColorBuffer* list[4] = {};
    switch (gc->colorBuffer.drawBuffer) {
    case GL_FRONT_LEFT:
        list[0] = front;
        break;
    case GL_FRONT_RIGHT:
        list[0] = frontRight;
        break;
    case GL_BACK_LEFT:
        list[0] = back;
        break;
    case GL_BACK_RIGHT:
        list[0] = backRight;
        break;
    case GL_FRONT:
        list[0] = front;
        list[1] = frontRight;
        break;
    case GL_BACK:
        list[0] = back;
        list[1] = backRight;
        break;
    case GL_LEFT:
        list[0] = front;
        list[1] = back;
        break;
    case GL_RIGHT:
        list[0] = frontRight;
        list[1] = backRight;
        break;
    case GL_FRONT_AND_BACK:
        list[0] = front;
        list[1] = back;
        list[2] = frontRight;
        list[3] = backRight;
        break;
    default: // NONE and the auxiliary buffers
        break;
    }
    GLint count = 0;
    for (__GLSwColorBuffer* b : list) {
        if (b != nullptr) {
            out[count++] = b;
        }
    }
    return count;
}

} // namespace

// ---- the record ---------------------------------------------------------------------------------
void __glSwInitAccumBuffer(__GLContext* gc, __GLSwAccumBuffer* buffer) {
    buffer->buffer.kind = 4;
    buffer->buffer.context = gc;
    buffer->buffer.elementSize = 8;
    buffer->buffer.bits = 64;
    if (gc->formatInfo.rgbaMode) {
        const GLfloat* maxima = &gc->frontBuffer->softwareScale.redMax;
        for (int c = 0; c < 4; ++c) {
            buffer->scales[c] = 32767.0f / maxima[c];
            buffer->reciprocals[c] = 1.0f / buffer->scales[c];
        }
    }
    buffer->pick = __glSwAccumBufferNop;
    buffer->resize = __glSwResizeAccumBuffer;
    buffer->nop = __glSwAccumBufferNopArgs;
    buffer->clear = __glSwClearAccumBuffer;
    buffer->accumulate = __glSwAccumAccumulate;
    buffer->load = __glSwAccumLoad;
    buffer->ret = __glSwAccumReturn;
    buffer->mult = __glSwAccumMult;
    buffer->add = __glSwAccumAdd;
}

GLint __glSwResizeAccumBuffer(__GLSwAccumBuffer* buffer, GLint width, GLint height) {
    const GLint result = __glSwAllocBufferMemory(&buffer->buffer, width, height);
    buffer->buffer.stride = buffer->buffer.width; // the old width when nothing could be had
    return result;
}

void __glSwAccumBufferNop(__GLSwAccumBuffer*) {}
void __glSwAccumBufferNopArgs(__GLSwAccumBuffer*, GLint) {}

// ---- the operations -----------------------------------------------------------------------------
void __glSwClearAccumBuffer(__GLSwAccumBuffer* a) {
    const __GLContext* gc = a->buffer.context;
    Box box;
    if (!gc->formatInfo.rgbaMode || !ClipBox(a, nullptr, &box)) {
        return;
    }
    const GLfloat* maxima = ActiveMaxima(gc);
    GLshort v[4];
    for (int c = 0; c < 4; ++c) {
        v[c] = Saturate(a->scales[c] * maxima[c] * gc->accumClearValue[c]);
    }
    for (GLint y = box.y0; y < box.y1; ++y) {
        GLshort* channel = Element(a, box.x0, y);
        for (GLint x = box.x0; x < box.x1; ++x, channel += 4) {
            channel[0] = v[0];
            channel[1] = v[1];
            channel[2] = v[2];
            channel[3] = v[3];
        }
    }
}

void __glSwAccumLoad(__GLSwAccumBuffer* a, GLfloat value) {
    LoadRows<false>(a, value);
}

void __glSwAccumAccumulate(__GLSwAccumBuffer* a, GLfloat value) {
    LoadRows<true>(a, value);
}

void __glSwAccumMult(__GLSwAccumBuffer* a, GLfloat value) {
    Box box;
    if (!ClipBox(a, nullptr, &box)) {
        return;
    }
    const SIZE_T rowBytes = SIZE_T(box.x1 - box.x0) * 8u;
    for (GLint y = box.y0; y < box.y1; ++y) {
        GLshort* channel = Element(a, box.x0, y);
        if (value == 0.0f) {
            std::memset(channel, 0, rowBytes); // without reading the channels
            continue;
        }
        for (GLint i = 0; i < (box.x1 - box.x0) * 4; ++i) {
            channel[i] = Saturate(GLfloat(channel[i]) * value);
        }
    }
}

void __glSwAccumAdd(__GLSwAccumBuffer* a, GLfloat value) {
    const __GLContext* gc = a->buffer.context;
    Box box;
    if (!ClipBox(a, nullptr, &box)) {
        return;
    }
    const GLfloat* maxima = ActiveMaxima(gc);
    GLfloat step[4];
    for (int c = 0; c < 4; ++c) {
        step[c] = GLfloat(__glTruncToIntIn(a->scales[c] * maxima[c] * value + 0.5f, -65536, 65536));
    }
    for (GLint y = box.y0; y < box.y1; ++y) {
        GLshort* channel = Element(a, box.x0, y);
        for (GLint i = 0; i < (box.x1 - box.x0) * 4; i += 4) {
            for (int c = 0; c < 4; ++c) {
                channel[i + c] = Saturate(GLfloat(channel[i + c]) + step[c]);
            }
        }
    }
}

void __glSwAccumReturn(__GLSwAccumBuffer* a, GLfloat value) {
    const __GLContext* gc = a->buffer.context;
    __GLSwColorBuffer* targets[4];
    const GLint count = DrawTargets(gc, targets);
    for (GLint t = 0; t < count; ++t) {
        Box box;
        if (!ClipBox(a, targets[t], &box)) {
            continue;
        }
        for (GLint y = box.y0; y < box.y1; ++y) {
            targets[t]->storeAccumSpan(targets[t], box.x0, y, Element(a, box.x0, y), value,
                                       box.x1 - box.x0);
        }
    }
}

// ---- the colour records' row reader and writer --------------------------------------------------
void __glSwFetchColorSpan(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* out, GLint n) {
    const __GLColorBufferFetchProc read = buffer->read;
    for (GLint i = 0; i < n; ++i, out += 4) {
        read(buffer, x + i, y, out);
    }
}

void __glSwStoreAccumSpan(__GLSwColorBuffer* buffer, GLint x, GLint y, const GLshort* row,
                          GLfloat value, GLint n) {
    __GLContext* gc = buffer->buffer.context;
    const __GLSwAccumBuffer& a = gc->accumBuffer;
    const GLfloat* maxima = &buffer->activeScale->redMax;
    GLfloat factor[4];
    for (int c = 0; c < 4; ++c) {
        factor[c] = a.reciprocals[c] * value;
    }
    // The stored colours are not blended: the store sees BLEND off for the row, and the context's
    // state is as it was afterwards.
    const GLboolean blend = gc->enables.blend;
    gc->enables.blend = GL_FALSE;
    const __GLColorBufferStoreProc store = buffer->store;
    __GLFragment f{};
    f.y = y;
    for (GLint i = 0; i < n; ++i, row += 4) {
        GLfloat color[4];
        for (int c = 0; c < 4; ++c) {
            const GLfloat v = GLfloat(row[c]) * factor[c];
            // Not above 0 (not-a-number included) gives 0.
            color[c] = v > 0.0f ? (v < maxima[c] ? v : maxima[c]) : 0.0f;
        }
        f.x = x + i;
        f.red = color[0];
        f.green = color[1];
        f.blue = color[2];
        f.alpha = color[3];
        store(buffer, &f);
    }
    gc->enables.blend = blend;
}

// ---- the commands -------------------------------------------------------------------------------
void __glImmAccum(GLenum op, GLfloat value) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!gc->formatInfo.hasAccum || gc->formatInfo.colorIndexMode) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    __GLSwAccumBuffer* a = &gc->accumBuffer;
    __GLAccumOpProc proc = nullptr;
    switch (op) {
    case GL_ACCUM:
        proc = a->accumulate;
        break;
    case GL_LOAD:
        proc = a->load;
        break;
    case GL_RETURN:
        proc = a->ret;
        break;
    case GL_MULT:
        proc = a->mult;
        break;
    case GL_ADD:
        proc = a->add;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (gc->renderMode == GL_RENDER) {
        proc(a, value);
    }
}

void __glImmClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const GLfloat in[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
        const GLfloat v = in[c];
        // Not-a-number clears to 0.
        gc->accumClearValue[c] = v >= 1.0f ? 1.0f : v <= -1.0f ? -1.0f : v == v ? v : 0.0f;
    }
}

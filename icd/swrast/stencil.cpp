// The software stencil buffer: one byte per pixel, rows top-down. The stencil state is folded into
// four 256-entry tables of the record (the test, and one per operation with saturation, inversion
// and the write mask applied), so that testing a pixel is one lookup and an operation one lookup
// and one store. The per-pixel procedures serve the fragment stores and the pixel paths; the span
// test and the span operations work on 32-pixel mask words, the first pixel in bit 31.
#include <cstring>

#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// Does no bounds check: the caller keeps (x, y) inside the buffer. Later pixels of the same row
// follow at p[1], p[2] and so on, which the span loops rely on.
inline GLubyte* At(__GLSwStencilBuffer* b, GLint x, GLint y) {
    return __glSwStencilAddress(b, x, y);
}

// Works on the full 8-bit value; the write mask is applied later, in BuildOpTable. Increment and
// decrement stop at 255 and 0 instead of wrapping, and the inversion is cut to 8 bits, so 0x0F
// gives 0xF0.
GLuint StencilOp(GLenum op, GLuint v, GLuint reference) {
    switch (op) {
    case GL_ZERO:
        return 0;
    case GL_KEEP:
        return v;
    case GL_REPLACE:
        return reference;
    case GL_INCR:
        return v == 255 ? 255 : v + 1;
    case GL_DECR:
        return v == 0 ? 0 : v - 1;
    case GL_INVERT:
        return ~v & 0xFF;
    default:
        return v;
    }
}

// Has to list the same operations as StencilOp: one added there but not here would never reach a
// table.
bool KnownOp(GLenum op) {
    return op == GL_ZERO || op == GL_KEEP || op == GL_REPLACE || op == GL_INCR || op == GL_DECR ||
           op == GL_INVERT;
}

void BuildOpTable(GLubyte* table, GLenum op, GLuint reference, GLuint writeMask) {
    if (!KnownOp(op)) {
        return; // an operation outside the list leaves its entries as they were
    }
    for (GLuint v = 0; v < 256; ++v) {
        // Bits outside the write mask keep their old value. With v = 0x5A, GL_INVERT and mask
        // 0x0F, the operation gives 0xA5 and the entry becomes 0x05 | 0x50 = 0x55.
        table[v] = GLubyte((StencilOp(op, v, reference) & writeMask) | (v & ~writeMask));
    }
}

// The words of a span of `count` pixels.
inline GLint WordCount(GLint count) {
    // Rounds up, so 32 pixels take one word, 33 take two and 0 take none.
    return (count + 31) / 32;
}

// The successor stages of the stencil stage in the context's packed stage lists.
inline int NextStage(const __GLContext* gc) {
    // The stencil stage sits in slot 0, or in slot 1 behind one earlier stage. The result also
    // indexes maskedSpanStages, so both lists must keep the same order.
    return gc->spanStages[0] == gc->stencilBuffer.spanTest ? 1 : 2;
}

// Both conditions count: with the depth test enabled but no depth buffer in the format, no depth
// result can choose an operation, and the stencil stage applies the depth-pass one itself.
inline bool DepthStageFollows(const __GLContext* gc) {
    return gc->enables.depthTest && gc->formatInfo.hasDepth;
}

} // namespace

// ---- the tables ---------------------------------------------------------------------------------
void __glSwUpdateStencilTables(__GLContext* gc) {
    if (!gc->formatInfo.hasStencil) {
        return;
    }
    // (Validation has run the record's pick, which has nothing to choose, just before.)
    __GLSwStencilBuffer* b = &gc->stencilBuffer;
    // The tables keep their old contents while the test is off, so they have to be rebuilt after
    // it is switched on.
    if (!gc->enables.stencilTest) {
        return;
    }
    const __GLStencilState& s = gc->stencil;
    // The reference is masked once here; the stored value is masked at each lookup, so entry v
    // stands for an already masked value. With reference 0x13, value mask 0x0F and stored 0x25,
    // GL_LESS compares 3 < 5 and passes.
    const GLuint r = s.stencilRef & s.stencilValueMask & 0xFF;
    bool known = true;
    for (GLuint v = 0; v < 256 && known; ++v) {
        GLubyte pass = 0;
        switch (s.stencilFunc) {
        case GL_NEVER:
            pass = 0;
            break;
        case GL_LESS:
            pass = r < v;
            break;
        case GL_EQUAL:
            pass = r == v;
            break;
        case GL_LEQUAL:
            pass = r <= v;
            break;
        case GL_GREATER:
            pass = r > v;
            break;
        case GL_NOTEQUAL:
            pass = r != v;
            break;
        case GL_GEQUAL:
            pass = r >= v;
            break;
        case GL_ALWAYS:
            pass = 1;
            break;
        default:
            known = false; // a function outside the list leaves the test table as it was
            // Leaves the switch for the loop condition, which ends the loop at v = 0, before any
            // entry is written.
            continue;
        }
        b->testTable[v] = pass;
    }
    // GL_REPLACE writes the reference without the value mask, which belongs to the comparison
    // alone.
    const GLuint reference = s.stencilRef & 0xFF, writeMask = s.stencilWriteMask & 0xFF;
    BuildOpTable(b->failTable, s.stencilFail, reference, writeMask);
    BuildOpTable(b->depthFailTable, s.stencilDepthFail, reference, writeMask);
    BuildOpTable(b->depthPassTable, s.stencilDepthPass, reference, writeMask);
}

// ---- the record's procedures --------------------------------------------------------------------
void __glSwStencilBufferPickNop(__GLContext*, __GLSwStencilBuffer*) {}

GLint __glSwStencilBufferNop(__GLSwStencilBuffer*, GLint, GLint) {
    return 0;
}

GLint __glSwResizeStencilBuffer(__GLSwStencilBuffer* b, GLint width, GLint height) {
    const GLint result = __glSwAllocBufferMemory(&b->buffer, width, height);
    b->buffer.stride = b->buffer.width; // the old width when the memory could not be had
    return result;
}

// Takes the write mask straight from the context, not from the tables. With mask 0x0F, stored 0xA5
// and value 0x3C, the result is 0xAC.
void __glSwStoreStencil(__GLSwStencilBuffer* b, GLint x, GLint y, GLint value) {
    const GLuint mask = b->buffer.context->stencil.stencilWriteMask & 0xFF;
    GLubyte* p = At(b, x, y);
    *p = GLubyte((*p & ~mask) | (GLuint(value) & mask));
}

// Returns the whole stored byte, with neither mask applied.
GLint __glSwFetchStencil(__GLSwStencilBuffer* b, GLint x, GLint y) {
    return *At(b, x, y);
}

GLboolean __glSwTestStencil(__GLSwStencilBuffer* b, GLint x, GLint y) {
    const GLuint valueMask = b->buffer.context->stencil.stencilValueMask;
    // The index must be masked just as the reference was when the table was built, or the
    // comparison would see bits the state excludes.
    return b->testTable[*At(b, x, y) & valueMask & 0xFF];
}

// The write mask is already folded into the table, so the looked-up byte can be stored as it is.
// The same holds for the two procedures below.
void __glSwStencilOpFail(__GLSwStencilBuffer* b, GLint x, GLint y) {
    GLubyte* p = At(b, x, y);
    *p = b->failTable[*p];
}

void __glSwStencilOpZFail(__GLSwStencilBuffer* b, GLint x, GLint y) {
    GLubyte* p = At(b, x, y);
    *p = b->depthFailTable[*p];
}

void __glSwStencilOpZPass(__GLSwStencilBuffer* b, GLint x, GLint y) {
    GLubyte* p = At(b, x, y);
    *p = b->depthPassTable[*p];
}

// ---- span operations ----------------------------------------------------------------------------
void __glSwApplyStencilOpSpan(__GLSwStencilBuffer* b, GLint x, GLint y, GLint count,
                              const GLubyte* table) {
    GLubyte* p = At(b, x, y);
    GLint i = 0;
    // Eight pixels a round, then the rest one by one: a count of 20 takes two rounds and four
    // single steps. A count of 0 touches nothing.
    for (; i + 8 <= count; i += 8) {
        p[i] = table[p[i]];
        p[i + 1] = table[p[i + 1]];
        p[i + 2] = table[p[i + 2]];
        p[i + 3] = table[p[i + 3]];
        p[i + 4] = table[p[i + 4]];
        p[i + 5] = table[p[i + 5]];
        p[i + 6] = table[p[i + 6]];
        p[i + 7] = table[p[i + 7]];
    }
    for (; i < count; ++i) {
        p[i] = table[p[i]];
    }
}

namespace {

// The table applied to the pixels whose mask bit equals `bit`.
template <GLuint Bit>
void ApplyWhere(__GLSwStencilBuffer* b, GLint x, GLint y, GLint count, const GLubyte* table,
                const GLuint* masks) {
    GLubyte* p = At(b, x, y);
    for (GLint i = 0; i < count; ++i) {
        // Pixel 37, for instance, is in word 1 at shift 31 - 5 = 26.
        const GLuint set = (masks[i >> 5] >> (31 - (i & 31))) & 1;
        if (set == Bit) {
            p[i] = table[p[i]];
        }
    }
}

} // namespace

void __glSwApplyStencilOpUnmasked(__GLSwStencilBuffer* b, GLint x, GLint y, GLint count,
                                  const GLubyte* table, const GLuint* masks) {
    ApplyWhere<0>(b, x, y, count, table, masks);
}

void __glSwApplyStencilOpMasked(__GLSwStencilBuffer* b, GLint x, GLint y, GLint count,
                                const GLubyte* table, const GLuint* masks) {
    ApplyWhere<1>(b, x, y, count, table, masks);
}

// Only reads the buffer. It has to run before any operation on the span, since operations change
// the values being tested. The returned pass count lets the caller pick the all-pass and all-fail
// shortcuts.
GLint __glSwStencilTestWords(__GLSwStencilBuffer* b, GLint x, GLint y, GLint count,
                             GLuint* passWords) {
    const GLuint valueMask = b->buffer.context->stencil.stencilValueMask & 0xFF;
    const GLubyte* p = At(b, x, y);
    GLint passed = 0;
    for (GLint w = 0; w < WordCount(count); ++w) {
        GLuint word = 0;
        // The last word may be partial: with a count of 40 it holds 8 pixels in bits 31 to 24, and
        // its low bits stay zero.
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        for (GLint i = 0; i < n; ++i) {
            // Entries are exactly 0 or 1, so the same value serves as mask bit and as addend.
            const GLuint pass = b->testTable[p[32 * w + i] & valueMask];
            word |= pass << (31 - i);
            passed += GLint(pass);
        }
        passWords[w] = word;
    }
    return passed;
}

// ---- span stages --------------------------------------------------------------------------------
void __glSwStencilTestSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count) {
    if (count <= 0) {
        return;
    }
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    __GLContext* gc = draw->buffer.context;
    __GLSwStencilBuffer* b = &gc->stencilBuffer;
    // 64 words of 32 bits cover the 2,048 pixels the count was just cut to.
    GLuint pass[64];
    const GLint passed = __glSwStencilTestWords(b, span->x, span->y, count, pass);
    // With no pixel left, the fail operation is all there is to do and later stages are not
    // called.
    if (passed == 0) {
        __glSwApplyStencilOpSpan(b, span->x, span->y, count, b->failTable);
        return;
    }
    const int next = NextStage(gc);
    if (passed != count) {
        __glSwApplyStencilOpUnmasked(b, span->x, span->y, count, b->failTable, pass);
    }
    // With a depth stage to come, its result decides between the depth-fail and depth-pass
    // operations, so neither is applied here. Otherwise every pixel that passed takes the
    // depth-pass operation now.
    if (!DepthStageFollows(gc)) {
        if (passed == count) {
            __glSwApplyStencilOpSpan(b, span->x, span->y, count, b->depthPassTable);
        } else {
            __glSwApplyStencilOpMasked(b, span->x, span->y, count, b->depthPassTable, pass);
        }
    }
    // The unmasked stage is used only when the whole span survived; otherwise the pass words go
    // along so that failed pixels stay out.
    if (passed == count) {
        gc->spanStages[next](draw, span, shade, count);
    } else {
        gc->maskedSpanStages[next](draw, span, shade, count, pass);
    }
}

void __glSwStencilTestSpanMasked(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks) {
    if (count <= 0) {
        return;
    }
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    __GLContext* gc = draw->buffer.context;
    __GLSwStencilBuffer* b = &gc->stencilBuffer;
    GLuint tested[64], failGuard[64];
    // Tests every pixel, including those already masked out; the loop below drops them, which is
    // why the returned count is ignored.
    __glSwStencilTestWords(b, span->x, span->y, count, tested);
    bool any = false;
    for (GLint w = 0; w < WordCount(count); ++w) {
        tested[w] &= masks[w];
        // A guard bit is 0 only where a pixel came in live and failed, and those are the pixels
        // the fail operation is applied to. Input 1100 with result 1000 gives 0011 | 1000 = 1011,
        // leaving just the second pixel.
        failGuard[w] = ~masks[w] | tested[w];
        any = any || tested[w] != 0;
    }
    // Comes before the early return, because failed pixels need their operation even when none
    // passed.
    __glSwApplyStencilOpUnmasked(b, span->x, span->y, count, b->failTable, failGuard);
    if (!any) {
        return;
    }
    if (!DepthStageFollows(gc)) {
        __glSwApplyStencilOpMasked(b, span->x, span->y, count, b->depthPassTable, tested);
    }
    gc->maskedSpanStages[NextStage(gc)](draw, span, shade, count, tested);
}

// ---- clear --------------------------------------------------------------------------------------
void __glSwClearStencilBuffer(__GLSwStencilBuffer* b) {
    const __GLContext* gc = b->buffer.context;
    const GLint x0 = gc->clipBox[0], y0 = gc->clipBox[1], x1 = gc->clipBox[2], y1 = gc->clipBox[3];
    // Nothing is cleared without memory or with an empty clip box; the check also keeps the width
    // below from going negative before its conversion to an unsigned size.
    if (b->buffer.base == nullptr || x1 <= x0 || y1 <= y0) {
        return;
    }
    const GLuint mask = gc->stencil.stencilWriteMask & 0xFF;
    const GLuint value = gc->stencil.stencilClear & 0xFF;
    const SIZE_T width = SIZE_T(x1 - x0);
    // Going down in y walks forward through memory, as rows are stored top-down.
    for (GLint y = y1 - 1; y >= y0; --y) {
        GLubyte* p = At(b, x0, y);
        // With all eight bits writable the row can be filled outright; otherwise each byte is
        // merged to keep its protected bits.
        if (mask == 0xFF) {
            std::memset(p, int(value), width);
        } else {
            for (SIZE_T i = 0; i < width; ++i) {
                p[i] = GLubyte((p[i] & ~mask) | (value & mask));
            }
        }
    }
}

// The single-fragment stores: one procedure per combination of per-fragment tests (alpha, stencil,
// depth: the row) and draw-buffer shape (the column), so that storing a fragment tests no enable;
// the picker that installs the one the state asks for; and __glSwStoreFragmentHw, the
// self-contained store of the software procedures over the hardware path's vertices, which writes
// the draw buffer only.
//
// A fragment outside the clip box runs no test and changes nothing. Its depth, in depth-buffer
// units, reaches the depth test truncated toward zero as an unsigned integer: NaN and negative
// depths give 0, depths above the active depth maximum give the maximum.
#include "glstate/glstate.h"
#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

inline constexpr std::array<const char*, 54> kMemberNames = {
    "__glSwStoreFragmentFrontAndBack",
    "__glSwStoreFragmentFront",
    "__glSwStoreFragmentBack",
    "__glSwStoreFragmentLeft",
    "__glSwStoreFragmentRight",
    "__glSwStoreFragmentNone",
    "__glSwStoreFragmentAlphaFrontAndBack",
    "__glSwStoreFragmentAlphaFront",
    "__glSwStoreFragmentAlphaBack",
    "__glSwStoreFragmentAlphaLeft",
    "__glSwStoreFragmentAlphaRight",
    "__glSwStoreFragmentAlphaSingle",
    "__glSwStoreFragmentStencilFrontAndBack",
    "__glSwStoreFragmentStencilFront",
    "__glSwStoreFragmentStencilBack",
    "__glSwStoreFragmentStencilLeft",
    "__glSwStoreFragmentStencilRight",
    "__glSwStoreFragmentStencilSingle",
    "__glSwStoreFragmentStencilNone",
    "__glSwStoreFragmentAlphaStencilFrontAndBack",
    "__glSwStoreFragmentAlphaStencilFront",
    "__glSwStoreFragmentAlphaStencilBack",
    "__glSwStoreFragmentAlphaStencilLeft",
    "__glSwStoreFragmentAlphaStencilRight",
    "__glSwStoreFragmentAlphaStencilSingle",
    "__glSwStoreFragmentAlphaStencilNone",
    "__glSwStoreFragmentDepthFrontAndBack",
    "__glSwStoreFragmentDepthFront",
    "__glSwStoreFragmentDepthBack",
    "__glSwStoreFragmentDepthLeft",
    "__glSwStoreFragmentDepthRight",
    "__glSwStoreFragmentDepthSingle",
    "__glSwStoreFragmentDepthNone",
    "__glSwStoreFragmentAlphaDepthFrontAndBack",
    "__glSwStoreFragmentAlphaDepthFront",
    "__glSwStoreFragmentAlphaDepthBack",
    "__glSwStoreFragmentAlphaDepthLeft",
    "__glSwStoreFragmentAlphaDepthRight",
    "__glSwStoreFragmentAlphaDepthSingle",
    "__glSwStoreFragmentAlphaDepthNone",
    "__glSwStoreFragmentStencilDepthFrontAndBack",
    "__glSwStoreFragmentStencilDepthFront",
    "__glSwStoreFragmentStencilDepthBack",
    "__glSwStoreFragmentStencilDepthLeft",
    "__glSwStoreFragmentStencilDepthRight",
    "__glSwStoreFragmentStencilDepthSingle",
    "__glSwStoreFragmentStencilDepthNone",
    "__glSwStoreFragmentAlphaStencilDepthFrontAndBack",
    "__glSwStoreFragmentAlphaStencilDepthFront",
    "__glSwStoreFragmentAlphaStencilDepthBack",
    "__glSwStoreFragmentAlphaStencilDepthLeft",
    "__glSwStoreFragmentAlphaStencilDepthRight",
    "__glSwStoreFragmentAlphaStencilDepthSingle",
    "__glSwStoreFragmentAlphaStencilDepthNone",
};
// Row x 7 + column of each member.
inline constexpr std::array<GLuint, 54> kMemberSlots = {
    0,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
};
// The member in each slot of the 8 x 7 table; -1 for the empty slot.
inline constexpr std::array<int, 56> kSlotMembers = {
    0,  1,  2,  3,  4,  -1, 5,  6,  7,  8,  9,  10, 11, 5,  12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
    36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,
};

// The column's buffers, in the order they are stored.
template <GLuint Column>
inline void StoreColumn(__GLContext* gc, __GLSwColorBuffer* draw, const __GLFragment* f) {
    auto store = [f](__GLSwColorBuffer* b) {
        if (b != nullptr) {
            b->store(b, f);
        }
    };
    if constexpr (Column == 0) {
        store(gc->backBuffer);
        store(gc->frontBuffer);
        store(gc->backRightBuffer);
        store(gc->frontRightBuffer);
    } else if constexpr (Column == 1) {
        store(gc->frontBuffer);
        store(gc->frontRightBuffer);
    } else if constexpr (Column == 2) {
        store(gc->backBuffer);
        store(gc->backRightBuffer);
    } else if constexpr (Column == 3) {
        store(gc->backBuffer);
        store(gc->frontBuffer);
    } else if constexpr (Column == 4) {
        store(gc->backRightBuffer);
        store(gc->frontRightBuffer);
    } else if constexpr (Column == 5) {
        store(draw);
    }
}

// The stencil and depth tests of a row: false when the fragment is dropped (after the stencil
// side effects of its failure).
template <bool Stencil, bool Depth>
inline bool StencilAndDepth(__GLContext* gc, GLint x, GLint y, GLfloat z) {
    __GLSwStencilBuffer* s = &gc->stencilBuffer;
    GLubyte* stored = nullptr;
    if constexpr (Stencil) {
        stored = __glSwStencilAddress(s, x, y);
        const GLuint valueMask = gc->stencil.stencilValueMask & 0xFF;
        if (!s->testTable[*stored & valueMask]) {
            *stored = s->failTable[*stored];
            return false;
        }
    }
    if constexpr (Depth) {
        __GLSwDepthBuffer* d = &gc->depthBuffer;
        if (!d->pixelTest(d, x, y, __glTruncToUint(z, d->activeDepthMax))) {
            if constexpr (Stencil) {
                *stored = s->depthFailTable[*stored];
            }
            return false;
        }
    }
    if constexpr (Stencil) {
        *stored = s->depthPassTable[*stored];
    }
    return true;
}

template <GLuint Member> void StoreFragment(__GLSwColorBuffer* draw, const __GLFragment* f) {
    constexpr GLuint row = kMemberSlots[Member] / 7, column = kMemberSlots[Member] % 7;
    __GLContext* gc = draw->buffer.context;
    const GLint x = f->x, y = f->y;
    if (!__glSwInClipBox(gc, x, y)) {
        return;
    }
    if constexpr ((row & 1) != 0) {
        if (!__glSwAlphaTestPasses(gc, __glTruncToInt(f->alpha))) {
            return;
        }
    }
    if (!StencilAndDepth<(row & 2) != 0, (row & 4) != 0>(gc, x, y, f->z)) {
        return;
    }
    StoreColumn<column>(gc, draw, f);
}

using __GLFragmentStoreFamily = __GLFamilyTable<__GLFragmentStoreProc, kMemberNames.size()>;

} // namespace

const __GLFragmentStoreFamily __glSwFragmentStoreFamily = __glMakeFamily<__GLFragmentStoreProc>(
    kMemberNames, []<GLuint V>() { return &StoreFragment<V>; });
KVX_GL_REGISTER_FAMILY(__glSwFragmentStoreFamily, "__glSwStoreFragment");

namespace {

std::array<__GLNamedProc<__GLFragmentStoreProc>, 56> SlotTable() {
    std::array<__GLNamedProc<__GLFragmentStoreProc>, 56> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (kSlotMembers[i] >= 0) {
            table[i] = __glSwFragmentStoreFamily[std::size_t(kSlotMembers[i])];
        }
    }
    return table;
}

} // namespace

const std::array<__GLNamedProc<__GLFragmentStoreProc>, 56> __glSwFragmentStoreProcs = SlotTable();

// ---- the picker ---------------------------------------------------------------------------------
void __glSwPickFragmentStore(__GLContext* gc) {
    const __GLEnables& e = gc->enables;
    const __GLPixelFormatInfo& info = gc->formatInfo;
    const bool alpha = e.alphaTest && info.rgbaMode;
    const bool stencil = info.hasStencil && e.stencilTest;
    const bool depth = info.hasDepth && e.depthTest;
    GLuint column;
    switch (gc->colorBuffer.drawBuffer) {
    case GL_NONE:
        column = 6;
        break;
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_AUX0:
    case GL_AUX1:
    case GL_AUX2:
    case GL_AUX3:
        if (!alpha && !stencil && !depth) {
            // No test: the draw record's own store (nothing without one).
            const __GLSwColorBuffer* draw = gc->drawBufferRecord;
            gc->fragmentStoreProc =
                draw != nullptr
                    ? draw->store
                    : __glSwFragmentStoreProcs[__glSwFragmentStoreIndex(false, false, false, 6)]
                          .proc;
            return;
        }
        column = 5;
        break;
    case GL_FRONT:
        column = 1;
        break;
    case GL_BACK:
        column = 2;
        break;
    case GL_LEFT:
        column = 3;
        break;
    case GL_RIGHT:
        column = 4;
        break;
    case GL_FRONT_AND_BACK:
        column = 0;
        break;
    default:
        return;
    }
    gc->fragmentStoreProc =
        __glSwFragmentStoreProcs[__glSwFragmentStoreIndex(alpha, stencil, depth, column)].proc;
}

// The store a context starts with, until the picker runs: the draw record's own store.
void __glSwStoreFragment(__GLSwColorBuffer* buffer, const __GLFragment* fragment) {
    buffer->store(buffer, fragment);
}

// ---- the store over hardware-path vertices ------------------------------------------------------
void __glSwStoreFragmentHw(__GLSwColorBuffer* draw, const __GLFragment* fragment) {
    __GLContext* gc = draw->buffer.context;
    const __GLEnables& e = gc->enables;
    const bool stencil = gc->formatInfo.hasStencil && e.stencilTest;
    const bool depth = gc->formatInfo.hasDepth && e.depthTest;
    const GLint x = fragment->x, y = fragment->y;
    if (!__glSwInClipBox(gc, x, y)) {
        return;
    }
    // This store takes the nearest alpha level; the table members truncate.
    if (e.alphaTest && !__glSwAlphaTestPasses(gc, __glNearestToInt(fragment->alpha))) {
        return;
    }
    bool passed;
    if (stencil) {
        passed = depth ? StencilAndDepth<true, true>(gc, x, y, fragment->z)
                       : StencilAndDepth<true, false>(gc, x, y, fragment->z);
    } else {
        passed = depth ? StencilAndDepth<false, true>(gc, x, y, fragment->z) : true;
    }
    if (!passed || draw->buffer.base == nullptr) {
        return;
    }
    __GLFragment scratch;
    if (e.blend) {
        scratch.x = x;
        scratch.y = y;
        scratch.z = fragment->z;
        fragment = gc->blendProc(gc, draw, fragment, &scratch);
    }
    const GLint d = __glSwDitherMatrix[y & 3][x & 3];
    auto integer = [&](GLfloat v) {
        return e.dither ? __glDitherToInt(v, d) : __glNearestToInt(v);
    };
    // Packing clamps each component to its clamp maximum.
    GLuint value = __glSwPackRGBA(gc, draw, integer(fragment->red), integer(fragment->green),
                                  integer(fragment->blue), integer(fragment->alpha));
    GLubyte* at = __glSwColorAddress(draw, x, y);
    const GLint bytes = draw->buffer.elementSize;
    auto read = [at, bytes]() {
        GLuint v = 0;
        for (GLint i = 0; i < bytes; ++i) {
            v |= GLuint(at[i]) << (8 * i);
        }
        return v;
    };
    if (gc->partialMask || e.colorLogicOp) {
        const GLuint destination = read();
        if (e.colorLogicOp) {
            value = __glSwApplyLogicOp(gc->colorBuffer.logicOp, value, destination) &
                    (gc->writableBits | gc->protectedBits);
        }
        if (gc->partialMask) {
            value = (value & gc->writableBits) | (destination & gc->protectedBits);
        }
    }
    if (gc->colorBuffer.drawBuffer == GL_NONE) {
        return;
    }
    for (GLint i = 0; i < bytes; ++i) {
        at[i] = GLubyte(value >> (8 * i));
    }
}

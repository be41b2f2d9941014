// The depth stage of the span chain: the span tests (per element width, depth function, write
// mask and polygon offset, plain and masked, 128 in all) and the two span drivers per width that
// cut a span into groups of 32 pixels, apply the stencil side effects and call the next stage.
//
// A span test runs over n (0 to 32) consecutive elements from p. The running depth (depth units)
// is converted per pixel by truncation, saturated to the element's range (a NaN gives 0), so a
// depth a rounding step above 65535 cannot wrap to 0 in a 16-bit buffer; the offset forms add
// the primitive's offset term and clamp the sum to 0 and the depth maximum. The running depth
// advances by dz for every pixel, tested or not, one single-precision addition at a time, so a
// span cut into groups accumulates exactly as one long run. The pass mask has pixel i in bit
// 31 - i. The loops are bounded by n and read and write only the group's own elements.
#include <emmintrin.h>

#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// The largest float below 2^31: the 32-bit elements saturate there (their range is 24 bits).
constexpr GLfloat kMaxDepth32 = 2147483520.0f;

template <typename T> inline GLfloat ElementLimit() {
    return sizeof(T) == 2 ? 65535.0f : kMaxDepth32;
}

// Truncates v saturated to [0, limit]; NaN gives 0.
inline GLuint Saturate(GLfloat v, GLfloat limit) {
    GLfloat c = v > 0.0f ? v : 0.0f;
    c = c < limit ? c : limit;
    return GLuint(GLint(c));
}

template <GLuint Func> inline bool Compare(GLuint tested, GLuint stored) {
    if constexpr (Func == 1) {
        return tested < stored;
    } else if constexpr (Func == 2) {
        return tested == stored;
    } else if constexpr (Func == 3) {
        return tested <= stored;
    } else if constexpr (Func == 4) {
        return tested > stored;
    } else if constexpr (Func == 5) {
        return tested != stored;
    } else if constexpr (Func == 6) {
        return tested >= stored;
    } else {
        return true;
    }
}

inline GLuint FirstBits(GLint n) {
    return n >= 32 ? ~0u : ~(~0u >> n);
}

// A whole group of 32 without offset, four lanes at a time: the running depths are formed one
// addition at a time first (the same sums as the plain loop), then saturated, truncated and
// compared in SSE2 lanes (unsigned, by flipping the sign bits); a writing test then stores the
// depth of each passing pixel. Returns the pass mask before the input word is applied.
template <typename T, GLuint Func>
inline GLuint Group32(const T* p, GLfloat* zs, GLuint* ds, GLfloat& z, GLfloat dz) {
    for (GLint i = 0; i < 32; ++i) {
        zs[i] = z;
        z += dz;
    }
    // Lane bits j = 0..3 of movemask are pixels 4k + j: reversed into bits 3 - j.
    static constexpr GLubyte kReverse[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const __m128 zero = _mm_setzero_ps(), limit = _mm_set1_ps(ElementLimit<T>());
    const __m128i sign = _mm_set1_epi32(GLint(0x80000000u));
    GLuint mask = 0;
    for (GLint k = 0; k < 8; ++k) {
        __m128 zv = _mm_loadu_ps(zs + 4 * k);
        zv = _mm_min_ps(_mm_max_ps(zv, zero), limit); // NaN gives 0
        const __m128i depth = _mm_cvttps_epi32(zv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ds + 4 * k), depth);
        const __m128i d = _mm_xor_si128(depth, sign);
        __m128i stored;
        if constexpr (sizeof(T) == 2) {
            stored = _mm_unpacklo_epi16(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * k)), _mm_setzero_si128());
        } else {
            stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
        }
        stored = _mm_xor_si128(stored, sign);
        __m128i pass;
        if constexpr (Func == 1) {
            pass = _mm_cmplt_epi32(d, stored);
        } else if constexpr (Func == 2) {
            pass = _mm_cmpeq_epi32(d, stored);
        } else if constexpr (Func == 3) {
            pass = _mm_xor_si128(_mm_cmpgt_epi32(d, stored), _mm_set1_epi32(-1));
        } else if constexpr (Func == 4) {
            pass = _mm_cmpgt_epi32(d, stored);
        } else if constexpr (Func == 5) {
            pass = _mm_xor_si128(_mm_cmpeq_epi32(d, stored), _mm_set1_epi32(-1));
        } else {
            pass = _mm_xor_si128(_mm_cmplt_epi32(d, stored), _mm_set1_epi32(-1));
        }
        const GLuint bits = GLuint(_mm_movemask_ps(_mm_castsi128_ps(pass)));
        mask |= GLuint(kReverse[bits]) << (28 - 4 * k);
    }
    return mask;
}

inline GLint CountBits(GLuint v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return GLint((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Member V of a table: bits 0-2 the function (0 NEVER .. 7 ALWAYS), bit 3 write, bit 4 offset.
template <typename T, GLuint V, bool Masked>
inline GLuint Test(void* at, GLfloat* zp, GLfloat offset, GLuint maximum, GLfloat dz,
                   GLint* passCount, GLint n, GLuint input) {
    constexpr GLuint func = V & 7;
    constexpr bool write = (V & 8) != 0, offsetForm = (V & 16) != 0;
    if (n <= 0) {
        return 0;
    }
    n = n < 32 ? n : 32;
    GLfloat z = *zp;
    GLuint mask = 0;
    GLint passes = 0;
    if constexpr (func == 0 || (func == 7 && !write)) {
        // NEVER reads and writes nothing; ALWAYS without writing passes without reading.
        for (GLint i = 0; i < n; ++i) {
            z += dz;
        }
        if constexpr (func == 7) {
            mask = Masked ? input & FirstBits(n) : FirstBits(n);
            passes = n;
        }
    } else if (!offsetForm && func != 7 && n == 32) {
        T* p = static_cast<T*>(at);
        GLfloat zs[32];
        GLuint ds[32];
        mask = Group32<T, func>(p, zs, ds, z, dz);
        if constexpr (Masked) {
            mask &= input;
        }
        if constexpr (write) {
            if (mask == ~0u) {
                for (GLint i = 0; i < 32; ++i) {
                    p[i] = T(ds[i]);
                }
            } else if (mask != 0) {
                for (GLint i = 0; i < 32; ++i) {
                    if ((mask >> (31 - i)) & 1u) {
                        p[i] = T(ds[i]);
                    }
                }
            }
        }
        passes = CountBits(mask);
    } else {
        T* p = static_cast<T*>(at);
        const GLfloat limit = ElementLimit<T>();
        GLfloat maxf = 0.0f;
        if constexpr (offsetForm) {
            maxf = GLfloat(maximum) < limit ? GLfloat(maximum) : limit;
        }
        for (GLint i = 0; i < n; ++i) {
            GLuint d = Saturate(z, limit);
            if constexpr (offsetForm) {
                d = Saturate(GLfloat(d) + offset, maxf);
            }
            const GLuint stored = p[i];
            GLuint pass = Compare<func>(d, stored) ? 1u : 0u;
            if constexpr (Masked) {
                pass &= input >> (31 - i);
            }
            if constexpr (write) {
                if (pass) {
                    p[i] = T(d);
                }
            }
            mask |= pass << (31 - i);
            passes += GLint(pass);
            z += dz;
        }
    }
    *zp = z;
    if constexpr (!Masked) {
        *passCount += passes;
    }
    return mask;
}

template <typename T, GLuint V>
GLuint SpanTest(void* p, GLfloat* z, GLfloat offset, GLuint maximum, GLfloat dz, GLint* passCount,
                GLint n) {
    return Test<T, V, false>(p, z, offset, maximum, dz, passCount, n, 0);
}

template <typename T, GLuint V>
GLuint MaskedSpanTest(void* p, GLfloat* z, GLfloat offset, GLuint maximum, GLfloat dz, GLint n,
                      GLuint input) {
    return Test<T, V, true>(p, z, offset, maximum, dz, nullptr, n, input);
}

// ---- drivers ----------------------------------------------------------------------------------
// The depth stage's successors: after the alpha and stencil stages that precede it.
inline GLint NextStage(const __GLContext* gc) {
    GLint next = 1;
    const __GLSpanProc first = gc->spanStages[0];
    next += first == __glSwAlphaTestSpan || first == __glSwTextureAlphaTestSpan ? 1 : 0;
    next += gc->enables.stencilTest && gc->formatInfo.hasStencil ? 1 : 0;
    return next;
}

inline bool StencilActive(const __GLContext* gc) {
    return gc->enables.stencilTest && gc->formatInfo.hasStencil;
}

template <typename T>
void Driver(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count,
            const __GLFamilyTable<__GLDepthSpanTestProc, 32>& table) {
    __GLContext* gc = draw->buffer.context;
    if (count <= 0) {
        return;
    }
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    __GLSwDepthBuffer* db = &gc->depthBuffer;
    const __GLDepthSpanTestProc test =
        table[__glSwDepthSpanIndex(gc->depth.depthFunc, gc->depth.depthWriteMask != 0,
                                   __glSwAnyPolygonOffset(gc))]
            .proc;
    T* p = __glSwDepthAddress<T>(db, span->x, span->y);
    GLfloat z = span->z;
    const GLfloat offset = shade->zOffset, dz = shade->dzdx;
    const GLuint maximum = db->activeDepthMax;
    GLint passed = 0;
    GLuint masks[64];
    for (GLint w = 0; 32 * w < count; ++w) {
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        masks[w] = test(p, &z, offset, maximum, dz, &passed, n);
        p += n;
    }
    __GLSwStencilBuffer* sb = &gc->stencilBuffer;
    const GLint next = NextStage(gc);
    if (passed == count) {
        if (StencilActive(gc)) {
            __glSwApplyStencilOpSpan(sb, span->x, span->y, count, sb->depthPassTable);
        }
        gc->spanStages[next](draw, span, shade, count);
    } else if (passed != 0) {
        if (StencilActive(gc)) {
            __glSwApplyStencilOpMasked(sb, span->x, span->y, count, sb->depthPassTable, masks);
            __glSwApplyStencilOpUnmasked(sb, span->x, span->y, count, sb->depthFailTable, masks);
        }
        gc->maskedSpanStages[next](draw, span, shade, count, masks);
    } else if (StencilActive(gc)) {
        __glSwApplyStencilOpSpan(sb, span->x, span->y, count, sb->depthFailTable);
    }
}

template <typename T>
void MaskedDriver(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count,
                  GLuint* input, const __GLFamilyTable<__GLDepthMaskedSpanTestProc, 32>& table) {
    __GLContext* gc = draw->buffer.context;
    if (count <= 0) {
        return;
    }
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    __GLSwDepthBuffer* db = &gc->depthBuffer;
    const __GLDepthMaskedSpanTestProc test =
        table[__glSwDepthSpanIndex(gc->depth.depthFunc, gc->depth.depthWriteMask != 0,
                                   __glSwAnyPolygonOffset(gc))]
            .proc;
    T* p = __glSwDepthAddress<T>(db, span->x, span->y);
    GLfloat z = span->z;
    const GLfloat offset = shade->zOffset, dz = shade->dzdx;
    const GLuint maximum = db->activeDepthMax;
    GLuint pass[64], fail[64];
    GLuint any = 0;
    for (GLint w = 0; 32 * w < count; ++w) {
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        const GLuint out = test(p, &z, offset, maximum, dz, n, input[w]);
        pass[w] = out;
        // Clear bits mark the input pixels that failed the depth test.
        fail[w] = ~input[w] | out;
        any |= out;
        p += n;
    }
    if (StencilActive(gc)) {
        __GLSwStencilBuffer* sb = &gc->stencilBuffer;
        __glSwApplyStencilOpUnmasked(sb, span->x, span->y, count, sb->depthFailTable, fail);
        if (any != 0) {
            __glSwApplyStencilOpMasked(sb, span->x, span->y, count, sb->depthPassTable, pass);
        }
    }
    if (any != 0) {
        gc->maskedSpanStages[NextStage(gc)](draw, span, shade, count, pass);
    }
}

} // namespace

const __GLFamilyTable<__GLDepthSpanTestProc, 32> __glSwDepthSpan16Procs =
    __glMakeFamily<__GLDepthSpanTestProc>(__glSwDepthSpan16Names,
                                          []<GLuint V>() { return &SpanTest<GLushort, V>; });
const __GLFamilyTable<__GLDepthMaskedSpanTestProc, 32> __glSwDepthMaskedSpan16Procs =
    __glMakeFamily<__GLDepthMaskedSpanTestProc>(
        __glSwDepthMaskedSpan16Names, []<GLuint V>() { return &MaskedSpanTest<GLushort, V>; });
const __GLFamilyTable<__GLDepthSpanTestProc, 32> __glSwDepthSpan32Procs =
    __glMakeFamily<__GLDepthSpanTestProc>(__glSwDepthSpan32Names,
                                          []<GLuint V>() { return &SpanTest<GLuint, V>; });
const __GLFamilyTable<__GLDepthMaskedSpanTestProc, 32> __glSwDepthMaskedSpan32Procs =
    __glMakeFamily<__GLDepthMaskedSpanTestProc>(
        __glSwDepthMaskedSpan32Names, []<GLuint V>() { return &MaskedSpanTest<GLuint, V>; });
KVX_GL_REGISTER_FAMILY(__glSwDepthSpan16Procs, "__glSwDepthSpan16");
KVX_GL_REGISTER_FAMILY(__glSwDepthMaskedSpan16Procs, "__glSwDepthMaskedSpan16");
KVX_GL_REGISTER_FAMILY(__glSwDepthSpan32Procs, "__glSwDepthSpan32");
KVX_GL_REGISTER_FAMILY(__glSwDepthMaskedSpan32Procs, "__glSwDepthMaskedSpan32");

void __glSwDepthTestSpan16(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count) {
    Driver<GLushort>(draw, span, shade, count, __glSwDepthSpan16Procs);
}
void __glSwDepthTestSpan32(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count) {
    Driver<GLuint>(draw, span, shade, count, __glSwDepthSpan32Procs);
}
void __glSwDepthTestMaskedSpan16(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks) {
    MaskedDriver<GLushort>(draw, span, shade, count, masks, __glSwDepthMaskedSpan16Procs);
}
void __glSwDepthTestMaskedSpan32(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks) {
    MaskedDriver<GLuint>(draw, span, shade, count, masks, __glSwDepthMaskedSpan32Procs);
}

// The colour side of the fragment operations: the alpha-test table and the per-fragment alpha
// test, the blend and blend-factor procedures, and the picker that installs them after every state
// change. Colours are floats in the units of the context's active colour scale (the front record's,
// which every record of a context shares); factors are in [0, 1].
#include <cmath>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// The scale's per-channel values.
struct Channels {
    // The order red, green, blue, alpha is fixed: the blend code walks a fragment's colours as
    // four consecutive floats from its red field and indexes these arrays with the same i.
    GLfloat max[4];
    GLfloat recip[4];
};

inline Channels ScaleOf(const __GLContext* gc) {
    const __GLColorScale* s = gc->colorScale;
    return {{s->redMax, s->greenMax, s->blueMax, s->alphaMax},
            {s->redRecip, s->greenRecip, s->blueRecip, s->alphaRecip}};
}

// Reads the pixel under the fragment into d[0..3], in the same units as the fragment's colours.
// The callers multiply by the reciprocals when they need a factor.
inline void FetchDestination(__GLSwColorBuffer* buffer, const __GLFragment* f, GLfloat* d) {
    buffer->fetch(buffer, f->x, f->y, d);
}

// Factor procedure F, by the order of __glSwBlendFactorNames.
template <GLuint F>
void Factor(__GLSwColorBuffer* buffer, const __GLFragment* source, GLfloat* out) {
    // A factor procedure is given no context, so it reaches the scale and the blend colour through
    // the buffer's back pointer.
    const __GLContext* gc = buffer->buffer.context;
    const Channels c = ScaleOf(gc);
    const GLfloat* s = &source->red;
    const GLfloat* k = gc->colorBuffer.blendColor;
    GLfloat d[4];
    // Only the factors computed from the destination pay for a fetch. A new factor that reads d
    // must be added to this list, or it would use an uninitialised array.
    if constexpr (F == 4 || F == 5 || F == 8 || F == 9 || F == 10) {
        FetchDestination(buffer, source, d);
    }
    if constexpr (F == 0) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
    } else if constexpr (F == 1) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
    } else if constexpr (F == 2 || F == 3) {
        for (int i = 0; i < 4; ++i) {
            // The reciprocal turns a colour in scale units into a factor: with a maximum of 255, a
            // red of 51 gives 0.2, or 0.8 for the one-minus form.
            out[i] = F == 2 ? s[i] * c.recip[i] : 1.0f - s[i] * c.recip[i];
        }
    } else if constexpr (F == 4 || F == 5) {
        for (int i = 0; i < 4; ++i) {
            out[i] = F == 4 ? d[i] * c.recip[i] : 1.0f - d[i] * c.recip[i];
        }
    } else if constexpr (F == 6 || F == 7) {
        const GLfloat a = s[3] * c.recip[3];
        out[0] = out[1] = out[2] = out[3] = F == 6 ? a : 1.0f - a;
    } else if constexpr (F == 8 || F == 9) {
        const GLfloat a = d[3] * c.recip[3];
        out[0] = out[1] = out[2] = out[3] = F == 8 ? a : 1.0f - a;
    } else if constexpr (F == 10) {
        // The saturating factor is the smaller of the source alpha and the room left in the
        // destination alpha. With source alpha 0.75 and destination alpha 0.5, room is 0.5, so
        // red, green and blue get 0.5 while alpha gets 1.
        const GLfloat sa = s[3] * c.recip[3], room = 1.0f - d[3] * c.recip[3];
        out[0] = out[1] = out[2] = sa < room ? sa : room;
        out[3] = 1.0f;
    } else if constexpr (F == 11 || F == 12) {
        for (int i = 0; i < 4; ++i) {
            // The blend colour is used as a factor directly, without the reciprocals that the
            // fragment and pixel colours need.
            out[i] = F == 11 ? k[i] : 1.0f - k[i];
        }
    } else {
        out[0] = out[1] = out[2] = out[3] = F == 13 ? k[3] : 1.0f - k[3];
    }
}

// Blend procedure B, by the order of __glSwBlendNames.
template <GLuint B>
const __GLFragment* Blend(__GLContext* gc, __GLSwColorBuffer* buffer, const __GLFragment* source,
                          __GLFragment* scratch) {
    if constexpr (B == __GL_BLEND_NOP) {
        // The source itself comes back and scratch stays unwritten, so a caller must go on with
        // the returned pointer. The other procedures write just the four colours of scratch, not
        // its position or depth.
        return source;
    } else {
        const Channels c = ScaleOf(gc);
        const GLfloat* s = &source->red;
        GLfloat* out = &scratch->red;
        GLfloat d[4];
        if constexpr (B == __GL_BLEND_ADD || B == __GL_BLEND_SUBTRACT) {
            GLfloat sf[4], df[4];
            // Both factor slots must match the current blend state before this runs. Each
            // procedure may fetch the destination for itself; the fetch below is for the colour
            // being blended.
            gc->srcFactorProc(buffer, source, sf);
            gc->dstFactorProc(buffer, source, df);
            FetchDestination(buffer, source, d);
            if constexpr (B == __GL_BLEND_ADD) {
                for (int i = 0; i < 4; ++i) {
                    const GLfloat v = s[i] * sf[i] + d[i] * df[i];
                    // Only the top needs a clamp, since a sum of non-negative products cannot fall
                    // below zero. With both factors 1 and a maximum of 255, 200 + 100 gives 300
                    // and is held to 255.
                    out[i] = v > c.max[i] ? c.max[i] : v;
                }
            } else {
                // One procedure serves both subtract equations, so the direction is read from the
                // state at each call instead of being fixed by the picker.
                const bool reverse = gc->colorBuffer.blendEquation == GL_FUNC_REVERSE_SUBTRACT_EXT;
                for (int i = 0; i < 4; ++i) {
                    const GLfloat v =
                        reverse ? d[i] * df[i] - s[i] * sf[i] : s[i] * sf[i] - d[i] * df[i];
                    out[i] = v < 0.0f ? 0.0f : v; // negative zero is not below zero: it stays
                }
            }
        } else if constexpr (B == __GL_BLEND_MIN || B == __GL_BLEND_MAX) {
            // Minimum and maximum compare the unscaled colours and do not call the factor
            // procedures.
            FetchDestination(buffer, source, d);
            for (int i = 0; i < 4; ++i) {
                if constexpr (B == __GL_BLEND_MIN) {
                    out[i] = d[i] <= s[i] ? d[i] : s[i];
                } else {
                    out[i] = d[i] < s[i] ? s[i] : d[i];
                }
            }
        } else if constexpr (B == __GL_BLEND_SRC_ALPHA_ZERO) {
            // The destination's weight is zero, so it is not fetched, and a factor of at most 1
            // cannot lift a colour above its maximum, so there is no clamp.
            const GLfloat f = s[3] * c.recip[3];
            for (int i = 0; i < 4; ++i) {
                out[i] = s[i] * f;
            }
        } else {
            const GLfloat f = s[3] * c.recip[3];
            FetchDestination(buffer, source, d);
            for (int i = 0; i < 4; ++i) {
                GLfloat v;
                if constexpr (B == __GL_BLEND_SRC_ALPHA_ONE) {
                    v = s[i] * f + d[i];
                } else if constexpr (B == __GL_BLEND_SRC_ALPHA_ONE_MINUS) {
                    // With a maximum of 255, a source alpha of 63.75 gives f = 0.25; source 200
                    // over destination 100 then yields 50 + 75 = 125.
                    v = s[i] * f + d[i] * (1.0f - f);
                } else {
                    v = s[i] * (1.0f - f) + d[i] * f;
                }
                out[i] = v > c.max[i] ? c.max[i] : v;
            }
        }
        return scratch;
    }
}

} // namespace

// Entry V holds Factor<V>, so the names' order, the branch numbers in Factor and the index from
// __glSwBlendFactorIndex have to agree. Changing one alone would install the wrong factor.
const __GLFamilyTable<__GLBlendFactorProc, 15> __glSwBlendFactorProcs =
    __glMakeFamily<__GLBlendFactorProc>(__glSwBlendFactorNames,
                                        []<GLuint V>() { return &Factor<V>; });
KVX_GL_REGISTER_FAMILY(__glSwBlendFactorProcs, "__glSwBlendFactor");
const __GLFamilyTable<__GLBlendProc, 9> __glSwBlendProcs =
    __glMakeFamily<__GLBlendProc>(__glSwBlendNames, []<GLuint V>() { return &Blend<V>; });
KVX_GL_REGISTER_FAMILY(__glSwBlendProcs, "__glSwBlend");

// ---- the picker ---------------------------------------------------------------------------------
void __glSwPickBlendProcs(__GLContext* gc) {
    // In colour-index mode the blend and factor slots are all left as they are.
    if (gc->formatInfo.colorIndexMode) {
        return;
    }
    if (!gc->enables.blend) {
        gc->blendProc = __glSwBlendProcs[__GL_BLEND_NOP].proc;
        return;
    }
    const GLenum src = gc->colorBuffer.blendSrc, dst = gc->colorBuffer.blendDst;
    GLuint blend;
    switch (gc->colorBuffer.blendEquation) {
    case GL_FUNC_ADD_EXT: {
        struct FastPair {
            GLenum src, dst;
            GLuint blend;
        };
        // These pairs under the add equation have a procedure with the factors built in, which
        // saves two indirect calls per fragment. One and zero reduce to the source itself, hence
        // the no-op.
        static constexpr FastPair kFast[] = {
            {GL_ONE, GL_ZERO, __GL_BLEND_NOP},
            {GL_SRC_ALPHA, GL_ZERO, __GL_BLEND_SRC_ALPHA_ZERO},
            {GL_SRC_ALPHA, GL_ONE, __GL_BLEND_SRC_ALPHA_ONE},
            {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, __GL_BLEND_SRC_ALPHA_ONE_MINUS},
            {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, __GL_BLEND_ONE_MINUS_SRC_ALPHA_SRC_ALPHA},
        };
        for (const FastPair& p : kFast) {
            if (p.src == src && p.dst == dst) {
                // Leaving them is harmless because none of the procedures in this list calls a
                // factor slot.
                gc->blendProc = __glSwBlendProcs[p.blend].proc; // the factor slots stay
                return;
            }
        }
        blend = __GL_BLEND_ADD;
        break;
    }
    case GL_MIN_EXT:
        blend = __GL_BLEND_MIN;
        break;
    case GL_MAX_EXT:
        blend = __GL_BLEND_MAX;
        break;
    case GL_FUNC_SUBTRACT_EXT:
    case GL_FUNC_REVERSE_SUBTRACT_EXT:
        blend = __GL_BLEND_SUBTRACT;
        break;
    default:
        return; // an equation it does not know leaves the procedure as it was
    }
    gc->blendProc = __glSwBlendProcs[blend].proc;
    // An index of 15 or more means the factor is not in the table; that slot then keeps its
    // earlier procedure. Minimum and maximum also pass through here, although they do not use the
    // slots.
    const GLuint s = __glSwBlendFactorIndex(src), d = __glSwBlendFactorIndex(dst);
    if (s < 15) {
        gc->srcFactorProc = __glSwBlendFactorProcs[s].proc;
    }
    if (d < 15) {
        gc->dstFactorProc = __glSwBlendFactorProcs[d].proc;
    }
}

// ---- alpha test ---------------------------------------------------------------------------------
void __glSwBuildAlphaTestTable(__GLContext* gc) {
    __GLSwColorBuffer* front = gc->frontBuffer;
    const __GLColorScale& s = front->softwareScale;
    // Levels above this are never written, so each lookup has to hold its level to the same limit.
    // Four alpha bits give levels 0 to 15; eight bits, or none, give 0 to 255.
    const GLint levels = s.alphaClampMax < 255 ? s.alphaClampMax : 255;
    // The reference level under the rounding mode in force (by default to nearest, ties even).
    const GLint ref = __glRoundToInt(gc->colorBuffer.alphaRef * s.alphaMax);
    // For example, a reference of 0.5 with a maximum of 255 is 127.5, which rounds to 128 by
    // default; GL_GEQUAL then passes levels 128 to 255 and GL_GREATER starts at 129.
    for (GLint i = 0; i <= levels; ++i) {
        GLubyte pass = 0;
        switch (gc->colorBuffer.alphaFunc) {
        case GL_LESS:
            pass = i < ref;
            break;
        case GL_EQUAL:
            pass = i == ref;
            break;
        case GL_LEQUAL:
            pass = i <= ref;
            break;
        case GL_GREATER:
            pass = i > ref;
            break;
        case GL_NOTEQUAL:
            pass = i != ref;
            break;
        case GL_GEQUAL:
            pass = i >= ref;
            break;
        case GL_ALWAYS:
            pass = 1;
            break;
        default: // NEVER
            pass = 0;
            break;
        }
        front->alphaTestTable[i] = pass;
    }
    gc->alphaTableStale = GL_FALSE;
}

// ---- alpha span stages
// ---------------------------------------------------------------------------- Alpha runs in 16.16
// fixed point along the span: the start rounded to a level and a fraction, the step per pixel when
// the shade interpolates colour (else 0), held at 0 below zero and wrapped through the mask `wrap`
// (the scale's alpha in 16.16, low 16 bits set) above. Every level is held to the table before the
// lookup. The alpha stage is the first stage: its successors are stage 1.
namespace {

// The state of one walk along a span: a is the current alpha and da its step, both in 16.16, while
// levels is the highest index that may be looked up in table.
struct AlphaWalk {
    GLint a, da, wrap, levels;
    const GLubyte* table;
};

AlphaWalk StartAlpha(const __GLContext* gc, const __GLFragment* span, const __GLShade* shade) {
    const __GLSwColorBuffer* front = gc->frontBuffer;
    const GLint max = front->softwareScale.alphaClampMax;
    // The step can be negative, so it is floored before truncation: a scaled step of -1.6 becomes
    // -1.1 after adding the half and floors to -2, where truncation alone would give -1.
    return {__glTruncToInt(span->alpha * 65536.0f + 0.5f),
            shade->smooth ? __glTruncToInt(std::floor(shade->dColordx[3] * 65536.0f + 0.5f)) : 0,
            __glTruncToInt(gc->colorScale->alphaMax * 65536.0f + 0.5f) | 0xFFFF,
            max < 255 ? max : 255, front->alphaTestTable};
}

// The level's table entry, then the step to the next pixel.
inline GLuint AlphaPasses(AlphaWalk& w) {
    const GLint level = w.a >> 16;
    const GLuint pass = w.table[level < 0 ? 0 : (level > w.levels ? w.levels : level)] != 0;
    // The sum is formed in 64 bits so that a large step cannot overflow before the test for zero
    // and the mask.
    const long long next = static_cast<long long>(w.a) + w.da;
    // With an alpha maximum of 255 the mask is 0xFFFFFF: stepping from 255.5 by 1 gives 256.5,
    // which wraps to 0.5 instead of staying at the top.
    w.a = next < 0 ? 0 : static_cast<GLint>(next & w.wrap);
    return pass;
}

} // namespace

void __glSwAlphaTestSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                         GLint count) {
    __GLContext* gc = draw->buffer.context;
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    AlphaWalk walk = StartAlpha(gc, span, shade);
    // The 64 words hold 2048 pixels, so __GL_MAX_SPAN must not be raised beyond that without
    // enlarging this array and the one in the masked stage.
    GLuint masks[64];
    GLint passed = 0;
    for (GLint w = 0; 32 * w < count; ++w) {
        // The last word may be partial: a count of 70 is handled as 32, 32 and 6 pixels, and the
        // unused low bits stay zero.
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        GLuint word = 0;
        for (GLint i = 0; i < n; ++i) {
            const GLuint pass = AlphaPasses(walk);
            // The first pixel of each word sits in bit 31. Three pixels that pass, fail and pass
            // give 0xA0000000.
            word |= pass << (31 - i);
            passed += GLint(pass);
        }
        masks[w] = word;
    }
    // When every pixel passes, the successor runs without a mask; when none does, the span ends
    // here. A count of zero meets the equality too and is passed on.
    if (passed == count) {
        gc->spanStages[1](draw, span, shade, count);
    } else if (passed != 0) {
        gc->maskedSpanStages[1](draw, span, shade, count, masks);
    }
}

void __glSwAlphaTestMaskedSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                               GLint count, GLuint* masks) {
    __GLContext* gc = draw->buffer.context;
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    AlphaWalk walk = StartAlpha(gc, span, shade);
    GLuint out[64];
    bool any = false;
    for (GLint w = 0; 32 * w < count; ++w) {
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        GLuint word = 0;
        for (GLint i = 0; i < n; ++i) {
            word |= AlphaPasses(walk) << (31 - i); // alpha steps for every pixel
        }
        // A pixel survives only if it was set on entry and passes the alpha test. The result goes
        // to a separate array, so the caller's masks are unchanged.
        out[w] = masks[w] & word;
        any = any || out[w] != 0;
    }
    // The masked successor is used even if every pixel survived; with none left, no later stage
    // runs.
    if (any) {
        gc->maskedSpanStages[1](draw, span, shade, count, out);
    }
}

bool __glSwAlphaTestPasses(const __GLContext* gc, GLint level) {
    const __GLSwColorBuffer* front = gc->frontBuffer;
    // This is the same limit the table was built with, so any integer level, negative ones
    // included, maps to a written entry. The answer reflects the alpha state at the last table
    // build.
    const GLint max =
        front->softwareScale.alphaClampMax < 255 ? front->softwareScale.alphaClampMax : 255;
    level = level < 0 ? 0 : (level > max ? max : level);
    return front->alphaTestTable[level] != 0;
}

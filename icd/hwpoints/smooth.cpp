// The GL_POINTS render procedures of smooth points on the hardware path.
//
// Round points (blending off): every point is one of ten fixed pixel shapes that approximate a
// disc of its size, one to three axis-aligned rectangles centred on the point's unrounded window
// position, each written as two triangles; where rectangles overlap the overlap is drawn twice,
// which without blending shows nothing. The snapped smooth size picks the shape, once per call,
// or per point from its clip z under distance attenuation.
//
// Dot points (blending on, texturing off): every point is a 16 x 16 square textured in
// GL_MODULATE with the dot texture, a disc of soft alpha, under an alpha test GL_GREATER 0, so
// the application's blending softens the edge and the corners are discarded. The size does not
// change the square: it picks the texture coordinates at its corners, which scale the disc inside
// it. The dot texture is a private texture of the hardware context (hwcontext.h), built at the
// first batch that needs it; the application's texture names, bindings, environment and alpha
// test are as before after every batch.
//
// Both kinds set culling to "no culling" around the batch as the aliased points do, write every
// vertex field whatever the depth, texture and fog state (one procedure serves them all), and
// drop a point with a clip code whole: points are never clipped.
#include <algorithm>
#include <cmath>

#include "hwpoints/hwpoints.h"
#include "hwtris/hwvertex.h"
#include "spine/hw/hwcontext.h"

namespace {

// Every field of the chip's vertex: z, rhw, s, t and the fog byte whatever the state.
constexpr __GLHwFields kAllFields{true, true, true, false, false};
constexpr GLuint kVertexBytes = sizeof(kvx::HwVertex);
constexpr GLuint kCullBits = 0x3;
constexpr GLuint kNoCulling = 0x1;
constexpr GLuint kAntialiasBit = 0x1;

// ---- culling guard and size -------------------------------------------------------------------
// Culling off around a batch (shadow and buffer), so that a flush inside it opens the next
// buffer with culling still off; nothing when CULL_FACE is off.
class CullGuard {
public:
    explicit CullGuard(__GLContext* gc)
        : gc_(gc), active_(gc->hwContext->mirrors.cullEnable != 0),
          saved_(gc->hwContext->shadow.cull & kCullBits) {
        if (active_) {
            __glHwWriteShadowBits(gc_, &gc_->hwContext->shadow.cull, kCullBits, kNoCulling);
        }
    }
    ~CullGuard() {
        if (active_) {
            __glHwWriteShadowBits(gc_, &gc_->hwContext->shadow.cull, kCullBits, saved_);
        }
    }
    CullGuard(const CullGuard&) = delete;
    CullGuard& operator=(const CullGuard&) = delete;

private:
    __GLContext* gc_;
    bool active_;
    GLuint saved_;
};

// The terms of the attenuated size, read once per call.
struct Attenuation {
    GLfloat size; // the snapped smooth size
    GLfloat a, b, c;
    GLfloat minimum, maximum;
};

Attenuation AttenuationTerms(const __GLPointState& point) {
    const GLfloat* k = point.pointDistanceAttenuation;
    return {point.pointSizeInUse, k[0], k[1], k[2], point.pointSizeMinExt, point.pointSizeMaxExt};
}

// The size of a point at clip z d: size / sqrt(|a + b d + c d^2|) held to [minimum, maximum]; a
// size that is not a number takes the minimum, a zero denominator gives the maximum. Not rounded:
// the size picks the shape or the texture coordinates directly.
GLfloat AttenuatedSize(const Attenuation& at, GLfloat d) {
    GLfloat s = at.size * std::sqrt(std::fabs(1.0f / ((d * d) * at.c + d * at.b + at.a)));
    if (!(s >= at.minimum)) {
        s = at.minimum;
    } else if (s > at.maximum) {
        s = at.maximum;
    }
    return s;
}

// A table index from a size: trunc(scale x size - 0.5), held within [0, last] so that no size
// from anywhere can read past a table (NaN gives 0).
GLint SizeIndex(GLfloat size, GLfloat scale, GLint last) {
    const GLfloat e = scale * size - 0.5f;
    if (!(e >= 0.0f)) {
        return 0;
    }
    return e >= GLfloat(last) ? last : GLint(e);
}

// The attributes every vertex of a point carries, converted once.
kvx::HwVertex Convert(const __GLVertex* v, const __GLHwViewportValues& viewport) {
    kvx::HwVertex staged;
    __glHwConvertVertex<kAllFields>(v, viewport, __glHwFrontColor(v), v->fog, &staged);
    return staged;
}

// ---- round points -----------------------------------------------------------------------------
struct HalfExtent {
    GLfloat hx, hy;
};
struct RoundShape {
    GLuint rectangles;
    HalfExtent rect[3];
};
// Shape e + 1 for the sizes e + 0.5 .. below e + 1.5, its rectangles in the order they are
// written. Size 3 is a cross, size 4 the full square.
constexpr RoundShape kRoundShapes[10] = {
    {1, {{0.5f, 0.5f}}},           {1, {{1, 1}}},
    {2, {{2, 1}, {1, 2}}},         {1, {{2, 2}}},
    {3, {{3, 1}, {1, 3}, {2, 2}}}, {2, {{3, 2}, {2, 3}}},
    {3, {{4, 2}, {2, 4}, {3, 3}}}, {2, {{4, 3}, {3, 4}}},
    {3, {{5, 2}, {2, 5}, {4, 4}}}, {3, {{5, 3}, {3, 5}, {4, 4}}},
};
constexpr GLint kLastShape = 9;

// The packet of one point of shape E + 1: per rectangle the triangles (x - hx, y - hy)
// (x - hx, y + hy) (x + hx, y + hy) and (x - hx, y - hy) (x + hx, y + hy) (x + hx, y - hy).
template <GLuint E> void EmitRoundPoint(__GLContext* gc, const kvx::HwVertex& point) {
    constexpr RoundShape kShape = kRoundShapes[E];
    constexpr GLuint kVertices = 6 * kShape.rectangles;
    GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(kVertices));
    at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, kVertices, 2 * kShape.rectangles);
    kvx::HwVertex v = point;
    for (GLuint r = 0; r < kShape.rectangles; ++r) {
        const GLfloat x0 = point.x - kShape.rect[r].hx;
        const GLfloat x1 = point.x + kShape.rect[r].hx;
        const GLfloat y0 = point.y - kShape.rect[r].hy;
        const GLfloat y1 = point.y + kShape.rect[r].hy;
        const GLfloat xs[6] = {x0, x0, x1, x0, x1, x1};
        const GLfloat ys[6] = {y0, y1, y1, y0, y1, y0};
        for (GLuint k = 0; k < 6; ++k) {
            v.x = xs[k];
            v.y = ys[k];
            __glHwStoreVertex<kAllFields>(at, v, false);
            at += kVertexBytes;
        }
    }
}

using RoundPointEmitter = void (*)(__GLContext*, const kvx::HwVertex&);
constexpr RoundPointEmitter kRoundPointEmitters[10] = {
    EmitRoundPoint<0>, EmitRoundPoint<1>, EmitRoundPoint<2>, EmitRoundPoint<3>, EmitRoundPoint<4>,
    EmitRoundPoint<5>, EmitRoundPoint<6>, EmitRoundPoint<7>, EmitRoundPoint<8>, EmitRoundPoint<9>};

template <bool Attenuated> void RenderSmoothPoints(__GLContext* gc) {
    const GLint n = gc->renderCount;
    if (n <= 0) {
        return;
    }
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    Attenuation attenuation{};
    RoundPointEmitter emit = nullptr;
    if constexpr (Attenuated) {
        attenuation = AttenuationTerms(gc->point);
    } else {
        emit = kRoundPointEmitters[SizeIndex(gc->point.pointSizeInUse, 1.0f, kLastShape)];
    }
    const CullGuard cull(gc);
    const __GLVertex* v = gc->renderFirst;
    const bool anyClipped = gc->clipCodeOr != 0;
    for (GLint k = 0; k < n; ++k) {
        if (anyClipped && v[k].clipCode != 0) {
            continue; // outside: dropped whole, never clipped
        }
        if constexpr (Attenuated) {
            emit = kRoundPointEmitters[SizeIndex(AttenuatedSize(attenuation, v[k].z), 1.0f,
                                                 kLastShape)];
        }
        emit(gc, Convert(v + k, viewport));
    }
}

// ---- dot points -------------------------------------------------------------------------------
constexpr GLsizei kDotSize = 16;
constexpr GLfloat kDotHalf = 8.0f;
// Rows 3 .. 12, columns 3 .. 12 of the dot's alpha; the rest is 0. Symmetric in s, in t and
// under swapping them.
constexpr GLubyte kDotDisc[10][10] = {
    {0, 0, 51, 184, 255, 255, 184, 51, 0, 0},
    {0, 112, 255, 255, 255, 255, 255, 255, 112, 0},
    {51, 255, 255, 255, 255, 255, 255, 255, 255, 51},
    {184, 255, 255, 255, 255, 255, 255, 255, 255, 184},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {184, 255, 255, 255, 255, 255, 255, 255, 255, 184},
    {51, 255, 255, 255, 255, 255, 255, 255, 255, 51},
    {0, 112, 255, 255, 255, 255, 255, 255, 112, 0},
    {0, 0, 51, 184, 255, 255, 184, 51, 0, 0},
};
constexpr GLint kDiscFirst = 3;

// The texture coordinate at the square's low corners by j = trunc(2 x size - 0.5); the high one
// is 1 minus it. The 10-texel disc covers 10 / (1 - 2 low) of the 16 pixels.
constexpr GLfloat kDotTexCoordLow[20] = {-3.8f,  -3.0f, -2.4f,   -1.8f,  -1.5f,   -1.2f,  -0.95f,
                                         -0.7f,  -0.6f, -0.5f,   -0.4f,  -0.3f,   -0.25f, -0.2f,
                                         -0.15f, -0.1f, -0.075f, -0.05f, -0.025f, 0.0f};
constexpr GLint kLastDotEntry = 19;

// The dot texture: 16 x 16 GL_ALPHA, linear minification, clamped.
__GLTextureObject* BuildDotTexture(__GLContext* gc) {
    GLubyte rgba[kDotSize * kDotSize * 4] = {};
    for (GLint row = 0; row < 10; ++row) {
        for (GLint column = 0; column < 10; ++column) {
            const GLint texel = (row + kDiscFirst) * kDotSize + column + kDiscFirst;
            rgba[4 * texel + 3] = kDotDisc[row][column];
        }
    }
    const __GLHwPrivateTextureDesc desc{1,         GL_ALPHA,  kDotSize, kDotSize,
                                        GL_LINEAR, GL_LINEAR, GL_CLAMP, rgba};
    return __glHwNewPrivateTexture(gc, desc);
}

// The six vertices of one dot square at the staged point's position: (x - 8, y + 8) (x - 8,
// y - 8) (x + 8, y - 8) and (x - 8, y + 8) (x + 8, y - 8) (x + 8, y + 8); s grows with x, t as y
// falls.
GLubyte* WriteDot(GLubyte* at, kvx::HwVertex v, GLint entry) {
    const GLfloat low = kDotTexCoordLow[entry];
    const GLfloat high = 1.0f - low;
    const GLfloat x0 = v.x - kDotHalf, x1 = v.x + kDotHalf;
    const GLfloat y0 = v.y + kDotHalf, y1 = v.y - kDotHalf;
    const GLfloat xs[6] = {x0, x0, x1, x0, x1, x1};
    const GLfloat ys[6] = {y0, y1, y1, y0, y1, y0};
    const GLfloat ss[6] = {low, low, high, low, high, high};
    const GLfloat ts[6] = {low, high, high, low, high, low};
    for (GLuint k = 0; k < 6; ++k) {
        v.x = xs[k];
        v.y = ys[k];
        v.s = ss[k];
        v.t = ts[k];
        __glHwStoreVertex<kAllFields>(at, v, false);
        at += kVertexBytes;
    }
    return at;
}

template <bool Attenuated> void RenderDotPoints(__GLContext* gc) {
    const GLint n = gc->renderCount;
    if (n <= 0) {
        return;
    }
    __GLHwContext* hw = gc->hwContext;
    if (hw->dotTexture == nullptr) {
        hw->dotTexture = BuildDotTexture(gc);
        if (hw->dotTexture == nullptr) {
            return; // GL_OUT_OF_MEMORY recorded; the next batch tries again
        }
    }
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    Attenuation attenuation{};
    GLint entry = 0;
    if constexpr (Attenuated) {
        attenuation = AttenuationTerms(gc->point);
    } else {
        entry = SizeIndex(gc->point.pointSizeInUse, 2.0f, kLastDotEntry);
    }
    const auto entryOf = [&](const __GLVertex* p) {
        if constexpr (Attenuated) {
            return SizeIndex(AttenuatedSize(attenuation, p->z), 2.0f, kLastDotEntry);
        } else {
            return entry;
        }
    };

    const CullGuard cull(gc);
    __GLHwTextureTakeover saved;
    __glHwTakeOverTexturing(gc, hw->dotTexture, &saved);
    const GLuint antialias = hw->shadow.antialias & kAntialiasBit;
    __glHwWriteShadowBits(gc, &hw->shadow.antialias, kAntialiasBit, 0);

    const __GLVertex* v = gc->renderFirst;
    if (gc->clipCodeOr == 0) {
        const GLuint vertices = 6 * GLuint(n);
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertices));
        at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertices, 2 * GLuint(n));
        for (GLint k = 0; k < n; ++k) {
            at = WriteDot(at, Convert(v + k, viewport), entryOf(v + k));
        }
    } else {
        for (GLint k = 0; k < n; ++k) {
            if (v[k].clipCode != 0) {
                continue;
            }
            GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(6));
            at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, 6, 2);
            WriteDot(at, Convert(v + k, viewport), entryOf(v + k));
        }
    }

    __glHwGiveBackTexturing(gc, saved);
    __glHwWriteShadowBits(gc, &hw->shadow.antialias, kAntialiasBit, antialias);
}

} // namespace

void __glHwRenderSmoothPoints(__GLContext* gc) {
    RenderSmoothPoints<false>(gc);
}
void __glHwRenderSmoothPointsAtten(__GLContext* gc) {
    RenderSmoothPoints<true>(gc);
}
void __glHwRenderDotPoints(__GLContext* gc) {
    RenderDotPoints<false>(gc);
}
void __glHwRenderDotPointsAtten(__GLContext* gc) {
    RenderDotPoints<true>(gc);
}

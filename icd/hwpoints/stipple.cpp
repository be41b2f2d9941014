// Stippled lines on the hardware path, and the stipple texture they are drawn with.
//
// The 16-bit pattern, each bit spread over p texels (p the largest power of two not above the
// repeat factor, at most 64), is a 1D texture of W = 16p texels whose alpha is 255 where the bit
// is set and 0 where it is clear. Every line is drawn textured with it in GL_MODULATE under an
// alpha test GL_GREATER 0, s running from 0 at its first end to L / (16 x factor) at its second,
// L being the length along the major axis in pixels (|dx| or |dy|): one pattern bit per factor
// pixels, GL's period for every factor, also those the texture cannot hold exactly. rhw is 1 on
// both ends, so s runs linearly in window space: the chip draws a segment's pixels whose centres
// lie along the major axis from its first end towards its second and interpolates s from the
// first end's position, so the k-th pixel drawn samples s in [k, k + 1) / (16 x factor), bit
// k / factor. (A length of |dx| + 1 would stretch the pattern by (|dx| + 1) / |dx| and drift by a
// bit within the segment.)
//
// The texture is a private texture of the hardware context (hwcontext.h): building and using it
// never touches a texture name, binding or error of the application, and after every draw the
// texturing, texture in use, environment and alpha test are as they were, so textured primitives
// drawn next are textured again.
//
// The segments are written like the plain lines: the second end of a segment, GL's provoking
// vertex, first (it carries the far s), then the first end with s = 0, on the unclipped and the
// clipped path alike, so flat shading takes the same colour on both. The pattern starts afresh
// at every segment. The batch is only read; the clipper cuts copies.
#include <algorithm>
#include <cmath>

#include "hwpoints/hwpoints.h"
#include "hwtris/hwvertex.h"
#include "spine/hw/hwcontext.h"

namespace {

constexpr __GLHwFields kAllFields{true, true, true, false, false};
constexpr GLuint kVertexBytes = sizeof(kvx::HwVertex);
constexpr GLuint kHeaderBytes = sizeof(kvx::HwPacketHeader);
constexpr GLuint kPatternBits = 16;
constexpr GLuint kMostTexelsPerBit = 64;

// The ends of one segment, converted: `near` the first end (s = 0), `far` the second.
void SetStippleCoordinates(kvx::HwVertex& near, kvx::HwVertex& far, GLfloat scale) {
    const GLfloat fx = std::fabs(far.x - near.x);
    const GLfloat fy = std::fabs(far.y - near.y);
    near.s = 0.0f;
    far.s = std::max(fx, fy) * scale;
    near.t = far.t = 0.0f;
    near.rhw = far.rhw = 1.0f;
}

void Convert(const __GLVertex* v, const __GLHwViewportValues& viewport, kvx::HwVertex* out) {
    __glHwConvertVertex<kAllFields>(v, viewport, __glHwFrontColor(v), v->fog, out);
}

// Writes one segment's two vertices at `at`: the second end first.
GLubyte* WriteSegment(GLubyte* at, kvx::HwVertex& near, kvx::HwVertex& far, GLfloat scale) {
    SetStippleCoordinates(near, far, scale);
    __glHwStoreVertex<kAllFields>(at, far, false);
    __glHwStoreVertex<kAllFields>(at + kVertexBytes, near, false);
    return at + 2 * kVertexBytes;
}

// One segment of the per-primitive path: inside, a 72-byte packet; beyond a common plane,
// nothing; crossing, the clipper's cut of copies of both ends.
void WriteClippedSegment(__GLContext* gc, const __GLHwViewportValues& viewport, GLfloat scale,
                         const __GLVertex* p0, const __GLVertex* p1) {
    __GLVertex first, second;
    if (!__glHwClipSegmentCopies(gc, &p0, &p1, &first, &second)) {
        return;
    }
    kvx::HwVertex near, far;
    Convert(p0, viewport, &near);
    Convert(p1, viewport, &far);
    GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(2));
    at = __glHwWriteListHeader(at, kvx::kPacketLineList, 2, 1);
    WriteSegment(at, near, far, scale);
}

// The stipple texture in place (built again when the last build could not allocate), and
// texturing and the alpha test taken over for it; false when there is no texture to draw with.
bool BeginStipple(__GLContext* gc, __GLHwTextureTakeover* saved) {
    __GLHwContext* hw = gc->hwContext;
    if (hw->stippleTexture == nullptr) {
        __glHwBuildLineStippleTexture(gc);
        if (hw->stippleTexture == nullptr) {
            return false;
        }
    }
    __glHwTakeOverTexturing(gc, hw->stippleTexture, saved);
    return true;
}

} // namespace

void __glHwBuildLineStippleTexture(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    __glHwFreePrivateTexture(gc, &hw->stippleTexture);
    const GLuint pattern = gc->line.lineStipplePattern;
    const GLint factor = std::clamp(gc->line.lineStippleFactor, 1, 256);
    GLuint perBit = 1;
    while (perBit * 2 <= GLuint(factor) && perBit < kMostTexelsPerBit) {
        perBit *= 2;
    }
    const GLuint width = kPatternBits * perBit;
    GLubyte rgba[kPatternBits * kMostTexelsPerBit * 4];
    for (GLuint k = 0; k < width; ++k) {
        rgba[4 * k] = rgba[4 * k + 1] = rgba[4 * k + 2] = 255;
        rgba[4 * k + 3] = (pattern >> (k / perBit) & 1) != 0 ? 255 : 0;
    }
    const __GLHwPrivateTextureDesc desc{0,          GL_RGBA,    GLsizei(width), 1,
                                        GL_NEAREST, GL_NEAREST, GL_REPEAT,      rgba};
    hw->stippleTexture = __glHwNewPrivateTexture(gc, desc);
    hw->stippleScale = 1.0f / (GLfloat(kPatternBits) * GLfloat(factor));
}

void __glHwRenderLinesStipple(__GLContext* gc) {
    GLint n = gc->renderCount;
    if (n < 2) {
        return;
    }
    n &= ~1;
    __GLHwTextureTakeover saved;
    if (!BeginStipple(gc, &saved)) {
        return;
    }
    const GLfloat scale = gc->hwContext->stippleScale;
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    const __GLVertex* v = gc->renderFirst;
    if (gc->clipCodeOr == 0) {
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(GLuint(n)));
        at = __glHwWriteListHeader(at, kvx::kPacketLineList, GLuint(n), GLuint(n) / 2);
        kvx::HwVertex near, far;
        for (GLint i = 0; i < n; i += 2) {
            Convert(v + i, viewport, &near);
            Convert(v + i + 1, viewport, &far);
            at = WriteSegment(at, near, far, scale);
        }
    } else {
        for (GLint i = 0; i < n; i += 2) {
            WriteClippedSegment(gc, viewport, scale, v + i, v + i + 1);
        }
    }
    __glHwGiveBackTexturing(gc, saved);
}

void __glHwRenderLineStripStipple(__GLContext* gc) {
    const GLint n = gc->renderCount;
    const __GLVertex* first = gc->renderFirst;
    // A loop closes on its first vertex: the one the pipeline kept when the loop outgrew a
    // batch, else the batch's first. It is read, never copied into the batch.
    const __GLVertex* closing = nullptr;
    GLint m = n;
    if (gc->primitiveMode == GL_LINE_LOOP) {
        closing = gc->loopFirst != nullptr ? gc->loopFirst : first;
        m = n + 1;
    }
    if (n < 2 && (gc->loopFirst == nullptr || m < 2)) {
        return;
    }
    __GLHwTextureTakeover saved;
    if (!BeginStipple(gc, &saved)) {
        return;
    }
    const auto vertex = [&](GLint i) { return i < n ? first + i : closing; };
    const GLfloat scale = gc->hwContext->stippleScale;
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    if (gc->clipCodeOr == 0) {
        const GLuint segments = GLuint(m - 1);
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(2 * segments));
        at = __glHwWriteListHeader(at, kvx::kPacketLineList, 2 * segments, segments);
        kvx::HwVertex near, far;
        for (GLint i = 0; i + 1 < m; ++i) {
            Convert(vertex(i), viewport, &near);
            Convert(vertex(i + 1), viewport, &far);
            at = WriteSegment(at, near, far, scale);
        }
    } else {
        for (GLint i = 0; i + 1 < m; ++i) {
            WriteClippedSegment(gc, viewport, scale, vertex(i), vertex(i + 1));
        }
    }
    __glHwGiveBackTexturing(gc, saved);
}

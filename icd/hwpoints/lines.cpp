// The GL_LINES, GL_LINE_STRIP and GL_LINE_LOOP render procedures of the hardware path: every
// segment one line of the chip's line-list packet, its second vertex written first.
//
// Two families of eight members, by DEPTH_TEST (z), texturing (rhw, s, t) and FOG (the fog
// byte); one procedure serves strips and loops. A batch wholly inside the view volume is one
// packet; any other batch goes segment by segment: a segment inside is a 72-byte packet of its
// own, one whose ends lie beyond a common plane is dropped, and one crossing a plane is cut by
// the context's line clipper.
//
// The batch is never written: the clipper cuts copies of the two ends, and a loop is closed by
// reading its first vertex (the one the pipeline kept when the loop outgrew a batch, else the
// batch's first) where the closing segment needs it, instead of copying it behind the batch or
// using the kept vertex up. So GL_FRONT_AND_BACK's second pass reads what the first read and
// writes the same bytes, and a strip's next segment always starts where the last one ended.
//
// Strips are walked with two staged vertices, so each batch vertex is converted once although
// every inner vertex is written twice. The plain strip member merges sub-pixel steps: it writes a
// segment only once the strip has moved more than 0.3 pixel on x or y from the last vertex it
// wrote, from that vertex, and always writes the last segment, so a finely tessellated curve
// stays drawn and connected while steps no pixel can show are not sent.
#include <bit>

#include "hwpoints/hwpoints.h"
#include "hwtris/hwvertex.h"
#include "spine/hw/hwcontext.h"

namespace {

constexpr GLuint kVertexBytes = sizeof(kvx::HwVertex);
constexpr GLuint kHeaderBytes = sizeof(kvx::HwPacketHeader);
constexpr GLuint kSegmentPacketBytes = kvx::ListPacketBytes(2); // 72

// The plain strip's merge threshold, compared on bit patterns with the sign cleared, so that a
// difference that is not a number counts as a move.
constexpr GLuint kMergeLimitBits = std::bit_cast<GLuint>(0.3f);

void WriteLineHeader(GLubyte* at, GLuint vertices) {
    __glHwWriteListHeader(at, kvx::kPacketLineList, vertices, vertices / 2);
}

// A batch vertex converted with its front colour and fog.
template <__GLHwFields F>
void Convert(const __GLVertex* v, const __GLHwViewportValues& viewport, kvx::HwVertex* out) {
    __glHwConvertVertex<F>(v, viewport, __glHwFrontColor(v), v->fog, out);
}

// One segment of the per-primitive path, p0 its first end: inside, a packet of its own; beyond a
// common plane, nothing; crossing, the clipper's cut of copies of both ends, so the batch keeps
// what the pipeline gave it.
template <__GLHwFields F>
void WriteClippedSegment(__GLContext* gc, const __GLHwViewportValues& viewport,
                         const __GLVertex* p0, const __GLVertex* p1) {
    __GLVertex first, second;
    if (!__glHwClipSegmentCopies(gc, &p0, &p1, &first, &second)) {
        return;
    }
    kvx::HwVertex a, b;
    Convert<F>(p0, viewport, &a);
    Convert<F>(p1, viewport, &b);
    GLubyte* at = __glHwReserve(gc, kSegmentPacketBytes);
    WriteLineHeader(at, 2);
    __glHwStoreVertex<F>(at + kHeaderBytes, b, false);
    __glHwStoreVertex<F>(at + kHeaderBytes + kVertexBytes, a, false);
}

template <GLuint V> void RenderLines(__GLContext* gc) {
    constexpr bool kDepth = (V & 4) != 0;
    constexpr bool kTex = (V & 2) != 0;
    constexpr bool kFog = (V & 1) != 0;
    static_assert(__glHwRenderLinesIndex(kDepth, kTex, kFog) == V);
    constexpr __GLHwFields F{kDepth, kTex, kFog, false, false};

    GLint n = gc->renderCount;
    if (n < 2) {
        return;
    }
    n &= ~1; // a last vertex without a partner is not drawn
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    const __GLVertex* v = gc->renderFirst;
    if (gc->clipCodeOr == 0) {
        GLubyte* at = __glHwReserve(gc, GLuint(n) * kVertexBytes + kHeaderBytes);
        WriteLineHeader(at, GLuint(n));
        at += kHeaderBytes;
        // Both ends converted before either is stored: the two conversions are independent, so
        // their reciprocals overlap.
        kvx::HwVertex first, second;
        for (GLint i = 0; i < n; i += 2) {
            Convert<F>(v + i, viewport, &first);
            Convert<F>(v + i + 1, viewport, &second);
            __glHwStoreVertex<F>(at, second, false);
            __glHwStoreVertex<F>(at + kVertexBytes, first, false);
            at += 2 * kVertexBytes;
        }
        return;
    }
    for (GLint i = 0; i < n; i += 2) {
        WriteClippedSegment<F>(gc, viewport, v + i, v + i + 1);
    }
}

// Whether the strip has moved more than the merge limit on x or y from `from` to `to`.
bool MovedPastMergeLimit(const kvx::HwVertex& from, const kvx::HwVertex& to) {
    const GLuint dx = std::bit_cast<GLuint>(to.x - from.x) & 0x7FFFFFFFu;
    const GLuint dy = std::bit_cast<GLuint>(to.y - from.y) & 0x7FFFFFFFu;
    return dx > kMergeLimitBits || dy > kMergeLimitBits;
}

template <GLuint V> void RenderLineStrip(__GLContext* gc) {
    constexpr bool kDepth = (V & 4) != 0;
    constexpr bool kTex = (V & 2) != 0;
    constexpr bool kFog = (V & 1) != 0;
    constexpr bool kMergeShortSteps = V == 0;
    static_assert(__glHwRenderLinesIndex(kDepth, kTex, kFog) == V);
    constexpr __GLHwFields F{kDepth, kTex, kFog, false, false};

    const GLint n = gc->renderCount;
    const __GLVertex* first = gc->renderFirst;
    if (n < 2 && gc->loopFirst == nullptr) {
        return;
    }
    // The strip's vertices P0 .. P(m-1): the batch, and for a loop its first vertex once more.
    const __GLVertex* closing = nullptr;
    GLint m = n;
    if (gc->primitiveMode == GL_LINE_LOOP) {
        closing = gc->loopFirst != nullptr ? gc->loopFirst : first;
        m = n + 1;
    }
    if (m < 2) {
        return; // a kept loop vertex alone is no segment
    }
    const auto vertex = [&](GLint i) { return i < n ? first + i : closing; };
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);

    if (gc->clipCodeOr != 0) {
        for (GLint i = 0; i + 1 < m; ++i) {
            WriteClippedSegment<F>(gc, viewport, vertex(i), vertex(i + 1));
        }
        return;
    }

    const GLuint segments = GLuint(m - 1);
    GLubyte* const packet = __glHwReserve(gc, 2 * segments * kVertexBytes + kHeaderBytes);
    GLubyte* at = packet + kHeaderBytes;
    kvx::HwVertex staged[2];
    if constexpr (kMergeShortSteps) {
        // staged[anchor] is the last vertex written (P0 at the start); the other record takes
        // each next vertex until the strip has moved far enough from the anchor.
        GLuint anchor = 0;
        Convert<F>(vertex(0), viewport, &staged[0]);
        for (GLint i = 1; i + 1 < m; ++i) {
            kvx::HwVertex& next = staged[anchor ^ 1];
            Convert<F>(vertex(i), viewport, &next);
            if (MovedPastMergeLimit(staged[anchor], next)) {
                __glHwStoreVertex<F>(at, next, false);
                __glHwStoreVertex<F>(at + kVertexBytes, staged[anchor], false);
                at += 2 * kVertexBytes;
                anchor ^= 1;
            }
        }
        Convert<F>(vertex(m - 1), viewport, &staged[anchor ^ 1]);
        __glHwStoreVertex<F>(at, staged[anchor ^ 1], false);
        __glHwStoreVertex<F>(at + kVertexBytes, staged[anchor], false);
        at += 2 * kVertexBytes;
        // Room was made for every segment; what merging saved is given back.
        const GLuint written = GLuint(at - packet - kHeaderBytes) / kVertexBytes;
        WriteLineHeader(packet, written);
        gc->dmaBuffer.cur = at;
    } else {
        WriteLineHeader(packet, 2 * segments);
        Convert<F>(vertex(0), viewport, &staged[0]);
        Convert<F>(vertex(1), viewport, &staged[1]);
        for (GLint i = 0; i + 1 < m; ++i) {
            __glHwStoreVertex<F>(at, staged[(i + 1) & 1], false);
            __glHwStoreVertex<F>(at + kVertexBytes, staged[i & 1], false);
            at += 2 * kVertexBytes;
            if (i + 2 < m) {
                Convert<F>(vertex(i + 2), viewport, &staged[i & 1]);
            }
        }
    }
}

} // namespace

const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLinesProcs = __glMakeFamily<__GLContextProc>(
    __glHwRenderLinesNames, []<GLuint V>() { return &RenderLines<V>; });
const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLineStripProcs =
    __glMakeFamily<__GLContextProc>(__glHwRenderLineStripNames,
                                    []<GLuint V>() { return &RenderLineStrip<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderLinesProcs, "__glHwRenderLines");
KVX_GL_REGISTER_FAMILY(__glHwRenderLineStripProcs, "__glHwRenderLineStrip");

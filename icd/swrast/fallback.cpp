// The software fallbacks of the hardware path: the eight render procedures that the render picker
// puts into the render slots of a primitive class the chip cannot draw in the state in force (a
// stencil test, a logic op other than GL_COPY, a partial colour mask, texture environment GL_BLEND,
// a front buffer in system memory). Each takes the batch of __GLVertex records as the hardware
// render procedures do and draws it with the software procedures over hardware-path vertices
// (the point, line and triangle slots the state pickers fill: fallbackPointProc,
// fallbackLineProc, fallbackSetupProc, fallbackClipProc, and the hardware line clipper).
//
// The round trip of one batch:
// - enter: the DMA buffer goes to the display driver and the call waits until the chip has
//   finished everything queued (__glHwSyncForSoftware); the software buffer records are pointed
//   at the window's memory again (__glHwRebindBuffers), and the context switches to the software
//   colour scale, the software viewport and the software depth maximum;
// - draw: every vertex a drawn primitive uses is prepared (colours clamped, window position), and
//   each primitive goes to its software procedure, or to the clipper when its clip codes are
//   mixed;
// - leave: the hardware scale, viewport and depth maximum come back, and the sync-first flag makes
//   the next DMA dispatch wait for the window before the chip writes again.
// When the wait is refused the chip may still be drawing: nothing of the batch is drawn (software
// writes would race the chip's), and the context leaves as it would after drawing. A context that
// renders in software for good (bit 0 of the context mask) has no chip to wait for: it draws with
// no switch at all.
//
// The glEnd procedures for GL_FRONT_AND_BACK call a slot twice, changing the draw buffer and the
// depth function between the calls behind the software pickers' back: while that emulation is on,
// a fallback points the draw record and the per-fragment depth test at what is in force for the
// pass and gives the pickers' choice back when it leaves. The batch itself is only read, apart
// from the colour clamp (idempotent) and the saved loop vertex (which the glEnd procedure keeps
// for both passes): line segments are clipped in copies, so both passes draw the same.
#include <algorithm>

#include "glstate/glstate.h"
#include "spine/hw/hwcontext.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

namespace {

// The window position of every record of a batch: x, y, z and 1 / clip w. A batch holds at most
// its threshold of 72 records; the array covers every record of the batch storage.
using WindowArray = GLfloat[__GL_BATCH_RECORDS][4];

bool SoftwareForGood(const __GLContext* gc) {
    return (gc->fallback.contextMask & __GL_FALLBACK_SOFTWARE) != 0;
}

// What a fallback changes between entering and leaving.
struct Round {
    bool draw = false;     // the chip is idle (or absent): the batch may be drawn
    bool switched = false; // the context was switched to software and must switch back
    bool followed = false; // the draw record and depth test follow a both-buffers pass
    __GLSwColorBuffer* drawRecord = nullptr;
    __GLDepthTestProc depthTest = nullptr;
    // The clamp maxima of the draw record's active scale when the procedure was entered.
    GLfloat clamp[4] = {};
};

// The colour clamp maxima of the scale active now (the hardware scale, unless the context renders
// in software for good).
void ReadClamp(const __GLContext* gc, Round* round) {
    const __GLSwColorBuffer* draw =
        gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
    const __GLColorScale* s = draw->activeScale;
    round->clamp[0] = GLfloat(s->redClampMax);
    round->clamp[1] = GLfloat(s->greenClampMax);
    round->clamp[2] = GLfloat(s->blueClampMax);
    round->clamp[3] = GLfloat(s->alphaClampMax);
}

// The draw record and per-fragment depth test for the pass of a both-buffers glEnd (back, then
// front with GL_EQUAL): chosen as the pickers would for the draw buffer and depth function now in
// force, the pickers' own choice kept for Leave.
void FollowPass(__GLContext* gc, Round* round) {
    round->followed = true;
    round->drawRecord = gc->drawBufferRecord;
    round->depthTest = gc->depthBuffer.pixelTest;
    const GLenum drawBuffer = gc->colorBuffer.drawBuffer;
    if (drawBuffer == GL_FRONT_LEFT) {
        gc->drawBufferRecord = gc->frontBuffer;
    } else if (drawBuffer == GL_BACK_LEFT && gc->backBuffer != nullptr) {
        gc->drawBufferRecord = gc->backBuffer;
    }
    if (gc->formatInfo.hasDepth) {
        gc->depthBuffer.pick(gc, &gc->depthBuffer);
    }
}

Round Enter(__GLContext* gc) {
    Round round;
    ReadClamp(gc, &round);
    if (SoftwareForGood(gc)) {
        round.draw = true;
        return round;
    }
    round.switched = true;
    // Steps 1 and 2: the queued work to the chip, then the wait until it has finished.
    if (!__glHwSyncForSoftware(gc)) {
        return round; // the chip may still be drawing: the batch is left undrawn
    }
    round.draw = true;
    __glHwRebindBuffers(gc);
    __glUseSoftwareColorScale(gc);
    gc->viewport = &gc->swViewport;
    gc->depthBuffer.activeDepthMax = gc->depthBuffer.depthMax;
    if (gc->frontAndBackEmulated) {
        FollowPass(gc, &round);
    }
    return round;
}

void Leave(__GLContext* gc, const Round& round) {
    if (round.followed) {
        gc->drawBufferRecord = round.drawRecord;
        gc->depthBuffer.pixelTest = round.depthTest;
    }
    if (!round.switched) {
        return;
    }
    __glUseHardwareColorScale(gc);
    gc->fallback.syncPending = 1; // the next dispatch waits for the window first
    gc->viewport = &gc->hwViewport;
    gc->depthBuffer.activeDepthMax = gc->depthBuffer.hwDepthMax;
}

// A colour component held to [0, maximum]; negative values and NaN give 0 (-0.0 stays).
inline GLfloat Clamp(GLfloat v, GLfloat maximum) {
    v = v >= 0.0f ? v : 0.0f;
    return v < maximum ? v : maximum;
}

// The colour part of preparing a vertex: the front and back colours clamped to the scale the
// procedure was entered with. The software procedures convert the hardware units themselves, and
// take the fog value over the fog scale themselves.
inline void PrepareColors(const Round& round, __GLVertex* v) {
    v->r = Clamp(v->r, round.clamp[0]);
    v->g = Clamp(v->g, round.clamp[1]);
    v->b = Clamp(v->b, round.clamp[2]);
    v->a = Clamp(v->a, round.clamp[3]);
    v->backR = Clamp(v->backR, round.clamp[0]);
    v->backG = Clamp(v->backG, round.clamp[1]);
    v->backB = Clamp(v->backB, round.clamp[2]);
    v->backA = Clamp(v->backA, round.clamp[3]);
}

// The window position of a vertex through the active (software) viewport.
inline void PrepareWindow(const __GLViewport* vp, const __GLVertex* v, GLfloat* window) {
    const GLfloat w = 1.0f / v->w;
    window[0] = vp->xScale * v->x * w + vp->xOffset;
    window[1] = vp->yScale * v->y * w + vp->yOffset;
    window[2] = vp->zScale * v->z * w + vp->zOffset;
    window[3] = w;
}

// Prepares the records of the batch that drawn primitives can use: every record's colours, and the
// window position of every record inside the view volume (a primitive with a vertex outside is
// clipped, and the clipper projects its own vertices).
void PrepareBatch(__GLContext* gc, const Round& round, __GLVertex* first, GLint n,
                  WindowArray& windows) {
    const __GLViewport* vp = gc->viewport;
    const bool rgba = gc->formatInfo.rgbaMode != GL_FALSE;
    for (GLint i = 0; i < n; ++i) {
        __GLVertex* v = first + i;
        if (rgba) {
            PrepareColors(round, v);
        }
        if (v->clipCode == 0) {
            PrepareWindow(vp, v, windows[i]);
        }
    }
}

// The batch as the render slot was handed it, held to the batch storage.
GLint BatchCount(const __GLContext* gc) {
    return std::clamp(gc->renderCount, 0, GLint(__GL_BATCH_RECORDS));
}

// One triangle (i, j, k of the batch) by its own clip codes: drawn, dropped or clipped.
inline void Triangle(__GLContext* gc, __GLVertex* first, const WindowArray& windows, GLint i,
                     GLint j, GLint k, GLint provoking) {
    __GLVertex *a = first + i, *b = first + j, *c = first + k;
    const GLuint codeOr = a->clipCode | b->clipCode | c->clipCode;
    if (codeOr == 0) {
        gc->fallbackSetupProc(gc, a, b, c, windows[i], windows[j], windows[k], first + provoking);
    } else if ((a->clipCode & b->clipCode & c->clipCode) == 0) {
        gc->fallbackClipProc(gc, a, b, c, codeOr, first + provoking);
    }
}

// The body of the triangle classes: enter, prepare, hand each triangle the class names
// (each(n, emit) calls emit(i, j, k, provoking) per triangle) to Triangle, leave.
template <typename Each> void DrawTriangles(__GLContext* gc, GLint minimum, Each each) {
    const GLint n = BatchCount(gc);
    if (n < minimum) {
        return;
    }
    const Round round = Enter(gc);
    if (round.draw) {
        __GLVertex* first = gc->renderFirst;
        WindowArray windows;
        PrepareBatch(gc, round, first, n, windows);
        each(n, [&](GLint i, GLint j, GLint k, GLint provoking) {
            Triangle(gc, first, windows, i, j, k, provoking);
        });
    }
    Leave(gc, round);
}

// One segment a -> b: drawn when both ends lie inside, dropped when both lie outside one plane,
// else clipped in copies (the batch stays as it was: the next segment of a strip, and the second
// pass of a both-buffers glEnd, read the ends unclipped) and drawn unless the clipper finds it
// wholly outside.
inline void Segment(__GLContext* gc, __GLVertex* a, __GLVertex* b) {
    const GLuint codeOr = a->clipCode | b->clipCode;
    if (codeOr == 0) {
        gc->fallbackLineProc(gc, a, b);
        return;
    }
    if ((a->clipCode & b->clipCode) != 0) {
        return;
    }
    __GLVertex ca = *a, cb = *b;
    if (gc->lineClipProc(gc, &ca, &cb, codeOr)) {
        gc->fallbackLineProc(gc, &ca, &cb);
    }
}

// The colours of the segments' ends; lines compute their window positions from the clip
// coordinates through the active viewport themselves.
void PrepareLineColors(__GLContext* gc, const Round& round, __GLVertex* first, GLint n) {
    if (gc->formatInfo.rgbaMode) {
        for (GLint i = 0; i < n; ++i) {
            PrepareColors(round, first + i);
        }
    }
}

} // namespace

void __glHwFallbackPoints(__GLContext* gc) {
    const GLint n = BatchCount(gc);
    if (n == 0) {
        return;
    }
    const Round round = Enter(gc);
    if (round.draw) {
        __GLVertex* first = gc->renderFirst;
        WindowArray windows;
        PrepareBatch(gc, round, first, n, windows);
        const __GLHwPointProc point = gc->fallbackPointProc;
        for (GLint i = 0; i < n; ++i) {
            if (first[i].clipCode == 0) {
                point(gc, first + i, windows[i]);
            }
        }
    }
    Leave(gc, round);
}

void __glHwFallbackLines(__GLContext* gc) {
    const GLint n = BatchCount(gc) & ~1;
    if (n < 2) {
        return;
    }
    const Round round = Enter(gc);
    if (round.draw) {
        __GLVertex* first = gc->renderFirst;
        PrepareLineColors(gc, round, first, n);
        // Independent lines restart the stipple at every segment; the edges a polygon mode
        // hands here run on.
        const bool restart = gc->primitiveMode == GL_LINES;
        for (GLint i = 0; i < n; i += 2) {
            if (restart) {
                gc->lineStippleBit = 0;
                gc->lineStippleRepeat = 0;
            }
            Segment(gc, first + i, first + i + 1);
        }
    }
    Leave(gc, round);
}

void __glHwFallbackLineStrip(__GLContext* gc) {
    const GLint n = BatchCount(gc);
    __GLVertex* first = gc->renderFirst;
    // A loop closes on its first vertex: the one kept when the loop outgrew a batch (used up
    // here), else the batch's first record. A loop of one vertex closes on nothing.
    __GLVertex closing;
    bool closes = false;
    if (gc->primitiveMode == GL_LINE_LOOP) {
        if (gc->loopFirst != nullptr) {
            closing = *gc->loopFirst;
            closes = n >= 1;
        } else if (n >= 2) {
            closing = first[0];
            closes = true;
        }
    }
    if (n < 2 && !closes) {
        return;
    }
    const Round round = Enter(gc);
    if (round.draw) {
        PrepareLineColors(gc, round, first, n);
        if (closes) {
            gc->loopFirst = nullptr;
            PrepareLineColors(gc, round, &closing, 1);
        }
        gc->lineStippleBit = 0;
        gc->lineStippleRepeat = 0;
        for (GLint i = 0; i + 1 < n; ++i) {
            Segment(gc, first + i, first + i + 1);
        }
        if (closes) {
            Segment(gc, first + n - 1, &closing);
        }
    }
    Leave(gc, round);
}

void __glHwFallbackTriangles(__GLContext* gc) {
    DrawTriangles(gc, 3, [](GLint n, auto emit) {
        for (GLint i = 0; i + 2 < n; i += 3) {
            emit(i, i + 1, i + 2, i + 2);
        }
    });
}

void __glHwFallbackTriangleStrip(__GLContext* gc) {
    // Odd triangles swap their first two vertices so that every triangle keeps the strip's
    // winding.
    DrawTriangles(gc, 3, [](GLint n, auto emit) {
        for (GLint i = 0; i + 2 < n; ++i) {
            if ((i & 1) == 0) {
                emit(i, i + 1, i + 2, i + 2);
            } else {
                emit(i + 1, i, i + 2, i + 2);
            }
        }
    });
}

void __glHwFallbackPolygon(__GLContext* gc) {
    // A fan around vertex 0; a flat polygon takes vertex 0's colour, a flat fan each triangle's
    // last vertex's.
    const bool polygon = gc->primitiveMode == GL_POLYGON;
    DrawTriangles(gc, 3, [polygon](GLint n, auto emit) {
        for (GLint i = 0; i + 2 < n; ++i) {
            emit(0, i + 1, i + 2, polygon ? 0 : i + 2);
        }
    });
}

void __glHwFallbackQuads(__GLContext* gc) {
    DrawTriangles(gc, 4, [](GLint n, auto emit) {
        for (GLint i = 0; i + 3 < n; i += 4) {
            emit(i, i + 1, i + 2, i + 3);
            emit(i, i + 2, i + 3, i + 3);
        }
    });
}

void __glHwFallbackQuadStrip(__GLContext* gc) {
    DrawTriangles(gc, 4, [](GLint n, auto emit) {
        const GLint quads = ((n & ~1) - 1) >> 1;
        for (GLint q = 0; q < quads; ++q) {
            const GLint i = 2 * q;
            emit(i, i + 1, i + 3, i + 3);
            emit(i + 2, i, i + 3, i + 3);
        }
    });
}

#define KVX_SW_NAMED_PROC(Name)                                                                    \
    __GLNamedProc<__GLContextProc> {                                                               \
#Name, Name                                                                                \
    }
const __GLFamilyTable<__GLContextProc, 8> __glHwFallbackProcs = {{
    KVX_SW_NAMED_PROC(__glHwFallbackPoints),
    KVX_SW_NAMED_PROC(__glHwFallbackLines),
    KVX_SW_NAMED_PROC(__glHwFallbackLineStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackTriangles),
    KVX_SW_NAMED_PROC(__glHwFallbackTriangleStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackQuads),
    KVX_SW_NAMED_PROC(__glHwFallbackQuadStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackPolygon),
}};
#undef KVX_SW_NAMED_PROC
KVX_GL_REGISTER_FAMILY(__glHwFallbackProcs, "__glHwFallback");

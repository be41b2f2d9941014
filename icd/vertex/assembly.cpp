// Primitive assembly of the generic (software) path: glBegin and glEnd, and the per-vertex state
// machine of each primitive mode, which decides vertex by vertex when a line, triangle or polygon
// is complete and hands it to the context's clip-and-render procedures (clipLineProc,
// clipTriangleProc, clipPolygonProc). Points are drawn by the point vertex procedures themselves.
//
// Vertices live in the context's 100 vertex slots; nextVertexSlot is where the next glVertex
// writes. A slot is reused as soon as its vertex can no longer be part of a primitive, so no vertex
// is copied except at a polygon overflow. The held vertices A, B and C are what strips, loops,
// fans and quad strips keep for their next primitive.
//
// Triangles are handed on in the winding of the GL primitive with the provoking (flat-shading)
// vertex last: a fan triangle (V0, Vi, Vi+1) as (Vi+1, V0, Vi), a quad (V0..V3) as (V3, V0, V1)
// and (V3, V1, V2), a quad-strip quad (a, b, c, d) as (c, a, b) and (c, b, d). Edge flags are
// cleared for one call where an edge is a diagonal the outline must not show.
#include <cstring>

#include "glstate/glstate.h"
#include "vertex/vertex.h"

namespace {

__GLGenericVertex* FirstSlot(__GLContext* gc) {
    return &gc->vertexSlots[0];
}

// Restarts the line-stipple pattern (and, in feedback, starts a new connected line).
void RestartStipple(__GLContext* gc) {
    gc->lineStippleBit = 0;
    gc->lineStippleRepeat = 0;
}

void SetState(__GLContext* gc, __GLVertexStateProc state) {
    gc->vertexStateProc = state;
}

// A held vertex lit with the lighting in force now, before a change inside Begin/End alters it.
void CompletePending(__GLContext* gc, __GLGenericVertex* v) {
    const GLuint needs = gc->colorNeeds;
    if ((needs & ~v->completed) != 0) {
        v->complete(gc, v, needs);
    }
}

// The part every Begin procedure shares: the first slot, the mode's first state, and the inverse
// modelview brought up to date when lighting or texturing will read eye normals or planes.
void BeginCommon(__GLContext* gc, __GLVertexStateProc first, __GLContextProc completePending) {
    gc->nextVertexSlot = FirstSlot(gc);
    gc->vertexStateProc = first;
    gc->completePendingProc = completePending;
    if ((gc->enables.lighting || gc->texturingActive) &&
        gc->modelviewTop->inverseState != __GL_INVERSE_VALID) {
        __glUpdateInverseModelview(gc);
    }
}

// The generic End that leaves nothing to close.
void CloseBeginEnd(__GLContext* gc) {
    gc->vertexStateProc = __glOutsideBeginEnd;
    gc->endProc = __glEndPrimitive;
}

} // namespace

// ---- glBegin, glEnd -----------------------------------------------------------------------------
void __glImmBegin(GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    if (mode > GL_POLYGON) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->beginProcs[mode](gc);
}

void __glImmEnd() {
    __GLContext* gc = __glGetCurrentContext();
    if (!__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->endProc(gc);
}

// ---- GL_POINTS ----------------------------------------------------------------------------------
void __glPointsVertexNop(__GLContext*, __GLGenericVertex*) {}

void __glBeginPoints(__GLContext* gc) {
    BeginCommon(gc, __glPointsVertexNop, __glNopCompletePending);
    gc->vertex2Proc = gc->pointVertex2Proc;
    gc->vertex3Proc = gc->pointVertex3Proc;
    gc->vertex4Proc = gc->pointVertex4Proc;
    gc->endProc = __glEndPoints;
}

void __glEndPoints(__GLContext* gc) {
    gc->vertex2Proc = __glSubmitVertex2;
    gc->vertex3Proc = __glSubmitVertex3;
    gc->vertex4Proc = __glSubmitVertex4;
    CloseBeginEnd(gc);
}

// ---- GL_LINES -----------------------------------------------------------------------------------
void __glBeginLines(__GLContext* gc) {
    BeginCommon(gc, __glLinesVertex1, __glCompletePendingAll);
}

void __glLinesVertex1(__GLContext* gc, __GLGenericVertex* v) {
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glLinesVertex2);
}

void __glLinesVertex2(__GLContext* gc, __GLGenericVertex* v) {
    RestartStipple(gc); // every segment starts the pattern afresh
    gc->clipLineProc(gc, FirstSlot(gc), v);
    gc->nextVertexSlot = FirstSlot(gc);
    SetState(gc, __glLinesVertex1);
}

// ---- GL_LINE_STRIP ------------------------------------------------------------------------------
void __glBeginLineStrip(__GLContext* gc) {
    BeginCommon(gc, __glLineStripVertex1, __glCompletePendingAll);
    RestartStipple(gc);
}

void __glLineStripVertex1(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexA = v;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glLineStripNextVertex);
    gc->completePendingProc = __glCompletePendingA;
}

void __glLineStripNextVertex(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* a = gc->heldVertexA;
    gc->clipLineProc(gc, a, v);
    gc->nextVertexSlot = a; // the two slots alternate
    gc->heldVertexA = v;
}

// ---- GL_LINE_LOOP -------------------------------------------------------------------------------
void __glBeginLineLoop(__GLContext* gc) {
    BeginCommon(gc, __glLineLoopVertex1, __glCompletePendingAll);
    RestartStipple(gc);
    gc->endProc = __glEndLineLoop;
}

void __glLineLoopVertex1(__GLContext* gc, __GLGenericVertex* v) {
    gc->nextVertexSlot = v + 1; // the first vertex stays in the first slot for the closing segment
    SetState(gc, __glLineLoopVertex2);
}

void __glLineLoopVertex2(__GLContext* gc, __GLGenericVertex* v) {
    gc->clipLineProc(gc, FirstSlot(gc), v);
    gc->heldVertexA = v;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glLineLoopNextVertex);
    gc->completePendingProc = __glCompletePendingFirstA;
}

void __glLineLoopNextVertex(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* a = gc->heldVertexA;
    gc->clipLineProc(gc, a, v);
    gc->nextVertexSlot = a; // slots 1 and 2 alternate
    gc->heldVertexA = v;
}

void __glEndLineLoop(__GLContext* gc) {
    if (gc->vertexStateProc == __glLineLoopNextVertex) { // two vertices or more
        gc->clipLineProc(gc, gc->heldVertexA, FirstSlot(gc));
    }
    CloseBeginEnd(gc);
}

// ---- GL_TRIANGLES -------------------------------------------------------------------------------
void __glBeginTriangles(__GLContext* gc) {
    BeginCommon(gc, __glTrianglesVertex1, __glCompletePendingAll);
}

void __glTrianglesVertex1(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTrianglesVertex2);
}

void __glTrianglesVertex2(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTrianglesVertex3);
}

void __glTrianglesVertex3(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* first = FirstSlot(gc);
    RestartStipple(gc);
    gc->provokingVertex = v;
    v->edgeFlag = gc->current.edgeFlag;
    gc->clipTriangleProc(gc, v, first, first + 1);
    gc->nextVertexSlot = first;
    SetState(gc, __glTrianglesVertex1);
}

// ---- GL_TRIANGLE_STRIP --------------------------------------------------------------------------
void __glBeginTriangleStrip(__GLContext* gc) {
    BeginCommon(gc, __glTriangleStripVertex1, __glCompletePendingAll);
}

void __glTriangleStripVertex1(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexB = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTriangleStripVertex2);
}

void __glTriangleStripVertex2(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexA = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTriangleStripOddVertex);
    gc->completePendingProc = __glCompletePendingAB;
}

namespace {

// One strip triangle: A is the newer held vertex, B the older; an odd triangle keeps the order
// of the strip (B, A, v), an even one turns it (A, B, v) so that every triangle has the strip's
// winding.
template <bool Odd> void StripTriangle(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* a = gc->heldVertexA;
    __GLGenericVertex* b = gc->heldVertexB;
    RestartStipple(gc);
    gc->provokingVertex = v;
    v->edgeFlag = 1;
    if constexpr (Odd) {
        gc->clipTriangleProc(gc, b, a, v);
    } else {
        gc->clipTriangleProc(gc, a, b, v);
    }
    gc->nextVertexSlot = b;
    gc->heldVertexB = a;
    gc->heldVertexA = v;
    SetState(gc, Odd ? __glTriangleStripEvenVertex : __glTriangleStripOddVertex);
}

} // namespace

void __glTriangleStripOddVertex(__GLContext* gc, __GLGenericVertex* v) {
    StripTriangle<true>(gc, v);
}

void __glTriangleStripEvenVertex(__GLContext* gc, __GLGenericVertex* v) {
    StripTriangle<false>(gc, v);
}

// ---- GL_TRIANGLE_FAN ----------------------------------------------------------------------------
void __glBeginTriangleFan(__GLContext* gc) {
    BeginCommon(gc, __glTriangleFanVertex1, __glCompletePendingAll);
}

void __glTriangleFanVertex1(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = 1; // the centre stays in the first slot
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTriangleFanVertex2);
}

void __glTriangleFanVertex2(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexA = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glTriangleFanNextVertex);
    gc->completePendingProc = __glCompletePendingFirstA;
}

void __glTriangleFanNextVertex(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* a = gc->heldVertexA;
    RestartStipple(gc);
    gc->provokingVertex = v;
    v->edgeFlag = 1;
    gc->clipTriangleProc(gc, v, FirstSlot(gc), a);
    gc->nextVertexSlot = a;
    gc->heldVertexA = v;
}

// ---- GL_QUADS -----------------------------------------------------------------------------------
void __glBeginQuads(__GLContext* gc) {
    BeginCommon(gc, __glQuadsVertex1, __glCompletePendingAll);
}

void __glQuadsVertex1(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadsVertex2);
}

void __glQuadsVertex2(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadsVertex3);
}

void __glQuadsVertex3(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadsVertex4);
}

void __glQuadsVertex4(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* first = FirstSlot(gc);
    __GLGenericVertex* second = first + 1;
    v->edgeFlag = gc->current.edgeFlag;
    gc->provokingVertex = v;
    RestartStipple(gc);
    // (V3, V0, V1): the edge V1 -> V3 is the diagonal.
    const GLuint secondFlag = second->edgeFlag;
    second->edgeFlag = 0;
    gc->clipTriangleProc(gc, v, first, second);
    second->edgeFlag = secondFlag;
    // (V3, V1, V2): the edge V3 -> V1 is the diagonal.
    v->edgeFlag = 0;
    gc->clipTriangleProc(gc, v, second, first + 2);
    gc->nextVertexSlot = first;
    SetState(gc, __glQuadsVertex1);
}

// ---- GL_QUAD_STRIP ------------------------------------------------------------------------------
void __glBeginQuadStrip(__GLContext* gc) {
    BeginCommon(gc, __glQuadStripVertex1, __glCompletePendingAll);
}

void __glQuadStripVertex1(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexC = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadStripVertex2);
}

void __glQuadStripVertex2(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexB = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadStripVertex3);
}

void __glQuadStripVertex3(__GLContext* gc, __GLGenericVertex* v) {
    gc->heldVertexA = v;
    v->edgeFlag = 1;
    gc->nextVertexSlot = v + 1;
    SetState(gc, __glQuadStripVertex4);
    gc->completePendingProc = __glCompletePendingABC;
}

// The quad (a, b, c, d) = (C, B, A, v): the triangles (c, a, b) and (c, b, d), the diagonal b - c
// outlined by neither.
void __glQuadStripVertex4(__GLContext* gc, __GLGenericVertex* v) {
    __GLGenericVertex* a = gc->heldVertexA;
    __GLGenericVertex* b = gc->heldVertexB;
    __GLGenericVertex* c = gc->heldVertexC;
    v->edgeFlag = 1;
    gc->provokingVertex = v;
    RestartStipple(gc);
    b->edgeFlag = 0;
    gc->clipTriangleProc(gc, a, c, b);
    a->edgeFlag = 0;
    b->edgeFlag = 1;
    gc->clipTriangleProc(gc, a, b, v);
    a->edgeFlag = 1;
    gc->nextVertexSlot = c;
    gc->heldVertexC = a;
    gc->heldVertexB = v;
    SetState(gc, __glQuadStripVertex3);
    gc->completePendingProc = __glCompletePendingBC;
}

// ---- GL_POLYGON ---------------------------------------------------------------------------------
void __glBeginPolygon(__GLContext* gc) {
    BeginCommon(gc, __glPolygonVertex, __glCompletePendingAll);
    RestartStipple(gc);
    gc->endProc = __glEndPolygon;
}

// A polygon longer than the slots is drawn in pieces: when the last slot fills, slots 0 to 98
// go as one polygon, and the polygon goes on with the first vertex, the last one drawn and the
// new one. The edges that join the pieces are inner edges and never outlined.
void __glPolygonVertex(__GLContext* gc, __GLGenericVertex* v) {
    v->edgeFlag = gc->current.edgeFlag;
    __GLGenericVertex* first = FirstSlot(gc);
    __GLGenericVertex* last = first + (__GL_VERTEX_SLOTS - 1);
    if (v != last) {
        gc->nextVertexSlot = v + 1;
        return;
    }
    __GLGenericVertex* drawnLast = last - 1;
    const GLuint drawnLastFlag = drawnLast->edgeFlag;
    drawnLast->edgeFlag = 0; // its edge back to V0 closes this piece only
    gc->clipPolygonProc(gc, first, __GL_VERTEX_SLOTS - 1);
    drawnLast->edgeFlag = drawnLastFlag;
    std::memcpy(first + 1, drawnLast, sizeof(__GLGenericVertex));
    std::memcpy(first + 2, last, sizeof(__GLGenericVertex));
    first[1].color = first[1].frontColor;
    first[2].color = first[2].frontColor;
    first->edgeFlag = 0; // V0 now runs to the copy of the last vertex drawn: an inner edge
    gc->nextVertexSlot = first + 3;
}

void __glEndPolygon(__GLContext* gc) {
    __GLGenericVertex* first = FirstSlot(gc);
    const GLint count = GLint(gc->nextVertexSlot - first);
    if (count >= 3) {
        gc->clipPolygonProc(gc, first, count);
    }
    CloseBeginEnd(gc);
}

// ---- completing held vertices before a lighting change ------------------------------------------
void __glCompletePendingAll(__GLContext* gc) {
    for (__GLGenericVertex* v = FirstSlot(gc); v < gc->nextVertexSlot; ++v) {
        CompletePending(gc, v);
    }
}

void __glCompletePendingFirstA(__GLContext* gc) {
    CompletePending(gc, FirstSlot(gc));
    CompletePending(gc, gc->heldVertexA);
}

void __glCompletePendingA(__GLContext* gc) {
    CompletePending(gc, gc->heldVertexA);
}

void __glCompletePendingAB(__GLContext* gc) {
    CompletePending(gc, gc->heldVertexA);
    CompletePending(gc, gc->heldVertexB);
}

void __glCompletePendingABC(__GLContext* gc) {
    CompletePending(gc, gc->heldVertexA);
    CompletePending(gc, gc->heldVertexB);
    CompletePending(gc, gc->heldVertexC);
}

void __glCompletePendingBC(__GLContext* gc) {
    CompletePending(gc, gc->heldVertexB);
    CompletePending(gc, gc->heldVertexC);
}

// ---- the tables ---------------------------------------------------------------------------------
const __GLFamilyTable<__GLVertexStateProc, __GL_GENERIC_STATE_PROCS> __glGenericStateProcs = {{
    {"__glPointsVertexNop", __glPointsVertexNop},
    {"__glLinesVertex1", __glLinesVertex1},
    {"__glLinesVertex2", __glLinesVertex2},
    {"__glLineStripVertex1", __glLineStripVertex1},
    {"__glLineStripNextVertex", __glLineStripNextVertex},
    {"__glLineLoopVertex1", __glLineLoopVertex1},
    {"__glLineLoopVertex2", __glLineLoopVertex2},
    {"__glLineLoopNextVertex", __glLineLoopNextVertex},
    {"__glTrianglesVertex1", __glTrianglesVertex1},
    {"__glTrianglesVertex2", __glTrianglesVertex2},
    {"__glTrianglesVertex3", __glTrianglesVertex3},
    {"__glTriangleStripVertex1", __glTriangleStripVertex1},
    {"__glTriangleStripVertex2", __glTriangleStripVertex2},
    {"__glTriangleStripOddVertex", __glTriangleStripOddVertex},
    {"__glTriangleStripEvenVertex", __glTriangleStripEvenVertex},
    {"__glTriangleFanVertex1", __glTriangleFanVertex1},
    {"__glTriangleFanVertex2", __glTriangleFanVertex2},
    {"__glTriangleFanNextVertex", __glTriangleFanNextVertex},
    {"__glQuadsVertex1", __glQuadsVertex1},
    {"__glQuadsVertex2", __glQuadsVertex2},
    {"__glQuadsVertex3", __glQuadsVertex3},
    {"__glQuadsVertex4", __glQuadsVertex4},
    {"__glQuadStripVertex1", __glQuadStripVertex1},
    {"__glQuadStripVertex2", __glQuadStripVertex2},
    {"__glQuadStripVertex3", __glQuadStripVertex3},
    {"__glQuadStripVertex4", __glQuadStripVertex4},
    {"__glPolygonVertex", __glPolygonVertex},
}};
KVX_GL_REGISTER_FAMILY(__glGenericStateProcs, "generic vertex states");

const __GLFamilyTable<__GLContextProc, __GL_GENERIC_CONTEXT_PROCS> __glGenericAssemblyProcs = {{
    {"__glBeginPoints", __glBeginPoints},
    {"__glBeginLines", __glBeginLines},
    {"__glBeginLineLoop", __glBeginLineLoop},
    {"__glBeginLineStrip", __glBeginLineStrip},
    {"__glBeginTriangles", __glBeginTriangles},
    {"__glBeginTriangleStrip", __glBeginTriangleStrip},
    {"__glBeginTriangleFan", __glBeginTriangleFan},
    {"__glBeginQuads", __glBeginQuads},
    {"__glBeginQuadStrip", __glBeginQuadStrip},
    {"__glBeginPolygon", __glBeginPolygon},
    {"__glEndPoints", __glEndPoints},
    {"__glEndLineLoop", __glEndLineLoop},
    {"__glEndPolygon", __glEndPolygon},
    {"__glCompletePendingAll", __glCompletePendingAll},
    {"__glCompletePendingFirstA", __glCompletePendingFirstA},
    {"__glCompletePendingA", __glCompletePendingA},
    {"__glCompletePendingAB", __glCompletePendingAB},
    {"__glCompletePendingABC", __glCompletePendingABC},
    {"__glCompletePendingBC", __glCompletePendingBC},
}};
KVX_GL_REGISTER_FAMILY(__glGenericAssemblyProcs, "generic Begin, End and completion");

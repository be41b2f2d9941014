// The hardware path's glBegin and glEnd and the vertex batch between them.
//
// glBegin empties the batch inside the context for its mode and marks the primitive open; every
// vertex procedure appends one __GLVertex and runs the batch-full step. A batch that reaches its
// threshold (72 for every mode: a multiple of 2, 3 and 4, so lines, triangles and quads end on a
// whole primitive, and 72 - 2 is even, so a strip continued from its last two vertices keeps its
// winding) goes to the End variant in force and is replaced by what the mode carries over. glEnd
// hands the rest to the render procedure of the mode, or for a polygon mode that needs more than
// a fill to a decomposition procedure, and closes the primitive.
//
// The End variants run the render and decomposition procedures with MXCSR rounding to nearest
// (single precision comes from the float type itself: the driver's arithmetic is SSE) and give the
// application its own mode back afterwards.
#include <xmmintrin.h>

#include "glstate/glstate.h"
#include "spine/hooks.h"
#include "spine/hw/hwcontext.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

namespace {

// MXCSR's rounding-control field (bits 13-14); 00 is round to nearest.
constexpr GLuint kMxcsrRounding = 0x6000;

// Round-to-nearest for the lifetime of the guard; the application's MXCSR is kept in the context
// (savedFpuControl) and written back at the end.
class RoundToNearest {
public:
    explicit RoundToNearest(__GLContext* gc) : saved_(_mm_getcsr()) {
        gc->savedFpuControl = saved_;
        _mm_setcsr(saved_ & ~kMxcsrRounding);
    }
    ~RoundToNearest() { _mm_setcsr(saved_); }
    RoundToNearest(const RoundToNearest&) = delete;
    RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
    GLuint saved_;
};

template <bool kGeneral> void Begin(GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    if (!__glHwBeginAllowed(gc, mode)) {
        return;
    }
    if constexpr (kGeneral) {
        // Lighting and texture generation read the inverse modelview; a recomputed inverse may
        // be classified anew, and so its normal procedure (GL_NORMALIZE's procedure looks the
        // matrix's own up on each call).
        __GLTransform* mv = gc->modelviewTop;
        if (mv->inverseState != __GL_INVERSE_VALID) {
            __glUpdateInverseModelview(gc);
            if (!gc->enables.normalize) {
                gc->normalProc = mv->inverseTranspose.xform4;
            }
        }
    }
    __glRunHookQueue(gc);
    __glHwOpenBatch(gc, mode);
}

constexpr int kGroupOfKind[__GL_HW_END_KINDS] = {-1,
                                                 -1,
                                                 __GL_PRIM_GROUP_POLY_LINE,
                                                 __GL_PRIM_GROUP_POLY_POINT,
                                                 __GL_PRIM_GROUP_POLY_MODE,
                                                 __GL_PRIM_GROUP_CULL,
                                                 __GL_PRIM_GROUP_TWO_SIDE};

// The work of one End kind on the batch as it stands: a point or line mode, or a plain fill, goes
// whole to the render procedure of the mode; a polygon mode of a decomposing kind to its
// decomposition procedure, which forms the render ranges itself.
template <GLuint kKind> void Draw(__GLContext* gc, bool polygon) {
    const GLuint mode = gc->primitiveMode;
    if constexpr (kGroupOfKind[kKind] >= 0) {
        if (polygon) {
            gc->primitiveProcs[kGroupOfKind[kKind]][mode](gc);
            return;
        }
    }
    gc->renderCount = gc->vertexCount;
    gc->renderFirst = gc->vertices;
    gc->renderProcs[mode](gc);
}

void CallHook(__GLContext* gc, __GLHwStateHook hook) {
    if (hook != nullptr) {
        hook(gc);
    }
}

// GL_FRONT_AND_BACK on a double-buffered window: the batch into the back buffer, then into the
// front buffer keeping only the fragments whose depth equals what the first pass left. Both
// passes see the batch as End found it: a render procedure may use up the kept loop vertex and a
// decomposition procedure rewrites the clip-code OR.
template <GLuint kKind> void DrawBothBuffers(__GLContext* gc, bool polygon) {
    __GLColorBufferState& cb = gc->colorBuffer;
    const GLenum drawBuffer = cb.drawBuffer;
    const GLenum depthFunc = gc->depth.depthFunc;
    __GLVertex* const loopFirst = gc->loopFirst;
    const GLuint clipCodeOr = gc->clipCodeOr;

    cb.drawBuffer = GL_BACK_LEFT;
    CallHook(gc, __glHwHooks.UpdateDrawBuffer);
    Draw<kKind>(gc, polygon);

    gc->loopFirst = loopFirst;
    gc->clipCodeOr = clipCodeOr;
    cb.drawBuffer = GL_FRONT_LEFT;
    CallHook(gc, __glHwHooks.UpdateDrawBuffer);
    gc->depth.depthFunc = GL_EQUAL;
    CallHook(gc, __glHwHooks.UpdateDepth);
    Draw<kKind>(gc, polygon);

    cb.drawBuffer = drawBuffer;
    CallHook(gc, __glHwHooks.UpdateDrawBuffer);
    gc->depth.depthFunc = depthFunc;
    CallHook(gc, __glHwHooks.UpdateDepth);
}

template <std::size_t... I>
constexpr __GLFamilyTable<void (*)(), sizeof...(I)> MakeEndTable(std::index_sequence<I...>) {
    return {{{__glHwEndNames[I], &__glHwEndVariant<GLuint(I)>}...}};
}

} // namespace

// ---- Begin
// ----------------------------------------------------------------------------------------
void __glHwPrimitiveOpen(__GLContext*, __GLGenericVertex*) {}

bool __glHwBeginAllowed(__GLContext* gc, GLenum mode) {
    if (mode > GL_POLYGON) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return false;
    }
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return false;
    }
    return true;
}

void __glHwOpenBatch(__GLContext* gc, GLenum mode) {
    gc->batchThreshold = __glHwBatchSize[mode];
    gc->primitiveMode = mode;
    gc->vertexCount = 0;
    gc->clipCodeOr = 0;
    // A loop vertex kept by a loop that was never ended must not close a later loop.
    gc->loopFirst = nullptr;
    gc->vertexStateProc = __glHwPrimitiveOpen;
    // Every hardware vertex is finished when its procedure returns: nothing is pending when a
    // glColor (colour material) or glMaterial inside the primitive asks for it to be completed.
    gc->completePendingProc = __glNop<__GLContext*>;
}

void __glHwBegin(GLenum mode) {
    Begin<false>(mode);
}

void __glHwBeginGeneral(GLenum mode) {
    Begin<true>(mode);
}

// ---- End
// --------------------------------------------------------------------------------------------
template <GLuint Index> void __glHwEndVariant() {
    constexpr GLuint kKind = Index % __GL_HW_END_KINDS;
    constexpr bool kBothBuffers = Index >= __GL_HW_END_KINDS;
    __GLContext* gc = __glGetCurrentContext();
    if (!__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    // Closed first: the render procedures run outside Begin/End (a software fallback among them
    // may call what refuses to run inside).
    gc->vertexStateProc = __glOutsideBeginEnd;
    const bool polygon = gc->primitiveMode >= GL_TRIANGLES;
    if constexpr (kKind == __GL_HW_END_CULL_ALL) {
        if (polygon) {
            return; // both faces culled: nothing reaches the chip, MXCSR untouched
        }
    }
    RoundToNearest rounding(gc);
    if constexpr (kBothBuffers) {
        DrawBothBuffers<kKind>(gc, polygon);
    } else {
        Draw<kKind>(gc, polygon);
    }
}

const __GLFamilyTable<void (*)(), 2 * __GL_HW_END_KINDS> __glHwEndProcs =
    MakeEndTable(std::make_index_sequence<2 * __GL_HW_END_KINDS>());
KVX_GL_REGISTER_FAMILY(__glHwEndProcs, "__glHwEnd");

// Every variant is reached from other files by address (the procedure template, the tests).
template void __glHwEndVariant<0>();
template void __glHwEndVariant<1>();
template void __glHwEndVariant<2>();
template void __glHwEndVariant<3>();
template void __glHwEndVariant<4>();
template void __glHwEndVariant<5>();
template void __glHwEndVariant<6>();
template void __glHwEndVariant<7>();
template void __glHwEndVariant<8>();
template void __glHwEndVariant<9>();
template void __glHwEndVariant<10>();
template void __glHwEndVariant<11>();
template void __glHwEndVariant<12>();
template void __glHwEndVariant<13>();

// ---- the batch-full step ------------------------------------------------------------------------
void __glHwBatchFull(__GLContext* gc) {
    const GLuint mode = gc->primitiveMode;
    if (!__glInBeginEnd(gc) || mode > GL_POLYGON) {
        gc->vertexCount = 0; // no primitive open: the vertices go nowhere
        return;
    }
    __GLVertex* const v = gc->vertices;
    const GLint n = gc->vertexCount;
    const auto end = gc->execProcs->End;
    switch (mode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_TRIANGLES:
    case GL_QUADS:
        end();
        gc->vertexCount = 0;
        break;
    case GL_LINE_LOOP:
        // The loop's very first vertex is kept for the closing segment; the batches before
        // the last are drawn as strips.
        if (gc->loopFirst == nullptr) {
            gc->loopFirstCopy = v[0];
            gc->loopFirst = &gc->loopFirstCopy;
        }
        gc->primitiveMode = GL_LINE_STRIP;
        end();
        gc->primitiveMode = GL_LINE_LOOP;
        v[0] = v[n - 1];
        gc->vertexCount = 1;
        break;
    case GL_LINE_STRIP:
        end();
        v[0] = v[n - 1];
        gc->vertexCount = 1;
        break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        end();
        v[0] = v[n - 2];
        v[1] = v[n - 1];
        gc->vertexCount = 2;
        break;
    case GL_POLYGON: {
        // A polygon is cut only when the vertex after the full batch arrives, so that the batch
        // End draws always holds a triangle of the polygon: cut at the threshold, a polygon of
        // exactly 72 (142, ...) vertices would leave End the two carried vertices alone, from
        // which the face-aware decompositions draw nothing, losing the closing edge and the last
        // point. The first 72 go, and the polygon goes on with vertex 0, the last one drawn and
        // the new one; the edges at the cut are hidden as for the fan below.
        if (GLuint(n) == gc->batchThreshold) {
            return; // full: wait for the next vertex (the batch has room for it)
        }
        const GLint drawn = n - 1;
        const GLubyte flag = v[drawn - 1].edgeFlag;
        v[drawn - 1].edgeFlag = 0;
        gc->vertexCount = drawn;
        end();
        v[0].edgeFlag = 0;
        v[drawn - 1].edgeFlag = flag;
        v[1] = v[drawn - 1];
        v[2] = v[drawn];
        gc->vertexCount = 3;
        break;
    }
    default: { // GL_TRIANGLE_FAN: vertex 0 (the centre) stays, the last vertex drawn is carried
        // The edge flags at the seam are hidden as for a polygon: the closing edge back to vertex
        // 0 is not an edge while a batch is drawn, and the edge from vertex 0 to the carried
        // vertex is interior in every later batch.
        const GLubyte flag = v[n - 1].edgeFlag;
        v[n - 1].edgeFlag = 0;
        end();
        v[0].edgeFlag = 0;
        v[n - 1].edgeFlag = flag;
        v[1] = v[n - 1];
        gc->vertexCount = 2;
        break;
    }
    }
    gc->vertexStateProc = __glHwPrimitiveOpen; // End closed it; the primitive goes on
}

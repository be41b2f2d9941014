// The recording render slot and the test vertex procedure; see recording_render.h.
#include "tests/icd/support/recording_render.h"

#include <xmmintrin.h>

#include "icd/spine/spine.h"
#include "icd/vertex/vertex.h"

namespace kvxtest {

namespace {

// Takes the place of a context's render and decomposition procedures and logs each batch they are
// handed. Once InstallRecordingRenderSlots has filled the slots, AppendTestVertex adds records to
// the current context's batch, and the driver's batch code calls the recorders. They copy ids and
// state into this thread's list, so that a later batch cannot change what a test reads through
// RenderCalls.
thread_local std::vector<RenderCall> tCalls;

RenderCall Snapshot(__GLContext* gc, const __GLVertex* first, GLint count, int group) {
    RenderCall call;
    call.mode = gc->primitiveMode;
    call.group = group;
    for (GLint i = 0; i < count; ++i) {
        call.ids.push_back(int(first[i].x));
        call.edgeFlags.push_back(first[i].edgeFlag);
    }
    call.clipCodeOr = gc->clipCodeOr;
    call.roundingMode = _mm_getcsr() & 0x6000;
    call.drawBuffer = gc->colorBuffer.drawBuffer;
    call.depthFunc = gc->depth.depthFunc;
    return call;
}

void RecordRender(__GLContext* gc) {
    RenderCall call = Snapshot(gc, gc->renderFirst, gc->renderCount, -1);
    // A batch of ids 4..7 with loopFirst at id 0 closes to 0; without loopFirst it closes to 4. An
    // empty batch has no first record to fall back on, so closeId stays -1 and loopFirst is left
    // alone.
    if (gc->primitiveMode == GL_LINE_LOOP && gc->renderCount > 0) {
        call.closeId = int(gc->loopFirst != nullptr ? gc->loopFirst->x : gc->renderFirst[0].x);
        gc->loopFirst = nullptr;
    }
    tCalls.push_back(call);
}

// A decomposition procedure reads the batch itself.
template <int Group> void RecordDecompose(__GLContext* gc) {
    tCalls.push_back(Snapshot(gc, gc->vertices, gc->vertexCount, Group));
}

// A procedure receives only the context, so each group needs a function that carries its number;
// the position here must equal that number.
constexpr __GLContextProc kDecomposers[__GL_PRIM_GROUPS] = {RecordDecompose<0>, RecordDecompose<1>,
                                                            RecordDecompose<2>, RecordDecompose<3>,
                                                            RecordDecompose<4>};

} // namespace

void PrintTo(const RenderCall& call, std::ostream* os) {
    *os << "{mode " << call.mode << ", group " << call.group << ", " << call.ids.size()
        << " records";
    if (!call.ids.empty()) {
        *os << " " << call.ids.front() << ".." << call.ids.back();
    }
    *os << ", close " << call.closeId << ", clip 0x" << std::hex << call.clipCodeOr
        << ", rounding 0x" << call.roundingMode << ", draw 0x" << call.drawBuffer << ", depth 0x"
        << call.depthFunc << std::dec << "}";
}

std::vector<RenderCall>& RenderCalls() {
    return tCalls;
}

void InstallRecordingRenderSlots(__GLContext* gc) {
    for (__GLContextProc& slot : gc->renderProcs) {
        slot = RecordRender;
    }
    for (int group = 0; group < __GL_PRIM_GROUPS; ++group) {
        for (__GLContextProc& slot : gc->primitiveProcs[group]) {
            slot = kDecomposers[group];
        }
    }
}

void AppendTestVertex(int id, GLubyte edgeFlag, GLuint clipCode) {
    __GLContext* gc = __glGetCurrentContext();
    // Only x, edgeFlag and clipCode are written below; the record's other fields keep what they
    // held.
    __GLVertex& v = gc->vertices[gc->vertexCount];
    v.x = GLfloat(id);
    v.edgeFlag = edgeFlag;
    v.clipCode = clipCode;
    gc->clipCodeOr |= clipCode;
    ++gc->vertexCount;
    __glHwBatchFullStep(gc);
}

} // namespace kvxtest

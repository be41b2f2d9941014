// Time of display lists up to the execute table: compiling a Begin/End run of 1024 vertices with
// a normal each (Compile: glNewList to glEndList, blocks allocated and freed each time), calling
// that list (Replay: the walk, one executor per op, the generic vertex executors storing the
// normal and calling the execute-time glVertex3f), and, for comparison, the same commands made
// directly on the execute table (Direct). The execute table's Begin, End and Vertex3f only count
// and sum what they receive, so the figures are the cost of the list machinery alone.
#include <benchmark/benchmark.h>

#include "bench/bench_contexts.h"
#include "icd/dlist/dlist.h"
#include "icd/glstate/glstate.h"
#include "icd/spine/spine.h"

namespace {

constexpr int kVertices = 1024;

using kvxbench::gTally;
using kvxbench::kCountingProcs;

// A zeroed context with a list namespace, the generic vertex executors and the counting table as
// both its active and its execute-time table.
class ListContext {
public:
    ListContext() {
        gc_ = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
        gc_->vertexStateProc = __glOutsideBeginEnd;
        gc_->execProcs = &kCountingProcs;
        gc_->procs = &kCountingProcs;
        __glInitDisplayListState(gc_);
        gc_->listNamespace = __glNewListNamespace(gc_);
        __glSetCurrentContext(gc_);
    }
    ~ListContext() {
        __glDropCompilingList(gc_);
        __glReleaseListNamespace(gc_);
        __glSetCurrentContext(nullptr);
        __glFree(gc_);
    }
    __GLContext* get() const { return gc_; }

private:
    __GLContext* gc_;
};

// The run of commands, through whatever table is active.
void Run(const __GLProcTable& gl) {
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < kVertices; ++i) {
        const GLfloat f = GLfloat(i);
        gl.Normal3f(0.0f, 0.0f, 1.0f);
        gl.Vertex3f(f, f + 1.0f, f + 2.0f);
    }
    gl.End();
}

void Compile(__GLContext* gc) {
    __glImmNewList(1, GL_COMPILE);
    Run(*gc->procs);
    __glImmEndList();
}

void BM_ListCompile(benchmark::State& state) {
    ListContext context;
    for (auto _ : state) {
        Compile(context.get());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_ListReplay(benchmark::State& state) {
    ListContext context;
    Compile(context.get());
    gTally = {};
    for (auto _ : state) {
        __glImmCallList(1);
    }
    benchmark::DoNotOptimize(gTally.sum);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// The direct twin of Replay: the normal stored as the current one, the vertex to the table.
void BM_ListDirect(benchmark::State& state) {
    ListContext context;
    gTally = {};
    for (auto _ : state) {
        Run(kCountingProcs);
    }
    benchmark::DoNotOptimize(gTally.sum);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

} // namespace

BENCHMARK(BM_ListCompile);
BENCHMARK(BM_ListReplay);
BENCHMARK(BM_ListDirect);

// The procedure-table instances. The immediate table holds every command's generic
// implementation; the hardware template is the same table with the hardware path's Begin, End,
// Vertex and Clear, which each context copies into its own hwProcs at creation.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

namespace {

#define KVX_GL_IMM_SLOT(Name, Result, Params) __glImm##Name,
constexpr __GLProcTable kImmediateProcs = {KVX_GL_PROC_LIST(KVX_GL_IMM_SLOT)};
#undef KVX_GL_IMM_SLOT

constexpr __GLProcTable MakeHwProcTemplate() {
    __GLProcTable table = kImmediateProcs;
    table.Begin = __glHwBegin;
    table.End = __glHwEnd;
    table.Vertex2f = __glHwVertex2f;
    table.Vertex3f = __glHwVertex3f;
    table.Vertex4f = __glHwVertex4f;
    table.Clear = __glHwImmClear;
    return table;
}

} // namespace

const __GLProcTable __glImmediateProcs = kImmediateProcs;
constinit __GLProcTable __glHwProcTemplate = MakeHwProcTemplate();

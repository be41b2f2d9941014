// The recording execute table; see recording_procs.h.
#include "tests/icd/support/recording_procs.h"

#include <cstring>

#include "icd/spine/spine.h"

namespace kvxtest {

namespace {

// Logs immediate-mode calls, each with the attributes in force, in place of drawing them. The
// table is a copy of the immediate one, so its attribute slots still update the current state,
// which Snapshot reads when a Begin, End or vertex arrives. The recorders do not call the
// procedures they replace. A test issues calls through RecordingExecProcs and reads or clears the
// list on the same thread.
thread_local std::vector<RecordedCall> tCalls;

// Needs a current context. Fields that do not belong to the kind keep their defaults, so two End
// records compare by their attributes alone.
RecordedCall Snapshot(RecordedCall::Kind kind) {
    const __GLCurrentAttribs& current = __glGetCurrentContext()->current;
    RecordedCall call;
    call.kind = kind;
    std::memcpy(call.color, current.color, sizeof(call.color));
    call.index = current.userIndex;
    std::memcpy(call.normal, current.normal, sizeof(call.normal));
    std::memcpy(call.texture, current.texture, sizeof(call.texture));
    call.edgeFlag = current.edgeFlag;
    return call;
}

void RecordBegin(GLenum mode) {
    RecordedCall call = Snapshot(RecordedCall::Kind::Begin);
    call.mode = mode;
    tCalls.push_back(call);
}

void RecordEnd() {
    tCalls.push_back(Snapshot(RecordedCall::Kind::End));
}

void RecordVertex(int size, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    RecordedCall call = Snapshot(RecordedCall::Kind::Vertex);
    call.size = size;
    // Coordinates not given are stored as 0, w included: Vertex2f(3, 4) gives {3, 4, 0, 0}, and
    // only size tells it from Vertex4f(3, 4, 0, 0).
    const GLfloat coords[4] = {x, y, size > 2 ? z : 0.0f, size > 3 ? w : 0.0f};
    std::memcpy(call.coords, coords, sizeof(coords));
    tCalls.push_back(call);
}

void RecordVertex2f(GLfloat x, GLfloat y) {
    RecordVertex(2, x, y, 0.0f, 0.0f);
}
void RecordVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    RecordVertex(3, x, y, z, 0.0f);
}
void RecordVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    RecordVertex(4, x, y, z, w);
}

const __GLProcTable kRecordingProcs = [] {
    __GLProcTable table = __glImmediateProcs;
    table.Begin = RecordBegin;
    table.End = RecordEnd;
    table.Vertex2f = RecordVertex2f;
    table.Vertex3f = RecordVertex3f;
    table.Vertex4f = RecordVertex4f;
    return table;
}();

void PrintFloats(std::ostream* os, const GLfloat* v, int n) {
    *os << "(";
    for (int i = 0; i < n; ++i) {
        *os << (i != 0 ? ", " : "") << v[i];
    }
    *os << ")";
}

} // namespace

// GoogleTest finds this through the argument's namespace, so it must stay in kvxtest.
void PrintTo(const RecordedCall& call, std::ostream* os) {
    switch (call.kind) {
    case RecordedCall::Kind::Begin:
        *os << "Begin(0x" << std::hex << call.mode << std::dec << ")";
        break;
    case RecordedCall::Kind::End:
        *os << "End";
        break;
    case RecordedCall::Kind::Vertex:
        *os << "Vertex" << call.size << "f";
        PrintFloats(os, call.coords, call.size);
        break;
    }
    *os << " color";
    PrintFloats(os, call.color, 4);
    *os << " index " << call.index << " normal";
    PrintFloats(os, call.normal, 3);
    *os << " texture";
    PrintFloats(os, call.texture, 4);
    *os << " edge " << int(call.edgeFlag);
}

// This is the live list: a test that compares two runs must copy it before clearing.
std::vector<RecordedCall>& RecordedCalls() {
    return tCalls;
}

const __GLProcTable* RecordingExecProcs() {
    return &kRecordingProcs;
}

} // namespace kvxtest

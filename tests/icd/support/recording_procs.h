// A recording execute table for the tests of the commands that issue immediate calls (array
// draws, evaluators): a copy of the immediate table whose Begin, End and Vertex slots record the
// call together with the current attributes at that moment, so that a draw can be compared with
// the explicit sequence of immediate calls it stands for. Each thread records into its own list.
#pragma once

#include <ostream>
#include <vector>

#include "icd/IcdTypes.h"

namespace kvxtest {

struct RecordedCall {
    enum class Kind { Begin, End, Vertex };
    Kind kind = Kind::End;
    GLenum mode = 0; // Begin
    int size = 0;    // Vertex: 2, 3 or 4 coordinates
    GLfloat coords[4] = {};
    // The current attributes when the call was made.
    GLfloat color[4] = {}; // internal units; colour index: the index first
    GLfloat index = 0.0f;  // the index as given
    GLfloat normal[3] = {};
    GLfloat texture[4] = {};
    GLboolean edgeFlag = 0;

    bool operator==(const RecordedCall&) const = default;
};

void PrintTo(const RecordedCall& call, std::ostream* os);

// This thread's calls since the last clear.
std::vector<RecordedCall>& RecordedCalls();

// The immediate table with recording Begin, End, Vertex2f, Vertex3f and Vertex4f.
const __GLProcTable* RecordingExecProcs();

} // namespace kvxtest

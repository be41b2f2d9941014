// A recording render slot for the hardware batch: filled into every render slot and every
// decomposition slot of a context, it records what each call was handed (the mode, the records as
// their ids, edge flags and clip-code OR, MXCSR, draw buffer and depth function), so that tests
// see the batches the hardware Begin, End and batch-full step hand on. The GL_LINE_LOOP slot
// closes the loop as the line-loop render procedure does: with the kept first vertex when there
// is one, else with the batch's first record; it also clears the kept pointer, as a render
// procedure may (the hardware one does not), so that the tests see End keep it for both passes.
//
// A test vertex procedure fills the batch as the hardware vertex procedures do: one record per
// call, its id in x, then the batch-full step.
#pragma once

#include <ostream>
#include <vector>

#include "icd/IcdTypes.h"

namespace kvxtest {

struct RenderCall {
    GLuint mode = 0;            // primitiveMode when called
    int group = -1;             // -1: a render slot; else the decomposition group
    std::vector<int> ids;       // the records handed on, by id
    std::vector<int> edgeFlags; // and their edge flags
    int closeId = -1;           // GL_LINE_LOOP: the vertex the closing segment goes back to
    GLuint clipCodeOr = 0;
    GLuint roundingMode = 0; // MXCSR's rounding field (bits 13-14) during the call
    GLenum drawBuffer = 0;
    GLenum depthFunc = 0;
};

void PrintTo(const RenderCall& call, std::ostream* os);

// The calls since the last clear, on this thread.
std::vector<RenderCall>& RenderCalls();

// Fills renderProcs and primitiveProcs of the context with the recorders.
void InstallRecordingRenderSlots(__GLContext* gc);

// Appends one vertex to the current context's batch with id `id` (in x), the edge flag and the
// clip code (also ORed into clipCodeOr), counts it and runs the batch-full step.
void AppendTestVertex(int id, GLubyte edgeFlag = 1, GLuint clipCode = 0);

} // namespace kvxtest

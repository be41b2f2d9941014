// Reads a GL_2D or GL_3D_COLOR feedback buffer back as primitives, so that tests of the generic
// path compare what reached feedback (points, segments with their reset marks, triangles) with
// expected shapes written as window positions.
#pragma once

#include <ostream>
#include <vector>

#include "icd/IcdTypes.h"

namespace kvxtest {

struct FeedbackVertex {
    GLfloat x = 0, y = 0;
    GLfloat color[4] = {}; // GL_3D_COLOR only
};

struct FeedbackPrimitive {
    enum Kind { kPoint, kLine, kLineReset, kPolygon } kind = kPoint;
    std::vector<FeedbackVertex> vertices;
};

void PrintTo(const FeedbackPrimitive& p, std::ostream* os);

// The primitives of `count` floats of feedback of `type` (GL_2D or GL_3D_COLOR); a token it does
// not know ends the reading with a failure.
std::vector<FeedbackPrimitive> ReadFeedback(const GLfloat* buffer, GLint count, GLenum type);

// A segment as an unordered pair of window positions, for comparing outlines.
struct Segment {
    GLfloat x0, y0, x1, y1;
};
// The segments of the primitives (lines of either kind), each with its ends in a fixed order.
std::vector<Segment> Segments(const std::vector<FeedbackPrimitive>& primitives);
// Whether two lists of segments hold the same segments (either direction, any order), ends equal
// within `tolerance`.
bool SameSegments(std::vector<Segment> actual, std::vector<Segment> expected,
                  GLfloat tolerance = 1e-3f);
void PrintTo(const Segment& s, std::ostream* os);

} // namespace kvxtest

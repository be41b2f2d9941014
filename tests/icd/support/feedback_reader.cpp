/*
 * Decodes the flat float stream of OpenGL feedback into typed primitives, reduces them to line
 * segments and compares two lists of segments. ReadFeedback moves a single cursor through the
 * tokens, Segments keeps the lines, and SameSegments pairs them with the expected ones. A
 * malformed stream is reported as a test failure that does not stop the caller, which gets the
 * primitives read so far. GoogleTest finds the PrintTo overloads by argument lookup and uses them
 * in failure messages.
 */
#include "tests/icd/support/feedback_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kvxtest {

void PrintTo(const FeedbackPrimitive& p, std::ostream* os) {
    // Indexed by `kind`, so the order must match the Kind enumeration.
    static const char* const kNames[] = {"point", "line", "line-reset", "polygon"};
    *os << kNames[p.kind];
    for (const FeedbackVertex& v : p.vertices) {
        *os << " (" << v.x << ", " << v.y << ")";
    }
}

void PrintTo(const Segment& s, std::ostream* os) {
    *os << "(" << s.x0 << ", " << s.y0 << ")-(" << s.x1 << ", " << s.y1 << ")";
}

std::vector<FeedbackPrimitive> ReadFeedback(const GLfloat* buffer, GLint count, GLenum type) {
    const bool color = type == GL_3D_COLOR;
    // GL_2D gives x and y; GL_3D_COLOR gives x, y, z and four colour components.
    const GLint perVertex = color ? 7 : 2;
    std::vector<FeedbackPrimitive> out;
    GLint i = 0;
    auto vertex = [&]() {
        FeedbackVertex v;
        v.x = buffer[i];
        v.y = buffer[i + 1];
        if (color) {
            // Starts at offset 3 because z, at offset 2, is not kept.
            std::copy(buffer + i + 3, buffer + i + 7, v.color);
        }
        i += perVertex;
        return v;
    };
    while (i < count) {
        // Tokens arrive as floats like the rest of the stream.
        const GLenum token = GLenum(buffer[i++]);
        FeedbackPrimitive p;
        int vertices = 0;
        switch (token) {
        case GL_POINT_TOKEN:
            p.kind = FeedbackPrimitive::kPoint;
            vertices = 1;
            break;
        case GL_LINE_TOKEN:
            p.kind = FeedbackPrimitive::kLine;
            vertices = 2;
            break;
        case GL_LINE_RESET_TOKEN:
            p.kind = FeedbackPrimitive::kLineReset;
            vertices = 2;
            break;
        case GL_POLYGON_TOKEN:
            p.kind = FeedbackPrimitive::kPolygon;
            // Only polygons carry their own vertex count, so a GL_2D triangle takes 1 + 1 + 6 = 8
            // floats.
            vertices = GLint(buffer[i++]);
            break;
        default:
            ADD_FAILURE() << "unknown feedback token " << buffer[i - 1] << " at " << i - 1;
            return out;
        }
        // Checked before any vertex is read, so the lambda never runs past `count`.
        if (i + vertices * perVertex > count) {
            ADD_FAILURE() << "feedback ends inside a primitive";
            return out;
        }
        for (int k = 0; k < vertices; ++k) {
            p.vertices.push_back(vertex());
        }
        out.push_back(p);
    }
    return out;
}

std::vector<Segment> Segments(const std::vector<FeedbackPrimitive>& primitives) {
    std::vector<Segment> out;
    for (const FeedbackPrimitive& p : primitives) {
        if (p.kind == FeedbackPrimitive::kLine || p.kind == FeedbackPrimitive::kLineReset) {
            out.push_back({p.vertices[0].x, p.vertices[0].y, p.vertices[1].x, p.vertices[1].y});
        }
    }
    return out;
}

// Both lists are taken by value because `actual` is used up during matching.
bool SameSegments(std::vector<Segment> actual, std::vector<Segment> expected, GLfloat tolerance) {
    if (actual.size() != expected.size()) {
        return false;
    }
    auto near = [tolerance](GLfloat a, GLfloat b) { return std::fabs(a - b) <= tolerance; };
    auto same = [&](const Segment& a, const Segment& b) {
        return (near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1)) ||
               (near(a.x0, b.x1) && near(a.y0, b.y1) && near(a.x1, b.x0) && near(a.y1, b.y0));
    };
    for (const Segment& e : expected) {
        auto it = std::find_if(actual.begin(), actual.end(),
                               [&](const Segment& a) { return same(a, e); });
        if (it == actual.end()) {
            return false;
        }
        // Each match is consumed, so a segment expected twice must also occur twice.
        actual.erase(it);
    }
    return true;
}

} // namespace kvxtest

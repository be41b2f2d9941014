// Small helpers of the OpenGL driver's tests that compare float state: a quiet NaN, infinity and
// a float array as a vector, so that a failing comparison prints every component.
#pragma once

#include <limits>
#include <vector>

#include "platform/opengl/gl.h"

namespace kvxtest {

inline constexpr GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();
inline constexpr GLfloat kInf = std::numeric_limits<GLfloat>::infinity();

inline std::vector<GLfloat> Vec(const GLfloat* v, int n = 4) {
    return std::vector<GLfloat>(v, v + n);
}

} // namespace kvxtest

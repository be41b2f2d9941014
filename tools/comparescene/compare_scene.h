// The scene drawn once by the board and once by the software path and compared in 5-6-5 steps
// (tools/imgdiff/image_compare.h): a lit, smooth-shaded, depth-tested floor and two spheres, one
// cutting into the other, textured with a mipmapped checker (GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR
// magnification, modulate), dither off. Drawn at any size of the 4:3 frustum: the render tests
// compare it at 256 x 192, the GL demo's comparison (kvxgldemo --compare) at 1024 x 768, and the
// benchmark times it on the software path at 1024 x 768.
#pragma once

#include "GL/gl.h"

namespace comparescene {

// Clears the window's colour and depth buffers and draws the scene on the current context
// (the texture loaded into texture name 0 each time).
void Draw(GLsizei width, GLsizei height);

} // namespace comparescene

// The demo and benchmark object as plain data, with no GL header: a torus tessellated into
// triangle strips, each vertex with its position, unit normal and texture coordinates. The
// driver's demo and benchmark and the benchmark's opponent draw the same strips from it, each
// through its own OpenGL.
#pragma once

#include <vector>

namespace spin {

struct StripVertex {
    float x, y, z;
    float nx, ny, nz;
    float s, t;
};

struct StripMesh {
    int strips = 0;
    int stripLength = 0;               // vertices per strip
    std::vector<StripVertex> vertices; // strip after strip
    int VertexCount() const { return strips * stripLength; }
};

// A torus around the z axis: `rings` strips around the tube's centre circle (radius `major`),
// each of 2 x (sides + 1) vertices around the tube (radius `minor`); s runs once around the
// centre circle times `repeatS`, t once around the tube.
StripMesh MakeTorus(int rings, int sides, float major, float minor, float repeatS = 4.0f);

} // namespace spin

namespace spin {

// The benchmark's scene as both sides draw it: a 640 x 480 window, the torus of `Mesh()` seen
// through a frustum of half-height `frustum` at near 1 and far 20, moved `distance` back and
// turned by `angle` degrees about (0.3, 1, 0.2); one white directional light from `light`, a
// 64 x 64 mipmapped texture in GL_MODULATE (BenchTexel), depth test GL_LEQUAL, smooth shading.
struct BenchScene {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr double kFrustum = 0.5;
    static constexpr float kDistance = 5.5f;
    static constexpr float kAngle = 30.0f;
    static constexpr float kLight[4] = {0.4f, 0.6f, 1.0f, 0.0f};
    static constexpr int kTextureSize = 64;
    static StripMesh Mesh() { return MakeTorus(64, 32, 1.0f, 0.45f); }
};

// Level `level`'s texels of the benchmark texture (RGB bytes, size >> level square): checks of
// two colours, each level drawn afresh at its size.
std::vector<unsigned char> BenchTexels(int level);

} // namespace spin

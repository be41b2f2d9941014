// The software fill-rate scenes, described once for the OpenGL driver's software path and for
// OSMesa: smooth triangles in window coordinates (y up, depth 0 near .. 1 far), drawn with the
// depth test GL_LESS into a 1024 x 768 window with a 16-bit depth buffer, dither off.
//
// layers_front_to_back / layers_back_to_front: 8 overlapping window-sized smooth quads (two
//   triangles each), the nearest first (every later layer fails the depth test) or last (every
//   layer passes and is written).
// small_triangles: 20,000 smooth right triangles of about 40 pixels (legs of 9) at seeded
//   positions and depths.
#pragma once

#include <cstdint>
#include <vector>

namespace benchfill {

struct Vertex {
    float x, y, z;
    std::uint32_t color; // 0xAARRGGBB
};

struct Scene {
    int width = 1024, height = 768;
    std::vector<Vertex> triangles; // three vertices each
    double pixels = 0;             // pixels filled per frame
};

enum class Kind { LayersFrontToBack, LayersBackToFront, SmallTriangles };
inline constexpr const char* kKindNames[] = {"layers_front_to_back", "layers_back_to_front",
                                             "small_triangles"};

inline Scene MakeScene(Kind kind) {
    Scene s;
    const float w = float(s.width), h = float(s.height);
    if (kind != Kind::SmallTriangles) {
        for (int i = 0; i < 8; ++i) {
            const int layer = kind == Kind::LayersFrontToBack ? i : 7 - i;
            const float z = 0.1f + 0.1f * float(layer);
            const std::uint32_t k = std::uint32_t(i) * 28;
            const Vertex a{0, 0, z, 0xFFF00000u | k}, b{w, 0, z, 0xFF00F000u | k << 16};
            const Vertex c{w, h, z, 0xFF0000F0u | k << 8}, d{0, h, z, 0xFFF0F0F0u};
            s.triangles.insert(s.triangles.end(), {a, b, c, a, c, d});
        }
        s.pixels = 8.0 * w * h;
        return s;
    }
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 20000; ++i) {
        const float x = float(next() % 1000) + 8.0f, y = float(next() % 740) + 8.0f;
        const float z = float(next() % 1000) / 1000.0f;
        const std::uint32_t c = next() | 0xFF000000u;
        s.triangles.insert(s.triangles.end(), {Vertex{x, y, z, c}, Vertex{x + 9, y, z, ~c},
                                               Vertex{x, y + 9, z, c ^ 0x00FF00FFu}});
    }
    s.pixels = 20000.0 * 40.5;
    return s;
}

} // namespace benchfill

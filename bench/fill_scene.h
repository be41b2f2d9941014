// The software fill-rate scenes, described once for the OpenGL driver's software path and for
// OSMesa: smooth triangles in window coordinates (y up, depth 0 near .. 1 far), drawn with the
// depth test GL_LESS into a 1024 x 768 window with a 16-bit depth buffer, dither off.
//
// layers_front_to_back / layers_back_to_front: 8 overlapping window-sized smooth quads (two
//   triangles each), the nearest first (every later layer fails the depth test) or last (every
//   layer passes and is written).
// small_triangles: 20,000 smooth right triangles of about 40 pixels (legs of 9) at seeded
//   positions and depths.
// textured_layers_back_to_front, textured_small_triangles: the same two scenes textured with the
//   256 x 256 RGB checker of TextureLevel and its mipmaps, GL_LINEAR_MIPMAP_LINEAR (magnification
//   GL_LINEAR), GL_MODULATE; the layers repeat it eight times across the window (two texels a
//   pixel), each small triangle spans a tenth of it (about three texels a pixel).
#pragma once

#include <cstdint>
#include <vector>

namespace benchfill {

struct Vertex {
    float x, y, z;
    std::uint32_t color; // 0xAARRGGBB
    float s, t;          // used by the textured scenes
};

struct Scene {
    int width = 1024, height = 768;
    std::vector<Vertex> triangles; // three vertices each
    double pixels = 0;             // pixels filled per frame
    bool textured = false;
};

enum class Kind {
    LayersFrontToBack,
    LayersBackToFront,
    SmallTriangles,
    TexturedLayersBackToFront,
    TexturedSmallTriangles
};
inline constexpr const char* kKindNames[] = {"layers_front_to_back", "layers_back_to_front",
                                             "small_triangles", "textured_layers_back_to_front",
                                             "textured_small_triangles"};

// Level `level` of the textured scenes' texture (256 >> level texels a side, RGB bytes, rows
// bottom-up): a checker of 8-texel squares in red with green and blue ramps.
inline std::vector<unsigned char> TextureLevel(int level) {
    const int size = 256 >> level;
    std::vector<unsigned char> texels(std::size_t(size) * std::size_t(size) * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* t = &texels[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 3];
            const bool on = (((x << level) >> 3) ^ ((y << level) >> 3)) & 1;
            t[0] = on ? 255 : 40;
            t[1] = static_cast<unsigned char>(x << level);
            t[2] = static_cast<unsigned char>(y << level);
        }
    }
    return texels;
}
inline constexpr int kTextureLevels = 9;

inline Scene MakeScene(Kind kind) {
    Scene s;
    const float w = float(s.width), h = float(s.height);
    s.textured = kind == Kind::TexturedLayersBackToFront || kind == Kind::TexturedSmallTriangles;
    if (kind != Kind::SmallTriangles && kind != Kind::TexturedSmallTriangles) {
        const float sw = s.textured ? 8.0f : 0.0f, th = s.textured ? 6.0f : 0.0f;
        for (int i = 0; i < 8; ++i) {
            const int layer = kind == Kind::LayersFrontToBack ? i : 7 - i;
            const float z = 0.1f + 0.1f * float(layer);
            const std::uint32_t k = std::uint32_t(i) * 28;
            const Vertex a{0, 0, z, 0xFFF00000u | k, 0, 0};
            const Vertex b{w, 0, z, 0xFF00F000u | k << 16, sw, 0};
            const Vertex c{w, h, z, 0xFF0000F0u | k << 8, sw, th};
            const Vertex d{0, h, z, 0xFFF0F0F0u, 0, th};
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
        const float s0 = float(next() % 900) / 1000.0f, t0 = float(next() % 900) / 1000.0f;
        s.triangles.insert(s.triangles.end(),
                           {Vertex{x, y, z, c, s0, t0}, Vertex{x + 9, y, z, ~c, s0 + 0.1f, t0},
                            Vertex{x, y + 9, z, c ^ 0x00FF00FFu, s0, t0 + 0.1f}});
    }
    s.pixels = 20000.0 * 40.5;
    return s;
}

} // namespace benchfill

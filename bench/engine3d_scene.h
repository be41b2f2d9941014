// The scenes the 3D engine's benchmark draws, described once for the engine and for OSMesa: quads
// in window coordinates (y down), each with a depth, four corner colours and the texture
// coordinates of its corners; and the states they are drawn with.
#pragma once

#include <cstdint>
#include <vector>

namespace bench3d {

// The states of the table: flat colour; smooth with the depth test (LEQUAL) and depth writes; the
// same with a 256 x 256 texture modulating the colour, filtered nearest, linear, or linearly
// between the levels of its mipmap (magnified linearly); smooth with fog and the depth test;
// smooth and blended (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) without depth.
enum class State { Flat, SmoothDepth, TexNearest, TexLinear, TexMipmap, Fog, Blend };
inline constexpr const char* kStateNames[] = {
    "flat", "smooth_depth", "tex_nearest", "tex_linear", "tex_mipmap", "fog", "blend"};
inline bool Textured(State s) {
    return s == State::TexNearest || s == State::TexLinear || s == State::TexMipmap;
}
inline bool DepthTested(State s) {
    return s != State::Flat && s != State::Blend;
}

struct Quad {
    float x0, y0, x1, y1;
    float z;
    std::uint32_t color[4];               // 0xAARRGGBB at (x0, y0), (x1, y0), (x1, y1), (x0, y1)
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1; // at (x0, y0) and (x1, y1)
};

struct Scene {
    int width, height;
    std::vector<Quad> quads;
};

// `layers` window-sized quads, smooth colours on the hardware scale, all at one depth: with
// GL_LEQUAL every layer passes in every frame, so each frame shades and writes every pixel of
// every layer (depth read, compared and written).
inline Scene WindowLayers(int width, int height, int layers) {
    Scene s{width, height, {}};
    for (int i = 0; i < layers; ++i) {
        const std::uint32_t k = static_cast<std::uint32_t>(i) * 24;
        s.quads.push_back(
            {0,
             0,
             static_cast<float>(width),
             static_cast<float>(height),
             0.5f,
             {0xFFF80000u | k, 0xFF00FC00u | k << 16, 0xFF0000F8u | k << 8, 0xFFF8FCF8u}});
    }
    return s;
}

// Quads of `size` pixels tiling the window once, each showing the part of a 256 x 256 texture
// that lies under it (one texel a pixel, the texture repeated).
inline Scene Tiles(int width, int height, int size) {
    Scene s{width, height, {}};
    for (int y = 0; y + size <= height; y += size)
        for (int x = 0; x + size <= width; x += size)
            s.quads.push_back({static_cast<float>(x),
                               static_cast<float>(y),
                               static_cast<float>(x + size),
                               static_cast<float>(y + size),
                               0.5f,
                               {0xFFF80000u, 0xFF00FC00u, 0xFF0000F8u, 0xFFF8FCF8u},
                               static_cast<float>(x % 256) / 256,
                               static_cast<float>(y % 256) / 256,
                               static_cast<float>(x % 256 + size) / 256,
                               static_cast<float>(y % 256 + size) / 256});
    return s;
}

// The scene of a size of the table: quads of 16 x 16 tiling a 640 x 480 window, or four layers
// of one 256 x 256 quad.
inline Scene TableScene(int width, int height, int size) {
    if (size == 16)
        return Tiles(width, height, 16);
    Scene s{width, height, {}};
    for (int i = 0; i < 4; ++i)
        s.quads.push_back(
            {100, 100, 356, 356, 0.5f, {0xFFF80000u, 0xFF00FC00u, 0xFF0000F8u, 0xFFF8FCF8u}});
    return s;
}

} // namespace bench3d

// The torus of mesh.h.
#include "tools/spinscene/mesh.h"

#include <cmath>

namespace spin {

// Joins ring and ring + 1 into one strip per step. The side loop includes `sides`, repeating the
// first position with t = 1 so the texture closes instead of running backwards; rings and sides
// must be positive.
StripMesh MakeTorus(int rings, int sides, float major, float minor, float repeatS) {
    constexpr float kTwoPi = 6.28318531f;
    StripMesh mesh;
    mesh.strips = rings;
    mesh.stripLength = 2 * (sides + 1);
    mesh.vertices.reserve(std::size_t(mesh.VertexCount()));
    const auto vertex = [&](int ring, int side) {
        const float u = kTwoPi * float(ring) / float(rings);
        const float v = kTwoPi * float(side) / float(sides);
        const float cu = std::cos(u), su = std::sin(u);
        const float cv = std::cos(v), sv = std::sin(v);
        const float r = major + minor * cv;
        return StripVertex{r * cu,
                           r * su,
                           minor * sv,
                           cv * cu,
                           cv * su,
                           sv,
                           repeatS * float(ring) / float(rings),
                           float(side) / float(sides)};
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int side = 0; side <= sides; ++side) {
            // The ring + 1 vertex goes first, which fixes the winding; swapping the pair flips the
            // facing of the triangles.
            mesh.vertices.push_back(vertex(ring + 1, side));
            mesh.vertices.push_back(vertex(ring, side));
        }
    }
    return mesh;
}

} // namespace spin

namespace spin {

std::vector<unsigned char> BenchTexels(int level) {
    const int size = BenchScene::kTextureSize >> level;
    // Eight checks a side while they fit: level 0 has 64 texels in checks of 8. From level 3 (8
    // texels) a check is one texel, so level 4 has four a side and level 6 is a single texel.
    const int check = size >= 8 ? size / 8 : 1;
    std::vector<unsigned char> texels(std::size_t(size * size * 3));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* t = &texels[std::size_t(3 * (y * size + x))];
            const bool on = ((x / check) + (y / check)) % 2 == 0;
            t[0] = on ? 240 : 50;
            t[1] = on ? 190 : 120;
            t[2] = on ? 90 : 220;
        }
    }
    return texels;
}

} // namespace spin

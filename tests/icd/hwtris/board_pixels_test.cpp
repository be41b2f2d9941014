// The packets of the polygon, quad, quad-strip, fan and strip procedures run on the board's 3D
// engine: each mode's picture equals that of the same triangles written by the GL_TRIANGLES
// family, in DMA mode 0 (command buffer in video memory, fans and strips in list form) and in DMA
// mode 1 (through the bus-interface block, which expands the chip's fan and strip packets within
// the allowance the procedures announce), whole batches and batches on the per-triangle path; and
// flat-shaded fans and strips look the same in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "icd/hwtris/hwtris.h"
#include "tests/board/engine3d_harness.h"
#include "tests/icd/hwtris/render_fixture.h"

namespace kvxtest {
namespace {

using e3dtest::Stream;

struct Shape {
    const char* name;
    std::vector<__GLVertex> vertices;
    // The same triangles in the order whose GL_TRIANGLES writing (third vertex first) is the
    // family's writing order.
    std::vector<int> triangles;
    const __GLHwRenderTable* listTable;   // the family (list form)
    const __GLHwFanStripTable* chipTable; // the chip form, for fans and strips
};

__GLVertex At(GLfloat x, GLfloat y, int i) {
    __GLVertex v{};
    v.x = x;
    v.y = y;
    v.w = 1.0f;
    v.r = GLfloat((37 * i) % 256);
    v.g = GLfloat((91 * i + 60) % 256);
    v.b = GLfloat((53 * i + 120) % 256);
    v.a = 255.0f;
    return v;
}

std::vector<Shape> Shapes() {
    constexpr GLfloat kTwoPi = 6.2831853f;
    std::vector<Shape> shapes;
    {
        Shape s{"polygon", {}, {}, &__glHwRenderPolygonProcs, nullptr};
        for (int i = 0; i < 40; ++i) {
            const GLfloat a = kTwoPi * GLfloat(i) / 40.0f;
            s.vertices.push_back(At(0.85f * std::cos(a), 0.8f * std::sin(a), i));
        }
        for (int i = 1; i + 1 < 40; ++i) {
            s.triangles.insert(s.triangles.end(), {i, i + 1, 0});
        }
        shapes.push_back(s);
    }
    {
        Shape s{"fan", {At(0.1f, -0.1f, 0)}, {}, nullptr, &__glHwChipFanProcs};
        for (int i = 0; i <= 30; ++i) {
            const GLfloat a = kTwoPi * GLfloat(i) / 30.0f;
            s.vertices.push_back(At(0.1f + 0.8f * std::cos(a), -0.1f + 0.7f * std::sin(a), i + 1));
        }
        for (int i = 1; i + 1 < int(s.vertices.size()); ++i) {
            s.triangles.insert(s.triangles.end(), {0, i, i + 1});
        }
        shapes.push_back(s);
    }
    {
        Shape s{"strip", {}, {}, nullptr, &__glHwChipStripProcs};
        for (int i = 0; i < 40; ++i) {
            s.vertices.push_back(At(-0.9f + 0.045f * GLfloat(i),
                                    -0.6f + 1.1f * GLfloat(i % 2) + 0.2f * std::sin(GLfloat(i)),
                                    i));
        }
        for (int k = 0; k + 2 < 40; ++k) {
            if (k % 2 == 0) {
                s.triangles.insert(s.triangles.end(), {k, k + 1, k + 2});
            } else {
                s.triangles.insert(s.triangles.end(), {k + 1, k, k + 2});
            }
        }
        shapes.push_back(s);
    }
    {
        Shape s{"quads", {}, {}, &__glHwRenderQuadsProcs, nullptr};
        for (int q = 0; q < 6; ++q) {
            const GLfloat x = -0.9f + 0.6f * GLfloat(q % 3), y = -0.8f + 0.8f * GLfloat(q / 3);
            s.vertices.push_back(At(x, y, 4 * q));
            s.vertices.push_back(At(x + 0.55f, y + 0.05f, 4 * q + 1));
            s.vertices.push_back(At(x + 0.5f, y + 0.7f, 4 * q + 2));
            s.vertices.push_back(At(x - 0.05f, y + 0.6f, 4 * q + 3));
            const int b = 4 * q;
            s.triangles.insert(s.triangles.end(), {b + 1, b + 2, b, b, b + 2, b + 3});
        }
        shapes.push_back(s);
    }
    {
        Shape s{"quad strip", {}, {}, &__glHwRenderQuadStripProcs, nullptr};
        for (int i = 0; i < 40; ++i) {
            s.vertices.push_back(
                At(-0.9f + 0.045f * GLfloat(i),
                   -0.5f + 1.0f * GLfloat(i % 2) + 0.3f * std::sin(0.3f * GLfloat(i)), i));
        }
        for (int k = 0; 2 * k + 3 < 40; ++k) {
            const int b = 2 * k;
            s.triangles.insert(s.triangles.end(), {b, b + 1, b + 3, b + 2, b, b + 3});
        }
        shapes.push_back(s);
    }
    return shapes;
}

class HwTriBoard : public HwTriFixture {
protected:
    void SetUp() override {
        HwTriFixture::SetUp();
        __GLViewport& vp = gc->hwViewport;
        vp.xScale = 32.0f;
        vp.xOffset = 32.0f;
        vp.yScale = -32.0f;
        vp.yOffset = 32.0f;
        FillBuffer(0);
    }

    // Runs `proc` on `vertices` (batch clip-code OR `clipCodeOr`) and draws its packets on a
    // board in `dma`; the 64 x 64 picture.
    std::vector<std::uint16_t> Draw(unsigned dma, __GLContextProc proc,
                                    const std::vector<__GLVertex>& vertices, GLuint clipCodeOr,
                                    bool flat) {
        std::copy(vertices.begin(), vertices.end(), gc->vertices);
        gc->renderFirst = gc->vertices;
        gc->renderCount = GLint(vertices.size());
        gc->clipCodeOr = clipCodeOr;
        gc->lighting.shadeModel = flat ? GL_FLAT : GL_SMOOTH;
        hw->expansionAllowance = 0;
        const std::vector<GLuint> words = Run(proc);
        EXPECT_FALSE(words.empty());
        board::BoardConfig config;
        config.dmaMode = dma;
        board::Board b(config);
        e3dtest::Fill(b, e3dtest::kColorOffset, 0);
        Stream s = e3dtest::BaseState().Reg(kvx::k3DRegShade, flat ? 0xF : 0).Append(words);
        if (dma == 0) {
            e3dtest::RunStream(b, s);
        } else {
            e3dtest::RunStreamBus(b, s, hw->expansionAllowance / 4);
        }
        for (const auto& error : b.StreamErrors()) {
            ADD_FAILURE() << error.text;
        }
        return e3dtest::Target(b);
    }
};

TEST_F(HwTriBoard, EachModeDrawsWhatItsTrianglesDrawInBothDmaModes) {
    for (const Shape& shape : Shapes()) {
        std::vector<__GLVertex> triangles;
        for (int i : shape.triangles) {
            triangles.push_back(shape.vertices[i]);
        }
        for (const unsigned dma : {0u, 1u}) {
            for (const GLuint clipCodeOr : {0u, 0x40u}) {
                SCOPED_TRACE(testing::Message()
                             << shape.name << " DMA mode " << dma << " OR " << clipCodeOr);
                // Fans and strips: the list form in DMA mode 0, the chip form in mode 1.
                const __GLContextProc proc = shape.chipTable == nullptr ? (*shape.listTable)[0].proc
                                             : dma == 1                 ? (*shape.chipTable)[0].proc
                                             : shape.chipTable == &__glHwChipFanProcs
                                                 ? __glHwListFanProcs[0].proc
                                                 : __glHwListStripProcs[0].proc;
                const std::vector<std::uint16_t> expected =
                    Draw(dma, __glHwRenderTrianglesProcs[0].proc, triangles, clipCodeOr, false);
                const std::vector<std::uint16_t> actual =
                    Draw(dma, proc, shape.vertices, clipCodeOr, false);
                int drawn = 0, differing = 0;
                for (size_t p = 0; p < actual.size(); ++p) {
                    drawn += actual[p] != 0;
                    differing += actual[p] != expected[p];
                }
                EXPECT_EQ(differing, 0);
                EXPECT_GT(drawn, 600);
            }
        }
    }
}

// Under GL_FLAT the chip form of DMA mode 1 shows each triangle in its provoking vertex's colour
// as the list form of mode 0 does.
TEST_F(HwTriBoard, FlatFansAndStripsLookAlikeInBothForms) {
    for (const Shape& shape : Shapes()) {
        if (shape.chipTable == nullptr) {
            continue;
        }
        SCOPED_TRACE(shape.name);
        const bool fan = shape.chipTable == &__glHwChipFanProcs;
        const std::vector<std::uint16_t> list =
            Draw(0, fan ? __glHwListFanProcs[0].proc : __glHwListStripProcs[0].proc, shape.vertices,
                 0, true);
        const std::vector<std::uint16_t> chip =
            Draw(1, (*shape.chipTable)[0].proc, shape.vertices, 0, true);
        EXPECT_EQ(chip, list);
        // Flat: fewer colours than the smooth picture has.
        EXPECT_NE(list, Draw(0, fan ? __glHwListFanProcs[0].proc : __glHwListStripProcs[0].proc,
                             shape.vertices, 0, false));
    }
}

} // namespace
} // namespace kvxtest

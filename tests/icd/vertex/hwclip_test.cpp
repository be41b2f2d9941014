// The hardware clip interpolators and their picker, and the facing test of projected points: each
// interpolator writes exactly the attributes its name gives (checked on a record full of a
// sentinel), from the inside vertex towards the outside one; the picker's index follows the shade
// model, fog and texturing; zero and NaN areas face as the rule says.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "icd/hwtris/clip.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

// The fields of a __GLVertex by name and offset, in the record's order.
struct Field {
    // Matched by spelling in the interpolator test to decide which fields count as carried, and
    // printed when a check fails.
    const char* name;
    size_t offset;
};
// The position k of an entry also sets the test values, but filling and checking both go through
// this one table, so a new entry stays consistent. Every entry must be four bytes wide, since it
// is copied as a GLfloat; edgeFlag is left out and checked by itself.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {{"x", offsetof(__GLVertex, x)},
                                              {"y", offsetof(__GLVertex, y)},
                                              {"z", offsetof(__GLVertex, z)},
                                              {"w", offsetof(__GLVertex, w)},
                                              {"r", offsetof(__GLVertex, r)},
                                              {"g", offsetof(__GLVertex, g)},
                                              {"b", offsetof(__GLVertex, b)},
                                              {"a", offsetof(__GLVertex, a)},
                                              {"s", offsetof(__GLVertex, s)},
                                              {"t", offsetof(__GLVertex, t)},
                                              {"clipCode", offsetof(__GLVertex, clipCode)},
                                              {"fog", offsetof(__GLVertex, fog)},
                                              {"eyeX", offsetof(__GLVertex, eyeX)},
                                              {"eyeY", offsetof(__GLVertex, eyeY)},
                                              {"eyeZ", offsetof(__GLVertex, eyeZ)},
                                              {"eyeW", offsetof(__GLVertex, eyeW)},
                                              {"backR", offsetof(__GLVertex, backR)},
                                              {"backG", offsetof(__GLVertex, backG)},
                                              {"backB", offsetof(__GLVertex, backB)},
                                              {"backA", offsetof(__GLVertex, backA)},
                                              {"q", offsetof(__GLVertex, q)}};
    return fields;
}

// Copies the four bytes rather than casting the pointer, so clipCode can be read the same way
// without breaking the aliasing rules.
GLfloat Get(const __GLVertex& v, size_t offset) {
    GLfloat f;
    std::memcpy(&f, reinterpret_cast<const GLubyte*>(&v) + offset, 4);
    return f;
}

TEST(HwClipInterp, EachInterpolatorWritesExactlyItsAttributes) {
    struct Entry {
        __GLHwClipInterpProc proc;
        std::string name;
    };
    std::vector<Entry> entries;
    for (const auto& e : __glHwClipInterpProcs) {
        entries.push_back({e.proc, e.name});
    }
    // Added by hand so that the interpolator carrying everything goes through the same checks as
    // the table's entries.
    entries.push_back({__glHwClipInterpAll, "__glHwClipInterpAll"});
    // Outside field k holds 4 k + 8, inside 4 k: at t = 0.25 every carried field is 4 k + 2.
    __GLVertex outside{}, inside{};
    // For x, k is 0: outside 8, inside 0, so 0 + 0.25 * (8 - 0) = 2. Measured from the outside
    // vertex instead, the result would be 4 k + 6, so swapped ends show up. The values are small
    // whole numbers, exact in a float, which is why the check below can ask for equality.
    for (size_t k = 0; k < Fields().size(); ++k) {
        const GLfloat out = 4.0f * float(k) + 8.0f, in = 4.0f * float(k);
        std::memcpy(reinterpret_cast<GLubyte*>(&outside) + Fields()[k].offset, &out, 4);
        std::memcpy(reinterpret_cast<GLubyte*>(&inside) + Fields()[k].offset, &in, 4);
    }
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // A name with none of the words must carry the position alone.
        auto has = [&e](const char* word) { return e.name.find(word) != std::string::npos; };
        const bool all = has("All");
        __GLVertex made;
        // Filled again for each interpolator, so nothing written by the previous one can pass for
        // a result.
        std::memset(&made, 0xA5, sizeof made);
        e.proc(&made, &outside, &inside, 0.25f);
        for (size_t k = 0; k < Fields().size(); ++k) {
            const std::string field = Fields()[k].name;
            // Fog carries eyeZ, not the fog value: the fog field must keep the sentinel even under
            // All, as must clipCode, the back colours and the other eye coordinates. Only All
            // carries q; Tex stops at s and t.
            const bool carried = field == "x" || field == "y" || field == "z" || field == "w" ||
                                 ((all || has("Smooth")) &&
                                  (field == "r" || field == "g" || field == "b" || field == "a")) ||
                                 ((all || has("Fog")) && field == "eyeZ") ||
                                 ((all || has("Tex")) && (field == "s" || field == "t")) ||
                                 (all && field == "q");
            const GLfloat got = Get(made, Fields()[k].offset);
            if (carried) {
                EXPECT_EQ(got, 4.0f * float(k) + 2.0f) << field;
            } else {
                EXPECT_EQ(std::bit_cast<GLuint>(got), 0xA5A5A5A5u) << field << " written";
            }
        }
        EXPECT_EQ(made.edgeFlag, 0xA5) << "edge flag written";
    }
}

class HwClipInterpPick : public HwLayerFixture {};

TEST_F(HwClipInterpPick, TheIndexFollowsShadeModelFogAndTexturing) {
    CreateHwContext();
    // Bit 0 is smooth shading, bit 1 fog, bit 2 texturing: bits = 5 expects
    // __glHwClipInterpSmoothTex, and 0 the bare name.
    for (int bits = 0; bits < 8; ++bits) {
        gc->lighting.shadeModel = (bits & 1) != 0 ? GL_SMOOTH : GL_FLAT;
        gc->enables.fog = (bits & 2) != 0;
        gc->texturingActive = (bits & 4) != 0;
        // The state fields are set directly above, so the picker is called by hand after each
        // change.
        __glHwPickClipInterp(gc);
        const std::string expected =
            std::string("__glHwClipInterp") + ((bits & 1) != 0 ? "Smooth" : "") +
            ((bits & 2) != 0 ? "Fog" : "") + ((bits & 4) != 0 ? "Tex" : "");
        EXPECT_EQ(gc->hwPolygonClipInterp, gc->hwLineClipInterp);
        // Stops here on a null name, which must not reach the comparison with a std::string below.
        ASSERT_NE(__glProcName(gc->hwPolygonClipInterp), nullptr);
        EXPECT_EQ(__glProcName(gc->hwPolygonClipInterp), expected);
    }
}

// Zero area counts as counter-clockwise; an area that is not a number as clockwise.
TEST(HwFacing, ZeroAndNaNAreas) {
    // a, b, c turn counter-clockwise, and exchanging b and c reverses them; a, b and line all lie
    // on y = 0, which gives the zero area.
    const __GLHwFacingPoint a{0, 0}, b{1, 0}, c{0, 1}, line{2, 0};
    // One NaN coordinate is enough to make the whole area NaN.
    const __GLHwFacingPoint nan{std::nanf(""), 0};
    const struct {
        const __GLHwFacingPoint *p0, *p1, *p2;
        GLenum mode;
        GLubyte front;
    } cases[] = {
        {&a, &b, &c, GL_CCW, 1},   {&a, &b, &c, GL_CW, 0},     {&a, &c, &b, GL_CCW, 0},
        {&a, &c, &b, GL_CW, 1},    {&a, &b, &line, GL_CCW, 1}, {&a, &b, &line, GL_CW, 0},
        {&nan, &b, &c, GL_CCW, 0}, {&nan, &b, &c, GL_CW, 1},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(__glHwTriangleFrontFacing(t.mode, t.p0, t.p1, t.p2), t.front)
            << t.p0->x << " " << t.mode;
    }
    // w exactly 1.0 is not divided; any other w is.
    EXPECT_EQ(__glHwProjectForFacing(3.0f, 6.0f, 1.0f).x, 3.0f);
    // 6 / 2 = 3.
    EXPECT_EQ(__glHwProjectForFacing(3.0f, 6.0f, 2.0f).y, 3.0f);
}

} // namespace
} // namespace kvxtest

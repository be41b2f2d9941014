// The colour-scale switch: which buffers change scale for each pixel format, every stored colour
// converted to the software scale and back (values above full intensity included), and the right
// buffers' clear colours of a stereo format converted with the others.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

class ColorScale : public HwLayerFixture {
protected:
    const __GLProcTable& p() { return *gc->procs; }

    // Every stored colour the switch converts, by name.
    std::vector<std::pair<std::string, GLfloat*>> Stored() {
        std::vector<std::pair<std::string, GLfloat*>> out = {
            {"current", gc->current.color},
            {"raster", gc->rasterPos.frontColor},
            {"fog", gc->fog.fogColor},
            {"model ambient", gc->lighting.lightModelAmbient},
            {"light 0 ambient", gc->lighting.lights[0].ambient},
            {"light 3 diffuse", gc->lighting.lights[3].diffuse},
            {"light 7 specular", gc->lighting.lights[7].specular},
            {"front ambient", gc->lighting.frontMaterial.ambient},
            {"front diffuse", gc->lighting.frontMaterial.diffuse},
            {"front emission", gc->lighting.frontMaterial.emission},
            {"front specular", gc->lighting.frontMaterial.specular},
            {"back ambient", gc->lighting.backMaterial.ambient},
            {"back diffuse", gc->lighting.backMaterial.diffuse},
            {"back emission", gc->lighting.backMaterial.emission},
            {"back specular", gc->lighting.backMaterial.specular},
            {"texture environment", gc->texEnv.color},
        };
        for (auto [name, buffer] :
             {std::pair{"front clear", gc->frontBuffer}, std::pair{"back clear", gc->backBuffer},
              std::pair{"front-right clear", gc->frontRightBuffer},
              std::pair{"back-right clear", gc->backRightBuffer}}) {
            if (buffer != nullptr) {
                out.emplace_back(name, buffer->clearValue);
            }
        }
        return out;
    }
};

struct Format {
    const char* what;
    bool doubleBuffered, stereo;
    int buffers; // front, back, front-right, back-right present
};
constexpr Format kFormats[] = {{"single, mono", false, false, 1},
                               {"double, mono", true, false, 2},
                               {"single, stereo", false, true, 2},
                               {"double, stereo", true, true, 4}};

TEST_F(ColorScale, SoftwareAndBackKeepsEveryColourAndMovesEveryBuffer) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.what);
        ContextFormat format;
        format.doubleBuffered = f.doubleBuffered;
        format.stereo = f.stereo;
        CreateHwContext(format);
        // Colours set as a program sets them; lighting values above full intensity stay so.
        p().Color4f(0.25f, 0.5f, 0.75f, 1.0f);
        const GLfloat bright[] = {1.5f, 2.0f, 0.5f, 1.25f}, dim[] = {0.1f, 0.3f, 0.7f, 0.9f};
        p().Fogfv(GL_FOG_COLOR, dim);
        p().LightModelfv(GL_LIGHT_MODEL_AMBIENT, bright);
        p().Lightfv(GL_LIGHT0, GL_AMBIENT, dim);
        p().Lightfv(GL_LIGHT3, GL_DIFFUSE, bright);
        p().Lightfv(GL_LIGHT7, GL_SPECULAR, bright);
        p().Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, bright);
        p().TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, dim);
        p().ClearColor(1.0f, 1.0f, 1.0f, 1.0f);

        std::vector<std::vector<GLfloat>> before;
        for (auto& [name, c] : Stored()) {
            before.push_back(Vec(c));
        }
        const __GLColorScale hw = *gc->colorScale;
        ASSERT_EQ(hw.greenMax, 252.0f);
        const std::vector<__GLSwColorBuffer*> buffers = {gc->frontBuffer, gc->backBuffer,
                                                         gc->frontRightBuffer, gc->backRightBuffer};
        int present = 0;
        for (const __GLSwColorBuffer* b : buffers) {
            present += b != nullptr;
        }
        ASSERT_EQ(present, f.buffers);

        __glUseSoftwareColorScale(gc);
        for (const __GLSwColorBuffer* b : buffers) {
            if (b != nullptr) {
                EXPECT_EQ(b->activeScale, &b->softwareScale);
            }
        }
        EXPECT_EQ(gc->colorScale, &gc->frontBuffer->softwareScale);
        // On the software scale (5-6-5: 31, 63, 31, and alpha's maximum), each colour is its
        // fraction of full intensity times the new maxima.
        const __GLColorScale& sw = *gc->colorScale;
        ASSERT_EQ(sw.greenMax, 63.0f);
        const GLfloat maxHw[] = {hw.redMax, hw.greenMax, hw.blueMax, hw.alphaMax};
        const GLfloat maxSw[] = {sw.redMax, sw.greenMax, sw.blueMax, sw.alphaMax};
        size_t i = 0;
        for (auto& [name, c] : Stored()) {
            for (int k = 0; k < 4; ++k) {
                const double want = double(before[i][k]) / maxHw[k] * maxSw[k];
                EXPECT_NEAR(c[k], want, 1e-5 * (1 + std::fabs(want))) << name << " channel " << k;
            }
            ++i;
        }

        __glUseHardwareColorScale(gc);
        for (const __GLSwColorBuffer* b : buffers) {
            if (b != nullptr) {
                EXPECT_EQ(b->activeScale, &b->hardwareScale);
            }
        }
        i = 0;
        for (auto& [name, c] : Stored()) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(c[k], before[i][k], 1e-5 * (1 + std::fabs(before[i][k])))
                    << name << " channel " << k;
            }
            ++i;
        }
        EXPECT_GT(gc->lighting.lights[3].diffuse[1], hw.greenMax) << "above full intensity";
    }
}

// After glClearColor(1, 1, 1, 1) and a move to software, every buffer of a stereo,
// double-buffered format clears to full green on the software scale (63), the right buffers too.
TEST_F(ColorScale, TheRightBuffersClearColoursFollowTheScale) {
    ContextFormat format;
    format.doubleBuffered = true;
    format.stereo = true;
    CreateHwContext(format);
    p().ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    __glUseSoftwareColorScale(gc);
    for (const __GLSwColorBuffer* b :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->clearValue[1], 63.0f, 1e-4f) << (b - gc->frontBuffer);
    }
}

} // namespace
} // namespace kvxtest

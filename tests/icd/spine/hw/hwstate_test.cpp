// The hardware state hooks: a sequence of state commands and the exact register words the queue
// run appends (and that the register shadow then holds), the polygon stipple's rows, the palette
// packet; the antialias Begin variants; and the render-procedure picker's choices by state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "icd/families.h"
#include "icd/glstate/glstate.h"
#include "icd/hwpoints/hwpoints.h"
#include "icd/hwtris/hwtris.h"
#include "icd/spine/hw/hwpick.h"
#include "icd/spine/hw/hwstate.h"
#include "icd/spine/hw/hwtexture.h"
#include "icd/spine/immediate.h"
#include "icd/spine/spine.h"
#include "icd/swrast/swrast.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace {

using kvx::Reg3D;
using kvxtest::ContextFormat;
using Words = std::vector<GLuint>;

class HwStateTest : public kvxtest::HwLayerFixture {};

struct StateCase {
    const char* name;
    std::function<void(__GLContext*)> commands;
    Words words; // from the register map: Reg3D(register, value) per changed state
};

// The shadow and the words appended agree: every appended single register word is the shadow's.
TEST_F(HwStateTest, StateChangesAppendExactlyTheChangedWords) {
    const StateCase cases[] = {
        // Destination alpha is 1 in a frame buffer without alpha: codes 2 (one) and 1 (zero).
        {"blend dst alpha",
         [](__GLContext*) { __glImmBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA); },
         {Reg3D(0x15, 2), Reg3D(0x16, 1)}},
        {"blend enable and src alpha",
         [](__GLContext*) {
             __glImmEnable(GL_BLEND);
             __glImmBlendFunc(GL_SRC_ALPHA, GL_ZERO);
         },
         {Reg3D(0x06, 1), Reg3D(0x15, 5)}},
        // Widths above the chip's 3.5 are drawn 3.5 wide: code 7.
        {"line width 10", [](__GLContext*) { __glImmLineWidth(10.0f); }, {Reg3D(0x1E, 7)}},
        {"smooth line width 1.5",
         [](__GLContext*) {
             __glImmEnable(GL_LINE_SMOOTH);
             __glImmLineWidth(1.5f);
         },
         {Reg3D(0x1E, 4)}},
        {"flat", [](__GLContext*) { __glImmShadeModel(GL_FLAT); }, {Reg3D(0x1C, 0xF)}},
        // The shade hook runs first (queued first) and already sees fog on; the fog hook then
        // writes the flat-with-fog value again.
        {"flat with fog",
         [](__GLContext*) {
             __glImmShadeModel(GL_FLAT);
             __glImmEnable(GL_FOG);
         },
         {Reg3D(0x1C, 0x1), Reg3D(0x07, 1), Reg3D(0x1C, 0x1)}},
        {"fog colour",
         [](__GLContext*) {
             const GLfloat colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
             __glImmFogfv(GL_FOG_COLOR, colour);
         },
         // 248 red, 126 green on the hardware scale: 0xF8 << 16 | (126 << 8 & 0xFC00).
         {Reg3D(0x84, 0), 0x00F87C00}},
        {"depth test",
         [](__GLContext*) { __glImmEnable(GL_DEPTH_TEST); },
         {Reg3D(0x04, 0x3), Reg3D(0x03, 1)}},
        {"depth function and mask",
         [](__GLContext*) {
             __glImmDepthFunc(GL_LEQUAL);
             __glImmDepthMask(GL_FALSE);
             __glImmEnable(GL_DEPTH_TEST);
         },
         {Reg3D(0x18, 4), Reg3D(0x03, 1)}},
        // 0.5 x 255 rounds to 128; the chip keeps bits 3-7.
        {"alpha function",
         [](__GLContext*) { __glImmAlphaFunc(GL_GREATER, 0.5f); },
         {Reg3D(0x19, 0x80), Reg3D(0x1A, 5)}},
        {"cull back faces", [](__GLContext*) { __glImmEnable(GL_CULL_FACE); }, {Reg3D(0x17, 2)}},
        {"cull with clockwise front",
         [](__GLContext*) {
             __glImmEnable(GL_CULL_FACE);
             __glImmFrontFace(GL_CW);
         },
         {Reg3D(0x17, 3)}},
        {"dither off", [](__GLContext*) { __glImmDisable(GL_DITHER); }, {Reg3D(0x00, 0)}},
        {"alpha-only colour mask",
         [](__GLContext*) { __glImmColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE); },
         {Reg3D(0x04, 0)}},
        {"red colour mask writes nothing",
         [](__GLContext*) { __glImmColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE); },
         {}},
        {"decal",
         [](__GLContext*) { __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); },
         {Reg3D(0x12, 2)}},
        {"same draw buffer", [](__GLContext*) { __glImmDrawBuffer(GL_FRONT); }, {}},
        {"smooth lines and polygons",
         [](__GLContext*) {
             __glImmEnable(GL_LINE_SMOOTH);
             __glImmEnable(GL_POLYGON_SMOOTH);
         },
         {Reg3D(0x01, 1), Reg3D(0x1E, 3)}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CreateHwContext();
        c.commands(gc);
        ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        const Words words = RunHooks();
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(RunHooks(), Words{}) << "nothing changed since: nothing appended";
        const auto* shadow = reinterpret_cast<const GLuint*>(&hw->shadow);
        for (GLuint word : words) {
            if ((word & 0xFF000000) == kvx::kCmd3DRegister && (word >> 16 & 0xFF) < 0x80) {
                EXPECT_NE(std::find(shadow, shadow + 82, word), shadow + 82)
                    << std::hex << word << " is in the shadow";
            }
        }
    }
}

TEST_F(HwStateTest, FogOffTurnsFlatShadingBackToFlat) {
    CreateHwContext();
    __glImmShadeModel(GL_FLAT);
    __glImmEnable(GL_FOG);
    RunHooks();
    __glImmDisable(GL_FOG);
    EXPECT_EQ(RunHooks(), (Words{Reg3D(0x07, 0), Reg3D(0x1C, 0xF)}));
    EXPECT_EQ(hw->shadow.shade, Reg3D(0x1C, 0xF));
}

// A stipple in a window 481 rows high: chip row r (from the top) is GL row (480 - r) mod 32,
// first pixel in bit 0; so GL row 0 is chip row 0.
TEST_F(HwStateTest, PolygonStippleRowsCountFromTheTop) {
    CreateHwContext();
    gc->bufferHeight = 481;
    GLubyte pattern[32 * 4];
    for (int row = 0; row < 32; ++row) {
        // Row r: first byte r, then 0x80 (the ninth pixel of the row only), 0, 0x01.
        pattern[row * 4 + 0] = GLubyte(row);
        pattern[row * 4 + 1] = 0x80;
        pattern[row * 4 + 2] = 0;
        pattern[row * 4 + 3] = 0x01;
    }
    __glImmPolygonStipple(pattern);
    __glImmEnable(GL_POLYGON_STIPPLE);
    const Words words = RunHooks();
    ASSERT_EQ(words.size(), 1u + 34u);
    EXPECT_EQ(words[0], Reg3D(0x09, 1));
    EXPECT_EQ(words[1], 0x40000020u);
    EXPECT_EQ(words[2], 0u);
    for (GLuint r = 0; r < 32; ++r) {
        const GLuint glRow = (480 - r) % 32;
        // The GL row as pixels 0-31 (MSB first in each byte): reversed, pixel j is bit j.
        GLuint expected = 0;
        for (int j = 0; j < 32; ++j) {
            const GLubyte byte = pattern[glRow * 4 + j / 8];
            if (byte & (0x80 >> (j % 8))) {
                expected |= 1u << j;
            }
        }
        EXPECT_EQ(words[3 + r], expected) << "chip row " << r;
    }
    EXPECT_EQ(words[3], words[3 + 32 - 32]) << "GL row 0 in chip row 0";
    // Enabled and unchanged: the rows are written again at every run of the hook.
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
    EXPECT_EQ(RunHooks().size(), 34u);
}

// The palette packet: command with the count, start 0, the entries as stored. A palette wider
// than the chip's 256 entries sends the 256 an 8-bit index reaches.
TEST_F(HwStateTest, PalettePackets) {
    CreateHwContext();
    __glHwHooks.PickPaletteFormat = __glHwPickPaletteFormat;
    for (GLsizei width : {4, 1024}) {
        SCOPED_TRACE(width);
        std::vector<GLubyte> table(size_t(width) * 4, 0);
        table[0] = 255; // entry 0 red
        __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGB, width, GL_RGBA, GL_UNSIGNED_BYTE, table.data(),
                             0);
        ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        const Words words = RunHooks();
        const GLuint n = std::min<GLuint>(GLuint(width), 256);
        ASSERT_EQ(words.size(), 2 + n);
        EXPECT_EQ(words[0], 0x40010000u | n);
        EXPECT_EQ(words[1], 0u);
        EXPECT_EQ(words[2], 0xF800u) << "5-6-5 red";
        EXPECT_EQ(words[3], 0u);
    }
}

// ---- antialias Begin variants ------------------------------------------------------------------
TEST_F(HwStateTest, AntialiasBeginSwitchesPerPrimitiveClass) {
    CreateHwContext();
    gc->pickHwProcs = __glHwPickProcs;
    __glImmEnable(GL_LINE_SMOOTH);
    RunHooks();
    EXPECT_EQ(gc->hwProcs.Begin, __glHwBeginAntialias);
    __glHwBeginAntialias(GL_LINES);
    EXPECT_EQ(TakeWords(), (Words{Reg3D(0x01, 1)}));
    EXPECT_EQ(gc->primitiveMode, GLuint(GL_LINES));
    EXPECT_EQ(gc->batchThreshold, __glHwBatchSize[GL_LINES]);
    EXPECT_EQ(gc->hookQueue.queuedBits, __GL_HW_HOOK_POLYGON_STIPPLE);
    __glHwEnd();
    __glHwBeginAntialias(GL_TRIANGLES);
    EXPECT_EQ(TakeWords(), (Words{Reg3D(0x01, 0)}))
        << "the queued stipple hook agrees (one smooth enable: off), then the polygon class";
    __glHwEnd();
    __glHwBeginAntialias(GL_TRIANGLES);
    EXPECT_EQ(TakeWords(), Words{});
    __glHwEnd();

    gc->vertexCount = 5;
    __glHwBeginAntialias(GL_POLYGON + 1);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->vertexCount, 5) << "a bad mode changes nothing";
    EXPECT_EQ(TakeWords(), Words{});

    // Both smooth enables on: the plain Begin, antialiasing stays on.
    __glImmEnable(GL_POLYGON_SMOOTH);
    EXPECT_EQ(gc->hwProcs.Begin, __glHwBegin);
    EXPECT_EQ(RunHooks(), (Words{Reg3D(0x01, 1)}));
    __glImmEnable(GL_LIGHTING);
    EXPECT_EQ(gc->hwProcs.Begin, __glHwBeginGeneral);
    __glImmDisable(GL_POLYGON_SMOOTH);
    EXPECT_EQ(gc->hwProcs.Begin, __glHwBeginGeneralAntialias);
}

// ---- the picker --------------------------------------------------------------------------------
// The name of a procedure the picker installed, from the family registry.
template <typename Proc> std::string NameOf(Proc proc) {
    const char* name = __glProcName(proc);
    return name != nullptr ? name : "?";
}

struct PickCase {
    const char* name;
    std::function<void(__GLContext*)> state;
    GLenum mode;
    const char* procedure;
};

TEST_F(HwStateTest, PickerChoosesByState) {
    __glHwHooks.PickTexelFormat = __glHwPickTexelFormat;
    const GLubyte texel[4] = {255, 255, 255, 255};
    // A complete 1 x 1 2D texture, enabled: texturing is active.
    const auto texture = [&](__GLContext*) {
        __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        __glImmEnable(GL_TEXTURE_2D);
    };
    const auto twoSidedDepthTexFog = [&](__GLContext* c) {
        __glImmEnable(GL_DEPTH_TEST);
        texture(c);
        __glImmEnable(GL_FOG);
        __glImmEnable(GL_LIGHTING);
        __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    };
    const PickCase cases[] = {
        {"none", [](__GLContext*) {}, GL_TRIANGLES, "__glHwRenderTriangles"},
        {"two-sided depth", twoSidedDepthTexFog, GL_TRIANGLES,
         "__glHwRenderTrianglesDepthTwoSided"},
        {"two-sided strip", twoSidedDepthTexFog, GL_TRIANGLE_STRIP,
         "__glHwRenderTriangleStripAsListDepthTwoSided"},
        {"two-sided points", twoSidedDepthTexFog, GL_POINTS, "__glHwRenderPointsDepthTexFog"},
        {"two-sided quads", twoSidedDepthTexFog, GL_QUADS, "__glHwRenderQuadsDepthTwoSided"},
        {"tex strip", texture, GL_TRIANGLE_STRIP, "__glHwRenderTriangleStripAsListTex"},
        {"tex fan", texture, GL_TRIANGLE_FAN, "__glHwRenderTriangleFanAsListTex"},
        {"tex lines", texture, GL_LINE_LOOP, "__glHwRenderLineStripTex"},
        {"attenuated fog points",
         [](__GLContext* c) {
             __glImmEnable(GL_FOG);
             c->point.pointAttenuated = GL_TRUE;
         },
         GL_POINTS, "__glHwRenderPointsFogAtten"},
        {"smooth points", [](__GLContext*) { __glImmEnable(GL_POINT_SMOOTH); }, GL_POINTS,
         "__glHwRenderSmoothPoints"},
        {"dot points",
         [](__GLContext*) {
             __glImmEnable(GL_POINT_SMOOTH);
             __glImmEnable(GL_BLEND);
             __glImmEnable(GL_ALPHA_TEST);
             __glImmAlphaFunc(GL_GREATER, 0.0f);
         },
         GL_POINTS, "__glHwRenderDotPoints"},
        {"textured smooth points",
         [&](__GLContext* c) {
             texture(c);
             __glImmEnable(GL_POINT_SMOOTH);
         },
         GL_POINTS, "__glHwRenderSmoothPoints"},
        {"textured blended smooth points",
         [&](__GLContext* c) {
             texture(c);
             __glImmEnable(GL_POINT_SMOOTH);
             __glImmEnable(GL_BLEND);
         },
         GL_POINTS, "__glHwFallbackPoints"},
        {"attenuated dot points",
         [](__GLContext* c) {
             __glImmEnable(GL_POINT_SMOOTH);
             __glImmEnable(GL_BLEND);
             c->point.pointAttenuated = GL_TRUE;
         },
         GL_POINTS, "__glHwRenderDotPointsAtten"},
        {"smooth points by software",
         [](__GLContext*) {
             __glImmEnable(GL_POINT_SMOOTH);
             __glImmEnable(GL_BLEND);
             __glImmEnable(GL_ALPHA_TEST);
             __glImmAlphaFunc(GL_GREATER, 0.1f);
         },
         GL_POINTS, "__glHwFallbackPoints"},
        {"stippled lines",
         [](__GLContext*) {
             __glImmLineStipple(1, 0x0F0F);
             __glImmEnable(GL_LINE_STIPPLE);
         },
         GL_LINES, "__glHwRenderLinesStipple"},
        {"stippled smooth lines",
         [](__GLContext* c) {
             __glImmEnable(GL_LINE_STIPPLE);
             c->fallback.lineMask = __GL_FALLBACK_LINE_STIPPLE | __GL_FALLBACK_LINE_SMOOTH;
         },
         GL_LINE_STRIP, "__glHwFallbackLineStrip"},
        {"polygon fallback",
         [](__GLContext* c) { c->fallback.polygonMask = __GL_FALLBACK_POLYGON_SMOOTH; },
         GL_TRIANGLE_FAN, "__glHwFallbackPolygon"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        CreateHwContext();
        gc->pickHwProcs = __glHwPickProcs;
        c.state(gc);
        gc->validate(gc);
        // Fallback masks a test set by hand survive only until the next validation: pick again.
        if (std::string(c.name).find("fallback") != std::string::npos ||
            std::string(c.name) == "stippled smooth lines") {
            c.state(gc);
            __glHwPickProcs(gc);
        }
        EXPECT_EQ(NameOf(gc->renderProcs[c.mode]), c.procedure);
    }
}

// glLineStipple after glEnable(GL_LINE_STIPPLE) changes the line slots at once: a pattern other
// than all ones takes the stippled procedures, all ones the plain ones.
TEST_F(HwStateTest, ALinePatternSetAfterTheEnableRepicksTheLineSlots) {
    CreateHwContext();
    gc->pickHwProcs = __glHwPickProcs;
    __glImmEnable(GL_LINE_STIPPLE);
    EXPECT_EQ(NameOf(gc->renderProcs[GL_LINES]), "__glHwRenderLines");
    __glImmLineStipple(2, 0x0F0F);
    EXPECT_EQ(NameOf(gc->renderProcs[GL_LINES]), "__glHwRenderLinesStipple");
    EXPECT_EQ(NameOf(gc->renderProcs[GL_LINE_LOOP]), "__glHwRenderLineStripStipple");
    __glImmLineStipple(1, 0xFFFF);
    EXPECT_EQ(NameOf(gc->renderProcs[GL_LINE_STRIP]), "__glHwRenderLineStrip");
}

TEST_F(HwStateTest, PickerClipProceduresAndDeviceProcedures) {
    __glHwHooks.PickTexelFormat = __glHwPickTexelFormat;
    CreateHwContext();
    gc->pickHwProcs = __glHwPickProcs;
    const GLubyte texel[4] = {255, 255, 255, 255};
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    __glImmEnable(GL_TEXTURE_2D);
    EXPECT_EQ(NameOf(gc->hwClipPolygonProc), "__glHwClipPolygonTex");
    EXPECT_EQ(gc->renderProcs[GL_TRIANGLE_STRIP], hw->stripProcs[2]);
    EXPECT_EQ(gc->renderProcs[GL_TRIANGLE_FAN], hw->fanProcs[2]);
    __glImmEnable(GL_CLIP_PLANE0);
    EXPECT_EQ(NameOf(gc->hwClipPolygonProc), "__glHwClipPolygonUserPlanes");
    __glImmEnable(GL_DEPTH_TEST);
    EXPECT_EQ(NameOf(gc->hwClipPolygonProc), "__glHwClipPolygonDepthUserPlanes");

    EXPECT_EQ(gc->hwDeviceProcs.Flush, __glHwFlush);
    EXPECT_EQ(gc->hwDeviceProcs.Clear, __glHwClear);
    hw->systemFront = 1;
    __glHwPickProcs(gc);
    EXPECT_EQ(gc->hwDeviceProcs.Finish, __glHwFlushSystemFrontBuffer);
    EXPECT_EQ(gc->hwDeviceProcs.Clear, __glHwClearViaSoftware);
    hw->systemFront = 0;

    // Only the render-mode bit: the software path, synchronised with the chip's window.
    gc->fallback.contextMask = __GL_FALLBACK_RENDER_MODE;
    __glHwPickProcs(gc);
    EXPECT_EQ(gc->genericDeviceProcs.Flush, __glHwSyncWindowRect);
    gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
    __glHwPickProcs(gc);
    EXPECT_EQ(gc->genericDeviceProcs.Finish, __glSwPresentColorBuffer);
    gc->fallback.contextMask = 0;
}

} // namespace

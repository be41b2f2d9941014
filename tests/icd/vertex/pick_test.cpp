// The hardware vertex-procedure picker, state to slots: the End rows in their order and their
// both-buffers twins, the one-light test broken one condition at a time, the texture-generation
// rows, the vertex procedures and list executors of each state with their fast paths, the clip
// members, the line clippers, the move to the software way and back, and the list executors kept
// per context on two threads. Expected names are written out from the rules, not built from the
// picker's tables.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "icd/dlist/dlist.h"
#include "icd/glstate/glstate.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

// PickATexture hands out this one object's address. No test here fills in a member, so the
// expectations rest on a texture being current and not on what it holds.
__GLTextureState gTexture;
// Takes the place of the context's pickTextureProcs hook. With it installed, validation finds a
// current texture, and the tests see texturingActive set without enabling a texture target or
// loading an image.
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTexture;
}

// The name a table gives a procedure; NULL when the table does not hold it.
template <typename Proc, std::size_t N>
const char* FindIn(const __GLFamilyTable<Proc, N>& table, Proc proc) {
    // A linear search by procedure address. The first match wins, so a procedure entered twice
    // would be reported under its earlier name.
    for (const __GLNamedProc<Proc>& entry : table) {
        if (entry.proc == proc) {
            return entry.name;
        }
    }
    return nullptr;
}

// Returns a std::string so that EXPECT_EQ compares text and not pointers. A procedure missing from
// the table becomes a readable text that equals none of the expected names, so the test fails with
// a useful message and never builds a string from NULL.
template <typename Proc, std::size_t N>
std::string NameIn(const __GLFamilyTable<Proc, N>& table, Proc proc) {
    const char* name = FindIn(table, proc);
    return name != nullptr ? name : "(not in the table)";
}

std::string EndName(const __GLContext* gc) {
    return NameIn(__glHwEndProcs, gc->hwProcs.End);
}

// The name of list op 29 + i as the context will replay it.
std::string OpName(const __GLContext* gc, int i) {
    // The slot index follows the order of kOps: slot 4 is op 33 (Vertex3f), slot 5 is op 34
    // (Vertex3fNormal3f) and slot 7 is op 36 (Vertex3fNormal3fTexCoord4f).
    const __GLListExecProc proc = gc->listVertexExecProcs[i];
    // The software executors and the clip executors are searched in one loop, which needs both
    // tables to have the same type, entry count included. The table of hardware state executors is
    // searched separately below.
    for (const auto* table : {&__glExecVertexProcs, &__glHwExecVertexClipProcs}) {
        if (const char* name = FindIn(*table, proc)) {
            return name;
        }
    }
    if (const char* name = FindIn(__glHwExecVertexProcs, proc)) {
        return name;
    }
    // These one-light executors are looked up here by address after the three tables have missed.
    // A new fast path for a list op needs an entry here, or the tests will report it as
    // "(unknown)".
    const std::pair<__GLListExecProc, const char*> fast[] = {
        {__glHwExecVertex3fNormal3fLitOneLight, "__glHwExecVertex3fNormal3fLitOneLight"},
        {__glHwExecVertex3fNormal3fLitOneLightTwoSide,
         "__glHwExecVertex3fNormal3fLitOneLightTwoSide"},
        {__glHwExecVertex3fNormal3fLitTexGenEyeOneLight,
         "__glHwExecVertex3fNormal3fLitTexGenEyeOneLight"},
        {__glHwExecVertex3fNormal3fLitTexOneLight, "__glHwExecVertex3fNormal3fLitTexOneLight"},
        {__glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight,
         "__glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight"},
    };
    for (const auto& [p, name] : fast) {
        if (p == proc) {
            return name;
        }
    }
    return "(unknown)";
}

std::string Vertex3fName(const __GLContext* gc) {
    // Members searched before the family table, so a name here wins over one there. The one-light
    // names carry the TwoSide suffix, whereas the general lit procedure is expected under the same
    // name for one and two sides.
    const std::pair<__GLHwVertex3fProc, const char*> extra[] = {
        {__glHwVertex3fTexIdentity, "__glHwVertex3fTexIdentity"},
        {__glHwVertex3fLitOneLight, "__glHwVertex3fLitOneLight"},
        {__glHwVertex3fLitOneLightTwoSide, "__glHwVertex3fLitOneLightTwoSide"},
        {__glHwVertex3fLitTexOneLight, "__glHwVertex3fLitTexOneLight"},
        {__glHwVertex3fLitTexOneLightTwoSide, "__glHwVertex3fLitTexOneLightTwoSide"},
        {__glHwVertex3fClip, "__glHwVertex3fClip"}};
    for (const auto& [p, name] : extra) {
        if (p == gc->hwProcs.Vertex3f) {
            return name;
        }
    }
    return NameIn(__glHwVertex3fProcs, gc->hwProcs.Vertex3f);
}

class HwPick : public HwLayerFixture {
protected:
    // A hardware context on the hardware way; the render picker is left out so that the Begin
    // slot shows this picker's own choice.
    void Create(const ContextFormat& format = {}) {
        // Tests call this several times, and each call starts again from a new context. Validation
        // has to come after the render picker is removed; otherwise the slots would still show
        // what was picked with it in place. The ASSERT leaves Create alone and not the calling
        // test, though it still marks the test as failed.
        CreateHwContext(format);
        gc->pickHwProcs = nullptr;
        gc->validate(gc);
        ASSERT_EQ(gc->procs, &gc->hwProcs);
    }
    // Reads gc->procs at each call, so after a change of way the next p() reaches the table that
    // is now active. A reference kept from an earlier call would still name the old table.
    const __GLProcTable& p() { return *gc->procs; }
};

// ---- End ----------------------------------------------------------------------------------------
struct EndCase {
    const char* what;
    // A plain function pointer, so a row can hold a named helper such as Points or a lambda
    // without captures.
    void (*setup)(const __GLProcTable&);
    const char* end; // the single-buffer variant; its twin adds "BothBuffers"
};

void Lines(const __GLProcTable& p) {
    p.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void Points(const __GLProcTable& p) {
    p.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
}
// Both calls are needed. The two-sided model with lighting off does not count as two-sided for
// End, as a row in kEndRows shows.
void TwoSidedLighting(const __GLProcTable& p) {
    p.Enable(GL_LIGHTING);
    p.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}
void CullFront(const __GLProcTable& p) {
    p.Enable(GL_CULL_FACE);
    p.CullFace(GL_FRONT);
}

// The rows in order: each case meets the conditions of its row and of rows below it, so that it
// shows the row decides first.
const EndCase kEndRows[] = {
    {"filled", [](const __GLProcTable&) {}, "__glHwEnd"},
    {"cull FRONT_AND_BACK, polygon modes GL_LINE, two-sided lighting",
     [](const __GLProcTable& p) {
         // Culling both faces has to win here over the two-sided row and the line row, whose
         // conditions are also met.
         p.Enable(GL_CULL_FACE);
         p.CullFace(GL_FRONT_AND_BACK);
         Lines(p);
         TwoSidedLighting(p);
     },
     "__glHwEndCullAll"},
    {"filled with culling and two-sided lighting",
     [](const __GLProcTable& p) {
         // Filled polygons without an offset take the plain End even though the culling and
         // two-sided conditions both hold, so the filled row stands above those two.
         CullFront(p);
         TwoSidedLighting(p);
     },
     "__glHwEnd"},
    {"filled with fill offset", [](const __GLProcTable& p) { p.Enable(GL_POLYGON_OFFSET_FILL); },
     "__glHwEndPolyMode"},
    {"fill offset, two-sided lighting, culling",
     [](const __GLProcTable& p) {
         // The offset alone takes the state out of the filled row. Two-sided lighting then decides
         // before culling, although culling was enabled last, so the order of the calls plays no
         // part.
         p.Enable(GL_POLYGON_OFFSET_FILL);
         TwoSidedLighting(p);
         CullFront(p);
     },
     "__glHwEndTwoSide"},
    {"lines, culling",
     [](const __GLProcTable& p) {
         // Culling one face is decided before the polygon mode: lines with culling give EndCull
         // and not EndPolyLine.
         Lines(p);
         CullFront(p);
     },
     "__glHwEndCull"},
    {"two-sided model but lighting off, lines",
     [](const __GLProcTable& p) {
         p.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
         Lines(p);
     },
     "__glHwEndPolyLine"},
    {"lines with line offset",
     [](const __GLProcTable& p) {
         // An offset matching the polygon mode needs the general PolyMode procedure. The next row
         // enables the point offset with lines, which does not apply to them, and so keeps
         // EndPolyLine.
         Lines(p);
         p.Enable(GL_POLYGON_OFFSET_LINE);
     },
     "__glHwEndPolyMode"},
    {"lines with point offset",
     [](const __GLProcTable& p) {
         Lines(p);
         p.Enable(GL_POLYGON_OFFSET_POINT);
     },
     "__glHwEndPolyLine"},
    {"points", Points, "__glHwEndPolyPoint"},
    {"points with point offset",
     [](const __GLProcTable& p) {
         Points(p);
         p.Enable(GL_POLYGON_OFFSET_POINT);
     },
     "__glHwEndPolyMode"},
    {"front lines, back filled", [](const __GLProcTable& p) { p.PolygonMode(GL_FRONT, GL_LINE); },
     "__glHwEndPolyMode"},
    {"front points, back lines",
     [](const __GLProcTable& p) {
         // Neither face is filled, but the modes differ, so neither the line row nor the point row
         // fits and the general PolyMode row takes it.
         p.PolygonMode(GL_FRONT, GL_POINT);
         p.PolygonMode(GL_BACK, GL_LINE);
     },
     "__glHwEndPolyMode"},
};

TEST_F(HwPick, TheFirstMatchingEndRowDecidesAndFrontAndBackTakesTheTwin) {
    for (bool both : {false, true}) {
        for (const EndCase& c : kEndRows) {
            SCOPED_TRACE(std::string(c.what) + (both ? ", GL_FRONT_AND_BACK" : ""));
            ContextFormat format;
            // The twins belong to the emulation of drawing to two buffers, which a single-buffered
            // context never takes up.
            format.doubleBuffered = true;
            Create(format);
            c.setup(p());
            // Drawing to both buffers must not change which row matches. For example, lines with
            // culling give "__glHwEndCull" first and "__glHwEndCullBothBuffers" in the second
            // pass.
            if (both) {
                p().DrawBuffer(GL_FRONT_AND_BACK);
            }
            // A rejected setup call would leave the default state behind, and a row expecting
            // "__glHwEnd" could then pass without testing anything.
            ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(EndName(gc), std::string(c.end) + (both ? "BothBuffers" : ""));
        }
    }
}

// ---- lighting
// -------------------------------------------------------------------------------------
struct LightBreak {
    const char* what;
    void (*apply)(const __GLProcTable&);
};
// Each entry changes one condition of the state built by lightUp and leaves the others met, so a
// failure points at the single condition the picker missed.
const LightBreak kLightBreaks[] = {
    {"a second light", [](const __GLProcTable& p) { p.Enable(GL_LIGHT1); }},
    {"a spotlight", [](const __GLProcTable& p) { p.Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 45.0f); }},
    {"a positional light",
     [](const __GLProcTable& p) {
         // The fourth component w = 1 makes the light positional; w = 0 would leave it
         // directional.
         const GLfloat at[] = {0.0f, 0.0f, 1.0f, 1.0f};
         p.Lightfv(GL_LIGHT0, GL_POSITION, at);
     }},
    {"a coloured specular",
     [](const __GLProcTable& p) {
         // Blue at 0.5 while red and green stay at 1 shows that all three colour components have
         // to be checked, not just the first.
         const GLfloat specular[] = {1.0f, 1.0f, 0.5f, 1.0f};
         p.Lightfv(GL_LIGHT0, GL_SPECULAR, specular);
     }},
    {"a specular just below full intensity",
     [](const __GLProcTable& p) {
         // 0.99999994f is the largest float below 1 (1 - 2^-24). White therefore has to be tested
         // exactly; a comparison with a tolerance would wrongly keep the one-light path.
         const GLfloat specular[] = {1.0f, 0.99999994f, 1.0f, 1.0f};
         p.Lightfv(GL_LIGHT0, GL_SPECULAR, specular);
     }},
    {"GL_NORMALIZE", [](const __GLProcTable& p) { p.Enable(GL_NORMALIZE); }},
    {"a local viewer",
     [](const __GLProcTable& p) { p.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1); }},
};

TEST_F(HwPick, OneWhiteDirectionalLightTakesTheOneLightProceduresAndEachBreakTheGeneralOnes) {
    for (bool twoSide : {false, true}) {
        SCOPED_TRACE(twoSide ? "two-sided" : "one-sided");
        const std::string side = twoSide ? "TwoSide" : "";
        // Builds a new context each time, so one break never carries over into the next. It
        // captures by reference and uses the twoSide value of the current pass.
        const auto lightUp = [&] {
            Create();
            p().Enable(GL_LIGHTING);
            p().Enable(GL_LIGHT0); // directional along z, white specular, no spot
            p().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSide ? 1 : 0);
        };
        lightUp();
        EXPECT_EQ(NameIn(__glHwLightingProcs, gc->lightingProc),
                  twoSide ? "__glLightVertexOneLightTwoSided" : "__glLightVertexOneLight");
        EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fLitOneLight" + side);
        EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitOneLight" + side);
        EXPECT_EQ(OpName(gc, 6), "__glHwExecVertex3fTexCoord4fLit") << "op 35 keeps its state";
        EXPECT_EQ(OpName(gc, 8), "__glHwExecVertex4fLit");
        EXPECT_TRUE(gc->listBlockArmed);
        // The block slots go by vertex format: slot 1 is Vertex3f alone, slot 2 adds a normal and
        // slot 3 adds a normal and texture coordinates. A lit state without texture arms slot 2
        // and leaves slot 1 NULL.
        EXPECT_EQ(gc->listBlockProcs[2], twoSide ? __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide
                                                 : __glHwExecBlockVertex3fNormal3fLitOneLight);
        EXPECT_EQ(gc->listBlockProcs[1], nullptr);
        EXPECT_EQ(EndName(gc), "__glHwEnd");
        EXPECT_EQ(gc->hwProcs.Begin, __glHwBeginGeneral);

        // A light exactly opposite the eye, w = -0.0, is directional all the same.
        const GLfloat negativeZeroW[] = {0.0f, 0.0f, -1.0f, -0.0f};
        // -0.0f compares equal to 0.0f but has its sign bit set, so a test of w by its bits would
        // take this light for a positional one.
        p().Lightfv(GL_LIGHT0, GL_POSITION, negativeZeroW);
        EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fLitOneLight" + side);

        for (const LightBreak& b : kLightBreaks) {
            SCOPED_TRACE(b.what);
            lightUp();
            b.apply(p());
            ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
            // The lighting procedure still tells one side from two after a break. The vertex
            // procedure and the executor do not, so the expectations below carry no side suffix.
            EXPECT_EQ(NameIn(__glHwLightingProcs, gc->lightingProc),
                      twoSide ? "__glLightVertexTwoSided" : "__glLightVertex");
            EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fLit");
            EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLit");
            EXPECT_FALSE(gc->listBlockArmed);
            EXPECT_EQ(gc->listBlockProcs[2], nullptr);
        }

        // Not filled: the one-light lighting stays, the fast paths go.
        lightUp();
        // Setting only the back face to lines is enough to lose the fast paths. The lighting
        // choice depends on the light and the model, not on the polygon mode, so it stays as it
        // was.
        p().PolygonMode(GL_BACK, GL_LINE);
        EXPECT_EQ(NameIn(__glHwLightingProcs, gc->lightingProc),
                  twoSide ? "__glLightVertexOneLightTwoSided" : "__glLightVertexOneLight");
        EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fLit");
        EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLit");
        EXPECT_FALSE(gc->listBlockArmed);
    }
}

TEST_F(HwPick, LitTexturedOneLightFastPathsFollowTheTextureGeneration) {
    Create();
    // Set before the Enable calls because their validation is what runs the hook. Without it the
    // state would be lit but untextured, and the ASSERT below would stop the test.
    gc->pickTextureProcs = PickATexture;
    p().Enable(GL_LIGHTING);
    p().Enable(GL_LIGHT0);
    ASSERT_TRUE(gc->texturingActive);
    // No generation, identity texture matrix: ops 34 and 36 and format 3.
    EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitTexOneLight");
    EXPECT_EQ(OpName(gc, 7), "__glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight");
    EXPECT_EQ(gc->listBlockProcs[3], __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight);
    // Block slots 2 and 3 swap with texture generation: without it slot 3 is filled and slot 2 is
    // NULL, and with eye-linear S and T it is the other way round. Checking the NULL one guards
    // against an executor left over from the previous state.
    EXPECT_EQ(gc->listBlockProcs[2], nullptr);
    EXPECT_TRUE(gc->listBlockArmed);
    EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fLitTexOneLight");
    // S and T in GL_EYE_LINEAR (the default mode): op 34 and format 2.
    p().Enable(GL_TEXTURE_GEN_S);
    // After this op 34 has its own eye-linear fast path, but op 36, which carries texture
    // coordinates in the list, falls back to the general lit textured executor.
    p().Enable(GL_TEXTURE_GEN_T);
    EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitTexGenEyeOneLight");
    EXPECT_EQ(OpName(gc, 7), "__glHwExecVertex3fNormal3fTexCoord4fLitTex");
    EXPECT_EQ(gc->listBlockProcs[2], __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight);
    EXPECT_EQ(gc->listBlockProcs[3], nullptr);
    // S alone: neither fast path.
    p().Disable(GL_TEXTURE_GEN_T);
    EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitTex");
    EXPECT_FALSE(gc->listBlockArmed);
    // No generation but a texture matrix: neither.
    p().Disable(GL_TEXTURE_GEN_S);
    p().MatrixMode(GL_TEXTURE);
    // Even a simple scale makes the texture matrix something other than the identity, and the fast
    // paths require the identity.
    p().Scalef(2.0f, 1.0f, 1.0f);
    EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitTex");
    EXPECT_FALSE(gc->listBlockArmed);
    // Fog: no fast paths at all.
    p().LoadIdentity();
    // The matrix is reset first so that fog is the only condition left that breaks the fast path.
    p().Enable(GL_FOG);
    EXPECT_EQ(OpName(gc, 5), "__glHwExecVertex3fNormal3fLitFogTex");
    EXPECT_FALSE(gc->listBlockArmed);
}

// ---- texture coordinates ----------------------------------------------------------------------
struct TexGenCase {
    const char* what;
    void (*setup)(const __GLProcTable&);
    const char* texGen;
    bool general; // the General Begin
};
// Sets the modes before enabling generation. R and Q are left alone, so the special rows for S and
// T can match.
void GenST(const __GLProcTable& p, GLint s, GLint t) {
    p.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, s);
    p.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, t);
    p.Enable(GL_TEXTURE_GEN_S);
    p.Enable(GL_TEXTURE_GEN_T);
}
// The special generators need S and T enabled in the same mode, with R off; all the other
// generating cases here take the general one. The Begin column is a separate choice: lighting
// alone generates nothing and still needs the general Begin.
const TexGenCase kTexGen[] = {
    {"nothing", [](const __GLProcTable&) {}, "__glNop", false},
    {"S alone", [](const __GLProcTable& p) { p.Enable(GL_TEXTURE_GEN_S); }, "__glHwTexGenGeneral",
     true},
    {"T alone", [](const __GLProcTable& p) { p.Enable(GL_TEXTURE_GEN_T); }, "__glHwTexGenGeneral",
     true},
    {"Q alone", [](const __GLProcTable& p) { p.Enable(GL_TEXTURE_GEN_Q); }, "__glHwTexGenGeneral",
     true},
    {"S and T eye linear", [](const __GLProcTable& p) { GenST(p, GL_EYE_LINEAR, GL_EYE_LINEAR); },
     "__glHwTexGenEyeLinear", true},
    {"S and T object linear",
     [](const __GLProcTable& p) { GenST(p, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR); },
     "__glHwTexGenObjectLinear", true},
    {"S and T sphere map", [](const __GLProcTable& p) { GenST(p, GL_SPHERE_MAP, GL_SPHERE_MAP); },
     "__glHwTexGenSphereMap", true},
    {"S eye linear, T object linear",
     [](const __GLProcTable& p) { GenST(p, GL_EYE_LINEAR, GL_OBJECT_LINEAR); },
     "__glHwTexGenGeneral", true},
    {"S and T eye linear with R",
     [](const __GLProcTable& p) {
         // S and T alone would give the eye-linear generator; adding R is what moves the choice to
         // the general one.
         GenST(p, GL_EYE_LINEAR, GL_EYE_LINEAR);
         p.Enable(GL_TEXTURE_GEN_R);
     },
     "__glHwTexGenGeneral", true},
    {"a texture matrix",
     [](const __GLProcTable& p) {
         p.MatrixMode(GL_TEXTURE);
         p.Rotatef(30.0f, 0.0f, 0.0f, 1.0f);
     },
     "__glHwTexMatrixOnly", true},
    {"a texture matrix loaded back to the identity",
     [](const __GLProcTable& p) {
         // The matrix has been changed and then restored, so the picker must go by its present
         // value and not by whether it was ever touched.
         p.MatrixMode(GL_TEXTURE);
         p.Rotatef(30.0f, 0.0f, 0.0f, 1.0f);
         p.LoadIdentity();
     },
     "__glNop", false},
    {"lighting alone", [](const __GLProcTable& p) { p.Enable(GL_LIGHTING); }, "__glNop", true},
};

TEST_F(HwPick, TextureGenerationRowsAndTheBeginTheyNeed) {
    for (const TexGenCase& c : kTexGen) {
        SCOPED_TRACE(c.what);
        Create();
        // No texture is made current in this test, so the generation row is expected to follow the
        // generation and matrix state even while texturing is off.
        c.setup(p());
        ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(NameIn(__glHwTexGenProcs, gc->texGenProc), c.texGen);
        EXPECT_EQ(gc->hwProcs.Begin, c.general ? __glHwBeginGeneral : __glHwBegin);
    }
}

// ---- vertex procedures and executors by state ------------------------------------------------
struct StateCase {
    bool lit, fog, tex;
    const char* word;
};
// All eight combinations of the three flags. The word joins the parts in the fixed order Lit, Fog,
// Tex and is the suffix of every procedure name expected for that state, apart from the identity
// variant of Vertex3f.
const StateCase kStates[] = {
    {false, false, false, ""},     {true, false, false, "Lit"},     {false, false, true, "Tex"},
    {true, false, true, "LitTex"}, {false, true, false, "Fog"},     {true, true, false, "LitFog"},
    {false, true, true, "FogTex"}, {true, true, true, "LitFogTex"},
};
// The index is 4 * (coordinates - 2), plus 1 for a normal, plus 2 for texture coordinates.
// Vertex3fNormal3f is 4 * 1 + 1 = 5, which is list op 34. The order must match
// listVertexExecProcs.
const char* const kOps[12] = {
    "Vertex2f", "Vertex2fNormal3f", "Vertex2fTexCoord4f", "Vertex2fNormal3fTexCoord4f",
    "Vertex3f", "Vertex3fNormal3f", "Vertex3fTexCoord4f", "Vertex3fNormal3fTexCoord4f",
    "Vertex4f", "Vertex4fNormal3f", "Vertex4fTexCoord4f", "Vertex4fNormal3fTexCoord4f"};

TEST_F(HwPick, EachLightingFogTexturingStateHasItsProceduresAndExecutors) {
    for (const StateCase& s : kStates) {
        const std::string word = s.word;
        SCOPED_TRACE("state '" + word + "'");
        Create();
        gc->pickTextureProcs = PickATexture;
        if (!s.tex) {
            gc->pickTextureProcs = __glPickTextureProcs;
        }
        // Lighting without an enabled light: never the one-light fast paths.
        s.lit ? p().Enable(GL_LIGHTING) : p().Disable(GL_LIGHTING);
        s.fog ? p().Enable(GL_FOG) : p().Disable(GL_FOG);
        ASSERT_EQ(bool(gc->texturingActive), s.tex);
        EXPECT_EQ(NameIn(__glHwVertex2fProcs, gc->hwProcs.Vertex2f), "__glHwVertex2f" + word);
        // With no generation and an identity texture matrix, textured Vertex3f alone gets a
        // shortcut that passes the coordinates through. Vertex2f, Vertex4f and the states with
        // lighting or fog keep their ordinary names.
        EXPECT_EQ(Vertex3fName(gc),
                  word == "Tex" ? "__glHwVertex3fTexIdentity" : "__glHwVertex3f" + word);
        EXPECT_EQ(NameIn(__glHwVertex4fProcs, gc->hwProcs.Vertex4f), "__glHwVertex4f" + word);
        for (int op = 0; op < 12; ++op) {
            EXPECT_EQ(OpName(gc, op), "__glHwExec" + std::string(kOps[op]) + word) << op;
        }
        // The block path is armed for the plain state only: lighting here has no enabled light,
        // and fog or an unlit texture has no block executor among those expected.
        const bool plain = word.empty();
        EXPECT_EQ(bool(gc->listBlockArmed), plain);
        EXPECT_EQ(gc->listBlockProcs[1], plain ? __glHwExecBlockVertex3f : nullptr);
        EXPECT_EQ(gc->listBlockProcs[0], nullptr);
        EXPECT_EQ(NameIn(__glHwLineClipProcs, gc->lineClipProc),
                  s.fog ? "__glHwClipLineFog" : "__glHwClipLine");
    }
}

TEST_F(HwPick, TexIdentityOnlyWithoutGenerationAndWithTheIdentity) {
    Create();
    gc->pickTextureProcs = PickATexture;
    // No state call follows the change of the hook, so the test has to validate by itself before
    // it looks at the slots.
    gc->validate(gc);
    EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fTexIdentity");
    p().Enable(GL_TEXTURE_GEN_T);
    EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fTex");
    p().Disable(GL_TEXTURE_GEN_T);
    p().MatrixMode(GL_TEXTURE);
    p().Translatef(0.5f, 0.0f, 0.0f);
    EXPECT_EQ(Vertex3fName(gc), "__glHwVertex3fTex");
}

TEST_F(HwPick, PlainStateArmsTheBlockPathOnlyWhenFilled) {
    Create();
    EXPECT_TRUE(gc->listBlockArmed);
    // One face out of fill mode is enough to disarm the block path. The slot has to be cleared as
    // well as the flag, and going back to GL_FILL must arm it again.
    p().PolygonMode(GL_FRONT, GL_POINT);
    EXPECT_FALSE(gc->listBlockArmed);
    EXPECT_EQ(gc->listBlockProcs[1], nullptr);
    p().PolygonMode(GL_FRONT, GL_FILL);
    EXPECT_TRUE(gc->listBlockArmed);
}

// ---- clip planes
// ----------------------------------------------------------------------------------
TEST_F(HwPick, AUserOrScissorPlaneTakesTheClipMembersAndDisarmsTheBlockPath) {
    for (bool scissor : {false, true}) {
        for (bool fog : {false, true}) {
            SCOPED_TRACE(std::string(scissor ? "scissor planes" : "user plane 3") +
                         (fog ? ", fog" : ""));
            Create();
            ASSERT_TRUE(gc->listBlockArmed);
            if (fog) {
                p().Enable(GL_FOG);
            }
            if (scissor) {
                // The box must leave viewport area outside it for the scissor to produce clip
                // planes; the ASSERT on clipPlaneMask below stops the test if it did not.
                p().Scissor(10, 10, 100, 100); // leaves part of the viewport uncovered
            }
            p().Enable(scissor ? GL_SCISSOR_TEST : GL_CLIP_PLANE3);
            ASSERT_NE(gc->enables.clipPlaneMask, 0u);
            // The clip members and clip executors replace those of the whole state, so their names
            // stay the same with or without fog. Fog shows only in the choice of line clipper
            // below.
            EXPECT_EQ(gc->hwProcs.Vertex2f, __glHwVertex2fClip);
            EXPECT_EQ(gc->hwProcs.Vertex3f, __glHwVertex3fClip);
            EXPECT_EQ(gc->hwProcs.Vertex4f, __glHwVertex4fClip);
            for (int op = 0; op < 12; ++op) {
                EXPECT_EQ(OpName(gc, op), "__glHwExec" + std::string(kOps[op]) + "Clip") << op;
            }
            EXPECT_FALSE(gc->listBlockArmed);
            EXPECT_EQ(NameIn(__glHwLineClipProcs, gc->lineClipProc),
                      fog ? "__glHwClipLineUserFog" : "__glHwClipLineUser");
        }
    }
}

// ---- the way ------------------------------------------------------------------------------------
int gFlushes = 0;
// Replaces the device's Flush so that the tests can count how often the layer asks for one without
// anything being sent.
void CountFlush(__GLContext*) {
    ++gFlushes;
}

TEST_F(HwPick, FeedbackAndBackSwitchTheWayOnceAndQueueTheTextureHooks) {
    Create();
    gc->pickTextureProcs = PickATexture;
    p().Enable(GL_TEXTURE_2D);
    gc->hwDeviceProcs.Flush = CountFlush;
    // The counter is a global that outlives a test, and enabling the texture above may already
    // have queued hooks. Both are cleared here so that what is seen later comes from the change of
    // way alone.
    gFlushes = 0;
    RunHooks();
    const GLfloat color[] = {1.0f, 0.5f, 0.25f, 1.0f};
    p().Color4fv(color);
    // The current colour is stored already multiplied by the scale of the active way. The same
    // glColor call therefore reads back differently on the two ways, and a change of way has to
    // convert the stored value.
    const GLfloat hwRed = gc->current.color[0];
    const __GLColorScale* hwScale = gc->colorScale;

    GLfloat buffer[64];
    // The buffer has to be given first: GL refuses GL_FEEDBACK mode when no feedback buffer has
    // been set, and the context would then stay on the hardware way.
    __glImmFeedbackBuffer(64, GL_3D, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);
    EXPECT_EQ(gc->execProcs, &__glImmediateProcs);
    EXPECT_EQ(gc->viewport, &gc->swViewport);
    EXPECT_EQ(gc->depthBuffer.activeDepthMax, gc->depthBuffer.depthMax);
    EXPECT_NE(gc->colorScale, hwScale);
    EXPECT_EQ(gFlushes, 1) << "what was queued for the chip goes first";
    for (int op = 0; op < 12; ++op) {
        EXPECT_EQ(OpName(gc, op), "__glExec" + std::string(kOps[op])) << op;
    }
    const GLfloat swRed = gc->current.color[0];
    EXPECT_NE(swRed, hwRed);
    // A validation on the software way switches nothing again.
    p().Enable(GL_FOG);
    EXPECT_EQ(gFlushes, 1);
    EXPECT_EQ(gc->current.color[0], swRed);

    __glImmRenderMode(GL_RENDER);
    EXPECT_EQ(gc->procs, &gc->hwProcs);
    EXPECT_EQ(gc->viewport, &gc->hwViewport);
    EXPECT_EQ(gc->depthBuffer.activeDepthMax, gc->depthBuffer.hwDepthMax);
    EXPECT_EQ(gc->colorScale, hwScale);
    // Compared exactly, so going to the software scale and back must not leave a rounding error in
    // the stored colour.
    EXPECT_EQ(gc->current.color[0], hwRed);
    // Both texture bits must be queued. Comparing against the full mask fails if either is
    // missing, which a test for non-zero would let through.
    EXPECT_EQ(gc->hookQueue.queuedBits & (__GL_HW_HOOK_TEXTURE_2D | __GL_HW_HOOK_TEXTURE),
              __GL_HW_HOOK_TEXTURE_2D | __GL_HW_HOOK_TEXTURE);
    EXPECT_EQ(OpName(gc, 4), "__glHwExecVertex3fFogTex");
    // Again on the hardware way: nothing switches a second time.
    RunHooks();
    // The queue has just been emptied. A second switch would queue the texture hook again, so its
    // absence shows that this validation stayed on the same way.
    p().Disable(GL_FOG);
    EXPECT_EQ(gc->hookQueue.queuedBits & __GL_HW_HOOK_TEXTURE, 0u);
    EXPECT_EQ(gc->current.color[0], hwRed);
}

// Selection or feedback drops the emulation of GL_FRONT_AND_BACK; GL_DRAW_BUFFER still answers
// GL_FRONT_AND_BACK, so coming back takes it up again (both buffers drawn and cleared).
// While a list is compiled in GL_COMPILE_AND_EXECUTE, a change of way changes the execute-time
// dispatch but leaves the compile table active; glEndList then gives back the table of the way.
TEST_F(HwPick, AChangeOfWayWhileCompilingKeepsTheCompileTable) {
    Create();
    __glImmNewList(1, GL_COMPILE_AND_EXECUTE);
    GLfloat buffer[64];
    __glImmFeedbackBuffer(64, GL_3D, buffer);
    // glRenderMode is never stored in a list; it takes effect at once even between glNewList and
    // glEndList, which is how the way can change here.
    __glImmRenderMode(GL_FEEDBACK);
    EXPECT_EQ(gc->procs, &__glListCompileProcs);
    EXPECT_EQ(gc->execProcs, &__glImmediateProcs);
    __glImmEndList();
    EXPECT_EQ(gc->procs, &__glImmediateProcs);

    __glImmNewList(2, GL_COMPILE);
    // The same in the other direction and with GL_COMPILE: the list is opened on the software way,
    // and glEndList must restore the hardware table and not the one that was active when the list
    // began.
    __glImmRenderMode(GL_RENDER);
    EXPECT_EQ(gc->procs, &__glListCompileProcs);
    EXPECT_EQ(gc->execProcs, &gc->hwProcs);
    __glImmEndList();
    EXPECT_EQ(gc->procs, &gc->hwProcs);
}

TEST_F(HwPick, BackFromSelectionFrontAndBackIsEmulatedAgain) {
    ContextFormat format;
    format.doubleBuffered = true;
    for (GLenum mode : {GLenum(GL_SELECT), GLenum(GL_FEEDBACK)}) {
        SCOPED_TRACE(mode);
        Create(format);
        GLuint names[8];
        GLfloat values[8];
        // Both buffers are given in each pass so that either mode can be entered, whichever one
        // the loop is testing.
        __glImmSelectBuffer(8, names);
        __glImmFeedbackBuffer(8, GL_2D, values);
        p().DrawBuffer(GL_FRONT_AND_BACK);
        ASSERT_TRUE(gc->frontAndBackEmulated);
        __glImmRenderMode(mode);
        EXPECT_FALSE(gc->frontAndBackEmulated);
        // Empties the queue, so the draw-buffer bit checked after the return can only have been
        // queued by leaving the mode.
        RunHooks();
        __glImmRenderMode(GL_RENDER);
        EXPECT_TRUE(gc->frontAndBackEmulated);
        EXPECT_EQ(EndName(gc), "__glHwEndBothBuffers");
        EXPECT_NE(gc->hookQueue.queuedBits & __GL_HW_HOOK_DRAW_BUFFER, 0u);
        GLint drawBuffer = 0;
        __glImmGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        EXPECT_EQ(drawBuffer, GL_FRONT_AND_BACK);
    }
    // A single-buffered context never emulates it.
    Create();
    p().DrawBuffer(GL_FRONT_AND_BACK);
    __glImmRenderMode(GL_SELECT);
    __glImmRenderMode(GL_RENDER);
    EXPECT_FALSE(gc->frontAndBackEmulated);
}

// A software-rendering context stays on the software way whatever its state.
TEST_F(HwPick, ForcedSoftwareNeverTakesTheHardwareWay) {
    Create();
    // Written straight into the mask, which changes nothing until the next validation. The Enable
    // below still goes through the hardware table and moves the context to the software way.
    gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
    p().Enable(GL_LIGHTING);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);
    p().Disable(GL_LIGHTING);
    // A round trip through selection is the moment a context normally goes back to the hardware
    // way, so the fallback mask must be honoured there too.
    __glImmRenderMode(GL_SELECT);
    __glImmRenderMode(GL_RENDER);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);
    EXPECT_EQ(OpName(gc, 0), "__glExecVertex2f");
    EXPECT_FALSE(gc->listBlockArmed);
}

// ---- list executors per context ---------------------------------------------------------------
// Two contexts on two threads change their state over and over; each keeps the executors of its
// own state, whatever the other picked last.
TEST_F(HwPick, TwoContextsOnTwoThreadsKeepTheirOwnListExecutors) {
    Create();
    __GLContext* const first = gc;
    __GLContext* const second = CreateSharingContext();
    ASSERT_NE(second, nullptr);
    // The second context borrows the first one's hardware layer. The pointer is taken away again
    // at the end of the test so that it is no longer held when the contexts are torn down.
    second->hwContext = hw; // the picker only asks whether there is a hardware layer
    second->pickHwProcs = nullptr;
    // Validation runs with its own context current, so the second is made current for it and the
    // first is restored afterwards.
    MakeCurrent(second);
    second->validate(second);
    MakeCurrent(first);

    // One list per thread. Each thread writes only to its own slot, so no lock is needed, and the
    // main thread reads them after both joins.
    std::vector<std::string> failures[2];
    const auto run = [&](__GLContext* context, GLenum cap, const char* word, int slot) {
        // The current context is set inside the thread that uses it and cleared before that thread
        // ends, so that neither context remains current on a finished thread.
        __glSetCurrentContext(context);
        for (int i = 0; i < 300; ++i) {
            // Even passes enable the state and odd ones disable it, so each pass makes the picker
            // choose another executor. With GL_FOG the expected name alternates between
            // "__glHwExecVertex3fFog" and "__glHwExecVertex3f".
            const bool on = i % 2 == 0;
            on ? context->procs->Enable(cap) : context->procs->Disable(cap);
            const std::string expected = std::string("__glHwExecVertex3f") + (on ? word : "");
            const std::string got = OpName(context, 4);
            // Keeps at most three mismatches per thread, so that a lasting fault does not gather
            // hundreds of identical texts.
            if (got != expected && failures[slot].size() < 3) {
                failures[slot].push_back(got + " for " + expected);
            }
        }
        __glSetCurrentContext(nullptr);
    };
    std::thread a(run, first, GLenum(GL_FOG), "Fog", 0);
    std::thread b(run, second, GLenum(GL_LIGHTING), "Lit", 1);
    a.join();
    b.join();
    MakeCurrent(first);
    // The message after the check is evaluated only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
    second->hwContext = nullptr;
}

} // namespace
} // namespace kvxtest

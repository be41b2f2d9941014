// Display lists on the hardware path: a called list and the same commands given directly write
// the same DMA words, in every vertex state, primitive mode, length across batch seams and vertex
// form; then the executors record by record where immediate mode has no twin to compare with
// (four coordinates, the one-light colour, the op's q), the block path's arming, and vertex ops
// with no primitive open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "icd/dlist/dlist.h"
#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/vertex/hwvertex.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

__GLTextureState gTexture;
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTexture;
}

// How a test vertex is given: which of glNormal3f and glTexCoord2f come with it, and the glVertex
// form.
enum class Form { V3, NV3, NTV3, TV3, V2, NV2, V4, NTV4, Mixed };

// The states the lists are replayed in.
enum class State {
    Unlit,
    Lit,      // two lights: the general lighting procedure
    OneLight, // one directional light: the in-line members and the lit block procedures
    OneLightTwoSided,
    OneLightEyeLinear,
    OneLightTexture, // op texture coordinates as they are
    LitFogTexture,
    Fog,
    UserPlane,
    SmallScissor,
    PolygonLines, // GL_LINE polygons: seams, closing edges
};

const char* Name(State s) {
    static const char* const kNames[] = {"unlit",
                                         "lit",
                                         "one light",
                                         "one light two-sided",
                                         "one light eye-linear",
                                         "one light op texture",
                                         "lit fog texture",
                                         "fog",
                                         "user plane",
                                         "small scissor",
                                         "polygon lines"};
    return kNames[int(s)];
}

constexpr GLuint kUnwritten = 0xA5A5A5A5;

class HwExec : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes_);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
    }
    void TearDown() override {
        std::copy(std::begin(savedSizes_), std::end(savedSizes_), __glHwBatchSize);
        HwLayerFixture::TearDown();
    }

    // A hardware context with the real render procedures and a buffer large enough for every
    // sequence of a case.
    void Create() {
        CreateHwContext();
        __glHwSetContextLimits(gc);
        __glHwInstallDeviceProcs(gc);
        __glHwInitPrimitiveProcs(gc); // as context creation does
        gc->validate(gc);
        ASSERT_EQ(gc->procs, &gc->hwProcs);
        p().Viewport(0, 0, 640, 480);
        const GLfloat mv[16] = {0.75f, 0.125f, 0, 0, -0.125f, 0.75f,   0.25f, 0,
                                0,     -0.25f, 1, 0, 0.0625f, -0.125f, -2,    1};
        p().MatrixMode(GL_PROJECTION);
        p().Frustum(-1, 1, -0.75, 0.75, 1, 10);
        p().MatrixMode(GL_MODELVIEW);
        p().LoadMatrixf(mv);
        p().Color4f(0.8f, 0.4f, 0.2f, 1.0f);
        p().Normal3f(0.0f, 0.6f, 0.8f);
        p().TexCoord2f(0.25f, 0.75f);
    }
    const __GLProcTable& p() { return *gc->procs; }

    void Enter(State s) {
        const GLfloat white[] = {1, 1, 1, 1};
        const GLfloat diffuse[] = {0.7f, 0.5f, 0.3f, 1};
        const GLfloat specular[] = {0.5f, 0.5f, 0.5f, 1};
        const GLfloat direction[] = {0.3f, 0.4f, 1.0f, 0.0f};
        const GLfloat point[] = {-1.0f, 2.0f, 1.0f, 1.0f};
        auto light = [&](bool two) {
            p().Lightfv(GL_LIGHT0, GL_POSITION, direction);
            p().Lightfv(GL_LIGHT0, GL_SPECULAR, white);
            p().Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            p().Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            p().Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 12.0f);
            p().Enable(GL_LIGHT0);
            if (two) {
                p().Lightfv(GL_LIGHT1, GL_POSITION, point);
                p().Enable(GL_LIGHT1);
            }
            p().Enable(GL_LIGHTING);
        };
        auto texture = [&] {
            gc->pickTextureProcs = PickATexture;
            p().Enable(GL_TEXTURE_2D);
        };
        switch (s) {
        case State::Unlit:
            break;
        case State::Lit:
            light(true);
            break;
        case State::OneLight:
            light(false);
            break;
        case State::OneLightTwoSided:
            light(false);
            p().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
            break;
        case State::OneLightEyeLinear: {
            light(false);
            texture();
            const GLfloat sPlane[] = {0.5f, 0.25f, 0.0f, 0.5f},
                          tPlane[] = {0.0f, 0.5f, 0.25f, 0.5f};
            p().TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            p().TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            p().TexGenfv(GL_S, GL_EYE_PLANE, sPlane);
            p().TexGenfv(GL_T, GL_EYE_PLANE, tPlane);
            p().Enable(GL_TEXTURE_GEN_S);
            p().Enable(GL_TEXTURE_GEN_T);
            p().MatrixMode(GL_TEXTURE);
            p().Translatef(0.125f, -0.25f, 0.0f);
            p().Scalef(2.0f, 0.5f, 1.0f);
            p().MatrixMode(GL_MODELVIEW);
            break;
        }
        case State::OneLightTexture:
            light(false);
            texture();
            break;
        case State::LitFogTexture:
            light(true);
            texture();
            [[fallthrough]];
        case State::Fog:
            p().Enable(GL_FOG);
            p().Fogi(GL_FOG_MODE, GL_LINEAR);
            p().Fogf(GL_FOG_START, 1.5f);
            p().Fogf(GL_FOG_END, 3.0f);
            break;
        case State::UserPlane: {
            light(false);
            const GLdouble plane[] = {1, 0.5, 0, 0.25};
            p().ClipPlane(GL_CLIP_PLANE2, plane);
            p().Enable(GL_CLIP_PLANE2);
            break;
        }
        case State::SmallScissor:
            p().Enable(GL_SCISSOR_TEST);
            p().Scissor(100, 80, 300, 200);
            break;
        case State::PolygonLines:
            p().PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            break;
        }
    }

    // Vertex i of a run of n: around an ellipse a little larger than the view (some vertices
    // outside, so clipping runs too), normals and texture coordinates varying.
    void Give(Form form, int i, int n) {
        const float a = 6.2831853f * float(i) / float(std::max(n, 1));
        const GLfloat x = 1.4f * std::cos(a) + 0.01f * float(i % 7);
        const GLfloat y = 1.1f * std::sin(a) - 0.02f * float(i % 5);
        const GLfloat z = 0.3f * std::sin(3.0f * a);
        const bool normal = form == Form::NV3 || form == Form::NTV3 || form == Form::NV2 ||
                            form == Form::NTV4 || (form == Form::Mixed && i % 3 == 1);
        const bool tex = form == Form::NTV3 || form == Form::TV3 || form == Form::NTV4 ||
                         (form == Form::Mixed && i % 4 == 2);
        if (normal) {
            p().Normal3f(std::sin(a), std::cos(a) * 0.8f, 0.6f + 0.05f * float(i % 3));
        }
        if (tex) {
            p().TexCoord2f(0.5f + 0.5f * std::cos(a), 0.5f - 0.25f * float(i % 4));
        }
        switch (form) {
        case Form::V2:
        case Form::NV2:
            p().Vertex2f(x, y);
            break;
        case Form::V4:
        case Form::NTV4:
            p().Vertex4f(2 * x, 2 * y, 2 * z, 2.0f);
            break;
        case Form::Mixed:
            if (i % 5 == 3) {
                p().Vertex2f(x, y);
            } else {
                p().Vertex3f(x, y, z);
            }
            break;
        default:
            p().Vertex3f(x, y, z);
        }
    }
    void Draw(GLenum mode, int n, Form form) {
        p().Begin(mode);
        for (int i = 0; i < n; ++i) {
            Give(form, i, n);
        }
        p().End();
    }

    // The words of `draw` given directly (after a first run that leaves the state hooks done)
    // and of the same commands compiled and called.
    std::pair<std::vector<GLuint>, std::vector<GLuint>>
    DirectAndCalled(const std::function<void()>& draw) {
        Rewind();
        draw();
        TakeWords();
        FillBuffer(kUnwritten); // words a packet skips read the same in both runs
        draw();
        std::vector<GLuint> direct = TakeWords();
        __glImmNewList(1, GL_COMPILE);
        draw();
        __glImmEndList();
        TakeWords();
        FillBuffer(kUnwritten);
        gc->execProcs->CallList(1);
        std::vector<GLuint> called = TakeWords();
        __glImmDeleteLists(1, 1);
        return {direct, called};
    }

    GLuint savedSizes_[__GL_PRIMITIVE_MODES] = {};
};

// The differential core: every state x mode x length x form.
TEST_F(HwExec, ACalledListWritesTheWordsOfTheSameCommands) {
    const State states[] = {State::Unlit,
                            State::Lit,
                            State::OneLight,
                            State::OneLightTwoSided,
                            State::OneLightEyeLinear,
                            State::OneLightTexture,
                            State::LitFogTexture,
                            State::Fog,
                            State::UserPlane,
                            State::SmallScissor,
                            State::PolygonLines};
    const Form forms[] = {Form::V3,  Form::NV3, Form::NTV3, Form::TV3,  Form::V2,
                          Form::NV2, Form::V4,  Form::NTV4, Form::Mixed};
    const int counts[] = {0, 1, 3, 72, 73, 74, 100, 142};
    for (State state : states) {
        Create();
        Enter(state);
        for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
            for (int n : counts) {
                for (Form form : forms) {
                    SCOPED_TRACE(std::string(Name(state)) + ", mode " + std::to_string(mode) +
                                 ", " + std::to_string(n) + " vertices, form " +
                                 std::to_string(int(form)));
                    const auto [direct, called] = DirectAndCalled([&] { Draw(mode, n, form); });
                    ASSERT_FALSE(Discarding());
                    ASSERT_EQ(direct.size(), called.size());
                    const auto diff = std::mismatch(direct.begin(), direct.end(), called.begin());
                    ASSERT_TRUE(diff.first == direct.end())
                        << "word " << (diff.first - direct.begin()) << " of " << direct.size()
                        << ": " << std::hex << *diff.first << " against " << *diff.second;
                    if (n >= 4 && state != State::UserPlane && state != State::SmallScissor) {
                        ASSERT_FALSE(direct.empty()) << "something was drawn";
                    }
                }
            }
        }
        EXPECT_EQ(gc->pendingError, GLenum(GL_NO_ERROR));
    }
}

// A block procedure that counts its runs and hands them to the armed one.
__GLListBlockProc gArmedBlock = nullptr;
int gBlockRuns = 0;
GLuint CountingBlock(const GLubyte* firstOp, GLuint count) {
    ++gBlockRuns;
    return gArmedBlock(firstOp, count);
}

// Which Begin runs go through the whole-block procedure (unlit, filled: slot 1): a uniform run
// of Vertex3f ops that fits the batch, and nothing else; the words are the immediate commands'
// either way (the differential test), so the count is what tells the paths apart.
TEST_F(HwExec, OnlyAWholeUniformRunThatFitsTheBatchTakesTheBlockProcedure) {
    struct Case {
        const char* name;
        int vertices;
        bool colorInside; // flag 1
        bool oneVertex2f; // format 0
        int runs;
    } const cases[] = {
        {"72 Vertex3f", 72, false, false, 1},
        {"73 Vertex3f", 73, false, false, 0},
        {"no vertex", 0, false, false, 1},
        {"a glColor inside", 72, true, false, 0},
        {"a Vertex2f among them", 72, false, true, 0},
    };
    Create();
    ASSERT_NE(gc->listBlockProcs[1], nullptr);
    gArmedBlock = gc->listBlockProcs[1];
    gc->listBlockProcs[1] = CountingBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        __glImmNewList(1, GL_COMPILE);
        p().Begin(GL_TRIANGLES);
        for (int i = 0; i < c.vertices; ++i) {
            if (c.colorInside && i == 5) {
                p().Color3f(0.25f, 0.5f, 0.75f);
            }
            if (c.oneVertex2f && i == 7) {
                p().Vertex2f(0.01f * GLfloat(i), 0.5f);
            } else {
                p().Vertex3f(0.01f * GLfloat(i), 0.02f * GLfloat(i % 3), 0.0f);
            }
        }
        p().End();
        __glImmEndList();
        gBlockRuns = 0;
        gc->execProcs->CallList(1);
        EXPECT_EQ(gBlockRuns, c.runs);
        EXPECT_EQ(gc->vertexCount, c.vertices % 72) << "flushed as per op";
        __glImmDeleteLists(1, 1);
    }
}

// A vertex op with no primitive open writes no record and draws nothing: in a new context (no
// glBegin yet, threshold 0), after a glEnd, and after a rejected glBegin, op by op and for a run
// the block procedure would take.
TEST_F(HwExec, VertexOpsWithNoPrimitiveOpenAreSteppedOver) {
    Create();
    __GLVertex sentinel;
    std::memset(&sentinel, 0x5A, sizeof(sentinel));
    auto untouched = [&] {
        for (int i = 0; i < __GL_BATCH_RECORDS; ++i) {
            if (std::memcmp(&gc->vertices[i], &sentinel, sizeof(sentinel)) != 0) {
                return ::testing::AssertionFailure() << "record " << i << " written";
            }
        }
        return ::testing::AssertionSuccess();
    };
    auto stray = [&](int n) {
        for (int i = 0; i < n; ++i) {
            p().Normal3f(0.0f, 0.0f, 1.0f);
            p().Vertex3f(0.001f * GLfloat(i), 0.5f, 0.0f);
        }
    };
    __glImmNewList(1, GL_COMPILE); // 500 stray ops
    stray(500);
    __glImmEndList();
    __glImmNewList(2, GL_COMPILE); // a rejected Begin with a 72-vertex uniform run
    p().Begin(GL_POLYGON + 1);
    for (int i = 0; i < 72; ++i) {
        p().Vertex3f(0.001f * GLfloat(i), 0.5f, 0.0f);
    }
    p().End();
    __glImmEndList();
    ASSERT_TRUE(gc->listBlockArmed);
    TakeWords();

    for (GLuint list : {1u, 2u}) {
        SCOPED_TRACE(list);
        for (int i = 0; i < __GL_BATCH_RECORDS; ++i) {
            gc->vertices[i] = sentinel;
        }
        const GLint count = gc->vertexCount;
        gc->execProcs->CallList(list);
        EXPECT_TRUE(untouched());
        EXPECT_EQ(gc->vertexCount, count);
        EXPECT_TRUE(TakeWords().empty()) << "nothing drawn";
        // After a primitive that left records in the batch.
        p().Begin(GL_POINTS);
        p().Vertex3f(0.0f, 0.0f, 0.0f);
        p().Vertex3f(0.1f, 0.0f, 0.0f);
        p().End();
        gc->vertices[2] = sentinel;
        TakeWords();
        gc->execProcs->CallList(list);
        EXPECT_EQ(gc->vertexCount, 2);
        EXPECT_EQ(std::memcmp(&gc->vertices[2], &sentinel, sizeof(sentinel)), 0);
        EXPECT_TRUE(TakeWords().empty()) << "nothing drawn";
    }
    EXPECT_EQ(gc->pendingError, GLenum(GL_INVALID_ENUM)) << "the rejected Begin";
}

// The op's q reaches the record and, other than 1, makes the primitive projective, per op and in
// a block run; a list of glTexCoord2f leaves the primitive affine.
TEST_F(HwExec, AListTexCoord4DrawsProjectively) {
    struct Case {
        State state;
        GLfloat q;
    } const cases[] = {{State::OneLightTexture, 2.0f}, // block procedure of format 3
                       {State::LitFogTexture, 2.0f},   // per op
                       {State::OneLightTexture, 1.0f},
                       {State::LitFogTexture, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.state)) + ", q " + std::to_string(c.q));
        Create();
        Enter(c.state);
        __glImmNewList(1, GL_COMPILE);
        p().Begin(GL_TRIANGLES);
        for (int i = 0; i < 3; ++i) {
            p().Normal3f(0.0f, 0.0f, 1.0f);
            p().TexCoord4f(0.25f * GLfloat(i), 0.5f, 0.0f, c.q);
            p().Vertex3f(0.1f * GLfloat(i), 0.2f * GLfloat(i % 2), 0.0f);
        }
        p().End();
        __glImmEndList();
        gc->projectiveTexCoord = GL_FALSE;
        p().TexCoord2f(0.0f, 0.0f); // the current q is 1
        gc->execProcs->CallList(1);
        EXPECT_EQ(bool(gc->projectiveTexCoord), c.q != 1.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(gc->vertices[i].q, c.q) << i;
            EXPECT_EQ(gc->vertices[i].s, 0.25f * GLfloat(i)) << i;
        }
    }
}

// The one-light colour of the in-line executors, per op and as a block run, against the rule
// worked out here: scene colour plus ambient; for d = D.n > 0 the diffuse share and, for
// h = H.n >= t, the specular table's entry at (h - t) x k rounded to nearest, ties to even (the
// in-line rounding), or the full specular colour from index 256 on. Light and faces are set
// directly: D = H = +z, an identity modelview (the eye normal is the op's), t = 0.5, k = 2, entry i
// = i / 256.
TEST_F(HwExec, OneLightColourOfTheInLineExecutors) {
    Create();
    Enter(State::OneLightTwoSided);
    p().Begin(GL_POINTS); // validates: the one-light executors and block procedure are picked
    p().End();
    ASSERT_EQ(gc->listVertexExecProcs[34 - __GL_LIST_FIRST_VERTEX_OP],
              __glHwExecVertex3fNormal3fLitOneLightTwoSide);
    p().LoadIdentity();
    p().Begin(GL_POINTS);
    p().End();
    __GLLightSetup* l = gc->lightList;
    GLfloat table[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = GLfloat(i) / 256.0f;
    }
    for (__GLFaceLighting* face : {&gc->frontLighting, &gc->backLighting}) {
        face->specularTable.threshold = 0.5f;
        face->specularTable.scale = 2.0f;
        face->values = table;
    }
    const GLfloat base[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int i = 0; i < 3; ++i) {
        l->direction[i] = l->halfVector[i] = i == 2 ? 1.0f : 0.0f;
        l->ambient[i] = 0.5f;
        l->diffuse[i] = 1.0f;
        l->specular[i] = 1.0f;
        gc->frontLighting.baseColor[i] = base[0][i];
        gc->backLighting.baseColor[i] = base[1][i];
    }
    __GLMaterial* materials[2] = {&gc->lighting.frontMaterial, &gc->lighting.backMaterial};
    for (__GLMaterial* m : materials) {
        for (int i = 0; i < 3; ++i) {
            m->ambient[i] = 2.0f;
            m->diffuse[i] = 10.0f * GLfloat(i + 1);
            m->specular[i] = 100.0f;
        }
    }
    // The rule, face f with eye normal n (already negated for the back face).
    auto expected = [&](int f, const GLfloat* n, int i) {
        GLfloat c = base[f][i] + materials[f]->ambient[i] * l->ambient[i];
        const GLfloat d = n[0] * 0.0f + n[1] * 0.0f + n[2] * 1.0f;
        if (d > 0.0f) {
            c += d * l->diffuse[i] * materials[f]->diffuse[i];
            if (d >= 0.5f) { // h = d here
                const GLfloat x = (d - 0.5f) * 2.0f;
                const GLfloat s = x < 255.5f ? table[int(std::nearbyint(x))] : 1.0f;
                c += s * l->specular[i] * materials[f]->specular[i];
            }
        }
        return c;
    };
    constexpr GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();
    struct Case {
        const char* name;
        GLfloat n[3];
        int index; // the table entry expected, -1 none, 256 full
    } const cases[] = {
        {"facing away", {0.0f, 0.0f, -1.0f}, -1},
        {"d = -0", {-0.0f, -0.0f, -0.0f}, -1},
        {"h = t: entry 0", {0.0f, 0.0f, 0.5f}, 0},
        {"x = 2.5: entry 2", {0.0f, 0.0f, 1.75f}, 2},
        {"x = 3.5: entry 4", {0.0f, 0.0f, 2.25f}, 4},
        {"h past the table: full", {0.0f, 0.0f, 200.0f}, 256},
        {"huge normal: full", {0.0f, 0.0f, 1e30f}, 256},
        {"NaN normal: not lit", {kNaN, 0.0f, 0.0f}, -1},
    };
    std::vector<GLubyte> run; // the same normals as a block run of op-34 records
    for (const Case& c : cases) {
        const GLuint opcode = 34;
        const GLfloat payload[6] = {0.1f, 0.2f, 0.3f, c.n[0], c.n[1], c.n[2]};
        const auto* bytes = reinterpret_cast<const GLubyte*>(payload);
        run.insert(run.end(), reinterpret_cast<const GLubyte*>(&opcode),
                   reinterpret_cast<const GLubyte*>(&opcode) + 4);
        run.insert(run.end(), bytes, bytes + sizeof(payload));
    }
    p().Begin(GL_POINTS);
    for (const Case& c : cases) {
        const GLfloat payload[6] = {0.1f, 0.2f, 0.3f, c.n[0], c.n[1], c.n[2]};
        const auto* at = reinterpret_cast<const GLubyte*>(payload);
        EXPECT_EQ(__glHwExecVertex3fNormal3fLitOneLightTwoSide(at), at + 24);
    }
    const GLint perOp = gc->vertexCount;
    EXPECT_EQ(
        __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide(run.data(), GLuint(std::size(cases))),
        GLuint(run.size()));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const GLfloat back[3] = {-c.n[0], -c.n[1], -c.n[2]};
        for (const __GLVertex* v : {&gc->vertices[k], &gc->vertices[perOp + GLint(k)]}) {
            const GLfloat front[3] = {v->r, v->g, v->b};
            const GLfloat backColour[3] = {v->backR, v->backG, v->backB};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(front[i], expected(0, c.n, i)) << "front " << i;
                EXPECT_EQ(backColour[i], expected(1, back, i)) << "back " << i;
            }
            if (c.index == -1) {
                EXPECT_EQ(front[0], base[0][0] + 1.0f) << "scene colour plus ambient only";
            }
            if (c.index == 256) {
                EXPECT_GE(front[0], 100.0f) << "the full specular colour";
            }
        }
    }
    p().End();
    for (__GLFaceLighting* face : {&gc->frontLighting, &gc->backLighting}) {
        face->values = face->table != nullptr ? face->table->values : nullptr;
    }
}

// glColor inside a list under GL_COLOR_MATERIAL lights as in immediate mode: the colour op runs
// the colour procedure, which moves the material, and its run goes op by op (flag 1).
TEST_F(HwExec, AColourUnderColorMaterialLightsAsInImmediateMode) {
    for (State state : {State::OneLight, State::Lit, State::OneLightTwoSided}) {
        SCOPED_TRACE(Name(state));
        Create();
        Enter(state);
        p().ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        p().Enable(GL_COLOR_MATERIAL);
        const auto [direct, called] = DirectAndCalled([&] {
            p().Begin(GL_TRIANGLE_STRIP);
            for (int i = 0; i < 80; ++i) {
                if (i % 5 == 0) {
                    p().Color3f(0.2f * GLfloat(i % 4), 0.5f, 1.0f - 0.01f * GLfloat(i));
                }
                Give(Form::NV3, i, 80);
            }
            p().End();
        });
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(direct, called);
    }
}

// Four-coordinate ops: w = 1 is the three-coordinate op; (2x, 2y, 2z, 2) doubles the clip
// coordinates (same clip code) and the fog distance; w = 0 drops the translation; w < 0 at the
// origin is outside every frustum plane.
TEST_F(HwExec, FourCoordinateOpsTakeTheirW) {
    Create();
    Enter(State::Fog);
    p().Fogf(GL_FOG_START, 0.0f);
    p().Fogf(GL_FOG_END, 8.0f);
    p().Begin(GL_POINTS);
    p().End();
    auto run = [&](int op, std::initializer_list<GLfloat> words) {
        std::vector<GLfloat> payload(words);
        p().Begin(GL_POINTS);
        gc->listVertexExecProcs[op - __GL_LIST_FIRST_VERTEX_OP](
            reinterpret_cast<const GLubyte*>(payload.data()));
        const __GLVertex v = gc->vertices[0];
        p().End();
        return v;
    };
    const GLfloat x = 0.3f, y = -0.2f, z = 0.25f;
    const __GLVertex three = run(33, {x, y, z});
    const __GLVertex one = run(37, {x, y, z, 1.0f});
    const __GLVertex two = run(37, {2 * x, 2 * y, 2 * z, 2.0f});
    const __GLVertex zero = run(37, {x, y, z, 0.0f});
    EXPECT_EQ(std::memcmp(&one, &three, sizeof one), 0) << "w = 1 is op 33";
    EXPECT_EQ(two.x, 2 * one.x);
    EXPECT_EQ(two.w, 2 * one.w);
    EXPECT_EQ(two.clipCode, one.clipCode);
    EXPECT_EQ(two.eyeZ, 2 * one.eyeZ) << "twice the fog distance";
    EXPECT_LT(two.fog, one.fog);
    const GLfloat* c = gc->modelviewTop->combined.m;
    const GLfloat* m = gc->modelviewTop->matrix.m;
    EXPECT_NEAR(zero.x, one.x - c[12], 1e-5);
    EXPECT_NEAR(zero.w, one.w - c[15], 1e-5);
    EXPECT_NEAR(zero.eyeZ, one.eyeZ - m[14], 1e-5) << "no m14 in the eye z";

    p().MatrixMode(GL_PROJECTION);
    p().LoadIdentity();
    p().MatrixMode(GL_MODELVIEW);
    p().LoadIdentity();
    const __GLVertex behind = run(37, {0.0f, 0.0f, 0.0f, -1.0f});
    EXPECT_EQ(behind.clipCode, __GL_CLIP_LEFT | __GL_CLIP_RIGHT | __GL_CLIP_BOTTOM | __GL_CLIP_TOP |
                                   __GL_CLIP_NEAR | __GL_CLIP_FAR);
}

// The Clip executors' plane bits: planes 0 and 2 give 0x40 and 0x100 only, a point on a plane is
// inside, a NaN position outside; a small scissor box installs the Clip executors and one that
// covers the window gives the state's back.
TEST_F(HwExec, ClipExecutorsSetThePlaneBits) {
    Create();
    p().MatrixMode(GL_PROJECTION);
    p().LoadIdentity();
    p().MatrixMode(GL_MODELVIEW);
    p().LoadIdentity();
    const GLdouble x[] = {1, 0, 0, 0}, y[] = {0, 1, 0, 0};
    p().ClipPlane(GL_CLIP_PLANE0, x);
    p().ClipPlane(GL_CLIP_PLANE2, y);
    p().Enable(GL_CLIP_PLANE0);
    p().Enable(GL_CLIP_PLANE2);
    p().Begin(GL_POINTS);
    p().End();
    ASSERT_EQ(gc->listVertexExecProcs[4], __glHwExecVertexClipProcs[4].proc);
    constexpr GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();
    struct Case {
        GLfloat x, y;
        GLuint planes;
    } const cases[] = {{-0.5f, -0.5f, 0x140},
                       {0.0f, 0.0f, 0},
                       {0.5f, -0.5f, 0x100},
                       {-0.5f, 0.5f, 0x40},
                       {kNaN, 0.0f, 0x140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const GLfloat payload[3] = {c.x, c.y, 0.0f};
        p().Begin(GL_POINTS);
        gc->listVertexExecProcs[4](reinterpret_cast<const GLubyte*>(payload));
        EXPECT_EQ(gc->vertices[0].clipCode & ~0x3Fu, c.planes);
        EXPECT_EQ(gc->clipCodeOr & ~0x3Fu, c.planes);
        p().End();
    }
    p().Disable(GL_CLIP_PLANE0);
    p().Disable(GL_CLIP_PLANE2);
    p().Enable(GL_SCISSOR_TEST);
    p().Scissor(10, 10, 20, 20);
    p().Begin(GL_POINTS);
    p().End();
    EXPECT_EQ(gc->listVertexExecProcs[4], __glHwExecVertexClipProcs[4].proc) << "a small box";
    p().Scissor(0, 0, 640, 480);
    p().Begin(GL_POINTS);
    p().End();
    EXPECT_EQ(gc->listVertexExecProcs[4], __glHwExecVertexProcs[4].proc) << "a covering box";
    EXPECT_TRUE(gc->listBlockArmed);
}

} // namespace
} // namespace kvxtest

// The clip-and-emit procedures: the fan-order packet of a clipped triangle, what a plane leaves
// (nothing, a corner cut away), the flat colour, the order of the planes, a triangle cut by all
// sixteen planes against an independent clipper, the recomputed fog, the clamp to the viewport,
// and two contexts clipping on two threads at once.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/hwtris/clip.h"
#include "icd/hwtris/hwtris.h"
#include "icd/hwtris/hwvertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

constexpr GLuint kSentinel = 0xA5A5A5A5;

class HwClipEmit : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        CreateHwContext();
        UseWindowViewport(32.0f, 24.0f);
        gc->lighting.shadeModel = GL_SMOOTH;
        gc->fogScale = 250.0f;
        __glHwPickClipInterp(gc);
        FillBuffer(kSentinel);
    }
    static __GLVertex Vertex(float x, float y, float z, float w, float red) {
        __GLVertex v{};
        v.x = x;
        v.y = y;
        v.z = z;
        v.w = w;
        v.eyeX = x;
        v.eyeY = y;
        v.eyeZ = z;
        v.eyeW = w;
        v.r = red;
        v.a = 255.0f;
        return v;
    }
    void Clip(GLuint member, __GLVertex* a, __GLVertex* b, __GLVertex* c, GLuint clipOr,
              __GLVertex* provoking) {
        __GLVertex* list[3] = {a, b, c};
        __glHwClipProcs[member].proc(gc, list, 3, clipOr, provoking);
    }
    static float X(const GLuint* v) { return std::bit_cast<float>(v[0] & ~7u); }
    static float Y(const GLuint* v) { return std::bit_cast<float>(v[1]); }
    static GLuint Red(const GLuint* v) { return v[4] >> 16 & 0xFF; }
};

// Only A beyond the near plane: (N1, N2, B, C), N1 on C -> A and N2 on A -> B, written as
// (N1, N2, B), (N1, B, C) in one 200-byte packet with N1 marked in both.
TEST_F(HwClipEmit, ACutTriangleIsOneFanPacketFromTheFirstCrossing) {
    // A at z = -3w (beyond z = -w), B and C at z = w: both crossings at t = 0.5 from the inside.
    __GLVertex a = Vertex(0.0f, 0.0f, -3.0f, 1.0f, 0.0f);
    __GLVertex b = Vertex(0.5f, 0.0f, 1.0f, 1.0f, 100.0f);
    __GLVertex c = Vertex(0.0f, 0.5f, 1.0f, 1.0f, 200.0f);
    Clip(5, &a, &b, &c, __GL_CLIP_NEAR, &c);
    const std::vector<GLuint> w = TakeWords();
    ASSERT_EQ(w.size(), 200u / 4);
    EXPECT_EQ(w[0], 48u);
    EXPECT_EQ(w[1], 1u);
    // Window positions: x = 32 + 32 x, y = 24 - 24 y; N1 halfway C -> A, N2 halfway A -> B.
    const float expected[6][3] = {{32, 18, 100}, {40, 24, 50},  {48, 24, 100},
                                  {32, 18, 100}, {48, 24, 100}, {32, 12, 200}};
    for (int i = 0; i < 6; ++i) {
        const GLuint* v = &w[2 + 8 * i];
        EXPECT_EQ(X(v), expected[i][0]) << i;
        EXPECT_EQ(Y(v), expected[i][1]) << i;
        EXPECT_EQ(Red(v), GLuint(expected[i][2])) << i;
        EXPECT_EQ((v[0] & 7) == 7, i == 0 || i == 3) << "mark on " << i;
        // Depth: N1 and N2 on z = -w give window z 0; B and C on z = w give 1.
        EXPECT_EQ(std::bit_cast<float>(v[2]), i == 0 || i == 1 || i == 3 ? 0.0f : 1.0f) << i;
    }
    // The packet ends where it says: nothing after it was touched.
    EXPECT_EQ(WordsFromMark(1), std::vector<GLuint>{kSentinel});
}

// Which fields each member writes, from the member table: z with Depth; rhw, s, t with Tex,
// UserPlanes and Projective (q / w, s / q, t / q there); the fog byte with Fog, UserPlanes and
// Projective, whatever the texturing and fog state. A projective member leaves the interpolator
// that carries q in the slot, so a table member called after it builds with it too.
TEST_F(HwClipEmit, EachMemberWritesItsFieldsAndNoOther) {
    gc->fog.fogMode = GL_EXP;
    gc->fog.fogDensity = 0.0f; // fog value 250 everywhere
    for (size_t m = 0; m < __glHwClipProcs.size(); ++m) {
        const std::string name = __glHwClipProcs[m].name;
        SCOPED_TRACE(name);
        auto has = [&name](const char* word) { return name.find(word) != std::string::npos; };
        const bool z = has("Depth");
        const bool projective = has("Projective");
        const bool tex = has("Tex") || has("UserPlanes") || projective;
        const bool fog = has("Fog") || has("UserPlanes") || projective;
        __GLVertex a = Vertex(0.0f, 0.0f, -3.0f, 1.0f, 0.0f);
        __GLVertex b = Vertex(0.5f, 0.0f, 1.0f, 1.0f, 100.0f);
        __GLVertex c = Vertex(0.0f, 0.5f, 1.0f, 1.0f, 200.0f);
        for (__GLVertex* v : {&a, &b, &c}) {
            v->s = 1.0f;
            v->t = 3.0f;
            v->q = 2.0f;
        }
        FillBuffer(kSentinel);
        Clip(GLuint(m), &a, &b, &c, __GL_CLIP_NEAR, &c);
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 50u);
        for (int i = 0; i < 6; ++i) {
            const GLuint* v = &w[2 + 8 * i];
            EXPECT_EQ(v[2] == kSentinel, !z) << i;
            EXPECT_EQ(v[3] == kSentinel, !tex) << i;
            EXPECT_EQ(v[6] == kSentinel, !tex) << i;
            EXPECT_EQ(v[5] & 0x00FFFFFFu, kSentinel & 0x00FFFFFFu) << i;
            EXPECT_EQ(v[5] >> 24, fog ? 250u : kSentinel >> 24) << i;
            // Written N1, N2, B, N1, B, C: the created N1 and N2 carry s and t only when the
            // interpolator does (texturing is off here; the projective members carry them).
            const bool created = i == 0 || i == 1 || i == 3;
            if (tex && (projective || !created)) {
                EXPECT_EQ(std::bit_cast<float>(v[3]), projective ? 2.0f : 1.0f) << i;
                EXPECT_EQ(std::bit_cast<float>(v[6]), projective ? 0.5f : 1.0f) << i;
                EXPECT_EQ(std::bit_cast<float>(v[7]), projective ? 1.5f : 3.0f) << i;
            }
        }
        if (projective) {
            EXPECT_EQ(gc->hwPolygonClipInterp, &__glHwClipInterpAll);
        }
    }
}

// A triangle whose codes share no bit but which passes outside the corner of the view volume is
// cut to nothing by its second plane: no packet, the cursor stays.
TEST_F(HwClipEmit, ATriangleOutsideACornerWritesNothing) {
    __GLVertex a = Vertex(-3.0f, 0.5f, 0.0f, 1.0f, 0.0f); // left
    __GLVertex b = Vertex(-3.0f, 3.0f, 0.0f, 1.0f, 0.0f); // left, top
    __GLVertex c = Vertex(-0.5f, 3.0f, 0.0f, 1.0f, 0.0f); // top
    GLubyte* const cur = gc->dmaBuffer.cur;
    Clip(0, &a, &b, &c, __GL_CLIP_LEFT | __GL_CLIP_TOP, &c);
    EXPECT_EQ(gc->dmaBuffer.cur, cur);
    EXPECT_EQ(WordsFromMark(1), std::vector<GLuint>{kSentinel});
}

// Under GL_FLAT the first vertex of every triangle carries the provoking vertex's colour, also
// when the provoking vertex itself was clipped away; the others keep their own.
TEST_F(HwClipEmit, FlatShadingColoursEveryTriangleFromTheProvokingVertex) {
    gc->lighting.shadeModel = GL_FLAT;
    __glHwPickClipInterp(gc);
    __GLVertex a = Vertex(0.0f, 0.0f, -3.0f, 1.0f, 10.0f); // provoking, beyond the near plane
    __GLVertex b = Vertex(0.5f, 0.0f, 1.0f, 1.0f, 100.0f);
    __GLVertex c = Vertex(0.0f, 0.5f, 1.0f, 1.0f, 200.0f);
    Clip(0, &a, &b, &c, __GL_CLIP_NEAR, &a);
    const std::vector<GLuint> w = TakeWords();
    ASSERT_EQ(w.size(), 50u);
    const GLuint reds[6] = {10, 0, 100, 10, 100, 200};
    // The flat interpolator carries no colour: N2 (built in a fresh record) keeps the pool's.
    for (int i : {0, 2, 3, 4, 5}) {
        EXPECT_EQ(Red(&w[2 + 8 * i]), reds[i]) << i;
    }
}

// The interpolator calls of one clip, by the outside and inside vertex they were given.
std::vector<std::pair<const __GLVertex*, const __GLVertex*>>& InterpCalls() {
    static std::vector<std::pair<const __GLVertex*, const __GLVertex*>> calls;
    return calls;
}
void RecordingInterp(__GLVertex* out, const __GLVertex* outside, const __GLVertex* inside,
                     GLfloat t) {
    InterpCalls().push_back({outside, inside});
    __glHwClipInterpAll(out, outside, inside, t);
}

// The eye-space planes are clipped before the frustum planes, whatever their bits: with user
// plane 0 (x >= 0.25 w in eye space) and the right plane, the first vertex built is on the user
// plane (C -> A, C beyond it), not on the right plane (A -> B).
TEST_F(HwClipEmit, EyeSpacePlanesComeBeforeTheFrustumPlanes) {
    const GLfloat plane[4] = {1.0f, 0.0f, 0.0f, -0.25f};
    std::memcpy(gc->eyeClipPlanes[0], plane, sizeof plane);
    __GLVertex a = Vertex(0.5f, 0.0f, 0.0f, 1.0f, 0.0f);  // inside both
    __GLVertex b = Vertex(2.0f, 0.5f, 0.0f, 1.0f, 0.0f);  // beyond the right plane only
    __GLVertex c = Vertex(0.0f, -0.5f, 0.0f, 1.0f, 0.0f); // beyond the user plane only
    for (GLuint member : {4u, 9u}) {
        InterpCalls().clear();
        gc->hwPolygonClipInterp = RecordingInterp;
        Clip(member, &a, &b, &c, __GL_CLIP_USER0 | __GL_CLIP_RIGHT, &a);
        ASSERT_EQ(InterpCalls().size(), 4u);
        EXPECT_EQ(InterpCalls()[0].first, &c);
        EXPECT_EQ(InterpCalls()[1].first, &c) << "user plane, B -> C";
        EXPECT_EQ(InterpCalls()[2].first, &b) << "right plane, A -> B";
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 2 + 24 * 3u); // (N_CA, A, N_AB, N_B, N_BC): three triangles
        EXPECT_EQ(X(&w[2]), 40.0f);       // N_CA at x = 0.25
    }
}

// An independent clipper: Sutherland-Hodgman in double precision over value vertices.
struct RefVertex {
    double clip[4];
    double eye[4];
};
std::vector<RefVertex> RefClip(std::vector<RefVertex> poly, const double* plane, bool eye,
                               int* created) {
    std::vector<RefVertex> out;
    auto d = [&](const RefVertex& v) {
        const double* p = eye ? v.eye : v.clip;
        return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3];
    };
    for (size_t i = 0; i < poly.size(); ++i) {
        const RefVertex& prev = poly[(i + poly.size() - 1) % poly.size()];
        const RefVertex& cur = poly[i];
        const double dp = d(prev), dc = d(cur);
        if ((dp >= 0) != (dc >= 0)) {
            const double t = dp / (dp - dc);
            RefVertex n;
            for (int k = 0; k < 4; ++k) {
                n.clip[k] = prev.clip[k] + t * (cur.clip[k] - prev.clip[k]);
                n.eye[k] = prev.eye[k] + t * (cur.eye[k] - prev.eye[k]);
            }
            out.push_back(n);
            ++*created;
        }
        if (dc >= 0) {
            out.push_back(cur);
        }
    }
    return out;
}

// A triangle cut by 6 user planes, 4 scissor planes and the 6 frustum planes, which together
// build more than 16 new vertices: the polygon left is written as a fan with its vertices where an
// independent clipper puts them, and nothing is written past the packet. (A pool of 16 records
// would have run out, or past its end.)
TEST_F(HwClipEmit, SixteenCuttingPlanesAreRightAndOverrunNothing) {
    // Ten eye planes, the sides of a regular decagon of inradius 1.2 around the origin in x and
    // y (the eye coordinates are the clip ones with z = 0), and a large triangle tilted in z
    // (z = 0.2 - 1.5 y) so that the near and far planes cut it too.
    std::vector<RefVertex> ref;
    int created = 0;
    __GLVertex v[3];
    const double corners[3][4] = {{-8, -6, 9.2, 1}, {8, -6, 9.2, 1}, {0, 9, -13.3, 1}};
    for (int i = 0; i < 3; ++i) {
        v[i] =
            Vertex(float(corners[i][0]), float(corners[i][1]), float(corners[i][2]), 1.0f, 100.0f);
        v[i].eyeZ = 0.0f;
        RefVertex r;
        for (int k = 0; k < 4; ++k) {
            r.clip[k] = corners[i][k];
            r.eye[k] = k == 2 ? 0.0 : corners[i][k];
        }
        ref.push_back(r);
    }
    GLuint clipOr = 0x3F;
    for (int i = 0; i < 10; ++i) {
        const double angle = 2.0 * 3.14159265358979 * (i + 0.5) / 10.0;
        const GLfloat plane[4] = {float(-std::cos(angle)), float(-std::sin(angle)), 0.0f, 1.2f};
        std::memcpy(gc->eyeClipPlanes[i], plane, sizeof plane);
        const double p[4] = {plane[0], plane[1], plane[2], plane[3]};
        ref = RefClip(ref, p, true, &created);
        clipOr |= __GL_CLIP_USER0 << i;
    }
    for (int k = 0; k < 6; ++k) {
        const double p[4] = {gc->frustumClipPlanes[k][0], gc->frustumClipPlanes[k][1],
                             gc->frustumClipPlanes[k][2], gc->frustumClipPlanes[k][3]};
        ref = RefClip(ref, p, false, &created);
    }
    ASSERT_GT(created, 16);
    ASSERT_GE(ref.size(), 3u);
    const GLuint n = GLuint(ref.size());
    Clip(9, &v[0], &v[1], &v[2], clipOr, &v[2]);
    const std::vector<GLuint> w = TakeWords();
    ASSERT_EQ(w.size(), 2 + 24 * (n - 2));
    EXPECT_EQ(w[0], 24 * (n - 2));
    EXPECT_EQ(w[1], n - 3);
    // The fan's vertices in order: p0, then p1 .. p(n-1) as the second and third of each triangle.
    auto windowX = [](const RefVertex& r) { return r.clip[0] / r.clip[3] * 32 + 32; };
    auto windowY = [](const RefVertex& r) { return r.clip[1] / r.clip[3] * -24 + 24; };
    for (GLuint t = 0; t + 2 < n; ++t) {
        const GLuint* tri = &w[2 + 24 * t];
        const RefVertex* expect[3] = {&ref[0], &ref[t + 1], &ref[t + 2]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(X(tri + 8 * k), windowX(*expect[k]), 1e-3) << t << " " << k;
            EXPECT_NEAR(Y(tri + 8 * k), windowY(*expect[k]), 1e-3) << t << " " << k;
        }
    }
    for (GLuint word : WordsFromMark(16)) {
        EXPECT_EQ(word, kSentinel);
    }
}

// The fog byte of the members that write it is recomputed from the eye z: GL_LINEAR with start
// equal to end gives 0, GL_EXP with density 0 gives 250, and a negative eye z gives the byte of
// its positive counterpart. The batch record keeps its own fog value.
TEST_F(HwClipEmit, FogIsRecomputedFromTheEyeDistance) {
    struct Case {
        GLenum mode;
        float density, start, end;
        GLuint near, far; // bytes at eye distance 1 and 3
    } cases[] = {
        {GL_LINEAR, 1.0f, 2.0f, 2.0f, 0, 0},
        {GL_EXP, 0.0f, 0.0f, 1.0f, 250, 250},
        {GL_LINEAR, 1.0f, 0.0f, 4.0f, 188, 62}, // 250 x 3/4 = 187.5 -> 188, 250 / 4 = 62.5 -> 62
        {GL_EXP2, 0.5f, 0.0f, 1.0f, 195, 26},   // 250 e^-0.25 = 194.70, 250 e^-2.25 = 26.35
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gc->fog.fogMode = c.mode;
        gc->fog.fogDensity = c.density;
        gc->fog.fogStart = c.start;
        gc->fog.fogEnd = c.end;
        for (float sign : {1.0f, -1.0f}) {
            __GLVertex a = Vertex(0.0f, 0.0f, -3.0f, 1.0f, 0.0f);
            __GLVertex b = Vertex(0.5f, 0.0f, 1.0f, 1.0f, 0.0f);
            __GLVertex cc = Vertex(0.0f, 0.5f, 1.0f, 1.0f, 0.0f);
            a.eyeZ = sign * 3.0f; // built vertices halfway: eye z 2
            b.eyeZ = cc.eyeZ = sign * 1.0f;
            b.fog = 7.0f;
            Clip(1, &a, &b, &cc, __GL_CLIP_NEAR, &cc);
            const std::vector<GLuint> w = TakeWords();
            ASSERT_EQ(w.size(), 50u);
            EXPECT_EQ(w[2 + 8 * 2 + 5] >> 24, c.near) << "B, sign " << sign;
            EXPECT_EQ(b.fog, 7.0f) << "the record is not written";
        }
    }
    // The far vertex: A itself, inside when the plane is the far one instead.
    gc->fog.fogMode = GL_LINEAR;
    gc->fog.fogStart = 0.0f;
    gc->fog.fogEnd = 4.0f;
    __GLVertex a = Vertex(0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    __GLVertex b = Vertex(0.5f, 0.0f, 3.0f, 1.0f, 0.0f); // beyond the far plane
    __GLVertex c = Vertex(0.0f, 0.5f, 0.0f, 1.0f, 0.0f);
    a.eyeZ = -3.0f;
    c.eyeZ = -3.0f;
    Clip(1, &a, &b, &c, __GL_CLIP_FAR, &c);
    const std::vector<GLuint> w = TakeWords();
    ASSERT_FALSE(w.empty());
    // C -> A is inside, so the polygon is (A, N(A->B), N(B->C), C) and A, at eye distance 3,
    // is written first: 250 x (4 - 3) / 4 = 62.5, 62 by ties to even.
    EXPECT_EQ(w[2 + 5] >> 24, 62u);
}

// A vertex whose window x lands one rounding step beyond the viewport is written on its edge;
// window z outside the depth range is written as computed.
TEST_F(HwClipEmit, WindowPositionsAreClampedToTheViewport) {
    const float justOutside = std::nextafter(1.0f, 2.0f); // x / w one step beyond the right edge
    __GLVertex a = Vertex(0.0f, 0.0f, -3.0f, 1.0f, 0.0f);
    __GLVertex b = Vertex(justOutside, -justOutside, 1.5f, 1.0f, 0.0f);
    __GLVertex c = Vertex(-4.0f, 0.5f, 1.0f, 1.0f, 0.0f);
    Clip(5, &a, &b, &c, __GL_CLIP_NEAR, &c);
    const std::vector<GLuint> w = TakeWords();
    ASSERT_EQ(w.size(), 50u);
    const GLuint* bw = &w[2 + 8 * 2];
    EXPECT_EQ(X(bw), 64.0f);                       // 32 + 32 x (1 + 2^-23) rounds past 64
    EXPECT_EQ(Y(bw), 48.0f);                       // y = -w one step below: 24 + 24 (1 + 2^-23)
    EXPECT_EQ(std::bit_cast<float>(bw[2]), 1.25f); // 1.5 x 0.5 + 0.5: not clamped
    const GLuint* cw = &w[2 + 8 * 5];
    EXPECT_EQ(X(cw), 0.0f); // far left: the lower bound
}

// Each context clips in its own pool: two threads clipping cut triangles with two contexts, over
// and over, write the bytes each writes alone.
TEST_F(HwClipEmit, TwoContextsOnTwoThreadsClipIndependently) {
    struct Worker {
        __GLContext* gc;
        std::vector<GLuint> buffer;
        __GLVertex v[3];
        std::vector<GLuint> alone;
        bool same = true;
        void Once(std::vector<GLuint>* out) {
            auto* begin = reinterpret_cast<GLubyte*>(buffer.data());
            gc->dmaBuffer = {begin, begin, begin + buffer.size() * 4};
            __GLVertex* list[3] = {&v[0], &v[1], &v[2]};
            __glHwClipProcs[9].proc(gc, list, 3, __GL_CLIP_NEAR | __GL_CLIP_USER0 | 0x3, &v[2]);
            out->assign(buffer.begin(), buffer.begin() + (gc->dmaBuffer.cur - begin) / 4);
        }
    };
    const GLfloat plane[4] = {0.0f, 1.0f, 0.0f, 0.3f};
    auto make = [&](__GLContext* c, float scale) {
        Worker w{c, std::vector<GLuint>(4096), {}, {}, true};
        std::memcpy(c->eyeClipPlanes[0], plane, sizeof plane);
        w.v[0] = Vertex(-2.0f * scale, -0.9f, -3.0f, 1.0f, 10.0f);
        w.v[1] = Vertex(2.0f * scale, -0.8f, 0.5f, 1.0f, 20.0f);
        w.v[2] = Vertex(0.1f * scale, 0.9f, 0.5f, 1.0f, 30.0f);
        return w;
    };
    // A second context: a copy of the first with its own pool and buffer.
    auto* second = static_cast<__GLContext*>(::operator new(sizeof(__GLContext)));
    std::memcpy(static_cast<void*>(second), gc, sizeof(__GLContext));
    second->viewport = &second->hwViewport;
    Worker workers[2] = {make(gc, 1.0f), make(second, 0.5f)};
    GLubyte* const saved[3] = {gc->dmaBuffer.begin, gc->dmaBuffer.cur, gc->dmaBuffer.end};
    for (Worker& w : workers) {
        w.Once(&w.alone);
        ASSERT_GT(w.alone.size(), 2u);
    }
    ASSERT_NE(workers[0].alone, workers[1].alone);
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&w = workers[t]] {
            std::vector<GLuint> out;
            for (int i = 0; i < 20000 && w.same; ++i) {
                w.Once(&out);
                w.same = out == w.alone;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(workers[0].same);
    EXPECT_TRUE(workers[1].same);
    gc->dmaBuffer = {saved[0], saved[1], saved[2]};
    ::operator delete(second);
}

} // namespace
} // namespace kvxtest

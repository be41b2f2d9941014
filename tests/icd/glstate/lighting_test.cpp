// Lighting and materials: the parameter checks of every command, the defaults and the getters;
// lit colours of the generic and the hardware lighting procedures for a table of scenes against
// a double-precision evaluation of the lighting equations; colour-index lighting; the power
// tables and their cache; what lighting does when a table cannot be allocated; colour material;
// the spot direction across an attribute pop.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;

using Vec4 = std::array<double, 4>;
using Vec3 = std::array<double, 3>;

// ---- the reference: the lighting equations in double --------------------------------------------
struct RefLight {
    // Added to GL_LIGHT0 by SetScene. Two lights of a scene need different numbers: with a
    // duplicate the second overwrites the first in the context, while LitColor still sums both.
    int number = 0;
    Vec4 ambient{0, 0, 0, 1};
    Vec4 diffuse{1, 1, 1, 1};
    Vec4 specular{1, 1, 1, 1};
    // Eye coordinates, because SetScene sends it under the identity modelview. With w 0 it is a
    // direction and TermsOf skips the distance attenuation.
    Vec4 position{0, 0, 1, 0};
    Vec3 spotDirection{0, 0, -1};
    double spotExponent = 0;
    // 180 means no cone at all: TermsOf then tests neither the cutoff nor the exponent.
    double spotCutoff = 180;
    Vec3 attenuation{1, 0, 0}; // constant, linear, quadratic
};

// Colours are fractions of full intensity here; the context holds them multiplied by the channel
// maximum, so 0.8 red is 198.4 with a maximum of 248. ExpectColor does that multiplication on the
// expected side.
struct RefMaterial {
    Vec4 ambient{0.2, 0.2, 0.2, 1};
    Vec4 diffuse{0.8, 0.8, 0.8, 1};
    Vec4 specular{0, 0, 0, 1};
    Vec4 emission{0, 0, 0, 1};
    double shininess = 0;
    Vec3 indexes{0, 1, 1}; // ambient, diffuse, specular
};

// An aggregate filled in member order: the scene table gives the name, the lights and the two
// materials, and changes the later members afterwards through scenes.back().
struct Scene {
    const char* what;
    std::vector<RefLight> lights;
    RefMaterial front, back;
    Vec4 modelAmbient{0.2, 0.2, 0.2, 1};
    bool localViewer = false;
    Vec4 eye{0, 0, -5, 1}; // the vertex, in eye coordinates (the modelview is the identity)
    // Used as given by the reference, which does not normalise it, so a scene has to supply a
    // vector of about unit length.
    Vec3 normal{0, 0, 1};
    bool backFace = false; // light the back face (normal negated, back material)
};

double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector stays zero instead of dividing by 0. That case arises when the vertex sits on the
// light, or when L and the viewer direction cancel in the half vector.
Vec3 Normalize(const Vec3& v) {
    const double length = std::sqrt(Dot(v, v));
    return length > 0 ? Vec3{v[0] / length, v[1] / length, v[2] / length} : Vec3{0, 0, 0};
}

// The vector from the vertex to a point (to its direction when the point's w is 0).
Vec3 Toward(const Vec4& point, const Vec4& p) {
    // Example for two finite points: light (4, 6, 8, 2) and vertex (0, 0, -1, 1) give (2, 3, 4) -
    // (0, 0, -1) = (2, 3, 5). The result is not normalised, since TermsOf takes the distance from
    // its length.
    if (point[3] == 0) {
        return p[3] == 0 ? Vec3{point[0] - p[0], point[1] - p[1], point[2] - p[2]}
                         : Vec3{point[0], point[1], point[2]};
    }
    // A vertex at infinity outweighs any finite point, so the direction is back along the vertex
    // vector. For (0, 0, -1, 0) that is (0, 0, 1), with length 1 serving as the distance.
    if (p[3] == 0) {
        return {-p[0], -p[1], -p[2]};
    }
    return {point[0] / point[3] - p[0] / p[3], point[1] / point[3] - p[1] / p[3],
            point[2] / point[3] - p[2] / p[3]};
}

// What one light contributes for one normal, before any colour enters. nL keeps its sign, because
// LitColor and LitIndex use it to decide whether the surface faces the light; nH is already
// clamped at 0.
struct LightTerms {
    double factor; // attenuation x spot
    Vec3 L, H;
    double nL, nH;
};

// Takes the normal as an argument rather than from the scene, so that the callers can pass the
// negated one for a back face.
LightTerms TermsOf(const Scene& s, const RefLight& l, const Vec3& n) {
    const Vec3 vp = Toward(l.position, s.eye);
    LightTerms t;
    t.L = Normalize(vp);
    // Without a local viewer the direction to the eye is the constant +z axis, whatever the vertex
    // position.
    const Vec3 v = s.localViewer ? Normalize(Toward({0, 0, 0, 1}, s.eye)) : Vec3{0, 0, 1};
    t.H = Normalize({t.L[0] + v[0], t.L[1] + v[1], t.L[2] + v[2]});
    t.factor = 1;
    // Example from the local scene: light (2, 3, 4), vertex (0, 0, -1), squared distance 38, d
    // about 6.16. With factors 1, 0.5 and 0.25 the result is 1 / (1 + 3.08 + 9.5), about 0.074.
    if (l.position[3] != 0) {
        const double d = std::sqrt(Dot(vp, vp));
        t.factor = 1 / (l.attenuation[0] + l.attenuation[1] * d + l.attenuation[2] * d * d);
    }
    if (l.spotCutoff != 180) {
        // L runs from the vertex to the light and the spot direction away from the light, hence
        // the minus sign. For light (0, 0, 5) aimed down -z and vertex (10, 0, 0), c is about
        // 0.447, below cos 30 = 0.866, so the light contributes nothing.
        const double c = -Dot(t.L, Normalize(l.spotDirection));
        const double cosCutoff = std::cos(l.spotCutoff * 3.14159265358979323846 / 180);
        t.factor *= c >= cosCutoff ? std::pow(std::max(c, 0.0), l.spotExponent) : 0.0;
    }
    t.nL = Dot(n, t.L);
    // Clamped because pow of a negative base with a fractional exponent is NaN. With shininess 0
    // the power is still 1 for a clamped 0.
    t.nH = std::max(Dot(n, t.H), 0.0);
    return t;
}

// The lit RGBA in [0, 1] units, red, green and blue unclamped.
Vec4 LitColor(const Scene& s) {
    // The default scene as an example: 0.2 x 0.2 model ambient plus 0.8 diffuse at nL 1 gives 0.84
    // per channel, which is 208.32 in the red channel of maximum 248.
    const RefMaterial& m = s.backFace ? s.back : s.front;
    const Vec3 n = s.backFace ? Vec3{-s.normal[0], -s.normal[1], -s.normal[2]} : s.normal;
    Vec4 c;
    for (int i = 0; i < 3; ++i) {
        c[i] = m.emission[i] + m.ambient[i] * s.modelAmbient[i];
    }
    // Alpha is the material's diffuse alpha alone; the lights are summed over red, green and blue
    // only.
    c[3] = m.diffuse[3];
    for (const RefLight& l : s.lights) {
        const LightTerms t = TermsOf(s, l, n);
        for (int i = 0; i < 3; ++i) {
            // The light's ambient part counts even when the surface faces away, but it is still
            // scaled by attenuation and spot like the rest.
            double sum = l.ambient[i] * m.ambient[i];
            // The specular part hangs on nL too, not on nH: a surface turned away from the light,
            // or exactly edge-on to it, gets no highlight even if the half vector would give one.
            if (t.nL > 0) {
                sum += t.nL * l.diffuse[i] * m.diffuse[i] +
                       std::pow(t.nH, m.shininess) * l.specular[i] * m.specular[i];
            }
            c[i] += t.factor * sum;
        }
    }
    return c;
}

// The largest error of a 256-entry table of x^e, by colour unit: half a step of the slope's
// maximum e, and the powers below the threshold that count as 0.
double TableError(double e) {
    // The table for exponent 0 holds only ones, so there is nothing to interpolate or cut off.
    if (e == 0) {
        return 0;
    }
    // The table spans [t, 1] in 255 steps, where t to the power e is 0.0005. For e = 20, t is
    // about 0.684 and the error 20 x 0.316 / 510 + 0.0005, about 0.0129.
    const double t = std::pow(0.0005, 1 / e);
    return e * (1 - t) / 510 + 0.0005;
}

// Float rounding, plus the worst spot table of the scene's lights, plus the shininess table of the
// face being lit. With shininess 20 and no spot that is about 0.0131, or 3.25 units of a 248
// channel.
double Tolerance(const Scene& s) {
    double worst = 0;
    for (const RefLight& l : s.lights) {
        worst = std::max(worst, TableError(l.spotExponent));
    }
    return 2e-4 + worst + TableError((s.backFace ? s.back : s.front).shininess);
}

// ---- setting a scene up through the commands ----------------------------------------------------
std::vector<GLfloat> F(const Vec4& v) {
    // Returned by value: the callers pass data() of the temporary, which lives only to the end of
    // that statement, so the pointer must not be stored.
    return {GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])};
}

// Sends the whole material, defaults included, so nothing from an earlier scene survives on that
// face. The colour indexes go along for RGBA contexts as well, so one helper serves both kinds of
// context.
void SetMaterial(GLenum face, const RefMaterial& m) {
    __glImmMaterialfv(face, GL_AMBIENT, F(m.ambient).data());
    __glImmMaterialfv(face, GL_DIFFUSE, F(m.diffuse).data());
    __glImmMaterialfv(face, GL_SPECULAR, F(m.specular).data());
    __glImmMaterialfv(face, GL_EMISSION, F(m.emission).data());
    __glImmMaterialf(face, GL_SHININESS, GLfloat(m.shininess));
    const GLfloat indexes[3] = {GLfloat(m.indexes[0]), GLfloat(m.indexes[1]),
                                GLfloat(m.indexes[2])};
    __glImmMaterialfv(face, GL_COLOR_INDEXES, indexes);
}

// Call it while the modelview is the identity: light positions are transformed when the command is
// given, and the reference takes them as eye coordinates. Lights already enabled but not in the
// scene stay on, which is why the tests start from a new context.
void SetScene(const Scene& s) {
    __glImmEnable(GL_LIGHTING);
    __glImmLightModelfv(GL_LIGHT_MODEL_AMBIENT, F(s.modelAmbient).data());
    __glImmLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, s.localViewer);
    // Two-sided in each scene, even for those that check just the front, so that the back material
    // takes part and one setup does for both faces.
    __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    SetMaterial(GL_FRONT, s.front);
    SetMaterial(GL_BACK, s.back);
    // Sends the complete light rather than only what differs from the defaults, because lights
    // other than 0 start with black diffuse and specular while RefLight starts white.
    for (const RefLight& l : s.lights) {
        const GLenum light = GL_LIGHT0 + l.number;
        __glImmLightfv(light, GL_AMBIENT, F(l.ambient).data());
        __glImmLightfv(light, GL_DIFFUSE, F(l.diffuse).data());
        __glImmLightfv(light, GL_SPECULAR, F(l.specular).data());
        __glImmLightfv(light, GL_POSITION, F(l.position).data());
        const GLfloat direction[3] = {GLfloat(l.spotDirection[0]), GLfloat(l.spotDirection[1]),
                                      GLfloat(l.spotDirection[2])};
        __glImmLightfv(light, GL_SPOT_DIRECTION, direction);
        __glImmLightf(light, GL_SPOT_EXPONENT, GLfloat(l.spotExponent));
        __glImmLightf(light, GL_SPOT_CUTOFF, GLfloat(l.spotCutoff));
        __glImmLightf(light, GL_CONSTANT_ATTENUATION, GLfloat(l.attenuation[0]));
        __glImmLightf(light, GL_LINEAR_ATTENUATION, GLfloat(l.attenuation[1]));
        __glImmLightf(light, GL_QUADRATIC_ATTENUATION, GLfloat(l.attenuation[2]));
        __glImmEnable(light);
    }
}

// A generic vertex at the scene's eye position with its eye normal, as completion leaves it.
__GLGenericVertex SceneVertex(const Scene& s) {
    // The eye position and normal are written directly, so the generic tests exercise the lighting
    // alone and not the transformation.
    __GLGenericVertex v{};
    for (int i = 0; i < 4; ++i) {
        v.eye[i] = GLfloat(s.eye[i]);
    }
    for (int i = 0; i < 3; ++i) {
        v.normal[i] = GLfloat(s.normal[i]);
    }
    v.color = v.frontColor;
    return v;
}

// The hardware vertex procedure's inputs: the vertex scratch of the scene's vertex.
void FillScratch(__GLContext* gc, const Scene& s) {
    // Object coordinates are given the scene's eye coordinates, which agree as long as the
    // modelview is the identity. A test with another modelview has to replace them afterwards.
    for (int i = 0; i < 4; ++i) {
        gc->objectPosition[i] = GLfloat(s.eye[i]);
    }
    for (int i = 0; i < 3; ++i) {
        gc->objectNormal[i] = GLfloat(s.normal[i]);
    }
    gc->objectNormal[3] = 0.0f;
    // With these flags set the lighting would take the eye coordinates and the normal as already
    // computed. Clearing them makes it transform the object values, so the scratch must be filled
    // again before each further lighting call.
    gc->eyeValid = GL_FALSE;
    gc->normalTransformed = GL_FALSE;
    // Reads the matrix on top of the stack at this moment, so any change to the modelview, and the
    // update of its inverse, has to come before this call.
    const __GLMatrix& it = gc->modelviewTop->inverseTranspose;
    gc->normalProc = it.xform4; // as the vertex picker installs it without GL_NORMALIZE
}

// The factors from [0, 1] to internal units, in the red, green, blue, alpha order that ExpectColor
// indexes by.
std::vector<double> Maxima(const __GLContext* gc) {
    const __GLColorScale* s = gc->colorScale;
    return {s->redMax, s->greenMax, s->blueMax, s->alphaMax};
}

// Expected against got, in internal units, within tol x the channel's maximum.
void ExpectColor(const Vec4& expected, const GLfloat* got, const std::vector<double>& max,
                 double tol, bool clamp, const std::string& what) {
    // Example with maximum 248: an expected red of 1.3 is compared as 248 when clamped and as
    // 322.4 when not. Alpha is never clamped here. The extra 1e-3 keeps a margin for rounding
    // where the tolerance is small.
    for (int i = 0; i < 4; ++i) {
        double e = expected[i];
        if (clamp && i < 3) {
            e = std::min(std::max(e, 0.0), 1.0);
        }
        EXPECT_NEAR(got[i], e * max[i], tol * max[i] + 1e-3) << what << " channel " << i;
    }
}

// Changes the position only; the light stays white with no cone. The vector need not have unit
// length because TermsOf normalises it.
RefLight Directional(Vec4 position) {
    RefLight l;
    l.position = position;
    return l;
}

// The order is part of the contract: other tests take scenes 0, 1, 2 and 7 by index. Add new
// scenes at the end, or adjust those tests.
std::vector<Scene> LitScenes() {
    std::vector<Scene> scenes;
    RefMaterial shiny;
    shiny.ambient = {0.3, 0.2, 0.1, 1};
    // The two materials differ in alpha, 0.75 against 0.5, as well as in colour, so using the
    // wrong face's material shows in all four channels.
    shiny.diffuse = {0.6, 0.5, 0.4, 0.75};
    shiny.specular = {0.9, 0.8, 0.7, 1};
    shiny.emission = {0.05, 0.0, 0.1, 1};
    shiny.shininess = 20;
    RefMaterial dull;
    dull.diffuse = {0.2, 0.9, 0.3, 0.5};
    dull.specular = {0.4, 0.4, 0.4, 1};
    dull.shininess = 5;

    scenes.push_back({"the default light", {RefLight{}}, RefMaterial{}, RefMaterial{}});
    RefLight oblique = Directional({1, 1, 1, 0});
    oblique.ambient = {0.1, 0.2, 0.3, 1};
    oblique.diffuse = {0.9, 0.7, 0.5, 1};
    scenes.push_back({"directional, specular", {oblique}, shiny, dull});
    RefLight high = Directional({0, 0.2, 1, 0});
    scenes.push_back({"directional, high shininess", {high}, shiny, dull});
    scenes.back().front.shininess = 128;
    // Nearly unit length: 0.01 + 0.990025 = 1.000025. The tilt keeps the highlight from being
    // computed for a normal straight at the viewer, where the power would be close to 1 for any
    // shininess.
    scenes.back().normal = {0, 0.1, 0.995};

    RefLight local;
    local.position = {2, 3, 4, 1};
    local.attenuation = {1, 0.5, 0.25};
    local.diffuse = {0.8, 0.6, 1, 1};
    scenes.push_back({"local, distance attenuation", {local}, shiny, dull});
    scenes.back().eye = {0, 0, -1, 1};
    RefLight constant = local;
    // With no linear or quadratic part the factor is 1/2 at any distance, so this scene can move
    // the vertex off the axis without changing the attenuation.
    constant.attenuation = {2, 0, 0};
    scenes.push_back({"local, constant attenuation", {constant}, shiny, dull});
    scenes.back().eye = {0.5, -0.5, -1, 1};
    RefLight homogeneous = local;
    homogeneous.position = {4, 6, 8, 2}; // the same place
    scenes.push_back({"local, light w 2", {homogeneous}, shiny, dull});
    scenes.back().eye = {0, 0, -1, 1};
    scenes.push_back({"local light, vertex at w 0: lit along -P", {local}, shiny, dull});
    // L becomes (0, 0, 1) and the distance 1, giving an attenuation of 1 / (1 + 0.5 + 0.25), about
    // 0.571, wherever the light is.
    scenes.back().eye = {0, 0, -1, 0};

    RefLight spot;
    spot.position = {0, 0, 5, 1};
    spot.spotDirection = {0, 0, -1};
    spot.spotCutoff = 30;
    spot.spotExponent = 10;
    spot.ambient = {0.2, 0.2, 0.2, 1};
    scenes.push_back({"spot, inside the cone", {spot}, shiny, dull});
    // The cosine to the axis is about 0.993, above cos 30 = 0.866. Raised to the exponent 10 it
    // leaves a factor of about 0.935, so both the cone test and the power matter.
    scenes.back().eye = {0.5, 0.3, 0, 1};
    scenes.push_back({"spot, outside the cone", {spot}, shiny, dull});
    scenes.back().eye = {10, 0, 0, 1};
    RefLight wide = spot;
    wide.spotCutoff = 90;
    wide.spotExponent = 0;
    scenes.push_back({"spot, cutoff 90", {wide}, shiny, dull});
    // The cosine is 5 / sqrt(41), about 0.78, and the exponent is 0: the vertex is within the half
    // space and the light reaches it undimmed.
    scenes.back().eye = {4, 0, 0, 1};

    scenes.push_back({"local viewer", {oblique}, shiny, dull});
    scenes.back().localViewer = true;
    // Off the axis, so that the direction to the eye, (-1, 2, 3) normalised, differs clearly from
    // the constant +z of the infinite viewer.
    scenes.back().eye = {1, -2, -3, 1};

    RefLight red = Directional({0, 1, 1, 0});
    red.number = 3;
    red.diffuse = {1, 0, 0, 1};
    red.specular = {0.5, 0, 0, 1};
    scenes.push_back({"two lights, 0 and 3", {oblique, red}, shiny, dull});
    scenes.push_back({"two-sided, back face", {oblique, red}, shiny, dull});
    scenes.back().backFace = true;
    // Negated for the back face this becomes (0, 0, 1), which both lights reach, so the back
    // material gets diffuse and specular light.
    scenes.back().normal = {0, 0, -1};
    scenes.push_back({"back face of a light from behind", {oblique}, shiny, dull});
    // The normal stays (0, 0, 1) and is negated, so nL is about -0.577: only the ambient and
    // emission parts are left.
    scenes.back().backFace = true;
    RefLight third = local;
    third.number = 5;
    scenes.push_back({"saturating", {oblique, red, third}, shiny, shiny});
    // Front red starts at 0.9 + 0.3 x 0.2 = 0.96 before any light is added, so the sum passes 1.
    // The generic path is compared with the clamped value and the hardware path with the unclamped
    // one.
    scenes.back().front.emission = {0.9, 0.9, 0.9, 1};
    return scenes;
}

// ---- lit colours --------------------------------------------------------------------------------
TEST_F(GlStateFixture, GenericLightingMatchesTheLightingEquations) {
    for (const Scene& s : LitScenes()) {
        CreateContext(); // the hardware colour scale 248, 252, 248, 255
        SetScene(s);
        ASSERT_EQ(TakeError(), GL_NO_ERROR) << s.what;
        ASSERT_EQ(gc->genericLightingProc, __glApplyLightingRGBA);
        __GLGenericVertex v = SceneVertex(s);
        // The second argument picks the face: 1 fills frontColor and 2 fills backColor, which is
        // the one read below.
        gc->genericLightingProc(gc, s.backFace ? 2 : 1, &v);
        ExpectColor(LitColor(s), s.backFace ? v.backColor : v.frontColor, Maxima(gc), Tolerance(s),
                    true, s.what);
    }
}

TEST_F(GlStateFixture, HardwareLightingMatchesTheLightingEquations) {
    for (const Scene& s : LitScenes()) {
        CreateContext();
        SetScene(s);
        __GLVertex v{};
        FillScratch(gc, s);
        __glLightVertexTwoSided(gc, &v);
        EXPECT_EQ(std::vector<GLfloat>({v.eyeX, v.eyeY, v.eyeZ, v.eyeW}),
                  kvxtest::Vec(gc->objectPosition))
            << s.what << ": the eye coordinates computed and kept";
        EXPECT_TRUE(gc->eyeValid && gc->normalTransformed);
        // The hardware colours are not clamped: the packet writer clamps.
        const GLfloat front[4] = {v.r, v.g, v.b, v.a};
        const GLfloat back[4] = {v.backR, v.backG, v.backB, v.backA};
        // One call lights both faces, so the reference is evaluated twice and the scene's own
        // backFace flag is overridden. Each scene thus checks both materials, with the tolerance
        // of the matching shininess.
        Scene frontScene = s;
        frontScene.backFace = false;
        Scene backScene = s;
        backScene.backFace = true;
        ExpectColor(LitColor(frontScene), front, Maxima(gc), Tolerance(frontScene), false, s.what);
        ExpectColor(LitColor(backScene), back, Maxima(gc), Tolerance(backScene), false, s.what);
    }
}

TEST_F(GlStateFixture, HardwareLightingReusesTheEyeCoordinatesAndNormal) {
    CreateContext();
    Scene s = LitScenes()[1];
    SetScene(s);
    __GLVertex v{};
    FillScratch(gc, s);
    // Another consumer computed them first: the lighting takes them as they are.
    v.eyeX = 0.0f;
    v.eyeY = 0.0f;
    v.eyeZ = -5.0f;
    v.eyeW = 1.0f;
    gc->eyeValid = GL_TRUE;
    gc->objectPosition[0] = 1000.0f; // would light differently if it were used
    gc->normalTransformed = GL_TRUE;
    gc->normalProc = nullptr; // not called
    __glLightVertex(gc, &v);
    EXPECT_EQ(v.eyeZ, -5.0f);
    // Passing the address of r relies on r, g, b and a lying next to each other in the vertex,
    // since ExpectColor reads four floats from it.
    ExpectColor(LitColor(s), &v.r, Maxima(gc), Tolerance(s), false, "reused");
}

TEST_F(GlStateFixture, HardwareLightingUnderARotatedModelview) {
    CreateContext();
    Scene s = LitScenes()[1];
    SetScene(s); // the light placed under the identity
    __glImmRotatef(90, 0, 0, 1);
    // Has to come after the rotation and before FillScratch, which picks the normal procedure from
    // the inverse transpose.
    __glUpdateInverseModelview(gc);
    __GLVertex v{};
    FillScratch(gc, s);
    gc->objectPosition[0] = 1.0f; // (1, 0, -5) turns into (0, 1, -5)
    gc->objectNormal[0] = 0.0f;
    gc->objectNormal[1] = -1.0f; // (0, -1, 0) turns into (1, 0, 0)
    gc->objectNormal[2] = 0.0f;
    __glLightVertex(gc, &v);
    EXPECT_NEAR(v.eyeX, 0.0f, 1e-6);
    EXPECT_NEAR(v.eyeY, 1.0f, 1e-6);
    // The reference works in eye coordinates, so it is given the position and normal after the
    // rotation. The light direction is unchanged because it was set before the rotation.
    s.eye = {0, 1, -5, 1};
    s.normal = {1, 0, 0};
    ExpectColor(LitColor(s), &v.r, Maxima(gc), Tolerance(s), false, "rotated");
}

TEST_F(GlStateFixture, OneLightHardwareProceduresMatchTheGeneralOnes) {
    // One white directional light without spot, infinite viewer: the one-light forms' case.
    const Scene scenes[] = {LitScenes()[0], LitScenes()[1], LitScenes()[2]};
    for (const Scene& s : scenes) {
        CreateContext();
        SetScene(s);
        __GLVertex one{}, general{};
        FillScratch(gc, s);
        __glLightVertexOneLightTwoSided(gc, &one);
        // Filled again because the first call left the valid flags set: the second would then take
        // its eye coordinates from the vertex, which is still all zeros.
        FillScratch(gc, s);
        __glLightVertexTwoSided(gc, &general);
        // Compared for exact equality, not within a tolerance, so the one-light and the general
        // form must round the same way.
        EXPECT_EQ(std::vector<GLfloat>(
                      {one.r, one.g, one.b, one.a, one.backR, one.backG, one.backB, one.backA}),
                  std::vector<GLfloat>({general.r, general.g, general.b, general.a, general.backR,
                                        general.backG, general.backB, general.backA}))
            << s.what;
        __GLVertex front{};
        FillScratch(gc, s);
        __glLightVertexOneLight(gc, &front);
        // The front must not depend on whether the back is lit. The back red stays at the 0 it was
        // initialised with.
        EXPECT_EQ(front.r, one.r);
        EXPECT_EQ(front.backR, 0.0f) << "one side only";
    }
}

TEST_F(GlStateFixture, LightsAreSummedFromTheHighestEnabled) {
    CreateContext();
    __glImmEnable(GL_LIGHT0);
    __glImmEnable(GL_LIGHT3);
    // The list links the setups of the enabled lights from the highest number down, here 3, then
    // 0, then null. Float sums depend on the order, so keep it when changing how the list is
    // built.
    ASSERT_EQ(gc->lightList, &gc->lightSetup[3]);
    EXPECT_EQ(gc->lightList->nextLight, &gc->lightSetup[0]);
    EXPECT_EQ(gc->lightList->nextLight->nextLight, nullptr);
    __glImmDisable(GL_LIGHT3);
    EXPECT_EQ(gc->lightList, &gc->lightSetup[0]);
}

TEST_F(GlStateFixture, ZeroAttenuationKeepsTheLastConstantReciprocal) {
    CreateContext();
    Scene s{"constant 0", {}, RefMaterial{}, RefMaterial{}};
    RefLight l;
    l.position = {0, 0, 5, 1};
    l.attenuation = {0, 0, 0};
    s.lights = {l};
    SetScene(s); // the light was never validated with a non-zero constant factor
    __GLGenericVertex v = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &v);
    // The equations would divide by 0 here, so the expectation is built from a scene without
    // lights: a constant factor of 0 from the start contributes nothing, not even the diffuse
    // part.
    Scene unlit = s;
    unlit.lights.clear();
    ExpectColor(LitColor(unlit), v.frontColor, Maxima(gc), 1e-4, true, "adds nothing");

    // 4 leaves a reciprocal of 0.25 behind, and the following 0 does not replace it. The expected
    // colour is 0.04 + 0.25 x 0.8 = 0.24 per channel, so the reference gets the factor 4 although
    // the context holds 0.
    __glImmLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 4.0f);
    __glImmLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.0f);
    v = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &v);
    s.lights[0].attenuation = {4, 0, 0};
    ExpectColor(LitColor(s), v.frontColor, Maxima(gc), 1e-4, true, "the reciprocal of 4");
}

// ---- colour-index lighting ----------------------------------------------------------------------
double LitIndex(const Scene& s) {
    // Only the indexes and the shininess of the material take part, along with the lights' diffuse
    // and specular colours; emission and the ambient colours play no role.
    const RefMaterial& m = s.backFace ? s.back : s.front;
    const Vec3 n = s.backFace ? Vec3{-s.normal[0], -s.normal[1], -s.normal[2]} : s.normal;
    double specular = 0, diffuse = 0;
    for (const RefLight& l : s.lights) {
        const LightTerms t = TermsOf(s, l, n);
        if (t.factor != 0 && t.nL > 0) {
            // Each light colour is reduced to one weighted intensity. The weights add up to 1, so
            // a white light counts as 1.
            const double ciSpecular =
                0.3 * l.specular[0] + 0.59 * l.specular[1] + 0.11 * l.specular[2];
            const double ciDiffuse = 0.3 * l.diffuse[0] + 0.59 * l.diffuse[1] + 0.11 * l.diffuse[2];
            specular += std::pow(t.nH, m.shininess) * ciSpecular * t.factor;
            diffuse += ciDiffuse * t.factor * t.nL;
        }
    }
    const double s1 = std::min(specular, 1.0);
    const double am = m.indexes[0], dm = m.indexes[1], sm = m.indexes[2];
    // Specular light fades out the diffuse part and moves the index toward sm. With indexes 16, 40
    // and 63.5, a full specular sum gives 16 + 47.5 = 63.5, and no light at all gives 16. The
    // diffuse sum is not limited itself; only the final index is capped.
    return std::min(am + diffuse * (1 - s1) * (dm - am) + s1 * (sm - am), sm);
}

TEST_F(GlStateFixture, ColourIndexLightingMatchesItsEquation) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    // Taken by copy since the indexes are replaced. The two faces get separate ranges, 16 to 63.5
    // and 100 to 140, so a result from the wrong face cannot pass.
    for (Scene s : LitScenes()) {
        s.front.indexes = {16, 40, 63.5};
        s.back.indexes = {100, 120, 140};
        CreateContext(format);
        SetScene(s);
        ASSERT_EQ(gc->genericLightingProc, __glApplyLightingIndex) << s.what;
        __GLGenericVertex v = SceneVertex(s);
        gc->genericLightingProc(gc, s.backFace ? 2 : 1, &v);
        // In this mode the index is returned in the first component of the colour.
        const GLfloat got = s.backFace ? v.backColor[0] : v.frontColor[0];
        EXPECT_NEAR(got, LitIndex(s), 1e-2) << s.what; // float sums, far below an index step
    }
}

TEST_F(GlStateFixture, ColourIndexLightingMasksTheIndex) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 4; // indices 0..15
    CreateContext(format);
    Scene s{"masked", {RefLight{}}, RefMaterial{}, RefMaterial{}};
    // Shininess 0 and the white default light straight ahead saturate the specular sum: the
    // index is the specular index.
    s.front.indexes = {17.25, 18.25, 19.25};
    SetScene(s);
    __GLGenericVertex v = SceneVertex(s);
    __glApplyLightingIndex(gc, 1, &v);
    EXPECT_FLOAT_EQ(v.frontColor[0], 3.25f) << "19 masked to 4 bits, the fraction kept";
}

// ---- parameters ---------------------------------------------------------------------------------
TEST_F(GlStateFixture, LightingParameterChecks) {
    CreateContext();
    struct Case {
        const char* what;
        std::function<void()> command;
        GLenum error;
    };
    const GLfloat color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The values sit on and just past the limits: a cutoff may be 0 to 90 or exactly 180, an
    // exponent or shininess 0 to 128. Negative zero counts as 0. NaN fails all ordered
    // comparisons, so a check that only rejects values below or above a limit would let it
    // through.
    const std::vector<Case> cases = {
        {"cutoff 180", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 180.0f); }, GL_NO_ERROR},
        {"cutoff 90", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 90.0f); }, GL_NO_ERROR},
        {"cutoff -0.0", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, -0.0f); }, GL_NO_ERROR},
        {"cutoff 90.5", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 90.5f); }, GL_INVALID_VALUE},
        {"cutoff 179", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 179.0f); }, GL_INVALID_VALUE},
        {"cutoff -1", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, -1.0f); }, GL_INVALID_VALUE},
        {"cutoff NaN", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_CUTOFF, kNaN); }, GL_INVALID_VALUE},
        {"cutoff int 180", [] { __glImmLighti(GL_LIGHT1, GL_SPOT_CUTOFF, 180); }, GL_NO_ERROR},
        {"cutoff int 91", [] { __glImmLighti(GL_LIGHT1, GL_SPOT_CUTOFF, 91); }, GL_INVALID_VALUE},
        {"exponent 128", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128.0f); }, GL_NO_ERROR},
        {"exponent -0.0", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_EXPONENT, -0.0f); }, GL_NO_ERROR},
        {"exponent 128.5", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128.5f); },
         GL_INVALID_VALUE},
        {"exponent -NaN", [] { __glImmLightf(GL_LIGHT1, GL_SPOT_EXPONENT, -kNaN); },
         GL_INVALID_VALUE},
        {"exponent int -1", [] { __glImmLighti(GL_LIGHT1, GL_SPOT_EXPONENT, -1); },
         GL_INVALID_VALUE},
        {"attenuation -0.0", [] { __glImmLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, -0.0f); },
         GL_NO_ERROR},
        {"attenuation -1", [] { __glImmLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, -1.0f); },
         GL_INVALID_VALUE},
        {"attenuation int -1", [] { __glImmLighti(GL_LIGHT1, GL_CONSTANT_ATTENUATION, -1); },
         GL_INVALID_VALUE},
        {"light 8", [] { __glImmLightf(GL_LIGHT0 + 8, GL_SPOT_EXPONENT, 1.0f); }, GL_INVALID_ENUM},
        {"light 8, vector", [&] { __glImmLightfv(GL_LIGHT0 + 8, GL_AMBIENT, color); },
         GL_INVALID_ENUM},
        {"scalar colour", [] { __glImmLightf(GL_LIGHT1, GL_AMBIENT, 1.0f); }, GL_INVALID_ENUM},
        {"unknown light parameter", [&] { __glImmLightfv(GL_LIGHT1, GL_EMISSION, color); },
         GL_INVALID_ENUM},
        {"scalar model ambient", [] { __glImmLightModelf(GL_LIGHT_MODEL_AMBIENT, 1.0f); },
         GL_INVALID_ENUM},
        {"unknown model parameter", [&] { __glImmLightModelfv(GL_AMBIENT, color); },
         GL_INVALID_ENUM},
        {"shininess 128", [] { __glImmMaterialf(GL_FRONT, GL_SHININESS, 128.0f); }, GL_NO_ERROR},
        {"shininess -0.0", [] { __glImmMaterialf(GL_FRONT, GL_SHININESS, -0.0f); }, GL_NO_ERROR},
        {"shininess 128.5", [] { __glImmMaterialf(GL_FRONT, GL_SHININESS, 128.5f); },
         GL_INVALID_VALUE},
        {"shininess NaN", [] { __glImmMaterialf(GL_BACK, GL_SHININESS, kNaN); }, GL_INVALID_VALUE},
        {"shininess int 129", [] { __glImmMateriali(GL_BACK, GL_SHININESS, 129); },
         GL_INVALID_VALUE},
        {"shininess int -1", [] { __glImmMateriali(GL_BACK, GL_SHININESS, -1); }, GL_INVALID_VALUE},
        {"scalar material colour", [] { __glImmMaterialf(GL_FRONT, GL_AMBIENT, 1.0f); },
         GL_INVALID_ENUM},
        {"material face", [&] { __glImmMaterialfv(GL_LEFT, GL_AMBIENT, color); }, GL_INVALID_ENUM},
        {"material parameter", [&] { __glImmMaterialfv(GL_FRONT, GL_POSITION, color); },
         GL_INVALID_ENUM},
        {"colour material face", [] { __glImmColorMaterial(GL_LEFT, GL_AMBIENT); },
         GL_INVALID_ENUM},
        {"colour material mode", [] { __glImmColorMaterial(GL_FRONT, GL_SHININESS); },
         GL_INVALID_ENUM},
        {"shade model", [] { __glImmShadeModel(GL_FLAT + 2); }, GL_INVALID_ENUM},
    };
    // All cases run in one context, so accepted values accumulate; the snapshot is taken anew for
    // each. A refused command must leave the lighting state unchanged byte for byte, which also
    // catches a value stored before its check.
    for (const Case& c : cases) {
        const __GLLightingState before = gc->lighting;
        c.command();
        EXPECT_EQ(TakeError(), c.error) << c.what;
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(0, std::memcmp(&before, &gc->lighting, sizeof(before))) << c.what;
        }
    }
}

TEST_F(GlStateFixture, LightingCommandsBeginEndRules) {
    CreateContext();
    const GLfloat color[4] = {1, 0, 0, 1};
    // glMaterial is missing here on purpose of the rule: it is allowed between Begin and End, as
    // the next test uses it.
    const std::vector<std::function<void()>> refused = {
        [&] { __glImmLightfv(GL_LIGHT0, GL_AMBIENT, color); },
        [] { __glImmLighti(GL_LIGHT0, GL_SPOT_CUTOFF, 10); },
        [] { __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); },
        [] { __glImmColorMaterial(GL_FRONT, GL_AMBIENT); },
        [] { __glImmShadeModel(GL_FLAT); },
        [] { __glImmLightf(GL_LIGHT0, GL_AMBIENT, 1.0f); }, // refused before the pname check
    };
    const __GLLightingState before = gc->lighting;
    for (const auto& command : refused) {
        // Entered and left around each command, so each one raises its own error and TakeError
        // sees exactly that one.
        EnterBeginEnd();
        command();
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    }
    EXPECT_EQ(0, std::memcmp(&before, &gc->lighting, sizeof(before)));
}

// The held vertices are completed with the old material before a change inside Begin/End.
std::vector<GLfloat> gDiffuseWhenCompleted;
// Installed as completePendingProc, a plain function pointer that cannot carry captures, hence the
// global. It notes the diffuse red at the moment of the call, which shows whether the material had
// already changed.
void RecordPendingCompletion(__GLContext* gc) {
    gDiffuseWhenCompleted.push_back(gc->lighting.frontMaterial.diffuse[0]);
}

TEST_F(GlStateFixture, MaterialInsideBeginEndCompletesThePendingVerticesFirst) {
    CreateContext();
    __glImmEnable(GL_LIGHTING); // smooth shading: colours are needed per vertex
    ASSERT_NE(gc->colorNeeds, 0u);
    gc->completePendingProc = RecordPendingCompletion;
    const GLfloat red[4] = {1, 0, 0, 1};
    gDiffuseWhenCompleted.clear();
    EnterBeginEnd();
    __glImmMaterialfv(GL_FRONT, GL_DIFFUSE, red);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // The default 0.8 in internal units, 198.4, proves that completion ran before the new red was
    // stored. If the two steps were swapped, 248 would be recorded and earlier vertices would get
    // the later material.
    EXPECT_EQ(gDiffuseWhenCompleted, std::vector<GLfloat>{0.8f * 248.0f});
    EXPECT_EQ(gc->lighting.frontMaterial.diffuse[0], 248.0f);

    __glImmShadeModel(GL_FLAT); // nothing is held per vertex
    EnterBeginEnd();
    __glImmMaterialfv(GL_FRONT, GL_DIFFUSE, red);
    LeaveBeginEnd();
    // Still the one entry from before: under flat shading the material change did not call the
    // completion.
    EXPECT_EQ(gDiffuseWhenCompleted.size(), 1u);
}

TEST_F(GlStateFixture, ShadeModelQueuesItsHook) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmShadeModel(GL_FLAT);
    EXPECT_EQ(gc->lighting.shadeModel, GLenum(GL_FLAT));
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{16});
    EXPECT_EQ(gc->colorNeeds, 0u) << "validated";
}

// ---- defaults and getters -----------------------------------------------------------------------
TEST_F(GlStateFixture, LightingDefaultsAndGetters) {
    CreateContext();
    GLfloat f[4];
    GLint i[4];
    __glImmGetLightfv(GL_LIGHT0, GL_DIFFUSE, f);
    EXPECT_EQ(kvxtest::Vec(f), (std::vector<GLfloat>{1, 1, 1, 1}));
    __glImmGetLightfv(GL_LIGHT1, GL_SPECULAR, f);
    EXPECT_EQ(kvxtest::Vec(f), (std::vector<GLfloat>{0, 0, 0, 1}));
    __glImmGetLightfv(GL_LIGHT7, GL_POSITION, f);
    EXPECT_EQ(kvxtest::Vec(f), (std::vector<GLfloat>{0, 0, 1, 0}));
    // A direction has three components, so the comparison below stops at three; the fourth float
    // still holds what the previous query left.
    __glImmGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, f);
    EXPECT_EQ(kvxtest::Vec(f, 3), (std::vector<GLfloat>{0, 0, -1}));
    __glImmGetLightiv(GL_LIGHT2, GL_SPOT_CUTOFF, i);
    EXPECT_EQ(i[0], 180);
    __glImmGetLightfv(GL_LIGHT2, GL_CONSTANT_ATTENUATION, f);
    EXPECT_EQ(f[0], 1.0f);
    __glImmGetMaterialfv(GL_BACK, GL_AMBIENT, f);
    for (int c = 0; c < 3; ++c) {
        // Colours are stored multiplied by the channel maximum and divided again by the getter, so
        // the last bits may differ from the 0.2 that was set.
        EXPECT_FLOAT_EQ(f[c], 0.2f);
    }
    __glImmGetMaterialiv(GL_FRONT, GL_COLOR_INDEXES, i);
    EXPECT_EQ(std::vector<GLint>(i, i + 3), (std::vector<GLint>{0, 1, 1}));
    GLint e = 0;
    __glImmGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &e);
    EXPECT_EQ(e, GL_AMBIENT_AND_DIFFUSE);
    __glImmGetIntegerv(GL_SHADE_MODEL, &e);
    EXPECT_EQ(e, GL_SMOOTH);
    __glImmGetFloatv(GL_LIGHT_MODEL_AMBIENT, f);
    EXPECT_FLOAT_EQ(f[0], 0.2f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    // The getters' own forms: colours back in [0, 1] (normalised integers), positions in eye
    // space, other values truncated toward zero.
    __glImmTranslatef(1, 2, 3);
    const GLfloat position[4] = {1, 1, 1, 1};
    // Transformed by the modelview in force now: (1, 1, 1) moved by (1, 2, 3) is stored, and read
    // back, as (2, 3, 4).
    __glImmLightfv(GL_LIGHT1, GL_POSITION, position);
    __glImmGetLightfv(GL_LIGHT1, GL_POSITION, f);
    EXPECT_EQ(kvxtest::Vec(f), (std::vector<GLfloat>{2, 3, 4, 1}));
    const GLfloat color[4] = {1, 0.5f, -1, 0.25f};
    __glImmLightfv(GL_LIGHT1, GL_AMBIENT, color);
    __glImmGetLightiv(GL_LIGHT1, GL_AMBIENT, i);
    // Full intensity reads back a little below the largest GLint, 2147483647, and -1 as its exact
    // negative, so the stored ambient was not clamped at 0.
    EXPECT_EQ(i[0], 2147482500);
    EXPECT_EQ(i[2], -2147482500);
    __glImmLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 12.9f);
    __glImmGetLightiv(GL_LIGHT1, GL_SPOT_EXPONENT, i);
    EXPECT_EQ(i[0], 12);
    const GLfloat indexes[3] = {1, 2, 3};
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        __glImmGetMaterialfv(face, GL_COLOR_INDEXES, f);
        EXPECT_EQ(kvxtest::Vec(f, 3), (std::vector<GLfloat>{1, 2, 3}));
        const __GLMaterial& m =
            face == GL_FRONT ? gc->lighting.frontMaterial : gc->lighting.backMaterial;
        EXPECT_EQ(m.ambientIndex, 1.0f);
        EXPECT_EQ(m.diffuseIndex, 2.0f);
        EXPECT_EQ(m.specularIndex, 3.0f);
    }

    // A recognisable byte pattern: it must still be in the first float after all the refused
    // queries below.
    std::memset(f, 0x7F, sizeof(f));
    // GL_FRONT_AND_BACK is valid for setting a material but not for reading one, as a query has to
    // name a single face.
    const std::vector<std::function<void()>> refused = {
        [&] { __glImmGetLightfv(GL_LIGHT0 + 8, GL_AMBIENT, f); },
        [&] { __glImmGetLightfv(GL_LIGHT0, GL_SHININESS, f); },
        [&] { __glImmGetMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, f); },
        [&] { __glImmGetMaterialfv(GL_FRONT, GL_POSITION, f); },
    };
    for (const auto& query : refused) {
        query();
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    }
    EnterBeginEnd();
    __glImmGetMaterialfv(GL_FRONT, GL_AMBIENT, f);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(std::memcmp(&f[0], "\x7F\x7F\x7F\x7F", 4), 0) << "nothing written";
}

TEST_F(GlStateFixture, LightingParameterCounts) {
    struct Case {
        // An unknown name returns the negated error code, -0x500 for GL_INVALID_ENUM, so a caller
        // has to test the sign before using the result as a length.
        GLint (*count)(GLenum);
        GLenum pname;
        GLint expected;
    };
    const Case cases[] = {
        {__glLightfvParamCount, GL_POSITION, 4},
        {__glLightivParamCount, GL_SPOT_DIRECTION, 3},
        {__glLightfvParamCount, GL_QUADRATIC_ATTENUATION, 1},
        {__glLightfvParamCount, GL_EMISSION, -0x500},
        {__glLightModelfvParamCount, GL_LIGHT_MODEL_AMBIENT, 4},
        {__glLightModelivParamCount, GL_LIGHT_MODEL_TWO_SIDE, 1},
        {__glLightModelfvParamCount, GL_AMBIENT, -0x500},
        {__glMaterialfvParamCount, GL_AMBIENT_AND_DIFFUSE, 4},
        {__glMaterialivParamCount, GL_COLOR_INDEXES, 3},
        {__glMaterialfvParamCount, GL_SHININESS, 1},
        {__glMaterialfvParamCount, GL_POSITION, -0x500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.count(c.pname), c.expected) << std::hex << c.pname;
    }
}

// ---- power tables -------------------------------------------------------------------------------
TEST_F(GlStateFixture, PowerTableValues) {
    CreateContext();
    __GLPowerTable* ones = __glGetPowerTable(gc, 0.0f);
    ASSERT_NE(ones, nullptr);
    // A lookup maps x to (x - threshold) x scale. With threshold 0 and scale 255 the whole range 0
    // to 1 falls on entries 0 to 255.
    EXPECT_EQ(ones->threshold, 0.0f);
    EXPECT_EQ(ones->scale, 255.0f);
    for (GLfloat v : ones->values) {
        ASSERT_EQ(v, 1.0f) << "shininess 0 gives a table of ones";
    }
    __GLPowerTable* sharp = __glGetPowerTable(gc, 128.0f);
    ASSERT_NE(sharp, nullptr);
    // The base whose 128th power is 0.0005, about 0.942. The 256 entries cover only the stretch
    // from there to 1, giving a scale of about 4423, because lower bases yield next to nothing.
    // Entry 128 stands for a base of about 0.971 and holds about 0.024.
    const double t = std::pow(0.0005, 1.0 / 128);
    EXPECT_FLOAT_EQ(sharp->threshold, GLfloat(t));
    EXPECT_FLOAT_EQ(sharp->scale, GLfloat(255 / (1 - t)));
    EXPECT_NEAR(sharp->values[0], 0.0005, 1e-9);
    EXPECT_EQ(sharp->values[255], 1.0f) << "the mirror direction reads exactly 1";
    EXPECT_FLOAT_EQ(sharp->values[128], GLfloat(std::pow(t + 128 * (1 - t) / 255, 128.0)));
    __glReleasePowerTable(gc, ones);
    __glReleasePowerTable(gc, sharp);
}

TEST_F(GlStateFixture, PowerTableCacheLifetime) {
    CreateContext();
    __GLPowerTableCache* cache = gc->powerTableCache;
    ASSERT_NE(cache, nullptr);
    const GLint before = cache->count; // the faces' table of shininess 0
    // Ten tables: an unreferenced one stays cached and is found again.
    std::vector<__GLPowerTable*> tables;
    // Stops when the cache holds ten tables, counting those already there. tables[k] has the
    // exponent k + 1, which the lookups below rely on.
    for (int e = 1; before + e <= 10; ++e) {
        tables.push_back(__glGetPowerTable(gc, GLfloat(e)));
    }
    cache = gc->powerTableCache;
    ASSERT_EQ(cache->count, 10);
    // Its last reference, yet the count stays at 10: at this size an unused table is kept, and the
    // next request returns the same pointer with one reference.
    __glReleasePowerTable(gc, tables[3]);
    EXPECT_EQ(gc->powerTableCache->count, 10);
    EXPECT_EQ(__glGetPowerTable(gc, 4.0f), tables[3]);
    EXPECT_EQ(tables[3]->refCount, 1);
    // Kept sorted: the binary search finds every one.
    for (size_t k = 0; k < tables.size(); ++k) {
        // Each request is paired with a release, so the reference counts are the same after the
        // loop as before.
        EXPECT_EQ(__glGetPowerTable(gc, GLfloat(k + 1)), tables[k]);
        __glReleasePowerTable(gc, tables[k]);
    }
    // Forty: a table whose last reference goes is freed.
    for (int e = 11; gc->powerTableCache->count < 40; ++e) {
        tables.push_back(__glGetPowerTable(gc, 0.5f * GLfloat(e)));
    }
    // Taken just before the release, so the difference of one block is the freed table alone.
    const plat::win32::VirtualUsage full = plat::win32::VirtualOutstanding();
    __glReleasePowerTable(gc, tables.back());
    EXPECT_EQ(gc->powerTableCache->count, 39);
    EXPECT_EQ(plat::win32::VirtualOutstanding().blocks, full.blocks - 1);
    const __GLPowerTableEntry* entries = gc->powerTableCache->Entries();
    for (GLint k = 1; k < gc->powerTableCache->count; ++k) {
        // Strictly ascending, so this also shows that no exponent is stored twice.
        EXPECT_LT(entries[k - 1].exponent, entries[k].exponent);
    }
    // Two references: the first release keeps it.
    __GLPowerTable* shared = __glGetPowerTable(gc, 3.0f);
    __glReleasePowerTable(gc, shared);
    EXPECT_EQ(gc->powerTableCache->count, 39);
    // The rest goes with the context; the fixture checks that every page comes back.
}

TEST_F(GlStateFixture, MaterialsAndLightsShareTablesByExponent) {
    CreateContext();
    __glImmMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    __glImmLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 45.0f);
    __glImmLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 20.0f);
    __glImmEnable(GL_LIGHT0);
    EXPECT_EQ(gc->frontLighting.table, gc->backLighting.table);
    EXPECT_EQ(gc->lightSetup[0].spotTable.table, gc->frontLighting.table);
    // The front face, the back face and light 0's spot table hold one reference each. Giving one
    // of them up must not free the table for the others.
    EXPECT_EQ(gc->frontLighting.table->refCount, 3);
    EXPECT_EQ(gc->frontLighting.table->exponent, 20.0f);
}

// ---- a table that cannot be allocated
// The power is computed: the colours of both paths agree with the equations closer than any
// table could.
void ExpectExactLighting(__GLContext* gc, const Scene& s) {
    // The bound 2e-4 is the rounding part of Tolerance without any table error; a table for
    // shininess 20 needs about 0.0131. Only the front face is compared, so the back may still be
    // using a table.
    __GLGenericVertex v = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &v);
    ExpectColor(LitColor(s), v.frontColor, Maxima(gc), 2e-4, true, "generic");
    __GLVertex hw{};
    FillScratch(gc, s);
    __glLightVertexTwoSided(gc, &hw);
    ExpectColor(LitColor(s), &hw.r, Maxima(gc), 2e-4, false, "hardware");
}

// -------------------------------------------------------------
TEST_F(GlStateFixture, LightingWithoutAPowerTableComputesThePower) {
    CreateContext();
    Scene s = LitScenes()[1]; // directional, specular, shininess 20 in front
    // Starts at 0 so that SetScene does not already create the table for exponent 20, which would
    // then be found in the cache and need no allocation.
    s.front.shininess = 0;
    SetScene(s);
    plat::win32::VirtualFailAfter(0, 1);
    __glImmMaterialf(GL_FRONT, GL_SHININESS, 20.0f); // the table cannot be had
    // The failure is armed around the one command only; a later validation has to be able to
    // allocate again.
    plat::win32::VirtualFailNone();
    s.front.shininess = 20;
    // The failed allocation is not reported as a GL error: the command takes effect and the
    // lighting falls back to computing the power.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    ASSERT_EQ(gc->frontLighting.values, nullptr);
    EXPECT_TRUE(__glLightingUsesExactPower(gc));

    ExpectExactLighting(gc, s);

    // The next validation tries again.
    __glImmShadeModel(GL_SMOOTH);
    EXPECT_NE(gc->frontLighting.values, nullptr);
    EXPECT_FALSE(__glLightingUsesExactPower(gc));
}

TEST_F(GlStateFixture, SpotLightWithoutAPowerTableComputesThePower) {
    CreateContext();
    Scene s = LitScenes()[7]; // spot, inside the cone, exponent 10
    // Guards the index into the scene list: if the order changes, the test stops here instead of
    // lighting a scene without a spot exponent.
    ASSERT_EQ(s.lights[0].spotExponent, 10);
    // Armed before SetScene because the light and the materials request their tables during those
    // commands.
    plat::win32::VirtualFailAfter(0, 64); // every table of this scene
    SetScene(s);
    plat::win32::VirtualFailNone();
    ASSERT_EQ(gc->lightSetup[0].spotTable.values, nullptr);
    ExpectExactLighting(gc, s);
}

// ---- colour material ----------------------------------------------------------------------------
TEST_F(GlStateFixture, ColourMaterialTracksTheCurrentColour) {
    CreateContext();
    __glImmEnable(GL_COLOR_MATERIAL); // FRONT_AND_BACK, AMBIENT_AND_DIFFUSE
    __glImmColor4f(1.0f, 0.5f, 0.0f, 0.5f);
    // Each channel times its own maximum: 1 x 248, 0.5 x 252, 0 x 248 and 0.5 x 255.
    const std::vector<GLfloat> scaled = {248.0f, 126.0f, 0.0f, 127.5f};
    EXPECT_EQ(kvxtest::Vec(gc->lighting.frontMaterial.ambient), scaled);
    EXPECT_EQ(kvxtest::Vec(gc->lighting.backMaterial.diffuse), scaled);
    EXPECT_EQ(gc->frontLighting.alpha, 127.5f);
    // The base colour is derived from material ambient and model ambient, here 49.6. Tracking must
    // refresh it along with the material, or the lighting would go on using the old colour.
    EXPECT_FLOAT_EQ(gc->frontLighting.baseColor[0], 248.0f * 0.2f) << "the face recomputed";

    // Selecting another face and parameter copies the current colour immediately, without waiting
    // for the next colour command.
    __glImmColorMaterial(GL_BACK, GL_SPECULAR);
    EXPECT_EQ(kvxtest::Vec(gc->lighting.backMaterial.specular), scaled) << "applied at once";
    __glImmColor4f(2.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(gc->lighting.backMaterial.specular[0], 496.0f) << "unclamped";
    EXPECT_EQ(gc->lighting.frontMaterial.ambient[0], 248.0f) << "the front is not tracked";
    EXPECT_EQ(gc->current.color[0], 248.0f) << "clamped while lighting is off";
    __glImmEnable(GL_LIGHTING);
    // Sent again because the current colour kept from the earlier call was clamped to 248;
    // switching lighting on does not bring the lost part back.
    __glImmColor4f(2.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(gc->current.color[0], 496.0f) << "unclamped for lighting";

    // glMaterial of the tracked parameter is overridden by the current colour again.
    const GLfloat blue[4] = {0, 0, 1, 1};
    __glImmMaterialfv(GL_BACK, GL_SPECULAR, blue);
    // The blue that was just set has red 0, so reading 496 shows that the tracked colour was
    // written over it.
    EXPECT_EQ(gc->lighting.backMaterial.specular[0], 496.0f);
    __glImmColorMaterial(GL_FRONT, GL_DIFFUSE);
    EXPECT_EQ(gc->lighting.frontMaterial.diffuse[0], 496.0f);
    // The face's alpha comes from the diffuse material, so tracking GL_DIFFUSE carries the current
    // alpha of 1 into it.
    EXPECT_EQ(gc->frontLighting.alpha, 255.0f);
}

TEST_F(GlStateFixture, ColourMaterialLeavesAColourIndexAlone) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    __glImmIndexf(5.0f);
    __glImmColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    // Taken before tracking is enabled, so the comparison at the end covers the enable, the change
    // of parameter and the material command together.
    const __GLLightingState before = gc->lighting;
    __glImmEnable(GL_COLOR_MATERIAL);
    __glImmColorMaterial(GL_FRONT, GL_EMISSION);
    const GLfloat red[4] = {1, 0, 0, 1};
    __glImmMaterialfv(GL_FRONT, GL_AMBIENT, red);
    // In this mode the first component of the current colour holds the index, which the colour
    // command above must not have overwritten.
    EXPECT_EQ(gc->current.color[0], 5.0f) << "the current index";
    EXPECT_EQ(0, std::memcmp(&before.frontMaterial.emission, &gc->lighting.frontMaterial.emission,
                             sizeof(before.frontMaterial.emission)));
}

// ---- the spot direction across an attribute pop -------------------------------------------------
TEST_F(GlStateFixture, PoppedSpotDirectionIsTheOneUsed) {
    CreateContext();
    Scene s = LitScenes()[7]; // spot, inside the cone
    SetScene(s);
    __GLGenericVertex before = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &before);
    __glImmPushAttrib(GL_LIGHTING_BIT);
    const GLfloat away[3] = {0, 1, 0};
    // The cosine to the new axis is only about 0.06, far below cos 30 = 0.866, so the light drops
    // out altogether, its ambient part included.
    __glImmLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, away);
    __GLGenericVertex turned = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &turned);
    EXPECT_NE(turned.frontColor[1], before.frontColor[1]) << "the cone points away";
    __glImmPopAttrib();
    __GLGenericVertex after = SceneVertex(s);
    __glApplyLightingRGBA(gc, 1, &after);
    // Exact equality, because the same state has to give the same arithmetic.
    EXPECT_EQ(kvxtest::Vec(after.frontColor), kvxtest::Vec(before.frontColor));
    // The lighting works from this normalised copy in the light setup, not from the attribute that
    // the pop restores, so the pop has to derive it again. Restoring the attribute alone would
    // leave the cone pointing along (0, 1, 0).
    EXPECT_EQ(kvxtest::Vec(gc->lightSetup[0].unitSpotDirection, 3),
              (std::vector<GLfloat>{0, 0, -1}));
}

} // namespace

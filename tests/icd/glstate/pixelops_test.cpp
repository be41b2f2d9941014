// The generic pixel paths: the argument errors of glDrawPixels, glReadPixels and glCopyPixels,
// zoomed writes (coverage against an independent reference for negative and fractional zooms,
// huge and not-a-number zooms), colour, index, depth and stencil images, texturing and fog of
// pixel fragments, both buffers for GL_FRONT_AND_BACK, overlapping copies, reads through the
// pack modes, and temporary images that cannot be had.
//
// The frame buffer is the test's: the colour, depth and stencil reads come from arrays here, and
// the fragment and stencil stores record what they are given (and write it back, so that a copy
// reads what an earlier write left).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;

// Width and height of the window and of every array in FrameBuffer. Several tests use the limits
// as plain numbers (15 as the last pixel, 16 as the first one outside, 64 and 8 as fragment
// counts), so a change here has to be carried into them.
constexpr int kSide = 16;

// Each array is indexed [y][x], row first, so the pixel at x 3, y 2 is color[2][3]. Colours run
// from 0 to 255 in an 8-bit context: 255 here reads back as 1.0.
struct FrameBuffer {
    GLfloat color[kSide][kSide][4]; // internal units
    GLuint depth[kSide][kSide];
    GLint stencil[kSide][kSide];
};
// The hooks below are plain functions that cannot carry a fixture pointer, so the frame and the
// records live at namespace scope. Build clears them, which keeps one test's pixels out of the
// next.
FrameBuffer gFrame;

// Holds the fragment by value, so the record stays as it was at the time of the store even if the
// caller reuses its fragment for the next pixel.
struct StoredFragment {
    __GLSwColorBuffer* buffer;
    __GLFragment fragment;
};
std::vector<StoredFragment> gFragments;
// One {x, y, value} entry for each store, in call order.
std::vector<std::array<GLint, 3>> gStencilStores;

bool Inside(GLint x, GLint y) {
    return x >= 0 && x < kSide && y >= 0 && y < kSide;
}

// Leaves out untouched for a position outside the window, where the depth and stencil fetches
// return 0 instead.
void FetchColor(__GLSwColorBuffer*, GLint x, GLint y, GLfloat* out) {
    if (Inside(x, y)) {
        std::memcpy(out, gFrame.color[y][x], 4 * sizeof(GLfloat));
    }
}

GLuint FetchDepth(__GLSwDepthBuffer*, GLint x, GLint y) {
    return Inside(x, y) ? gFrame.depth[y][x] : 0;
}

GLint FetchStencil(__GLSwStencilBuffer*, GLint x, GLint y) {
    return Inside(x, y) ? gFrame.stencil[y][x] : 0;
}

void StoreStencil(__GLSwStencilBuffer*, GLint x, GLint y, GLint value) {
    // Recorded before the bounds test, so a store outside the window shows up in the list and
    // makes a comparison fail instead of vanishing.
    gStencilStores.push_back({x, y, value});
    if (Inside(x, y)) {
        gFrame.stencil[y][x] = value;
    }
}

// Records the fragment first, even outside the window, then writes its colour into the frame so
// that later fetches see it. The copy takes four floats starting at red and so relies on red,
// green, blue and alpha lying next to each other in __GLFragment.
void StoreFragment(__GLSwColorBuffer* buffer, const __GLFragment* f) {
    gFragments.push_back({buffer, *f});
    if (Inside(f->x, f->y)) {
        std::memcpy(gFrame.color[f->y][f->x], &f->red, 4 * sizeof(GLfloat));
    }
}

// A 16 x 16 software context, RGBA with 8 bits and alpha unless the test asks otherwise, with a
// 16-bit depth buffer and an 8-bit stencil buffer.
class PixelOpsTest : public GlStateFixture {
protected:
    // Gives each test the default RGBA context. A test that needs another format calls Build again
    // with its own options.
    void SetUp() override {
        GlStateFixture::SetUp();
        Build({});
    }

    // Tests name just the options that differ from the defaults, as in {.rgba = false}. Designated
    // initialisers have to follow the declaration order, so reordering these members can stop the
    // callers compiling.
    struct Options {
        bool rgba = true;
        bool depth = true;
        bool stencil = true;
        bool doubleBuffered = false;
    };

    // Creates a context for the options, then installs the hooks and resets the shared records.
    // The hooks have to come after CreateContext, since they are set on the context it leaves in
    // gc. With {.rgba = false} the format has 8 colour bits and no alpha, and still has its 16-bit
    // depth and 8-bit stencil buffers.
    void Build(const Options& o) {
        ContextFormat format;
        format.hardwarePath = false;
        format.rgba = o.rgba;
        format.colorBits = o.rgba ? 32 : 8;
        format.alphaBits = o.rgba ? 8 : 0;
        format.depthBits = o.depth ? 16 : 0;
        format.stencilBits = o.stencil ? 8 : 0;
        format.doubleBuffered = o.doubleBuffered;
        format.windowWidth = kSide;
        format.windowHeight = kSide;
        CreateContext(format);
        // The size is set before the clip box is computed again, so that the box can follow the 16
        // x 16 window.
        gc->bufferWidth = kSide;
        gc->bufferHeight = kSide;
        __glComputeClipBox(gc);
        for (__GLSwColorBuffer* b : {gc->frontBuffer, gc->backBuffer}) {
            // A null buffer is skipped, so the same loop serves single- and double-buffered
            // contexts.
            if (b != nullptr) {
                b->fetch = FetchColor;
            }
        }
        // The depth buffer gets a fetch hook but no recording store, so gFrame.depth holds just
        // what a test puts there. The depth a pixel was drawn with is read from the z of its
        // recorded fragment.
        gc->depthBuffer.fetch = FetchDepth;
        gc->stencilBuffer.fetch = FetchStencil;
        gc->stencilBuffer.store = StoreStencil;
        // Every validation keeps the recording store in the slot.
        gc->pickFragmentStore = [](__GLContext* context) {
            context->fragmentStoreProc = StoreFragment;
        };
        // Set directly as well, because the picker above takes effect only when something calls
        // it.
        gc->fragmentStoreProc = StoreFragment;
        // Cleared last, so nothing stored while the context was being set up can reach a test's
        // counts.
        std::memset(&gFrame, 0, sizeof(gFrame));
        gFragments.clear();
        gStencilStores.clear();
        // The depth of 100 is what the colour-index test expects in the z of an index pixel.
        SetRaster(0.0f, 0.0f, 100.0f);
    }

    // Writes the window position straight into the context, with no transform or clipping in
    // between, and marks it valid. A test that wants an invalid position must therefore clear
    // rasterPosValid after this call. The raster colour, texture coordinates and eye position are
    // left alone.
    void SetRaster(GLfloat x, GLfloat y, GLfloat z) {
        gc->rasterPos.window[0] = x;
        gc->rasterPos.window[1] = y;
        gc->rasterPos.window[2] = z;
        gc->rasterPosValid = GL_TRUE;
    }

    // Hands over the fragments since the last call and starts a new record, so each draw can be
    // counted alone. The clear is needed because a moved-from vector is valid but its contents are
    // unspecified. Stencil stores are not touched.
    std::vector<StoredFragment> TakeFragments() {
        std::vector<StoredFragment> f = std::move(gFragments);
        gFragments.clear();
        return f;
    }
};

// ---- argument errors ----------------------------------------------------------------------------
struct ErrorCase {
    const char* call;
    std::function<void()> command;
    GLenum error;
};

// Each case records its error and draws nothing; an accepted case of a drawing command draws.
void ExpectErrors(const std::vector<ErrorCase>& cases, bool acceptedDraws = false) {
    for (const ErrorCase& c : cases) {
        gFragments.clear();
        c.command();
        EXPECT_EQ(__glImmGetError(), c.error) << c.call;
        // The record must be empty unless the command was accepted and acceptedDraws is set. With
        // the default of false even an accepted command must store nothing, which is what a read
        // needs.
        EXPECT_EQ(gFragments.empty(), c.error != GL_NO_ERROR || !acceptedDraws) << c.call;
    }
}

TEST_F(PixelOpsTest, DrawPixelsArgumentErrors) {
    const GLubyte image[64] = {};
    // The case with height -1 and format 0x1234 breaks two rules at once; expecting
    // GL_INVALID_VALUE fixes the order, size before format.
    const std::vector<ErrorCase> rgba = {
        {"negative width", [&] { __glImmDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, image); },
         GL_INVALID_VALUE},
        {"negative before bad format", [&] { __glImmDrawPixels(1, -1, 0x1234, 0x1234, image); },
         GL_INVALID_VALUE},
        {"unknown format", [&] { __glImmDrawPixels(1, 1, 0x1234, GL_UNSIGNED_BYTE, image); },
         GL_INVALID_ENUM},
        {"internal format 1", [&] { __glImmDrawPixels(1, 1, 1, GL_UNSIGNED_BYTE, image); },
         GL_INVALID_ENUM},
        {"bitmap colour", [&] { __glImmDrawPixels(1, 1, GL_RGBA, GL_BITMAP, image); },
         GL_INVALID_ENUM},
        {"bad type", [&] { __glImmDrawPixels(1, 1, GL_RGBA, GL_DOUBLE, image); }, GL_INVALID_ENUM},
        {"bitmap index", [&] { __glImmDrawPixels(1, 1, GL_COLOR_INDEX, GL_BITMAP, image); },
         GL_NO_ERROR},
        {"BGRA", [&] { __glImmDrawPixels(1, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image); },
         GL_NO_ERROR},
    };
    ExpectErrors(rgba, true);
    // The error is fetched after LeaveBeginEnd, since glGetError is itself not allowed between
    // glBegin and glEnd.
    EnterBeginEnd();
    __glImmDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, image);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);

    // A stencil image needs a stencil buffer to go to, but a depth image still makes fragments
    // with the raster colour, so it is accepted and drawn without a depth buffer.
    Build({.rgba = true, .depth = false, .stencil = false});
    ExpectErrors(
        {{"stencil without a stencil buffer",
          [&] { __glImmDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image); },
          GL_INVALID_OPERATION},
         {"depth without a depth buffer is drawn",
          [&] { __glImmDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, image); }, GL_NO_ERROR}},
        true);

    // Colour formats are known here but do not fit the mode, hence GL_INVALID_OPERATION, while an
    // unknown format stays GL_INVALID_ENUM. No case is accepted, so acceptedDraws keeps its
    // default.
    Build({.rgba = false});
    ExpectErrors(
        {{"RGB in colour-index mode",
          [&] { __glImmDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, image); }, GL_INVALID_OPERATION},
         {"luminance in colour-index mode",
          [&] { __glImmDrawPixels(1, 1, GL_LUMINANCE, GL_FLOAT, image); }, GL_INVALID_OPERATION},
         {"unknown format", [&] { __glImmDrawPixels(1, 1, 0x1234, GL_FLOAT, image); },
          GL_INVALID_ENUM}});
}

TEST_F(PixelOpsTest, ReadPixelsArgumentErrors) {
    GLubyte out[64] = {};
    // Goes through the context's device table, unlike the conversion test below, which calls
    // __glGenericReadPixels directly.
    const auto read = [&](GLsizei w, GLsizei h, GLenum format, GLenum type) {
        gc->deviceProcs->ReadPixels(gc, 0, 0, w, h, format, type, out);
    };
    ExpectErrors(
        {{"negative height", [&] { read(1, -1, GL_RGBA, GL_UNSIGNED_BYTE); }, GL_INVALID_VALUE},
         {"colour index in RGBA", [&] { read(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE); },
          GL_INVALID_OPERATION},
         {"bitmap in RGBA", [&] { read(1, 1, GL_STENCIL_INDEX, GL_BITMAP); }, GL_INVALID_OPERATION},
         {"unknown format", [&] { read(1, 1, 0x1234, GL_UNSIGNED_BYTE); }, GL_INVALID_ENUM},
         {"unknown type", [&] { read(1, 1, GL_RGBA, 0x1234); }, GL_INVALID_ENUM}});
    EnterBeginEnd();
    read(1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);

    // Here a colour format with GL_BITMAP is GL_INVALID_ENUM, whereas the RGBA context above
    // answers a stencil bitmap with GL_INVALID_OPERATION. The accepted 8 x 1 bitmap fits easily in
    // out, and a read stores no fragments, so the empty-record check holds for it too.
    Build({.rgba = false, .depth = false, .stencil = false});
    ExpectErrors(
        {{"stencil without a stencil buffer",
          [&] { read(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE); }, GL_INVALID_OPERATION},
         {"depth without a depth buffer", [&] { read(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT); },
          GL_INVALID_OPERATION},
         {"bitmap of a colour format", [&] { read(1, 1, GL_RGB, GL_BITMAP); }, GL_INVALID_ENUM},
         {"bitmap of indices", [&] { read(8, 1, GL_COLOR_INDEX, GL_BITMAP); }, GL_NO_ERROR}});
}

TEST_F(PixelOpsTest, CopyPixelsArgumentErrors) {
    // GL_COLOR, GL_DEPTH and GL_STENCIL are consecutive values, so GL_STENCIL + 1 is the first one
    // past the accepted range.
    ExpectErrors(
        {{"negative width", [] { __glImmCopyPixels(0, 0, -1, 1, GL_COLOR); }, GL_INVALID_VALUE},
         {"negative before bad type", [] { __glImmCopyPixels(0, 0, 1, -1, 0x1234); },
          GL_INVALID_VALUE},
         {"unknown type", [] { __glImmCopyPixels(0, 0, 1, 1, GL_STENCIL + 1); }, GL_INVALID_ENUM}});
    EnterBeginEnd();
    __glImmCopyPixels(0, 0, 1, 1, GL_COLOR);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);

    // Unlike drawing a depth image, copying depth has to read from the buffer, so a missing depth
    // buffer is an error here.
    Build({.rgba = true, .depth = false, .stencil = false});
    ExpectErrors({{"depth without a depth buffer", [] { __glImmCopyPixels(0, 0, 1, 1, GL_DEPTH); },
                   GL_INVALID_OPERATION},
                  {"stencil without a stencil buffer",
                   [] { __glImmCopyPixels(0, 0, 1, 1, GL_STENCIL); }, GL_INVALID_OPERATION}});
}

// ---- drawing ------------------------------------------------------------------------------------
TEST_F(PixelOpsTest, DrawPixelsWritesEachPixelAtTheRasterPosition) {
    const GLubyte image[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}},
                                    {{0, 0, 255, 0}, {255, 255, 255, 255}}};
    SetRaster(3.0f, 4.0f, 1234.0f);
    __glImmDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    const std::vector<StoredFragment> f = TakeFragments();
    ASSERT_EQ(f.size(), 4u);
    // The first image row lands on the raster row and the next one above it, each from left to
    // right. The order of the fragments is checked as well as their places.
    const GLint where[4][2] = {{3, 4}, {4, 4}, {3, 5}, {4, 5}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(f[n].buffer, gc->frontBuffer);
        EXPECT_EQ(f[n].fragment.x, where[n][0]);
        EXPECT_EQ(f[n].fragment.y, where[n][1]);
        EXPECT_EQ(f[n].fragment.z, 1234.0f);
        // Fragment n comes from row n / 2 and column n % 2: n = 2 is image[1][0], the blue pixel
        // with alpha 0, expected at (3, 5).
        const GLubyte* c = image[n / 2][n % 2];
        EXPECT_NEAR(f[n].fragment.red, GLfloat(c[0]), 1e-3);
        EXPECT_NEAR(f[n].fragment.blue, GLfloat(c[2]), 1e-3);
        EXPECT_NEAR(f[n].fragment.alpha, GLfloat(c[3]), 1e-3);
    }
}

// The window pixels a source pixel covers: those whose centre lies in its zoomed span, worked out
// here pixel by pixel over the window.
TEST_F(PixelOpsTest, ZoomCoversTheWindowPixelsWhoseCentresLieInTheZoomedPixel) {
    constexpr int kWidth = 3, kHeight = 2;
    GLfloat image[kHeight][kWidth][4];
    for (int j = 0; j < kHeight; ++j) {
        for (int i = 0; i < kWidth; ++i) {
            // i and j in quarters: exact in units and in the colour scale's units.
            const GLfloat pixel[4] = {0.25f * GLfloat(i), 0.25f * GLfloat(j), 0.0f, 1.0f};
            std::memcpy(image[j][i], pixel, sizeof(pixel));
        }
    }
    // Besides whole zooms the cases take in mirrored ones, fractional raster positions, zooms
    // below one where some source pixels cover nothing, and images that start or end outside the
    // window.
    const std::tuple<GLfloat, GLfloat, GLfloat, GLfloat> cases[] = {
        {8.0f, 8.0f, 1.0f, 1.0f},    {8.0f, 8.0f, 2.0f, -1.0f}, {8.0f, 8.0f, 0.5f, 1.0f},
        {8.0f, 8.0f, -1.0f, 1.0f},   {7.3f, 8.6f, 1.5f, 2.5f},  {8.0f, 8.0f, -0.5f, -0.5f},
        {2.5f, 1.0f, 3.0f, 0.25f},   {15.0f, 0.0f, 1.0f, 1.0f}, {-1.0f, 14.5f, 1.75f, 1.0f},
        {9.25f, 9.75f, -2.5f, -3.0f}};
    for (const auto& [rx, ry, zx, zy] : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "raster " << rx << ", " << ry << " zoom " << zx << ", " << zy);
        SetRaster(rx, ry, 0.0f);
        __glImmPixelZoom(zx, zy);
        __glImmDrawPixels(kWidth, kHeight, GL_RGBA, GL_FLOAT, image);
        std::vector<std::array<int, 4>> got;
        for (const StoredFragment& s : TakeFragments()) {
            // Recovers the source pixel from its colour. Column 2 was given red 0.5, stored as
            // 127.5 in internal units, and 127.5 / 63.75 is 2; green gives the row in the same
            // way.
            got.push_back({s.fragment.x, s.fragment.y, int(std::lround(s.fragment.red / 63.75f)),
                           int(std::lround(s.fragment.green / 63.75f))});
        }
        std::vector<std::array<int, 4>> expect;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                for (int j = 0; j < kHeight; ++j) {
                    for (int i = 0; i < kWidth; ++i) {
                        // The edges are worked out in double, which keeps float rounding out of
                        // the reference. With a negative zoom xa is the right edge, so the test
                        // below orders the two.
                        const double xa = double(rx) + double(zx) * i;
                        const double xb = double(rx) + double(zx) * (i + 1);
                        const double ya = double(ry) + double(zy) * j;
                        const double yb = double(ry) + double(zy) * (j + 1);
                        const double cx = x + 0.5, cy = y + 0.5;
                        // The span is closed at its lower edge and open at the upper, so a centre
                        // on a shared edge belongs to one source pixel only. At raster 8 and zoom
                        // 0.5 the columns span 8 to 8.5, 8.5 to 9 and 9 to 9.5; the centre 8.5
                        // falls to column 1, and columns 0 and 2 cover nothing.
                        if (cx >= std::min(xa, xb) && cx < std::max(xa, xb) &&
                            cy >= std::min(ya, yb) && cy < std::max(ya, yb)) {
                            expect.push_back({x, y, i, j});
                        }
                    }
                }
            }
        }
        // The two lists are built in different orders, so both are sorted. Duplicates are kept, so
        // a window pixel written twice by the draw fails the comparison.
        std::sort(got.begin(), got.end());
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(got, expect);
    }
}

TEST_F(PixelOpsTest, ZoomOfTwoByMinusOneGoesDownwardsFromTheRasterPosition) {
    const GLfloat image[4] = {1, 1, 1, 1};
    SetRaster(5.0f, 5.0f, 0.0f);
    __glImmPixelZoom(2.0f, -1.0f);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    const std::vector<StoredFragment> f = TakeFragments();
    // The pixel spans x from 5 to 7 and y from 4 to 5, which holds the centres 5.5 and 6.5 in the
    // single row 4, below the raster position.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].fragment.x, 5);
    EXPECT_EQ(f[1].fragment.x, 6);
    EXPECT_EQ(f[0].fragment.y, 4);
    EXPECT_EQ(f[1].fragment.y, 4);
}

// A zoom of any size costs only the pixels it can change; one that is not a number covers nothing.
TEST_F(PixelOpsTest, HugeAndNotANumberZoomsStayInsideTheWindow) {
    const GLfloat image[4] = {1, 1, 1, 1};
    SetRaster(8.0f, 8.0f, 0.0f);
    __glImmPixelZoom(1e9f, 1e9f);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    EXPECT_EQ(TakeFragments().size(), 64u); // x and y from 8 to 15
    // An edge at -1e30 does not fit in a GLint, so it has to be limited to the window before any
    // conversion to an integer.
    __glImmPixelZoom(-1e30f, 1.0f);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    EXPECT_EQ(TakeFragments().size(), 8u); // x from 0 to 7
    __glImmPixelZoom(kNaN, 1.0f);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    EXPECT_TRUE(TakeFragments().empty());
    // At 1e30 adding a zoom of 1 is lost in float, so both edges are equal, and the position is
    // far outside the window anyway.
    SetRaster(1e30f, 8.0f, 0.0f);
    __glImmPixelZoom(1.0f, 1.0f);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    EXPECT_TRUE(TakeFragments().empty());
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(PixelOpsTest, InvalidRasterPositionDrawsNothingAndOtherRenderModesDrawNoPixel) {
    const GLfloat image[4] = {1, 1, 1, 1};
    // An invalid raster position drops the command silently; it is not an error.
    gc->rasterPosValid = GL_FALSE;
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    __glImmCopyPixels(0, 0, 1, 1, GL_COLOR);
    EXPECT_TRUE(TakeFragments().empty());
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    // Feedback reports each command with its token and the raster position; selection nothing.
    SetRaster(3.0f, 4.0f, 0.0f);
    GLfloat feedback[8] = {};
    // The buffer has to be given before the mode is entered. Each reported command takes a token,
    // x and y, three values, so the two expected ones take 6 of the 8 places. If the draw with the
    // invalid position were reported too, 9 values would overflow the buffer and glRenderMode
    // would return -1.
    __glImmFeedbackBuffer(8, GL_2D, feedback);
    __glImmRenderMode(GL_FEEDBACK);
    gc->rasterPosValid = GL_FALSE;
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    gc->rasterPosValid = GL_TRUE;
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    __glImmCopyPixels(0, 0, 1, 1, GL_COLOR);
    // glRenderMode returns the result of the mode being left: the number of values written for
    // feedback, and the number of hit records for selection below.
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 6);
    EXPECT_EQ(kvxtest::Vec(feedback, 6),
              (std::vector<GLfloat>{GLfloat(GL_DRAW_PIXEL_TOKEN), 3.0f, 4.0f,
                                    GLfloat(GL_COPY_PIXEL_TOKEN), 3.0f, 4.0f}));
    GLuint hits[4] = {};
    __glImmSelectBuffer(4, hits);
    __glImmRenderMode(GL_SELECT);
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    __glImmCopyPixels(0, 0, 1, 1, GL_COLOR);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 0);
    EXPECT_TRUE(TakeFragments().empty());
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(PixelOpsTest, ColourIndicesInRgbaGoThroughTheIndexToColourMaps) {
    const GLubyte indices[2] = {0, 1};
    __glImmDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices);
    std::vector<StoredFragment> f = TakeFragments();
    ASSERT_EQ(f.size(), 2u);
    for (const StoredFragment& s : f) { // the one-entry default maps hold 0
        EXPECT_EQ(kvxtest::Vec(&s.fragment.red), (std::vector<GLfloat>{0, 0, 0, 0}));
    }
    const GLfloat reds[2] = {0.0f, 1.0f};
    // Only the red map grows to two entries, so index 1 now gives red 1.0, stored as 255, and
    // index 0 still gives 0.
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, reds);
    __glImmDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices);
    f = TakeFragments();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].fragment.red, 0.0f);
    EXPECT_EQ(f[1].fragment.red, 255.0f);
}

TEST_F(PixelOpsTest, ColourIndexContextsDrawIndicesAndDepthsWithTheRasterIndex) {
    Build({.rgba = false});
    // In a colour-index context the index travels in the red component, both in the raster colour
    // and in the stored fragment.
    gc->rasterPos.frontColor[0] = 5.0f; // the raster index
    // An index shift of -1 halves 3 into 1.5, which the I_TO_I map rounds to entry 2.
    const GLint identity[4] = {0, 10, 20, 30};
    __glImmPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 4, reinterpret_cast<const GLuint*>(identity));
    __glImmPixelTransferi(GL_INDEX_SHIFT, -1);
    __glImmPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    const GLubyte index = 3;
    __glImmDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
    std::vector<StoredFragment> f = TakeFragments();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].fragment.red, 20.0f);
    EXPECT_EQ(f[0].fragment.z, 100.0f); // the raster position's depth

    // Depths take the depth scale and bias as in RGBA mode, and the raster index.
    __glImmPixelTransferf(GL_DEPTH_SCALE, 0.5f);
    __glImmPixelTransferf(GL_DEPTH_BIAS, 0.25f);
    const GLfloat depth = 1.0f;
    __glImmDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    f = TakeFragments();
    ASSERT_EQ(f.size(), 1u);
    // 1.0 * 0.5 + 0.25 is 0.75, scaled to the 16-bit depth range. The index shift and map are
    // still on, yet the raster index arrives as 5: they act on image indices, not on the raster's
    // own.
    EXPECT_EQ(f[0].fragment.z, 0.75f * 65535.0f);
    EXPECT_EQ(f[0].fragment.red, 5.0f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// Four values start at x 14, so the last two would land on 16 and 17. StoreStencil records those
// positions too, so the two-entry list shows that they were dropped before the store was called.
TEST_F(PixelOpsTest, StencilImagesGoToTheStencilBufferInsideTheWindowOnly) {
    const GLubyte values[4] = {1, 2, 3, 4};
    SetRaster(14.0f, 3.0f, 0.0f);
    __glImmDrawPixels(4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values);
    EXPECT_TRUE(TakeFragments().empty());
    EXPECT_EQ(gStencilStores, (std::vector<std::array<GLint, 3>>{{14, 3, 1}, {15, 3, 2}}));
    // The one-pixel form drops pixels outside the window too.
    gStencilStores.clear();
    __GLPixelRecord record{};
    record.kind = GL_STENCIL_INDEX;
    record.index = 9;
    // The first two positions lie one step outside, past the right edge and below the bottom; the
    // third is the top left corner, still inside.
    __glStoreStencilPixel(gc, &record, 16, 0);
    __glStoreStencilPixel(gc, &record, 0, -1);
    __glStoreStencilPixel(gc, &record, 0, 15);
    EXPECT_EQ(gStencilStores, (std::vector<std::array<GLint, 3>>{{0, 15, 9}}));
}

// ---- the fragment stages ------------------------------------------------------------------------
std::vector<std::array<GLfloat, 3>> gTextured;
// Sets green to a value the test image does not contain, so finding it in the stored fragment
// shows that texturing ran before the store and that its result was kept.
void RecordTexture(__GLContext*, __GLFragment* f, GLfloat s, GLfloat t, GLfloat rho) {
    gTextured.push_back({s, t, rho});
    f->green = 77.0f;
}
std::vector<GLfloat> gFogged;
// Changes blue rather than green, so the marks of both stages can be seen in the same fragment.
void RecordFog(__GLContext*, __GLFragment* f, GLfloat z) {
    gFogged.push_back(z);
    f->blue = 66.0f;
}

TEST_F(PixelOpsTest, PixelFragmentsAreTexturedAndFoggedAsTheRasterPosition) {
    // Build does not clear these two records, so the test does it itself.
    gTextured.clear();
    gFogged.clear();
    gc->texturingActive = GL_TRUE;
    gc->textureProc = RecordTexture;
    gc->enables.fog = GL_TRUE;
    gc->fogFragmentProc = RecordFog;
    // With q = 2 the texture stage should get s = 2 / 2 = 1 and t = 4 / 2 = 2. The second draw
    // sets q to 0, where no division is possible, and expects 0 and 0. The fog stage gets the eye
    // z of -3 as it stands.
    const GLfloat tex[4] = {2.0f, 4.0f, 0.0f, 2.0f};
    std::memcpy(gc->rasterPos.texture, tex, sizeof(tex));
    gc->rasterPos.eye[2] = -3.0f;
    const GLfloat image[4] = {1, 0, 0, 1};
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    gc->rasterPos.texture[3] = 0.0f;
    __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image);
    EXPECT_EQ(gTextured, (std::vector<std::array<GLfloat, 3>>{{1.0f, 2.0f, 1.0f}, {0, 0, 1.0f}}));
    EXPECT_EQ(gFogged, (std::vector<GLfloat>{-3.0f, -3.0f}));
    const std::vector<StoredFragment> f = TakeFragments();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].fragment.green, 77.0f);
    EXPECT_EQ(f[0].fragment.blue, 66.0f);
}

// With GL_FRONT_AND_BACK each pixel goes once through the fragment store, which writes every
// buffer the draw buffer names.
TEST_F(PixelOpsTest, FrontAndBackStoresEachPixelOnceThroughTheFragmentStore) {
    Build({.doubleBuffered = true});
    gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK;
    // The draw buffer was written straight into the context, so validation has to run for the
    // derived state to follow. It picks the fragment store again, which is why Build replaces the
    // picker and not just the store.
    gc->validate(gc);
    const GLfloat image[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
    __glImmDrawPixels(2, 1, GL_RGBA, GL_FLOAT, image);
    const std::vector<StoredFragment> f = TakeFragments();
    // Two fragments for two pixels; four would mean that the pixel path had visited each buffer
    // itself.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].buffer, gc->drawBufferRecord);
    EXPECT_EQ(f[1].buffer, gc->drawBufferRecord);
    EXPECT_EQ(f[0].fragment.x, 0);
    EXPECT_EQ(f[1].fragment.x, 1);
}

// ---- copying ------------------------------------------------------------------------------------
TEST_F(PixelOpsTest, OverlappingCopyCopiesThePixelsAsTheyWere) {
    for (int x = 0; x < 5; ++x) {
        const GLfloat c[4] = {GLfloat(10 * x), 1.0f, 2.0f, 255.0f};
        std::memcpy(gFrame.color[0][x], c, sizeof(c));
    }
    // Columns 0 to 3 go to columns 1 to 4. StoreFragment writes into the frame that FetchColor
    // reads, so a copy that fetched and stored one pixel at a time would spread column 0 across
    // the row. The right result is 0, 10, 20, 30 in columns 1 to 4.
    SetRaster(1.0f, 0.0f, 0.0f);
    __glImmCopyPixels(0, 0, 4, 1, GL_COLOR);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    ASSERT_EQ(TakeFragments().size(), 4u);
    for (int x = 1; x <= 4; ++x) {
        EXPECT_NEAR(gFrame.color[0][x][0], GLfloat(10 * (x - 1)), 1e-3) << x;
    }
    EXPECT_EQ(gFrame.color[0][0][0], 0.0f);
}

TEST_F(PixelOpsTest, CopiesOfDepthAndStencil) {
    gFrame.depth[2][3] = 0xFFFF;
    gFrame.depth[2][4] = 0;
    gFrame.stencil[2][3] = 7;
    gc->rasterPos.frontColor[0] = 12.0f;
    // The raster depth of 5 differs from both source depths, so the checks on z show that it comes
    // from the depth buffer.
    SetRaster(0.0f, 0.0f, 5.0f);
    __glImmCopyPixels(3, 2, 2, 1, GL_DEPTH);
    const std::vector<StoredFragment> f = TakeFragments();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].fragment.z, 65535.0f);
    EXPECT_EQ(f[1].fragment.z, 0.0f);
    EXPECT_EQ(f[0].fragment.red, 12.0f); // the raster colour
    __glImmCopyPixels(3, 2, 1, 1, GL_STENCIL);
    EXPECT_EQ(gStencilStores, (std::vector<std::array<GLint, 3>>{{0, 0, 7}}));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- reading ------------------------------------------------------------------------------------
TEST_F(PixelOpsTest, ReadPixelsConvertsThroughThePackModes) {
    const GLfloat full[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    // As fractions these are 0.4, 0.2 and 0.6, which add up to 1.2, so the luminance of this pixel
    // is clamped to 1 as well.
    const GLfloat some[4] = {102.0f, 51.0f, 153.0f, 0.0f};
    std::memcpy(gFrame.color[1][2], full, sizeof(full));
    std::memcpy(gFrame.color[1][3], some, sizeof(some));

    GLuint u[2] = {};
    __glGenericReadPixels(gc, 2, 1, 1, 1, GL_RED, GL_UNSIGNED_INT, u);
    // Full intensity is expected slightly below the largest value of the type, 4294965000 against
    // 4294967295, and likewise for GL_INT below. The exact comparisons pin the integer conversion
    // down to the last unit.
    EXPECT_EQ(u[0], 4294965000u);
    GLint i[1] = {};
    __glGenericReadPixels(gc, 2, 1, 1, 1, GL_ALPHA, GL_INT, i);
    EXPECT_EQ(i[0], 2147482500);
    GLfloat l[2] = {};
    __glGenericReadPixels(gc, 2, 1, 2, 1, GL_LUMINANCE, GL_FLOAT, l);
    EXPECT_EQ(l[0], 1.0f); // red + green + blue, clamped
    EXPECT_NEAR(l[1], 1.0f, 1e-6);
    GLubyte bgra[8] = {};
    __glGenericReadPixels(gc, 3, 1, 1, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    EXPECT_EQ(std::vector<GLubyte>(bgra, bgra + 4), (std::vector<GLubyte>{153, 51, 102, 0}));

    // Two rows of one RGB byte pixel under a row length of 2 and an alignment of 4.
    std::memcpy(gFrame.color[2][2], some, sizeof(some));
    // A row of two RGB pixels is 6 bytes, padded to 8 by the alignment, so the second row starts
    // at byte 8. The 0xEE filling shows that the bytes between the rows are left alone. The row
    // length stays set for the reads that follow, which have a single row and are not affected.
    __glImmPixelStorei(GL_PACK_ROW_LENGTH, 2);
    GLubyte rows[16];
    std::memset(rows, 0xEE, sizeof(rows));
    __glGenericReadPixels(gc, 2, 1, 1, 2, GL_RGB, GL_UNSIGNED_BYTE, rows);
    EXPECT_EQ(
        std::vector<GLubyte>(rows, rows + 12),
        (std::vector<GLubyte>{255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 102, 51, 153, 0xEE}));

    gFrame.depth[0][0] = 0xFFFF;
    gFrame.stencil[0][1] = 200;
    GLfloat depth = 0.0f;
    __glGenericReadPixels(gc, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    GLubyte stencil = 0;
    __glGenericReadPixels(gc, 1, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 200);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- temporary images ---------------------------------------------------------------------------
TEST_F(PixelOpsTest, TemporaryImagesThatCannotBeHadRecordOutOfMemory) {
    const GLfloat image[4] = {1, 1, 1, 1};
    GLubyte out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const std::function<void()> commands[] = {
        [&] { __glImmDrawPixels(1, 1, GL_RGBA, GL_FLOAT, image); },
        [&] { __glImmCopyPixels(0, 0, 1, 1, GL_COLOR); },
        [&] { gc->deviceProcs->ReadPixels(gc, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out); },
    };
    for (const auto& command : commands) {
        // The failure is armed around the command alone and lifted before the checks, so that it
        // cannot reach allocations made by the test itself.
        plat::win32::VirtualFailAfter(0);
        command();
        plat::win32::VirtualFailNone();
        EXPECT_EQ(TakeError(), GL_OUT_OF_MEMORY);
        // A command that runs out of memory must draw nothing at all, not part of its image.
        EXPECT_TRUE(TakeFragments().empty());
    }
    // The failed read must leave the caller's memory as it was.
    EXPECT_EQ(std::vector<GLubyte>(out, out + 4), (std::vector<GLubyte>(4, 0xEE)));
    // Empty images need no memory and are no error.
    plat::win32::VirtualFailAfter(0);
    __glImmDrawPixels(0, 1, GL_RGBA, GL_FLOAT, image);
    __glImmCopyPixels(0, 0, 0, 0, GL_COLOR);
    gc->deviceProcs->ReadPixels(gc, 0, 0, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

} // namespace

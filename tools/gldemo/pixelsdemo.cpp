// The GL demo's pixel rectangles, accumulation buffer and buffer regions, in a window of their
// own left of the main one (pixel format 5: double-buffered, depth, stencil and an accumulation
// buffer):
// - bottom: a scene of thin triangles drawn plainly (left) and antialiased (right) by
//   accumulating it eight times with sub-pixel jitter (glAccum ACCUM, then RETURN);
// - top left: an image drawn with glDrawPixels and copied twice as large with glCopyPixels under
//   glPixelZoom(2, 2);
// - top right: an emblem saved into a buffer region (GL_KTX_buffer_region, the entries from
//   wglGetProcAddress) by the window's first context, then struck through by a grey bar, and
//   the saved emblem drawn beside it by a second context of the same window.
// Each step is checked by reading pixels back.
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "tools/gldemo/sidewindow.h"

namespace {

constexpr LONG kWidth = 400, kHeight = 256;

// The accumulation panels: plain and antialiased, the same scene at the same place in each.
constexpr GLint kPanelW = 188, kPanelH = 120, kPlainX = 8, kSmoothX = 204, kPanelY = 8;
// The image and its zoomed copy.
constexpr GLint kImageSize = 40, kImageX = 12, kImageY = 176, kCopyX = 60, kCopyY = 136;
// The emblem, where it is saved, and where the second context draws the saved region.
constexpr GLint kEmblemSize = 96, kEmblemX = 168, kEmblemY = 144, kRestoredX = 288;

using NewRegionProc = GLuint (*)(GLenum);
using DeleteRegionProc = void (*)(GLuint);
using ReadRegionProc = GLboolean (*)(GLuint, GLint, GLint, GLsizei, GLsizei);
using DrawRegionProc = void (*)(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint);
using RegionEnabledProc = GLuint (*)();

// An extension entry of the current context's driver, as the function type it is.
template <typename Proc> Proc Entry(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

std::vector<GLubyte> Read(GLint x, GLint y, GLsizei w, GLsizei h) {
    std::vector<GLubyte> pixels(size_t(w) * size_t(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

std::set<unsigned> Colours(const std::vector<GLubyte>& pixels) {
    std::set<unsigned> colours;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        colours.insert(unsigned(pixels[i]) << 16 | unsigned(pixels[i + 1]) << 8 | pixels[i + 2]);
    }
    return colours;
}

// The accumulation's scene at panel position (x, y), moved by (dx, dy) pixels: a tilted yellow
// square and a burst of thin cyan and white slivers, flat colours, edges at every angle.
void Scene(GLfloat x, GLfloat y, GLfloat dx, GLfloat dy) {
    glPushMatrix();
    glTranslatef(x + dx + 94.0f, y + dy + 60.0f, 0.0f);
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.85f, 0.1f);
    for (int i = 0; i < 4; ++i) {
        const GLfloat a = 0.3f + 1.5707963f * GLfloat(i);
        glVertex2f(30.0f * std::cos(a) - 40.0f, 30.0f * std::sin(a));
    }
    glEnd();
    glBegin(GL_TRIANGLES);
    constexpr int kSlivers = 11;
    for (int i = 0; i < kSlivers; ++i) {
        const GLfloat a = 0.12f + 6.2831853f * GLfloat(i) / kSlivers;
        if (i % 2 == 0) {
            glColor3f(0.3f, 1.0f, 1.0f);
        } else {
            glColor3f(1.0f, 1.0f, 1.0f);
        }
        glVertex2f(22.0f, 0.0f);
        glVertex2f(22.0f + 54.0f * std::cos(a - 0.06f), 54.0f * std::sin(a - 0.06f));
        glVertex2f(22.0f + 54.0f * std::cos(a + 0.06f), 54.0f * std::sin(a + 0.06f));
    }
    glEnd();
    glPopMatrix();
}

// Eight sub-pixel offsets spread over the pixel.
constexpr GLfloat kJitter[8][2] = {{0.0625f, -0.0625f},  {-0.4375f, 0.4375f}, {-0.1875f, 0.1875f},
                                   {0.1875f, 0.3125f},   {0.3125f, -0.3125f}, {0.4375f, 0.0625f},
                                   {-0.0625f, -0.4375f}, {-0.3125f, -0.1875f}};

// The scene plainly, and antialiased: the accumulation buffer and the colour buffer cleared in
// the panel (the scissor holds every operation to it), the scene drawn and accumulated at each
// jitter with weight 1/8, the sum returned.
void Accumulation(int* failures) {
    Scene(GLfloat(kPlainX), GLfloat(kPanelY), 0.0f, 0.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(kSmoothX, kPanelY, kPanelW, kPanelH);
    glClear(GL_ACCUM_BUFFER_BIT);
    for (const auto& jitter : kJitter) {
        glClear(GL_COLOR_BUFFER_BIT);
        Scene(GLfloat(kSmoothX), GLfloat(kPanelY), jitter[0], jitter[1]);
        glAccum(GL_ACCUM, 1.0f / 8.0f);
    }
    glAccum(GL_RETURN, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    const std::set<unsigned> plain = Colours(Read(kPlainX, kPanelY, kPanelW, kPanelH));
    const std::set<unsigned> smooth = Colours(Read(kSmoothX, kPanelY, kPanelW, kPanelH));
    std::printf("  a scene of flat triangles: %zu colours drawn plainly, %zu antialiased by "
                "accumulating 8 jittered frames\n",
                plain.size(), smooth.size());
    if (!(plain.size() <= 4 && smooth.size() > 4 * plain.size())) {
        std::printf("  FAILED: the accumulated scene's edges are blended\n");
        ++*failures;
    }
}

// An image drawn with glDrawPixels: rings around its centre in changing colours.
void ImageAndZoomedCopy(int* failures) {
    std::vector<GLubyte> image(size_t(kImageSize) * kImageSize * 3);
    for (int y = 0; y < kImageSize; ++y) {
        for (int x = 0; x < kImageSize; ++x) {
            const float r = std::hypot(float(x) - 19.5f, float(y) - 19.5f);
            GLubyte* p = &image[size_t(y * kImageSize + x) * 3];
            const bool ring = int(r / 4.0f) % 2 == 0;
            p[0] = GLubyte(ring ? 255 - 5 * x : 30);
            p[1] = GLubyte(ring ? 60 + 4 * y : 30 + 3 * x);
            p[2] = GLubyte(ring ? 40 : 200);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(kImageX, kImageY);
    glDrawPixels(kImageSize, kImageSize, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glRasterPos2i(kCopyX, kCopyY);
    glPixelZoom(2.0f, 2.0f);
    glCopyPixels(kImageX, kImageY, kImageSize, kImageSize, GL_COLOR);
    glPixelZoom(1.0f, 1.0f);

    const std::vector<GLubyte> source = Read(kImageX, kImageY, kImageSize, kImageSize);
    const std::vector<GLubyte> copy = Read(kCopyX, kCopyY, 2 * kImageSize, 2 * kImageSize);
    long wrong = 0;
    for (int y = 0; y < 2 * kImageSize; ++y) {
        for (int x = 0; x < 2 * kImageSize; ++x) {
            const GLubyte* c = &copy[size_t(y * 2 * kImageSize + x) * 3];
            const GLubyte* s = &source[size_t((y / 2) * kImageSize + x / 2) * 3];
            wrong += (c[0] != s[0] || c[1] != s[1] || c[2] != s[2]) ? 1 : 0;
        }
    }
    std::printf("  an image of %d x %d drawn at (%d, %d) and copied with zoom 2 to (%d, %d): %ld "
                "pixels of the copy differ from their source pixel\n",
                kImageSize, kImageSize, kImageX, kImageY, kCopyX, kCopyY, wrong);
    if (wrong != 0 || Colours(source).size() < 20) {
        std::printf("  FAILED: the zoomed copy repeats each pixel 2 x 2\n");
        ++*failures;
    }
}

// A hexagon of smooth triangles around a white centre.
void Emblem() {
    const GLfloat cx = GLfloat(kEmblemX) + 48.0f, cy = GLfloat(kEmblemY) + 48.0f;
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex2f(cx, cy);
    static const GLfloat kRim[6][3] = {{1, 0.2f, 0.2f}, {1, 0.8f, 0.1f}, {0.2f, 1, 0.3f},
                                       {0.1f, 0.9f, 1}, {0.3f, 0.3f, 1}, {0.9f, 0.2f, 1}};
    for (int i = 0; i <= 6; ++i) {
        const GLfloat a = 0.5235988f + 1.0471976f * GLfloat(i);
        glColor3fv(kRim[i % 6]);
        glVertex2f(cx + 44.0f * std::cos(a), cy + 44.0f * std::sin(a));
    }
    glEnd();
}

void Regions(const gldemo::SideWindow& window, int* failures) {
    auto fail = [failures](const char* what) {
        std::printf("  FAILED: %s\n", what);
        ++*failures;
    };
    const auto create = Entry<NewRegionProc>("glNewBufferRegion");
    const auto remove = Entry<DeleteRegionProc>("glDeleteBufferRegion");
    const auto save = Entry<ReadRegionProc>("glReadBufferRegion");
    const auto enabled = Entry<RegionEnabledProc>("glBufferRegionEnabled");
    if (create == nullptr || remove == nullptr || save == nullptr || enabled == nullptr) {
        fail("the buffer region entries");
        return;
    }
    Emblem();
    const GLuint region = create(GL_KTX_BACK_REGION);
    const GLboolean saved = save(region, kEmblemX, kEmblemY, kEmblemSize, kEmblemSize);
    const std::vector<GLubyte> emblem = Read(kEmblemX, kEmblemY, kEmblemSize, kEmblemSize);
    // The first context strikes the emblem through after saving it.
    glColor3f(0.5f, 0.5f, 0.5f);
    glRecti(kEmblemX - 4, kEmblemY + 38, kEmblemX + kEmblemSize + 4, kEmblemY + 58);
    std::printf("  context 1: glBufferRegionEnabled %u; region %u of the back buffer saved the "
                "emblem at (%d, %d) %d x %d: %s; then a grey bar over it\n",
                enabled(), region, kEmblemX, kEmblemY, kEmblemSize, kEmblemSize,
                saved ? "GL_TRUE" : "GL_FALSE");
    if (enabled() != 1 || region == 0 || !saved) {
        fail("a region saved by the first context");
    }

    const HGLRC second = wglCreateContext(window.hdc);
    if (second == nullptr || !wglMakeCurrent(window.hdc, second)) {
        fail("a second context of the window");
    } else {
        const auto restore = Entry<DrawRegionProc>("glDrawBufferRegion");
        gldemo::PixelProjection(window);
        if (restore != nullptr) {
            restore(region, kEmblemX, kEmblemY, kEmblemSize, kEmblemSize, kRestoredX, kEmblemY);
        }
        const std::vector<GLubyte> restored = Read(kRestoredX, kEmblemY, kEmblemSize, kEmblemSize);
        const GLuint next = create(GL_KTX_BACK_REGION);
        std::printf("  context 2: region %u drawn at (%d, %d), %s the saved pixels; its own "
                    "first region is %u\n",
                    region, kRestoredX, kEmblemY, restored == emblem ? "equal to" : "NOT equal to",
                    next);
        if (restore == nullptr || restored != emblem || next != region + 1) {
            fail("the region restored by the second context equals what the first saved");
        }
        remove(next);
        wglMakeCurrent(window.hdc, window.context);
        wglDeleteContext(second);
    }
    remove(region);
}

} // namespace

// Draws the window's three parts and swaps; answers the number of failed checks. The context
// current before is current again afterwards.
int PixelsDemo() {
    int failures = 0;
    std::printf("pixel rectangles, accumulation and buffer regions (a window at (24, 40), %ld x "
                "%ld):\n",
                long(kWidth), long(kHeight));
    gldemo::SideWindow window;
    const char* why = "";
    if (!gldemo::OpenSideWindow(24, 40, kWidth, kHeight, 5, &window, &why)) {
        std::printf("  FAILED: %s\n", why);
        return 1;
    }
    gldemo::PixelProjection(window);
    // No dither: flat colours stay flat, so the checks can count colours.
    glDisable(GL_DITHER);
    glClearColor(0.15f, 0.1f, 0.25f, 1.0f);
    glClearAccum(0.0f, 0.0f, 0.0f, 0.0f); // the jittered frames add up to the picture
    glClear(GL_COLOR_BUFFER_BIT);
    Accumulation(&failures);
    ImageAndZoomedCopy(&failures);
    Regions(window, &failures);
    if (glGetError() != GL_NO_ERROR) {
        std::printf("  FAILED: no error from the pixel rectangles, accumulation and regions\n");
        ++failures;
    }
    if (!SwapBuffers(window.hdc)) {
        std::printf("  FAILED: SwapBuffers of the pixels window\n");
        ++failures;
    }
    gldemo::CloseSideWindow(&window);
    return failures;
}

// Buffer regions as a program sees them through the extension entries: a rectangle of the back,
// depth or stencil buffer saved into a numbered region and drawn back elsewhere, in one context
// or another of the same window, on one thread or two. Pixels are read back with glReadPixels
// from the window's own buffers in video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "tools/glhost/glhost.h"

namespace {

using NewRegionProc = GLuint (*)(GLenum);
using DeleteRegionProc = void (*)(GLuint);
using ReadRegionProc = GLboolean (*)(GLuint, GLint, GLint, GLsizei, GLsizei);
using DrawRegionProc = void (*)(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint);
using RegionEnabledProc = GLuint (*)();

struct RegionEntries {
    NewRegionProc create = nullptr;
    DeleteRegionProc remove = nullptr;
    ReadRegionProc save = nullptr;
    DrawRegionProc restore = nullptr;
    RegionEnabledProc enabled = nullptr;
};

// The driver's extension entries are plain functions handed out as PROC.
template <typename Proc> Proc Lookup(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

RegionEntries GetRegionEntries() {
    RegionEntries e;
    e.create = Lookup<NewRegionProc>("glNewBufferRegion");
    e.remove = Lookup<DeleteRegionProc>("glDeleteBufferRegion");
    e.save = Lookup<ReadRegionProc>("glReadBufferRegion");
    e.restore = Lookup<DrawRegionProc>("glDrawBufferRegion");
    e.enabled = Lookup<RegionEnabledProc>("glBufferRegionEnabled");
    return e;
}

constexpr LONG kWidth = 16;
constexpr LONG kHeight = 8;

// A 16 x 8 window of the pixel format (5: double-buffered, 16-bit depth, 8-bit stencil) with a
// projection of one unit per pixel; `program` runs with the context current and the region
// entries looked up, and reports its failures with EXPECT.
void RunInWindow(
    bool software, LONG pixelFormat,
    const std::function<void(const glhost::ProgramWindow&, const RegionEntries&)>& program) {
    glhost::Host host;
    ASSERT_TRUE(host.Booted());
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", software ? "1" : "");
    std::string failure;
    const bool ran = host.Run(
        glhost::WindowRequest{40, 30, kWidth, kHeight, pixelFormat, true},
        [&](const glhost::ProgramWindow& window) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kWidth, 0, kHeight, -1, 1);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const RegionEntries entries = GetRegionEntries();
            ASSERT_NE(entries.create, nullptr);
            ASSERT_NE(entries.remove, nullptr);
            ASSERT_NE(entries.save, nullptr);
            ASSERT_NE(entries.restore, nullptr);
            ASSERT_NE(entries.enabled, nullptr);
            program(window, entries);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    EXPECT_TRUE(ran) << failure;
    // Regions left undeleted are freed with the window's drawable: nothing may be left behind.
    EXPECT_EQ(host.Shutdown(), "");
}

void RunOnBothPaths(
    LONG pixelFormat,
    const std::function<void(const glhost::ProgramWindow&, const RegionEntries&)>& program) {
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software path" : "hardware path");
        RunInWindow(software, pixelFormat, program);
    }
}

// The letter of window pixel (x, y) in the test picture: no two neighbours alike, no row or
// column repeating its neighbour.
char PictureAt(GLint x, GLint y) {
    return "RGBY"[(x + 3 * y) % 4];
}

void ColorOf(char letter, GLubyte* rgba) {
    rgba[0] = letter == 'R' || letter == 'Y' || letter == 'W' ? 255 : 0;
    rgba[1] = letter == 'G' || letter == 'Y' || letter == 'W' ? 255 : 0;
    rgba[2] = letter == 'B' || letter == 'W' ? 255 : 0;
    rgba[3] = 255;
}

void DrawPicture() {
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            ColorOf(PictureAt(x, y), &pixels[(size_t(y) * kWidth + size_t(x)) * 4]);
        }
    }
    glRasterPos2i(0, 0);
    glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void ClearToBlack() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The window's colour buffer as rows of letters ('0' black, '?' anything unexpected), bottom row
// first.
std::vector<std::string> ReadLetters() {
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4, 0xAB);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<std::string> rows(kHeight);
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            const GLubyte* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            char letter = '?';
            for (char c : std::string("0RGBYW")) {
                GLubyte expected[4];
                ColorOf(c, expected);
                if (c == '0') {
                    expected[0] = expected[1] = expected[2] = 0;
                }
                if (std::equal(expected, expected + 4, p)) {
                    letter = c;
                }
            }
            rows[size_t(y)] += letter;
        }
    }
    return rows;
}

// Black, with the picture's rectangle (x, y, width, height) moved to (xDest, yDest).
std::vector<std::string> Moved(GLint x, GLint y, GLint width, GLint height, GLint xDest,
                               GLint yDest) {
    std::vector<std::string> rows(kHeight, std::string(size_t(kWidth), '0'));
    for (GLint j = 0; j < height; ++j) {
        for (GLint i = 0; i < width; ++i) {
            rows[size_t(yDest + j)][size_t(xDest + i)] = PictureAt(x + i, y + j);
        }
    }
    return rows;
}

TEST(BufferRegions, SaveAndRestoreAreCutToTheBufferAndTheSavedRectangle) {
    RunOnBothPaths(5, [](const glhost::ProgramWindow&, const RegionEntries& r) {
        EXPECT_EQ(r.enabled(), 1u);
        const GLuint id = r.create(GL_KTX_BACK_REGION);
        ASSERT_EQ(id, 1u);
        struct Case {
            const char* what;
            GLint x, y, width, height;     // the save
            GLint rx, ry, rwidth, rheight; // the restore's source
            GLint xDest, yDest;
            GLint ex, ey, ewidth, eheight; // the picture's rectangle that must land
            GLint exDest, eyDest;
        };
        const Case cases[] = {
            // x = -5 saves from x = 0 and keeps the width of 6.
            {"save left of the window", -5, 2, 6, 3, 0, 0, 16, 8, 4, 1, 0, 2, 6, 3, 4, 1},
            // A save past the top-right corner keeps what is inside the window.
            {"save past the corner", 12, 6, 10, 10, 0, 0, 16, 8, 0, 0, 12, 6, 4, 2, 0, 0},
            // The restore asks for more than was saved, and from left of it: cut to the saved
            // rectangle.
            {"restore beyond the saved one", 3, 1, 5, 4, 1, 0, 30, 30, 9, 2, 3, 1, 5, 4, 9, 2},
            // Part of the saved rectangle, placed so it reaches past the window's right edge.
            {"restore of a part, cut by the window", 2, 2, 8, 4, 4, 3, 6, 2, 12, 5, 4, 3, 4, 2, 12,
             5},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DrawPicture();
            EXPECT_EQ(r.save(id, c.x, c.y, c.width, c.height), GL_TRUE);
            ClearToBlack();
            r.restore(id, c.rx, c.ry, c.rwidth, c.rheight, c.xDest, c.yDest);
            EXPECT_EQ(ReadLetters(), Moved(c.ex, c.ey, c.ewidth, c.eheight, c.exDest, c.eyDest));
        }
        r.remove(id);
    });
}

TEST(BufferRegions, UnknownIdsAndMissingBuffersChangeNothing) {
    // Single-buffered, no depth, no stencil.
    RunOnBothPaths(1, [](const glhost::ProgramWindow&, const RegionEntries& r) {
        const GLuint back = r.create(GL_KTX_BACK_REGION);
        const GLuint depth = r.create(GL_KTX_Z_REGION);
        const GLuint front = r.create(GL_KTX_FRONT_REGION);
        EXPECT_EQ(back, 1u);
        EXPECT_EQ(depth, 2u);
        EXPECT_EQ(front, 3u);
        DrawPicture();
        EXPECT_EQ(r.save(back, 0, 0, 4, 4), GL_FALSE);
        EXPECT_EQ(r.save(depth, 0, 0, 4, 4), GL_FALSE);
        EXPECT_EQ(r.save(99, 0, 0, 4, 4), GL_FALSE);
        EXPECT_EQ(r.save(front, 0, 0, 4, 4), GL_TRUE);
        r.remove(99); // no such region: the list stays whole
        ClearToBlack();
        for (GLuint id : {back, depth, 99u}) {
            r.restore(id, 0, 0, 4, 4, 8, 2);
        }
        EXPECT_EQ(ReadLetters(), Moved(0, 0, 0, 0, 0, 0));
        r.restore(front, 0, 0, 4, 4, 8, 2);
        EXPECT_EQ(ReadLetters(), Moved(0, 0, 4, 4, 8, 2));
        // A deleted region is unknown from then on; the others stay.
        r.remove(front);
        ClearToBlack();
        r.restore(front, 0, 0, 4, 4, 8, 2);
        EXPECT_EQ(ReadLetters(), Moved(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(r.create(GL_KTX_FRONT_REGION), 4u);
    });
}

TEST(BufferRegions, ContextsOfAWindowShareTheRegions) {
    RunOnBothPaths(5, [](const glhost::ProgramWindow& w, const RegionEntries& r) {
        const GLuint first = r.create(GL_KTX_BACK_REGION);
        DrawPicture();
        ASSERT_EQ(r.save(first, 2, 1, 5, 3), GL_TRUE);

        const HGLRC second = wglCreateContext(w.hdc);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(wglMakeCurrent(w.hdc, second));
        EXPECT_EQ(r.create(GL_KTX_BACK_REGION), 2u);
        ClearToBlack();
        r.restore(first, 2, 1, 5, 3, 10, 4);
        EXPECT_EQ(ReadLetters(), Moved(2, 1, 5, 3, 10, 4));
        ASSERT_TRUE(wglMakeCurrent(w.hdc, w.context));
        EXPECT_TRUE(wglDeleteContext(second));
        // The regions outlive the context that made them.
        ClearToBlack();
        r.restore(first, 2, 1, 5, 3, 0, 0);
        EXPECT_EQ(ReadLetters(), Moved(2, 1, 5, 3, 0, 0));
        EXPECT_EQ(r.create(GL_KTX_BACK_REGION), 3u);
    });
}

std::vector<GLubyte> ReadStencil() {
    std::vector<GLubyte> values(size_t(kWidth) * kHeight, 0xAB);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
    return values;
}

// Stencil and depth are kept top-down like colour: a region saved from some rows and restored at
// another y lands on the rows asked for, not on their mirror images.
TEST(BufferRegions, StencilAndDepthRegionsLandOnTheRowsAskedFor) {
    RunOnBothPaths(5, [](const glhost::ProgramWindow&, const RegionEntries& r) {
        // Stencil value 10 x row + column / 4 + 1: every row and every four columns differ.
        std::vector<GLubyte> picture(size_t(kWidth) * kHeight);
        for (GLint y = 0; y < kHeight; ++y) {
            for (GLint x = 0; x < kWidth; ++x) {
                picture[size_t(y) * kWidth + size_t(x)] = GLubyte(10 * y + x / 4 + 1);
            }
        }
        glRasterPos2i(0, 0);
        glDrawPixels(kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, picture.data());
        ASSERT_EQ(ReadStencil(), picture);

        const GLuint id = r.create(GL_KTX_STENCIL_REGION);
        ASSERT_EQ(r.save(id, 4, 1, 8, 2), GL_TRUE);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        r.restore(id, 4, 1, 8, 2, 0, 5);
        std::vector<GLubyte> expected(size_t(kWidth) * kHeight, 0);
        for (GLint j = 0; j < 2; ++j) {
            for (GLint i = 0; i < 8; ++i) {
                expected[size_t(5 + j) * kWidth + size_t(i)] =
                    picture[size_t(1 + j) * kWidth + size_t(4 + i)];
            }
        }
        EXPECT_EQ(ReadStencil(), expected);

        // Depth: a row at 0.25 below rows at 0.75, moved up by four rows.
        std::vector<GLushort> depth(size_t(kWidth) * kHeight, 0xBFFF);
        for (GLint x = 0; x < kWidth; ++x) {
            depth[size_t(1) * kWidth + size_t(x)] = 0x3FFF;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDrawPixels(kWidth, kHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth.data());
        glDisable(GL_DEPTH_TEST);
        const GLuint z = r.create(GL_KTX_Z_REGION);
        ASSERT_EQ(r.save(z, 0, 0, kWidth, 3), GL_TRUE);
        r.restore(z, 0, 0, kWidth, 3, 0, 4);
        std::vector<GLfloat> read(size_t(kWidth) * kHeight);
        glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, read.data());
        for (GLint y = 0; y < kHeight; ++y) {
            const bool near = y == 1 || y == 5;
            EXPECT_NEAR(read[size_t(y) * kWidth + 3], near ? 0.25f : 0.75f, 0.01f) << "row " << y;
        }
    });
}

// Two threads, each with its own context of the window, make regions at once and then delete
// every other one of theirs at once, newest first (each deletion walks the list the other thread
// is changing), a few times over: every id is handed out once, no node is lost and none survives
// its deletion.
TEST(BufferRegions, TwoThreadsOnOneWindowLoseNoRegion) {
    RunOnBothPaths(5, [](const glhost::ProgramWindow& w, const RegionEntries& r) {
        constexpr int kRounds = 800;
        constexpr int kAttempts = 2;
        const plat::ProcessId process = plat::CurrentProcess();
        HGLRC contexts[2] = {wglCreateContext(w.hdc), wglCreateContext(w.hdc)};
        ASSERT_NE(contexts[0], nullptr);
        ASSERT_NE(contexts[1], nullptr);
        GLuint handedOut = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            std::vector<GLuint> kept[2], deleted[2];
            // Both threads start the making and each deletion together, so that their commands
            // overlap.
            std::atomic<int> arrived{0};
            auto meet = [&](int phase) {
                arrived.fetch_add(1);
                while (arrived.load() < 2 * phase) {
                }
            };
            auto work = [&](int t) {
                plat::ProcessScope scope(process);
                EXPECT_TRUE(wglMakeCurrent(w.hdc, contexts[t]));
                std::vector<GLuint> made;
                meet(1);
                for (int i = 0; i < 2 * kRounds; ++i) {
                    made.push_back(r.create(GL_KTX_STENCIL_REGION));
                }
                for (int i = 2 * kRounds - 1; i >= 0; --i) {
                    if (i % 2 != 0) {
                        meet(1 + kRounds - i / 2);
                        r.remove(made[size_t(i)]);
                        deleted[t].push_back(made[size_t(i)]);
                    } else {
                        kept[t].push_back(made[size_t(i)]);
                    }
                }
                wglMakeCurrent(nullptr, nullptr);
            };
            std::thread first(work, 0);
            std::thread second(work, 1);
            first.join();
            second.join();

            std::set<GLuint> ids;
            for (int t = 0; t < 2; ++t) {
                ids.insert(kept[t].begin(), kept[t].end());
                ids.insert(deleted[t].begin(), deleted[t].end());
            }
            ASSERT_EQ(ids.size(), size_t(4 * kRounds)) << "an id was handed out twice";
            EXPECT_EQ(*ids.begin(), handedOut + 1);
            EXPECT_EQ(*ids.rbegin(), handedOut + GLuint(4 * kRounds));
            // Every kept region is still on the list (a save finds it), every deleted one is gone.
            int lost = 0, survived = 0;
            for (int t = 0; t < 2; ++t) {
                for (GLuint id : kept[t]) {
                    lost += r.save(id, 0, 0, 1, 1) != GL_TRUE;
                }
                for (GLuint id : deleted[t]) {
                    survived += r.save(id, 0, 0, 1, 1) != GL_FALSE;
                }
            }
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(survived, 0);
            const GLuint next = r.create(GL_KTX_STENCIL_REGION);
            EXPECT_EQ(next, handedOut + GLuint(4 * kRounds + 1));
            r.remove(next);
            for (int t = 0; t < 2; ++t) {
                for (GLuint id : kept[t]) {
                    r.remove(id);
                }
            }
            handedOut += GLuint(4 * kRounds + 1);
        }
        for (HGLRC c : contexts) {
            EXPECT_TRUE(wglDeleteContext(c));
        }
    });
}

} // namespace

// The driver's exports, context life, drawables and window tracking, on windows with pixel formats
// of the booted display driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "icd/glstate/glstate.h"
#include "icd/glstate/texture.h"
#include "icd/spine/entry.h"
#include "platform/ui/user.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tests/icd/support/spine_fixture.h"

namespace {

using kvxtest::SpineFixture;

// ---- exports without a context ------------------------------------------------------------------
class GlExports : public SpineFixture {};

TEST_F(GlExports, ProcAddressTableIsExact) {
    const char* names[] = {"glColorTableEXT",
                           "glColorSubTableEXT",
                           "glGetColorTableEXT",
                           "glGetColorTableParameterivEXT",
                           "glGetColorTableParameterfvEXT",
                           "glPointParameterfEXT",
                           "glPointParameterfvEXT",
                           "glNewBufferRegion",
                           "glDeleteBufferRegion",
                           "glReadBufferRegion",
                           "glDrawBufferRegion",
                           "glBufferRegionEnabled",
                           "glAddSwapHintRectWIN"};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(DrvGetProcAddress(names[i]), __glExtensionProcs[i].entry) << names[i];
        EXPECT_NE(__glExtensionProcs[i].entry, nullptr);
    }
    // Case-sensitive and whole: a wrong case or one more character is no entry, error 127.
    for (const char* wrong : {"glcolortableext", "glColorTableEXTx", "glColorTableEX"}) {
        SetLastError(0);
        EXPECT_EQ(DrvGetProcAddress(wrong), nullptr) << wrong;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << wrong;
    }
    // The empty name meets the terminator: NULL, the last error untouched.
    SetLastError(55);
    EXPECT_EQ(DrvGetProcAddress(""), nullptr);
    EXPECT_EQ(GetLastError(), 55u);
}

TEST_F(GlExports, VersionsAndTheAnswersOfTheDisplayDriversExports) {
    EXPECT_FALSE(DrvValidateVersion(0));
    EXPECT_TRUE(DrvValidateVersion(1));
    EXPECT_FALSE(DrvValidateVersion(2));
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_EQ(DrvDescribePixelFormat(hdc_, 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DrvSetPixelFormat(hdc_, 1), 0);
    EXPECT_EQ(DrvSwapBuffers(hdc_), 0);
    PROC procs[2] = {};
    EXPECT_EQ(DrvSetCallbackProcs(2, procs), procs);
    EXPECT_EQ(__glProcess().callbackProcs, procs);
    EXPECT_FALSE(DllInitialize(instance_, 4, nullptr));
    EXPECT_TRUE(DllInitialize(instance_, DLL_THREAD_ATTACH, nullptr));
}

// A NULL argument is answered without the mutex, except by DrvReleaseContext, which takes it
// anyway; DrvShareLists and DrvGetProcAddress refuse NULL rather than fault.
TEST_F(GlExports, NullArgumentsAndWhichCallsLock) {
    std::atomic<bool> held{false}, release{false};
    const plat::ProcessId pid = pid_;
    std::thread holder([&] {
        plat::ProcessScope scope(pid);
        __glLockDll();
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
        __glUnlockDll();
    });
    while (!held) {
        std::this_thread::yield();
    }
    // While another thread holds the mutex, these answer at once.
    EXPECT_EQ(DrvCreateContext(nullptr), 0u);
    EXPECT_FALSE(DrvDeleteContext(0));
    EXPECT_EQ(DrvSetContext(nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(DrvSetContext(hdc_, 0, nullptr), nullptr);
    EXPECT_EQ(DrvGetProcAddress(nullptr), nullptr);
    // DrvReleaseContext(NULL) waits for the mutex.
    std::atomic<bool> returned{false};
    std::thread releaser([&] {
        plat::ProcessScope scope(pid);
        EXPECT_TRUE(DrvReleaseContext(0));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    release = true;
    holder.join();
    releaser.join();
    EXPECT_TRUE(returned);
    // Sharing with a missing context is refused, not followed.
    const DHGLRC context = DrvCreateContext(hdc_);
    EXPECT_FALSE(DrvShareLists(0, context));
    EXPECT_FALSE(DrvShareLists(context, 0));
}

// The driver's data is the process's own: a second process attaches beside the first with an
// empty context list and window table, and its detach leaves the first's state and the image's
// hook table alone.
TEST_F(GlExports, ASecondProcessAttachesBesideTheFirstAndItsDetachLeavesTheFirst) {
    __GLContext* first = Create(hdc_);
    ASSERT_NE(first, nullptr);
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd_);
    ASSERT_NE(drawable, nullptr);
    const __GLHwHookTable hooks = __glHwHooks;
    const plat::ProcessId other = plat::CreateProcess();
    {
        plat::ProcessScope scope(other);
        EXPECT_TRUE(DllInitialize(instance_, DLL_PROCESS_ATTACH, nullptr));
        EXPECT_EQ(__glProcess().contextList.head, nullptr);
        EXPECT_EQ(__glLookupWindowDrawable(hwnd_), nullptr);
        EXPECT_NE(__glProcess().dllMutex, nullptr);
        EXPECT_TRUE(DllInitialize(instance_, DLL_PROCESS_DETACH, nullptr));
    }
    plat::DestroyProcess(other);
    // The first process's driver still has its window and context, and works.
    EXPECT_EQ(__glLookupWindowDrawable(hwnd_), drawable);
    EXPECT_EQ(__glProcess().contextList.head, first);
    EXPECT_EQ(std::memcmp(&__glHwHooks, &hooks, sizeof hooks), 0);
    __GLContext* gc = Create(hdc_);
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(MakeCurrent(hdc_, gc));
    EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<DHGLRC>(gc)));
}

// ---- context life -------------------------------------------------------------------------------
class GlContextLife : public SpineFixture {};

TEST_F(GlContextLife, CreationDescribesTheFormatAndLeavesTheContextUnbound) {
    __GLContext* gc = Create(hdc_);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->pixelFormat, 4);
    EXPECT_TRUE(gc->formatInfo.doubleBuffered);
    EXPECT_EQ(gc->alphaShift, 16u) << "no alpha bits: alpha lies above the 16-bit pixel";
    EXPECT_NE(gc->backBuffer, nullptr);
    EXPECT_EQ(gc->frontRightBuffer, nullptr);
    EXPECT_FALSE(gc->bound);
    EXPECT_FALSE(gc->madeCurrentOnce);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);
    EXPECT_NE(gc->textureNamespace, nullptr);
    EXPECT_EQ(gc->textureNamespace->refCount, 1);
    for (GLint i = 0; i < 4; ++i) {
        EXPECT_EQ(gc->formatSubstitutes[i], i + 1);
    }
    EXPECT_EQ(gc->colorScale, &gc->frontBufferRecord.softwareScale);
    EXPECT_EQ(gc->colorScale->greenMaxInt, 63);
    EXPECT_EQ(__glGetCurrentContext(), nullptr);
    // The window got its drawable, with no context bound to it yet.
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd_);
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->contexts, nullptr);
}

// Creation with the allocations failing from each one on (a single failure, and all that
// follow), each on a window of its own: NULL with nothing kept (no context, no drawable, no
// page), or a context.
TEST_F(GlContextLife, CreationFailsCleanlyAtEveryAllocation) {
    LONG top = 0;
    for (SIZE_T failures : {SIZE_T{1}, SIZE_T{1000}}) {
        const HWND hwnd = NewWindow(RECTL{0, top, 64, top + 64});
        top += 100;
        for (SIZE_T skip = 0;; ++skip) {
            const plat::win32::VirtualUsage before = plat::win32::VirtualOutstanding();
            plat::win32::VirtualFailAfter(skip, failures);
            __GLContext* gc = Create(DcOf(hwnd));
            plat::win32::VirtualFailNone();
            if (gc != nullptr) {
                EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<DHGLRC>(gc)));
                break;
            }
            EXPECT_EQ(__glProcess().contextList.head, nullptr) << "failure after " << skip;
            EXPECT_EQ(__glLookupWindowDrawable(hwnd), nullptr) << "failure after " << skip;
            const plat::win32::VirtualUsage after = plat::win32::VirtualOutstanding();
            EXPECT_EQ(after.blocks, before.blocks) << "failure after " << skip;
        }
    }
}

TEST_F(GlContextLife, FirstBindSetsWindowSizedViewportLaterBindsKeepIt) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    EXPECT_EQ(__glGetCurrentContext(), gc);
    EXPECT_TRUE(gc->bound);
    GLint vp[4] = {};
    __glImmGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 320);
    EXPECT_EQ(vp[3], 240);
    __glClientProcTable.Viewport(10, 10, 20, 20);
    DrvReleaseContext(reinterpret_cast<DHGLRC>(gc));
    EXPECT_EQ(__glGetCurrentContext(), nullptr);
    EXPECT_FALSE(gc->bound);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    __glImmGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    EXPECT_EQ(vp[2], 20);
}

TEST_F(GlContextLife, MakeCurrentOnAWindowWithoutDrawableMakesOne) {
    __GLContext* gc = Create(hdc_);
    const HWND other = NewWindow(RECTL{0, 0, 64, 32});
    EXPECT_EQ(__glLookupWindowDrawable(other), nullptr);
    ASSERT_TRUE(MakeCurrent(DcOf(other), gc));
    __GLDrawable* drawable = __glLookupWindowDrawable(other);
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(gc->drawable, drawable);
    EXPECT_EQ(drawable->width, 64);
    EXPECT_EQ(gc->windowWidth, 64);
}

// A context binds only to windows of the pixel format it was made for; a refusal leaves the
// window without a drawable and the thread's current context as it was.
TEST_F(GlContextLife, MakeCurrentRefusesAWindowOfAnotherPixelFormat) {
    __GLContext* gc = Create(hdc_); // format 4: double-buffered, with depth
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->pixelFormat, 4);
    __GLContext* other = Create(DcOf(NewWindow(RECTL{100, 0, 132, 32}, 1)));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(MakeCurrent(DcOf(NewWindow(RECTL{0, 100, 32, 132}, 1)), other));
    for (int format : {1, 2, 3, 5, 0}) {
        const HWND window = NewWindow(RECTL{200, 0, 264, 32}, format);
        EXPECT_FALSE(MakeCurrent(DcOf(window), gc)) << "format " << format;
        EXPECT_EQ(__glLookupWindowDrawable(window), nullptr) << "format " << format;
        EXPECT_EQ(__glGetCurrentContext(), other) << "format " << format;
        EXPECT_FALSE(gc->bound);
    }
    ASSERT_TRUE(MakeCurrent(DcOf(NewWindow(RECTL{300, 0, 332, 32}, 4)), gc));
    EXPECT_EQ(__glGetCurrentContext(), gc);
}

// A refused hardware bind undoes the binding: no second node for the context on a later bind, so
// its deletion leaves no node behind for the window messages to reach.
BOOL gFailBind = TRUE;
BOOL RefuseOnce(__GLContext*) {
    const BOOL refuse = gFailBind;
    gFailBind = FALSE;
    return !refuse;
}
TEST_F(GlContextLife, AFailedBindLeavesNoNode) {
    __glHwHooks.MakeCurrent = RefuseOnce;
    gFailBind = TRUE;
    __GLContext* gc = Create(hdc_);
    EXPECT_FALSE(MakeCurrent(hdc_, gc));
    EXPECT_EQ(__glGetCurrentContext(), nullptr);
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd_);
    EXPECT_TRUE(Bound(drawable).empty());
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    EXPECT_EQ(Bound(drawable), std::vector<__GLContext*>{gc});
    DrvDeleteContext(reinterpret_cast<DHGLRC>(gc));
    EXPECT_TRUE(Bound(drawable).empty());
    __glHwHooks.MakeCurrent = nullptr;
}

// Deleting a context current on another thread clears that thread's current context, not the
// deleting thread's.
TEST_F(GlContextLife, DeleteFromAnotherThreadClearsOnlyTheOwners) {
    __GLContext* mine = Create(hdc_);
    __GLContext* theirs = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, mine));
    std::atomic<int> step{0};
    __GLContext* seen = theirs;
    const plat::ProcessId pid = pid_;
    const HDC hdc = hdc_;
    std::thread owner([&] {
        plat::ProcessScope scope(pid);
        EXPECT_TRUE(DrvSetContext(hdc, reinterpret_cast<DHGLRC>(theirs), nullptr) != nullptr);
        step = 1;
        while (step != 2) {
            std::this_thread::yield();
        }
        seen = __glGetCurrentContext();
    });
    while (step != 1) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<DHGLRC>(theirs)));
    EXPECT_EQ(__glGetCurrentContext(), mine);
    step = 2;
    owner.join();
    EXPECT_EQ(seen, nullptr);
}

TEST_F(GlContextLife, ShareListsIntoFreshTargetsOnly) {
    __GLContext* a = Create(hdc_);
    __GLContext* b = Create(hdc_);
    __GLContext* c = Create(hdc_);
    ASSERT_TRUE(DrvShareLists(reinterpret_cast<DHGLRC>(a), reinterpret_cast<DHGLRC>(b)));
    EXPECT_EQ(a->textureNamespace, b->textureNamespace);
    EXPECT_EQ(a->textureNamespace->refCount, 2);
    // A shared target is refused, and so is one that has names.
    EXPECT_FALSE(DrvShareLists(reinterpret_cast<DHGLRC>(c), reinterpret_cast<DHGLRC>(b)));
    ASSERT_TRUE(MakeCurrent(hdc_, c));
    __glImmBindTexture(GL_TEXTURE_2D, 7);
    EXPECT_FALSE(DrvShareLists(reinterpret_cast<DHGLRC>(a), reinterpret_cast<DHGLRC>(c)));
    // A context with itself: nothing to share, nothing released (a fresh one would otherwise
    // release its namespaces and then take a reference on them).
    EXPECT_TRUE(DrvShareLists(reinterpret_cast<DHGLRC>(a), reinterpret_cast<DHGLRC>(a)));
    ASSERT_NE(a->textureNamespace, nullptr);
    EXPECT_EQ(a->textureNamespace->refCount, 2);
    __GLContext* fresh = Create(hdc_);
    EXPECT_TRUE(DrvShareLists(reinterpret_cast<DHGLRC>(fresh), reinterpret_cast<DHGLRC>(fresh)));
    ASSERT_NE(fresh->textureNamespace, nullptr);
    EXPECT_EQ(fresh->textureNamespace->refCount, 1);
}

// ---- drawables and window tracking --------------------------------------------------------------
class GlDrawables : public SpineFixture {
protected:
    void SetUp() override {
        SpineFixture::SetUp();
        refreshes_.clear();
    }
    static void Refresh(__GLContext* gc) { refreshes_.push_back(gc); }
    static void DrawBuffer(__GLContext*) {}
    void TrackWindowChanges() {
        __glHwHooks.RefreshDrawBufferState = Refresh;
        __glHwHooks.UpdateDrawBuffer = DrawBuffer;
    }
    static inline std::vector<__GLContext*> refreshes_;
};

TEST_F(GlDrawables, ContextsOnOneWindowShareItsDrawable) {
    __GLContext* a = Create(hdc_);
    __GLContext* b = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, a));
    std::atomic<bool> bound{false}, done{false};
    const plat::ProcessId pid = pid_;
    const HDC hdc = hdc_;
    std::thread other([&] {
        plat::ProcessScope scope(pid);
        EXPECT_TRUE(DrvSetContext(hdc, reinterpret_cast<DHGLRC>(b), nullptr) != nullptr);
        bound = true;
        while (!done) {
            std::this_thread::yield();
        }
        DrvReleaseContext(reinterpret_cast<DHGLRC>(b));
    });
    while (!bound) {
        std::this_thread::yield();
    }
    EXPECT_EQ(a->drawable, b->drawable);
    EXPECT_EQ(Bound(a->drawable), (std::vector<__GLContext*>{b, a}));
    EXPECT_EQ(a->frontBufferRecord.buffer.base, b->frontBufferRecord.buffer.base);
    done = true;
    other.join();
}

// 101 pixels of 16 bits: rows of 102 pixels (whole 4-byte units), the 16-bit depth buffer too.
TEST_F(GlDrawables, SystemMemoryRowsAreWholeWords) {
    const HWND narrow = NewWindow(RECTL{0, 0, 101, 10});
    __GLContext* gc = Create(DcOf(narrow));
    ASSERT_TRUE(MakeCurrent(DcOf(narrow), gc));
    EXPECT_EQ(gc->drawable->front.stride, 102);
    EXPECT_EQ(gc->drawable->depth.stride, 102);
    EXPECT_EQ(gc->frontBufferRecord.buffer.stride, 102);
    EXPECT_EQ(gc->bufferWidth, 101);
}

// WM_MOVE reaches every bound context once per message, and queues the draw-buffer hook once
// however many moves come before the next primitive; two tracked windows on one thread share one
// hook, so a message is handled once.
TEST_F(GlDrawables, MovesUpdateTheContextAndQueueTheHookOnce) {
    TrackWindowChanges();
    const HWND second = NewWindow(RECTL{500, 300, 600, 400});
    __GLContext* other = Create(DcOf(second));
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(DcOf(second), other));
    DrvReleaseContext(reinterpret_cast<DHGLRC>(other));
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    gc->hookQueue = {};
    for (int i = 1; i <= 3; ++i) {
        plat::wm::MoveWindow(hwnd_, RECTL{100 + i, 100, 420 + i, 340});
    }
    EXPECT_EQ(refreshes_, std::vector<__GLContext*>(3, gc));
    EXPECT_EQ(gc->hookQueue.count, 1u);
    EXPECT_EQ(gc->hookQueue.queuedBits, __GL_HW_HOOK_DRAW_BUFFER);
    EXPECT_EQ(gc->windowWidth, 320);
}

// A resize the window's thread sees while a bound context is current on another thread waits for
// that context's next flush; the hook takes the driver's mutex.
TEST_F(GlDrawables, AResizeUnderAnotherThreadsContextWaitsForItsFlush) {
    TrackWindowChanges();
    __GLContext* gc = Create(hdc_);
    std::atomic<int> step{0};
    const plat::ProcessId pid = pid_;
    const HDC hdc = hdc_;
    GLint widthBeforeFlush = 0, widthAfterFlush = 0, windowWidth = 0;
    std::thread drawer([&] {
        plat::ProcessScope scope(pid);
        EXPECT_TRUE(DrvSetContext(hdc, reinterpret_cast<DHGLRC>(gc), nullptr) != nullptr);
        step = 1;
        while (step != 2) {
            std::this_thread::yield();
        }
        widthBeforeFlush = gc->drawable->width;
        __glClientProcTable.Flush();
        widthAfterFlush = gc->drawable->width;
        windowWidth = gc->windowWidth;
        DrvReleaseContext(reinterpret_cast<DHGLRC>(gc));
    });
    while (step != 1) {
        std::this_thread::yield();
    }
    // A move from another thread is queued for the window's thread (this test's).
    std::thread mover([&] {
        plat::ProcessScope scope(pid);
        plat::wm::MoveWindow(hwnd_, RECTL{100, 100, 300, 250});
    });
    mover.join();
    EXPECT_EQ(gc->drawable->clientWidth, 320) << "no hook runs off the window's thread";
    // The hook waits for the mutex another thread holds.
    std::atomic<bool> locked{false};
    GLint seenWhileLocked = 0;
    std::thread holder([&] {
        plat::ProcessScope scope(pid);
        __glLockDll();
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seenWhileLocked = gc->drawable->clientWidth;
        __glUnlockDll();
    });
    while (!locked) {
        std::this_thread::yield();
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); // the window's thread takes its messages
    holder.join();
    EXPECT_EQ(seenWhileLocked, 320) << "the hook changed the drawable without the mutex";
    EXPECT_EQ(gc->drawable->clientWidth, 200);
    EXPECT_EQ(gc->drawable->width, 320) << "the buffers change under no drawing thread";
    EXPECT_TRUE(gc->drawable->resizePending);
    step = 2;
    drawer.join();
    EXPECT_EQ(widthBeforeFlush, 320);
    EXPECT_EQ(widthAfterFlush, 200);
    EXPECT_EQ(windowWidth, 200);
}

TEST_F(GlDrawables, AResizeOnTheContextsOwnThreadReattachesEveryContextOnce) {
    TrackWindowChanges();
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    GLubyte* before = gc->frontBufferRecord.buffer.base;
    plat::wm::MoveWindow(hwnd_, RECTL{100, 100, 260, 220});
    EXPECT_EQ(gc->drawable->width, 160);
    EXPECT_EQ(gc->bufferWidth, 160);
    EXPECT_EQ(gc->frontBufferRecord.buffer.width, 160);
    EXPECT_NE(gc->frontBufferRecord.buffer.base, before);
    // WM_SIZE and WM_ERASEBKGND; the origin stayed, so no WM_MOVE.
    EXPECT_EQ(refreshes_, std::vector<__GLContext*>(2, gc));
}

// A buffer that cannot be had leaves the drawable and its contexts with the buffers they have.
TEST_F(GlDrawables, AFailedResizeKeepsTheOldBuffers) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    __GLDrawable* drawable = gc->drawable;
    GLubyte* front = drawable->front.raw;
    drawable->clientWidth = 200;
    plat::win32::VirtualFailAfter(1); // the front buffer is had, the back one is not
    __glDrawableResizeIfChanged(drawable);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(drawable->width, 320);
    EXPECT_EQ(drawable->front.raw, front);
    EXPECT_EQ(gc->frontBufferRecord.buffer.rawAllocation, front);
    front[drawable->front.size - 1] = 1; // still the drawable's memory
}

// The window's destruction drops the drawable from the table at once and frees it when its last
// context leaves; a drawable without contexts goes at once.
TEST_F(GlDrawables, DestroyingTheWindowDropsItsDrawable) {
    const HWND bound = NewWindow(RECTL{0, 0, 64, 64});
    const HWND unbound = NewWindow(RECTL{0, 100, 64, 164});
    __GLContext* gc = Create(DcOf(bound));
    Create(DcOf(unbound));
    ASSERT_TRUE(MakeCurrent(DcOf(bound), gc));
    const plat::win32::VirtualUsage before = plat::win32::VirtualOutstanding();
    plat::wm::DestroyWindow(unbound);
    EXPECT_EQ(__glLookupWindowDrawable(unbound), nullptr);
    EXPECT_LT(plat::win32::VirtualOutstanding().blocks, before.blocks);
    __GLDrawable* drawable = gc->drawable;
    plat::wm::DestroyWindow(bound);
    EXPECT_EQ(__glLookupWindowDrawable(bound), nullptr);
    EXPECT_EQ(gc->drawable, drawable) << "kept while the context is bound";
    EXPECT_EQ(drawable->hook, nullptr);
    const SIZE_T blocks = plat::win32::VirtualOutstanding().blocks;
    DrvReleaseContext(reinterpret_cast<DHGLRC>(gc));
    EXPECT_LT(plat::win32::VirtualOutstanding().blocks, blocks) << "freed with its last context";
}

TEST_F(GlDrawables, AChildWithoutDrawableIsLeftAlone) {
    TrackWindowChanges();
    const HWND child = plat::wm::CreateChildWindow(hwnd_, RECTL{110, 110, 150, 150});
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    SendMessageA(child, WM_MOVE, 0, 0);
    EXPECT_TRUE(refreshes_.empty());
    // The tracked parent's own messages still arrive.
    SendMessageA(hwnd_, WM_ERASEBKGND, 0, 0);
    EXPECT_EQ(refreshes_, std::vector<__GLContext*>{gc});
}

} // namespace

// glFlush on the software path presents the draw buffer pixel by pixel: row i of the buffer to
// window row i, each 5-6-5 pixel as its full-scale colour, 0 as black; what a window above covers
// is left alone.
TEST_F(GlDrawables, TheSoftwarePresentPaintsWhatShowsOfTheWindow) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    const __GLSwBuffer& back = gc->drawBufferRecord->buffer;
    ASSERT_EQ(gc->drawBufferRecord, &gc->backBufferRecord);
    ASSERT_EQ(back.elementSize, 2);
    auto put = [&back](int x, int y, std::uint16_t pixel) {
        std::memcpy(back.base + (SIZE_T(y) * SIZE_T(back.stride) + SIZE_T(x)) * 2, &pixel, 2);
    };
    put(0, 0, 0xF800);
    put(1, 0, 0x07E0);
    put(2, 5, 0x001F);
    put(300, 200, 0xFFFF);
    // A window above covers the window's client pixels from (250, 150) on.
    NewWindow(RECTL{350, 250, 420, 340});
    std::uint32_t width = 0, height = 0;
    auto shown = [&](int x, int y) {
        return Board().ScanOut(&width, &height)[SIZE_T(100 + y) * width + SIZE_T(100 + x)];
    };
    const std::uint32_t covered = shown(300, 200);
    ASSERT_NE(covered, 0xFFFFFFu);
    __glImmFlush();
    EXPECT_EQ(shown(0, 0), 0xFF0000u);
    EXPECT_EQ(shown(1, 0), 0x00FF00u);
    EXPECT_EQ(shown(2, 5), 0x0000FFu);
    EXPECT_EQ(shown(2, 4), 0x000000u);
    EXPECT_EQ(shown(300, 200), covered) << "under the window above";
}

// The OpenGL runtime with a driver of the test's own, registered in-process as "fakeicd.dll": the
// load sequence, every gl entry reaching entry i of the installed table with its arguments, the
// checks of make-current and delete, SwapBuffers' flush, and the release at a thread's end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/loader/libloader.h"
#include "platform/ui/user.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tests/icd/gl/gl_fixture.h"

namespace {

// Stands a recording driver behind the real wgl and gl calls and checks which of its functions
// they reach, in what order and with which argument bytes. The fixture boots the system, registers
// the fake module, installs it as the OpenGL driver and opens a window with a pixel format; the
// first wglCreateContext then loads it. Driver exports that report do so through Note with index
// -1, while table entries report their own index and arguments, and both go into gEvents. Tests
// clear that log just before the call they study. gValidate and gTableCount make the driver
// misbehave on demand.
struct Event {
    std::string what;
    int index;
    std::vector<unsigned char> args;
};
// The log has no lock. The test that uses a second thread takes turns through its step counter and
// a join, so the two threads do not touch the log together.
std::vector<Event> gEvents;
BOOL gValidate = TRUE;
// The count the driver claims for its table. The table keeps its full size whatever is claimed.
int gTableCount = GL_CLIENT_ENTRY_COUNT;

// Appends the value's bytes as they lie in memory. Caller and callee both build their lists this
// way, so the lists are equal only if the values, their sizes and their order agree.
template <typename T> void Append(std::vector<unsigned char>& bytes, T value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// Taking the function pointer type apart gives every index a function of its own with the exact
// signature of that entry, so arguments arrive as the real driver's would.
template <int Index, typename F> struct Entry;
template <int Index, typename R, typename... A> struct Entry<Index, R (*)(A...)> {
    static R Call(A... args) {
        Event e{"gl", Index, {}};
        (Append(e.args, args), ...);
        gEvents.push_back(e);
        return R{};
    }
};

// Makes one initializer per row of the list. The position of the row decides the slot, while Index
// is only what the entry will report, so a row out of order shows up as a wrong index.
#define KVX_TEST_ENTRY(Index, Name, Result, Params, Args)                                          \
    ToProc(&Entry<Index, Result(*) Params>::Call),
GLCLTPROCTABLE MakeTable() {
    GLCLTPROCTABLE table{GL_CLIENT_ENTRY_COUNT, {KVX_GL_CLIENT_LIST(KVX_TEST_ENTRY)}};
    return table;
}
#undef KVX_TEST_ENTRY
GLCLTPROCTABLE gTable = MakeTable();

// The index -1 keeps these notes apart from gl entries, whose indices start at 0. Notes() filters
// on that.
void Note(const char* what) {
    gEvents.push_back(Event{what, -1, {}});
}

BOOL __attribute__((stdcall)) FakeEntry(HINSTANCE, DWORD reason, LPVOID) {
    Note(reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "?");
    return TRUE;
}
BOOL FakeDllInitialize(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
BOOL FakeValidateVersion(ULONG version) {
    Note(version == 1 ? "validate 1" : "validate ?");
    return gValidate;
}
// Handles count up from 0x100 and are not reset between tests, so no two contexts share one and
// none is 0, which would mean failure.
DHGLRC gNextContext = 0x100;
DHGLRC FakeCreateContext(HDC) {
    Note("create");
    return gNextContext++;
}
BOOL FakeDeleteContext(DHGLRC) {
    Note("delete");
    return TRUE;
}
// The count is written at every call, so a test can change gTableCount after creating its context
// and still affect the next make-current.
const GLCLTPROCTABLE* FakeSetContext(HDC, DHGLRC, PFN_SETPROCTABLE) {
    Note("set");
    gTable.cEntries = gTableCount;
    return &gTable;
}
BOOL FakeReleaseContext(DHGLRC) {
    Note("release");
    return TRUE;
}
BOOL FakeShareLists(DHGLRC, DHGLRC) {
    return TRUE;
}
PROC* FakeSetCallbackProcs(int, PROC* procs) {
    Note("callbacks");
    return procs;
}
PROC FakeGetProcAddress(LPCSTR) {
    return nullptr;
}
LONG FakeDescribePixelFormat(HDC, LONG, ULONG, PIXELFORMATDESCRIPTOR*) {
    return 0;
}
// The fixture's SetPixelFormat succeeds although this answers FALSE, so that call does not depend
// on the driver's answer.
BOOL FakeSetPixelFormat(HDC, LONG) {
    return FALSE;
}
// Adds nothing to the log, so the single event that the swap test finds can only come from the
// flush.
BOOL FakeSwapBuffers(HDC) {
    return FALSE;
}

class GlRuntime : public kvxtest::BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        ASSERT_TRUE(Boot(640, 480, 16));
        // The image must be registered under its name before the driver is installed by that name.
        // Its exports are looked up by the strings given here.
        plat::ModuleImage image;
        image.entry = FakeEntry;
        image.exports = {
            {"DllInitialize", {0, reinterpret_cast<void*>(&FakeDllInitialize)}},
            {"DrvValidateVersion", {0, reinterpret_cast<void*>(&FakeValidateVersion)}},
            {"DrvCreateContext", {0, reinterpret_cast<void*>(&FakeCreateContext)}},
            {"DrvDeleteContext", {0, reinterpret_cast<void*>(&FakeDeleteContext)}},
            {"DrvSetContext", {0, reinterpret_cast<void*>(&FakeSetContext)}},
            {"DrvReleaseContext", {0, reinterpret_cast<void*>(&FakeReleaseContext)}},
            {"DrvShareLists", {0, reinterpret_cast<void*>(&FakeShareLists)}},
            {"DrvSetCallbackProcs", {0, reinterpret_cast<void*>(&FakeSetCallbackProcs)}},
            {"DrvGetProcAddress", {0, reinterpret_cast<void*>(&FakeGetProcAddress)}},
            {"DrvDescribePixelFormat", {0, reinterpret_cast<void*>(&FakeDescribePixelFormat)}},
            {"DrvSetPixelFormat", {0, reinterpret_cast<void*>(&FakeSetPixelFormat)}},
            {"DrvSwapBuffers", {0, reinterpret_cast<void*>(&FakeSwapBuffers)}}};
        plat::RegisterModuleImage(u"fakeicd.dll", image);
        ASSERT_TRUE(kvxtest::InstallOpenGLDriver("fakeicd.dll"));
        // The log and both switches are globals that survive from test to test, so they are put
        // back before the test body runs.
        gEvents.clear();
        gValidate = TRUE;
        gTableCount = GL_CLIENT_ENTRY_COUNT;
        pid_ = plat::CreateProcess();
        // The window and its DC are created inside this scope and so belong to the test's process,
        // which must exist first.
        scope_ = std::make_unique<plat::ProcessScope>(pid_);
        hwnd_ = plat::wm::CreateWindow(RECTL{0, 0, 64, 64});
        hdc_ = GetDC(hwnd_);
        // A context can be created only for a window that has a pixel format. The refusal test
        // relies on the number 4 as well.
        ASSERT_TRUE(SetPixelFormat(hdc_, 4, nullptr));
    }
    void TearDown() override {
        // Undoes the setup in reverse: the context is released while its window and DC still
        // exist, the scope ends before its process is destroyed, and the module goes after the
        // process that loaded it.
        wglMakeCurrent(nullptr, nullptr);
        for (auto [hwnd, hdc] : windows_) {
            ReleaseDC(hwnd, hdc);
            plat::wm::DestroyWindow(hwnd);
        }
        ReleaseDC(hwnd_, hdc_);
        plat::wm::DestroyWindow(hwnd_);
        scope_.reset();
        plat::DestroyProcess(pid_);
        plat::UnregisterModuleImage(u"fakeicd.dll");
        BootFixture::TearDown();
    }
    // Leaves out the gl entries, so the result is the sequence of driver-level calls alone.
    std::vector<std::string> Notes() const {
        std::vector<std::string> notes;
        for (const Event& e : gEvents) {
            if (e.index < 0) {
                notes.push_back(e.what);
            }
        }
        return notes;
    }

    plat::ProcessId pid_ = 0;
    HWND hwnd_ = nullptr;
    HDC hdc_ = nullptr;
    std::vector<std::pair<HWND, HDC>> windows_; // more windows of the test's process
    std::unique_ptr<plat::ProcessScope> scope_;
};

TEST_F(GlRuntime, TheFirstContextLoadsTheDriverOnce) {
    HGLRC a = wglCreateContext(hdc_);
    HGLRC b = wglCreateContext(hdc_);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Loading, the version check and the callbacks happen once, with the first context. The second
    // context adds a single create.
    EXPECT_EQ(Notes(),
              (std::vector<std::string>{"attach", "validate 1", "callbacks", "create", "create"}));
    EXPECT_TRUE(wglDeleteContext(a));
    EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(GlRuntime, ADriverRefusingVersionOneIsUnloaded) {
    gValidate = FALSE;
    EXPECT_EQ(wglCreateContext(hdc_), nullptr);
    // The refusal stops the sequence before the callbacks and before any context is created, and
    // the module is detached again.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"attach", "validate 1", "detach"}));
}

// Every gl export jumps through entry i of the table the driver returned, with its arguments.
template <typename T> T Arg(int k) {
    // The value depends on the position, so swapped or shifted arguments are noticed: position 2
    // gives the pointer 0x1008 or the number 7. The pointers lead nowhere, which is harmless
    // because Entry::Call copies their bytes and does not follow them.
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<ULONG_PTR>(0x1000 + 4 * k));
    } else {
        return T(k + 5);
    }
}
template <typename R, typename... A, size_t... K>
std::vector<unsigned char> CallWith(R (*fn)(A...), std::index_sequence<K...>) {
    // The arguments are built once and used twice, for the expected bytes and for the call itself,
    // so both sides start from the same values.
    std::tuple<A...> args{Arg<A>(int(K))...};
    std::vector<unsigned char> bytes;
    std::apply([&](auto... a) { (Append(bytes, a), ...); }, args);
    std::apply(fn, args);
    return bytes;
}
// Supplies the positions 0, 1, 2 and so on, one for each parameter of the function, which the
// overload above turns into values.
template <typename R, typename... A> std::vector<unsigned char> CallWith(R (*fn)(A...)) {
    return CallWith(fn, std::index_sequence_for<A...>{});
}

TEST_F(GlRuntime, EveryExportReachesItsEntry) {
    HGLRC context = wglCreateContext(hdc_);
    // The context must be current first. Without a usable table the gl calls go to no-op entries
    // and nothing would be recorded.
    ASSERT_TRUE(wglMakeCurrent(hdc_, context));
    int calls = 0;
// The log is cleared before each call, so exactly one event must follow it: none means the call
// was lost, two that it was forwarded twice.
#define KVX_TEST_CALL(Index, Name, Result, Params, Args)                                           \
    {                                                                                              \
        gEvents.clear();                                                                           \
        const std::vector<unsigned char> passed = CallWith(&gl##Name);                             \
        ASSERT_EQ(gEvents.size(), 1u) << "gl" #Name;                                               \
        EXPECT_EQ(gEvents[0].index, Index) << "gl" #Name;                                          \
        EXPECT_EQ(gEvents[0].args, passed) << "gl" #Name;                                          \
        ++calls;                                                                                   \
    }
    // Expands to one block per row of the list. The count after it catches a list that has lost or
    // gained a row.
    KVX_GL_CLIENT_LIST(KVX_TEST_CALL)
#undef KVX_TEST_CALL
    EXPECT_EQ(calls, 336);
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(GlRuntime, ATableOfAnotherSizeIsRefused) {
    HGLRC context = wglCreateContext(hdc_);
    // One entry short of the 336 expected. It is set after the context has been created, because
    // the driver reports the count only at make-current.
    gTableCount = 335;
    EXPECT_FALSE(wglMakeCurrent(hdc_, context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // The refused make-current has already asked the driver and left a note, so the log is emptied
    // before glFlush is tried.
    gEvents.clear();
    glFlush(); // the no-op table: nothing reaches the driver's table
    EXPECT_TRUE(gEvents.empty());
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(GlRuntime, ContextsCurrentOnAnotherThreadAreRefused) {
    HGLRC context = wglCreateContext(hdc_);
    std::atomic<int> step{0};
    const plat::ProcessId pid = pid_;
    const HDC hdc = hdc_;
    std::thread other([&] {
        // A new thread has to enter the test's process itself before it can use that process's
        // window and context.
        plat::ProcessScope scope(pid);
        EXPECT_TRUE(wglMakeCurrent(hdc, context));
        step = 1;
        // Holds the context current on this thread while the main thread tries to take it and then
        // to delete it.
        while (step != 2) {
            std::this_thread::yield();
        }
        // The thread ends with the context current: the runtime releases it.
    });
    while (step != 1) {
        std::this_thread::yield();
    }
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(hdc_, context));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    // Cleared while the other thread still waits, so that the release found after the join can
    // only come from the end of that thread.
    gEvents.clear();
    step = 2;
    other.join();
    EXPECT_EQ(Notes(), std::vector<std::string>{"release"});
    // The context is free again and can be made current here, so the earlier refusals did it no
    // lasting harm.
    EXPECT_TRUE(wglMakeCurrent(hdc_, context));
    gEvents.clear();
    // Deleting the calling thread's current context releases it first.
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"release", "delete"}));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Every refusal of the wgl calls answers FALSE or NULL with the platform's last error, before the
// driver is asked: a context is never handed to the driver for a window of another pixel format.
TEST_F(GlRuntime, RefusalsAnswerWithTheirLastErrors) {
    HGLRC context = wglCreateContext(hdc_); // the window's format 4
    // Created only to be deleted, which gives a handle that was once valid.
    HGLRC deleted = wglCreateContext(hdc_);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglDeleteContext(deleted));
    // Opens a window with the given format, or with none at all for 0, and hands it to windows_ so
    // that TearDown closes it even if the test stops early.
    auto window = [&](int format) {
        const HWND hwnd = plat::wm::CreateWindow(RECTL{100, 0, 132, 32});
        const HDC hdc = GetDC(hwnd);
        if (format != 0) {
            EXPECT_TRUE(SetPixelFormat(hdc, format, nullptr));
        }
        windows_.emplace_back(hwnd, hdc);
        return hdc;
    };
    const HDC format1 = window(1), format3 = window(3), format5 = window(5), none = window(0);
    const HDC format4 = window(4);
    const HDC screen = GetDC(nullptr);
    auto bogus = reinterpret_cast<HGLRC>(static_cast<ULONG_PTR>(0x1234));

    // A context of another process: its handle names nothing here.
    const plat::ProcessId otherPid = plat::CreateProcess();
    HGLRC foreign = nullptr;
    HWND otherWindow = nullptr;
    HDC otherDc = nullptr;
    {
        // Window and context are created inside the other process's scope and so belong to it.
        // Outside this block the handle is a real one that the test's process does not own.
        plat::ProcessScope scope(otherPid);
        otherWindow = plat::wm::CreateWindow(RECTL{0, 100, 32, 132});
        otherDc = GetDC(otherWindow);
        ASSERT_TRUE(SetPixelFormat(otherDc, 4, nullptr));
        foreign = wglCreateContext(otherDc);
        ASSERT_NE(foreign, nullptr);
    }

    struct Case {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"make current on a window of format 1", [&] { return wglMakeCurrent(format1, context); },
         ERROR_INVALID_PIXEL_FORMAT},
        {"make current on a window of format 3", [&] { return wglMakeCurrent(format3, context); },
         ERROR_INVALID_PIXEL_FORMAT},
        {"make current on a window of format 5", [&] { return wglMakeCurrent(format5, context); },
         ERROR_INVALID_PIXEL_FORMAT},
        {"make current on a window without a format", [&] { return wglMakeCurrent(none, context); },
         ERROR_INVALID_PIXEL_FORMAT},
        {"make current on the screen", [&] { return wglMakeCurrent(screen, context); },
         ERROR_INVALID_HANDLE},
        {"make current with no DC", [&] { return wglMakeCurrent(nullptr, context); },
         ERROR_INVALID_HANDLE},
        {"make current of an unknown handle", [&] { return wglMakeCurrent(format4, bogus); },
         ERROR_INVALID_HANDLE},
        {"make current of a deleted handle", [&] { return wglMakeCurrent(format4, deleted); },
         ERROR_INVALID_HANDLE},
        {"make current of another process's handle",
         [&] { return wglMakeCurrent(format4, foreign); }, ERROR_INVALID_HANDLE},
        {"create on the screen", [&] { return wglCreateContext(screen) != nullptr; },
         ERROR_INVALID_HANDLE},
        {"delete an unknown handle", [&] { return wglDeleteContext(bogus); }, ERROR_INVALID_HANDLE},
        {"delete another process's handle", [&] { return wglDeleteContext(foreign); },
         ERROR_INVALID_HANDLE},
        {"share lists from a deleted handle", [&] { return wglShareLists(deleted, context); },
         ERROR_INVALID_HANDLE},
        {"share lists into an unknown handle", [&] { return wglShareLists(context, bogus); },
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        // Differs from both expected codes, so a call that fails without setting the last error is
        // noticed.
        SetLastError(0xDEAD);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what << ": 0x" << std::hex << GetLastError();
        // An empty log shows that the refusal came from the runtime's own checks, before any
        // export that leaves a note was reached.
        EXPECT_TRUE(Notes().empty()) << c.what << ": the driver was asked";
        EXPECT_EQ(wglGetCurrentContext(), nullptr) << c.what;
    }
    // The same context binds to any window of its own format.
    EXPECT_TRUE(wglMakeCurrent(format4, context));
    EXPECT_EQ(wglGetCurrentContext(), context);

    {
        // The foreign context can be deleted only from its own process, so the scope is entered
        // again, before that process is destroyed.
        plat::ProcessScope scope(otherPid);
        EXPECT_TRUE(wglDeleteContext(foreign));
        ReleaseDC(otherWindow, otherDc);
        plat::wm::DestroyWindow(otherWindow);
    }
    plat::DestroyProcess(otherPid);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(wglDeleteContext(context));
}

// Finds the index of glFlush by comparing names, which the list holds without their gl prefix, so
// the swap test does not depend on a fixed number.
int FlushIndex() {
    int index = -1;
#define KVX_TEST_FLUSH(Index, Name, Result, Params, Args)                                          \
    if (std::strcmp(#Name, "Flush") == 0) {                                                        \
        index = Index;                                                                             \
    }
    KVX_GL_CLIENT_LIST(KVX_TEST_FLUSH)
#undef KVX_TEST_FLUSH
    return index;
}

TEST_F(GlRuntime, SwapBuffersFlushesTheContextOfThatWindowFirst) {
    HGLRC context = wglCreateContext(hdc_);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context));
    gEvents.clear();
    // The answer is ignored because the fake driver's own swap returns FALSE; what matters is the
    // flush recorded on the way.
    SwapBuffers(hdc_);
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].index, FlushIndex());
    // Another window's swap leaves this context alone.
    const HWND other = plat::wm::CreateWindow(RECTL{100, 0, 132, 32});
    const HDC otherDc = GetDC(other);
    gEvents.clear();
    // The current context belongs to the first window, so a swap on this one must not flush it.
    SwapBuffers(otherDc);
    EXPECT_TRUE(gEvents.empty());
    ReleaseDC(other, otherDc);
    plat::wm::DestroyWindow(other);
    EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace

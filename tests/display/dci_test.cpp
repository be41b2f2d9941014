// The DCI primary surface: the escape's answers, the record, the view sizes, the access
// callbacks through the stand-in's DCI manager and the refusal of another process's handle.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "platform/dci/dciman.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {
namespace {

class DciTest : public BootFixture {
protected:
    LONG Create(ULONG cjIn, ULONG cjOut, ULONG* handle, DWORD version = DCI_VERSION) {
        DCICREATEINPUT in{};
        in.cmd.dwCommand = DCICREATEPRIMARYSURFACE;
        in.cmd.dwVersion = version;
        BYTE out[8] = {};
        const auto result = static_cast<LONG>(
            Device().Escape(DCICOMMAND, cjIn, &in, cjOut, cjOut != 0 ? out : nullptr));
        std::memcpy(handle, out, sizeof *handle);
        return result;
    }
    // The view size the last share request asked for.
    ULONG LastShareSize() {
        ULONG size = 0;
        for (const auto& r : Probe().RequestLog()) {
            if (r.code == IOCTL_VIDEO_SHARE_VIDEO_MEMORY && r.input.size() >= 12)
                std::memcpy(&size, r.input.data() + 8, 4);
        }
        return size;
    }
};

// The guard's -1 cases: an input of 20 to 55 bytes, and an output too short for the handle (both
// before anything is allocated); another version is the guard's -4.
TEST_F(DciTest, ShortRecordsAndVersion) {
    ASSERT_TRUE(Boot(640, 480, 16));
    ASSERT_TRUE(Pdev()->bDciShareable);
    const SIZE_T blocks = CountResources().driverBlocks;
    ULONG handle = 0;
    for (ULONG cjIn : {20u, 36u, 55u})
        EXPECT_EQ(Create(cjIn, 4, &handle), -1) << cjIn;
    EXPECT_EQ(Create(56, 3, &handle), -1) << "short output";
    EXPECT_EQ(Create(56, 0, &handle), -1) << "no output";
    EXPECT_EQ(CountResources().driverBlocks, blocks) << "nothing allocated";
    EXPECT_EQ(Create(56, 4, &handle, 0x200), -4) << "the guard refuses another version";
    ShutdownAndCheckLeaks();
}

// The record and its view sizes: 1024 x 768 at a pitch of 2,048 bytes views 1,572,864 bytes (a
// whole number of 64 KB units), at a pitch of 1,600 bytes 1,245,184.
TEST_F(DciTest, RecordAndViewSizes) {
    for (const ULONG stride : {2048u, 1600u}) {
        SCOPED_TRACE(stride);
        board::BoardConfig config;
        config.modes = board::DefaultModes(16u << 20);
        for (auto& m : config.modes) {
            if (m.VisScreenWidth == 1024 && m.VisScreenHeight == 768 && m.BitsPerPlane == 8)
                m.ScreenStride = stride;
        }
        ASSERT_TRUE(Boot(MakeDevMode(1024, 768, 8), config));
        plat::ProcessScope scope(plat::CreateProcess());
        HDC hdc = DCIOpenProvider();
        DCISURFACEINFO* s = nullptr;
        ASSERT_EQ(DCICreatePrimary(hdc, &s), DCI_OK);
        EXPECT_EQ(s->dwSize, 72u);
        EXPECT_EQ(s->dwDCICaps, DCI_PRIMARY);
        EXPECT_EQ(s->dwCompression, 0u);
        EXPECT_EQ(s->lStride, static_cast<LONG>(stride));
        EXPECT_EQ(s->dwOffSurface, 0u);
        Probe().ClearRequestLog();
        EXPECT_EQ(DCIBeginAccess(s, 0, 0, 1024, 768), DCI_STATUS_POINTERCHANGED);
        EXPECT_EQ(LastShareSize(), stride == 2048 ? 1572864u : 1245184u);
        ASSERT_NE(s->dwOffSurface, 0u);
        // The view is the screen: a pixel written through it is in video memory.
        reinterpret_cast<BYTE*>(s->dwOffSurface)[stride + 3] = 0xA5;
        EXPECT_EQ(Board().Vram()[stride + 3], 0xA5);
        EXPECT_EQ(DCIEndAccess(s), 1);
        EXPECT_EQ(s->dwOffSurface, 0u);
        DCIDestroy(s);
        DCICloseProvider(hdc);
        ShutdownAndCheckLeaks();
    }
}

// A second BeginAccess answers 0 and keeps the view; EndAccess on an unmapped record answers 0
// and sends nothing; a destroy undoes a standing mapping; another process's handle is refused.
TEST_F(DciTest, AccessRulesAndOwnership) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const plat::ProcessId owner = plat::CreateProcess();
    const plat::ProcessId other = plat::CreateProcess();
    DCISURFACEINFO* s = nullptr;
    {
        plat::ProcessScope scope(owner);
        HDC hdc = DCIOpenProvider();
        ASSERT_EQ(DCICreatePrimary(hdc, &s), DCI_OK);
        DCICloseProvider(hdc);
        Probe().ClearRequestLog();
        EXPECT_EQ(DCIEndAccess(s), 0);
        EXPECT_EQ(CountIoctl(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY), 0u);
        ASSERT_EQ(DCIBeginAccess(s, 0, 0, 10, 10), 1);
        const ULONG_PTR view = s->dwOffSurface;
        EXPECT_EQ(DCIBeginAccess(s, 0, 0, 10, 10), 0);
        EXPECT_EQ(s->dwOffSurface, view);
        EXPECT_EQ(Board().ClientViewCount(owner), 1u);
    }
    {
        plat::ProcessScope scope(other);
        EXPECT_EQ(DCIBeginAccess(s, 0, 0, 10, 10), DCI_FAIL_INVALIDSURFACE);
        EXPECT_EQ(DCIEndAccess(s), DCI_FAIL_INVALIDSURFACE);
        DCIDestroy(s); // not this process's: nothing happens
        EXPECT_EQ(Board().ClientViewCount(owner), 1u);
    }
    {
        plat::ProcessScope scope(owner);
        DCIDestroy(s);
        EXPECT_EQ(Board().ClientViewCount(owner), 0u) << "the standing mapping went first";
    }
    ShutdownAndCheckLeaks();
}

// A record made by the escape alone (no DCI manager to destroy it) goes with the process that
// made it, and one its process keeps goes when the display is disabled.
TEST_F(DciTest, RecordsMadeWithoutTheManagerDoNotOutliveTheirProcessOrTheDisplay) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const SIZE_T blocks = CountResources().driverBlocks;
    const plat::ProcessId ending = plat::CreateProcess();
    ULONG handle = 0;
    {
        plat::ProcessScope scope(ending);
        ASSERT_EQ(Create(56, 4, &handle), DCI_OK);
        ASSERT_EQ(Create(56, 4, &handle), DCI_OK);
    }
    EXPECT_EQ(CountResources().driverBlocks, blocks + 2);
    plat::DestroyProcess(ending);
    EXPECT_EQ(CountResources().driverBlocks, blocks) << "the process's records went with it";
    {
        plat::ProcessScope scope(plat::CreateProcess());
        ASSERT_EQ(Create(56, 4, &handle), DCI_OK);
    }
    ShutdownAndCheckLeaks();
}

// A mode change frees the records of the old mode: the manager's surface is lost (the driver no
// longer knows its record) and its destroy touches nothing.
TEST_F(DciTest, AModeChangeLosesTheSurface) {
    ASSERT_TRUE(Boot(640, 480, 16));
    plat::ProcessScope scope(plat::CreateProcess());
    HDC hdc = DCIOpenProvider();
    DCISURFACEINFO* s = nullptr;
    ASSERT_EQ(DCICreatePrimary(hdc, &s), DCI_OK);
    ASSERT_EQ(DCIBeginAccess(s, 0, 0, 10, 10), DCI_STATUS_POINTERCHANGED);
    EXPECT_EQ(DCIEndAccess(s), 1);
    ASSERT_TRUE(Device().ChangeMode(MakeDevMode(800, 600, 16)));
    EXPECT_EQ(DCIBeginAccess(s, 0, 0, 10, 10), DCI_FAIL_INVALIDSURFACE);
    EXPECT_EQ(DCIEndAccess(s), DCI_FAIL_INVALIDSURFACE);
    EXPECT_EQ(s->dwWidth, 640u) << "the copy keeps what it last knew";
    DCIDestroy(s);
    DCICloseProvider(hdc);
    ShutdownAndCheckLeaks();
}

} // namespace
} // namespace kvxtest

// The overlay's side of the capture that does not need DirectDraw's surfaces: colour keys, the
// size steps, the decoder's identification and standard detection, the video port's records of
// StartVideo, the geometry of showing the overlay, and the packet buffers the miniport hands out
// through the display driver in both DMA modes (mapped into the capture process, unmapped again).
#include <gtest/gtest.h>

#include "capture/user/decoder.h"
#include "kvx/miniport.h"
#include "platform/ddraw/ddraw.h"
#include "tests/capture/user/driver_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// With 8 bits the key is a palette index. The deeper modes use full red and blue without green: in
// 5-6-5 that is 31 x 2048 + 31 = 0xF81F, which matches the colour the channel's update paints.
TEST(OverlayKeys, TheKeyFollowsTheDesktopDepth) {
    EXPECT_EQ(ColourKey(8), 253u);
    EXPECT_EQ(ColourKey(16), 0xF81Fu);
    EXPECT_EQ(ColourKey(24), 0xFF00FFu);
    EXPECT_EQ(ColourKey(32), 0xFF00FFu);
}

// The sizes tried one after the other from the full size: each failed width gives the next size
// as a fraction of the full size; the smallest, and a width the steps do not know, end them.
TEST(OverlaySteps, SizesStepDownToTheSmallest) {
    struct Case {
        const char* name;
        DWORD fullWidth, fullHeight;
        std::vector<std::pair<DWORD, DWORD>> sizes;
    };
    // The steps are the full size, then 1/2, 3/8, 1/4 and 1/8 of it. For 640 x 480 the third is
    // 240 x 180, for 768 x 576 it is 288 x 216. They are taken from the full size and not from the
    // size that failed.
    const Case cases[] = {
        {"525 lines", 640, 480, {{640, 480}, {320, 240}, {240, 180}, {160, 120}, {80, 60}}},
        {"625 lines", 768, 576, {{768, 576}, {384, 288}, {288, 216}, {192, 144}, {96, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last size has no successor and is tried separately below.
        for (std::size_t i = 0; i + 1 < c.sizes.size(); ++i) {
            DWORD w = 0, h = 0;
            ASSERT_TRUE(NextOverlayStep(c.sizes[i].first, c.fullWidth, c.fullHeight, &w, &h));
            EXPECT_EQ(w, c.sizes[i + 1].first);
            EXPECT_EQ(h, c.sizes[i + 1].second);
        }
        // The 7s show that a call which finds no further step leaves the width it was given
        // unchanged.
        DWORD w = 7, h = 7;
        EXPECT_FALSE(NextOverlayStep(c.sizes.back().first, c.fullWidth, c.fullHeight, &w, &h));
        EXPECT_EQ(w, 7u);
    }
    DWORD w = 0, h = 0;
    EXPECT_FALSE(NextOverlayStep(500, 640, 480, &w, &h)) << "a width outside the steps ends them";
}

// A record as the first open leaves it, for the geometry alone.
BoardInfo GeometryRecord() {
    BoardInfo b{};
    b.format.dwWidth = 320;
    b.format.dwHeight = 240;
    // The display size is what the destination is clipped against: 1024 x 768. The destination
    // itself starts as an empty rectangle.
    b.displayMode = {1024, 768, 16};
    b.rcOverlaySource = {0, 0, 320, 240};
    return b;
}

TEST(OverlayGeometryTest, TheDestinationIsClippedToTheDisplayAndTheSourceWithIt) {
    struct Case {
        const char* name;
        RECTL source, dest;
        // The first flag tells whether the geometry could be worked out, the second whether any of
        // it lies on the display. Being off the display is a success with nothing to show.
        BOOL ok, visible;
        RECTL shownSource, shownDest;
    };
    // The scale is kept in units of 1/1024. At the bottom right it is 1024, one to one: 1184 -
    // 1024 = 160 columns and 888 - 768 = 120 lines are cut from both rectangles. In the last row 1
    // x 1024 / 2000 rounds down to 0, which cannot be divided by. A right edge of 0 or a top of
    // 768 already counts as outside.
    const Case cases[] = {
        // h = 640 x 1024 / 320 = 2048: 100 destination pixels are 50 source pixels.
        {"off the left",
         {0, 0, 320, 240},
         {-100, 0, 540, 480},
         TRUE,
         TRUE,
         {50, 0, 320, 240},
         {0, 0, 540, 480}},
        {"off the bottom right",
         {0, 0, 320, 240},
         {864, 648, 1184, 888},
         TRUE,
         TRUE,
         {0, 0, 160, 120},
         {864, 648, 1024, 768}},
        {"inside",
         {10, 10, 330, 250},
         {100, 100, 420, 340},
         TRUE,
         TRUE,
         {10, 10, 330, 250},
         {100, 100, 420, 340}},
        {"entirely left", {0, 0, 320, 240}, {-700, 0, 0, 480}, TRUE, FALSE, {}, {}},
        {"entirely below", {0, 0, 320, 240}, {0, 768, 320, 1008}, TRUE, FALSE, {}, {}},
        {"a scale factor of 0", {0, 0, 2000, 240}, {0, 0, 1, 480}, FALSE, FALSE, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardInfo b = GeometryRecord();
        b.rcOverlaySource = c.source;
        b.rcOverlayDest = c.dest;
        RECTL s{}, d{};
        BOOL visible = FALSE;
        EXPECT_EQ(OverlayGeometry(&b, &s, &d, &visible), c.ok);
        // After a failure the results are not looked at, since nothing is promised about them.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(visible, c.visible);
        // The rectangles have a meaning only when something is shown; the rows off the display
        // leave them empty in the table.
        if (c.visible) {
            EXPECT_EQ((std::array{s.left, s.top, s.right, s.bottom}),
                      (std::array{c.shownSource.left, c.shownSource.top, c.shownSource.right,
                                  c.shownSource.bottom}));
            EXPECT_EQ((std::array{d.left, d.top, d.right, d.bottom}),
                      (std::array{c.shownDest.left, c.shownDest.top, c.shownDest.right,
                                  c.shownDest.bottom}));
        }
        EXPECT_EQ(b.rcOverlayDest.left, c.dest.left) << "the stored rectangles stay";
    }
}

TEST(OverlayGeometryTest, EmptyRectanglesTakeTheCaptureWindow) {
    BoardInfo b = GeometryRecord();
    CaptureLeft(b.format) = 10;
    CaptureTop(b.format) = 20;
    // This rectangle has no width or height but is not all zeros, so it is the extent that decides
    // whether a rectangle is empty. The default takes right and bottom from the capture's width
    // and height without adding the origin: 320 and 240, not 330 and 260.
    b.rcOverlaySource = {5, 7, 5, 7};
    b.rcOverlayDest = {0, 0, 0, 0};
    RECTL s{}, d{};
    BOOL visible = FALSE;
    ASSERT_TRUE(OverlayGeometry(&b, &s, &d, &visible));
    EXPECT_TRUE(visible);
    // Left takes the capture's left, top its top.
    EXPECT_EQ((std::array{s.left, s.top, s.right, s.bottom}), (std::array{10, 20, 320, 240}));
    EXPECT_EQ((std::array{d.left, d.top, d.right, d.bottom}), (std::array{10, 20, 320, 240}));

    // A source still empty after the defaults divides nothing: the show fails.
    b.format.dwWidth = 10;
    // The default source now runs from left 10 to right 10, so its width is 0 and no scale can be
    // formed.
    EXPECT_FALSE(OverlayGeometry(&b, &s, &d, &visible));
}

class OverlayTest : public DriverTest {
protected:
    // Only video in is opened, and the requests sent by that open are dropped so that the tests
    // see just their own.
    void SetUp() override {
        DriverTest::SetUp();
        videoIn_ = Open(VIDEO_IN);
        ASSERT_NE(videoIn_, nullptr);
        RecordingDevice::ClearRequests();
    }
};

TEST_F(OverlayTest, StartVideoRecords) {
    struct Case {
        DWORD width, height;
        DWORD flags, cropBottom, outputHeight;
    };
    // Below full width each field fills a frame's height: 320 x 240 is scaled to 320 x 480.
    const Case cases[] = {{320, 240, 0x5, 252, 480}, {640, 480, 0xD, 252, 480}};
    // The crop starts below 12 blanking lines and ends at 12 + 240 = 252 for both sizes, since a
    // field has 240 lines whatever the output size. Full width adds the bit 0x8 to the flags.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        RecordingDevice::ClearRequests();
        Info()->format.dwWidth = c.width;
        Info()->format.dwHeight = c.height;
        // The addresses are made up; the test only follows them into the two records.
        Info()->dwSurfaceAddress1 = 0x1000;
        Info()->dwSurfaceAddress2 = 0x2000;
        EXPECT_TRUE(StartVideo(Info()));
        const auto updates = RequestsOf(kvx::IOCTL_VC_UPDATE_VIDEO_PORT);
        ASSERT_EQ(updates.size(), 1u);
        const auto u = InputAs<kvx::VC_VideoPortUpdate>(updates[0]);
        EXPECT_EQ(u.dwSurface1, 0x1000u);
        EXPECT_EQ(u.dwSurface2, 0x2000u);
        EXPECT_EQ(u.dwFlags, c.flags);
        EXPECT_EQ(u.lCropLeft, 0);
        EXPECT_EQ(u.lCropTop, 12);
        EXPECT_EQ(u.dwCropRight, c.width);
        EXPECT_EQ(u.dwCropBottom, c.cropBottom);
        EXPECT_EQ(u.dwOutputWidth, c.width);
        EXPECT_EQ(u.dwOutputHeight, c.outputHeight);
        EXPECT_EQ(u.dwFourCC, kvx::kFourCCYuy2);
        EXPECT_EQ(u.dwCommand, 1u);
        EXPECT_EQ(u.dwFieldMode, 2u);
        EXPECT_EQ(gDecoderScaling.m_HActive, c.width) << "the decoder scaled to the output";
        const auto busMaster = RequestsOf(kvx::IOCTL_VC_BUS_MASTER);
        ASSERT_EQ(busMaster.size(), 1u);
        const auto b = InputAs<kvx::VC_BusMasterConfig>(busMaster[0]);
        EXPECT_EQ(b.dwPacketBufferA, 0u) << "the packet buffers stay";
        // A YUY2 pixel takes two bytes, so a line of 320 pixels is 640 bytes.
        EXPECT_EQ(b.dwLinePitch, 2 * c.width);
        EXPECT_EQ(b.dwSurface1, 0x1000u);
    }
    Info()->dwSurfaceAddress1 = Info()->dwSurfaceAddress2 = 0;
    RecordingDevice::ClearRequests();
    Answer({kvx::IOCTL_VC_UPDATE_VIDEO_PORT});
    EXPECT_FALSE(StartVideo(Info()));
    // The port is started first and the bus master set up second. When the device refuses the
    // start, StartVideo returns before it sends the second request.
    EXPECT_TRUE(RequestsOf(kvx::IOCTL_VC_BUS_MASTER).empty()) << "not after a refused start";
}

TEST_F(OverlayTest, TheDecoderIdentifiesAndTheStandardIsFound) {
    // The overlay of the first open goes first: one overlay at a time.
    ReleaseOverlaySurfaces(Info());
    // The identification 0xE3 is accepted and 0xC0 is not, so the check does not insist on the
    // 0xE2 that is put back for the rest of the test. Without that, each creation in the loop
    // would fail.
    Board().SetDecoderIdentification(0xE3);
    EXPECT_TRUE(CreateDirectDrawVPE(Info())) << "another revision of the part";
    ReleaseOverlaySurfaces(Info());
    Board().SetDecoderIdentification(0xC0);
    EXPECT_FALSE(CreateDirectDrawVPE(Info()));
    Board().SetDecoderIdentification(0xE2);

    struct Case {
        const char* name;
        board::VideoSignal signal;
        DWORD standard;
        BYTE flag625;
        DWORD blanking, fullWidth;
    };
    // The last row still names 625 lines but has no signal, and the result is the 525-line
    // standard: without a signal the line count is not believed.
    const Case cases[] = {
        {"625-line signal", {true, true, 625}, 2, 8, 17, 768},
        {"525-line signal", {true, true, 525}, 1, 0, 12, 640},
        {"no signal", {false, false, 625}, 1, 0, 12, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board().SetVideoSignal(c.signal);
        // A standard of 0 leaves the choice to the detection. The value found for the previous row
        // would otherwise still be in the record.
        Info()->source.dwVideoStandard = 0;
        RecordingDevice::ClearRequests();
        // The overlay of the previous round has to go before the next can be made.
        ReleaseOverlaySurfaces(Info());
        ASSERT_TRUE(CreateDirectDrawVPE(Info()));
        EXPECT_EQ(Info()->source.dwVideoStandard, c.standard);
        EXPECT_EQ(Info()->b625Lines, c.flag625);
        EXPECT_EQ(Info()->dwBlankingLines, c.blanking);
        EXPECT_EQ(Info()->dwFullWidth, c.fullWidth);
        DWORD format = 0;
        ASSERT_EQ(HwVD_GetTVFormat(&format), 0u);
        EXPECT_EQ(format, c.standard == 2 ? 3u : 1u) << "the decoder's format code";
        const auto port = RequestsOf(kvx::IOCTL_VC_CREATE_VIDEO_PORT);
        ASSERT_EQ(port.size(), 1u);
        const auto p = InputAs<kvx::VC_VideoPortConfig>(port[0]);
        EXPECT_EQ(p.dwWidth, 320u);
        // The port takes in the blanking lines as well as the picture: 240 + 12 = 252 or 240 + 17
        // = 257.
        EXPECT_EQ(p.dwHeight, 240u + c.blanking);
        EXPECT_EQ(p.dwPortDataWidth, 16u);
        EXPECT_EQ(p.dwPortFlags, 32u);
    }
    // An unknown standard is taken as NTSC.
    Info()->source.dwVideoStandard = 3;
    ReleaseOverlaySurfaces(Info());
    ASSERT_TRUE(CreateDirectDrawVPE(Info()));
    EXPECT_EQ(Info()->source.dwVideoStandard, 1u);
}

// The primary surface's destination key by the desktop's depth.
class OverlayKeyTest : public DriverTest, public testing::WithParamInterface<DWORD> {
protected:
    // The parameter is the depth in bits per pixel. It has to be in the desktop's mode before a
    // channel is opened, because the key is chosen during the open.
    DEVMODEW DesktopMode() override { return Mode(640, 480, GetParam()); }
};

TEST_P(OverlayKeyTest, ThePrimaryCarriesTheKeyOfItsDepth) {
    ASSERT_NE(Open(VIDEO_EXTERNALOUT), nullptr);
    ASSERT_NE(Info()->primarySurface, nullptr);
    DDCOLORKEY key{};
    ASSERT_EQ(Info()->primarySurface->GetColorKey(DDCKEY_DESTOVERLAY, &key), DD_OK);
    const DWORD expected = GetParam() == 8 ? 253u : GetParam() == 16 ? 0xF81Fu : 0xFF00FFu;
    // Both ends of the key's range are equal, so a single colour lets the overlay through.
    EXPECT_EQ(key.dwColorSpaceLowValue, expected);
    EXPECT_EQ(key.dwColorSpaceHighValue, expected);
    EXPECT_EQ(Info()->displayMode.dwBitsPerPixel, GetParam());
    EXPECT_EQ(Info()->displayMode.dwWidth, 640u);
}

// A depth of 32 has the same key as 24, which TheKeyFollowsTheDesktopDepth checks.
INSTANTIATE_TEST_SUITE_P(Depths, OverlayKeyTest, testing::Values(8u, 16u, 24u));

// Video memory short at the first open: the overlay is made smaller by the steps, the format
// follows (origin 0) and the user's setting is written; with no size left the open fails.
class OverlayStepTest : public DriverTest {
protected:
    DEVMODEW DesktopMode() override { return Mode(1024, 768, 16); }
};

TEST_F(OverlayStepTest, TheFirstOpenStepsTheOverlayDown) {
    struct Case {
        const char* name;
        DWORD standard, width, height;
        ULONG failures;
        DWORD madeWidth, madeHeight; // 0: the open fails
    };
    // Each failure uses up one size. With two, 640 x 480 and 320 x 240 fail and 240 x 180 is made;
    // with four, the 625-line steps end at 96 x 72; a fifth leaves nothing. A width of 500 is not
    // among the steps, so its first failure is also its last.
    const Case cases[] = {
        {"525 lines, two sizes short", 1, 640, 480, 2, 240, 180},
        {"625 lines, four sizes short", 2, 768, 576, 4, 96, 72},
        {"625 lines, every size short", 2, 768, 576, 5, 0, 0},
        {"a size off the steps", 1, 500, 375, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are written before the open because the open reads its standard and size
        // from them.
        SetUserValue(u"VideoStd", c.standard);
        SetUserValue(u"Width", c.width);
        SetUserValue(u"Height", c.height);
        plat::ddraw::FailSurfaceCreations(c.failures);
        DWORD error = 0;
        HDRVR in = Open(VIDEO_IN, &error);
        // Failures left over must not reach the surfaces of the next row.
        plat::ddraw::FailSurfaceCreations(0);
        if (c.madeWidth == 0) {
            EXPECT_EQ(in, nullptr);
            EXPECT_EQ(error, DV_ERR_NOTDETECTED);
            EXPECT_EQ(UserValue(u"Width"), static_cast<long long>(c.width)) << "not written";
            continue;
        }
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(Info()->format.dwWidth, c.madeWidth);
        EXPECT_EQ(Info()->format.dwHeight, c.madeHeight);
        EXPECT_EQ(CaptureLeft(Info()->format), 0u);
        EXPECT_EQ(Info()->destHeader.biWidth, static_cast<LONG>(c.madeWidth));
        EXPECT_EQ(UserValue(u"Width"), static_cast<long long>(c.madeWidth));
        EXPECT_EQ(UserValue(u"Height"), static_cast<long long>(c.madeHeight));
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(Info()->overlaySurface->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(desc.dwWidth, c.madeWidth);
        // The channel is closed so that the next row is a first open again and reads the new
        // settings. A row whose open failed has nothing to close.
        Close(in);
    }
}

TEST_F(OverlayStepTest, LocksAreRepeatedWhileDirectDrawDraws) {
    // The next three locks are answered as still drawing. An open that gave up on that answer
    // would fail here or leave a surface address at 0.
    plat::ddraw::StillDrawingLocks(3);
    ASSERT_NE(Open(VIDEO_IN), nullptr);
    EXPECT_NE(Info()->dwSurfaceAddress1, 0u);
    EXPECT_NE(Info()->dwSurfaceAddress2, 0u);
    EXPECT_NE(Info()->dwSurfaceAddress1, Info()->dwSurfaceAddress2);
    EXPECT_EQ(Info()->dwSurfacePitch, 640u) << "320 YUY2 pixels";
    const auto setup = RequestsOf(kvx::IOCTL_VC_BUS_MASTER);
    ASSERT_EQ(setup.size(), 1u);
    const auto b = InputAs<kvx::VC_BusMasterConfig>(setup[0]);
    EXPECT_EQ(b.dwSurface1, Info()->dwSurfaceAddress1);
    EXPECT_EQ(b.dwSurface2, Info()->dwSurfaceAddress2);
    EXPECT_EQ(b.dwLinePitch, 640u);
}

// The packet buffers in the capture process: mapped while the channels are open, unmapped after
// the last close; a refused buffer B fails the open with 18 and gives buffer A back.
class PacketBufferTest : public DriverTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DMA mode is part of the board's configuration, so each test runs once with AGP memory
    // and once with bus memory.
    board::BoardConfig Config() override {
        board::BoardConfig config;
        config.dmaMode = GetParam();
        return config;
    }
    std::uint32_t AllocateCode() const {
        return GetParam() == 0 ? kvx::IOCTL_KVX_AGP_RESERVE : kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE;
    }
};

TEST_P(PacketBufferTest, BuffersAreMappedIntoTheCaptureProcess) {
    // The memory in use before the open is the base, so the checks measure what this open takes
    // and gives back.
    const std::uint32_t base = PacketMemoryInUse();
    HDRVR in = Open(VIDEO_IN);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(chmode, GetParam());
    EXPECT_EQ(PacketMemoryInUse(), base + 2 * kvx::kPacketBufferBytes);
    for (DWORD buffer : {Info()->dwBusMasterA, Info()->dwBusMasterB}) {
        auto* p = reinterpret_cast<BYTE*>(std::uintptr_t{buffer});
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(plat::ProbeForWrite(p, kvx::kPacketBufferBytes));
        // Writing the first and the last byte shows that the whole buffer is mapped, not just its
        // first page.
        p[0] = p[kvx::kPacketBufferBytes - 1] = 0x5A; // the process's own memory
    }
    // The address is copied before the close, because it is needed afterwards to show that the
    // memory is no longer mapped.
    const DWORD a = Info()->dwBusMasterA;
    const auto setup = RequestsOf(kvx::IOCTL_VC_BUS_MASTER);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(InputAs<kvx::VC_BusMasterConfig>(setup[0]).dwPacketBufferA, a);
    Close(in);
    EXPECT_FALSE(plat::ProbeForRead(reinterpret_cast<BYTE*>(std::uintptr_t{a}), 1))
        << "unmapped at the free";
    EXPECT_EQ(PacketMemoryInUse(), base);
}

TEST_P(PacketBufferTest, ARefusedBufferBFailsTheOpenAndReturnsBufferA) {
    const std::uint32_t base = PacketMemoryInUse();
    // One allocation is let through and the next refused, so buffer A exists when buffer B fails.
    // The log is then emptied so that the frees counted below come from this open.
    Probe().FailRequestAfter(AllocateCode(), 1);
    Probe().ClearRequestLog();
    DWORD error = 0;
    EXPECT_EQ(Open(VIDEO_IN, &error), nullptr);
    EXPECT_EQ(error, DV_ERR_NOMEM);
    EXPECT_EQ(PacketMemoryInUse(), base);
    std::size_t frees = 0;
    for (const board::RequestRecord& r : Probe().RequestLog()) {
        frees +=
            r.code == (GetParam() == 0 ? kvx::IOCTL_KVX_AGP_FREE : kvx::IOCTL_KVX_BUS_MEMORY_FREE);
    }
    EXPECT_EQ(frees, 1u) << "buffer A went back";
}

INSTANTIATE_TEST_SUITE_P(DmaModes, PacketBufferTest, testing::Values(0u, 1u));

} // namespace
} // namespace kvxtest

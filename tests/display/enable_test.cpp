// Driver entry and the PDEV's life: the function table, the mode choice, the mode list, the
// capabilities GDI receives, the AGP buffers kept in the shared block, and the release of
// everything on every failure path.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/drv.h"
#include "kvx/miniport.h"
#include "kvx/opengl.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::MakeDevMode;

// ---- DrvEnableDriver ----------------------------------------------------------------------------

TEST(DriverEntry, FunctionTableListsThe31EntriesInOrder) {
    plat::ResetSystem();
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof(ded), &ded));
    EXPECT_EQ(0x20000u, ded.iDriverVersion) << std::hex << ded.iDriverVersion;
    ASSERT_EQ(31u, ded.c);
    // The order in which the window manager receives the driver's functions.
    const ULONG expected[31] = {55, 54, 56, 7,  0,  1,  2,  3,  4,  5,  22, 30, 29, 38, 18, 12,
                                19, 17, 23, 10, 11, 31, 15, 20, 14, 13, 24, 41, 59, 60, 61};
    for (ULONG i = 0; i < 31; ++i) {
        EXPECT_EQ(expected[i], ded.pdrvfn[i].iFunc) << "entry " << i;
        EXPECT_NE(nullptr, ded.pdrvfn[i].pfn) << "entry " << i;
    }
    EXPECT_EQ(reinterpret_cast<PFN>(&kvxdisp::DrvEnablePDEV), ded.pdrvfn[4].pfn);
    EXPECT_EQ(reinterpret_cast<PFN>(&kvxdisp::DrvGetModes), ded.pdrvfn[27].pfn);
    kvxdisp::SupportImageUnload();
}

TEST(DriverEntry, FillsOnlyTheMembersThatFitTheCallersRecord) {
    plat::ResetSystem();
    // Where the expectations come from: version at 4 bytes, count at 8, table at 12.
    struct Case {
        ULONG cj;
        bool version, count, table;
    };
    const Case cases[] = {{0, false, false, false}, {3, false, false, false},
                          {4, true, false, false},  {8, true, true, false},
                          {11, true, true, false},  {12, true, true, true}};
    for (const Case& c : cases) {
        DRVENABLEDATA ded;
        std::memset(&ded, 0xCD, sizeof(ded));
        EXPECT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, c.cj, &ded)) << c.cj;
        EXPECT_EQ(c.version, ded.iDriverVersion == 0x20000u) << "size " << c.cj;
        EXPECT_EQ(c.count, ded.c == 31u) << "size " << c.cj;
        EXPECT_EQ(c.table, reinterpret_cast<ULONG_PTR>(ded.pdrvfn) != 0xCDCDCDCDu)
            << "size " << c.cj;
    }
    kvxdisp::SupportImageUnload();
}

// ---- mode choice --------------------------------------------------------------------------------

class EnableTest : public kvxtest::BootFixture {};

TEST_F(EnableTest, ModeChoiceTakesTheFirstUsableMatch) {
    // The board's list: a planar 4-bit mode first, then 640x480 ... 1600x1200 at 8-32 bpp,
    // 60/75/85 Hz (with 56 Hz at 800x600 and 1152x864).
    struct Case {
        ULONG w, h, bpp, hz;
        bool ok;
        ULONG cx, cy, cBitsPerPel, refresh;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true, 640, 480, 8, 60},          // default: first usable, planar skipped
        {1024, 768, 16, 0, true, 1024, 768, 16, 60},  // frequency 0: first of size and depth
        {800, 600, 16, 0, true, 800, 600, 16, 56},    // ... whatever its refresh rate
        {1152, 864, 32, 85, true, 1152, 864, 32, 85}, // exact
        {1024, 768, 16, 70, false, 0, 0, 0, 0},       // no such refresh rate
        {640, 480, 4, 0, false, 0, 0, 0, 0},          // the planar mode is never chosen
        {1000, 700, 16, 0, false, 0, 0, 0, 0},        // no such size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.bpp << "@" << c.hz);
        CreateBoard();
        ASSERT_EQ(c.ok, Enable(MakeDevMode(c.w, c.h, c.bpp, c.hz)));
        if (!c.ok) {
            EXPECT_TRUE(NothingLeaked());
            continue;
        }
        EXPECT_EQ(c.cx, Pdev()->cxScreen);
        EXPECT_EQ(c.cy, Pdev()->cyScreen);
        EXPECT_EQ(c.cBitsPerPel, Pdev()->cBitsPerPel);
        EXPECT_EQ(c.refresh, Pdev()->ulRefresh);
        EXPECT_EQ(c.cBitsPerPel / 8, Pdev()->cjPelSize);
        EXPECT_EQ(Board().CurrentMode()->ModeIndex, Pdev()->ulMode);
        ShutdownAndCheckLeaks();
    }
}

TEST_F(EnableTest, GetModesListsUsableModesAndCountsEveryMode) {
    CreateBoard();
    const ULONG total = static_cast<ULONG>(Board().Modes().size());
    ASSERT_GT(total, 2u);
    EXPECT_EQ(total * 220, Driver().GetModes(Board().Miniport(), 0, nullptr));

    std::vector<DEVMODEW> out(total);
    const ULONG bytes =
        Driver().GetModes(Board().Miniport(), static_cast<ULONG>(out.size() * 220), out.data());
    ASSERT_EQ((total - 1) * 220, bytes); // the planar mode is not listed
    for (ULONG i = 0; i < bytes / 220; ++i) {
        const DEVMODEW& dm = out[i];
        const VIDEO_MODE_INFORMATION& mode = Board().Modes()[i + 1];
        EXPECT_EQ(std::u16string(u"kvxdisp"), std::u16string(dm.dmDeviceName));
        EXPECT_EQ(0x401, dm.dmSpecVersion);
        EXPECT_EQ(0x401, dm.dmDriverVersion);
        EXPECT_EQ(220, dm.dmSize);
        EXPECT_EQ(0x7C0000u, dm.dmFields) << std::hex << dm.dmFields;
        EXPECT_EQ(mode.BitsPerPlane, dm.dmBitsPerPel);
        EXPECT_EQ(mode.VisScreenWidth, dm.dmPelsWidth);
        EXPECT_EQ(mode.VisScreenHeight, dm.dmPelsHeight);
        EXPECT_EQ(mode.Frequency, dm.dmDisplayFrequency);
    }

    // Room for two and a half records: two are written.
    EXPECT_EQ(2u * 220, Driver().GetModes(Board().Miniport(), 550, out.data()));
    Probe().FailRequest(IOCTL_VIDEO_QUERY_AVAIL_MODES);
    EXPECT_EQ(0u, Driver().GetModes(Board().Miniport(), 550, out.data()));
    EXPECT_TRUE(NothingLeaked());
}

// Replies of the mode queries that cannot be read as they stand are refused, not read as zeros or
// past their end: a record shorter than the fields read, a count and size whose list does not fit
// 32 bits, and replies shorter than asked for.
TEST_F(EnableTest, ModeQueriesRefuseRepliesThatCannotBeRead) {
    auto numModes = [](ULONG count, ULONG length) {
        return [count, length](BYTE* out, DWORD*) {
            auto* num = reinterpret_cast<VIDEO_NUM_MODES*>(out);
            num->NumModes = count;
            num->ModeInformationLength = length;
        };
    };
    struct Case {
        const char* what;
        std::uint32_t code;
        kvxtest::ReplyEditingMiniport::Edit edit;
        bool listAsked; // whether the mode list is asked for at all
    };
    const Case cases[] = {
        {"records of 40 bytes", IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, numModes(70, 40), false},
        // 0x3333334 x 80 bytes is 0x100000040: 64 bytes when wrapped to 32 bits.
        {"a list of 4 GB", IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, numModes(0x3333334, 80), false},
        // The whole reply is there but the miniport says 4 bytes: what it did not vouch for is
        // not read.
        {"the count cut short", IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES,
         [](BYTE*, DWORD* returned) { *returned = 4; }, false},
        {"the list cut short", IOCTL_VIDEO_QUERY_AVAIL_MODES, kvxtest::Truncate(800), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateBoard();
        Replies().EditReply(c.code, c.edit);
        EXPECT_EQ(0u, Driver().GetModes(Replies().Handle(), 0, nullptr));
        EXPECT_EQ(c.listAsked ? 1u : 0u, CountIoctl(IOCTL_VIDEO_QUERY_AVAIL_MODES));
        EXPECT_FALSE(Enable(MakeDevMode(0, 0, 0)));
        EXPECT_TRUE(NothingLeaked());
    }
}

// DrvGetModes answers in bytes: a count whose records do not fit 32 bits is a failure (0), not
// a wrapped size.
TEST(DriverModes, ModeListBytesFitThirtyTwoBits) {
    // 0xFFFFFFFF / 220 = 19522578.
    EXPECT_EQ(19522578u * 220, kvxdisp::DevModeListBytes(19522578));
    EXPECT_EQ(0u, kvxdisp::DevModeListBytes(19522579));
    EXPECT_EQ(0u, kvxdisp::DevModeListBytes(0xFFFFFFFF));
    EXPECT_EQ(220u, kvxdisp::DevModeListBytes(1));
}

// The access ranges at DrvEnablePDEV: a reply shorter than the three ranges is refused even when
// the bytes after it happen to hold an address.
TEST_F(EnableTest, AShortAccessRangeReplyIsRefused) {
    CreateBoard();
    // Only DrvEnablePDEV's query is cut; the mode set's own query would refuse it as well.
    auto calls = std::make_shared<int>(0);
    Replies().EditReply(IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, [calls](BYTE*, DWORD* returned) {
        if ((*calls)++ == 0)
            *returned = 24;
    });
    EXPECT_FALSE(Enable(MakeDevMode(800, 600, 16)));
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(EnableTest, ASecondEnableReusesTheCommandAndHostDataBuffers) {
    // The 2D command buffer and the host-data buffer, and the 3D layer's DMA buffers and the page
    // of its fence entries.
    ASSERT_TRUE(Boot(1024, 768, 16));
    EXPECT_EQ(3u + kvx::kDmaBufferCount, CountIoctl(kvx::IOCTL_KVX_AGP_RESERVE));
    EXPECT_EQ(3u + kvx::kDmaBufferCount, CountIoctl(kvx::IOCTL_KVX_AGP_COMMIT));
    const ULONG cmdStart = Shared()->pjCmdStart;
    const ULONG hostData = Shared()->pjHostData;
    ASSERT_NE(0u, cmdStart);
    ASSERT_NE(0u, hostData);
    EXPECT_EQ(cmdStart + 0x1FFFE0, Shared()->pjCmdEnd);
    EXPECT_EQ(kvxdisp::PointerOf<BYTE>(hostData), Pdev()->pjHostData);
    ShutdownAndCheckLeaks();

    // Reused buffers whose device addresses the miniport will not tell are refused.
    Probe().ClearRequestLog();
    Probe().FailRequest(kvx::IOCTL_KVX_DEVICE_ADDRESS);
    EXPECT_FALSE(Enable(MakeDevMode(800, 600, 8)));
    EXPECT_EQ(0u, CountIoctl(kvx::IOCTL_KVX_AGP_RESERVE));
    EXPECT_TRUE(NothingLeaked());
    Probe().FailRequest(kvx::IOCTL_KVX_DEVICE_ADDRESS, false);

    // Only the DMA buffers and fence entries of a fresh 3D layer (the last PDEV took the old one
    // with it).
    Probe().ClearRequestLog();
    ASSERT_TRUE(Enable(MakeDevMode(800, 600, 8)));
    EXPECT_EQ(1u + kvx::kDmaBufferCount, CountIoctl(kvx::IOCTL_KVX_AGP_RESERVE));
    EXPECT_EQ(1u + kvx::kDmaBufferCount, CountIoctl(kvx::IOCTL_KVX_AGP_COMMIT));
    EXPECT_EQ(cmdStart, Shared()->pjCmdStart);
    EXPECT_EQ(hostData, Shared()->pjHostData);
    // The reused buffers keep their device addresses.
    EXPECT_EQ(
        static_cast<LONG>(
            kvxdisp::MiniportDeviceAddress(Pdev(), kvxdisp::PointerOf<void>(cmdStart)) - cmdStart),
        Pdev()->lCommandDelta);
    ShutdownAndCheckLeaks();
}

TEST_F(EnableTest, CapabilitiesFollowTheDepth) {
    struct Case {
        ULONG bpp;
        ULONG numColors, numPalReg, htFormat, ditherFormat;
        FLONG caps;
    };
    // GCAPS: OPAQUERECT|MONO_DITHER, + PALMANAGED|COLOR_DITHER in 8 bpp, + ASYNCMOVE|PANNING and
    // DIRECTDRAW from DrvEnablePDEV.
    const Case cases[] = {
        {8, 20, 256, HT_FORMAT_8BPP, BMF_8BPP, 0x500 | 0x80020 | 0x11000 | 0x4000},
        {16, 0xFFFFFFFF, 0, HT_FORMAT_16BPP, BMF_16BPP, 0x500 | 0x11000 | 0x4000},
        {24, 0xFFFFFFFF, 0, HT_FORMAT_24BPP, BMF_24BPP, 0x500 | 0x11000 | 0x4000},
        {32, 0xFFFFFFFF, 0, HT_FORMAT_32BPP, BMF_32BPP, 0x500 | 0x11000 | 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bpp << " bpp");
        ASSERT_TRUE(Boot(800, 600, c.bpp, 60));
        const GDIINFO& gdi = Device().gdiInfo();
        const DEVINFO& di = Device().devInfo();
        EXPECT_EQ(0x4000u, gdi.ulVersion);
        EXPECT_EQ(800u, gdi.ulHorzRes);
        EXPECT_EQ(600u, gdi.ulPanningVertRes);
        EXPECT_EQ(c.bpp, gdi.cBitsPixel);
        EXPECT_EQ(1u, gdi.cPlanes);
        EXPECT_EQ(c.numColors, gdi.ulNumColors);
        EXPECT_EQ(c.numPalReg, gdi.ulNumPalReg);
        EXPECT_EQ(c.htFormat, gdi.ulHTOutputFormat);
        EXPECT_EQ(96u, gdi.ulLogPixelsX);
        EXPECT_EQ(60u, gdi.ulVRefresh);
        EXPECT_EQ(51u, gdi.ulAspectXY);
        EXPECT_EQ(c.caps, di.flGraphicsCaps) << std::hex << di.flGraphicsCaps;
        EXPECT_EQ(c.ditherFormat, di.iDitherFormat);
        EXPECT_EQ(std::u16string(u"System"), std::u16string(di.lfDefaultFont.lfFaceName));
        EXPECT_EQ(std::u16string(u"Courier"), std::u16string(di.lfAnsiFixFont.lfFaceName));
        EXPECT_EQ(FIXED_PITCH, di.lfAnsiFixFont.lfPitchAndFamily);
        EXPECT_NE(nullptr, di.hpalDefault);
        EXPECT_EQ(Pdev()->hpalDefault, di.hpalDefault);
        const plat::EngPalette* pal = plat::PaletteFromHandle(di.hpalDefault);
        ASSERT_NE(nullptr, pal);
        EXPECT_EQ(c.bpp == 8 ? PAL_INDEXED : PAL_BITFIELDS, pal->iMode);
        if (c.bpp == 8) {
            ASSERT_EQ(256u, pal->colors.size());
            EXPECT_EQ(0x00000080u, pal->colors[1]) << "dark red";
            EXPECT_EQ(0x00F0FBFFu, pal->colors[246]) << std::hex << pal->colors[246];
            EXPECT_EQ(0x00FFFFFFu, pal->colors[255]);
            EXPECT_EQ(2u, Pdev()->cPaletteShift); // 6-bit DAC
        }
        EXPECT_EQ(6u, Device().patternCount());
        ShutdownAndCheckLeaks();
    }
}

TEST_F(EnableTest, ColorInfoFallsBackToStandardPhosphorsWhenTheMiniportHasNone) {
    CreateBoard();
    Probe().FailRequest(IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES);
    ASSERT_TRUE(Enable(MakeDevMode(640, 480, 16)));
    const COLORINFO& ci = Device().gdiInfo().ciDevice;
    EXPECT_EQ(6700, ci.Red.x);
    EXPECT_EQ(3300, ci.Red.y);
    EXPECT_EQ(7100, ci.Green.y);
    EXPECT_EQ(800, ci.Blue.y);
    EXPECT_EQ(3127, ci.AlignmentWhite.x);
    EXPECT_EQ(20000, ci.RedGamma);
    EXPECT_EQ(20000, ci.BlueGamma);
    EXPECT_EQ(0, ci.Cyan.x);
    ShutdownAndCheckLeaks();
}

TEST_F(EnableTest, ShortCapabilityBuffersReceiveOnlyTheirFirstBytes) {
    CreateBoard();
    DEVMODEW dm = MakeDevMode(1024, 768, 16);
    struct Sizes {
        ULONG devInfo, gdiInfo;
    };
    const Sizes sizes[] = {{0, 0}, {10, 7}, {295, 263}, {296, 264}};
    for (const Sizes& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.devInfo << "/" << s.gdiInfo);
        BYTE devInfo[sizeof(DEVINFO) + 16];
        BYTE gdiInfo[sizeof(GDIINFO) + 16];
        std::memset(devInfo, 0xEE, sizeof devInfo);
        std::memset(gdiInfo, 0xEE, sizeof gdiInfo);
        HSURF patterns[6] = {};
        DHPDEV dhpdev = kvxdisp::DrvEnablePDEV(
            &dm, nullptr, 6, patterns, s.gdiInfo, reinterpret_cast<ULONG*>(gdiInfo), s.devInfo,
            reinterpret_cast<DEVINFO*>(devInfo), Device().hdev(), nullptr, Board().Miniport());
        ASSERT_NE(nullptr, dhpdev);
        for (ULONG i = s.devInfo; i < sizeof devInfo; ++i)
            ASSERT_EQ(0xEE, devInfo[i]) << "DEVINFO byte " << i;
        for (ULONG i = s.gdiInfo; i < sizeof gdiInfo; ++i)
            ASSERT_EQ(0xEE, gdiInfo[i]) << "GDIINFO byte " << i;
        if (s.devInfo >= 4) {
            FLONG caps;
            std::memcpy(&caps, devInfo, 4);
            EXPECT_EQ(0x15500u, caps) << std::hex << caps;
        }
        for (HSURF p : patterns)
            EXPECT_NE(nullptr, p);
        kvxdisp::DrvDisablePDEV(dhpdev);
        EXPECT_TRUE(NothingLeaked());
    }
}

TEST_F(EnableTest, EveryFailureOfEnablePdevReleasesWhatItMade) {
    CreateBoard();
    DEVMODEW dm = MakeDevMode(800, 600, 8);
    auto enable = [&] {
        DEVINFO di{};
        GDIINFO gdi{};
        HSURF patterns[6] = {};
        return kvxdisp::DrvEnablePDEV(&dm, nullptr, 6, patterns, sizeof gdi,
                                      reinterpret_cast<ULONG*>(&gdi), sizeof di, &di,
                                      Device().hdev(), nullptr, Board().Miniport());
    };
    // Miniport requests refused one at a time. A refused commit or device address gives the
    // reservation back (the leak check counts AGP pages).
    const std::uint32_t codes[] = {IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES,
                                   IOCTL_VIDEO_QUERY_AVAIL_MODES,
                                   IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES,
                                   kvx::IOCTL_KVX_AGP_RESERVE,
                                   kvx::IOCTL_KVX_AGP_COMMIT,
                                   kvx::IOCTL_KVX_DEVICE_ADDRESS};
    for (std::uint32_t code : codes) {
        SCOPED_TRACE(::testing::Message() << "ioctl 0x" << std::hex << code);
        Probe().FailRequest(code);
        EXPECT_EQ(nullptr, enable());
        Probe().FailRequest(code, false);
        EXPECT_TRUE(NothingLeaked());
    }
    // Pool allocations failing one at a time, until the enable gets through.
    bool succeeded = false;
    for (SIZE_T skip = 0; skip < 40 && !succeeded; ++skip) {
        SCOPED_TRACE(::testing::Message() << "allocation " << skip << " fails");
        plat::PoolFailAfter(skip);
        DHPDEV dhpdev = enable();
        plat::PoolFailAfter(0, 0);
        if (dhpdev != nullptr) {
            succeeded = true;
            kvxdisp::DrvDisablePDEV(dhpdev);
        }
        EXPECT_TRUE(NothingLeaked());
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(EnableTest, VirtualDesktopAppliesToOneModeChoiceWhenLargeEnough) {
    struct Case {
        ULONG cx, cy;
        bool applies;
    };
    const Case cases[] = {
        {1280, 1024, true},
        {800, 1024, false},
        {1280, 600, false},
        // Sizes that do not fit 32 bits are ignored, not wrapped: a stride of 2 GB (which wraps
        // to 0 in 32 bits), and a screen of 4096 x 2M lines = 8 GB.
        {0x40000000, 1024, false},
        {2048, 0x200000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cx << "x" << c.cy);
        CreateBoard();
        kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{1, c.cx, c.cy};
        ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 16)));
        EXPECT_EQ(0u, kvxdisp::gVirtualDesktopRequest.bEnable) << "consumed";
        EXPECT_EQ(c.applies ? 1u : 0u, Pdev()->bVirtualDesktop);
        EXPECT_EQ(c.applies ? c.cx : 1024u, Pdev()->cxScreen);
        EXPECT_EQ(c.applies ? c.cy : 768u, Pdev()->cyScreen);
        EXPECT_EQ(static_cast<LONG>((c.applies ? c.cx : 1024u) * 2), Pdev()->lDelta);
        if (c.applies) {
            // Scan-line offset 2560 bytes: CRTC 0x13 := low byte of 2560 / 8, 0x41 := 2560 / 2048.
            EXPECT_EQ(0x40, Board().CrtcReg(0x13));
            EXPECT_EQ(0x01, Board().CrtcReg(0x41));
            EXPECT_EQ(1024u, Pdev()->cxVisible);
        }
        ShutdownAndCheckLeaks();
    }
}

TEST_F(EnableTest, DriverEntryReadsTheVirtualDesktopRequestFromTheRegistry) {
    const std::u16string key =
        std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0\\Parameters\\VirtualDesktop";
    ASSERT_EQ(STATUS_SUCCESS, plat::RegCreateKey(plat::Hive::LocalMachine, key));
    const ULONG on = 1, x = 1600, y = 1200;
    plat::RegSetValue(plat::Hive::LocalMachine, key, u"VirtualDesktopEnable", REG_DWORD, &on, 4);
    plat::RegSetValue(plat::Hive::LocalMachine, key, u"VirtualDesktopX", REG_DWORD, &x, 4);
    plat::RegSetValue(plat::Hive::LocalMachine, key, u"VirtualDesktopY", REG_DWORD, &y, 4);
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
    EXPECT_EQ(1u, kvxdisp::gVirtualDesktopRequest.bEnable);
    EXPECT_EQ(1600u, kvxdisp::gVirtualDesktopRequest.cx);
    EXPECT_EQ(1200u, kvxdisp::gVirtualDesktopRequest.cy);
    EXPECT_EQ(0u, kvxdisp::SupportImageUseCount()) << "the use is dropped again";

    // Without the image the request stays off.
    plat::UnregisterImage(u"kvxaux.dll");
    kvxdisp::SupportImageUnload();
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
    EXPECT_EQ(0u, kvxdisp::gVirtualDesktopRequest.bEnable);
}

} // namespace

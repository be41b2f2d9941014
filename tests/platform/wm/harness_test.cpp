// The window-manager harness against a small fake display driver defined here: loading the
// function table, the enable sequence and its unwinding, routing of drawing calls between the
// driver and the engine, and the serialisation of calls per device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace {

using plat::wm::DisplayDevice;
using plat::wm::DisplayDriver;

// ---- the fake driver ---------------------------------------------------------------------------

struct FakePdev {
    // Filled in by FakeCompletePDEV. FakeEnableSurface needs it to associate the primary surface,
    // so completion has to come before the surface is enabled.
    HDEV hdev = nullptr;
    SIZEL size{};
    // The driver's own copy of the handles it gave out, so that FakeDisablePDEV deletes exactly
    // the patterns it created, as counted by patternCount.
    HSURF patterns[plat::wm::kMaxPatterns]{};
    ULONG patternCount = 0;
    // Null while no surface exists, including when FakeEnableSurface answers with an unknown
    // handle. FakeDisableSurface relies on that.
    HSURF primary = nullptr;
};

struct FakeState {
    std::vector<std::string> calls;
    // behaviour
    bool failEnablePDEV = false;
    bool failEnableSurface = false;
    // Makes FakeEnableSurface answer with a nonzero handle that belongs to no engine surface: a
    // success for the driver that the harness still has to reject.
    bool unknownSurfaceHandle = false;
    BOOL assertModeResult = TRUE;
    bool asyncMove = false; // the driver claims GCAPS_ASYNCMOVE
    // Read when the primary surface is associated, so a change takes effect at the next Enable.
    // Text, line, path and stretch hooks are off by default.
    FLONG hooks = HOOK_BITBLT | HOOK_COPYBITS | HOOK_PAINT | HOOK_SYNCHRONIZE;
    // Holds no dither bits by default, so the harness must refuse dithered brushes unless a test
    // adds them.
    FLONG caps = GCAPS_OPAQUERECT;
    ULONG ditherAnswer = DCR_DRIVER;
    ULONG ditherMode = 0;
    ULONG ditherRgb = 0;
    // what the driver saw
    ULONG cjCaps = 0, cjDevInfo = 0, cPat = 0;
    HDEV enableHdev = nullptr;
    HANDLE enableMiniport = nullptr;
    std::u16string deviceName;
    SURFOBJ* lastTarget = nullptr;
    ULONG lastRop4 = 0;
    ULONG lastMix = 0;
    DHPDEV syncDhpdev = nullptr;
    // Starts as neither TRUE nor FALSE, so a value left over from initialisation cannot pass for a
    // recorded call.
    BOOL lastAssert = -1;
    DHSURF deletedDhsurf = nullptr;
    std::vector<ULONG> paletteColors;
    // Atomic because a move can come from a second thread while the test reads the count. The
    // plain fields beside it are read after that thread has been joined.
    std::atomic<int> moves{0};
    LONG lastX = 0, lastY = 0;
    SURFOBJ* lastMask = nullptr;
    LONG lastXHot = 0, lastYHot = 0;
    FLONG lastPointerFlags = 0;
    BYTE lastMaskByte = 0; // the mask's first byte, read while the call runs
    // serialisation
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    // Counts blits and also switches recording: the blit that raises it from 0 to 1 is recorded,
    // later ones are not. Tests set it to 0 to record again, or to 1 to skip recording altogether.
    std::atomic<int> blits{0};
    // Two PDEVs, so that a mode change has the new one beside the old; each enable takes the
    // one not in use.
    FakePdev pdevs[2];
    bool inUse[2] = {false, false};
};
// The callbacks are plain functions, so they find the running test's state here. SetUp points it
// at the fixture's fake_ and TearDown clears it; no driver function may run outside that span.
FakeState* g_fake = nullptr;

// Keeps the call list short to compare: only calls outside the concurrency test are recorded.
void Record(const char* call) {
    g_fake->calls.emplace_back(call);
}

// Notes its arguments before it can fail, so a test sees them even for a refused enable. On
// success it owns a slot and the pattern bitmaps until FakeDisablePDEV.
DHPDEV FakeEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                      ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                      LPWSTR pwszDeviceName, HANDLE hDriver) {
    Record("EnablePDEV");
    g_fake->cjCaps = cjCaps;
    g_fake->cjDevInfo = cjDevInfo;
    g_fake->cPat = cPat;
    g_fake->enableHdev = hdev;
    g_fake->enableMiniport = hDriver;
    g_fake->deviceName = pwszDeviceName != nullptr ? pwszDeviceName : u"";
    if (g_fake->failEnablePDEV) {
        return nullptr;
    }
    // The first enable gets slot 0. A mode change enables while 0 is still in use and gets slot 1;
    // once 0 has been released, the following change gets 0 again.
    const int slot = g_fake->inUse[0] ? 1 : 0;
    g_fake->inUse[slot] = true;
    FakePdev& pdev = g_fake->pdevs[slot];
    // A reused slot still holds handles from its earlier life; clearing it sets patternCount back
    // to 0 before the loop counts up.
    pdev = FakePdev{};
    pdev.size = SIZEL{static_cast<LONG>(pdm->dmPelsWidth), static_cast<LONG>(pdm->dmPelsHeight)};
    // Bounded by the request and by the size of the driver's own array, whichever is smaller.
    for (ULONG i = 0; i < cPat && i < plat::wm::kMaxPatterns; ++i) {
        pdev.patterns[i] = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        phsurfPatterns[i] = pdev.patterns[i];
        ++pdev.patternCount;
    }
    auto* gdi = reinterpret_cast<GDIINFO*>(pdevcaps);
    gdi->ulHorzRes = pdm->dmPelsWidth;
    gdi->ulVertRes = pdm->dmPelsHeight;
    gdi->cBitsPixel = pdm->dmBitsPerPel;
    pdi->flGraphicsCaps = g_fake->caps | (g_fake->asyncMove ? GCAPS_ASYNCMOVE : 0);
    // The driver's handle is simply the slot's address, which Pdev() turns back into a reference.
    return reinterpret_cast<DHPDEV>(&pdev);
}

// Valid for handles made by FakeEnablePDEV; nothing is checked, so a null or foreign handle must
// not reach it.
FakePdev& Pdev(DHPDEV dhpdev) {
    return *reinterpret_cast<FakePdev*>(dhpdev);
}

void FakeCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    Record("CompletePDEV");
    Pdev(dhpdev).hdev = hdev;
}

void FakeDisablePDEV(DHPDEV dhpdev) {
    Record("DisablePDEV");
    FakePdev& pdev = Pdev(dhpdev);
    // The distance from the start of the array is the slot number: for &pdevs[1] it is 1.
    g_fake->inUse[&pdev - g_fake->pdevs] = false;
    // The patterns are engine surfaces, and TearDown compares the live surface count, so one left
    // here would show as a leak.
    for (ULONG i = 0; i < pdev.patternCount; ++i) {
        EngDeleteSurface(pdev.patterns[i]);
    }
}

HSURF FakeEnableSurface(DHPDEV dhpdev) {
    Record("EnableSurface");
    // Fails before anything is created, so the harness has no surface to disable and unwinds with
    // DisablePDEV alone.
    if (g_fake->failEnableSurface) {
        return nullptr;
    }
    FakePdev& pdev = Pdev(dhpdev);
    if (g_fake->unknownSurfaceHandle) {
        return reinterpret_cast<HSURF>(0x4321);
    }
    // The bitmap has the mode's size but is 8 bits per pixel whatever the mode asked for, which is
    // why tests read its pixels as single bytes.
    pdev.primary = EngCreateBitmap(pdev.size, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    // Ties the bitmap to the device and stores the hook bits that decide, function by function,
    // whether the harness calls the driver or the engine.
    EngAssociateSurface(pdev.primary, pdev.hdev, g_fake->hooks);
    return pdev.primary;
}

void FakeDisableSurface(DHPDEV dhpdev) {
    Record("DisableSurface");
    FakePdev& pdev = Pdev(dhpdev);
    // The harness also calls this after an unknown surface handle, when no primary was created.
    if (pdev.primary != nullptr) {
        EngDeleteSurface(pdev.primary);
        pdev.primary = nullptr;
    }
}

BOOL FakeAssertMode(DHPDEV, BOOL enable) {
    Record("AssertMode");
    g_fake->lastAssert = enable;
    return g_fake->assertModeResult;
}

ULONG FakeGetModes(HANDLE, ULONG cjSize, DEVMODEW* pdm) {
    Record("GetModes");
    // A null buffer asks for the size needed, here room for two modes. With a buffer it reports
    // the whole size as used and writes nothing.
    return pdm == nullptr ? 2 * sizeof(DEVMODEW) : cjSize;
}

void FakeSynchronize(DHPDEV dhpdev, RECTL*) {
    Record("Synchronize");
    g_fake->syncDhpdev = dhpdev;
}

// Counts how many calls are inside the driver at once.
struct Inside {
    // Raises maxInside to the number of callers now inside. A failed exchange reloads seen, so the
    // loop ends once the stored maximum is at least now: with 2 inside and a stored 1 it writes 2,
    // and if another thread stored 3 first it stops.
    Inside() {
        const int now = ++g_fake->inside;
        int seen = g_fake->maxInside.load();
        while (now > seen && !g_fake->maxInside.compare_exchange_weak(seen, now)) {
        }
    }
    ~Inside() { --g_fake->inside; }
};

BOOL FakeBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                BRUSHOBJ*, POINTL*, ULONG rop4) {
    // Declared first so that it is destroyed last and covers the sleep as well as the recording.
    Inside inside;
    // Later blits sleep to widen the window in which a second caller would be noticed, and they
    // skip Record because several threads may be on their way here.
    if (++g_fake->blits > 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return TRUE;
    }
    Record("BitBlt");
    g_fake->lastTarget = psoTrg;
    g_fake->lastRop4 = rop4;
    return TRUE;
}

BOOL FakeCopyBits(SURFOBJ* psoDst, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    Record("CopyBits");
    g_fake->lastTarget = psoDst;
    return TRUE;
}

BOOL FakePaint(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG mix) {
    Record("Paint");
    g_fake->lastTarget = pso;
    g_fake->lastMix = mix;
    return TRUE;
}

ULONG FakeEscape(SURFOBJ*, ULONG iEsc, ULONG, PVOID, ULONG, PVOID) {
    Record("Escape");
    // An answer derived from the argument shows that both the code and the result pass through
    // unchanged: 41 gives 42.
    return iEsc + 1;
}

HBITMAP FakeCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat) {
    Record("CreateDeviceBitmap");
    // The driver's private handle for the bitmap. FakeDeleteDeviceBitmap notes the one it gets
    // back, so a test can compare the two.
    HBITMAP hbm = EngCreateDeviceBitmap(reinterpret_cast<DHSURF>(0xD5), sizl, iFormat);
    // The bitmap carries its own hooks, separate from the primary's: blits on it reach the driver
    // because of HOOK_BITBLT here.
    EngAssociateSurface(hbm, Pdev(dhpdev).hdev, HOOK_BITBLT | HOOK_SYNCHRONIZEACCESS);
    return hbm;
}

void FakeDeleteDeviceBitmap(DHSURF dhsurf) {
    Record("DeleteDeviceBitmap");
    g_fake->deletedDhsurf = dhsurf;
}

BOOL FakeSetPalette(DHPDEV, PALOBJ* ppalo, FLONG, ULONG iStart, ULONG cColors) {
    Record("SetPalette");
    g_fake->paletteColors.assign(cColors, 0);
    // Succeeds when the palette delivers as many colours as were asked for. Starting at entry 2 of
    // 4 and asking for 3 runs past the end, so the answer is FALSE.
    return PALOBJ_cGetColors(ppalo, iStart, cColors, g_fake->paletteColors.data()) == cColors;
}

ULONG FakeSetPointerShape(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ*, XLATEOBJ*, LONG xHot, LONG yHot,
                          LONG x, LONG y, RECTL*, FLONG fl) {
    Record("SetPointerShape");
    g_fake->lastTarget = pso;
    g_fake->lastMask = psoMask;
    g_fake->lastXHot = xHot;
    g_fake->lastYHot = yHot;
    g_fake->lastPointerFlags = fl;
    // Read during the call, since the mask may be gone afterwards. The check on pvScan0 lets tests
    // pass a zeroed SURFOBJ that has no bits.
    g_fake->lastMaskByte = psoMask != nullptr && psoMask->pvScan0 != nullptr
                               ? *static_cast<const BYTE*>(psoMask->pvScan0)
                               : 0;
    g_fake->lastX = x;
    g_fake->lastY = y;
    return SPS_ACCEPT_NOEXCLUDE;
}

// Not recorded: the pointer test moves from another thread.
void FakeMovePointer(SURFOBJ*, LONG x, LONG, RECTL*) {
    g_fake->lastX = x;
    ++g_fake->moves;
}

BOOL FakeTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                 POINTL*, MIX mix) {
    Record("TextOut");
    g_fake->lastTarget = pso;
    g_fake->lastMix = mix;
    return TRUE;
}

BOOL FakeLineTo(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX mix) {
    Record("LineTo");
    g_fake->lastTarget = pso;
    g_fake->lastMix = mix;
    return TRUE;
}

BOOL FakeStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                    MIX mix) {
    Record("StrokePath");
    g_fake->lastTarget = pso;
    g_fake->lastMix = mix;
    return TRUE;
}

BOOL FakeFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX mix, FLONG) {
    Record("FillPath");
    g_fake->lastTarget = pso;
    g_fake->lastMix = mix;
    return TRUE;
}

BOOL FakeStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                    POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
    Record("StretchBlt");
    g_fake->lastTarget = psoDest;
    return TRUE;
}

// A dither of two colours: indices 3 and 4 (1 bpp: bits 1 and 0) in a checkerboard.
ULONG FakeDitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul) {
    Record("DitherColor");
    g_fake->ditherMode = iMode;
    g_fake->ditherRgb = rgb;
    auto* bytes = reinterpret_cast<BYTE*>(pul);
    for (int y = 0; y < 8; ++y) {
        if (iMode == DM_MONOCHROME) {
            // A monochrome row takes one ULONG, with its eight pixels in the low byte: 0xAA is
            // 10101010 for even rows and 0x55 is 01010101 for odd ones.
            pul[y] = y % 2 == 0 ? 0xAA : 0x55;
        } else {
            for (int x = 0; x < 8; ++x) {
                // Colour rows are packed eight bytes apart: row 0 reads 3, 4, 3, 4 and row 1 reads
                // 4, 3, 4, 3.
                bytes[y * 8 + x] = (x + y) % 2 == 0 ? 3 : 4;
            }
        }
    }
    // The pattern is written whatever the answer is, so a caller has to go by the answer and not
    // by the buffer.
    return g_fake->ditherAnswer;
}

// Drops the function's signature so that it fits the driver table. The pointer must be cast back
// to its true type before it is called.
template <typename Fn> PFN P(Fn fn) {
    return reinterpret_cast<PFN>(fn);
}

// Leaves out INDEX_DrvSwapBuffers, which gives the tests an index inside the valid range that has
// no function.
const DRVFN kFullTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, P(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
    {INDEX_DrvAssertMode, P(&FakeAssertMode)},
    {INDEX_DrvGetModes, P(&FakeGetModes)},
    {INDEX_DrvSynchronize, P(&FakeSynchronize)},
    {INDEX_DrvBitBlt, P(&FakeBitBlt)},
    {INDEX_DrvCopyBits, P(&FakeCopyBits)},
    {INDEX_DrvPaint, P(&FakePaint)},
    {INDEX_DrvEscape, P(&FakeEscape)},
    {INDEX_DrvCreateDeviceBitmap, P(&FakeCreateDeviceBitmap)},
    {INDEX_DrvDeleteDeviceBitmap, P(&FakeDeleteDeviceBitmap)},
    {INDEX_DrvSetPalette, P(&FakeSetPalette)},
    {INDEX_DrvSetPointerShape, P(&FakeSetPointerShape)},
    {INDEX_DrvMovePointer, P(&FakeMovePointer)},
    {INDEX_DrvTextOut, P(&FakeTextOut)},
    {INDEX_DrvLineTo, P(&FakeLineTo)},
    {INDEX_DrvStrokePath, P(&FakeStrokePath)},
    {INDEX_DrvFillPath, P(&FakeFillPath)},
    {INDEX_DrvStretchBlt, P(&FakeStretchBlt)},
    {INDEX_DrvDitherColor, P(&FakeDitherColor)},
};
// Only the functions every display driver has: the engine draws everything.
const DRVFN kMinimalTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, P(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
};
// Names the blit twice with the same function; the repeated index is enough for a refusal, even
// though the entries agree.
const DRVFN kDuplicateTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, P(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
    {INDEX_DrvBitBlt, P(&FakeBitBlt)},
    {INDEX_DrvBitBlt, P(&FakeBitBlt)},
};
// Apart from its last entry, one past the highest index, this table is complete, so the refusal
// can be put down to that entry.
const DRVFN kOutOfRangeTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, P(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
    {INDEX_LAST + 1, P(&FakeBitBlt)},
};
// Lacks one function that a display driver must have, while everything it does list is valid.
const DRVFN kNoEnableSurfaceTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
};
// Has every required function; the null pointer under an optional index is what must be refused.
const DRVFN kNullFunctionTable[] = {
    {INDEX_DrvEnablePDEV, P(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, P(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, P(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, P(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, P(&FakeDisableSurface)},
    {INDEX_DrvBitBlt, nullptr},
};

// What the next DrvEnableDriver answers.
struct EnableAnswer {
    // The defaults describe a good driver, and SetUp restores them. Table and count belong
    // together: a test that changes one has to change the other.
    BOOL result = TRUE;
    ULONG version = DDI_DRIVER_VERSION_NT4;
    const DRVFN* table = kFullTable;
    ULONG count = std::size(kFullTable);
} g_answer;
ULONG g_engineVersion = 0;
ULONG g_enableSize = 0;

BOOL FakeEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    g_engineVersion = iEngineVersion;
    g_enableSize = cj;
    // Fills in the whole answer even when the result is FALSE, so the loader must heed the result
    // and not the presence of a table.
    pded->iDriverVersion = g_answer.version;
    pded->c = g_answer.count;
    // The driver interface declares the pointer without const, but the tables are constant objects
    // and must not be written through it.
    pded->pdrvfn = const_cast<DRVFN*>(g_answer.table);
    return g_answer.result;
}

// ---- fixture -------------------------------------------------------------------------------

class WmHarness : public ::testing::Test {
protected:
    // The surface baseline is taken after the reset, so it counts what the fresh system holds. The
    // 16 by 8 mode at one byte per pixel keeps pixel positions easy to work out by hand.
    void SetUp() override {
        plat::ResetSystem();
        g_fake = &fake_;
        g_answer = EnableAnswer{};
        surfaces_ = plat::LiveSurfaceCount();
        mode_ = DEVMODEW{};
        mode_.dmSize = sizeof(DEVMODEW);
        mode_.dmPelsWidth = 16;
        mode_.dmPelsHeight = 8;
        mode_.dmBitsPerPel = 8;
    }
    // Runs after the test's own devices and bitmaps have gone out of scope, so whatever they
    // created must be deleted by now. The driver state is detached last.
    void TearDown() override {
        EXPECT_EQ(surfaces_, plat::LiveSurfaceCount()) << "leaked surfaces";
        g_fake = nullptr;
    }
    // An opaque handle: the fake driver stores or ignores it and does not dereference it.
    static HANDLE Miniport() { return reinterpret_cast<HANDLE>(0x6D00BEE4); }

    FakeState fake_;
    ULONG surfaces_ = 0;
    DEVMODEW mode_{};
};

using Calls = std::vector<std::string>;

TEST_F(WmHarness, DriverTableIsCopiedByIndex) {
    DisplayDriver driver(&FakeEnableDriver);
    ASSERT_TRUE(driver.Loaded());
    EXPECT_EQ(DDI_DRIVER_VERSION_NT4, g_engineVersion);
    EXPECT_EQ(sizeof(DRVENABLEDATA), g_enableSize);
    EXPECT_EQ(DDI_DRIVER_VERSION_NT4, driver.Version());
    for (const DRVFN& entry : kFullTable) {
        EXPECT_EQ(entry.pfn, driver.Function(entry.iFunc)) << "index " << entry.iFunc;
    }
    // An index without an entry and an index outside the range both answer null, so a caller needs
    // no range check of its own.
    EXPECT_EQ(nullptr, driver.Function(INDEX_DrvSwapBuffers));
    EXPECT_EQ(nullptr, driver.Function(INDEX_LAST + 1));
    // The mode list is available from the driver itself, with no device enabled.
    EXPECT_EQ(2 * sizeof(DEVMODEW), driver.GetModes(Miniport(), 0, nullptr));
}

TEST_F(WmHarness, BadDriverTablesAreRefused) {
    struct Case {
        const char* what;
        EnableAnswer answer;
    } const cases[] = {
        {"DrvEnableDriver fails",
         {FALSE, DDI_DRIVER_VERSION_NT4, kFullTable, std::size(kFullTable)}},
        {"index named twice",
         {TRUE, DDI_DRIVER_VERSION_NT4, kDuplicateTable, std::size(kDuplicateTable)}},
        {"index beyond the last",
         {TRUE, DDI_DRIVER_VERSION_NT4, kOutOfRangeTable, std::size(kOutOfRangeTable)}},
        {"no DrvEnableSurface",
         {TRUE, DDI_DRIVER_VERSION_NT4, kNoEnableSurfaceTable, std::size(kNoEnableSurfaceTable)}},
        {"NULL function",
         {TRUE, DDI_DRIVER_VERSION_NT4, kNullFunctionTable, std::size(kNullFunctionTable)}},
        {"newer engine wanted",
         {TRUE, DDI_DRIVER_VERSION_NT4 + 0x10000, kFullTable, std::size(kFullTable)}},
        {"no version", {TRUE, 0, kFullTable, std::size(kFullTable)}},
        {"count without table", {TRUE, DDI_DRIVER_VERSION_NT4, nullptr, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the driver object is built, because the constructor is what calls
        // FakeEnableDriver.
        g_answer = c.answer;
        DisplayDriver driver(&FakeEnableDriver);
        EXPECT_FALSE(driver.Loaded());
        EXPECT_EQ(nullptr, driver.Function(INDEX_DrvEnablePDEV));
        // A driver that did not load can still be handed to a device; Enable then refuses without
        // calling into it, as the empty call list after the loop confirms.
        DisplayDevice device(driver, Miniport());
        EXPECT_FALSE(device.Enable(mode_));
    }
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_FALSE(DisplayDriver(nullptr).Loaded());
}

TEST_F(WmHarness, EnableAndDisableRunTheSequence) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    // Asks for nine patterns to show the cap: the driver is asked for kMaxPatterns, and six come
    // back.
    ASSERT_TRUE(device.Enable(mode_, 9));
    EXPECT_EQ((Calls{"EnablePDEV", "CompletePDEV", "EnableSurface"}), fake_.calls);
    EXPECT_TRUE(device.Enabled());
    EXPECT_EQ(sizeof(GDIINFO), fake_.cjCaps);
    EXPECT_EQ(sizeof(DEVINFO), fake_.cjDevInfo);
    EXPECT_EQ(plat::wm::kMaxPatterns, fake_.cPat) << "the pattern request is capped";
    EXPECT_EQ(device.hdev(), fake_.enableHdev);
    EXPECT_EQ(Miniport(), fake_.enableMiniport);
    EXPECT_FALSE(fake_.deviceName.empty());
    EXPECT_EQ(device.hdev(), fake_.pdevs[0].hdev) << "DrvCompletePDEV gets the same HDEV";
    EXPECT_EQ(reinterpret_cast<DHPDEV>(&fake_.pdevs[0]), device.dhpdev());
    EXPECT_EQ(device.dhpdev(), device.device().dhpdev);
    EXPECT_EQ(16u, device.gdiInfo().ulHorzRes);
    EXPECT_EQ(GCAPS_OPAQUERECT, device.devInfo().flGraphicsCaps);
    EXPECT_EQ(6u, device.patternCount());
    for (ULONG i = 0; i < plat::wm::kMaxPatterns; ++i) {
        EXPECT_EQ(fake_.pdevs[0].patterns[i], device.pattern(i)) << "pattern " << i;
    }

    ASSERT_EQ(fake_.pdevs[0].primary, device.primary());
    SURFOBJ* primary = device.PrimarySurface();
    ASSERT_NE(nullptr, primary);
    EXPECT_EQ(device.primary(), primary->hsurf);
    // PrimarySurface returns this locked object. The lock is held from Enable to Disable, so the
    // pointer stays usable in between without locking it again.
    EXPECT_EQ(1u, plat::SurfaceFromHandle(device.primary())->locks) << "the harness holds a lock";
    EXPECT_EQ(device.dhpdev(), primary->dhpdev);
    EXPECT_FALSE(device.Enable(mode_)) << "already enabled";

    fake_.calls.clear();
    EXPECT_TRUE(device.AssertMode(false));
    EXPECT_EQ(FALSE, fake_.lastAssert);
    // From here the driver refuses, which shows that AssertMode returns the driver's answer and
    // not just whether the call was made.
    fake_.assertModeResult = FALSE;
    EXPECT_FALSE(device.AssertMode(true));
    EXPECT_EQ(TRUE, fake_.lastAssert);
    EXPECT_EQ(2 * sizeof(DEVMODEW), device.GetModes(0, nullptr));
    EXPECT_EQ(42u, device.Escape(41, 0, nullptr, 0, nullptr));

    fake_.calls.clear();
    // Takes down in the reverse order of Enable: the surface goes first, because the driver still
    // needs its PDEV to delete it.
    device.Disable();
    EXPECT_EQ((Calls{"DisableSurface", "DisablePDEV"}), fake_.calls);
    EXPECT_FALSE(device.Enabled());
    EXPECT_EQ(nullptr, device.PrimarySurface());
    EXPECT_EQ(nullptr, device.dhpdev());
    device.Disable();
    EXPECT_EQ(2u, fake_.calls.size()) << "a second Disable does nothing";
    // Without an enabled device there is nothing to assert, so this fails without reaching the
    // driver.
    EXPECT_FALSE(device.AssertMode(true));
}

TEST_F(WmHarness, DestructorDisablesTheDevice) {
    DisplayDriver driver(&FakeEnableDriver);
    {
        DisplayDevice device(driver, Miniport());
        ASSERT_TRUE(device.Enable(mode_));
        // Cleared after the enable, so what remains are the calls made by the destructor at the
        // end of the block.
        fake_.calls.clear();
    }
    EXPECT_EQ((Calls{"DisableSurface", "DisablePDEV"}), fake_.calls);
}

TEST_F(WmHarness, FailedEnableIsUndone) {
    struct Case {
        const char* what;
        bool failPdev, failSurface, unknownSurface;
        // The calls expected, undo included. A null surface leaves just the PDEV to disable; an
        // unknown nonzero handle means the driver did enable a surface, so DisableSurface comes
        // first.
        Calls calls;
    } const cases[] = {
        {"DrvEnablePDEV fails", true, false, false, {"EnablePDEV"}},
        {"DrvEnableSurface fails",
         false,
         true,
         false,
         {"EnablePDEV", "CompletePDEV", "EnableSurface", "DisablePDEV"}},
        {"DrvEnableSurface returns an unknown surface",
         false,
         false,
         true,
         {"EnablePDEV", "CompletePDEV", "EnableSurface", "DisableSurface", "DisablePDEV"}},
    };
    // Loaded once and shared by the cases: a failed Enable must leave the driver fit for the next
    // device.
    DisplayDriver driver(&FakeEnableDriver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.calls.clear();
        fake_.failEnablePDEV = c.failPdev;
        fake_.failEnableSurface = c.failSurface;
        fake_.unknownSurfaceHandle = c.unknownSurface;
        DisplayDevice device(driver, Miniport());
        EXPECT_FALSE(device.Enable(mode_));
        EXPECT_EQ(c.calls, fake_.calls);
        EXPECT_FALSE(device.Enabled());
        EXPECT_EQ(nullptr, device.dhpdev());
        EXPECT_EQ(nullptr, device.PrimarySurface());
        EXPECT_EQ(nullptr, device.pattern(0));
        // Checked while the device still exists, so the clean-up is the work of Enable itself and
        // not of the destructor.
        EXPECT_EQ(surfaces_, plat::LiveSurfaceCount()) << "the patterns were deleted";
    }
    // A later attempt with a working driver succeeds.
    fake_.failEnablePDEV = fake_.failEnableSurface = fake_.unknownSurfaceHandle = false;
    DisplayDevice device(driver, Miniport());
    EXPECT_TRUE(device.Enable(mode_));
}

// ---- routing ---------------------------------------------------------------------------------

// An engine bitmap outside any device.
struct MemoryBitmap {
    // Not associated with a device, so it has no hooks of its own; a call that involves it can
    // reach the driver through the other surface alone.
    MemoryBitmap() {
        hsurf = EngCreateBitmap(SIZEL{16, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
        pso = EngLockSurface(hsurf);
    }
    ~MemoryBitmap() {
        // The lock is given back before the surface is deleted.
        EngUnlockSurface(pso);
        EngDeleteSurface(hsurf);
    }
    // Holds for one byte per pixel. Rows lie lDelta bytes apart, which may be more than the width,
    // so At(1, 1) reads the byte at lDelta + 1.
    BYTE At(LONG x, LONG y) const {
        return static_cast<const BYTE*>(pso->pvScan0)[y * pso->lDelta + x];
    }
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
};

TEST_F(WmHarness, HookedCallsGoToTheDriver) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    SURFOBJ* screen = device.PrimarySurface();
    MemoryBitmap memory;
    RECTL rect{0, 0, 4, 4};
    POINTL origin{0, 0};
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x42);

    fake_.calls.clear();
    EXPECT_TRUE(device.BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                              &brush, &origin, 0xF0F0));
    EXPECT_EQ(screen, fake_.lastTarget);
    EXPECT_EQ(0xF0F0u, fake_.lastRop4);
    // A blit from the screen into memory belongs to the screen's driver as well.
    fake_.blits = 0;
    EXPECT_TRUE(device.BitBlt(memory.pso, screen, nullptr, nullptr, nullptr, &rect, &origin,
                              nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(memory.pso, fake_.lastTarget);
    // One copy in each direction: it is enough for either the source or the target to be the
    // screen.
    EXPECT_TRUE(device.CopyBits(memory.pso, screen, nullptr, nullptr, &rect, &origin));
    EXPECT_TRUE(device.CopyBits(screen, memory.pso, nullptr, nullptr, &rect, &origin));
    EXPECT_EQ(screen, fake_.lastTarget);
    EXPECT_TRUE(device.Paint(screen, nullptr, &brush, &origin, 0x0D0D));
    EXPECT_EQ(0x0D0Du, fake_.lastMix);
    EXPECT_EQ((Calls{"BitBlt", "BitBlt", "CopyBits", "CopyBits", "Paint"}), fake_.calls);
    // The driver's answer is final: the fake draws nothing, so a changed pixel would mean the
    // engine had drawn too.
    EXPECT_EQ(0, memory.At(0, 0)) << "the engine did not draw";
}

TEST_F(WmHarness, DeviceBitmapsAndPalettesGoThroughTheDriver) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    fake_.calls.clear();

    HBITMAP hbm = device.CreateDeviceBitmap(SIZEL{32, 9}, BMF_8BPP);
    ASSERT_NE(nullptr, hbm);
    SURFOBJ* pso = EngLockSurface(hbm);
    ASSERT_NE(nullptr, pso);
    EXPECT_EQ(STYPE_DEVBITMAP, pso->iType);
    RECTL rect{0, 0, 8, 8};
    // No hook of the screen is involved here, since the screen takes no part in this blit.
    EXPECT_TRUE(device.BitBlt(pso, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                              nullptr, nullptr, 0x0000));
    EXPECT_EQ(pso, fake_.lastTarget) << "a device bitmap's own hooks route the blit";
    // The lock taken above is returned before the bitmap is deleted.
    EngUnlockSurface(pso);
    device.DeleteDeviceBitmap(hbm);
    EXPECT_EQ(reinterpret_cast<DHSURF>(0xD5), fake_.deletedDhsurf);
    EXPECT_EQ(nullptr, plat::SurfaceFromHandle(hbm)) << "GDI deletes the surface afterwards";

    ULONG colors[4] = {0x10, 0x20, 0x30, 0x40};
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 4, colors, 0, 0, 0);
    // Three colours from entry 1 of four: 0x20, 0x30 and 0x40.
    EXPECT_TRUE(device.SetPalette(hpal, 1, 3));
    EXPECT_EQ((std::vector<ULONG>{0x20, 0x30, 0x40}), fake_.paletteColors);
    EXPECT_FALSE(device.SetPalette(hpal, 2, 3)) << "the driver got fewer colours than asked";
    EXPECT_TRUE(EngDeletePalette(hpal));
    // Refused before the driver is asked, which is why the list below holds two SetPalette calls
    // and not three.
    EXPECT_FALSE(device.SetPalette(hpal, 0, 1)) << "deleted palette";
    EXPECT_EQ(
        (Calls{"CreateDeviceBitmap", "BitBlt", "DeleteDeviceBitmap", "SetPalette", "SetPalette"}),
        fake_.calls);
}

TEST_F(WmHarness, UnhookedCallsGoToTheEngine) {
    // The driver exports the functions but hooks only synchronisation for its screen.
    fake_.hooks = HOOK_SYNCHRONIZE;
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    SURFOBJ* screen = device.PrimarySurface();
    MemoryBitmap memory;
    POINTL origin{0, 0};
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x42);

    fake_.calls.clear();
    // Right and bottom are exclusive, so this covers the pixels x = 1 and x = 2 of row 1. The
    // checks below look at both and at the neighbour on either side.
    RECTL fill{1, 1, 3, 2};
    EXPECT_TRUE(device.BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &fill, nullptr, nullptr,
                              &brush, &origin, ROP4_FROM_ROP3(0xF0)));
    // Before the engine touches a surface the driver may still be drawing on, it calls the
    // driver's synchronisation once for this blit.
    EXPECT_EQ((Calls{"Synchronize"}), fake_.calls) << "the engine synchronised with the driver";
    EXPECT_EQ(device.dhpdev(), fake_.syncDhpdev);
    const BYTE* row1 = static_cast<const BYTE*>(screen->pvScan0) + screen->lDelta;
    EXPECT_EQ(0, row1[0]);
    EXPECT_EQ(0x42, row1[1]);
    EXPECT_EQ(0x42, row1[2]);
    EXPECT_EQ(0, row1[3]);

    // Screen to memory through the engine.
    RECTL copy{0, 0, 4, 2};
    POINTL from{0, 0};
    EXPECT_TRUE(device.CopyBits(memory.pso, screen, nullptr, nullptr, &copy, &from));
    // Pixel (1, 1) was filled on the screen and (0, 1) was not, so the pair shows that the copy
    // kept its position.
    EXPECT_EQ(0x42, memory.At(1, 1));
    EXPECT_EQ(0, memory.At(0, 1));

    // Paint: a mix becomes the matching ROP over the clip's bounds.
    plat::EngClip clip;
    // Covers x = 4 and x = 5 of row 0; the pixels to the right and below must stay 0.
    plat::InitClip(clip, {RECTL{4, 0, 6, 1}});
    EXPECT_TRUE(device.Paint(memory.pso, &clip, &brush, &origin, 0x0D0D)); // R2_COPYPEN
    EXPECT_EQ(0x42, memory.At(4, 0));
    EXPECT_EQ(0x42, memory.At(5, 0));
    EXPECT_EQ(0, memory.At(6, 0));
    EXPECT_EQ(0, memory.At(4, 1));
    EXPECT_TRUE(device.Paint(memory.pso, nullptr, &brush, &origin, 0x0606)); // R2_NOT: all
    // The inversion turns the painted 0x42 into 0xBD and an untouched 0 into 0xFF. The last
    // corner, (15, 7), shows that a null clip means the whole surface.
    EXPECT_EQ(0xBD, memory.At(4, 0));
    EXPECT_EQ(0xFF, memory.At(15, 7));
    // Mix codes run from 0x01 to 0x10, so 0x00 in the low byte and 0x11 are both refused.
    EXPECT_FALSE(device.Paint(memory.pso, nullptr, &brush, &origin, 0x0000)) << "no such mix";
    EXPECT_FALSE(device.Paint(memory.pso, nullptr, &brush, &origin, 0x1111));
    for (const std::string& call : fake_.calls) {
        EXPECT_EQ("Synchronize", call) << "no drawing call may reach the driver";
    }
}

TEST_F(WmHarness, EngineDrawsForADriverWithoutDrawingFunctions) {
    g_answer.table = kMinimalTable;
    g_answer.count = std::size(kMinimalTable);
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    // Being routed to the driver takes two things: the hook bit and a function in the table. Here
    // the second is lacking, so the engine draws.
    ASSERT_TRUE(device.Enable(mode_)); // hooks everything but exports nothing to hook
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 7);
    POINTL origin{0, 0};
    // White does not depend on the brush: the result is 0xFF and not the brush's 7.
    EXPECT_TRUE(device.Paint(device.PrimarySurface(), nullptr, &brush, &origin, 0x1010)); // white
    EXPECT_EQ(0xFF, static_cast<const BYTE*>(device.PrimarySurface()->pvScan0)[5]);
    EXPECT_TRUE(device.AssertMode(false)) << "no DrvAssertMode: nothing to refuse";
    // For an absent optional function the harness answers by itself: zero for a size or an escape,
    // null for a bitmap.
    EXPECT_EQ(0u, device.GetModes(0, nullptr));
    EXPECT_EQ(0u, device.Escape(1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, device.CreateDeviceBitmap(SIZEL{32, 32}, BMF_8BPP));
}

// Text, lines, paths and stretches: to the driver under their hooks, to the engine without.
TEST_F(WmHarness, TextLinesAndPathsAreRoutedByTheirHooks) {
    // Two rows with the top two bits set: a solid glyph of 2 by 2 pixels. Placed at (6, 4) with
    // the origin (0, -2), it covers x 6 to 7 and y 2 to 3.
    const BYTE glyphBits[2] = {0xC0, 0xC0};
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, {{{6, 4}, {0, -2}, {2, 2}, glyphBits}}));
    plat::EngPath path;
    plat::InitPath(path, {plat::Polyline({{0, 5}, {3, 5}, {3, 7}}, true)});
    RECTL to{0, 0, 4, 4};
    RECTL from{0, 0, 2, 2};
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x42);
    POINTL origin{0, 0};
    const MIX mix = 0x0D0D;
    // The same five calls serve both halves of the test, so the hooks are the one thing that
    // decides where they go.
    auto drawAll = [&](DisplayDevice& device, SURFOBJ* target, SURFOBJ* source) {
        EXPECT_TRUE(device.TextOut(target, &str, nullptr, nullptr, nullptr, nullptr, &brush,
                                   nullptr, &origin, mix));
        EXPECT_TRUE(device.LineTo(target, nullptr, &brush, 10, 0, 10, 3, nullptr, mix));
        EXPECT_TRUE(
            device.StrokePath(target, &path, nullptr, nullptr, &brush, &origin, nullptr, mix));
        EXPECT_TRUE(
            device.FillPath(target, &path, nullptr, &brush, &origin, mix, FP_ALTERNATEMODE));
        EXPECT_TRUE(device.StretchBlt(target, source, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &to, &from, nullptr, COLORONCOLOR));
    };

    fake_.hooks = HOOK_TEXTOUT | HOOK_LINETO | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STRETCHBLT;
    {
        DisplayDriver driver(&FakeEnableDriver);
        DisplayDevice device(driver, Miniport());
        ASSERT_TRUE(device.Enable(mode_));
        SURFOBJ* screen = device.PrimarySurface();
        MemoryBitmap memory;
        fake_.calls.clear();
        drawAll(device, screen, memory.pso);
        EXPECT_EQ((Calls{"TextOut", "LineTo", "StrokePath", "FillPath", "StretchBlt"}),
                  fake_.calls);
        // The target was last stored by the stretch, but the mix by the path fill, because
        // FakeStretchBlt does not store one.
        EXPECT_EQ(screen, fake_.lastTarget);
        EXPECT_EQ(mix, fake_.lastMix);
        // A stretch from the screen into memory belongs to the screen's driver as well.
        fake_.calls.clear();
        EXPECT_TRUE(device.StretchBlt(memory.pso, screen, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &to, &from, nullptr, COLORONCOLOR));
        EXPECT_EQ((Calls{"StretchBlt"}), fake_.calls);
        EXPECT_EQ(memory.pso, fake_.lastTarget);
        EXPECT_EQ(0, static_cast<const BYTE*>(screen->pvScan0)[0]) << "the engine drew";
        device.Disable();
    }

    // Hooks are fixed when the surface is enabled, so the second half needs a device of its own.
    fake_.hooks = HOOK_SYNCHRONIZE;
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    SURFOBJ* screen = device.PrimarySurface();
    MemoryBitmap memory;
    // A value unlike the brush's, so the stretched pixel cannot be mistaken for a painted one.
    static_cast<BYTE*>(memory.pso->pvScan0)[0] = 0x17;
    fake_.calls.clear();
    drawAll(device, screen, memory.pso);
    for (const std::string& call : fake_.calls) {
        EXPECT_EQ("Synchronize", call) << "no drawing call may reach the driver";
    }
    auto at = [&](LONG x, LONG y) {
        return static_cast<const BYTE*>(screen->pvScan0)[y * screen->lDelta + x];
    };
    // Doubling 2 by 2 to 4 by 4 spreads source pixel (0, 0) over x and y 0 to 1, so (1, 1) shows
    // its value.
    EXPECT_EQ(0x17, at(1, 1)) << "the stretch";
    EXPECT_EQ(0x42, at(6, 2)) << "the glyph";
    EXPECT_EQ(0x42, at(7, 3)) << "the glyph";
    EXPECT_EQ(0x42, at(10, 2)) << "the line";
    // A line leaves out its end point: from (10, 0) to (10, 3) it paints y = 0, 1 and 2.
    EXPECT_EQ(0, at(10, 3)) << "the line's last pixel";
    // The slanted edge from (0, 5) to (3, 7) crosses y = 6 at x = 1.5, so (2, 6) lies inside the
    // triangle.
    EXPECT_EQ(0x42, at(2, 6)) << "the path";
}

TEST_F(WmHarness, DitheredBrushesComeFromTheDriver) {
    fake_.hooks = HOOK_SYNCHRONIZE;
    fake_.caps = GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    SURFOBJ* screen = device.PrimarySurface();
    POINTL origin{0, 0};

    plat::wm::DitherBrush brush;
    // The target's format picks the mode: an 8 bpp surface asks for the default dither and gets an
    // 8 bpp pattern.
    ASSERT_TRUE(device.MakeDitherBrush(brush, screen, 0x00336699));
    EXPECT_EQ(static_cast<ULONG>(DM_DEFAULT), fake_.ditherMode);
    EXPECT_EQ(0x00336699u, fake_.ditherRgb);
    ASSERT_NE(nullptr, brush.pattern());
    EXPECT_EQ(static_cast<ULONG>(BMF_8BPP), brush.pattern()->iBitmapFormat);
    EXPECT_TRUE(device.Paint(screen, nullptr, brush.get(), &origin, 0x0D0D));
    const BYTE* row1 = static_cast<const BYTE*>(screen->pvScan0) + screen->lDelta;
    // In row 1 the checkerboard is shifted: x + y is 1 at the first pixel, giving 4, and 2 at the
    // next, giving 3.
    EXPECT_EQ(4, row1[0]);
    EXPECT_EQ(3, row1[1]);

    // A monochrome target gets the monochrome dither.
    HSURF hmono = EngCreateBitmap(SIZEL{16, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* mono = EngLockSurface(hmono);
    plat::wm::DitherBrush monoBrush;
    ASSERT_TRUE(device.MakeDitherBrush(monoBrush, mono, 0x00808080));
    EXPECT_EQ(static_cast<ULONG>(DM_MONOCHROME), fake_.ditherMode);
    EXPECT_TRUE(device.Paint(mono, nullptr, monoBrush.get(), &origin, 0x0D0D));
    // The driver's row bytes arrive unchanged: 0xAA for row 0 and 0x55 for row 1, one lDelta
    // further on.
    EXPECT_EQ(0xAA, static_cast<const BYTE*>(mono->pvScan0)[0]);
    EXPECT_EQ(0x55, static_cast<const BYTE*>(mono->pvScan0)[mono->lDelta]);

    // A second dither replaces the first; a refusal leaves the brush as it was.
    ASSERT_TRUE(device.MakeDitherBrush(brush, screen, 0x00FFFFFF));
    // Any answer but DCR_DRIVER would leave the caller without a driver pattern to use. The fake
    // still writes its buffer, yet the brush keeps the pattern it had.
    fake_.ditherAnswer = DCR_SOLID;
    EXPECT_FALSE(device.MakeDitherBrush(brush, screen, 0x00010203));
    EXPECT_NE(nullptr, brush.pattern());
    fake_.calls.clear();
    HSURF h16 = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_16BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* s16 = EngLockSurface(h16);
    // Turned down because of the format alone: the empty call list shows that the driver was not
    // asked.
    EXPECT_FALSE(device.MakeDitherBrush(brush, s16, 0x00010203)) << "no dither for 16 bpp";
    EXPECT_TRUE(fake_.calls.empty());
    EngUnlockSurface(s16);
    EngDeleteSurface(h16);
    EngUnlockSurface(mono);
    EngDeleteSurface(hmono);
}

TEST_F(WmHarness, NoDitherWithoutTheCapability) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    plat::wm::DitherBrush brush;
    fake_.calls.clear();
    // The default capabilities hold no dither bit, so the harness refuses before calling
    // DrvDitherColor, although the driver exports it.
    EXPECT_FALSE(device.MakeDitherBrush(brush, device.PrimarySurface(), 0x00336699));
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_EQ(nullptr, brush.pattern());
}

TEST(WmRop4FromMix, StandardMixes) {
    // Expected ROP3 codes are the standard pattern/destination operations: BLACKNESS 0x00,
    // Pn 0x0F, DSTINVERT 0x55, PATINVERT 0x5A, DPa 0xA0, D 0xAA, PATCOPY 0xF0, DPo 0xFA,
    // WHITENESS 0xFF.
    struct Case {
        ULONG mix;
        ULONG rop4;
    } const cases[] = {
        {0x0101, 0x0000}, {0x0404, 0x0F0F}, {0x0606, 0x5555}, {0x0707, 0x5A5A},
        {0x0909, 0xA0A0}, {0x0B0B, 0xAAAA}, {0x0D0D, 0xF0F0}, {0x0F0F, 0xFAFA},
        {0x1010, 0xFFFF}, {0x0B0D, 0xAAF0}, {0x000D, 0xF0F0},
    };
    for (const Case& c : cases) {
        // A start value that matches none of the expected results, so a conversion that reports
        // success without writing is caught.
        ULONG rop4 = 0xDEAD;
        ASSERT_TRUE(plat::wm::Rop4FromMix(c.mix, &rop4)) << std::hex << "mix 0x" << c.mix;
        // The low byte gives the foreground and the high byte the background: 0x0B0D becomes 0xAA
        // over 0xF0. With a zero high byte the background follows the foreground, so 0x000D gives
        // 0xF0F0.
        EXPECT_EQ(c.rop4, rop4) << std::hex << "mix 0x" << c.mix << ": expected 0x" << c.rop4
                                << " got 0x" << rop4;
    }
    ULONG rop4 = 0;
    // Refused in turn: low byte zero, low byte above 0x10, high byte above 0x10, and a good high
    // byte with a low byte above 0x10.
    for (ULONG bad : {0x0000u, 0x0011u, 0x110Du, 0x0D00u + 0x11u}) {
        EXPECT_FALSE(plat::wm::Rop4FromMix(bad, &rop4)) << std::hex << "mix 0x" << bad;
    }
}

// ---- serialisation ---------------------------------------------------------------------------

TEST_F(WmHarness, CallsIntoTheDriverAreSerialised) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    SURFOBJ* screen = device.PrimarySurface();
    fake_.blits = 1; // skip recording: the call list is not thread-safe

    constexpr int kThreads = 4;
    constexpr int kCalls = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            RECTL rect{0, 0, 1, 1};
            for (int i = 0; i < kCalls; ++i) {
                device.BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                              nullptr, nullptr, 0xAAAA);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The count starts at 1 and four threads add 25 each, which makes 101: no call was lost.
    EXPECT_EQ(1 + kThreads * kCalls, fake_.blits.load());
    // Exactly one: the blits did enter the driver, and no two of them overlapped during their
    // sleeps.
    EXPECT_EQ(1, fake_.maxInside.load()) << "two calls were inside the driver at once";

    // The harness's lock is the device's: while a test holds it, no call enters the driver.
    std::atomic<bool> done{false};
    {
        auto lock = device.Lock();
        std::thread other([&] {
            RECTL rect{0, 0, 1, 1};
            device.BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                          nullptr, nullptr, 0xAAAA);
            done = true;
        });
        // Gives the other thread time to arrive at the lock. If it starts late, done is still
        // false, so timing cannot fail the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(done.load());
        // Has to come before the join: the thread waits for this lock, and joining it first would
        // deadlock.
        lock.unlock();
        other.join();
    }
    EXPECT_TRUE(done.load());
}

// Pointer shapes go to the driver under the device lock; moves too, unless the driver claims
// GCAPS_ASYNCMOVE: then a move enters the driver while another thread holds the device.
// After a mode change the harness sets the last pointer again from its own copy, at the last
// position; a hidden pointer is set hidden (x = -1), and no pointer at all is not set.
TEST_F(WmHarness, AModeChangeSetsTheLastPointerAgain) {
    DisplayDriver driver(&FakeEnableDriver);
    DisplayDevice device(driver, Miniport());
    ASSERT_TRUE(device.Enable(mode_));
    {
        // A monochrome pointer mask is twice the pointer's height, with the AND half above the XOR
        // half, so 64 rows make a 32 by 32 pointer.
        HBITMAP hbm = EngCreateBitmap(SIZEL{32, 64}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* mask = EngLockSurface(hbm);
        ASSERT_NE(mask, nullptr);
        *static_cast<BYTE*>(mask->pvScan0) = 0xA5;
        EXPECT_EQ(device.SetPointerShape(mask, nullptr, nullptr, 3, 4, 10, 11, nullptr, SPS_CHANGE),
                  SPS_ACCEPT_NOEXCLUDE);
        EngUnlockSurface(mask);
        EngDeleteSurface(hbm); // the caller's mask is gone before the mode changes
    }
    // Replaces the position (10, 11) given with the shape; the mode change has to use this one.
    device.MovePointer(12, 13, nullptr);
    fake_.calls.clear();
    // Wiped so that the 0xA5 checked below has to come from the call made during the mode change.
    fake_.lastMaskByte = 0;
    DEVMODEW other = mode_;
    other.dmPelsWidth = 32;
    // The new mode enables a second PDEV beside the old one, so the primary surface is another
    // object afterwards.
    ASSERT_TRUE(device.ChangeMode(other));
    EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "SetPointerShape"), 1);
    EXPECT_EQ(fake_.lastTarget, device.PrimarySurface()) << "on the new surface";
    EXPECT_EQ(fake_.lastMaskByte, 0xA5) << "the shape's copy";
    EXPECT_EQ(fake_.lastXHot, 3);
    EXPECT_EQ(fake_.lastYHot, 4);
    EXPECT_EQ(fake_.lastPointerFlags, FLONG{SPS_CHANGE});
    EXPECT_EQ(fake_.lastX, 12) << "where it was moved last";
    // FakeMovePointer does not store y, so this 13 can have arrived only through the shape call of
    // the mode change.
    EXPECT_EQ(fake_.lastY, 13);

    device.MovePointer(-1, 0, nullptr);
    ASSERT_TRUE(device.ChangeMode(mode_));
    EXPECT_EQ(fake_.lastX, -1) << "a hidden pointer stays hidden";
    EXPECT_EQ(fake_.lastMaskByte, 0xA5);

    // A null shape is still passed to the driver, and it makes the harness forget its copy, so the
    // next mode change has nothing to restore.
    EXPECT_EQ(device.SetPointerShape(nullptr, nullptr, nullptr, 0, 0, 5, 5, nullptr, 0),
              SPS_ACCEPT_NOEXCLUDE);
    fake_.calls.clear();
    ASSERT_TRUE(device.ChangeMode(other));
    EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "SetPointerShape"), 0)
        << "no shape, nothing to set";
    device.Disable();
}

TEST_F(WmHarness, PointerMovesSkipTheDeviceLockOnlyForAsynchronousDrivers) {
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async);
        // The driver reports the capability from DrvEnablePDEV, so it has to be chosen before
        // Enable.
        fake_.asyncMove = async;
        DisplayDriver driver(&FakeEnableDriver);
        DisplayDevice device(driver, Miniport());
        ASSERT_TRUE(device.Enable(mode_));
        // A mask without bits will do here, as the driver is expected to get this very object and
        // not a copy.
        SURFOBJ mask{};
        EXPECT_EQ(device.SetPointerShape(&mask, nullptr, nullptr, 1, 2, 30, 40, nullptr, 0),
                  SPS_ACCEPT_NOEXCLUDE);
        EXPECT_EQ(fake_.lastTarget, device.PrimarySurface());
        EXPECT_EQ(fake_.lastMask, &mask);
        EXPECT_EQ(fake_.lastY, 40);

        // Clears the move left from the previous round; setting the shape does not count as a
        // move.
        fake_.moves = 0;
        auto lock = device.Lock();
        std::thread mover([&] { device.MovePointer(7, 8, nullptr); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // With the device held by this thread, an ordinary driver has seen no move yet, while an
        // asynchronous one already has. The sleep above is what gives the second case time to
        // happen.
        EXPECT_EQ(fake_.moves.load(), async ? 1 : 0);
        // Released before the join, because in the synchronous case the mover is still waiting for
        // it.
        lock.unlock();
        mover.join();
        // Either way the move arrives exactly once: it is delayed by the lock, not dropped.
        EXPECT_EQ(fake_.moves.load(), 1);
        EXPECT_EQ(fake_.lastX, 7);
        device.Disable();
        device.MovePointer(9, 9, nullptr);
        EXPECT_EQ(fake_.moves.load(), 1) << "no move reaches a disabled device";
    }
}

} // namespace

// The display tests' boot fixture: see boot_fixture.h.
#include "tests/display/boot_fixture.h"

#include "display/drv.h"

namespace kvxtest {

// Builds mode requests, counts live resources, and brings the emulated board, probe, driver and
// display device up and down for a test. Boot makes a config and a mode, hands them to CreateBoard
// and finishes with Enable. CreateBoard also stores baseline_, which ShutdownAndCheckLeaks later
// compares with a fresh count. The four owned objects are built as board, probe, driver, device,
// and are released in the reverse order.
DEVMODEW MakeDevMode(ULONG width, ULONG height, ULONG bpp, ULONG frequency) {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmLogPixels = 96;
    dm.dmPelsWidth = width;
    dm.dmPelsHeight = height;
    dm.dmBitsPerPel = bpp;
    dm.dmDisplayFrequency = frequency;
    // One nonzero argument flags all four fields as set, so 640, 480, 16, 0 still marks the
    // frequency as given, with value 0. With four zeros dmFields stays 0.
    if (width != 0 || height != 0 || bpp != 0 || frequency != 0)
        dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    return dm;
}

ResourceCounts CountResources() {
    ResourceCounts c;
    // This tag and the next differ only in the order of their middle letters, and their blocks are
    // counted apart.
    c.driverBlocks = plat::PoolOutstanding(plat::MakeTag('D', 'K', 'V', 'X')).blocks;
    c.nodePoolBlocks = plat::PoolOutstanding(plat::MakeTag('D', 'V', 'K', 'X')).blocks;
    c.allBlocks = plat::PoolOutstanding().blocks;
    c.surfaces = plat::LiveSurfaceCount();
    c.palettes = plat::LivePaletteCount();
    return c;
}

::testing::AssertionResult SameResources(const ResourceCounts& before,
                                         const ResourceCounts& after) {
    // Compares for equality, so a count that fell fails as well as one that rose.
    if (before.driverBlocks == after.driverBlocks &&
        before.nodePoolBlocks == after.nodePoolBlocks && before.allBlocks == after.allBlocks &&
        before.surfaces == after.surfaces && before.palettes == after.palettes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "leak: DKVX blocks " << before.driverBlocks << " -> " << after.driverBlocks
           << ", DVKX blocks " << before.nodePoolBlocks << " -> " << after.nodePoolBlocks
           << ", all pool blocks " << before.allBlocks << " -> " << after.allBlocks << ", surfaces "
           << before.surfaces << " -> " << after.surfaces << ", palettes " << before.palettes
           << " -> " << after.palettes;
}

void BootFixture::SetUp() {
    plat::ResetSystem();
    // Each test is a fresh boot of the driver image too.
    kvxdisp::SupportImageUnload();
}

void BootFixture::TearDown() {
    // The device was built on the driver and the board's miniport, so it goes first. Everything is
    // released before the driver image state is unloaded below.
    device_.reset();
    driver_.reset();
    probe_.reset();
    board_.reset();
    kvxdisp::SupportImageUnload();
}

void BootFixture::CreateBoard(const board::BoardConfig& config) {
    // Released before the new board is made, because assigning over board_ would construct the new
    // board while the old one and its device were still alive.
    device_.reset();
    driver_.reset();
    probe_.reset();
    board_.reset();
    board_ = std::make_unique<board::Board>(config);
    probe_ = std::make_unique<board::BoardProbe>(*board_);
    // Taken after the board and probe exist but before the driver loads, so what those two hold is
    // not counted as a leak while anything from loading onward is.
    baseline_ = CountResources();
    driver_ = std::make_unique<plat::wm::DisplayDriver>(&::DrvEnableDriver);
    device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, board_->Miniport());
}

bool BootFixture::Boot(ULONG width, ULONG height, ULONG bpp, ULONG frequency, ULONG dmaMode) {
    board::BoardConfig config;
    config.dmaMode = dmaMode;
    return Boot(MakeDevMode(width, height, bpp, frequency), config);
}

bool BootFixture::Boot(const DEVMODEW& mode, const board::BoardConfig& config) {
    CreateBoard(config);
    return Enable(mode);
}

bool BootFixture::Enable(const DEVMODEW& mode) {
    // Needs an earlier CreateBoard, since device_ is null until then.
    return device_->Enable(mode);
}

void BootFixture::ShutdownAndCheckLeaks() {
    device_->Disable();
    EXPECT_TRUE(SameResources(baseline_, CountResources()));
}

std::vector<std::uint32_t> BootFixture::IoctlCodes() const {
    std::vector<std::uint32_t> codes;
    for (const board::RequestRecord& r : probe_->RequestLog())
        codes.push_back(r.code);
    return codes;
}

size_t BootFixture::CountIoctl(std::uint32_t code) const {
    size_t n = 0;
    for (const board::RequestRecord& r : probe_->RequestLog())
        n += r.code == code ? 1 : 0;
    return n;
}

} // namespace kvxtest

// A test fixture that boots kvxdisp on the emulated board through the window-manager harness:
// a fresh system, a board in a chosen configuration (DMA mode, execution policy, mode list) with a
// probe on it, the driver loaded through its DrvEnableDriver, and one display device enabled in a
// chosen mode.
// Teardown disables the device and checks that the driver left no kernel-pool block, engine
// surface or palette behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"
#include "display/display.h"
#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace kvxtest {

// A DEVMODEW asking for a mode; all zeros asks for the miniport's first usable mode.
DEVMODEW MakeDevMode(ULONG width, ULONG height, ULONG bpp, ULONG frequency = 0);

// Outstanding kernel-pool blocks and engine objects, for leak checks.
struct ResourceCounts {
    SIZE_T driverBlocks = 0;   // tag DKVX
    SIZE_T nodePoolBlocks = 0; // tag DVKX
    SIZE_T allBlocks = 0;
    ULONG surfaces = 0;
    ULONG palettes = 0;
};
ResourceCounts CountResources();
::testing::AssertionResult SameResources(const ResourceCounts& before, const ResourceCounts& after);

class BootFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the board (replacing an earlier one) and loads the driver.
    void CreateBoard(const board::BoardConfig& config = {});
    // Creates the board with the DMA mode and enables a device in the mode.
    bool Boot(ULONG width, ULONG height, ULONG bpp, ULONG frequency = 0, ULONG dmaMode = 0);
    bool Boot(const DEVMODEW& mode, const board::BoardConfig& config);
    // Enables the device on the current board.
    bool Enable(const DEVMODEW& mode);
    // Disables the device and checks that everything the driver made is released.
    void ShutdownAndCheckLeaks();

    board::Board& Board() { return *board_; }
    // The probe on the board: its access and request logs and request fault injection.
    board::BoardProbe& Probe() { return *probe_; }
    plat::wm::DisplayDriver& Driver() { return *driver_; }
    plat::wm::DisplayDevice& Device() { return *device_; }
    kvxdisp::PDEV* Pdev() { return kvxdisp::PdevOf(device_->dhpdev()); }
    kvx::MiniportSharedBlock* Shared() { return board_->Shared(); }

    // Control codes the miniport received since the last ClearRequestLog, in order.
    std::vector<std::uint32_t> IoctlCodes() const;
    size_t CountIoctl(std::uint32_t code) const;

    ResourceCounts baseline_{};

private:
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<board::BoardProbe> probe_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
};

} // namespace kvxtest

// A test fixture that boots kvxdisp on the emulated board through the window-manager harness:
// a fresh system, a board in a chosen configuration (DMA mode, execution policy, mode list) with a
// probe on it and a reply-editing miniport in front of it, the driver loaded through its
// DrvEnableDriver, and one display device enabled in a chosen mode.
// Teardown disables the device and checks that the driver left no kernel-pool block, engine
// surface, palette, AGP page or bus-interface memory block behind.
//
// Also the helpers the display tests share: hex formatting, DrvSynchronize, screen pixels and
// engine bitmaps owned by a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/display.h"
#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"
#include "tools/glhost/resources.h"

namespace kvxtest {

// 0x%08X, for failure messages.
std::string Hex(std::uint32_t value);

// One blitter command read back from the 2D command buffer: its header, its payload words, and
// for an operation with an inline source the inline data that follows it.
struct BlitCommand {
    std::uint32_t header;
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> data;
};
// The blitter commands in the command buffer between two CPU addresses, in order (NOPs, fences
// and the synchronisation words skipped). Whether an operation has inline data is read from the
// control word the last packet or state command loaded.
std::vector<BlitCommand> BlitCommandsBetween(ULONG begin, ULONG end);

// A DEVMODEW asking for a mode; all zeros asks for the miniport's first usable mode.
DEVMODEW MakeDevMode(ULONG width, ULONG height, ULONG bpp, ULONG frequency = 0);

// The leak count of the host helper (tools/glhost/resources.h).
using glhost::CountResources;
using glhost::ResourceCounts;
::testing::AssertionResult SameResources(const ResourceCounts& before, const ResourceCounts& after);

// A miniport in front of the board's: forwards every request and lets a test edit the reply to
// one request (its bytes and the count of bytes returned) before the driver sees it.
class ReplyEditingMiniport final : public plat::MiniportHandler {
public:
    using Edit = std::function<void(BYTE* out, DWORD* returned)>;
    explicit ReplyEditingMiniport(HANDLE inner);
    ~ReplyEditingMiniport() override;
    ReplyEditingMiniport(const ReplyEditingMiniport&) = delete;
    ReplyEditingMiniport& operator=(const ReplyEditingMiniport&) = delete;

    HANDLE Handle() const { return handle_; }
    // Edits every later successful reply to `code`; an empty edit stops editing.
    void EditReply(std::uint32_t code, Edit edit);
    DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                          DWORD* returned) override;

private:
    plat::MiniportHandler* inner_;
    HANDLE handle_;
    std::uint32_t code_ = 0;
    Edit edit_;
};

// Cuts a reply to its first `bytes` bytes (the rest zeroed, the count returned lowered).
ReplyEditingMiniport::Edit Truncate(DWORD bytes);

// An engine bitmap owned by a test: created top-down, locked, and deleted with the owner.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(LONG cx, LONG cy, ULONG format, LONG stride = 0) { Create(cx, cy, format, stride); }
    ~Bitmap() { Destroy(); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    void Create(LONG cx, LONG cy, ULONG format, LONG stride = 0);
    void Destroy();
    SURFOBJ* so() const { return so_; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + y * so_->lDelta; }

private:
    HSURF h_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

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
    // Whether everything counted is as it was when the board was created.
    ::testing::AssertionResult NothingLeaked() const;

    board::Board& Board() { return *board_; }
    // The probe on the board: its access and request logs and request fault injection.
    board::BoardProbe& Probe() { return *probe_; }
    // The miniport the device talks to: the board's, through a reply editor.
    ReplyEditingMiniport& Replies() { return *replies_; }
    plat::wm::DisplayDriver& Driver() { return *driver_; }
    plat::wm::DisplayDevice& Device() { return *device_; }
    kvxdisp::PDEV* Pdev() { return kvxdisp::PdevOf(device_->dhpdev()); }
    kvx::MiniportSharedBlock* Shared() { return board_->Shared(); }

    // DrvSynchronize, as the engine calls it before it touches the frame buffer.
    void Synchronize();
    // The screen pixel at (x, y) in video memory, and its value (cjPelSize bytes).
    BYTE* Pixel(LONG x, LONG y);
    ULONG PixelValue(LONG x, LONG y);

    // The blitter commands `draw` wrote into the command buffer (which must not wrap meanwhile).
    template <typename Fn> std::vector<BlitCommand> CaptureCommands(Fn draw) {
        const ULONG begin = Shared()->pjCmdWrite;
        draw();
        const ULONG end = Shared()->pjCmdWrite;
        EXPECT_GE(end, begin) << "the command buffer wrapped during a capture";
        return BlitCommandsBetween(begin, end);
    }

    // Whether a traced 3D ring entry is one of the 3D queue's fence entries (the driver's own
    // completion and fence stores behind every chain); the entries of `chains` that are not.
    bool IsFenceEntry(const board::ChainTrace& chain);
    std::vector<board::ChainTrace>
    WithoutFenceEntries(const std::vector<board::ChainTrace>& chains);

    // Control codes the miniport received since the last ClearRequestLog, in order.
    std::vector<std::uint32_t> IoctlCodes() const;
    size_t CountIoctl(std::uint32_t code) const;

    ResourceCounts baseline_{};
    // The driver's entry point the next CreateBoard loads (a test may wrap the driver's).
    plat::wm::PFN_DrvEnableDriver enableDriver_ = nullptr;

private:
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<board::BoardProbe> probe_;
    std::unique_ptr<ReplyEditingMiniport> replies_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
};

} // namespace kvxtest

// The display tests' boot fixture and shared helpers: see boot_fixture.h.
#include "tests/support/boot_fixture.h"

#include <cstdio>
#include <cstring>

#include "display/drv.h"
#include "display/fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "platform/win32/machine.h"

namespace kvxtest {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Walks the range one packet at a time, so `begin` must point at a packet header and `end` must
// follow a whole packet: a payload is copied by the length in its header, without a check against
// `end`. The addresses are 32-bit values widened to pointers.
std::vector<BlitCommand> BlitCommandsBetween(ULONG begin, ULONG end) {
    std::vector<BlitCommand> commands;
    const auto* p = reinterpret_cast<const std::uint32_t*>(static_cast<ULONG_PTR>(begin));
    const auto* e = reinterpret_cast<const std::uint32_t*>(static_cast<ULONG_PTR>(end));
    // Carried from one packet to the next, because a start packet has no control word of its own
    // that is read here. It is 0 until a packet in this range loads one, so a start before that
    // counts as having no inline data.
    std::uint32_t control = 0;
    while (p < e) {
        const std::uint32_t header = *p;
        if (header == kvx::kCmdStoreDword) {
            // Skips all three dwords, so that the packet's operands are not taken for headers.
            p += 3;
            continue;
        }
        if ((header >> 24) != kvx::kBlitCmdTag) {
            ++p; // NOP, flush, sync
            continue;
        }
        // The low 16 bits of a header hold the payload length less one: 0x0004 there means five
        // words, and the next header is six dwords on.
        const std::uint32_t payload = (header & 0xFFFF) + 1;
        BlitCommand command{header, std::vector<std::uint32_t>(p + 1, p + 1 + payload), {}};
        p += 1 + payload;
        // The control word sits at index 4 of a full blit's payload but at index 3 of a state
        // packet's.
        if (header == kvx::kCmdBlit)
            control = command.words[4];
        else if (header == kvx::kCmdBlitState)
            control = command.words[3];
        if ((header == kvx::kCmdBlit || header == kvx::kCmdBlitStart) &&
            (control & kvx::kBlitInline) != 0) {
            // NOPs may stand between the operation and its data; they are passed over here so that
            // the data still joins this command.
            while (p < e && *p == kvx::kCmdNop)
                ++p;
            if (p < e && (*p & 0xFFFF0000) == kvx::kCmdInlineData) {
                const std::uint32_t dwords = (*p & 0xFFFF) + 1;
                command.data.assign(p + 1, p + 1 + dwords);
                p += 1 + dwords;
            }
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

DEVMODEW MakeDevMode(ULONG width, ULONG height, ULONG bpp, ULONG frequency) {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmLogPixels = 96;
    dm.dmPelsWidth = width;
    dm.dmPelsHeight = height;
    dm.dmBitsPerPel = bpp;
    dm.dmDisplayFrequency = frequency;
    // Any non-zero argument marks all four fields as set, including those left at 0. With four
    // zeros dmFields stays 0 and the mode names nothing.
    if (width != 0 || height != 0 || bpp != 0 || frequency != 0)
        dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    return dm;
}

::testing::AssertionResult SameResources(const ResourceCounts& before,
                                         const ResourceCounts& after) {
    const std::string leaks = glhost::DescribeLeaks(before, after);
    if (leaks.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "leak: " << leaks;
}

// ---- the reply-editing miniport ----------------------------------------------------------------

ReplyEditingMiniport::ReplyEditingMiniport(HANDLE inner)
    : inner_(plat::FindMiniport(inner)), handle_(plat::RegisterMiniport(this)) {}

ReplyEditingMiniport::~ReplyEditingMiniport() {
    plat::UnregisterMiniport(handle_);
}

// Holds one edit at a time: a second call replaces both the code and the edit of the first.
void ReplyEditingMiniport::EditReply(std::uint32_t code, Edit edit) {
    code_ = code;
    edit_ = std::move(edit);
}

DWORD ReplyEditingMiniport::DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out,
                                            DWORD outBytes, DWORD* returned) {
    // The request goes to the inner miniport first, so the edit works on the finished reply. A
    // failed request (non-zero result) passes through unedited.
    const DWORD result = inner_->DeviceIoControl(code, in, inBytes, out, outBytes, returned);
    if (result == 0 && code == code_ && edit_)
        edit_(static_cast<BYTE*>(out), returned);
    return result;
}

// `bytes` must not exceed the count returned, since the unsigned difference would wrap. For a
// 64-byte reply, Truncate(16) clears the 48 bytes from offset 16 and returns a count of 16.
ReplyEditingMiniport::Edit Truncate(DWORD bytes) {
    return [bytes](BYTE* out, DWORD* returned) {
        std::memset(out + bytes, 0, *returned - bytes);
        *returned = bytes;
    };
}

// ---- bitmaps -----------------------------------------------------------------------------------

void Bitmap::Create(LONG cx, LONG cy, ULONG format, LONG stride) {
    // Releases an earlier bitmap, so Create may be called again on the same object.
    Destroy();
    h_ = EngCreateBitmap(SIZEL{cx, cy}, stride, format, BMF_TOPDOWN, nullptr);
    so_ = EngLockSurface(h_);
}

// Unlocks before deleting, then clears both members so that the destructor can follow an explicit
// Destroy without releasing twice.
void Bitmap::Destroy() {
    if (so_ != nullptr)
        EngUnlockSurface(so_);
    if (h_ != nullptr)
        EngDeleteSurface(h_);
    h_ = nullptr;
    so_ = nullptr;
}

// ---- the fixture -------------------------------------------------------------------------------

void BootFixture::SetUp() {
    plat::ResetSystem();
    // The boot starts the environment as the shell's; a test chooses the OpenGL driver's path
    // itself, so a KVX_SW_RENDER set where the tests run does not reach it.
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    // Each test is a fresh boot of the driver image too.
    kvxdisp::SupportImageUnload();
}

// Goes in the reverse order of CreateBoard, as each object was built on ones made before it: the
// device on the driver and the reply editor's handle, the editor and the probe on the board.
void BootFixture::TearDown() {
    device_.reset();
    driver_.reset();
    replies_.reset();
    probe_.reset();
    board_.reset();
    kvxdisp::SupportImageUnload();
}

void BootFixture::CreateBoard(const board::BoardConfig& config) {
    // The old objects go first, device before board; assigning the new board straight away would
    // destroy the old one under its users.
    device_.reset();
    driver_.reset();
    replies_.reset();
    probe_.reset();
    board_.reset();
    board_ = std::make_unique<board::Board>(config);
    probe_ = std::make_unique<board::BoardProbe>(*board_);
    replies_ = std::make_unique<ReplyEditingMiniport>(board_->Miniport());
    // Counted after the board, probe and reply editor exist but before the driver loads, so that
    // their resources belong to the baseline and whatever the driver makes shows as a difference.
    baseline_ = CountResources(board_.get());
    driver_ = std::make_unique<plat::wm::DisplayDriver>(
        enableDriver_ != nullptr ? enableDriver_ : &::DrvEnableDriver);
    device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, replies_->Handle());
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
    return device_->Enable(mode);
}

void BootFixture::ShutdownAndCheckLeaks() {
    // The driver releases its resources in Disable, so the count must come after it. The device
    // object itself stays until TearDown or the next CreateBoard.
    device_->Disable();
    EXPECT_TRUE(NothingLeaked());
}

::testing::AssertionResult BootFixture::NothingLeaked() const {
    return SameResources(baseline_, CountResources(board_.get()));
}

void BootFixture::Synchronize() {
    Device().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Device().dhpdev(), nullptr);
}

// Takes the screen to start at the first byte of video memory. With lDelta 4096 and 4-byte pixels,
// (10, 2) is at 2 * 4096 + 10 * 4 = 8232. It does not call Synchronize; a test does that itself
// before reading what was drawn.
BYTE* BootFixture::Pixel(LONG x, LONG y) {
    return board_->Vram() + y * Pdev()->lDelta + x * static_cast<LONG>(Pdev()->cjPelSize);
}

ULONG BootFixture::PixelValue(LONG x, LONG y) {
    // Starts at 0 because the copy fills only cjPelSize bytes; the upper bytes of a narrower pixel
    // stay clear.
    ULONG v = 0;
    std::memcpy(&v, Pixel(x, y), Pdev()->cjPelSize);
    return v;
}

bool BootFixture::IsFenceEntry(const board::ChainTrace& chain) {
    // A zero address means there is no fence page to compare with. Otherwise one unsigned
    // subtraction checks both bounds: an address just below `first` wraps to a huge offset and
    // fails the comparison.
    const ULONG first = Pdev()->fenceEntriesDevice;
    return chain.parts.size() == 1 && first != 0 &&
           chain.parts[0].ulAddress - first < kvx::kAgpPageBytes;
}

std::vector<board::ChainTrace>
BootFixture::WithoutFenceEntries(const std::vector<board::ChainTrace>& chains) {
    std::vector<board::ChainTrace> kept;
    for (const board::ChainTrace& chain : chains) {
        if (!IsFenceEntry(chain))
            kept.push_back(chain);
    }
    return kept;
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

// The TV-output server's test fixture (tv_fixture.h).
#include "tests/tvout/tv_fixture.h"

#include <cstring>

#include "board/video_miniport.h"
#include "kvx/registers.h"
#include "platform/loader/libloader.h"
#include "platform/video/video.h"
#include "tvout/module.h"

namespace kvxtest {

// Sets up the simulated machine and its client process, and reduces the board's logs to values
// that tests can compare. A test calls Boot(), then Client(), which loads the image registered in
// SetUp(). CrtcWrites() replays port writes and remembers the last index, since a data byte is
// meaningful only with the index before it; a 16-bit write carries both, so 0x3311 gives {0x11,
// 0x33}.
std::vector<CrtcWrite> CrtcWrites(const std::vector<board::AccessRecord>& log) {
    std::vector<CrtcWrite> writes;
    std::uint8_t index = 0;
    for (const board::AccessRecord& r : log) {
        if (r.kind != board::AccessKind::PortWrite) {
            continue;
        }
        if (r.address == kvx::kPortCrtcIndex) {
            index = static_cast<std::uint8_t>(r.value);
            if (r.bytes == 2) {
                writes.push_back({index, static_cast<std::uint8_t>(r.value >> 8)});
            }
        } else if (r.address == kvx::kPortCrtcIndex + 1) {
            writes.push_back({index, static_cast<std::uint8_t>(r.value)});
        }
    }
    return writes;
}

void TvOutTest::SetUp() {
    KernelDriverTest::SetUp();
    kvxtvout::RegisterImage();
}

void TvOutTest::Boot(std::uint32_t width, std::uint32_t height, bool i2c) {
    board::BoardConfig config;
    config.modes = board::DefaultModes(config.vramBytes);
    VIDEO_MODE_INFORMATION base{};
    for (const VIDEO_MODE_INFORMATION& m : config.modes) {
        // The 60 Hz mode is the template for the two added below; without a match they would be
        // built from zeros.
        if (m.VisScreenWidth == 640 && m.VisScreenHeight == 480 && m.BitsPerPlane == 16 &&
            m.Frequency == 60) {
            base = m;
        }
    }
    for (const std::uint32_t h : {480u, 576u}) {
        VIDEO_MODE_INFORMATION m = base;
        // Taken before the push, so the new modes get the next two positions in the list as
        // indices.
        m.ModeIndex = static_cast<ULONG>(config.modes.size());
        m.VisScreenWidth = 720;
        m.VisScreenHeight = h;
        m.ScreenStride = 720 * 2;
        config.modes.push_back(m);
    }
    CreateBoard(config);
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmLogPixels = 96;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = 16;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    BootDisplay(mode);
    if (i2c) {
        // A failure here leaves Boot() only; the calling test continues.
        ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), 0u);
    }
}

plat::ProcessId TvOutTest::Client() {
    if (client_ == 0) {
        client_ = plat::CreateProcess(true);
        processes_.push_back(client_);
        // The load must count for the client, not the caller's process. This scope ends with the
        // block, so callers enter their own.
        plat::ProcessScope scope(client_);
        module_ = LoadLibraryA("kvxtvout.dll");
        EXPECT_NE(module_, nullptr);
    }
    return client_;
}

TvPtr TvOutTest::NewTv() {
    // TvPtr gives the object up through Release, not delete.
    return TvPtr(new kvxtvout::CTVOut);
}

std::vector<std::pair<int, int>> TvOutTest::EncoderWrites() {
    std::vector<std::pair<int, int>> writes;
    for (const board::TvRegisterWrite& w : Encoder().Writes()) {
        writes.emplace_back(w.subaddress, w.value);
    }
    return writes;
}

std::size_t TvOutTest::ModeSets() {
    std::size_t sets = 0;
    for (const board::RequestRecord& r : Probe().RequestLog()) {
        // Counts requests by code, whatever their outcome.
        sets += r.code == IOCTL_VIDEO_SET_CURRENT_MODE ? 1 : 0;
    }
    return sets;
}

void TvOutTest::ClearLogs() {
    Probe().ClearRequestLog();
    Encoder().ClearLog();
    Probe().ClearAccessLog();
    Board().ClearI2cLog();
}

} // namespace kvxtest

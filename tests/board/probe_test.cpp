// The probe: the board records accesses and requests only while a probe holds it, one probe at a
// time, and a probe outlives its board.
#include <gtest/gtest.h>

#include "board_harness.h"

namespace {

using board::Board;
using board::BoardProbe;
using boardtest::WriteReg;

TEST(BoardProbe, RecordsOnlyWhileAttached) {
    Board b;
    WriteReg(b, kvx::kRegModeTiming, 1);
    boardtest::Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0);
    {
        BoardProbe probe(b);
        EXPECT_TRUE(probe.AccessLog().empty()) << "nothing from before the probe";
        EXPECT_TRUE(probe.RequestLog().empty());
        WriteReg(b, kvx::kRegModeTiming, 2);
        boardtest::Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0);
        EXPECT_EQ(probe.AccessLog().size(), 1u);
        EXPECT_EQ(probe.RequestLog().size(), 1u);
        probe.FailRequest(IOCTL_VIDEO_RESET_DEVICE);
        EXPECT_EQ(boardtest::Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0),
                  plat::ERROR_INVALID_FUNCTION);
    }
    // The fault injection went with the probe; a new probe starts empty.
    EXPECT_EQ(boardtest::Ioctl(b, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0), 0u);
    BoardProbe again(b);
    EXPECT_TRUE(again.AccessLog().empty());
}

TEST(BoardProbe, OutlivesItsBoard) {
    auto b = std::make_unique<Board>();
    BoardProbe probe(*b);
    WriteReg(*b, kvx::kRegModeTiming, 3);
    b.reset();
    ASSERT_EQ(probe.AccessLog().size(), 1u);
    EXPECT_EQ(probe.AccessLog()[0].value, 3u);
    b = std::make_unique<Board>(); // the destroyed board's probe does not hold the new one
    BoardProbe second(*b);
}

TEST(BoardProbeDeathTest, OneProbeAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Board b;
            BoardProbe first(b);
            BoardProbe second(b);
        },
        "second probe");
}

} // namespace

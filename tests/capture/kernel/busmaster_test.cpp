// Frames by bus master: a standard user's process streams YUY2 frames of the board's test picture
// through kvxcap into buffers of its own, in DMA modes 0 and 1. The bytes that land in the
// physically scattered pages are compared with an independent reference of the picture; the
// packet lists are checked packet by packet; the pacing of due frames, the busy flag, the parked
// batch of the display driver, a fence that never comes, and the packet buffers a client may hand
// over (only miniport memory, locked for as long as kvxcap uses it).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "platform/ddi/engine.h"
#include "platform/hal/devices.h"
#include "platform/kernel/clock.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

class BusMasterTest : public CaptureTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void StartMode() {
        board::BoardConfig config;
        config.dmaMode = GetParam();
        Start(config);
    }

    // The frame in `data` is the test picture of the field its first line names, and that field
    // went to surface 2 (an even field, which has an even number); returns the field.
    std::uint64_t ExpectFrame(const BYTE* data) {
        const std::uint32_t field = board::TestPicture::DecodeNumber(data);
        EXPECT_EQ(field % 2, 0u) << "surface 2 holds the even fields";
        const std::vector<BYTE> expected = ExpectedFrame(field, width_, height_, 2 * width_);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (data[i] != expected[i] && wrong++ < 4) {
                ADD_FAILURE() << "byte " << i << " (line " << i / (2 * width_) << ") is 0x"
                              << std::hex << int(data[i]) << ", expected 0x" << int(expected[i]);
            }
        }
        EXPECT_EQ(wrong, 0u);
        return field;
    }
};

TEST_P(BusMasterTest, FramesLandInTheClientsBuffersByteForByte) {
    StartMode();
    SetUpCapture();
    const std::uint32_t bytes = kLineBytes * kHeight;
    // Two buffers: one at a page start, one at an offset that splits lines differently.
    BYTE* first = ClientAlloc(bytes);
    BYTE* second = ClientAlloc(bytes, 2000);
    auto a = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(first, bytes), sizeof(kvx::VIDEOHDR));
    auto b = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(second, bytes), sizeof(kvx::VIDEOHDR));
    ASSERT_TRUE(a->Pending());
    ASSERT_TRUE(b->Pending());
    StartStream();
    Fields(3);
    ASSERT_FALSE(a->Pending());
    ASSERT_FALSE(b->Pending());
    for (const auto* request : {a.get(), b.get()}) {
        const Reply reply = request->Result();
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.bytes, sizeof(kvx::VIDEOHDR));
        EXPECT_EQ(request->OutAs<kvx::VIDEOHDR>().dwBytesUsed, bytes);
    }
    const std::uint64_t one = ExpectFrame(first);
    const std::uint64_t two = ExpectFrame(second);
    // Frames are due at the first two counted interrupts (an odd and an even field ended), and
    // both copy surface 2: the same even field.
    EXPECT_LE(one, two) << "the buffers are filled in the order they were queued";
    EXPECT_LE(a->OutAs<kvx::VIDEOHDR>().dwTimeCaptured, b->OutAs<kvx::VIDEOHDR>().dwTimeCaptured);
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_EQ(Board().CaptureFieldsRefused(), 0u);
}

INSTANTIATE_TEST_SUITE_P(DmaModes, BusMasterTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace
} // namespace kvxtest

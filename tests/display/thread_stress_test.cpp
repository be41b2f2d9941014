// The display driver with the board executing on its background thread, for the sanitizer build
// (the i386 toolchain has no thread sanitizer): 12000 fills and overlapping screen copies
// through the window manager's BitBlt wrap the command buffer many times and keep the ring full,
// while the board's worker drains it. The screen must match a model that applies the same
// operations in order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/support/boot_fixture.h"

namespace {

class ThreadStressTest : public kvxtest::BootFixture,
                         public ::testing::WithParamInterface<ULONG> {};

TEST_P(ThreadStressTest, FillsAndCopiesMatchTheModel) {
    constexpr LONG kWidth = 640, kHeight = 480;
    board::BoardConfig config;
    config.dmaMode = GetParam();
    config.policy = board::ExecPolicy::Thread;
    ASSERT_TRUE(Boot(kvxtest::MakeDevMode(kWidth, kHeight, 16), config));
    SURFOBJ* screen = Device().PrimarySurface();
    const LONG stride = Pdev()->lDelta;
    std::vector<USHORT> model(std::size_t(kWidth) * kHeight, 0);
    {
        // Start from a known screen.
        plat::EngBrush black;
        plat::InitSolidBrush(black, 0);
        RECTL all{0, 0, kWidth, kHeight};
        POINTL origin{0, 0};
        ASSERT_TRUE(Device().BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &all, nullptr,
                                    nullptr, &black, &origin, 0xF0F0));
    }

    std::mt19937 rng(GetParam() + 7);
    auto upTo = [&rng](LONG n) { return static_cast<LONG>(rng() % static_cast<unsigned>(n)); };
    for (int op = 0; op < 12000; ++op) {
        const LONG w = 1 + upTo(64), h = 1 + upTo(64);
        RECTL r{upTo(kWidth - w), upTo(kHeight - h), 0, 0};
        r.right = r.left + w;
        r.bottom = r.top + h;
        POINTL origin{0, 0};
        if (op % 3 != 2) {
            const auto color = static_cast<USHORT>(rng());
            plat::EngBrush brush;
            plat::InitSolidBrush(brush, color);
            ASSERT_TRUE(Device().BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                        nullptr, &brush, &origin, 0xF0F0));
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(&model[std::size_t(y) * kWidth + r.left], w, color);
        } else {
            // An overlapping copy: the source lies up to 16 pixels away.
            POINTL src{std::clamp<LONG>(r.left + upTo(33) - 16, 0, kWidth - w),
                       std::clamp<LONG>(r.top + upTo(33) - 16, 0, kHeight - h)};
            ASSERT_TRUE(Device().BitBlt(screen, screen, nullptr, nullptr, nullptr, &r, &src,
                                        nullptr, nullptr, &origin, 0xCCCC));
            std::vector<USHORT> block(std::size_t(w) * h);
            for (LONG y = 0; y < h; ++y)
                std::memcpy(&block[std::size_t(y) * w],
                            &model[std::size_t(src.y + y) * kWidth + src.x], w * 2);
            for (LONG y = 0; y < h; ++y)
                std::memcpy(&model[std::size_t(r.top + y) * kWidth + r.left],
                            &block[std::size_t(y) * w], w * 2);
        }
    }

    Device().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Device().dhpdev(),
                                            static_cast<RECTL*>(nullptr));
    Board().RunUntilIdle(); // orders the worker's writes before the reads below
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_GT(Board().EntriesExecuted(board::kRing2D), 2u) << "the driver drew through the ring";
    int wrong = 0;
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            USHORT pixel = 0;
            std::memcpy(&pixel, Board().Vram() + y * stride + x * 2, 2);
            if (pixel != model[std::size_t(y) * kWidth + x] && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel
                              << ", expected " << model[std::size_t(y) * kWidth + x];
        }
    }
    EXPECT_EQ(wrong, 0);
    ShutdownAndCheckLeaks();
}

INSTANTIATE_TEST_SUITE_P(DmaModes, ThreadStressTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace

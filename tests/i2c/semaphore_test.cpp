// kvxi2c shares the chip's index/data registers with kvxdisp through the display driver's
// register semaphore. While kvxdisp blits and waits for its engine on one thread and a client
// drives the I2C bus on another, every index/data access is made under the semaphore, and a third
// thread that takes the semaphore itself never finds a transaction half done.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kvx/videochips.h"
#include "platform/ddi/winddi.h"
#include "tests/i2c/i2c_requests.h"

namespace kvxtest {
namespace {

class SemaphoreTest : public I2cDriverTest {
protected:
    board::BoardConfig Config() override {
        board::BoardConfig config;
        config.policy = board::ExecPolicy::Thread; // the blitter runs beside the driver
        return config;
    }
};

} // namespace

TEST_F(SemaphoreTest, EveryTransactionAndIndexDataPairHoldsTheSemaphoreWhileKvxdispBlits) {
    Client c = OpenClient(u"kvxi2c");
    ASSERT_NE(c.handle, INVALID_HANDLE_VALUE);
    Probe().ClearUnguardedPairAccesses();
    Board().ClearI2cLog();
    auto semaphore = static_cast<HSEMAPHORE>(Board().RegisterSemaphore());
    std::atomic<bool> stop{false};
    std::atomic<int> halfDone{0}, looks{0};

    // Copies on the screen, each followed by a read-back that waits for the engine.
    std::thread display([&] {
        SURFOBJ* screen = Display().PrimarySurface();
        HBITMAP host = EngCreateBitmap(SIZEL{64, 64}, 64, BMF_8BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* hostSurface = EngLockSurface(reinterpret_cast<HSURF>(host));
        for (int i = 0; i < 40; ++i) {
            RECTL to{100 + i, 100, 164 + i, 164};
            POINTL from{i, 0};
            EXPECT_TRUE(Display().CopyBits(screen, screen, nullptr, nullptr, &to, &from));
            RECTL back{0, 0, 64, 64};
            POINTL src{100 + i, 100};
            EXPECT_TRUE(Display().CopyBits(hostSurface, screen, nullptr, nullptr, &back, &src));
        }
        EngUnlockSurface(hostSurface);
        EngDeleteSurface(reinterpret_cast<HSURF>(host));
    });
    // Takes the semaphore as the display driver does and looks at the bus meanwhile.
    std::thread checker([&] {
        while (!stop) {
            EngAcquireSemaphore(semaphore);
            const std::string transcript = Board().I2cTranscript();
            if (!transcript.empty() && transcript.back() != 'P') {
                ++halfDone;
            }
            ++looks;
            EngReleaseSemaphore(semaphore);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 40; ++i) {
        const auto value = static_cast<std::uint8_t>(i * 7);
        ASSERT_TRUE(Write(c, kvx::kI2cWriteRegister, kvx::kI2cCameraBalance, 0x20, value).ok);
        const Reply read = Read(c, kvx::kI2cReadRegister, kvx::kI2cCameraBalance, 0x20, 1);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.out[0], value);
        EXPECT_TRUE(Read(c, kvx::kI2cReadXrBlock, 0, 0, 251).ok);
    }
    display.join();
    stop = true;
    checker.join();
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(halfDone.load(), 0) << "a thread holding the semaphore saw a transaction half done";
    const auto unguarded = Probe().UnguardedPairAccesses();
    EXPECT_TRUE(unguarded.empty()) << unguarded.size() << " index/data accesses without the "
                                   << "semaphore, the first at port 0x" << std::hex
                                   << (unguarded.empty() ? 0 : unguarded[0].indexPort);
}

} // namespace kvxtest

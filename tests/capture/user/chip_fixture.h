// The fixture of the chip drivers' tests: the board with kvxdisp booted and the real kvxi2c
// started, hDriver opened in a client process, kvxcap32's module state back at its start, and
// helpers that read the board's decoder, tuner and bus log between driver calls.
#pragma once

#include <string>

#include "capture/user/decoder.h"
#include "capture/user/i2cclient.h"
#include "capture/user/tuner.h"
#include "kvx/i2c.h"
#include "kvx/videochips.h"
#include "tests/i2c/i2c_requests.h"

namespace kvxtest {

class ChipDriverTest : public I2cDriverTest {
protected:
    void SetUp() override {
        I2cDriverTest::SetUp();
        client_ = plat::CreateProcess(false);
        processes_.push_back(client_);
        scope_ = std::make_unique<plat::ProcessScope>(client_);
        kvxcap32::hDriver = CreateFileW(kvx::kI2cDosName, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(kvxcap32::hDriver, INVALID_HANDLE_VALUE);
        kvxcap32::VideoSrc = 0;
        kvxcap32::glCurrentChannel = 2;
        kvxcap32::gDecoderScaling = {};
    }
    void TearDown() override {
        CloseHandle(kvxcap32::hDriver);
        kvxcap32::hDriver = nullptr;
        scope_.reset();
        I2cDriverTest::TearDown();
    }

    std::uint8_t Decoder(std::uint8_t reg) { return Board().Decoder().Register(reg); }
    std::string Transcript() { return Board().I2cTranscript(); }

    plat::ProcessId client_ = 0;
    std::unique_ptr<plat::ProcessScope> scope_;
};

} // namespace kvxtest

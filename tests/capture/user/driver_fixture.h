// The fixture of kvxcap32's Video for Windows tests: the board with kvxdisp booted (escapes and
// the screen's device context), the real kvxi2c (the decoder and tuner on the board), kvxcap
// played by the recording device under the service name "kvxcap" (its "DeviceName" names it),
// the driver's image and its resource library registered, and a client process (the capture
// application) current on the test's thread. The host side opens channels through the platform's
// driver manager, as a capture application's host does, and checks at the end that every
// channel is closed and nothing the driver made is left.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/user/channel.h"
#include "tests/capture/user/capture_fixture.h"

namespace kvxtest {

// The requests the recording device got with this code since the last ClearRequests().
std::vector<RecordedRequest> RequestsOf(ULONG code);
// A recorded request's input as a record.
template <typename T> T InputAs(const RecordedRequest& r) {
    T value{};
    std::memcpy(&value, r.input.data(), std::min(sizeof value, r.input.size()));
    return value;
}

class DriverTest : public CaptureClientTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The board's configuration (DMA mode 0: the AGP path) and the desktop's mode (640x480x8).
    virtual board::BoardConfig Config() { return {}; }
    virtual DEVMODEW DesktopMode() { return Mode(640, 480, 8); }
    static DEVMODEW Mode(DWORD width, DWORD height, DWORD bitsPerPixel);

    // DRV_OPEN of a channel with a 'vcap' VIDEO_OPEN_PARMS; null when refused, with its dwError.
    HDRVR Open(DWORD channel, DWORD* error = nullptr);
    // The three channels, external in, external out and video in.
    void OpenAll();
    LRESULT Send(HDRVR driver, UINT message, LPARAM p1 = 0, LPARAM p2 = 0);
    template <typename T> LRESULT Send(HDRVR driver, UINT message, T* p1, LPARAM p2 = 0) {
        return Send(driver, message, reinterpret_cast<LPARAM>(p1), p2);
    }
    LRESULT Close(HDRVR driver);
    // A configuration message (DVM_PALETTE, DVM_FORMAT, ...) with one or two data blocks; the
    // return word goes to `*returned` when given.
    LRESULT Configure(HDRVR driver, UINT message, DWORD flags, void* data1, DWORD size1,
                      void* data2 = nullptr, DWORD size2 = 0, DWORD* returned = nullptr);

    // A REG_DWORD of the user's capture settings: set, or -1 when missing.
    static void SetUserValue(const char16_t* name, DWORD value);
    static long long UserValue(const char16_t* name);
    // The 32 KB packet buffers the miniport has handed out (AGP pages committed, bus blocks).
    std::uint32_t PacketMemoryInUse();

    kvxcap32::BoardInfo* Info() { return kvxcap32::pBoardInfo; }

    HDRVR externalIn_ = nullptr;
    HDRVR externalOut_ = nullptr;
    HDRVR videoIn_ = nullptr;

private:
    std::vector<HDRVR> open_;
    ULONG handles_ = 0;
    std::uint32_t packetMemory_ = 0;
};

} // namespace kvxtest

// The Video for Windows fixture; see driver_fixture.h.
#include "tests/capture/user/driver_fixture.h"

#include <algorithm>
#include <cstring>

#include "capture/resources/kvxcapres.h"
#include "capture/user/decoder.h"
#include "capture/user/tuner.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/winreg.h"

namespace kvxtest {

namespace {

// Builds the machine a capture host sees, sets the driver's globals to their starting values and
// takes baselines of handles and packet memory, which teardown compares once the channels are
// closed. Open() enters a driver it gets in open_ and Close() takes it out again, so teardown
// closes just what a test left behind. The registry helpers write and read the user's settings;
// the driver loads these when its shared record is built, so a test sets them before that open.
constexpr char16_t kUserKey[] = u"Software\\Microsoft\\Multimedia\\Video Capture\\kvxcap";
constexpr char16_t kParametersKey[] = u"SYSTEM\\CurrentControlSet\\Services\\kvxcap\\Parameters";

void SetDeviceName() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    constexpr char16_t kName[] = u"VidCap0";
    ASSERT_EQ(RegSetValueExW(key, u"DeviceName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kName),
                             sizeof kName),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

void DriverTest::SetUp() {
    CaptureClientTest::SetUp();
    {
        // The services and the machine-wide registry key are set up as the system process; the
        // scope ends before the baselines, which belong to the client process.
        plat::ProcessScope system(plat::kSystemProcess);
        CreateBoard(Config());
        BootDisplay(DesktopMode());
        ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
        SetDeviceName();
    }
    // No request is refused, and the bus type reported matches the board's DMA mode, so both sides
    // agree on the kind of packet buffer.
    Answer({}, Config().dmaMode);
    kvxcap32::RegisterImage();
    kvxcapres::RegisterLibrary();
    // The driver's module state as a fresh process has it.
    kvxcap32::VideoSrc = 0;
    // These are globals of the test program and outlive a test, so without the reset one test's
    // channel or warning flag would leak into the next.
    kvxcap32::glCurrentChannel = 2;
    kvxcap32::gDecoderScaling = {};
    kvxcap32::WarningBoxDisplayed = FALSE;
    plat::mmsystem::ClearDefDriverProcCalls();
    plat::win32::ClearMessageBoxes();
    // Taken last, so that whatever the setup itself opened is part of the baseline and does not
    // count as a leak.
    handles_ = plat::OpenHandleCount();
    packetMemory_ = PacketMemoryInUse();
}

void DriverTest::TearDown() {
    // Closes in reverse order of opening, and before the checks below, which expect no record and
    // no open driver. It also has to precede the base teardown, as the packet count still asks the
    // board.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        CloseDriver(*it, 0, 0);
    }
    open_.clear();
    EXPECT_EQ(kvxcap32::pBoardInfo, nullptr) << "the shared record outlived its channels";
    EXPECT_EQ(plat::mmsystem::OpenDriverCount(), 0u);
    EXPECT_EQ(plat::OpenHandleCount(), handles_) << "handles left in the client";
    EXPECT_EQ(PacketMemoryInUse(), packetMemory_) << "packet buffers not returned";
    CaptureClientTest::TearDown();
}

DEVMODEW DriverTest::Mode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmLogPixels = 96;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bitsPerPixel;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return mode;
}

HDRVR DriverTest::Open(DWORD channel, DWORD* error) {
    VIDEO_OPEN_PARMS parms{};
    parms.dwSize = sizeof parms;
    parms.fccType = kFourCCVideoCapture;
    parms.dwVersion = VIDEOAPIVERSION;
    parms.dwFlags = channel;
    // A marker: a driver that leaves the error alone can be told from one that writes 0.
    parms.dwError = 0xDEAD;
    HDRVR driver = OpenDriver(u"kvxcap32.dll", nullptr, reinterpret_cast<LPARAM>(&parms));
    if (error != nullptr) {
        *error = parms.dwError;
    }
    if (driver != nullptr) {
        open_.push_back(driver);
    }
    return driver;
}

void DriverTest::OpenAll() {
    externalIn_ = Open(VIDEO_EXTERNALIN);
    externalOut_ = Open(VIDEO_EXTERNALOUT);
    videoIn_ = Open(VIDEO_IN);
    ASSERT_NE(externalIn_, nullptr);
    ASSERT_NE(externalOut_, nullptr);
    ASSERT_NE(videoIn_, nullptr);
}

LRESULT DriverTest::Send(HDRVR driver, UINT message, LPARAM p1, LPARAM p2) {
    return SendDriverMessage(driver, message, p1, p2);
}

LRESULT DriverTest::Close(HDRVR driver) {
    // Taken out of the list first, or teardown would close the same driver a second time.
    std::erase(open_, driver);
    return CloseDriver(driver, 0, 0);
}

LRESULT DriverTest::Configure(HDRVR driver, UINT message, DWORD flags, void* data1, DWORD size1,
                              void* data2, DWORD size2, DWORD* returned) {
    DWORD word = 0xDEAD;
    VIDEOCONFIGPARMS parms{&word, data1, size1, data2, size2};
    const LRESULT result = Send(driver, message, flags, reinterpret_cast<LPARAM>(&parms));
    if (returned != nullptr) {
        *returned = word;
    }
    return result;
}

std::vector<RecordedRequest> RequestsOf(ULONG code) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : RecordingDevice::Requests()) {
        if (r.code == code) {
            found.push_back(r);
        }
    }
    return found;
}

void DriverTest::SetUserValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The wide result keeps -1 apart from any stored value: 0xFFFFFFFF comes back as 4294967295. A
// value of another type gives -1 too.
long long DriverTest::UserValue(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD type = 0, value = 0, size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(value) : -1;
}

// Adds both kinds of buffer, so the leak check holds whichever DMA mode the board is configured
// for.
std::uint32_t DriverTest::PacketMemoryInUse() {
    return Board().Memory().AgpCommittedPages() * kvx::kAgpPageBytes +
           Board().Memory().BusMemBlocks() * kvx::kPacketBufferBytes;
}

} // namespace kvxtest

// kvxcap32's DriverProc as a capture host drives it: the configuration instance, the channel
// instances and their claims, the shared record's first open (its failures undo everything and
// report their error number) and last release (whatever the order of the closes), and the
// installable-driver messages that install and remove the kernel services.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "capture/resources/kvxcapres.h"
#include "capture/user/i2cclient.h"
#include "kvx/miniport.h"
#include "platform/ui/user.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/winreg.h"
#include "tests/capture/user/driver_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// Drives the driver through the driver manager where a handle matters and calls DriverProc
// directly where the driver identifier itself is under test. Results are read from the driver's
// own globals, above all the shared record and its reference count, and from the logs of the
// recording device and the display miniport; the counter here tallies one request code in such a
// log. Tests on DriverTest also rely on its teardown to catch leaked handles and buffers. The
// service tests run on a separate fixture, with real kernel services and an administrator as the
// current process.
std::size_t CountRequests(const std::vector<board::RequestRecord>& log, std::uint32_t code) {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const board::RequestRecord& r) { return r.code == code; }));
}

TEST_F(DriverTest, TheConfigurationInstanceOwnsNothingAndPassesMessagesOn) {
    // Through the driver manager: DRV_OPEN without open parameters is the configuration instance.
    HDRVR config = OpenDriver(u"kvxcap32.dll", nullptr, 0);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(pBoardInfo, nullptr);
    EXPECT_NE(pProfileInfo, nullptr) << "DRV_LOAD opened the profile access";

    DWORD version = 0;
    EXPECT_EQ(Send(config, DVM_GETVIDEOAPIVER, &version), LRESULT{DV_ERR_OK});
    EXPECT_EQ(version, 4u);
    // Without a place to store the version the message is refused as a bad first parameter.
    EXPECT_EQ(Send(config, DVM_GETVIDEOAPIVER), LRESULT{DV_ERR_PARAM1});

    // Every other message goes to the default driver procedure with all five arguments.
    plat::mmsystem::ClearDefDriverProcCalls();
    CHANNEL_CAPS caps{};
    EXPECT_EQ(Send(config, DVM_GET_CHANNEL_CAPS, &caps, sizeof caps), 0);
    EXPECT_EQ(Send(config, DVM_STREAM_INIT, 0, 0), 0);
    const auto calls = plat::mmsystem::DefDriverProcCalls();
    ASSERT_EQ(calls.size(), 2u);
    // 9999 is the identifier DRV_OPEN answered for this instance; the driver manager hands it back
    // with each later message.
    EXPECT_EQ(calls[0].driverId, 9999u);
    EXPECT_EQ(calls[0].driver, config);
    EXPECT_EQ(calls[0].message, DVM_GET_CHANNEL_CAPS);
    EXPECT_EQ(calls[0].lParam1, reinterpret_cast<LPARAM>(&caps));
    EXPECT_EQ(calls[0].lParam2, LPARAM{sizeof caps});
    EXPECT_EQ(calls[1].message, DVM_STREAM_INIT);

    // Identifier 0 is the configuration instance too; DRV_CLOSE of it and of 9999 answers 1.
    EXPECT_EQ(DriverProc(0, config, DVM_FORMAT, 0, 0), 0);
    // Two calls were logged above, and the direct DVM_FORMAT adds the third.
    EXPECT_EQ(plat::mmsystem::DefDriverProcCalls().size(), 3u);
    EXPECT_EQ(DriverProc(0, nullptr, DRV_OPEN, 0, 0), 9999);
    EXPECT_EQ(DriverProc(0, nullptr, DRV_CLOSE, 0, 0), 1);
    // Closing the last open driver unloads the image, which is what sends DRV_FREE and makes the
    // next check hold.
    EXPECT_EQ(CloseDriver(config, 0, 0), 1);
    EXPECT_EQ(pProfileInfo, nullptr) << "DRV_FREE closed the profile access";
}

// Each case has to fail before the shared record is built, or a refused open would leave a record
// without an owner. The fixture's Open() cannot be used, since it fixes the device type.
TEST_F(DriverTest, OpensThatClaimNoChannelFailWithoutAnError) {
    struct Case {
        const char* name;
        FOURCC type;
        DWORD flags;
    };
    const Case cases[] = {
        {"VIDEO_OUT", kFourCCVideoCapture, VIDEO_OUT},
        {"two channels at once", kFourCCVideoCapture, VIDEO_IN | VIDEO_EXTERNALIN},
        {"no channel", kFourCCVideoCapture, 0},
        {"another device type", 0x63646976 /* 'vidc' */, VIDEO_IN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice::ClearRequests();
        // The fourth member is the API version and the sixth the error, preset to a marker that
        // shows whether the driver wrote to it.
        VIDEO_OPEN_PARMS parms{sizeof parms, c.type, 0, 4, c.flags, 0xDEAD, nullptr, nullptr, 0};
        EXPECT_EQ(OpenDriver(u"kvxcap32.dll", nullptr, reinterpret_cast<LPARAM>(&parms)), nullptr);
        // For a capture open the driver clears the error even though it refuses: 0xDEAD becomes 0.
        // For the foreign type the marker stays.
        EXPECT_EQ(parms.dwError, c.type == kFourCCVideoCapture ? 0u : 0xDEADu)
            << "a foreign type is not touched";
        EXPECT_EQ(pBoardInfo, nullptr);
    }
}

// The count goes 1, then back to 1 after the refused second claim, then 2 with another channel.
// Were the failed claim to keep its reference, the last close would not free the record.
TEST_F(DriverTest, AChannelOpensOncePerProcess) {
    ASSERT_NE(Open(VIDEO_IN), nullptr);
    BoardInfo* shared = Info();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->lReferences, 1);
    DWORD error = 0xDEAD;
    EXPECT_EQ(Open(VIDEO_IN, &error), nullptr);
    // The refusal carries no error number; a null handle is the sole sign that the channel was
    // taken.
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(Info(), shared);
    EXPECT_EQ(shared->lReferences, 1) << "the failed claim gave its reference back";
    EXPECT_EQ(shared->bVideoInOpen, 1u);
    ASSERT_NE(Open(VIDEO_EXTERNALIN), nullptr);
    EXPECT_EQ(shared->lReferences, 2);
}

TEST_F(DriverTest, TheLastCloseInAnyOrderFreesTheRecordAndReturnsTheBuffersOnce) {
    const std::uint32_t base = PacketMemoryInUse();
    // Has to start sorted: next_permutation stops after the highest order, so from 0,1,2 it passes
    // through all six, ending with 2,1,0.
    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "close order " << order[0] << order[1] << order[2]);
        // Opened afresh in each round, because the round before freed the record along with its
        // buffers.
        OpenAll();
        const HDRVR channels[] = {externalIn_, externalOut_, videoIn_};
        EXPECT_EQ(Info()->lReferences, 3);
        EXPECT_NE(Info()->dwBusMasterA, 0u);
        EXPECT_NE(Info()->dwBusMasterB, 0u);
        // Cleared after the opens, so the count below covers the closes alone.
        Probe().ClearRequestLog();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Close(channels[order[i]]), 1);
            // The record survives the first two closes and is gone after the third, whichever
            // channel that is.
            EXPECT_EQ(Info() == nullptr, i == 2);
        }
        // One free for buffer A and one for buffer B. More would mean that a close other than the
        // last had returned them as well.
        EXPECT_EQ(CountRequests(Probe().RequestLog(), kvx::IOCTL_KVX_AGP_FREE), 2u);
        EXPECT_EQ(PacketMemoryInUse(), base);
    } while (std::next_permutation(order.begin(), order.end()));
}

// A stray DRV_CLOSE of a channel that is not open answers 0 and counts nothing off: the record
// stays for the channels still open and their messages go on. Once every channel closed, a
// message that names one finds no record and is refused.
TEST_F(DriverTest, AStrayCloseCountsNothingOff) {
    OpenAll();
    ASSERT_EQ(Close(externalIn_), 1);
    ASSERT_EQ(Info()->lReferences, 2);
    // Calls the driver directly, as the driver manager no longer has a handle for this channel.
    // Two stray closes are sent because two references remain: if they counted, 2 would fall to 0
    // and the record would vanish under the open channels.
    EXPECT_EQ(DriverProc(VIDEO_EXTERNALIN, nullptr, DRV_CLOSE, 0, 0), 0);
    EXPECT_EQ(DriverProc(VIDEO_EXTERNALIN, nullptr, DRV_CLOSE, 0, 0), 0);
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(Info()->lReferences, 2);
    EXPECT_EQ(Info()->bVideoInOpen, 1u);
    ::VIDEOHDR header{};
    // The channel still open takes a frame request, which shows that the record is in working
    // order and not merely present.
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);

    ASSERT_EQ(Close(externalOut_), 1);
    ASSERT_EQ(Close(videoIn_), 1);
    ASSERT_EQ(Info(), nullptr);
    // The same message as above, now without a record: the driver has to notice that before it
    // uses the channel.
    EXPECT_EQ(
        DriverProc(VIDEO_IN, nullptr, DVM_FRAME, reinterpret_cast<LPARAM>(&header), sizeof header),
        LRESULT{DV_ERR_NOTSUPPORTED});
}

TEST_F(DriverTest, AReopenBuildsTheRecordAfresh) {
    HDRVR in = Open(VIDEO_IN);
    ASSERT_NE(in, nullptr);
    // The driver writes the desktop's mode here while opening; the numbers are the fixture's
    // 640x480x8.
    EXPECT_EQ(ServiceValue(u"kvxcap", u"Parameters", u"DisplayWidth"), 640);
    EXPECT_EQ(ServiceValue(u"kvxcap", u"Parameters", u"DisplayHeight"), 480);
    EXPECT_EQ(ServiceValue(u"kvxcap", u"Parameters", u"DisplayDepth"), 8);
    // With no user setting stored the width is 320, so the 160 read later can only come from the
    // new setting.
    EXPECT_EQ(Info()->format.dwWidth, 320u);
    Close(in);
    ASSERT_EQ(Info(), nullptr);

    // What the next open reads changes meanwhile.
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                u"SYSTEM\\CurrentControlSet\\Services\\kvxcap\\Parameters", 0,
                                KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        // Zeroed so that 640 found after the reopen proves a second write, not a value left by the
        // first open.
        const DWORD zero = 0;
        RegSetValueExW(key, u"DisplayWidth", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                       sizeof zero);
        RegCloseKey(key);
    }
    SetUserValue(u"Width", 160);
    SetUserValue(u"Height", 120);
    // Forgets the first open's requests; the single bus type query counted below then belongs to
    // the reopen.
    RecordingDevice::ClearRequests();
    in = Open(VIDEO_IN);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ServiceValue(u"kvxcap", u"Parameters", u"DisplayWidth"), 640) << "written again";
    EXPECT_EQ(Info()->format.dwWidth, 160u) << "the settings loaded again";
    EXPECT_EQ(Info()->format.dwHeight, 120u);
    EXPECT_EQ(RequestsOf(kvx::IOCTL_VC_GET_BUS_TYPE).size(), 1u) << "the device opened again";
    EXPECT_NE(Info()->dwBusMasterA, 0u);
    EXPECT_NE(hDriver, nullptr);
}

// Each failure of the first open: its error number, nothing left (the fixture's teardown checks
// handles and packet buffers), and the next open after the cause is gone succeeds.
TEST_F(DriverTest, AFailedFirstOpenUndoesEverythingWithItsError) {
    // The cause breaks one step of the open and the cure puts it back, so the cases stay
    // independent of one another.
    struct Case {
        const char* name;
        DWORD error;
        std::function<void()> cause;
        std::function<void()> cure;
    };
    auto setDecoder = [this](BYTE id) {
        // The identification is captured by value, because the lambda runs long after setDecoder
        // has returned.
        return [this, id] { Board().SetDecoderIdentification(id); };
    };
    const Case cases[] = {
        {"no device name", DV_ERR_NOTDETECTED,
         [] {
             HKEY key = nullptr;
             // The handle is closed within the lambda, as the loop compares the handle count right
             // after the failed open.
             RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                           u"SYSTEM\\CurrentControlSet\\Services\\kvxcap\\Parameters", 0,
                           KEY_ALL_ACCESS, &key);
             RegSetValueExW(key, u"DeviceName", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
             RegCloseKey(key);
         },
         [] {
             HKEY key = nullptr;
             RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                           u"SYSTEM\\CurrentControlSet\\Services\\kvxcap\\Parameters", 0,
                           KEY_ALL_ACCESS, &key);
             // The size is in bytes and takes in the terminator: eight characters of two bytes, 16
             // in all.
             RegSetValueExW(key, u"DeviceName", 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(u"VidCap0"), sizeof u"VidCap0");
             RegCloseKey(key);
         }},
        {"no I2C bus driver", DV_ERR_NOTDETECTED,
         [this] {
             plat::ProcessScope system(plat::kSystemProcess);
             StopService(u"kvxi2c");
         },
         [this] {
             plat::ProcessScope system(plat::kSystemProcess);
             StartService(u"kvxi2c", u"kvxi2c.sys");
         }},
        {"no resource library", DV_ERR_NOTDETECTED, [] { kvxcapres::UnregisterLibrary(); },
         [] { kvxcapres::RegisterLibrary(); }},
        {"decoder 0xC0", DV_ERR_NOTDETECTED, setDecoder(0xC0), setDecoder(0xE2)},
        {"bus type refused", DV_ERR_NOTDETECTED, [this] { Answer({kvx::IOCTL_VC_GET_BUS_TYPE}); },
         [this] { Answer(); }},
        {"bus type 2", DV_ERR_NOTDETECTED, [this] { Answer({}, 2); }, [this] { Answer(); }},
        {"buffer B's reserve refused", DV_ERR_NOMEM,
         [this] { Probe().FailRequestAfter(kvx::IOCTL_KVX_AGP_RESERVE, 1); },
         [this] { Probe().FailRequest(kvx::IOCTL_KVX_AGP_RESERVE, false); }},
        {"buffer A's commit refused", DV_ERR_NOMEM,
         [this] { Probe().FailRequest(kvx::IOCTL_KVX_AGP_COMMIT); },
         [this] { Probe().FailRequest(kvx::IOCTL_KVX_AGP_COMMIT, false); }},
    };
    const ULONG handles = plat::OpenHandleCount();
    const std::uint32_t packets = PacketMemoryInUse();
    // Reserved pages are counted apart from committed ones. A reserve that was never committed
    // does not show in the packet memory, so that figure alone would miss it.
    const std::uint32_t reserved = Board().Memory().AgpReservedPages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.cause();
        DWORD error = 0xDEAD;
        EXPECT_EQ(Open(VIDEO_IN, &error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Info(), nullptr);
        EXPECT_EQ(hDriver, nullptr);
        // The globals must be null again as well as the handles closed, or the next open would
        // start from stale values.
        EXPECT_EQ(ghResource, nullptr);
        EXPECT_EQ(plat::OpenHandleCount(), handles) << "handles left in the client";
        EXPECT_EQ(PacketMemoryInUse(), packets);
        EXPECT_EQ(Board().Memory().AgpReservedPages(), reserved) << "a reservation left";
        // The failure is reported through the error number alone; no box may hold up the host.
        EXPECT_TRUE(plat::win32::MessageBoxes().empty());
        c.cure();
        // A full open after the cure shows that the failed one left nothing in its way. It is
        // closed again, so the next case meets a first open too.
        HDRVR in = Open(VIDEO_IN, &error);
        EXPECT_NE(in, nullptr);
        EXPECT_EQ(error, 0u);
        Close(in);
    }
}

TEST_F(DriverTest, ErrorTextsComeFromTheResourceLibrary) {
    videoIn_ = Open(VIDEO_IN);
    ASSERT_NE(videoIn_, nullptr);
    WCHAR text[128] = {};
    // The length is in characters, the size of the array and not its byte count.
    VIDEO_GETERRORTEXT_PARMS parms{DV_ERR_NO_BUFFERS, text, 128};
    EXPECT_EQ(Send(videoIn_, DVM_GETERRORTEXT, &parms), LRESULT{DV_ERR_OK});
    // Checks just the first letter, enough to show that a text was loaded into the empty buffer.
    EXPECT_EQ(text[0], u'F');
    // No text belongs to number 99, so the lookup fails and is answered as a bad parameter.
    parms.dwError = 99;
    EXPECT_EQ(Send(videoIn_, DVM_GETERRORTEXT, &parms), LRESULT{DV_ERR_PARAM1});
    EXPECT_EQ(Send(videoIn_, DVM_GETERRORTEXT), LRESULT{DV_ERR_PARAM1});
    // A channel refuses a message it does not know, whereas the configuration instance passes it
    // to the default procedure.
    EXPECT_EQ(Send(videoIn_, 0x4FFF), LRESULT{DV_ERR_NOTSUPPORTED});
}

// DRV_CONFIGURE and DRV_REMOVE install and remove the real kernel services on the board, for an
// administrator; the configure message reports a failed installation.
class ServicesMessageTest : public KernelDriverTest {
protected:
    void SetUp() override {
        KernelDriverTest::SetUp();
        CreateBoard();
        BootDisplay();
        admin_ = plat::CreateProcess(true);
        processes_.push_back(admin_);
        // Held as a member so the administrator stays the current process from here through the
        // test body until teardown resets it.
        scope_ = std::make_unique<plat::ProcessScope>(admin_);
        // No driver manager is involved here, so the test sends the load message itself and
        // teardown sends the matching free.
        ASSERT_EQ(DriverProc(0, nullptr, DRV_LOAD, 0, 0), 1);
    }
    void TearDown() override {
        EXPECT_EQ(DriverProc(0, nullptr, DRV_FREE, 0, 0), 1);
        // Ends the administrator's scope before the base teardown; the free message above still
        // runs inside it.
        scope_.reset();
        KernelDriverTest::TearDown();
    }
    static bool DeviceOpens(const char16_t* name) {
        // Opening the name is the proof that the service runs and made its device. The handle is
        // closed at once, so it cannot keep the driver loaded when the test removes it.
        HANDLE h = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(h);
        return true;
    }
    plat::ProcessId admin_ = 0;
    std::unique_ptr<plat::ProcessScope> scope_;
};

TEST_F(ServicesMessageTest, ConfigureInstallsBothServicesAndReportsAFailedOne) {
    EXPECT_EQ(DriverProc(kConfigurationInstance, nullptr, DRV_QUERYCONFIGURE, 0, 0), 1);
    EXPECT_EQ(DriverProc(kConfigurationInstance, nullptr, DRV_CONFIGURE, 0, 0), 1);
    EXPECT_TRUE(DeviceOpens(u"\\\\.\\kvxi2c"));
    EXPECT_TRUE(DeviceOpens(u"\\\\.\\VidCap0"));
    EXPECT_EQ(DriverProc(kConfigurationInstance, nullptr, DRV_REMOVE, 0, 0), 1);
    EXPECT_FALSE(DeviceOpens(u"\\\\.\\kvxi2c"));
    EXPECT_FALSE(DeviceOpens(u"\\\\.\\VidCap0"));

    // The I2C bus driver's image is missing: its service does not start.
    plat::UnregisterImage(u"kvxi2c.sys");
    EXPECT_EQ(DriverProc(kConfigurationInstance, nullptr, DRV_CONFIGURE, 0, 0), 0);
    EXPECT_TRUE(DeviceOpens(u"\\\\.\\VidCap0")) << "the capture service started all the same";
    // Removal answers 1 even though one of the two services never started.
    EXPECT_EQ(DriverProc(kConfigurationInstance, nullptr, DRV_REMOVE, 0, 0), 1);
}

} // namespace
} // namespace kvxtest

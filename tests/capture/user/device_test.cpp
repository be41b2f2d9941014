// The capture device client against the recording stand-in of kvxcap's device: which device
// opens, that only one client holds it, and the request each wrapper sends, byte for byte, with
// what it does to the caller's records when the device refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/winreg.h"
#include "tests/capture/user/capture_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;
using Bytes = std::vector<BYTE>;

// Copies the object's raw memory, so comparing it with a recorded input checks length, field order
// and any padding at once. It suits plain records only, since a pointer member would be compared
// as an address.
template <typename T> Bytes BytesOf(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class DeviceClientTest : public CaptureClientTest {
protected:
    // Needs at least one recorded request, because back() on an empty list is undefined. It
    // returns a copy, which stays valid when later calls add to the log.
    RecordedRequest Last() { return RecordingDevice::Requests().back(); }
};

TEST_F(DeviceClientTest, AnIndexOpensItsVidCapDeviceOnceAtATime) {
    VC_UserDevice* d = VC_OpenDevice(nullptr, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->hThread, nullptr);
    EXPECT_EQ(d->dwCommand, kStreamNone);
    EXPECT_NE(d->hCommandEvent, nullptr);
    EXPECT_NE(d->hReplyEvent, nullptr);
    // Both refusals are tried while d is still open, so the handle count of zero after the close
    // also shows that a failed open leaves nothing behind.
    EXPECT_EQ(VC_OpenDevice(nullptr, 0), nullptr) << "kvxcap admits one open at a time";
    EXPECT_EQ(VC_OpenDevice(nullptr, 3), nullptr) << "no such device";
    VC_CloseDevice(d);
    VC_CloseDevice(nullptr);
    EXPECT_EQ(plat::OpenHandleCount(), 0u) << "nothing stays open";

    StopService(u"fakecap");
    RecordingDevice::Register(u"fakecap3.sys", u"VidCap3", u"VidCap3", true);
    ASSERT_EQ(StartService(u"fakecap3", u"fakecap3.sys"), ERROR_SUCCESS);
    d = VC_OpenDevice(nullptr, 3);
    ASSERT_NE(d, nullptr) << "\\\\.\\VidCap3";
    EXPECT_EQ(VC_OpenDevice(nullptr, 0), nullptr);
    VC_CloseDevice(d);
}

TEST_F(DeviceClientTest, WrappersSendTheirRecords) {
    VC_UserDevice* d = VC_OpenDevice(nullptr, 0);
    ASSERT_NE(d, nullptr);
    // Starts from an empty log, so Last() can return only what the wrappers below send.
    RecordingDevice::ClearRequests();

    // The second argument picks the request: 2 sends the ON code and 0 the OFF code.
    EXPECT_TRUE(VC_Capture(d, 2));
    EXPECT_EQ(Last().code, kvx::IOCTL_VC_CAPTURE_ON);
    EXPECT_TRUE(VC_Capture(d, 0));
    EXPECT_EQ(Last().code, kvx::IOCTL_VC_CAPTURE_OFF);

    // The record's order is not the argument order here: 1280 goes into the third word, 0x1000 and
    // 0x2000 follow it, and the first two words are zero. VC_BusMasterSetup fills the five words
    // in the order of its arguments.
    EXPECT_TRUE(VC_UpdateBusMaster(d, 0x1000, 0x2000, 1280));
    EXPECT_EQ(Last().code, kvx::IOCTL_VC_BUS_MASTER);
    EXPECT_EQ(Last().input, BytesOf(kvx::VC_BusMasterConfig{0, 0, 1280, 0x1000, 0x2000}));
    EXPECT_TRUE(VC_BusMasterSetup(d, 0xA000, 0xB000, 640, 0x10, 0x20));
    EXPECT_EQ(Last().input, BytesOf(kvx::VC_BusMasterConfig{0xA000, 0xB000, 640, 0x10, 0x20}));

    // Sized records go out at the length their first word gives.
    kvx::VC_FormatConfig format{36, kvx::kFormatYuy2, 320, 240, 0, 0, {}};
    EXPECT_TRUE(VC_ConfigFormat(d, &format));
    EXPECT_EQ(Last().input, BytesOf(format));
    // The leading 24 is the record's own size, six words of 4 bytes. The display record's 32 is
    // eight such words. A wrong first word would change how much is sent.
    kvx::VC_SourceConfig source{24, 0, kvx::kStandardNtsc, 1, 0, 0};
    EXPECT_TRUE(VC_ConfigSource(d, &source));
    EXPECT_EQ(Last().input, BytesOf(source));
    kvx::VC_DisplayConfig display{32, 1, 2, 3, 4, 5, 0, 6};
    EXPECT_TRUE(VC_ConfigDisplay(d, &display));
    EXPECT_EQ(Last().code, kvx::IOCTL_VC_CONFIG_DISPLAY);
    EXPECT_EQ(Last().input, BytesOf(display));

    // The head holds the count and one rectangle, 4 + 16 = 20 bytes. The second rectangle must
    // follow it directly, because the wrapper reads on past the head for as many rectangles as the
    // count says.
    struct {
        kvx::VC_OverlayRects head;
        kvx::VC_OverlayRect more;
    } rects{{2, {{1, 2, 3, 4}}}, {5, 6, 7, 8}};
    EXPECT_TRUE(VC_SetOverlayRect(d, &rects.head));
    EXPECT_EQ(Last().input.size(), 36u) << "2 x 16 + 4";
    // The log's length is compared because Last() would still return the earlier two-rectangle
    // request and could not show that nothing was sent.
    const std::size_t sent = RecordingDevice::Requests().size();
    rects.head.dwCount = 0;
    EXPECT_FALSE(VC_SetOverlayRect(d, &rects.head));
    EXPECT_EQ(RecordingDevice::Requests().size(), sent) << "no rectangles: nothing sent";
    const kvx::VC_OverlayRect offset{10, 20, 30, 40};
    EXPECT_TRUE(VC_SetOverlayOffset(d, &offset));
    EXPECT_EQ(Last().input, BytesOf(offset));

    const kvx::VC_VideoPortConfig port{640, 480, {}, 16, 4, {}};
    EXPECT_TRUE(VC_CreateVideoPort(d, &port));
    EXPECT_EQ(Last().input, BytesOf(port));
    // Value-initialised, so the fields other than the command are zero and the comparison below
    // covers the entire record.
    kvx::VC_VideoPortUpdate update{};
    update.dwCommand = kvx::kPortProgram;
    EXPECT_TRUE(VC_UpdateVideoPort(d, &update));
    EXPECT_EQ(Last().code, kvx::IOCTL_VC_UPDATE_VIDEO_PORT);
    EXPECT_EQ(Last().input, BytesOf(update));
    VC_CloseDevice(d);
}

TEST_F(DeviceClientTest, AFrameMarksItsHeaderDoneOnlyWhenTheDeviceFillsIt) {
    VC_UserDevice* d = VC_OpenDevice(nullptr, 0);
    ASSERT_NE(d, nullptr);
    LPVIDEOHDR header = NewHeader();
    EXPECT_TRUE(VC_Frame(d, header));
    EXPECT_EQ(header->dwFlags, VHDR_DONE);
    EXPECT_EQ(header->dwBytesUsed, 1000u) << "the device's reply";
    // The reply goes back into a header of ten 32-bit words, 40 bytes, the size of a 32-bit
    // VIDEOHDR.
    EXPECT_EQ(Last().outputLength, 40u);

    // From here the device turns down both requests. The refused frame gets a fresh header, so the
    // flag and the 1000 bytes from the first frame cannot be mistaken for its result.
    Answer({kvx::IOCTL_VC_FRAME, kvx::IOCTL_VC_CONFIG_FORMAT});
    LPVIDEOHDR refused = NewHeader();
    EXPECT_FALSE(VC_Frame(d, refused));
    EXPECT_EQ(refused->dwFlags, 0u);
    EXPECT_EQ(refused->dwBytesUsed, 0u);
    kvx::VC_FormatConfig format{36, kvx::kFormatYuy2, 320, 240, 0, 0, {}};
    EXPECT_FALSE(VC_ConfigFormat(d, &format));
    VC_CloseDevice(d);
}

} // namespace
} // namespace kvxtest

namespace kvxtest {
namespace {

using namespace kvxcap32;

// The driver's parameters and the user's settings through the profile-access record, and the
// device a service's "DeviceName" names.
class ProfileTest : public CaptureClientTest {
protected:
    static std::u16string Parameters() {
        return std::u16string(plat::kServicesPath) + u"\\kvxcap\\Parameters";
    }
    // "DeviceName" as kvxcap writes it when it creates its device.
    static void SetDeviceName(const std::u16string& name) {
        plat::RegCreateKey(plat::Hive::LocalMachine, Parameters());
        // The key is created first so that the value has a place to go. The length is in bytes and
        // counts the terminator: "VidCap0" takes (7 + 1) * 2 = 16, and an empty name still stores
        // 2.
        plat::RegSetValue(plat::Hive::LocalMachine, Parameters(), u"DeviceName", REG_SZ,
                          name.c_str(), static_cast<ULONG>((name.size() + 1) * 2));
    }
    // Serves the recording device under `link` instead of VidCap0.
    void ServeAs(const std::u16string& link) {
        // Stops fakecap only. A caller that has already served a name must stop fakelink itself
        // before calling again, as the loop over the longer names does.
        StopService(u"fakecap");
        RecordingDevice::Register(u"fakelink.sys", link, link, true);
        ASSERT_EQ(StartService(u"fakelink", u"fakelink.sys"), ERROR_SUCCESS);
    }
};

TEST_F(ProfileTest, TheServiceNamesItsDeviceOnlyForIndexZero) {
    EXPECT_EQ(VC_OpenDevice(u"kvxcap", 0), nullptr) << "no parameters key";
    SetDeviceName(u"");
    EXPECT_EQ(VC_OpenDevice(u"kvxcap", 0), nullptr) << "an empty name";
    SetDeviceName(u"VidCap0");
    // The name is valid by now and its device is running, so the index alone causes this refusal.
    EXPECT_EQ(VC_OpenDevice(u"kvxcap", 1), nullptr);
    VC_UserDevice* d = VC_OpenDevice(u"kvxcap", 0);
    ASSERT_NE(d, nullptr);
    VC_CloseDevice(d);
    EXPECT_EQ(plat::OpenHandleCount(), 0u);
}

TEST_F(ProfileTest, ADeviceNameTheTwentyTwoCharacterPathCannotHoldIsRefused) {
    // 17 characters fit "\\.\" and the terminator in 22; 18 do not.
    ServeAs(u"CaptureDevice1234");
    SetDeviceName(u"CaptureDevice1234");
    VC_UserDevice* d = VC_OpenDevice(u"kvxcap", 0);
    ASSERT_NE(d, nullptr) << "17 characters";
    VC_CloseDevice(d);

    // 18 characters, and 21, the most the value's buffer takes: refused, the device there or not.
    for (const std::u16string name : {u"CaptureDevice12345", u"CaptureDeviceNumber12"}) {
        // Ends the device served under the previous name, on the first pass the one with 17
        // characters, so that fakelink can start again under the new one.
        StopService(u"fakelink");
        ServeAs(name);
        SetDeviceName(name);
        EXPECT_EQ(VC_OpenDevice(u"kvxcap", 0), nullptr) << name.size() << " characters";
        EXPECT_EQ(plat::OpenHandleCount(), 0u);
    }
}

TEST_F(ProfileTest, ParametersAndUserSettingsAreDwordsAndStringsOfTheirType) {
    VC_ProfileAccess* profile = VC_OpenProfileAccess(u"kvxcap");
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(VC_WriteProfile(profile, u"DisplayWidth", 640)) << "no service key";
    // Creates the service key alone. The write that follows makes the Parameters key below it, but
    // it does not make the service key.
    plat::RegCreateKey(plat::Hive::LocalMachine, std::u16string(plat::kServicesPath) + u"\\kvxcap");
    EXPECT_TRUE(VC_WriteProfile(profile, u"DisplayWidth", 640));
    EXPECT_EQ(ServiceValue(u"kvxcap", u"Parameters", u"DisplayWidth"), 640);

    char16_t name[22];
    EXPECT_FALSE(VC_ReadProfileString(profile, u"DisplayWidth", name, sizeof name))
        << "a DWORD is not a string";
    // The fill makes the zero found afterwards meaningful: a failed read still clears the caller's
    // buffer rather than leaving old text in it.
    std::fill(std::begin(name), std::end(name), u'x');
    EXPECT_FALSE(VC_ReadProfileString(profile, u"Missing", name, sizeof name));
    EXPECT_EQ(name[0], 0) << "zero-filled first";
    SetDeviceName(u"VidCap0");
    EXPECT_TRUE(VC_ReadProfileString(profile, u"DeviceName", name, sizeof name));
    EXPECT_EQ(std::u16string(name), u"VidCap0");
    // Sizes are in bytes: "VidCap0" with its terminator needs 16, so 8 is refused outright and not
    // filled with a shortened name.
    EXPECT_FALSE(VC_ReadProfileString(profile, u"DeviceName", name, 8)) << "does not fit";

    // The last argument is the fallback, returned when the key or value is absent or when the
    // value has another type.
    EXPECT_EQ(VC_ReadProfileUser(profile, u"Width", 320), 320u) << "no key";
    EXPECT_TRUE(VC_WriteProfileUser(profile, u"Width", 352));
    EXPECT_EQ(VC_ReadProfileUser(profile, u"Width", 320), 352u);
    const std::u16string userKey = u"Software\\Microsoft\\Multimedia\\Video Capture\\kvxcap";
    // The write of Width above has already created this key. The 8 bytes are three digits and a
    // terminator at 2 bytes each.
    plat::RegSetValue(plat::Hive::CurrentUser, userKey, u"Height", REG_SZ, u"240", 8);
    EXPECT_EQ(VC_ReadProfileUser(profile, u"Height", 120), 120u) << "a string is not a DWORD";
    // Counted before the profile is closed: the record keeps no registry key open between calls.
    EXPECT_EQ(plat::win32::OpenKeyCount(), 0u);
    VC_CloseProfileAccess(profile);
}

} // namespace
} // namespace kvxtest

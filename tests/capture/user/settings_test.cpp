// The per-user capture settings: what the first open loads from the user's key into the three
// records (defaults, bounds and replacements, the line system the size is bounded by), and what
// the save procedures write back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/win32/winreg.h"
#include "tests/capture/user/driver_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// Writes registry values under the user's key, opens the VIDEO_IN driver through the fixture, and
// compares what landed in the BoardInfo records with literal expectations. The key has to be
// filled before the open, since the values are read during it. The save test goes the other way:
// it changes the open board's records, calls the cfg_Save procedures and reads the key back. The
// registry and the recorded device requests outlive a single open, so the table test resets both
// between its cases.
constexpr char16_t kUserKey[] = u"Software\\Microsoft\\Multimedia\\Video Capture\\kvxcap";

// `bytes` is the size of the data in bytes, terminator included, as the registry call expects:
// u"640" passes 8, not 3. A failed ASSERT leaves just this helper, so the calling test runs on.
void SetStringValue(const char16_t* name, const char16_t* text, DWORD bytes) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(key);
}

void DeleteUserKey() {
    // The result is ignored on purpose: deleting a key that does not exist is no failure here. The
    // path repeats kUserKey in narrow characters, so the two must change together.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Multimedia\\Video Capture\\kvxcap");
}

// The records' fields the settings fill, in one line for comparisons.
struct Loaded {
    DWORD type, width, height, standard, connector, cable;
    DWORD saturation, brightness, contrast, hue, red, blue;
    bool operator==(const Loaded&) const = default;
};

// Lets a failed EXPECT_EQ print both records by field name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Loaded& l) {
    return os << "{type " << l.type << ", " << l.width << " x " << l.height << ", standard "
              << l.standard << ", connector " << l.connector << ", cable " << l.cable
              << ", saturation " << l.saturation << ", brightness " << l.brightness << ", contrast "
              << l.contrast << ", hue " << l.hue << ", red " << l.red << ", blue " << l.blue << "}";
}

// On a desktop wide enough for every overlay the settings may ask for.
class SettingsTest : public DriverTest {
protected:
    DEVMODEW DesktopMode() override { return Mode(1024, 768, 16); }
};

// Where the expected values come from: the settings' table of defaults, accepted ranges and
// replacements; "Red" and "Blue" default to the record's value, 0 at the first open.
TEST_F(SettingsTest, TheUserSettingsLoadBoundedAtTheFirstOpen) {
    struct Case {
        const char* name;
        std::map<std::u16string, DWORD> values;
        Loaded expected;
    };
    const Loaded defaults{4, 320, 240, 1, 0, 0, 127, 0, 223, 0, 0, 0};
    // Copies the defaults and applies one change, so a case names just the fields in which it
    // differs.
    auto with = [&](auto change) {
        Loaded l = defaults;
        change(l);
        return l;
    };
    const Case cases[] = {
        {"an empty key", {}, defaults},
        {"standard 32 reads as 1", {{u"VideoStd", 32}}, defaults},
        {"625 lines take 700 x 500",
         {{u"VideoStd", 2}, {u"Width", 700}, {u"Height", 500}},
         with([](Loaded& l) {
             l.standard = 2;
             l.width = 700;
             l.height = 500;
         })},
        {"625 lines replace 800 and 600",
         {{u"VideoStd", 2}, {u"Width", 800}, {u"Height", 600}},
         with([](Loaded& l) {
             // A size out of bounds is replaced, not clamped: 800 becomes 384 rather than the full
             // width of 768, and 600 becomes 288.
             l.standard = 2;
             l.width = 384;
             l.height = 288;
         })},
        {"625 lines keep a missing size's default", {{u"VideoStd", 2}}, with([](Loaded& l) {
             // A missing value takes 320 x 240, not the 384 x 288 that replaces a value out of
             // bounds.
             l.standard = 2;
         })},
        {"525 lines replace 700 and 500", {{u"Width", 700}, {u"Height", 500}}, defaults},
        {"a negative width is out of range", {{u"Width", 0xFFFFFFF0}}, defaults},
        {"the smallest 525-line size", {{u"Width", 48}, {u"Height", 36}}, with([](Loaded& l) {
             l.width = 48;
             l.height = 36;
         })},
        {"format 1 reads as 4", {{u"Format", 1}}, defaults},
        {"connector and cable format as stored",
         {{u"Connector", 3}, {u"CableFormat", 7}},
         with([](Loaded& l) {
             l.connector = 3;
             l.cable = 7;
         })},
        {"picture controls out of range",
         {{u"Contrast", 512},
          {u"Hue", 129},
          {u"Red", 256},
          {u"Blue", 300},
          {u"Saturation", 256},
          {u"Brightness", 1000}},
         with([](Loaded& l) {
             // Red 256 and blue 300 become 35 and 90, which differ from their default of 0.
             // Contrast 512, hue 129 and saturation 256 fall back to their defaults 223, 0 and
             // 127, so they need no change here. Brightness 1000 is taken as stored.
             l.red = 35;
             l.blue = 90;
             l.brightness = 1000;
         })},
        {"picture controls in range",
         {{u"Contrast", 511}, {u"Hue", 128}, {u"Red", 255}, {u"Blue", 0}, {u"Saturation", 0}},
         with([](Loaded& l) {
             // These are the upper bounds: 511, 128 and 255 are accepted, while one more was
             // replaced in the case before. Saturation 0 shows that a stored zero counts as a
             // value, not as missing. Blue 0 equals its default.
             l.contrast = 511;
             l.hue = 128;
             l.red = 255;
             l.saturation = 0;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, values of the previous case would remain for names the current case leaves
        // out.
        DeleteUserKey();
        for (const auto& [name, value] : c.values) {
            SetUserValue(name.c_str(), value);
        }
        HDRVR in = Open(VIDEO_IN);
        ASSERT_NE(in, nullptr);
        const BoardInfo* b = Info();
        const Loaded loaded{
            b->format.dwFormatType,    b->format.dwWidth,       b->format.dwHeight,
            b->source.dwVideoStandard, b->source.dwConnector,   b->source.dwCableFormat,
            b->display.dwSaturation,   b->display.dwBrightness, b->display.dwContrast,
            b->display.dwHue,          b->display.dwRed,        b->display.dwBlue};
        EXPECT_EQ(loaded, c.expected);
        // What the first open derived from them and sent.
        EXPECT_EQ(b->destHeader.biWidth, static_cast<LONG>(c.expected.width));
        EXPECT_EQ(b->rcOverlaySource.right, static_cast<LONG>(c.expected.width));
        EXPECT_EQ(b->dwFullWidth, c.expected.standard == 2 ? 768u : 640u);
        // The field holds 8 for 625 lines, not 1, so it must not be compared with TRUE.
        EXPECT_EQ(b->b625Lines, c.expected.standard == 2 ? 8 : 0);
        // The last display request is the one checked, as it carries the state the open ended
        // with.
        const auto display = RequestsOf(kvx::IOCTL_VC_CONFIG_DISPLAY);
        ASSERT_FALSE(display.empty());
        EXPECT_EQ(InputAs<kvx::VC_DisplayConfig>(display.back()).dwContrast, c.expected.contrast);
        // The next case needs a first open again, which is when the settings are loaded. Clearing
        // the requests keeps this case's display request from standing in for a missing one in the
        // next.
        Close(in);
        RecordingDevice::ClearRequests();
    }
}

TEST_F(SettingsTest, AValueOfAnotherTypeReadsAsTheDefault) {
    // The text "640" is not parsed into a number, so the width stays 320. The valid height of 480
    // shows that one unusable value does not stop the others from loading.
    SetStringValue(u"Width", u"640", sizeof u"640");
    SetUserValue(u"Height", 480);
    ASSERT_NE(Open(VIDEO_IN), nullptr);
    EXPECT_EQ(Info()->format.dwWidth, 320u);
    EXPECT_EQ(Info()->format.dwHeight, 480u);
}

TEST_F(SettingsTest, TheSaveProceduresWriteTheirRecords) {
    ASSERT_NE(Open(VIDEO_IN), nullptr);
    BoardInfo* b = Info();
    b->format.dwWidth = 160;
    b->format.dwHeight = 120;
    // Loading reads a stored 32 as 1, but saving does not translate: the record's 32 is written
    // unchanged.
    b->source.dwVideoStandard = 32;
    b->source.dwConnector = 2;
    b->display.dwHue = 12;
    // Red is moved off its default so that a save writing it would show up below, where -1 stands
    // for a value that is not in the key.
    b->display.dwRed = 99;
    cfg_SaveFormat(b);
    cfg_SaveSource(b);
    cfg_SaveDisplay(b);
    EXPECT_EQ(UserValue(u"Format"), 4);
    EXPECT_EQ(UserValue(u"Width"), 160);
    EXPECT_EQ(UserValue(u"Height"), 120);
    EXPECT_EQ(UserValue(u"VideoStd"), 32);
    EXPECT_EQ(UserValue(u"Connector"), 2);
    EXPECT_EQ(UserValue(u"CableFormat"), 0);
    EXPECT_EQ(UserValue(u"Hue"), 12);
    EXPECT_EQ(UserValue(u"Contrast"), 223);
    EXPECT_EQ(UserValue(u"Red"), -1) << "the colour balance is never written";
}

} // namespace
} // namespace kvxtest

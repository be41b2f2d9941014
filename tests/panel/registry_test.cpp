// The panel's registry routines and the walks over subkeys.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/module.h"
#include "panel/registry.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

// Plants values of chosen size and type in a key of its own, reads them back through the panel's
// registry routines and checks the result code together with what the caller's buffer holds
// afterwards. The raw RegSetValueExA calls are deliberate, since they can store texts without a
// terminator and numbers of the wrong width. The last test builds a small tree of display-class
// instances instead and follows which one the walks pick. The key opened in SetUp is closed before
// the base fixture goes.
class PanelRegistryTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\PanelTest", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        PanelTest::TearDown();
    }
    HKEY key_ = nullptr;
};

// A text longer than the caller's buffer is cut to it and terminated; the bytes after the buffer
// are not touched (the callers hold 8-byte selection texts).
TEST_F(PanelRegistryTest, TextIsBoundedByTheCallersBuffer) {
    struct Case {
        std::vector<BYTE> stored; // REG_SZ bytes as stored
        const char* read;
    };
    // The length is given by hand so that a case can keep or drop the terminator: 5 bytes of
    // "True" include it, 12 bytes of "Unterminated" do not.
    auto bytes = [](const char* s, std::size_t n) { return std::vector<BYTE>(s, s + n); };
    const Case cases[] = {
        {bytes("True", 5), "True"},
        {bytes("TrueTrueTrue", 13), "TrueTru"},
        {bytes("Unterminated", 12), "Untermi"},
        {bytes("Short", 5), "Short"}, // stored without its terminator
        {bytes("", 0), ""},
    };
    for (const Case& c : cases) {
        RegSetValueExA(key_, "Load", 0, REG_SZ, c.stored.data(),
                       static_cast<DWORD>(c.stored.size()));
        // Eight bytes are offered to the reader and four guard bytes follow. "TrueTrueTrue" has to
        // end as seven characters and a terminator, with bytes 8 to 11 still 0x5A.
        char buffer[8 + 4];
        std::memset(buffer, 0x5A, sizeof buffer);
        DWORD stored = 0;
        EXPECT_EQ(kvxpanel::ReadRegText(key_, buffer, 8, "Load", &stored), ERROR_SUCCESS);
        EXPECT_STREQ(buffer, c.read);
        // The size reported is that of the stored value and not of the cut text: 13 for the case
        // that reads as "TrueTru".
        EXPECT_EQ(stored, c.stored.size());
        for (int i = 8; i < 12; ++i) {
            EXPECT_EQ(static_cast<BYTE>(buffer[i]), 0x5A) << "byte " << i << " past the buffer";
        }
    }
}

TEST_F(PanelRegistryTest, FailedTextReadsLeaveTheErrorNumber) {
    const DWORD one = 1;
    RegSetValueExA(key_, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    char buffer[8];
    // The buffer receives "NO " and the error number in place of a text; ERROR_FILE_NOT_FOUND is
    // 2.
    EXPECT_EQ(kvxpanel::ReadRegText(key_, buffer, sizeof buffer, "Missing", nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(buffer, "NO 2");
    // Here the value exists but is not a text. The result is 0, the same as for success, so a
    // caller can tell the two apart only by the buffer.
    EXPECT_EQ(kvxpanel::ReadRegText(key_, buffer, sizeof buffer, "Number", nullptr), 0);
    EXPECT_STREQ(buffer, "NO 0");
}

TEST_F(PanelRegistryTest, NumbersOfAnotherSizeReadAsTheDefault) {
    // Read as little-endian numbers these are 1 and 2. Had the eight-byte value been cut to its
    // first half, the result would be 1 instead of the default 77.
    const BYTE eight[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    RegSetValueExA(key_, "Wide", 0, REG_BINARY, eight, sizeof eight);
    RegSetValueExA(key_, "Exact", 0, REG_DWORD, eight, 4);
    RegSetValueExA(key_, "Narrow", 0, REG_BINARY, eight, 2);
    DWORD value = 0;
    EXPECT_NE(kvxpanel::ReadRegDword(key_, &value, 77, "Wide"), ERROR_SUCCESS);
    EXPECT_EQ(value, 77u);
    EXPECT_NE(kvxpanel::ReadRegDword(key_, &value, 77, "Narrow"), ERROR_SUCCESS);
    EXPECT_EQ(value, 77u);
    EXPECT_NE(kvxpanel::ReadRegDword(key_, &value, 77, "Missing"), ERROR_SUCCESS);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(kvxpanel::ReadRegDword(key_, &value, 77, "Exact"), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);

    WORD words[3] = {9, 9, 9};
    EXPECT_NE(kvxpanel::ReadRegWords(key_, words, 5, "Missing", 3), ERROR_SUCCESS);
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(words[1], 9) << "only the first word receives the default";
}

// The Windows 9x display-class instances: "0000" to "0003", of which 0001 and 0003 carry the
// driver's subkey; the reference text picks one, its absence the last.
TEST_F(PanelRegistryTest, DisplayClassKeyByReferenceTextOrTheLastInstance) {
    const std::string cls = kvxpanel::kDisplayClassPath;
    // Writing a description creates each instance key. 0000 and 0002 get no driver subkey and have
    // to be passed over.
    for (const char* instance : {"0000", "0001", "0002", "0003"}) {
        SetText(cls + "\\" + instance, "DriverDesc", instance);
    }
    SetText(cls + "\\0001\\kvxdisp", "Driver Info", "first");
    SetText(cls + "\\0003\\kvxdisp", "Driver Info", "second");
    // Answers the path of the instance found and closes its key, so each expectation below is a
    // fresh walk that leaves no handle open.
    auto find = [] {
        kvxpanel::DisplayClassKey k = kvxpanel::FindDisplayClassKey();
        const std::string path = k.path;
        if (k.key != nullptr) {
            RegCloseKey(k.key);
        }
        return k.key != nullptr ? path : std::string("none");
    };
    EXPECT_EQ(find(), "none") << "without the Windows 9x base key there is no reference";
    SetText(kvxpanel::kBaseKey9x, "Other", "x");
    EXPECT_EQ(find(), cls + "\\0003");
    SetText(kvxpanel::kBaseKey9x, "Driver Info", "first");
    EXPECT_EQ(find(), cls + "\\0001");
    // A reference that no instance carries counts like a missing one: the last instance with the
    // subkey is taken.
    SetText(kvxpanel::kBaseKey9x, "Driver Info", "nobody");
    EXPECT_EQ(find(), cls + "\\0003");

    int number = -1;
    // The walk starts at 2, passes 0002 for want of the subkey and stops at 0003. Unlike the path
    // from FindDisplayClassKey, this one includes the driver's subkey.
    kvxpanel::DisplayClassKey k =
        kvxpanel::OpenClassInstanceFrom(cls.c_str(), kvxpanel::kDriverSuffix, 2, &number);
    ASSERT_NE(k.key, nullptr);
    RegCloseKey(k.key);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(std::string(k.path), cls + "\\0003\\kvxdisp");
}

} // namespace
} // namespace kvxtest

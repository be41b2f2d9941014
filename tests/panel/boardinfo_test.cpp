// The picture loader, the decimal separator, the board information, and the Windows 9x branch of
// the presence handshake and the board record.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/boardinfo.h"
#include "panel/module.h"
#include "panel/resources.h"
#include "platform/ui/resources.h"
#include "platform/win32/files.h"
#include "platform/win32/version.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

// Runs the loader against the fixture's window. The buffer passed to Load is writable because the
// loader may put another name in it, which the tests read back.
class PictureTest : public LoadedPanelTest {
protected:
    // Loads by name; the bitmap's size, or (0, 0) for none.
    SIZE Load(char* name) {
        HBITMAP b = kvxpanel::LoadNamedBitmap(window_, name);
        if (b == nullptr) {
            return SIZE{0, 0};
        }
        // The size has to be read before the bitmap is deleted. Deleting it here means the tests
        // handle no bitmap of their own.
        BITMAP bm{};
        GetObjectA(b, sizeof bm, &bm);
        DeleteObject(b);
        return SIZE{bm.bmWidth, bm.bmHeight};
    }
};

// The same letters in another case are a different name: "WATER" gives the built-in picture, 160
// wide, while "water" gives nothing until a file of that name is planted.
TEST_F(PictureTest, BuiltInNamesAreExactAndOthersAreFiles) {
    char name[kvxpanel::kPictureNameChars] = "WATER";
    EXPECT_EQ(Load(name).cx, 160);
    std::strcpy(name, "water");
    EXPECT_EQ(Load(name).cx, 0) << "not a built-in name and no such file";
    plat::win32::PutFile("water", BitmapFile(4, 3, 0x336699));
    const SIZE size = Load(name);
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 3);
    EXPECT_STREQ(name, "water");
    // A name that is not empty opens no file dialog, not even for the load that found nothing.
    EXPECT_TRUE(plat::ui::FileDialogs().empty());
}

// Three rounds with an empty name: a cancel without the default file, a cancel with it planted,
// and a chosen file. Each ends with a different width (0, 2, 5), so a result left from an earlier
// round would show.
TEST_F(PictureTest, EmptyNameAsksForAFile) {
    char name[kvxpanel::kPictureNameChars] = "";
    // The answer has to be set before Load, because the dialog opens and closes inside that call.
    // An empty optional stands for a cancel.
    plat::ui::AnswerFileDialog(std::nullopt);
    EXPECT_EQ(Load(name).cx, 0);
    EXPECT_STREQ(name, "gamma.bmp") << "a cancel falls back to the default picture file";
    ASSERT_EQ(plat::ui::FileDialogs().size(), 1u);
    const plat::ui::FileDialogRecord d = plat::ui::FileDialogs()[0];
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.owner, window_);
    EXPECT_EQ(d.title, "Open a File");
    EXPECT_EQ(d.filter, (std::vector<std::string>{"Bitmap Files (*.bmp)", "*.bmp"}));
    EXPECT_EQ(d.defaultExtension, "bmp");
    EXPECT_EQ(d.maxFile, 500u);

    plat::win32::PutFile("gamma.bmp", BitmapFile(2, 2, 0xFFFFFF));
    // The round before left "gamma.bmp" in the buffer. Without clearing it the loader would get a
    // name and ask for nothing.
    name[0] = '\0';
    plat::ui::AnswerFileDialog(std::nullopt);
    EXPECT_EQ(Load(name).cx, 2);

    plat::win32::PutFile("C:\\pictures\\sky.bmp", BitmapFile(5, 1, 0x0000FF));
    name[0] = '\0';
    plat::ui::AnswerFileDialog("C:\\pictures\\sky.bmp");
    EXPECT_EQ(Load(name).cx, 5);
    EXPECT_STREQ(name, "C:\\pictures\\sky.bmp");
}

TEST_F(PictureTest, DecimalSeparatorBothWays) {
    // With a point as separator both directions leave the text as it is; the comma below is what
    // makes them differ.
    EXPECT_EQ(kvxpanel::ToLocalDecimal("2.5"), "2.5");
    EXPECT_EQ(kvxpanel::FromLocalDecimal("2.5"), "2.5");

    // The panel's tables with a string table whose separator is a comma.
    UseDecimalSeparator(",");
    EXPECT_EQ(kvxpanel::ToLocalDecimal("2.5"), "2,5");
    EXPECT_EQ(kvxpanel::FromLocalDecimal("2,5"), "2.5");
    EXPECT_EQ(kvxpanel::ToLocalDecimal("1.2.3"), "1,2.3") << "only the first is replaced";
    EXPECT_EQ(kvxpanel::FromLocalDecimal("1,2,3"), "1.2,3");
    // Text without a separator comes back unchanged.
    EXPECT_EQ(kvxpanel::ToLocalDecimal("12"), "12");
}

TEST_F(PictureTest, BoardInfoOnNtTakesTheDepthOnce) {
    kvxpanel::CDisplayBoardInfo info;
    EXPECT_EQ(info.BitsPerPixel(), 16);
    EXPECT_STREQ(info.HelpFile(), "C:\\WINNT\\system32\\Kvxpanel.hlp");
    // On Windows NT the depth is the one byte of the record that is filled in; the rest must still
    // be zero.
    for (std::size_t i = 0; i < sizeof info.Record().bytes; ++i) {
        if (i != kvx::kBoardRecordBitsPerPixel) {
            EXPECT_EQ(info.Record().bytes[i], 0) << "byte " << i;
        }
    }
}

// Windows 9x: the handshake through the WORD form of escape 129, the identification text, and
// the board record from the VxD of the board's bus.
class Win9xPanelTest : public PanelTest {
protected:
    // The board is booted and its Windows 9x side started before the platform id changes, and all
    // of it before a test loads the panel, which then comes up with `nt` false.
    void SetUp() override {
        PanelTest::SetUp();
        Boot(640, 480, false);
        ASSERT_TRUE(Board().Win9x().Start());
        plat::win32::SetPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    }
    // Undone in reverse: the Windows 9x side stops before the base class tears its part down.
    void TearDown() override {
        Board().Win9x().Stop();
        PanelTest::TearDown();
    }
    // The VxD names of the board queries, in log order and with repeats kept. Comparing with a
    // list of one name therefore also proves that there was exactly one query.
    std::vector<std::string> BoardQueries() {
        std::vector<std::string> devices;
        for (const board::Win9xRequest& r : Board().Win9x().Requests()) {
            if (r.code == kvx::kVxdQueryBoard) {
                devices.push_back(r.device);
            }
        }
        return devices;
    }
};

TEST_F(Win9xPanelTest, HandshakeFillsTheIdentificationAndTheRecordComesFromTheVxd) {
    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    const kvxpanel::ModuleData& m = kvxpanel::Module();
    EXPECT_FALSE(m.nt);
    // rfind with position 0 can match only at the start of the text, so this asks whether the text
    // begins with "Version ".
    EXPECT_EQ(std::string(m.driverIdentText).rfind("Version ", 0), 0u) << m.driverIdentText;
    EXPECT_NE(std::string(m.driverIdentText).find(" memory: 16"), std::string::npos)
        << m.driverIdentText;
    EXPECT_STREQ(kvxpanel::BaseKeyPath(), "Software\\Kavrix\\kvxdisp\\Parameters");

    // Drops whatever loading the panel has logged, so that the list below holds only the query
    // made by the CDisplayBoardInfo object.
    Board().Win9x().ClearLog();
    kvxpanel::CDisplayBoardInfo pci;
    EXPECT_EQ(pci.BitsPerPixel(), 16);
    EXPECT_EQ(BoardQueries(), (std::vector<std::string>{"KVXP.VXD"}));
}

TEST_F(Win9xPanelTest, AgpBoardsAskTheAgpVxd) {
    // The display-class instance that names an AGP board.
    const std::string cls = "System\\CurrentControlSet\\Services\\Class\\Display\\0000";
    // These values must be in place before LoadPanel, since the module's `agp` flag is already set
    // when the load returns. Without them, as in the test above, the query goes to KVXP.VXD
    // instead.
    SetText(cls, "DriverDesc", "Orvane AGP board");
    SetText(cls + "\\kvxdisp", "Driver Info", "x");
    SetText("Software\\Kavrix\\kvxdisp\\Parameters", "Driver Info", "x");
    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    EXPECT_TRUE(kvxpanel::Module().agp);
    Board().Win9x().ClearLog();
    kvxpanel::CDisplayBoardInfo agp;
    EXPECT_EQ(BoardQueries(), (std::vector<std::string>{"KVX.vxd"}));
}

} // namespace
} // namespace kvxtest

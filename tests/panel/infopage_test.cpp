// The Information page: the facts it gathers on both platforms, the report's exact text, saving
// it (the ".txt" rule, the bytes written), copying it, the "Load Info" value, and facts longer
// than their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panel/module.h"
#include "panel/sysinfo.h"
#include "platform/ui/clipboard.h"
#include "platform/win32/files.h"
#include "platform/win32/machine.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

constexpr char kCpuKey[] = "Hardware\\Description\\System\\CentralProcessor\\0";

// A driver file of the system directory with a version resource (English, Unicode code page)
// written on 15 January 1999.
void PutDriverFile(const std::string& name, std::size_t size, const char* version) {
    // The third field is the day of the week, which SystemTimeToFileTime ignores. Noon keeps the
    // date on the 15th when the time is converted to a local zone less than twelve hours from UTC.
    SYSTEMTIME when{1999, 1, 0, 15, 12, 0, 0, 0};
    FILETIME written{};
    SystemTimeToFileTime(&when, &written);
    plat::win32::FileDetails details{written, std::nullopt};
    if (version != nullptr) {
        plat::win32::VersionResource resource;
        // The language and code page pair is given twice: the translation list tells a reader
        // which string table to ask for, and the table must carry the same pair to be found.
        resource.translations = {{0x0409, 0x04B0}};
        resource.strings = {{0x0409, 0x04B0, {{"FileVersion", version}}}};
        details.version = resource;
    }
    // Only the length matters for the report; the filling byte is arbitrary.
    plat::win32::PutFile("C:\\WINNT\\system32\\" + name, std::vector<BYTE>(size, 0x5A), details);
}

// Fixture for the Windows NT branch. SetUp stores the facts the page gathers, so a test changes or
// removes just the ones it is about before it opens the sheet or builds a CSystemInformation
// itself.
class InfoPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
        SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "4.0");
        SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", "Service Pack 6");
        SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "1381");
        SetDword(kCpuKey, "~MHz", 400);
        SetText(kCpuKey, "Identifier", "x86 Family 6 Model 5");
        SetText(kCpuKey, "VendorIdentifier", "TestVendor");
        SetText("System\\CurrentControlSet\\Services\\kvxdisp\\Device0", "Device Description",
                "OrvaneQ9 AGP");
        // Three of the report's four file rows get a file. Their sizes sit around the thousands
        // separator, at 999, 1,000 and above a million, and the third has no version.
        PutDriverFile("kvxdisp.dll", 999, "4.00.0101");
        PutDriverFile("drivers\\kvxdisp.sys", 1000, "4.00.0102");
        PutDriverFile("kvxaux.dll", 1'234'567, nullptr);
    }
    // Runs the script on the Information page of an opened sheet, then presses `button`.
    void OnInfoPage(std::function<void(HWND page)> script, int button = IDOK) {
        OpenSheet([&](HWND sheet) {
            HWND page = ShowPage(sheet, "Information");
            ASSERT_NE(page, nullptr);
            script(page);
            plat::ui::ClickItem(sheet, button);
        });
    }
    // Reads a control's text into a fixed buffer; longer text is cut to 255 characters.
    static std::string Value(HWND page, int id) {
        char text[256] = {};
        GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }
};

// The whole report on Windows NT: labels padded to 27 characters, CR LF, the file table with
// the sizes 999, 1,000 and 1234,567, an empty row for a missing file.
TEST_F(InfoPageTest, NtReportAndPage) {
    std::string report;
    OnInfoPage([&](HWND page) {
        EXPECT_EQ(Value(page, 1037), "Monday March 01, 1999");
        EXPECT_EQ(Value(page, 107), "4.0 Service Pack 6 Build:1381");
        EXPECT_EQ(Value(page, 1102), "400 MHz");
        EXPECT_EQ(Value(page, 1045), "16 Mb");
        EXPECT_EQ(Value(page, 1046), "OrvaneQ9 Video BIOS Version 3.00");
        EXPECT_EQ(GetDlgItem(page, 3), nullptr) << "no clipboard button on Windows NT";
        // Queued before the click, because the file dialog opens and closes within it. The name
        // has no extension, so the report lands in "C:\\report.txt".
        plat::ui::AnswerFileDialog("C:\\report");
        EXPECT_TRUE(plat::ui::ClickItem(page, 1121));
    });
    std::vector<BYTE> saved;
    ASSERT_TRUE(plat::win32::ReadStoredFile("C:\\report.txt", &saved));
    // The value column starts at 27: "Operating System Version:" has 25 characters and gets two
    // spaces, "CPU:" has 4 and gets 23. In the file table a missing version leaves its column
    // empty, and 1,234,567 bytes appear as "1234,567" because a single separator is set, before
    // the last three digits.
    const std::string expected = "-----------------General System Info---------------\r\n"
                                 "Date:                      Monday March 01, 1999\r\n"
                                 "Computer Name:             KVXTEST\r\n"
                                 "Operating System:          Windows NT\r\n"
                                 "Operating System Version:  4.0 Service Pack 6 Build:1381\r\n"
                                 "CPU:                       x86 Family 6 Model 5\r\n"
                                 "CPU Speed:                 400 MHz\r\n"
                                 "Vendor:                    TestVendor\r\n"
                                 "Number of CPUs:            1\r\n"
                                 "Memory Size:               64 Mb\r\n"
                                 "\r\n"
                                 "-------------Video Card and Driver Info------------\r\n"
                                 "Video Memory:              16 Mb\r\n"
                                 "Video Bios Version:        OrvaneQ9 Video BIOS Version 3.00\r\n"
                                 "Driver Descriptor:         OrvaneQ9 AGP\r\n"
                                 "\r\n"
                                 "File Info:\r\n"
                                 "File Name\tVersion\t\tDate\tSize\r\n"
                                 "kvxdisp.dll\t4.00.0101\t1/15/1999\t999\r\n"
                                 "kvxdisp.sys\t4.00.0102\t1/15/1999\t1,000\r\n"
                                 "kvxaux.dll\t\t1/15/1999\t1234,567\r\n"
                                 "\t\t\t\r\n";
    EXPECT_EQ(std::string(saved.begin(), saved.end()), expected);
    const auto dialogs = plat::ui::FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].title, "Save system information to a File");
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::string>{"Text Files (*.txt)", "*.txt"}));
    EXPECT_EQ(Text(kPanelBase, "Load Info"), "True") << "the checked box writes nothing";
}

TEST_F(InfoPageTest, TxtIsAppendedUnlessTheNameEndsInIt) {
    OnInfoPage([](HWND page) {
        // The ending is compared with its case: "a.txt" is kept, "b.TXT" does not count and
        // becomes "b.TXT.txt", and "c" becomes "c.txt".
        for (const char* name : {"C:\\a.txt", "C:\\b.TXT", "C:\\c"}) {
            plat::ui::AnswerFileDialog(name);
            EXPECT_TRUE(plat::ui::ClickItem(page, 1121));
        }
        // With no file name answered, the click must still be handled.
        plat::ui::AnswerFileDialog(std::nullopt);
        EXPECT_TRUE(plat::ui::ClickItem(page, 1121));
    });
    for (const char* name : {"C:\\a.txt", "C:\\b.TXT.txt", "C:\\c.txt"}) {
        EXPECT_TRUE(plat::win32::ReadStoredFile(name, nullptr)) << name;
    }
    EXPECT_FALSE(plat::win32::ReadStoredFile("C:\\b.TXT", nullptr));
}

TEST_F(InfoPageTest, UncheckedBoxAppliesLoadInfoFalse) {
    OnInfoPage([](HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, 1087), BST_CHECKED);
        // The click only clears the box; the value is written by the OK that OnInfoPage presses
        // afterwards.
        EXPECT_TRUE(plat::ui::ClickItem(page, 1087));
    });
    EXPECT_EQ(Text(kPanelBase, "Load Info"), "False");
}

// A missing processor key leaves the processor's rows empty; a missing "CSDVersion" shows its
// error; a memory size of 8,388,608 bytes reads 8 Mb; the AGP board's fourth file line has two
// TABs after its name.
TEST_F(InfoPageTest, MissingFactsAndTheAgpLine) {
    HKEY cpu = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\Description\\System", 0, KEY_ALL_ACCESS, &cpu);
    // The subkey goes first, since RegDeleteKey on Windows NT refuses a key that still has
    // subkeys.
    RegDeleteKeyA(cpu, "CentralProcessor\\0");
    RegDeleteKeyA(cpu, "CentralProcessor");
    RegCloseKey(cpu);
    plat::RegDeleteValue(plat::Hive::LocalMachine,
                         u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"CSDVersion");
    HKEY device = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\kvxdisp\\Device0", 0,
                  KEY_ALL_ACCESS, &device);
    // Stored as the four raw bytes of a DWORD under REG_BINARY; 8,388,608 / 1,048,576 gives the 8
    // Mb expected below.
    const DWORD eight = 8'388'608;
    RegSetValueExA(device, "HardwareInformation.MemorySize", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(&eight), sizeof eight);
    RegCloseKey(device);
    PutDriverFile("kvxpanel.dll", 10, "4.00.0103");

    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    // Set after the module has loaded and before the facts are gathered, since the layout of the
    // fourth file row depends on it.
    kvxpanel::Module().agp = true;
    kvxpanel::CSystemInformation info;
    // A null page still gathers the facts and builds the report, so the text can be checked
    // without a sheet.
    info.FillPage(nullptr);
    const std::string& r = info.Report();
    // An absent fact keeps its row: the padded label is followed directly by the line end.
    EXPECT_NE(r.find("CPU:                       \r\n"), std::string::npos);
    EXPECT_NE(r.find("CPU Speed:                 \r\n"), std::string::npos);
    EXPECT_NE(r.find("Vendor:                    \r\n"), std::string::npos);
    // The 2 is ERROR_FILE_NOT_FOUND, from the query for the deleted value. It takes the service
    // pack's place in the middle of the line, and the build number still follows.
    EXPECT_NE(r.find("4.0 NO 2 Build:1381\r\n"), std::string::npos);
    EXPECT_NE(r.find("Video Memory:              8 Mb\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nkvxpanel.dll\t\t4.00.0103\t1/15/1999\t10\r\n"), std::string::npos);
}

// Facts longer than their fields are cut to the field; the report keeps everything it holds,
// however long.
TEST_F(InfoPageTest, LongValuesAreCutToTheirFieldsAndTheReportGrows) {
    // Each text is longer than the field that takes it, by a different amount, so each cut can be
    // recognised by its own letter and length.
    const std::string pack(300, 'P');
    SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", pack.c_str());
    const std::string name(400, 'N');
    SetText(kCpuKey, "Identifier", name.c_str());
    SetText("System\\CurrentControlSet\\Services\\kvxdisp\\Device0", "Device Description",
            std::string(150, 'D').c_str());
    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    kvxpanel::CSystemInformation info;
    info.FillPage(nullptr);
    const std::string& r = info.Report();
    // The cut applies to the joined version text: "4.0 " and 35 letters make 39 characters, and
    // nothing is left for the build number, which is why the line ends straight after the last P.
    EXPECT_NE(r.find("Operating System Version:  4.0 " + std::string(35, 'P') + "\r\n"),
              std::string::npos);
    // 255 letters are kept here and 99 for the driver descriptor, which leaves room for a
    // terminating zero in fields of 256 and 100 characters.
    EXPECT_NE(r.find("CPU:                       " + std::string(255, 'N') + "\r\n"),
              std::string::npos);
    EXPECT_NE(r.find("Driver Descriptor:         " + std::string(99, 'D') + "\r\n"),
              std::string::npos);
    EXPECT_GT(r.size(), 999u);
    // The row of the missing fourth file is the report's last, so finding it complete shows that
    // the long values above pushed nothing off the end.
    EXPECT_EQ(r.substr(r.size() - 5), "\t\t\t\r\n") << "the report ends whole";
}

// Fixture for the Windows 9x branch, which takes the system's name and version from a different
// registry key than Windows NT. The simulated driver must run before a sheet opens and is stopped
// before the base fixture's TearDown.
class Win9xInfoPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
        ASSERT_TRUE(Board().Win9x().Start());
        SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName",
                "Microsoft Windows 95");
        SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.00.950");
        // The leading space matters: the report joins the two version texts without a separator,
        // giving "4.00.950 B".
        SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SubVersionNumber", " B");
        SetText(kCpuKey, "Identifier", "Family 5");
        SetText(kCpuKey, "MMXIdentifier", "MMX");
        SetText(kCpuKey, "VendorIdentifier", "TestVendor");
        PutDriverFile("kvxpanel.dll", 2048, "4.10.0001");
    }
    void TearDown() override {
        Board().Win9x().Stop();
        PanelTest::TearDown();
    }
};

TEST_F(Win9xInfoPageTest, RowsOfTheWindows9xBranch) {
    plat::win32::MachineFacts facts;
    // On Windows 95 the processor row follows the machine's processor type, so the registry's
    // "Family 5" and "MMX" must not decide it. The facts have to be set before the sheet opens, as
    // the page gathers them then.
    facts.processorType = PROCESSOR_INTEL_486;
    plat::win32::SetMachineFacts(facts);
    OpenSheet([](HWND sheet) {
        HWND page = ShowPage(sheet, "Information");
        ASSERT_NE(page, nullptr);
        // This branch has its own set of controls: 1067 exists only here, and the processor
        // speed's 1102 is absent, just as the report has no "CPU Speed:" row.
        EXPECT_NE(GetDlgItem(page, 1067), nullptr);
        EXPECT_EQ(GetDlgItem(page, 1102), nullptr);
        EXPECT_TRUE(plat::ui::ClickItem(page, 3));
        // Cancel does not affect the copy, which was made by the click on the clipboard button.
        plat::ui::ClickItem(sheet, IDCANCEL);
    });
    const auto copied = plat::ui::ClipboardText();
    ASSERT_TRUE(copied.has_value());
    const std::string& r = *copied;
    EXPECT_NE(r.find("Operating System:          Microsoft Windows 95\r\n"), std::string::npos);
    EXPECT_NE(r.find("Operating System Version:  4.00.950 B\r\n"), std::string::npos);
    EXPECT_NE(r.find("DirectX Version:           DirectX not installed\r\n"), std::string::npos);
    EXPECT_NE(r.find(std::string("CPU:                       ") + kvxpanel::kProcessorText486),
              std::string::npos);
    EXPECT_EQ(r.find("CPU Speed:"), std::string::npos);
    // The BIOS version is a bare number here, and the memory unit is written "MB", where the
    // Windows NT report has a full text and "Mb".
    EXPECT_NE(r.find("Video Bios Version:        3\r\n"), std::string::npos);
    EXPECT_NE(r.find("Video Memory:              16 MB\r\n"), std::string::npos);
    EXPECT_NE(r.find("Driver Date:"), std::string::npos);
    EXPECT_NE(r.find("kvxpanel.dll\t4.10.0001\t1/15/1999\t2,048\r\n"), std::string::npos);
    // The header row is 30 characters long: 24 up to and including the TAB before "Size", 4 for
    // "Size" and 2 for CR LF. The panel's row must therefore start right after it.
    EXPECT_EQ(r.find("kvxpanel.dll\t4.10.0001\t1/15/1999\t2,048\r\n"),
              r.find("File Name\tVersion\t\tDate\tSize\r\n") + 30)
        << "row 0 is the panel's file";
}

TEST_F(Win9xInfoPageTest, IdentificationTextAndOtherProducts) {
    // Any other product name than Windows 95 takes the processor row from the registry, joining
    // "Family 5" and "MMX" with a space.
    SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName", "Microsoft Windows 98");
    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    kvxpanel::CSystemInformation info;
    // Parsed before FillPage, which builds the report from the result. The memory size of 8 comes
    // from this text, where the running driver in the test above led to 16.
    info.ParseDriverIdentText("Version 3 memory: 8");
    info.FillPage(nullptr);
    const std::string& r = info.Report();
    EXPECT_NE(r.find("CPU:                       Family 5 MMX\r\n"), std::string::npos);
    EXPECT_NE(r.find("Video Bios Version:        3\r\n"), std::string::npos);
    EXPECT_NE(r.find("Video Memory:              8 MB\r\n"), std::string::npos);
}

} // namespace
} // namespace kvxtest

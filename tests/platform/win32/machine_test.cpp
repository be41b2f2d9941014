// The machine the user-mode stand-in reports, its files with their times and version resources,
// and the clipboard: dates in the one locale, the file store through file handles, the version
// block through VerQueryValueA, the environment, the recorded desktop settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/ui/clipboard.h"
#include "platform/win32/files.h"
#include "platform/win32/globalmem.h"
#include "platform/win32/machine.h"
#include "platform/win32/version.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

// A fresh system and one process whose scope is current.
using Machine = kvxtest::UiTest;

// Puts state in from the platform's side, such as the clock, SetMachineFacts and PutFile, and
// reads it back through Win32 calls, checking results, sizes and last-error codes. The Machine
// tests rely on their fixture for a fresh system and a current process, while the environment test
// resets the system itself, since the host's variables must be set before the boot. Date folds the
// result of GetDateFormatA into one string: the text on success, the error in angle brackets on
// failure, so that a single comparison covers both. A null date means the clock's current day.
std::string Date(const char* picture, DWORD flags, const SYSTEMTIME* date = nullptr) {
    char text[64] = {};
    const int n = GetDateFormatA(LOCALE_USER_DEFAULT, flags, date, picture, text, sizeof text);
    return n > 0 ? std::string(text) : "<" + std::to_string(GetLastError()) + ">";
}

// The clock's time 0 is Monday 1 March 1999; the pictures are the panel's and the locale's.
TEST_F(Machine, DatesFormatInTheOneLocale) {
    // Text in single quotes is copied as it stands, which is how the space and the comma get
    // through; dd pads the day to 01.
    EXPECT_EQ(Date("dddd' 'MMMM dd',' yyyy", 0), "Monday March 01, 1999");
    EXPECT_EQ(Date(nullptr, DATE_SHORTDATE), "3/1/1999");
    EXPECT_EQ(Date(nullptr, DATE_LONGDATE), "Monday, March 01, 1999");
    // The third field, the weekday, is 0 for Sunday, yet "Tue" is expected: the weekday is worked
    // out from the date and the field is ignored. Inside quotes a doubled quote stands for one
    // apostrophe.
    const SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(Date("ddd d MMM yy 'o''clock'", 0, &leap), "Tue 29 Feb 00 o'clock");
    // 1999 is no leap year, so 29 February is refused with ERROR_INVALID_PARAMETER, which is 87,
    // and not carried over to 1 March.
    const SYSTEMTIME bad{1999, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(Date(nullptr, DATE_SHORTDATE, &bad), "<87>");
    // A picture and a format flag exclude each other.
    EXPECT_EQ(Date("d", DATE_SHORTDATE), "<87>");
    // "3/1/1999" needs 8 characters and a terminator, so 4 bytes are too few. A size of 0 asks for
    // the length instead and gets 9, terminator counted.
    char small[4];
    EXPECT_EQ(GetDateFormatA(0, DATE_SHORTDATE, nullptr, nullptr, small, sizeof small), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    EXPECT_EQ(GetDateFormatA(0, DATE_SHORTDATE, nullptr, nullptr, nullptr, 0), 9);

    // Two days and an hour later on the clock.
    plat::ClockAdvance((49ull * 3600) * 10'000'000);
    // 49 hours from Monday 1 March at midnight lead to Wednesday 3 March, 01:00. Weekdays count
    // from Sunday as 0, so day and weekday are both 3 here.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wDay, 3);
    EXPECT_EQ(now.wDayOfWeek, 3);
    EXPECT_EQ(now.wHour, 1);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&now, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // SYSTEMTIME is eight WORDs without padding, so a bytewise comparison is exact; it also covers
    // the weekday, which the way back from FILETIME has to compute again.
    EXPECT_EQ(std::memcmp(&now, &back, sizeof now), 0);
}

TEST_F(Machine, FactsEnvironmentAndDesktopSettings) {
    plat::win32::MachineFacts facts;
    facts.processors = 2;
    facts.processorType = PROCESSOR_INTEL_486;
    facts.physicalBytes = SIZE_T{96} << 20;
    facts.computerName = "BENCH";
    plat::win32::SetMachineFacts(facts);
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 2u);
    EXPECT_EQ(info.dwProcessorType, DWORD{PROCESSOR_INTEL_486});
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    EXPECT_EQ(memory.dwTotalPhys >> 20, 96u);
    char name[16];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_STREQ(name, "BENCH");
    EXPECT_EQ(size, 5u);
    // The size goes in as the buffer's length and comes out with two meanings: 5 on success,
    // without the terminator, but 6 on failure, the room needed with it.
    size = 3;
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(size, 6u);

    char windir[32];
    EXPECT_EQ(GetEnvironmentVariableA("WINDIR", windir, sizeof windir), 8u);
    EXPECT_STREQ(windir, "C:\\WINNT");
    // Names ignore case. With only 4 bytes the result is the room needed, 9 with the terminator,
    // where the successful call above returned the 8 characters copied.
    EXPECT_EQ(GetEnvironmentVariableA("windir", windir, 4), 9u);
    EXPECT_EQ(GetEnvironmentVariableA("nothing", windir, sizeof windir), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ENVVAR_NOT_FOUND});

    char path[] = "C:\\WINNT\\paper.bmp";
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x9999, 0, nullptr, 0));
    const auto calls = plat::win32::SystemParametersCalls();
    // The refused action 0x9999 is recorded as well, hence two calls. The assertion stops the test
    // before calls[0] could be read from an empty list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, path);
    EXPECT_EQ(plat::win32::CurrentMachineFacts().wallpaper, path);
}

// A boot starts the environment as the host's, the shell's that ran the program: a variable set
// there is seen by every process, the empty one as present; the system's folders stay its own;
// a variable gone from the host is gone at the next boot.
TEST(MachineEnvironment, ABootStartsWithTheHostsEnvironment) {
    ASSERT_EQ(setenv("KVX_TEST_FROM_SHELL", "from the shell", 1), 0);
    ASSERT_EQ(setenv("KVX_TEST_EMPTY", "", 1), 0);
    ASSERT_EQ(setenv("windir", "/usr/share", 1), 0);
    plat::ResetSystem();
    char value[32] = {};
    EXPECT_EQ(GetEnvironmentVariableA("kvx_test_from_shell", value, sizeof value), 14u);
    EXPECT_STREQ(value, "from the shell");
    EXPECT_EQ(GetEnvironmentVariableA("KVX_TEST_EMPTY", nullptr, 0), 1u) << "present, empty";
    EXPECT_EQ(GetEnvironmentVariableA("windir", value, sizeof value), 8u);
    EXPECT_STREQ(value, "C:\\WINNT");

    // Removing the variables also keeps them from tests that run later in the same program. The
    // copy made at the last boot still holds them until the next reset.
    unsetenv("KVX_TEST_FROM_SHELL");
    unsetenv("KVX_TEST_EMPTY");
    unsetenv("windir");
    plat::ResetSystem();
    EXPECT_EQ(GetEnvironmentVariableA("KVX_TEST_FROM_SHELL", value, sizeof value), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ENVVAR_NOT_FOUND});
    // 0 means absent, where the same query gave 1 for the present but empty variable: just its
    // terminator.
    EXPECT_EQ(GetEnvironmentVariableA("KVX_TEST_EMPTY", nullptr, 0), 0u);
}

TEST_F(Machine, StoreFilesThroughHandles) {
    const FILETIME written = plat::win32::MakeFileTime(125'000'000'000'000'000ull);
    plat::win32::PutFile("C:\\WINNT\\system32\\a.dll", std::vector<BYTE>(1234, 7),
                         {written, std::nullopt});
    // The file was stored in lower case and is opened in upper case, so path lookup must ignore
    // case.
    HANDLE in = CreateFileA("C:\\WINNT\\SYSTEM32\\A.DLL", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    FILETIME lastWrite{};
    ASSERT_TRUE(GetFileTime(in, nullptr, nullptr, &lastWrite));
    EXPECT_EQ(plat::win32::FileTimeValue(lastWrite), plat::win32::FileTimeValue(written));
    // Starts at 1 so that the 0 checked below proves the call wrote the high half.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(in, &high), 1234u);
    EXPECT_EQ(high, 0u);
    BYTE buffer[1000];
    DWORD read = 0;
    // The handle keeps the position: the first read takes 1000 of the 1234 bytes, the second the
    // remaining 234. A short read at the end still succeeds.
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 234u);
    EXPECT_FALSE(WriteFile(in, buffer, 1, &read, nullptr)); // opened for reading
    EXPECT_TRUE(CloseHandle(in));

    EXPECT_EQ(CreateFileA("missing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    // CREATE_ALWAYS makes a file, but not the folder it should lie in.
    EXPECT_EQ(
        CreateFileA("C:\\nowhere\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});

    // CREATE_ALWAYS empties a file; relative names are below the current directory.
    plat::win32::PutFile("report.txt", std::vector<BYTE>(50, 'x'));
    HANDLE out = CreateFileA("report.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(out, "ab\r\n", 4, &wrote, nullptr));
    ASSERT_TRUE(WriteFile(out, "c", 1, &wrote, nullptr));
    CloseHandle(out);
    std::vector<BYTE> contents;
    ASSERT_TRUE(plat::win32::ReadStoredFile("C:\\WINNT\\system32\\report.txt", &contents));
    // The second write continues where the first ended, the line break is kept as two bytes, and
    // nothing is left of the 50 old ones.
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "ab\r\nc");
    EXPECT_EQ(plat::OpenHandleCount(), 0u);
}

TEST_F(Machine, VersionResourcesReadThroughTheBlock) {
    plat::win32::VersionResource version;
    // Two translations are listed, but only the first has a table of strings; the last query below
    // depends on that gap.
    version.translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}};
    version.strings = {{0x0409, 0x04B0, {{"CompanyName", "X"}, {"FileVersion", "4.00.1381"}}}};
    plat::win32::PutFile("C:\\WINNT\\system32\\v.dll", {1, 2, 3},
                         {plat::win32::MakeFileTime(0), version});
    plat::win32::PutFile("C:\\WINNT\\system32\\plain.dll", {1});

    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeA("C:\\WINNT\\system32\\v.dll", &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    // A buffer one byte short fails outright.
    EXPECT_FALSE(GetFileVersionInfoA("C:\\WINNT\\system32\\v.dll", 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfoA("C:\\WINNT\\system32\\v.dll", 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // Each translation takes 4 bytes, language word first. Read as one little-endian DWORD, 0x0409
    // and 0x04B0 become 0x04B00409.
    ASSERT_EQ(length, 8u);
    DWORD first = 0;
    std::memcpy(&first, value, 4);
    EXPECT_EQ(first, 0x04B00409u);
    // The table's name is language and code page in hex. The string's name is found in any case,
    // and its length of 10 counts the terminator after 9 characters.
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\fileversion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "4.00.1381");
    EXPECT_EQ(length, 10u);
    EXPECT_FALSE(
        VerQueryValueA(block.data(), "\\StringFileInfo\\040704e4\\FileVersion", &value, &length));

    // A file without a version resource and a file that does not exist both give size 0; only the
    // last error tells them apart.
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINNT\\system32\\plain.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINNT\\system32\\none.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(Machine, ClipboardOwnsTheTextBlock) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 6u);
    char* text = static_cast<char*>(GlobalLock(block));
    std::memcpy(text, "hello", 6);
    GlobalUnlock(block);

    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    {
        // Another process cannot take it while it is open.
        plat::ProcessScope other(plat::CreateProcess());
        EXPECT_FALSE(OpenClipboard(nullptr));
    }
    // The refused attempt above left the block with the process, so the same handle can be offered
    // again. Once this succeeds, the process must neither use nor free it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(plat::ui::ClipboardText(), "hello");
    EXPECT_EQ(GlobalSize(block), 0u); // the clipboard's now, gone from the process
    // Refused calls count too: the early SetClipboardData, open, empty, the other process's open,
    // the second SetClipboardData and close.
    EXPECT_EQ(plat::ui::ClipboardCalls().size(), 6u);
}

} // namespace

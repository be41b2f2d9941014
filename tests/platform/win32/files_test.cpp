// Files of the store through the Win32 calls: the dispositions of CreateFile, reads and writes
// that move one position, the access a handle was opened for, and names relative to the process's
// current directory.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/system.h"
#include "platform/win32/files.h"
#include "platform/win32/win32.h"

namespace {

// Checks CreateFile, ReadFile and WriteFile against a file store that holds one file of five
// bytes, a.bin. Each test runs inside the scope of a new process whose current directory is
// C:\data, so short names lead to the stored file. Results are checked both through the handle and
// by reading the store directly with ReadStoredFile. Each test has to close its handles, since
// TearDown counts the open ones.
class StoredFileTest : public testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        plat::win32::PutFile("C:\\data\\a.bin", {1, 2, 3, 4, 5});
        process_ = plat::CreateProcess(false);
        scope_ = std::make_unique<plat::ProcessScope>(process_);
        // The current directory belongs to the process, so this has to follow the scope.
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\data"));
    }
    void TearDown() override {
        // Counted while the process still exists, so that its destruction cannot hide a handle
        // left open.
        EXPECT_EQ(plat::OpenHandleCount(), 0u);
        scope_.reset();
        plat::DestroyProcess(process_);
        plat::ResetSystem();
    }
    static std::vector<BYTE> Contents(const char* name) {
        std::vector<BYTE> c;
        EXPECT_TRUE(plat::win32::ReadStoredFile(name, &c));
        return c;
    }
    plat::ProcessId process_ = 0;
    std::unique_ptr<plat::ProcessScope> scope_;
};

TEST_F(StoredFileTest, Dispositions) {
    struct Case {
        const char* name;
        DWORD disposition;
        bool opens;
        DWORD error;
        bool existsAfter;
        std::size_t bytesAfter; // of the file named
    };
    // The rows share one store and their order matters. CREATE_ALWAYS empties a.bin through its
    // full name, so the last row expects 0 bytes although its own call fails.
    const Case cases[] = {
        {"a.bin", OPEN_EXISTING, true, 0, true, 5},
        {"missing.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, 0},
        {"a.bin", CREATE_NEW, false, ERROR_FILE_EXISTS, true, 5},
        {"new.bin", CREATE_NEW, true, 0, true, 0},
        {"a.bin", OPEN_ALWAYS, true, 0, true, 5},
        {"C:\\data\\a.bin", CREATE_ALWAYS, true, 0, true, 0},
        {"a.bin", 5 /* TRUNCATE_EXISTING */, false, ERROR_INVALID_PARAMETER, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE h = CreateFileA(c.name, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        } else {
            // Read at once, before the store is asked for the contents.
            EXPECT_EQ(GetLastError(), c.error);
        }
        std::vector<BYTE> contents;
        const bool exists = plat::win32::ReadStoredFile(c.name, &contents);
        EXPECT_EQ(contents.size(), c.bytesAfter);
        EXPECT_EQ(exists, c.existsAfter);
    }
}

TEST_F(StoredFileTest, ReadsAndWritesMoveOnePosition) {
    HANDLE h =
        CreateFileA("a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE two[2] = {};
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, two, 2, &n, nullptr));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(two[1], 2);
    const BYTE more[5] = {9, 9, 9, 9, 9};
    // The read above left the position at 2, so five bytes written from there end at 7 and the
    // file grows from 5 bytes to 7.
    ASSERT_TRUE(WriteFile(h, more, 5, &n, nullptr));
    EXPECT_EQ(Contents("a.bin"), (std::vector<BYTE>{1, 2, 9, 9, 9, 9, 9})) << "extended";
    ASSERT_TRUE(ReadFile(h, two, 2, &n, nullptr));
    // A read at the end succeeds with a count of 0; it is not an error.
    EXPECT_EQ(n, 0u) << "at the end";
    OVERLAPPED o{};
    // A read with an OVERLAPPED record is refused, even on a handle opened for reading.
    EXPECT_FALSE(ReadFile(h, two, 2, &n, &o));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);

    h = CreateFileA("a.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WriteFile(h, more, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    // Write access does not bring read access with it.
    h = CreateFileA("a.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(ReadFile(h, two, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

} // namespace

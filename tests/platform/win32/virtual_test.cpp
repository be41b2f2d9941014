// The stand-in's virtual memory and last error: what the drivers ask for is served, zero-filled
// and page-granular; every other request, a bad release and an injected failure answer with the
// platform's error codes and leave live blocks alone.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "tests/support/sanitizer.h"

namespace {

class VirtualMemory : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = plat::win32::VirtualOutstanding(); }
    void TearDown() override {
        plat::win32::VirtualFailNone();
        EXPECT_EQ(baseline_.blocks, plat::win32::VirtualOutstanding().blocks);
        EXPECT_EQ(baseline_.bytes, plat::win32::VirtualOutstanding().bytes);
    }
    plat::win32::VirtualUsage baseline_{};
};

TEST_F(VirtualMemory, CommitsRoundedZeroFilledBlocksAndReleasesThem) {
    auto* block = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kVirtualPageSize, 0u);
    EXPECT_EQ(plat::win32::VirtualOutstanding().bytes - baseline_.bytes, kVirtualPageSize);
    const SIZE_T touchable = kvxtest::TouchableBytes(1, kVirtualPageSize);
    unsigned char zeros[kVirtualPageSize] = {};
    EXPECT_EQ(0, std::memcmp(block, zeros, touchable));
    block[touchable - 1] = 1; // the whole page is writable (the byte asked for, when checked)
    EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), TRUE);
}

// The sanitizer build reports an access past the size asked for where it happens: inside the
// last page (its tail is poisoned) and past a block of whole pages (the guard page behind it).
TEST_F(VirtualMemory, SanitizerBuildReportsAccessesPastTheSizeAskedFor) {
    if (!kvxtest::kAllocationTailsPoisoned) {
        GTEST_SKIP() << "only the sanitizer build checks allocations to the byte";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* small = static_cast<volatile unsigned char*>(
        VirtualAlloc(nullptr, 100, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    auto* whole = static_cast<volatile unsigned char*>(
        VirtualAlloc(nullptr, kVirtualPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(whole, nullptr);
    small[99] = 1;
    whole[kVirtualPageSize - 1] = 1;
    EXPECT_DEATH(small[100] = 1, "use-after-poison");
    EXPECT_DEATH(small[kVirtualPageSize - 1] = 1, "use-after-poison");
    EXPECT_DEATH(whole[kVirtualPageSize] = 1, "SEGV");
    EXPECT_EQ(VirtualFree(const_cast<unsigned char*>(small), 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(VirtualFree(const_cast<unsigned char*>(whole), 0, MEM_RELEASE), TRUE);
    // A fresh block at the same addresses is clean again.
    auto* again = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 2 * kVirtualPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(again, nullptr);
    std::memset(again, 0xA5, 2 * kVirtualPageSize);
    EXPECT_EQ(VirtualFree(again, 0, MEM_RELEASE), TRUE);
}

TEST_F(VirtualMemory, RefusesWhatItDoesNotModel) {
    struct Case {
        const char* what;
        LPVOID address;
        SIZE_T size;
        DWORD type;
        DWORD protect;
        DWORD error;
    };
    int placed = 0;
    const Case cases[] = {
        {"size 0", nullptr, 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"reserve only", nullptr, 64, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"placed", &placed, 64, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"read-only", nullptr, 64, MEM_COMMIT, 0x02, ERROR_INVALID_PARAMETER},
        {"too large", nullptr, 0xFFFFF000u, MEM_COMMIT, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(VirtualMemory, BadReleasesLeaveTheBlockAlone) {
    auto* block =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    SetLastError(0);
    EXPECT_EQ(VirtualFree(block + kVirtualPageSize, 0, MEM_RELEASE), FALSE); // not a base
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(VirtualFree(block, 8192, MEM_RELEASE), FALSE); // release takes size 0
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VirtualFree(block, 0, MEM_DECOMMIT), FALSE);
    block[8191] = 7; // still mapped
    EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), FALSE); // twice
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(VirtualMemory, InjectedFailuresSkipThenFail) {
    plat::win32::VirtualFailAfter(1, 1);
    void* first = VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE);
    EXPECT_NE(first, nullptr);
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    void* third = VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE);
    EXPECT_NE(third, nullptr);
    VirtualFree(first, 0, MEM_RELEASE);
    VirtualFree(third, 0, MEM_RELEASE);
}

} // namespace

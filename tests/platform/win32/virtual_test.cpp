// The stand-in's virtual memory and last error: what the drivers ask for is served, zero-filled
// and page-granular; every other request, a bad release and an injected failure answer with the
// platform's error codes and leave live blocks alone.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"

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
    unsigned char zeros[kVirtualPageSize] = {};
    EXPECT_EQ(0, std::memcmp(block, zeros, sizeof(zeros)));
    block[kVirtualPageSize - 1] = 1; // the whole page is writable
    EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), TRUE);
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

// Views of the board's memory in simulated processes: the miniport's share and unshare requests
// and its client-view requests map the memory's pages at an address of their own into the one
// process the request's handle names, resolved in the calling process.
#include <gtest/gtest.h>

#include <cstring>

#include "board_harness.h"
#include "platform/win32/win32.h"

namespace {

using board::Board;
using boardtest::Ioctl;

class BoardClientViews : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetSystem(); }
    void TearDown() override {
        for (plat::ProcessId pid : processes_)
            plat::DestroyProcess(pid);
    }
    plat::ProcessId NewProcess() {
        processes_.push_back(plat::CreateProcess());
        return processes_.back();
    }

    static DWORD Share(Board& b, HANDLE process, ULONG offset, ULONG size,
                       VIDEO_SHARE_MEMORY_INFORMATION* info) {
        VIDEO_SHARE_MEMORY in{process, offset, size, nullptr};
        return Ioctl(b, IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &in, sizeof in, info, sizeof *info);
    }
    static DWORD Unshare(Board& b, HANDLE process, void* view) {
        VIDEO_SHARE_MEMORY in{process, 0, 0, view};
        return Ioctl(b, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &in, sizeof in, nullptr, 0);
    }

    std::vector<plat::ProcessId> processes_;
};

TEST_F(BoardClientViews, ASharedViewIsTheCallersAndShowsVideoMemory) {
    Board b;
    const plat::ProcessId client = NewProcess();
    const plat::ProcessId other = NewProcess();
    VIDEO_SHARE_MEMORY_INFORMATION info{};
    {
        plat::ProcessScope scope(client);
        ASSERT_EQ(0u, Share(b, plat::CurrentProcessHandle(), 0x10000, 0x20000, &info));
    }
    EXPECT_EQ(0x10000u, info.SharedViewOffset);
    EXPECT_EQ(0x20000u, info.SharedViewSize);
    auto* view = static_cast<std::uint8_t*>(info.VirtualAddress);
    ASSERT_NE(nullptr, view);
    EXPECT_NE(b.Vram() + 0x10000, view);
    b.Vram()[0x10004] = 0x3C;
    EXPECT_EQ(0x3C, view[4]);
    view[8] = 0x5D;
    EXPECT_EQ(0x5D, b.Vram()[0x10008]);
    EXPECT_EQ(1u, b.ClientViewCount(client));
    {
        plat::ProcessScope scope(client);
        EXPECT_TRUE(plat::ProbeForWrite(view, 0x20000));
        EXPECT_FALSE(plat::ProbeForRead(view, 0x20001));
    }
    {
        plat::ProcessScope scope(other);
        EXPECT_FALSE(plat::ProbeForRead(view, 1));
        // Another process can neither unshare it nor name it by its own handle.
        EXPECT_NE(0u, Unshare(b, plat::CurrentProcessHandle(), view));
    }
    plat::ProcessScope scope(client);
    EXPECT_EQ(0u, Unshare(b, plat::CurrentProcessHandle(), view));
    EXPECT_EQ(0u, b.ClientViewCount());
    EXPECT_FALSE(plat::ProbeForRead(view, 1));
    EXPECT_NE(0u, Unshare(b, plat::CurrentProcessHandle(), view)) << "unshared twice";
}

// The handle is resolved in the calling process: a handle of its own table names the process it
// was made for; a value it does not hold, or the system process, gets no view.
TEST_F(BoardClientViews, TheProcessHandleIsResolvedInTheCaller) {
    Board b;
    const plat::ProcessId client = NewProcess();
    plat::ProcessScope scope(client);
    HANDLE own = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &own,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
    VIDEO_SHARE_MEMORY_INFORMATION info{};
    EXPECT_EQ(0u, Share(b, own, 0, 0x10000, &info));
    EXPECT_EQ(1u, b.ClientViewCount(client));
    EXPECT_NE(0u, Share(b, reinterpret_cast<HANDLE>(0x7777), 0, 0x10000, &info));
    CloseHandle(own);
    EXPECT_NE(0u, Share(b, own, 0, 0x10000, &info)) << "a closed handle";
    plat::ProcessScope system(plat::kSystemProcess);
    EXPECT_NE(0u, Share(b, plat::CurrentProcessHandle(), 0, 0x10000, &info));
    EXPECT_EQ(1u, b.ClientViewCount());
}

TEST_F(BoardClientViews, RequestsOutsideTheMemoryAreRefused) {
    board::BoardConfig config;
    config.vramBytes = 4u << 20;
    Board b(config);
    const plat::ProcessId client = NewProcess();
    plat::ProcessScope scope(client);
    VIDEO_SHARE_MEMORY_INFORMATION info{};
    EXPECT_NE(0u, Share(b, plat::CurrentProcessHandle(), 0, 0, &info));
    EXPECT_NE(0u, Share(b, plat::CurrentProcessHandle(), 0x3F0000, 0x20000, &info));
    EXPECT_NE(0u, Share(b, plat::CurrentProcessHandle(), 0xFFFF0000, 0x20000, &info));
    EXPECT_NE(0u, Share(b, plat::CurrentProcessHandle(), 0x800, 0x10000, &info)) << "unaligned";
    EXPECT_EQ(0u, Share(b, plat::CurrentProcessHandle(), 0x3F0000, 0x10000, &info));

    // A device view: whole 64 KB units of one region, AGP pages only when committed.
    auto view = [&](std::uint32_t device, std::uint32_t size) {
        kvx::ClientViewRequest in{};
        kvx::ClientViewRequest out{};
        in.ulWord[kvx::kViewProcessWord] = 0xFFFFFFFF;
        in.ulWord[kvx::kViewDeviceWord] = device;
        in.ulWord[kvx::kViewSizeWord] = size;
        const DWORD status =
            Ioctl(b, kvx::IOCTL_KVX_MAP_CLIENT_VIEW, &in, sizeof in, &out, sizeof out);
        return status == 0 ? out.ulWord[kvx::kViewAddressWord] : 0;
    };
    EXPECT_EQ(0u, view(board::kAgpDevice, 0x10000)) << "uncommitted AGP pages";
    EXPECT_EQ(0u, view(board::kSystemDevice, 0x10000)) << "the shared block has no view";
    EXPECT_EQ(0u, view(0x3F0000, 0x20000)) << "beyond video memory";
    EXPECT_EQ(0u, view(0x100000, 0x1000)) << "not whole 64 KB units";
    const std::uint32_t address = view(0x100000, 0x10000);
    ASSERT_NE(0u, address);
    kvx::ClientViewRequest unmap{};
    kvx::ClientViewRequest out{};
    unmap.ulWord[kvx::kViewProcessWord] = 0xFFFFFFFF;
    unmap.ulWord[kvx::kViewAddressWord] = address + 0x1000;
    EXPECT_NE(0u,
              Ioctl(b, kvx::IOCTL_KVX_UNMAP_CLIENT_VIEW, &unmap, sizeof unmap, &out, sizeof out))
        << "not the view's address";
    unmap.ulWord[kvx::kViewAddressWord] = address;
    EXPECT_EQ(0u,
              Ioctl(b, kvx::IOCTL_KVX_UNMAP_CLIENT_VIEW, &unmap, sizeof unmap, &out, sizeof out));
    EXPECT_EQ(1u, b.ClientViewCount(client)) << "the shared video memory stays";
}

// A process that ends takes its ranges along; the board unmaps its views at the next request.
TEST_F(BoardClientViews, TheViewsOfAnEndedProcessGo) {
    Board b;
    const plat::ProcessId client = NewProcess();
    VIDEO_SHARE_MEMORY_INFORMATION info{};
    {
        plat::ProcessScope scope(client);
        ASSERT_EQ(0u, Share(b, plat::CurrentProcessHandle(), 0, 0x10000, &info));
    }
    plat::DestroyProcess(client);
    processes_.clear();
    const plat::ProcessId next = NewProcess();
    plat::ProcessScope scope(next);
    ASSERT_EQ(0u, Share(b, plat::CurrentProcessHandle(), 0, 0x10000, &info));
    EXPECT_EQ(1u, b.ClientViewCount());
    EXPECT_EQ(1u, b.ClientViewCount(next));
}

} // namespace

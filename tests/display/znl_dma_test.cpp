// DMA buffers and the 3D queue: request, dispatch and release through the OPENGL_CMD sub-codes,
// the board running the dispatched parts (their fill packets land in video memory), the state
// block skipped by a second dispatch of one context, the record checks of a dispatch (used bytes,
// expansion allowance, the texture list), the chain's links and trailers in both DMA modes, the
// driver's own buffer, the split, and the buffers that go back when a window or client goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

#include "kvx/escapes.h"
#include "kvx/miniport.h"
#include "tests/display/znl_fixture.h"

namespace {

using kvxdisp::ZnlDmaBuffer;
using kvxtest::ZnlFixture;

constexpr ULONG kState = kvx::kRegisterStateBytes;

// Boots the device in DMA mode 0 or 1 and connects one client with one window.
class ZnlDmaTest : public ZnlFixture, public ::testing::WithParamInterface<ULONG> {
protected:
    void SetUp() override {
        ZnlFixture::SetUp();
        ASSERT_TRUE(Boot(1024, 768, 16, 0, GetParam()));
        client_ = NewProcess();
        connection_ = Connect(client_);
        ASSERT_NE(0u, connection_);
        window_ = NewWindow(client_);
    }
    void TearDown() override {
        if (Device().Enabled())
            ShutdownAndCheckLeaks();
        ZnlFixture::TearDown();
    }

    ULONG Usable() const {
        return GetParam() == 1 ? kvx::kDmaUsableBytesMode1 : kvx::kDmaUsableBytesMode0;
    }
    ZnlDmaBuffer* Record(ULONG handle) { return Pointer<ZnlDmaBuffer>(handle); }

    kvx::ZnlDmaBufferReply RequestBuffer() { return Request(client_, window_, connection_); }
    kvx::ZnlDmaBufferReply DispatchBuffer(ULONG context, ULONG handle, ULONG used,
                                          ULONG* result = nullptr, ULONG state = kState) {
        return Dispatch(client_, window_, DispatchArgs(connection_, context, handle, used, state),
                        result);
    }

    // Video memory of a 16-bit pixel rectangle's first pixel.
    USHORT Pixel(ULONG offset) {
        USHORT value = 0;
        std::memcpy(&value, Board().Vram() + offset, sizeof value);
        return value;
    }

    plat::ProcessId client_ = 0;
    ULONG connection_ = 0;
    WNDOBJ* window_ = nullptr;
};

// A spot of off-screen video memory for the fills (past the 1024 x 768 x 2 screen).
constexpr ULONG kFillOffset = 0x200000;
constexpr ULONG kFillPitch = 2048;

TEST_P(ZnlDmaTest, RequestHandsOutABufferTheClientWritesThroughItsView) {
    const kvx::ZnlDmaBufferReply reply = RequestBuffer();
    ASSERT_NE(0u, reply.dmaHandle);
    EXPECT_EQ(Usable(), reply.usableBytes);
    const ZnlDmaBuffer* b = Record(reply.dmaHandle);
    EXPECT_EQ(Pointer<kvxdisp::ZnlClient>(connection_)->dmaBufferViews[b->bufferIndex],
              reply.bufferAddress);
    EXPECT_NE(kvxdisp::AddressOf(b->cpuAddress), reply.bufferAddress);
    Pointer(reply.bufferAddress)[5] = 0xC0FFEE;
    EXPECT_EQ(0xC0FFEEu, reinterpret_cast<const ULONG*>(b->cpuAddress)[5]);
    {
        plat::ProcessScope scope(client_);
        EXPECT_TRUE(plat::ProbeForWrite(Pointer(reply.bufferAddress), reply.usableBytes));
    }
    const plat::ProcessId other = NewProcess();
    plat::ProcessScope scope(other);
    EXPECT_FALSE(plat::ProbeForRead(Pointer(reply.bufferAddress), 4));
}

// A client's view of a DMA buffer is whole 64 KB units; whatever it writes beyond the buffer's
// 409,600 bytes stays in that buffer's own memory, never in another buffer or the driver's 2D
// command buffer.
TEST_P(ZnlDmaTest, AViewShowsNothingButItsBuffer) {
    const auto* record = Pointer<kvxdisp::ZnlClient>(connection_);
    std::vector<const ZnlDmaBuffer*> buffers;
    for (kvxdisp::DblLinkList* list : {&Pdev()->dmaFreeList, &Pdev()->dmaBusyList}) {
        for (void* node = list->pHead; node != nullptr; node = kvxdisp::DblLinkListNext(list, node))
            buffers.push_back(static_cast<const ZnlDmaBuffer*>(node));
    }
    ASSERT_EQ(kvx::kDmaBufferCount, buffers.size());
    const ULONG viewBytes = 7 * kvx::kClientViewGranularity;
    for (const ZnlDmaBuffer* b : buffers) {
        BYTE* view = Pointer<BYTE>(record->dmaBufferViews[b->bufferIndex]);
        ASSERT_NE(nullptr, view) << "buffer " << b->bufferIndex << " has no view";
        std::memset(view + kvx::kDmaBufferBytes, 0xA5, viewBytes - kvx::kDmaBufferBytes);
    }
    for (const ZnlDmaBuffer* b : buffers) {
        const BYTE* start = b->cpuAddress;
        EXPECT_TRUE(std::all_of(start, start + kvx::kDmaBufferBytes, [](BYTE v) { return v == 0; }))
            << "buffer " << b->bufferIndex;
    }
    if (GetParam() == 0) {
        const BYTE* cmd = Pointer<BYTE>(Shared()->pjCmdStart);
        EXPECT_TRUE(std::all_of(Pointer<const BYTE>(Shared()->pjCmdWrite), cmd + 0x1FFFE0,
                                [](BYTE v) { return v == 0; }));
    }
}

TEST_P(ZnlDmaTest, ADispatchedBufferRunsOnTheChipAndAFreshOneComesBack) {
    const kvx::ZnlDmaBufferReply first = RequestBuffer();
    const ULONG used = Fill(first.bufferAddress,
                            WithStateBlock(FillPacket(kFillOffset, kFillPitch, 64, 8, 0xF800)));
    const ULONG fenceBefore = Shared()->ul3DFenceCompleted.Load();
    ULONG result = 0;
    const kvx::ZnlDmaBufferReply second = DispatchBuffer(1, first.dmaHandle, used, &result);
    ASSERT_EQ(1u, result);
    EXPECT_NE(0u, second.dmaHandle);
    EXPECT_NE(first.dmaHandle, second.dmaHandle);
    EXPECT_EQ(Usable(), second.usableBytes);

    EXPECT_TRUE(Board().Idle());
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_EQ(0xF800, Pixel(kFillOffset));
    EXPECT_EQ(0xF800, Pixel(kFillOffset + 7 * kFillPitch + 62));
    EXPECT_EQ(0, Pixel(kFillOffset + 64));
    EXPECT_GT(Shared()->ul3DFenceCompleted.Load(), fenceBefore);
    EXPECT_EQ(Shared()->ul3DIssued, Shared()->ul3DCompleted.Load())
        << "the ring-completion store ran";

    // The trace: the chain of one part (the state block's NOPs, the fill), then the fence entry
    // of the driver's own: the ring-completion store, a flush, the buffer's fence store.
    const std::vector<board::ChainTrace> chains = Probe().Chains();
    ASSERT_GE(chains.size(), 2u);
    auto names = [](const board::ChainTrace& chain) {
        std::vector<std::string> seen;
        for (const board::TraceCommand& c : chain.commands) {
            if (std::string(c.name) != "NOP")
                seen.push_back(c.name);
        }
        return seen;
    };
    const board::ChainTrace& chain = chains[chains.size() - 2];
    const board::ChainTrace& fence = chains.back();
    EXPECT_EQ(1u, chain.parts.size());
    EXPECT_FALSE(chain.stopped);
    EXPECT_EQ(std::vector<std::string>{"blitter"}, names(chain));
    ASSERT_TRUE(IsFenceEntry(fence));
    EXPECT_EQ((std::vector<std::string>{"store dword", "flush", "store dword"}), names(fence));
    EXPECT_EQ(Pdev()->ul3DCompletedAddress, fence.commands[0].words[1]);
    EXPECT_EQ(Shared()->ul3DIssued, fence.commands[0].words[2]) << "the count after this entry";
}

// A client's stream cannot keep the driver's completion and fence stores from the chip: a last
// word that starts a store, a store whose value would be the driver's next word (aimed at the
// fence word), a last word that starts a blit, a word the chip does not know, a link to nowhere.
// Each but the second stops its own chain with a stream error; the fence entry behind the chain
// still runs, every wait ends, and the next dispatch draws.
TEST_P(ZnlDmaTest, AClientStreamCannotStallTheDriversFences) {
    const struct {
        std::vector<ULONG> words;
        bool stops;
    } hostile[] = {
        {{kvx::kCmdStoreDword}, true},
        {{kvx::kCmdNop, kvx::kCmdStoreDword, Pdev()->fenceDoneAddress}, false},
        {{kvx::kCmdBlit}, true},
        {{0x7F000000}, true},
        {{kvx::kCmdLink | 3, 0xFFFFFFF0}, true},
    };
    ULONG handle = RequestBuffer().dmaHandle;
    for (const auto& h : hostile) {
        SCOPED_TRACE(testing::Message() << "last words from 0x" << std::hex << h.words[0]);
        Board().ClearStreamErrors();
        const ZnlDmaBuffer* b = Record(handle);
        const ULONG view = Pointer<kvxdisp::ZnlClient>(connection_)->dmaBufferViews[b->bufferIndex];
        const ULONG used = Fill(view, WithStateBlock(h.words));
        ULONG result = 0;
        handle = DispatchBuffer(1, handle, used, &result).dmaHandle;
        EXPECT_EQ(1u, result);
        EXPECT_NE(0u, handle);
        EXPECT_EQ(h.stops, Board().StreamErrorCount() != 0) << "the chain stopped";
        kvxdisp::ZnlWaitIdle(Pdev());
        EXPECT_EQ(Shared()->ul3DIssued, Shared()->ul3DCompleted.Load());
        EXPECT_EQ(Shared()->ul3DFenceIssued, Shared()->ul3DFenceCompleted.Load());
    }
    // Every buffer comes back free in turn, and a good dispatch draws.
    for (ULONG i = 0; i < 2 * kvx::kDmaBufferCount; ++i)
        handle = DispatchBuffer(1, handle, kState + 8).dmaHandle;
    const ZnlDmaBuffer* b = Record(handle);
    const ULONG view = Pointer<kvxdisp::ZnlClient>(connection_)->dmaBufferViews[b->bufferIndex];
    const ULONG used =
        Fill(view, WithStateBlock(FillPacket(kFillOffset, kFillPitch, 8, 1, 0x1234)));
    handle = DispatchBuffer(2, handle, used).dmaHandle;
    kvxdisp::ZnlWaitIdle(Pdev());
    EXPECT_EQ(0x1234, Pixel(kFillOffset));
}

// The second dispatch of one context starts its part behind the state block; a dispatch of
// another context in between, or a release of the context, sends the block again.
TEST_P(ZnlDmaTest, ASecondDispatchOfOneContextSkipsTheStateBlock) {
    ULONG handle = RequestBuffer().dmaHandle;
    auto dispatch = [&](ULONG context) {
        const ZnlDmaBuffer* b = Record(handle);
        const ULONG device = b->deviceAddress;
        const ULONG view = Pointer<kvxdisp::ZnlClient>(connection_)->dmaBufferViews[b->bufferIndex];
        const ULONG used = Fill(view, WithStateBlock(FillPacket(kFillOffset, kFillPitch, 8, 1, 1)));
        Probe().ClearChains();
        handle = DispatchBuffer(context, handle, used).dmaHandle;
        const std::vector<board::ChainTrace> chains = WithoutFenceEntries(Probe().Chains());
        EXPECT_EQ(1u, chains.size());
        return chains.empty() ? 0xFFFFFFFF : chains[0].parts[0].ulAddress - device;
    };
    EXPECT_EQ(0u, dispatch(1));
    EXPECT_EQ(kState, dispatch(1));
    EXPECT_EQ(0u, dispatch(2));
    EXPECT_EQ(0u, dispatch(1));
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlReleaseContext, kvx::ZnlReleaseContextArgs{5}));
    EXPECT_EQ(kState, dispatch(1)) << "releasing another context changes nothing";
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlReleaseContext, kvx::ZnlReleaseContextArgs{1}));
    EXPECT_EQ(0u, dispatch(1));
}

TEST_P(ZnlDmaTest, UsedBytesEqualToTheStateBlockQueueNothingButHandOutABuffer) {
    ULONG handle = RequestBuffer().dmaHandle;
    handle = DispatchBuffer(7, handle, kState + 8).dmaHandle;
    const ULONG issued = Shared()->ul3DIssued;
    ULONG result = 0;
    const kvx::ZnlDmaBufferReply reply = DispatchBuffer(7, handle, kState, &result);
    EXPECT_EQ(1u, result);
    EXPECT_NE(0u, reply.dmaHandle);
    EXPECT_EQ(issued, Shared()->ul3DIssued) << "nothing went to the ring";
}

// The used bytes and the expansion allowance are the client's word: they must lie inside the
// buffer and the room the client kept, or the dispatch is refused and nothing changes.
TEST_P(ZnlDmaTest, ADispatchOutsideTheBufferIsRefused) {
    const kvx::ZnlDmaBufferReply reply = RequestBuffer();
    struct Case {
        const char* what;
        ULONG used;
        ULONG state;
        ULONG expansion;
    };
    const Case cases[] = {
        {"used beyond the usable bytes", Usable() + 4, kState, 0},
        {"used far beyond the buffer", 0x7FFFFFF0, kState, 0},
        {"used below the state block", kState - 4, kState, 0},
        {"used not whole dwords", kState + 2, kState, 0},
        {"state block not whole dwords", kState + 8, kState - 2, 0},
        {"allowance beyond the room kept", kState + 64, kState, Usable() - kState - 60},
        {"allowance wrapping", kState + 64, kState, 0xFFFFFFFC},
    };
    for (const Case& c : cases) {
        const ULONG issued = Shared()->ul3DIssued;
        kvx::ZnlDispatchDmaBufferArgs args =
            DispatchArgs(connection_, 9, reply.dmaHandle, c.used, c.state);
        args.expansionBytes = c.expansion;
        ULONG result = 1;
        const kvx::ZnlDmaBufferReply r = Dispatch(client_, window_, args, &result);
        EXPECT_EQ(0u, result) << c.what;
        EXPECT_EQ(0u, r.dmaHandle | r.usableBytes | r.bufferAddress) << c.what;
        EXPECT_EQ(issued, Shared()->ul3DIssued) << c.what;
        EXPECT_EQ(window_->pvConsumer, Record(reply.dmaHandle)->ownerWindow)
            << c.what << ": the buffer stays the client's";
        EXPECT_NE(9u, Pdev()->lastContextId) << c.what;
    }
    // The limits themselves are fine.
    Fill(reply.bufferAddress, std::vector<ULONG>((Usable() - 64) / 4, kvx::kCmdNop));
    kvx::ZnlDispatchDmaBufferArgs args =
        DispatchArgs(connection_, 9, reply.dmaHandle, Usable() - 64);
    args.expansionBytes = 64;
    ULONG result = 0;
    Dispatch(client_, window_, args, &result);
    EXPECT_EQ(1u, result);
}

TEST_P(ZnlDmaTest, HandleZeroAndReleasedBuffers) {
    // Dispatch with no buffer hands one out; release of 0 does nothing and answers 1.
    ULONG result = 0;
    const kvx::ZnlDmaBufferReply given = DispatchBuffer(1, 0, kState, &result);
    EXPECT_EQ(1u, result);
    EXPECT_NE(0u, given.dmaHandle);
    const ULONG freeBefore = Pdev()->dmaFreeList.cList;
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlReleaseDmaBuffer, kvx::ZnlReleaseDmaBufferArgs{0}));
    EXPECT_EQ(freeBefore, Pdev()->dmaFreeList.cList);

    // A released buffer is the next one handed out, without waiting for a fence.
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlReleaseDmaBuffer,
                        kvx::ZnlReleaseDmaBufferArgs{given.dmaHandle}));
    EXPECT_EQ(0u, Record(given.dmaHandle)->fence);
    EXPECT_EQ(given.dmaHandle, RequestBuffer().dmaHandle);
    // Releasing twice, or a handle that names nothing, changes nothing.
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlReleaseDmaBuffer,
                        kvx::ZnlReleaseDmaBufferArgs{Address(&result)}));
    EXPECT_EQ(0u, DispatchBuffer(1, Address(&result), kState, &result).dmaHandle);
    EXPECT_EQ(0u, result);
    // No window: nothing is handed out.
    EXPECT_EQ(0u, Request(client_, nullptr, connection_, &result).dmaHandle);
    EXPECT_EQ(0u, result);
}

TEST_P(ZnlDmaTest, ADispatchOnASuspendedWindowHandsBackTheSameBuffer) {
    const kvx::ZnlDmaBufferReply reply = RequestBuffer();
    static_cast<kvxdisp::ZnlWindow*>(window_->pvConsumer)->buffersSuspended = 1;
    const ULONG issued = Shared()->ul3DIssued;
    ULONG result = 0;
    const kvx::ZnlDmaBufferReply again = DispatchBuffer(1, reply.dmaHandle, kState + 48, &result);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(reply.dmaHandle, again.dmaHandle);
    EXPECT_EQ(reply.bufferAddress, again.bufferAddress);
    EXPECT_EQ(issued, Shared()->ul3DIssued);
}

// ---- the texture list -------------------------------------------------------------------------

// A list in the client: header and entries, each a page of its own.
struct ClientList {
    kvx::ApiTextureList* header;
    kvx::ApiTextureListEntry* entries;
};

TEST_P(ZnlDmaTest, TheTextureListIsCheckedWholeBeforeAnythingHappens) {
    const kvx::ZnlDmaBufferReply reply = RequestBuffer();
    const ULONG view = reply.bufferAddress;
    const ULONG used = kState + 400;
    Fill(view, WithStateBlock(std::vector<ULONG>(100, kvx::kCmdNop)));
    ClientList list{Alloc<kvx::ApiTextureList>(client_),
                    Alloc<kvx::ApiTextureListEntry>(client_, 4096)};
    ULONG* flags = Alloc<ULONG>(client_, 4096);
    const plat::ProcessId other = NewProcess();
    ULONG* foreignFlag = Alloc<ULONG>(other);
    auto make = [&](ULONG count, ULONG capacity) {
        *list.header =
            kvx::ApiTextureList{count, Address(list.entries), Address(list.entries) + 16 * capacity,
                                Address(list.entries) + 16 * count};
        for (ULONG i = 0; i < 4; ++i) {
            flags[i] = 1;
            list.entries[i] = kvx::ApiTextureListEntry{0x7000 + i, Address(&flags[i]),
                                                       view + kState + 80 * i, 16};
        }
    };
    struct Case {
        const char* what;
        ULONG count;
        ULONG capacity;
        void (*edit)(kvx::ApiTextureListEntry*, ULONG view, ULONG foreign);
        ULONG tail;
    };
    const Case refused[] = {
        {"count beyond the capacity", 4, 3, nullptr, 0},
        {"a block before the buffer", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG view, ULONG) { e[1].registerBlock = view - 64; }, 0},
        {"a block past the used bytes", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG view, ULONG) {
             e[1].registerBlock = view + kState + 400 - 16;
         },
         0},
        {"a block not on a dword", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG, ULONG) { e[1].registerBlock += 2; }, 0},
        {"blocks out of order", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG, ULONG) {
             std::swap(e[0].registerBlock, e[1].registerBlock);
         },
         0},
        {"a flag of another process", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG, ULONG foreign) { e[1].inBufferFlag = foreign; }, 0},
        {"allowances beyond the room", 2, 4,
         [](kvx::ApiTextureListEntry* e, ULONG, ULONG) { e[1].allowanceBytes = 0x7FFFFFFF; }, 0},
        {"tail beyond the room", 2, 4, nullptr, kvx::kDmaBufferBytes},
    };
    for (const Case& c : refused) {
        make(c.count, c.capacity);
        if (c.edit != nullptr)
            c.edit(list.entries, view, Address(foreignFlag));
        kvx::ZnlDispatchDmaBufferArgs args = DispatchArgs(connection_, 3, reply.dmaHandle, used);
        args.textureList = Address(list.header);
        args.tailBytes = c.tail;
        ULONG result = 1;
        Dispatch(client_, window_, args, &result);
        EXPECT_EQ(0u, result) << c.what;
        EXPECT_EQ(1u, flags[0]) << c.what << ": no flag is touched";
        EXPECT_NE(3u, Pdev()->lastContextId) << c.what;
    }

    // A good list: every listed flag is cleared once the dispatch took the entry into account.
    make(3, 4);
    kvx::ZnlDispatchDmaBufferArgs args = DispatchArgs(connection_, 3, reply.dmaHandle, used);
    args.textureList = Address(list.header);
    args.tailBytes = 8;
    ULONG result = 0;
    Dispatch(client_, window_, args, &result);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(0u, flags[0]);
    EXPECT_EQ(0u, flags[2]);
    EXPECT_EQ(1u, flags[3]) << "not listed";
    EXPECT_EQ((3 * 16 + 8) / 4, Record(reply.dmaHandle)->expansionDwords);
}

// ---- windows and clients that go ------------------------------------------------------------

TEST_P(ZnlDmaTest, BuffersOfAWindowOrClientThatGoesReturnToTheFreeList) {
    const ULONG free = Pdev()->dmaFreeList.cList;
    const ULONG a = RequestBuffer().dmaHandle;
    const ULONG b = RequestBuffer().dmaHandle;
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_EQ(free - 2, Pdev()->dmaFreeList.cList);
    HWND hwnd = static_cast<kvxdisp::ZnlWindow*>(window_->pvConsumer)->windowHandle;
    ASSERT_TRUE(plat::wm::DestroyWindow(hwnd));
    EXPECT_EQ(free, Pdev()->dmaFreeList.cList);
    EXPECT_EQ(0u, Pdev()->windowList.cList);

    window_ = NewWindow(client_);
    const ULONG c = RequestBuffer().dmaHandle;
    ASSERT_NE(0u, c);
    EXPECT_EQ(1u, Plain(client_, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    EXPECT_EQ(free, Pdev()->dmaFreeList.cList);
    EXPECT_EQ(nullptr, Record(c)->ownerClient);
}

// ---- the driver's own buffer and the chain -----------------------------------------------------

// With every buffer but the driver's own handed out, the driver's buffer fills, goes to the free
// list, and comes back once its fence has passed.
TEST_P(ZnlDmaTest, TheDriversOwnBufferComesBackAfterItsFence) {
    for (ULONG i = 0; i + 1 < Pdev()->dmaBufferCount; ++i)
        ASSERT_NE(0u, RequestBuffer().dmaHandle);
    ASSERT_EQ(0u, Pdev()->dmaFreeList.cList);
    auto* own = static_cast<ZnlDmaBuffer*>(Pdev()->ownDmaBuffer);
    const ULONG chunk = 1000;
    ULONG reserved = 0;
    while (reserved < 2 * Usable() / 4) {
        ULONG* p = kvxdisp::ZnlReserveDwords(Pdev(), chunk);
        ASSERT_NE(nullptr, p);
        std::fill(p, p + chunk, kvx::kCmdNop);
        reserved += chunk;
    }
    EXPECT_EQ(own, Pdev()->ownDmaBuffer) << "the only buffer there is";
    kvxdisp::ZnlWaitIdle(Pdev());
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_EQ(Shared()->ul3DFenceIssued, Shared()->ul3DFenceCompleted.Load());
}

TEST_P(ZnlDmaTest, TheOwnBuffersCommandsRunAtTheKick) {
    ULONG* p = kvxdisp::ZnlReserveDwords(Pdev(), 12);
    ASSERT_NE(nullptr, p);
    const std::vector<ULONG> fill = FillPacket(kFillOffset, kFillPitch, 16, 2, 0x07E0);
    std::copy(fill.begin(), fill.end(), p);
    EXPECT_EQ(0, Pixel(kFillOffset)) << "queued, not yet given to the ring";
    kvxdisp::ZnlWaitIdle(Pdev());
    EXPECT_EQ(0x07E0, Pixel(kFillOffset));
    EXPECT_EQ(nullptr, Pdev()->queueHead);
}

// Two dispatched parts and the driver's own command, chained and kicked together: one ring
// entry whose chain reaches three parts and the fence entry behind it, every fill drawn, every
// fence stored.
TEST_P(ZnlDmaTest, QueuedPartsFormOneChain) {
    std::vector<ULONG> handles;
    for (ULONG i = 0; i < 2; ++i) {
        const kvx::ZnlDmaBufferReply reply = RequestBuffer();
        Fill(reply.bufferAddress,
             WithStateBlock(FillPacket(kFillOffset + i * 64, kFillPitch, 32, 4, 0x1F << i)));
        handles.push_back(reply.dmaHandle);
    }
    for (ULONG i = 0; i < 2; ++i) {
        ZnlDmaBuffer* b = Record(handles[i]);
        b->writePointer = b->cpuAddress + kState + 48;
        kvxdisp::ZnlQueueBuffer(Pdev(), b, 0);
    }
    ULONG* own = kvxdisp::ZnlReserveDwords(Pdev(), 1);
    ASSERT_NE(nullptr, own);
    *own = kvx::kCmdFlush;
    Probe().ClearChains();
    kvxdisp::ZnlKickQueue(Pdev());
    const std::vector<board::ChainTrace> chains = Probe().Chains();
    ASSERT_EQ(2u, chains.size());
    EXPECT_EQ(3u, chains[0].parts.size());
    EXPECT_FALSE(chains[0].stopped);
    EXPECT_TRUE(IsFenceEntry(chains[1]));
    EXPECT_EQ(0x1F, Pixel(kFillOffset));
    EXPECT_EQ(0x3E, Pixel(kFillOffset + 64));
    EXPECT_EQ(Shared()->ul3DFenceIssued, Shared()->ul3DFenceCompleted.Load());
    EXPECT_EQ(Shared()->ul3DIssued, Shared()->ul3DCompleted.Load());
}

TEST_P(ZnlDmaTest, ASplitSubmitsUpToTheRegisterBlockOnAnEvenDword) {
    const kvx::ZnlDmaBufferReply reply = RequestBuffer();
    Fill(reply.bufferAddress, std::vector<ULONG>(64, kvx::kCmdNop));
    ZnlDmaBuffer* b = Record(reply.dmaHandle);
    b->writePointer = b->cpuAddress + 64 * 4;
    b->partStart = b->cpuAddress + 8;
    Probe().ClearChains();
    kvxdisp::ZnlSubmitSplit(Pdev(), b, 23, 0);
    // 23 - 2 dwords already submitted = 21, lowered to 20.
    EXPECT_EQ(b->cpuAddress + 8 + 20 * 4, b->partStart);
    const std::vector<board::ChainTrace> chains = Probe().Chains();
    ASSERT_GE(chains.size(), 2u);
    EXPECT_EQ(b->deviceAddress + 8, chains[0].parts[0].ulAddress);
    EXPECT_FALSE(chains[0].stopped);
    EXPECT_EQ(Shared()->ul3DIssued, Shared()->ul3DCompleted.Load());
}

INSTANTIATE_TEST_SUITE_P(DmaModes, ZnlDmaTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<ULONG>& info) {
                             return "Mode" + std::to_string(info.param);
                         });

// ---- DMA mode 1 links and the pass-through escapes
// -----------------------------------------------

class ZnlQueueTest : public ZnlFixture {
protected:
    void TearDown() override {
        if (Device().Enabled())
            ShutdownAndCheckLeaks();
        ZnlFixture::TearDown();
    }
};

// A part of 100 dwords with 24 expansion dwords is linked as the chip's link to the output stream
// of (24 + 100) / 2 - 2 qwords less one and the block's link to the part of 100 / 2 - 1.
TEST_F(ZnlQueueTest, Mode1LinksCarryTheExpandedAndTheFetchedLength) {
    ASSERT_TRUE(Boot(1024, 768, 16, 0, 1));
    const plat::ProcessId client = NewProcess();
    const ULONG connection = Connect(client);
    WNDOBJ* pwo = NewWindow(client);
    const kvx::ZnlDmaBufferReply first = Request(client, pwo, connection);
    const kvx::ZnlDmaBufferReply second = Request(client, pwo, connection);
    auto* a = Pointer<ZnlDmaBuffer>(first.dmaHandle);
    auto* b = Pointer<ZnlDmaBuffer>(second.dmaHandle);
    Fill(first.bufferAddress, std::vector<ULONG>(40, kvx::kCmdNop));
    Fill(second.bufferAddress, std::vector<ULONG>(98, kvx::kCmdNop));
    a->writePointer = a->cpuAddress + 40 * 4;
    b->writePointer = b->cpuAddress + 98 * 4;
    b->expansionDwords = 24;
    kvxdisp::ZnlQueueBuffer(Pdev(), a, 0);
    kvxdisp::ZnlQueueBuffer(Pdev(), b, 0);
    const ULONG* slot = Pdev()->queueLinkSlot;
    Probe().ClearChains();
    kvxdisp::ZnlKickQueue(Pdev());
    // The end of the chain took the 98 dwords to 100: two NOPs for the qword the block keeps.
    EXPECT_EQ(0x8002003Cu, slot[0]) << std::hex << slot[0];
    EXPECT_EQ(Shared()->ulBus3DOutput, slot[1]);
    EXPECT_EQ(0xB0000031u, slot[2]) << std::hex << slot[2];
    EXPECT_EQ(b->deviceAddress, slot[3]);
    const std::vector<board::ChainTrace> chains = Probe().Chains();
    ASSERT_EQ(2u, chains.size());
    ASSERT_EQ(2u, chains[0].parts.size());
    EXPECT_EQ(0xB0000031u, chains[0].parts[1].ulHeader);
    EXPECT_TRUE(IsFenceEntry(chains[1]));
    EXPECT_FALSE(chains[0].stopped);
    EXPECT_TRUE(Board().StreamErrors().empty());
    EXPECT_EQ(Shared()->ul3DIssued, Shared()->ul3DCompleted.Load());
}

// The capture driver's memory pass-throughs may not free or commit the DMA buffers' memory.
TEST_F(ZnlQueueTest, ThePassThroughEscapesLeaveTheDmaBuffersAlone) {
    ASSERT_TRUE(Boot(1024, 768, 16, 0, 0));
    auto* own = static_cast<ZnlDmaBuffer*>(Pdev()->ownDmaBuffer);
    const ULONG pages = Board().Memory().AgpReservedPages();
    BYTE out[16] = {};
    for (ULONG code : {kvx::IOCTL_KVX_AGP_FREE, kvx::IOCTL_KVX_AGP_COMMIT}) {
        kvx::AgpPassThroughArgs agp{{kvxdisp::AddressOf(own->cpuAddress), 0, 0, 1, 0}, code};
        EXPECT_EQ(0u, Device().Escape(kvx::kEscAgpPassThrough, sizeof agp, &agp, sizeof out, out))
            << std::hex << code;
    }
    EXPECT_EQ(pages, Board().Memory().AgpReservedPages());
    ShutdownAndCheckLeaks();

    ASSERT_TRUE(Boot(1024, 768, 16, 0, 1));
    own = static_cast<ZnlDmaBuffer*>(Pdev()->ownDmaBuffer);
    kvx::OstPassThroughArgs ost{{kvxdisp::AddressOf(own->cpuAddress), 0, 0},
                                kvx::IOCTL_KVX_BUS_MEMORY_FREE};
    EXPECT_EQ(0u, Device().Escape(kvx::kEscOstPassThrough, sizeof ost, &ost, sizeof out, out));
    // The memory is still the buffer's: the pool does not hand it out again.
    kvx::OstPassThroughArgs alloc{{0, 0x70000, 0}, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE};
    ASSERT_EQ(1u, Device().Escape(kvx::kEscOstPassThrough, sizeof alloc, &alloc, sizeof out, out));
    ULONG block = 0;
    std::memcpy(&block, out, 4);
    EXPECT_FALSE(block - kvxdisp::AddressOf(own->cpuAddress) < 0x70000 ||
                 kvxdisp::AddressOf(own->cpuAddress) - block < 0x70000)
        << "the allocation overlaps the driver's DMA buffer";
    kvx::OstPassThroughArgs release{{block, 0, 0}, kvx::IOCTL_KVX_BUS_MEMORY_FREE};
    EXPECT_EQ(1u,
              Device().Escape(kvx::kEscOstPassThrough, sizeof release, &release, sizeof out, out));
}

} // namespace

// The 3D layer's escapes, clients and contexts: OPENGL_GETINFO, the routing of plain escapes and
// OPENGL_CMD sub-codes, connections with their views of video memory and the DMA buffers in the
// calling process only, handles of another process treated as 0, context ids across a mode
// change, the binding of a context to a window and its deletion, and the per-client event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win32/win32.h"
#include "tests/display/znl_fixture.h"

namespace {

using kvxtest::ZnlFixture;

class ZnlClientTest : public ZnlFixture {
protected:
    void SetUp() override {
        ZnlFixture::SetUp();
        ASSERT_TRUE(Boot(1024, 768, 16));
    }
    void TearDown() override {
        if (Device().Enabled())
            ShutdownAndCheckLeaks();
        ZnlFixture::TearDown();
    }
};

// ---- the escape entry ---------------------------------------------------------------------------

TEST_F(ZnlClientTest, GetInfoAnswersTheServiceNameOnlyToAWellFormedRequest) {
    const plat::ProcessId pid = NewProcess();
    kvx::ZnlGetInfoReply reply{};
    const ULONG zero = 0;
    const ULONG one = 1;
    struct Case {
        const ULONG* in;
        ULONG cjIn;
        ULONG cjOut;
        ULONG expect;
    };
    const Case cases[] = {
        {&zero, 4, sizeof reply, 1}, {&one, 4, sizeof reply, 0},    {&zero, 4, sizeof reply - 1, 0},
        {&zero, 3, sizeof reply, 0}, {nullptr, 0, sizeof reply, 0},
    };
    for (const Case& c : cases) {
        plat::ProcessScope scope(pid);
        reply = kvx::ZnlGetInfoReply{};
        EXPECT_EQ(c.expect, Device().Escape(kvx::kEscOpenGLGetInfo, c.cjIn,
                                            const_cast<ULONG*>(c.in), c.cjOut, &reply))
            << "input " << c.cjIn << " bytes, output " << c.cjOut;
        if (c.expect != 0) {
            EXPECT_EQ(2u, reply.version);
            EXPECT_EQ(1u, reply.driverVersion);
            EXPECT_EQ(std::u16string(u"kvxdisp"), std::u16string(reply.serviceName));
        } else {
            EXPECT_EQ(0u, reply.version) << "a refused request writes nothing";
        }
    }
}

TEST_F(ZnlClientTest, CodesWithoutAPlainHandlerAndUnknownSubCodesAnswerZero) {
    const plat::ProcessId pid = NewProcess();
    const ULONG connection = Connect(pid);
    ASSERT_NE(0u, connection);
    WNDOBJ* pwo = NewWindow(pid);
    const ULONG users = Pdev()->znlUsers;
    // 5005 is the plain form of delete context: without a window object it does nothing.
    for (ULONG code : {5005u, 5006u, 5007u, 5013u}) {
        ULONG record[13] = {connection};
        EXPECT_EQ(0u, Plain(pid, code, record)) << code;
    }
    EXPECT_EQ(users, Pdev()->znlUsers);
    // 5022 is a plain escape only; 0 and 3 are no sub-codes.
    for (ULONG subCode : {5022u, 0u, 3u, 5026u}) {
        kvx::ZnlRequestDmaBufferArgs args{{subCode, 0, 0, 0}, connection};
        EXPECT_EQ(0u, Cmd(pid, pwo, args)) << subCode;
    }
    // A record shorter than its sub-code's is refused before the handler.
    kvx::ZnlDmaBufferReply reply{};
    EXPECT_EQ(0u, Cmd(pid, pwo, DispatchArgs(connection, 1, 0, 0), &reply, sizeof reply,
                      sizeof(kvx::ZnlDispatchDmaBufferArgs) - 4));
    EXPECT_EQ(0u, Cmd(pid, pwo, DispatchArgs(connection, 1, 0, 0), &reply, sizeof reply - 1));
    // QUERYESCSUPPORT announces every routed code.
    plat::ProcessScope scope(pid);
    for (ULONG code : {0x1100u, 0x1101u, 5001u, 5013u, 5022u}) {
        ULONG asked = code;
        EXPECT_EQ(1u, Device().Escape(QUERYESCSUPPORT, sizeof asked, &asked, 0, nullptr)) << code;
    }
}

// ---- connections ------------------------------------------------------------------------------

TEST_F(ZnlClientTest, ConnectMapsTheFrameBufferAndEveryDmaBufferIntoTheCallerOnly) {
    const plat::ProcessId client = NewProcess();
    const plat::ProcessId other = NewProcess();
    kvx::ZnlConnectReply reply{};
    // Whatever process handle the record names, the views go into the calling process.
    ASSERT_NE(0u, Connect(client, &reply, 0xBAD0BAD0));
    EXPECT_EQ(0u, reply.busInterfaceMode);
    EXPECT_EQ(1u + kvx::kDmaBufferCount, Board().ClientViewCount(client));
    EXPECT_EQ(0u, Board().ClientViewCount(other));

    // The view shows video memory: a pixel written there is on the screen.
    auto* view = Pointer<BYTE>(reply.frameBufferBase);
    ASSERT_NE(nullptr, view);
    EXPECT_NE(Board().Vram(), view) << "a view of its own, not the driver's mapping";
    view[0x1234] = 0x5A;
    EXPECT_EQ(0x5A, Board().Vram()[0x1234]);
    {
        plat::ProcessScope scope(client);
        EXPECT_TRUE(plat::ProbeForWrite(view, Pdev()->cjVideoMemory));
    }
    {
        plat::ProcessScope scope(other);
        EXPECT_FALSE(plat::ProbeForRead(view, 4)) << "another process cannot use the view";
    }

    // Disconnecting gives every view back.
    EXPECT_EQ(1u, Plain(client, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0xBAD0BAD0, 0}));
    EXPECT_EQ(0u, Board().ClientViewCount(client));
    {
        plat::ProcessScope scope(client);
        EXPECT_FALSE(plat::ProbeForRead(view, 4));
    }
}

TEST_F(ZnlClientTest, ConnectInDmaMode1ReportsTheBusInterfaceBlock) {
    ShutdownAndCheckLeaks();
    ASSERT_TRUE(Boot(1024, 768, 16, 0, 1));
    const plat::ProcessId client = NewProcess();
    kvx::ZnlConnectReply reply{};
    ASSERT_NE(0u, Connect(client, &reply));
    EXPECT_EQ(1u, reply.busInterfaceMode);
    EXPECT_EQ(1u + kvx::kDmaBufferCount, Board().ClientViewCount(client));
}

TEST_F(ZnlClientTest, AFailedShareLeavesNoClient) {
    const plat::ProcessId client = NewProcess();
    Probe().FailRequest(IOCTL_VIDEO_SHARE_VIDEO_MEMORY);
    EXPECT_EQ(0u, Connect(client));
    EXPECT_EQ(0u, Pdev()->clientList.cList);
    Probe().FailRequest(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, false);
    // DMA views that cannot be mapped keep address 0; the connection stands.
    Probe().FailRequest(kvx::IOCTL_KVX_MAP_CLIENT_VIEW);
    const ULONG connection = Connect(client);
    ASSERT_NE(0u, connection);
    const auto* record = Pointer<kvxdisp::ZnlClient>(connection);
    EXPECT_TRUE(std::all_of(std::begin(record->dmaBufferViews), std::end(record->dmaBufferViews),
                            [](ULONG v) { return v == 0; }));
    Probe().FailRequest(kvx::IOCTL_KVX_MAP_CLIENT_VIEW, false);
    // A buffer the client has no view of is not handed out.
    WNDOBJ* pwo = NewWindow(client);
    ULONG result = 1;
    EXPECT_EQ(0u, Request(client, pwo, connection, &result).dmaHandle);
    EXPECT_EQ(0u, result);
}

// A view of the free list that cannot be mapped stops that list only: the buffers handed out
// (the driver's own and another client's) are still mapped for the new client.
TEST_F(ZnlClientTest, AFailedFreeBufferViewStillMapsTheBusyBuffers) {
    const plat::ProcessId a = NewProcess();
    const plat::ProcessId b = NewProcess();
    const ULONG connectionA = Connect(a);
    WNDOBJ* pwo = NewWindow(a);
    const kvx::ZnlDmaBufferReply handed = Request(a, pwo, connectionA);
    ASSERT_NE(0u, handed.dmaHandle);
    const ULONG handedIndex = Pointer<kvxdisp::ZnlDmaBuffer>(handed.dmaHandle)->bufferIndex;
    const auto* own = static_cast<const kvxdisp::ZnlDmaBuffer*>(Pdev()->ownDmaBuffer);
    ASSERT_NE(nullptr, own);

    Probe().FailRequestAfter(kvx::IOCTL_KVX_MAP_CLIENT_VIEW, 0, 1);
    const ULONG connectionB = Connect(b, nullptr, 0x5555);
    Probe().FailRequest(kvx::IOCTL_KVX_MAP_CLIENT_VIEW, false);
    ASSERT_NE(0u, connectionB);
    const auto* record = Pointer<kvxdisp::ZnlClient>(connectionB);
    const ULONG freeHead =
        static_cast<const kvxdisp::ZnlDmaBuffer*>(Pdev()->dmaFreeList.pHead)->bufferIndex;
    EXPECT_EQ(0u, record->dmaBufferViews[freeHead]) << "the view that failed";
    EXPECT_NE(0u, record->dmaBufferViews[handedIndex]) << "another client's buffer";
    EXPECT_NE(0u, record->dmaBufferViews[own->bufferIndex]) << "the driver's own buffer";
}

TEST_F(ZnlClientTest, TwoConnectsMakeTwoClientsAndTheNewerIsFoundFirst) {
    const plat::ProcessId client = NewProcess();
    const ULONG first = Connect(client);
    const ULONG second = Connect(client);
    ASSERT_NE(0u, first);
    ASSERT_NE(0u, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, Pdev()->clientList.cList);
    EXPECT_EQ(1u, Plain(client, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    // The newer one went; the older one still answers.
    EXPECT_EQ(nullptr, kvxdisp::ZnlFindClientById(Pdev(), second));
    {
        plat::ProcessScope scope(client);
        EXPECT_NE(nullptr, kvxdisp::ZnlFindClientById(Pdev(), first));
    }
    EXPECT_EQ(1u, Plain(client, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    EXPECT_EQ(0u, Plain(client, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}))
        << "a handle that never connected, or no longer does";
}

// A connection id, a process handle or a DMA-buffer handle of another process is treated as 0.
TEST_F(ZnlClientTest, AnotherProcessesHandlesNameNothing) {
    const plat::ProcessId a = NewProcess();
    const plat::ProcessId b = NewProcess();
    const ULONG connection = Connect(a, nullptr, 0x4321);
    ASSERT_NE(0u, connection);
    WNDOBJ* windowA = NewWindow(a);
    WNDOBJ* windowB = NewWindow(b);
    const kvx::ZnlDmaBufferReply buffer = Request(a, windowA, connection);
    ASSERT_NE(0u, buffer.dmaHandle);
    auto* apiB = Alloc<kvx::ApiContext>(b);

    EXPECT_EQ(0u, CreateContext(b, 0x4321)) << "A's process handle";
    EXPECT_EQ(0u, Plain(b, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    ULONG number = 0;
    EXPECT_EQ(0u, Plain(b, kvx::kZnlCreateEvents, kvx::ZnlCreateEventsArgs{connection}, &number,
                        sizeof number));
    EXPECT_EQ(0u, SetContext(b, windowB, connection, apiB));
    ULONG result = 1;
    EXPECT_EQ(0u, Request(b, windowB, connection, &result).dmaHandle);
    EXPECT_EQ(0u, result);
    // B's own connection does not make A's buffer B's.
    const ULONG connectionB = Connect(b, nullptr, 0x4321);
    ASSERT_NE(0u, connectionB);
    EXPECT_EQ(0u, Dispatch(b, windowB, DispatchArgs(connectionB, 1, buffer.dmaHandle, 400), &result)
                      .dmaHandle);
    EXPECT_EQ(0u, result);
    EXPECT_EQ(1u,
              Plain(b, kvx::kZnlReleaseDmaBuffer, kvx::ZnlReleaseDmaBufferArgs{buffer.dmaHandle}));
    EXPECT_NE(nullptr, Pointer<kvxdisp::ZnlDmaBuffer>(buffer.dmaHandle)->ownerWindow)
        << "B cannot release A's buffer";

    // A itself still can.
    EXPECT_NE(0u, CreateContext(a, 0x4321));
    EXPECT_EQ(1u,
              Plain(a, kvx::kZnlReleaseDmaBuffer, kvx::ZnlReleaseDmaBufferArgs{buffer.dmaHandle}));
    EXPECT_EQ(nullptr, Pointer<kvxdisp::ZnlDmaBuffer>(buffer.dmaHandle)->ownerWindow);
}

// ---- contexts -----------------------------------------------------------------------------------

TEST_F(ZnlClientTest, ContextIdsCountUpAndSurviveAModeChange) {
    const plat::ProcessId client = NewProcess();
    ASSERT_NE(0u, Connect(client));
    EXPECT_EQ(1u, CreateContext(client));
    EXPECT_EQ(2u, CreateContext(client));
    EXPECT_EQ(2u, Pdev()->znlUsers);
    const kvxdisp::PDEV* before = Pdev();

    ASSERT_TRUE(Device().ChangeMode(kvxtest::MakeDevMode(800, 600, 16)));
    EXPECT_NE(before, Pdev());
    EXPECT_EQ(800u, Pdev()->cxScreen);
    EXPECT_EQ(3u, CreateContext(client)) << "the client and the counter were handed over";
    EXPECT_EQ(3u, Pdev()->znlUsers);
}

TEST_F(ZnlClientTest, CreatingTheFirstContextMovesDeviceBitmapsOut) {
    const plat::ProcessId client = NewProcess();
    ASSERT_NE(0u, Connect(client));
    HBITMAP bitmap = Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP);
    ASSERT_NE(nullptr, bitmap);
    auto* record =
        reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(plat::SurfaceFromHandle(bitmap)->so.dhsurf);
    ASSERT_EQ(kvxdisp::kSurfaceVideo, record->iKind);
    ASSERT_NE(0u, CreateContext(client));
    EXPECT_EQ(kvxdisp::kSurfaceSystem, record->iKind);
    EXPECT_EQ(nullptr, Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP))
        << "no device bitmaps while a context exists";
    Device().DeleteDeviceBitmap(bitmap);
}

TEST_F(ZnlClientTest, BindingWritesTheWindowsBuffersIntoTheApiContext) {
    const plat::ProcessId client = NewProcess();
    const ULONG connection = Connect(client);
    WNDOBJ* pwo = NewWindow(client, RECTL{0, 0, 300, 200});
    auto* api = Alloc<kvx::ApiContext>(client);
    std::memset(api, 0xFF, sizeof *api);
    api->hdc = 0x1234;
    api->contextId = CreateContext(client);

    ASSERT_EQ(1u, SetContext(client, pwo, connection, api));
    auto* window = static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer);
    EXPECT_EQ(Address(api), window->ownerApiContext);
    // Words 2-9 come from the window's buffers (a back and a depth buffer, no private front:
    // pixel format 4 in a window smaller than the screen); the library's words stay.
    EXPECT_EQ(0x1234u, api->hdc);
    EXPECT_EQ(1u, api->contextId);
    EXPECT_EQ(0u, api->softwareOnly);
    EXPECT_EQ(window->backBuffer->deviceOffset, api->backOffset);
    EXPECT_NE(0u, api->backOffset);
    EXPECT_EQ(0u, api->frontOffset);
    EXPECT_EQ(window->depthBuffer.deviceOffset, api->depthOffset);
    EXPECT_EQ(600u, api->bufferPitch);
    EXPECT_EQ(300u, api->bufferWidth);
    EXPECT_EQ(200u, api->bufferHeight);
    EXPECT_EQ(0u, api->buffersChanged);
    EXPECT_EQ(300u, window->clientWidth);
    EXPECT_EQ(200u, window->clientHeight);

    // Sub-code 5023 rewrites words 2-8 only.
    api->bufferPitch = 77;
    api->buffersChanged = 5;
    EXPECT_EQ(1u, Cmd(client, pwo,
                      kvx::ZnlWindowArgs{
                          {kvx::kZnlUpdateBufferPointers, 0, 0, 0}, 0x1234, Address(api)}));
    EXPECT_EQ(600u, api->bufferPitch);
    EXPECT_EQ(5u, api->buffersChanged);
    EXPECT_EQ(0u, Cmd(client, pwo,
                      kvx::ZnlWindowArgs{{kvx::kZnlUpdateBufferPointers, 0, 0, 0}, 0x1234, 0}));
    EXPECT_EQ(
        0u, Cmd(client, nullptr,
                kvx::ZnlWindowArgs{{kvx::kZnlUpdateBufferPointers, 0, 0, 0}, 0x1234, Address(api)}))
        << "no window object";
}

TEST_F(ZnlClientTest, BindingAMinimisedWindowAnswersOneAndWritesNothing) {
    const plat::ProcessId client = NewProcess();
    const ULONG connection = Connect(client);
    HWND hwnd = plat::wm::CreateWindow(RECTL{0, 0, 300, 200}, client);
    ASSERT_TRUE(Device().SetPixelFormat(hwnd, 2));
    ASSERT_TRUE(plat::wm::MoveWindow(hwnd, RECTL{0, 0, 0, 0}));
    WNDOBJ* pwo = plat::WindowObjectOf(hwnd, Device().hdev());
    auto* api = Alloc<kvx::ApiContext>(client);
    std::memset(api, 0xAB, sizeof *api);
    EXPECT_EQ(1u, SetContext(client, pwo, connection, api));
    EXPECT_EQ(0xABABABABu, api->softwareOnly);
    EXPECT_EQ(0xABABABABu, api->buffersChanged);
    EXPECT_EQ(Address(api), static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer)->ownerApiContext);
}

TEST_F(ZnlClientTest, BindingRefusesAnApiContextTheCallerCannotWrite) {
    const plat::ProcessId client = NewProcess();
    const plat::ProcessId other = NewProcess();
    const ULONG connection = Connect(client);
    WNDOBJ* pwo = NewWindow(client);
    kvx::ApiContext* elsewhere = Alloc<kvx::ApiContext>(other);
    kvx::ApiContext* readOnly = nullptr;
    {
        plat::ProcessScope scope(client);
        readOnly = static_cast<kvx::ApiContext*>(plat::ProcessVirtualAlloc(4096, false));
    }
    kvx::ApiContext onTheStack{};
    for (kvx::ApiContext* api : {elsewhere, readOnly, &onTheStack})
        EXPECT_EQ(0u, SetContext(client, pwo, connection, api));
    EXPECT_EQ(0u, static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer)->ownerApiContext)
        << "a refused binding changes nothing";
}

// Sub-code 2 counts off the context its id names, once, and only for the client that created
// it; it unbinds the window only for the client that bound it. Two contexts made current in turn
// on one window and both deleted leave nothing counted, as does a context deleted after its
// window went (no window object in the record).
TEST_F(ZnlClientTest, DeletingAContextCountsOffItsIdOnce) {
    const plat::ProcessId a = NewProcess();
    const plat::ProcessId b = NewProcess();
    const ULONG connectionA = Connect(a);
    const ULONG connectionB = Connect(b);
    WNDOBJ* pwo = NewWindow(a);
    auto* api1 = Alloc<kvx::ApiContext>(a);
    auto* api2 = Alloc<kvx::ApiContext>(a);
    const ULONG first = CreateContext(a);
    const ULONG second = CreateContext(a);
    const ULONG third = CreateContext(a);
    ASSERT_EQ(3u, Pdev()->znlUsers);
    auto remove = [&](plat::ProcessId pid, WNDOBJ* window, ULONG connection, ULONG id) {
        return Cmd(
            pid, window,
            kvx::ZnlDeleteContextArgs{{kvx::kZnlDeleteContext, 0, 0, 0}, connection, 0x1234, id});
    };
    ASSERT_EQ(1u, SetContext(a, pwo, connectionA, api1));
    ASSERT_EQ(1u, SetContext(a, pwo, connectionA, api2));
    EXPECT_EQ(0u, remove(b, pwo, connectionB, first)) << "neither creator nor binder";
    EXPECT_EQ(3u, Pdev()->znlUsers);
    EXPECT_EQ(Address(api2), static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer)->ownerApiContext);

    EXPECT_EQ(1u, remove(a, pwo, connectionA, first));
    EXPECT_EQ(2u, Pdev()->znlUsers);
    EXPECT_EQ(0u, static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer)->ownerApiContext);
    EXPECT_EQ(1u, remove(a, pwo, connectionA, second)) << "the window's binding went already";
    EXPECT_EQ(1u, Pdev()->znlUsers);
    EXPECT_EQ(0u, remove(a, pwo, connectionA, second)) << "a second delete finds nothing";
    EXPECT_EQ(1u, Pdev()->znlUsers);
    EXPECT_EQ(1u, remove(a, nullptr, connectionA, third)) << "the window is gone";
    EXPECT_EQ(0u, Pdev()->znlUsers);

    // A device bitmap is had again once no context is left.
    HBITMAP bitmap = Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP);
    EXPECT_NE(nullptr, bitmap);
    if (bitmap != nullptr)
        Device().DeleteDeviceBitmap(bitmap);
}

// Disconnect counts off the contexts the client still holds, and only its own.
TEST_F(ZnlClientTest, DisconnectCountsOffTheClientsContexts) {
    const plat::ProcessId a = NewProcess();
    const plat::ProcessId b = NewProcess();
    ASSERT_NE(0u, Connect(a));
    ASSERT_NE(0u, Connect(b, nullptr, 0x5555));
    ASSERT_NE(0u, CreateContext(a));
    ASSERT_NE(0u, CreateContext(a));
    ASSERT_NE(0u, CreateContext(b, 0x5555));
    ASSERT_EQ(3u, Pdev()->znlUsers);
    EXPECT_EQ(1u, Plain(a, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    EXPECT_EQ(1u, Pdev()->znlUsers);
    EXPECT_EQ(1u, Plain(b, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x5555, 0}));
    EXPECT_EQ(0u, Pdev()->znlUsers);
}

// ---- the client event ------------------------------------------------------------------------

TEST_F(ZnlClientTest, EventsAreNumberedAndOpenedByTheirName) {
    const plat::ProcessId client = NewProcess();
    const ULONG connection = Connect(client);
    auto create = [&] {
        ULONG number = 0;
        return Plain(client, kvx::kZnlCreateEvents, kvx::ZnlCreateEventsArgs{connection}, &number,
                     sizeof number)
                   ? number
                   : 0;
    };
    EXPECT_EQ(1u, create());
    plat::ProcessScope scope(client);
    HANDLE first = OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent1");
    ASSERT_NE(nullptr, first);
    const auto* record = Pointer<kvxdisp::ZnlClient>(connection);
    EXPECT_EQ(1u, kvxdisp::ZnlSignalClientEvent(record->eventHandle));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));

    // A second event replaces the first, which is closed.
    EXPECT_EQ(2u, create());
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent1"));
    HANDLE second = OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent2");
    EXPECT_NE(nullptr, second);

    // Disconnecting closes it.
    EXPECT_EQ(1u, Plain(client, kvx::kZnlDisconnect, kvx::ZnlDisconnectArgs{0x4321, 0}));
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent2"));
    CloseHandle(first);
    CloseHandle(second);
}

} // namespace

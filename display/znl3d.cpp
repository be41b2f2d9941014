// The 3D layer's escapes and bookkeeping: ZnlEscape with its two descriptor tables (the plain
// escapes 5001-5013 and 5022, and the OPENGL_CMD sub-codes), OPENGL_GETINFO, the layer's set-up,
// hand-over and release (ZnlInitialize, ZnlRelease), client connections and their views of video
// memory, context numbers, the per-client event and the binding of a context to a window.
//
// Every record is untrusted. A dispatcher copies it into the driver's own buffer after checking
// its size against the descriptor, and a handler reaches the client's memory only through the
// probe-and-copy helpers. A handle counts only when it names a live record of its kind that
// belongs to the calling process's client: the driver records the identity of the connecting
// process and compares it on every call that names the client, by process handle or by
// connection id. The views of video memory and of the DMA buffers are mapped into the calling
// process itself, never into a process a record names.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "escape.h"
#include "fence.h"
#include "kvx/miniport.h"
#include "znl3d.h"

namespace kvxdisp {

namespace {

// The service name OPENGL_GETINFO reports.
constexpr char16_t kServiceName[] = u"kvxdisp";

// One escape or sub-code as a handler sees it: the record copied into the driver's buffer (the
// OPENGLCMD header included) and the reply, zero; a handler that fills the reply sets bOutput.
struct ZnlCall {
    PDEV* ppdev;
    ZnlWindow* window; // OPENGL_CMD: the record of the header's window object, or none
    ULONG code;
    const BYTE* in;
    ULONG cjIn;
    BYTE* out;
    BOOL bOutput;
};
using ZnlHandler = ULONG (*)(ZnlCall& call);

struct ZnlDescriptor {
    ULONG code;
    ZnlHandler pfn;
    ULONG cjIn;  // at least this much input, else the escape answers 0
    ULONG cjOut; // at least this much output, else the escape answers 0
    const char* name;
};

// The largest record and reply the tables copy.
constexpr ULONG kMaxZnlIn = 52;
constexpr ULONG kMaxZnlOut = 12;

template <typename T> T Record(const ZnlCall& call) {
    T record;
    std::memcpy(&record, call.in, sizeof(record));
    return record;
}

template <typename T> void Reply(ZnlCall& call, const T& reply) {
    std::memcpy(call.out, &reply, sizeof(reply));
    call.bOutput = TRUE;
}

ULONG Connect(ZnlCall& call);
ULONG Disconnect(ZnlCall& call);
ULONG CreateContext(ZnlCall& call);
ULONG ReleaseContext(ZnlCall& call);
ULONG ReleaseDmaBuffer(ZnlCall& call);
ULONG CreateEvents(ZnlCall& call);
ULONG SetContext(ZnlCall& call);
ULONG DeleteContext(ZnlCall& call);
template <typename Args, ULONG (*Handler)(PDEV*, ZnlWindow*, const Args&, kvx::ZnlDmaBufferReply&)>
ULONG DmaBufferCmd(ZnlCall& call);
ULONG UpdateBufferPointers(ZnlCall& call);

// A plain texture escape: the handler's answer, with a reply word for those that give one.
template <typename Args, ULONG (*Handler)(PDEV*, const Args&)> ULONG TextureCmd(ZnlCall& call) {
    return Handler(call.ppdev, Record<Args>(call));
}
template <typename Args, ULONG (*Handler)(PDEV*, const Args&, ULONG*)>
ULONG TextureReplyCmd(ZnlCall& call) {
    ULONG reply = 0;
    const ULONG result = Handler(call.ppdev, Record<Args>(call), &reply);
    Reply(call, reply);
    return result;
}

// A sub-code on the header's window (none when GDI gave no window object), with its record.
template <typename Args, ULONG (*Handler)(PDEV*, ZnlWindow*, const Args&)>
ULONG WindowCmd(ZnlCall& call) {
    return Handler(call.ppdev, call.window, Record<Args>(call));
}
template <typename Args, ULONG (*Handler)(PDEV*, ZnlWindow*, const Args&, ULONG*)>
ULONG WindowReplyCmd(ZnlCall& call) {
    ULONG reply = 0;
    const ULONG result = Handler(call.ppdev, call.window, Record<Args>(call), &reply);
    Reply(call, reply);
    return result;
}

// The plain escapes. 5005 (delete context) is not here: a plain escape carries no window object,
// so it answers 0; so do 5006, 5007 and 5013, which exist only as OPENGL_CMD sub-codes.
constexpr ZnlDescriptor kPlainEscapes[] = {
    {kvx::kZnlConnect, &Connect, sizeof(kvx::ZnlConnectArgs), sizeof(kvx::ZnlConnectReply),
     "CONNECT"},
    {kvx::kZnlDisconnect, &Disconnect, sizeof(kvx::ZnlDisconnectArgs), 0, "DISCONNECT"},
    {kvx::kZnlCreateContext, &CreateContext, sizeof(kvx::ZnlCreateContextArgs), sizeof(ULONG),
     "CREATE_CONTEXT"},
    {kvx::kZnlReleaseContext, &ReleaseContext, sizeof(kvx::ZnlReleaseContextArgs), 0,
     "RELEASE_CONTEXT"},
    {kvx::kZnlReleaseDmaBuffer, &ReleaseDmaBuffer, sizeof(kvx::ZnlReleaseDmaBufferArgs), 0,
     "RELEASE_DMA_BUFFER"},
    {kvx::kZnlCreateTexture, &TextureReplyCmd<kvx::ZnlCreateTextureArgs, &ZnlCreateTexture>,
     sizeof(kvx::ZnlCreateTextureArgs), sizeof(ULONG), "CREATE_TEXTURE"},
    {kvx::kZnlUpdateSubTexture, &TextureCmd<kvx::ZnlUpdateSubTextureArgs, &ZnlUpdateSubTexture>,
     sizeof(kvx::ZnlUpdateSubTextureArgs), 0, "UPDATE_SUB_TEXTURE"},
    {kvx::kZnlIsTextureResident,
     &TextureReplyCmd<kvx::ZnlIsTextureResidentArgs, &ZnlIsTextureResident>,
     sizeof(kvx::ZnlIsTextureResidentArgs), sizeof(ULONG), "IS_TEXTURE_RESIDENT"},
    {kvx::kZnlDeleteTexture, &TextureCmd<kvx::ZnlDeleteTextureArgs, &ZnlDeleteTexture>,
     sizeof(kvx::ZnlDeleteTextureArgs), 0, "DELETE_TEXTURE"},
    {kvx::kZnlCreateEvents, &CreateEvents, sizeof(kvx::ZnlCreateEventsArgs), sizeof(ULONG),
     "CREATE_EVENTS"},
};
static_assert(std::size(kPlainEscapes) == 10);

// The OPENGL_CMD sub-codes; any other sub-code (5022 included) answers 0.
constexpr ZnlDescriptor kOpenGLCmds[] = {
    {kvx::kZnlSetContext, &SetContext, sizeof(kvx::ZnlSetContextArgs), 0, "SET_CONTEXT"},
    {kvx::kZnlDeleteContext, &DeleteContext, sizeof(kvx::ZnlDeleteContextArgs), 0,
     "DELETE_CONTEXT"},
    {kvx::kZnlRequestDmaBuffer, &DmaBufferCmd<kvx::ZnlRequestDmaBufferArgs, &ZnlRequestDmaBuffer>,
     sizeof(kvx::ZnlRequestDmaBufferArgs), sizeof(kvx::ZnlDmaBufferReply), "REQUEST_DMA_BUFFER"},
    {kvx::kZnlDispatchDmaBuffer,
     &DmaBufferCmd<kvx::ZnlDispatchDmaBufferArgs, &ZnlDispatchDmaBuffer>,
     sizeof(kvx::ZnlDispatchDmaBufferArgs), sizeof(kvx::ZnlDmaBufferReply), "DISPATCH_DMA_BUFFER"},
    {kvx::kZnlSyncBuffers, &WindowCmd<kvx::ZnlSyncBuffersArgs, &ZnlSyncBuffers>,
     sizeof(kvx::ZnlSyncBuffersArgs), 0, "SYNC_BUFFERS"},
    {kvx::kZnlCopySystemToPrimary, &WindowCmd<kvx::ZnlCopyBufferArgs, &ZnlCopySystemToPrimary>,
     sizeof(kvx::ZnlCopyBufferArgs), 0, "COPY_SYSTEM_TO_PRIMARY"},
    {kvx::kZnlCopyPrimaryToSystem, &WindowCmd<kvx::ZnlCopyBufferArgs, &ZnlCopyPrimaryToSystem>,
     sizeof(kvx::ZnlCopyBufferArgs), 0, "COPY_PRIMARY_TO_SYSTEM"},
    {kvx::kZnlNewBufferRegion, &WindowReplyCmd<kvx::ZnlBufferRegionArgs, &ZnlNewBufferRegion>,
     kvx::kNewRegionArgsBytes, sizeof(ULONG), "NEW_BUFFER_REGION"},
    {kvx::kZnlDeleteBufferRegion, &WindowCmd<kvx::ZnlBufferRegionArgs, &ZnlDeleteBufferRegion>,
     kvx::kDeleteRegionArgsBytes, 0, "DELETE_BUFFER_REGION"},
    {kvx::kZnlReadBufferRegion, &WindowCmd<kvx::ZnlBufferRegionArgs, &ZnlReadBufferRegion>,
     kvx::kReadRegionArgsBytes, 0, "READ_BUFFER_REGION"},
    {kvx::kZnlDrawBufferRegion, &WindowCmd<kvx::ZnlBufferRegionArgs, &ZnlDrawBufferRegion>,
     kvx::kDrawRegionArgsBytes, 0, "DRAW_BUFFER_REGION"},
    {kvx::kZnlSetScissorRect, &WindowCmd<kvx::ZnlScissorArgs, &ZnlSetScissorRect>,
     sizeof(kvx::ZnlScissorArgs), 0, "SET_SCISSOR"},
    {kvx::kZnlSetFlipStatus, &WindowCmd<kvx::ZnlFlipStatusArgs, &ZnlSetFlipStatus>,
     sizeof(kvx::ZnlFlipStatusArgs), 0, "SET_FLIP_STATUS"},
    {kvx::kZnlUpdateBufferPointers, &UpdateBufferPointers, sizeof(kvx::ZnlWindowArgs), 0,
     "UPDATE_BUFFER_POINTERS"},
    {kvx::kZnlAllocateFrontBuffer, &WindowCmd<kvx::ZnlWindowArgs, &ZnlAllocateFrontBuffer>,
     kvx::kWindowArgsHdcOnlyBytes, 0, "ALLOCATE_FRONT_BUFFER"},
    {kvx::kZnlFreeFrontBuffer, &WindowCmd<kvx::ZnlWindowArgs, &ZnlFreeFrontBuffer>,
     kvx::kWindowArgsHdcOnlyBytes, 0, "FREE_FRONT_BUFFER"},
};
static_assert(std::size(kOpenGLCmds) == 16);

template <size_t N> constexpr bool RecordsFit(const ZnlDescriptor (&table)[N]) {
    for (const ZnlDescriptor& d : table) {
        if (d.cjIn > kMaxZnlIn || d.cjOut > kMaxZnlOut)
            return false;
    }
    return true;
}
static_assert(RecordsFit(kPlainEscapes) && RecordsFit(kOpenGLCmds),
              "a record larger than the dispatcher's buffers");

template <size_t N> const ZnlDescriptor* Find(const ZnlDescriptor (&table)[N], ULONG code) {
    for (const ZnlDescriptor& d : table) {
        if (d.code == code)
            return &d;
    }
    return nullptr;
}

// Checks the sizes, copies the record, runs the handler and copies the reply back when the
// handler filled it.
ULONG Dispatch(const ZnlDescriptor* d, PDEV* ppdev, ZnlWindow* window, ULONG cjIn, PVOID pvIn,
               ULONG cjOut, PVOID pvOut) {
    if (d == nullptr || pvIn == nullptr || cjIn < d->cjIn ||
        (d->cjOut != 0 && (pvOut == nullptr || cjOut < d->cjOut)))
        return 0;
    alignas(ULONG) BYTE in[kMaxZnlIn] = {};
    alignas(ULONG) BYTE out[kMaxZnlOut] = {};
    std::memcpy(in, pvIn, d->cjIn);
    ZnlCall call{ppdev, window, d->code, in, d->cjIn, out, FALSE};
    const ULONG result = d->pfn(call);
    if (call.bOutput && d->cjOut != 0)
        std::memcpy(pvOut, out, d->cjOut);
    return result;
}

// OPENGL_GETINFO: the interface's version, the driver's and the service name.
ULONG GetInfo(ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    ULONG first = 1;
    if (pvIn == nullptr || cjIn < sizeof(ULONG) || pvOut == nullptr ||
        cjOut < sizeof(kvx::ZnlGetInfoReply))
        return 0;
    std::memcpy(&first, pvIn, sizeof(first));
    if (first != 0)
        return 0;
    kvx::ZnlGetInfoReply reply{};
    reply.version = kvx::kOpenGLInfoVersion;
    reply.driverVersion = kvx::kOpenGLDriverVersion;
    std::copy(std::begin(kServiceName), std::end(kServiceName), reply.serviceName);
    std::memcpy(pvOut, &reply, sizeof(reply));
    return 1;
}

ULONG CallerIdentity() {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(EngGetCurrentProcessId()));
}

BOOL IsCallers(const ZnlClient* client) {
    return client != nullptr && client->processId == CallerIdentity();
}

// ---- views of video memory
// -----------------------------------------------------------------------

// The frame buffer (all of video memory) in the calling process; 0 on failure.
ULONG ShareVideoMemory(PDEV* ppdev) {
    const ULONG granule = kvx::kClientViewGranularity;
    VIDEO_SHARE_MEMORY in{EngGetProcessHandle(), 0,
                          (ppdev->cjVideoMemory + granule - 1) / granule * granule, nullptr};
    VIDEO_SHARE_MEMORY_INFORMATION out{};
    DWORD returned = 0;
    if (EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &in, sizeof(in), &out,
                           sizeof(out), &returned) != 0)
        return 0;
    return AddressOf(out.VirtualAddress);
}

BOOL UnshareVideoMemory(PDEV* ppdev, ULONG view) {
    VIDEO_SHARE_MEMORY in{EngGetProcessHandle(), 0, 0, PointerOf<void>(view)};
    DWORD returned = 0;
    return EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &in, sizeof(in),
                              nullptr, 0, &returned) == 0
               ? TRUE
               : FALSE;
}

// Counts a context off and forgets it.
void ForgetContext(PDEV* ppdev, ZnlContext* context) {
    DblLinkListUnlink(&ppdev->contextList, context);
    DblLinkListFree(&ppdev->contextList, context);
    if (ppdev->znlUsers != 0)
        ppdev->znlUsers -= 1;
}

// The live context of that id the client created, or none.
ZnlContext* FindContext(PDEV* ppdev, const ZnlClient* client, ULONG contextId) {
    for (void* node = ppdev->contextList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->contextList, node)) {
        auto* context = static_cast<ZnlContext*>(node);
        if (context->contextId == contextId && context->client == client)
            return context;
    }
    return nullptr;
}

// Frees a client's node after the windows bound to it and the buffers handed out to it let go
// of it; the contexts it still holds are counted off.
void FreeClient(PDEV* ppdev, ZnlClient* client) {
    for (void* node = ppdev->contextList.pHead; node != nullptr;) {
        void* next = DblLinkListNext(&ppdev->contextList, node);
        if (static_cast<ZnlContext*>(node)->client == client)
            ForgetContext(ppdev, static_cast<ZnlContext*>(node));
        node = next;
    }
    for (void* node = ppdev->windowList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->windowList, node)) {
        auto* window = static_cast<ZnlWindow*>(node);
        if (window->boundClient == client) {
            window->boundClient = nullptr;
            window->ownerApiContext = 0;
        }
    }
    ZnlReleaseClientDmaBuffers(ppdev, client);
    DblLinkListUnlink(&ppdev->clientList, client);
    DblLinkListFree(&ppdev->clientList, client);
}

// ---- plain escapes
// --------------------------------------------------------------------------------

BOOL ClientProcessEnded(DRIVEROBJ* pdo);

// What disconnection releases, in reverse order of connection: the client's textures and regions
// (after the chip has finished with them), its views, its event, its contexts and its record.
// TRUE when the frame buffer's view was unshared. Runs with the client's process current.
BOOL ReleaseClient(PDEV* ppdev, ZnlClient* client) {
    ZnlWaitIdle(ppdev);
    ZnlDeleteClientTextures(ppdev, client);
    ZnlDeleteClientRegions(ppdev, client);
    const BOOL unshared = UnshareVideoMemory(ppdev, client->frameBufferView);
    ZnlUnmapDmaBuffers(ppdev, client);
    if (client->eventObject != 0)
        ZnlCloseClientEvent(client->eventObject);
    client->eventHandle = 0;
    client->eventObject = 0;
    if (client->driverObject != nullptr)
        EngDeleteDriverObj(client->driverObject, FALSE, TRUE);
    client->driverObject = nullptr;
    FreeClient(ppdev, client);
    return unshared;
}

// The engine's rundown of a process that ended connected: the client goes as at disconnection.
BOOL ClientProcessEnded(DRIVEROBJ* pdo) {
    PDEV* ppdev = PdevOf(pdo->dhpdev);
    if (ppdev == nullptr || !ZnlHoldsLayer(ppdev))
        return TRUE;
    for (void* node = ppdev->clientList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->clientList, node)) {
        if (node == pdo->pvObj) {
            auto* client = static_cast<ZnlClient*>(node);
            client->driverObject = nullptr; // the engine has forgotten it already
            ReleaseClient(ppdev, client);
            break;
        }
    }
    return TRUE;
}

ULONG Connect(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    const auto args = Record<kvx::ZnlConnectArgs>(call);
    auto* client = static_cast<ZnlClient*>(DblLinkListAlloc(&ppdev->clientList));
    if (client == nullptr)
        return 0;
    *client = ZnlClient{};
    client->processHandle = args.processHandle;
    client->processId = CallerIdentity();
    DblLinkListInsertAfter(&ppdev->clientList, client, nullptr);

    const ULONG view = ShareVideoMemory(ppdev);
    client->driverObject =
        view != 0 ? EngCreateDriverObj(client, &ClientProcessEnded, ppdev->hdevEng) : nullptr;
    if (client->driverObject == nullptr) {
        if (view != 0)
            UnshareVideoMemory(ppdev, view);
        DblLinkListUnlink(&ppdev->clientList, client);
        DblLinkListFree(&ppdev->clientList, client);
        return 0;
    }
    kvx::ZnlConnectReply reply{};
    reply.busInterfaceMode = ppdev->ulDmaMode == 1 ? 1 : 0;
    // A buffer that cannot be mapped keeps view 0; the connection stands. A failure in the free
    // list does not keep the busy list's buffers from being mapped: they come back free later.
    ZnlMapDmaBuffers(ppdev, &ppdev->dmaFreeList, client);
    ZnlMapDmaBuffers(ppdev, &ppdev->dmaBusyList, client);
    client->frameBufferView = view;
    client->desktopWindow = args.desktopWindow;
    reply.connectionId = AddressOf(client);
    reply.frameBufferBase = view;
    Reply(call, reply);
    return 1;
}

ULONG Disconnect(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    const auto args = Record<kvx::ZnlDisconnectArgs>(call);
    ZnlClient* client = ZnlFindClient(&ppdev->clientList, args.processHandle);
    if (client == nullptr)
        return 0;
    return ReleaseClient(ppdev, client);
}

ULONG CreateContext(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    const auto args = Record<kvx::ZnlCreateContextArgs>(call);
    ZnlClient* client = ZnlFindClient(&ppdev->clientList, args.processHandle);
    if (client == nullptr)
        return 0;
    auto* context = static_cast<ZnlContext*>(DblLinkListAlloc(&ppdev->contextList));
    if (context == nullptr)
        return 0;
    *context = ZnlContext{ppdev->nextContextId, client};
    DblLinkListInsertAfter(&ppdev->contextList, context, nullptr);
    // Device bitmaps leave video memory while any context exists.
    if (ppdev->znlUsers == 0)
        MoveAllBitmapsToSystem(ppdev);
    ppdev->znlUsers += 1;
    Reply(call, ppdev->nextContextId);
    ppdev->nextContextId += 1;
    return 1;
}

// The next dispatch of any context sends its state block again.
ULONG ReleaseContext(ZnlCall& call) {
    const auto args = Record<kvx::ZnlReleaseContextArgs>(call);
    if (args.contextId == call.ppdev->lastContextId)
        call.ppdev->lastContextId = 0;
    return 1;
}

ULONG ReleaseDmaBuffer(ZnlCall& call) {
    return ZnlReleaseDmaBuffer(call.ppdev, Record<kvx::ZnlReleaseDmaBufferArgs>(call));
}

ULONG CreateEvents(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    ZnlClient* client =
        ZnlFindClientById(ppdev, Record<kvx::ZnlCreateEventsArgs>(call).connectionId);
    if (client == nullptr)
        return 0;
    ULONG signal = 0;
    ULONG object = 0;
    if (!ZnlCreateClientEvent(ppdev->nextEventNumber, &signal, &object))
        return 0;
    // A second event replaces the first, which is closed rather than left behind.
    if (client->eventObject != 0)
        ZnlCloseClientEvent(client->eventObject);
    client->eventHandle = signal;
    client->eventObject = object;
    Reply(call, ppdev->nextEventNumber);
    ppdev->nextEventNumber += 1;
    return 1;
}

// ---- OPENGL_CMD sub-codes
// --------------------------------------------------------------------------

// Sub-code 1: binds the record's ApiContext and client to the window and, for a visible window,
// lays its buffers out for its size and tells the ApiContext where they are.
ULONG SetContext(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    ZnlWindow* window = call.window;
    const auto args = Record<kvx::ZnlSetContextArgs>(call);
    ZnlClient* client = ZnlFindClientById(ppdev, args.connectionId);
    if (window == nullptr || client == nullptr ||
        !ClientWritable(args.apiContext, sizeof(kvx::ApiContext)))
        return 0;
    const RECTL& r = window->windowObject->rclClient;
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;

    const ULONG previous = window->ownerApiContext;
    window->ownerApiContext = args.apiContext;
    window->boundClient = client;
    if (width <= 0 || height <= 0)
        return 1;

    ULONG result = 1;
    if (static_cast<ULONG>(width) == window->layoutWidth &&
        static_cast<ULONG>(height) == window->layoutHeight) {
        if (window->privateFront && previous != args.apiContext) {
            // 2D drawing waits for the 3D ring to pass what is queued now, then the private
            // front buffer is refreshed from the screen.
            ppdev->pShared->ul3DWaitCount = ppdev->pShared->ul3DIssued;
            ZnlRefreshFrontBuffer(ppdev, window);
        }
    } else {
        result = ZnlLayOutWindowBuffers(ppdev, window, static_cast<ULONG>(width),
                                        static_cast<ULONG>(height), 0);
    }
    ZnlWriteWindowWords(window, args.apiContext, TRUE);
    return result;
}

// Sub-code 2: the context of the record's id is counted off, whether or not a window still
// carries the record (the window may be gone), and the binder lets the window's bound context
// go. Only the client that created a context counts it off, once; only the client that bound the
// window unbinds it.
ULONG DeleteContext(ZnlCall& call) {
    PDEV* ppdev = call.ppdev;
    ZnlWindow* window = call.window;
    const auto args = Record<kvx::ZnlDeleteContextArgs>(call);
    ZnlClient* client = ZnlFindClientById(ppdev, args.connectionId);
    if (client == nullptr)
        return 0;
    ULONG result = 0;
    if (ZnlContext* context = FindContext(ppdev, client, args.contextId)) {
        ForgetContext(ppdev, context);
        result = 1;
    }
    if (window != nullptr && window->boundClient == client && window->ownerApiContext != 0) {
        window->ownerApiContext = 0;
        window->boundClient = nullptr;
        result = 1;
    }
    return result;
}

// Sub-codes 5006 and 5007: the reply is written whatever the handler answers (all 0 on failure).
template <typename Args, ULONG (*Handler)(PDEV*, ZnlWindow*, const Args&, kvx::ZnlDmaBufferReply&)>
ULONG DmaBufferCmd(ZnlCall& call) {
    kvx::ZnlDmaBufferReply reply{};
    const ULONG result = Handler(call.ppdev, call.window, Record<Args>(call), reply);
    Reply(call, reply);
    return result;
}

// Sub-code 5023: the window's buffer offsets, pitch and size into the record's ApiContext.
ULONG UpdateBufferPointers(ZnlCall& call) {
    const auto args = Record<kvx::ZnlWindowArgs>(call);
    if (call.window == nullptr || args.apiContext == 0)
        return 0;
    return ZnlWriteWindowWords(call.window, args.apiContext, FALSE);
}

// ---- the layer's fields
// ----------------------------------------------------------------------------

// The layer's group of PDEV fields: counters, ids, the lists with their pools, the DMA buffers
// and the queue, both device addresses, the flip in flight.
#define ZNL_LAYER_FIELDS(X)                                                                        \
    X(znlUsers)                                                                                    \
    X(nextContextId)                                                                               \
    X(lastContextId)                                                                               \
    X(nextEventNumber)                                                                             \
    X(clientList)                                                                                  \
    X(contextList)                                                                                 \
    X(dmaBusyList)                                                                                 \
    X(dmaFreeList)                                                                                 \
    X(residentTextures)                                                                            \
    X(idleTextures)                                                                                \
    X(windowList)                                                                                  \
    X(regionList)                                                                                  \
    X(dmaBufferCount)                                                                              \
    X(fenceDoneAddress)                                                                            \
    X(flipCountAddress)                                                                            \
    X(ownDmaBuffer)                                                                                \
    X(queueHead)                                                                                   \
    X(queueHeadAddress)                                                                            \
    X(queueHeadDwords)                                                                             \
    X(queueTail)                                                                                   \
    X(queueLinkSlot)                                                                               \
    X(fenceEntries)                                                                                \
    X(fenceEntriesDevice)                                                                          \
    X(fenceEntryNext)                                                                              \
    X(flipPending)                                                                                 \
    X(flipRingCount)

// Clears the group: the PDEV holds no layer.
void ClearLayer(PDEV* ppdev) {
#define ZNL_CLEAR(field) ppdev->field = {};
    ZNL_LAYER_FIELDS(ZNL_CLEAR)
#undef ZNL_CLEAR
}

// Hands the group from one PDEV to another; the source holds nothing after.
void MoveLayer(PDEV* to, PDEV* from) {
#define ZNL_MOVE(field) to->field = from->field;
    ZNL_LAYER_FIELDS(ZNL_MOVE)
#undef ZNL_MOVE
    ClearLayer(from);
}

template <typename T> void FreeNodes(DblLinkList* list, void (*each)(T*)) {
    while (list->pHead != nullptr) {
        auto* node = static_cast<T*>(list->pHead);
        if (each != nullptr)
            each(node);
        DblLinkListUnlink(list, node);
        DblLinkListFree(list, node);
    }
    DblLinkListDestroy(list);
}

} // namespace

// ---- shared with the layer's other files
// ------------------------------------------------------------

ZnlClient* ZnlFindClientById(PDEV* ppdev, ULONG connectionId) {
    if (connectionId == 0)
        return nullptr;
    for (void* node = ppdev->clientList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->clientList, node)) {
        if (AddressOf(node) == connectionId)
            return IsCallers(static_cast<ZnlClient*>(node)) ? static_cast<ZnlClient*>(node)
                                                            : nullptr;
    }
    return nullptr;
}

ZnlClient* ZnlFindClient(DblLinkList* clients, ULONG processHandle) {
    for (void* node = clients->pHead; node != nullptr; node = DblLinkListNext(clients, node)) {
        auto* client = static_cast<ZnlClient*>(node);
        if (client->processHandle == processHandle && IsCallers(client))
            return client;
    }
    return nullptr;
}

// A PDEV holds the layer once its lists are set up.
BOOL ZnlHoldsLayer(const PDEV* ppdev) {
    return ppdev->clientList.cGrow != 0 ? TRUE : FALSE;
}

void ZnlWriteApiWords(const ZnlWindow* window, ULONG first, const ULONG* words, ULONG count) {
    if (window->ownerApiContext == 0 || !IsCallers(window->boundClient))
        return;
    CopyToClient(window->ownerApiContext + first * sizeof(ULONG), words, count * sizeof(ULONG));
}

void ZnlSignalWindowClient(const ZnlWindow* window) {
    if (window->boundClient != nullptr && window->boundClient->eventHandle != 0)
        ZnlSignalClientEvent(window->boundClient->eventHandle);
}

BOOL ZnlIsDesktopWindow(const ZnlWindow* window) {
    return window->boundClient != nullptr &&
                   window->boundClient->desktopWindow == AddressOf(window->windowHandle)
               ? TRUE
               : FALSE;
}

ZnlWindow* ZnlWindowOf(ULONG windowObject) {
    WNDOBJ* pwo = PointerOf<WNDOBJ>(windowObject);
    return pwo != nullptr ? static_cast<ZnlWindow*>(pwo->pvConsumer) : nullptr;
}

BOOL ZnlWriteWindowWords(const ZnlWindow* window, ULONG apiContext, BOOL changedWord) {
    const ULONG words[kvx::kApiContextWindowWords + 1] = {window->softwareOnly,
                                                          window->backBuffer->deviceOffset,
                                                          window->frontBuffer->deviceOffset,
                                                          window->depthBuffer.deviceOffset,
                                                          window->pitch,
                                                          window->bufferWidth,
                                                          window->bufferRows,
                                                          0};
    const ULONG count = kvx::kApiContextWindowWords + (changedWord ? 1 : 0);
    return CopyToClient(apiContext + offsetof(kvx::ApiContext, softwareOnly), words,
                        count * sizeof(ULONG));
}

// ---- the escape entry
// -------------------------------------------------------------------------------

ULONG ZnlEscape(PDEV* ppdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    // Before the layer arrives (a PDEV that waits for the hand-over) nothing is answered.
    if (!ZnlHoldsLayer(ppdev))
        return 0;
    if (iEsc == kvx::kEscOpenGLGetInfo)
        return GetInfo(cjIn, pvIn, cjOut, pvOut);
    if (iEsc != kvx::kEscOpenGLCmd)
        return Dispatch(Find(kPlainEscapes, iEsc), ppdev, nullptr, cjIn, pvIn, cjOut, pvOut);
    if (pvIn == nullptr || cjIn < sizeof(kvx::OPENGLCMD))
        return 0;
    kvx::OPENGLCMD header;
    std::memcpy(&header, pvIn, sizeof(header));
    return Dispatch(Find(kOpenGLCmds, header.subCode), ppdev, ZnlWindowOf(header.windowObject),
                    cjIn, pvIn, cjOut, pvOut);
}

// ---- set-up, hand-over and release
// ---------------------------------------------------------------------

LONG ZnlInitialize(PDEV* ppdevNew, PDEV* ppdevOld, ULONG) {
    kvx::MiniportSharedBlock* block = ppdevNew->pShared;
    if (ppdevOld != nullptr) {
        MoveLayer(ppdevNew, ppdevOld);
        block->ul3DFenceIssued = ppdevOld->pShared->ul3DFenceIssued;
        // The old PDEV gave its buffers up before the mode set (ZnlReleaseVideoMemory): every
        // window gets buffers in the new mode's heap, and its client hears of them.
        ZnlLayOutAfterModeSet(ppdevNew);
        ZnlClearTextureFences(ppdevNew);
        return 1;
    }

    // The layer is set up once per shared block; a later PDEV receives it by hand-over.
    if (block->b3DSetUp != 0)
        return 1;
    ppdevNew->lastContextId = 0;
    ppdevNew->nextContextId = 1;
    ppdevNew->nextEventNumber = 1;
    ppdevNew->fenceDoneAddress = MiniportDeviceAddress(ppdevNew, &block->ul3DFenceCompleted);
    ppdevNew->flipCountAddress = MiniportDeviceAddress(ppdevNew, &block->ulFlipCompleted);
    block->ul3DFenceIssued = 1;
    block->ulFlipIssued = 0;
    block->ulFlipCompleted.Store(0);
    DblLinkListInit(&ppdevNew->clientList, sizeof(ZnlClient), kClientGrow);
    DblLinkListInit(&ppdevNew->contextList, sizeof(ZnlContext), kContextGrow);
    DblLinkListInit(&ppdevNew->windowList, sizeof(ZnlWindow), kWindowGrow);
    ZnlInitTextures(ppdevNew);
    ZnlInitRegions(ppdevNew);
    block->b3DSetUp = 1;
    return ZnlInitDmaBuffers(ppdevNew);
}

// The mirror of the set-up, for a PDEV that is disabled while it still holds the layer (no mode
// change handed it on): nothing is left behind, and the next PDEV of the block sets the layer up
// afresh. Work the chip was given is let finish; a chain never handed to the ring is dropped.
void ZnlRelease(PDEV* ppdev) {
    if (!ZnlHoldsLayer(ppdev))
        return;
    kvx::MiniportSharedBlock* block = ppdev->pShared;
    WaitEngineIdle(ppdev);
    ppdev->queueHead = nullptr;
    ppdev->queueTail = nullptr;
    ppdev->queueLinkSlot = nullptr;

    // Window objects that outlive the layer no longer lead to its records.
    FreeNodes<ZnlWindow>(&ppdev->windowList, [](ZnlWindow* window) {
        if (window->windowObject != nullptr)
            WNDOBJ_vSetConsumer(window->windowObject, nullptr);
        if (window->clipList != nullptr)
            EngFreeMem(window->clipList);
        ZnlFreeSavedBuffers(window);
    });
    FreeNodes<ZnlContext>(&ppdev->contextList, nullptr);
    FreeNodes<ZnlClient>(&ppdev->clientList, [](ZnlClient* client) {
        if (client->driverObject != nullptr)
            EngDeleteDriverObj(client->driverObject, FALSE, TRUE);
        if (client->eventObject != 0)
            ZnlCloseClientEvent(client->eventObject);
    });
    ZnlReleaseTextures(ppdev);
    ZnlReleaseRegions(ppdev);
    ZnlReleaseDmaBuffers(ppdev);
    // Fences start over with the next set-up.
    block->ul3DFenceCompleted.Store(0);
    block->b3DSetUp = 0;
    ClearLayer(ppdev);
}

} // namespace kvxdisp

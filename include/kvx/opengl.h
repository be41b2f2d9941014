// The protocol between the hardware-access library (kvxapi) and the display driver's 3D layer: the
// OpenGL escape numbers and sub-codes, the OPENGLCMD header GDI completes, every record and reply
// byte for byte, the ApiContext the display driver reads and writes in the client's memory, and
// the texture list it reads during a dispatch. kvxapi builds these records, the display driver
// reads them, the tests build both sides. Little-endian; every field is a 32-bit word unless it
// says otherwise, and every address in a record is an address in the calling process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// ---- escape numbers ----------------------------------------------------------------------------
// The two escapes the interface defines (OPENGL_CMD, OPENGL_GETINFO) and the plain private ones.
inline constexpr std::uint32_t kEscOpenGLCmd = 0x1100;
inline constexpr std::uint32_t kEscOpenGLGetInfo = 0x1101;
// Not routed: the display driver answers 0 (kvxapi's query-config export sends it).
inline constexpr std::uint32_t kEscZnlQueryConfig = 5000;

// Plain escapes 5001-5013 and 5022, and the OPENGL_CMD sub-codes; one number space.
enum ZnlCode : std::uint32_t {
    kZnlConnect = 5001,
    kZnlDisconnect = 5002,
    kZnlCreateContext = 5003,
    kZnlReleaseContext = 5004,
    kZnlDeleteContextPlain = 5005, // answers 0: deleting a context is sub-code kZnlDeleteContext
    kZnlRequestDmaBuffer = 5006,   // sub-code only
    kZnlDispatchDmaBuffer = 5007,  // sub-code only
    kZnlReleaseDmaBuffer = 5008,
    kZnlCreateTexture = 5009,
    kZnlUpdateSubTexture = 5010,
    kZnlIsTextureResident = 5011,
    kZnlDeleteTexture = 5012,
    kZnlSyncBuffers = 5013, // sub-code only
    kZnlCopySystemToPrimary = 5014,
    kZnlCopyPrimaryToSystem = 5015,
    kZnlNewBufferRegion = 5016,
    kZnlDeleteBufferRegion = 5017,
    kZnlReadBufferRegion = 5018,
    kZnlDrawBufferRegion = 5019,
    kZnlSetScissorRect = 5020,
    kZnlSetFlipStatus = 5021,
    kZnlCreateEvents = 5022, // plain escape only
    kZnlUpdateBufferPointers = 5023,
    kZnlAllocateFrontBuffer = 5024,
    kZnlFreeFrontBuffer = 5025,
};
// OPENGL_CMD sub-codes below 5000.
inline constexpr std::uint32_t kZnlSetContext = 1;
inline constexpr std::uint32_t kZnlDeleteContext = 2;

// ---- OPENGL_CMD
// ----------------------------------------------------------------------------------
// OGLCMD_NEEDWNDOBJ | OGLCMD_NEEDXLATEOBJ: GDI fills the two object words of the header.
inline constexpr std::uint32_t kOglCmdNeedWndObj = 0x1;
inline constexpr std::uint32_t kOglCmdNeedXlateObj = 0x2;
inline constexpr std::uint32_t kOglCmdFlags = kOglCmdNeedWndObj | kOglCmdNeedXlateObj;

// The header of every OPENGL_CMD record. The client sends the objects as 0; GDI replaces them
// with the window object of the device context's window (0 when it has none) and a translation.
struct OPENGLCMD {
    std::uint32_t subCode;
    std::uint32_t commandFlags;    // kOglCmdFlags
    std::uint32_t windowObject;    // WNDOBJ*, filled by GDI
    std::uint32_t translateObject; // XLATEOBJ*, filled by GDI; not read
};
static_assert(sizeof(OPENGLCMD) == 16);
static_assert(offsetof(OPENGLCMD, windowObject) == 8);

// Sub-code 1: bind a context to the window.
struct ZnlSetContextArgs {
    OPENGLCMD header;
    std::uint32_t connectionId;
    std::uint32_t hdc;
    std::uint32_t apiContext; // client address of the ApiContext
};
static_assert(sizeof(ZnlSetContextArgs) == 28);

// Sub-code 2: let the window's bound context go.
struct ZnlDeleteContextArgs {
    OPENGLCMD header;
    std::uint32_t connectionId;
    std::uint32_t hdc;
    std::uint32_t contextId; // the context counted off
};
static_assert(sizeof(ZnlDeleteContextArgs) == 28);

// Sub-code 5006.
struct ZnlRequestDmaBufferArgs {
    OPENGLCMD header;
    std::uint32_t connectionId;
};
static_assert(sizeof(ZnlRequestDmaBufferArgs) == 20);

// Sub-code 5007.
struct ZnlDispatchDmaBufferArgs {
    OPENGLCMD header;
    std::uint32_t connectionId;
    std::uint32_t contextId;
    std::uint32_t dmaHandle;
    std::uint32_t usedBytes;
    std::uint32_t stateBytes;
    std::uint32_t expansionBytes;
    std::uint32_t tailBytes;
    std::uint32_t present;
    std::uint32_t textureList; // client address of the ApiTextureList, 0 = none
};
static_assert(sizeof(ZnlDispatchDmaBufferArgs) == 52);

// Sub-code 5013.
struct ZnlSyncBuffersArgs {
    OPENGLCMD header;
    std::uint32_t hdc;
    std::uint32_t connectionId;
    std::uint32_t present;
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
};
static_assert(sizeof(ZnlSyncBuffersArgs) == 44);

// Sub-codes 5014 and 5015.
struct ZnlCopyBufferArgs {
    OPENGLCMD header;
    std::uint32_t hdc;
    std::uint32_t connectionId;
    std::uint32_t image; // client address
    std::uint32_t unused;
    std::uint32_t imageWidth; // pixels
};
static_assert(sizeof(ZnlCopyBufferArgs) == 36);

// Sub-codes 5016-5019: one record, sent at the length of its sub-code (kRegionArgsBytes).
struct ZnlBufferRegionArgs {
    OPENGLCMD header;
    std::uint32_t hdc;
    std::uint32_t word[7]; // 5016: connection id, type; 5017: handle; 5018: handle, x, y, width,
                           // height; 5019: those and the destination x, y
};
static_assert(sizeof(ZnlBufferRegionArgs) == 48);
inline constexpr std::uint32_t kNewRegionArgsBytes = 28;
inline constexpr std::uint32_t kDeleteRegionArgsBytes = 24;
inline constexpr std::uint32_t kReadRegionArgsBytes = 40;
inline constexpr std::uint32_t kDrawRegionArgsBytes = 48;

// Sub-code 5020.
struct ZnlScissorArgs {
    OPENGLCMD header;
    std::uint32_t hdc;
    std::uint32_t enable;
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t top;
    std::uint32_t bottom;
};
static_assert(sizeof(ZnlScissorArgs) == 40);

// Sub-code 5021.
struct ZnlFlipStatusArgs {
    OPENGLCMD header;
    std::uint32_t connectionId;
    std::uint32_t hdc;
    std::uint32_t value;
};
static_assert(sizeof(ZnlFlipStatusArgs) == 28);

// Sub-codes 5023 (24 bytes, with the ApiContext) and 5024, 5025 (20 bytes, hdc only).
struct ZnlWindowArgs {
    OPENGLCMD header;
    std::uint32_t hdc;
    std::uint32_t apiContext;
};
static_assert(sizeof(ZnlWindowArgs) == 24);
inline constexpr std::uint32_t kWindowArgsHdcOnlyBytes = 20;

// ---- plain escapes
// ---------------------------------------------------------------------------------
struct ZnlConnectArgs {
    std::uint32_t processHandle; // the process's own handle, duplicated
    std::uint32_t desktopWindow;
};
static_assert(sizeof(ZnlConnectArgs) == 8);

struct ZnlConnectReply {
    std::uint32_t connectionId;
    std::uint32_t frameBufferBase; // the frame buffer in the calling process
    std::uint8_t busInterfaceMode; // 1 in DMA mode 1 (the bus-interface block expands fans/strips)
    std::uint8_t unused[3];        // not written
};
static_assert(sizeof(ZnlConnectReply) == 12);
static_assert(offsetof(ZnlConnectReply, busInterfaceMode) == 8);

struct ZnlDisconnectArgs {
    std::uint32_t processHandle;
    std::uint32_t frameBufferBase; // not read
};
static_assert(sizeof(ZnlDisconnectArgs) == 8);

struct ZnlCreateContextArgs {
    std::uint32_t processHandle;
};
static_assert(sizeof(ZnlCreateContextArgs) == 4);

struct ZnlReleaseContextArgs {
    std::uint32_t contextId;
};
static_assert(sizeof(ZnlReleaseContextArgs) == 4);

struct ZnlReleaseDmaBufferArgs {
    std::uint32_t dmaHandle;
};
static_assert(sizeof(ZnlReleaseDmaBufferArgs) == 4);

struct ZnlCreateTextureArgs {
    std::uint32_t connectionId;
    std::uint32_t widthCode;  // carried, not read
    std::uint32_t heightCode; // carried, not read
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerTexel;
    std::uint32_t levelCount; // 1 to 11
    std::uint32_t borderWidth;
    std::uint32_t unused;
    std::uint32_t tileRows;       // rows per 2 KB tile: 1, 2, 4 ... 64
    std::uint32_t levelPointers;  // client address of levelCount image addresses
    std::uint32_t levelAddresses; // client address of levelCount words for device addresses
};
static_assert(sizeof(ZnlCreateTextureArgs) == 48);

struct ZnlUpdateSubTextureArgs {
    std::uint32_t mode; // 1: move to a fresh copy while the chip may read it; 2: wait
    std::uint32_t connectionId;
    std::uint32_t textureHandle;
    std::uint32_t markBusy;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t level;
    std::uint32_t levelPointers;
    std::uint32_t levelAddresses; // not read
};
static_assert(sizeof(ZnlUpdateSubTextureArgs) == 44);

struct ZnlIsTextureResidentArgs {
    std::uint32_t textureHandle;
};
static_assert(sizeof(ZnlIsTextureResidentArgs) == 4);

struct ZnlDeleteTextureArgs {
    std::uint32_t connectionId;
    std::uint32_t textureHandle;
};
static_assert(sizeof(ZnlDeleteTextureArgs) == 8);

struct ZnlCreateEventsArgs {
    std::uint32_t connectionId;
};
static_assert(sizeof(ZnlCreateEventsArgs) == 4);

// Sub-codes 5006 and 5007. All three words are 0 when the call fails.
struct ZnlDmaBufferReply {
    std::uint32_t dmaHandle;
    std::uint32_t usableBytes;
    std::uint32_t bufferAddress; // the buffer in the calling process
};
static_assert(sizeof(ZnlDmaBufferReply) == 12);

// OPENGL_GETINFO: the interface's OPENGL_INFO.
inline constexpr std::uint32_t kOpenGLInfoVersion = 2;
inline constexpr std::uint32_t kOpenGLDriverVersion = 1;
inline constexpr std::uint32_t kOpenGLServiceNameChars = 262; // MAX_PATH + 2 wide characters
struct ZnlGetInfoReply {
    std::uint32_t version;
    std::uint32_t driverVersion;
    char16_t serviceName[kOpenGLServiceNameChars];
};
static_assert(sizeof(ZnlGetInfoReply) == 532);
static_assert(offsetof(ZnlGetInfoReply, serviceName) == 8);

// ---- records in the client's memory ------------------------------------------------------------
// The leading 40 bytes of the OpenGL driver's hardware context. kvxapi writes hdc and contextId;
// the display driver writes the rest while serving a call of the process that bound it.
struct ApiContext {
    std::uint32_t hdc;
    std::uint32_t contextId;
    std::uint32_t softwareOnly;
    std::uint32_t backOffset;
    std::uint32_t frontOffset;
    std::uint32_t depthOffset;
    std::uint32_t bufferPitch;
    std::uint32_t bufferWidth;
    std::uint32_t bufferHeight;
    std::uint32_t buffersChanged;
};
static_assert(sizeof(ApiContext) == 40);
static_assert(offsetof(ApiContext, softwareOnly) == 8);
static_assert(offsetof(ApiContext, buffersChanged) == 36);
// Words 2-8 (softwareOnly .. bufferHeight): what a binding and sub-code 5023 write.
inline constexpr std::uint32_t kApiContextWindowWords = 7;

// The texture list a dispatch hands to the display driver: a header and an entry array, each a
// page-granular allocation of the process.
struct ApiTextureListEntry {
    std::uint32_t textureHandle;
    std::uint32_t inBufferFlag;   // client address of a word the display driver clears
    std::uint32_t registerBlock;  // client address, inside the dispatched buffer
    std::uint32_t allowanceBytes; // fan/strip growth since the previous entry (or buffer start)
};
static_assert(sizeof(ApiTextureListEntry) == 16);

struct ApiTextureList {
    std::uint32_t listCount;
    std::uint32_t listBegin;  // client address of the entries
    std::uint32_t listEnd;    // listBegin + 16 x capacity
    std::uint32_t listCursor; // where the next entry goes
};
static_assert(sizeof(ApiTextureList) == 16);
// The level-address words of a texture register block start at its fifth word.
inline constexpr std::uint32_t kTextureBlockLevelWord = 4;
inline constexpr std::uint32_t kMaxTextureLevels = 11;

// ---- DMA buffers
// -----------------------------------------------------------------------------------
inline constexpr std::uint32_t kDmaBufferCount = 8;
inline constexpr std::uint32_t kDmaBufferBytes = 409600;
// The end of a buffer kept for the trailer the display driver's 3D queue appends.
inline constexpr std::uint32_t kDmaTrailerBytesMode0 = 64;
inline constexpr std::uint32_t kDmaTrailerBytesMode1 = 72;
inline constexpr std::uint32_t kDmaUsableBytesMode0 = kDmaBufferBytes - kDmaTrailerBytesMode0;
inline constexpr std::uint32_t kDmaUsableBytesMode1 = kDmaBufferBytes - kDmaTrailerBytesMode1;
// The register-state block that opens a buffer after every dispatch of another context.
inline constexpr std::uint32_t kRegisterStateBytes = 328;

// ---- the client event ---------------------------------------------------------------------------
// The OpenGL driver opens the event of _KVX_ApiCreateEvents by this name and the number.
inline constexpr char kClientEventFormat[] = "IcdEvent%d";

} // namespace kvx

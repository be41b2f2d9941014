// The display driver's chief header: the physical-device record PDEV, the device-surface record,
// the node pools, the video-memory allocator's request, and the driver's internal entry points
// shared between its modules.
#pragma once

#include "kvx/shared_block.h"
#include "platform/ddi/winddi.h"
#include "platform/video/video.h"

namespace kvxdisp {

// Pool tags: the driver's records and its node-pool growth blocks.
inline constexpr ULONG kTagDriver = 'X' << 24 | 'V' << 16 | 'K' << 8 | 'D';   // "DKVX"
inline constexpr ULONG kTagNodePool = 'X' << 24 | 'K' << 16 | 'V' << 8 | 'D'; // "DVKX"

// ---- node pools --------------------------------------------------------------------------------
// One record is both a pool of fixed-size nodes and one intrusive list of them. A node is
// cjPayload bytes followed by its DblLink; node pointers point at the payload.
struct DblLink {
    void* pNext;
    void* pPrev;
    ULONG flags; // bit 0: first node of a growth block (the block's allocation root)
};
static_assert(sizeof(DblLink) == 12);
inline constexpr ULONG kDblLinkAllocationRoot = 1;

struct DblLinkList {
    ULONG cjPayload;
    ULONG cList;
    ULONG cInUse;
    ULONG cGrow;
    void* pHead;
    void* pTail;
    void* pFree;
};
static_assert(sizeof(DblLinkList) == 28);

// ---- device surfaces ---------------------------------------------------------------------------
inline constexpr ULONG kSurfaceScreen = 1;
inline constexpr ULONG kSurfaceVideo = 2;  // device bitmap in video memory
inline constexpr ULONG kSurfaceSystem = 3; // device bitmap moved to system memory

struct PDEV;

struct DeviceSurfaceRecord {
    ULONG iKind;
    ULONG cx;
    ULONG cy;
    ULONG cjSize;
    SURFOBJ* psoBitmap;
    ULONG ulDeviceOffset;
    BYTE* pjBits;
    LONG lStride;
    PDEV* ppdev;
};
static_assert(sizeof(DeviceSurfaceRecord) == 36);

// ---- video-memory allocator --------------------------------------------------------------------
struct VideoHeapRequest {
    BYTE* pjAddress; // out: CPU address
    ULONG ulReserved;
    ULONG cjSize; // in: bytes requested; out: bytes granted
    ULONG iHeap;  // 0 off-screen frame buffer, 1 bus-interface memory
};
static_assert(sizeof(VideoHeapRequest) == 16);

// ---- OpenGL settings --------------------------------------------------------------------------
struct OpenGLSettings {
    LONG LodBias;
    LONG TrilinearLodDitherWeight;
    LONG UseTextureForLineStipple;
    LONG IgnoreScissor;
    LONG IgnoreViewportOutOfRange;
    LONG UseTriStripsFans;
};
static_assert(sizeof(OpenGLSettings) == 24);

// ---- the physical device -----------------------------------------------------------------------
struct PDEV {
    HANDLE hDriver;
    HDEV hdevEng;
    HSURF hsurfScreen;
    HPALETTE hpalDefault;
    BYTE* pjScreen;
    ULONG cxScreen;
    ULONG cyScreen;
    ULONG cBitsPerPel;
    ULONG cjPelSize;
    ULONG iBitmapFormat;
    ULONG ulMode;
    LONG lDelta;
    ULONG cjVideoMemory;
    ULONG ulRefresh;
    ULONG flRed;
    ULONG flGreen;
    ULONG flBlue;
    ULONG cPaletteShift;
    ULONG cPatterns;
    HSURF ahsurfPatterns[6];
    ULONG* pPal;
    ULONG bDciShareable;
    ULONG flModeAttributes;
    BYTE flPointerState[4]; // [0] bit 0: no hardware pointer; [2] bit 0: overlay present
    ULONG ioBase;
    BYTE* pjMmio;
    volatile ULONG* pulModeTiming;
    ULONG ulExtReg4;
    kvx::MiniportSharedBlock* pShared;
    ULONG ioInputStatus;
    ULONG ioAttrIndex;
    ULONG ioDacWriteIndex;
    ULONG ioCrtcIndex;
    ULONG ioExtIndex;
    ULONG ioIndex3D0;
    ULONG ioIndex3D2;
    ULONG ioCrtcIndexAlt;
    volatile ULONG* pul3DRingSlot;
    volatile ULONG* pul2DRingSlot;
    volatile ULONG* pul3DBusFifo;
    volatile ULONG* pul2DBusFifo;
    ULONG ul2DOutputAddress;
    ULONG ul3DOutputAddress;
    ULONG cjScreen;
    LONG xHot;
    LONG yHot;
    LONG xPointer;
    LONG yPointer;
    ULONG jPointerControl;
    ULONG flPointer; // kPointer* bits below
    LONG xPanLeft;
    LONG yPanTop;
    LONG xPanRight;
    LONG yPanBottom;
    BYTE jPointerStatusIndex;
    BYTE jDisplayType;
    ULONG usStartExtension;
    ULONG bVirtualDesktop;
    ULONG cxVirtual;
    ULONG cyVirtual;
    ULONG cxVisible;
    ULONG cyVisible;
    ULONG cxPanMax;
    ULONG cyPanMax;
    ULONG cxPanCur;
    ULONG cyPanCur;
    ULONG cjScreenAndCursor;
    ULONG ulBlitState;
    // DirectDraw state
    ULONG bDirectDrawAvailable;
    ULONG cjPanelReserve;
    ULONG fpFlipTarget;
    ULONG fpFlipShown;
    ULONG flipPending;
    ULONG flipRingCount;
    ULONG ul3DCompletedAddress;
    BYTE* pjHostData;
    ULONG ulHostDataDevice;
    BYTE* pjHostDataCursor;
    ULONG ulHostDataFence;
    ULONG ulBlitFormat;
    LONG lCommandDelta;
    volatile ULONG* pulTileRegisters;
    // The memory the pass-through escapes handed to processes (escape.cpp)
    DblLinkList passThroughGrants;
    // DirectDraw surface list
    void* pPrimarySurface;
    DblLinkList ddSurfaces;
    OpenGLSettings openGLSettings;
    ULONG znlUsers;
    ULONG nextContextId;
    ULONG lastContextId;
    DblLinkList clientList;
    DblLinkList contextList;
    DblLinkList dmaBusyList;
    DblLinkList dmaFreeList;
    DblLinkList residentTextures;
    DblLinkList idleTextures;
    DblLinkList windowList;
    DblLinkList regionList;
    // 3D queue state
    ULONG dmaBufferCount;
    ULONG fenceDoneAddress;
    ULONG flipCountAddress;
    void* ownDmaBuffer;
    void* queueHead;
    ULONG queueHeadAddress;
    ULONG queueHeadDwords;
    void* queueTail;
    ULONG* queueLinkSlot;
    // The 3D queue's fence entries: memory of the driver's own that no client maps
    BYTE* fenceEntries;
    ULONG fenceEntriesDevice;
    ULONG fenceEntryNext;
    ULONG nextEventNumber;
    FLONG flHooks;
    DeviceSurfaceRecord* pScreenSurface;
    DblLinkList DeviceBitmaps;
    BYTE bSavedExtRegCE;
    ULONG ulSavedModeTiming;
    ULONG ulDmaMode;
    SURFOBJ* psoScreen;
};

// flPointer: the hardware pointer's state.
inline constexpr ULONG kPointerLarge = 0x01;    // the 64 x 64 image is in use
inline constexpr ULONG kPointerShown = 0x02;    // the pointer is on
inline constexpr ULONG kPointerPanning = 0x04;  // panning is active
inline constexpr ULONG kPointerDeclined = 0x08; // GDI draws the current shape
inline constexpr ULONG kPointerDisabled = 0x10; // the hardware pointer cannot be used
inline constexpr ULONG kPointerFollowsTiming =
    0x20; // the visible window follows the display timing
// flPointerState[0] bit 0: the mode has no usable hardware pointer; [2] bit 0: an overlay is shown.
inline constexpr BYTE kPointerStateUnusable = 0x01;
inline constexpr BYTE kPointerStateOverlay = 0x01;

} // namespace kvxdisp

namespace kvxdisp {

// ---- port access (hwio.cpp) ---------------------------------------------------------------------
// Byte, word and dword accesses to an I/O port number (the I/O base already added).
UCHAR ReadPort(ULONG port);
USHORT ReadPortWord(ULONG port);
ULONG ReadPortDword(ULONG port);
void WritePort(ULONG port, UCHAR value);
void WritePortWord(ULONG port, USHORT value);
void WritePortDword(ULONG port, ULONG value);

// ---- index/data port access (hwio.cpp) ----------------------------------------------------------
// Every index/data port sequence runs under the register semaphore whose handle the shared block
// holds; kvxi2c and the 3D layer use the same ports.
class RegisterSemaphoreLock {
public:
    explicit RegisterSemaphoreLock(PDEV* ppdev);
    ~RegisterSemaphoreLock();
    RegisterSemaphoreLock(const RegisterSemaphoreLock&) = delete;
    RegisterSemaphoreLock& operator=(const RegisterSemaphoreLock&) = delete;

private:
    HSEMAPHORE hsem_;
};

// The caller holds the register semaphore. `indexPort` is the index port of a pair; its data port
// follows it.
UCHAR ReadIndexed(ULONG indexPort, UCHAR index);
void WriteIndexed(ULONG indexPort, UCHAR index, UCHAR value);
UCHAR ReadExtReg(PDEV* ppdev, UCHAR index);
void WriteExtReg(PDEV* ppdev, UCHAR index, UCHAR value);
UCHAR ReadCrtcReg(PDEV* ppdev, UCHAR index);
void WriteCrtcReg(PDEV* ppdev, UCHAR index, UCHAR value);

// Waits (under the register semaphore) until the drawing engine reports idle.
void WaitEngineIdle(PDEV* ppdev);

} // namespace kvxdisp

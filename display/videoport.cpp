// The video-port escapes (0x56504D01-06): a capture component programs the chip's video input
// through the multimedia registers at the fixed port 0x3D2 (and two extended registers at
// 0x3D6) with 16-bit accesses: a write carries the index in its low byte and the data in its
// high byte; a read after the index write returns the index in the low byte and the register in
// the high byte. Every other number of the range is answered 0.
//
// Each escape checks the size of the record it reads or writes (a shorter buffer is answered 0)
// and runs its register sequence under the register semaphore, which the I2C and capture drivers
// take around their own use of the same pairs.
#include <cstdint>
#include <cstring>

#include "display.h"
#include "kvx/escapes.h"
#include "kvx/registers.h"

namespace kvxdisp {

namespace {

// The fixed ports of the two pairs.
constexpr ULONG kPortVideo = kvx::kPortIndex3D2;
constexpr ULONG kPortExt = kvx::kPortExtIndex;

// Room above the screen and the pointer image that the video port leaves alone, and the rounding
// of that offset.
constexpr ULONG kVideoPortGuard = 0x10007;
constexpr ULONG kLimit = 0x7FFF;

// Register 3: bits 4 and 5 scale horizontally and vertically by registers 0x16 and 0x17.
constexpr USHORT kScaleX = 0x10 << 8;
constexpr USHORT kScaleY = 0x20 << 8;
constexpr USHORT kDataBit0 = 0x01 << 8;

USHORT Select(ULONG port, UCHAR index) {
    WritePort(port, index);
    return ReadPortWord(port);
}

void Write(ULONG port, UCHAR index, UCHAR data) {
    WritePortWord(port, static_cast<USHORT>(index | data << 8));
}

// Sets bits of an indexed register by a read-modify-write of its 16-bit word.
void SetBits(ULONG port, UCHAR index, UCHAR bits) {
    const USHORT word = Select(port, index);
    WritePortWord(port, static_cast<USHORT>(word | bits << 8));
}

// An edge or a length of the caller's rectangles in 32 bits, wrapping as the registers take it:
// a rectangle out at the ends of the 32-bit range is no overflow.
ULONG Edge(std::int32_t value, ULONG minus = 0) {
    return static_cast<ULONG>(value) - minus;
}
ULONG Length(std::int32_t from, std::int32_t to) {
    return static_cast<ULONG>(to) - static_cast<ULONG>(from);
}

// A value into two registers as nibbles: the first register takes bits 0-3, the second bits 4-7.
void WriteNibbles(UCHAR index, ULONG value) {
    Write(kPortVideo, index, static_cast<UCHAR>(value & 0xF));
    Write(kPortVideo, static_cast<UCHAR>(index + 1), static_cast<UCHAR>((value >> 4) & 0xF));
}

ULONG Caps(PDEV* ppdev, ULONG cjOut, PVOID pvOut) {
    if (pvOut == nullptr || cjOut < sizeof(kvx::VideoPortCaps))
        return 0;
    RegisterSemaphoreLock lock(ppdev);
    const USHORT saved = ReadPortWord(kPortVideo);
    const USHORT word = Select(kPortVideo, 0);
    const kvx::VideoPortCaps caps{
        static_cast<ULONG>(word >> 8),
        ppdev->cxScreen,
        ppdev->cyScreen,
        static_cast<ULONG>(ppdev->lDelta),
        ppdev->cBitsPerPel,
        kLimit,
        ppdev->cjVideoMemory - ((ppdev->cjScreenAndCursor + kVideoPortGuard) & ~7u) -
            ppdev->cjPanelReserve - 1,
    };
    WritePortWord(kPortVideo, saved);
    std::memcpy(pvOut, &caps, sizeof(caps));
    return 1;
}

ULONG Engine(PDEV* ppdev, ULONG cjIn, PVOID pvIn) {
    ULONG in = 0;
    if (pvIn == nullptr || cjIn < sizeof(in))
        return 0;
    std::memcpy(&in, pvIn, sizeof(in));
    RegisterSemaphoreLock lock(ppdev);
    USHORT word = Select(kPortVideo, kvx::kMrEngineControl);
    if (in & 1)
        word = static_cast<USHORT>(word & ~kDataBit0);
    WritePortWord(kPortVideo, word);
    return 1;
}

ULONG Status(PDEV* ppdev, ULONG cjOut, PVOID pvOut) {
    if (pvOut == nullptr || cjOut < sizeof(ULONG))
        return 0;
    RegisterSemaphoreLock lock(ppdev);
    const ULONG status = Select(kPortVideo, kvx::kMrVideoStatus);
    std::memcpy(pvOut, &status, sizeof(status));
    return 1;
}

ULONG Window(PDEV* ppdev, ULONG cjIn, PVOID pvIn) {
    kvx::VideoPortWindowArgs a;
    if (pvIn == nullptr || cjIn < sizeof(a))
        return 0;
    std::memcpy(&a, pvIn, sizeof(a));
    RegisterSemaphoreLock lock(ppdev);
    WriteNibbles(kvx::kMrLeft, Edge(a.xLeft));
    WriteNibbles(kvx::kMrRight, Edge(a.xRight, 1));
    WriteNibbles(kvx::kMrTop, Edge(a.yTop));
    WriteNibbles(kvx::kMrBottom, Edge(a.yBottom, 1));
    const ULONG s = a.cxStep * static_cast<ULONG>(a.xSrcLeft) +
                    a.cyStep * static_cast<ULONG>(a.ySrcTop) + a.ulBase;
    for (UCHAR i = 0; i < 3; ++i)
        Write(kPortVideo, static_cast<UCHAR>(kvx::kMrAddress1 + i),
              static_cast<UCHAR>((s >> (4 * i)) & 0xF));

    USHORT c =
        static_cast<USHORT>(Select(kPortVideo, kvx::kMrEngineControl) & ~(kScaleX | kScaleY));
    const ULONG w = Length(a.xLeft, a.xRight);
    const ULONG sw = Length(a.xSrcLeft, a.xSrcRight);
    if (sw < w) {
        // Rounded: a remainder of at least half the window rounds up. w > sw >= 0, so w > 0.
        ULONG q = sw * 256 / w;
        if (sw * 256 % w >= w / 2)
            ++q;
        Write(kPortVideo, kvx::kMrScaleH, static_cast<UCHAR>(q));
        c |= kScaleX;
    }
    const ULONG h = Length(a.yTop, a.yBottom);
    const ULONG sh = Length(a.ySrcTop, a.ySrcBottom);
    if (sh < h) {
        Write(kPortVideo, kvx::kMrScaleV, static_cast<UCHAR>(sh * 256 / h));
        c |= kScaleY;
    }
    WritePortWord(kPortVideo, c);
    USHORT input = Select(kPortVideo, kvx::kMrInputFormat);
    input = static_cast<USHORT>((input & ~kDataBit0) | ((a.flFlags & 1) ? kDataBit0 : 0));
    WritePortWord(kPortVideo, input);
    return 1;
}

} // namespace

ULONG VideoPortEscape(PDEV* ppdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    switch (iEsc) {
    case kvx::kEscVideoPortCaps:
        return Caps(ppdev, cjOut, pvOut);
    case kvx::kEscVideoPortReset: {
        RegisterSemaphoreLock lock(ppdev);
        Select(kPortVideo, 0);
        return 1;
    }
    case kvx::kEscVideoPortEngine:
        return Engine(ppdev, cjIn, pvIn);
    case kvx::kEscVideoPortStatus:
        return Status(ppdev, cjOut, pvOut);
    case kvx::kEscVideoPortEnable: {
        RegisterSemaphoreLock lock(ppdev);
        SetBits(kPortExt, kvx::kExtVideoPortClock,
                kvx::kExtVideoPortClockOn | kvx::kExtOverlayFetch);
        SetBits(kPortExt, kvx::kExtVideoPortPins, kvx::kExtVideoPortPinsOn);
        return 1;
    }
    case kvx::kEscVideoPortWindow:
        return Window(ppdev, cjIn, pvIn);
    default:
        return 0;
    }
}

} // namespace kvxdisp

// The diagnostics escape 129: the presence handshake the control panel uses, the reload of the
// OpenGL registry settings, a peek and poke of the chip's register block, and statistics counters
// and timers. The command-capture controls of the original tools are accepted without effect.
//
// The input and output records are DrvEscape's copies; addresses inside them (the argument of
// the peek, poke and handshake, the client buffer in output word 2) point into the calling
// process and are used only through the probe-and-copy helpers: an address the caller may not use
// makes the sub-code do nothing and answer 0. The peek and poke reach only the register block
// ([0, 0x80000)) of the current device, and never the ring slots, the bus-interface FIFOs or the
// register that tells the chip where the shared block lies: a write there would submit DMA or
// move the block under the other drivers. The answer is the low 16 bits of the result.
#include <cstring>
#include <iterator>

#include "escape.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

namespace {

using kvx::DiagnosticsEscapeArgs;

// Counters 1 to 14 and timers 0 to 13, driver-wide. Timer flags 0 and 13 time the escape itself.
struct DiagnosticsState {
    ULONG aulCounters[kvx::kDiagCounters];
    LONGLONG allTimers[kvx::kDiagTimers];
    ULONG flTimers;
};
DiagnosticsState gDiagnostics;

constexpr ULONG kEntryTimers = 1u << 0 | 1u << 13;

// Register ranges no client may touch: the 3D and 2D ring slots (header and address), the
// bus-interface FIFOs, and the shared block's device address.
struct RegisterSpan {
    ULONG offset;
    ULONG bytes;
};
constexpr RegisterSpan kProtectedRegisters[] = {
    {kvx::kReg3DRingSlot, 8}, {kvx::kReg2DRingSlot, 8},  {kvx::kRegBus2DFifo, 8},
    {kvx::kRegBus3DFifo, 8},  {kvx::kRegSharedBlock, 4},
};

bool RegisterAccessAllowed(ULONG offset, ULONG width) {
    if (offset > kvx::kRegisterBlockBytes || width > kvx::kRegisterBlockBytes - offset)
        return false;
    for (const RegisterSpan& s : kProtectedRegisters) {
        if (offset < s.offset + s.bytes && s.offset < offset + width)
            return false;
    }
    return true;
}

// The register block of the device whose mode was set last, or nullptr.
BYTE* CurrentRegisters() {
    PDEV* ppdev = GetCurrentDevice();
    return ppdev != nullptr ? ppdev->pjMmio : nullptr;
}

ULONG Peek(ULONG width, ULONG ulArgument, ULONG ulBuffer) {
    ULONG offset = 0;
    BYTE* registers = CurrentRegisters();
    if (!CopyFromClient(&offset, ulArgument, sizeof(offset)) || !ClientWritable(ulBuffer, width) ||
        !RegisterAccessAllowed(offset, width) || registers == nullptr)
        return 0;
    ULONG value = 0;
    BYTE* at = registers + offset;
    switch (width) {
    case 1:
        value = READ_REGISTER_UCHAR(at);
        break;
    case 2:
        value = READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(at));
        break;
    default:
        value = READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(at));
        break;
    }
    return CopyToClient(ulBuffer, &value, width) ? 1 : 0;
}

// The argument points to {offset, value of `width` bytes}.
ULONG Poke(ULONG width, ULONG ulArgument) {
    BYTE record[2 * sizeof(ULONG)] = {};
    BYTE* registers = CurrentRegisters();
    if (!CopyFromClient(record, ulArgument, sizeof(ULONG) + width) || registers == nullptr)
        return 0;
    ULONG offset = 0;
    ULONG value = 0;
    std::memcpy(&offset, record, sizeof(offset));
    std::memcpy(&value, record + sizeof(ULONG), width);
    if (!RegisterAccessAllowed(offset, width))
        return 0;
    BYTE* at = registers + offset;
    switch (width) {
    case 1:
        WRITE_REGISTER_UCHAR(at, static_cast<UCHAR>(value));
        break;
    case 2:
        WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(at), static_cast<USHORT>(value));
        break;
    default:
        WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(at), value);
        break;
    }
    return 1;
}

ULONG ReadCounters(ULONG ulBuffer) {
    // Words 1 to 14 of the client buffer; word 0 stays the caller's.
    return CopyToClient(ulBuffer + sizeof(ULONG), gDiagnostics.aulCounters,
                        sizeof(gDiagnostics.aulCounters))
               ? 1
               : 0;
}

ULONG ReadTimers(ULONG ulBuffer) {
    LONGLONG frequency = 0;
    EngQueryPerformanceFrequency(&frequency);
    float seconds[kvx::kDiagReportedTimers] = {};
    for (ULONG k = 0; k < kvx::kDiagReportedTimers; ++k)
        seconds[k] = frequency > 0
                         ? static_cast<float>(static_cast<double>(gDiagnostics.allTimers[k]) /
                                              static_cast<double>(frequency))
                         : 0.0f;
    return CopyToClient(ulBuffer, seconds, sizeof(seconds)) ? 1 : 0;
}

// The sub-codes but the handshake.
ULONG Diagnose(const DiagnosticsEscapeArgs& in, const DiagnosticsEscapeArgs& out) {
    const ULONG arg = in.ulArgument;
    for (ULONG code : kvx::kDiagCaptureControls) {
        if (in.ulSubCode == code)
            return 1;
    }
    switch (in.ulSubCode) {
    case kvx::kDiagVersion:
        CopyToClient(out.ulBuffer, &kvx::kDiagVersionAnswer, sizeof(ULONG));
        return 0;
    case kvx::kDiagPeek8:
        return Peek(1, arg, out.ulBuffer);
    case kvx::kDiagPeek16:
        return Peek(2, arg, out.ulBuffer);
    case kvx::kDiagPeek32:
        return Peek(4, arg, out.ulBuffer);
    case kvx::kDiagPoke8:
        return Poke(1, arg);
    case kvx::kDiagPoke16:
        return Poke(2, arg);
    case kvx::kDiagPoke32:
        return Poke(4, arg);
    case kvx::kDiagNop434:
    case kvx::kDiagNop435:
        return 1;
    case kvx::kDiagReloadSettings:
        if (PDEV* ppdev = GetCurrentDevice())
            LoadOpenGLSettings(ppdev);
        return 1;
    case kvx::kDiagClearCounter:
        if (arg >= 1 && arg <= kvx::kDiagCounters)
            gDiagnostics.aulCounters[arg - 1] = 0;
        return 1;
    case kvx::kDiagClearCounters:
        std::memset(gDiagnostics.aulCounters, 0, sizeof(gDiagnostics.aulCounters));
        return 1;
    case kvx::kDiagSetTimerFlag:
    case kvx::kDiagClearTimerFlag:
    case kvx::kDiagClearTimer:
        if (arg >= kvx::kDiagTimers)
            return 0;
        if (in.ulSubCode == kvx::kDiagSetTimerFlag)
            gDiagnostics.flTimers |= 1u << arg;
        else if (in.ulSubCode == kvx::kDiagClearTimerFlag)
            gDiagnostics.flTimers &= ~(1u << arg);
        else
            gDiagnostics.allTimers[arg] = 0;
        return 1;
    case kvx::kDiagClearTimers:
        std::memset(gDiagnostics.allTimers, 0, sizeof(gDiagnostics.allTimers));
        return 1;
    case kvx::kDiagReadCounters:
        return ReadCounters(out.ulBuffer);
    case kvx::kDiagReadTimers:
        return ReadTimers(out.ulBuffer);
    default:
        return 0;
    }
}

} // namespace

void DiagnosticsReset() {
    gDiagnostics = DiagnosticsState{};
}

ULONG DiagnosticsEscape(EscapeCall& call) {
    DiagnosticsEscapeArgs in;
    DiagnosticsEscapeArgs out;
    std::memcpy(&in, call.pjIn, sizeof(in));
    std::memcpy(&out, call.pjOut, sizeof(out));

    if (in.ulSubCode == kvx::kDiagIdentify) {
        // The handshake answers at once, untimed.
        ULONG signature = 0;
        if (!CopyFromClient(&signature, in.ulArgument, sizeof(signature)) ||
            signature != kvx::kDiagSignature)
            return 0;
        out.ulArgument = kvx::kDiagSignature;
        std::memcpy(call.pjOut, &out, sizeof(out));
        call.bOutput = TRUE;
        return 1;
    }

    // Only a call whose entry was timed adds to the timers, so a flag set during the call starts
    // timing with the next one.
    const bool timed = (gDiagnostics.flTimers & kEntryTimers) != 0;
    LONGLONG entry = 0;
    if (timed)
        EngQueryPerformanceCounter(&entry);
    const ULONG result = Diagnose(in, out);
    if (timed) {
        LONGLONG now = 0;
        EngQueryPerformanceCounter(&now);
        if (gDiagnostics.flTimers & 1u << 13)
            gDiagnostics.allTimers[13] += now - entry;
        if (gDiagnostics.flTimers & 1u << 0)
            gDiagnostics.allTimers[0] += now - entry;
    }
    return result & 0xFFFF;
}

} // namespace kvxdisp

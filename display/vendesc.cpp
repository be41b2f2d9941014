// The vendor escape "VESC" (kvx/escapes.h): the control panel's gamma ramps, the virtual-desktop
// request, the TV-output driver's reads and writes of the chip's VGA registers, and everything else
// (the video-BIOS call among it) passed to the miniport. DrvEscape's dispatcher has already
// checked the input (exactly 1084 bytes) and copied both records; the output sizes differ by
// sub-command and are checked here.
//
// Register requests stay inside the chip's VGA port window: a port, or an index port with its data
// port, that does not lie wholly in [0x3B0, 0x3DF] is left alone and a read reports 0.
#include <cstring>

#include "escape.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"

namespace kvxdisp {

namespace {

constexpr char kPrefix[] = "VENDOR ESCAPE: ";

bool PortsInWindow(ULONG port, ULONG count) {
    return port >= kvx::kPortVgaFirst && port <= kvx::kPortVgaLast &&
           count - 1 <= kvx::kPortVgaLast - port;
}

ULONG VendorSetVirtualDesktop(ULONG flags, ULONG cx, ULONG cy) {
    if (flags & kvx::kVescDesktopEnable)
        gVirtualDesktopRequest = VirtualDesktopRequest{1, cx, cy};
    if (flags & kvx::kVescDesktopSave) {
        if (!SupportImageLoad())
            return 0;
        RegCreateKey(kRegRelativeServices, kParametersKey);
        RegCreateKey(kRegRelativeServices, kVirtualDesktopKey);
        const ULONG enable = flags & kvx::kVescDesktopEnable;
        RegWriteValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopEnable", REG_DWORD,
                      &enable, sizeof(enable));
        RegWriteValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopX", REG_DWORD, &cx,
                      sizeof(cx));
        RegWriteValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopY", REG_DWORD, &cy,
                      sizeof(cy));
        SupportImageRelease();
    }
    return 1;
}

ULONG VendorGetGamma(kvx::VendorEscapeOut& out) {
    out.ulResult = 0;
    std::memcpy(out.u.ajRamp[0], gGamma.ajGammaRed, kvx::kGammaRampEntries);
    std::memcpy(out.u.ajRamp[1], gGamma.ajGammaGreen, kvx::kGammaRampEntries);
    std::memcpy(out.u.ajRamp[2], gGamma.ajGammaBlue, kvx::kGammaRampEntries);
    return kvx::kVescOutBytes;
}

void VendorSetGamma(const kvx::VendorEscapeIn& in) {
    std::memcpy(gGamma.ajGammaRed, in.u.ajRamp[0], kvx::kGammaRampEntries);
    std::memcpy(gGamma.ajGammaGreen, in.u.ajRamp[1], kvx::kGammaRampEntries);
    std::memcpy(gGamma.ajGammaBlue, in.u.ajRamp[2], kvx::kGammaRampEntries);
    gGamma.flGamma = in.ulArg3;
    GammaSave((gGamma.flGamma & kvx::kGammaSave) != 0);
}

// The attribute controller takes index and data on one port: reading the input status resets
// its flip-flop first, and writing kAttrVideoOn afterwards turns the display on again.
UCHAR AttributeAccess(PDEV* ppdev, UCHAR index, const UCHAR* write) {
    UCHAR value = 0;
    ReadPort(ppdev->ioInputStatus);
    WritePort(ppdev->ioAttrIndex, index);
    if (write != nullptr)
        WritePort(ppdev->ioAttrIndex, *write);
    else
        value = ReadPort(ppdev->ioBase + kvx::kPortAttrData);
    WritePort(ppdev->ioAttrIndex, kvx::kAttrVideoOn);
    return value;
}

// 0xC00 (value == nullptr reads into *read) and 0xD00. FALSE when nothing is to be reported (an
// indexed 32-bit access).
BOOL VendorRegister(PDEV* ppdev, const kvx::VendorEscapeIn& in, const ULONG* write, ULONG* read) {
    const ULONG flags = in.ulArg3;
    const ULONG port = in.u.reg.ulPort;
    const auto index = static_cast<UCHAR>(in.u.reg.ulIndex);
    *read = 0;
    if (flags & kvx::kVescRegisterNothing)
        return TRUE;
    if (flags & kvx::kVescRegisterDirect) {
        const bool dword = (flags & kvx::kVescRegisterDword) != 0;
        if (!PortsInWindow(port, dword ? 4 : 1))
            return TRUE;
        const ULONG at = ppdev->ioBase + port;
        RegisterSemaphoreLock lock(ppdev);
        if (write != nullptr && dword)
            WritePortDword(at, *write);
        else if (write != nullptr)
            WritePort(at, static_cast<UCHAR>(*write));
        else
            *read = dword ? ReadPortDword(at) : ReadPort(at);
        return TRUE;
    }
    if (flags & kvx::kVescRegisterDword) {
        DisplayDebugPrint(write != nullptr ? "SetRegisterFunction(): " : "GetRegisterFunction(): ",
                          "Attempted DWORD Register Access\n");
        return FALSE;
    }
    if (!PortsInWindow(port, 2))
        return TRUE;
    RegisterSemaphoreLock lock(ppdev);
    const auto data = write != nullptr ? static_cast<UCHAR>(*write) : UCHAR{0};
    if (port == kvx::kPortAttrIndex) {
        *read = AttributeAccess(ppdev, index, write != nullptr ? &data : nullptr);
    } else if (write != nullptr) {
        WriteIndexed(ppdev->ioBase + port, index, data);
    } else {
        *read = ReadIndexed(ppdev->ioBase + port, index);
    }
    return TRUE;
}

} // namespace

ULONG VendorEscape(EscapeCall& call) {
    PDEV* ppdev = call.ppdev;
    kvx::VendorEscapeIn in;
    std::memcpy(&in, call.pjIn, sizeof(in));
    auto* out = reinterpret_cast<kvx::VendorEscapeOut*>(call.pjOut);
    const bool noOutput = call.pvOut == nullptr || call.cjOut == 0;
    const bool fullOutput = !noOutput && call.cjOut == kvx::kVescOutBytes;

    switch (in.ulCommand) {
    case kvx::kVescVirtualDesktop:
        if (!fullOutput) {
            DisplayDebugPrint(kPrefix, "Invalid Buffer Size Received.\n");
            return 0;
        }
        if (static_cast<LONG>(in.ulArg1) < 0) {
            out->u.reg.ulArg1 = ppdev->bVirtualDesktop;
            out->ulResult = 1;
        } else {
            out->ulResult = VendorSetVirtualDesktop(in.ulArg1, in.ulArg2, in.ulArg3);
        }
        call.bOutput = TRUE;
        return 1;

    case kvx::kVescGetGamma:
        if (noOutput) {
            DisplayDebugPrint(kPrefix, "NULL Output Buffer Received.\n");
            return 0;
        }
        if (!fullOutput) {
            DisplayDebugPrint(kPrefix, "Invalid Buffer Size Received.\n");
            return 0;
        }
        call.bOutput = TRUE;
        return VendorGetGamma(*out);

    case kvx::kVescSetGamma: {
        VendorSetGamma(in);
        // The escape reports whether the DAC took the new colours.
        const BOOL loaded =
            ppdev->cBitsPerPel == 8 ? ReloadPaletteGamma(ppdev) : LoadGammaRamp(ppdev);
        return loaded ? 1 : 0;
    }

    case kvx::kVescReadRegister: {
        if (!fullOutput) {
            DisplayDebugPrint(kPrefix, "NULL Output Buffer Received.\n");
            return 0;
        }
        ULONG value = 0;
        if (VendorRegister(ppdev, in, nullptr, &value)) {
            out->u.reg.ulValue = value;
            call.bOutput = TRUE;
        }
        return 1;
    }

    case kvx::kVescWriteRegister: {
        ULONG ignored = 0;
        VendorRegister(ppdev, in, &in.u.reg.ulValue, &ignored);
        return 1;
    }

    default: {
        // The miniport answers the rest (the video-BIOS call 0xE00 among it); its status is the
        // escape's result.
        DWORD returned = 0;
        const DWORD status = EngDeviceIoControl(ppdev->hDriver, kvx::IOCTL_KVX_VENDOR_REQUEST, &in,
                                                sizeof(in), out, kvx::kVescOutBytes, &returned);
        call.bOutput = TRUE;
        return status == 0 ? 1 : 0;
    }
    }
}

} // namespace kvxdisp

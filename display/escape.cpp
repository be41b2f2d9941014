// DrvEscape, the display driver's private door: one descriptor table {escape numbers, handler,
// input size, output size, name} routes every escape; the dispatcher checks the sizes, copies the
// records into the driver's own buffers, calls the handler and copies the output back when the
// handler filled it. The answers to QUERYESCSUPPORT come from the same table. Also here: the
// pass-through escapes that forward the capture driver's memory requests to the miniport, the two
// register escapes ("LPC", "TXE"), the video-BIOS call, and the probe-and-copy helpers for client
// addresses found inside a record.
//
// GDI hands DrvEscape its own kernel copies of the caller's records: their addresses are sound,
// their contents are not trusted. Every forward to the miniport reports the miniport's status.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "drv.h"
#include "escape.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"

namespace kvxdisp {

namespace {

// How the dispatcher treats one direction of an escape's records.
enum class EscapeSize : BYTE {
    Exact,   // exactly the descriptor's size, else the escape is refused
    AtLeast, // at least the descriptor's size, else refused; that much is copied
    Checked, // any size: up to the descriptor's size is copied, the handler checks the rest
    Raw,     // not copied: the handler takes the caller's buffers (both directions)
};

// What QUERYESCSUPPORT answers for an escape.
enum class Announce : BYTE { Never, Always, WhenDciShareable };

struct EscapeDescriptor {
    ULONG iFirst;
    ULONG iLast;
    PFN_EscapeHandler pfn;
    ULONG cjIn;
    EscapeSize inRule;
    ULONG cjOut;
    EscapeSize outRule;
    BOOL bReadsOutput; // the output record carries input too (escape 129's client buffer)
    Announce announce;
    const char* pszName;
    const char* pszSizePrefix; // with pszSizeMessage: printed when the sizes are refused
    const char* pszSizeMessage;
};

// The DCI version and command the guard lets through, and its answer otherwise (the DCI
// "unsupported" code).
constexpr ULONG kDciMinInput = 20;
constexpr ULONG kDciVersion = 0x100;
constexpr ULONG kDciCommandCreatePrimary = 1;
constexpr LONG kDciUnsupported = -4;

ULONG QueryEscSupport(EscapeCall& call);
ULONG DciCommandEscape(EscapeCall& call);
ULONG OpenGLEscape(EscapeCall& call);
ULONG AgpPassThrough(EscapeCall& call);
ULONG OstPassThrough(EscapeCall& call);
ULONG VideoPortEscapeHandler(EscapeCall& call);

constexpr EscapeDescriptor kEscapes[] = {
    {QUERYESCSUPPORT, QUERYESCSUPPORT, &QueryEscSupport, sizeof(ULONG), EscapeSize::AtLeast, 0,
     EscapeSize::Checked, FALSE, Announce::Always, "QUERYESCSUPPORT", nullptr, nullptr},
    {kvx::kEscDiagnostics, kvx::kEscDiagnostics, &DiagnosticsEscape,
     sizeof(kvx::DiagnosticsEscapeArgs), EscapeSize::AtLeast, sizeof(kvx::DiagnosticsEscapeArgs),
     EscapeSize::AtLeast, TRUE, Announce::Never, "DIAGNOSTICS", nullptr, nullptr},
    {DCICOMMAND, DCICOMMAND, &DciCommandEscape, 0, EscapeSize::Raw, 0, EscapeSize::Raw, FALSE,
     Announce::WhenDciShareable, "DCICOMMAND", nullptr, nullptr},
    {OPENGL_CMD, OPENGL_GETINFO, &OpenGLEscape, 0, EscapeSize::Raw, 0, EscapeSize::Raw, FALSE,
     Announce::Always, "OPENGL", nullptr, nullptr},
    {kvx::kEscOpenGLPrivateFirst, kvx::kEscOpenGLPrivateLast, &OpenGLEscape, 0, EscapeSize::Raw, 0,
     EscapeSize::Raw, FALSE, Announce::Always, "OPENGL_PRIVATE", nullptr, nullptr},
    {kvx::kEscOpenGLPrivate5022, kvx::kEscOpenGLPrivate5022, &OpenGLEscape, 0, EscapeSize::Raw, 0,
     EscapeSize::Raw, FALSE, Announce::Always, "OPENGL_PRIVATE", nullptr, nullptr},
    {kvx::kEscAgpPassThrough, kvx::kEscAgpPassThrough, &AgpPassThrough,
     sizeof(kvx::AgpPassThroughArgs), EscapeSize::Exact, kvx::kPassThroughOutBytes,
     EscapeSize::Exact, FALSE, Announce::Never, "AGP_PASSTHROUGH",
     "AGP ESCAPE: ", "Bad buffer lengths.\n"},
    {kvx::kEscOstPassThrough, kvx::kEscOstPassThrough, &OstPassThrough,
     sizeof(kvx::OstPassThroughArgs), EscapeSize::Exact, kvx::kPassThroughOutBytes,
     EscapeSize::Exact, FALSE, Announce::Never, "OST_PASSTHROUGH",
     "OST ESCAPE: ", "Bad buffer lengths.\n"},
    {kvx::kEscPortRegister, kvx::kEscPortRegister, &PortRegisterEscape, sizeof(kvx::PortRegisterIn),
     EscapeSize::Checked, sizeof(kvx::PortRegisterOut), EscapeSize::AtLeast, FALSE, Announce::Never,
     "LPC", nullptr, nullptr},
    {kvx::kEscChipId, kvx::kEscChipId, &ChipIdEscape, sizeof(kvx::ChipIdIn), EscapeSize::Checked,
     sizeof(kvx::ChipIdOut), EscapeSize::AtLeast, FALSE, Announce::Never, "TXE", nullptr, nullptr},
    {kvx::kEscVendor, kvx::kEscVendor, &VendorEscape, kvx::kVescInBytes, EscapeSize::Exact,
     kvx::kVescOutBytes, EscapeSize::Checked, FALSE, Announce::Never, "VESC",
     "VENDOR ESCAPE: ", "Bad Input Buffer Received.\n"},
    {kvx::kEscVideoPortFirst, kvx::kEscVideoPortLast, &VideoPortEscapeHandler, 0, EscapeSize::Raw,
     0, EscapeSize::Raw, FALSE, Announce::Never, "VIDEO_PORT", nullptr, nullptr},
};
static_assert(std::size(kEscapes) == 12);

constexpr bool DescriptorsFit() {
    for (const EscapeDescriptor& d : kEscapes) {
        if (d.cjIn > kMaxEscapeIn || d.cjOut > kMaxEscapeOut || d.iFirst > d.iLast ||
            (d.inRule == EscapeSize::Raw) != (d.outRule == EscapeSize::Raw))
            return false;
    }
    return true;
}
static_assert(DescriptorsFit(), "a record larger than the dispatcher's buffers, or half raw");

const EscapeDescriptor* FindEscape(ULONG iEsc) {
    for (const EscapeDescriptor& d : kEscapes) {
        if (iEsc >= d.iFirst && iEsc <= d.iLast)
            return &d;
    }
    return nullptr;
}

bool SizeFits(EscapeSize rule, ULONG cjWanted, ULONG cj) {
    switch (rule) {
    case EscapeSize::Exact:
        return cj == cjWanted;
    case EscapeSize::AtLeast:
        return cj >= cjWanted;
    case EscapeSize::Checked:
    case EscapeSize::Raw:
        return true;
    }
    return false;
}

// ---- QUERYESCSUPPORT, DCI and the later escapes
// ----------------------------------------------------

ULONG QueryEscSupport(EscapeCall& call) {
    ULONG iAsked = 0;
    std::memcpy(&iAsked, call.pjIn, sizeof(iAsked));
    const EscapeDescriptor* d = FindEscape(iAsked);
    if (d == nullptr)
        return 0;
    switch (d->announce) {
    case Announce::Always:
        return 1;
    case Announce::WhenDciShareable:
        return call.ppdev->bDciShareable;
    case Announce::Never:
        return 0;
    }
    return 0;
}

// Only a shareable primary surface answers DCI, and only a well-formed request reaches it.
ULONG DciCommandEscape(EscapeCall& call) {
    if (!call.ppdev->bDciShareable)
        return 0;
    ULONG header[4] = {};
    if (call.pvIn == nullptr || call.cjIn < kDciMinInput)
        return static_cast<ULONG>(kDciUnsupported);
    std::memcpy(header, call.pvIn, sizeof(header));
    if (header[3] != kDciVersion || header[0] != kDciCommandCreatePrimary)
        return static_cast<ULONG>(kDciUnsupported);
    return static_cast<ULONG>(DciCommand(call.ppdev, call.cjIn, call.pvIn, call.cjOut, call.pvOut));
}

ULONG OpenGLEscape(EscapeCall& call) {
    return ZnlEscape(call.ppdev, call.iEsc, call.cjIn, call.pvIn, call.cjOut, call.pvOut);
}

ULONG VideoPortEscapeHandler(EscapeCall& call) {
    return VideoPortEscape(call.ppdev, call.iEsc, call.cjIn, call.pvIn, call.cjOut, call.pvOut);
}

// ---- pass-through escapes
// -------------------------------------------------------------------------
// The pass-throughs give memory only to the process that asked for it: each reservation or block
// they hand out is recorded with the caller's identity, and a commit or free must name one the
// calling process holds. Memory of the driver (the command, host-data and DMA buffers, the
// textures' copies) or of another process is never named so. A process that ends holding memory
// has it freed by its driver object's rundown.

enum class GrantKind : ULONG { Agp, BusMemory };

struct PassThroughGrant {
    ULONG address; // the reservation's (AGP) or the block's (bus-interface memory) CPU address
    GrantKind kind;
    ULONG processId;
    HDRVOBJ driverObject;
};

constexpr ULONG kGrantGrowth = 16;

ULONG CallerId() {
    return AddressOf(EngGetCurrentProcessId());
}

DblLinkList* Grants(PDEV* ppdev) {
    if (ppdev->passThroughGrants.cGrow == 0)
        DblLinkListInit(&ppdev->passThroughGrants, sizeof(PassThroughGrant), kGrantGrowth);
    return &ppdev->passThroughGrants;
}

// The calling process's grant of that address and kind, or none.
PassThroughGrant* FindGrant(PDEV* ppdev, ULONG address, GrantKind kind) {
    DblLinkList* list = Grants(ppdev);
    for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
        auto* g = static_cast<PassThroughGrant*>(node);
        if (g->address == address && g->kind == kind && g->processId == CallerId())
            return g;
    }
    return nullptr;
}

void DropGrant(PDEV* ppdev, PassThroughGrant* g) {
    if (g->driverObject != nullptr)
        EngDeleteDriverObj(g->driverObject, FALSE, TRUE);
    DblLinkListUnlink(&ppdev->passThroughGrants, g);
    DblLinkListFree(&ppdev->passThroughGrants, g);
}

void FreeGrantedMemory(PDEV* ppdev, const PassThroughGrant& g) {
    if (g.kind == GrantKind::Agp)
        AgpFreePages(ppdev, PointerOf<void>(g.address));
    else
        OstFreeMemory(ppdev, PointerOf<void>(g.address));
}

// The holder ended without freeing: the memory goes back, with the process current.
BOOL GrantProcessEnded(DRIVEROBJ* pdo) {
    PDEV* ppdev = PdevOf(pdo->dhpdev);
    DblLinkList* list = Grants(ppdev);
    for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
        if (node == pdo->pvObj) {
            auto* g = static_cast<PassThroughGrant*>(node);
            g->driverObject = nullptr; // the engine has forgotten it
            FreeGrantedMemory(ppdev, *g);
            DropGrant(ppdev, g);
            break;
        }
    }
    return TRUE;
}

// Records memory the miniport just handed out; FALSE (the memory freed again) when no record
// can be had.
BOOL RecordGrant(PDEV* ppdev, ULONG address, GrantKind kind) {
    DblLinkList* list = Grants(ppdev);
    auto* g = static_cast<PassThroughGrant*>(DblLinkListAlloc(list));
    if (g != nullptr) {
        *g = PassThroughGrant{address, kind, CallerId(), nullptr};
        g->driverObject = EngCreateDriverObj(g, &GrantProcessEnded, ppdev->hdevEng);
        if (g->driverObject != nullptr) {
            DblLinkListInsertAfter(list, g, nullptr);
            return TRUE;
        }
        DblLinkListFree(list, g);
    }
    FreeGrantedMemory(ppdev, PassThroughGrant{address, kind, 0, nullptr});
    return FALSE;
}

// The whole input record goes to the miniport under the code it names; its 16-byte answer comes
// back as the output.
ULONG ForwardMemoryRequest(EscapeCall& call, ULONG code) {
    DWORD returned = 0;
    const DWORD status =
        EngDeviceIoControl(call.ppdev->hDriver, code, const_cast<BYTE*>(call.pjIn), call.cjIn,
                           call.pjOut, kvx::kPassThroughOutBytes, &returned);
    call.bOutput = TRUE;
    return status == 0 ? 1 : 0;
}

// A reservation, or the commit or free of one the caller reserved through this escape. A commit
// or free of anything else (the driver's own AGP memory, a texture's, another process's) is
// refused.
ULONG AgpPassThrough(EscapeCall& call) {
    PDEV* ppdev = call.ppdev;
    kvx::AgpPassThroughArgs args;
    std::memcpy(&args, call.pjIn, sizeof(args));
    PassThroughGrant* grant = nullptr;
    switch (args.ulIoctl) {
    case kvx::IOCTL_KVX_AGP_RESERVE:
        break;
    case kvx::IOCTL_KVX_AGP_COMMIT:
    case kvx::IOCTL_KVX_AGP_FREE:
        if (AgpIsDriverMemory(ppdev, args.ulRequest[0]))
            return 0;
        grant = FindGrant(ppdev, args.ulRequest[0], GrantKind::Agp);
        if (grant == nullptr)
            return 0;
        break;
    default:
        return 0;
    }
    const ULONG result = ForwardMemoryRequest(call, args.ulIoctl);
    if (result != 0 && args.ulIoctl == kvx::IOCTL_KVX_AGP_RESERVE) {
        ULONG reservation = 0;
        std::memcpy(&reservation, call.pjOut, sizeof(reservation));
        if (reservation != 0 && !RecordGrant(ppdev, reservation, GrantKind::Agp)) {
            std::memset(call.pjOut, 0, kvx::kPassThroughOutBytes);
            return 0;
        }
    } else if (result != 0 && args.ulIoctl == kvx::IOCTL_KVX_AGP_FREE) {
        DropGrant(ppdev, grant);
    }
    return result;
}

// An allocation of bus-interface memory, or the free of a block the caller allocated through
// this escape (never the 3D layer's DMA buffers or another process's block).
ULONG OstPassThrough(EscapeCall& call) {
    PDEV* ppdev = call.ppdev;
    kvx::OstPassThroughArgs args;
    std::memcpy(&args, call.pjIn, sizeof(args));
    if (args.ulIoctl != kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE &&
        args.ulIoctl != kvx::IOCTL_KVX_BUS_MEMORY_FREE)
        return 0;
    PassThroughGrant* grant = nullptr;
    if (args.ulIoctl == kvx::IOCTL_KVX_BUS_MEMORY_FREE) {
        if (ZnlIsDmaBufferMemory(ppdev, args.ulRequest[0]))
            return 0;
        grant = FindGrant(ppdev, args.ulRequest[0], GrantKind::BusMemory);
        if (grant == nullptr)
            return 0;
    }
    const ULONG result = ForwardMemoryRequest(call, args.ulIoctl);
    if (result != 0 && grant == nullptr) {
        ULONG block = 0;
        std::memcpy(&block, call.pjOut, sizeof(block));
        if (block != 0 && !RecordGrant(ppdev, block, GrantKind::BusMemory)) {
            std::memset(call.pjOut, 0, kvx::kPassThroughOutBytes);
            return 0;
        }
    } else if (result != 0) {
        DropGrant(ppdev, grant);
    }
    return result;
}

} // namespace

void PassThroughHandOver(PDEV* ppdevNew, PDEV* ppdevOld) {
    ppdevNew->passThroughGrants = ppdevOld->passThroughGrants;
    ppdevOld->passThroughGrants = DblLinkList{};
}

void PassThroughRelease(PDEV* ppdev) {
    DblLinkList* list = &ppdev->passThroughGrants;
    if (list->cGrow == 0)
        return;
    while (list->pHead != nullptr)
        DropGrant(ppdev, static_cast<PassThroughGrant*>(list->pHead));
    DblLinkListDestroy(list);
    *list = DblLinkList{};
}

namespace {

// ---- "LPC": the index/data pairs and the video BIOS ---------------------------------------------

// The video-BIOS function of each call type.
struct BiosCallType {
    USHORT usType;
    ULONG function;
};
constexpr BiosCallType kBiosCallTypes[] = {
    {17, 0x5F00}, {18, 0x5F50}, {19, 0x0F00}, {20, 0x5F22}, {21, 0x5F18},
    {22, 0x5F04}, {23, 0x5F10}, {24, 0x5F11}, {33, 0x5F51}, {34, 0x5F19},
    {35, 0x5F5B}, {36, 0x5F5E}, {37, 0x5F02},
};
static_assert(std::size(kBiosCallTypes) == 13);

// The four pairs the escape reaches, relative to the I/O base.
constexpr ULONG kPortRegisterPorts[] = {kvx::kPortIndex3D0, kvx::kPortIndex3D2, kvx::kPortCrtcIndex,
                                        kvx::kPortExtIndex};
// CRTC registers above this one are the extension registers, writable only while bit 0 of
// extended register 9 is set.
constexpr UCHAR kLastStandardCrtc = 0x19;

// A read or write on one of the four pairs, under the register semaphore: the index, then the
// 16-bit word of the index port (read: the index back in the low byte, the data in the high byte;
// write: the index and the data in one access).
ULONG PortRegisterAccess(PDEV* ppdev, const kvx::PortRegisterIn& in, kvx::PortRegisterOut& out) {
    const ULONG port = in.ulPortIndex & 0xFFF;
    const auto index = static_cast<UCHAR>(in.ulPortIndex >> 16);
    const bool read = in.usType == kvx::kPortRegisterRead;
    if (std::find(std::begin(kPortRegisterPorts), std::end(kPortRegisterPorts), port) ==
        std::end(kPortRegisterPorts)) {
        if (read)
            out.ulValue = 0xFFFF;
        return 0;
    }
    const ULONG at = ppdev->ioBase + port;
    RegisterSemaphoreLock lock(ppdev);
    const bool open = port == kvx::kPortCrtcIndex && index > kLastStandardCrtc;
    UCHAR saved = 0;
    if (open) {
        saved = ReadExtReg(ppdev, kvx::kExtCrtcExtension);
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved | kvx::kExtCrtcExtensionOpen);
    }
    if (read) {
        WritePort(at, index);
        out.ulValue = ReadPortWord(at);
    } else {
        WritePortWord(at, static_cast<USHORT>(index | (in.ulValue & 0xFF) << 8));
    }
    if (open)
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved);
    return 1;
}

} // namespace

ULONG PortRegisterEscape(EscapeCall& call) {
    auto& out = *reinterpret_cast<kvx::PortRegisterOut*>(call.pjOut);
    call.bOutput = TRUE;
    out.ulResult = 0;
    if (call.cjIn < sizeof(kvx::PortRegisterIn))
        return 1;
    kvx::PortRegisterIn in;
    std::memcpy(&in, call.pjIn, sizeof(in));
    if (in.usType == kvx::kPortRegisterRead || in.usType == kvx::kPortRegisterWrite) {
        out.ulResult = PortRegisterAccess(call.ppdev, in, out);
        return 1;
    }
    for (const BiosCallType& t : kBiosCallTypes) {
        if (t.usType == in.usType) {
            out.ulResult = CallVideoBios(call.ppdev, t.function, in, out) == 0 ? 1 : 0;
            break;
        }
    }
    return 1;
}

DWORD CallVideoBios(PDEV* ppdev, ULONG function, const kvx::PortRegisterIn& in,
                    kvx::PortRegisterOut& out) {
    kvx::VideoBiosRegisters request{};
    request.ulEax = function;
    request.ulEbx = in.ulValue;
    kvx::VideoBiosRegisters answer{};
    DWORD returned = 0;
    const DWORD status = EngDeviceIoControl(ppdev->hDriver, kvx::IOCTL_KVX_VIDEO_BIOS, &request,
                                            sizeof(request), &answer, sizeof(answer), &returned);
    out.ulValue = answer.ulEax;
    out.ulBx = answer.ulEbx;
    out.ulCx = answer.ulEcx;
    out.ulDx = answer.ulEdx;
    return status;
}

// ---- "TXE": chip identification and two register pairs ------------------------------------------

namespace {

constexpr USHORT kChipFamilyWord = 0x2C00; // extended register 0 holds 0x2C (index 0, data 0x2C)

// The registers of the register-pair function by selector 1-4: index port and index.
struct ChipIdRegister {
    bool bExtended; // else the pair at kPortIndex3D0
    UCHAR index;
};
constexpr ChipIdRegister kChipIdRegisters[] = {
    {false, kvx::kIdx3D0Scratch0},
    {false, kvx::kIdx3D0Scratch1},
    {true, kvx::kExtPinControl},
    {true, kvx::kExtPinData},
};

} // namespace

ULONG ChipIdEscape(EscapeCall& call) {
    auto& out = *reinterpret_cast<kvx::ChipIdOut*>(call.pjOut);
    call.bOutput = TRUE;
    out.usStatus = 1;
    if (call.cjIn < sizeof(kvx::ChipIdIn))
        return 1;
    kvx::ChipIdIn in;
    std::memcpy(&in, call.pjIn, sizeof(in));
    PDEV* ppdev = call.ppdev;
    if (in.jFunction == kvx::kChipIdIdentify) {
        RegisterSemaphoreLock lock(ppdev);
        WritePort(ppdev->ioExtIndex, kvx::kExtChipId);
        const USHORT word = ReadPortWord(ppdev->ioExtIndex);
        out.usValue = word == kChipFamilyWord
                          ? static_cast<USHORT>(ReadExtReg(ppdev, kvx::kExtDeviceHigh) << 8 |
                                                ReadExtReg(ppdev, kvx::kExtDeviceLow))
                          : static_cast<USHORT>(word >> 8);
        out.usStatus = 0;
    } else if (in.jFunction == kvx::kChipIdRegisterPair) {
        const ULONG selector = in.usSelector & 0xFF;
        if (selector < 1 || selector > std::size(kChipIdRegisters))
            return 1;
        const ChipIdRegister& r = kChipIdRegisters[selector - 1];
        const ULONG port = r.bExtended ? ppdev->ioExtIndex : ppdev->ioIndex3D0;
        RegisterSemaphoreLock lock(ppdev);
        const UCHAR data = ReadIndexed(port, r.index);
        if ((in.usSelector >> 8) == 0) {
            out.usValue = data;
        } else {
            const auto mask = static_cast<UCHAR>(in.usBits);
            const auto bits = static_cast<UCHAR>(in.usBits >> 8);
            const auto word = static_cast<USHORT>(r.index | (bits | (data & mask)) << 8);
            WritePortWord(port, word);
            out.usValue = word;
        }
        out.usStatus = 0;
    }
    return 1;
}

// ---- client memory
// --------------------------------------------------------------------------------

BOOL CopyFromClient(void* pvDest, ULONG ulClient, ULONG cj) {
    PVOID pv = PointerOf<void>(ulClient);
    if (!EngProbeForRead(pv, cj, 1))
        return FALSE;
    std::memcpy(pvDest, pv, cj);
    return TRUE;
}

BOOL ClientWritable(ULONG ulClient, ULONG cj) {
    return EngProbeForReadAndWrite(PointerOf<void>(ulClient), cj, 1);
}

BOOL CopyToClient(ULONG ulClient, const void* pvSource, ULONG cj) {
    if (!ClientWritable(ulClient, cj))
        return FALSE;
    std::memcpy(PointerOf<void>(ulClient), pvSource, cj);
    return TRUE;
}

// ---- the dispatcher
// ---------------------------------------------------------------------------------

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (pso == nullptr || pso->dhpdev == nullptr)
        return 0;
    const EscapeDescriptor* d = FindEscape(iEsc);
    if (d == nullptr)
        return 0;
    // A missing buffer counts as an empty one.
    if (pvIn == nullptr)
        cjIn = 0;
    if (pvOut == nullptr)
        cjOut = 0;
    if (!SizeFits(d->inRule, d->cjIn, cjIn) || !SizeFits(d->outRule, d->cjOut, cjOut)) {
        if (d->pszSizePrefix != nullptr)
            DisplayDebugPrint(d->pszSizePrefix, "%s", d->pszSizeMessage);
        return 0;
    }
    EscapeCall call{PdevOf(pso->dhpdev), iEsc, cjIn, nullptr, cjOut, nullptr, pvIn, pvOut, FALSE};
    if (d->inRule == EscapeSize::Raw)
        return d->pfn(call);

    alignas(ULONG) BYTE ajIn[kMaxEscapeIn] = {};
    alignas(ULONG) BYTE ajOut[kMaxEscapeOut] = {};
    if (cjIn != 0)
        std::memcpy(ajIn, pvIn, std::min(cjIn, d->cjIn));
    const ULONG cjRecordOut = std::min(cjOut, d->cjOut);
    if (d->bReadsOutput && cjRecordOut != 0)
        std::memcpy(ajOut, pvOut, cjRecordOut);
    call.pjIn = ajIn;
    call.pjOut = ajOut;
    const ULONG result = d->pfn(call);
    if (call.bOutput && cjRecordOut != 0)
        std::memcpy(pvOut, ajOut, cjRecordOut);
    return result;
}

} // namespace kvxdisp

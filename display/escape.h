// The escape layer of the display driver: what a handler of DrvEscape's descriptor table receives,
// the handlers of the escapes this driver answers, and the probe-and-copy helpers for client
// addresses found inside an escape's records.
#pragma once

#include "display.h"
#include "kvx/escapes.h"

namespace kvxdisp {

// The largest records any descriptor copies: the vendor escape's (kvx/escapes.h).
inline constexpr ULONG kMaxEscapeIn = 1084;
inline constexpr ULONG kMaxEscapeOut = 1080;

// One escape as a handler sees it. For a descriptor that copies its records, pjIn holds the input
// (at most the descriptor's size; cjIn is what the caller sent) and pjOut the output record, zero
// unless the descriptor reads the caller's output record too; a handler that fills the output sets
// bOutput, and only then does the dispatcher copy it back. For a raw descriptor pjIn and pjOut are
// null and the handler takes the caller's buffers pvIn and pvOut.
struct EscapeCall {
    PDEV* ppdev;
    ULONG iEsc;
    ULONG cjIn;
    const BYTE* pjIn;
    ULONG cjOut;
    BYTE* pjOut;
    PVOID pvIn;
    PVOID pvOut;
    BOOL bOutput;
};
using PFN_EscapeHandler = ULONG (*)(EscapeCall& call);

// ---- handlers -----------------------------------------------------------------------------------
ULONG DiagnosticsEscape(EscapeCall& call);  // 129 (diagnostics.cpp)
ULONG VendorEscape(EscapeCall& call);       // "VESC" (vendesc.cpp)
ULONG PortRegisterEscape(EscapeCall& call); // "LPC" (escape.cpp)
ULONG ChipIdEscape(EscapeCall& call);       // "TXE" (escape.cpp)

// The video BIOS through the miniport: EAX := function, EBX := the record's value, the others 0;
// the registers as returned go to the output record. The miniport's status (0 success).
DWORD CallVideoBios(PDEV* ppdev, ULONG function, const kvx::PortRegisterIn& in,
                    kvx::PortRegisterOut& out);

// Wipes the diagnostics counters, timers and timer flags (driver load).
void DiagnosticsReset();

// ---- client memory ------------------------------------------------------------------------------
// A client address (a 32-bit value from a record) is used only through these: the range must be
// memory of the calling process (writable for a copy out); FALSE otherwise, with nothing copied.
BOOL CopyFromClient(void* pvDest, ULONG ulClient, ULONG cj);
BOOL CopyToClient(ULONG ulClient, const void* pvSource, ULONG cj);
BOOL ClientWritable(ULONG ulClient, ULONG cj);

} // namespace kvxdisp

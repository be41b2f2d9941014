// The board's video BIOS as the miniport reaches it: a table of BIOS functions, each named by its
// AX value, behind two control requests.
//
//   IOCTL_KVX_VIDEO_BIOS (0x232000)     a kvx::VideoBiosRegisters record in (at least 28 bytes)
//                                       and the registers as the function left them out
//   IOCTL_KVX_VENDOR_REQUEST (0x232140) the vendor escape's records passed through (1084 bytes in,
//                                       1080 out, kvx/escapes.h); sub-command 0xE00 calls the
//                                       BIOS with AX from byte 36, BX (BL the sub-function) from
//                                       byte 24, CX and DX after it, and answers the command at
//                                       byte 4 and BX, CX, DX, AX from byte 24
//
// A function the table does not hold is refused (ERROR_INVALID_FUNCTION), as is a vendor
// sub-command other than 0xE00; the miniport's callers report that status. A function may refuse
// a sub-function it does not know the same way (ERROR_INVALID_PARAMETER).
//
// The BIOS itself answers function 0x5F14 sub-function 4 (the video memory kept for a panel):
// EAX 0x15F with ECX and EDX 0, since this board drives a CRT and keeps none. Another block that
// gives the BIOS a function of its own (the TV encoder's 0x5F00 and 0x5F19, say) adds it with
// AddFunction; a function added twice is a wiring fault and aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kvx/miniport.h"
#include "video_miniport.h"

namespace board {

// A BIOS function: reads and updates the registers; answers a Win32 error code (0 success).
using BiosFunction = std::function<DWORD(kvx::VideoBiosRegisters& registers)>;

class VideoBios {
public:
    explicit VideoBios(VideoMiniport& miniport);
    VideoBios(const VideoBios&) = delete;
    VideoBios& operator=(const VideoBios&) = delete;

    // `ax` is the function number (the low 16 bits of EAX).
    void AddFunction(std::uint16_t ax, BiosFunction function, const char* name);

private:
    struct Entry {
        std::uint16_t ax;
        BiosFunction function;
        const char* name;
    };
    DWORD Call(kvx::VideoBiosRegisters& registers);
    DWORD BiosRequest(MiniportRequestContext& c);
    DWORD VendorRequest(MiniportRequestContext& c);
    static DWORD PanelMemory(kvx::VideoBiosRegisters& registers);

    std::vector<Entry> functions_;
};

} // namespace board

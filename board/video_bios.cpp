// The board's video BIOS: its function table, the BIOS-call request and the vendor pass-through
// request (video_bios.h).
#include "video_bios.h"

#include <cstdio>
#include <cstdlib>

#include "kvx/escapes.h"

namespace board {

namespace {

using plat::ERROR_INVALID_FUNCTION;
using plat::ERROR_INVALID_PARAMETER;
using plat::ERROR_SUCCESS;

} // namespace

VideoBios::VideoBios(VideoMiniport& miniport) {
    // The sizes given with each request are minimums that the miniport's dispatcher checks before
    // it runs a handler, so the handlers load and store whole records without testing lengths.
    // Both lambdas hold `this`, so the object must outlive the miniport's use of them.
    miniport.AddRequest(
        {kvx::IOCTL_KVX_VIDEO_BIOS, [this](MiniportRequestContext& c) { return BiosRequest(c); },
         sizeof(kvx::VideoBiosRegisters), sizeof(kvx::VideoBiosRegisters), "VIDEO_BIOS"});
    miniport.AddRequest({kvx::IOCTL_KVX_VENDOR_REQUEST,
                         [this](MiniportRequestContext& c) { return VendorRequest(c); },
                         kvx::kVescInBytes, kvx::kVescOutBytes, "VENDOR_REQUEST"});
    AddFunction(kvx::kBiosPanelMemory, &VideoBios::PanelMemory, "panel memory");
}

// The table keeps the `name` pointer, not a copy of the text, so it must stay valid as long as the
// table; a string literal does.
void VideoBios::AddFunction(std::uint16_t ax, BiosFunction function, const char* name) {
    for (const Entry& e : functions_) {
        if (e.ax == ax) {
            std::fprintf(stderr,
                         "kvxboard: video-BIOS function 0x%04X of \"%s\" is already \"%s\"\n", ax,
                         name, e.name);
            std::abort();
        }
    }
    functions_.push_back({ax, std::move(function), name});
}

DWORD VideoBios::Call(kvx::VideoBiosRegisters& registers) {
    // Only the low 16 bits select the function: EAX 0x00015F14 finds entry 0x5F14, and the
    // function still sees the full register.
    const auto ax = static_cast<std::uint16_t>(registers.ulEax);
    for (const Entry& e : functions_) {
        if (e.ax == ax)
            return e.function(registers);
    }
    return ERROR_INVALID_FUNCTION;
}

DWORD VideoBios::BiosRequest(MiniportRequestContext& c) {
    auto registers = LoadRecord<kvx::VideoBiosRegisters>(c.in);
    const DWORD status = Call(registers);
    // On failure nothing is stored, so the caller gets the dispatcher's zero-filled output and a
    // returned count of 0.
    if (status != ERROR_SUCCESS)
        return status;
    StoreRecord(c.out, registers);
    *c.returned = sizeof registers;
    return ERROR_SUCCESS;
}

DWORD VideoBios::VendorRequest(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::VendorEscapeIn>(c.in);
    if (in.ulCommand != kvx::kVescBiosCall)
        return ERROR_INVALID_FUNCTION;
    // Registers that the vendor record has no field for reach the function as zero.
    kvx::VideoBiosRegisters registers{};
    registers.ulEax = in.u.reg.ulAx;
    registers.ulEbx = in.u.reg.ulValue;
    registers.ulEcx = in.u.reg.ulCx;
    registers.ulEdx = in.u.reg.ulDx;
    const DWORD status = Call(registers);
    if (status != ERROR_SUCCESS)
        return status;
    // Zeroed first because the whole record is copied out, though only the five register and
    // command fields are set.
    kvx::VendorEscapeOut out{};
    out.u.bios.ulCommand = in.ulCommand;
    out.u.bios.ulBx = registers.ulEbx;
    out.u.bios.ulCx = registers.ulEcx;
    out.u.bios.ulDx = registers.ulEdx;
    out.u.bios.ulAx = registers.ulEax;
    StoreRecord(c.out, out);
    *c.returned = sizeof out;
    return ERROR_SUCCESS;
}

// 0x5F14, BL 4: the panel memory. This board drives a CRT and keeps no video memory for a panel.
DWORD VideoBios::PanelMemory(kvx::VideoBiosRegisters& registers) {
    // Only BL is compared, so EBX 0x1204 also selects sub-function 4. EBX is left unchanged and
    // goes back to the caller as it came.
    if ((registers.ulEbx & 0xFF) != kvx::kBiosPanelMemorySub)
        return ERROR_INVALID_PARAMETER;
    registers.ulEax = kvx::kBiosPanelMemoryAnswer;
    registers.ulEcx = 0;
    registers.ulEdx = 0;
    return ERROR_SUCCESS;
}

} // namespace board

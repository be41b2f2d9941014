// The board's video BIOS behind the BIOS-call request and the vendor pass-through request: the
// panel-memory answer, refusals of unknown functions and sub-commands, and a function another
// block adds.
#include <gtest/gtest.h>

#include "board_harness.h"
#include "kvx/escapes.h"

namespace {

using board::Board;
using boardtest::Ioctl;

TEST(BoardVideoBios, PanelMemoryAndRefusals) {
    Board b;
    struct Case {
        std::uint32_t eax, ebx;
        DWORD status;
        std::uint32_t outEax;
    };
    // 0x5F14 with BL 4 answers 0x15F and no panel memory (this board drives a CRT); another BL
    // and an unknown function are refused.
    const Case cases[] = {
        {0x5F14, 4, 0, 0x15F},
        {0x12345F14, 0xAB04, 0, 0x15F}, // only AX and BL name the call
        {0x5F14, 5, plat::ERROR_INVALID_PARAMETER, 0},
        {0x5F50, 0, plat::ERROR_INVALID_FUNCTION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.eax << " " << c.ebx);
        kvx::VideoBiosRegisters in{c.eax, c.ebx, 7, 8, 9, 10, 11};
        kvx::VideoBiosRegisters out{1, 1, 1, 1, 1, 1, 1};
        DWORD returned = 0;
        EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_VIDEO_BIOS, &in, sizeof in, &out, sizeof out, &returned),
                  c.status);
        EXPECT_EQ(out.ulEax, c.outEax);
        if (c.status == 0) {
            EXPECT_EQ(returned, sizeof out);
            EXPECT_EQ(out.ulEcx, 0u);
            EXPECT_EQ(out.ulEdx, 0u);
            EXPECT_EQ(out.ulEsi, 9u) << "registers the function leaves come back as they went";
        }
    }
    // One buffer as input and output, as a driver may pass it.
    kvx::VideoBiosRegisters both{0x5F14, 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_VIDEO_BIOS, &both, sizeof both, &both, sizeof both), 0u);
    EXPECT_EQ(both.ulEax, 0x15Fu);
}

TEST(BoardVideoBios, VendorRequestCallsTheBiosAndAddedFunctions) {
    Board b;
    // A function another block gives the BIOS: echoes BL + 1 in BX.
    b.Bios().AddFunction(
        0x5F51,
        [](kvx::VideoBiosRegisters& r) {
            r.ulEbx = (r.ulEbx & 0xFF) + 1;
            r.ulEax = 0x5F;
            return DWORD{0};
        },
        "query");
    kvx::VendorEscapeIn in{};
    in.ulCommand = kvx::kVescBiosCall;
    in.ulArg1 = kvx::kVescBiosCall;
    in.ulArg2 = kvx::kVescTagBios;
    in.u.reg.ulValue = 0x41;
    in.u.reg.ulAx = 0x5F51;
    kvx::VendorEscapeOut out{};
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_VENDOR_REQUEST, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(out.u.bios.ulCommand, kvx::kVescBiosCall);
    EXPECT_EQ(out.u.bios.ulBx & 0xFFFF, 0x42u) << "the query's 16-bit result at byte 24";
    EXPECT_EQ(out.u.bios.ulAx, 0x5Fu);

    in.u.reg.ulAx = 0x5F50; // no such function on this board
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_VENDOR_REQUEST, &in, sizeof in, &out, sizeof out),
              plat::ERROR_INVALID_FUNCTION);
    in.ulCommand = 0xF00; // a sub-command the miniport does not know
    in.u.reg.ulAx = 0x5F51;
    EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_VENDOR_REQUEST, &in, sizeof in, &out, sizeof out),
              plat::ERROR_INVALID_FUNCTION);
}

TEST(BoardVideoBiosDeathTest, AFunctionAddedTwiceAborts) {
    Board b;
    EXPECT_DEATH(b.Bios().AddFunction(
                     0x5F14, [](kvx::VideoBiosRegisters&) { return DWORD{0}; }, "again"),
                 "0x5F14 of \"again\" is already \"panel memory\"");
}

} // namespace

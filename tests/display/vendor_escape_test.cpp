// The vendor escape "VESC": record sizes, the virtual-desktop request, the gamma read-back, the
// register requests with their port window and the attribute-controller sequence, and the
// sub-commands the miniport answers. (The gamma ramps themselves: palette_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "kvx/escapes.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"
#include "tests/display/escape_client.h"
#include "tests/support/boot_fixture.h"

namespace {

using board::AccessKind;
using kvxtest::PortAccess;
using kvxtest::PortAccesses;
using kvxtest::Vesc;
using kvxtest::VescRegister;

class VendorEscapeTest : public kvxtest::BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        ASSERT_TRUE(Boot(640, 480, 16));
        plat::ClearDebugLog();
    }
    void TearDown() override {
        ShutdownAndCheckLeaks();
        BootFixture::TearDown();
    }
    bool Printed(const std::string& text) { return plat::DebugLogContains(text); }
};

TEST_F(VendorEscapeTest, InputMustBeExactly1084Bytes) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = kvx::kVescGetGamma;
    kvx::VendorEscapeOut out{};
    for (ULONG size : {1083u, 1085u, 0u}) {
        plat::ClearDebugLog();
        BYTE big[1100] = {};
        std::memcpy(big, &in, sizeof(in));
        EXPECT_EQ(Device().Escape(kvx::kEscVendor, size, size ? big : nullptr, sizeof(out), &out),
                  0u)
            << size;
        EXPECT_TRUE(Printed("VENDOR ESCAPE: Bad Input Buffer Received.\n"));
    }
    EXPECT_EQ(Vesc(Device(), in, &out), kvx::kVescOutBytes);
}

// 0x100 with negative flags reports the device's state and changes nothing; otherwise it records
// the request (bit 0) and keeps it in the registry (bit 1). It needs a full output record.
TEST_F(VendorEscapeTest, VirtualDesktopQueryAndRequest) {
    kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{0, 0, 0};
    kvx::VendorEscapeIn in{};
    in.ulCommand = kvx::kVescVirtualDesktop;
    in.ulArg1 = static_cast<ULONG>(-1);
    in.ulArg2 = 800;
    in.ulArg3 = 600;
    kvx::VendorEscapeOut out{};
    out.u.reg.ulArg1 = 5;
    ASSERT_EQ(Vesc(Device(), in, &out), 1u);
    EXPECT_EQ(out.ulResult, 1u);
    EXPECT_EQ(out.u.reg.ulArg1, 0u) << "no virtual desktop on this device";
    EXPECT_EQ(kvxdisp::gVirtualDesktopRequest.bEnable, 0u);

    EXPECT_EQ(Vesc(Device(), in, &out, kvx::kVescOutBytes - 1), 0u);
    EXPECT_TRUE(Printed("VENDOR ESCAPE: Invalid Buffer Size Received.\n"));

    in.ulArg1 = kvx::kVescDesktopEnable | kvx::kVescDesktopSave;
    ASSERT_EQ(Vesc(Device(), in, &out), 1u);
    EXPECT_EQ(out.ulResult, 1u);
    EXPECT_EQ(kvxdisp::gVirtualDesktopRequest.bEnable, 1u);
    EXPECT_EQ(kvxdisp::gVirtualDesktopRequest.cx, 800u);
    const std::u16string key =
        std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0\\Parameters\\VirtualDesktop";
    for (const auto& [name, value] :
         {std::pair{u"VirtualDesktopEnable", 1u}, std::pair{u"VirtualDesktopX", 800u},
          std::pair{u"VirtualDesktopY", 600u}}) {
        ULONG type = 0, stored = 0, bytes = sizeof(stored);
        ASSERT_EQ(plat::RegQueryValue(plat::Hive::LocalMachine, key, name, &type, &stored, &bytes),
                  STATUS_SUCCESS);
        EXPECT_EQ(stored, value);
    }

    // Bit 1 alone keeps "off" in the registry and leaves the pending request alone.
    in.ulArg1 = kvx::kVescDesktopSave;
    ASSERT_EQ(Vesc(Device(), in, &out), 1u);
    EXPECT_EQ(kvxdisp::gVirtualDesktopRequest.bEnable, 1u);
    kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{0, 0, 0};
}

TEST_F(VendorEscapeTest, GammaReadBackNeedsAFullOutputRecord) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = kvx::kVescGetGamma;
    EXPECT_EQ(Vesc(Device(), in, nullptr), 0u);
    EXPECT_TRUE(Printed("VENDOR ESCAPE: NULL Output Buffer Received.\n"));
    kvx::VendorEscapeOut out{};
    EXPECT_EQ(Vesc(Device(), in, &out, 100), 0u);
    EXPECT_TRUE(Printed("VENDOR ESCAPE: Invalid Buffer Size Received.\n"));
    ASSERT_EQ(Vesc(Device(), in, &out), kvx::kVescOutBytes);
    EXPECT_EQ(out.u.ajRamp[0][0x42], 0x42) << "identity ramps";
}

// Reads by the register flags. Expected values: the CRTC's vertical end of 480 lines (0xDF), the
// CRTC index port reading back the index last written, ports 0x3DC-0x3DF (no register there)
// reading back 0, and nothing (0, or the output untouched for the refused 32-bit indexed access)
// where the request is refused.
TEST_F(VendorEscapeTest, RegisterReadsByFlagsStayInThePortWindow) {
    const ULONG direct = kvx::kVescRegisterDirect;
    const ULONG dword = kvx::kVescRegisterDword;
    const struct {
        const char* what;
        ULONG flags, port, index;
        bool reported;
        ULONG value;
        bool portsTouched;
    } cases[] = {
        {"indexed CRTC 0x12", 0, kvx::kPortCrtcIndex, kvx::kCrtcVerticalEnd, true, 0xDF, true},
        {"direct byte", direct, kvx::kPortCrtcIndex, 0, true, kvx::kCrtcVerticalEnd, true},
        {"direct dword at 0x3DC", direct | dword, 0x3DC, 0, true, 0, true},
        {"direct dword at 0x3DD passes 0x3DF", direct | dword, 0x3DD, 0, true, 0, false},
        {"do nothing", kvx::kVescRegisterNothing, kvx::kPortCrtcIndex, 0x12, true, 0, false},
        {"indexed dword", dword, kvx::kPortCrtcIndex, 0x12, false, 0, false},
        {"indexed, port outside", 0, 0x3E0, 0, true, 0, false},
        {"indexed, data port outside", 0, 0x3DF, 0, true, 0, false},
        {"indexed, below the window", 0, 0x3AF, 0, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Probe().ClearAccessLog();
        plat::ClearDebugLog();
        kvx::VendorEscapeIn in = VescRegister(kvx::kVescReadRegister, c.flags, c.port, c.index);
        kvx::VendorEscapeOut out{};
        out.u.reg.ulValue = 0xEEEEEEEE;
        ASSERT_EQ(Vesc(Device(), in, &out), 1u);
        if (c.reported)
            EXPECT_EQ(out.u.reg.ulValue, c.value) << std::hex << out.u.reg.ulValue;
        else
            EXPECT_EQ(out.u.reg.ulValue, 0xEEEEEEEEu) << "left untouched";
        EXPECT_EQ(Printed("GetRegisterFunction(): Attempted DWORD Register Access\n"), !c.reported);
        EXPECT_EQ(!PortAccesses(Probe().AccessLog()).empty(), c.portsTouched);
    }

    kvx::VendorEscapeIn in = VescRegister(kvx::kVescReadRegister, 0, kvx::kPortCrtcIndex, 0x12);
    kvx::VendorEscapeOut out{};
    EXPECT_EQ(Vesc(Device(), in, &out, 16), 0u);
    EXPECT_TRUE(Printed("VENDOR ESCAPE: NULL Output Buffer Received.\n"));
}

// The attribute controller shares one port for index and data: the input status resets its
// flip-flop, the index goes to 0x3C0, then the data (or a read of 0x3C1), and 0x20 turns the
// display on again.
TEST_F(VendorEscapeTest, AttributeControllerSequence) {
    Probe().ClearAccessLog();
    kvx::VendorEscapeIn in =
        VescRegister(kvx::kVescWriteRegister, 0, kvx::kPortAttrIndex, 0x11, 0x2A);
    ASSERT_EQ(Vesc(Device(), in, nullptr), 1u);
    const std::vector<PortAccess> write = {
        {AccessKind::PortRead, kvx::kPortInputStatus, Probe().AccessLog().at(0).value},
        {AccessKind::PortWrite, kvx::kPortAttrIndex, 0x11},
        {AccessKind::PortWrite, kvx::kPortAttrIndex, 0x2A},
        {AccessKind::PortWrite, kvx::kPortAttrIndex, 0x20},
    };
    EXPECT_EQ(PortAccesses(Probe().AccessLog()), write);
    EXPECT_EQ(Board().AttrReg(0x11), 0x2A);

    Probe().ClearAccessLog();
    in = VescRegister(kvx::kVescReadRegister, 0, kvx::kPortAttrIndex, 0x11);
    kvx::VendorEscapeOut out{};
    ASSERT_EQ(Vesc(Device(), in, &out), 1u);
    EXPECT_EQ(out.u.reg.ulValue, 0x2Au);
    const auto log = PortAccesses(Probe().AccessLog());
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], (PortAccess{AccessKind::PortRead, kvx::kPortAttrData, 0x2A}));
    EXPECT_EQ(log[3], (PortAccess{AccessKind::PortWrite, kvx::kPortAttrIndex, 0x20}));

    // Writes refused by flags or window touch no port.
    Probe().ClearAccessLog();
    for (kvx::VendorEscapeIn refused :
         {VescRegister(kvx::kVescWriteRegister, kvx::kVescRegisterDword, kvx::kPortCrtcIndex, 0x13,
                       1),
          VescRegister(kvx::kVescWriteRegister, kvx::kVescRegisterDirect | kvx::kVescRegisterDword,
                       0x3DE, 0, 0xFFFFFFFF)})
        EXPECT_EQ(Vesc(Device(), refused, nullptr), 1u);
    EXPECT_TRUE(PortAccesses(Probe().AccessLog()).empty());
    EXPECT_TRUE(Printed("SetRegisterFunction(): Attempted DWORD Register Access\n"));
}

// Sub-commands without a handler go to the miniport with both records; the escape reports the
// miniport's status.
TEST_F(VendorEscapeTest, OtherSubCommandsGoToTheMiniport) {
    Board().Bios().AddFunction(
        0x5F51,
        [](kvx::VideoBiosRegisters& r) {
            r.ulEbx = 0x0123;
            return DWORD{0};
        },
        "test query");
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescBiosCall;
    in.ulArg2 = kvx::kVescTagBios;
    in.u.reg.ulAx = 0x5F51;
    kvx::VendorEscapeOut out{};
    ASSERT_EQ(Vesc(Device(), in, &out), 1u);
    EXPECT_EQ(out.u.bios.ulCommand, kvx::kVescBiosCall);
    EXPECT_EQ(out.u.bios.ulBx & 0xFFFF, 0x0123u);

    in.u.reg.ulAx = 0x5F50; // the BIOS has no such function
    EXPECT_EQ(Vesc(Device(), in, &out), 0u);
    in.ulCommand = 0xF00; // nor the miniport such a sub-command
    EXPECT_EQ(Vesc(Device(), in, &out), 0u);
    in.ulCommand = kvx::kVescBiosCall;
    in.u.reg.ulAx = 0x5F51;
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST);
    EXPECT_EQ(Vesc(Device(), in, &out), 0u);
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST, false);
    kvx::VendorEscapeOut small{};
    EXPECT_EQ(Vesc(Device(), in, &small, 28), 1u) << "a short output record takes what fits";
    EXPECT_EQ(small.u.bios.ulBx & 0xFFFF, 0x0123u);
    EXPECT_EQ(small.u.bios.ulCx, 0u);
}

} // namespace

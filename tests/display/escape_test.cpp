// DrvEscape's routing through the harness: QUERYESCSUPPORT's answers, the escapes of later work,
// the pass-through escapes of the capture driver's memory requests (sizes, codes, the driver's own
// memory, the miniport's status), and the register escapes "LPC" and "TXE".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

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

class EscapeTest : public kvxtest::BootFixture {
protected:
    ULONG Escape(ULONG iEsc, ULONG cjIn, void* in, ULONG cjOut, void* out) {
        return Device().Escape(iEsc, cjIn, in, cjOut, out);
    }
    ULONG QuerySupport(ULONG iEsc) {
        return Escape(QUERYESCSUPPORT, sizeof(iEsc), &iEsc, 0, nullptr);
    }
};

// QUERYESCSUPPORT announces the OpenGL escapes, itself and, while the primary surface is
// shareable, DCI; every other escape is 0, those the driver answers without announcing included.
TEST_F(EscapeTest, QueryEscSupportAnswersTheList) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const struct {
        ULONG iEsc;
        ULONG answer;
    } cases[] = {
        {QUERYESCSUPPORT, 1},
        {OPENGL_CMD, 1},
        {OPENGL_GETINFO, 1},
        {5001, 1},
        {5007, 1},
        {5013, 1},
        {5022, 1},
        {5014, 0},
        {5021, 0},
        {DCICOMMAND, 1}, // the board's miniport shares the screen
        {kvx::kEscDiagnostics, 0},
        {kvx::kEscAgpPassThrough, 0},
        {kvx::kEscOstPassThrough, 0},
        {kvx::kEscPortRegister, 0},
        {kvx::kEscChipId, 0},
        {kvx::kEscVendor, 0},
        {kvx::kEscVideoPortFirst, 0},
        {kvx::kEscVideoPortLast, 0},
        {12345, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuerySupport(c.iEsc), c.answer) << c.iEsc;
    Pdev()->bDciShareable = 0;
    EXPECT_EQ(QuerySupport(DCICOMMAND), 0u);
    Pdev()->bDciShareable = 1;
    ULONG short16 = OPENGL_CMD;
    EXPECT_EQ(Escape(QUERYESCSUPPORT, 2, &short16, 0, nullptr), 0u) << "no whole escape number";
    EXPECT_EQ(Escape(QUERYESCSUPPORT, 4, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(Escape(12345, 0, nullptr, 0, nullptr), 0u);
    ShutdownAndCheckLeaks();
}

// OpenGL escapes without a connection and video-port numbers the driver does not know answer 0;
// DCI's guard answers 0 without a shareable surface and -4 for a malformed request.
TEST_F(EscapeTest, RefusedEscapesAndTheDciGuard) {
    ASSERT_TRUE(Boot(640, 480, 16));
    ULONG record[8] = {1, 0, 0, 0x100, 0, 0, 0, 0};
    for (ULONG iEsc : {OPENGL_CMD, OPENGL_GETINFO, 5001u, 5022u, kvx::kEscVideoPortFirst})
        EXPECT_EQ(Escape(iEsc, sizeof(record), record, sizeof(record), record), 0u) << iEsc;
    Pdev()->bDciShareable = 0;
    EXPECT_EQ(Escape(DCICOMMAND, sizeof(record), record, 0, nullptr), 0u);
    Pdev()->bDciShareable = 1;
    const ULONG unsupported = static_cast<ULONG>(-4);
    EXPECT_EQ(Escape(DCICOMMAND, 16, record, 0, nullptr), unsupported) << "shorter than 20";
    record[3] = 0x200;
    EXPECT_EQ(Escape(DCICOMMAND, sizeof(record), record, 0, nullptr), unsupported) << "version";
    record[3] = 0x100;
    record[0] = 2;
    EXPECT_EQ(Escape(DCICOMMAND, sizeof(record), record, 0, nullptr), unsupported) << "command";
    ShutdownAndCheckLeaks();
}

// The pass-throughs take exactly 24/16 (AGP) and 16/16 (bus-interface memory) bytes and only
// their memory codes; anything else is refused before the miniport sees it.
TEST_F(EscapeTest, PassThroughRefusesSizesAndCodes) {
    ASSERT_TRUE(Boot(640, 480, 16));
    kvx::AgpPassThroughArgs agp{{0, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_RESERVE};
    kvx::OstPassThroughArgs ost{{0, 4096, 0}, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE};
    BYTE out[16] = {};
    const struct {
        const char* what;
        ULONG iEsc;
        void* in;
        ULONG cjIn, cjOut;
        const char* message;
    } cases[] = {
        {"AGP, 8 output bytes", kvx::kEscAgpPassThrough, &agp, 24, 8, "AGP ESCAPE: "},
        {"AGP, 23 input bytes", kvx::kEscAgpPassThrough, &agp, 23, 16, "AGP ESCAPE: "},
        {"AGP, 25 input bytes", kvx::kEscAgpPassThrough, &agp, 25, 16, "AGP ESCAPE: "},
        {"OST, 24 input bytes", kvx::kEscOstPassThrough, &agp, 24, 16, "OST ESCAPE: "},
        {"OST, 17 output bytes", kvx::kEscOstPassThrough, &ost, 16, 17, "OST ESCAPE: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Probe().ClearRequestLog();
        plat::ClearDebugLog();
        EXPECT_EQ(Escape(c.iEsc, c.cjIn, c.in, c.cjOut, out), 0u);
        EXPECT_TRUE(Probe().RequestLog().empty());
        EXPECT_TRUE(plat::DebugLogContains(std::string(c.message) + "Bad buffer lengths.\n"));
    }
    // Codes: the device-address request and a plain mode request are not memory requests.
    for (ULONG code : {kvx::IOCTL_KVX_DEVICE_ADDRESS, IOCTL_VIDEO_SET_CURRENT_MODE}) {
        Probe().ClearRequestLog();
        agp.ulIoctl = code;
        EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, out), 0u) << std::hex << code;
        ost.ulIoctl = code;
        EXPECT_EQ(Escape(kvx::kEscOstPassThrough, 16, &ost, 16, out), 0u) << std::hex << code;
        EXPECT_TRUE(Probe().RequestLog().empty());
    }
    ShutdownAndCheckLeaks();
}

// A reservation made through the escape can be committed and freed through it; the driver's own
// AGP buffers cannot, and a request the miniport refuses is reported as 0.
TEST_F(EscapeTest, AgpPassThroughForwardsAndKeepsTheDriversMemory) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const std::uint32_t reservedBefore = Board().Memory().AgpReservedPages();
    kvx::AgpPassThroughArgs agp{{0, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_RESERVE};
    kvx::MiniportRequestOut out{};
    ASSERT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 1u);
    ASSERT_NE(out.ulWord[0], 0u);
    EXPECT_EQ(Board().Memory().AgpReservedPages(), reservedBefore + 4);
    const ULONG reservation = out.ulWord[0];

    agp = kvx::AgpPassThroughArgs{{reservation, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_COMMIT};
    EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 1u);
    EXPECT_EQ(out.ulWord[1] & 0xFF, 1u) << "committed";
    agp.ulIoctl = kvx::IOCTL_KVX_AGP_FREE;
    EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 1u);
    EXPECT_EQ(Board().Memory().AgpReservedPages(), reservedBefore);
    EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 0u)
        << "freed twice: the miniport refuses, the escape says so";

    // The 2D command buffer and the host-data buffer, by their start and by an address inside.
    const std::uint32_t committedBefore = Board().Memory().AgpCommittedPages();
    for (ULONG address : {Shared()->pjCmdStart, Shared()->pjCmdStart + 0x1000, Shared()->pjHostData,
                          Shared()->pjHostData + 511 * kvx::kAgpPageBytes}) {
        Probe().ClearRequestLog();
        for (ULONG code : {kvx::IOCTL_KVX_AGP_FREE, kvx::IOCTL_KVX_AGP_COMMIT}) {
            agp = kvx::AgpPassThroughArgs{{address, 0, 0, 1, 0}, code};
            EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 0u)
                << std::hex << address << " " << code;
        }
        EXPECT_TRUE(Probe().RequestLog().empty());
    }
    EXPECT_EQ(Board().Memory().AgpReservedPages(), reservedBefore);
    EXPECT_EQ(Board().Memory().AgpCommittedPages(), committedBefore);

    Probe().FailRequest(kvx::IOCTL_KVX_AGP_RESERVE);
    agp = kvx::AgpPassThroughArgs{{0, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_RESERVE};
    EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 0u);
    ShutdownAndCheckLeaks();
}

TEST_F(EscapeTest, OstPassThroughReportsTheMiniportsStatus) {
    for (const ULONG dma : {0u, 1u}) {
        SCOPED_TRACE(dma);
        ASSERT_TRUE(Boot(640, 480, 16, 0, dma));
        kvx::OstPassThroughArgs ost{{0, 8192, 0}, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE};
        kvx::MiniportRequestOut out{};
        // Bus-interface memory exists in DMA mode 1 only.
        EXPECT_EQ(Escape(kvx::kEscOstPassThrough, 16, &ost, 16, &out), dma);
        if (dma == 1) {
            ost = kvx::OstPassThroughArgs{{out.ulWord[0], 0, 0}, kvx::IOCTL_KVX_BUS_MEMORY_FREE};
            EXPECT_EQ(Escape(kvx::kEscOstPassThrough, 16, &ost, 16, &out), 1u);
            EXPECT_EQ(Escape(kvx::kEscOstPassThrough, 16, &ost, 16, &out), 0u);
        }
        ShutdownAndCheckLeaks();
    }
}

// The pass-throughs hand memory to the process that asked for it: another process can neither
// commit nor free it; the holder can, once; what a process still holds when it ends is freed.
TEST_F(EscapeTest, PassThroughMemoryBelongsToTheProcessThatAskedForIt) {
    for (const ULONG dma : {0u, 1u}) {
        SCOPED_TRACE(dma);
        ASSERT_TRUE(Boot(640, 480, 16, 0, dma));
        const plat::ProcessId holder = plat::CreateProcess();
        const plat::ProcessId other = plat::CreateProcess();
        const board::AddressSpace& memory = Board().Memory();
        const std::uint32_t pagesBefore = memory.AgpReservedPages();
        const std::uint32_t blocksBefore = memory.BusMemBlocks();
        kvx::MiniportRequestOut out{};
        // Hands out memory to the process: an AGP reservation in DMA mode 0, a bus-interface
        // block in mode 1. Frees or commits an address as the process.
        auto obtain = [&](plat::ProcessId pid) -> ULONG {
            plat::ProcessScope scope(pid);
            out = {};
            if (dma == 0) {
                kvx::AgpPassThroughArgs agp{{0, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_RESERVE};
                EXPECT_EQ(Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out), 1u);
            } else {
                kvx::OstPassThroughArgs ost{{0, 8192, 0}, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE};
                EXPECT_EQ(Escape(kvx::kEscOstPassThrough, 16, &ost, 16, &out), 1u);
            }
            return out.ulWord[0];
        };
        auto release = [&](plat::ProcessId pid, ULONG address) -> ULONG {
            plat::ProcessScope scope(pid);
            if (dma == 0) {
                kvx::AgpPassThroughArgs agp{{address, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_FREE};
                return Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out);
            }
            kvx::OstPassThroughArgs ost{{address, 0, 0}, kvx::IOCTL_KVX_BUS_MEMORY_FREE};
            return Escape(kvx::kEscOstPassThrough, 16, &ost, 16, &out);
        };
        auto commit = [&](plat::ProcessId pid, ULONG address) -> ULONG {
            plat::ProcessScope scope(pid);
            kvx::AgpPassThroughArgs agp{{address, 0, 0, 4, 0}, kvx::IOCTL_KVX_AGP_COMMIT};
            return Escape(kvx::kEscAgpPassThrough, 24, &agp, 16, &out);
        };
        auto held = [&] {
            return dma == 0 ? memory.AgpReservedPages() - pagesBefore
                            : memory.BusMemBlocks() - blocksBefore;
        };

        const ULONG address = obtain(holder);
        ASSERT_NE(0u, address);
        EXPECT_EQ(0u, release(other, address)) << "another process's memory";
        if (dma == 0) {
            EXPECT_EQ(0u, commit(other, address)) << "another process's reservation";
            EXPECT_EQ(1u, commit(holder, address));
        }
        EXPECT_NE(0u, held());
        EXPECT_EQ(1u, release(holder, address));
        EXPECT_EQ(0u, held());
        EXPECT_EQ(0u, release(holder, address)) << "freed already";

        ASSERT_NE(0u, obtain(holder));
        ASSERT_NE(0u, held());
        plat::DestroyProcess(holder);
        EXPECT_EQ(0u, held()) << "the ended process's memory went back";
        plat::DestroyProcess(other);
        ShutdownAndCheckLeaks();
    }
}

kvx::PortRegisterIn PortRecord(USHORT type, ULONG port, ULONG index, ULONG value = 0) {
    return kvx::PortRegisterIn{type, 0, port | index << 16, value};
}

// "LPC" reads and writes the four index/data pairs with 16-bit accesses; a CRTC index above 0x19
// opens the extension registers (extended register 9 bit 0) for the duration and restores it.
TEST_F(EscapeTest, PortRegisterEscapeBracketsTheCrtcExtension) {
    ASSERT_TRUE(Boot(640, 480, 16));
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortCrtcIndex), 0x30 | 0x5A << 8);
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortExtIndex), 0x09 | 0x40 << 8);
    Probe().ClearAccessLog();
    kvx::PortRegisterIn in = PortRecord(kvx::kPortRegisterRead, kvx::kPortCrtcIndex, 0x30);
    kvx::PortRegisterOut out{};
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 1u);
    EXPECT_EQ(out.ulValue, 0x5A30u) << "index low, data high";
    const std::vector<PortAccess> expected = {
        {AccessKind::PortWrite, kvx::kPortExtIndex, 0x09},
        {AccessKind::PortRead, kvx::kPortExtIndex + 1, 0x40},
        {AccessKind::PortWrite, kvx::kPortExtIndex, 0x09},
        {AccessKind::PortWrite, kvx::kPortExtIndex + 1, 0x41},
        {AccessKind::PortWrite, kvx::kPortCrtcIndex, 0x30},
        {AccessKind::PortRead, kvx::kPortCrtcIndex, 0x5A30},
        {AccessKind::PortWrite, kvx::kPortExtIndex, 0x09},
        {AccessKind::PortWrite, kvx::kPortExtIndex + 1, 0x40},
    };
    EXPECT_EQ(PortAccesses(Probe().AccessLog()), expected);

    // Index 0x13 is a standard register: no bracketing. A write goes as one word.
    Probe().ClearAccessLog();
    in = PortRecord(kvx::kPortRegisterWrite, kvx::kPortCrtcIndex, 0x13, 0x1234);
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 1u);
    EXPECT_EQ(PortAccesses(Probe().AccessLog()),
              (std::vector<PortAccess>{{AccessKind::PortWrite, kvx::kPortCrtcIndex, 0x3413}}));
    EXPECT_EQ(Board().CrtcReg(0x13), 0x34);

    // Another port, another type, no input: not done.
    in = PortRecord(kvx::kPortRegisterRead, kvx::kPortAttrIndex, 0x11);
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 0u);
    EXPECT_EQ(out.ulValue, 0xFFFFu);
    in = PortRecord(2, kvx::kPortCrtcIndex, 0x13);
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 0u);
    out.ulResult = 9;
    ASSERT_EQ(Escape(kvx::kEscPortRegister, 0, nullptr, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 0u);
    EXPECT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out) - 1, &out), 0u)
        << "no room for the answer";
    ShutdownAndCheckLeaks();
}

// The video-BIOS types call the function of their table with BX from the record; the result is
// the miniport's status and the registers come back in the output.
TEST_F(EscapeTest, PortRegisterEscapeCallsTheVideoBios) {
    board::BoardConfig config;
    CreateBoard(config);
    Board().Bios().AddFunction(
        0x5F51,
        [](kvx::VideoBiosRegisters& r) {
            r.ulEax = 0x5F;
            r.ulEcx = r.ulEbx + 1;
            r.ulEdx = 0xD;
            return DWORD{0};
        },
        "test function");
    ASSERT_TRUE(Enable(kvxtest::MakeDevMode(640, 480, 16)));
    kvx::PortRegisterIn in = PortRecord(33, 0, 0, 0x21); // type 33: function 0x5F51
    kvx::PortRegisterOut out{};
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 1u);
    EXPECT_EQ(out.ulValue, 0x5Fu);
    EXPECT_EQ(out.ulBx, 0x21u);
    EXPECT_EQ(out.ulCx, 0x22u);
    EXPECT_EQ(out.ulDx, 0xDu);
    in.usType = 18; // 0x5F50: not a function of this board's BIOS
    ASSERT_EQ(Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.ulResult, 0u);
    ShutdownAndCheckLeaks();
}

// Every pair "LPC" reaches is shared with the other drivers (the I2C and capture drivers use the
// multimedia pair), so every access waits for the register semaphore.
TEST_F(EscapeTest, PortRegisterEscapeWaitsForTheRegisterSemaphore) {
    ASSERT_TRUE(Boot(640, 480, 16));
    const auto semaphore =
        reinterpret_cast<HSEMAPHORE>(static_cast<ULONG_PTR>(Shared()->hRegisterSemaphore));
    for (const ULONG port : {kvx::kPortIndex3D0, kvx::kPortIndex3D2}) {
        SCOPED_TRACE(port);
        Probe().ClearAccessLog();
        EngAcquireSemaphore(semaphore);
        std::atomic<bool> done{false};
        std::thread escape([&] {
            kvx::PortRegisterIn in = PortRecord(kvx::kPortRegisterWrite, port, 0x05, 0x77);
            kvx::PortRegisterOut out{};
            Escape(kvx::kEscPortRegister, sizeof(in), &in, sizeof(out), &out);
            done.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load());
        EXPECT_FALSE(Probe().WasPortWritten(port)) << "no access while another holds the pairs";
        EngReleaseSemaphore(semaphore);
        escape.join();
        EXPECT_TRUE(Probe().WasPortWritten(port));
    }
    ShutdownAndCheckLeaks();
}

// "TXE" function 1 identifies the chip: with family 0x2C in extended register 0, the device id
// from registers 3 and 2; otherwise register 0 itself. Function 2 reads or modifies one of four
// registers: data := new bits | (data & mask), answered as the word written.
TEST_F(EscapeTest, ChipIdEscape) {
    ASSERT_TRUE(Boot(640, 480, 16));
    kvx::ChipIdIn in{kvx::kChipIdIdentify, 0, 0, 0};
    kvx::ChipIdOut out{};
    ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usStatus, 0);
    EXPECT_EQ(out.usValue, 0x00E5) << "device 0x00E5";

    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortExtIndex),
                      kvx::kExtPinControl | 0x5A << 8);
    in = kvx::ChipIdIn{kvx::kChipIdRegisterPair, 0, 3, 0};
    ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usStatus, 0);
    EXPECT_EQ(out.usValue, 0x5A);
    in = kvx::ChipIdIn{kvx::kChipIdRegisterPair, 0, 0x0103, 0x810F}; // keep 0x0F, set 0x81
    ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usValue, 0x8B00 | kvx::kExtPinControl);
    EXPECT_EQ(Board().ExtReg(kvx::kExtPinControl), 0x8B);

    in = kvx::ChipIdIn{kvx::kChipIdRegisterPair, 0, 0x0101, 0x3300}; // 0x3D0 index 0x0B := 0x33
    ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usValue, 0x3300 | kvx::kIdx3D0Scratch0);

    for (const kvx::ChipIdIn& bad :
         {kvx::ChipIdIn{kvx::kChipIdRegisterPair, 0, 5, 0},
          kvx::ChipIdIn{kvx::kChipIdRegisterPair, 0, 0, 0}, kvx::ChipIdIn{3, 0, 1, 0}}) {
        kvx::ChipIdIn copy = bad;
        out.usStatus = 0;
        ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(copy), &copy, sizeof(out), &out), 1u);
        EXPECT_EQ(out.usStatus, 1);
    }
    out.usStatus = 0;
    ASSERT_EQ(Escape(kvx::kEscChipId, 0, nullptr, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usStatus, 1) << "no input";

    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortExtIndex), kvx::kExtChipId | 0x11 << 8);
    in = kvx::ChipIdIn{kvx::kChipIdIdentify, 0, 0, 0};
    ASSERT_EQ(Escape(kvx::kEscChipId, sizeof(in), &in, sizeof(out), &out), 1u);
    EXPECT_EQ(out.usValue, 0x11) << "another family: extended register 0 itself";
    ShutdownAndCheckLeaks();
}

} // namespace

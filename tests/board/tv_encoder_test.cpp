// The TV encoder at 0x8A and the video BIOS's TV functions: register writes logged by
// subaddress, the status byte each read-back select gives, the field phase, the output sense,
// CR75 through 0x5F19, the query word of 0x5F00; and the CR11 protection of CR00-CR07.
#include <gtest/gtest.h>

#include "board_harness.h"
#include "kvx/escapes.h"
#include "kvx/tvencoder.h"

namespace {

using board::Board;
using boardtest::Ioctl;

// A write transfer as the bus hands it to the device: the subaddress, then the values.
void WriteTransfer(board::TvEncoder& e, std::initializer_list<std::uint8_t> bytes) {
    // The transfer opens with a false flag for a write, where ReadStatus passes true for a read. A
    // refused byte is recorded without ending the helper, so Stop still closes the transfer.
    e.Start(false);
    for (std::uint8_t b : bytes) {
        EXPECT_TRUE(e.Write(b));
    }
    e.Stop();
}

// Reads one byte in a transfer of its own. What the byte means depends on the value last written
// to kTvRegReadBack, so callers write the select first. With the field select, each call also
// moves the phase on.
std::uint8_t ReadStatus(board::TvEncoder& e) {
    e.Start(true);
    const std::uint8_t status = e.Read();
    e.Stop();
    return status;
}

TEST(BoardTvEncoder, WritesAreLoggedBySubaddressAtEvenSteps) {
    Board b;
    board::TvEncoder& e = b.Encoder();
    WriteTransfer(e, {0x76, 0x11, 0x22, 0x33});
    WriteTransfer(e, {0x00});             // a subaddress alone, as before a read: nothing stored
    WriteTransfer(e, {0xFE, 0x44, 0x55}); // the subaddress wraps past 0xFF
    // The order matters as well as the values. The lone 0x00 transfer adds no pair, and the last
    // pair lands at 0x00 because 0xFE + 2 = 0x100 keeps only its low eight bits.
    const std::vector<std::pair<int, int>> expected = {
        {0x76, 0x11}, {0x78, 0x22}, {0x7A, 0x33}, {0xFE, 0x44}, {0x00, 0x55}};
    std::vector<std::pair<int, int>> got;
    for (const board::TvRegisterWrite& w : e.Writes()) {
        got.emplace_back(w.subaddress, w.value);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(e.Register(0x78), 0x22);
    EXPECT_TRUE(e.Written(0x7A));
    // 0x77 lies between two steps of the first transfer, so it must stay untouched.
    EXPECT_FALSE(e.Written(0x77));
}

TEST(BoardTvEncoder, StatusByteFollowsTheReadBackSelect) {
    Board b;
    board::TvEncoder& e = b.Encoder();
    struct Case {
        const char* what;
        std::uint32_t model;
        std::uint8_t straps;
        bool pal;
        // Only the top three bits reach the sense status: 0xFF here reads back as 0xE0.
        std::uint8_t presence;
        std::uint8_t outputControl; // register 0xBA before the read
        std::uint8_t select;
        // For model 870 with straps 0x05: (870 - 868) << 5 = 0x40, and 0x40 | 0x05 = 0x45.
        std::uint8_t status;
    };
    // Model bits 7-5 = model - 868, straps 4-0; PAL strap bit 1; the sense only after 0xBA = 0x40.
    const Case cases[] = {
        {"model 869", 869, 0, false, 0x40, 0, kvx::kTvReadModel, 0x20},
        {"model 870 with straps", 870, 0x05, false, 0x40, 0, kvx::kTvReadModel, 0x45},
        {"straps beyond 5 bits", 868, 0xFF, false, 0x40, 0, kvx::kTvReadModel, 0x1F},
        {"NTSC strapping", 869, 0, false, 0x40, 0, kvx::kTvReadPalStrap, 0x00},
        {"PAL strapping", 869, 0, true, 0x40, 0, kvx::kTvReadPalStrap, 0x02},
        {"sense, composite", 869, 0, false, 0x40, 0x40, kvx::kTvReadSense, 0x40},
        {"sense, all three", 869, 0, false, 0xFF, 0x40, kvx::kTvReadSense, 0xE0},
        {"sense without 0xBA = 0x40", 869, 0, false, 0xE0, 0x10, kvx::kTvReadSense, 0x00},
        {"no TV attached", 869, 0, false, 0x00, 0x40, kvx::kTvReadSense, 0x00},
        {"unknown select", 869, 0x1F, true, 0xE0, 0x40, 0x02, 0x00},
    };
    // One encoder serves all the rows, so each row sets every input again. Otherwise the 0x40 left
    // in the output control by one sense row would let the row without it report 0xE0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.SetModel(c.model);
        e.SetStraps(c.straps);
        e.SetPalStrap(c.pal);
        e.SetPresence(c.presence);
        WriteTransfer(e, {kvx::kTvRegOutputControl, c.outputControl});
        WriteTransfer(e, {kvx::kTvRegReadBack, c.select});
        EXPECT_EQ(ReadStatus(e), c.status);
        // A second transfer without a new select write: the select outlives Stop.
        e.Start(true);
        EXPECT_EQ(e.Read(), c.status) << "every byte of a read is the status byte";
        EXPECT_EQ(e.Read(), c.status);
        e.Stop();
    }
}

TEST(BoardTvEncoder, FieldPhaseAdvancesAtEveryReadUnlessStuck) {
    Board b;
    board::TvEncoder& e = b.Encoder();
    WriteTransfer(e, {kvx::kTvRegReadBack, kvx::kTvReadField});
    // A read returns the current phase and then advances it, so the first read gives 5 itself;
    // after 7 the phase returns to 0.
    e.SetFieldPhase(5);
    std::vector<int> phases;
    for (int i = 0; i < 10; ++i) {
        phases.push_back(ReadStatus(e));
    }
    EXPECT_EQ(phases, (std::vector<int>{5, 6, 7, 0, 1, 2, 3, 4, 5, 6}));
    // The tenth read gave 6 and moved the phase to 7, which is where it now sticks.
    e.SetFieldStuck(true);
    EXPECT_EQ(ReadStatus(e), 7);
    EXPECT_EQ(ReadStatus(e), 7);
    // Ten moving reads and two stuck ones; the select write does not count.
    EXPECT_EQ(e.StatusReads(), 12u);
}

TEST(BoardTvEncoder, BiosSwitchesTheTvTimingAndAnswersTheQuery) {
    Board b;
    struct Case {
        std::uint32_t function, sub;
        DWORD status;
        // The state expected after the call. Rows build on each other: the refused sub-function 3
        // leaves the timing on from the row before it.
        bool timingOn;
    };
    const Case cases[] = {
        {kvx::kBiosTv, kvx::kBiosTvOn, 0, true},
        {kvx::kBiosTv, kvx::kBiosTv625, 0, true},
        {kvx::kBiosTv, 3, plat::ERROR_INVALID_PARAMETER, true},
        {kvx::kBiosTv, kvx::kBiosTvOff, 0, false},
        {kvx::kBiosTv, kvx::kBiosTv525, 0, false},
        {kvx::kBiosTvQuery, 1, plat::ERROR_INVALID_PARAMETER, false},
    };
    // Other bits of CR75 stay as they are.
    boardtest::WritePair(kvx::kPortCrtcIndex, kvx::kCrtcTvControl, 0x03);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.function << " " << c.sub);
        kvx::VideoBiosRegisters r{c.function, c.sub, 0, 0, 0, 0, 0};
        EXPECT_EQ(Ioctl(b, kvx::IOCTL_KVX_VIDEO_BIOS, &r, sizeof r, &r, sizeof r), c.status);
        EXPECT_EQ(b.CrtcReg(kvx::kCrtcTvControl), (c.timingOn ? kvx::kCrtcTvTimingOn : 0) | 0x03);
    }
    // The same query by the vendor escape. BX stays zero, which is the sub-function the BIOS
    // accepts here, while the table's query with 1 is refused.
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescBiosCall;
    in.u.reg.ulAx = kvx::kBiosTvQuery;
    kvx::VendorEscapeOut out{};
    ASSERT_EQ(Ioctl(b, kvx::IOCTL_KVX_VENDOR_REQUEST, &in, sizeof in, &out, sizeof out), 0u);
    EXPECT_EQ(out.u.bios.ulBx & 0xFFFF, 0x8A01u) << "an encoder at 0x8A";
    std::vector<std::pair<int, int>> calls;
    for (const board::TvBiosCall& call : b.Encoder().BiosCalls()) {
        calls.emplace_back(call.function, call.sub);
    }
    // Refused calls are not logged: of the six table rows, sub-function 3 and the query with 1 are
    // absent, and the escape's query comes last.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{
                         {0x5F19, 1}, {0x5F19, 4}, {0x5F19, 2}, {0x5F19, 5}, {0x5F00, 0}}));
}

TEST(BoardTvEncoder, Cr11Bit7ProtectsCr00ToCr07) {
    Board b;
    using boardtest::WritePair;
    // Written before the protection goes on, so that a dropped write can be told from a register
    // that was never set.
    WritePair(kvx::kPortCrtcIndex, 0x01, 0x4F);
    WritePair(kvx::kPortCrtcIndex, kvx::kCrtcVerticalSyncEnd, kvx::kCrtcProtect | 0x0C);
    // Runs one register past the protected range to show where it ends.
    for (std::uint8_t index = 0x00; index <= 0x08; ++index) {
        WritePair(kvx::kPortCrtcIndex, index, 0xA5);
    }
    EXPECT_EQ(b.CrtcReg(0x01), 0x4F) << "dropped while protected";
    EXPECT_EQ(b.CrtcReg(0x07), 0x00);
    EXPECT_EQ(b.CrtcReg(0x08), 0xA5) << "CR08 is not protected";
    // CR11 itself still takes writes while its bit 7 is set; without that the protection could not
    // be lifted again.
    WritePair(kvx::kPortCrtcIndex, kvx::kCrtcVerticalSyncEnd, 0x0C);
    WritePair(kvx::kPortCrtcIndex, 0x01, 0x59);
    EXPECT_EQ(b.CrtcReg(0x01), 0x59);
}

} // namespace

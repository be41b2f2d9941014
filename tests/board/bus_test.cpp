// The board's bus and how a block plugs into it: regions in the register window, the ports and the
// indexed register files, the routing of accesses to them, and the wiring faults that abort. The
// port block is built on a bus of its own here, the way a new block (an I2C bus on two extended
// registers, say) meets it on the board.
#include <gtest/gtest.h>

#include <vector>

#include "board/bus.h"
#include "board/vga_ports.h"
#include "kvx/registers.h"

namespace {

using board::Bus;
using board::Region;
using board::Space;

struct Access {
    std::uint32_t offset, value;
    int bytes;
    bool operator==(const Access&) const = default;
};

class BusTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> registers_ = std::vector<std::uint8_t>(kvx::kRegisterBlockBytes);
    Bus bus_{registers_.data(), kvx::kRegisterBlockBytes};
};

TEST_F(BusTest, RegionsTakeTheirAccessesAndEverythingElseReadsBack) {
    std::vector<Access> writes;
    bus_.Map(Space::Register,
             {0x100, 8,
              [](std::uint32_t offset, int, std::uint32_t stored) { return stored ^ offset; },
              [&](std::uint32_t offset, std::uint32_t value, int bytes) {
                  writes.push_back({offset, value, bytes});
              },
              "test region"});
    board::AddressDecoder& window = bus_[Space::Register];

    // Boundaries: the first and last byte belong to it, their neighbours do not.
    EXPECT_EQ(window.Find(0xFF), nullptr);
    ASSERT_NE(window.Find(0x100), nullptr);
    EXPECT_STREQ(window.Find(0x107)->name, "test region");
    EXPECT_EQ(window.Find(0x108), nullptr);

    // A write is stored, then handed over with its offset in the region.
    window.Write(0x104, 0xA1B2C3D4, 4);
    window.Write(0x106, 0x55, 1);
    EXPECT_EQ(writes, (std::vector<Access>{{4, 0xA1B2C3D4, 4}, {6, 0x55, 1}}));
    EXPECT_EQ(window.Load(0x104, 4), 0xA155C3D4u) << "the storage holds both writes";
    EXPECT_EQ(registers_[0x106], 0x55) << "the register window's storage is the register block";
    // Reads go through the read procedure; outside the region the storage answers.
    EXPECT_EQ(window.Read(0x104, 4), 0xA155C3D4u ^ 4);
    window.Write(0x108, 0x77, 1);
    EXPECT_EQ(window.Read(0x108, 1), 0x77u);
    EXPECT_EQ(writes.size(), 2u);
}

TEST(BoardBusDeathTest, RegionsOfOneSpaceMayNotOverlap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::uint8_t> registers(0x1000);
    Bus bus_(registers.data(), 0x1000);
    bus_.Map(Space::Extended, {0x1C, 1, nullptr, nullptr, "pins"});
    // The same index in another space is another register.
    bus_.Map(Space::Crtc, {0x1C, 1, nullptr, nullptr, "crtc"});
    EXPECT_DEATH(bus_.Map(Space::Extended, {0x10, 0x10, nullptr, nullptr, "wide"}),
                 "\"wide\" .* overlaps \"pins\" in the extended space");
    EXPECT_DEATH(bus_.Map(Space::Extended, {0xFF, 2, nullptr, nullptr, "past"}),
                 "outside the extended space");
    EXPECT_DEATH(bus_.Map(Space::Port, {0x3C0, 0, nullptr, nullptr, "empty"}), "outside");
}

// A block that gives two extended registers a meaning, as the I2C pins will: the port block routes
// the data-port accesses of both its port pair and its register-window pair to the region.
TEST_F(BusTest, ABlockClaimsExtendedRegistersBehindThePortPairs) {
    board::VgaPorts ports(bus_, 0x22);
    std::vector<Access> pinWrites;
    std::uint8_t level = 0x03;
    bus_.Map(Space::Extended, {0x1C, 1, nullptr,
                               [&](std::uint32_t offset, std::uint32_t value, int bytes) {
                                   pinWrites.push_back({offset, value, bytes});
                               },
                               "pin drive"});
    bus_.Map(Space::Extended,
             {0x63, 1, [&](std::uint32_t, int, std::uint32_t) { return std::uint32_t{level}; },
              nullptr, "pin levels"});
    board::AddressDecoder& io = bus_[Space::Port];
    board::AddressDecoder& window = bus_[Space::Register];

    io.Write(kvx::kPortExtIndex, 0x1C, 1);
    io.Write(kvx::kPortExtIndex + 1, 0x90, 1);
    // Through the register window: a 16-bit write carries the index low and the data high.
    window.Write(kvx::kPortExtIndex, 0xD81C, 2);
    EXPECT_EQ(pinWrites, (std::vector<Access>{{0, 0x90, 1}, {0, 0xD8, 1}}));
    EXPECT_EQ(ports.Ext(0x1C), 0xD8) << "the register keeps the last write";

    window.Write(kvx::kPortExtIndex, 0x63, 1);
    EXPECT_EQ(window.Read(kvx::kPortExtIndex, 2), 0x0363u) << "index low, data high";
    level = 0x01;
    EXPECT_EQ(window.Read(kvx::kPortExtIndex + 1, 1), 0x01u);
    EXPECT_EQ(io.Read(kvx::kPortExtIndex + 1, 1), 0x01u) << "the port pair shares the index";
}

// The multimedia pair is one register file whether reached by port or through the window; the
// other pairs have no window alias.
TEST_F(BusTest, TheWindowPairsAreThePortPairs) {
    board::VgaPorts ports(bus_, 0x22);
    board::AddressDecoder& io = bus_[Space::Port];
    board::AddressDecoder& window = bus_[Space::Register];
    window.Write(kvx::kPortIndex3D2, 0x4205, 2); // MR05 := 0x42
    io.Write(kvx::kPortIndex3D2, 0x05, 1);
    EXPECT_EQ(io.Read(kvx::kPortIndex3D2 + 1, 1), 0x42u);
    EXPECT_EQ(bus_[Space::Multimedia].Load(0x05), 0x42u);

    window.Write(kvx::kPortCrtcIndex, 0x7713, 2);
    EXPECT_EQ(ports.Crtc(0x13), 0) << "0x3D4 in the window is a plain register";
    EXPECT_EQ(window.Read(kvx::kPortCrtcIndex, 2), 0x7713u);
}

} // namespace

// Engine palettes: the modes, handle checking, and reading colours through the PALOBJ.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"

namespace {

// Creates palettes, reads them back and deletes them through the engine calls, starting each test
// from a reset system. A handle from EngCreatePalette is turned into its object by
// plat::PaletteFromHandle, PALOBJ_cGetColors reads entries from that object, and EngDeletePalette
// ends the handle's life. The live count is taken after the reset and compared again in TearDown,
// so a test that leaves a palette behind fails even when its own checks pass.
class EnginePalettes : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        baseline_ = plat::LivePaletteCount();
    }
    void TearDown() override {
        EXPECT_EQ(baseline_, plat::LivePaletteCount()) << "leaked palettes";
    }

    ULONG baseline_ = 0;
};

TEST_F(EnginePalettes, IndexedPaletteCopiesItsColours) {
    ULONG colors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 4, colors, 0, 0, 0);
    ASSERT_NE(nullptr, hpal);
    colors[0] = 0xABCDEF; // the palette keeps its own copy
    plat::EngPalette* palette = plat::PaletteFromHandle(hpal);
    ASSERT_NE(nullptr, palette);
    EXPECT_EQ(PAL_INDEXED, palette->iMode);
    ASSERT_EQ(4u, palette->colors.size());
    EXPECT_EQ(0u, palette->colors[0]);
    EXPECT_EQ(baseline_ + 1, plat::LivePaletteCount());

    // In the last row start + count wraps to 1 in 32 bits, so a range check on the plain sum would
    // accept it.
    struct Case {
        ULONG start, count, copied;
    } const cases[] = {
        {0, 4, 4},  // whole palette
        {1, 2, 2},  // a middle run
        {2, 10, 2}, // clipped at the end
        {3, 1, 1},  // last entry
        {4, 1, 0},  // starts past the end
        {0, 0, 0},  // nothing asked
        {0xFFFFFFFF, 2, 0},
    };
    const ULONG expected[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        // Twelve slots are more than the largest request of ten, so a write beyond the clipped
        // count still lands in the buffer and shows as a lost fill value.
        std::vector<ULONG> out(12, 0xCCCCCCCC);
        EXPECT_EQ(c.copied, PALOBJ_cGetColors(palette, c.start, c.count, out.data()));
        for (ULONG i = 0; i < out.size(); ++i) {
            // For start 2 and count 10, out[0] and out[1] must equal expected[2] and expected[3]
            // and the other ten slots keep the fill. Testing i against copied first also keeps
            // expected from being indexed at start 4 or beyond.
            const ULONG want = i < c.copied ? expected[c.start + i] : 0xCCCCCCCC;
            EXPECT_EQ(want, out[i])
                << "entry " << i << std::hex << " expected 0x" << want << " got 0x" << out[i];
        }
    }
    EXPECT_EQ(0u, PALOBJ_cGetColors(palette, 0, 4, nullptr));
    EXPECT_TRUE(EngDeletePalette(hpal));
}

TEST_F(EnginePalettes, IndexedPaletteWithoutColoursIsBlack) {
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 256, nullptr, 0, 0, 0);
    ASSERT_NE(nullptr, hpal);
    ULONG out[256];
    // A non-zero fill, so the zeros found below can come only from the call.
    std::fill(std::begin(out), std::end(out), 0xFFFFFFFF);
    EXPECT_EQ(256u, PALOBJ_cGetColors(plat::PaletteFromHandle(hpal), 0, 256, out));
    for (ULONG c : out) {
        ASSERT_EQ(0u, c);
    }
    EXPECT_TRUE(EngDeletePalette(hpal));
}

TEST_F(EnginePalettes, MaskPalettes) {
    // PAL_RGB keeps red in the low byte, PAL_BGR blue.
    struct Case {
        ULONG mode;
        FLONG red, green, blue; // given
        FLONG wantRed, wantGreen, wantBlue;
    } const cases[] = {
        {PAL_BITFIELDS, 0xF800, 0x07E0, 0x001F, 0xF800, 0x07E0, 0x001F},
        {PAL_BITFIELDS, 0x7C00, 0x03E0, 0x001F, 0x7C00, 0x03E0, 0x001F},
        {PAL_RGB, 0, 0, 0, 0x0000FF, 0x00FF00, 0xFF0000},
        {PAL_BGR, 0, 0, 0, 0xFF0000, 0x00FF00, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        HPALETTE hpal = EngCreatePalette(c.mode, 0, nullptr, c.red, c.green, c.blue);
        ASSERT_NE(nullptr, hpal);
        const plat::EngPalette* palette = plat::PaletteFromHandle(hpal);
        EXPECT_EQ(c.mode, palette->iMode);
        EXPECT_EQ(c.wantRed, palette->flRed);
        EXPECT_EQ(c.wantGreen, palette->flGreen);
        EXPECT_EQ(c.wantBlue, palette->flBlue);
        // A mask palette has no colour entries: the read copies nothing and the marker survives.
        ULONG out[1] = {0x12345678};
        EXPECT_EQ(0u, PALOBJ_cGetColors(plat::PaletteFromHandle(hpal), 0, 1, out));
        EXPECT_EQ(0x12345678u, out[0]);
        EXPECT_TRUE(EngDeletePalette(hpal));
    }
}

TEST_F(EnginePalettes, InvalidPalettesAreRefused) {
    ULONG colors[2] = {1, 2};
    EXPECT_EQ(nullptr, EngCreatePalette(0, 2, colors, 0, 0, 0));
    // The masks are non-zero here, so the refusal is due to the combined mode and not to empty
    // masks.
    EXPECT_EQ(nullptr, EngCreatePalette(PAL_INDEXED | PAL_BITFIELDS, 2, colors, 1, 1, 1));
    EXPECT_EQ(nullptr, EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0));
    // A null colour pointer is accepted for 256 entries, so it is the count that is refused here.
    EXPECT_EQ(nullptr, EngCreatePalette(PAL_INDEXED, 0x01000000, nullptr, 0, 0, 0));
    EXPECT_EQ(nullptr, EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0, 0));
}

TEST_F(EnginePalettes, DeletedAndUnknownPalettes) {
    ULONG colors[2] = {7, 8};
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    ASSERT_NE(nullptr, hpal);
    // Taken while the handle is live, since after the deletion the lookup gives null and there
    // would be no old object pointer to test with.
    PALOBJ* ppalo = plat::PaletteFromHandle(hpal);
    EXPECT_TRUE(EngDeletePalette(hpal));
    EXPECT_FALSE(EngDeletePalette(hpal));
    EXPECT_EQ(nullptr, plat::PaletteFromHandle(hpal));
    ULONG out[2] = {};
    EXPECT_EQ(0u, PALOBJ_cGetColors(ppalo, 0, 2, out)) << "a deleted palette has no colours";
    EXPECT_FALSE(EngDeletePalette(nullptr));
    EXPECT_FALSE(EngDeletePalette(reinterpret_cast<HPALETTE>(0x1234)));
    PALOBJ foreign{};
    EXPECT_EQ(0u, PALOBJ_cGetColors(&foreign, 0, 2, out));
    EXPECT_EQ(0u, PALOBJ_cGetColors(nullptr, 0, 2, out));
}

} // namespace

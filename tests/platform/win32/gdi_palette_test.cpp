// GDI's logical palettes: what CreatePalette takes, and GetNearestPaletteIndex's rule (the
// smallest sum of squared differences, the lowest index among equals) against a brute-force
// reference over a grid of colours.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/ui/ui_fixture.h"

namespace {

using GdiPaletteTest = kvxtest::UiTest;

// Builds LOGPALETTE records in byte vectors and checks CreatePalette and GetNearestPaletteIndex
// with them. The first test covers refused records and handles that name no palette. The second
// compares the nearest index with a plain search over a grid of colours. Callers cast the bytes
// back to LOGPALETTE within the call, where the vector is still alive.
std::vector<BYTE> LogPalette(const std::vector<PALETTEENTRY>& entries, WORD version = 0x300) {
    // Version and count take 4 bytes and each entry 4 more, so the eight entries of the second
    // test need 36 bytes. LOGPALETTE itself declares room for just one entry.
    std::vector<BYTE> record(4 + 4 * entries.size());
    auto* p = reinterpret_cast<LOGPALETTE*>(record.data());
    p->palVersion = version;
    p->palNumEntries = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), p->palPalEntry);
    return record;
}

TEST_F(GdiPaletteTest, CreatePaletteTakesAVersion300Record) {
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    EXPECT_EQ(CreatePalette(
                  reinterpret_cast<const LOGPALETTE*>(LogPalette({{1, 2, 3, 0}}, 0x200).data())),
              nullptr);
    EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(LogPalette({}).data())), nullptr);
    HPALETTE p =
        CreatePalette(reinterpret_cast<const LOGPALETTE*>(LogPalette({{1, 2, 3, 0}}).data()));
    ASSERT_NE(p, nullptr);
    // With a single entry even a distant colour maps to index 0.
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(200, 200, 200)), 0u);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(0, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetNearestPaletteIndex(nullptr, RGB(0, 0, 0)), CLR_INVALID);
}

TEST_F(GdiPaletteTest, TheNearestEntryByTheSumOfSquares) {
    // An uneven palette with a duplicate (index 5 repeats index 1) and near-ties.
    const std::vector<PALETTEENTRY> entries = {
        {0, 0, 0, 0},       {255, 0, 0, 0}, {0, 255, 0, 0},    {0, 0, 255, 0},
        {128, 128, 128, 0}, {255, 0, 0, 0}, {250, 250, 10, 0}, {30, 60, 90, 0},
    };
    HPALETTE p = CreatePalette(reinterpret_cast<const LOGPALETTE*>(LogPalette(entries).data()));
    ASSERT_NE(p, nullptr);
    // Steps of 17 land on both 0 and 255 and give 16 values a channel, 4096 colours in all.
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17) {
                UINT best = 0;
                // A negative distance means that no entry has been measured yet. Real ones run
                // from 0 to 3 * 255 * 255 = 195075.
                long bestDistance = -1;
                for (UINT i = 0; i < entries.size(); ++i) {
                    const long dr = entries[i].peRed - r, dg = entries[i].peGreen - g,
                               db = entries[i].peBlue - b;
                    const long d = dr * dr + dg * dg + db * db;
                    // The strict comparison keeps the earlier entry on a tie, so pure red gives 1
                    // and not 5.
                    if (bestDistance < 0 || d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                ASSERT_EQ(GetNearestPaletteIndex(p, RGB(BYTE(r), BYTE(g), BYTE(b))), best)
                    << r << "," << g << "," << b;
            }
        }
    }
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(255, 0, 0)), 1u) << "the lower of two equal entries";
    DeleteObject(p);
}

} // namespace

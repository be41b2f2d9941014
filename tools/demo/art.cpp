// The demo's pictures: the 5x7 font, the brush patterns and the host images.
#include "tools/demo/art.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace demo {
namespace {

// Makes the demo's pictures from tables and formulas alone. Text is laid out in fixed cells, and
// the font's '#' patterns are enlarged by a whole factor, either into a 1 bpp bitmap or into glyph
// images for an engine string; both routes share the lookup and the cell sizes, so they cover the
// same pixels. Icons and the photo are pure functions of a pixel's position: its centre is mapped
// to a fixed range, then shapes are tested from front to back and the first hit gives the colour.
// The bitmap makers return early with an invalid bitmap if it could not be created.
constexpr LONG kGlyphWidth = 5;
constexpr LONG kGlyphHeight = 7;
// Both text renderers step by this width and TextWidth measures with it, so the spacing has to
// change here and nowhere else.
constexpr LONG kCellWidth = kGlyphWidth + 1;

// One glyph: seven rows of five columns, '#' for a set pixel.
struct Glyph {
    char ch;
    // Each string needs five characters: the renderers index the columns without checking the
    // length.
    const char* rows[kGlyphHeight];
};

// There is no entry for a space or for lower case; those take the same path as an unknown
// character. The order of the entries does not matter to the lookup.
constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
};

const Glyph* FindGlyph(char ch) {
    for (const Glyph& g : kFont)
        if (g.ch == ch)
            return &g;
    return nullptr;
}

Rgb Mix(Rgb a, Rgb b, double t) {
    // Callers rely on this clamp: the lake's ripple and the meadow's tufts can push t a little
    // below 0 or above 1.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    // The difference is taken as int, so fading to a smaller value works. Adding 0.5 before the
    // cut rounds to nearest: 16 to 64 at 0.2 is 25.6, which gives 26.
    auto lerp = [t](BYTE x, BYTE y) { return static_cast<BYTE>(x + (y - x) * t + 0.5); };
    return Rgb{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
}

} // namespace

// ---- text ----------------------------------------------------------------------------------

LONG TextWidth(const char* text, LONG scale) {
    const LONG n = static_cast<LONG>(std::strlen(text));
    // The last glyph has no spacing column: three characters at scale 2 take (3 x 6 - 1) x 2 = 34
    // pixels. Empty text is handled apart, as the formula would go negative.
    return n == 0 ? 0 : (n * kCellWidth - 1) * scale;
}

LONG TextHeight(LONG scale) {
    return kGlyphHeight * scale;
}

Bitmap TextBitmap(const char* text, LONG scale) {
    const LONG cx = TextWidth(text, scale);
    // Empty text still gets a bitmap one pixel wide. Pixels outside the glyphs are not written
    // below and keep what the constructor gave them.
    Bitmap mono(cx > 0 ? cx : 1, TextHeight(scale), BMF_1BPP);
    if (!mono.Valid())
        return mono;
    for (LONG i = 0; text[i] != '\0'; ++i) {
        const Glyph* glyph = FindGlyph(text[i]);
        // The position comes from i, so a skipped character still leaves its cell empty.
        if (glyph == nullptr)
            continue;
        for (LONG gy = 0; gy < kGlyphHeight; ++gy)
            for (LONG gx = 0; gx < kGlyphWidth; ++gx) {
                if (glyph->rows[gy][gx] != '#')
                    continue;
                // One font pixel becomes a scale x scale block. Column 2 of the second character
                // at scale 3 starts at (6 + 2) x 3 = 24 and covers 24 to 26.
                for (LONG sy = 0; sy < scale; ++sy)
                    for (LONG sx = 0; sx < scale; ++sx)
                        mono.SetMonoPixel((i * kCellWidth + gx) * scale + sx, gy * scale + sy);
            }
    }
    return mono;
}

TextString::TextString(const char* text, LONG x, LONG y, LONG scale)
    : cells_{x, y, x + TextWidth(text, scale), y + TextHeight(scale)} {
    // Each glyph's image scaled, its rows of (5 x scale + 7) / 8 bytes; it sits on the baseline,
    // the text's bottom, and hangs from it by its height.
    const LONG cx = kGlyphWidth * scale;
    const LONG cy = kGlyphHeight * scale;
    const LONG rowBytes = (cx + 7) / 8;
    const LONG n = static_cast<LONG>(std::strlen(text));
    // Owns the bits that the glyph entries point to, so it has to live until InitString has copied
    // them.
    std::vector<std::vector<BYTE>> images(static_cast<size_t>(n));
    std::vector<plat::EngGlyphInput> glyphs;
    for (LONG i = 0; i < n; ++i) {
        const POINTL position = {x + i * kCellWidth * scale, y + cy};
        const Glyph* glyph = FindGlyph(text[i]);
        if (glyph == nullptr) {
            // A blank is still entered, which keeps one glyph per character.
            glyphs.push_back({position, {0, 0}, {0, 0}, nullptr}); // a blank
            continue;
        }
        std::vector<BYTE>& bits = images[static_cast<size_t>(i)];
        // The loop below only sets bits, so the image must start at zero.
        bits.assign(static_cast<size_t>(rowBytes * cy), 0);
        // Dividing by the scale finds the font pixel. The leftmost pixel is the highest bit: px =
        // 9 lands in byte 1 with mask 0x40.
        for (LONG py = 0; py < cy; ++py)
            for (LONG px = 0; px < cx; ++px)
                if (glyph->rows[py / scale][px / scale] == '#')
                    bits[static_cast<size_t>(py * rowBytes + px / 8)] |=
                        static_cast<BYTE>(0x80 >> (px % 8));
        // The origin -cy lifts the image from the baseline at y + cy, so its top row falls on y.
        glyphs.push_back({position, {0, -cy}, {cx, cy}, bits.data()});
    }
    // The string copies the images; 16 glyphs a batch.
    plat::InitString(str_, glyphs, static_cast<ULONG>(kCellWidth * scale), false, 16);
}

// ---- brush patterns ------------------------------------------------------------------------

Bitmap BrickPattern(const ColorMap& map) {
    // Two courses of bricks, half a brick apart; mortar in the last row of each course and at one
    // column, the brick's top row lit, its bottom row in shade.
    static constexpr char kRows[8][9] = {
        "M+++++++", "Mooooooo", "M-------", "MMMMMMMM",
        "++++M+++", "ooooMooo", "----M---", "MMMMMMMM",
    };
    const Rgb mortar{200, 196, 184};
    const Rgb lit{204, 84, 60};
    const Rgb brick{168, 56, 40};
    const Rgb shade{120, 36, 28};
    Bitmap pattern(8, 8, map.Format());
    if (!pattern.Valid())
        return pattern;
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) {
            const char c = kRows[y][x];
            // The letter 'o' has no test of its own; whatever is not M, + or - becomes plain
            // brick.
            const Rgb rgb = c == 'M' ? mortar : c == '+' ? lit : c == '-' ? shade : brick;
            pattern.StorePixel(x, y, map.Map(rgb), map.BytesPerPixel());
        }
    return pattern;
}

Bitmap CheckerPattern() {
    Bitmap pattern(8, 8, BMF_1BPP);
    if (!pattern.Valid())
        return pattern;
    // Eight pixels fill the first byte of a row. Odd rows use the complement of even rows, which
    // shifts the pattern by one pixel.
    for (LONG y = 0; y < 8; ++y)
        pattern.Row(y)[0] = (y & 1) != 0 ? 0x55 : 0xAA;
    return pattern;
}

// ---- host images ---------------------------------------------------------------------------

Rgb IconPixel(Icon icon, LONG x, LONG y, LONG size, Rgb background) {
    // Drawn on a 32x32 grid whatever the size.
    const double u = (x + 0.5) * 32.0 / size;
    const double v = (y + 0.5) * 32.0 / size;
    // Right and bottom edges are excluded, so rectangles that touch do not share a pixel.
    auto in = [&](double l, double t, double r, double b) {
        return u >= l && u < r && v >= t && v < b;
    };
    switch (icon) {
    case Icon::Computer:
        if (in(4, 3, 28, 22)) {
            // The screen is 20 wide and 15 high, so the sum runs from 0 at the top left to 35 at
            // the bottom right.
            if (in(6, 5, 26, 20)) // the screen: a blue to cyan diagonal gradient
                return Mix(Rgb{16, 32, 160}, Rgb{64, 200, 232}, (u - 6 + v - 5) / 35.0);
            return in(4, 3, 28, 4) || in(4, 3, 5, 22) ? Rgb{240, 240, 240} : Rgb{176, 176, 176};
        }
        if (in(13, 22, 19, 25))
            return Rgb{128, 128, 128};
        if (in(7, 25, 25, 29))
            return in(7, 25, 25, 26) ? Rgb{224, 224, 224} : Rgb{160, 160, 160};
        return background;
    case Icon::Folder:
        // The tab overlaps the body between 9 and 10 and is tested first, so its colour wins
        // there.
        if (in(3, 6, 14, 10))
            return Rgb{232, 192, 64}; // the tab
        if (in(3, 9, 29, 27))
            return Mix(Rgb{252, 220, 96}, Rgb{200, 144, 32}, (v - 9) / 18.0);
        return background;
    case Icon::Note:
        if (in(7, 3, 25, 29)) {
            // Above the diagonal the corner is cut away: (24.5, 3.5) is background, while (20.5,
            // 7.5) falls through to the grey flap.
            if (u > 20 && v < 8 && (u - 20) > v - 3) // the folded corner
                return background;
            if (u > 20 && v < 8)
                return Rgb{200, 200, 200};
            // Whole rows divisible by 3 carry writing: 12, 15, 18, 21 and 24 inside the margins.
            const LONG line = static_cast<LONG>(v);
            if (in(10, 10, 22, 26) && line % 3 == 0)
                return Rgb{96, 96, 176}; // lines of writing
            return Rgb{252, 252, 244};
        }
        return background;
    }
    return background;
}

Rgb PhotoPixel(LONG x, LONG y, LONG cx, LONG cy) {
    const double u = (x + 0.5) / cx; // 0 left .. 1 right
    const double v = (y + 0.5) / cy; // 0 top .. 1 bottom
    const double horizon = 0.62;

    // Mountains: two ridges from sums of sines, the far one bluish with a snow line, the near one
    // darker.
    const double farRidge = 0.36 + 0.08 * std::sin(u * 9.0 + 1.0) + 0.04 * std::sin(u * 23.0);
    // The sines add at most 0.09, so this ridge stays at or above 0.57 in v and the division by
    // horizon - nearRidge below cannot reach zero.
    const double nearRidge =
        0.48 + 0.06 * std::sin(u * 6.0 + 3.0) + 0.03 * std::sin(u * 17.0 + 2.0);
    // The sun's disc and glow.
    const double sx = u - 0.72, sy = (v - 0.22) * cy / cx;
    const double sun = std::sqrt(sx * sx + sy * sy);

    if (v < horizon) {
        // The near ridge is tested before the far one, and both before the sun, so each hides what
        // lies behind it.
        if (v > nearRidge) {
            const double t = (v - nearRidge) / (horizon - nearRidge); // darker towards the lake
            return Mix(Rgb{56, 88, 72}, Rgb{32, 64, 40}, t);
        }
        if (v > farRidge) {
            const double t = (v - farRidge) / 0.2;
            return v - farRidge < 0.02 ? Rgb{236, 240, 248}
                                       : Mix(Rgb{112, 120, 160}, Rgb{80, 88, 128}, t);
        }
        if (sun < 0.06)
            return Rgb{255, 244, 200};
        Rgb sky = Mix(Rgb{40, 80, 176}, Rgb{176, 208, 240}, v / horizon);
        // The glow starts at the disc's edge, 0.06, and has faded fully into the sky at 0.06 +
        // 0.19 = 0.25.
        if (sun < 0.25)
            sky = Mix(Rgb{255, 232, 176}, sky, (sun - 0.06) / 0.19);
        return sky;
    }
    // Below the horizon: a lake reflecting the sky on the left, a meadow on the right.
    const double shore = 0.55 + 0.1 * std::sin(v * 14.0);
    if (u < shore && v < 0.82) {
        const double depth = (v - horizon) / (0.82 - horizon);
        // Uses pixel coordinates, not fractions, so the ripples keep their size in pixels when the
        // picture grows.
        const double ripple = 0.06 * std::sin(x * 0.9 + y * 2.1);
        return Mix(Rgb{120, 168, 216}, Rgb{32, 72, 136}, depth + ripple);
    }
    // Also reached on the left below 0.82, where the lake ends and the meadow runs across the full
    // width.
    const double t = (v - horizon) / (1.0 - horizon);
    const double tuft = 0.08 * std::sin(x * 1.7) * std::sin(y * 1.3);
    return Mix(Rgb{120, 176, 64}, Rgb{40, 104, 32}, t + tuft);
}

} // namespace demo

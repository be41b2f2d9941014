// The pictures of kvxpanel's resources (pictures.h): simple drawings in a few colours, made at
// load time from rectangles, lines and gradients.
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kvxpanel::pictures {

namespace {

// Paints the panel's bitmaps and icon into caller-supplied buffers of w times h pixels, stored row
// by row without padding, each 0xRRGGBB. Most pictures start with Fill and lay Box and Line shapes
// over it, so later calls cover earlier ones and their order matters. Box, Line and Arrow clip to
// the picture, which lets drawings with fixed coordinates run on small sizes. Nothing is kept
// between calls, so the same size gives the same picture.
constexpr std::uint32_t kFace = 0xC0C0C0;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

void Fill(Pixels p, LONG w, LONG h, std::uint32_t colour) {
    std::fill(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour);
}

// Right and bottom are exclusive: 4 to 10 paints six columns. A box that is empty, inverted or
// wholly outside paints nothing.
void Box(Pixels p, LONG w, LONG h, LONG left, LONG top, LONG right, LONG bottom,
         std::uint32_t colour) {
    for (LONG y = std::max(top, LONG{0}); y < std::min(bottom, h); ++y) {
        for (LONG x = std::max(left, LONG{0}); x < std::min(right, w); ++x) {
            p[y * w + x] = colour;
        }
    }
}

// Takes one step per pixel of the longer axis and includes both ends. From (0,0) to (4,2) there
// are 4 steps and y runs 0, 0, 1, 1, 2. Equal end points give 0 steps, where the division is
// skipped and one pixel is set.
void Line(Pixels p, LONG w, LONG h, LONG x0, LONG y0, LONG x1, LONG y1, std::uint32_t colour) {
    const LONG steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (LONG i = 0; i <= steps; ++i) {
        const LONG x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
        const LONG y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
        if (x >= 0 && x < w && y >= 0 && y < h) {
            p[y * w + x] = colour;
        }
    }
}

// A filled triangle pointing in a direction: (dx, dy) is (0,-1) up, (0,1) down, (-1,0) left,
// (1,0) right.
void Arrow(Pixels p, LONG w, LONG h, int dx, int dy) {
    Fill(p, w, h, kFace);
    const LONG cx = w / 2;
    const LONG cy = h / 2;
    const LONG size = std::min(w, h) / 3;
    for (LONG i = 0; i <= size; ++i) {
        // Row i of the triangle from its tip, i pixels to either side.
        const LONG along = -size / 2 + i;
        // The tip lies half of size ahead of the centre and each row is two pixels wider. For an
        // up arrow of 12 by 12, size is 4: the tip is at y = 4 and the base at y = 8 spans x = 2
        // to 10.
        for (LONG j = -i; j <= i; ++j) {
            const LONG x = cx + (dx != 0 ? dx * -along : j);
            const LONG y = cy + (dy != 0 ? dy * -along : j);
            if (x >= 0 && x < w && y >= 0 && y < h) {
                p[y * w + x] = kBlack;
            }
        }
    }
}

// The TV set: a cabinet with the screen cut out, two knobs and an antenna.
void TvSet(Pixels p, LONG w, LONG h, std::uint32_t background) {
    Fill(p, w, h, background);
    Box(p, w, h, 4, 18, w - 4, h - 4, 0x5A4632);
    Box(p, w, h, 6, 20, w - 6, h - 6, 0x7A6048);
    // The screen opening is fixed at 80 by 60 pixels and the knobs at x = 100 to 110, whereas the
    // cabinet follows w and h. The knobs lie within the cabinet's front only from a width of 116.
    Box(p, w, h, 14, 24, 94, 84, kBlack);
    for (LONG knob : {LONG{32}, LONG{52}}) {
        Box(p, w, h, 100, knob, 110, knob + 10, 0x202020);
        Box(p, w, h, 103, knob + 3, 107, knob + 7, 0xB0B0B0);
    }
    Line(p, w, h, w / 2, 18, w / 2 - 16, 1, 0x303030);
    Line(p, w, h, w / 2, 18, w / 2 + 16, 1, 0x303030);
}

} // namespace

void ArrowUp(Pixels p, LONG w, LONG h) {
    Arrow(p, w, h, 0, -1);
}
void ArrowDown(Pixels p, LONG w, LONG h) {
    Arrow(p, w, h, 0, 1);
}
void ArrowLeft(Pixels p, LONG w, LONG h) {
    Arrow(p, w, h, -1, 0);
}
void ArrowRight(Pixels p, LONG w, LONG h) {
    Arrow(p, w, h, 1, 0);
}

// The white window is painted before its title bar, which covers the window's top six rows.
void TvDesktop(Pixels p, LONG w, LONG h) {
    Fill(p, w, h, 0x008080);
    Box(p, w, h, 0, h - 8, w, h, kFace);
    Box(p, w, h, 2, h - 7, 16, h - 1, 0xA0A0A0);
    Box(p, w, h, 18, 10, 62, 40, kWhite);
    Box(p, w, h, 18, 10, 62, 16, 0x000080);
    Box(p, w, h, 6, 6, 12, 12, 0xFFFF00);
}

void TvStatic(Pixels p, LONG w, LONG h) {
    // The fixed seed makes the noise identical at each call. The product wraps modulo 2^32, and
    // the grey is taken from the high bits, because the low bits of such a generator repeat
    // quickly. Greys range from 0x30 to 0xAF.
    std::uint32_t seed = 0x2545F491;
    for (LONG i = 0; i < w * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t grey = 0x30 + ((seed >> 24) & 0x7F);
        p[i] = grey << 16 | grey << 8 | grey;
    }
}

void TvSetOnBlack(Pixels p, LONG w, LONG h) {
    TvSet(p, w, h, kBlack);
}

// The same set as TvSetOnBlack on the opposite background. ANDing this one and ORing the other
// leaves the destination where the backgrounds are, since white keeps it and black adds nothing,
// while a cabinet colour c gives (d AND c) OR c = c.
void TvSetOnWhite(Pixels p, LONG w, LONG h) {
    TvSet(p, w, h, kWhite);
}

void Logo(Pixels p, LONG w, LONG h) {
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            // As y stays below h, blue stays below 0xFF and cannot carry into green. Halfway down
            // 100 rows it is 0x60 + 79 = 0xAF.
            const std::uint32_t blue = 0x60 + static_cast<std::uint32_t>(0x9F * y / h);
            p[y * w + x] = 0x10 << 16 | 0x20 << 8 | blue;
        }
    }
    const LONG cx = w / 2, cy = h / 2, r = std::min(w, h) / 3;
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const LONG d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // Comparing squared distances avoids a square root; the ring reaches from r - 6 to r
            // around the centre.
            if (d <= r * r && d >= (r - 6) * (r - 6)) {
                p[y * w + x] = 0xF0C020;
            }
        }
    }
    Box(p, w, h, cx + r / 2, cy + r / 2, cx + r, cy + r + 4, 0xF0C020);
}

void ColourBars(Pixels p, LONG w, LONG h) {
    constexpr std::uint32_t kBars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                       0xC000C0, 0xC00000, 0x0000C0};
    constexpr LONG kCount = static_cast<LONG>(sizeof kBars / sizeof kBars[0]);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            if (y < h * 3 / 4) {
                // As x is below w, the index ends at 6: with w = 70, x = 9 gives bar 0, x = 10 bar
                // 1 and x = 69 bar 6.
                p[y * w + x] = kBars[x * kCount / w];
            } else {
                // Dividing by w - 1 makes the ramp reach full white in the last column; the
                // maximum prevents a division by zero when w is 1.
                const std::uint32_t grey =
                    static_cast<std::uint32_t>(255 * x / std::max(w - 1, LONG{1}));
                p[y * w + x] = grey << 16 | grey << 8 | grey;
            }
        }
    }
}

void Water(Pixels p, LONG w, LONG h) {
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            // Each 6-pixel column group shifts the crest by 0, 1, 2, 1 rows in turn, a wave
            // repeating every 24 pixels, with crests 12 rows apart. At x = 0 they fall on rows 0,
            // 12 and 24, at x = 12 on rows 10 and 22.
            const bool crest = (y + ((x / 6) % 4 < 2 ? (x / 6) % 4 : 4 - (x / 6) % 4)) % 12 == 0;
            const std::uint32_t blue = 0x80 + static_cast<std::uint32_t>(0x7F * y / h);
            p[y * w + x] = crest ? 0xE0F0FF : (0x10 << 16 | (blue / 2) << 8 | blue);
        }
    }
}

void SettingsLogo(Pixels p, LONG w, LONG h) {
    Fill(p, w, h, kBlack);
    Box(p, w, h, 4, 4, w - 4, h - 4, 0x000060);
    Box(p, w, h, 10, h / 2 - 3, w - 10, h / 2 + 3, 0xF0C020);
    Box(p, w, h, w / 2 - 3, 10, w / 2 + 3, h - 10, 0xF0C020);
}

void SettingsStatic(Pixels p, LONG w, LONG h) {
    Fill(p, w, h, 0x203040);
    for (LONG x = 0; x < w; x += 8) {
        // Lines from every eighth pixel of the bottom row meet at one point on row h / 3, like a
        // floor in perspective. The band painted next ends just above that row.
        Line(p, w, h, x, h - 1, w / 2, h / 3, 0x406080);
    }
    Box(p, w, h, 0, 0, w, h / 3, 0x102030);
}

void PanelIcon(Pixels p, LONG w, LONG h) {
    // Pixels outside the monitor and its stand keep this value, which none of the boxes use, so
    // they can be told from the drawing.
    Fill(p, w, h, kIconTransparent);
    Box(p, w, h, 2, 4, w - 2, h - 8, 0x404040);
    Box(p, w, h, 4, 6, w - 4, h - 10, 0x0060C0);
    Box(p, w, h, w / 2 - 2, h - 8, w / 2 + 2, h - 4, 0x404040);
    Box(p, w, h, w / 4, h - 4, w * 3 / 4, h - 2, 0x404040);
}

void LogoFrame(int n, Pixels p, LONG w, LONG h) {
    Fill(p, w, h, kBlack);
    // A bar through the centre turning by 6 degrees a frame, half a turn over the 30 frames.
    const double angle = 3.14159265358979 * static_cast<double>(n % 30) / 30.0;
    const LONG cx = w / 2, cy = h / 2;
    const double r = static_cast<double>(std::min(w, h) / 2 - 2);
    const LONG ex = static_cast<LONG>(std::lround(r * std::cos(angle)));
    const LONG ey = static_cast<LONG>(std::lround(r * std::sin(angle)));
    // Drawn through the centre to both sides, the bar looks the same after half a turn, so frame
    // 29 leads smoothly back to frame 0. Frame 0 is horizontal and frame 15 vertical; with r = 30,
    // frame 10 (60 degrees) gives ex = 15 and ey = 26. Since y grows downwards, it turns
    // clockwise.
    Line(p, w, h, cx - ex, cy - ey, cx + ex, cy + ey, 0xF0C020);
    // The exclusive right and bottom edges make the hub 5 by 5 pixels, centred on the bar.
    Box(p, w, h, cx - 2, cy - 2, cx + 3, cy + 3, kWhite);
}

} // namespace kvxpanel::pictures

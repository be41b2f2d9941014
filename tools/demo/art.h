// The demo's pictures: a 5x7 bitmap font rendered into glyph strings and 1 bpp bitmaps, the 8x8
// brush patterns, and the host images (desktop icons and a landscape "photo") as colour
// functions.
#pragma once

#include "tools/demo/canvas.h"

namespace demo {

// Text in the 5x7 font, each glyph in a 6x7 cell (one column of spacing), scaled by `scale`.
// Letters are upper case; characters without a glyph draw as blanks.
LONG TextWidth(const char* text, LONG scale);
LONG TextHeight(LONG scale);
// A 1 bpp bitmap of the text: 1 bits where the glyphs are.
Bitmap TextBitmap(const char* text, LONG scale);

// The text as a string of glyphs for TextOut, its top-left pixel at (x, y): a fixed-pitch string
// (one cell of 6 x scale pixels a character) of the font's glyph images at `scale`, handed out
// in batches as GDI enumerates long strings.
class TextString {
public:
    TextString(const char* text, LONG x, LONG y, LONG scale);
    STROBJ* get() { return &str_; }
    // The text's cells: TextWidth x TextHeight at (x, y).
    const RECTL& Cells() const { return cells_; }

private:
    plat::EngString str_;
    RECTL cells_;
};

// An 8x8 colour pattern of bricks in the screen's format.
Bitmap BrickPattern(const ColorMap& map);
// An 8x8 1 bpp checkerboard (every other pixel), for a two-colour dither brush.
Bitmap CheckerPattern();

enum class Icon { Computer, Folder, Note };
// Pixel (x, y) of a `size` x `size` desktop icon over the background colour.
Rgb IconPixel(Icon icon, LONG x, LONG y, LONG size, Rgb background);
// Pixel (x, y) of a cx x cy landscape picture: sky, sun, mountains, a lake and a meadow.
Rgb PhotoPixel(LONG x, LONG y, LONG cx, LONG cy);

} // namespace demo

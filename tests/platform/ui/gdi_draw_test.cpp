// GDI drawing of the stand-in on memory bitmaps and windows: raster operations of block
// transfers, pattern fills, rectangles, lines and text, read back as pixels.
#include <cstring>

#include "tests/platform/ui/ui_fixture.h"

namespace kvxtest {
namespace {

using GdiDrawTest = UiTest;

// A memory bitmap of w x h filled with one colour, selected into a new memory context.
struct MemoryBitmap {
    MemoryBitmap(int w, int h, COLORREF colour) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(colour);
        RECTL all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~MemoryBitmap() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(GdiDrawTest, BlockTransfersCombineByTheirRasterOperation) {
    // Source 0x0F0F0F over target 0x3C3C3C: the expected values from the operations' truth tables.
    struct Case {
        DWORD rop;
        COLORREF expected;
    };
    const Case cases[] = {
        {SRCCOPY, RGB(0x0F, 0x0F, 0x0F)},    {SRCPAINT, RGB(0x3F, 0x3F, 0x3F)},
        {SRCAND, RGB(0x0C, 0x0C, 0x0C)},     {SRCINVERT, RGB(0x33, 0x33, 0x33)},
        {NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)}, {DSTINVERT, RGB(0xC3, 0xC3, 0xC3)},
        {BLACKNESS, RGB(0, 0, 0)},           {WHITENESS, RGB(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        MemoryBitmap source(4, 4, RGB(0x0F, 0x0F, 0x0F));
        MemoryBitmap target(8, 8, RGB(0x3C, 0x3C, 0x3C));
        EXPECT_TRUE(BitBlt(target.dc, 2, 2, 4, 4, source.dc, 0, 0, c.rop));
        EXPECT_EQ(GetPixel(target.dc, 3, 3), c.expected) << std::hex << c.rop;
        EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(0x3C, 0x3C, 0x3C)) << "outside is untouched";
    }
}

TEST_F(GdiDrawTest, MemoryContextsStartWithTheirOwnBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(GetPixel(dc, 0, 0), CLR_INVALID) << "a 1 x 1 bitmap is selected";
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiDrawTest, SourceOutsideItsBitmapIsNotRead) {
    MemoryBitmap source(4, 4, RGB(0xFF, 0, 0));
    MemoryBitmap target(8, 8, RGB(0, 0, 0xFF));
    EXPECT_TRUE(BitBlt(target.dc, 0, 0, 8, 8, source.dc, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(target.dc, 2, 2), RGB(0, 0, 0xFF)) << "the target shrank with the source";
}

// The built-in font is proportional: each character advances by its own width. Expected widths
// from the glyphs' drawings: a blank 3, "i" and "l" 2 (one column and a space), "r" and "t" 4,
// most small letters 5, "m" and "w" 6, most capitals 6 or 7, "M" and "W" 8, digits 6.
TEST_F(GdiDrawTest, TextExtentsAddEachCharactersOwnWidth) {
    HDC dc = CreateCompatibleDC(nullptr);
    const struct {
        const char* text;
        LONG width;
    } cases[] = {
        {"", 0},        {" ", 3},    {"i", 2},    {"l", 2},    {"m", 6},     {"W", 8},
        {"M", 8},       {"I", 4},    {"0", 6},    {"iiii", 8}, {"MMMM", 32}, {"Brightness", 46},
        {"Faster", 29}, {"a b", 13}, {"\x7F", 6}, // "?" for a character without a glyph
    };
    for (const auto& c : cases) {
        SIZEL size{};
        ASSERT_TRUE(
            GetTextExtentPoint32A(dc, c.text, static_cast<int>(std::strlen(c.text)), &size));
        EXPECT_EQ(size.cx, c.width) << '"' << c.text << '"';
        EXPECT_EQ(size.cy, 13) << "one line";
        RECTL r{10, 20, 10, 20};
        EXPECT_EQ(DrawTextA(dc, c.text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX), 13);
        EXPECT_EQ(r.right - r.left, c.width) << '"' << c.text << '"';
    }
    RECTL r{0, 0, 0, 0};
    DrawTextA(dc, "&Load", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, 21) << "the mnemonic mark takes no room: L 6, o 5, a 5, d 5";
    EXPECT_TRUE(DeleteDC(dc));
}

// Word breaks fall where the next word would pass the width, measured in pixels. The words of
// "Load this tab in the future" are 21, 16, 14, 7, 14 and 27 pixels wide with blanks of 3: the
// whole is 114, "Load this tab" 57, "in the future" 54, "tab in the" 41.
TEST_F(GdiDrawTest, WordBreaksFallAtTheWidthInPixels) {
    HDC dc = CreateCompatibleDC(nullptr);
    const struct {
        LONG width;
        int lines;
        LONG widest;
    } cases[] = {
        {114, 1, 114}, {113, 2, 84}, {60, 2, 57}, {57, 2, 57}, {56, 3, 41},
    };
    for (const auto& c : cases) {
        RECTL r{0, 0, c.width, 0};
        const int height = DrawTextA(dc, "Load this tab in the future", -1, &r,
                                     DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        EXPECT_EQ(height, 13 * c.lines) << "width " << c.width;
        EXPECT_EQ(r.right, c.widest) << "width " << c.width;
    }
    EXPECT_TRUE(DeleteDC(dc));
}

// Glyphs sit 3 rows below the line's top (the leading), each at the sum of the advances before
// it; a mnemonic's underline lies on the row below the baseline, under its character alone.
TEST_F(GdiDrawTest, GlyphsLieWhereTheirAdvancesPutThem) {
    MemoryBitmap target(40, 16, RGB(255, 255, 255));
    SetBkMode(target.dc, TRANSPARENT);
    RECTL r{2, 1, 40, 16};
    DrawTextA(target.dc, "il&T", -1, &r, DT_SINGLELINE);
    auto ink = [&](int x, int y) { return GetPixel(target.dc, x, y) == RGB(0, 0, 0); };
    // "i": its dot on row 1 + 3, its stem on rows 1 + 5 to 1 + 9, in column 2.
    EXPECT_TRUE(ink(2, 4));
    EXPECT_FALSE(ink(2, 5));
    EXPECT_TRUE(ink(2, 6));
    EXPECT_TRUE(ink(2, 10));
    EXPECT_FALSE(ink(2, 3)) << "the leading is blank";
    EXPECT_FALSE(ink(3, 6)) << "the space after the i";
    // "l" two columns on, "T" two more, its bar 5 pixels wide.
    EXPECT_TRUE(ink(4, 4));
    EXPECT_TRUE(ink(4, 10));
    EXPECT_FALSE(ink(5, 4));
    for (int x = 6; x < 11; ++x) {
        EXPECT_TRUE(ink(x, 4)) << x;
        EXPECT_TRUE(ink(x, 11)) << "underlined, column " << x;
    }
    EXPECT_FALSE(ink(11, 4));
    EXPECT_FALSE(ink(4, 11)) << "only the mnemonic's character is underlined";
}

TEST_F(GdiDrawTest, WindowPaintingShowsInTheSnapshot) {
    HWND window = Window(40, 30);
    ASSERT_NE(window, nullptr);
    MemoryBitmap picture(6, 5, RGB(0xFF, 0xFF, 0));
    // The window's first painting (its background) first, so it does not cover what follows.
    UpdateWindow(window);
    HDC hdc = GetDC(window);
    EXPECT_TRUE(BitBlt(hdc, 10, 8, 6, 5, picture.dc, 0, 0, SRCCOPY));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0x80, 0));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    MoveToEx(hdc, 0, 20, nullptr);
    LineTo(hdc, 30, 20);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    ReleaseDC(window, hdc);
    const plat::ui::Image image = plat::ui::SnapshotClient(window);
    ASSERT_EQ(image.width, 40);
    EXPECT_EQ(image.At(10, 8), 0xFFFF00u);
    EXPECT_EQ(image.At(15, 12), 0xFFFF00u);
    EXPECT_NE(image.At(16, 12), 0xFFFF00u);
    EXPECT_EQ(image.At(0, 20), 0x008000u);
    EXPECT_EQ(image.At(29, 20), 0x008000u);
    EXPECT_NE(image.At(30, 20), 0x008000u) << "the end point is excluded";
    DestroyWindow(window);
}

} // namespace
} // namespace kvxtest

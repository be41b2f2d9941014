// GDI drawing of the stand-in on memory bitmaps and windows: raster operations of block
// transfers, pattern fills, rectangles, lines and text, read back as pixels.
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

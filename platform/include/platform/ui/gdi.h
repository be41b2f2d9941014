// GDI's drawing calls of the stand-in platform: device contexts for memory bitmaps besides those of
// windows and the screen (platform/win32/winuser.h), the GDI objects (bitmaps, pens, brushes,
// fonts, icons), and drawing that really happens: block transfers with their raster operations,
// stretched copies, pattern fills, rectangles, lines and polylines, and text in the platform's
// one built-in font. Declared from the interface's documented names; only what the system uses.
//
// Every drawing call runs the window manager's engine routines (EngBitBlt, EngStretchBlt,
// EngLineTo, EngTextOut) on 32-bit surfaces: a bitmap GDI makes is an engine bitmap (an HBITMAP
// is the engine's bitmap handle), and a window's device context draws into the drawing surface
// of its top-level window, offset to the window's client area and clipped to it (and to its
// update region between BeginPaint and EndPaint). Coordinates are pixels (the text mapping mode).
// The screen's device context reaches the display driver through escapes only: drawing on it
// fails. Objects belong to the process that made them and end with it.
#pragma once

#include <cstdint>

#include "platform/base/ntdef.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

struct HSURF__;
using HBITMAP = HSURF__*; // the window manager's engine bitmaps (platform/ddi/winddi.h)
struct HPEN__;
using HPEN = HPEN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
using HGDIOBJ = void*;

using COLORREF = DWORD; // 0x00BBGGRR
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 |
           static_cast<COLORREF>(blue) << 16;
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- objects ------------------------------------------------------------------------------------
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
// Stock objects are shared by every process and never deleted.
HGDIOBJ GetStockObject(int i);

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
// Solid pens of any width (a width of 0 or 1 is one pixel); PS_NULL draws nothing; the dashed
// styles are drawn solid.
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Selects a bitmap (into a memory context only; one context at a time), pen, brush or font;
// answers the object it replaces, NULL on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// FALSE for an object of another process and a bitmap selected into a context; a stock object
// stays (TRUE).
BOOL DeleteObject(HGDIOBJ ho);

// ---- palettes -----------------------------------------------------------------------------------
struct HPALETTE__;
using HPALETTE = HPALETTE__*;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);
// A logical palette: the version (0x300) and palNumEntries entries.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);
inline constexpr WORD kLogPaletteVersion = 0x300;

// A palette object of the calling process with the record's entries (1 to 65535 of them); NULL
// for a null record, a version other than 0x300 or no entries. DeleteObject deletes it.
HPALETTE CreatePalette(const LOGPALETTE* plpal);
// The index of the entry nearest to the colour: the smallest sum of the squared differences of
// red, green and blue, the lowest index among equals. CLR_INVALID for an unknown palette.
UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
static_assert(sizeof(BITMAP) == 24);
// A bitmap's BITMAP record (32 bits per pixel, its bits for a section), a pen's or brush's colour;
// the bytes written, 0 for an unknown object or a buffer too small.
int GetObjectA(HGDIOBJ h, int c, LPVOID pv);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType; // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

// Memory contexts start with a 1 x 1 bitmap selected; drawing goes to the bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// 32 bits per pixel, BI_RGB, either row order: the bitmap and (ppvBits) its pixels.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);

// ---- drawing ------------------------------------------------------------------------------------
// Raster operations: the ROP3 in bits 16-23 (SRCCOPY, which DirectDraw shares, is in
// platform/win32/wingdi.h).
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// The part of the source outside its bitmap is not read (the target rectangle shrinks with it);
// a raster operation with a pattern uses the target context's brush.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Samples the source rectangle onto the target rectangle (mirrored for negative sizes), then
// combines it with the target by the raster operation.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// The outline in the pen, the inside filled with the brush; right and bottom excluded.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hDC, const RECTL* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECTL* lprc, HBRUSH hbr);
BOOL MoveToEx(HDC hdc, int x, int y, POINTL* lppt);
// From the current position to (x, y) in the pen, the end point excluded.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINTL* apt, int cpt);
// The colour of a pixel of the context's bitmap or window; CLR_INVALID outside it.
COLORREF GetPixel(HDC hdc, int x, int y);
// Sets a pixel of the context's bitmap or window and answers the colour it shows; CLR_INVALID
// outside what the context may change. A window this layer does not draw (a window of the window
// manager alone, such as an OpenGL window) is painted on the screen through the display driver,
// in the nearest colour the display mode has, within what shows of the window (not off the
// screen, nor under a window above it).
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// Copies a rectangle of a 32-bit BI_RGB device-independent bitmap (pixels 0x00RRGGBB, rows
// top-down for a negative biHeight, else bottom-up; the source rectangle at (xSrc, ySrc) of the
// bitmap's own coordinates, whose origin is its first row in memory for top-down rows and its last
// for bottom-up ones) to (xDest, yDest) of the context. Only whole bitmaps are taken (startScan 0,
// cLines the bitmap's height). A window this layer does not draw is painted on the screen through
// the display driver in one block copy, in the display mode's colours, within what shows of the
// window, as SetPixel paints it. Answers cLines, 0 when the call is refused.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT cLines, const void* bits, const BITMAPINFO* bmi,
                      UINT colorUse);

// ---- text ---------------------------------------------------------------------------------------
// One built-in font for every face and size asked for: a proportional face whose glyphs advance
// by their own widths (capitals 5 to 8 pixels, small letters 2 to 6, a blank 3) in lines 13
// pixels high (the baseline 10 pixels down, descenders below it).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
// The text with its top-left corner at (x, y); the cells are filled with the background colour
// in OPAQUE mode.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZEL* psizl);

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
// Text in the rectangle: aligned, broken at blanks with DT_WORDBREAK, and (without DT_NOPREFIX)
// "&x" drawn as x underlined, "&&" as "&". The height of the text drawn.
int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, RECTL* lprc, UINT format);

// ---- icons --------------------------------------------------------------------------------------
// The icon's picture where its mask is clear, at its own size (cxWidth, cyWidth 0) or stretched.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
inline constexpr UINT DI_NORMAL = 0x0003;

// GDI's user-mode calls of the stand-in platform that reach a display driver: escapes and pixel
// formats on a device context, and GDI's pixel-format descriptor, the 40-byte record that
// describes a pixel format (pixel type, colour, accumulation, depth and stencil bits, the
// double-buffer and stereo flags).
#pragma once

#include <cstddef>

#include "platform/base/ntdef.h"

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iPixelType) == 8);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask) == 28);

// dwFlags bits.
inline constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr DWORD PFD_STEREO = 0x00000002;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
inline constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr DWORD PFD_SWAP_COPY = 0x00000400;
inline constexpr BYTE PFD_MAIN_PLANE = 0;

// iPixelType values.
inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_TYPE_COLORINDEX = 1;

// The raster operation that copies the source (the ROP3 0xCC in bits 16-23), GDI's and
// DirectDraw's alike; GDI's others are in platform/ui/gdi.h.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// ---- escapes ------------------------------------------------------------------------------------
// Sends escape nEscape to the display driver of the device context's display with GDI's kernel
// copies of the two buffers; the driver's answer is returned (greater than 0 done, 0 not
// supported) and the output copied back. For OPENGL_CMD (0x1100) GDI fills the header's two object
// words as the header's flags ask: the window object the driver keeps for the context's window
// (0 when it has none, and always for the screen's context) and a colour translation; whatever
// the caller put there is replaced. An unknown context answers -1 (ERROR_INVALID_HANDLE), a
// context without an enabled display 0.
int ExtEscape(HDC hdc, int nEscape, int cbInput, const char* lpszInData, int cbOutput,
              char* lpszOutData);

// Under Windows 9x (platform/win32/version.h) an escape goes to that system's display driver
// (platform/win9x/win9x.h) instead.

// ---- device capabilities ------------------------------------------------------------------------
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
// The screen's width (HORZRES) or height (VERTRES) in pixels, its bits per pixel (BITSPIXEL) and
// planes (PLANES, 1) for any device context of the calling process; 0 for another index, an
// unknown context or no enabled display.
int GetDeviceCaps(HDC hdc, int index);

// ---- pixel formats ------------------------------------------------------------------------------
// The display driver's description of format iPixelFormat (1-based) into the first nBytes of
// ppfd (none copied when ppfd is NULL); the number of formats it has, 0 on failure.
int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd);
// Sets the pixel format of the context's window, once: the window must belong to the calling
// process and the format be one the driver describes; the display driver is told
// (DrvSetPixelFormat). Setting the format the window already has succeeds without the driver.
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
// The format set on the context's window, 0 when none.
int GetPixelFormat(HDC hdc);

// ---- buffer swaps -------------------------------------------------------------------------------
// Presents the back buffer of the context's window: first the OpenGL runtime of the calling
// process (when one is loaded) flushes the rendering context current on the calling thread for
// that window, then GDI hands the window object of the window to the display driver's
// DrvSwapBuffers under the device lock and returns its answer. A context of the screen or of a
// window without a pixel format (no window object) answers FALSE with ERROR_INVALID_PIXEL_FORMAT;
// an unknown context FALSE with ERROR_INVALID_HANDLE.
BOOL SwapBuffers(HDC hdc);

namespace plat::win32 {
// What the OpenGL runtime does before GDI swaps a window's buffers: flush the context current on
// the calling thread when it draws into the window of `hdc`. Registered by the runtime for the
// calling process when it loads a driver; nullptr removes it.
using SwapFlushProc = void (*)(HDC hdc);
void SetSwapFlushProc(SwapFlushProc proc);
} // namespace plat::win32

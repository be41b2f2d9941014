// Placeholders of the user-mode GDI calls the TV-output driver makes on the screen: a device
// context of the desktop window, ExtEscape on it, its size through GetDeviceCaps, and
// ChangeDisplaySettingsA. The platform's user-mode GDI (the device contexts and escapes of the
// OpenGL driver's kernel-half work) replaces them; until then they reach the display through a
// seam that the tests and the demo connect (SetDisplay), with the platform's names so that the
// switch drops this header and nothing else.
//
// Under Windows 9x an escape goes to that system's display driver (platform/win9x/win9x.h), as
// the platform's ExtEscape will route it.
#pragma once

#include "platform/win32/messagebox.h"
#include "platform/win32/win32.h"

namespace kvxtvout::gdi {

// What the seam needs of the display: the escapes of the primary surface's driver (the buffers
// stand for GDI's copies), the screen's size, and a reset of its mode.
class Display {
public:
    virtual ~Display() = default;
    virtual int Escape(int escape, int inBytes, const void* in, int outBytes, void* out) = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual LONG ResetMode() = 0;
};
// Connects the display (nullptr disconnects it: no device context can be had).
void SetDisplay(Display* display);

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr DWORD CDS_RESET = 0x40000000;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_FAILED = -1;

HWND GetDesktopWindow();
// A device context of the screen; null without a display.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput,
              LPSTR lpszOutData);
int GetDeviceCaps(HDC hdc, int index);
LONG ChangeDisplaySettingsA(void* lpDevMode, DWORD dwFlags);

} // namespace kvxtvout::gdi

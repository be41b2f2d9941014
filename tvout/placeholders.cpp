// Placeholders of the user-mode GDI calls (placeholders.h); replaced by the platform's user-mode
// GDI when it arrives.
#include "placeholders.h"

#include <atomic>

#include "platform/win32/version.h"
#include "platform/win9x/win9x.h"

namespace kvxtvout::gdi {

namespace {

std::atomic<Display*> gDisplay{nullptr};

HDC const kScreenDC = reinterpret_cast<HDC>(ULONG_PTR{0xD0C1});
HWND const kDesktop = reinterpret_cast<HWND>(ULONG_PTR{0x0010});

} // namespace

void SetDisplay(Display* display) {
    gDisplay = display;
}

HWND GetDesktopWindow() {
    return kDesktop;
}

HDC GetDC(HWND) {
    return gDisplay.load() != nullptr ? kScreenDC : nullptr;
}

int ReleaseDC(HWND, HDC hDC) {
    return hDC == kScreenDC ? 1 : 0;
}

int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput,
              LPSTR lpszOutData) {
    if (plat::win32::PlatformId() != VER_PLATFORM_WIN32_NT) {
        return plat::win9x::DisplayEscape(nEscape, cbInput, lpszInData, cbOutput, lpszOutData);
    }
    Display* display = gDisplay.load();
    if (hdc != kScreenDC || display == nullptr) {
        return 0;
    }
    return display->Escape(nEscape, cbInput, lpszInData, cbOutput, lpszOutData);
}

int GetDeviceCaps(HDC hdc, int index) {
    Display* display = gDisplay.load();
    if (hdc != kScreenDC || display == nullptr) {
        return 0;
    }
    return index == HORZRES ? display->Width() : index == VERTRES ? display->Height() : 0;
}

LONG ChangeDisplaySettingsA(void* lpDevMode, DWORD dwFlags) {
    Display* display = gDisplay.load();
    if (lpDevMode != nullptr || dwFlags != CDS_RESET || display == nullptr) {
        return DISP_CHANGE_FAILED;
    }
    return display->ResetMode();
}

} // namespace kvxtvout::gdi

// The Settings page (template 430 on Windows NT, 422 on Windows 9x): the board's animated logo
// over a background, the board's busy cursor and wallpaper for the user's desktop, and on
// Windows 9x the 3D image-quality slider (the Direct3D mip-map bias) and the DirectX mode; it
// opens the Select Tabs and D3D Advanced Settings dialogs.
#pragma once

#include "platform/ui/user.h"

namespace kvxpanel {

// What the page keeps; module-wide, since one Settings page exists at a time and the animation
// goes on where it stopped when a new page opens.
struct SettingsPageState {
    HWND page = nullptr;
    char settingsKey[256] = {};
    char wallpaper[13] = {};
    HDC pageDc = nullptr;
    char directXMode[8] = {};
    // The controls as last read or applied.
    LRESULT slider = 0;
    UINT cursorBox = 0;     // box 404
    UINT backgroundBox = 0; // box 405
    UINT standardDx = 0;    // radio 1155
    HBITMAP background = nullptr;
    HBITMAP logo = nullptr;
    HBITMAP logoMask = nullptr;
    POINT logoAt{};
    LONG width = 0;
    LONG height = 0;
    HDC memory = nullptr;
    int frame = 200;
};

void LoadSettingsPageState(HWND page);
void ApplySettingsIfChanged(HWND page);
int QualitySliderChanged(HWND page);

} // namespace kvxpanel

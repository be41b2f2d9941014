// The dialog procedures of the Settings, Color and Information pages, which CShellExt::AddPages
// gives the property sheet, and the D3D Advanced Settings dialog the Settings page opens.
#pragma once

#include "platform/ui/user.h"

namespace kvxpanel {

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kvxpanel

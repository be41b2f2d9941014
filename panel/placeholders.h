// The dialog procedures of the Settings, Color and Information pages. Until those pages are built
// (placeholders.cpp), each shows its template and answers context help.
#pragma once

#include "platform/ui/user.h"

namespace kvxpanel {

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kvxpanel

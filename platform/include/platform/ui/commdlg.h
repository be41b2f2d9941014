// The common file dialogs of the stand-in user interface: the Open and Save dialogs. There is no
// user to pick a file: each call is recorded and answered as the test or the demo scripted it
// (platform/ui/automation.h), as a chosen path or a cancel. Declared from the interface's
// documented names; only what the system uses.
#pragma once

#include "platform/ui/user.h"

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of description and pattern, each ending in a zero, then a zero
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile; // in: the initial name; out: the chosen path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};
static_assert(sizeof(OPENFILENAMEA) == 76);

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the scripted path in lpstrFile (and its file name's and extension's offsets), or
// FALSE for a scripted cancel (CommDlgExtendedError 0) or a path longer than nMaxFile - 1
// (FNERR_BUFFERTOOSMALL). A record smaller than 76 bytes is refused. Without a script the user
// cancels.
BOOL GetOpenFileNameA(OPENFILENAMEA* lpofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* lpofn);
DWORD CommDlgExtendedError();

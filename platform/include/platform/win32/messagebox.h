// What a user-mode module says to the user and to the debugger besides MessageBoxA (winuser.h):
// the box styles and answers, OutputDebugStringA, and the record of the boxes shown. The stand-in
// has no screen to show a box on: every box is recorded (with the calling process, its owner
// window, text, caption and style) and answered as if the user pressed the first button; debug
// strings land in the system's debug log (plat::DebugOutput). A test scripts the user's answers
// in advance (AnswerMessageBox); a box without one gets the first button.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"

inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
// A box a service shows on the user's desktop; recorded like any other here.
inline constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;

inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// As MessageBoxA; the record keeps the texts with every character above 0x7F as '?'.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

void OutputDebugStringA(LPCSTR lpOutputString);

namespace plat::win32 {

struct MessageBoxRecord {
    ProcessId process;
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    WORD language = 0; // MessageBoxExA's; 0 for MessageBoxA
};
// Every box shown since the last ResetSystem() or ClearMessageBoxes().
std::vector<MessageBoxRecord> MessageBoxes();
// Forgets the record and the answers not yet used.
void ClearMessageBoxes();
// The answer of the next box shown (IDOK, IDCANCEL, IDYES, IDNO, ...); answers are used in the
// order they were given.
void AnswerMessageBox(int answer);

} // namespace plat::win32

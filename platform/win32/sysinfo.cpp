// The platform's version, message boxes and debug strings of the user-mode stand-in (version.h,
// messagebox.h).
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/win32/messagebox.h"
#include "platform/win32/version.h"
#include "win32_internal.h"

namespace {

// Reports a configurable Windows version and stands in for message boxes without showing or
// waiting for anything. MessageBoxA and MessageBoxW both end in ShowMessageBox, which records the
// box, picks an answer and writes the text as debug output. Answers queued beforehand by
// AnswerMessageBox are used up in order, one per box. The platform id is a lone atomic, while
// boxes and answers share one mutex.
std::atomic<DWORD> gPlatformId{VER_PLATFORM_WIN32_NT};

struct MessageBoxState {
    std::mutex lock;
    std::vector<plat::win32::MessageBoxRecord> boxes;
    std::deque<int> answers;
};

MessageBoxState& Boxes() {
    static MessageBoxState state;
    return state;
}

} // namespace

// The caller must set dwOSVersionInfoSize to exactly this structure's size before the call;
// otherwise nothing is written.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (lpVersionInformation == nullptr ||
        lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The platform id decides the rest: NT gives 4.0 build 1381, any other id gives 4.10 build
    // 1998.
    const bool nt = gPlatformId.load() == VER_PLATFORM_WIN32_NT;
    lpVersionInformation->dwMajorVersion = 4;
    lpVersionInformation->dwMinorVersion = nt ? 0 : 10;
    lpVersionInformation->dwBuildNumber = nt ? 1381 : 1998;
    lpVersionInformation->dwPlatformId = gPlatformId.load();
    // Clears the whole field, so the bytes after the short string are zero too.
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    std::strcpy(lpVersionInformation->szCSDVersion, nt ? "Service Pack 6" : "");
    return TRUE;
}

namespace plat::win32 {

int ShowMessageBox(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType,
                   WORD language) {
    MessageBoxState& s = Boxes();
    // The low four bits of uType select the buttons, so icon and other flags do not disturb the
    // test. This default stands only if no answer is queued; a queued one is returned even if the
    // box has no such button.
    int answer = (uType & 0xF) == MB_YESNO ? IDYES : IDOK;
    {
        std::lock_guard guard(s.lock);
        s.boxes.push_back({plat::CurrentProcess(), hWnd, lpText ? lpText : "",
                           lpCaption ? lpCaption : "", uType, language});
        if (!s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
    }
    // Runs after the lock is released, so the output path is not called with the state held.
    plat::DebugOutput(std::string(lpCaption ? lpCaption : "") + ": " + (lpText ? lpText : ""));
    return answer;
}

} // namespace plat::win32

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    return plat::win32::ShowMessageBox(hWnd, lpText, lpCaption, uType, 0);
}

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // Null becomes an empty string, and each UTF-16 unit from 0x80 up becomes '?', so a surrogate
    // pair gives two.
    auto narrow = [](LPCWSTR text) {
        std::string s;
        for (; text != nullptr && *text != 0; ++text) {
            s += *text < 0x80 ? static_cast<char>(*text) : '?';
        }
        return s;
    };
    const std::string text = narrow(lpText);
    const std::string caption = narrow(lpCaption);
    return plat::win32::ShowMessageBox(hWnd, lpText ? text.c_str() : nullptr,
                                       lpCaption ? caption.c_str() : nullptr, uType, 0);
}

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString != nullptr) {
        plat::DebugOutput(lpOutputString);
    }
}

namespace plat {
namespace win32 {

void SetPlatformId(DWORD platformId) {
    gPlatformId = platformId;
}

DWORD PlatformId() {
    return gPlatformId.load();
}

std::vector<MessageBoxRecord> MessageBoxes() {
    MessageBoxState& s = Boxes();
    std::lock_guard guard(s.lock);
    return s.boxes;
}

// Also drops unused answers, which would otherwise go to later boxes.
void ClearMessageBoxes() {
    MessageBoxState& s = Boxes();
    std::lock_guard guard(s.lock);
    s.boxes.clear();
    s.answers.clear();
}

// Must be called before the box it is meant for, as ShowMessageBox does not wait for an answer.
void AnswerMessageBox(int answer) {
    MessageBoxState& s = Boxes();
    std::lock_guard guard(s.lock);
    s.answers.push_back(answer);
}

} // namespace win32

namespace internal {

void ResetUserModeInfo() {
    win32::SetPlatformId(VER_PLATFORM_WIN32_NT);
    win32::ClearMessageBoxes();
}

} // namespace internal
} // namespace plat

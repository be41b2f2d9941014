// What the user interface shows besides windows, with a test's answers: the Open and Save dialogs
// (recorded, answered as scripted), WinHelp (recorded with its help-context map), message boxes
// in a language, and the beep.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "../win32/win32_internal.h"
#include "platform/ui/automation.h"
#include "platform/ui/commdlg.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// Answers are queued by a test and used up in order, one for each valid dialog, while the two
// record lists only grow until they are reset. The lock guards all of it.
struct RecordState {
    std::mutex lock;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<FileDialogRecord> fileDialogs;
    std::vector<HelpRecord> help;
    DWORD lastError = 0;
};

RecordState& State() {
    static RecordState state;
    return state;
}

// The pairs of a filter: strings ending in a zero each, the list ending in an empty one.
std::vector<std::string> FilterStrings(LPCSTR filter) {
    // The limits bound the reading of a list that lacks its closing empty string.
    constexpr std::size_t kMostStrings = 64, kLongest = 1024;
    std::vector<std::string> strings;
    while (filter != nullptr && *filter != '\0' && strings.size() < kMostStrings) {
        const std::size_t n = strnlen(filter, kLongest);
        strings.emplace_back(filter, n);
        // No zero was found within the limit, so the start of the next string is unknown and the
        // reading stops.
        if (n == kLongest) {
            break;
        }
        // Steps over the string and its zero: "Text", "*.txt" and the empty string move the
        // pointer by 5, then by 6, and then end the loop with two strings.
        filter += n + 1;
    }
    return strings;
}

BOOL FileDialog(OPENFILENAMEA* ofn, bool save) {
    RecordState& s = State();
    // A request refused here is not recorded and uses up no answer.
    if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAMEA) || ofn->lpstrFile == nullptr ||
        ofn->nMaxFile == 0) {
        std::lock_guard guard(s.lock);
        s.lastError = 0x0001; // CDERR_STRUCTSIZE
        return FALSE;
    }
    FileDialogRecord record;
    record.save = save;
    record.owner = ofn->hwndOwner;
    record.filter = FilterStrings(ofn->lpstrFilter);
    record.title = ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : "";
    // The caller's buffer is read only up to its stated size, even if it holds no zero.
    record.initialFile = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    record.defaultExtension = ofn->lpstrDefExt != nullptr ? ofn->lpstrDefExt : "";
    record.flags = ofn->Flags;
    record.maxFile = ofn->nMaxFile;
    std::optional<std::string> answer;
    {
        // The lock covers only the shared state; the caller's buffers are filled after it is let
        // go.
        std::lock_guard guard(s.lock);
        s.fileDialogs.push_back(record);
        if (!s.fileAnswers.empty()) {
            answer = std::move(s.fileAnswers.front());
            s.fileAnswers.pop_front();
        }
        // Cleared before the outcome is known, so after a cancel CommDlgExtendedError gives 0,
        // which tells it from a failure.
        s.lastError = 0;
    }
    if (!answer) {
        return FALSE; // the user cancelled
    }
    std::string path = *answer;
    // Dots are looked for only from the name on, so one in a folder does not count. C:\my.dir\pic
    // with the default bmp has its name at 10 and becomes C:\my.dir\pic.bmp, with the extension at
    // offset 14.
    const std::size_t nameAt =
        path.find_last_of('\\') == std::string::npos ? 0 : path.find_last_of('\\') + 1;
    // A name typed without an extension gets the default one.
    if (!record.defaultExtension.empty() && path.find('.', nameAt) == std::string::npos) {
        path += "." + record.defaultExtension;
    }
    // The closing zero needs room too: a path of 260 characters needs a buffer of 261. The path
    // buffer is left untouched on this failure.
    if (path.size() + 1 > ofn->nMaxFile) {
        std::lock_guard guard(s.lock);
        s.lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t dot = path.find('.', nameAt);
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        const std::string title = path.substr(nameAt);
        // The title is cut to fit its buffer, with one place kept for the zero, whereas a path
        // that is too long fails the call.
        const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    return TRUE;
}

} // namespace

// An empty optional scripts a cancel. With nothing queued, a dialog is cancelled as well.
void AnswerFileDialog(std::optional<std::string> path) {
    RecordState& s = State();
    std::lock_guard guard(s.lock);
    s.fileAnswers.push_back(std::move(path));
}

std::vector<FileDialogRecord> FileDialogs() {
    RecordState& s = State();
    std::lock_guard guard(s.lock);
    return s.fileDialogs;
}

std::vector<HelpRecord> HelpRequests() {
    RecordState& s = State();
    std::lock_guard guard(s.lock);
    return s.help;
}

// Also clears the message boxes, which are recorded elsewhere and which ResetRecords leaves alone.
void ClearRecords() {
    ResetRecords();
    win32::ClearMessageBoxes();
}

void ResetRecords() {
    RecordState& s = State();
    std::lock_guard guard(s.lock);
    // Unused answers go too, or a leftover would answer the next test's dialog.
    s.fileAnswers.clear();
    s.fileDialogs.clear();
    s.help.clear();
    s.lastError = 0;
}

} // namespace plat::ui

using namespace plat;

BOOL GetOpenFileNameA(OPENFILENAMEA* lpofn) {
    return ui::FileDialog(lpofn, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* lpofn) {
    return ui::FileDialog(lpofn, true);
}

// Reading does not clear the code; it stays until the next dialog or reset.
DWORD CommDlgExtendedError() {
    ui::RecordState& s = ui::State();
    std::lock_guard guard(s.lock);
    return s.lastError;
}

BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    ui::HelpRecord record;
    record.window = hWndMain;
    record.file = lpszHelp != nullptr ? lpszHelp : "";
    record.command = uCommand;
    // Only these two commands take dwData as the address of a map. For others, or when it is zero,
    // it is recorded as a plain number.
    if ((uCommand == HELP_WM_HELP || uCommand == HELP_CONTEXTMENU) && dwData != 0) {
        // The map: pairs of control and context, up to the zero pair.
        constexpr std::size_t kMostPairs = 4096;
        const auto* words = reinterpret_cast<const DWORD*>(dwData);
        // Only a pair with both words zero ends the map, so control 5 with context 0 is kept. The
        // limit bounds a map without that end. The pairs are copied, so the record does not depend
        // on the caller's memory.
        for (std::size_t i = 0; i < kMostPairs && (words[2 * i] != 0 || words[2 * i + 1] != 0);
             ++i) {
            record.map.emplace_back(words[2 * i], words[2 * i + 1]);
        }
    } else {
        record.data = dwData;
    }
    ui::RecordState& s = ui::State();
    std::lock_guard guard(s.lock);
    s.help.push_back(std::move(record));
    return TRUE;
}

int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId) {
    return win32::ShowMessageBox(hWnd, lpText, lpCaption, uType, wLanguageId);
}

// Makes no sound and leaves no record; success is reported for every type.
BOOL MessageBeep(UINT) {
    return TRUE;
}

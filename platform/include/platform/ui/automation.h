// The other side of the stand-in user interface: what a user would do, and what a test or the
// demo reads back. The user's actions go through the messages a real control sends, so a dialog
// sees exactly what it would see; modal loops (DialogBoxParamA, PropertySheetA) run scripts that
// play the user's part inside the loop; message boxes (platform/win32/messagebox.h) and the file
// dialogs answer what was scripted; help requests are recorded; and a top-level window with its
// children is rendered into pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"

namespace plat::ui {

// ---- modal loops --------------------------------------------------------------------------------
// A modal loop takes the oldest queued script when it starts and runs it with its dialog or
// sheet once the dialog is initialised and painted; a script may open further modal loops, which
// take the following scripts. When the script returns (or there is none) and the dialog still
// runs, the loop closes it as the title bar's close box would (WM_CLOSE); a dialog that refuses
// even that is ended with -1 and counted as abandoned.
using ModalScript = std::function<void(HWND dialog)>;
void PushModalScript(ModalScript script);
std::size_t PendingModalScripts();
std::size_t AbandonedModalLoops();

// ---- the user's actions -------------------------------------------------------------------------
// Each answers false (and does nothing) for an unknown, hidden or disabled window.
// A click on a button (BM_CLICK).
bool Click(HWND button);
bool ClickItem(HWND dialog, int id);
// Replaces an edit control's text (or a drop-down combo box's edit text) as typing would.
bool TypeText(HWND edit, std::string_view text);
// Picks a combo box item (CBN_SELCHANGE; CBN_SELENDOK first).
bool PickComboItem(HWND combo, int index);
// Drags a trackbar's thumb to the position: TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK.
bool DragTrackbar(HWND trackbar, int position);
// Clicks an up-down control's upper (delta +1) or lower (delta -1) arrow.
bool ClickUpDown(HWND updown, int delta);
// The title bar's close box of a top-level window (WM_SYSCOMMAND SC_CLOSE).
bool CloseBox(HWND window);
// A right click on a control (WM_CONTEXTMENU, which a child passes to its parent).
bool RightClick(HWND control);
// F1 on a control (WM_HELP with its HELPINFO, passed up to the first window that handles it).
bool PressF1(HWND control);
// A left click at (x, y) of the window's client area with the key flags (MK_CONTROL, MK_SHIFT).
bool LeftClick(HWND window, int x, int y, WPARAM keys);
// Shows a property sheet's page as a click on its tab would.
bool PickSheetPage(HWND sheet, int index);
// The dialog window of a sheet's page, NULL while it is not made.
HWND SheetPage(HWND sheet, int index);
std::vector<std::string> SheetTabs(HWND sheet);

// ---- the message queue and timers ---------------------------------------------------------------
// Delivers the messages posted to the calling thread and paints what needs painting.
void DeliverPostedMessages();
// Moves the user interface's clock on; every timer whose time came sends WM_TIMER once.
void AdvanceTimers(DWORD milliseconds);

// ---- what the user saw --------------------------------------------------------------------------
struct Image {
    LONG width = 0;
    LONG height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row by row from the top
    std::uint32_t At(LONG x, LONG y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
// A top-level window as painted (pending painting done first); with `frame`, inside a border and
// a title bar with its caption, as the screen would show it.
Image Snapshot(HWND window, bool frame = false);
// The client area of any window, cut from its top-level window's picture.
Image SnapshotClient(HWND window);

// The top-level windows of the calling process that this layer made, in z-order from the top.
std::vector<HWND> TopLevelWindows();
// A window's text and class, for tests.
std::string WindowText(HWND window);
std::string ClassName(HWND window);

// ---- file dialogs -------------------------------------------------------------------------------
struct FileDialogRecord {
    bool save = false;
    HWND owner = nullptr;
    std::vector<std::string> filter; // descriptions and patterns in order
    std::string title;
    std::string initialFile;
    std::string defaultExtension;
    DWORD flags = 0;
    DWORD maxFile = 0;
};
// The answer of the next file dialog: a path, or std::nullopt for a cancel.
void AnswerFileDialog(std::optional<std::string> path);
std::vector<FileDialogRecord> FileDialogs();

// ---- help ---------------------------------------------------------------------------------------
struct HelpRecord {
    HWND window = nullptr;
    std::string file;
    UINT command = 0;
    std::vector<std::pair<DWORD, DWORD>> map; // HELP_WM_HELP and HELP_CONTEXTMENU
    ULONG_PTR data = 0;                       // the other commands
};
std::vector<HelpRecord> HelpRequests();

// Forgets the records, the answers and the scripts not yet used.
void ClearRecords();

} // namespace plat::ui

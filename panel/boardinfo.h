// Services several pages share: the picture loader (a built-in picture by name, or a bitmap file
// the user picks), the swap of the decimal point for the separator of the string table and back,
// and the board information every page creates (the help file's path and the board record with
// the desktop's colour depth).
#pragma once

#include <memory>
#include <string>

#include "kvx/win9x_drivers.h"
#include "platform/ui/user.h"

namespace kvxpanel {

inline constexpr std::size_t kPictureNameChars = 500;
inline constexpr char kDefaultPictureFile[] = "gamma.bmp";

// A built-in picture by its name (exact), or the bitmap file of that name; an empty name first
// asks for a file with the Open dialog (a cancel gives "gamma.bmp") and leaves the choice in
// `name`, a buffer of kPictureNameChars. A loaded file repaints the page. The caller owns the
// bitmap; NULL when nothing loads.
HBITMAP LoadNamedBitmap(HWND page, char* name);

// A copy of the text with the first "." replaced by the string table's decimal separator, and
// the reverse.
std::string ToLocalDecimal(const char* text);
std::string FromLocalDecimal(const char* text);

class CDisplayBoardInfo {
public:
    CDisplayBoardInfo();
    ~CDisplayBoardInfo();
    CDisplayBoardInfo(const CDisplayBoardInfo&) = delete;
    CDisplayBoardInfo& operator=(const CDisplayBoardInfo&) = delete;

    // Windows 9x: asks the board's VxD (AGP or PCI by the module's flag) for the record; 1 when it
    // answered.
    static int QueryBoard(DWORD code, kvx::BoardRecord* record);

    BYTE BitsPerPixel() const { return record_->bytes[kvx::kBoardRecordBitsPerPixel]; }
    const kvx::BoardRecord& Record() const { return *record_; }
    const char* HelpFile() const { return helpFile_.c_str(); }

private:
    // The record lies in the process's own memory, where the VxD's request reaches it; the
    // fallback serves when that memory cannot be had.
    kvx::BoardRecord* record_ = nullptr;
    kvx::BoardRecord fallback_{};
    std::string helpFile_;
};

} // namespace kvxpanel

// The picture loader, the decimal separator and the board information (boardinfo.h).
#include "boardinfo.h"

#include <cstring>

#include "module.h"
#include "platform/ui/commdlg.h"
#include "platform/win32/files.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

// Turns a picture name into a bitmap, swaps the first decimal mark of a text in either direction,
// and gathers the board record and the help file's path. LoadNamedBitmap tries the built-in table
// first and then a file, and writes into the caller's buffer when it had to ask for one. The two
// decimal functions mirror each other over one helper and read the separator anew on each call. A
// CDisplayBoardInfo fills its record once, in its constructor, from the screen on NT or from the
// driver elsewhere.
struct BuiltInPicture {
    const char* name;
    int bitmap;
};
constexpr BuiltInPicture kBuiltInPictures[] = {
    {"RES23", IDB_RES23}, {"STATIC", IDB_STATIC}, {"DESKTOP", IDB_DESKTOP},
    {"WATER", IDB_WATER}, {"LOGO", IDB_LOGO},
};

char DecimalSeparator() {
    char separator[4] = {};
    LoadResourceString(IDS_DECIMAL, separator, sizeof separator);
    // Only the first character of the string counts; an empty one falls back to a point.
    return separator[0] != '\0' ? separator[0] : '.';
}

std::string ReplaceFirst(const char* text, char from, char to) {
    std::string copy(text);
    const std::size_t at = copy.find(from);
    if (at != std::string::npos) {
        copy[at] = to;
    }
    return copy;
}

} // namespace

HBITMAP LoadNamedBitmap(HWND page, char* name) {
    for (const BuiltInPicture& picture : kBuiltInPictures) {
        if (std::strcmp(name, picture.name) == 0) {
            return LoadResourceBitmap(picture.bitmap);
        }
    }
    if (name[0] == '\0') {
        // The filter: the description and the pattern, each terminated, then an empty string.
        char filter[256 + 8] = {};
        const int length = LoadResourceString(IDS_BITMAP_FILTER, filter, 256);
        // The offset steps past the description's terminator, and the zeroed rest of the buffer
        // closes the list: a description of 10 characters puts the pattern at index 11, its
        // terminator at 16 and the final zero at 17.
        std::memcpy(filter + length + 1, "*.bmp", sizeof "*.bmp");
        char title[256] = {};
        LoadResourceString(IDS_OPEN_FILE, title, sizeof title);
        char file[kPictureNameChars] = {};
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = page;
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = title;
        ofn.lpstrDefExt = "bmp";
        if (GetOpenFileNameA(&ofn) && file[0] != '\0') {
            std::memcpy(name, file, kPictureNameChars);
            name[kPictureNameChars - 1] = '\0';
        } else {
            std::memcpy(name, kDefaultPictureFile, sizeof kDefaultPictureFile);
        }
    }
    auto* bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr) {
        return nullptr;
    }
    // This paints before the bitmap is returned, so a page still draws its previous picture here
    // and has to invalidate again once it holds the new one.
    InvalidateRect(page, nullptr, TRUE);
    UpdateWindow(page);
    return bitmap;
}

std::string ToLocalDecimal(const char* text) {
    return ReplaceFirst(text, '.', DecimalSeparator());
}

std::string FromLocalDecimal(const char* text) {
    return ReplaceFirst(text, DecimalSeparator(), '.');
}

CDisplayBoardInfo::CDisplayBoardInfo()
    : record_(static_cast<kvx::BoardRecord*>(
          VirtualAlloc(nullptr, sizeof(kvx::BoardRecord), MEM_COMMIT, PAGE_READWRITE))) {
    if (record_ == nullptr) {
        // Keeps record_ non-null for the accessors, which do not test it.
        record_ = &fallback_;
    }
    // Zeroed before either source is asked: if the device cannot be opened, BitsPerPixel() gives 0
    // and not leftover memory.
    std::memset(record_, 0, sizeof *record_);
    if (Module().nt) {
        HDC hdc = GetDC(GetTopWindow(nullptr));
        record_->bytes[kvx::kBoardRecordBitsPerPixel] =
            static_cast<BYTE>(GetDeviceCaps(hdc, BITSPIXEL));
        ReleaseDC(GetTopWindow(nullptr), hdc);
    } else {
        QueryBoard(kvx::kVxdQueryBoard, record_);
    }
    char directory[100] = {};
    GetSystemDirectoryA(directory, 99);
    helpFile_ = std::string(directory) + "\\Kvxpanel.hlp";
}

CDisplayBoardInfo::~CDisplayBoardInfo() {
    if (record_ != &fallback_) {
        // MEM_RELEASE requires a size of 0 and the exact address that VirtualAlloc returned.
        VirtualFree(record_, 0, MEM_RELEASE);
    }
}

int CDisplayBoardInfo::QueryBoard(DWORD code, kvx::BoardRecord* record) {
    const char* device = Module().agp ? kvx::kVxdBoardName : kvx::kVxdBoardPciName;
    HANDLE handle = CreateFileA(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD returned = 0;
    // The record is both request and answer, so its contents on entry go to the driver.
    const BOOL ok = DeviceIoControl(handle, code, record, sizeof *record, record, sizeof *record,
                                    &returned, nullptr);
    CloseHandle(handle);
    return ok ? 1 : 0;
}

} // namespace kvxpanel

// The Information page (sysinfo.h): the collector's gathering, the report, saving and copying it,
// and the page's dialog procedure (template 431 on Windows NT, 137 on Windows 9x).
//
// Choices beyond the page's own description: every fact is cut to the width of its field (a
// registry value may be of any length), and the report grows with what it holds instead of
// stopping at 999 characters, so a saved or copied report is always whole.
#include "sysinfo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "boardinfo.h"
#include "module.h"
#include "pages.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/win32/files.h"
#include "platform/win32/machine.h"
#include "platform/win32/version.h"
#include "registry.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

constexpr int kLoadInfo = 1087;
constexpr int kCopy = 3;
constexpr int kSave = 1121;
// AddLine's buffer is sized from this width, but its format string spells out the 27 again, so the
// two have to change together.
constexpr int kReportLabelWidth = 27;

// Copies a text into a field, cut to the field's width and terminated.
template <std::size_t N> void Put(char (&field)[N], const char* text) {
    // At most N - 1 characters are taken so the terminator always fits, and the source needs no
    // terminator within that reach. A null text leaves an empty field. The 30-character computer
    // name field, for example, keeps up to 29 characters.
    const std::size_t length = text != nullptr ? strnlen(text, N - 1) : 0;
    std::memcpy(field, text != nullptr ? text : "", length);
    field[length] = '\0';
}

// A REG_SZ value as ReadRegText gives it (the "NO %d" text when it cannot be read).
std::string ReadText(HKEY key, const char* name) {
    char text[1024] = {};
    // The result code is dropped on purpose of display: whatever text ends up in the buffer is
    // returned, so callers can join several values without checking each one.
    ReadRegText(key, text, sizeof text, name, nullptr);
    return text;
}

// An opened key belongs to the caller, who must close it. Failure gives null, so callers can test
// the key in the if that declares it and leave their fields empty.
HKEY OpenForReading(const char* path) {
    HKEY key = nullptr;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS ? key
                                                                                       : nullptr;
}

void AddLine(std::string& report, const char* label, const char* value) {
    char padded[kReportLabelWidth + 1];
    // The label is padded on the right so the values line up: "Operating System Version:" has 25
    // characters and gets two spaces. A label longer than 27 would be cut by the buffer size,
    // while the value is appended whole.
    std::snprintf(padded, sizeof padded, "%-27s", label);
    report += padded;
    report += value;
    report += "\r\n";
}

// One of these belongs to each page window. InfoPageProc makes it in WM_INITDIALOG, keeps its
// address in the window's DWL_USER slot and deletes it in WM_DESTROY.
struct InfoPageState {
    std::unique_ptr<CDisplayBoardInfo> boardInfo;
    std::unique_ptr<CSystemInformation> info;
};

} // namespace

// The order of the steps matters: the processor step compares the operating system name found in
// step 3, and AddFileRow in step 8 needs the system directory from step 7. A fact whose source
// cannot be opened leaves its field empty and does not stop the rest.
CSystemInformation::CSystemInformation() {
    const ModuleData& m = Module();
    // 1. Today's date by string 154.
    char picture[64] = {};
    LoadResourceString(IDS_DATE_PICTURE, picture, sizeof picture);
    // The null time makes Windows use today's date. A failed call clears the field, so no
    // half-written text reaches the report.
    if (GetDateFormatA(0, 0, nullptr, picture, date_, sizeof date_) == 0) {
        date_[0] = '\0';
    }
    // 2. The computer's name.
    char name[16] = {};
    // GetComputerNameA takes the buffer size in and writes the length out through the same
    // variable, so it has to be set before the call.
    DWORD size = sizeof name;
    Put(computerName_, GetComputerNameA(name, &size) ? name : "Unknown");
    // 3. The operating system.
    if (m.nt) {
        if (HKEY key = OpenForReading("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) {
            Put(operatingSystem_, "Windows NT");
            const std::string version = ReadText(key, "CurrentVersion") + " " +
                                        ReadText(key, "CSDVersion") +
                                        " Build:" + ReadText(key, "CurrentBuildNumber");
            Put(operatingSystemVersion_, version.c_str());
            RegCloseKey(key);
        }
    } else {
        if (HKEY key = OpenForReading("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")) {
            Put(operatingSystem_, ReadText(key, "ProductName").c_str());
            const std::string version =
                ReadText(key, "VersionNumber") + ReadText(key, "SubVersionNumber");
            Put(operatingSystemVersion_, version.c_str());
            RegCloseKey(key);
        }
        if (HKEY key = OpenForReading("SOFTWARE\\Microsoft\\DirectX")) {
            Put(directXVersion_, ReadText(key, "Version").c_str());
            RegCloseKey(key);
        }
    }
    // 4. The first processor.
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    int number = 0;
    DisplayClassKey processor =
        OpenClassInstanceFrom("Hardware\\Description\\System\\CentralProcessor", "", 0, &number);
    if (processor.key != nullptr) {
        if (m.nt) {
            DWORD mhz = 0;
            ReadRegDword(processor.key, &mhz, 266, "~MHz");
            char speed[32];
            std::snprintf(speed, sizeof speed, "%d MHz", static_cast<int>(mhz));
            Put(processorSpeed_, speed);
            Put(processorName_, ReadText(processor.key, "Identifier").c_str());
        } else if (std::strcmp(operatingSystem_, "Microsoft Windows 95") == 0) {
            Put(processorName_, system.dwProcessorType == PROCESSOR_INTEL_486
                                    ? kProcessorText486
                                    : kProcessorTextOther);
        } else {
            const std::string identifier = ReadText(processor.key, "Identifier") + " " +
                                           ReadText(processor.key, "MMXIdentifier");
            Put(processorName_, identifier.c_str());
        }
        Put(processorVendor_, ReadText(processor.key, "VendorIdentifier").c_str());
        RegCloseKey(processor.key);
    }
    // 5. and 6. Processors and memory.
    std::snprintf(processors_, sizeof processors_, "%d",
                  static_cast<int>(system.dwNumberOfProcessors));
    MEMORYSTATUS memory{};
    // The structure's length is filled in before the call, as the Windows API asks of its sized
    // structures.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    // Shifting right by 20 divides by 1048576 and drops the remainder: 134217728 bytes show as
    // "128 Mb", and 133693440 bytes, which is 127.5, as "127 Mb".
    std::snprintf(memorySize_, sizeof memorySize_, "%ld Mb",
                  static_cast<long>(memory.dwTotalPhys >> 20));
    // 7. The system directory.
    char directory[100] = {};
    // When the buffer is too small, GetSystemDirectoryA returns the size it needs, so a result at
    // or above the buffer size means there is no usable path. The text is then emptied and the
    // directory becomes a lone backslash.
    if (GetSystemDirectoryA(directory, sizeof directory) >= sizeof directory) {
        directory[0] = '\0';
    }
    const std::size_t length = std::strlen(directory);
    // The two extra bytes hold the closing backslash and the terminator, which the second copy
    // writes together. "C:\WINNT\system32" has 17 characters and takes 19 bytes. AddFileRow can
    // then append a file name directly.
    systemDirectory_ = new char[length + 2];
    std::memcpy(systemDirectory_, directory, length);
    std::memcpy(systemDirectory_ + length, "\\", 2);
    // 8. The driver files.
    if (m.nt) {
        // The driver with a subdirectory in its name must stay at index 1, because the code after
        // the loop shortens the name in that row.
        const char* names[] = {"kvxdisp.dll", "drivers\\kvxdisp.sys", "kvxaux.dll", "kvxpanel.dll"};
        for (int row = 0; row < 4; ++row) {
            AddFileRow(names[row], row);
        }
        // The miniport's row shows the file's own name.
        char* first = std::strchr(files_[1].name, '\\');
        // "drivers\kvxdisp.sys" becomes "kvxdisp.sys". A row left empty because its file could not
        // be opened has no backslash and is skipped. The source and target overlap within one
        // field, hence memmove.
        if (first != nullptr) {
            char* second = std::strchr(first + 1, '\\');
            if (second != nullptr) {
                *second = '\0';
            }
            std::memmove(files_[1].name, first + 1, std::strlen(first + 1) + 1);
        }
    } else {
        AddFileRow("kvxpanel.dll", 0);
        const char* agp[] = {"kvxd32.dll", "kvxd16.dll", "kvx.vxd"};
        const char* pci[] = {"kvxd32p.dll", "kvxd16p.dll", "kvxp.vxd"};
        // Row 0 is already taken by the panel itself, so the three names chosen by bus type fill
        // rows 1 to 3 and are indexed with row - 1.
        for (int row = 1; row < 4; ++row) {
            AddFileRow(m.agp ? agp[row - 1] : pci[row - 1], row);
        }
    }
    // 9. The video board.
    if (m.nt) {
        if (HKEY key = OpenForReading("System\\CurrentControlSet\\Services\\kvxdisp\\Device0")) {
            WORD bios[256] = {};
            if (ReadRegWords(key, bios, 0, "HardwareInformation.BiosString", 256) ==
                ERROR_SUCCESS) {
                // The BIOS text arrives as 16-bit characters and only the low byte of each is
                // kept. Stopping at 99 leaves the last byte of the 100-byte field for the
                // terminator.
                std::size_t i = 0;
                for (; i < 99 && i < 256 && bios[i] != 0; ++i) {
                    videoBiosVersion_[i] = static_cast<char>(bios[i] & 0xFF);
                }
                videoBiosVersion_[i] = '\0';
            }
            Put(driverDescription_, ReadText(key, "Device Description").c_str());
            DWORD bytes = 0;
            if (ReadRegDword(key, &bytes, 0, "HardwareInformation.MemorySize") == ERROR_SUCCESS) {
                // Whole megabytes only: 8388608 bytes give "8 Mb". When the value cannot be read
                // the field stays empty.
                std::snprintf(videoMemorySize_, sizeof videoMemorySize_, "%d Mb",
                              static_cast<int>(bytes / 1048576));
            }
            RegCloseKey(key);
        }
    } else {
        DisplayClassKey board = FindDisplayClassKey();
        if (board.key != nullptr) {
            Put(driverDescription_, ReadText(board.key, "DriverDesc").c_str());
            Put(driverDate_, ReadText(board.key, "DriverDate").c_str());
            FlushAndCloseKey(board.key);
        }
        // This stands outside the key test because the text comes from the module's data, so BIOS
        // version and video memory can be filled even when no display key is found.
        ParseDriverIdentText(m.driverIdentText);
    }
}

CSystemInformation::~CSystemInformation() {
    // The directory is a raw array owned by this object. Copying is deleted in the class, so it is
    // freed once.
    delete[] systemDirectory_;
}

// The name is stored last, after the file has been opened and its times read, so an empty name
// marks a row that failed. The row index is not checked and must be 0 to 3.
int CSystemInformation::AddFileRow(const char* name, int row) {
    SystemFileRow& r = files_[row];
    const std::string path = std::string(systemDirectory_) + name;
    // Only read sharing is granted, so the open fails while another program holds the file open
    // for writing, and the row then stays empty.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    FILETIME created{}, accessed{}, written{};
    if (!GetFileTime(file, &created, &accessed, &written)) {
        CloseHandle(file);
        return 0;
    }
    DWORD handle = 0;
    const DWORD versionBytes = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (versionBytes != 0) {
        std::vector<BYTE> block(versionBytes);
        void* value = nullptr;
        UINT length = 0;
        // The pointers VerQueryValueA hands back lie inside the block, so they are good only while
        // the vector lives. A file without version data still gets its date and size; only its
        // version stays empty.
        if (GetFileVersionInfoA(path.c_str(), handle, versionBytes, block.data()) &&
            VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) &&
            length >= 4) {
            DWORD translation = 0;
            std::memcpy(&translation, value, sizeof translation);
            char query[64];
            // The low word is the language and the high word the code page, and the key wants them
            // in that order: 0x04B00409 gives "040904b0". Only the first translation in the file
            // is used.
            std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion",
                          translation & 0xFFFF, translation >> 16);
            if (VerQueryValueA(block.data(), query, &value, &length) && length != 0) {
                // The reported length may count a terminator, so strnlen stops at the first zero
                // and never reads past the value.
                const std::string text(static_cast<const char*>(value),
                                       strnlen(static_cast<const char*>(value), length));
                Put(r.version, text.c_str());
            }
        }
    }
    FILETIME local{};
    SYSTEMTIME calendar{};
    // The time of last writing is turned into local time before it is formatted. If either
    // conversion fails, formatting is not tried and the date keeps its initial empty text.
    if (FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &calendar) &&
        GetDateFormatA(GetThreadLocale(), DATE_SHORTDATE, &calendar, nullptr, r.date,
                       sizeof r.date) == 0) {
        r.date[0] = '\0';
    }
    const unsigned long size = GetFileSize(file, nullptr);
    if (size < 1000) {
        std::snprintf(r.size, sizeof r.size, "%lu", size);
    } else {
        // The remainder is padded to three digits so its zeros survive: 20005 bytes show as
        // "20,005", not "20,5".
        std::snprintf(r.size, sizeof r.size, "%lu,%03lu", size / 1000, size % 1000);
    }
    CloseHandle(file);
    Put(r.name, name);
    return 1;
}

void CSystemInformation::ParseDriverIdentText(const char* text) {
    std::string copy = text != nullptr ? text : "";
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // The loop runs one past the last character so that the final word is also stored.
    // Neighbouring separators, such as a comma and a space, produce no empty word because i must
    // be beyond start.
    for (std::size_t i = 0; i <= copy.size(); ++i) {
        if (i == copy.size() || std::strchr(" ,\t\n", copy[i]) != nullptr) {
            if (i > start) {
                tokens.push_back(copy.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    // Each keyword takes the word after it: "Version 1.05, memory: 16" gives a BIOS version of
    // "1.05" and a memory size of "16 MB". Adding to i, not subtracting from the size, keeps the
    // test right for an empty list, and a keyword in last place is ignored. A repeated keyword
    // overwrites the earlier value.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "Version") {
            Put(videoBiosVersion_, tokens[i + 1].c_str());
        } else if (tokens[i] == "memory:") {
            Put(videoMemorySize_, (tokens[i + 1] + " MB").c_str());
        }
    }
}

int CSystemInformation::FillPage(HWND page) {
    // SaveToFile uses this window as the owner of its dialog, so the page has to be filled before
    // it can save.
    page_ = page;
    const bool nt = Module().nt;
    struct Row {
        const char* label;
        const char* value;
        int control;
    };
    const char* directX = directXVersion_[0] != '\0' ? directXVersion_ : "DirectX not installed";
    std::string& r = report_;
    // Assigning here starts the report afresh, so a second call would replace the text and not add
    // to it.
    r = "-----------------General System Info---------------\r\n";
    std::vector<Row> general = {
        {"Date:", date_, 1037},
        {"Computer Name:", computerName_, 1038},
        {"Operating System:", operatingSystem_, 1039},
        {"Operating System Version:", operatingSystemVersion_, 107},
    };
    if (!nt) {
        general.push_back({"DirectX Version:", directX, 1067});
    }
    general.push_back({"CPU:", processorName_, 1041});
    if (nt) {
        general.push_back({"CPU Speed:", processorSpeed_, 1102});
    }
    general.push_back({"Vendor:", processorVendor_, 1044});
    general.push_back({"Number of CPUs:", processors_, 1042});
    general.push_back({"Memory Size:", memorySize_, 1043});
    std::vector<Row> video = {
        {"Video Memory:", videoMemorySize_, 1045},
        {"Video Bios Version:", videoBiosVersion_, 1046},
        {"Driver Descriptor:", driverDescription_, 1047},
    };
    if (!nt) {
        video.push_back({"Driver Date:", driverDate_, 1048});
    }
    // One pass feeds both the report and the page's controls, so the two cannot differ. The rows
    // hold pointers to the object's own fields, not copies.
    for (const Row& row : general) {
        AddLine(r, row.label, row.value);
        SetDlgItemTextA(page, row.control, row.value);
    }
    r += "\r\n-------------Video Card and Driver Info------------\r\n";
    for (const Row& row : video) {
        AddLine(r, row.label, row.value);
        SetDlgItemTextA(page, row.control, row.value);
    }
    r += "\r\nFile Info:\r\nFile Name\tVersion\t\tDate\tSize\r\n";
    for (int i = 0; i < 4; ++i) {
        const SystemFileRow& f = files_[i];
        r += f.name;
        // With tab stops every 8 columns, "kvx.vxd" has 7 characters and needs two tabs to reach
        // column 16, where one tab takes "kvxd32.dll" and the 8-character "kvxp.vxd".
        r += i == 3 && Module().agp ? "\t\t" : "\t";
        r += std::string(f.version) + "\t" + f.date + "\t" + f.size + "\r\n";
    }
    return 1;
}

int CSystemInformation::CopyToClipboard(HWND page) {
    if (!OpenClipboard(page)) {
        return 1;
    }
    EmptyClipboard();
    // CF_TEXT needs a moveable block that ends in a zero, hence the extra byte.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, report_.size() + 1)) {
        std::memcpy(GlobalLock(block), report_.c_str(), report_.size() + 1);
        GlobalUnlock(block);
        // After a successful call the system owns the block and it must not be freed here. Only a
        // refused block is still ours to release.
        if (SetClipboardData(CF_TEXT, block) == nullptr) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return 1;
}

int CSystemInformation::SaveToFile() {
    char description[256] = {};
    LoadResourceString(IDS_TEXT_FILTER, description, sizeof description);
    char title[256] = {};
    LoadResourceString(IDS_SAVE_INFO, title, sizeof title);
    // The dialog expects pairs of zero-terminated strings closed by one more zero. The zeros are
    // added one at a time because appending a C string would stop at the first of them.
    std::string filter = description;
    filter += '\0';
    filter += "*.txt";
    filter += '\0';
    filter += '\0';
    char file[500] = {};
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = page_;
    request.lpstrFilter = filter.c_str();
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrTitle = title;
    // A cancelled dialog also ends here, and it returns 1 like every other outcome, so the result
    // does not tell whether a file was written.
    if (!GetSaveFileNameA(&request)) {
        return 1;
    }
    std::string path = file;
    // "notes" becomes "notes.txt". The length test comes first because size() - 4 would wrap
    // around for a shorter name and compare would throw.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0) {
        path += ".txt";
    }
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    // The length is taken without the terminator, so the file holds the text alone.
    WriteFile(out, report_.data(), static_cast<DWORD>(report_.size()), &written, nullptr);
    CloseHandle(out);
    return 1;
}

int CSystemInformation::Apply(HWND page) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, BaseKeyPath(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        return 1;
    }
    // Only a cleared box is recorded; a checked one leaves the stored value untouched.
    if (IsDlgButtonChecked(page, kLoadInfo) != BST_CHECKED) {
        WriteRegText(key, "False", "Load Info");
    }
    FlushAndCloseKey(key);
    return 1;
}

INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The slot is zero until WM_INITDIALOG has run, and a dialog gets messages before that, so the
    // branches below test s before using it.
    auto* s = reinterpret_cast<InfoPageState*>(GetWindowLongA(page, DWL_USER));
    switch (message) {
    case WM_INITDIALOG: {
        CheckDlgButton(page, kLoadInfo, BST_CHECKED);
        s = new InfoPageState;
        SetWindowLongA(page, DWL_USER, static_cast<LONG>(reinterpret_cast<LONG_PTR>(s)));
        s->boardInfo = std::make_unique<CDisplayBoardInfo>();
        s->info = std::make_unique<CSystemInformation>();
        s->info->FillPage(page);
        InvalidateRect(page, nullptr, TRUE);
        return TRUE;
    }
    case WM_COMMAND:
        if (s == nullptr) {
            return FALSE;
        }
        switch (LOWORD(wParam)) {
        case kCopy:
            s->info->CopyToClipboard(page);
            return TRUE;
        case kSave:
            s->info->SaveToFile();
            return TRUE;
        case kLoadInfo:
            // This tells the sheet the page has changed, which enables its Apply button and leads
            // to the PSN_APPLY handled below.
            SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            return TRUE;
        case IDOK:
        case 4: // the default buttons' other command, taken and ignored
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY:
        if (s != nullptr && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
            s->info->Apply(page);
        }
        return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (s != nullptr) {
            HandleContextHelp(s->boardInfo->HelpFile(), message, wParam, lParam);
        }
        return FALSE;
    case WM_DESTROY:
        // The slot is cleared before the state is deleted, so a later message finds null and not a
        // dangling pointer.
        SetWindowLongA(page, DWL_USER, 0);
        delete s;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kvxpanel

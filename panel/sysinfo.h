// The Information page's collector: the facts about the computer, the operating system and the
// board's driver, gathered once when the page is made, shown on the page and kept as a plain-text
// report (CR LF line ends) that the page saves to a file or, on Windows 9x, copies to the
// clipboard.
#pragma once

#include <string>

#include "platform/ui/user.h"

namespace kvxpanel {

// One driver file of the report: name, version, date and size.
struct SystemFileRow {
    char name[60] = {};
    char version[60] = {};
    char date[60] = {};
    char size[60] = {};
};

// The two processor names of the Windows 95 branch, by the processor type GetSystemInfo reports.
inline constexpr char kProcessorText486[] = "486-class processor";
inline constexpr char kProcessorTextOther[] = "Pentium-class processor";

class CSystemInformation {
public:
    // Gathers every fact.
    CSystemInformation();
    ~CSystemInformation();
    CSystemInformation(const CSystemInformation&) = delete;
    CSystemInformation& operator=(const CSystemInformation&) = delete;

    // Fills a row from a file relative to the system directory: 1, or 0 when the file could not
    // be opened or its times read (the row stays empty).
    int AddFileRow(const char* name, int row);
    // Windows 9x: the BIOS version and video memory from the driver identification text.
    void ParseDriverIdentText(const char* text);
    // Builds the report and shows each value on the page.
    int FillPage(HWND page);
    int CopyToClipboard(HWND page);
    int SaveToFile();
    int Apply(HWND page);

    const std::string& Report() const { return report_; }
    const SystemFileRow& Row(int row) const { return files_[row]; }

private:
    char* systemDirectory_ = nullptr;
    SystemFileRow files_[4];
    char videoBiosVersion_[100] = {};
    char videoMemorySize_[100] = {};
    char date_[30] = {};
    char computerName_[30] = {};
    char operatingSystem_[30] = {};
    char operatingSystemVersion_[40] = {};
    char processorVendor_[40] = {};
    char processorName_[256] = {};
    char processorSpeed_[20] = {};
    char processors_[5] = {};
    char memorySize_[14] = {};
    char directXVersion_[1000] = {};
    char driverDescription_[100] = {};
    char driverDate_[33] = {};
    HWND page_ = nullptr;
    // The report grows as it needs to (each fact is already cut to its field's width).
    std::string report_;
};

} // namespace kvxpanel

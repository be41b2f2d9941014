// The machine the user-mode stand-in reports (machine.h): processor, memory, computer name, the
// environment, dates and times in the one locale, and the recorded desktop settings.
#include "platform/win32/machine.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <unistd.h>

#include "../ntddk/ke_internal.h"
#include "platform/kernel/clock.h"
#include "win32_internal.h"

namespace {

using namespace plat;

// Answers Win32 queries about the machine from one process-wide state: configurable facts, an
// environment table and a log of desktop-setting calls. Functions here reach that state through
// State() and hold its mutex while they use it, mostly copying out what they need so formatting
// and buffer writes happen after release. The mutex is not recursive, so code that holds it must
// not call a sibling that locks it too. Date functions need no lock: they convert between
// 100-nanosecond counts since 1601 and calendar fields through a pair of day-count helpers.
// ResetMachine puts facts, log and environment back to their starting values.
struct MachineState {
    std::mutex lock;
    win32::MachineFacts facts;
    std::map<std::string, std::pair<std::string, std::string>> environment; // by folded name
    // Calls in the order they were made, rejected ones included.
    std::vector<win32::SystemParametersRecord> spi;
};

// Makes the key for the environment map, so that "Path" and "PATH" meet in one entry. Only ASCII
// letters change and no host locale is consulted; other bytes stay as they are. Stores, lookups
// and erasures must all go through it, or an entry becomes unreachable.
std::string Fold(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

// The environment a boot starts with: the host's (a simulated process starts with the environment
// of the shell that ran the program, as a process inherits its parent's), then the system's own
// folders, which no host variable overrides.
void DefaultEnvironment(MachineState& s) {
    s.environment.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr || equals == *entry) {
            continue; // no name
        }
        const std::string name(*entry, SIZE_T(equals - *entry));
        // The split is at the first '=', so "A=b=c" gives the name A and the value "b=c". When two
        // host names differ only in case, the later entry replaces the earlier.
        s.environment[Fold(name)] = {name, equals + 1};
    }
    s.environment[Fold("windir")] = {"windir", "C:\\WINNT"};
    s.environment[Fold("SystemRoot")] = {"SystemRoot", "C:\\WINNT"};
}

// The second static exists for its side effect: its lambda fills the environment once, on the
// first call, and C++ makes concurrent first callers wait for it. The state has to be declared
// before it, since the lambda writes to it.
MachineState& State() {
    static MachineState state;
    static const bool initialised = [] {
        DefaultEnvironment(state);
        return true;
    }();
    (void)initialised;
    return state;
}

// A tick is 100 nanoseconds, the unit of FILETIME.
constexpr unsigned long long kTicksPerSecond = 10'000'000;
constexpr unsigned long long kTicksPerDay = 86'400 * kTicksPerSecond;
// FileTimeToSystemTime's limit: the end of the year 30827.
constexpr unsigned long long kLastFileTime = 0x7FFF35F4F06C7FFFULL;

// Indexed by wDayOfWeek, where Sunday is 0; the abbreviations below follow the same order.
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kDayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by wMonth - 1, as months count from 1.
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool LeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table unchecked; ValidDate tests the month
// before it calls this.
int DaysInMonth(long year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 January 1601 of a civil date, and back (the proleptic Gregorian calendar, which
// repeats every 400 years; 1 January 1601 was a Monday).
long long DaysFromCivil(long year, int month, int day) {
    long long days = 0;
    const long span = year - 1601;
    days += static_cast<long long>(span / 400) * 146'097;
    for (long y = 1601 + span / 400 * 400; y < year; ++y) {
        days += LeapYear(y) ? 366 : 365;
    }
    for (int m = 1; m < month; ++m) {
        days += DaysInMonth(year, m);
    }
    return days + day - 1;
}

// Undoes DaysFromCivil by taking off cycles, then years, then months, and also fills the weekday.
// Day 1155 loses 1095 for three years and 60 for January and February 1604, leaving 0, hence 1
// March. The time-of-day fields are left to the caller.
void CivilFromDays(long long days, SYSTEMTIME* t) {
    long year = 1601 + static_cast<long>(days / 146'097) * 400;
    days %= 146'097;
    // Must come before the loops, which use up the day count. The added 1 stands for Monday, the
    // weekday of day 0; day 1155 gives 1156 % 7 = 1, a Monday again.
    t->wDayOfWeek = static_cast<WORD>((1 + DaysFromCivil(year, 1, 1) + days) % 7);
    while (days >= (LeapYear(year) ? 366 : 365)) {
        days -= LeapYear(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (days >= DaysInMonth(year, month)) {
        days -= DaysInMonth(year, month);
        ++month;
    }
    t->wYear = static_cast<WORD>(year);
    t->wMonth = static_cast<WORD>(month);
    t->wDay = static_cast<WORD>(days + 1);
}

// The simulated time in ticks since 1601: the fixed time of boot plus what the platform clock has
// counted, so the host's date plays no part.
unsigned long long Now() {
    return static_cast<unsigned long long>(ke::kSystemTimeAtBoot) + ClockNow();
}

// The month range is tested before DaysInMonth uses it as an index, so the order of the conditions
// matters. The weekday is not looked at.
bool ValidDate(const SYSTEMTIME& t) {
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

// One element of a date picture: a run of one letter.
void AppendElement(std::string& out, char letter, std::size_t count, const SYSTEMTIME& t) {
    char number[16];
    switch (letter) {
    case 'd':
        if (count >= 4) {
            out += kDayNames[t.wDayOfWeek];
        } else if (count == 3) {
            out += kDayAbbreviations[t.wDayOfWeek];
        } else {
            std::snprintf(number, sizeof number, count == 2 ? "%02u" : "%u", t.wDay);
            out += number;
        }
        return;
    case 'M':
        if (count >= 4) {
            out += kMonthNames[t.wMonth - 1];
        } else if (count == 3) {
            out += kMonthAbbreviations[t.wMonth - 1];
        } else {
            std::snprintf(number, sizeof number, count == 2 ? "%02u" : "%u", t.wMonth);
            out += number;
        }
        return;
    default: // 'y'
        if (count >= 3) {
            std::snprintf(number, sizeof number, "%u", t.wYear);
        } else {
            std::snprintf(number, sizeof number, count == 2 ? "%02u" : "%u", t.wYear % 100u);
        }
        out += number;
        return;
    }
}

// Expands a picture from left to right: runs of d, M or y become elements, quoted text is copied
// literally, and other characters pass through. With 5 March 2004, "d 'of' MMMM" gives "5 of
// March"; without the quotes, a d, M or y in the literal text would be expanded.
std::string FormatDate(const char* picture, const SYSTEMTIME& t) {
    std::string out;
    for (const char* p = picture; *p != '\0';) {
        if (*p == '\'') {
            ++p;
            if (*p == '\'') { // '' stands for one quote
                out += '\'';
                ++p;
                continue;
            }
            // Within quotes a doubled quote is one quote character and a single one ends the text.
            // An unclosed quote runs to the end of the picture.
            while (*p != '\0') {
                if (p[0] == '\'' && p[1] == '\'') {
                    out += '\'';
                    p += 2;
                } else if (*p == '\'') {
                    ++p;
                    break;
                } else {
                    out += *p++;
                }
            }
            continue;
        }
        if (*p == 'd' || *p == 'M' || *p == 'y') {
            const char letter = *p;
            std::size_t count = 0;
            while (*p == letter) {
                ++count;
                ++p;
            }
            AppendElement(out, letter, count, t);
            continue;
        }
        out += *p++;
    }
    return out;
}

} // namespace

void GetSystemInfo(SYSTEM_INFO* lpSystemInfo) {
    if (lpSystemInfo == nullptr) {
        return;
    }
    // One snapshot serves all the fields, so a concurrent SetMachineFacts cannot mix two machines
    // in one answer.
    const win32::MachineFacts facts = win32::CurrentMachineFacts();
    *lpSystemInfo = SYSTEM_INFO{};
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    lpSystemInfo->dwPageSize = static_cast<DWORD>(kVirtualPageSize);
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(ULONG_PTR{0x10000});
    lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(ULONG_PTR{0x7FFEFFFF});
    // One bit for each processor: two processors give (1 << 2) - 1 = 3. From 32 up the shift is
    // avoided, because shifting a 32-bit ULONG_PTR by its full width is undefined.
    lpSystemInfo->dwActiveProcessorMask =
        facts.processors >= 32 ? ~ULONG_PTR{0} : (ULONG_PTR{1} << facts.processors) - 1;
    lpSystemInfo->dwNumberOfProcessors = facts.processors;
    lpSystemInfo->dwProcessorType = facts.processorType;
    lpSystemInfo->dwAllocationGranularity = 0x10000;
    lpSystemInfo->wProcessorLevel = facts.processorLevel;
    lpSystemInfo->wProcessorRevision = facts.processorRevision;
}

void GlobalMemoryStatus(MEMORYSTATUS* lpBuffer) {
    if (lpBuffer == nullptr) {
        return;
    }
    const win32::MachineFacts facts = win32::CurrentMachineFacts();
    *lpBuffer = MEMORYSTATUS{};
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    // The load agrees with the figures below, which report half of the physical memory as
    // available.
    lpBuffer->dwMemoryLoad = 50;
    lpBuffer->dwTotalPhys = facts.physicalBytes;
    lpBuffer->dwAvailPhys = facts.physicalBytes / 2;
    lpBuffer->dwTotalPageFile = facts.physicalBytes * 2;
    lpBuffer->dwAvailPageFile = facts.physicalBytes;
    // The size of the address range GetSystemInfo reports: 0x7FFEFFFF - 0x10000 + 1 = 0x7FFE0000.
    lpBuffer->dwTotalVirtual = SIZE_T{0x7FFE0000};
    lpBuffer->dwAvailVirtual = SIZE_T{0x7FFE0000} / 2;
}

// On entry nSize holds the buffer's capacity, terminator included; on success it receives the
// length without it, on overflow the capacity needed. For a four-letter name, a capacity of 4
// fails and returns 5 there, while 5 succeeds and returns 4. A null buffer asks for the size and
// still returns FALSE.
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (nSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = win32::CurrentMachineFacts().computerName;
    if (lpBuffer == nullptr || *nSize < name.size() + 1) {
        *nSize = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

// Returns the length without the terminator when the value fits, and the size with it when it does
// not, so a result of nSize or more means nothing was copied. An empty value that fits also
// returns 0 but leaves the last error alone; only a missing name sets ERROR_ENVVAR_NOT_FOUND.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    std::string value;
    {
        MachineState& s = State();
        std::lock_guard guard(s.lock);
        auto found = lpName != nullptr ? s.environment.find(Fold(lpName)) : s.environment.end();
        if (found == s.environment.end()) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = found->second.second;
    }
    if (lpBuffer == nullptr || nSize < value.size() + 1) {
        return static_cast<DWORD>(value.size() + 1);
    }
    std::memcpy(lpBuffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}

// ---- dates and times ---------------------------------------------------------------------------

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
    const FILETIME now = win32::MakeFileTime(Now());
    FileTimeToSystemTime(&now, lpSystemTime);
}

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
    GetSystemTime(lpSystemTime); // the machine's zone is UTC
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpLocalFileTime = *lpFileTime;
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr ||
        win32::FileTimeValue(*lpFileTime) > kLastFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const unsigned long long value = win32::FileTimeValue(*lpFileTime);
    CivilFromDays(static_cast<long long>(value / kTicksPerDay), lpSystemTime);
    // Ticks since midnight, from which each field is divided out. At 3725.5 seconds: 3725 / 3600
    // is 1 hour, 62 % 60 is 2 minutes, 3725 % 60 is 5 seconds, and 500 milliseconds remain. Ticks
    // below a millisecond are dropped, so a round trip can lose up to 9,999 of them.
    const unsigned long long inDay = value % kTicksPerDay;
    lpSystemTime->wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
    lpSystemTime->wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
    lpSystemTime->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(inDay / 10'000 % 1000);
    return TRUE;
}

// The weekday is ignored. A second of 60 is refused, and the checks leave the output untouched on
// failure.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr || !ValidDate(*lpSystemTime) ||
        lpSystemTime->wHour > 23 || lpSystemTime->wMinute > 59 || lpSystemTime->wSecond > 59 ||
        lpSystemTime->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& t = *lpSystemTime;
    const unsigned long long days =
        static_cast<unsigned long long>(DaysFromCivil(t.wYear, t.wMonth, t.wDay));
    const unsigned long long seconds =
        days * 86'400 + t.wHour * 3600ull + t.wMinute * 60ull + t.wSecond;
    *lpFileTime = win32::MakeFileTime(seconds * kTicksPerSecond + t.wMilliseconds * 10'000ull);
    return TRUE;
}

LCID GetThreadLocale() {
    return kLocaleEnglishUs;
}

int GetDateFormatA(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr,
                   int cchDate) {
    // The locale argument is ignored. The two forms exclude each other, and an explicit picture
    // excludes both; with neither form nor picture, the short date is used.
    const DWORD forms = dwFlags & (DATE_SHORTDATE | DATE_LONGDATE);
    if ((dwFlags & ~(DATE_SHORTDATE | DATE_LONGDATE)) != 0 ||
        forms == (DATE_SHORTDATE | DATE_LONGDATE) || (lpFormat != nullptr && forms != 0) ||
        cchDate < 0 || (cchDate > 0 && lpDateStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME date{};
    if (lpDate != nullptr) {
        date = *lpDate;
        if (!ValidDate(date)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The weekday follows from the date, whatever the caller put there.
        date.wDayOfWeek =
            static_cast<WORD>((1 + DaysFromCivil(date.wYear, date.wMonth, date.wDay)) % 7);
    } else {
        // The weekday needs no correction here, since CivilFromDays has already derived it.
        GetLocalTime(&date);
    }
    const char* picture = lpFormat != nullptr      ? lpFormat
                          : forms == DATE_LONGDATE ? "dddd, MMMM dd, yyyy"
                                                   : "M/d/yyyy";
    const std::string text = FormatDate(picture, date);
    // Counts the terminator: "3/5/2004" needs 9, so a size of 8 fails and 9 succeeds. A size of 0
    // only asks for this number.
    const int needed = static_cast<int>(text.size() + 1);
    if (cchDate == 0) {
        return needed;
    }
    if (cchDate < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpDateStr, text.c_str(), text.size() + 1);
    return needed;
}

// ---- desktop settings ----------------------------------------------------------------------

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni) {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    win32::SystemParametersRecord record{uiAction, uiParam, {}, fWinIni};
    // pvParam is read as a string for this action alone; for others its type is unknown, so it is
    // not touched.
    if (uiAction == SPI_SETDESKWALLPAPER && pvParam != nullptr) {
        record.text = static_cast<const char*>(pvParam);
    }
    // Recorded before the action is judged, so that SystemParametersCalls also shows the calls
    // that fail below.
    s.spi.push_back(record);
    if (uiAction != SPI_SETDESKWALLPAPER || pvParam == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s.facts.wallpaper = record.text;
    return TRUE;
}

namespace plat {
namespace win32 {

MachineFacts CurrentMachineFacts() {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    return s.facts;
}

// Replaces the facts as a whole, including a wallpaper set through SystemParametersInfoA. To
// change one fact, start from CurrentMachineFacts.
void SetMachineFacts(const MachineFacts& facts) {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    s.facts = facts;
}

// An empty value removes the variable. The table is shared by all simulated processes, and a new
// value may replace even the system folders until ResetMachine.
void SetEnvironmentVariableForAll(const std::string& name, const std::string& value) {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    if (value.empty()) {
        s.environment.erase(Fold(name));
    } else {
        s.environment[Fold(name)] = {name, value};
    }
}

// Keeps the variable present with an empty value, which the setter above cannot express. A lookup
// with no buffer and size 0 then returns 1, for the terminator, where a missing name returns 0.
void SetEmptyEnvironmentVariableForAll(const std::string& name) {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    s.environment[Fold(name)] = {name, std::string()};
}

std::vector<SystemParametersRecord> SystemParametersCalls() {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    return s.spi;
}

void ClearSystemParametersCalls() {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    s.spi.clear();
}

} // namespace win32

namespace internal {

// Reads the host's environment afresh, so variables set since the start are dropped.
void ResetMachine() {
    MachineState& s = State();
    std::lock_guard guard(s.lock);
    s.facts = win32::MachineFacts{};
    s.spi.clear();
    DefaultEnvironment(s);
}

} // namespace internal
} // namespace plat

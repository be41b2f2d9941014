// The stand-in service control manager: handles with granted access per process, the services'
// configuration in the registry, the running state of kernel-driver services (the loaded
// driver), deletion once a marked service is stopped and unreferenced, the database lock and the
// call log.
//
// Locks: the manager's own lock guards its tables and is never held while a driver runs
// (DriverEntry and the unload routine run from StartService and ControlService without it).
#include "platform/winsvc/winsvc.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "../kernel/system_internal.h"
#include "platform/ntddk/iomanager.h"

namespace plat {
namespace {

// Keeps service configuration in the registry and, beside it, tables of open handles, running
// drivers, the database lock and a call log. A caller opens a manager handle, uses it to create or
// open a service, and then passes the service handle to the start, control, query, change and
// delete calls. The access granted when a handle is opened decides what it may do later. The A and
// W entry points convert their text and share one body where both exist. Starting loads the driver
// and stopping unloads it, while a delete just marks the service, whose key goes once it is
// stopped and no handle to it is open.
enum class HandleKind { Manager, Service };

// One open handle. The rights in `granted` are fixed when the handle is made and are not worked
// out again, so later calls test this value alone. The service name keeps the caller's spelling
// and has to be folded before it is compared or looked up.
struct ScHandle {
    HandleKind kind;
    ProcessId owner;
    DWORD granted;
    std::u16string service; // the name as the caller gave it (Service handles)
};

// What is known of a service beyond its registry key. A service may have no entry at all, which
// reads as stopped and not marked.
struct Runtime {
    DriverRef driver; // set while loaded
    bool markedForDelete = false;
    // The outcome of the latest start attempt as a Win32 error, shown by FillStatus as the exit
    // code.
    DWORD exitCode = 0;
};

struct ScState {
    std::mutex lock;
    std::map<ULONG_PTR, ScHandle> handles;
    // Handle values and lock tokens each go up by 4 from their own start and are not rewound at a
    // reset.
    ULONG_PTR next = 0x5C00;
    std::map<std::u16string, Runtime> runtimes; // by folded name
    ULONG_PTR lockToken = 0;                    // 0: the database is not locked
    // Has a meaning only while lockToken is not 0; unlocking leaves the old owner here.
    ProcessId lockOwner = 0;
    ULONG_PTR nextLock = 0x10C0;
    std::vector<ServiceCall> log;
};

ScState& State() {
    static ScState state;
    return state;
}

std::u16string KeyOf(std::u16string_view name) {
    return std::u16string(kServicesPath) + u"\\" + std::u16string(name);
}

// Gives one unit per byte, without sign extension; null becomes an empty string.
std::u16string Widen(LPCSTR text) {
    std::u16string wide;
    for (; text && *text; ++text) {
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
    return wide;
}

// A multi-string (double-null terminated) as one sequence of units, its final zero included.
std::u16string MultiString(LPCWSTR list) {
    std::u16string units;
    if (list == nullptr) {
        // A null list becomes a single zero, the same result as an empty list. Create relies on
        // this: a size above 1 means that there are dependencies.
        return std::u16string(1, u'\0');
    }
    for (;;) {
        const std::u16string_view item(list);
        units.append(item);
        units += u'\0';
        list += item.size() + 1;
        // Tested after the append, so the empty item that ends the list adds its own zero. For
        // "A\0B\0\0" the items are "A", "B" and "", which gives the five units A, 0, B, 0, 0.
        if (item.empty()) {
            return units;
        }
    }
}

std::u16string MultiStringA(LPCSTR list) {
    std::u16string units;
    if (list == nullptr) {
        return std::u16string(1, u'\0');
    }
    for (;;) {
        const std::string_view item(list);
        units += Widen(list);
        units += u'\0';
        // The step is counted in bytes of the ANSI text, which equals the number of units added
        // because Widen maps them one to one.
        list += item.size() + 1;
        if (item.empty()) {
            return units;
        }
    }
}

// The caller must hold the manager's lock. The entry is recorded under the current process, with
// the error the call is about to return.
void Log(ScState& s, const char* function, std::u16string_view service, std::string detail,
         DWORD result) {
    s.log.push_back(ServiceCall{CurrentProcess(), function, std::u16string(service),
                                std::move(detail), result});
}

bool IsAdministrator() {
    return ProcessIsAdministrator(CurrentProcess());
}

// Rights a standard user may hold.
constexpr DWORD kUserManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
// Start, stop, change and delete are left out, so a standard user can look at a service but gets
// no handle that could alter it.
constexpr DWORD kUserServiceRights = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                     SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
                                     SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;
constexpr DWORD kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericExecute = 0x20000000,
                kGenericAll = 0x10000000;

DWORD MapGeneric(DWORD access, bool manager) {
    // Clears the four generic bits at the top and keeps the specific ones. Generic read on a
    // service, 0x80000000, comes out as 0x2008D: read control plus query config, query status,
    // enumerate dependents and interrogate.
    DWORD mapped = access & 0x0FFFFFFF;
    if (access & kGenericAll) {
        mapped |= manager ? SC_MANAGER_ALL_ACCESS : SERVICE_ALL_ACCESS;
    }
    if (access & kGenericRead) {
        mapped |=
            READ_CONTROL | (manager ? SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS
                                    : SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                          SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS);
    }
    if (access & kGenericWrite) {
        mapped |= manager ? SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG
                          : SERVICE_CHANGE_CONFIG;
    }
    if (access & kGenericExecute) {
        mapped |= manager ? SC_MANAGER_CONNECT | SC_MANAGER_LOCK
                          : SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                                SERVICE_USER_DEFINED_CONTROL;
    }
    return mapped;
}

// The access granted for a request; nullopt when the caller may not have all of it.
std::optional<DWORD> Grant(DWORD desired, bool manager) {
    // Access is all or nothing: one right outside the allowed set refuses the whole request. A
    // standard user asking for generic execute on the manager is refused, because that maps to
    // connect and lock, and lock is not among the user's rights.
    const DWORD full = manager ? SC_MANAGER_ALL_ACCESS : SERVICE_ALL_ACCESS;
    const DWORD allowed =
        IsAdministrator() ? full : (manager ? kUserManagerRights : kUserServiceRights);
    // MAXIMUM_ALLOWED is taken out before mapping and widens the result to everything the caller
    // may have. Rights named beside it must still be allowed.
    const bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
    const DWORD wanted = MapGeneric(desired & ~MAXIMUM_ALLOWED, manager);
    if (wanted & ~allowed) {
        return std::nullopt;
    }
    return maximum ? allowed : wanted;
}

// The caller must hold the lock. The value doubles as the key of the handle table, so no pointer
// to internal data reaches the application.
SC_HANDLE Insert(ScState& s, ScHandle handle) {
    const ULONG_PTR value = s.next;
    s.next += 4;
    s.handles.emplace(value, std::move(handle));
    return reinterpret_cast<SC_HANDLE>(value);
}

// A handle of the wrong kind or of another process is treated like an unknown one. The pointer
// leads into the table, so it is good only while the lock is held and the entry has not been
// erased.
ScHandle* Find(ScState& s, SC_HANDLE handle, HandleKind kind) {
    auto found = s.handles.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == s.handles.end() || found->second.kind != kind ||
        found->second.owner != CurrentProcess()) {
        return nullptr;
    }
    return &found->second;
}

// A service exists when its key has a readable Type value; a bare key under the services path does
// not count. Create writes that value, and services set up directly in the registry are recognised
// in the same way.
bool ServiceExists(std::u16string_view name) {
    ULONG type = 0, bytes = sizeof(DWORD);
    DWORD value = 0;
    return NT_SUCCESS(
        RegQueryValue(Hive::LocalMachine, KeyOf(name), u"Type", &type, &value, &bytes));
}

// The fallback covers both a missing value and one stored with another type, so each caller
// chooses what an incomplete key means.
DWORD ReadDword(std::u16string_view name, std::u16string_view value, DWORD fallback) {
    ULONG type = 0, bytes = sizeof(DWORD);
    DWORD data = 0;
    if (!NT_SUCCESS(RegQueryValue(Hive::LocalMachine, KeyOf(name), value, &type, &data, &bytes)) ||
        type != REG_DWORD) {
        return fallback;
    }
    return data;
}

// A string value's units without the terminating zero (a multi-string keeps its inner zeros).
std::u16string ReadString(std::u16string_view name, std::u16string_view value) {
    ULONG type = 0, bytes = 0;
    if (!NT_SUCCESS(
            RegQueryValue(Hive::LocalMachine, KeyOf(name), value, &type, nullptr, &bytes)) ||
        bytes == 0) {
        return {};
    }
    std::u16string text(bytes / sizeof(char16_t), u'\0');
    RegQueryValue(Hive::LocalMachine, KeyOf(name), value, &type, text.data(), &bytes);
    // Strips all zeros at the end, not just one. A stored multi-string A, 0, B, 0, 0 comes back as
    // A, 0, B, and QueryConfig has to add its two closing zeros again.
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

void WriteDword(std::u16string_view name, std::u16string_view value, DWORD data) {
    RegSetValue(Hive::LocalMachine, KeyOf(name), value, REG_DWORD, &data, sizeof data);
}

void WriteString(std::u16string_view name, std::u16string_view value, ULONG type,
                 std::u16string_view text) {
    std::u16string data(text);
    // MultiString has already put the closing zeros into a multi-string; one more would be stored
    // as extra data.
    if (type != REG_MULTI_SZ) {
        data += u'\0';
    }
    RegSetValue(Hive::LocalMachine, KeyOf(name), value, type, data.data(),
                static_cast<ULONG>(data.size() * sizeof(char16_t)));
}

// Asks the driver each time instead of keeping a state of its own. A driver reference that is set
// does not prove that the service runs: the driver may be unloading or already gone.
DWORD StateOf(const Runtime* runtime) {
    if (runtime == nullptr || !runtime->driver) {
        return SERVICE_STOPPED;
    }
    switch (QueryDriverState(runtime->driver)) {
    case DriverState::Running:
        return SERVICE_RUNNING;
    case DriverState::UnloadPending:
        return SERVICE_STOP_PENDING;
    case DriverState::Unloaded:
        return SERVICE_STOPPED;
    }
    return SERVICE_STOPPED;
}

// Looks up without creating an entry, unlike the indexing used where an entry is needed. Folding
// the name makes "Beep" and "BEEP" the same service.
Runtime* RuntimeOf(ScState& s, std::u16string_view name) {
    auto found = s.runtimes.find(internal::FoldName(name));
    return found == s.runtimes.end() ? nullptr : &found->second;
}

// Deletes the services that are marked, stopped and no longer open.
void FinishDeletes(ScState& s) {
    // Has to run, with the lock held, after each event that can clear the last obstacle: a closed
    // handle, an ended process or a stopped driver. It walks the runtime entries, so a marked
    // service must have one.
    for (auto it = s.runtimes.begin(); it != s.runtimes.end();) {
        Runtime& r = it->second;
        // Dropping the reference to a driver that has ended is what lets the test below see the
        // service as stopped. It happens for unmarked services as well.
        if (r.driver && StateOf(&r) == SERVICE_STOPPED) {
            r.driver.reset();
        }
        bool open = false;
        for (const auto& [value, h] : s.handles) {
            // The names in handles keep the caller's spelling while the map key is folded, so the
            // handle's name is folded before comparing.
            open = open ||
                   (h.kind == HandleKind::Service && internal::FoldName(h.service) == it->first);
        }
        if (r.markedForDelete && !r.driver && !open) {
            RegDeleteKey(Hive::LocalMachine, KeyOf(it->first));
            // Erasing invalidates the iterator, so the walk goes on from the one that erase
            // returns.
            it = s.runtimes.erase(it);
        } else {
            ++it;
        }
    }
}

bool ValidName(std::u16string_view name) {
    // Accepts 1 to 256 units. A backslash would also split the name into nested registry keys in
    // KeyOf.
    return !name.empty() && name.size() <= 256 && name.find(u'\\') == std::u16string_view::npos &&
           name.find(u'/') == std::u16string_view::npos;
}

// Lets a caller set the last error and return FALSE in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ---- the W bodies, with the function name for the log ---------------------------------------

SC_HANDLE OpenManager(const char* api, std::u16string_view machine, std::u16string_view database,
                      DWORD access) {
    // Checks the machine, then the database, then the access, and logs each outcome. The first
    // failing check decides the error, so a wrong database name is reported even to a caller who
    // lacks the rights.
    ScState& s = State();
    std::lock_guard guard(s.lock);
    auto fail = [&](DWORD error) -> SC_HANDLE {
        Log(s, api, u"", "", error);
        SetLastError(error);
        return nullptr;
    };
    if (!machine.empty()) {
        return fail(ERROR_ACCESS_DENIED); // no remote machines here
    }
    // An empty name means the default database. The comparison is made on the folded name, so the
    // case of "ServicesActive" does not matter.
    if (!database.empty() && internal::FoldName(database) != u"SERVICESACTIVE") {
        return fail(ERROR_DATABASE_DOES_NOT_EXIST);
    }
    const auto granted = Grant(access, true);
    if (!granted) {
        return fail(ERROR_ACCESS_DENIED);
    }
    Log(s, api, u"", "", ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return Insert(s, ScHandle{HandleKind::Manager, CurrentProcess(), *granted, {}});
}

// The strings are borrowed from the entry point's local variables and must not be kept after the
// call. A null pointer means that the caller gave no such string; what an empty one means depends
// on the user: Create skips it, ChangeConfig writes it.
struct ServiceConfig {
    DWORD type, start, errorControl;
    const std::u16string* path;
    const std::u16string* group;
    const std::u16string* dependencies; // multi-string units
    const std::u16string* display;
};

bool ValidConfig(DWORD type, DWORD start, DWORD errorControl) {
    // Types are compared as whole values, so a type combined with a further flag is refused.
    const bool driver = type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER;
    const bool win32 = type == SERVICE_WIN32_OWN_PROCESS || type == SERVICE_WIN32_SHARE_PROCESS;
    if (type != SERVICE_NO_CHANGE && !driver && !win32) {
        return false;
    }
    // SERVICE_NO_CHANGE is the largest DWORD, so it has to be let through before the range test,
    // which it would otherwise fail.
    if (start != SERVICE_NO_CHANGE && start > SERVICE_DISABLED) {
        return false;
    }
    // Boot and system start are for drivers only.
    if (win32 && start != SERVICE_NO_CHANGE && start < SERVICE_AUTO_START) {
        return false;
    }
    return errorControl == SERVICE_NO_CHANGE || errorControl <= SERVICE_ERROR_CRITICAL;
}

SC_HANDLE Refuse(ScState& s, const char* api, std::u16string_view name, DWORD error) {
    Log(s, api, name, "", error);
    SetLastError(error);
    return nullptr;
}

// What a service is opened or created under: a manager handle with the right, a valid name (of a
// service that exists, for an open), not marked for deletion, and the service access the caller
// may have; ERROR_SUCCESS with *granted set, or the error.
DWORD CheckServiceCall(ScState& s, SC_HANDLE manager, DWORD right, std::u16string_view name,
                       bool open, DWORD access, DWORD* granted) {
    // The order of the checks settles which error wins when several apply. *granted is written
    // only on success. The caller must hold the lock.
    ScHandle* m = Find(s, manager, HandleKind::Manager);
    if (m == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (!(m->granted & right)) {
        return ERROR_ACCESS_DENIED;
    }
    if (!ValidName(name)) {
        return ERROR_INVALID_NAME;
    }
    if (open && !ServiceExists(name)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    // Applies to creation too: a marked service still has its key, so creating it again reports
    // the pending deletion and not that the service exists.
    if (Runtime* r = RuntimeOf(s, name); r && r->markedForDelete) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    const auto allowed = Grant(access, false);
    if (!allowed) {
        return ERROR_ACCESS_DENIED;
    }
    *granted = *allowed;
    return ERROR_SUCCESS;
}

SC_HANDLE IssueServiceHandle(ScState& s, const char* api, std::u16string_view name, DWORD granted,
                             std::string detail) {
    Log(s, api, name, std::move(detail), ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return Insert(s,
                  ScHandle{HandleKind::Service, CurrentProcess(), granted, std::u16string(name)});
}

SC_HANDLE Create(const char* api, SC_HANDLE manager, std::u16string_view name, DWORD access,
                 const ServiceConfig& config) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD granted = 0;
    DWORD error =
        CheckServiceCall(s, manager, SC_MANAGER_CREATE_SERVICE, name, false, access, &granted);
    // ValidConfig accepts SERVICE_NO_CHANGE because changes need it. A new service has no earlier
    // values to keep, so each number must be given here, and so must a non-empty path.
    if (error == ERROR_SUCCESS &&
        (config.path == nullptr || config.path->empty() || config.type == SERVICE_NO_CHANGE ||
         config.start == SERVICE_NO_CHANGE || config.errorControl == SERVICE_NO_CHANGE ||
         !ValidConfig(config.type, config.start, config.errorControl))) {
        error = ERROR_INVALID_PARAMETER;
    }
    if (error == ERROR_SUCCESS && ServiceExists(name)) {
        error = ERROR_SERVICE_EXISTS;
    }
    if (error != ERROR_SUCCESS) {
        return Refuse(s, api, name, error);
    }
    RegCreateKey(Hive::LocalMachine, KeyOf(name));
    WriteDword(name, u"Type", config.type);
    WriteDword(name, u"Start", config.start);
    WriteDword(name, u"ErrorControl", config.errorControl);
    WriteString(name, u"ImagePath", REG_EXPAND_SZ, *config.path);
    if (config.display && !config.display->empty()) {
        WriteString(name, u"DisplayName", REG_SZ, *config.display);
    }
    if (config.group && !config.group->empty()) {
        WriteString(name, u"Group", REG_SZ, *config.group);
    }
    // A lone zero is the empty list, so nothing is stored for it.
    if (config.dependencies && config.dependencies->size() > 1) {
        WriteString(name, u"DependOnService", REG_MULTI_SZ, *config.dependencies);
    }
    // Does nothing if an entry for this name is already there.
    s.runtimes.emplace(internal::FoldName(name), Runtime{});
    return IssueServiceHandle(s, api, name, granted, "start=" + std::to_string(config.start));
}

SC_HANDLE Open(const char* api, SC_HANDLE manager, std::u16string_view name, DWORD access) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD granted = 0;
    const DWORD error =
        CheckServiceCall(s, manager, SC_MANAGER_CONNECT, name, true, access, &granted);
    if (error != ERROR_SUCCESS) {
        return Refuse(s, api, name, error);
    }
    // A service whose key was written straight into the registry has no entry yet. Adding one here
    // keeps it within reach of FinishDeletes.
    s.runtimes.try_emplace(internal::FoldName(name));
    return IssueServiceHandle(s, api, name, granted, "");
}

// Looks a service handle up and checks its access; logs and sets the error on failure.
ScHandle* ServiceFor(ScState& s, const char* api, SC_HANDLE handle, DWORD needed, DWORD* error) {
    // All the needed bits must be granted; a need of 0 passes for any valid service handle. The
    // pointer returned is good only while the caller keeps the lock, so the name is copied before
    // the lock is let go.
    ScHandle* h = Find(s, handle, HandleKind::Service);
    *error = h == nullptr                      ? ERROR_INVALID_HANDLE
             : (h->granted & needed) != needed ? ERROR_ACCESS_DENIED
                                               : ERROR_SUCCESS;
    if (*error != ERROR_SUCCESS) {
        Log(s, api, h ? h->service : u"", "", *error);
        SetLastError(*error);
        return nullptr;
    }
    return h;
}

// Works in two locked stages with the driver load between them. The first stage checks the request
// and copies the name and path; the second records the result. No pointer into the tables is
// carried across the gap.
BOOL Start(const char* api, SC_HANDLE service) {
    ScState& s = State();
    std::u16string name;
    std::u16string imagePath;
    {
        std::lock_guard guard(s.lock);
        DWORD error;
        ScHandle* h = ServiceFor(s, api, service, SERVICE_START, &error);
        if (h == nullptr) {
            return FALSE;
        }
        name = h->service;
        Runtime& r = s.runtimes[internal::FoldName(name)];
        const DWORD type = ReadDword(name, u"Type", 0);
        // The first condition that applies gives the error, so a locked database is reported
        // before a service that is already running. Without a Start value the service counts as
        // disabled.
        error = r.markedForDelete                ? ERROR_SERVICE_MARKED_FOR_DELETE
                : s.lockToken != 0               ? ERROR_SERVICE_DATABASE_LOCKED
                : StateOf(&r) != SERVICE_STOPPED ? ERROR_SERVICE_ALREADY_RUNNING
                : ReadDword(name, u"Start", SERVICE_DISABLED) == SERVICE_DISABLED
                    ? ERROR_SERVICE_DISABLED
                // Only kernel drivers run here; a service process would never report.
                : type != SERVICE_KERNEL_DRIVER ? ERROR_SERVICE_REQUEST_TIMEOUT
                                                : ERROR_SUCCESS;
        if (error != ERROR_SUCCESS) {
            Log(s, api, name, "", error);
            return Fail(error);
        }
        imagePath = ReadString(name, u"ImagePath");
        // With no image path the usual driver folder is assumed: service "beep" loads
        // \SystemRoot\System32\drivers\beep.sys.
        if (imagePath.empty()) {
            imagePath = u"\\SystemRoot\\System32\\drivers\\" + name + u".sys";
        }
    }
    DriverRef driver;
    // DriverEntry runs inside this call. The mutex is not recursive, so a driver or helper that
    // came back into the service calls on this thread would deadlock if the lock were held.
    const NTSTATUS status = LoadDriver(imagePath, name, &driver);
    std::lock_guard guard(s.lock);
    // Looked up again because the table may have changed while the lock was free.
    Runtime& r = s.runtimes[internal::FoldName(name)];
    if (!NT_SUCCESS(status)) {
        const DWORD error = RtlNtStatusToDosError(status);
        // Keeps the load error, so a status query after a failed start shows why the service is
        // stopped.
        r.exitCode = error;
        Log(s, api, name, "", error);
        return Fail(error);
    }
    r.driver = driver;
    r.exitCode = ERROR_SUCCESS;
    Log(s, api, name, "", ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void FillStatus(const std::u16string& name, const Runtime* r, LPSERVICE_STATUS status) {
    *status = SERVICE_STATUS{};
    status->dwServiceType = ReadDword(name, u"Type", SERVICE_KERNEL_DRIVER);
    status->dwCurrentState = StateOf(r);
    // Stop is accepted only from a running driver that has an unload routine. A running state also
    // implies that r and its driver are set, which makes the dereference valid.
    if (status->dwCurrentState == SERVICE_RUNNING &&
        DriverObjectOf(r->driver)->DriverUnload != nullptr) {
        status->dwControlsAccepted = SERVICE_ACCEPT_STOP;
    }
    status->dwWin32ExitCode = r ? r->exitCode : ERROR_SUCCESS;
}

BOOL ChangeConfig(const char* api, SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                  const ServiceConfig& strings) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD error;
    ScHandle* h = ServiceFor(s, api, service, SERVICE_CHANGE_CONFIG, &error);
    if (h == nullptr) {
        return FALSE;
    }
    Runtime& r = s.runtimes[internal::FoldName(h->service)];
    // The start type has to suit the type the service will have afterwards. Changing only the
    // start to boot on a service stored as own-process is therefore checked against the stored
    // type and refused.
    const DWORD effectiveType =
        type == SERVICE_NO_CHANGE ? ReadDword(h->service, u"Type", 0) : type;
    error = r.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE
            : !ValidConfig(effectiveType, start, errorControl) ||
                    (strings.path != nullptr && strings.path->empty())
                ? ERROR_INVALID_PARAMETER
                : ERROR_SUCCESS;
    std::string detail;
    // Everything is checked before the first write, so a refused change leaves the key as it was.
    // A driver already loaded is not touched; the new values are read at the next start.
    if (error == ERROR_SUCCESS) {
        if (type != SERVICE_NO_CHANGE) {
            WriteDword(h->service, u"Type", type);
            detail += "type=" + std::to_string(type) + " ";
        }
        if (start != SERVICE_NO_CHANGE) {
            WriteDword(h->service, u"Start", start);
            detail += "start=" + std::to_string(start) + " ";
        }
        if (errorControl != SERVICE_NO_CHANGE) {
            WriteDword(h->service, u"ErrorControl", errorControl);
            detail += "error=" + std::to_string(errorControl) + " ";
        }
        // A null string leaves the stored value alone. An empty group, dependency list or display
        // name is written and so clears the old one; an empty path was refused above.
        if (strings.path) {
            WriteString(h->service, u"ImagePath", REG_EXPAND_SZ, *strings.path);
            detail += "path ";
        }
        if (strings.group) {
            WriteString(h->service, u"Group", REG_SZ, *strings.group);
            detail += "group ";
        }
        if (strings.dependencies) {
            WriteString(h->service, u"DependOnService", REG_MULTI_SZ, *strings.dependencies);
            detail += "dependencies ";
        }
        if (strings.display) {
            WriteString(h->service, u"DisplayName", REG_SZ, *strings.display);
            detail += "display ";
        }
        // Each piece ends in a space, so the last one is cut: "start=3 " is logged as "start=3".
        if (!detail.empty()) {
            detail.pop_back();
        }
    }
    Log(s, api, h->service, detail, error);
    return error == ERROR_SUCCESS ? (SetLastError(ERROR_SUCCESS), TRUE) : Fail(error);
}

// Packs the configuration into the caller's buffer; Unit is char16_t or char.
template <typename Config, typename Unit>
BOOL QueryConfig(const char* api, SC_HANDLE service, Config* config, DWORD size, LPDWORD needed) {
    // Lays out the fixed structure first and the five strings right behind it, in one buffer owned
    // by the caller. The string fields point into that same buffer, so they last as long as it
    // does and a plain copy of the structure still refers to it.
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD error;
    ScHandle* h = ServiceFor(s, api, service, SERVICE_QUERY_CONFIG, &error);
    if (h == nullptr) {
        return FALSE;
    }
    if (needed == nullptr) {
        Log(s, api, h->service, "", ERROR_INVALID_PARAMETER);
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::u16string& name = h->service;
    std::u16string dependencies = ReadString(name, u"DependOnService");
    // ReadString removed the closing zeros, so both are put back. An empty list becomes two zeros.
    dependencies += u'\0';
    dependencies += u'\0';
    const std::u16string strings[] = {ReadString(name, u"ImagePath"), ReadString(name, u"Group"),
                                      dependencies, ReadString(name, u"ObjectName"),
                                      ReadString(name, u"DisplayName")};
    DWORD bytes = sizeof(Config);
    for (int i = 0; i < 5; ++i) {
        // The dependencies at index 2 already hold their zeros; the others need one more unit.
        // Path "a.sys", display name "A" and the rest empty take 6 + 1 + 2 + 1 + 2 = 12 units,
        // which is 24 bytes for the W form and 12 for the A form.
        bytes += static_cast<DWORD>((strings[i].size() + (i == 2 ? 0 : 1)) * sizeof(Unit));
    }
    *needed = bytes;
    // The needed size is stored before this test, so a first call with no buffer fails but tells
    // the caller how much to allocate.
    if (config == nullptr || size < bytes) {
        Log(s, api, name, "", ERROR_INSUFFICIENT_BUFFER);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    config->dwServiceType = ReadDword(name, u"Type", 0);
    config->dwStartType = ReadDword(name, u"Start", SERVICE_DEMAND_START);
    config->dwErrorControl = ReadDword(name, u"ErrorControl", SERVICE_ERROR_NORMAL);
    config->dwTagId = 0;
    auto* cursor = reinterpret_cast<Unit*>(config + 1);
    // The order must match that of `strings` above, as both are walked with one index.
    Unit** fields[] = {&config->lpBinaryPathName, &config->lpLoadOrderGroup,
                       &config->lpDependencies, &config->lpServiceStartName,
                       &config->lpDisplayName};
    for (int i = 0; i < 5; ++i) {
        *fields[i] = cursor;
        // In the ANSI form a unit from 0x80 up becomes '?'. It is still one output unit per input
        // unit, so the size worked out above holds.
        for (char16_t c : strings[i]) {
            *cursor++ = static_cast<Unit>(c < 0x80 || sizeof(Unit) == 2 ? c : u'?');
        }
        if (i != 2) {
            *cursor++ = 0;
        }
    }
    Log(s, api, name, "", ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

std::vector<ServiceCall> ServiceCallLog() {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    // Returns a copy, which the caller can read without the lock while other calls go on adding
    // entries.
    return s.log;
}

void ClearServiceCallLog() {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    s.log.clear();
}

namespace internal {

void ServiceManagerProcessExit(ProcessId pid) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    // The handles have to go before FinishDeletes runs, because an open handle keeps a marked
    // service alive.
    for (auto it = s.handles.begin(); it != s.handles.end();) {
        it = it->second.owner == pid ? s.handles.erase(it) : std::next(it);
    }
    // A process that ends while holding the database lock would otherwise block each later start.
    if (s.lockToken != 0 && s.lockOwner == pid) {
        s.lockToken = 0;
    }
    FinishDeletes(s);
}

void ResetServiceManager() {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    // The registry keys are not touched here. Handle and token counters also keep their values, so
    // a handle or lock from before the reset matches nothing issued later.
    s.handles.clear();
    s.runtimes.clear(); // loaded drivers are forgotten with the boot, not unloaded
    s.lockToken = 0;
    s.lockOwner = 0;
    s.log.clear();
}

} // namespace internal
} // namespace plat

using namespace plat;

// ---- manager
// -------------------------------------------------------------------------------------

SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
    // Null becomes the empty string, which OpenManager takes as this machine and the default
    // database.
    return OpenManager("OpenSCManagerW", lpMachineName ? lpMachineName : u"",
                       lpDatabaseName ? lpDatabaseName : u"", dwDesiredAccess);
}

SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
    return OpenManager("OpenSCManagerA", Widen(lpMachineName), Widen(lpDatabaseName),
                       dwDesiredAccess);
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    // Searches the table directly, since Find asks for one kind and this call closes both.
    auto found = s.handles.find(reinterpret_cast<ULONG_PTR>(hSCObject));
    if (found == s.handles.end() || found->second.owner != CurrentProcess()) {
        Log(s, "CloseServiceHandle", u"", "", ERROR_INVALID_HANDLE);
        return Fail(ERROR_INVALID_HANDLE);
    }
    // The name is copied because erasing the entry destroys it, and the log still needs it. The
    // erase must come before FinishDeletes, or this handle would still count as open.
    const std::u16string service = found->second.service;
    s.handles.erase(found);
    FinishDeletes(s);
    Log(s, "CloseServiceHandle", service, "", ERROR_SUCCESS);
    return TRUE;
}

SC_LOCK LockServiceDatabase(SC_HANDLE hSCManager) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    ScHandle* m = Find(s, hSCManager, HandleKind::Manager);
    // There is one lock for the whole database and it does not nest: a second request fails even
    // from its owner. Closing the manager handle does not release it. While it is held, starting a
    // service is refused, but other calls go ahead.
    const DWORD error = m == nullptr                      ? ERROR_INVALID_HANDLE
                        : !(m->granted & SC_MANAGER_LOCK) ? ERROR_ACCESS_DENIED
                        : s.lockToken != 0                ? ERROR_SERVICE_DATABASE_LOCKED
                                                          : ERROR_SUCCESS;
    Log(s, "LockServiceDatabase", u"", "", error);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    s.lockToken = s.nextLock;
    s.nextLock += 4;
    s.lockOwner = CurrentProcess();
    return reinterpret_cast<SC_LOCK>(s.lockToken);
}

BOOL UnlockServiceDatabase(SC_LOCK ScLock) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    // The token must be the current one and belong to the calling process. The test against 0
    // keeps a null lock from matching the unlocked state.
    const bool held = s.lockToken != 0 && reinterpret_cast<ULONG_PTR>(ScLock) == s.lockToken &&
                      s.lockOwner == CurrentProcess();
    const DWORD error = held ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_LOCK;
    Log(s, "UnlockServiceDatabase", u"", "", error);
    if (!held) {
        return Fail(error);
    }
    s.lockToken = 0;
    return TRUE;
}

// ---- services
// ------------------------------------------------------------------------------------

SC_HANDLE CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                         DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                         DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                         LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR, LPCWSTR) {
    // A missing path is passed on as null so that Create refuses it; a missing group or display
    // name becomes an empty string, which Create skips. The account and password arguments are not
    // used. The tag is set to 0 even when the creation then fails.
    const std::u16string path = lpBinaryPathName ? lpBinaryPathName : u"";
    const std::u16string group = lpLoadOrderGroup ? lpLoadOrderGroup : u"";
    const std::u16string deps = MultiString(lpDependencies);
    const std::u16string display = lpDisplayName ? lpDisplayName : u"";
    if (lpdwTagId) {
        *lpdwTagId = 0;
    }
    return Create("CreateServiceW", hSCManager, lpServiceName ? lpServiceName : u"",
                  dwDesiredAccess,
                  ServiceConfig{dwServiceType, dwStartType, dwErrorControl,
                                lpBinaryPathName ? &path : nullptr, &group, &deps, &display});
}

SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                         DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                         DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                         LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR, LPCSTR) {
    const std::u16string path = Widen(lpBinaryPathName);
    const std::u16string group = Widen(lpLoadOrderGroup);
    // The list is converted by its own routine because Widen stops at the first zero and would
    // keep only the first dependency.
    const std::u16string deps = MultiStringA(lpDependencies);
    const std::u16string display = Widen(lpDisplayName);
    if (lpdwTagId) {
        *lpdwTagId = 0;
    }
    return Create("CreateServiceA", hSCManager, Widen(lpServiceName), dwDesiredAccess,
                  ServiceConfig{dwServiceType, dwStartType, dwErrorControl,
                                lpBinaryPathName ? &path : nullptr, &group, &deps, &display});
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
    return Open("OpenServiceW", hSCManager, lpServiceName ? lpServiceName : u"", dwDesiredAccess);
}

SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    return Open("OpenServiceA", hSCManager, Widen(lpServiceName), dwDesiredAccess);
}

BOOL DeleteService(SC_HANDLE hService) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD error;
    ScHandle* h = ServiceFor(s, "DeleteService", hService, DELETE, &error);
    if (h == nullptr) {
        return FALSE;
    }
    Runtime& r = s.runtimes[internal::FoldName(h->service)];
    // Nothing is removed yet, as the handle used here is itself still open; the key goes in
    // FinishDeletes after the last close. A second delete fails, and the mark is not taken back
    // except by a reset.
    error = r.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SUCCESS;
    r.markedForDelete = true;
    Log(s, "DeleteService", h->service, "", error);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL StartServiceW(SC_HANDLE hService, DWORD, LPCWSTR*) {
    // The start arguments are ignored, since only kernel drivers can be started here.
    return Start("StartServiceW", hService);
}

BOOL StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) {
    return Start("StartServiceA", hService);
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    ScState& s = State();
    // A stop runs in two locked stages, like Start, with the unload between them. An interrogate
    // and each refused request finish within the first stage.
    const std::string detail = "control=" + std::to_string(dwControl);
    DriverRef driver;
    std::u16string name;
    {
        std::lock_guard guard(s.lock);
        // Other control codes need no right, so that they reach the check below and get
        // ERROR_INVALID_SERVICE_CONTROL instead of an access error.
        const DWORD needed = dwControl == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                             : dwControl == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                        : 0;
        DWORD error;
        ScHandle* h = ServiceFor(s, "ControlService", hService, needed, &error);
        if (h == nullptr || lpServiceStatus == nullptr) {
            // With no handle entry, ServiceFor has already logged the call and set the error, so
            // FALSE is enough.
            return h ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
        }
        name = h->service;
        Runtime& r = s.runtimes[internal::FoldName(name)];
        const DWORD state = StateOf(&r);
        // The running test must come before the unload-routine test, because r.driver may be empty
        // when the service is stopped.
        error =
            dwControl != SERVICE_CONTROL_STOP && dwControl != SERVICE_CONTROL_INTERROGATE
                ? ERROR_INVALID_SERVICE_CONTROL
            : state != SERVICE_RUNNING ? ERROR_SERVICE_NOT_ACTIVE
            : dwControl == SERVICE_CONTROL_STOP && DriverObjectOf(r.driver)->DriverUnload == nullptr
                ? ERROR_INVALID_SERVICE_CONTROL
                : ERROR_SUCCESS;
        // Filled on refusal as well, so the caller can see the state that caused the error.
        FillStatus(name, &r, lpServiceStatus);
        if (error != ERROR_SUCCESS || dwControl == SERVICE_CONTROL_INTERROGATE) {
            Log(s, "ControlService", name, detail, error);
            return error == ERROR_SUCCESS ? TRUE : Fail(error);
        }
        // A reference of its own keeps the driver reachable after the lock is let go, whatever
        // happens to the runtime entry.
        driver = r.driver;
    }
    DriverState after;
    UnloadDriver(driver, &after);
    std::lock_guard guard(s.lock);
    Runtime& r = s.runtimes[internal::FoldName(name)];
    // Reads the state anew, so an unload that cannot finish yet shows as stop pending. It must
    // come before FinishDeletes, which may drop the driver reference or erase the entry that r
    // refers to.
    FillStatus(name, &r, lpServiceStatus);
    FinishDeletes(s);
    Log(s, "ControlService", name, detail, ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    ScState& s = State();
    std::lock_guard guard(s.lock);
    DWORD error;
    ScHandle* h = ServiceFor(s, "QueryServiceStatus", hService, SERVICE_QUERY_STATUS, &error);
    if (h == nullptr) {
        return FALSE;
    }
    if (lpServiceStatus == nullptr) {
        Log(s, "QueryServiceStatus", h->service, "", ERROR_INVALID_PARAMETER);
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Passes null when there is no runtime entry, which FillStatus reports as stopped with exit
    // code 0.
    FillStatus(h->service, RuntimeOf(s, h->service), lpServiceStatus);
    Log(s, "QueryServiceStatus", h->service, "", ERROR_SUCCESS);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGW lpServiceConfig,
                         DWORD cbBufSize, LPDWORD pcbBytesNeeded) {
    // Here a unit is two bytes and text is copied unchanged.
    return QueryConfig<QUERY_SERVICE_CONFIGW, char16_t>("QueryServiceConfigW", hService,
                                                        lpServiceConfig, cbBufSize, pcbBytesNeeded);
}

BOOL QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig,
                         DWORD cbBufSize, LPDWORD pcbBytesNeeded) {
    // Here a unit is one byte, so the needed size is smaller than in the W form for the same
    // service.
    return QueryConfig<QUERY_SERVICE_CONFIGA, char>("QueryServiceConfigA", hService,
                                                    lpServiceConfig, cbBufSize, pcbBytesNeeded);
}

BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                          DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                          LPDWORD, LPCWSTR lpDependencies, LPCWSTR, LPCWSTR,
                          LPCWSTR lpDisplayName) {
    // Unlike in CreateServiceW, each pointer is tested on its own: null keeps the stored value,
    // while "" replaces it. The three zeros below fill number fields that ChangeConfig does not
    // read; it takes the numbers as arguments. The tag, account and password are ignored.
    const std::u16string path = lpBinaryPathName ? lpBinaryPathName : u"";
    const std::u16string group = lpLoadOrderGroup ? lpLoadOrderGroup : u"";
    const std::u16string deps = MultiString(lpDependencies);
    const std::u16string display = lpDisplayName ? lpDisplayName : u"";
    return ChangeConfig(
        "ChangeServiceConfigW", hService, dwServiceType, dwStartType, dwErrorControl,
        ServiceConfig{0, 0, 0, lpBinaryPathName ? &path : nullptr,
                      lpLoadOrderGroup ? &group : nullptr, lpDependencies ? &deps : nullptr,
                      lpDisplayName ? &display : nullptr});
}

BOOL ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                          DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                          LPDWORD, LPCSTR lpDependencies, LPCSTR, LPCSTR, LPCSTR lpDisplayName) {
    // Widen turns null into an empty string, so whether a string was given is decided below from
    // the original pointers, not from these copies.
    const std::u16string path = Widen(lpBinaryPathName);
    const std::u16string group = Widen(lpLoadOrderGroup);
    const std::u16string deps = MultiStringA(lpDependencies);
    const std::u16string display = Widen(lpDisplayName);
    return ChangeConfig(
        "ChangeServiceConfigA", hService, dwServiceType, dwStartType, dwErrorControl,
        ServiceConfig{0, 0, 0, lpBinaryPathName ? &path : nullptr,
                      lpLoadOrderGroup ? &group : nullptr, lpDependencies ? &deps : nullptr,
                      lpDisplayName ? &display : nullptr});
}

// Executive pool calls, raised exceptions, debug prints, counted strings and the kernel's
// registry writes.
//
// Registry paths: an absolute path begins "\Registry\Machine\" (HKLM) or "\Registry\User\"
// (the current user's hive here); RTL_REGISTRY_SERVICES paths are relative to HKLM's services
// key. A write creates its key when the key is missing but its parent exists, as the kernel's
// write does; it never creates a chain of keys.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"

using namespace plat;

// ---- pool, exceptions, debug output ------------------------------------------------------------

PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag) {
    const KIRQL irql = ThreadIrql();
    // Paged pool is allowed up to APC_LEVEL, other pool up to DISPATCH_LEVEL. The pool type
    // matters only to this check; it is not passed on to PoolAllocate.
    if (irql > DISPATCH_LEVEL || (PoolType == PagedPool && irql > APC_LEVEL)) {
        ReportViolation(PoolType == PagedPool ? "paged pool allocated above APC_LEVEL"
                                              : "pool allocated above DISPATCH_LEVEL");
    }
    return PoolAllocate(NumberOfBytes, Tag, false);
}

PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes) {
    // Goes through the tagged call so that untagged requests get the same IRQL check.
    return ExAllocatePoolWithTag(PoolType, NumberOfBytes, MakeTag('N', 'o', 'n', 'e'));
}

void ExFreePool(PVOID P) {
    if (ThreadIrql() > DISPATCH_LEVEL) {
        ReportViolation("pool freed above DISPATCH_LEVEL");
    }
    PoolFree(P);
}

void ExFreePoolWithTag(PVOID P, ULONG) {
    // The tag is ignored: it is not compared with the one given at allocation.
    ExFreePool(P);
}

void ExRaiseStatus(NTSTATUS Status) {
    // Leaves by a C++ exception, so control does not come back to the caller's next statement.
    throw NtException{Status};
}

ULONG DbgPrint(const char* Format, ...) {
    char text[512];
    va_list args;
    va_start(args, Format);
    // Output longer than 511 characters is cut to fit, with the terminating zero kept.
    std::vsnprintf(text, sizeof text, Format, args);
    va_end(args);
    std::size_t length = std::strlen(text);
    // Drops all trailing newlines, so "done\n\n" is passed on as "done"; newlines inside the text
    // stay.
    while (length > 0 && text[length - 1] == '\n') {
        text[--length] = '\0';
    }
    DebugOutput(text);
    return STATUS_SUCCESS;
}

// ---- counted strings ---------------------------------------------------------------------------

namespace {

SIZE_T WideLength(PCWSTR s) {
    SIZE_T n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

std::u16string_view View(PCUNICODE_STRING s) {
    // Length counts bytes and the text need not end in a zero, so the view is sized by Length
    // alone. A null string or buffer reads as empty text.
    return s && s->Buffer ? std::u16string_view(s->Buffer, s->Length / sizeof(WCHAR))
                          : std::u16string_view();
}

NTSTATUS Append(PUNICODE_STRING destination, std::u16string_view text) {
    const SIZE_T bytes = text.size() * sizeof(WCHAR);
    // All or nothing: text that does not fit leaves the destination untouched. Relies on Length
    // being no greater than MaximumLength, as the subtraction is unsigned. With Length 6 and
    // MaximumLength 10, two more characters (4 bytes) fit exactly, leaving no room for a
    // terminator.
    if (bytes > SIZE_T{destination->MaximumLength} - destination->Length) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(reinterpret_cast<BYTE*>(destination->Buffer) + destination->Length, text.data(),
                bytes);
    destination->Length = static_cast<USHORT>(destination->Length + bytes);
    // A terminating zero when it fits, as the kernel leaves one.
    if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength) {
        destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
    }
    return STATUS_SUCCESS;
}

} // namespace

void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
    if (SourceString == nullptr) {
        *DestinationString = UNICODE_STRING{0, 0, nullptr};
        return;
    }
    const SIZE_T bytes = WideLength(SourceString) * sizeof(WCHAR);
    // Keeps Length even and leaves room for the terminator in a USHORT: 0xFFFC + 2 is 0xFFFE.
    // Shorter text is unaffected: "abc" gives Length 6 and MaximumLength 8.
    const SIZE_T capped = bytes > 0xFFFC ? 0xFFFC : bytes;
    DestinationString->Length = static_cast<USHORT>(capped);
    DestinationString->MaximumLength = static_cast<USHORT>(capped + sizeof(WCHAR));
    // Nothing is copied: the string points into the caller's text, which must outlive it, and
    // writes through Buffer change that text.
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source) {
    return Source ? Append(Destination, std::u16string_view(Source, WideLength(Source)))
                  : STATUS_SUCCESS;
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source) {
    return Append(Destination, View(Source));
}

void RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString) {
    DestinationString->Length = 0;
    std::u16string_view text = View(SourceString);
    // Cuts the source to whole characters that fit, so the Append below cannot run out of room and
    // its status can be ignored. A MaximumLength of 7 takes 3 characters.
    const SIZE_T fits = DestinationString->MaximumLength / sizeof(WCHAR);
    Append(DestinationString, text.substr(0, fits));
}

NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String) {
    if (Base == 0) {
        Base = 10;
    }
    if (Base != 2 && Base != 8 && Base != 10 && Base != 16) {
        return STATUS_INVALID_PARAMETER;
    }
    // Base 2 needs the most digits, 32 for a full ULONG.
    char16_t digits[33];
    int n = 0;
    // Digits come out lowest first, hence the reversal below: 26 in base 16 gives 'A', then '1',
    // and becomes "1A". Testing at the end makes 0 yield "0".
    do {
        const ULONG d = Value % Base;
        digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
        Value /= Base;
    } while (Value != 0);
    std::u16string text(digits, digits + n);
    std::u16string reversed(text.rbegin(), text.rend());
    // Stricter than Append, since the terminator must fit too: "1A" needs 6 bytes, not 4.
    if ((reversed.size() + 1) * sizeof(WCHAR) > String->MaximumLength) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    String->Length = 0;
    return Append(String, reversed);
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                             BOOLEAN CaseInSensitive) {
    std::u16string_view a = View(String1), b = View(String2);
    // Folds only ASCII a to z; other letters compare by their code unit even when case is to be
    // ignored.
    auto fold = [&](char16_t c) -> char16_t {
        return CaseInSensitive && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    };
    for (SIZE_T i = 0; i < a.size() && i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
        }
    }
    // When one string is a prefix of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- registry ----------------------------------------------------------------------------------

namespace {

struct RegistryPath {
    Hive hive;
    std::u16string path;
};

// Folds only the text, so the prefix must be given in upper case or it cannot match.
bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (SIZE_T i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 32);
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::optional<RegistryPath> Resolve(ULONG relativeTo, PCWSTR path) {
    if (path == nullptr) {
        return std::nullopt;
    }
    std::u16string_view p(path, WideLength(path));
    if (relativeTo == RTL_REGISTRY_SERVICES) {
        std::u16string full(kServicesPath);
        // An empty path means the services key itself, without a trailing backslash.
        if (!p.empty()) {
            full += u'\\';
            full += p;
        }
        return RegistryPath{Hive::LocalMachine, full};
    }
    if (relativeTo != RTL_REGISTRY_ABSOLUTE) {
        return std::nullopt;
    }
    constexpr std::u16string_view kMachine = u"\\REGISTRY\\MACHINE\\";
    constexpr std::u16string_view kUser = u"\\REGISTRY\\USER\\";
    // The prefix includes its last backslash, so "\Registry\Machine" alone does not resolve, while
    // "\Registry\Machine\Software\X" becomes "Software\X" under LocalMachine.
    if (StartsWithFolded(p, kMachine)) {
        return RegistryPath{Hive::LocalMachine, std::u16string(p.substr(kMachine.size()))};
    }
    if (StartsWithFolded(p, kUser)) {
        return RegistryPath{Hive::CurrentUser, std::u16string(p.substr(kUser.size()))};
    }
    return std::nullopt;
}

void CheckRegistryIrql() {
    if (ThreadIrql() > APC_LEVEL) {
        ReportViolation("registry call above APC_LEVEL");
    }
}

// Creates the key when its parent exists.
NTSTATUS CreateLeaf(const RegistryPath& r) {
    if (RegKeyExists(r.hive, r.path)) {
        return STATUS_SUCCESS;
    }
    const SIZE_T slash = r.path.find_last_of(u'\\');
    // For "A\B\C" the parent "A\B" must exist. A path without a backslash sits directly under the
    // hive and needs no parent check.
    if (slash != std::u16string::npos && !RegKeyExists(r.hive, r.path.substr(0, slash))) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return RegCreateKey(r.hive, r.path);
}

} // namespace

NTSTATUS RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName, ULONG ValueType,
                               PVOID ValueData, ULONG ValueLength) {
    CheckRegistryIrql();
    const auto r = Resolve(RelativeTo, Path);
    // Tested before CreateLeaf, so a call without a value name does not leave a new key behind.
    if (!r || ValueName == nullptr) {
        return STATUS_OBJECT_PATH_NOT_FOUND;
    }
    // A key created here is not removed again if setting the value then fails.
    const NTSTATUS created = CreateLeaf(*r);
    if (!NT_SUCCESS(created)) {
        return created;
    }
    return RegSetValue(r->hive, r->path, std::u16string_view(ValueName, WideLength(ValueName)),
                       ValueType, ValueData, ValueLength);
}

NTSTATUS RtlCreateRegistryKey(ULONG RelativeTo, PWSTR Path) {
    CheckRegistryIrql();
    const auto r = Resolve(RelativeTo, Path);
    return r ? CreateLeaf(*r) : STATUS_OBJECT_PATH_NOT_FOUND;
}

NTSTATUS RtlCheckRegistryKey(ULONG RelativeTo, PWSTR Path) {
    CheckRegistryIrql();
    const auto r = Resolve(RelativeTo, Path);
    // A path that does not resolve gives the same status as a missing key, unlike the create,
    // write and delete calls, which return STATUS_OBJECT_PATH_NOT_FOUND for it.
    return r && RegKeyExists(r->hive, r->path) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS RtlDeleteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName) {
    CheckRegistryIrql();
    const auto r = Resolve(RelativeTo, Path);
    if (!r || ValueName == nullptr) {
        return STATUS_OBJECT_PATH_NOT_FOUND;
    }
    // Unlike a write, this does not create a missing key first; the result is whatever
    // RegDeleteValue returns.
    return RegDeleteValue(r->hive, r->path, std::u16string_view(ValueName, WideLength(ValueName)));
}

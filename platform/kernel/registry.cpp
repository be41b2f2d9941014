// The in-memory registry: two hives (local machine and current user) of keys holding typed
// values as raw bytes. Key and value names are found case-insensitively but keep the case they
// were created with; enumeration is sorted by the upcased name, as the kernel compares names.
// The whole registry can be written to and read back from a text file.
//
// Paths are backslash-separated component lists relative to the hive; the empty path names the
// hive's root key. A path with an empty component (leading, trailing or doubled backslash) is
// malformed and refused.
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

using internal::FoldName;

struct Value {
    std::u16string name;
    ULONG type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<Key>> subkeys; // by folded name
    std::map<std::u16string, Value> values;                 // by folded name
};

struct Hives {
    Key localMachine;
    Key currentUser;
    Key& Root(Hive hive) { return hive == Hive::LocalMachine ? localMachine : currentUser; }
};

struct RegistryState {
    std::mutex lock;
    Hives hives;
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

// Splits a path into its components; nullopt when a component is empty.
std::optional<std::vector<std::u16string_view>> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    if (path.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(u'\\', start);
        const std::u16string_view part = path.substr(start, end - start);
        if (part.empty()) {
            return std::nullopt;
        }
        parts.push_back(part);
        if (end == std::u16string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

Key* FindKey(Key& root, const std::vector<std::u16string_view>& parts) {
    Key* key = &root;
    for (std::u16string_view part : parts) {
        auto found = key->subkeys.find(FoldName(part));
        if (found == key->subkeys.end()) {
            return nullptr;
        }
        key = found->second.get();
    }
    return key;
}

Key* FindKey(Key& root, std::u16string_view path) {
    const auto parts = SplitPath(path);
    return parts ? FindKey(root, *parts) : nullptr;
}

Key& CreateKeyPath(Key& root, const std::vector<std::u16string_view>& parts) {
    Key* key = &root;
    for (std::u16string_view part : parts) {
        std::unique_ptr<Key>& child = key->subkeys[FoldName(part)];
        if (!child) {
            child = std::make_unique<Key>();
            child->name = part;
        }
        key = child.get();
    }
    return *key;
}

// ---- text form -------------------------------------------------------------------------------
// One record per line:
//   kvx-registry 1
//   key <hive> "<path>"
//   value "<name>" <type> <hex bytes>
// Every key is written (empty ones too, so they survive), each followed by its values. Names
// are UTF-16 code units: printable ASCII other than '%', '"' and space stands for itself, any
// other unit is written as %XXXX. Value data is hexadecimal, two digits per byte.

constexpr char kFileHeader[] = "kvx-registry 1";

std::string EncodeName(std::u16string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "\"";
    for (char16_t c : name) {
        if (c > u' ' && c < 0x7F && c != u'%' && c != u'"') {
            text += static_cast<char>(c);
        } else {
            text += '%';
            for (int shift = 12; shift >= 0; shift -= 4) {
                text += kHex[(c >> shift) & 0xF];
            }
        }
    }
    text += '"';
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::u16string> DecodeName(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return std::nullopt;
    }
    text = text.substr(1, text.size() - 2);
    std::u16string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            continue;
        }
        if (text.size() - i < 5) {
            return std::nullopt;
        }
        unsigned unit = 0;
        for (std::size_t d = 1; d <= 4; ++d) {
            const int digit = HexDigit(text[i + d]);
            if (digit < 0) {
                return std::nullopt;
            }
            unit = unit << 4 | static_cast<unsigned>(digit);
        }
        name += static_cast<char16_t>(unit);
        i += 4;
    }
    return name;
}

void WriteKey(std::ostream& out, const char* hiveName, const std::u16string& path, const Key& key) {
    out << "key " << hiveName << ' ' << EncodeName(path) << '\n';
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const auto& [folded, value] : key.values) {
        out << "value " << EncodeName(value.name) << ' ' << value.type << ' ';
        for (BYTE b : value.data) {
            out << kHex[b >> 4] << kHex[b & 0xF];
        }
        out << '\n';
    }
    for (const auto& [folded, child] : key.subkeys) {
        WriteKey(out, hiveName, path.empty() ? child->name : path + u"\\" + child->name, *child);
    }
}

bool ParseRegistry(std::istream& in, Hives& hives) {
    std::string line;
    if (!std::getline(in, line) || line != kFileHeader) {
        return false;
    }
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        std::string record;
        fields >> record;
        if (record == "key") {
            std::string hiveName;
            std::string encodedPath;
            fields >> hiveName >> encodedPath;
            const auto path = DecodeName(encodedPath);
            if (!path || (hiveName != "HKLM" && hiveName != "HKCU")) {
                return false;
            }
            const auto parts = SplitPath(*path);
            if (!parts) {
                return false;
            }
            current = &CreateKeyPath(
                hives.Root(hiveName == "HKLM" ? Hive::LocalMachine : Hive::CurrentUser), *parts);
        } else if (record == "value") {
            std::string encodedName;
            unsigned long type = 0;
            std::string hex;
            if (current == nullptr || !(fields >> encodedName >> type)) {
                return false;
            }
            fields >> hex; // absent for an empty value
            const auto name = DecodeName(encodedName);
            if (!name || type > 0xFFFFFFFFul || hex.size() % 2 != 0) {
                return false;
            }
            Value value{*name, static_cast<ULONG>(type), {}};
            value.data.reserve(hex.size() / 2);
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int high = HexDigit(hex[i]);
                const int low = HexDigit(hex[i + 1]);
                if (high < 0 || low < 0) {
                    return false;
                }
                value.data.push_back(static_cast<BYTE>(high << 4 | low));
            }
            current->values[FoldName(*name)] = std::move(value);
        } else {
            return false;
        }
        std::string trailing;
        if (fields >> trailing) {
            return false;
        }
    }
    return true;
}

} // namespace

NTSTATUS RegCreateKey(Hive hive, std::u16string_view path) {
    const auto parts = SplitPath(path);
    if (!parts) {
        return STATUS_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    CreateKeyPath(state.hives.Root(hive), *parts);
    return STATUS_SUCCESS;
}

bool RegKeyExists(Hive hive, std::u16string_view path) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return FindKey(state.hives.Root(hive), path) != nullptr;
}

NTSTATUS RegDeleteKey(Hive hive, std::u16string_view path) {
    const auto parts = SplitPath(path);
    // The hive's root key cannot be deleted.
    if (!parts || parts->empty()) {
        return STATUS_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    const std::vector<std::u16string_view> parentParts(parts->begin(), parts->end() - 1);
    Key* parent = FindKey(state.hives.Root(hive), parentParts);
    if (parent == nullptr || parent->subkeys.erase(FoldName(parts->back())) == 0) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return STATUS_SUCCESS;
}

NTSTATUS RegSetValue(Hive hive, std::u16string_view path, std::u16string_view name, ULONG type,
                     const void* data, ULONG bytes) {
    if (!SplitPath(path) || (data == nullptr && bytes != 0)) {
        return STATUS_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Key* key = FindKey(state.hives.Root(hive), path);
    if (key == nullptr) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    const BYTE* first = static_cast<const BYTE*>(data);
    Value& value = key->values[FoldName(name)];
    // Setting an existing value keeps the case of its first name, as the kernel does.
    if (value.name.empty()) {
        value.name = name;
    }
    value.type = type;
    value.data.assign(first, first + bytes);
    return STATUS_SUCCESS;
}

// With data == nullptr only the type and size are returned (STATUS_SUCCESS, *bytes := size).
// Otherwise the value is copied when it fits in *bytes; when it does not, nothing is copied,
// *bytes := the size needed and the result is STATUS_BUFFER_TOO_SMALL. The type is returned
// in both cases when type is not null.
NTSTATUS RegQueryValue(Hive hive, std::u16string_view path, std::u16string_view name, ULONG* type,
                       void* data, ULONG* bytes) {
    if (bytes == nullptr || !SplitPath(path)) {
        return STATUS_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Key* key = FindKey(state.hives.Root(hive), path);
    if (key == nullptr) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    auto found = key->values.find(FoldName(name));
    if (found == key->values.end()) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    const Value& value = found->second;
    const ULONG size = static_cast<ULONG>(value.data.size());
    if (type != nullptr) {
        *type = value.type;
    }
    if (data == nullptr) {
        *bytes = size;
        return STATUS_SUCCESS;
    }
    if (*bytes < size) {
        *bytes = size;
        return STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(value.data.begin(), value.data.end(), static_cast<BYTE*>(data));
    *bytes = size;
    return STATUS_SUCCESS;
}

NTSTATUS RegDeleteValue(Hive hive, std::u16string_view path, std::u16string_view name) {
    if (!SplitPath(path)) {
        return STATUS_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Key* key = FindKey(state.hives.Root(hive), path);
    if (key == nullptr || key->values.erase(FoldName(name)) == 0) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return STATUS_SUCCESS;
}

std::vector<std::u16string> RegEnumKeys(Hive hive, std::u16string_view path) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    std::vector<std::u16string> names;
    if (const Key* key = FindKey(state.hives.Root(hive), path)) {
        for (const auto& [folded, child] : key->subkeys) {
            names.push_back(child->name);
        }
    }
    return names;
}

std::vector<std::u16string> RegEnumValues(Hive hive, std::u16string_view path) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    std::vector<std::u16string> names;
    if (const Key* key = FindKey(state.hives.Root(hive), path)) {
        for (const auto& [folded, value] : key->values) {
            names.push_back(value.name);
        }
    }
    return names;
}

bool RegSaveToFile(const std::string& file) {
    std::ostringstream text;
    {
        RegistryState& state = State();
        std::lock_guard guard(state.lock);
        text << kFileHeader << '\n';
        WriteKey(text, "HKLM", u"", state.hives.localMachine);
        WriteKey(text, "HKCU", u"", state.hives.currentUser);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.flush();
    return static_cast<bool>(out);
}

// The file is parsed completely before anything changes: a missing or malformed file leaves
// the registry as it was.
bool RegLoadFromFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    Hives loaded;
    if (!ParseRegistry(in, loaded)) {
        return false;
    }
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    std::swap(state.hives, loaded);
    return true;
}

namespace internal {

void ResetRegistry() {
    Hives empty;
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    std::swap(state.hives, empty);
}

} // namespace internal
} // namespace plat

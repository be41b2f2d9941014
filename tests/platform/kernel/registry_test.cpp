// Tests of the in-memory registry: case-insensitive names that keep their case, sorted
// enumeration, the query protocol, recursive deletion, malformed paths and the text file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"

using namespace plat;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The reset also empties the registry, so each test starts without keys. There is no matching
    // teardown: what a test creates stays until the next reset.
    void SetUp() override { ResetSystem(); }
};

constexpr std::u16string_view kDevice = u"System\\CurrentControlSet\\Services\\kvxdisp\\Device0";

// Reads a value into a four-byte buffer. The result starts at zero, which a stored zero would also
// give, so callers have to check status as well. The type is received but not checked.
ULONG QueryDword(Hive hive, std::u16string_view path, std::u16string_view name, NTSTATUS* status) {
    ULONG value = 0;
    ULONG bytes = sizeof value;
    ULONG type = REG_NONE;
    *status = RegQueryValue(hive, path, name, &type, &value, &bytes);
    return value;
}

// The process id in the name keeps two runs of the executable at the same time from sharing a
// file. The caller removes the file.
std::string TempFile(const char* stem) {
    return ::testing::TempDir() + stem + "-" + std::to_string(::getpid()) + ".reg";
}

} // namespace

TEST_F(RegistryTest, NamesMatchWhateverTheirCase) {
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, kDevice), STATUS_SUCCESS);
    const ULONG bpp = 16;
    ASSERT_EQ(RegSetValue(Hive::LocalMachine, kDevice, u"DefaultSettings.BitsPerPel", REG_DWORD,
                          &bpp, sizeof bpp),
              STATUS_SUCCESS);

    // The rows spell the same key and value as created, in upper case, in lower case and mixed;
    // each must find the one stored value, 16.
    struct Case {
        std::u16string_view path;
        std::u16string_view name;
    };
    const Case cases[] = {
        {kDevice, u"DefaultSettings.BitsPerPel"},
        {u"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\KVXDISP\\DEVICE0", u"DEFAULTSETTINGS.BITSPERPEL"},
        {u"system\\currentcontrolset\\services\\kvxdisp\\device0", u"defaultsettings.bitsperpel"},
        {u"sYsTeM\\CurrentControlSET\\services\\KvxDisp\\dEVICE0", u"DefaultSETTINGS.bitsPERpel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
        EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, c.path));
        NTSTATUS status = 0;
        EXPECT_EQ(QueryDword(Hive::LocalMachine, c.path, c.name, &status), bpp);
        EXPECT_EQ(status, STATUS_SUCCESS);
    }
    // The same path in the other hive is a different key.
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, kDevice));
}

TEST_F(RegistryTest, EnumerationIsSortedByUpcasedNameAndKeepsCase) {
    // Created out of order and in mixed case; re-creating "ALPHA" finds "Alpha" and must not
    // change its case. Names compare upcased, so '_' (0x5F) sorts after the letters (up to
    // 0x5A) and "Alpha" before "ALPHA2".
    for (std::u16string_view name : {u"gamma", u"Alpha", u"_under", u"beta", u"ALPHA2", u"ALPHA"}) {
        // The first creation also makes the parent key Root, which the value set below needs to
        // exist.
        const std::u16string path = std::u16string(u"Root\\") + std::u16string(name);
        ASSERT_EQ(RegCreateKey(Hive::CurrentUser, path), STATUS_SUCCESS);
        const BYTE one = 1;
        // Root gets a value under each subkey's name, so one expected list can check the
        // enumeration of both keys and values.
        ASSERT_EQ(RegSetValue(Hive::CurrentUser, u"Root", name, REG_BINARY, &one, 1),
                  STATUS_SUCCESS);
    }
    // Six names leave five entries, because "ALPHA" matched "Alpha". Comparing the raw code units
    // would instead give ALPHA2, Alpha, _under, beta, gamma.
    const std::vector<std::u16string> expected = {u"Alpha", u"ALPHA2", u"beta", u"gamma",
                                                  u"_under"};
    EXPECT_EQ(RegEnumKeys(Hive::CurrentUser, u"ROOT"), expected);
    EXPECT_EQ(RegEnumValues(Hive::CurrentUser, u"root"), expected);
    // The empty path stands for the hive's root, so this lists the top-level keys.
    EXPECT_EQ(RegEnumKeys(Hive::CurrentUser, u""), std::vector<std::u16string>{u"Root"});
    // A missing key gives an empty list and no error, so an empty result alone does not prove that
    // a key exists.
    EXPECT_TRUE(RegEnumKeys(Hive::CurrentUser, u"Missing").empty());
}

TEST_F(RegistryTest, QueryReportsTheSizeNeeded) {
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, kDevice), STATUS_SUCCESS);
    const BYTE data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(RegSetValue(Hive::LocalMachine, kDevice, u"Blob", REG_BINARY, data, sizeof data),
              STATUS_SUCCESS);

    // capacity goes in through the size argument, and the same variable comes back holding the
    // value's size. A null data pointer asks for the size only and succeeds even with capacity 0.
    struct Case {
        const char* what;
        bool nullData;
        ULONG capacity;
        NTSTATUS status;
        bool copied;
    };
    const Case cases[] = {
        {"size query without a buffer", true, 0, STATUS_SUCCESS, false},
        {"empty buffer", false, 0, STATUS_BUFFER_TOO_SMALL, false},
        {"one byte short", false, 5, STATUS_BUFFER_TOO_SMALL, false},
        {"exact fit", false, 6, STATUS_SUCCESS, true},
        {"larger buffer", false, 16, STATUS_SUCCESS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE buffer[16];
        // 0xEE does not occur in the data, which holds 1 to 6, so any byte the query writes can be
        // told from the filler.
        std::fill(std::begin(buffer), std::end(buffer), BYTE{0xEE});
        ULONG type = REG_NONE;
        ULONG bytes = c.capacity;
        const NTSTATUS status = RegQueryValue(Hive::LocalMachine, kDevice, u"blob", &type,
                                              c.nullData ? nullptr : buffer, &bytes);
        EXPECT_EQ(status, c.status) << std::hex << "status 0x" << status;
        EXPECT_EQ(bytes, 6u) << "the value's size is returned in every case";
        EXPECT_EQ(type, REG_BINARY);
        // With capacity 5 the copy is all or nothing: not even the five bytes that would fit are
        // written.
        for (ULONG i = 0; i < 6; ++i) {
            EXPECT_EQ(buffer[i], c.copied ? data[i] : 0xEE) << "byte " << i;
        }
        EXPECT_EQ(buffer[6], 0xEE) << "nothing is written past the value";
    }
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, kDevice), STATUS_SUCCESS);
    const ULONG one = 1;
    ULONG bytes = 4;
    ULONG value = 0;
    // The type pointer may be null when the caller does not want the type; the answer is still
    // about the missing name.
    EXPECT_EQ(RegQueryValue(Hive::LocalMachine, kDevice, u"Absent", nullptr, &value, &bytes),
              STATUS_OBJECT_NAME_NOT_FOUND);
    // A missing key gives the same status as a missing value, so a caller cannot tell the two
    // apart by it.
    EXPECT_EQ(RegQueryValue(Hive::LocalMachine, u"No\\Such\\Key", u"X", nullptr, &value, &bytes),
              STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(RegSetValue(Hive::LocalMachine, u"No\\Such\\Key", u"X", REG_DWORD, &one, 4),
              STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, u"No")) << "setting a value creates no key";
    EXPECT_EQ(RegDeleteValue(Hive::LocalMachine, kDevice, u"Absent"), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(Hive::LocalMachine, u"No\\Such\\Key"), STATUS_OBJECT_NAME_NOT_FOUND);

    ASSERT_EQ(RegSetValue(Hive::LocalMachine, kDevice, u"Present", REG_DWORD, &one, 4),
              STATUS_SUCCESS);
    // Deletion finds the value without regard to case, and the query with the original spelling
    // then confirms that it is gone.
    EXPECT_EQ(RegDeleteValue(Hive::LocalMachine, kDevice, u"PRESENT"), STATUS_SUCCESS);
    EXPECT_EQ(RegQueryValue(Hive::LocalMachine, kDevice, u"Present", nullptr, &value, &bytes),
              STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(RegistryTest, MalformedPathsAreRefused) {
    const ULONG one = 1;
    // Each path has an empty component: a separator alone, leading, trailing, doubled in the
    // middle or doubled at the end.
    for (std::u16string_view path :
         {u"\\", u"\\Software", u"Software\\", u"Software\\\\kvx", u"Software\\kvx\\\\"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(path)));
        EXPECT_EQ(RegCreateKey(Hive::LocalMachine, path), STATUS_INVALID_PARAMETER);
        EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, path));
        EXPECT_EQ(RegSetValue(Hive::LocalMachine, path, u"V", REG_DWORD, &one, 4),
                  STATUS_INVALID_PARAMETER);
        ULONG bytes = 4;
        // Null data with a valid size would be an ordinary size query, so the refusal here can
        // only come from the path.
        EXPECT_EQ(RegQueryValue(Hive::LocalMachine, path, u"V", nullptr, nullptr, &bytes),
                  STATUS_INVALID_PARAMETER);
        EXPECT_EQ(RegDeleteKey(Hive::LocalMachine, path), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(RegDeleteValue(Hive::LocalMachine, path, u"V"), STATUS_INVALID_PARAMETER);
    }
    // "Software\\" starts with a good component, so creating keys before the whole path was
    // checked would have left Software behind.
    EXPECT_TRUE(RegEnumKeys(Hive::LocalMachine, u"").empty()) << "nothing was created";
    // Data without bytes behind it, and a query without a size, are refused too.
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"Software"), STATUS_SUCCESS);
    EXPECT_EQ(RegSetValue(Hive::LocalMachine, u"Software", u"V", REG_BINARY, nullptr, 4),
              STATUS_INVALID_PARAMETER);
    // Data may be null but the size pointer may not, since there would be nowhere to return the
    // size.
    EXPECT_EQ(RegQueryValue(Hive::LocalMachine, u"Software", u"V", nullptr, nullptr, nullptr),
              STATUS_INVALID_PARAMETER);
}

TEST_F(RegistryTest, CreateMakesParentsAndDeleteTakesSubkeys) {
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"A\\B\\C\\D"), STATUS_SUCCESS);
    EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, u"A"));
    EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, u"A\\B"));
    EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, u"A\\B\\C"));
    const ULONG one = 1;
    // Values are set at two levels, on the key to be deleted and below it, so that the re-created
    // keys can show that neither set survived.
    ASSERT_EQ(RegSetValue(Hive::LocalMachine, u"A\\B", u"V", REG_DWORD, &one, 4), STATUS_SUCCESS);
    ASSERT_EQ(RegSetValue(Hive::LocalMachine, u"A\\B\\C", u"W", REG_DWORD, &one, 4),
              STATUS_SUCCESS);
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"A\\Sibling"), STATUS_SUCCESS);

    // Deletes through a differently cased path and takes C and D along, although B still has
    // subkeys and a value.
    EXPECT_EQ(RegDeleteKey(Hive::LocalMachine, u"a\\b"), STATUS_SUCCESS);
    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, u"A\\B"));
    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, u"A\\B\\C\\D"));
    // Shows that the deletion stayed within B: the parent A and the key next to B are still there.
    EXPECT_EQ(RegEnumKeys(Hive::LocalMachine, u"A"), std::vector<std::u16string>{u"Sibling"});

    // A key created again at the same place starts empty.
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"A\\B\\C"), STATUS_SUCCESS);
    EXPECT_TRUE(RegEnumValues(Hive::LocalMachine, u"A\\B").empty());
    EXPECT_TRUE(RegEnumValues(Hive::LocalMachine, u"A\\B\\C").empty());

    // The empty path is valid for enumeration but refused for deletion.
    EXPECT_EQ(RegDeleteKey(Hive::LocalMachine, u""), STATUS_INVALID_PARAMETER)
        << "the hive's root cannot be deleted";
}

TEST_F(RegistryTest, SaveAndLoadRoundTripEveryType) {
    // One value to be saved, kept here so that its type and bytes can be compared after loading.
    struct Case {
        Hive hive;
        std::u16string path;
        std::u16string name;
        ULONG type;
        std::vector<BYTE> data;
    };
    // Holds every byte value once, 0x00 to 0xFF, so that each one goes through the file's hex
    // form.
    std::vector<BYTE> allBytes(256);
    for (int i = 0; i < 256; ++i) {
        allBytes[i] = static_cast<BYTE>(i);
    }
    // Names and data chosen to hit every escape of the file's text form: spaces, quotes, '%',
    // backslashes in value names, units outside ASCII, the empty (default) value name, empty
    // data and a type the registry does not know.
    const std::vector<Case> cases = {
        {Hive::LocalMachine,
         std::u16string(kDevice),
         u"DefaultSettings.XResolution",
         REG_DWORD,
         {0x00, 0x04, 0x00, 0x00}},
        {Hive::LocalMachine, std::u16string(kDevice), u"", REG_SZ, {'k', 0, 'v', 0, 'x', 0, 0, 0}},
        {Hive::LocalMachine,
         std::u16string(kDevice) + u"\\OpenGL",
         u"Name with \"quotes\" 100%",
         REG_EXPAND_SZ,
         {'%', 0, 'A', 0, '%', 0, 0, 0}},
        {Hive::LocalMachine,
         u"Key With Spaces\\\u00C9t\u00E9 \u65E5",
         u"back\\slash",
         REG_MULTI_SZ,
         {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {Hive::CurrentUser, u"Software\\kvx\\Capture", u"Table", REG_BINARY, allBytes},
        {Hive::CurrentUser, u"Software\\kvx\\Capture", u"Nothing", REG_NONE, {}},
        {Hive::CurrentUser,
         u"Software\\kvx\\Capture",
         u"Odd\u0001\u007F\uFFFF",
         0x12345678u,
         {0xFF}},
    };
    for (const Case& c : cases) {
        // Several cases share a path, so this also relies on creating an existing key being a
        // success.
        ASSERT_EQ(RegCreateKey(c.hive, c.path), STATUS_SUCCESS);
        // For the case without data the vector's pointer may be null, which is accepted because
        // the size is zero.
        ASSERT_EQ(RegSetValue(c.hive, c.path, c.name, c.type, c.data.data(),
                              static_cast<ULONG>(c.data.size())),
                  STATUS_SUCCESS);
    }
    // No value refers to this key, so only the snapshot comparison would notice if saving skipped
    // empty keys.
    ASSERT_EQ(RegCreateKey(Hive::CurrentUser, u"Software\\Empty Key"), STATUS_SUCCESS);

    // Walks both hives with an explicit stack and lists each key followed by its value names.
    // Enumeration is sorted, so equal registries give equal lists. Data is not included; the loop
    // over the cases compares that.
    const auto snapshot = [] {
        std::vector<std::u16string> lines;
        for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
            std::vector<std::u16string> pending = {u""};
            while (!pending.empty()) {
                // Copied, not referenced, because pop_back destroys the element and later pushes
                // may move the rest.
                const std::u16string path = pending.back();
                pending.pop_back();
                lines.push_back(u"key " + path);
                for (const std::u16string& value : RegEnumValues(hive, path)) {
                    lines.push_back(u"value " + value);
                }
                for (const std::u16string& sub : RegEnumKeys(hive, path)) {
                    // Directly under the root no separator is added, since a path with a leading
                    // backslash is malformed.
                    pending.push_back(path.empty() ? sub : path + u"\\" + sub);
                }
            }
        }
        return lines;
    };
    const auto before = snapshot();

    const std::string file = TempFile("registry-roundtrip");
    ASSERT_TRUE(RegSaveToFile(file));
    // Empties the registry between saving and loading, so whatever is found afterwards must have
    // come from the file.
    ResetSystem();
    ASSERT_TRUE(RegEnumKeys(Hive::LocalMachine, u"").empty());
    ASSERT_TRUE(RegLoadFromFile(file));
    std::remove(file.c_str());

    EXPECT_EQ(snapshot(), before) << "keys and value names, with their case, survive";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        ULONG type = REG_NONE;
        ULONG bytes = 0;
        // The first query has no buffer and returns the size; the second fills a vector of exactly
        // that size. For the empty value both return zero bytes.
        ASSERT_EQ(RegQueryValue(c.hive, c.path, c.name, &type, nullptr, &bytes), STATUS_SUCCESS);
        std::vector<BYTE> data(bytes);
        ASSERT_EQ(RegQueryValue(c.hive, c.path, c.name, &type, data.data(), &bytes),
                  STATUS_SUCCESS);
        EXPECT_EQ(type, c.type) << std::hex << "expected 0x" << c.type << ", got 0x" << type;
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(RegistryTest, LoadRefusesMalformedFilesAndKeepsTheRegistry) {
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"Keep"), STATUS_SUCCESS);
    // After the empty text and the wrong header, each entry has a good header and one defect. Some
    // hold a valid key "A" before the bad line, so a loader that applied records as it read them
    // would leave "A" next to "Keep".
    const char* const files[] = {
        "",
        "not a registry\n",
        "kvx-registry 1\nvalue \"V\" 4 01000000\n",              // value before any key
        "kvx-registry 1\nkey HKXX \"A\"\n",                      // unknown hive
        "kvx-registry 1\nkey HKLM \"A\\\\B\"\n",                 // empty path component
        "kvx-registry 1\nkey HKLM A\n",                          // unquoted name
        "kvx-registry 1\nkey HKLM \"A%00\"\n",                   // truncated escape
        "kvx-registry 1\nkey HKLM \"A\"\nvalue \"V\" 4 010\n",   // odd number of hex digits
        "kvx-registry 1\nkey HKLM \"A\"\nvalue \"V\" 4 0G\n",    // not a hex digit
        "kvx-registry 1\nkey HKLM \"A\"\nvalue \"V\" four 00\n", // type not a number
        "kvx-registry 1\nkey HKLM \"A\" extra\n",                // trailing field
        "kvx-registry 1\nsomething else\n",                      // unknown record
    };
    const std::string file = TempFile("registry-bad");
    for (const char* text : files) {
        SCOPED_TRACE(text);
        {
            // The block closes the stream, which flushes the text before the load opens the file.
            // Truncating matters because the name is reused and a longer earlier text would leave
            // its tail.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        EXPECT_FALSE(RegLoadFromFile(file));
        EXPECT_EQ(RegEnumKeys(Hive::LocalMachine, u""), std::vector<std::u16string>{u"Keep"});
    }
    // Removing the file also sets up the last case, a load from a path where no file exists.
    std::remove(file.c_str());
    EXPECT_FALSE(RegLoadFromFile(file)) << "a missing file is refused";
    EXPECT_TRUE(RegKeyExists(Hive::LocalMachine, u"Keep"));
}

TEST_F(RegistryTest, ConcurrentWritersAllLand) {
    // The parent must exist before the threads start, because setting a value creates no key.
    ASSERT_EQ(RegCreateKey(Hive::LocalMachine, u"Shared"), STATUS_SUCCESS);
    constexpr int kThreads = 4;
    constexpr int kValuesPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kValuesPerThread; ++i) {
                const ULONG data = static_cast<ULONG>(t * 1000 + i);
                // The name is plain ASCII, so widening it one character at a time gives correct
                // UTF-16. The thread number in it keeps the threads' names apart.
                std::string narrow = "T" + std::to_string(t) + "V" + std::to_string(i);
                const std::u16string name(narrow.begin(), narrow.end());
                // Each pass changes both the subkeys and the values of the same key. The statuses
                // are not checked here; a failed or lost write shows up in the counts after the
                // join.
                RegCreateKey(Hive::LocalMachine, u"Shared\\Sub" + name);
                RegSetValue(Hive::LocalMachine, u"Shared", name, REG_DWORD, &data, 4);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Four threads with 200 names each must leave 800 values and 800 subkeys.
    EXPECT_EQ(RegEnumValues(Hive::LocalMachine, u"Shared").size(),
              size_t{kThreads * kValuesPerThread});
    EXPECT_EQ(RegEnumKeys(Hive::LocalMachine, u"Shared").size(),
              size_t{kThreads * kValuesPerThread});
    NTSTATUS status = 0;
    // The last value of the last thread holds 3 * 1000 + 199 = 3199, so the data is checked here
    // as well as the count.
    EXPECT_EQ(QueryDword(Hive::LocalMachine, u"Shared", u"T3V199", &status), 3199u);
    EXPECT_EQ(status, STATUS_SUCCESS);
}

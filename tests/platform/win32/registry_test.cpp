// The Win32 registry calls over the system's registry: HKEY_CLASSES_ROOT is HKLM
// "Software\Classes", ANSI strings are kept as UTF-16, a key with subkeys is not deleted, a key
// deleted under an open handle answers ERROR_KEY_DELETED, and keys are handles of their process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/system.h"
#include "platform/win32/winreg.h"

namespace {

// Drives the Win32 registry calls and checks their effect through the platform's own registry
// functions, which see the same keys as hives and UTF-16 names. The fixture creates a process but
// does not make it current: a test enters its ProcessScope itself, because key handles belong to a
// process and one test has to switch between several. TearDown lifts an injected write failure,
// which a test may leave switched on. Create opens a key or makes it, and the caller has to close
// the handle it returns.
class Win32Registry : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        process_ = plat::CreateProcess();
    }
    void TearDown() override {
        plat::win32::RegistryFailNone();
        plat::ResetSystem();
    }
    plat::ProcessId process_ = 0;
};

// Uses EXPECT because the ASSERT macros need a function that returns void. After a failure the
// caller therefore goes on with whatever key holds, null if the call left it alone.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
}

TEST_F(Win32Registry, ClassesRootIsSoftwareClassesAndStringsAreWide) {
    plat::ProcessScope scope(process_);
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", &disposition);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    const char path[] = "C:\\WINNT\\system32\\kvxtvout.dll";
    // A null name means the key's default value. The size includes the terminator, which is part
    // of the data of a REG_SZ value.
    ASSERT_EQ(
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
        ERROR_SUCCESS);
    // The system sees the key under HKLM and the value as UTF-16, terminator included.
    ULONG type = 0;
    char16_t wide[64] = {};
    ULONG bytes = sizeof wide;
    ASSERT_EQ(plat::RegQueryValue(plat::Hive::LocalMachine,
                                  u"Software\\Classes\\CLSID\\{X}\\InprocServer32", u"", &type,
                                  wide, &bytes),
              STATUS_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The path has 30 characters, 31 with the terminator. Each becomes one 16-bit unit, so 62
    // bytes are stored.
    EXPECT_EQ(bytes, sizeof path * 2);
    EXPECT_EQ(std::u16string(wide), u"C:\\WINNT\\system32\\kvxtvout.dll");

    // Read back as ANSI; a buffer one byte short gets ERROR_MORE_DATA and the size.
    char back[64];
    // The filler shows whether a refused read touched the buffer.
    std::memset(back, 'x', sizeof back);
    DWORD size = sizeof path - 1;
    // An empty name reaches the same default value as the null name used for writing. The size
    // asked for is in ANSI bytes, 31, and not the 62 that are stored.
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(back), &size),
              LSTATUS{ERROR_MORE_DATA});
    EXPECT_EQ(size, sizeof path);
    EXPECT_EQ(back[0], 'x') << "nothing copied";
    // The size is both input and output, so it is set to the full buffer again before the next
    // read.
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(back), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(back, path);
    EXPECT_EQ(
        RegQueryValueExA(key, "missing", nullptr, &type, reinterpret_cast<LPBYTE>(back), &size),
        LSTATUS{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // This key was never created by name: it came into being as the parent of InprocServer32.
    // Reaching it through HKEY_LOCAL_MACHINE shows that both roots lead to one tree.
    HKEY again = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\clsid\\{x}", &disposition);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY}) << "names ignore case";
    RegCloseKey(again);
}

TEST_F(Win32Registry, DeletionNeedsAKeyWithoutSubkeys) {
    plat::ProcessScope scope(process_);
    // One call makes both levels. The handle is closed at once, so the refusal that follows comes
    // from the subkey and not from an open handle.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, "TVOut.TVOut\\CurVer"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TVOut.TVOut"), LSTATUS{ERROR_ACCESS_DENIED});
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TVOut.TVOut\\CurVer"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TVOut.TVOut"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TVOut.TVOut"), LSTATUS{ERROR_FILE_NOT_FOUND});
    EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine, u"Software\\Classes\\TVOut.TVOut"));
}

TEST_F(Win32Registry, DwordsKeysDeletedUnderAHandleAndForeignHandles) {
    // Declared outside the scopes because the same handle value is tried from its own process,
    // from another one, and from its own again after the deletion.
    HKEY key;
    {
        plat::ProcessScope scope(process_);
        key = Create(HKEY_LOCAL_MACHINE, "Software\\Test");
        const DWORD value = 0x2001;
        EXPECT_EQ(RegSetValueExA(key, "VideoFormat", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
        DWORD read = 0, type = 0, size = sizeof read;
        EXPECT_EQ(RegQueryValueExA(key, "videoformat", nullptr, &type,
                                   reinterpret_cast<LPBYTE>(&read), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, value);
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(plat::win32::OpenKeyCount(), 1u);
    }
    {
        plat::ProcessScope other(plat::CreateProcess());
        const DWORD value = 1;
        EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  LSTATUS{ERROR_INVALID_HANDLE})
            << "a key of another process";
    }
    plat::ProcessScope scope(process_);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Test"), ERROR_SUCCESS);
    const DWORD value = 1;
    // Deleting the key by path does not close the handle. Writing through it is refused, but it
    // still has to be closed, and only a second close finds it invalid.
    EXPECT_EQ(
        RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        LSTATUS{ERROR_KEY_DELETED});
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), LSTATUS{ERROR_INVALID_HANDLE});
    EXPECT_EQ(plat::win32::OpenKeyCount(), 0u);

    // A process that ends closes its keys.
    const plat::ProcessId ending = plat::CreateProcess();
    {
        plat::ProcessScope e(ending);
        // The returned handle is dropped on purpose, so that only the end of the process can close
        // it.
        Create(HKEY_CURRENT_USER, "Software\\Left");
        EXPECT_EQ(plat::win32::OpenKeyCount(), 1u);
    }
    plat::DestroyProcess(ending);
    // Entering the ended process's scope again takes the count from the same place that showed 1
    // before.
    plat::ProcessScope e(ending);
    EXPECT_EQ(plat::win32::OpenKeyCount(), 0u);
}

TEST_F(Win32Registry, InjectedWriteFailuresChangeNothing) {
    plat::ProcessScope scope(process_);
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Test");
    // Lets one write through and fails the next: "first" is stored, "second" is refused and leaves
    // no trace among the values.
    plat::win32::RegistryFailAfter(1);
    const DWORD value = 7;
    EXPECT_EQ(RegSetValueExA(key, "first", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              LSTATUS{ERROR_ACCESS_DENIED});
    EXPECT_EQ(plat::RegEnumValues(plat::Hive::LocalMachine, u"Software\\Test"),
              std::vector<std::u16string>{u"first"});
    // With 0 the very next write fails. Creating a key counts as a write, and the output handle
    // stays null.
    plat::win32::RegistryFailAfter(0);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              LSTATUS{ERROR_ACCESS_DENIED});
    EXPECT_EQ(sub, nullptr);
    EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine, u"Software\\Test\\Sub"));
    RegCloseKey(key);
}

} // namespace

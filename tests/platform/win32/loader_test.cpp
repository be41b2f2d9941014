// The loader's shared objects of the build: bare "name.dll" names only, the module's own exports,
// the entry points of the modules it imports run too, and per process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/win32/win32.h"

namespace {

class Loader : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetSystem(); }
};

TEST_F(Loader, SharedObjectNamesOnlyBare) {
    for (const char* name : {"kvxicd", "C:\\WINNT\\system32\\kvxicd.dll", "lib/kvxicd.dll",
                             "kvxicd.so", "missing.dll"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
}

// A shared object of the build: its own exports only (not its dependencies'), the DLL entries of
// the libraries it imports run too, and it leaves with its process.
TEST_F(Loader, SharedObjectsExportOnlyTheirOwnSymbols) {
    const plat::ProcessId a = plat::CreateProcess();
    {
        plat::ProcessScope scope(a);
        const ULONG handles = plat::OpenHandleCount();
        HMODULE icd = LoadLibraryA("kvxicd.dll");
        ASSERT_NE(icd, nullptr);
        // kvxapi's attach duplicates the process handle, kvxicd's creates its mutex.
        EXPECT_EQ(plat::OpenHandleCount(), handles + 2);
        EXPECT_NE(GetProcAddress(icd, "DrvValidateVersion"), nullptr);
        EXPECT_NE(GetProcAddress(icd, "DllInitialize"), nullptr);
        EXPECT_EQ(GetProcAddress(icd, "_KVX_ApiConnect"), nullptr) << "kvxapi's, not kvxicd's";
        EXPECT_EQ(GetProcAddress(icd, "__glImmFlush"), nullptr) << "hidden";
        EXPECT_EQ(GetProcAddress(icd, "glFlush"), nullptr);
        EXPECT_EQ(LoadLibraryA("KVXICD.DLL"), icd);
        EXPECT_EQ(plat::ModuleReferences(u"kvxicd.dll"), 2u);
        EXPECT_EQ(plat::ModuleReferences(u"kvxapi.dll"), 1u) << "imported";
        EXPECT_TRUE(FreeLibrary(icd));
        EXPECT_TRUE(FreeLibrary(icd));
        EXPECT_EQ(plat::ModuleReferences(u"kvxapi.dll"), 0u) << "freed after its importer";
        EXPECT_EQ(plat::OpenHandleCount(), handles + 1) << "the mutex closed at detach";
    }
    plat::DestroyProcess(a);
}

} // namespace

// The module loader and the COM stand-in: an in-process image attached once per process and
// detached at its last free or at the process's end, exports by name and ordinal, the module's
// path; CoCreateInstance from HKEY_CLASSES_ROOT to the server's factory, and the servers COM
// keeps until the last CoUninitialize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/win32/winreg.h"

namespace {

// {11111111-2222-3333-4455-66778899AABB}
constexpr CLSID kClass = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};

// What the module's entry point and its objects report to the tests, together with the answer that
// the entry point is to give.
struct Events {
    std::vector<std::string> log; // "attach 2", "detach 2 exit"
    BOOL attachResult = TRUE;
    int objects = 0;
};
// A global, because the loader calls Entry as a plain function. SetUp replaces it with a new
// value, so no test sees the events of another.
Events gEvents;

// Writes the current process into each entry, so the log shows on whose behalf the module was
// attached or detached.
BOOL STDAPICALLTYPE Entry(HINSTANCE, DWORD reason, LPVOID reserved) {
    const std::string process = std::to_string(plat::CurrentProcess());
    if (reason == DLL_PROCESS_ATTACH) {
        gEvents.log.push_back("attach " + process);
        return gEvents.attachResult;
    }
    if (reason == DLL_PROCESS_DETACH) {
        // The reserved argument is null when the module is freed and not null when the process
        // ends, and the word "exit" keeps the two apart in the log.
        gEvents.log.push_back("detach " + process + (reserved ? " exit" : ""));
    }
    return TRUE;
}

struct Object final : IUnknown {
    // Starts at 1 for the creator's own reference, which CreateInstance gives back once the query
    // is done.
    LONG refs = 1;
    Object() { ++gEvents.objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!(riid == IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local variable because the object, and refs with it, no
        // longer exists after the delete.
        const LONG left = --refs;
        if (left == 0) {
            --gEvents.objects;
            delete this;
        }
        return left;
    }
};

// A static object that is not deleted at 0. Its count starts at 0, so a test can see whether COM
// returned each reference it took.
struct Factory final : IClassFactory {
    LONG refs = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = riid == IID_IClassFactory || riid == IID_IUnknown ? this : nullptr;
        if (*out == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* object = new Object;
        const HRESULT hr = object->QueryInterface(riid, out);
        // Gives back the creator's reference. After a successful query the count goes from 2 to 1
        // and the caller owns the object; after a refused one it goes from 1 to 0 and the object
        // deletes itself.
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
Factory gFactory;

HRESULT STDAPICALLTYPE GetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
    if (!(clsid == kClass)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return gFactory.QueryInterface(riid, out);
}

// Returns a number that is easy to recognise, so a call through the looked-up pointer proves that
// the right function was found.
HRESULT STDAPICALLTYPE Answer() {
    return 42;
}

class ModulesAndCom : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before and after each test, because modules, processes and the registry belong to
        // the whole test program and not to the fixture.
        plat::ResetSystem();
        gEvents = Events{};
        plat::ModuleImage image;
        image.entry = &Entry;
        // The exports have ordinals 2 and 7. Ordinal 3 stays free, and the loader test uses it for
        // a lookup that must fail.
        image.exports = {{"DllGetClassObject", {2, reinterpret_cast<void*>(&GetClassObject)}},
                         {"Answer", {7, reinterpret_cast<void*>(&Answer)}}};
        plat::RegisterModuleImage(u"server.dll", image);
        process_ = plat::CreateProcess();
    }
    void TearDown() override { plat::ResetSystem(); }

    // May be called again for the same class: RegCreateKeyExA opens a key that already exists, and
    // the new path replaces the old one. The COM test changes from a missing file to the real
    // module in this way.
    void RegisterClass(const char* path) {
        plat::ProcessScope scope(process_);
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CLASSES_ROOT,
                            ("CLSID\\" + plat::com::GuidText(kClass) + "\\InprocServer32").c_str(),
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The size of a REG_SZ value includes the closing null, hence the one added to the length.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>(std::string(path).size() + 1));
        RegCloseKey(key);
    }

    plat::ProcessId process_ = 0;
};

TEST_F(ModulesAndCom, AttachOncePerProcessDetachAtTheLastFreeAndAtTheEnd) {
    const std::string me = std::to_string(process_);
    {
        plat::ProcessScope scope(process_);
        // The module was registered in lower case, so this also shows that case does not matter in
        // the name.
        HMODULE first = LoadLibraryA("SERVER.DLL");
        ASSERT_NE(first, nullptr);
        // The full path leads to the module already loaded: the same handle and a second
        // reference, but no second attach in the log.
        EXPECT_EQ(LoadLibraryA("C:\\WINNT\\system32\\server.dll"), first);
        EXPECT_EQ(plat::ModuleReferences(u"server.dll"), 2u);
        EXPECT_EQ(gEvents.log, std::vector<std::string>{"attach " + me});
        char path[64];
        EXPECT_EQ(GetModuleFileNameA(first, path, sizeof path), 28u);
        EXPECT_STREQ(path, "C:\\WINNT\\system32\\server.dll");
        // A buffer of 8 holds 7 characters and the closing null, and 7 is what the call returns.
        // The full path above has 28 characters.
        EXPECT_EQ(GetModuleFileNameA(first, path, 8), 7u);
        EXPECT_STREQ(path, "C:\\WINN") << "truncated and terminated";

        EXPECT_EQ(plat::ProcAs<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(first, "Answer"))(), 42);
        EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCEA(7)), GetProcAddress(first, "Answer"));
        EXPECT_EQ(GetProcAddress(first, "Missing"), nullptr);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_PROC_NOT_FOUND});
        EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCEA(3)), nullptr);

        // The file name matches a loaded module but the directory does not, so the load is refused
        // instead of giving back the loaded one.
        EXPECT_EQ(LoadLibraryA("D:\\elsewhere\\server.dll"), nullptr);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
        EXPECT_EQ(LoadLibraryA("other.dll"), nullptr);

        // Two loads need two frees. The first leaves the log as it was, the second brings the
        // detach, and a third has nothing left to free.
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(gEvents.log.size(), 1u) << "one reference left";
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(gEvents.log.back(), "detach " + me);
        EXPECT_FALSE(FreeLibrary(first));
        EXPECT_EQ(GetProcAddress(first, "Answer"), nullptr) << "no longer loaded here";

        // Loaded once more and not freed, so that the process still holds the module when it is
        // destroyed below.
        ASSERT_NE(LoadLibraryA("server.dll"), nullptr);
    }
    const plat::ProcessId other = plat::CreateProcess();
    {
        plat::ProcessScope scope(other);
        ASSERT_NE(LoadLibraryA("server.dll"), nullptr);
        EXPECT_EQ(gEvents.log.back(), "attach " + std::to_string(other)) << "its own attach";
    }
    // Ending a process detaches the module for that process alone. The other one is still attached
    // and gets its own detach with the next call.
    plat::DestroyProcess(process_);
    EXPECT_EQ(gEvents.log.back(), "detach " + me + " exit");
    plat::DestroyProcess(other);
    EXPECT_EQ(gEvents.log.back(), "detach " + std::to_string(other) + " exit");
}

TEST_F(ModulesAndCom, AFailedAttachUndoesTheLoad) {
    plat::ProcessScope scope(process_);
    // Set after SetUp has made a fresh Events, and read by Entry during the load that follows.
    gEvents.attachResult = FALSE;
    EXPECT_EQ(LoadLibraryA("server.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DLL_INIT_FAILED});
    EXPECT_EQ(plat::ModuleReferences(u"server.dll"), 0u);
    const std::string me = std::to_string(process_);
    // The refused attach is followed by a detach without "exit": the load is undone while the
    // process lives on.
    EXPECT_EQ(gEvents.log, (std::vector<std::string>{"attach " + me, "detach " + me}));
}

TEST_F(ModulesAndCom, CreateInstanceThroughTheClassesRoot) {
    plat::ProcessScope scope(process_);
    // An address that is not null and is never followed, so the check below proves that the failed
    // call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts as a successful call, so two CoUninitialize calls are needed at the
    // end.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);

    // The class is now known but its file is not, which has to give a different error from the
    // unregistered class before it.
    RegisterClass("C:\\WINNT\\system32\\absent.dll");
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    RegisterClass("C:\\WINNT\\system32\\server.dll");
    // The in-process path is registered, but the call asks for a local server, so the class counts
    // as not registered.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(gEvents.objects, 1);
    EXPECT_EQ(gFactory.refs, 0) << "COM released the factory";
    // The class and its factory are found; it is the new object that does not know IClassFactory.
    // It is destroyed on the way out, which is why the count of live objects reaches 0 after the
    // Release below.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Two creations have gone through the server by now, and it is still counted and referenced
    // once.
    EXPECT_EQ(plat::com::LoadedServers(), 1u);
    EXPECT_EQ(plat::ModuleReferences(u"server.dll"), 1u) << "one reference, held by COM";
    // The last object is gone, yet the module stays loaded, since COM's reference does not depend
    // on the objects.
    object->Release();
    EXPECT_EQ(gEvents.objects, 0);

    CoUninitialize();
    EXPECT_EQ(plat::ModuleReferences(u"server.dll"), 1u) << "not the last CoUninitialize";
    CoUninitialize();
    EXPECT_EQ(plat::ModuleReferences(u"server.dll"), 0u);
    // There is no "exit" here: COM freed the module in a process that goes on running.
    EXPECT_EQ(gEvents.log.back(), "detach " + std::to_string(process_));
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
}

// The first three groups are the numbers of the structure. The eight bytes after them are split
// two and six, so 0x44 and 0x55 form the group 4455. Leading zeros are kept, as in 00000001, and
// the digits are upper case.
TEST(ComGuids, TextIsTheRegistryForm) {
    EXPECT_EQ(plat::com::GuidText(kClass), "{11111111-2222-3333-4455-66778899AABB}");
    EXPECT_EQ(plat::com::GuidText(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
}

} // namespace

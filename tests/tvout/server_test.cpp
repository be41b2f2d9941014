// kvxtvout as an in-process COM server: registration and its removal, creation by class through
// COM, the class factory's answers, the module's unload rule, the service check at each
// process's attach, the interface's slot order, and the TV output switched on and off end to
// end through the BIOS, the encoder and the CRTC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "platform/loader/libloader.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/winreg.h"
#include "tests/tvout/tv_fixture.h"
#include "tvout/module.h"

namespace kvxtest {
namespace {

// Exercises the server the way a client process would: a test boots the simulated board, enters a
// process scope and then calls the module's exports or a TV object. Objects come either through
// COM, which needs CoInitialize and the registered class first, or directly from the fixture's
// NewTv(), which needs neither. The registry, the module's counts of objects and locks, and its
// load count are shared state, so tests release what they create and pair CoInitialize with
// CoUninitialize. Results are read back from the registry, the exports' return codes, the recorded
// message boxes and the board's registers and logs.
constexpr char kClassKey[] = "CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}";

// Two distinct markers separate a missing key from a key without a default value, so one string
// comparison can check either state. A value too long for the 260-byte buffer makes the query fail
// and also reads as "<no value>".
std::string DefaultValue(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return "<no key>";
    }
    char value[260] = {};
    DWORD bytes = sizeof value;
    const LSTATUS status = RegQueryValueExA(handle, nullptr, nullptr, nullptr,
                                            reinterpret_cast<LPBYTE>(value), &bytes);
    // Closed before the status is examined, so a failed query does not leak the handle.
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? value : "<no value>";
}

// Adds a COM client's steps to the fixture. ModuleHandle() is null until Client() has run once, so
// a test calls Client() before it uses Export() or anything built on it.
class ServerTest : public TvOutTest {
protected:
    // An export of the module the client process loaded.
    template <typename Fn> Fn Export(const char* name) {
        return plat::ProcAs<Fn>(GetProcAddress(ModuleHandle(), name));
    }
    // A failure is recorded without ending the test and the pointer is returned as it is, so
    // callers assert that it is not null before using it.
    kvx::ITVOut* Create() {
        kvx::ITVOut* tv = nullptr;
        EXPECT_EQ(CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER, kvx::IID_ITVOut,
                                   reinterpret_cast<void**>(&tv)),
                  S_OK);
        return tv;
    }
    // ASSERT_EQ leaves only this function: after a failed registration the caller still runs on to
    // its next step.
    void Register() { ASSERT_EQ(Export<PFN_DllRegisterServer>("DllRegisterServer")(), S_OK); }
    // COM initialised, the server registered, an object created (the caller releases it and
    // uninitialises COM).
    kvx::ITVOut* CreateRegistered() {
        // EXPECT is used because gtest's ASSERT macros need a function returning void. COM has to
        // be initialised before Create() calls CoCreateInstance.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        Register();
        return Create();
    }
};

TEST_F(ServerTest, RegistrationCreationAndUnregistration) {
    Boot();
    plat::ProcessScope scope(Client());
    Register();
    const std::string desc = "TV Output Driver for Orvane Graphics Accelerators";
    const std::string clsid = "{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}";
    const std::string k = kClassKey;
    // Pairs of a key under HKEY_CLASSES_ROOT and its default value. NotInsertable is expected as
    // "<no value>": the key itself must exist, since a missing one would read "<no key>" and fail.
    const std::pair<std::string, std::string> expected[] = {
        {"TVOut.TVOut.1", desc},
        {"TVOut.TVOut.1\\CLSID", clsid},
        {"TVOut.TVOut", desc},
        {"TVOut.TVOut\\CurVer", "TVOut.TVOut.1"},
        {"TVOut.TVOut\\CLSID", clsid},
        {k, desc},
        {k + "\\ProgID", "TVOut.TVOut.1"},
        {k + "\\VersionIndependentProgID", "TVOut.TVOut"},
        {k + "\\NotInsertable", "<no value>"},
        {k + "\\InprocServer32", "C:\\WINNT\\system32\\kvxtvout.dll"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(DefaultValue(key), value) << key;
    }

    // COM starts only here, after the registry has been checked, so the registration above is
    // shown to work without it.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    kvx::ITVOut* tv = Create();
    ASSERT_NE(tv, nullptr);
    std::uint32_t flags = 0;
    EXPECT_EQ(tv->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0x30000u);
    auto canUnload = Export<PFN_DllCanUnloadNow>("DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_FALSE) << "an object lives";
    IUnknown* unknown = nullptr;
    EXPECT_EQ(tv->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The query added a second reference to the object that tv holds; giving it back leaves tv's
    // own, hence 1.
    EXPECT_EQ(unknown->Release(), 1u);
    // Starts as a non-null value so that the null check below proves the failed query cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(tv->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(tv->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK) << "created and released, no lock";
    // Releasing the last object does not make COM drop its load of the module; that happens in
    // CoUninitialize, which takes the count from 2 to 1.
    EXPECT_EQ(plat::ModuleReferences(kvx::kTVOutModuleName), 2u) << "the client's and COM's";
    CoUninitialize();
    EXPECT_EQ(plat::ModuleReferences(kvx::kTVOutModuleName), 1u) << "the fixture's own load";

    // Both exports take no arguments and return an HRESULT, so the registration's function type
    // serves for the removal too.
    EXPECT_EQ(Export<PFN_DllRegisterServer>("DllUnregisterServer")(), S_OK);
    EXPECT_TRUE(plat::RegEnumKeys(plat::Hive::LocalMachine, u"Software\\Classes\\CLSID").empty());
    for (const char16_t* gone :
         {u"Software\\Classes\\TVOut.TVOut", u"Software\\Classes\\TVOut.TVOut.1"}) {
        EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine, gone));
    }
}

TEST_F(ServerTest, RegistrationReportsTheFirstFailedWrite) {
    Boot();
    plat::ProcessScope scope(Client());
    // Writes: key 1, its value, key 2, its value (refused) ... nothing after the refusal.
    plat::win32::RegistryFailAfter(3);
    EXPECT_EQ(Export<PFN_DllRegisterServer>("DllRegisterServer")(), SELFREG_E_CLASS);
    plat::win32::RegistryFailNone();
    // These reads locate the stop: the first key has its value, its CLSID subkey was created but
    // stayed without one, and the next key was never made. What was written before the refusal is
    // not rolled back.
    EXPECT_EQ(DefaultValue("TVOut.TVOut.1"), "TV Output Driver for Orvane Graphics Accelerators");
    EXPECT_EQ(DefaultValue("TVOut.TVOut.1\\CLSID"), "<no value>");
    EXPECT_EQ(DefaultValue("TVOut.TVOut"), "<no key>");
    EXPECT_EQ(DefaultValue(std::string(kClassKey) + "\\InprocServer32"), "<no key>");
}

TEST_F(ServerTest, ClassFactoryAnswers) {
    Boot();
    plat::ProcessScope scope(Client());
    auto getClassObject = Export<PFN_DllGetClassObject>("DllGetClassObject");
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &out), E_FAIL)
        << "a foreign class is E_FAIL, not CLASS_E_CLASSNOTAVAILABLE";
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        getClassObject(kvx::CLSID_TVOut, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    EXPECT_EQ(getClassObject(kvx::CLSID_TVOut, kvx::IID_ITVOut, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Only a non-null address is needed. An int has no method table, so the factory must refuse
    // aggregation before it calls anything through this pointer.
    int outer = 0; // never called
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&outer), kvx::IID_ITVOut, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    auto canUnload = Export<PFN_DllCanUnloadNow>("DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_OK) << "a refused creation leaves no object counted";
    // A lock holds the module in memory with no object alive; each TRUE needs its own FALSE before
    // unloading is allowed again.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(factory->Release(), 0u) << "only counted: the factory lives as long as the module";
    // The variable now holds an IUnknown pointer under the factory's type. That works because only
    // Release is called on it, and that slot is the same in both interfaces.
    ASSERT_EQ(getClassObject(kvx::CLSID_TVOut, IID_IUnknown, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->Release();
}

// ITVOut's 20 slots in order, called through the raw table as a client compiled elsewhere does.
TEST_F(ServerTest, InterfaceSlotsAreInTheirOrder) {
    Boot();
    plat::ProcessScope scope(Client());
    kvx::ITVOut* tv = CreateRegistered();
    ASSERT_NE(tv, nullptr);
    using Slot = void*;
    // The object's first word points to its method table. Slots 0 to 2 are IUnknown's, so the
    // interface's own methods start at 3, and the object is passed explicitly as the first
    // argument.
    Slot* table = *reinterpret_cast<Slot**>(tv);
    using NoArgs = HRESULT(STDMETHODCALLTYPE*)(kvx::ITVOut*);
    using Pointer = HRESULT(STDMETHODCALLTYPE*)(kvx::ITVOut*, void*);
    using Enum = HRESULT(STDMETHODCALLTYPE*)(kvx::ITVOut*, std::uint16_t, void*);
    EXPECT_EQ(reinterpret_cast<Pointer>(table[3])(tv, nullptr), E_INVALIDARG); // GetCaps
    std::uint32_t flags = 0;
    EXPECT_EQ(reinterpret_cast<Pointer>(table[10])(tv, &flags), S_OK); // GetFlags
    EXPECT_EQ(flags, 0x30000u);
    kvx::TVOutPosition mode{sizeof mode, kvx::TVP_WIDTH, 0, 0, 0, 0, 0, 0, 0, 0};
    // S_FALSE passes the SUCCEEDED macro, so a client looping over the modes has to compare with
    // S_OK to stop.
    EXPECT_EQ(reinterpret_cast<Enum>(table[16])(tv, 4, &mode), S_FALSE); // EnumMode
    EXPECT_EQ(reinterpret_cast<Enum>(table[16])(tv, 1, &mode), S_OK);
    EXPECT_EQ(mode.Width, 800u);
    kvx::TVOutPosition position{};
    position.dwSize = sizeof position;
    EXPECT_EQ(reinterpret_cast<Pointer>(table[18])(tv, &position), S_OK); // GetPosition
    EXPECT_EQ(position.Width, 640u);
    // These two slots return a plain 0 or 1 in the HRESULT. The 1 from IsTVOff means yes, although
    // it equals S_FALSE.
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[19])(tv), 0); // IsTVBlocked
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[5])(tv), 1);  // IsTVOff
    tv->Release();
    CoUninitialize();
}

// Each process's attach asks whether the bus driver's service exists, with the query rights any
// user has. A standard user's process cannot install it and does not try: no box, the service
// stays absent. An administrator's process installs and starts it. Once it exists, a standard
// user's process finds it and shows nothing.
TEST_F(ServerTest, EachProcessAttachChecksTheBusDriverService) {
    // The service is left out of the boot so that the first attach finds it absent.
    Boot(640, 480, false);
    auto loadAsUser = [&] {
        const plat::ProcessId user = plat::CreateProcess(false);
        processes_.push_back(user);
        plat::ProcessScope scope(user);
        ASSERT_NE(LoadLibraryA("kvxtvout.dll"), nullptr) << "the module stays loaded";
    };
    loadAsUser();
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
    EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"Start"), -1) << "no installation was tried";
    {
        // The first call of Client() creates the administrator's process and loads the module, so
        // the installation happens on this line, after the standard user's attempt.
        plat::ProcessScope scope(Client());
        // Declared after the scope and therefore destroyed before it, so the object is released
        // while the client process is still current.
        TvPtr tv = NewTv();
        EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"Start"), SERVICE_SYSTEM_START);
        EXPECT_TRUE(plat::win32::MessageBoxes().empty());
        EXPECT_NE(tv->GetEncoderModel(), 0u) << "the encoder answers through the new service";
    }
    loadAsUser();
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
    StopService(u"kvxi2c");
    loadAsUser();
    EXPECT_TRUE(plat::win32::MessageBoxes().empty()) << "a stopped service exists all the same";
}

TEST_F(ServerTest, EnableSwitchesTheTvOnAndOff) {
    Boot();
    plat::ProcessScope scope(Client());
    kvx::ITVOut* tv = CreateRegistered();
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->IsTVOff(), 1);
    // 0 means available and 1 means not, the reverse of a boolean.
    EXPECT_EQ(tv->CheckAvailability(), 0);
    // Drops what creation and the checks above logged, so the counts and writes below belong to
    // Enable alone.
    ClearLogs();
    ASSERT_EQ(tv->Enable(TRUE), S_OK);
    EXPECT_EQ(tv->IsTVOff(), 0);
    EXPECT_NE(Board().CrtcReg(kvx::kCrtcTvControl) & kvx::kCrtcTvTimingOn, 0);
    EXPECT_EQ(ModeSets(), 1u) << "the BIOS call is followed by a reset of the mode";
    // The encoder got its timing, extra and filter blocks; the outputs last (composite and
    // S-Video).
    for (const int subaddress : {0x76, 0xB4, 0xD0, 0xD4, 0xC8, 0xCC}) {
        EXPECT_TRUE(Encoder().Written(static_cast<std::uint8_t>(subaddress))) << subaddress;
    }
    EXPECT_EQ(EncoderWrites().back(), (std::pair<int, int>{0xBA, 0x08}));
    EXPECT_EQ(Board().CrtcReg(kvx::kCrtcTvControl), 0x33);
    kvx::TVOutPosition p{};
    p.dwSize = sizeof p;
    tv->GetPosition(&p);
    EXPECT_EQ(p.Width, 640u);
    EXPECT_EQ(tv->CheckAvailability(), 0) << "engaged already: no sense";

    // The TV must be off before the presence changes below, because an engaged TV is reported as
    // available without sensing.
    ASSERT_EQ(tv->Enable(FALSE), S_OK);
    EXPECT_EQ(tv->IsTVOff(), 1);
    // The register that ended the enable sequence with 0x08 now holds 0x10.
    EXPECT_EQ(Encoder().Register(0xBA), 0x10);

    // No TV on any output: not available, and Enable refuses.
    Encoder().SetPresence(0);
    EXPECT_EQ(tv->CheckAvailability(), 1);
    EXPECT_EQ(tv->Enable(TRUE), E_FAIL);
    // With no TV present, Enable would already return E_FAIL for that reason and never show that
    // the BIOS refusal is handled.
    Encoder().SetPresence(0x40);

    // A BIOS that refuses: the message box and E_FAIL.
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST);
    EXPECT_EQ(tv->Enable(TRUE), E_FAIL);
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST, false);
    const auto boxes = plat::win32::MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "vbios enable failed");
    EXPECT_EQ(boxes.back().caption, "enable");
    tv->Release();
    CoUninitialize();
}

TEST_F(ServerTest, ADesktopWithoutATvModeIsNotAvailable) {
    Boot(1024, 768);
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // The TV's presence is left as booted, which EnableSwitchesTheTvOnAndOff finds available at
    // 640 x 480, so the desktop size alone decides here.
    EXPECT_EQ(tv->CheckAvailability(), 1);
}

} // namespace
} // namespace kvxtest

// The COM stand-in of the platform: GUIDs and HRESULTs, the IUnknown and IClassFactory
// interfaces, and the library calls an in-process client and server use (CoInitialize,
// CoUninitialize, CoCreateInstance). Declared from the interface's documented names and
// layouts; only what the system uses.
//
// How a creation travels: CoCreateInstance reads the class's in-process server from
// HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32" (its default value, a module path), loads that
// module into the calling process (platform/loader/libloader.h), asks its DllGetClassObject for
// the class factory, lets the factory create the object and releases the factory. The module
// stays loaded in the process until the process's last CoUninitialize, which frees every module
// COM loaded there, as the library does for its in-process servers.
//
// Interfaces use the platform's standard calling convention (stdcall on 32-bit x86) and the
// single-inheritance virtual-table layout, so an interface pointer is a pointer to a pointer to
// its table of slots, QueryInterface, AddRef and Release first.
//
// COM's initialisation is counted per simulated process here, not per thread: one apartment per
// process.
#pragma once

#include <cstring>

#include "platform/win32/win32.h"

#define STDMETHODCALLTYPE __attribute__((stdcall))
#define STDAPICALLTYPE __attribute__((stdcall))

using HRESULT = LONG;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// A Win32 error as an HRESULT (facility 7).
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000);
}

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// The exports COM looks for in an in-process server.
using PFN_DllGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
using PFN_DllCanUnloadNow = HRESULT(STDAPICALLTYPE*)();
using PFN_DllRegisterServer = HRESULT(STDAPICALLTYPE*)();

// S_OK for the process's first call, S_FALSE for a further one; the reserved argument must be
// null (E_INVALIDARG).
HRESULT CoInitialize(LPVOID pvReserved);
// The call matching an earlier successful CoInitialize; the last one frees the modules COM loaded
// in the process. Nothing when the process is not initialised.
void CoUninitialize();
// In-process servers only: REGDB_E_CLASSNOTREG when the class has no InprocServer32 key (or the
// context asks for no in-process server), HRESULT_FROM_WIN32 of the loader's error when the
// module does not load, CO_E_ERRORINDLL when it has no DllGetClassObject, else what the module's
// DllGetClassObject or the factory's CreateInstance answers. *ppv is null on every failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

namespace plat::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal, as the registry keys hold it.
std::string GuidText(REFGUID guid);
// The modules COM holds loaded in the current process (for tests).
ULONG LoadedServers();

} // namespace plat::com

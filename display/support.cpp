// The bridge to the kernel-mode support image "kvxaux.dll": a display driver imports nothing but
// the window manager's services, so registry access and the 3D layer's per-client events come
// from the support image's service table, loaded at run time. Also the record of the current
// device (the one whose mode was set last), the OpenGL registry settings, and the driver's debug
// print helper.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display.h"
#include "platform/auximage/kvxaux.h"

namespace kvxdisp {

namespace {

// The image's service table (its layout is the image's: see kvxaux.h).
constexpr ULONG kServiceTableWords = kvxaux::kTableWords;
constexpr ULONG kServiceTableBytes = kvxaux::kTableBytes;

struct SupportImageState {
    HANDLE hImage;
    ULONG cUses;
    ULONG table[kServiceTableWords];
};
SupportImageState gSupport;

PDEV* gCurrentDevice = nullptr;

// The engine's loader takes non-const names.
WCHAR kImageName[] = u"kvxaux.dll";
char kEntryName[] = "DSGetDriverEntryPoints";

// The service in a slot, or NULL when the image is not loaded or the slot is empty.
template <typename Fn> Fn Service(ULONG slot) {
    if (gSupport.hImage == nullptr || gSupport.table[0] == 0 || slot >= kServiceTableWords)
        return nullptr;
    return reinterpret_cast<Fn>(static_cast<ULONG_PTR>(gSupport.table[slot]));
}

// The OpenGL settings: one row per REG_DWORD value, ended by a row of kind 4.
constexpr ULONG kRowDword = 0;
constexpr ULONG kRowEnd = 4;

struct OpenGLSettingRow {
    const WCHAR* path;
    ULONG kind;
    const WCHAR* name;
    LONG lDefault;
    ULONG slot; // index into the PDEV's OpenGLSettings
};

constexpr WCHAR kOpenGLKey[] = u"kvxdisp\\Device0\\Parameters\\OpenGL";
constexpr WCHAR kOstrabeKey[] = u"kvxdisp\\Device0\\Parameters\\Ostrabe";

constexpr OpenGLSettingRow kOpenGLSettingRows[] = {
    {kOpenGLKey, kRowDword, u"LodBias", -8, 0},
    {kOpenGLKey, kRowDword, u"TrilinearLodDitherWeight", 3, 1},
    {kOpenGLKey, kRowDword, u"UseTextureForLineStipple", 1, 2},
    {kOpenGLKey, kRowDword, u"IgnoreScissor", 0, 3},
    {kOpenGLKey, kRowDword, u"IgnoreViewportOutOfRange", 0, 4},
    {kOstrabeKey, kRowDword, u"UseTriStripsFans", 1, 5},
    {nullptr, kRowEnd, nullptr, 0, 0},
};
static_assert(sizeof(OpenGLSettings) / sizeof(LONG) == 6);

} // namespace

// Hands finished text to the engine's debug print, which takes a format and its arguments.
static void EngPrint(PCHAR prefix, PCHAR format, ...) {
    va_list ap;
    va_start(ap, format);
    EngDebugPrint(prefix, format, ap);
    va_end(ap);
}

void DisplayDebugPrint(const char* prefix, const char* format, ...) {
    char message[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof(message), format, ap);
    va_end(ap);
    char percentS[] = "%s";
    EngPrint(const_cast<PCHAR>(prefix), percentS, message);
}

// ---- support image ----------------------------------------------------------------------------

BOOL SupportImageLoad() {
    gSupport.cUses += 1;
    // The image stays loaded once it is: later uses only count.
    if (gSupport.hImage != nullptr)
        return TRUE;

    HANDLE hImage = EngLoadImage(kImageName);
    if (hImage != nullptr) {
        auto entry = reinterpret_cast<kvxaux::PFN_GetDriverEntryPoints>(
            EngFindImageProcAddress(hImage, kEntryName));
        if (entry != nullptr) {
            std::memset(gSupport.table, 0, sizeof(gSupport.table));
            gSupport.table[0] = kServiceTableBytes;
            if (NT_SUCCESS(entry(gSupport.table))) {
                gSupport.hImage = hImage;
                return TRUE;
            }
        }
        EngUnloadImage(hImage);
    }
    // A failed load takes no use, so the next caller tries again.
    std::memset(gSupport.table, 0, sizeof(gSupport.table));
    gSupport.cUses -= 1;
    return FALSE;
}

void SupportImageRelease() {
    if (gSupport.cUses > 0)
        gSupport.cUses -= 1;
}

void SupportImageUnload() {
    if (gSupport.hImage != nullptr)
        EngUnloadImage(gSupport.hImage);
    gSupport = SupportImageState{};
    gCurrentDevice = nullptr;
}

ULONG SupportImageUseCount() {
    return gSupport.cUses;
}

// ---- registry services ------------------------------------------------------------------------

BOOL RegCheckKey(ULONG relativeTo, const WCHAR* path) {
    auto fn = Service<kvxaux::PFN_CheckKey>(kvxaux::kSlotCheckKey);
    return (fn != nullptr && NT_SUCCESS(fn(relativeTo, path))) ? TRUE : FALSE;
}

BOOL RegCreateKey(ULONG relativeTo, const WCHAR* path) {
    auto fn = Service<kvxaux::PFN_CreateKey>(kvxaux::kSlotCreateKey);
    return (fn != nullptr && NT_SUCCESS(fn(relativeTo, path))) ? TRUE : FALSE;
}

BOOL RegQueryValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type,
                   const void* pvDefault, ULONG cjDefault, void* pvDest, ULONG extra) {
    // The default goes into the destination first, so a missing value leaves it there.
    switch (type) {
    case REG_DWORD:
        if (pvDefault != nullptr)
            std::memcpy(pvDest, pvDefault, sizeof(ULONG));
        break;
    case REG_BINARY:
        if (pvDefault != nullptr)
            std::memcpy(pvDest, pvDefault, cjDefault);
        break;
    case REG_SZ:
        if (pvDefault != nullptr) {
            // A string copy of at most `extra` characters, as a bounded string copy does it.
            auto* dest = static_cast<WCHAR*>(pvDest);
            const auto* src = static_cast<const WCHAR*>(pvDefault);
            ULONG i = 0;
            for (; i < extra && src[i] != 0; ++i)
                dest[i] = src[i];
            for (; i < extra; ++i)
                dest[i] = 0;
        }
        break;
    default:
        return FALSE;
    }
    auto fn = Service<kvxaux::PFN_QueryValue>(kvxaux::kSlotQueryValue);
    return (fn != nullptr && NT_SUCCESS(fn(relativeTo, path, name, type,
                                           const_cast<void*>(pvDefault), cjDefault, pvDest, extra)))
               ? TRUE
               : FALSE;
}

BOOL RegWriteValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type,
                   const void* pvData, ULONG cjData) {
    auto fn = Service<kvxaux::PFN_WriteValue>(kvxaux::kSlotWriteValue);
    return (fn != nullptr &&
            NT_SUCCESS(fn(relativeTo, path, name, type, const_cast<void*>(pvData), cjData)))
               ? TRUE
               : FALSE;
}

// ---- per-client events ------------------------------------------------------------------------

ULONG ZnlCreateClientEvent(ULONG eventNumber, ULONG* pulSignal, ULONG* pulObject) {
    auto fn = Service<kvxaux::PFN_CreateClientEvent>(kvxaux::kSlotCreateClientEvent);
    return fn != nullptr ? fn(eventNumber, pulSignal, pulObject) : 0;
}

ULONG ZnlSignalClientEvent(ULONG ulSignal) {
    auto fn = Service<kvxaux::PFN_SignalClientEvent>(kvxaux::kSlotSignalClientEvent);
    return fn != nullptr ? fn(ulSignal) : 0;
}

ULONG ZnlCloseClientEvent(ULONG ulObject) {
    auto fn = Service<kvxaux::PFN_CloseClientEvent>(kvxaux::kSlotCloseClientEvent);
    return fn != nullptr ? fn(ulObject) : 0;
}

// ---- current device and OpenGL settings -------------------------------------------------------

void SetCurrentDevice(PDEV* ppdev) {
    // This use of the support image stays taken while the driver runs.
    SupportImageLoad();
    gCurrentDevice = ppdev;
    ppdev->pShared->ulCaptureState = 0;
}

PDEV* GetCurrentDevice() {
    return gCurrentDevice;
}

void ForgetCurrentDevice(PDEV* ppdev) {
    if (gCurrentDevice == ppdev)
        gCurrentDevice = nullptr;
}

void LoadOpenGLSettings(PDEV* ppdev) {
    auto* slots = reinterpret_cast<LONG*>(&ppdev->openGLSettings);
    for (const OpenGLSettingRow* row = kOpenGLSettingRows; row->kind != kRowEnd; ++row) {
        if (row->kind != kRowDword)
            continue;
        RegQueryValue(kRegRelativeServices, row->path, row->name, REG_DWORD, &row->lDefault,
                      sizeof(LONG), &slots[row->slot], 0);
    }
}

} // namespace kvxdisp

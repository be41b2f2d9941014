// The engine's remaining services for the display driver: control requests to the miniport,
// loading images by name, the probes of client memory, the calling process's identity, the
// performance counter and the debug print.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"

namespace {

// The counter runs at 10 MHz (100 ns ticks), the resolution of the system's time values.
constexpr LONGLONG kPerformanceFrequency = 10'000'000;

std::u16string_view WideName(const WCHAR* name) {
    return name == nullptr ? std::u16string_view{} : std::u16string_view(name);
}

bool Aligned(const void* address, ULONG alignment) {
    return alignment <= 1 || reinterpret_cast<ULONG_PTR>(address) % alignment == 0;
}

} // namespace

DWORD EngDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, PVOID lpInBuffer,
                         DWORD nInBufferSize, PVOID lpOutBuffer, DWORD nOutBufferSize,
                         DWORD* lpBytesReturned) {
    DWORD returned = 0;
    DWORD* bytesReturned = lpBytesReturned != nullptr ? lpBytesReturned : &returned;
    *bytesReturned = 0;
    plat::MiniportHandler* miniport = plat::FindMiniport(hDevice);
    if (miniport == nullptr) {
        return plat::ERROR_INVALID_PARAMETER;
    }
    return miniport->DeviceIoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                     nOutBufferSize, bytesReturned);
}

HANDLE EngLoadImage(LPWSTR pwszDriver) {
    if (pwszDriver == nullptr) {
        return nullptr;
    }
    return plat::LoadImage(WideName(pwszDriver));
}

PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName) {
    if (hModule == nullptr || lpProcName == nullptr) {
        return nullptr;
    }
    return plat::FindImageExport(hModule, lpProcName);
}

void EngUnloadImage(HANDLE hModule) {
    if (hModule != nullptr) {
        plat::UnloadImage(hModule);
    }
}

// The probes of the calling (current simulated) process's memory.
BOOL EngProbeForRead(PVOID Address, SIZE_T Length, ULONG Alignment) {
    return Length == 0 || (Aligned(Address, Alignment) && plat::ProbeForRead(Address, Length))
               ? TRUE
               : FALSE;
}

BOOL EngProbeForReadAndWrite(PVOID Address, SIZE_T Length, ULONG Alignment) {
    return Length == 0 || (Aligned(Address, Alignment) && plat::ProbeForWrite(Address, Length))
               ? TRUE
               : FALSE;
}

// The simulated process of the calling thread; the current-process handle names it to the
// miniport.
HANDLE EngGetCurrentProcessId() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(plat::CurrentProcess()));
}

HANDLE EngGetProcessHandle() {
    return plat::CurrentProcessHandle();
}

void EngQueryPerformanceFrequency(LONGLONG* pFrequency) {
    if (pFrequency != nullptr) {
        *pFrequency = kPerformanceFrequency;
    }
}

void EngQueryPerformanceCounter(LONGLONG* pPerformanceCount) {
    if (pPerformanceCount == nullptr) {
        return;
    }
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, kPerformanceFrequency>>;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    *pPerformanceCount = std::chrono::duration_cast<Ticks>(now).count();
}

void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap) {
    std::string text = StandardPrefix != nullptr ? StandardPrefix : "";
    if (DebugMessage != nullptr) {
        va_list measure;
        va_copy(measure, ap);
        const int length = std::vsnprintf(nullptr, 0, DebugMessage, measure);
        va_end(measure);
        if (length > 0) {
            const size_t prefix = text.size();
            text.resize(prefix + static_cast<size_t>(length) + 1);
            std::vsnprintf(text.data() + prefix, static_cast<size_t>(length) + 1, DebugMessage, ap);
            text.resize(prefix + static_cast<size_t>(length));
        }
    }
    plat::DebugOutput(text);
}

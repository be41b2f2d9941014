// Register and port accessors of the stand-in HAL: forwarded to the installed device, or plain
// memory accesses outside its register block.
#include "platform/hal/hal.h"

#include <atomic>

#include "platform/kernel/clock.h"

namespace {
std::atomic<HalDevice*> g_device{nullptr};
}

HalDevice* HalSetDevice(HalDevice* device) {
    return g_device.exchange(device);
}

UCHAR READ_PORT_UCHAR(PUCHAR Port) {
    HalDevice* d = g_device.load();
    return d ? static_cast<UCHAR>(d->PortRead(reinterpret_cast<ULONG_PTR>(Port), 1)) : 0xFF;
}
USHORT READ_PORT_USHORT(PUSHORT Port) {
    HalDevice* d = g_device.load();
    return d ? static_cast<USHORT>(d->PortRead(reinterpret_cast<ULONG_PTR>(Port), 2)) : 0xFFFF;
}
ULONG READ_PORT_ULONG(PULONG Port) {
    HalDevice* d = g_device.load();
    return d ? d->PortRead(reinterpret_cast<ULONG_PTR>(Port), 4) : 0xFFFFFFFF;
}
void WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value) {
    if (HalDevice* d = g_device.load())
        d->PortWrite(reinterpret_cast<ULONG_PTR>(Port), Value, 1);
}
void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value) {
    if (HalDevice* d = g_device.load())
        d->PortWrite(reinterpret_cast<ULONG_PTR>(Port), Value, 2);
}
void WRITE_PORT_ULONG(PULONG Port, ULONG Value) {
    if (HalDevice* d = g_device.load())
        d->PortWrite(reinterpret_cast<ULONG_PTR>(Port), Value, 4);
}

namespace {
template <typename T> T ReadRegister(volatile T* reg) {
    ULONG value = 0;
    HalDevice* d = g_device.load();
    if (d && d->RegisterRead(reinterpret_cast<ULONG_PTR>(reg), sizeof(T), &value))
        return static_cast<T>(value);
    return *reg;
}
template <typename T> void WriteRegister(volatile T* reg, T value) {
    HalDevice* d = g_device.load();
    if (d && d->RegisterWrite(reinterpret_cast<ULONG_PTR>(reg), value, sizeof(T)))
        return;
    *reg = value;
}
} // namespace

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register) {
    return ReadRegister(Register);
}
USHORT READ_REGISTER_USHORT(volatile USHORT* Register) {
    return ReadRegister(Register);
}
ULONG READ_REGISTER_ULONG(volatile ULONG* Register) {
    return ReadRegister(Register);
}
void WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value) {
    WriteRegister(Register, Value);
}
void WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value) {
    WriteRegister(Register, Value);
}
void WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value) {
    WriteRegister(Register, Value);
}
void READ_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i)
        Buffer[i] = ReadRegister(Register + i);
}

// One pass of a wait loop takes a microsecond of the system's clock, after the device had its
// chance to make progress (outside any lock of the device, so that the interrupts the clock
// delivers can reach the device's registers).
void PlatformPause() {
    if (HalDevice* d = g_device.load())
        d->Pause();
    plat::ClockAdvance(plat::kTicksPerMicrosecond);
}

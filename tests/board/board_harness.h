// Helpers shared by the board's tests: control requests through the platform's routing, register
// writes through the HAL, and batches placed in video memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/ddi/winddi.h"
#include "platform/hal/hal.h"

namespace boardtest {

inline DWORD Ioctl(const board::Board& b, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD* returned = nullptr) {
    DWORD ignored = 0;
    return EngDeviceIoControl(b.Miniport(), code, const_cast<void*>(in), inBytes, out, outBytes,
                              returned ? returned : &ignored);
}

inline volatile ULONG* Reg(const board::Board& b, std::uint32_t offset) {
    return reinterpret_cast<volatile ULONG*>(b.RegisterBlock() + offset);
}

inline void WriteReg(const board::Board& b, std::uint32_t offset, std::uint32_t value) {
    WRITE_REGISTER_ULONG(Reg(b, offset), value);
}

inline std::uint32_t ReadReg(const board::Board& b, std::uint32_t offset) {
    return READ_REGISTER_ULONG(Reg(b, offset));
}

// A ring entry: header to slot + 0, address to slot + 4.
inline void Commit(const board::Board& b, std::uint32_t slot, std::uint32_t header,
                   std::uint32_t address) {
    WriteReg(b, slot, header);
    WriteReg(b, slot + 4, address);
}

inline std::uint32_t ChipHeader(std::uint32_t dwords) {
    return kvx::kRingEntryChip | (dwords / 2 - 1);
}

// Copies the words (padded with a NOP to an even count) into video memory at `offset`; returns
// their device address and leaves the padded count in *dwords when asked.
inline std::uint32_t PutBatch(board::Board& b, std::uint32_t offset,
                              std::vector<std::uint32_t> words, std::uint32_t* dwords = nullptr) {
    if (words.size() % 2)
        words.push_back(kvx::kCmdNop);
    std::memcpy(b.Vram() + offset, words.data(), words.size() * 4);
    if (dwords)
        *dwords = static_cast<std::uint32_t>(words.size());
    return board::kVramDevice + offset;
}

// Sets the 640 x 480 mode of the depth at 60 Hz; returns its stride (0 when the board has none).
inline std::uint32_t SetMode640(board::Board& b, std::uint32_t bpp) {
    for (const VIDEO_MODE_INFORMATION& m : b.Modes()) {
        if (m.VisScreenWidth == 640 && m.NumberOfPlanes == 1 && m.BitsPerPlane == bpp &&
            m.Frequency == 60) {
            VIDEO_MODE mode{m.ModeIndex};
            return Ioctl(b, IOCTL_VIDEO_SET_CURRENT_MODE, &mode, sizeof mode, nullptr, 0) == 0
                       ? m.ScreenStride
                       : 0;
        }
    }
    return 0;
}

// An indexed register through its index/data pair, as one 16-bit port write.
inline void WritePair(std::uint32_t indexPort, std::uint8_t index, std::uint8_t value) {
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(indexPort)),
                      static_cast<USHORT>(index | value << 8));
}
inline void WriteExt(std::uint8_t index, std::uint8_t value) {
    WritePair(kvx::kPortExtIndex, index, value);
}

inline void WritePort(std::uint32_t port, std::uint8_t value) {
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(port)), value);
}
inline std::uint8_t ReadPort(std::uint32_t port) {
    return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(port)));
}

// Device address of a shared-block field.
inline std::uint32_t SharedField(const board::Board& b, std::size_t offset) {
    return b.SharedDevice() + static_cast<std::uint32_t>(offset);
}

inline std::vector<std::uint32_t> Fence(std::uint32_t address, std::uint32_t value) {
    return {kvx::kCmdStoreDword, address, value, kvx::kCmdNop};
}

} // namespace boardtest

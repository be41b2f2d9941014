// The board's video miniport: the mode table, the mode set, and the control requests that the
// display driver (and the board's other drivers) send through the platform's miniport routing.
// Each request is a descriptor {code, handler, input size, output size, name}: the dispatcher
// checks the sizes, copies the input record in, zero-fills the output and calls the handler. The
// miniport's own requests come from one table; a block that answers a control code of its own
// (the video-BIOS call handler, say) adds its descriptor with AddRequest.
//
// The board routes requests here under its lock, with the fault injection and the request log of
// a probe around them (board.h, probe.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "address_space.h"
#include "bus.h"
#include "kvx/miniport.h"
#include "platform/kernel/system.h"
#include "platform/video/video.h"
#include "vga_ports.h"

namespace board {

// The board bits of the default modes' attribute flags: full-colour blits, the hardware pointer
// and the display engine with the extended CRTC and the video overlay.
inline constexpr std::uint32_t kDefaultBoardAttributes =
    kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer | kvx::kModeAttrExtendedCrtc;

// The board's mode list for a video memory size: a planar 4-bit mode first (no display driver may
// use it), then 640x480 to 1600x1200 at 8, 16, 24 and 32 bpp and 60, 75 and 85 Hz, with 56 Hz
// rows at 800x600 and 1152x864; modes that do not fit the video memory are left out.
std::vector<VIDEO_MODE_INFORMATION>
DefaultModes(std::uint32_t vramBytes, std::uint32_t boardAttributes = kDefaultBoardAttributes);

// The mode-timing word the miniport programs at a mode set: its own default by pixel rate.
std::uint32_t DefaultModeTiming(const VIDEO_MODE_INFORMATION& mode);

// What a request handler sees: the copied input (at least the descriptor's input size) and the
// caller's output (at least the descriptor's output size, zeroed). The handler sets *returned.
struct MiniportRequestContext {
    const std::uint8_t* in;
    DWORD inBytes;
    std::uint8_t* out;
    DWORD outBytes;
    DWORD* returned;
};

// A record of a request's input or output, read or written bytewise (records need no alignment).
template <typename T> T LoadRecord(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
template <typename T> void StoreRecord(std::uint8_t* p, const T& value) {
    std::memcpy(p, &value, sizeof value);
}

struct MiniportRequest {
    DWORD code;
    std::function<DWORD(MiniportRequestContext&)> handler;
    DWORD inBytes;  // minimum input size
    DWORD outBytes; // minimum output size (zeroed before the handler runs)
    const char* name;
};

class VideoMiniport {
public:
    // The largest input any request reads and the dispatcher copies: the vendor escape's record
    // (kvx/escapes.h), which is larger than a full VIDEO_CLUT of 256 entries.
    static constexpr DWORD kMaxInputBytes = 1084;

    // With `resetScribblesVram` the device reset overwrites video memory with kResetScribble.
    VideoMiniport(AddressSpace& memory, Bus& bus, VgaPorts& ports,
                  std::vector<VIDEO_MODE_INFORMATION> modes, bool resetScribblesVram = false);
    static constexpr std::uint8_t kResetScribble = 0xDB;
    VideoMiniport(const VideoMiniport&) = delete;
    VideoMiniport& operator=(const VideoMiniport&) = delete;

    // A control code answered by another block; a code already answered is a wiring fault and
    // aborts.
    void AddRequest(MiniportRequest request);

    // One request, under the board's lock. With `injectFailure` the sizes are checked and the
    // output zeroed as usual, then the request fails with ERROR_INVALID_FUNCTION without running.
    DWORD Dispatch(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                   DWORD* returned, bool injectFailure);

    const VIDEO_MODE_INFORMATION* CurrentMode() const;
    const std::vector<VIDEO_MODE_INFORMATION>& Modes() const { return modes_; }

private:
    void SetMode(std::uint32_t index);
    void SetTiming(const VIDEO_MODE_INFORMATION& mode);

    DWORD QueryNumModes(MiniportRequestContext& c);
    DWORD QueryModes(MiniportRequestContext& c);
    DWORD SetCurrentMode(MiniportRequestContext& c);
    DWORD QueryCurrentMode(MiniportRequestContext& c);
    DWORD MapVideoMemory(MiniportRequestContext& c);
    DWORD UnmapVideoMemory(MiniportRequestContext& c);
    DWORD QueryAccessRanges(MiniportRequestContext& c);
    DWORD FreeAccessRanges(MiniportRequestContext& c);
    DWORD QueryColorCapabilities(MiniportRequestContext& c);
    DWORD ResetDevice(MiniportRequestContext& c);
    DWORD SetColorRegisters(MiniportRequestContext& c);
    DWORD AgpReserve(MiniportRequestContext& c);
    DWORD AgpCommit(MiniportRequestContext& c);
    DWORD AgpFree(MiniportRequestContext& c);
    DWORD DeviceAddress(MiniportRequestContext& c);
    DWORD BusMemAllocate(MiniportRequestContext& c);
    DWORD BusMemFree(MiniportRequestContext& c);

    struct OwnRequest;
    static const OwnRequest kOwnRequests[];

    // The memory a user process asked for (an AGP commit, a bus-memory block) is mapped into it:
    // registered as that process's range until the free request, which unmaps it from the
    // process it was mapped into. Requests from the system process (the display driver's own
    // heaps) map nothing.
    struct ClientView {
        std::uint32_t address;
        std::uint32_t bytes;
        plat::ProcessId process;
    };
    void MapIntoCaller(const std::uint8_t* block, std::uint32_t bytes);
    void UnmapFromClient(std::uint32_t address);
    std::vector<ClientView> clientViews_;

    AddressSpace& memory_;
    Bus& bus_;
    VgaPorts& ports_;
    std::vector<VIDEO_MODE_INFORMATION> modes_;
    std::int32_t currentMode_ = -1;
    bool resetScribblesVram_ = false;
    std::vector<MiniportRequest> requests_;
};

} // namespace board

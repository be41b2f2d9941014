// The board's own drivers under Windows 9x, which lie outside the system, as small recording
// stand-ins: what the TV-output driver's Windows 9x branch reaches besides the ports.
//
//   "\\.\KVXI2C.VXD"  the I2C VxD (codes 4096-4099, kvx/win9x_drivers.h). The transfers run on
//                     the emulated bus through the chip's I2C pins (XR1C, XR63), as the VxD
//                     drives them; a device that does not acknowledge fails the request.
//   "\\.\KVX.vxd"     the board VxD (code 18). The status word is the one a test sets (the TV
//                     output allowed by default). Function 0x5F19 with BL 0 is the VxD's own
//                     status query; every other call goes to the video BIOS, and a call the BIOS
//                     refuses fails the request. The output block is the input block. Code 1
//                     answers the board record: the desktop's bits per pixel at byte 31.
//   "\\.\KVXP.VXD"    the same VxD of the PCI board, under its own name.
//   the display driver's escapes: VIDEOPARAMETERS (3077) keeps the TV standard a set command
//                     gives (VP_FLAGS_TV_STANDARD) and answers a get command with it; every other
//                     escape is only recorded. The WORD form of escape 129 with the presence tag
//                     answers function 0x31 with the video memory in megabytes and 0x5F17 with
//                     the video BIOS's version (3 unless a test sets another), each with the tag;
//                     another function, or another tag, leaves the output as it was. DCICOMMAND
//                     (3075) with a render-state override {13, 409, 0, pair} is read as the
//                     driver reads it, from the caller's record and pair, and the pair is kept
//                     (RenderStates). Each escape answers the result the test chose (1 by
//                     default).
//
// Start() switches the system to Windows 9x (GetVersionExA), loads both VxDs as drivers behind
// their device names and installs the display driver's escapes; Stop() (and the board's end)
// undoes it. Every request and escape is recorded with its input bytes. The stand-ins run in
// the calling thread, outside the board's lock, and keep their own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kvx/miniport.h"
#include "kvx/win9x_drivers.h"
#include "platform/ntddk/iomanager.h"

namespace board {

struct Win9xRequest {
    std::string device; // "KVXI2C.VXD" or "KVX.vxd"
    DWORD code;
    std::vector<std::uint8_t> in;
    DWORD outBytes;
};

struct Win9xEscape {
    int escape;
    std::vector<std::uint8_t> in;
    int outBytes;
    int result;
};

struct Win9xRenderState {
    std::uint32_t state;
    std::uint32_t value;
    bool operator==(const Win9xRenderState&) const = default;
};

class Win9xDrivers {
public:
    using BiosCall = std::function<DWORD(kvx::VideoBiosRegisters& registers)>;
    // What the VxD and the display driver report of the board: its video memory and the
    // desktop's depth (0 without a mode).
    struct Facts {
        std::uint32_t memoryMegabytes = 0;
        std::uint32_t bitsPerPixel = 0;
    };
    using FactsCall = std::function<Facts()>;
    Win9xDrivers(BiosCall bios, FactsCall facts);
    ~Win9xDrivers();
    Win9xDrivers(const Win9xDrivers&) = delete;
    Win9xDrivers& operator=(const Win9xDrivers&) = delete;

    // False (and nothing changed) when a VxD does not load.
    bool Start();
    void Stop();
    bool Running() const { return running_; }

    void SetTvStatus(std::uint16_t status);
    void SetEscapeResult(int result);
    void SetBiosVersion(std::int16_t version);

    std::vector<Win9xRequest> Requests() const;
    std::vector<Win9xEscape> Escapes() const;
    // The render-state overrides received, in order.
    std::vector<Win9xRenderState> RenderStates() const;
    void ClearLog();
    // The TV standard of the last VIDEOPARAMETERS set command (0 before any).
    std::uint32_t TvStandard() const;

    // The stand-ins' dispatch, for their driver objects.
    NTSTATUS I2cRequest(PIRP irp);
    NTSTATUS BoardRequest(PIRP irp);
    NTSTATUS PciBoardRequest(PIRP irp);

private:
    int DisplayEscape(int escape, int inBytes, const void* in, int outBytes, void* out);
    void Record(const char* device, DWORD code, const void* in, DWORD inBytes, DWORD outBytes);
    NTSTATUS BoardDevice(PIRP irp, const char* device);
    NTSTATUS QueryBoard(PIRP irp);

    BiosCall bios_;
    FactsCall facts_;
    bool running_ = false;
    plat::DriverRef i2cDriver_, boardDriver_, pciBoardDriver_;

    mutable std::mutex lock_;
    std::vector<Win9xRequest> requests_;
    std::vector<Win9xEscape> escapes_;
    std::vector<Win9xRenderState> renderStates_;
    std::uint16_t tvStatus_ = kvx::kVxdTvAllowed;
    int escapeResult_ = 1;
    std::uint32_t tvStandard_ = 0;
    std::int16_t biosVersion_ = 3;
    std::uint8_t address_ = 0; // the device the I2C VxD's bus was taken for
};

} // namespace board

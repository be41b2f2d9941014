// The emulated OrvaneQ9 board: its device blocks on one bus, its host side behind the HAL and the
// platform's miniport routing, and the execution policy of its command processor. Tests and the
// demo create one Board; it installs itself behind the HAL accessors and registers its miniport,
// and undoes both when destroyed. Only one Board may exist at a time.
//
// The blocks, each in the file named after it:
//   address_space      device memory: video memory, AGP aperture, bus-interface memory, system
//                      window; the register block's host memory
//   bus                the address spaces (register window, ports, indexed files) and their regions
//   vga_ports          attribute controller, DAC, index/data pairs, input status
//   command_processor  ring slots, bus-interface FIFOs, engine busy bit, batch execution
//   blitter            the 2D engine, on the command processor's 0x60 words
//   reg3d              the 3D register file: register words (the colour- and depth-buffer
//                      descriptors, the display start, texture blocks), stipple, palette
//   engine3d/          the 3D engine: primitive packets drawn with the register file's state
//   tile_registers     the seven tile registers at 0x3000, checked and recorded; tiled ranges are
//                      stored linearly
//   interrupts         enable, status and mask registers at 0x3030-0x3035; the PCI interrupt line
//                      follows the capture source
//   video_port         the field clock: the capture interrupt each field, MR05's field and sync
//   capture_engine     the video port's writer: the test picture into video memory each field
//   i2c_bus            the I2C bus with its slaves, driven through XR1C/XR63 by the chip's pins
//   video_decoder      the video decoder at I2C address 0x88: the input signal, the line system
//   tv_tuner           the TV tuner at 0xC2: programming and lock status
//   camera_control     the camera-control chips at 0x34 and 0x68
//   pci_config         the PCI configuration space of each identity the board answers with
//   video_miniport     modes, mode set and the control requests
//   video_bios         the video-BIOS functions behind the BIOS-call and vendor requests
//   client_views       views of video memory and DMA buffers in simulated processes
//   tv_encoder         the TV encoder at I2C address 0x8A and the BIOS's TV functions (CR75)
//   win9x_drivers      the board's Windows 9x drivers (outside the system) as recording stand-ins
//   scanout            the displayed frame, through the DAC's palette and gamma path
//   overlay            the video overlay, a layer of the scan-out under the pointer; the scan line
//   pointer            the hardware pointer, a layer of the scan-out
//   probe              a test's access and request logs and fault injection
// A block maps its registers, ports and indexed registers on the bus, claims its command words from
// the command processor and adds its control codes to the miniport when it is built; the Board
// only builds the blocks in dependency order and routes the host's accesses to the bus.
//
// Register-window offsets that behave differently from plain read-back storage:
//   0x1000/0x1004  3D ring slot: a 32-bit write to +0 latches the header, one to +4 commits
//   0x2000/0x2004  2D ring slot
//   0x3030-0x3035  interrupt enable, status (write 1 to acknowledge), mask
//   0x3D2/0x3D3    the multimedia index/data pair (as ports 0x3D2/0x3D3)
//   0x3D6/0x3D7    the extended index/data pair (as ports 0x3D6/0x3D7)
//   0x4000/0x4004  DMA mode 1: bus-interface FIFO of the 2D ring (header, address)
//   0x4010/0x4014  DMA mode 1: bus-interface FIFO of the 3D ring
// The FIFOs live in the register block so that the board sees their writes through the HAL's
// register accessors. Every other offset reads back the last value written (0 initially).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "address_space.h"
#include "blitter.h"
#include "bus.h"
#include "camera_control.h"
#include "capture_engine.h"
#include "client_views.h"
#include "command_processor.h"
#include "engine3d/engine3d.h"
#include "i2c_bus.h"
#include "interrupts.h"
#include "kvx/registers.h"
#include "kvx/shared_block.h"
#include "overlay.h"
#include "pci_config.h"
#include "platform/hal/hal.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "pointer.h"
#include "probe.h"
#include "reg3d.h"
#include "scanout.h"
#include "tile_registers.h"
#include "tv_encoder.h"
#include "tv_tuner.h"
#include "vga_ports.h"
#include "video_bios.h"
#include "video_decoder.h"
#include "video_miniport.h"
#include "video_port.h"
#include "win9x_drivers.h"

namespace board {

// One PCI function of the chip.
struct PciPlacement {
    std::uint32_t bus;
    std::uint32_t device;
    std::uint32_t function;
    std::uint16_t deviceId; // kvx::kPciDeviceChip or kvx::kPciDeviceVariant
};

enum class ExecPolicy {
    Immediate,       // every committed entry executes at once (inside the commit)
    EntriesPerPause, // each PlatformPause() executes up to N entries; nothing runs at commit
    Stalled,         // nothing runs until Release(), Step() or RunUntilIdle()
    Thread,          // a background thread executes committed work
};

struct BoardConfig {
    std::uint32_t vramBytes = 16u << 20;
    std::uint32_t agpBytes = 64u << 20;
    std::uint32_t busMemBytes = 8u << 20;      // reported size; used in DMA mode 1 only
    std::uint32_t dmaMode = 0;                 // 0 AGP, 1 bus-interface block
    bool miniportMapsRegisters = true;         // false: the shared block's pjMmioMiniport is 0
    std::vector<VIDEO_MODE_INFORMATION> modes; // empty: DefaultModes(vramBytes, boardAttributes)
    std::uint32_t boardAttributes = kDefaultBoardAttributes; // added to the default modes' flags
    std::uint8_t chipRevision = 0x22;                        // extended register 4
    // The device reset overwrites all of video memory with 0xDB, as a real reset may leave it:
    // what a driver keeps there must have moved out before.
    bool resetScribblesVram = false;
    ExecPolicy policy = ExecPolicy::Immediate;
    std::uint32_t entriesPerPause = 1;
    // PlatformPause() calls in a row without progress after which the board declares the caller
    // hung, prints the ring state and aborts.
    std::uint64_t watchdogPauses = 50'000'000;

    // PCI: where the chip answers and with which device identity (the vendor is always
    // kvx::kPciVendor). Two entries make a board that answers with both pairs.
    std::vector<PciPlacement> pci = {{1, 0, 0, kvx::kPciDeviceChip}};
    // The processor's physical addresses of video memory (BAR0) and the register window (BAR1).
    std::uint32_t videoMemoryPhysical = 0xD0000000;
    std::uint32_t registersPhysical = 0xD8000000;
    std::uint8_t interruptLine = kvx::kPciInterruptLine;
    // The video port's field period in the 525-line system (the default); the video decoder's
    // format chooses the system, and a field of the 625-line one takes 20,000 us.
    std::uint32_t fieldMicroseconds = 16666;
    // The capture path's chips on the I2C bus: the video decoder (0x88), the tuner (0xC2) and the
    // camera-control chips (0x34, 0x68). A chip left off the board does not answer.
    bool videoDecoderFitted = true;
    bool tunerFitted = true;
    bool cameraChipsFitted = true;
    // The analogue signal at the video decoder's input.
    VideoSignal videoSignal{};
    // Generic register-file slaves for tests, at addresses no chip of the board uses (none on
    // the board itself: every chip there has its model). The TV encoder at 0x8A has its model
    // (tv_encoder.h).
    std::vector<std::uint8_t> i2cRegisterFiles = {};
    // The video BIOS's identification, which the miniport publishes at boot with the size of
    // video memory under the display driver's device key (PublishHardwareInformation).
    std::u16string biosString = u"OrvaneQ9 Video BIOS Version 3.00";
};

class Board final : private HalDevice, private plat::MiniportHandler {
public:
    explicit Board(const BoardConfig& config = {});
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    HANDLE Miniport() const { return miniportHandle_; }
    const BoardConfig& Config() const { return config_; }

    // ---- execution -------------------------------------------------------------------------
    void SetPolicy(ExecPolicy policy, std::uint32_t entriesPerPause = 1);
    ExecPolicy Policy() const { return policy_.load(); }
    // Lets stalled work run: executes everything pending and returns to the policy that was in
    // force before Stalled (Immediate when there was none).
    void Release();
    std::uint32_t Step(std::uint32_t maxEntries); // entries executed
    void RunUntilIdle();
    bool Idle() const;
    std::size_t Pending(int ring) const;
    std::uint64_t EntriesExecuted(int ring) const;
    // The first 4096 stream errors with their details, and the count of all of them.
    std::vector<StreamError> StreamErrors() const;
    std::uint64_t StreamErrorCount() const;
    void ClearStreamErrors();

    // ---- memory and registers --------------------------------------------------------------
    kvx::MiniportSharedBlock* Shared() const {
        return reinterpret_cast<kvx::MiniportSharedBlock*>(memory_.System());
    }
    std::uint32_t SharedDevice() const { return kSystemDevice; }
    std::uint8_t* Vram() const { return memory_.Vram(); }
    std::uint32_t VramBytes() const { return memory_.VramBytes(); }
    std::uint8_t* RegisterBlock() const { return memory_.RegisterBlock(); }
    AddressSpace& Memory() { return memory_; }
    const AddressSpace& Memory() const { return memory_; }
    // What the register block stores at `offset` (the last write; no region procedure runs).
    std::uint32_t Register(std::uint32_t offset) const;
    // What a read of the extended register through its data port returns (the engine busy bit
    // included); a block's read procedure runs.
    std::uint8_t ExtReg(std::uint8_t index);
    std::uint8_t CrtcReg(std::uint8_t index) const;
    DacEntry Dac(std::uint8_t index) const;
    DacEntry DacExtended(std::uint8_t index) const;
    std::uint8_t AttrReg(std::uint8_t index) const;
    std::uint32_t DacBits() const;
    bool BatchSignalRaised() const;
    std::uint16_t InterruptStatus() const;
    // Raises interrupt sources as a block's event would (kvx::kInterruptCapture, ...).
    void RaiseInterrupt(std::uint16_t sources);

    // The video BIOS, for a block added later (or a test standing in for one) that gives it a
    // function of its own; add functions before the drivers run.
    VideoBios& Bios() { return bios_; }
    // The semaphore the miniport created for the shared block (an executive resource).
    void* RegisterSemaphore() const { return registerSemaphore_; }
    // The number of video fields that ended so far.
    std::uint64_t VideoFields() const;
    // The capture engine's programming and counts (capture_engine.h).
    CaptureGeometry CaptureProgramming() const;
    std::uint64_t CaptureFieldsWritten() const;
    std::uint64_t CaptureFieldsRefused() const;

    // ---- I2C -------------------------------------------------------------------------------
    // The bus with its decoded log and fault injection. Tests use it between driver calls; a
    // call while a driver thread may be on the bus takes the board's lock through the helpers.
    I2cBus& I2c() { return i2c_; }
    std::string I2cTranscript() const;
    void ClearI2cLog();
    // The generic register-file slave at an address, or nullptr.
    I2cRegisterFile* I2cRegisterFileAt(std::uint8_t address) const;
    // Puts a device of a later model on the bus in place of whatever answered there.
    void AttachI2cDevice(std::uint8_t address, I2cDevice* device);
    // The TV encoder with its log and settings, for use between driver calls.
    TvEncoder& Encoder() { return encoder_; }
    // The board's Windows 9x drivers; Start() switches the system to Windows 9x.
    Win9xDrivers& Win9x() { return win9x_; }
    // The capture path's chips with their state, for use between driver calls.
    VideoDecoder& Decoder() { return decoder_; }
    TvTuner& Tuner() { return tuner_; }
    CameraControlChip& CameraBalanceChip() { return cameraBalance_; }
    CameraControlChip& CameraGainChip() { return cameraGain_; }
    // Changes the signal at the decoder's input (and, while its format is automatic, the line
    // system with it).
    void SetVideoSignal(const VideoSignal& signal);
    // Fits a decoder that identifies itself with `id` (register 0x17).
    void SetDecoderIdentification(std::uint8_t id);
    // The video port's field period now, in microseconds: it follows the decoder's line system.
    std::uint32_t FieldMicroseconds() const { return fieldMicroseconds_.load(); }

    // ---- display ---------------------------------------------------------------------------
    const VIDEO_MODE_INFORMATION* CurrentMode() const;
    const std::vector<VIDEO_MODE_INFORMATION>& Modes() const { return miniport_.Modes(); }
    // The displayed frame as 0x00RRGGBB pixels, row by row; empty (0 x 0) without a
    // packed-pixel mode.
    std::vector<std::uint32_t> ScanOut(std::uint32_t* width, std::uint32_t* height) const;
    bool WritePng(const std::string& path) const;
    // The display start in bytes (the CRTC's start registers) and whether a change of it waits
    // for the next vertical retrace (CRTC 0x40 bit 7).
    std::uint32_t DisplayStart() const;
    bool DisplayStartPending() const;
    // Display-start changes the 3D engine took from the command stream.
    std::uint64_t DisplayStartChanges() const;

    // ---- 3D engine and tiling --------------------------------------------------------------
    // The colour- and depth-buffer descriptors the 3D register file took last, and the whole
    // file.
    BufferDescriptor ColorBuffer() const;
    BufferDescriptor DepthBuffer() const;
    RegisterFile3D Registers3DFile() const;
    // Skip mode: the 3D engine checks every packet and draws nothing (driver-side benchmarks).
    void Set3DSkip(bool skip);
    Engine3DCounts Engine3DCounters() const;
    // A tile register as the board decoded and checked it after its last write.
    TileRange TileRegister(std::uint32_t index) const;

    // ---- probes (probe.h) ------------------------------------------------------------------
    // A BoardProbe attaches itself when built and detaches when destroyed; a second probe while
    // one is attached aborts.
    void AttachProbe(BoardProbe* probe);
    void DetachProbe(BoardProbe* probe);

    // Views of the board's memory mapped into the process (every process for 0).
    std::size_t ClientViewCount(plat::ProcessId pid = 0) const;

private:
    // HalDevice
    ULONG PortRead(ULONG port, int bytes) override;
    void PortWrite(ULONG port, ULONG value, int bytes) override;
    bool RegisterRead(ULONG_PTR address, int bytes, ULONG* value) override;
    bool RegisterWrite(ULONG_PTR address, ULONG value, int bytes) override;
    void Pause() override;
    // plat::MiniportHandler
    DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                          DWORD* returned) override;

    // The register-block offset of an access, or false when the access is not wholly inside it.
    bool RegisterOffset(ULONG_PTR address, int bytes, std::uint32_t* offset) const;
    void Committed();                                                  // caller holds lock_
    bool ExecuteLocked(std::uint32_t maxEntries, std::uint32_t* done); // caller holds lock_
    void Worker();
    void StopWorker();
    [[noreturn]] void WatchdogExpired();
    void InitSharedBlock();
    void PublishHardwareInformation();
    void AttachPci();
    void DetachPci();
    void PairAccessed(std::uint32_t indexPort, bool data, bool write, std::uint8_t value);
    void FollowInterruptLine(); // caller holds lock_
    void FieldEnded();
    void LineSystemChanged(std::uint32_t lines);
    void ScheduleField();

    BoardConfig config_;
    AddressSpace memory_;
    Bus bus_;
    VgaPorts ports_;
    InterruptController interrupts_;
    CommandProcessor rings_;
    Blitter blitter_;
    Registers3D registers3d_;
    Engine3D engine3d_;
    TileRegisters tiles_;
    VideoMiniport miniport_;
    VideoBios bios_;
    ClientViews views_;
    board::ScanOut scanOut_;
    VideoOverlay overlay_; // before the pointer: the pointer composes on top
    HardwarePointer pointer_;
    I2cBus i2c_;
    I2cPins pins_;
    CaptureEngine capture_;
    VideoPort videoPort_;
    TvEncoder encoder_;
    std::atomic<std::uint32_t> fieldMicroseconds_; // before the decoder, which sets it
    VideoDecoder decoder_;
    TvTuner tuner_;
    CameraControlChip cameraBalance_;
    CameraControlChip cameraGain_;
    std::vector<std::unique_ptr<I2cRegisterFile>> i2cFiles_;
    std::vector<std::unique_ptr<PciConfigSpace>> pci_;
    std::vector<std::uint64_t> physicalRegions_;
    std::mutex fieldLock_; // guards the field timer's event and its stop
    plat::ClockEventId fieldEvent_ = 0;
    bool fieldsStopped_ = false;

    HANDLE miniportHandle_ = nullptr;
    HalDevice* previousDevice_ = nullptr;
    void* registerSemaphore_ = nullptr;
    BoardProbe* probe_ = nullptr; // guarded by lock_

    mutable std::mutex lock_;
    std::condition_variable workAvailable_;
    std::thread worker_;
    bool stopWorker_ = false;
    std::atomic<ExecPolicy> policy_{ExecPolicy::Immediate};
    ExecPolicy policyBeforeStall_ = ExecPolicy::Immediate;
    std::uint32_t entriesPerPause_ = 1;
    std::atomic<std::uint64_t> idlePauses_{0};
    Win9xDrivers win9x_; // last: stopped first, while the rest of the board stands
};

} // namespace board

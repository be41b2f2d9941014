// The Board object: construction of the blocks and teardown (HAL installation, miniport
// registration, the shared block), the host's accesses routed to the bus and the miniport with
// the probe's logs around them, and the execution policies with the background worker and the
// watchdog.
#include "board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvx/videochips.h"
#include "platform/ddi/winddi.h"
#include "platform/hal/devices.h"
#include "platform/ntddk/ntddk.h"

namespace board {

namespace {

// Set while a Board lives. The constructor claims it with exchange, so of two threads constructing
// at once one is certain to see true and abort. The destructor clears it last, after the HAL
// device and the miniport registration have been handed back.
std::atomic<bool> g_boardExists{false};

const char* PolicyName(ExecPolicy policy) {
    switch (policy) {
    case ExecPolicy::Immediate:
        return "Immediate";
    case ExecPolicy::EntriesPerPause:
        return "EntriesPerPause";
    case ExecPolicy::Stalled:
        return "Stalled";
    case ExecPolicy::Thread:
        return "Thread";
    }
    return "?";
}

// Keeps the low 32 bits of a host pointer, the width used for CPU addresses in the shared block.
// The result names the same object only while that object lies below 4 GB.
std::uint32_t CpuAddress(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

// The blocks are wired together by reference in the initializer list, so a block must be declared
// in the class after those it is given. The body then fills the shared block, attaches the I2C and
// PCI devices and sets the callbacks before HalSetDevice and RegisterMiniport make the board
// reachable from outside. The field clock starts last, because its callback uses blocks that must
// be ready by then.
Board::Board(const BoardConfig& config)
    : config_(config),
      memory_(config.vramBytes, config.agpBytes, config.dmaMode == 1 ? config.busMemBytes : 0,
              kvx::kRegisterBlockBytes),
      bus_(memory_.RegisterBlock(), memory_.RegisterBlockBytes()),
      ports_(bus_, config.chipRevision), interrupts_(bus_),
      rings_(bus_, memory_, [this] { Committed(); }), blitter_(memory_, rings_),
      registers3d_(rings_, ports_, memory_.VramBytes()),
      engine3d_(rings_, memory_, registers3d_, memory_.VramBytes()),
      tiles_(bus_, memory_.VramBytes()),
      miniport_(memory_, bus_, ports_,
                config.modes.empty() ? DefaultModes(memory_.VramBytes(), config.boardAttributes)
                                     : config.modes,
                config.resetScribblesVram),
      bios_(miniport_), views_(memory_, miniport_), scanOut_(memory_, ports_, miniport_),
      overlay_(bus_, ports_, memory_, scanOut_), pointer_(bus_, ports_, memory_, scanOut_),
      pins_(bus_, i2c_), capture_(bus_, memory_),
      videoPort_(bus_, interrupts_, capture_, config.fieldMicroseconds),
      encoder_(i2c_, ports_, bios_), fieldMicroseconds_(config.fieldMicroseconds),
      decoder_(config.videoSignal, [this](std::uint32_t lines) { LineSystemChanged(lines); }),
      cameraBalance_(kvx::kI2cCameraBalance), cameraGain_(kvx::kI2cCameraGain),
      win9x_(
          [this](kvx::VideoBiosRegisters& registers) {
              // Goes through the board's own DeviceIoControl, so a BIOS call from this side takes
              // lock_ and reaches the probe like any other request. The same structure serves as
              // input and output, and the returned byte count is dropped.
              DWORD returned = 0;
              return DeviceIoControl(kvx::IOCTL_KVX_VIDEO_BIOS, &registers, sizeof registers,
                                     &registers, sizeof registers, &returned);
          },
          [this] {
              // The shift turns bytes into whole megabytes: 33554432 >> 20 is 32. The second fact
              // is the total colour depth, so four planes of one bit give 4, and 0 stands for no
              // mode set.
              std::lock_guard lock(lock_);
              const VIDEO_MODE_INFORMATION* mode = miniport_.CurrentMode();
              return Win9xDrivers::Facts{static_cast<std::uint32_t>(memory_.VramBytes() >> 20),
                                         mode != nullptr ? mode->BitsPerPlane * mode->NumberOfPlanes
                                                         : 0};
          }) {
    if (g_boardExists.exchange(true)) {
        std::fprintf(stderr, "kvxboard: a second Board was created while one exists\n");
        std::abort();
    }
    if (config_.dmaMode > 1) {
        std::fprintf(stderr, "kvxboard: DMA mode %u does not exist\n", config_.dmaMode);
        std::abort();
    }
    InitSharedBlock();
    // i2cFiles_ gets its entries in the order of config_.i2cRegisterFiles, and I2cRegisterFileAt
    // relies on the two sharing an index. Each file has its own heap allocation, so the pointer
    // given to the I2C bus stays valid when the vector grows.
    for (std::uint8_t address : config_.i2cRegisterFiles) {
        i2cFiles_.push_back(std::make_unique<I2cRegisterFile>());
        i2c_.Attach(address, i2cFiles_.back().get());
    }
    if (config_.videoDecoderFitted) {
        i2c_.Attach(kvx::kI2cVideoDecoder, &decoder_);
        capture_.AttachDecoder(&decoder_);
    }
    if (config_.tunerFitted)
        i2c_.Attach(kvx::kI2cTvTuner, &tuner_);
    if (config_.cameraChipsFitted) {
        i2c_.Attach(kvx::kI2cCameraBalance, &cameraBalance_);
        i2c_.Attach(kvx::kI2cCameraGain, &cameraGain_);
    }
    ports_.OnPairAccess([this](std::uint32_t indexPort, bool data, bool write, std::uint8_t value) {
        PairAccessed(indexPort, data, write, value);
    });
    interrupts_.OnChange([this] { FollowInterruptLine(); });
    rings_.OnWaitDisplayStart([this] { ports_.Retrace(); });
    AttachPci();
    previousDevice_ = HalSetDevice(this);
    miniportHandle_ = plat::RegisterMiniport(this);
    PublishHardwareInformation();
    SetPolicy(config_.policy, config_.entriesPerPause);
    ScheduleField();
}

// Tears down in an order that first silences whatever runs on its own, the field clock and then
// the worker, and only then withdraws the board from the PCI bus, the probe, the miniport and the
// HAL. The register semaphore goes after the HAL device has been replaced.
Board::~Board() {
    plat::ClockEventId field;
    {
        // Under fieldLock_ a field ending on another thread has either stored its new event
        // already, which is then the one copied here, or will find fieldsStopped_ set and schedule
        // nothing. The cancel comes after the lock is released, because the field it waits for may
        // itself need fieldLock_ in ScheduleField.
        std::lock_guard lock(fieldLock_);
        fieldsStopped_ = true;
        field = fieldEvent_;
    }
    plat::ClockCancel(field); // waits for a field that is ending on another thread
    StopWorker();
    plat::InterruptLineSet(config_.interruptLine, false);
    DetachPci();
    {
        std::lock_guard lock(lock_);
        if (probe_)
            probe_->BoardGone();
        probe_ = nullptr;
    }
    plat::UnregisterMiniport(miniportHandle_);
    HalSetDevice(previousDevice_);
    EngDeleteSemaphore(static_cast<HSEMAPHORE>(registerSemaphore_));
    g_boardExists.store(false);
}

// The miniport's start-up: the shared block zeroed, the register semaphore created, the DMA mode
// and, in mode 1, where the bus-interface memory, its 2D command buffer, FIFOs and output streams
// lie (see address_space.h for the layout behind cjBusMem).
void Board::InitSharedBlock() {
    kvx::MiniportSharedBlock* s = Shared();
    // Must come before the other writes to the block. In DMA mode 0 the bus-interface fields below
    // are not filled in, so they keep this zero.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    registerSemaphore_ = EngCreateSemaphore();
    s->hRegisterSemaphore = CpuAddress(registerSemaphore_);
    s->ulDmaMode = config_.dmaMode;
    s->pjMmioMiniport = config_.miniportMapsRegisters ? CpuAddress(memory_.RegisterBlock()) : 0;
    s->cjVideoMemory = memory_.VramBytes();
    s->ulAgpDevice = kAgpDevice;
    s->cjAgp = memory_.AgpBytes();
    if (config_.dmaMode == 1) {
        // cj is the plain size of the bus-interface memory, and the 2D buffer and both output
        // streams lie in the tail directly behind it. So cjBusMem leaves the tail out,
        // cjBusMemWindow includes it, and each kBusTail offset is added to cj. With cj at 0x100000
        // the 2D buffer starts at 0x100000 + kBusTail2DBuffer from the start of the region.
        const std::uint32_t cj = memory_.BusMemBytes();
        s->ulBusMemDevice = kBusMemDevice;
        s->pjBusMem = CpuAddress(memory_.BusMem());
        s->cjBusMem = cj;
        s->cjBusMemWindow = cj + kBusTailBytes;
        s->pjBus2DBuffer = CpuAddress(memory_.BusMem() + cj + kBusTail2DBuffer);
        s->pulBus2DFifo = CpuAddress(memory_.RegisterBlock() + kvx::kRegBus2DFifo);
        s->pulBus3DFifo = CpuAddress(memory_.RegisterBlock() + kvx::kRegBus3DFifo);
        // The outputs are given as device addresses, counted from kBusMemDevice, while the buffer
        // and FIFOs above are CPU addresses. The ring code gets the same two device addresses, so
        // both sides agree on where the streams start.
        s->ulBus2DOutput = kBusMemDevice + cj + kBusTail2DOutput;
        s->ulBus3DOutput = kBusMemDevice + cj + kBusTail3DOutput;
        rings_.AttachBusInterface(s->ulBus2DOutput, s->ulBus3DOutput);
    }
}

// What a miniport publishes about its board when it finds it, under its device's key of the
// display driver's service: the BIOS's identification as UTF-16 characters with their terminator
// and the size of video memory as a 32-bit word, both as binary values (the miniport's registry
// call writes them so).
void Board::PublishHardwareInformation() {
    static constexpr std::u16string_view kDeviceKey =
        u"System\\CurrentControlSet\\Services\\kvxdisp\\Device0";
    plat::RegCreateKey(plat::Hive::LocalMachine, kDeviceKey);
    // The length counts the terminator: a string of 5 characters is stored as 6 * 2 = 12 bytes.
    // c_str() guarantees that the extra character is there to be read.
    plat::RegSetValue(plat::Hive::LocalMachine, kDeviceKey, u"HardwareInformation.BiosString",
                      REG_BINARY, config_.biosString.c_str(),
                      static_cast<ULONG>((config_.biosString.size() + 1) * sizeof(char16_t)));
    const std::uint32_t memory = memory_.VramBytes();
    plat::RegSetValue(plat::Hive::LocalMachine, kDeviceKey, u"HardwareInformation.MemorySize",
                      REG_BINARY, &memory, sizeof memory);
}

// ---- PCI, physical addresses, interrupt line, field clock
// ----------------------------------------

namespace {

// A base-address register decodes a power of two at least as large as what is behind it.
std::uint32_t BarSize(std::uint32_t bytes) {
    // Doubles from 16 until the size fits, so 24 MB (0x1800000) gives 32 MB (0x2000000), an exact
    // power of two gives itself, and 0 gives 16. The argument must not exceed 0x80000000, the
    // largest power of two that size can hold.
    std::uint32_t size = 16;
    while (size < bytes)
        size <<= 1;
    return size;
}

} // namespace

// The chip's functions on the PCI bus, and its memory at the processor's physical addresses:
// video memory and the register window at the base-address registers, the AGP aperture, the
// system window and the bus-interface memory at their device addresses (which are physical
// addresses too). A region that would meet system RAM is left out.
void Board::AttachPci() {
    // Each configured place becomes a function of its own that differs in device ID alone; the
    // base addresses, their sizes and the interrupt line are the same for all. The platform gets a
    // raw pointer while pci_ keeps ownership, so DetachPci has to run before pci_ is destroyed.
    for (const PciPlacement& place : config_.pci) {
        pci_.push_back(std::make_unique<PciConfigSpace>(
            PciIdentity{kvx::kPciVendor, place.deviceId}, config_.chipRevision,
            config_.videoMemoryPhysical, BarSize(memory_.VramBytes()), config_.registersPhysical,
            BarSize(memory_.RegisterBlockBytes()), config_.interruptLine));
        if (!plat::PciAttach(place.bus, place.device, place.function, pci_.back().get())) {
            std::fprintf(stderr, "kvxboard: no PCI place at bus %u device %u function %u\n",
                         place.bus, place.device, place.function);
            std::abort();
        }
    }
    struct Window {
        std::uint64_t physical;
        std::uint64_t bytes;
        void* host;
    };
    // The last size is summed in 64 bits so that adding the tail cannot wrap. Its window covers
    // the tail too, because the 2D buffer and the output streams lie there.
    const Window windows[] = {
        {config_.videoMemoryPhysical, memory_.VramBytes(), memory_.Vram()},
        {config_.registersPhysical, memory_.RegisterBlockBytes(), memory_.RegisterBlock()},
        {kAgpDevice, memory_.AgpBytes(), memory_.Agp()},
        {kSystemDevice, kSystemWindowBytes, memory_.System()},
        {kBusMemDevice, std::uint64_t(memory_.BusMemBytes()) + kBusTailBytes, memory_.BusMem()},
    };
    for (const Window& w : windows) {
        // Only regions the platform accepted are remembered, so DetachPci does not try to remove
        // one that was refused or skipped.
        if (w.host != nullptr && w.bytes != 0 &&
            plat::PhysRegisterRegion(w.physical, w.bytes, w.host))
            physicalRegions_.push_back(w.physical);
    }
}

void Board::DetachPci() {
    for (std::uint64_t physical : physicalRegions_)
        plat::PhysUnregisterRegion(physical);
    for (const auto& function : pci_)
        plat::PciDetach(function.get());
}

// The PCI interrupt line carries the capture source; the batch-pending bit raises no interrupt.
void Board::FollowInterruptLine() {
    // Sets the line to the current level rather than pulsing it, so the same call raises it when
    // the capture source becomes asserted and lowers it when that source is cleared.
    plat::InterruptLineSet(config_.interruptLine,
                           (interrupts_.Asserted() & kvx::kInterruptCapture) != 0);
}

// Arms one field end at a time; FieldEnded calls this again for the next. The stop flag is tested
// and the event stored under one hold of fieldLock_, which the destructor needs to be sure of
// cancelling the latest event. The period is read at each call, so a change takes effect with the
// next field scheduled.
void Board::ScheduleField() {
    std::lock_guard lock(fieldLock_);
    if (fieldsStopped_)
        return;
    fieldEvent_ = plat::ClockSchedule(plat::ClockNow() +
                                          fieldMicroseconds_.load() * plat::kTicksPerMicrosecond,
                                      [this] { FieldEnded(); });
}

// lock_ is released before the next field is scheduled, so this path does not hold lock_ and
// fieldLock_ together.
void Board::FieldEnded() {
    {
        std::lock_guard lock(lock_);
        videoPort_.Field();
    }
    ScheduleField();
}

// The decoder's line system sets the field period from the next field on: the configured one for
// 525 lines, 20,000 us (50 fields a second) for 625.
void Board::LineSystemChanged(std::uint32_t lines) {
    constexpr std::uint32_t kField625Microseconds = 20'000;
    const std::uint32_t period = lines == 625 ? kField625Microseconds : config_.fieldMicroseconds;
    // ScheduleField reads this value without holding lock_, so it is stored atomically. The video
    // port is told the same period so that both agree.
    fieldMicroseconds_.store(period);
    videoPort_.SetFieldMicroseconds(period);
}

void Board::SetVideoSignal(const VideoSignal& signal) {
    // The decoder may call LineSystemChanged from inside this call, which is why that method takes
    // no lock of its own.
    std::lock_guard lock(lock_);
    decoder_.SetSignal(signal);
}

void Board::SetDecoderIdentification(std::uint8_t id) {
    std::lock_guard lock(lock_);
    decoder_.SetIdentification(id);
}

std::uint64_t Board::VideoFields() const {
    std::lock_guard lock(lock_);
    return videoPort_.Fields();
}

CaptureGeometry Board::CaptureProgramming() const {
    std::lock_guard lock(lock_);
    return capture_.Geometry();
}

std::uint64_t Board::CaptureFieldsWritten() const {
    std::lock_guard lock(lock_);
    return capture_.FieldsWritten();
}

std::uint64_t Board::CaptureFieldsRefused() const {
    std::lock_guard lock(lock_);
    return capture_.FieldsRefused();
}

// An index/data pair used by a thread that does not hold the register semaphore is recorded for
// the test's probe: the display driver, the I2C driver and the capture driver all keep each
// index/data sequence under it (an interrupt routine cannot, and shows up here).
void Board::PairAccessed(std::uint32_t indexPort, bool data, bool write, std::uint8_t value) {
    if (probe_ == nullptr)
        return;
    // The test is for exclusive ownership by the calling thread, so a thread that holds the
    // semaphore merely shared is recorded as well. The check works because this callback runs in
    // the thread making the access, whose ID and IRQL go into the record.
    auto* semaphore = static_cast<PERESOURCE>(registerSemaphore_);
    if (semaphore != nullptr && ExIsResourceAcquiredExclusiveLite(semaphore))
        return;
    probe_->RecordUnguardedPairAccess(PairAccessRecord{
        indexPort, data, write, value, KeGetCurrentThread()->ThreadId, KeGetCurrentIrql()});
}

// ---- I2C
// -----------------------------------------------------------------------------------------

std::string Board::I2cTranscript() const {
    std::lock_guard lock(lock_);
    return i2c_.Transcript();
}

void Board::ClearI2cLog() {
    std::lock_guard lock(lock_);
    i2c_.ClearLog();
}

I2cRegisterFile* Board::I2cRegisterFileAt(std::uint8_t address) const {
    // Bit 0 of an I2C address byte is the read/write flag, so it is masked off on both sides: 0xA1
    // finds the file configured at 0xA0. With duplicate addresses the first wins, and an address
    // without a register file gives null. The board keeps ownership of the result.
    for (std::size_t i = 0; i < config_.i2cRegisterFiles.size(); ++i) {
        if ((config_.i2cRegisterFiles[i] & 0xFE) == (address & 0xFE))
            return i2cFiles_[i].get();
    }
    return nullptr;
}

// The device stays the caller's: the constructor passes the board's own members to the same
// Attach, so the bus cannot be taking ownership. It must stay alive while the bus can still reach
// it.
void Board::AttachI2cDevice(std::uint8_t address, I2cDevice* device) {
    std::lock_guard lock(lock_);
    i2c_.Attach(address, device);
}

// ---- execution -------------------------------------------------------------------------------

void Board::SetPolicy(ExecPolicy policy, std::uint32_t entriesPerPause) {
    // Must happen before lock_ is taken, since StopWorker joins a thread that needs lock_ to
    // finish.
    if (policy != ExecPolicy::Thread)
        StopWorker();
    {
        std::lock_guard lock(lock_);
        const ExecPolicy old = policy_.load();
        // Remembered only on entering the stall. After Thread, Stalled, Stalled the saved policy
        // is still Thread, and that is what Release goes back to.
        if (policy == ExecPolicy::Stalled && old != ExecPolicy::Stalled)
            policyBeforeStall_ = old;
        policy_.store(policy);
        // Raises 0 to 1, so that a pause under EntriesPerPause can always make progress while
        // entries are pending.
        entriesPerPause_ = std::max<std::uint32_t>(entriesPerPause, 1);
        idlePauses_.store(0);
        // Entries queued under the earlier policy would otherwise sit until the next commit,
        // because Immediate executes from Committed.
        if (policy == ExecPolicy::Immediate)
            ExecuteLocked(UINT32_MAX, nullptr);
    }
    // The worker starts after policy_ is stored, so its first check sees Thread. One that is
    // already running is kept and woken by the notify below, in case entries are waiting.
    if (policy == ExecPolicy::Thread && !worker_.joinable()) {
        stopWorker_ = false;
        worker_ = std::thread(&Board::Worker, this);
    }
    workAvailable_.notify_all();
}

// Runs the backlog, then leaves the stall if there is one. The inner scope gives up lock_ first,
// because SetPolicy may have to stop the worker and takes the lock itself.
void Board::Release() {
    {
        std::lock_guard lock(lock_);
        ExecuteLocked(UINT32_MAX, nullptr);
    }
    if (policy_.load() == ExecPolicy::Stalled)
        SetPolicy(policyBeforeStall_, entriesPerPause_);
}

// Returns how many entries were executed, which is less than maxEntries once nothing more can be
// executed. It works under every policy and leaves the policy as it is.
std::uint32_t Board::Step(std::uint32_t maxEntries) {
    std::lock_guard lock(lock_);
    std::uint32_t done = 0;
    ExecuteLocked(maxEntries, &done);
    return done;
}

void Board::RunUntilIdle() {
    std::lock_guard lock(lock_);
    ExecuteLocked(UINT32_MAX, nullptr);
}

bool Board::Idle() const {
    std::lock_guard lock(lock_);
    return rings_.Idle();
}

std::size_t Board::Pending(int ring) const {
    std::lock_guard lock(lock_);
    return rings_.Pending(ring);
}

std::uint64_t Board::EntriesExecuted(int ring) const {
    std::lock_guard lock(lock_);
    return rings_.Executed(ring);
}

std::vector<StreamError> Board::StreamErrors() const {
    std::lock_guard lock(lock_);
    return rings_.Errors();
}

std::uint64_t Board::StreamErrorCount() const {
    std::lock_guard lock(lock_);
    return rings_.ErrorCount();
}

void Board::ClearStreamErrors() {
    std::lock_guard lock(lock_);
    rings_.ClearErrors();
}

// The caller must hold lock_. Executes until the limit is reached or ExecuteOne reports nothing
// done; callers pass UINT32_MAX to mean everything. Any progress clears idlePauses_, whichever
// thread made it, so the watchdog counts only pauses since the last executed entry. done may be
// null, and otherwise is written even when the count is 0.
bool Board::ExecuteLocked(std::uint32_t maxEntries, std::uint32_t* done) {
    std::uint32_t n = 0;
    while (n < maxEntries && rings_.ExecuteOne())
        ++n;
    if (n != 0)
        idlePauses_.store(0, std::memory_order_relaxed);
    if (done)
        *done = n;
    return n != 0;
}

// Called by the rings when new entries are committed. It takes no lock and goes straight to
// ExecuteLocked, so the commit has to arrive with lock_ held, as it does from a host register
// write. Under EntriesPerPause and Stalled the entries stay queued until Pause, Step, RunUntilIdle
// or Release executes them.
void Board::Committed() {
    switch (policy_.load()) {
    case ExecPolicy::Immediate:
        ExecuteLocked(UINT32_MAX, nullptr);
        break;
    case ExecPolicy::Thread:
        workAvailable_.notify_one();
        break;
    case ExecPolicy::EntriesPerPause:
    case ExecPolicy::Stalled:
        break;
    }
}

void Board::Worker() {
    // lock_ is held from the checks through to the wait, which releases it atomically, so a commit
    // or stop request made under lock_ cannot slip in between and be missed. The wait has no
    // predicate; a spurious wakeup merely goes round the loop and checks again.
    std::unique_lock lock(lock_);
    while (!stopWorker_) {
        if (policy_.load() == ExecPolicy::Thread && !rings_.Idle()) {
            ExecuteLocked(1, nullptr);
            // Let the driver's threads reach the registers between entries.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        } else {
            workAvailable_.wait(lock);
        }
    }
}

// Must not be called with lock_ held or from the worker itself, since the join would then never
// return. Without a worker it does nothing, so SetPolicy and the destructor can call it
// unconditionally.
void Board::StopWorker() {
    if (!worker_.joinable())
        return;
    {
        std::lock_guard lock(lock_);
        stopWorker_ = true;
    }
    workAvailable_.notify_all();
    worker_.join();
    stopWorker_ = false;
}

// Every wait loop of the drivers calls this once per pass.
void Board::Pause() {
    const ExecPolicy policy = policy_.load(std::memory_order_relaxed);
    // One pass executes up to entriesPerPause_ entries and returns if any ran. If none did, the
    // call counts as idle, like each call under Immediate and Stalled.
    if (policy == ExecPolicy::EntriesPerPause) {
        std::lock_guard lock(lock_);
        if (ExecuteLocked(entriesPerPause_, nullptr))
            return;
    } else if (policy == ExecPolicy::Thread) {
        std::this_thread::yield();
    }
    // With watchdogPauses at 3, the first two idle calls return here (1 < 3, 2 < 3) and the third
    // goes on to the watchdog.
    if (idlePauses_.fetch_add(1, std::memory_order_relaxed) + 1 < config_.watchdogPauses)
        return;
    std::lock_guard lock(lock_);
    // Pending entries earn a fresh count only under Thread, where the worker will reach them.
    // Under Stalled a caller waiting on queued entries runs into the watchdog, because pausing
    // does not execute them.
    if (policy == ExecPolicy::Thread && !rings_.Idle()) {
        idlePauses_.store(0); // the worker still has work that will complete
        return;
    }
    WatchdogExpired();
}

// Runs with lock_ held, so it asks rings_ directly instead of using the locking accessors such as
// Pending. It prints the ring and shared-block counters and the recorded stream errors, then
// aborts, so it does not return to the wait loop.
void Board::WatchdogExpired() {
    const kvx::MiniportSharedBlock* s = Shared();
    std::fprintf(stderr,
                 "kvxboard watchdog: %llu PlatformPause() calls in a row without the board making "
                 "progress; the caller waits for something that will never happen.\n"
                 "  policy %s\n"
                 "  2D ring: %zu entries pending, %llu executed; shared block 2D issued 0x%X, "
                 "completed 0x%X\n"
                 "  3D ring: %zu entries pending, %llu executed; shared block 3D issued 0x%X, "
                 "completed 0x%X, 3D wait count 0x%X\n"
                 "  bus-interface FIFOs: 2D %zu, 3D %zu entries; stream errors: %llu\n",
                 static_cast<unsigned long long>(idlePauses_.load()), PolicyName(policy_.load()),
                 rings_.Pending(kRing2D), static_cast<unsigned long long>(rings_.Executed(kRing2D)),
                 s->ul2DIssued, s->ul2DCompleted.Load(), rings_.Pending(kRing3D),
                 static_cast<unsigned long long>(rings_.Executed(kRing3D)), s->ul3DIssued,
                 s->ul3DCompleted.Load(), s->ul3DWaitCount, rings_.PendingBus(kRing2D),
                 rings_.PendingBus(kRing3D), static_cast<unsigned long long>(rings_.ErrorCount()));
    for (const StreamError& e : rings_.Errors())
        std::fprintf(stderr, "  stream error: ring %s entry 0x%08X offset %u word 0x%08X: %s\n",
                     e.ring == kRing2D ? "2D" : "3D", e.entryAddress, e.offset, e.word,
                     e.text.c_str());
    std::fflush(stderr);
    std::abort();
}

// ---- the host's side: HAL accesses and control requests --------------------------------------

ULONG Board::PortRead(ULONG port, int bytes) {
    std::lock_guard lock(lock_);
    AddressDecoder& ports = bus_[Space::Port];
    ULONG value = 0;
    // Builds the value from single-byte reads, lowest port in the lowest bits. A 2-byte read at
    // 0x3C4 takes bits 0 to 7 from 0x3C4 and bits 8 to 15 from 0x3C5.
    for (int b = 0; b < bytes; ++b) {
        const ULONG p = port + b;
        // Ports past the 16-bit port space float high.
        value |= (p < ports.Size() ? ports.Read(p, 1) : 0xFF) << (8 * b);
    }
    if (probe_)
        probe_->RecordAccess(AccessKind::PortRead, port, value, bytes);
    return value;
}

void Board::PortWrite(ULONG port, ULONG value, int bytes) {
    std::lock_guard lock(lock_);
    // Logged before the write is carried out, so the record comes ahead of whatever the write sets
    // off. Reads are logged afterwards, when their value is known.
    if (probe_)
        probe_->RecordAccess(AccessKind::PortWrite, port, value, bytes);
    AddressDecoder& ports = bus_[Space::Port];
    // Ascending order matters for index/data pairs written as one word: 0x0102 to port 0x3C4 first
    // sends index 0x02 to 0x3C4, then data 0x01 to 0x3C5. Bytes past the end of the port space are
    // dropped.
    for (int b = 0; b < bytes; ++b) {
        if (port + b < ports.Size())
            ports.Write(port + b, (value >> (8 * b)) & 0xFF, 1);
    }
}

bool Board::RegisterOffset(ULONG_PTR address, int bytes, std::uint32_t* offset) const {
    const auto base = reinterpret_cast<ULONG_PTR>(memory_.RegisterBlock());
    // The whole access must fit: in a block of 0x1000 bytes a 4-byte access passes at offset 0xFFC
    // and fails at 0xFFD. Testing address < base first keeps the subtraction from wrapping.
    if (address < base || address - base > memory_.RegisterBlockBytes() - bytes)
        return false;
    *offset = static_cast<std::uint32_t>(address - base);
    return true;
}

// Returns false, with *value untouched and nothing logged, when the address lies outside the
// register block.
bool Board::RegisterRead(ULONG_PTR address, int bytes, ULONG* value) {
    std::uint32_t offset = 0;
    if (!RegisterOffset(address, bytes, &offset))
        return false;
    std::lock_guard lock(lock_);
    *value = bus_[Space::Register].Read(offset, bytes);
    if (probe_)
        probe_->RecordAccess(AccessKind::RegisterRead, offset, *value, bytes);
    return true;
}

bool Board::RegisterWrite(ULONG_PTR address, ULONG value, int bytes) {
    std::uint32_t offset = 0;
    if (!RegisterOffset(address, bytes, &offset))
        return false;
    std::lock_guard lock(lock_);
    if (probe_)
        probe_->RecordAccess(AccessKind::RegisterWrite, offset, value, bytes);
    bus_[Space::Register].Write(offset, value, bytes);
    return true;
}

DWORD Board::DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                             DWORD* returned) {
    std::lock_guard lock(lock_);
    // The probe can have a chosen request fail. The request still goes through Dispatch, which is
    // told to fail it, and the outcome is recorded like any other.
    const bool fail = probe_ && probe_->RequestFails(code);
    const DWORD result = miniport_.Dispatch(code, in, inBytes, out, outBytes, returned, fail);
    if (probe_)
        probe_->RecordRequest(code, in, std::min(inBytes, VideoMiniport::kMaxInputBytes), result);
    return result;
}

void Board::AttachProbe(BoardProbe* probe) {
    std::lock_guard lock(lock_);
    if (probe_) {
        std::fprintf(stderr, "kvxboard: a second probe was attached while one is\n");
        std::abort();
    }
    probe_ = probe;
    // The sink holds its own copy of the probe pointer, so DetachProbe has to clear the sink along
    // with probe_; otherwise traces would still go to the detached probe.
    rings_.SetTraceSink([probe](ChainTrace&& trace) { probe->RecordChain(std::move(trace)); });
}

void Board::DetachProbe(BoardProbe* probe) {
    std::lock_guard lock(lock_);
    // Detaching a probe that is not the attached one does nothing, so a late call cannot remove
    // its successor.
    if (probe_ == probe) {
        probe_ = nullptr;
        rings_.SetTraceSink(nullptr);
    }
}

std::size_t Board::ClientViewCount(plat::ProcessId pid) const {
    std::lock_guard lock(lock_);
    return views_.Count(pid);
}

// ---- inspection ------------------------------------------------------------------------------

std::uint32_t Board::Register(std::uint32_t offset) const {
    std::lock_guard lock(lock_);
    // The bound leaves room for all four bytes, and an offset beyond it gives 0. This inspection
    // is not recorded by the probe.
    return offset <= memory_.RegisterBlockBytes() - 4 ? bus_[Space::Register].Load(offset, 4) : 0;
}

std::uint8_t Board::ExtReg(std::uint8_t index) {
    std::lock_guard lock(lock_);
    return static_cast<std::uint8_t>(bus_[Space::Extended].Read(index, 1));
}

std::uint8_t Board::CrtcReg(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    return ports_.Crtc(index);
}

DacEntry Board::Dac(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    return ports_.Dac(index);
}

DacEntry Board::DacExtended(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    return ports_.DacExtended(index);
}

std::uint8_t Board::AttrReg(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    return ports_.Attr(index);
}

std::uint32_t Board::DacBits() const {
    std::lock_guard lock(lock_);
    return ports_.DacBits();
}

bool Board::BatchSignalRaised() const {
    std::lock_guard lock(lock_);
    return interrupts_.BatchSignalRaised();
}

std::uint16_t Board::InterruptStatus() const {
    std::lock_guard lock(lock_);
    return interrupts_.Status();
}

void Board::RaiseInterrupt(std::uint16_t sources) {
    std::lock_guard lock(lock_);
    interrupts_.Raise(sources);
}

// The lock covers only the lookup. The pointer is used after it is released, and a later mode set
// can make another mode current.
const VIDEO_MODE_INFORMATION* Board::CurrentMode() const {
    std::lock_guard lock(lock_);
    return miniport_.CurrentMode();
}

std::vector<std::uint32_t> Board::ScanOut(std::uint32_t* width, std::uint32_t* height) const {
    std::lock_guard lock(lock_);
    return scanOut_.Frame(width, height);
}

bool Board::WritePng(const std::string& path) const {
    std::uint32_t w = 0, h = 0;
    // ScanOut takes lock_ itself and returns its own copy of the frame, so the file is written
    // without holding up the board. The class name below is qualified because the method ScanOut
    // hides it here.
    const std::vector<std::uint32_t> pixels = ScanOut(&w, &h);
    return board::ScanOut::WritePng(path, pixels, w, h);
}

std::uint32_t Board::DisplayStart() const {
    std::lock_guard lock(lock_);
    return ports_.DisplayStart();
}

bool Board::DisplayStartPending() const {
    std::lock_guard lock(lock_);
    return ports_.DisplayStartPending();
}

std::uint64_t Board::DisplayStartChanges() const {
    std::lock_guard lock(lock_);
    return registers3d_.DisplayStarts();
}

BufferDescriptor Board::ColorBuffer() const {
    std::lock_guard lock(lock_);
    return registers3d_.File().color;
}

BufferDescriptor Board::DepthBuffer() const {
    std::lock_guard lock(lock_);
    return registers3d_.File().depth;
}

RegisterFile3D Board::Registers3DFile() const {
    std::lock_guard lock(lock_);
    // Returned by value, so the caller gets one consistent snapshot that later register writes do
    // not alter.
    return registers3d_.File();
}

void Board::Set3DSkip(bool skip) {
    std::lock_guard lock(lock_);
    engine3d_.SetSkip(skip);
}

Engine3DCounts Board::Engine3DCounters() const {
    std::lock_guard lock(lock_);
    return engine3d_.Counts();
}

TileRange Board::TileRegister(std::uint32_t index) const {
    std::lock_guard lock(lock_);
    // An index past the last tile register gives a default TileRange instead of reaching tiles_.
    return index < kvx::kTileRegisterCount ? tiles_.Range(index) : TileRange{};
}

} // namespace board

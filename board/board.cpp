// The Board object: construction and teardown (HAL installation, miniport registration, the
// shared block), the execution policies with the background worker and the watchdog, and the
// access and control-request logs.
#include "board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ddi/winddi.h"

namespace board {

namespace {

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

std::uint32_t CpuAddress(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

Board::Board(const BoardConfig& config)
    : config_(config),
      memory_(config.vramBytes, config.agpBytes, config.dmaMode == 1 ? config.busMemBytes : 0,
              kvx::kRegisterBlockBytes),
      blitter_(memory_), rings_(memory_, blitter_), ports_(config.chipRevision), miniport_(*this),
      modes_(config.modes.empty() ? DefaultModes(memory_.VramBytes(), config.boardAttributes)
                                  : config.modes) {
    if (g_boardExists.exchange(true)) {
        std::fprintf(stderr, "kvxboard: a second Board was created while one exists\n");
        std::abort();
    }
    if (config_.dmaMode > 1) {
        std::fprintf(stderr, "kvxboard: DMA mode %u does not exist\n", config_.dmaMode);
        std::abort();
    }
    InitSharedBlock();
    previousDevice_ = HalSetDevice(this);
    miniportHandle_ = plat::RegisterMiniport(&miniport_);
    SetPolicy(config_.policy, config_.entriesPerPause);
}

Board::~Board() {
    StopWorker();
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
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    registerSemaphore_ = EngCreateSemaphore();
    s->hRegisterSemaphore = CpuAddress(registerSemaphore_);
    s->ulDmaMode = config_.dmaMode;
    s->pjMmioMiniport = config_.miniportMapsRegisters ? CpuAddress(memory_.RegisterBlock()) : 0;
    if (config_.dmaMode == 1) {
        const std::uint32_t cj = memory_.BusMemBytes();
        s->ulBusMemDevice = kBusMemDevice;
        s->pjBusMem = CpuAddress(memory_.BusMem());
        s->cjBusMem = cj;
        s->pjBus2DBuffer = CpuAddress(memory_.BusMem() + cj + kBusTail2DBuffer);
        s->pulBus2DFifo = CpuAddress(memory_.RegisterBlock() + kvx::kRegBus2DFifo);
        s->pulBus3DFifo = CpuAddress(memory_.RegisterBlock() + kvx::kRegBus3DFifo);
        s->ulBus2DOutput = kBusMemDevice + cj + kBusTail2DOutput;
        s->ulBus3DOutput = kBusMemDevice + cj + kBusTail3DOutput;
        rings_.SetBusOutputs(s->ulBus2DOutput, s->ulBus3DOutput);
    }
}

// ---- execution -------------------------------------------------------------------------------

void Board::SetPolicy(ExecPolicy policy, std::uint32_t entriesPerPause) {
    if (policy != ExecPolicy::Thread)
        StopWorker();
    {
        std::lock_guard lock(lock_);
        const ExecPolicy old = policy_.load();
        if (policy == ExecPolicy::Stalled && old != ExecPolicy::Stalled)
            policyBeforeStall_ = old;
        policy_.store(policy);
        entriesPerPause_ = std::max<std::uint32_t>(entriesPerPause, 1);
        idlePauses_.store(0);
        if (policy == ExecPolicy::Immediate)
            ExecuteLocked(UINT32_MAX, nullptr);
    }
    if (policy == ExecPolicy::Thread && !worker_.joinable()) {
        stopWorker_ = false;
        worker_ = std::thread(&Board::Worker, this);
    }
    workAvailable_.notify_all();
}

void Board::Release() {
    {
        std::lock_guard lock(lock_);
        ExecuteLocked(UINT32_MAX, nullptr);
    }
    if (policy_.load() == ExecPolicy::Stalled)
        SetPolicy(policyBeforeStall_, entriesPerPause_);
}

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

void Board::ClearStreamErrors() {
    std::lock_guard lock(lock_);
    rings_.ClearErrors();
}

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
    if (policy == ExecPolicy::EntriesPerPause) {
        std::lock_guard lock(lock_);
        if (ExecuteLocked(entriesPerPause_, nullptr))
            return;
    } else if (policy == ExecPolicy::Thread) {
        std::this_thread::yield();
    }
    if (idlePauses_.fetch_add(1, std::memory_order_relaxed) + 1 < config_.watchdogPauses)
        return;
    std::lock_guard lock(lock_);
    if (policy == ExecPolicy::Thread && !rings_.Idle()) {
        idlePauses_.store(0); // the worker still has work that will complete
        return;
    }
    WatchdogExpired();
}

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
                 "  bus-interface FIFOs: 2D %zu, 3D %zu entries; stream errors: %zu\n",
                 static_cast<unsigned long long>(idlePauses_.load()), PolicyName(policy_.load()),
                 rings_.Pending(kRing2D), static_cast<unsigned long long>(rings_.Executed(kRing2D)),
                 s->ul2DIssued, s->ul2DCompleted, rings_.Pending(kRing3D),
                 static_cast<unsigned long long>(rings_.Executed(kRing3D)), s->ul3DIssued,
                 s->ul3DCompleted, s->ul3DWaitCount, rings_.PendingBus(kRing2D),
                 rings_.PendingBus(kRing3D), rings_.Errors().size());
    for (const StreamError& e : rings_.Errors())
        std::fprintf(stderr, "  stream error: ring %s entry 0x%08X offset %u word 0x%08X: %s\n",
                     e.ring == kRing2D ? "2D" : "3D", e.entryAddress, e.offset, e.word,
                     e.text.c_str());
    std::fflush(stderr);
    std::abort();
}

// ---- logs ------------------------------------------------------------------------------------

void Board::Log(AccessKind kind, std::uint32_t address, std::uint32_t value, int bytes) {
    if (config_.accessLogLimit == 0)
        return;
    if (accessLog_.size() >= config_.accessLogLimit)
        accessLog_.pop_front();
    accessLog_.push_back(AccessRecord{kind, address, value, bytes});
}

std::vector<AccessRecord> Board::AccessLog() const {
    std::lock_guard lock(lock_);
    return {accessLog_.begin(), accessLog_.end()};
}

void Board::ClearAccessLog() {
    std::lock_guard lock(lock_);
    accessLog_.clear();
}

bool Board::WasRegisterWritten(std::uint32_t offset) const {
    std::lock_guard lock(lock_);
    return std::any_of(accessLog_.begin(), accessLog_.end(), [&](const AccessRecord& r) {
        return r.kind == AccessKind::RegisterWrite && offset >= r.address &&
               offset - r.address < static_cast<std::uint32_t>(r.bytes);
    });
}

bool Board::WasPortWritten(std::uint32_t port) const {
    std::lock_guard lock(lock_);
    return std::any_of(accessLog_.begin(), accessLog_.end(), [&](const AccessRecord& r) {
        return r.kind == AccessKind::PortWrite && port >= r.address &&
               port - r.address < static_cast<std::uint32_t>(r.bytes);
    });
}

std::vector<IoctlRecord> Board::IoctlLog() const {
    std::lock_guard lock(lock_);
    return ioctlLog_;
}

void Board::ClearIoctlLog() {
    std::lock_guard lock(lock_);
    ioctlLog_.clear();
}

void Board::FailIoctl(std::uint32_t code, bool fail) {
    std::lock_guard lock(lock_);
    if (fail)
        failedIoctls_.insert(code);
    else
        failedIoctls_.erase(code);
}

const VIDEO_MODE_INFORMATION* Board::CurrentMode() const {
    std::lock_guard lock(lock_);
    return currentMode_ < 0 ? nullptr : &modes_[currentMode_];
}

} // namespace board

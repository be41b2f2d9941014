// The test's probe on the board: access and request logs, request fault injection.
#include "probe.h"

#include <algorithm>

#include "board.h"

namespace board {

// Attaching comes last, when the members are ready, because the board may start recording at once.
BoardProbe::BoardProbe(Board& board, std::size_t accessLogLimit)
    : board_(&board), accessLogLimit_(accessLogLimit) {
    board.AttachProbe(this);
}

// The pointer is copied under the lock, but DetachProbe is called after its release, so a detach
// that waits for a recording call or re-enters the probe cannot deadlock on lock_.
BoardProbe::~BoardProbe() {
    Board* board = nullptr;
    {
        std::lock_guard lock(lock_);
        board = board_;
    }
    if (board)
        board->DetachProbe(this);
}

// Clearing the pointer makes the destructor skip the detach.
void BoardProbe::BoardGone() {
    std::lock_guard lock(lock_);
    board_ = nullptr;
}

void BoardProbe::RecordAccess(AccessKind kind, std::uint32_t address, std::uint32_t value,
                              int bytes) {
    std::lock_guard lock(lock_);
    // This test must precede the size check: with a limit of 0 the check would pass on an empty
    // deque and pop from it.
    if (accessLogLimit_ == 0)
        return;
    if (accessLog_.size() >= accessLogLimit_)
        accessLog_.pop_front();
    accessLog_.push_back(AccessRecord{kind, address, value, bytes});
}

void BoardProbe::RecordUnguardedPairAccess(const PairAccessRecord& record) {
    std::lock_guard lock(lock_);
    if (accessLogLimit_ == 0)
        return;
    if (unguarded_.size() >= accessLogLimit_)
        unguarded_.pop_front();
    unguarded_.push_back(record);
}

std::vector<PairAccessRecord> BoardProbe::UnguardedPairAccesses() const {
    std::lock_guard lock(lock_);
    return {unguarded_.begin(), unguarded_.end()};
}

void BoardProbe::ClearUnguardedPairAccesses() {
    std::lock_guard lock(lock_);
    unguarded_.clear();
}

// Takes over the trace's contents by move; once kMaxChains are held, the oldest makes room.
void BoardProbe::RecordChain(ChainTrace&& trace) {
    std::lock_guard lock(lock_);
    if (chains_.size() >= kMaxChains)
        chains_.pop_front();
    chains_.push_back(std::move(trace));
}

std::vector<ChainTrace> BoardProbe::Chains() const {
    std::lock_guard lock(lock_);
    return {chains_.begin(), chains_.end()};
}

void BoardProbe::ClearChains() {
    std::lock_guard lock(lock_);
    chains_.clear();
}

// The input is copied, so the caller's buffer may change afterwards. A null input is logged as
// empty whatever inputBytes says. This log has no limit and grows until cleared.
void BoardProbe::RecordRequest(std::uint32_t code, const void* input, std::size_t inputBytes,
                               std::uint32_t result) {
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    std::lock_guard lock(lock_);
    requestLog_.push_back(RequestRecord{code,
                                        bytes ? std::vector<std::uint8_t>(bytes, bytes + inputBytes)
                                              : std::vector<std::uint8_t>{},
                                        result});
}

// Although const, a call uses up the mutable counters, so ask once per request. After
// FailRequestAfter(code, 2, 1), successive calls return false, false, true, then false.
bool BoardProbe::RequestFails(std::uint32_t code) const {
    std::lock_guard lock(lock_);
    if (failedRequests_.count(code) == 0) {
        return false;
    }
    auto passes = passesLeft_.find(code);
    if (passes != passesLeft_.end() && passes->second != 0) {
        --passes->second;
        return false;
    }
    auto failures = failuresLeft_.find(code);
    // No entry means plain FailRequest; neither that case nor kEveryLater counts down.
    if (failures == failuresLeft_.end() || failures->second == kEveryLater)
        return true;
    // The code stays in failedRequests_ once its failures are spent, and this zero is what lets
    // later requests run.
    if (failures->second == 0)
        return false;
    --failures->second;
    return true;
}

std::vector<AccessRecord> BoardProbe::AccessLog() const {
    std::lock_guard lock(lock_);
    return {accessLog_.begin(), accessLog_.end()};
}

void BoardProbe::ClearAccessLog() {
    std::lock_guard lock(lock_);
    accessLog_.clear();
}

// Testing the lower bound first keeps the unsigned difference from wrapping. A 4-byte write at
// 0x3030 covers 0x3033 but not 0x3034. A write already dropped from the log, or cleared, is not
// found.
bool BoardProbe::WasWritten(AccessKind kind, std::uint32_t address) const {
    std::lock_guard lock(lock_);
    return std::any_of(accessLog_.begin(), accessLog_.end(), [&](const AccessRecord& r) {
        return r.kind == kind && address >= r.address &&
               address - r.address < static_cast<std::uint32_t>(r.bytes);
    });
}

bool BoardProbe::WasRegisterWritten(std::uint32_t offset) const {
    return WasWritten(AccessKind::RegisterWrite, offset);
}

bool BoardProbe::WasPortWritten(std::uint32_t port) const {
    return WasWritten(AccessKind::PortWrite, port);
}

std::vector<RequestRecord> BoardProbe::RequestLog() const {
    std::lock_guard lock(lock_);
    return requestLog_;
}

void BoardProbe::ClearRequestLog() {
    std::lock_guard lock(lock_);
    requestLog_.clear();
}

// Counts left by FailRequestAfter must go, or they would still let requests through after a plain
// FailRequest.
void BoardProbe::FailRequest(std::uint32_t code, bool fail) {
    std::lock_guard lock(lock_);
    passesLeft_.erase(code);
    failuresLeft_.erase(code);
    if (fail)
        failedRequests_.insert(code);
    else
        failedRequests_.erase(code);
}

// Calling again restarts both counts. A pass of 0 fails the very next request; a failing of 0
// fails none.
void BoardProbe::FailRequestAfter(std::uint32_t code, std::uint32_t pass, std::uint32_t failing) {
    std::lock_guard lock(lock_);
    failedRequests_.insert(code);
    passesLeft_[code] = pass;
    failuresLeft_[code] = failing;
}

} // namespace board

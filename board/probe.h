// A test's probe on the board: the log of every port and register access through the HAL, the
// log of every miniport control request with its result, and the fault injection that makes
// chosen control requests fail. A test creates one on a board and holds it; while none exists the
// board records nothing, so the accesses of a benchmark or the demo cost no logging. One probe per
// board at a time; the probe detaches itself when destroyed, and a board destroyed first detaches
// it (its logs stay readable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "command_processor.h"

namespace board {

class Board;

enum class AccessKind { PortRead, PortWrite, RegisterRead, RegisterWrite };

// One port or register access through the HAL. `address` is the port number or the offset in the
// register block.
struct AccessRecord {
    AccessKind kind;
    std::uint32_t address;
    std::uint32_t value;
    int bytes;
};

// An access to an index/data pair by a thread that did not hold the register semaphore: the
// index port of the pair (kvx::kPortIndex3D0 and up), the data port or the index port, the
// direction, the byte, the thread (its kernel thread id) and its IRQL.
struct PairAccessRecord {
    std::uint32_t indexPort;
    bool data;
    bool write;
    std::uint8_t value;
    std::uint32_t thread;
    std::uint8_t irql;
};

struct RequestRecord {
    std::uint32_t code;
    std::vector<std::uint8_t> input; // as the miniport copied it
    std::uint32_t result;            // Win32 error code; 0 success
};

class BoardProbe {
public:
    // Keeps at most `accessLogLimit` access records (and as many records of unguarded index/data
    // accesses), dropping the oldest; 0 keeps none.
    explicit BoardProbe(Board& board, std::size_t accessLogLimit = 1u << 20);
    ~BoardProbe();
    BoardProbe(const BoardProbe&) = delete;
    BoardProbe& operator=(const BoardProbe&) = delete;

    std::vector<AccessRecord> AccessLog() const;
    void ClearAccessLog();
    // True when the access log holds a write that covers this register offset (or port).
    bool WasRegisterWritten(std::uint32_t offset) const;
    bool WasPortWritten(std::uint32_t port) const;

    // Index/data pair accesses made without the register semaphore.
    std::vector<PairAccessRecord> UnguardedPairAccesses() const;
    void ClearUnguardedPairAccesses();

    std::vector<RequestRecord> RequestLog() const;
    void ClearRequestLog();

    // The trace of every 3D ring entry the board ran while the probe was attached (the parts its
    // chain reached and the commands it ran), oldest first; at most kMaxChains are kept.
    static constexpr std::size_t kMaxChains = 4096;
    std::vector<ChainTrace> Chains() const;
    void ClearChains();

    // Makes every later request with this control code fail with ERROR_INVALID_FUNCTION (after
    // the size checks, without running), until called again with `fail` false.
    void FailRequest(std::uint32_t code, bool fail = true);
    // Lets the next `pass` requests with this control code run, then fails the `failing` after
    // them as FailRequest does (every later one with kEveryLater, until FailRequest(code,
    // false)); the ones after those run again.
    static constexpr std::uint32_t kEveryLater = 0xFFFFFFFF;
    void FailRequestAfter(std::uint32_t code, std::uint32_t pass,
                          std::uint32_t failing = kEveryLater);

    // ---- the board's side ------------------------------------------------------------------
    void RecordAccess(AccessKind kind, std::uint32_t address, std::uint32_t value, int bytes);
    void RecordUnguardedPairAccess(const PairAccessRecord& record);
    void RecordChain(ChainTrace&& trace);
    void RecordRequest(std::uint32_t code, const void* input, std::size_t inputBytes,
                       std::uint32_t result);
    bool RequestFails(std::uint32_t code) const;
    void BoardGone();

private:
    bool WasWritten(AccessKind kind, std::uint32_t address) const;

    Board* board_;
    const std::size_t accessLogLimit_;
    mutable std::mutex lock_;
    std::deque<AccessRecord> accessLog_;
    std::vector<RequestRecord> requestLog_;
    std::deque<ChainTrace> chains_;
    std::deque<PairAccessRecord> unguarded_;
    std::set<std::uint32_t> failedRequests_;
    mutable std::map<std::uint32_t, std::uint32_t> passesLeft_;   // requests that still run
    mutable std::map<std::uint32_t, std::uint32_t> failuresLeft_; // then these fail
};

} // namespace board

// Helpers for the display driver's escape tests: a simulated client process whose memory the
// escapes' client addresses point into, the vendor escape's records, and the port accesses of
// the board's access log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "board/probe.h"
#include "kvx/escapes.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace kvxtest {

// A process of its own, current on the test's thread while the object lives. The escape records a
// test passes are GDI's kernel copies (on the stack); Alloc gives memory of the process, as an
// address inside a record would point to.
class ClientProcess {
public:
    ClientProcess() : pid_(plat::CreateProcess()) { scope_.emplace(pid_); }
    ~ClientProcess() {
        scope_.reset();
        plat::DestroyProcess(pid_);
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    template <typename T = std::uint8_t> T* Alloc(std::size_t bytes = sizeof(T)) {
        return static_cast<T*>(plat::ProcessVirtualAlloc(bytes));
    }
    plat::ProcessId Id() const { return pid_; }

private:
    plat::ProcessId pid_;
    std::optional<plat::ProcessScope> scope_;
};

// A client address as a record carries it.
template <typename T> std::uint32_t ClientAddress(T* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A vendor-escape register record (0xC00 / 0xD00).
inline kvx::VendorEscapeIn VescRegister(std::uint32_t command, std::uint32_t flags,
                                        std::uint32_t port, std::uint32_t index,
                                        std::uint32_t value = 0) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = command;
    in.ulArg1 = command;
    in.ulArg2 = kvx::kVescTagRegister;
    in.ulArg3 = flags;
    in.u.reg.ulPort = port;
    in.u.reg.ulIndex = index;
    in.u.reg.ulValue = value;
    return in;
}

inline ULONG Vesc(plat::wm::DisplayDevice& device, kvx::VendorEscapeIn& in,
                  kvx::VendorEscapeOut* out, ULONG cjOut = kvx::kVescOutBytes) {
    return device.Escape(kvx::kEscVendor, sizeof(in), &in, out != nullptr ? cjOut : 0, out);
}

// The port accesses of an access log, in order, as {kind, port, value}.
struct PortAccess {
    board::AccessKind kind;
    std::uint32_t port;
    std::uint32_t value;
    bool operator==(const PortAccess&) const = default;
};
inline std::vector<PortAccess> PortAccesses(const std::vector<board::AccessRecord>& log) {
    std::vector<PortAccess> ports;
    for (const board::AccessRecord& r : log) {
        if (r.kind == board::AccessKind::PortRead || r.kind == board::AccessKind::PortWrite)
            ports.push_back({r.kind, r.address, r.value});
    }
    return ports;
}
inline void PrintTo(const PortAccess& a, std::ostream* os) {
    *os << (a.kind == board::AccessKind::PortRead ? "read " : "write ") << std::hex << a.port
        << " = " << a.value;
}

} // namespace kvxtest

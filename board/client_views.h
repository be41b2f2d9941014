// Views of the board's memory in simulated processes, as the miniport maps them: video memory
// shared into a process (IOCTL_VIDEO_SHARE_VIDEO_MEMORY, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY) and a
// view of device memory such as a DMA buffer (the vendor requests IOCTL_KVX_MAP_CLIENT_VIEW,
// IOCTL_KVX_UNMAP_CLIENT_VIEW). A view is a second host mapping of the memory's pages at its own
// address, registered as a user range of the one process that the request's process handle names
// (resolved in the calling thread's process, as the kernel resolves a handle it is given), so
// that only that process's probes accept it. A share without a process handle (0) maps the memory
// into system space, as a kernel caller asks when it only wants to know whether the memory can be
// shared; its unmap names no process either. Any other handle that names no process is refused;
// an unmap must name a view of the process its handle names. The views of processes that have ended
// are unmapped at the next request; every view goes with the board.
#pragma once

#include <cstdint>
#include <vector>

#include "address_space.h"
#include "platform/kernel/system.h"
#include "video_miniport.h"

namespace board {

class ClientViews {
public:
    ClientViews(AddressSpace& memory, VideoMiniport& miniport);
    ~ClientViews();
    ClientViews(const ClientViews&) = delete;
    ClientViews& operator=(const ClientViews&) = delete;

    // Views mapped into the process (all processes for 0), for tests.
    std::size_t Count(plat::ProcessId pid = 0) const;

private:
    struct View {
        plat::ProcessId pid;
        std::uint8_t* address;
        std::uint32_t bytes;
    };

    DWORD Share(MiniportRequestContext& c);
    DWORD Unshare(MiniportRequestContext& c);
    DWORD MapDeviceView(MiniportRequestContext& c);
    DWORD UnmapDeviceView(MiniportRequestContext& c);

    static plat::ProcessId OwnerOf(HANDLE process, bool systemSpace);
    // Maps [device, device + bytes) into the process the handle names (system space for no handle
    // when `systemSpace`); nullptr when refused.
    std::uint8_t* Map(HANDLE process, std::uint32_t device, std::uint32_t bytes, bool systemSpace);
    bool Unmap(HANDLE process, std::uint32_t view, bool systemSpace);
    void Release(const View& v); // the host mapping and its translation
    void Prune();

    AddressSpace& memory_;
    std::vector<View> views_;
};

} // namespace board

// Views of video memory and of device memory in simulated processes: see client_views.h.
#include "client_views.h"

#include <algorithm>

#include "kvx/miniport.h"
#include "platform/hal/devices.h"

namespace board {

namespace {

using plat::ERROR_INVALID_PARAMETER;
using plat::ERROR_NOT_ENOUGH_MEMORY;
using plat::ERROR_SUCCESS;

std::uint32_t Ptr32(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

HANDLE HandleOf(std::uint32_t value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

} // namespace

ClientViews::ClientViews(AddressSpace& memory, VideoMiniport& miniport) : memory_(memory) {
    miniport.AddRequest(
        {IOCTL_VIDEO_SHARE_VIDEO_MEMORY, [this](MiniportRequestContext& c) { return Share(c); },
         sizeof(VIDEO_SHARE_MEMORY), sizeof(VIDEO_SHARE_MEMORY_INFORMATION), "SHARE_VIDEO_MEMORY"});
    miniport.AddRequest({IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY,
                         [this](MiniportRequestContext& c) { return Unshare(c); },
                         sizeof(VIDEO_SHARE_MEMORY), 0, "UNSHARE_VIDEO_MEMORY"});
    miniport.AddRequest({kvx::IOCTL_KVX_MAP_CLIENT_VIEW,
                         [this](MiniportRequestContext& c) { return MapDeviceView(c); },
                         sizeof(kvx::ClientViewRequest), sizeof(kvx::ClientViewRequest),
                         "MAP_CLIENT_VIEW"});
    miniport.AddRequest({kvx::IOCTL_KVX_UNMAP_CLIENT_VIEW,
                         [this](MiniportRequestContext& c) { return UnmapDeviceView(c); },
                         sizeof(kvx::ClientViewRequest), sizeof(kvx::ClientViewRequest),
                         "UNMAP_CLIENT_VIEW"});
}

ClientViews::~ClientViews() {
    for (const View& v : views_) {
        if (v.pid != plat::kSystemProcess && plat::ProcessExists(v.pid))
            plat::ProcessUnregisterRange(v.pid, v.address);
        Release(v);
    }
}

void ClientViews::Release(const View& v) {
    plat::PhysUnregisterView(v.address);
    memory_.UnmapView(v.address, v.bytes);
}

std::size_t ClientViews::Count(plat::ProcessId pid) const {
    return static_cast<std::size_t>(std::count_if(
        views_.begin(), views_.end(), [pid](const View& v) { return pid == 0 || v.pid == pid; }));
}

// A process that ended took its ranges with it; only the host mappings are left to undo. A view
// a driver still holds locked (memory descriptors of its pages) stays until it lets go.
void ClientViews::Prune() {
    auto ended = [this](const View& v) {
        if (plat::ProcessExists(v.pid) || plat::PhysHostRangeLocked(v.address, v.bytes))
            return false;
        Release(v);
        return true;
    };
    views_.erase(std::remove_if(views_.begin(), views_.end(), ended), views_.end());
}

// The process a handle names; kSystemProcess for no handle where system space is allowed (a
// share of video memory).
plat::ProcessId ClientViews::OwnerOf(HANDLE process, bool systemSpace) {
    if (process == nullptr)
        return systemSpace ? plat::kSystemProcess : 0;
    const plat::ProcessId pid = plat::ProcessFromHandle(process);
    return pid == plat::kSystemProcess ? 0 : pid;
}

std::uint8_t* ClientViews::Map(HANDLE process, std::uint32_t device, std::uint32_t bytes,
                               bool systemSpace) {
    Prune();
    const plat::ProcessId pid = OwnerOf(process, systemSpace);
    if (pid == 0)
        return nullptr;
    std::uint8_t* view = memory_.MapView(device, bytes);
    if (view == nullptr)
        return nullptr;
    // The memory manager translates the view like the memory's own mapping: a driver given an
    // address in it finds its physical pages.
    plat::PhysRegisterView(view, bytes, memory_.Translate(device, bytes));
    if (pid != plat::kSystemProcess)
        plat::ProcessRegisterRange(pid, view, bytes, true);
    views_.push_back(View{pid, view, bytes});
    return view;
}

bool ClientViews::Unmap(HANDLE process, std::uint32_t view, bool systemSpace) {
    Prune();
    const plat::ProcessId pid = OwnerOf(process, systemSpace);
    auto found = std::find_if(views_.begin(), views_.end(), [&](const View& v) {
        return v.pid == pid && Ptr32(v.address) == view;
    });
    if (pid == 0 || found == views_.end())
        return false;
    // A view whose pages a driver holds locked stays mapped: the driver writes through it.
    if (plat::PhysHostRangeLocked(found->address, found->bytes))
        return false;
    if (found->pid != plat::kSystemProcess)
        plat::ProcessUnregisterRange(found->pid, found->address);
    Release(*found);
    views_.erase(found);
    return true;
}

// In: VIDEO_SHARE_MEMORY {process, offset in video memory, size}. Out: the offset, the size and
// the view's address in that process.
DWORD ClientViews::Share(MiniportRequestContext& c) {
    const auto in = LoadRecord<VIDEO_SHARE_MEMORY>(c.in);
    *c.returned = sizeof(VIDEO_SHARE_MEMORY_INFORMATION);
    if (in.ViewSize == 0 || in.ViewOffset > memory_.VramBytes() ||
        in.ViewSize > memory_.VramBytes() - in.ViewOffset)
        return ERROR_INVALID_PARAMETER;
    std::uint8_t* view = Map(in.ProcessHandle, kVramDevice + in.ViewOffset, in.ViewSize, true);
    if (view == nullptr)
        return ERROR_INVALID_PARAMETER;
    StoreRecord(c.out, VIDEO_SHARE_MEMORY_INFORMATION{in.ViewOffset, in.ViewSize, view});
    return ERROR_SUCCESS;
}

// In: VIDEO_SHARE_MEMORY {process, 0, 0, the view's address}.
DWORD ClientViews::Unshare(MiniportRequestContext& c) {
    const auto in = LoadRecord<VIDEO_SHARE_MEMORY>(c.in);
    return Unmap(in.ProcessHandle, Ptr32(in.RequestedVirtualAddress), true)
               ? ERROR_SUCCESS
               : ERROR_INVALID_PARAMETER;
}

DWORD ClientViews::MapDeviceView(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::ClientViewRequest>(c.in);
    *c.returned = sizeof(kvx::ClientViewRequest);
    if (in.ulWord[kvx::kViewSizeWord] % kvx::kClientViewGranularity != 0)
        return ERROR_INVALID_PARAMETER;
    std::uint8_t* view = Map(HandleOf(in.ulWord[kvx::kViewProcessWord]),
                             in.ulWord[kvx::kViewDeviceWord], in.ulWord[kvx::kViewSizeWord], false);
    if (view == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    kvx::ClientViewRequest out{};
    out.ulWord[kvx::kViewAddressWord] = Ptr32(view);
    StoreRecord(c.out, out);
    return ERROR_SUCCESS;
}

DWORD ClientViews::UnmapDeviceView(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::ClientViewRequest>(c.in);
    *c.returned = sizeof(kvx::ClientViewRequest);
    return Unmap(HandleOf(in.ulWord[kvx::kViewProcessWord]), in.ulWord[kvx::kViewAddressWord],
                 false)
               ? ERROR_SUCCESS
               : ERROR_INVALID_PARAMETER;
}

} // namespace board

// Engine surfaces: the table of surface records behind HSURF handles, the creation of engine
// bitmaps, device surfaces and device bitmaps, their association with a device and its hooks,
// locking, deletion, and the synchronisation with the owning driver before the engine touches a
// hooked surface.
//
// Handles are serial numbers, never reused, looked up in one table under one mutex, so an
// unknown or already deleted handle is recognised instead of being dereferenced. A surface that
// is deleted while still locked is unknown to every lookup at once but its record stays in memory
// until its last lock is released, so a SURFOBJ a caller still holds never dangles.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "engine.h"

namespace plat {
namespace {

// Handle values start well above 0 so that neither NULL nor a small integer passed by mistake
// names a surface.
constexpr ULONG kFirstSurfaceHandle = 0x00010000;

// Engine bitmaps larger than this are refused: no surface of the system comes near it, and a
// size computed from bad input must not turn into a huge host allocation.
constexpr ULONGLONG kMaxBitmapBytes = ULONGLONG{1} << 30;

struct SurfaceTable {
    std::mutex lock;
    std::unordered_map<ULONG, std::unique_ptr<EngSurface>> byHandle;         // live surfaces
    std::unordered_map<const SURFOBJ*, EngSurface*> byObject;                // live and pending
    std::unordered_map<const SURFOBJ*, std::unique_ptr<EngSurface>> pending; // deleted, locked
    ULONG nextHandle = kFirstSurfaceHandle;
    ULONG nextUniq = 1;
};

SurfaceTable& Table() {
    static SurfaceTable table;
    return table;
}

ULONG HandleValue(HSURF hsurf) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(hsurf));
}

// Enters a new record into the table and gives it its handle. Called with the lock not held.
HSURF Insert(std::unique_ptr<EngSurface> surface) {
    SurfaceTable& table = Table();
    std::lock_guard guard(table.lock);
    ULONG value = table.nextHandle++;
    while (value == 0 || table.byHandle.contains(value)) {
        value = table.nextHandle++;
    }
    const HSURF hsurf = reinterpret_cast<HSURF>(static_cast<ULONG_PTR>(value));
    surface->so.hsurf = hsurf;
    surface->so.iUniq = table.nextUniq++;
    table.byObject[&surface->so] = surface.get();
    table.byHandle.emplace(value, std::move(surface));
    return hsurf;
}

// A record for a surface without engine pixels (a device surface or a device bitmap).
HSURF CreateDeviceManaged(DHSURF dhsurf, SIZEL sizl, ULONG iFormat, USHORT iType) {
    if (sizl.cx <= 0 || sizl.cy <= 0 || BitsPerPixel(iFormat) == 0) {
        return nullptr;
    }
    auto surface = std::unique_ptr<EngSurface>(new (std::nothrow) EngSurface);
    if (!surface) {
        return nullptr;
    }
    surface->so.dhsurf = dhsurf;
    surface->so.sizlBitmap = sizl;
    surface->so.iBitmapFormat = iFormat;
    surface->so.iType = iType;
    return Insert(std::move(surface));
}

} // namespace

ULONG BitsPerPixel(ULONG iBitmapFormat) {
    switch (iBitmapFormat) {
    case BMF_1BPP:
        return 1;
    case BMF_4BPP:
        return 4;
    case BMF_8BPP:
        return 8;
    case BMF_16BPP:
        return 16;
    case BMF_24BPP:
        return 24;
    case BMF_32BPP:
        return 32;
    default:
        return 0;
    }
}

EngSurface* SurfaceFromHandle(HSURF hsurf) {
    SurfaceTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(HandleValue(hsurf));
    return found == table.byHandle.end() ? nullptr : found->second.get();
}

EngSurface* SurfaceFromObject(const SURFOBJ* pso) {
    if (pso == nullptr) {
        return nullptr;
    }
    SurfaceTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.byObject.find(pso);
    if (found == table.byObject.end() || found->second->deleted) {
        return nullptr;
    }
    return found->second;
}

ULONG LiveSurfaceCount() {
    SurfaceTable& table = Table();
    std::lock_guard guard(table.lock);
    return static_cast<ULONG>(table.byHandle.size());
}

void SynchronizeSurface(SURFOBJ* pso, RECTL* prcl) {
    const EngSurface* surface = SurfaceFromObject(pso);
    if (surface == nullptr ||
        (surface->flHooks & (HOOK_SYNCHRONIZE | HOOK_SYNCHRONIZEACCESS)) == 0 ||
        surface->so.hdev == nullptr) {
        return;
    }
    EngDevice* device = DeviceFromHandle(surface->so.hdev);
    // The call into the driver is serialised with the device's other calls; the lock is
    // recursive because the engine usually runs inside one of those calls already.
    std::lock_guard guard(device->lock);
    auto synchronize =
        reinterpret_cast<PFN_DrvSynchronize>(device->functions[INDEX_DrvSynchronize]);
    if (synchronize != nullptr) {
        synchronize(device->dhpdev, prcl);
    }
}

} // namespace plat

using plat::EngSurface;

// lWidth is the distance between scan lines in bytes (its sign is ignored; the layout follows
// BMF_TOPDOWN). With lWidth 0 the engine uses the smallest stride that is a multiple of four
// bytes. Without BMF_TOPDOWN the first scan line is the last one in memory: pvScan0 points at
// the last row of the block and lDelta is negative. pvBits is always the lowest address.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    const ULONG bpp = plat::BitsPerPixel(iFormat);
    if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0) {
        return nullptr;
    }
    const ULONGLONG rowBits = static_cast<ULONGLONG>(sizl.cx) * bpp;
    const ULONGLONG minimumStride = (rowBits + 7) / 8;
    ULONGLONG stride = static_cast<ULONGLONG>(std::llabs(static_cast<long long>(lWidth)));
    if (stride == 0) {
        stride = (rowBits + 31) / 32 * 4;
    }
    if (stride < minimumStride) {
        return nullptr;
    }
    const ULONGLONG bytes = stride * static_cast<ULONGLONG>(sizl.cy);
    if (bytes > plat::kMaxBitmapBytes) {
        return nullptr;
    }

    auto surface = std::unique_ptr<EngSurface>(new (std::nothrow) EngSurface);
    if (!surface) {
        return nullptr;
    }
    if (pvBits == nullptr) {
        // The vector zero-fills; BMF_NOZEROINIT only says that the caller does not need it.
        try {
            surface->bits.resize(static_cast<size_t>(bytes));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        surface->ownsBits = true;
        pvBits = surface->bits.data();
    }

    SURFOBJ& so = surface->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(bytes);
    so.pvBits = pvBits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    if (fl & BMF_TOPDOWN) {
        so.fjBitmap = static_cast<USHORT>(BMF_TOPDOWN);
        so.pvScan0 = pvBits;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        so.pvScan0 = static_cast<BYTE*>(pvBits) + (bytes - stride);
        so.lDelta = -static_cast<LONG>(stride);
    }
    return plat::Insert(std::move(surface));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    return plat::CreateDeviceManaged(dhsurf, sizl, iFormatCompat, STYPE_DEVICE);
}

HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    return plat::CreateDeviceManaged(dhsurf, sizl, iFormatCompat, STYPE_DEVBITMAP);
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    if (hdev == nullptr) {
        return FALSE;
    }
    plat::SurfaceTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(plat::HandleValue(hsurf));
    if (found == table.byHandle.end()) {
        return FALSE;
    }
    EngSurface& surface = *found->second;
    surface.so.hdev = hdev;
    surface.so.dhpdev = plat::DeviceFromHandle(hdev)->dhpdev;
    surface.flHooks = flHooks;
    return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
    plat::SurfaceTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(plat::HandleValue(hsurf));
    if (found == table.byHandle.end()) {
        return nullptr;
    }
    ++found->second->locks;
    return &found->second->so;
}

void EngUnlockSurface(SURFOBJ* pso) {
    if (pso == nullptr) {
        return;
    }
    plat::SurfaceTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto found = table.byObject.find(pso);
    if (found == table.byObject.end() || found->second->locks == 0) {
        return; // not an engine surface, or not locked: nothing to release
    }
    EngSurface* surface = found->second;
    if (--surface->locks == 0 && surface->deleted) {
        table.byObject.erase(found);
        table.pending.erase(pso);
    }
}

BOOL EngDeleteSurface(HSURF hsurf) {
    plat::SurfaceTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(plat::HandleValue(hsurf));
    if (found == table.byHandle.end()) {
        return FALSE;
    }
    std::unique_ptr<EngSurface> surface = std::move(found->second);
    table.byHandle.erase(found);
    surface->deleted = true;
    if (surface->locks != 0) {
        // Still locked by someone: keep the record until the last EngUnlockSurface.
        const SURFOBJ* pso = &surface->so;
        table.pending.emplace(pso, std::move(surface));
    } else {
        table.byObject.erase(&surface->so);
    }
    return TRUE;
}

// Engine surfaces: bitmap layout, device surfaces, handle checking, lock counting, association
// and the synchronisation call into the owning driver.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"

namespace {

// Covers the life of an engine surface: creation, lookup by handle or object, locking, association
// with a device, and deletion. A typical test creates a surface, locks its handle to get the
// SURFOBJ, checks the fields or the driver call made for it, then unlocks before deleting; one
// test deletes under a lock on purpose. The live count taken after the reset must be matched again
// in TearDown. The synchronisation test learns of driver calls through the global g_sync, which it
// clears before each case.
class EngineSurfaces : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        baseline_ = plat::LiveSurfaceCount();
    }
    void TearDown() override {
        EXPECT_EQ(baseline_, plat::LiveSurfaceCount()) << "leaked surfaces";
    }

    ULONG baseline_ = 0;
};

// Widens the value to pointer size first, so the cast to a handle does not change its width.
HSURF BogusHandle(ULONG value) {
    return reinterpret_cast<HSURF>(static_cast<ULONG_PTR>(value));
}

// One bitmap to create and the stride it must get. Where the stride is computed, 5 pixels at 24
// bpp take 15 bytes and round up to 16, and 33 pixels at 1 bpp take 5 bytes and round up to 8.
struct LayoutCase {
    const char* name;
    ULONG format;
    SIZEL size;
    LONG lWidth;
    FLONG flags;
    // Positive for both directions; the test negates it when the bitmap is bottom-up.
    LONG stride; // expected bytes per scan line
};

// Strides: an explicit lWidth is taken as given (sign ignored); lWidth 0 gives the row's bytes
// rounded up to a multiple of 4.
const LayoutCase kLayoutCases[] = {
    {"8bpp top-down, given stride", BMF_8BPP, {10, 4}, 12, BMF_TOPDOWN, 12},
    {"8bpp bottom-up, given stride", BMF_8BPP, {10, 4}, 12, 0, 12},
    {"8bpp wide given stride", BMF_8BPP, {10, 3}, 64, BMF_TOPDOWN, 64},
    {"32bpp computed stride", BMF_32BPP, {3, 2}, 0, 0, 12},
    {"24bpp computed stride rounds up", BMF_24BPP, {5, 3}, 0, BMF_TOPDOWN, 16},
    {"16bpp negative lWidth", BMF_16BPP, {4, 2}, -8, BMF_TOPDOWN, 8},
    {"1bpp computed stride", BMF_1BPP, {33, 2}, 0, 0, 8},
    {"4bpp computed stride", BMF_4BPP, {3, 1}, 0, BMF_TOPDOWN, 4},
    {"no zero init", BMF_8BPP, {7, 7}, 8, BMF_NOZEROINIT | BMF_TOPDOWN, 8},
};

TEST_F(EngineSurfaces, EngineAllocatedBitmapLayout) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        HBITMAP hbm = EngCreateBitmap(c.size, c.lWidth, c.format, c.flags, nullptr);
        ASSERT_NE(nullptr, hbm);
        SURFOBJ* pso = EngLockSurface(hbm);
        ASSERT_NE(nullptr, pso);
        const bool topDown = (c.flags & BMF_TOPDOWN) != 0;
        // Padding counts too: the first case is 10 pixels wide but takes 12 * 4 = 48 bytes.
        const ULONG bytes = static_cast<ULONG>(c.stride * c.size.cy);
        EXPECT_EQ(hbm, pso->hsurf);
        EXPECT_EQ(STYPE_BITMAP, pso->iType);
        EXPECT_EQ(c.format, pso->iBitmapFormat);
        EXPECT_EQ(c.size.cx, pso->sizlBitmap.cx);
        EXPECT_EQ(c.size.cy, pso->sizlBitmap.cy);
        EXPECT_EQ(bytes, pso->cjBits);
        EXPECT_EQ(topDown ? c.stride : -c.stride, pso->lDelta);
        const BYTE* base = static_cast<const BYTE*>(pso->pvBits);
        // Bottom-up puts the first scan line last in memory. With a stride of 12 and four rows it
        // starts at base + 36, and three steps of -12 lead back to base.
        const BYTE* expectedScan0 = topDown ? base : base + (c.size.cy - 1) * c.stride;
        EXPECT_EQ(static_cast<const void*>(expectedScan0), pso->pvScan0);
        // Masked so that other flags, such as BMF_NOZEROINIT, do not affect the comparison.
        EXPECT_EQ(topDown ? BMF_TOPDOWN : 0u, static_cast<ULONG>(pso->fjBitmap & BMF_TOPDOWN));
        // With BMF_NOZEROINIT the contents are unspecified, so there is nothing to compare.
        if ((c.flags & BMF_NOZEROINIT) == 0) {
            for (ULONG i = 0; i < bytes; ++i) {
                ASSERT_EQ(0, base[i]) << "byte " << i << " not zero";
            }
        }
        // The whole block is writable through the scan-line walk.
        BYTE* row = static_cast<BYTE*>(pso->pvScan0);
        // Fills the full stride of each row, padding included. The walk stays inside the block
        // only if pvScan0 and the sign of lDelta agree.
        for (LONG y = 0; y < c.size.cy; ++y, row += pso->lDelta) {
            std::memset(row, 0x5A, static_cast<size_t>(c.stride));
        }
        EngUnlockSurface(pso);
        EXPECT_TRUE(EngDeleteSurface(hbm));
    }
}

TEST_F(EngineSurfaces, CallerBitsAreUsedInPlace) {
    // Rows are numbered in memory order; bottom-up makes the last one the first scan line.
    std::vector<BYTE> bits(4 * 16);
    for (size_t i = 0; i < bits.size(); ++i) {
        // Each byte holds its row number: byte 17 gives 17 / 16 = 1.
        bits[i] = static_cast<BYTE>(i / 16);
    }
    for (FLONG flags : {FLONG{0}, BMF_TOPDOWN}) {
        HBITMAP hbm = EngCreateBitmap(SIZEL{16, 4}, 16, BMF_8BPP, flags, bits.data());
        ASSERT_NE(nullptr, hbm);
        SURFOBJ* pso = EngLockSurface(hbm);
        ASSERT_NE(nullptr, pso);
        EXPECT_EQ(static_cast<void*>(bits.data()), pso->pvBits);
        // Without BMF_TOPDOWN the first scan line is row 3, at byte 48, so 3 is read; with it, row
        // 0 at byte 0.
        const BYTE firstRow = *static_cast<const BYTE*>(pso->pvScan0);
        EXPECT_EQ(flags ? 0 : 3, firstRow) << "flags 0x" << std::hex << flags;
        // The surface must not own these bits, since they belong to the vector, which frees them
        // itself.
        EXPECT_FALSE(plat::SurfaceFromHandle(hbm)->ownsBits);
        EngUnlockSurface(pso);
        EXPECT_TRUE(EngDeleteSurface(hbm));
    }
    // The engine neither cleared nor freed the caller's memory.
    EXPECT_EQ(3, bits.back());
}

TEST_F(EngineSurfaces, InvalidBitmapsAreRefused) {
    // Ten 8bpp pixels need 10 bytes, more than the 9 given, and three 24bpp pixels need 9, more
    // than 8. The last case would take close to 2^64 bytes, so size arithmetic in 32 bits would
    // wrap.
    struct Case {
        const char* name;
        SIZEL size;
        LONG lWidth;
        ULONG format;
    } const cases[] = {
        {"zero width", {0, 4}, 0, BMF_8BPP},
        {"negative height", {4, -1}, 0, BMF_8BPP},
        {"format 0", {4, 4}, 0, 0},
        {"format 7", {4, 4}, 0, 7},
        {"stride shorter than a row", {10, 4}, 9, BMF_8BPP},
        {"stride shorter than a 24bpp row", {3, 1}, 8, BMF_24BPP},
        {"absurd size", {0x7FFFFFFF, 0x7FFFFFFF}, 0, BMF_32BPP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, EngCreateBitmap(c.size, c.lWidth, c.format, 0, nullptr)) << c.name;
    }
    // A null dhsurf is accepted elsewhere, in the association test, so the zero width is what is
    // refused.
    EXPECT_EQ(nullptr, EngCreateDeviceSurface(nullptr, SIZEL{0, 1}, BMF_8BPP));
    EXPECT_EQ(nullptr, EngCreateDeviceBitmap(nullptr, SIZEL{8, 8}, 9));
}

TEST_F(EngineSurfaces, DeviceSurfacesHaveNoBits) {
    // An opaque driver value: it is compared, never dereferenced here.
    const DHSURF dhsurf = reinterpret_cast<DHSURF>(0x1234);
    // Both surfaces are created while the table is built, so the second stays alive during the
    // first one's checks and is deleted in its own turn.
    struct Case {
        HSURF hsurf;
        USHORT type;
    } const cases[] = {
        {EngCreateDeviceSurface(dhsurf, SIZEL{640, 480}, BMF_16BPP), STYPE_DEVICE},
        {EngCreateDeviceBitmap(dhsurf, SIZEL{32, 9}, BMF_16BPP), STYPE_DEVBITMAP},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.hsurf);
        SURFOBJ* pso = EngLockSurface(c.hsurf);
        ASSERT_NE(nullptr, pso);
        EXPECT_EQ(c.type, pso->iType);
        EXPECT_EQ(dhsurf, pso->dhsurf);
        EXPECT_EQ(static_cast<ULONG>(BMF_16BPP), pso->iBitmapFormat);
        // The engine has no memory for the pixels of a device surface; the driver keeps them and
        // is reached through dhsurf.
        EXPECT_EQ(nullptr, pso->pvBits);
        EXPECT_EQ(nullptr, pso->pvScan0);
        EngUnlockSurface(pso);
        EXPECT_TRUE(EngDeleteSurface(c.hsurf));
    }
}

TEST_F(EngineSurfaces, UnknownAndDeletedHandlesAreRejected) {
    HBITMAP hbm = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr);
    ASSERT_NE(nullptr, hbm);
    EXPECT_EQ(baseline_ + 1, plat::LiveSurfaceCount());
    EXPECT_TRUE(EngDeleteSurface(hbm));
    EXPECT_FALSE(EngDeleteSurface(hbm)) << "deleting twice must fail";

    // A usable device, so the failed association below can only be due to the handle.
    plat::EngDevice device;
    for (HSURF bad : {hbm, HSURF{nullptr}, BogusHandle(1), BogusHandle(0xDEADBEEF)}) {
        SCOPED_TRACE(testing::Message() << "handle " << bad);
        EXPECT_EQ(nullptr, plat::SurfaceFromHandle(bad));
        EXPECT_EQ(nullptr, EngLockSurface(bad));
        EXPECT_FALSE(EngDeleteSurface(bad));
        EXPECT_FALSE(EngAssociateSurface(bad, plat::HandleFromDevice(&device), HOOK_BITBLT));
    }
    // Handles are not reused: a new surface does not bring the deleted handle back to life.
    HBITMAP next = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr);
    // With reuse, a stale handle kept by a driver would silently reach the new surface.
    EXPECT_NE(hbm, next);
    EXPECT_EQ(nullptr, plat::SurfaceFromHandle(hbm));
    EXPECT_TRUE(EngDeleteSurface(next));

    // Objects the engine did not hand out are ignored.
    SURFOBJ foreign{};
    // A real SURFOBJ sits inside an EngSurface record. This one does not, so treating it as such
    // would change a lock count in memory outside the variable.
    EngUnlockSurface(&foreign);
    EngUnlockSurface(nullptr);
    EXPECT_EQ(nullptr, plat::SurfaceFromObject(&foreign));
}

TEST_F(EngineSurfaces, LocksAreCountedAndOutliveDeletion) {
    HBITMAP hbm = EngCreateBitmap(SIZEL{8, 2}, 8, BMF_8BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(nullptr, hbm);
    SURFOBJ* first = EngLockSurface(hbm);
    SURFOBJ* second = EngLockSurface(hbm);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    // This pointer is usable only while the record exists, so the test does not touch it after the
    // last unlock.
    plat::EngSurface* surface = plat::SurfaceFromObject(first);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(surface, plat::SurfaceFromHandle(hbm));
    EXPECT_EQ(2u, surface->locks);
    EngUnlockSurface(second);
    EXPECT_EQ(1u, surface->locks);

    // Deleted while still locked: gone for every lookup, but the locked object stays usable.
    EXPECT_TRUE(EngDeleteSurface(hbm));
    // The count drops at the deletion, although one lock still keeps the record in memory.
    EXPECT_EQ(baseline_, plat::LiveSurfaceCount());
    EXPECT_EQ(nullptr, plat::SurfaceFromHandle(hbm));
    EXPECT_EQ(nullptr, plat::SurfaceFromObject(first));
    EXPECT_EQ(nullptr, EngLockSurface(hbm));
    // Starting at pvScan0 is right only because the bitmap is top-down: its 8 * 2 = 16 bytes all
    // follow that address.
    std::memset(first->pvScan0, 0x11, first->cjBits);
    EngUnlockSurface(first); // releases the record
    // Unbalanced unlocks of a released record are ignored.
    EngUnlockSurface(first);
}

TEST_F(EngineSurfaces, AssociationStoresDeviceAndHooks) {
    plat::EngDevice device;
    device.dhpdev = reinterpret_cast<DHPDEV>(0x5000);
    HSURF hsurf = EngCreateDeviceSurface(nullptr, SIZEL{16, 16}, BMF_32BPP);
    ASSERT_NE(nullptr, hsurf);
    // The refusal leaves the surface intact, and the next association succeeds on the same handle.
    EXPECT_FALSE(EngAssociateSurface(hsurf, nullptr, HOOK_BITBLT));
    const FLONG hooks = HOOK_BITBLT | HOOK_COPYBITS | HOOK_SYNCHRONIZE;
    ASSERT_TRUE(EngAssociateSurface(hsurf, plat::HandleFromDevice(&device), hooks));
    const plat::EngSurface* surface = plat::SurfaceFromHandle(hsurf);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(hooks, surface->flHooks);
    EXPECT_EQ(plat::HandleFromDevice(&device), surface->so.hdev);
    // The surface carries the device's PDEV as well as its handle, so a driver given the SURFOBJ
    // can find its own state.
    EXPECT_EQ(device.dhpdev, surface->so.dhpdev);
    EXPECT_TRUE(EngDeleteSurface(hsurf));
}

// ---- synchronisation ---------------------------------------------------------------------

struct SyncRecord {
    int calls = 0;
    DHPDEV dhpdev = nullptr;
    // The address itself, to show that the caller's rectangle is passed on and not a copy.
    RECTL* prcl = nullptr;
} g_sync;

// Has to keep the signature of DrvSynchronize: the function goes into the table through a cast to
// PFN, so the compiler would not report a mismatch.
void RecordingSynchronize(DHPDEV dhpdev, RECTL* prcl) {
    ++g_sync.calls;
    g_sync.dhpdev = dhpdev;
    g_sync.prcl = prcl;
}

TEST_F(EngineSurfaces, SynchronizeCallsTheDriverOnlyForHookedSurfaces) {
    plat::EngDevice withSync;
    withSync.dhpdev = reinterpret_cast<DHPDEV>(0x7000);
    withSync.functions[INDEX_DrvSynchronize] = reinterpret_cast<PFN>(&RecordingSynchronize);
    // Nothing is put into its DrvSynchronize slot, so a hook flag on the surface must not lead to
    // a call.
    plat::EngDevice withoutSync;

    // A call needs both one of the two synchronise hooks on the surface and a driver function to
    // call; the rows take away one or the other.
    struct Case {
        const char* name;
        plat::EngDevice* device; // nullptr: not associated
        FLONG hooks;
        bool calls;
    } const cases[] = {
        {"HOOK_SYNCHRONIZE", &withSync, HOOK_SYNCHRONIZE | HOOK_BITBLT, true},
        {"HOOK_SYNCHRONIZEACCESS", &withSync, HOOK_SYNCHRONIZEACCESS, true},
        {"other hooks only", &withSync, HOOK_BITBLT | HOOK_COPYBITS | HOOK_PAINT, false},
        {"no hooks", &withSync, 0, false},
        {"driver without DrvSynchronize", &withoutSync, HOOK_SYNCHRONIZE, false},
        {"not associated", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP hbm = EngCreateBitmap(SIZEL{4, 4}, 4, BMF_8BPP, BMF_TOPDOWN, nullptr);
        ASSERT_NE(nullptr, hbm);
        if (c.device != nullptr) {
            ASSERT_TRUE(EngAssociateSurface(hbm, plat::HandleFromDevice(c.device), c.hooks));
        }
        SURFOBJ* pso = EngLockSurface(hbm);
        RECTL rect{0, 0, 2, 2};
        // Cleared after creation, association and locking, so that only the call on the next line
        // is counted.
        g_sync = {};
        plat::SynchronizeSurface(pso, &rect);
        EXPECT_EQ(c.calls ? 1 : 0, g_sync.calls);
        if (c.calls) {
            EXPECT_EQ(withSync.dhpdev, g_sync.dhpdev);
            EXPECT_EQ(&rect, g_sync.prcl);
        }
        EngUnlockSurface(pso);
        EXPECT_TRUE(EngDeleteSurface(hbm));
    }
    g_sync = {};
    SURFOBJ foreign{};
    plat::SynchronizeSurface(&foreign, nullptr);
    plat::SynchronizeSurface(nullptr, nullptr);
    EXPECT_EQ(0, g_sync.calls);
}

// Runs 4 * 200 = 800 rounds of create, lock, unlock and delete. Each thread works on its own
// handles, so the engine's table is what they share.
TEST_F(EngineSurfaces, TableIsSafeAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // The workers only count failures, and the main thread checks the total once they are done.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < kRounds; ++i) {
                HBITMAP hbm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, 0, nullptr);
                SURFOBJ* pso = EngLockSurface(hbm);
                // The null tests come first so that pso is not read when the lock failed. A
                // different hsurf would mean the lock returned another thread's surface.
                if (hbm == nullptr || pso == nullptr || pso->hsurf != hbm) {
                    ++failures;
                    continue;
                }
                static_cast<BYTE*>(pso->pvScan0)[0] = 1;
                EngUnlockSurface(pso);
                if (!EngDeleteSurface(hbm)) {
                    ++failures;
                }
            }
        });
    }
    // The threads hold a reference to failures, so they must all end before it is read and goes
    // out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
}

TEST(EngineBitsPerPixel, KnownAndUnknownFormats) {
    const std::pair<ULONG, ULONG> cases[] = {{BMF_1BPP, 1},   {BMF_4BPP, 4},   {BMF_8BPP, 8},
                                             {BMF_16BPP, 16}, {BMF_24BPP, 24}, {BMF_32BPP, 32},
                                             {0, 0},          {7, 0}};
    // Zero stands for an unknown format; 0 and 7 are also the formats that bitmap creation refuses
    // above.
    for (auto [format, bpp] : cases) {
        EXPECT_EQ(bpp, plat::BitsPerPixel(format)) << "format " << format;
    }
}

} // namespace

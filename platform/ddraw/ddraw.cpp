// The DirectDraw runtime of the stand-in platform: DirectDrawCreate and the IDirectDraw and
// IDirectDrawSurface objects over the primary display's driver, as the system's DirectDraw plays
// its part (ddraw.h, ddrawint.h):
// - the first DirectDraw object enables the driver's DirectDraw (DrvGetDirectDrawInfo,
//   DrvEnableDirectDraw) and the last release disables it; each process's first object maps
//   video memory into that process through the driver's MapMemory (naming the caller's own
//   process) and its last one unmaps it;
// - every rectangle is checked against its surface first (DDERR_INVALIDRECT);
// - surfaces are placed by the driver's CanCreateSurface and CreateSurface; a flipping chain is
//   one list; the runtime places a primary itself when the driver has no CreateSurface;
// - a lock the driver declines gets its address here: the process's view + fpVidMem + the
//   rectangle's offset; a blit the driver declines (a raster operation it does not draw, or any
//   blit without its Blt callback) is drawn here on that memory after the driver's lock flush;
// - after a flip fpVidMem and dwReserved1 rotate along the chain, so every surface object keeps
//   its role (front, back) and takes the next buffer's memory;
// - a mode change, a hand-over or the display's disable loses every surface (DDERR_SURFACELOST):
//   their memory went with the heaps, so the driver is not asked to destroy them; Restore places
//   them again.
//
// Locks: the runtime's own lock is taken before the display's device lock, and the driver is
// called under both, as GDI serialises a device. The display's change hook runs under the device
// lock only and touches nothing but atomics.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../ddi/engine.h"
#include "../kernel/system_internal.h"
#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/ddraw/ddrawint.h"
#include "platform/hal/hal.h"
#include "platform/kernel/system.h"

namespace {

using plat::ProcessId;
using plat::wm::DisplayDevice;

// Runtime keeps these by pointer, so bare declarations are enough until the definitions that
// follow the software blits.
class DirectDraw;
class Surface;
struct Chain;

using PFN_DrvGetDirectDrawInfo = BOOL (*)(DHPDEV, DD_HALINFO*, DWORD*, VIDEOMEMORY*, DWORD*,
                                          DWORD*);
using PFN_DrvEnableDirectDraw = BOOL (*)(DHPDEV, DD_CALLBACKS*, DD_SURFACECALLBACKS*,
                                         DD_PALETTECALLBACKS*);
using PFN_DrvDisableDirectDraw = void (*)(DHPDEV);

// The size of Runtime::fourCC. Enter passes it to the driver as the capacity and cuts the returned
// count back to it.
constexpr DWORD kMaxFourCC = 16;

// The process's view of video memory.
struct Mapping {
    // The live DirectDraw objects of this process. At zero the view is unmapped and the entry
    // erased.
    ULONG objects = 0;
    // The address in the process to which a surface's fpVidMem is added. Zero means there is no
    // view.
    FLATPTR fpProcess = 0;
    ULONG epoch = 0; // the display epoch it was made in
};

// The state shared by all objects and processes. The atomics are what the change hook may touch;
// the other members need `lock`.
struct Runtime {
    // Not recursive: a thread with a live Session must not open a second one. The Release methods
    // therefore close theirs before they release or delete anything else.
    std::mutex lock;
    // Written under the device lock (the change hook) and read under both locks.
    std::atomic<DisplayDevice*> display{nullptr};
    // The PDEV on which the driver's DirectDraw is enabled, or null. Enter compares it with the
    // device's current PDEV to decide whether to enable again.
    std::atomic<DHPDEV> enabledOn{nullptr};
    // Place stamps a chain with this number. It starts at 1 and a chain's own at 0, so a chain
    // that was not placed yet counts as lost.
    std::atomic<ULONG> generation{1}; // surfaces of an older generation are lost
    // A Mapping starts at epoch 0, so a fresh entry does not match and cannot pass for a valid
    // view.
    std::atomic<ULONG> epoch{1};      // a new display (or the old one disabled) starts an epoch
    // Filled by Enter when it enables the driver, then read as the source of the display's size,
    // pitch, format and caps.
    DD_HALINFO hal{};
    DWORD fourCC[kMaxFourCC]{};
    DWORD fourCCCount = 0;
    DD_CALLBACKS callbacks{};
    DD_SURFACECALLBACKS surfaceCallbacks{};
    DD_PALETTECALLBACKS paletteCallbacks{};
    // Its address goes out as the DirectDraw record in the driver's callbacks, so it must stay in
    // place while the driver is enabled.
    DD_DIRECTDRAW_GLOBAL global{};
    // The sum of the object counts in `mappings`. While it is zero, Enter enables the driver just
    // for the creation of a new object.
    ULONG objects = 0;
    std::vector<DirectDraw*> live; // every DirectDraw object, for the rundown of a process
    std::map<ProcessId, Mapping> mappings;
    std::vector<Chain*> chains; // live chains, for validation
    // Injected for tests (plat::ddraw).
    ULONG failCreations = 0;
    // How many coming locks without DDLOCK_WAIT report DDERR_WASSTILLDRAWING.
    ULONG stillDrawingLocks = 0;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Runtime& State() {
    static Runtime runtime;
    return runtime;
}

// The change hook: the surfaces of the device are lost, and before its PDEV goes DirectDraw is
// disabled on it. Under the device lock.
void DeviceChanging(DisplayDevice::Change change, DHPDEV dhpdev) {
    Runtime& r = State();
    // This comes before the early return, because a hand-over loses the surfaces just as the other
    // changes do.
    r.generation.fetch_add(1);
    // A hand-over leaves the driver's DirectDraw enabled: enabledOn, the callbacks and the mapped
    // views stay as they are.
    if (change == DisplayDevice::Change::HandOver)
        return;
    DisplayDevice* display = r.display.load();
    // The driver is told to disable just for the PDEV it was enabled on. A change on another PDEV
    // costs the surfaces and no more.
    if (display != nullptr && r.enabledOn.load() == dhpdev) {
        const auto disable = reinterpret_cast<PFN_DrvDisableDirectDraw>(
            display->device().functions[INDEX_DrvDisableDirectDraw]);
        if (disable != nullptr)
            disable(dhpdev);
        // The null makes the next Enter see a difference from the current PDEV, fetch the HAL
        // information again and enable the driver, if there are still objects.
        r.enabledOn.store(nullptr);
    }
    // The display itself goes. The runtime unhooks and forgets it, and the new epoch makes the
    // views of all processes stale, so Memory returns null until a new mapping is made.
    if (change == DisplayDevice::Change::Disable && display != nullptr) {
        display->SetChangeHook(nullptr);
        r.display.store(nullptr);
        r.epoch.fetch_add(1);
    }
}

// One call into the driver: the runtime's lock, then the device's, with DirectDraw enabled on the
// device's current PDEV.
class Session {
public:
    // Takes just the runtime's lock. The device lock follows in Enter, so code that skips Enter
    // may read the runtime's own state but must not call the driver.
    Session() : runtime_(State().lock) {}

    // DD_OK when the driver's DirectDraw is enabled (enabling it when there are objects and the
    // PDEV changed), else DDERR_NODIRECTDRAWHW or DDERR_GENERIC (no display).
    HRESULT Enter(bool enableForNewObject = false) {
        Runtime& r = State();
        DisplayDevice* display = plat::wm::PrimaryDisplay();
        if (display == nullptr || !display->Enabled())
            return DDERR_GENERIC;
        // The first use, or another display has become primary. Nothing kept for the old one
        // holds: its PDEV, its surfaces and the mapped views are all dropped by these steps.
        if (r.display.load() != display) {
            if (r.display.load() != nullptr)
                r.display.load()->SetChangeHook(nullptr);
            r.display.store(display);
            r.enabledOn.store(nullptr);
            r.generation.fetch_add(1);
            r.epoch.fetch_add(1);
            display->SetChangeHook(&DeviceChanging);
        }
        // Enter can run several times in one session, as when a process is run down. The new lock
        // is then taken before the assignment drops the old one, which the recursive mutex allows.
        device_ = display->Lock();
        display_ = display;
        const DHPDEV dhpdev = display->dhpdev();
        // The usual path: the driver is already enabled on this PDEV and the cached HAL
        // information and callbacks hold.
        if (r.enabledOn.load() == dhpdev)
            return DD_OK;
        // Without objects nobody needs the driver, so it is not enabled by a stray call.
        // DirectDrawCreate passes true because its object is not counted yet.
        if (r.objects == 0 && !enableForNewObject)
            return DDERR_GENERIC;
        const auto getInfo = Function<PFN_DrvGetDirectDrawInfo>(INDEX_DrvGetDirectDrawInfo);
        const auto enable = Function<PFN_DrvEnableDirectDraw>(INDEX_DrvEnableDirectDraw);
        if (getInfo == nullptr || enable == nullptr)
            return DDERR_NODIRECTDRAWHW;
        // Cleared first, so that a field the driver leaves alone reads as zero and not as the
        // previous mode's value.
        r.hal = DD_HALINFO{};
        DWORD heaps = 0;
        // In: the room in the array. Out: the driver's count.
        r.fourCCCount = kMaxFourCC;
        if (!getInfo(dhpdev, &r.hal, &heaps, nullptr, &r.fourCCCount, r.fourCC))
            return DDERR_NODIRECTDRAWHW;
        // The count may exceed the array. A driver that reports 20 codes leaves 16 here, so later
        // copies stay inside fourCC.
        r.fourCCCount = std::min(r.fourCCCount, kMaxFourCC);
        // The tables start empty because a null entry is how the rest of the runtime learns that
        // the driver lacks a callback.
        r.callbacks = DD_CALLBACKS{};
        r.surfaceCallbacks = DD_SURFACECALLBACKS{};
        r.paletteCallbacks = DD_PALETTECALLBACKS{};
        if (!enable(dhpdev, &r.callbacks, &r.surfaceCallbacks, &r.paletteCallbacks))
            return DDERR_NODIRECTDRAWHW;
        r.global = DD_DIRECTDRAW_GLOBAL{dhpdev, 0, 0};
        // Set last: if any step above fails, enabledOn still differs from the PDEV and the next
        // Enter tries again from the start.
        r.enabledOn.store(dhpdev);
        return DD_OK;
    }

    // Disables the driver's DirectDraw (the last object went).
    void Disable() {
        // Needs an earlier Enter in this session for display_ and the device lock. It does nothing
        // when the driver is not enabled or the device has moved to another PDEV.
        Runtime& r = State();
        const DHPDEV dhpdev = r.enabledOn.load();
        if (dhpdev == nullptr || display_ == nullptr || display_->dhpdev() != dhpdev)
            return;
        if (const auto disable = Function<PFN_DrvDisableDirectDraw>(INDEX_DrvDisableDirectDraw))
            disable(dhpdev);
        r.enabledOn.store(nullptr);
    }

    DisplayDevice* display() const { return display_; }

private:
    // The result is null where the driver's table has no such entry, so callers test it before the
    // call. The caller must name the type that belongs to the index.
    template <typename Fn> Fn Function(ULONG index) const {
        return reinterpret_cast<Fn>(display_->device().functions[index]);
    }

    // The order of these members matters. They are destroyed in reverse, so the device lock is
    // released before the runtime's lock, the opposite of the order in which they were taken.
    std::unique_lock<std::mutex> runtime_;
    DisplayDevice* display_ = nullptr;
    std::unique_lock<std::recursive_mutex> device_;
};

// The right and bottom edges are exclusive, so equal edges mean no area. A rectangle turned inside
// out counts as empty too.
bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A rectangle (null: the whole surface) that must lie within a surface of cx x cy.
HRESULT CheckRect(const RECTL* rect, DWORD cx, DWORD cy, RECTL* out) {
    if (rect == nullptr) {
        *out = RECTL{0, 0, static_cast<LONG>(cx), static_cast<LONG>(cy)};
        return DD_OK;
    }
    // Once the rectangle has an area, these four bounds hold all its edges inside. On 640 x 480,
    // {0, 0, 640, 480} passes and a right edge of 641 fails. On failure *out is left untouched.
    if (Empty(*rect) || rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(cx) ||
        rect->bottom > static_cast<LONG>(cy))
        return DDERR_INVALIDRECT;
    *out = *rect;
    return DD_OK;
}

// 32 bits give 4 and 16 give 2. The lower limit of 1 covers a format whose RGB bit count is 0.
ULONG BytesPerPixel(const DDPIXELFORMAT& pf) {
    return std::max<ULONG>(pf.dwRGBBitCount / 8, 1);
}

// ---- the software blits ----------------------------------------------------------------------
// A ROP3 that reads no pattern, on 32 bits: the minterms of source and destination.
DWORD RopNoPattern(ULONG rop, DWORD s, DWORD d) {
    // Each test joins a pair of bits four apart, the same case with and without the pattern. 0xCC
    // has the 0x44 and 0x88 bits, giving (s & ~d) | (s & d) = s, a plain copy; 0x66 gives s ^ d.
    // Unused high bits may come out set, so the caller masks the result.
    DWORD r = 0;
    if (rop & 0x11)
        r |= ~s & ~d;
    if (rop & 0x22)
        r |= ~s & d;
    if (rop & 0x44)
        r |= s & ~d;
    if (rop & 0x88)
        r |= s & d;
    return r;
}
// The high four bits hold the results with the pattern bit set and the low four with it clear. If
// they are equal the pattern has no effect: 0xCC gives false, 0xF0 gives true.
bool RopReadsPattern(ULONG rop) {
    return ((rop >> 4) ^ rop) & 0x0F;
}

// Takes 1 to 4 bytes. The bytes that are not copied stay zero, so pixels can be compared with
// masked keys. memcpy needs no alignment and reads nothing past a 3-byte pixel.
DWORD LoadPixel(const BYTE* p, ULONG bytes) {
    DWORD v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}
// Writes the first bytes of v, which are its low ones on a little-endian machine, and leaves the
// neighbouring pixel alone.
void StorePixel(BYTE* p, DWORD v, ULONG bytes) {
    std::memcpy(p, &v, bytes);
}

} // namespace

// ---- objects ----------------------------------------------------------------------------------

namespace {

// The unit of placement, loss and lifetime: the surfaces created by one call share one reference
// count, one generation and one owner. A plain surface is a chain of one.
struct Chain {
    // Starts with the reference that CreateSurface hands to its caller.
    LONG refs = 1;
    // The chain holds a reference to it, taken in CreateSurface and given back after the chain is
    // deleted, so the pointer outlasts the chain.
    DirectDraw* owner = nullptr;
    ULONG generation = 0;
    DDSURFACEDESC desc{}; // as created, for Restore
    // Member 0 is the front and the rest follow in flip order. Each surface is allocated on its
    // own, since the driver gets the addresses of its records and they must not move.
    std::vector<std::unique_ptr<Surface>> members;
    // Follows the driver's accepted DDOVER_SHOW and DDOVER_HIDE calls. SetOverlayPosition needs it
    // set, and DestroyChain uses it to hide the overlay first.
    bool overlayShown = false;
    // Not owned. DestroyChain clears it when the destination's chain goes, so it does not point at
    // a deleted surface.
    Surface* overlayDest = nullptr;
};

// One caller's DirectDraw object, tied to the process that created it. Its references are the
// caller's plus one for each chain it owns, so it outlives its surfaces whatever the order of
// release.
class DirectDraw final : public IDirectDraw {
public:
    explicit DirectDraw(ProcessId pid) : pid_(pid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectDraw) {
            AddRef();
            *ppv = static_cast<IDirectDraw*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD dwFlags) override {
        const DWORD exclusive = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
        // Anything other than exactly DDSCL_NORMAL must carry both flags: DDSCL_EXCLUSIVE without
        // DDSCL_FULLSCREEN is refused, and so is 0 unless DDSCL_NORMAL is 0.
        if (dwFlags != DDSCL_NORMAL && (dwFlags & exclusive) != exclusive)
            return DDERR_INVALIDPARAMS;
        level_ = dwFlags;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(DDSURFACEDESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetCaps(DDCAPS* driver, DDCAPS* hel) override;
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(DWORD* count, DWORD* codes) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out,
                                            IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE) override;
    HRESULT STDMETHODCALLTYPE GetScanLine(DWORD* line) override;
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(BOOL* inVB) override;

    ProcessId pid() const { return pid_; }

private:
    ULONG refs_ = 1;
    ProcessId pid_;
    DWORD level_ = 0;
};

// One buffer of a chain. It owns the global and local records that the driver works on, while its
// lifetime and lost state are the chain's.
class Surface final : public IDirectDrawSurface {
public:
    // The local record points into this same object, so a Surface must not be copied or moved
    // after construction.
    Surface(Chain* chain, std::size_t index) : chain_(chain), index_(index) {
        local_.lpGbl = &global_;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectDrawSurface) {
            AddRef();
            *ppv = static_cast<IDirectDrawSurface*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Every surface of a chain lives as long as the chain: its references are the chain's.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++chain_->refs); }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Blt(RECTL* destRect, IDirectDrawSurface* src, RECTL* srcRect,
                                  DWORD dwFlags, DDBLTFX* fx) override;
    HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface* target, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) override;
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, DDCOLORKEY* key) override;
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, DDCOLORKEY* key) override;
    HRESULT STDMETHODCALLTYPE IsLost() override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE Lock(RECTL* rect, DDSURFACEDESC* desc, DWORD dwFlags,
                                   HANDLE) override;
    HRESULT STDMETHODCALLTYPE Unlock(PVOID) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlay(RECTL* srcRect, IDirectDrawSurface* dest,
                                            RECTL* destRect, DWORD dwFlags,
                                            DDOVERLAYFX* fx) override;
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG x, LONG y) override;

    Chain* chain() const { return chain_; }
    DD_SURFACE_LOCAL& local() { return local_; }
    DD_SURFACE_GLOBAL& global() { return global_; }
    // A comparison of two numbers, so a mode change loses all surfaces at once without walking
    // them. The members of a chain are lost and restored together.
    bool Lost() const { return chain_->generation != State().generation.load(); }
    BYTE* Memory() const; // the surface's first byte in the caller's view, or nullptr
    void Describe(DDSURFACEDESC* desc) const;

    // Locks not yet matched by an Unlock. Several may be open at once, for example on different
    // rectangles.
    ULONG locks = 0;

private:
    Chain* chain_;
    // The place in the chain, fixed for life because a flip moves memory and not surfaces. Index 0
    // is the one that may flip.
    std::size_t index_;
    DD_SURFACE_GLOBAL global_{};
    DD_SURFACE_LOCAL local_{};
};

// A surface pointer the caller passed: one of the live surfaces of this runtime, or nullptr.
Surface* FindSurface(IDirectDrawSurface* s) {
    if (s == nullptr)
        return nullptr;
    // Compares addresses and does not follow the caller's pointer, so a released or foreign
    // surface is simply not found. The runtime's lock must be held, as the list may change
    // otherwise.
    for (Chain* c : State().chains) {
        for (auto& m : c->members) {
            if (static_cast<IDirectDrawSurface*>(m.get()) == s)
                return m.get();
        }
    }
    return nullptr;
}

// Needs the runtime's lock. The view is the one of the process that owns the chain, and null comes
// back when that process has none or made it in an older epoch.
BYTE* Surface::Memory() const {
    auto found = State().mappings.find(chain_->owner->pid());
    if (found == State().mappings.end() || found->second.fpProcess == 0 ||
        found->second.epoch != State().epoch.load())
        return nullptr;
    // fpVidMem is an offset from the start of the view: with the view at 0x10000000 and fpVidMem
    // 0x96000 the surface starts at 0x10096000.
    return reinterpret_cast<BYTE*>(found->second.fpProcess + global_.fpVidMem);
}

// ---- placement
// ------------------------------------------------------------------------------------

// Asks the driver to destroy each surface of the chain that holds memory it placed.
void DestroyPlaced(Chain* chain) {
    // Must run under an entered session. The driver's answers are not looked at, since both
    // callers give the chain up whatever it says.
    Runtime& r = State();
    if (r.surfaceCallbacks.DestroySurface == nullptr)
        return;
    for (auto& m : chain->members) {
        DD_DESTROYSURFACEDATA d{&r.global, &m->local(), DD_OK, nullptr};
        r.surfaceCallbacks.DestroySurface(&d);
    }
}

// Fills the chain's records from its description and has the driver place them.
HRESULT Place(Chain* chain) {
    // Serves creation and Restore alike, so it rebuilds the records from the kept description and
    // carries over nothing but the colour keys. When it fails the generation stays old and the
    // chain still counts as lost.
    Runtime& r = State();
    const DDSURFACEDESC& desc = chain->desc;
    const DWORD caps = desc.ddsCaps.dwCaps;
    const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    const bool ownFormat = (desc.dwFlags & DDSD_PIXELFORMAT) != 0;
    const DDPIXELFORMAT& display = r.hal.vmiData.ddpfDisplay;
    std::vector<DD_SURFACE_LOCAL*> list;
    for (std::size_t i = 0; i < chain->members.size(); ++i) {
        Surface& s = *chain->members[i];
        DD_SURFACE_GLOBAL& g = s.global();
        DD_SURFACE_LOCAL& l = s.local();
        // Drops the old address, pitch and dwReserved1, which after a loss refer to memory that is
        // gone.
        g = DD_SURFACE_GLOBAL{};
        // A primary takes its size from the current mode and not from the description, so a
        // Restore after a mode change gives it the new size.
        g.wWidth = primary ? r.hal.vmiData.dwDisplayWidth : desc.dwWidth;
        g.wHeight = primary ? r.hal.vmiData.dwDisplayHeight : desc.dwHeight;
        g.ddpfSurface = ownFormat ? desc.ddpfPixelFormat : display;
        // The keys the caller set survive a Restore. On a new chain they are simply zero.
        const DDCOLORKEY keep[4] = {l.ddckCKSrcOverlay, l.ddckCKDestOverlay, l.ddckCKSrcBlt,
                                    l.ddckCKDestBlt};
        // Just these two flags say that a key was set. The others are derived again below.
        const DWORD keyFlags =
            l.dwFlags & (DDRAWISURF_HASCKEYDESTOVERLAY | DDRAWISURF_HASCKEYSRCBLT);
        l = DD_SURFACE_LOCAL{&g,      keyFlags | (ownFormat ? DDRAWISURF_HASPIXELFORMAT : 0),
                             {},      0,
                             keep[0], keep[1],
                             keep[2], keep[3]};
        DWORD c = caps | DDSCAPS_VIDEOMEMORY;
        // For a primary with two back buffers, member 0 keeps the primary flag and gains the front
        // flag, member 1 loses the primary, front and visible flags and gains the back-buffer
        // flag, and member 2 just loses them.
        if (chain->members.size() > 1)
            c = i == 0 ? c | DDSCAPS_FRONTBUFFER
                       : (c & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE)) |
                             (i == 1 ? DDSCAPS_BACKBUFFER : 0);
        if (primary && i == 0)
            c |= DDSCAPS_VISIBLE;
        l.ddsCaps.dwCaps = c;
        list.push_back(&l);
    }

    // A copy, so nothing the driver writes into it reaches the description kept for Restore. The
    // size comes from member 0 because a primary's caller need not have given one.
    DDSURFACEDESC request = desc;
    request.dwWidth = chain->members[0]->global().wWidth;
    request.dwHeight = chain->members[0]->global().wHeight;
    // This callback can veto and nothing else. If it is missing or declines, the placement goes
    // on.
    if (r.callbacks.CanCreateSurface != nullptr) {
        // A format that was given but equals the display's byte for byte does not count as
        // different.
        const bool different =
            ownFormat && std::memcmp(&desc.ddpfPixelFormat, &display, sizeof(display)) != 0;
        DD_CANCREATESURFACEDATA d{&r.global, &request, different ? 1u : 0u, DD_OK, nullptr};
        if (r.callbacks.CanCreateSurface(&d) == DDHAL_DRIVER_HANDLED && d.ddRVal != DD_OK)
            return d.ddRVal;
    }
    // The starting value sends a driver without the callback down the same path as one that
    // declines.
    DWORD handled = DDHAL_DRIVER_NOTHANDLED;
    HRESULT result = DD_OK;
    if (r.callbacks.CreateSurface != nullptr) {
        // The driver gets the whole chain in one call, so that it can place the buffers together.
        DD_CREATESURFACEDATA d{&r.global, &request, list.data(), static_cast<DWORD>(list.size()),
                               DD_OK,     nullptr};
        handled = r.callbacks.CreateSurface(&d);
        result = d.ddRVal;
    }
    if (handled != DDHAL_DRIVER_HANDLED) {
        // No heaps are reported: only the visible screen can be placed without the driver.
        if (!primary || chain->members.size() != 1)
            return DDERR_OUTOFVIDEOMEMORY;
        DD_SURFACE_GLOBAL& g = chain->members[0]->global();
        g.fpVidMem = r.hal.vmiData.fpPrimary;
        g.lPitch = r.hal.vmiData.lDisplayPitch;
        result = DD_OK;
    }
    // This value in fpVidMem is the driver's request that the runtime allocate from a heap. With
    // no heap to take it from, the surface counts as out of memory.
    for (auto& m : chain->members) {
        if (result == DD_OK && m->global().fpVidMem == DDHAL_PLEASEALLOC_BLOCKSIZE)
            result = DDERR_OUTOFVIDEOMEMORY;
    }
    if (result != DD_OK) {
        // One member may have failed after others were placed, so the chain is handed back as a
        // whole.
        DestroyPlaced(chain);
        return result;
    }
    // The last step, and the one that makes the chain usable: from here Lost is false until the
    // next change.
    chain->generation = r.generation.load();
    return DD_OK;
}

// Takes the chain out of the driver and the runtime's list but does not free it. The callers
// delete it once their session has ended.
void DestroyChain(Chain* chain, Session& session) {
    Runtime& r = State();
    // Enter has to come first, because it can itself advance the generation when it finds a new
    // display. A chain of an older generation skips the driver entirely.
    if (session.Enter() == DD_OK && chain->generation == r.generation.load()) {
        Surface* overlay = chain->members[0].get();
        // The overlay is hidden while its memory still exists, so the driver stops showing it
        // before the memory is given back.
        if (chain->overlayShown && r.surfaceCallbacks.UpdateOverlay != nullptr &&
            chain->overlayDest != nullptr) {
            DD_UPDATEOVERLAYDATA d{};
            d.lpDD = &r.global;
            d.lpDDDestSurface = &chain->overlayDest->local();
            d.lpDDSrcSurface = &overlay->local();
            d.dwFlags = DDOVER_HIDE;
            r.surfaceCallbacks.UpdateOverlay(&d);
        }
        DestroyPlaced(chain);
    }
    // An overlay shown over one of these surfaces loses its destination.
    for (Chain* c : r.chains) {
        if (c->overlayDest != nullptr && c->overlayDest->chain() == chain)
            c->overlayDest = nullptr, c->overlayShown = false;
    }
    // From here FindSurface no longer accepts the chain's surfaces.
    r.chains.erase(std::remove(r.chains.begin(), r.chains.end(), chain), r.chains.end());
}

ULONG Surface::Release() {
    const LONG refs = --chain_->refs;
    if (refs > 0)
        return static_cast<ULONG>(refs);
    // Kept in locals because deleting the chain also deletes this object, and the owner is still
    // needed afterwards.
    Chain* chain = chain_;
    DirectDraw* owner = chain->owner;
    {
        // The session has its own block because the owner's Release may open another, and the
        // runtime's lock is not recursive.
        Session session;
        DestroyChain(chain, session);
    }
    delete chain; // deletes this surface too
    // Gives back the reference CreateSurface took. If the caller has already released the
    // DirectDraw object, this is where it goes.
    owner->Release();
    return 0;
}

// The last reference to a DirectDraw object went (or its process ended): the process's view goes
// with its last object, and the driver's DirectDraw with the last object of all.
void DropObject(DirectDraw* dd, Session& session) {
    Runtime& r = State();
    // Enter comes before the counts fall, since without objects it would refuse to enable a driver
    // whose PDEV had changed. Its result is kept rather than returned: the counts must be brought
    // down even when there is no display.
    const HRESULT entered = session.Enter();
    Mapping& m = r.mappings[dd->pid()];
    if (--m.objects == 0) {
        // A view of an older epoch went with its display, so the driver is asked to unmap just a
        // current one.
        if (entered == DD_OK && m.fpProcess != 0 && m.epoch == r.epoch.load() &&
            r.callbacks.MapMemory != nullptr) {
            // FALSE asks for the unmapping of the view at fpProcess. The handle is the current
            // process's, so this must run in the process that owns the object.
            DD_MAPMEMORYDATA d{&r.global, FALSE, plat::CurrentProcessHandle(), m.fpProcess, DD_OK};
            r.callbacks.MapMemory(&d);
        }
        r.mappings.erase(dd->pid());
    }
    r.live.erase(std::remove(r.live.begin(), r.live.end(), dd), r.live.end());
    // The count covers all processes, so one process leaving does not disable the driver under
    // another.
    if (--r.objects == 0 && entered == DD_OK)
        session.Disable();
}

ULONG DirectDraw::Release() {
    const ULONG refs = --refs_;
    if (refs != 0)
        return refs;
    {
        // The object is taken out of the runtime's lists under the locks, and deleted after the
        // block has released them.
        Session session;
        DropObject(this, session);
    }
    delete this;
    return 0;
}

// ---- DirectDraw ---------------------------------------------------------------------------------

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC* desc) {
    // The caller must fill in dwSize. A structure of another size is refused before anything is
    // written to it.
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    const VIDEOMEMORYINFO& v = State().hal.vmiData;
    *desc = DDSURFACEDESC{};
    desc->dwSize = sizeof(DDSURFACEDESC);
    desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = v.dwDisplayWidth;
    desc->dwHeight = v.dwDisplayHeight;
    desc->lPitch = v.lDisplayPitch;
    // The refresh rate comes from the device's GDI information; the other values come from the HAL
    // information cached by Enter.
    desc->dwRefreshRate = session.display()->gdiInfo().ulVRefresh;
    desc->ddpfPixelFormat = v.ddpfDisplay;
    return DD_OK;
}

HRESULT DirectDraw::GetCaps(DDCAPS* driver, DDCAPS* hel) {
    if (driver == nullptr && hel == nullptr)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    const DDCORECAPS& c = State().hal.ddCaps;
    // The values are given by position, so their order must follow the fields of DDCAPS.
    if (driver != nullptr)
        *driver = DDCAPS{sizeof(DDCAPS),       c.dwCaps,        c.dwCKeyCaps,
                         c.dwFXCaps,           c.dwVidMemTotal, c.dwMaxVisibleOverlays,
                         State().fourCCCount,  c.ddsCaps,       c.dwMinOverlayStretch,
                         c.dwMaxOverlayStretch};
    // No emulated capabilities are reported, although Blt draws here what the driver declines.
    if (hel != nullptr)
        *hel = DDCAPS{sizeof(DDCAPS), 0, 0, 0, 0, 0, 0, {0}, 0, 0};
    return DD_OK;
}

HRESULT DirectDraw::GetFourCCCodes(DWORD* count, DWORD* codes) {
    if (count == nullptr)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    const Runtime& r = State();
    // A caller can ask for the count with null codes and then call again with a buffer. With room
    // for 2 of 5 codes, 2 are copied and *count still becomes 5.
    if (codes != nullptr)
        std::copy_n(r.fourCC, std::min(*count, r.fourCCCount), codes);
    *count = r.fourCCCount;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) {
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || !(desc->dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    const DWORD caps = desc->ddsCaps.dwCaps;
    const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    // Surfaces live in video memory here, so one asked for in system memory is refused. A primary
    // cannot be an overlay as well.
    if ((caps & DDSCAPS_SYSTEMMEMORY) || (primary && (caps & DDSCAPS_OVERLAY)))
        return DDERR_INVALIDCAPS;
    // A surface other than the primary needs its own size, from 1 to 65535 each way. A primary's
    // size is ignored and taken from the mode.
    if (!primary &&
        (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
         desc->dwHeight == 0 || desc->dwWidth > 0xFFFF || desc->dwHeight > 0xFFFF))
        return DDERR_INVALIDPARAMS;
    // The primary has the display's format, so a caller may not name one.
    if (primary && (desc->dwFlags & DDSD_PIXELFORMAT))
        return DDERR_INVALIDPIXELFORMAT;
    DWORD backBuffers = 0;
    // A flipping chain needs the complex flag and 1 to 8 back buffers. Without DDSCAPS_FLIP a
    // back-buffer count is ignored and one surface is made.
    if (caps & DDSCAPS_FLIP) {
        if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
            desc->dwBackBufferCount == 0 || desc->dwBackBufferCount > 8)
            return DDERR_INVALIDCAPS;
        backBuffers = desc->dwBackBufferCount;
    }

    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    // Comes after the checks, so a call with bad parameters does not use up an injected failure. A
    // primary is exempt.
    if (!primary && State().failCreations != 0) {
        --State().failCreations;
        return DDERR_OUTOFVIDEOMEMORY;
    }
    // Owned locally until all has succeeded: a failed placement returns and frees the chain with
    // its surfaces, before the owner's count or the list has changed.
    auto chain = std::make_unique<Chain>();
    chain->owner = this;
    chain->desc = *desc;
    // One more than the back buffers: a count of 2 makes the front and two behind it.
    for (DWORD i = 0; i <= backBuffers; ++i)
        chain->members.push_back(std::make_unique<Surface>(chain.get(), i));
    if (const HRESULT hr = Place(chain.get()); hr != DD_OK)
        return hr;
    // The pitch goes back to the caller. The chain's copy was made earlier and stays as requested.
    desc->lPitch = chain->members[0]->global().lPitch;
    desc->dwFlags |= DDSD_PITCH;
    // The chain's hold on this object, given back by the last Surface::Release.
    AddRef();
    State().chains.push_back(chain.get());
    *out = chain.release()->members[0].get();
    return DD_OK;
}

// The driver's vertical-blank callback with `flags`; *inVB takes its answer to the test.
HRESULT CallWaitForVerticalBlank(DWORD flags, BOOL* inVB) {
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    Runtime& r = State();
    if (r.callbacks.WaitForVerticalBlank == nullptr)
        return DDERR_UNSUPPORTED;
    DD_WAITFORVERTICALBLANKDATA d{&r.global, flags, 0, 0, DD_OK, nullptr};
    // A declined call leaves *inVB untouched.
    if (r.callbacks.WaitForVerticalBlank(&d) != DDHAL_DRIVER_HANDLED)
        return DDERR_INVALIDPARAMS; // a wait mode the driver does not know
    if (inVB != nullptr)
        *inVB = d.bIsInVB ? TRUE : FALSE;
    return d.ddRVal;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD dwFlags, HANDLE) {
    // Just the two blocking waits are open to callers. The test mode has its own entry in
    // GetVerticalBlankStatus.
    if (dwFlags != DDWAITVB_BLOCKBEGIN && dwFlags != DDWAITVB_BLOCKEND)
        return DDERR_INVALIDPARAMS;
    return CallWaitForVerticalBlank(dwFlags, nullptr);
}

HRESULT DirectDraw::GetVerticalBlankStatus(BOOL* inVB) {
    if (inVB == nullptr)
        return DDERR_INVALIDPARAMS;
    return CallWaitForVerticalBlank(DDWAITVB_I_TESTVB, inVB);
}

HRESULT DirectDraw::GetScanLine(DWORD* line) {
    if (line == nullptr)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    Runtime& r = State();
    if (r.callbacks.GetScanLine == nullptr)
        return DDERR_UNSUPPORTED;
    DD_GETSCANLINEDATA d{&r.global, 0, DD_OK, nullptr};
    // There is no substitute for the scan line here, so a driver that declines counts as one
    // without the callback. Otherwise the line is stored whatever the driver's result, and the
    // caller judges by the return value.
    if (r.callbacks.GetScanLine(&d) != DDHAL_DRIVER_HANDLED)
        return DDERR_UNSUPPORTED;
    *line = d.dwScanLine;
    return d.ddRVal;
}

// ---- surfaces -----------------------------------------------------------------------------------

// The runtime's entry for a surface call: the session entered and the surface not lost.
HRESULT EnterFor(Session& session, const Surface* s) {
    // Enter runs before the test because it can advance the generation. Its DDERR_GENERIC becomes
    // a lost surface, as a surface whose display is gone has no memory either.
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr == DDERR_GENERIC ? DDERR_SURFACELOST : hr;
    return s->Lost() ? DDERR_SURFACELOST : DD_OK;
}

// The driver's lock flush for a surface the runtime is about to touch; false when the surface
// is busy and the caller may not wait.
HRESULT FlushForCpu(Surface* s, DWORD lockFlags) {
    // Returns DD_OK when the memory may be touched, else the driver's error. The lock is wanted
    // for its waiting alone and is given back at once; the session's device lock then keeps other
    // sessions from the driver while the pixels are drawn.
    Runtime& r = State();
    if (r.surfaceCallbacks.Lock == nullptr)
        return DD_OK;
    // The rectangle stays unset, so the driver is asked about the surface as a whole.
    DD_LOCKDATA d{};
    d.lpDD = &r.global;
    d.lpDDSurface = &s->local();
    d.dwFlags = lockFlags;
    // A driver that declines the lock is taken to have nothing pending.
    if (r.surfaceCallbacks.Lock(&d) == DDHAL_DRIVER_HANDLED && d.ddRVal != DD_OK)
        return d.ddRVal;
    if (r.surfaceCallbacks.Unlock != nullptr) {
        DD_UNLOCKDATA u{&r.global, &s->local(), DD_OK, nullptr};
        r.surfaceCallbacks.Unlock(&u);
    }
    return DD_OK;
}

// A blit the driver declined, drawn on the memory of the caller's view: a colour fill, or a
// ROP3 without a pattern from a source of the same size, with the source or destination key.
HRESULT SoftwareBlt(Surface* dest, const RECTL& rd, Surface* src, const RECTL& rs, DWORD flags,
                    const DDBLTFX& fx) {
    // One pixel size serves both surfaces: the loops copy pixel values and convert no formats.
    const ULONG b = BytesPerPixel(dest->global().ddpfSurface);
    BYTE* dbase = dest->Memory();
    if (dbase == nullptr)
        return DDERR_GENERIC;
    const LONG w = rd.right - rd.left, h = rd.bottom - rd.top;
    const LONG dpitch = dest->global().lPitch;
    // Two bytes give 0xFFFF. Four bytes are handled apart because shifting a 32-bit value by 32 is
    // undefined.
    const DWORD mask = b >= 4 ? 0xFFFFFFFF : (1u << (8 * b)) - 1;
    // Blt has made sure that exactly one of fill and raster operation is set, so no DDBLT_ROP
    // means a fill.
    if (!(flags & DDBLT_ROP)) {
        for (LONG y = 0; y < h; ++y) {
            // At 16 bits with a pitch of 1280, a rectangle at left 10, top 2 starts 2 * 1280 + 10
            // * 2 = 2580 bytes in.
            BYTE* p = dbase + (rd.top + y) * dpitch + rd.left * b;
            for (LONG x = 0; x < w; ++x)
                StorePixel(p + x * b, fx.dwFillColor, b);
        }
        return DD_OK;
    }
    // The ROP3 code sits in bits 16 to 23 of the raster operation: SRCCOPY, 0x00CC0020, gives
    // 0xCC.
    const ULONG rop = (fx.dwROP >> 16) & 0xFF;
    if (RopReadsPattern(rop) || src == nullptr)
        return DDERR_UNSUPPORTED;
    BYTE* sbase = src->Memory();
    if (sbase == nullptr)
        return DDERR_GENERIC;
    const LONG spitch = src->global().lPitch;
    // Rows and columns in the order that keeps an overlapping copy within one surface intact.
    const bool up = src == dest && rs.top < rd.top;
    const bool back = src == dest && rs.left < rd.left;
    // A whole source row is read before its destination row is written, so a sideways overlap
    // cannot feed changed pixels back into the copy.
    std::vector<DWORD> row(static_cast<std::size_t>(w));
    for (LONG i = 0; i < h; ++i) {
        // Moving three rows down by one within a surface goes 2, 1, 0. From the top, row 0 would
        // overwrite row 1 before it was read.
        const LONG y = up ? h - 1 - i : i;
        const BYTE* sp = sbase + (rs.top + y) * spitch + rs.left * b;
        BYTE* dp = dbase + (rd.top + y) * dpitch + rd.left * b;
        for (LONG x = 0; x < w; ++x)
            row[static_cast<std::size_t>(x)] = LoadPixel(sp + x * b, b);
        for (LONG j = 0; j < w; ++j) {
            const LONG x = back ? w - 1 - j : j;
            const DWORD s = row[static_cast<std::size_t>(x)];
            const DWORD d = LoadPixel(dp + x * b, b);
            // The source key marks transparent pixels: a match leaves the destination as it is.
            // The key is cut to the pixel's width, since a loaded pixel has no higher bits. Just
            // the low value counts, not a range.
            if ((flags & DDBLT_KEYSRCOVERRIDE) &&
                s == (fx.ddckSrcColorkey.dwColorSpaceLowValue & mask))
                continue;
            // The destination key works the other way round: a pixel is drawn just where the
            // destination holds the key.
            if ((flags & DDBLT_KEYDESTOVERRIDE) &&
                d != (fx.ddckDestColorkey.dwColorSpaceLowValue & mask))
                continue;
            StorePixel(dp + x * b, RopNoPattern(rop, s, d) & mask, b);
        }
    }
    return DD_OK;
}

// Checks everything first, offers the blit to the driver and draws it here if declined. Both ways
// get the same checked rectangles, flags and effects.
HRESULT Surface::Blt(RECTL* destRect, IDirectDrawSurface* srcSurface, RECTL* srcRect, DWORD dwFlags,
                     DDBLTFX* fx) {
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    Surface* src = nullptr;
    // Tells a null source, which a fill may have, from a pointer that is no live surface.
    if (srcSurface != nullptr && (src = FindSurface(srcSurface)) == nullptr)
        return DDERR_INVALIDOBJECT;
    if (src != nullptr && src->Lost())
        return DDERR_SURFACELOST;
    const bool fill = (dwFlags & DDBLT_COLORFILL) != 0;
    const bool rop = (dwFlags & DDBLT_ROP) != 0;
    // The flags must hold exactly one of fill and raster operation; equal values mean both or
    // neither. Either kind needs fx, for the colour or for the operation's code.
    if (fill == rop || fx == nullptr || (rop && src == nullptr))
        return DDERR_INVALIDPARAMS;
    // The source rectangle stays all zero for a fill without a source.
    RECTL rd, rs{};
    if (const HRESULT hr = CheckRect(destRect, global_.wWidth, global_.wHeight, &rd); hr != DD_OK)
        return hr;
    if (src != nullptr) {
        if (const HRESULT hr = CheckRect(srcRect, src->global().wWidth, src->global().wHeight, &rs);
            hr != DD_OK)
            return hr;
        // No stretching: the source is as large as the destination.
        if (rs.right - rs.left != rd.right - rd.left || rs.bottom - rs.top != rd.bottom - rd.top)
            return DDERR_UNSUPPORTED;
    }
    // A copy, so that putting in the surfaces' keys does not change the caller's structure.
    DDBLTFX effects = *fx;
    // Other flags are dropped here. DDBLT_KEYSRC and DDBLT_KEYDEST are turned into their override
    // forms below.
    DWORD flags = dwFlags & (DDBLT_COLORFILL | DDBLT_ROP | DDBLT_KEYSRCOVERRIDE |
                             DDBLT_KEYDESTOVERRIDE | DDBLT_WAIT);
    // A surface's own keys reach the driver as overrides.
    if ((dwFlags & DDBLT_KEYSRC) && src != nullptr) {
        // Asking for the source's own key is an error until SetColorKey has set one.
        if (!(src->local().dwFlags & DDRAWISURF_HASCKEYSRCBLT))
            return DDERR_INVALIDPARAMS;
        effects.ddckSrcColorkey = src->local().ddckCKSrcBlt;
        flags |= DDBLT_KEYSRCOVERRIDE;
    }
    if (dwFlags & DDBLT_KEYDEST) {
        effects.ddckDestColorkey = local_.ddckCKDestBlt;
        flags |= DDBLT_KEYDESTOVERRIDE;
    }
    // The waiting is done by the loop below, so the driver gets the blit without DDBLT_WAIT.
    const DWORD driverFlags = flags & ~DDBLT_WAIT;
    for (;;) {
        if (r.surfaceCallbacks.Blt == nullptr)
            break;
        // Built anew for each try, as the driver may have written to the last one.
        DD_BLTDATA d{};
        d.lpDD = &r.global;
        d.lpDDDestSurface = &local_;
        d.rDest = rd;
        d.lpDDSrcSurface = src != nullptr ? &src->local() : nullptr;
        d.rSrc = rs;
        d.dwFlags = driverFlags;
        d.bltFX = effects;
        if (r.surfaceCallbacks.Blt(&d) != DDHAL_DRIVER_HANDLED)
            break;
        // A busy driver is asked again just when the caller agreed to wait. Any other answer, good
        // or bad, is final and does not lead to the software path.
        if (d.ddRVal != DDERR_WASSTILLDRAWING || !(dwFlags & DDBLT_WAIT))
            return d.ddRVal;
        // The session lives on between tries, so both locks stay held.
        PlatformPause();
    }
    const DWORD lockFlags = (dwFlags & DDBLT_WAIT) ? DDLOCK_WAIT : 0;
    if (const HRESULT hr = FlushForCpu(this, lockFlags); hr != DD_OK)
        return hr;
    // A copy within one surface has been flushed already, so the source is flushed just when it is
    // another surface.
    if (src != nullptr && src != this) {
        if (const HRESULT hr = FlushForCpu(src, lockFlags); hr != DD_OK)
            return hr;
    }
    return SoftwareBlt(this, rd, src, rs, driverFlags, effects);
}

HRESULT Surface::Flip(IDirectDrawSurface* targetOverride, DWORD dwFlags) {
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    auto& members = chain_->members;
    // A flip starts from the front surface and needs at least one more to take memory from.
    if (index_ != 0 || members.size() < 2)
        return DDERR_NOTFLIPPABLE;
    std::size_t target = 1;
    if (targetOverride != nullptr) {
        Surface* t = FindSurface(targetOverride);
        // The override must be another surface of this chain, since the flip trades memory with
        // it.
        if (t == nullptr || t->chain() != chain_ || t == this)
            return DDERR_INVALIDPARAMS;
        target = static_cast<std::size_t>(
            std::find_if(members.begin(), members.end(),
                         [t](const std::unique_ptr<Surface>& m) { return m.get() == t; }) -
            members.begin());
    }
    for (;;) {
        DD_FLIPDATA d{&r.global, &local_, &members[target]->local(), dwFlags, DD_OK, nullptr};
        // Nothing here can stand in for a flip, so a missing callback and a declined call both end
        // as unsupported.
        if (r.surfaceCallbacks.Flip == nullptr ||
            r.surfaceCallbacks.Flip(&d) != DDHAL_DRIVER_HANDLED)
            return DDERR_UNSUPPORTED;
        if (d.ddRVal == DDERR_WASSTILLDRAWING && (dwFlags & DDFLIP_WAIT)) {
            PlatformPause();
            continue;
        }
        // Returns before any memory changes hands, so after a failed flip each surface keeps its
        // buffer.
        if (d.ddRVal != DD_OK)
            return d.ddRVal;
        break;
    }
    // The memory moves, the roles stay: the front takes the target's buffer; in a plain flip each
    // back buffer takes the next one's and the last takes the old front's.
    auto memoryOf = [](Surface& s) {
        return std::pair{s.global().fpVidMem, s.global().dwReserved1};
    };
    auto give = [](Surface& s, std::pair<FLATPTR, ULONG_PTR> m) {
        s.global().fpVidMem = m.first;
        s.global().dwReserved1 = m.second;
    };
    // Saved first because member 0 is the first to be overwritten.
    const auto front = memoryOf(*members[0]);
    // With an override just two surfaces trade places: buffers A, B, C flipped to member 2 become
    // C, B, A.
    if (targetOverride != nullptr) {
        give(*members[0], memoryOf(*members[target]));
        give(*members[target], front);
    } else {
        // Buffers A, B, C become B, C, A. Walking forward works because each step reads a member
        // that has not been overwritten yet.
        for (std::size_t i = 0; i + 1 < members.size(); ++i)
            give(*members[i], memoryOf(*members[i + 1]));
        give(*members.back(), front);
    }
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) {
    if (caps == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The runtime's lock is enough, as no driver call is made. For the same reason this does not
    // notice a new display until some other call enters a session.
    std::lock_guard guard(State().lock);
    if (Lost())
        return DDERR_SURFACELOST;
    for (auto& m : chain_->members) {
        // A surface matches when it has all the asked flags, and it may have more. The first in
        // chain order wins, and the surface asked is passed over.
        if (m.get() != this && (m->local().ddsCaps.dwCaps & caps->dwCaps) == caps->dwCaps) {
            // The caller gets a reference to release, though it counts for the whole chain.
            m->AddRef();
            *out = m.get();
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT Surface::GetBltStatus(DWORD dwFlags) {
    if (dwFlags != DDGBS_CANBLT && dwFlags != DDGBS_ISBLTDONE)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    // A driver that cannot report, or declines to, is taken as idle.
    if (r.surfaceCallbacks.GetBltStatus == nullptr)
        return DD_OK;
    DD_GETBLTSTATUSDATA d{&r.global, &local_, dwFlags, DD_OK, nullptr};
    return r.surfaceCallbacks.GetBltStatus(&d) == DDHAL_DRIVER_HANDLED ? d.ddRVal : DD_OK;
}

HRESULT Surface::GetFlipStatus(DWORD dwFlags) {
    if (dwFlags != DDGFS_CANFLIP && dwFlags != DDGFS_ISFLIPDONE)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    // As with blits, no callback or no answer means no flip is pending.
    if (r.surfaceCallbacks.GetFlipStatus == nullptr)
        return DD_OK;
    DD_GETFLIPSTATUSDATA d{&r.global, &local_, dwFlags, DD_OK, nullptr};
    return r.surfaceCallbacks.GetFlipStatus(&d) == DDHAL_DRIVER_HANDLED ? d.ddRVal : DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* desc) {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    // A lost surface can still be described: the records keep their last values, and the driver is
    // not needed.
    std::lock_guard guard(State().lock);
    Describe(desc);
    return DD_OK;
}

// The runtime's lock must be held. It clears the whole structure, so Lock adds the address after
// this call.
void Surface::Describe(DDSURFACEDESC* desc) const {
    *desc = DDSURFACEDESC{};
    desc->dwSize = sizeof(DDSURFACEDESC);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = global_.wWidth;
    desc->dwHeight = global_.wHeight;
    desc->lPitch = global_.lPitch;
    desc->ddpfPixelFormat = global_.ddpfSurface;
    desc->ddsCaps = local_.ddsCaps;
    // Just the front surface reports the count: a chain of three gives 2.
    if (chain_->members.size() > 1 && index_ == 0) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = static_cast<DWORD>(chain_->members.size() - 1);
    }
}

// The four keys and their local-record fields.
DDCOLORKEY* KeyField(DD_SURFACE_LOCAL& l, DWORD which) {
    // Exactly one key must be named; a combination of flags matches no case and gives null. The
    // caller treats that as a bad parameter.
    switch (which) {
    case DDCKEY_DESTOVERLAY:
        return &l.ddckCKDestOverlay;
    case DDCKEY_SRCOVERLAY:
        return &l.ddckCKSrcOverlay;
    case DDCKEY_DESTBLT:
        return &l.ddckCKDestBlt;
    case DDCKEY_SRCBLT:
        return &l.ddckCKSrcBlt;
    default:
        return nullptr;
    }
}
// The source-overlay and destination-blit keys have no flag here. They give 0, which changes
// nothing when it is ORed in.
DWORD KeyFlag(DWORD which) {
    return which == DDCKEY_DESTOVERLAY ? DDRAWISURF_HASCKEYDESTOVERLAY
           : which == DDCKEY_SRCBLT    ? DDRAWISURF_HASCKEYSRCBLT
                                       : 0;
}

HRESULT Surface::GetColorKey(DWORD dwFlags, DDCOLORKEY* key) {
    std::lock_guard guard(State().lock);
    // The flags must name the key alone: DDCKEY_COLORSPACE added to it fails here, while
    // SetColorKey removes it. A key that was not set reads as zero.
    DDCOLORKEY* field = KeyField(local_, dwFlags);
    if (field == nullptr || key == nullptr)
        return DDERR_INVALIDPARAMS;
    *key = *field;
    return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD dwFlags, DDCOLORKEY* key) {
    DDCOLORKEY* field = KeyField(local_, dwFlags & ~DDCKEY_COLORSPACE);
    if (field == nullptr || key == nullptr)
        return DDERR_INVALIDPARAMS;
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    // The driver is asked first and the record changes just after it agrees, so a refused key
    // leaves the old one in force. A missing callback or a declined call counts as agreement.
    if (r.surfaceCallbacks.SetColorKey != nullptr) {
        DD_SETCOLORKEYDATA d{&r.global, &local_, dwFlags, *key, DD_OK, nullptr};
        if (r.surfaceCallbacks.SetColorKey(&d) == DDHAL_DRIVER_HANDLED && d.ddRVal != DD_OK)
            return d.ddRVal;
    }
    *field = *key;
    local_.dwFlags |= KeyFlag(dwFlags & ~DDCKEY_COLORSPACE);
    return DD_OK;
}

HRESULT Surface::IsLost() {
    std::lock_guard guard(State().lock);
    return Lost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::Restore() {
    // Enter comes first because it enables the driver on the new PDEV, and Place needs the new
    // mode's size and format.
    Session session;
    if (const HRESULT hr = session.Enter(); hr != DD_OK)
        return hr;
    if (!Lost())
        return DD_OK;
    // The overlay went with its memory, and the caller must show it again with UpdateOverlay.
    chain_->overlayShown = false;
    // Places the whole chain, so restoring one member restores all. Colour keys survive; the
    // caller must draw the contents again.
    return Place(chain_);
}

HRESULT Surface::Lock(RECTL* rect, DDSURFACEDESC* desc, DWORD dwFlags, HANDLE) {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    // The session ends with this call, so no lock of the runtime or the device is held while the
    // caller uses the address.
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    RECTL area;
    if (const HRESULT hr = CheckRect(rect, global_.wWidth, global_.wHeight, &area); hr != DD_OK)
        return hr;
    Runtime& r = State();
    // Comes after the checks, so just an otherwise valid lock uses up an injected answer. A caller
    // that waits never sees one.
    if (r.stillDrawingLocks != 0 && (dwFlags & DDLOCK_WAIT) == 0) {
        --r.stillDrawingLocks;
        return DDERR_WASSTILLDRAWING;
    }
    BYTE* address = nullptr;
    if (r.surfaceCallbacks.Lock != nullptr) {
        DD_LOCKDATA d{};
        d.lpDD = &r.global;
        d.lpDDSurface = &local_;
        // The area is filled in either way; this tells the driver whether the caller gave a
        // rectangle.
        d.bHasRect = rect != nullptr;
        d.rArea = area;
        d.dwFlags = dwFlags;
        if (r.surfaceCallbacks.Lock(&d) == DDHAL_DRIVER_HANDLED) {
            if (d.ddRVal != DD_OK)
                return d.ddRVal;
            address = static_cast<BYTE*>(d.lpSurfData);
        }
    }
    // Reached when the driver has no lock, declines it, or accepts it without giving an address.
    if (address == nullptr) {
        BYTE* base = Memory();
        if (base == nullptr)
            return DDERR_GENERIC;
        // With a pitch of 2560 and 4 bytes per pixel, a rectangle at left 5, top 3 starts at 3 *
        // 2560 + 5 * 4 = 7700 bytes.
        address = base + area.top * global_.lPitch +
                  area.left * static_cast<LONG>(BytesPerPixel(global_.ddpfSurface));
    }
    // Counted once there is an address to give, so a failed lock needs no Unlock.
    ++locks;
    Describe(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = address;
    return DD_OK;
}

HRESULT Surface::Unlock(PVOID) {
    Session session;
    // The result is held back so that the count goes down even for a surface lost while it was
    // locked. The caller still learns of the loss.
    const HRESULT entered = EnterFor(session, this);
    if (locks == 0)
        return DDERR_NOTLOCKED;
    --locks;
    if (entered != DD_OK)
        return entered;
    Runtime& r = State();
    // The driver hears of the unlock even when the address was worked out here, because it was
    // offered the lock too.
    if (r.surfaceCallbacks.Unlock != nullptr) {
        DD_UNLOCKDATA d{&r.global, &local_, DD_OK, nullptr};
        if (r.surfaceCallbacks.Unlock(&d) == DDHAL_DRIVER_HANDLED)
            return d.ddRVal;
    }
    return DD_OK;
}

HRESULT Surface::UpdateOverlay(RECTL* srcRect, IDirectDrawSurface* destSurface, RECTL* destRect,
                               DWORD dwFlags, DDOVERLAYFX* fx) {
    if (!(local_.ddsCaps.dwCaps & DDSCAPS_OVERLAY))
        return DDERR_NOTAOVERLAYSURFACE;
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Surface* dest = FindSurface(destSurface);
    // An overlay is shown over a primary. A destination is needed even to hide it.
    if (dest == nullptr || !(dest->local().ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
        return DDERR_INVALIDOBJECT;
    if (dest->Lost())
        return DDERR_SURFACELOST;
    if ((dwFlags & DDOVER_KEYDESTOVERRIDE) && fx == nullptr)
        return DDERR_INVALIDPARAMS;
    Runtime& r = State();
    if (r.surfaceCallbacks.UpdateOverlay == nullptr)
        return DDERR_UNSUPPORTED;
    DD_UPDATEOVERLAYDATA d{};
    d.lpDD = &r.global;
    d.lpDDDestSurface = &dest->local();
    d.lpDDSrcSurface = &local_;
    d.dwFlags = dwFlags;
    if (fx != nullptr)
        d.overlayFX = *fx;
    // Hiding uses no rectangles, so they are neither checked nor passed on.
    if (!(dwFlags & DDOVER_HIDE)) {
        if (const HRESULT hr = CheckRect(srcRect, global_.wWidth, global_.wHeight, &d.rSrc);
            hr != DD_OK)
            return hr;
        // The window may reach past the screen (the driver places what shows), but it must have
        // an area.
        d.rDest = destRect != nullptr ? *destRect
                                      : RECTL{0, 0, static_cast<LONG>(dest->global().wWidth),
                                              static_cast<LONG>(dest->global().wHeight)};
        if (Empty(d.rDest))
            return DDERR_INVALIDRECT;
    }
    if (r.surfaceCallbacks.UpdateOverlay(&d) != DDHAL_DRIVER_HANDLED)
        return DDERR_UNSUPPORTED;
    // The chain's record follows the driver, so a refused call changes nothing. With neither the
    // hide nor the show flag, the overlay stays as visible as it was.
    if (d.ddRVal == DD_OK) {
        if (dwFlags & DDOVER_HIDE)
            chain_->overlayShown = false;
        else if (dwFlags & DDOVER_SHOW)
            chain_->overlayShown = true;
        chain_->overlayDest = dest;
    }
    return d.ddRVal;
}

HRESULT Surface::SetOverlayPosition(LONG x, LONG y) {
    if (!(local_.ddsCaps.dwCaps & DDSCAPS_OVERLAY))
        return DDERR_NOTAOVERLAYSURFACE;
    Session session;
    if (const HRESULT hr = EnterFor(session, this); hr != DD_OK)
        return hr;
    Runtime& r = State();
    // Moving needs the destination remembered by UpdateOverlay. It is gone once the overlay is
    // hidden, restored after a loss or its destination destroyed.
    if (!chain_->overlayShown || chain_->overlayDest == nullptr)
        return DDERR_OVERLAYNOTVISIBLE;
    if (r.surfaceCallbacks.SetOverlayPosition == nullptr)
        return DDERR_UNSUPPORTED;
    DD_SETOVERLAYPOSITIONDATA d{&r.global, &local_, &chain_->overlayDest->local(), x, y,
                                DD_OK,     nullptr};
    if (r.surfaceCallbacks.SetOverlayPosition(&d) != DDHAL_DRIVER_HANDLED)
        return DDERR_UNSUPPORTED;
    return d.ddRVal;
}

} // namespace

HRESULT DirectDrawCreate(GUID* lpGUID, IDirectDraw** lplpDD, IUnknown* pUnkOuter) {
    // A null GUID means the primary display, the one this runtime drives; any other is refused.
    if (lplpDD == nullptr || lpGUID != nullptr)
        return DDERR_INVALIDPARAMS;
    *lplpDD = nullptr;
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    Session session;
    Runtime& r = State();
    // True lets the first object enable the driver, although none is counted yet. DDERR_GENERIC
    // means there is no display here, which the caller sees as missing hardware.
    if (const HRESULT hr = session.Enter(true); hr != DD_OK)
        return hr == DDERR_GENERIC ? DDERR_NODIRECTDRAWHW : hr;
    const ProcessId pid = plat::CurrentProcess();
    // Makes an entry with no objects and epoch 0 when the process has none.
    Mapping& m = r.mappings[pid];
    // The first object maps the view and later ones share it. An older epoch means the view
    // belonged to a display that is gone, so it is made again.
    if (m.objects == 0 || m.epoch != r.epoch.load()) {
        // The process's view of video memory, made by the driver for the caller's own process.
        DD_MAPMEMORYDATA d{&r.global, TRUE, plat::CurrentProcessHandle(), 0, DD_OK};
        if (r.callbacks.MapMemory == nullptr || r.callbacks.MapMemory(&d) != DDHAL_DRIVER_HANDLED ||
            d.ddRVal != DD_OK) {
            // Removes just an entry made by this call. Earlier objects still need theirs for their
            // count.
            if (m.objects == 0)
                r.mappings.erase(pid);
            // Undoes the enabling done by Enter above when there is no object to keep it for.
            if (r.objects == 0)
                session.Disable();
            return DDERR_GENERIC;
        }
        m.fpProcess = d.fpProcess;
        m.epoch = r.epoch.load();
    }
    // Counted after the last step that reports failure, so an error return leaves both counts as
    // they were. DropObject takes each down by one.
    ++m.objects;
    ++r.objects;
    auto* dd = new DirectDraw(pid);
    r.live.push_back(dd);
    *lplpDD = dd;
    return DD_OK;
}

namespace plat::ddraw {

// Sets the number of coming creations, other than primaries, that fail for lack of video memory.
// It replaces what was left, and 0 cancels it.
void FailSurfaceCreations(ULONG count) {
    std::lock_guard guard(State().lock);
    State().failCreations = count;
}

// Replaces the number of coming busy answers. Just locks without DDLOCK_WAIT use them up.
void StillDrawingLocks(ULONG count) {
    std::lock_guard guard(State().lock);
    State().stillDrawingLocks = count;
}

} // namespace plat::ddraw

namespace plat::internal {

// A process that ends without releasing its DirectDraw objects: the system destroys their
// surfaces (their video memory goes back to the driver) and the objects, as if the process had
// released everything. Runs with the process current, before its memory goes.
void DirectDrawProcessExit(ProcessId pid) {
    std::vector<Chain*> chains;
    std::vector<DirectDraw*> objects;
    {
        // One session covers the whole rundown, so no other thread sees the process half removed.
        // DestroyChain and DropObject enter it again for each item.
        Session session;
        Runtime& r = State();
        // The chains are gathered first because DestroyChain erases from r.chains, which would
        // break a loop running over it.
        for (Chain* c : r.chains) {
            if (c->owner->pid() == pid)
                chains.push_back(c);
        }
        // Chains go before objects: dropping the last object unmaps the view and may disable the
        // driver, which is still needed to destroy the surfaces.
        for (Chain* c : chains)
            DestroyChain(c, session);
        // Gathered first for the same reason: DropObject erases from r.live.
        for (DirectDraw* dd : r.live) {
            if (dd->pid() == pid)
                objects.push_back(dd);
        }
        for (DirectDraw* dd : objects)
            DropObject(dd, session);
    }
    // Deleted directly and not through Release, since the process will not give back the
    // references it still holds. The runtime's lists no longer name them, so this can wait until
    // the locks are released.
    for (Chain* c : chains)
        delete c;
    for (DirectDraw* dd : objects)
        delete dd;
}

// Clears both injected counters, so that faults one test left unused do not reach the next.
void ResetDirectDrawFaults() {
    std::lock_guard guard(State().lock);
    State().failCreations = 0;
    State().stillDrawingLocks = 0;
}

} // namespace plat::internal

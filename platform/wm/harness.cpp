// The window-manager harness: loading a display driver's function table, the enable and
// disable sequence of one device, and the routing of drawing calls between the driver and the
// engine. See harness.h.
#include "harness.h"

#include "windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>

namespace plat::wm {
namespace {

// The name GDI gives the device in DrvEnablePDEV.
constexpr WCHAR kDeviceName[] = u"\\\\.\\DISPLAY1";

// The functions without which the window manager cannot run a display device.
constexpr ULONG kRequiredFunctions[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV,
                                        INDEX_DrvDisablePDEV, INDEX_DrvEnableSurface,
                                        INDEX_DrvDisableSurface};

// The slot is cast to the prototype the caller names, without a test for null. Callers therefore
// either ask for a function from kRequiredFunctions, which the loader has checked, or compare the
// result with nullptr before calling it.
template <typename Fn> Fn DeviceFunction(EngDevice& device, ULONG index) {
    return reinterpret_cast<Fn>(device.functions[index]);
}

// The device that draws on `pso` for a call with this hook and Drv index: the surface must be
// an engine surface associated with a device, list the hook, and the device must export the
// function. nullptr otherwise.
EngDevice* HookingDevice(SURFOBJ* pso, FLONG hook, ULONG index) {
    const EngSurface* surface = SurfaceFromObject(pso);
    if (surface == nullptr || (surface->flHooks & hook) == 0 || surface->so.hdev == nullptr) {
        return nullptr;
    }
    EngDevice* device = DeviceFromHandle(surface->so.hdev);
    // The device comes from the surface, not from the DisplayDevice the call was made on, so a
    // drawing call follows its surface to whichever device owns it.
    return device->functions[index] != nullptr ? device : nullptr;
}

// For the engine's own drawing, the device that owns the target (if any) is locked as well: the
// engine may call back into that driver (DrvSynchronize, DrvRealizeBrush).
std::optional<std::unique_lock<std::recursive_mutex>> LockOwner(SURFOBJ* pso) {
    // A surface without a device yields an empty optional and takes no lock. Otherwise the lock
    // travels in the return value, so the caller must keep it in a variable until the engine
    // routine has returned.
    const EngSurface* surface = SurfaceFromObject(pso);
    if (surface == nullptr || surface->so.hdev == nullptr) {
        return std::nullopt;
    }
    return std::unique_lock<std::recursive_mutex>(DeviceFromHandle(surface->so.hdev)->lock);
}

// A drawing call whose driver function has the engine routine's prototype: to the target's driver
// when the target hooks the call, else to the engine with the target's owner locked.
template <typename... Args>
BOOL Route(FLONG hook, ULONG index, BOOL (*engine)(SURFOBJ*, Args...), SURFOBJ* target,
           std::type_identity_t<Args>... args) {
    if (EngDevice* device = HookingDevice(target, hook, index)) {
        std::lock_guard guard(device->lock);
        // The engine routine's own pointer type is used for the driver's slot, so this is right
        // only for Drv and Eng pairs with identical prototypes. The argument types come from that
        // pointer alone, and the values passed are converted to them.
        return DeviceFunction<decltype(engine)>(*device, index)(target, args...);
    }
    auto guard = LockOwner(target);
    return engine(target, args...);
}

// A copy of an engine bitmap, rows in the same order; nullptr for none or when no copy can be
// made.
HSURF CopyBitmap(SURFOBJ* so) {
    // A surface without a bits pointer cannot be read here, so it counts as having nothing to
    // copy.
    if (so == nullptr || so->pvScan0 == nullptr) {
        return nullptr;
    }
    // Null bits make the engine allocate the pixels, so the copy does not depend on the caller's
    // memory. Top-down order gives the target a positive stride, which the row size below relies
    // on.
    const HBITMAP copy =
        EngCreateBitmap(so->sizlBitmap, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr);
    SURFOBJ* target = copy != nullptr ? EngLockSurface(copy) : nullptr;
    if (target == nullptr) {
        if (copy != nullptr) {
            EngDeleteSurface(copy);
        }
        return nullptr;
    }
    // The smaller stride is copied so that neither row is overrun. A bottom-up source has a
    // negative lDelta: with -4, row 2 starts at pvScan0 - 8, yet the row is still 4 bytes long,
    // hence the absolute value here and the signed offset in the loop.
    const auto rowBytes = static_cast<std::size_t>(std::min(std::abs(so->lDelta), target->lDelta));
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        std::memcpy(
            static_cast<BYTE*>(target->pvScan0) + static_cast<std::ptrdiff_t>(y) * target->lDelta,
            static_cast<const BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta,
            rowBytes);
    }
    // Only the lock ends here. The handle passes to the caller, who must delete it with
    // EngDeleteSurface, as ForgetPointer does.
    EngUnlockSurface(target);
    return copy;
}

} // namespace

// The low byte of a mix is the foreground R2 code and the next byte the background one; higher
// bits are ignored. The ROP3 of the foreground goes into the low byte of the result and that of
// the background into the second.
bool Rop4FromMix(ULONG mix, ULONG* rop4) {
    const ULONG foreground = mix & 0xFF;
    ULONG background = (mix >> 8) & 0xFF;
    // A background of 0 means the same as the foreground: mix 0x000D is treated as 13 and 13,
    // while 0x070D is foreground 13 and background 7.
    if (background == 0) {
        background = foreground;
    }
    // The background needs no lower bound, because a 0 there has already been replaced by the
    // foreground, which is tested itself. On failure the output is left unwritten.
    if (rop4 == nullptr || foreground < 1 || foreground > 16 || background > 16) {
        return false;
    }
    *rop4 = plat::Rop3FromR2(foreground) | plat::Rop3FromR2(background) << 8;
    return true;
}

// ---- driver ----------------------------------------------------------------------------------

DisplayDriver::DisplayDriver(PFN_DrvEnableDriver drvEnableDriver) {
    if (drvEnableDriver == nullptr) {
        return;
    }
    DRVENABLEDATA data{};
    if (!drvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof(DRVENABLEDATA), &data)) {
        return;
    }
    // A driver may report no functions with a null table and pass this test; it is then turned
    // away by the check for required functions.
    if (data.iDriverVersion == 0 || data.iDriverVersion > DDI_DRIVER_VERSION_NT4 ||
        (data.c != 0 && data.pdrvfn == nullptr)) {
        return;
    }
    // The table is built in a local array and copied to the member only after every check has
    // passed, so a refused driver leaves no half-filled table behind.
    std::array<PFN, INDEX_LAST + 1> functions{};
    for (ULONG i = 0; i < data.c; ++i) {
        const DRVFN& entry = data.pdrvfn[i];
        // One bad entry refuses the whole driver. An index above INDEX_LAST would write past the
        // array, and a second entry for the same index would leave it unclear which function is
        // meant.
        if (entry.iFunc > INDEX_LAST || entry.pfn == nullptr || functions[entry.iFunc] != nullptr) {
            return;
        }
        functions[entry.iFunc] = entry.pfn;
    }
    // This check lets the enable, disable and mode change sequences call these five functions
    // without testing each slot.
    for (ULONG index : kRequiredFunctions) {
        if (functions[index] == nullptr) {
            return;
        }
    }
    functions_ = functions;
    version_ = data.iDriverVersion;
    loaded_ = true;
}

ULONG DisplayDriver::GetModes(HANDLE miniport, ULONG bytes, DEVMODEW* out) const {
    // The function is optional: a driver without it reports 0, the same as no modes.
    const auto getModes = FunctionAs<PFN_DrvGetModes>(INDEX_DrvGetModes);
    return getModes != nullptr ? getModes(miniport, bytes, out) : 0;
}

// ---- device: enable and disable ----------------------------------------------------------------

DisplayDevice::DisplayDevice(DisplayDriver& driver, HANDLE miniport)
    : driver_(driver), miniport_(miniport) {
    // A driver that failed to load is accepted here; Enable is what refuses it.
    device_.functions = driver.Functions();
}

DisplayDevice::~DisplayDevice() {
    // Disable returns at once for a device that is not enabled, so this is correct after an
    // explicit Disable or a failed Enable too.
    Disable();
}

// This clears what DrvEnablePDEV and DrvEnableSurface produced. It leaves enabled_, the kept
// pointer and the pointer position alone, so Disable resets those itself, and it only drops
// handles: the driver must have released its objects first.
void DisplayDevice::ResetState() {
    device_.dhpdev = nullptr;
    primary_ = nullptr;
    primarySurface_ = nullptr;
    gdiInfo_ = GDIINFO{};
    devInfo_ = DEVINFO{};
    patternCount_ = 0;
    patterns_.fill(nullptr);
}

bool DisplayDevice::Enable(const DEVMODEW& mode, ULONG patternCount) {
    if (!driver_.Loaded() || enabled_) {
        return false;
    }
    // The pointer lock is taken before the device lock, here and in the other methods that need
    // both. Taking them the other way round could deadlock with a thread that is setting or moving
    // the pointer.
    std::lock_guard pointerGuard(pointerLock_);
    std::lock_guard guard(device_.lock);
    ResetState();

    // The driver receives writable pointers to the mode and the device name, so it gets local
    // copies; the caller's mode and the constant name stay unchanged.
    DEVMODEW request = mode;
    WCHAR deviceName[std::size(kDeviceName)];
    std::copy(std::begin(kDeviceName), std::end(kDeviceName), deviceName);
    // The driver fills as many pattern handles as it is told, so the count must not exceed the
    // size of patterns_.
    const ULONG patterns = patternCount < kMaxPatterns ? patternCount : kMaxPatterns;
    const DHPDEV dhpdev = DeviceFunction<PFN_DrvEnablePDEV>(device_, INDEX_DrvEnablePDEV)(
        &request, nullptr, patterns, patterns_.data(), sizeof(GDIINFO),
        reinterpret_cast<ULONG*>(&gdiInfo_), sizeof(DEVINFO), &devInfo_, hdev(), deviceName,
        miniport_);
    if (dhpdev == nullptr) {
        // The driver may have written part of its answers into the members before failing, so they
        // are cleared again.
        ResetState();
        return false;
    }
    // The handle is stored before the next driver calls, because the driver can reach this device
    // through hdev() while it completes the PDEV and creates its surface.
    device_.dhpdev = dhpdev;
    patternCount_ = patterns;
    DeviceFunction<PFN_DrvCompletePDEV>(device_, INDEX_DrvCompletePDEV)(dhpdev, hdev());

    const HSURF primary =
        DeviceFunction<PFN_DrvEnableSurface>(device_, INDEX_DrvEnableSurface)(dhpdev);
    // This lock is held for as long as the device is enabled; Disable or ChangeMode releases it.
    SURFOBJ* primarySurface = primary != nullptr ? EngLockSurface(primary) : nullptr;
    if (primarySurface == nullptr) {
        // No surface, or a handle the engine does not know: the device cannot be used.
        if (primary != nullptr) {
            // The steps are undone in reverse: the surface first, and only if the driver returned
            // one, then the PDEV it belongs to.
            DeviceFunction<PFN_DrvDisableSurface>(device_, INDEX_DrvDisableSurface)(dhpdev);
        }
        DeviceFunction<PFN_DrvDisablePDEV>(device_, INDEX_DrvDisablePDEV)(dhpdev);
        ResetState();
        return false;
    }
    primary_ = primary;
    primarySurface_ = primarySurface;
    enabled_ = true;
    // The first device enabled becomes the primary display; a later one does not displace it.
    if (PrimaryDisplay() == nullptr) {
        SetPrimaryDisplay(this);
    }
    return true;
}

void DisplayDevice::Disable() {
    if (!enabled_) {
        return;
    }
    std::lock_guard pointerGuard(pointerLock_);
    std::lock_guard guard(device_.lock);
    // The hook is told first, while the PDEV and its surface still exist, so the handle it
    // receives is still valid.
    TellChange(Change::Disable);
    // The device's window objects end with it: the driver forgets the windows it tracked.
    DeleteDeviceWindowObjects(hdev());
    if (PrimaryDisplay() == this) {
        SetPrimaryDisplay(nullptr);
    }
    // The harness's own lock goes first: the driver deletes the surface.
    EngUnlockSurface(primarySurface_);
    primarySurface_ = nullptr;
    DeviceFunction<PFN_DrvDisableSurface>(device_, INDEX_DrvDisableSurface)(device_.dhpdev);
    DeviceFunction<PFN_DrvDisablePDEV>(device_, INDEX_DrvDisablePDEV)(device_.dhpdev);
    enabled_ = false;
    // The state is cleared only after both driver calls, which need device_.dhpdev. The kept
    // pointer copies are engine bitmaps of the harness and are deleted separately.
    ResetState();
    ForgetPointer();
    pointerAt_ = POINTL{-1, -1};
}

// The new PDEV is built beside the old one, with its answers in local variables. The members take
// them over only once the new primary surface is locked, so a failure before that point can go
// back to the old mode.
bool DisplayDevice::ChangeMode(const DEVMODEW& mode) {
    if (!enabled_) {
        return false;
    }
    std::lock_guard pointerGuard(pointerLock_);
    std::lock_guard guard(device_.lock);
    // DrvAssertMode and DrvResetPDEV are optional and are tested before each use; the two disable
    // functions are required ones.
    const auto assertMode = DeviceFunction<PFN_DrvAssertMode>(device_, INDEX_DrvAssertMode);
    const auto resetPdev = DeviceFunction<PFN_DrvResetPDEV>(device_, INDEX_DrvResetPDEV);
    const auto disableSurface =
        DeviceFunction<PFN_DrvDisableSurface>(device_, INDEX_DrvDisableSurface);
    const auto disablePdev = DeviceFunction<PFN_DrvDisablePDEV>(device_, INDEX_DrvDisablePDEV);

    DEVMODEW request = mode;
    WCHAR deviceName[std::size(kDeviceName)];
    std::copy(std::begin(kDeviceName), std::end(kDeviceName), deviceName);
    std::array<HSURF, kMaxPatterns> patterns{};
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    const DHPDEV oldPdev = device_.dhpdev;
    const DHPDEV newPdev = DeviceFunction<PFN_DrvEnablePDEV>(device_, INDEX_DrvEnablePDEV)(
        &request, nullptr, patternCount_, patterns.data(), sizeof(GDIINFO),
        reinterpret_cast<ULONG*>(&gdiInfo), sizeof(DEVINFO), &devInfo, hdev(), deviceName,
        miniport_);
    // Nothing has been changed yet: the old PDEV is still active and the hook has not been told.
    if (newPdev == nullptr) {
        return false;
    }
    DeviceFunction<PFN_DrvCompletePDEV>(device_, INDEX_DrvCompletePDEV)(newPdev, hdev());
    // The hook receives the old handle, since device_.dhpdev has not been switched. It also hears
    // of a change that is afterwards rolled back because no new surface could be made.
    TellChange(Change::ModeChange);
    if (assertMode != nullptr) {
        // The old PDEV gives up the hardware before the new one creates its surface on it.
        assertMode(oldPdev, FALSE);
    }
    // The device is the new PDEV's from here on: the surfaces it associates belong to it.
    device_.dhpdev = newPdev;
    const HSURF primary =
        DeviceFunction<PFN_DrvEnableSurface>(device_, INDEX_DrvEnableSurface)(newPdev);
    SURFOBJ* primarySurface = primary != nullptr ? EngLockSurface(primary) : nullptr;
    if (primarySurface == nullptr) {
        if (primary != nullptr) {
            disableSurface(newPdev);
        }
        // The new PDEV is removed completely before the old handle is put back and the old mode
        // asserted again, so two PDEVs do not hold the hardware at once.
        disablePdev(newPdev);
        device_.dhpdev = oldPdev;
        if (assertMode != nullptr) {
            assertMode(oldPdev, TRUE);
        }
        return false;
    }
    if (resetPdev != nullptr) {
        // The driver carries state from the old PDEV to the new one here, so both must still
        // exist; this has to come before the old one is disabled.
        resetPdev(oldPdev, newPdev);
    }
    EngUnlockSurface(primarySurface_);
    disableSurface(oldPdev);
    disablePdev(oldPdev);
    // These must be set before RestorePointer, which reads primarySurface_ and compares its format
    // with that of the kept pointer.
    primary_ = primary;
    primarySurface_ = primarySurface;
    gdiInfo_ = gdiInfo;
    devInfo_ = devInfo;
    patterns_ = patterns;
    // The window objects must point at the new surface before their regions are computed again
    // below, because the old surface is already gone.
    RetargetWindowObjects(hdev(), primarySurface);
    RestorePointer();
    // The screen changed size: every window's visible region is computed again, and every
    // top-level window hears of the new mode.
    WindowObjectsChanged(nullptr);
    BroadcastDisplayChange(gdiInfo_.cBitsPixel, gdiInfo_.ulHorzRes, gdiInfo_.ulVertRes);
    return true;
}

LONG DisplayDevice::DescribePixelFormat(LONG format, ULONG cj, PIXELFORMATDESCRIPTOR* pfd) {
    if (!enabled_) {
        return 0;
    }
    return Call<PFN_DrvDescribePixelFormat>(INDEX_DrvDescribePixelFormat, device_.dhpdev, format,
                                            cj, pfd);
}

BOOL DisplayDevice::SwapBuffers(WNDOBJ* pwo) {
    if (!enabled_) {
        return FALSE;
    }
    return Call<PFN_DrvSwapBuffers>(INDEX_DrvSwapBuffers, primarySurface_, pwo);
}

BOOL DisplayDevice::SetPixelFormat(HWND hwnd, LONG format) {
    if (!enabled_) {
        return FALSE;
    }
    // The lock covers both the driver call and the notification, so no other call under this lock
    // comes between them.
    std::lock_guard guard(device_.lock);
    if (!Call<PFN_DrvSetPixelFormat>(INDEX_DrvSetPixelFormat, primarySurface_, format, hwnd)) {
        return FALSE;
    }
    // The window object the driver made hears of the window's region at once, as after any
    // change.
    WindowObjectsChanged(hwnd);
    return TRUE;
}

bool DisplayDevice::AssertMode(bool enable) {
    if (!enabled_) {
        return false;
    }
    std::lock_guard pointerGuard(pointerLock_);
    std::lock_guard guard(device_.lock);
    const auto assertMode = DeviceFunction<PFN_DrvAssertMode>(device_, INDEX_DrvAssertMode);
    // The hook is told only when the hardware is being given up, and before the driver is called,
    // while the mode is still in force.
    if (!enable) {
        TellChange(Change::HandOver);
    }
    // A driver without DrvAssertMode has nothing to do for the switch, so that counts as success.
    return assertMode == nullptr || assertMode(device_.dhpdev, enable ? TRUE : FALSE) != FALSE;
}

void DisplayDevice::SetChangeHook(ChangeHook hook) {
    // TellChange's callers hold this same lock, so another thread cannot replace the hook while it
    // is being copied. The lock is recursive, which lets the hook itself call this method.
    std::lock_guard guard(device_.lock);
    changeHook_ = std::move(hook);
}

// A copy runs: the hook may remove itself.
void DisplayDevice::TellChange(Change change) {
    if (ChangeHook hook = changeHook_) {
        hook(change, device_.dhpdev);
    }
}

ULONG DisplayDevice::GetModes(ULONG bytes, DEVMODEW* out) {
    // No enabled device is needed: modes can be listed before the first Enable.
    std::lock_guard guard(device_.lock);
    return driver_.GetModes(miniport_, bytes, out);
}

// ---- device: objects -----------------------------------------------------------------------

HBITMAP DisplayDevice::CreateDeviceBitmap(SIZEL size, ULONG iFormat) {
    if (!enabled_) {
        return nullptr;
    }
    return Call<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap, device_.dhpdev, size,
                                           iFormat);
}

void DisplayDevice::DeleteDeviceBitmap(HBITMAP hbm) {
    const EngSurface* surface = SurfaceFromHandle(hbm);
    if (surface == nullptr) {
        return;
    }
    // The driver's handle is read first and its bitmap released before the engine surface goes,
    // since `surface` must not be used after EngDeleteSurface.
    const DHSURF dhsurf = surface->so.dhsurf;
    Call<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap, dhsurf);
    EngDeleteSurface(hbm);
}

BOOL DisplayDevice::SetPalette(HPALETTE hpal, ULONG iStart, ULONG cColors) {
    EngPalette* palette = PaletteFromHandle(hpal);
    if (!enabled_ || palette == nullptr) {
        return FALSE;
    }
    return Call<PFN_DrvSetPalette>(INDEX_DrvSetPalette, device_.dhpdev,
                                   static_cast<PALOBJ*>(palette), FLONG{0}, iStart, cColors);
}

ULONG DisplayDevice::Escape(ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (!enabled_) {
        return 0;
    }
    return Call<PFN_DrvEscape>(INDEX_DrvEscape, primarySurface_, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// ---- device: pointer -------------------------------------------------------------------------

ULONG DisplayDevice::SetPointerShape(SURFOBJ* mask, SURFOBJ* color, XLATEOBJ* xlate, LONG xHot,
                                     LONG yHot, LONG x, LONG y, RECTL* bounds, FLONG flags) {
    std::lock_guard pointerGuard(pointerLock_);
    const auto setShape = DeviceFunction<PFN_DrvSetPointerShape>(device_, INDEX_DrvSetPointerShape);
    if (!enabled_ || setShape == nullptr) {
        return SPS_DECLINE;
    }
    // The shape and position are recorded before the driver is asked and whatever it answers, so
    // RestorePointer has the latest request after a mode change.
    KeepPointer(mask, color, xlate, xHot, yHot, flags);
    pointerAt_ = POINTL{x, y};
    std::lock_guard guard(device_.lock);
    return setShape(primarySurface_, mask, color, xlate, xHot, yHot, x, y, bounds, flags);
}

void DisplayDevice::MovePointer(LONG x, LONG y, RECTL* bounds) {
    std::lock_guard pointerGuard(pointerLock_);
    const auto move = DeviceFunction<PFN_DrvMovePointer>(device_, INDEX_DrvMovePointer);
    if (!enabled_ || move == nullptr) {
        return;
    }
    pointerAt_ = POINTL{x, y};
    // A driver with GCAPS_ASYNCMOVE accepts moves while it is drawing, so only the pointer lock is
    // held and the pointer does not wait for a long drawing call. Other drivers need the device
    // lock as well.
    if (devInfo_.flGraphicsCaps & GCAPS_ASYNCMOVE) {
        move(primarySurface_, x, y, bounds);
        return;
    }
    std::lock_guard guard(device_.lock);
    move(primarySurface_, x, y, bounds);
}

void DisplayDevice::KeepPointer(SURFOBJ* mask, SURFOBJ* color, XLATEOBJ* xlate, LONG xHot,
                                LONG yHot, FLONG flags) {
    // The earlier copies are deleted first; overwriting their handles would leak them.
    ForgetPointer();
    pointer_.mask = CopyBitmap(mask);
    if (pointer_.mask == nullptr) {
        return; // no shape: the pointer is hidden, and stays so after a mode change
    }
    pointer_.color = CopyBitmap(color);
    // The colour translation was made for this surface format. RestorePointer compares it with the
    // new one and does not reuse a colour pointer when they differ.
    pointer_.colorFormat = primarySurface_->iBitmapFormat;
    if (xlate != nullptr) {
        pointer_.translated = true;
        pointer_.xlateFlags = xlate->flXlate;
        // The table belongs to the caller, so its entries are copied. Without a table the vector
        // stays empty, which tells RestorePointer to build a trivial translation.
        if ((xlate->flXlate & XO_TABLE) != 0 && xlate->pulXlate != nullptr) {
            pointer_.xlate.assign(xlate->pulXlate, xlate->pulXlate + xlate->cEntries);
        }
    }
    pointer_.xHot = xHot;
    pointer_.yHot = yHot;
    pointer_.flags = flags;
}

void DisplayDevice::ForgetPointer() {
    for (HSURF kept : {pointer_.mask, pointer_.color}) {
        if (kept != nullptr) {
            EngDeleteSurface(kept);
        }
    }
    // Resetting the whole record keeps the deleted handles from being deleted again, and an empty
    // mask makes RestorePointer do nothing.
    pointer_ = KeptPointer{};
}

// After a mode change, under the pointer lock and the device lock: the kept pointer on the new
// primary surface where it was last put (x = -1 keeps it hidden).
void DisplayDevice::RestorePointer() {
    const auto setShape = DeviceFunction<PFN_DrvSetPointerShape>(device_, INDEX_DrvSetPointerShape);
    if (setShape == nullptr || pointer_.mask == nullptr) {
        return;
    }
    if (pointer_.color != nullptr && pointer_.colorFormat != primarySurface_->iBitmapFormat) {
        return; // the colour pointer's translation was made for the old format
    }
    SURFOBJ* mask = EngLockSurface(pointer_.mask);
    SURFOBJ* color = pointer_.color != nullptr ? EngLockSurface(pointer_.color) : nullptr;
    EngXlate xlate;
    // The translation object is rebuilt on the stack for this one call. The kept flags are put
    // back after the trivial set-up so that the driver sees those of the original.
    if (pointer_.xlate.empty()) {
        InitTrivialXlate(xlate);
        xlate.flXlate = pointer_.xlateFlags;
    } else {
        InitTableXlate(xlate, pointer_.xlate);
    }
    // Either lock can fail on its own, so each surface is unlocked under its own test. Without the
    // mask there is no shape to set.
    if (mask != nullptr) {
        setShape(primarySurface_, mask, color, pointer_.translated ? &xlate : nullptr,
                 pointer_.xHot, pointer_.yHot, pointerAt_.x, pointerAt_.y, nullptr, pointer_.flags);
        EngUnlockSurface(mask);
    }
    if (color != nullptr) {
        EngUnlockSurface(color);
    }
}

// ---- device: drawing ---------------------------------------------------------------------

BOOL DisplayDevice::BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                           XLATEOBJ* xlate, RECTL* rect, POINTL* srcPoint, POINTL* maskPoint,
                           BRUSHOBJ* brush, POINTL* brushOrigin, ULONG rop4) {
    EngDevice* device = HookingDevice(target, HOOK_BITBLT, INDEX_DrvBitBlt);
    // The source's driver is tried when the target's does not hook the call, as in a copy from the
    // screen to a memory bitmap. Route looks at the target only, so the choice is made here.
    if (device == nullptr && source != nullptr) {
        device = HookingDevice(source, HOOK_BITBLT, INDEX_DrvBitBlt);
    }
    if (device != nullptr) {
        std::lock_guard guard(device->lock);
        return DeviceFunction<PFN_DrvBitBlt>(*device, INDEX_DrvBitBlt)(
            target, source, mask, clip, xlate, rect, srcPoint, maskPoint, brush, brushOrigin, rop4);
    }
    auto guard = LockOwner(target);
    return EngBitBlt(target, source, mask, clip, xlate, rect, srcPoint, maskPoint, brush,
                     brushOrigin, rop4);
}

BOOL DisplayDevice::CopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                             RECTL* rect, POINTL* srcPoint) {
    EngDevice* device = HookingDevice(target, HOOK_COPYBITS, INDEX_DrvCopyBits);
    if (device == nullptr) {
        device = HookingDevice(source, HOOK_COPYBITS, INDEX_DrvCopyBits);
    }
    if (device != nullptr) {
        std::lock_guard guard(device->lock);
        return DeviceFunction<PFN_DrvCopyBits>(*device, INDEX_DrvCopyBits)(target, source, clip,
                                                                           xlate, rect, srcPoint);
    }
    auto guard = LockOwner(target);
    return EngCopyBits(target, source, clip, xlate, rect, srcPoint);
}

BOOL DisplayDevice::Paint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                          ULONG mix) {
    if (target == nullptr) {
        return FALSE;
    }
    // The replacement clip is declared at function level because `clip` may point to it until the
    // drawing call returns.
    EngClip bounded;
    // A missing or trivial clip becomes a rectangle within the surface, so the code below has a
    // clip with real bounds. On a 640x480 surface, bounds of (-10, -10, 700, 100) become (0, 0,
    // 640, 100). Other clips pass through unchanged.
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        const RECTL surface{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
        RECTL bounds = surface;
        if (clip != nullptr) {
            bounds = RECTL{std::max(surface.left, clip->rclBounds.left),
                           std::max(surface.top, clip->rclBounds.top),
                           std::min(surface.right, clip->rclBounds.right),
                           std::min(surface.bottom, clip->rclBounds.bottom)};
        }
        if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
            return TRUE; // nothing of the surface to paint: the call is not made
        }
        InitClip(bounded, {bounds}, true);
        clip = &bounded;
    }
    if (EngDevice* device = HookingDevice(target, HOOK_PAINT, INDEX_DrvPaint)) {
        std::lock_guard guard(device->lock);
        return DeviceFunction<PFN_DrvPaint>(*device, INDEX_DrvPaint)(target, clip, brush,
                                                                     brushOrigin, mix);
    }
    ULONG rop4 = 0;
    // The mix is checked only on the engine's path; a driver that hooks DrvPaint receives it as
    // given.
    if (!Rop4FromMix(mix, &rop4)) {
        return FALSE;
    }
    // EngBitBlt takes a writable rectangle, so it gets a copy of the clip's bounds. Source and
    // mask are null because painting uses only the brush and the target.
    RECTL bounds = clip->rclBounds;
    auto guard = LockOwner(target);
    return EngBitBlt(target, nullptr, nullptr, clip, nullptr, &bounds, nullptr, nullptr, brush,
                     brushOrigin, rop4);
}

BOOL DisplayDevice::TextOut(SURFOBJ* target, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip,
                            RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush,
                            POINTL* origin, MIX mix) {
    return Route(HOOK_TEXTOUT, INDEX_DrvTextOut, &EngTextOut, target, str, font, clip, extra,
                 opaque, fore, opaqueBrush, origin, mix);
}

BOOL DisplayDevice::LineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1,
                           LONG x2, LONG y2, RECTL* bounds, MIX mix) {
    return Route(HOOK_LINETO, INDEX_DrvLineTo, &EngLineTo, target, clip, brush, x1, y1, x2, y2,
                 bounds, mix);
}

BOOL DisplayDevice::StrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                               BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* attrs, MIX mix) {
    return Route(HOOK_STROKEPATH, INDEX_DrvStrokePath, &EngStrokePath, target, path, clip, xform,
                 brush, brushOrigin, attrs, mix);
}

BOOL DisplayDevice::FillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                             POINTL* brushOrigin, MIX mix, FLONG options) {
    return Route(HOOK_FILLPATH, INDEX_DrvFillPath, &EngFillPath, target, path, clip, brush,
                 brushOrigin, mix, options);
}

BOOL DisplayDevice::StretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                               XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                               RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
                               ULONG mode) {
    // As BitBlt: the target's driver, else the source's, else the engine.
    if (HookingDevice(target, HOOK_STRETCHBLT, INDEX_DrvStretchBlt) == nullptr &&
        source != nullptr) {
        if (EngDevice* device = HookingDevice(source, HOOK_STRETCHBLT, INDEX_DrvStretchBlt)) {
            std::lock_guard guard(device->lock);
            return DeviceFunction<PFN_DrvStretchBlt>(*device, INDEX_DrvStretchBlt)(
                target, source, mask, clip, xlate, adjustment, halftoneOrigin, targetRect,
                sourceRect, maskPoint, mode);
        }
    }
    // Route looks at the target again and calls its driver when it hooks the call; otherwise
    // neither driver took it and the engine draws.
    return Route(HOOK_STRETCHBLT, INDEX_DrvStretchBlt, &EngStretchBlt, target, source, mask, clip,
                 xlate, adjustment, halftoneOrigin, targetRect, sourceRect, maskPoint, mode);
}

// ---- dithered brushes ------------------------------------------------------------------------

DitherBrush::~DitherBrush() {
    Release();
}

void DitherBrush::Release() {
    // The lock is released before the bitmap is deleted. Both members end as null, so a repeated
    // call, such as the destructor's, does nothing.
    if (pattern_ != nullptr) {
        EngUnlockSurface(pattern_);
    }
    if (hsurf_ != nullptr) {
        EngDeleteSurface(hsurf_);
    }
    pattern_ = nullptr;
    hsurf_ = nullptr;
}

bool DisplayDevice::MakeDitherBrush(DitherBrush& brush, SURFOBJ* target, ULONG rgb) {
    if (!enabled_ || target == nullptr) {
        return false;
    }
    const FLONG caps = devInfo_.flGraphicsCaps;
    const bool mono = target->iBitmapFormat == BMF_1BPP;
    ULONG mode = 0;
    // The driver is asked only for a dither it advertises: monochrome for 1 bpp targets, colour
    // for 8 bpp ones. Other combinations return false.
    if (mono && (caps & GCAPS_MONO_DITHER) != 0) {
        mode = DM_MONOCHROME;
    } else if (target->iBitmapFormat == BMF_8BPP && (caps & GCAPS_COLOR_DITHER) != 0) {
        mode = DM_DEFAULT;
    } else {
        return false;
    }
    // The buffer holds 256 bytes, enough for either answer: 8 rows of 4 bytes make 32 for 1 bpp,
    // and 8 rows of 8 bytes make 64 for 8 bpp.
    std::array<ULONG, 64> bits{};
    // Only DCR_DRIVER means that the buffer holds a pattern. For other answers `brush` keeps what
    // it had, since nothing has been released yet.
    if (Call<PFN_DrvDitherColor>(INDEX_DrvDitherColor, device_.dhpdev, mode, rgb, bits.data()) !=
        DCR_DRIVER) {
        return false;
    }

    // The answer as an 8x8 bitmap: 1 bpp rows of 32 bits, or 8 bpp rows of 8 bytes.
    brush.Release();
    // The bitmap is created on this memory rather than on a copy, so the bits must live in the
    // brush, and the earlier bitmap must be released before they are overwritten.
    brush.bits_ = bits;
    brush.hsurf_ = EngCreateBitmap(SIZEL{8, 8}, mono ? 4 : 8, mono ? BMF_1BPP : BMF_8BPP,
                                   BMF_TOPDOWN, brush.bits_.data());
    brush.pattern_ = brush.hsurf_ != nullptr ? EngLockSurface(brush.hsurf_) : nullptr;
    if (brush.pattern_ == nullptr) {
        brush.Release();
        return false;
    }
    XLATEOBJ* xlate = nullptr;
    if (mono) {
        // The table maps each 1 bpp pattern value to itself. It is stored in the brush so that it
        // outlives this call; an 8 bpp pattern is passed without a translation.
        InitTableXlate(brush.xlate_, {0, 1});
        xlate = &brush.xlate_;
    }
    InitPatternBrush(brush.brush_, hdev(), target, brush.pattern_, xlate);
    return true;
}

} // namespace plat::wm

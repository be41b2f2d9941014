// The window-manager harness: loads a display driver and drives one of its devices the way the
// window manager does. DisplayDriver takes the driver's DrvEnableDriver and keeps its DRVFN table
// by index; DisplayDevice runs the enable sequence (DrvEnablePDEV, DrvCompletePDEV,
// DrvEnableSurface) and its mirror image, and routes drawing calls as GDI does: to the driver
// when the surface hooks the call and the driver exports it, else to the engine. Every call into
// the driver holds the device's lock, because GDI serialises the calls for one device, with one
// exception: a driver that claims GCAPS_ASYNCMOVE gets DrvMovePointer without it, beside any other
// call. Pointer calls (and the enable, disable and hand-over, which change the pointer's hardware)
// are serialised among themselves by a second lock, as GDI's pointer lock does.
//
// Used by the display driver's tests and by the demo.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

#include "../ddi/engine.h"
#include "platform/win32/wingdi.h"

namespace plat::wm {

// The Drv functions the harness calls, by the window manager's prototypes.
using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                     HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                     ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvDescribePixelFormat = LONG (*)(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                                            PIXELFORMATDESCRIPTOR* ppfd);
using PFN_DrvSetPixelFormat = BOOL (*)(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd);
using PFN_DrvSwapBuffers = BOOL (*)(SURFOBJ* pso, WNDOBJ* pwo);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvAssertMode = BOOL (*)(DHPDEV dhpdev, BOOL bEnable);
using PFN_DrvGetModes = ULONG (*)(HANDLE hDriver, ULONG cjSize, DEVMODEW* pdm);
using PFN_DrvCreateDeviceBitmap = HBITMAP (*)(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat);
using PFN_DrvDeleteDeviceBitmap = void (*)(DHSURF dhsurf);
using PFN_DrvSetPalette = BOOL (*)(DHPDEV dhpdev, PALOBJ* ppalo, FLONG fl, ULONG iStart,
                                   ULONG cColors);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);
using PFN_DrvSetPointerShape = ULONG (*)(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ* psoColor,
                                         XLATEOBJ* pxlo, LONG xHot, LONG yHot, LONG x, LONG y,
                                         RECTL* prcl, FLONG fl);
using PFN_DrvMovePointer = void (*)(SURFOBJ* pso, LONG x, LONG y, RECTL* prcl);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                               BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDst, POINTL* pptlSrc);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              ULONG mix);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                               LONG y2, RECTL* prclBounds, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                   MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                 POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                   CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);

// The number of hatch-pattern surfaces a display driver is asked for at most.
inline constexpr ULONG kMaxPatterns = 6;

// The ROP4 that paints like a mix: the low byte of the mix is the foreground R2 code (1-16),
// the next byte the background one (0 means: as the foreground). False for another code.
bool Rop4FromMix(ULONG mix, ULONG* rop4);

class DisplayDriver {
public:
    // Calls DrvEnableDriver with engine version DDI_DRIVER_VERSION_NT4 and a full DRVENABLEDATA,
    // and copies the DRVFN table by index. The driver is not loaded when DrvEnableDriver fails,
    // the table names an index twice or beyond INDEX_LAST or with a NULL function, the driver
    // asks for a newer engine, or one of the functions every display driver has is missing
    // (DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV, DrvEnableSurface, DrvDisableSurface).
    explicit DisplayDriver(PFN_DrvEnableDriver drvEnableDriver);

    bool Loaded() const { return loaded_; }
    PFN Function(ULONG index) const { return index <= INDEX_LAST ? functions_[index] : nullptr; }
    template <typename Fn> Fn FunctionAs(ULONG index) const {
        return reinterpret_cast<Fn>(Function(index));
    }
    const std::array<PFN, INDEX_LAST + 1>& Functions() const { return functions_; }
    ULONG Version() const { return version_; }

    // DrvGetModes, which needs no device: 0 when the driver does not export it.
    ULONG GetModes(HANDLE miniport, ULONG bytes, DEVMODEW* out) const;

private:
    bool loaded_ = false;
    ULONG version_ = 0;
    std::array<PFN, INDEX_LAST + 1> functions_{};
};

// A brush of one colour that a device dithered for GDI (DisplayDevice::MakeDitherBrush): the 8x8
// pattern the driver computed, as an engine bitmap, and a pattern brush over it. Owns both.
class DitherBrush {
public:
    DitherBrush() = default;
    ~DitherBrush();
    DitherBrush(const DitherBrush&) = delete;
    DitherBrush& operator=(const DitherBrush&) = delete;

    BRUSHOBJ* get() { return &brush_; }
    SURFOBJ* pattern() const { return pattern_; } // nullptr until a dither was made

private:
    friend class DisplayDevice;
    void Release();

    // DrvDitherColor's answer: 64 bytes of palette indices (8 rows of 8), or eight 32-bit rows of
    // a 1 bpp pattern; room for 64 ULONGs whatever the driver writes.
    std::array<ULONG, 64> bits_{};
    HSURF hsurf_ = nullptr;
    SURFOBJ* pattern_ = nullptr;
    EngXlate xlate_;
    EngBrush brush_;
};

class DisplayDevice {
public:
    // `miniport` is the device handle passed to DrvEnablePDEV (a registered miniport).
    DisplayDevice(DisplayDriver& driver, HANDLE miniport);
    ~DisplayDevice(); // disables a device that is still enabled
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // DrvEnablePDEV (full-size GDIINFO and DEVINFO, the device name, hdev(), at most kMaxPatterns
    // patterns), DrvCompletePDEV, DrvEnableSurface; then locks the primary surface. False when
    // the driver is not loaded, the device is already enabled, or a step fails; what the earlier
    // steps created is undone (DrvDisablePDEV after a failed DrvEnableSurface).
    bool Enable(const DEVMODEW& mode, ULONG patternCount = kMaxPatterns);
    // Deletes the device's window objects (WOC_DELETE to the driver), unlocks the primary
    // surface, DrvDisableSurface, DrvDisablePDEV. Nothing when not enabled. The first device
    // enabled while there is no primary display becomes it (the display that device contexts
    // name) until it is disabled.
    void Disable();
    bool Enabled() const { return enabled_; }

    // GDI's mode change: the new mode's PDEV (DrvEnablePDEV, DrvCompletePDEV), the old PDEV
    // handed to the system (DrvAssertMode FALSE), the new primary surface (DrvEnableSurface), the
    // old PDEV's state handed to the new one (DrvResetPDEV), then the old surface and PDEV
    // disabled. Window objects stay, now lie on the new surface and are told of their regions on
    // the new screen (WindowObjectsChanged). When the new mode fails, the
    // new PDEV is disabled and the old mode restored (DrvAssertMode TRUE); false then, and when
    // the device is not enabled.
    bool ChangeMode(const DEVMODEW& mode);

    // DrvDescribePixelFormat (0 when not exported or not enabled) and DrvSetPixelFormat on the
    // primary surface (FALSE when not exported or not enabled), under the device lock. After a
    // DrvSetPixelFormat that succeeded, the window's objects are told of its region
    // (WOC_RGN_CLIENT, WOC_CHANGED), as GDI tells a window object its first region.
    LONG DescribePixelFormat(LONG format, ULONG cj, PIXELFORMATDESCRIPTOR* pfd);
    BOOL SetPixelFormat(HWND hwnd, LONG format);
    // DrvSwapBuffers on the primary surface with the window object, under the device lock (FALSE
    // when not exported or not enabled).
    BOOL SwapBuffers(WNDOBJ* pwo);

    // DrvAssertMode; false when not enabled, true when the driver does not export it.
    bool AssertMode(bool enable);

    // What takes the memory of a device's DirectDraw surfaces away, told to the DirectDraw
    // runtime under the device lock before it happens: a mode change (with the old PDEV, before
    // it is handed to the system and disabled), a hand-over to the system (DrvAssertMode FALSE)
    // and the device's disable. One hook per device; an empty one removes it.
    enum class Change { ModeChange, HandOver, Disable };
    using ChangeHook = std::function<void(Change change, DHPDEV dhpdev)>;
    void SetChangeHook(ChangeHook hook);
    ULONG GetModes(ULONG bytes, DEVMODEW* out);

    // DrvCreateDeviceBitmap (nullptr when not exported or not enabled). DeleteDeviceBitmap calls
    // DrvDeleteDeviceBitmap with the surface's dhsurf and then deletes the surface, as GDI does
    // when a device bitmap is deleted.
    HBITMAP CreateDeviceBitmap(SIZEL size, ULONG iFormat);
    void DeleteDeviceBitmap(HBITMAP hbm);
    // DrvSetPalette with the palette record as its PALOBJ; FALSE when not exported.
    BOOL SetPalette(HPALETTE hpal, ULONG iStart, ULONG cColors);
    // DrvEscape on the primary surface; 0 when not exported.
    ULONG Escape(ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

    // DrvSetPointerShape on the primary surface with a 1 bpp mask (AND plane above the XOR plane)
    // and, for a colour pointer, a colour bitmap; SPS_DECLINE when not exported or not enabled.
    // The device keeps a copy of the shape (and its translation), and with MovePointer the
    // pointer's position, as GDI does: a mode change (ChangeMode) sets the pointer again on the
    // new surface at that position. A shape without a mask is no pointer: nothing is kept. A
    // colour pointer is set again only when the new mode keeps the pixel format its translation
    // was made for.
    ULONG SetPointerShape(SURFOBJ* mask, SURFOBJ* color, XLATEOBJ* xlate, LONG xHot, LONG yHot,
                          LONG x, LONG y, RECTL* bounds, FLONG flags);
    // DrvMovePointer on the primary surface: without the device lock when the driver claims
    // GCAPS_ASYNCMOVE. Nothing when not exported or not enabled.
    void MovePointer(LONG x, LONG y, RECTL* bounds);

    // Drawing, routed as GDI routes it. BitBlt and CopyBits go to the driver of the target when
    // the target hooks the call (HOOK_BITBLT, HOOK_COPYBITS) and its device exports it, else to
    // the driver of the source on the same condition, else to EngBitBlt / EngCopyBits. Paint, as
    // the window manager does, always passes a clip object whose bounds bound the area to paint:
    // for no clip or a trivial one, a trivial clip bounded by the surface (and by the given
    // trivial clip's bounds); then to DrvPaint under HOOK_PAINT, else to EngBitBlt with the ROP4
    // of the mix over the clip's bounds. An invalid mix gives FALSE.
    BOOL BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                RECTL* rect, POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ULONG rop4);
    BOOL CopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                  POINTL* srcPoint);
    BOOL Paint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix);
    // Text, lines and paths go to the target's driver under HOOK_TEXTOUT, HOOK_LINETO,
    // HOOK_STROKEPATH and HOOK_FILLPATH, else to EngTextOut, EngLineTo, EngStrokePath and
    // EngFillPath; StretchBlt as BitBlt, under HOOK_STRETCHBLT, else to EngStretchBlt.
    BOOL TextOut(SURFOBJ* target, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                 RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
    BOOL LineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
                RECTL* bounds, MIX mix);
    BOOL StrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                    POINTL* brushOrigin, LINEATTRS* attrs, MIX mix);
    BOOL FillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                  POINTL* brushOrigin, MIX mix, FLONG options);
    BOOL StretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                    RECTL* sourceRect, POINTL* maskPoint, ULONG mode);

    // Makes a brush of the colour `rgb` (red in the low byte) for drawing on `target` the way GDI
    // makes one for a colour the device cannot show: it asks DrvDitherColor for the dither,
    // DM_MONOCHROME for a 1 bpp target of a device claiming GCAPS_MONO_DITHER, DM_DEFAULT for an
    // 8 bpp target of a device claiming GCAPS_COLOR_DITHER. When the driver answers DCR_DRIVER
    // the brush becomes a pattern brush over the answer (palette indices, or the two colours 0
    // and 1 of a 1 bpp target) and the result is true. False, with the brush unchanged, when the
    // device claims no such capability, does not export DrvDitherColor or answers otherwise:
    // GDI then takes the nearest solid colour.
    bool MakeDitherBrush(DitherBrush& brush, SURFOBJ* target, ULONG rgb);

    // Any other driver function, under the device lock: the function's result, or a
    // value-initialised result when the driver does not export it.
    template <typename Fn, typename... Args> auto Call(ULONG index, Args... args) {
        using Result = std::invoke_result_t<Fn, Args...>;
        std::lock_guard guard(device_.lock);
        const Fn fn = reinterpret_cast<Fn>(device_.functions[index]);
        if constexpr (std::is_void_v<Result>) {
            if (fn != nullptr) {
                fn(args...);
            }
        } else {
            return fn != nullptr ? fn(args...) : Result{};
        }
    }
    // Holds the device's lock, for a test that calls the driver directly.
    std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(device_.lock);
    }

    EngDevice& device() { return device_; }
    DHPDEV dhpdev() const { return device_.dhpdev; }
    HDEV hdev() { return HandleFromDevice(&device_); }
    HANDLE miniport() const { return miniport_; }
    HSURF primary() const { return primary_; }
    SURFOBJ* PrimarySurface() const { return primarySurface_; }
    const GDIINFO& gdiInfo() const { return gdiInfo_; }
    const DEVINFO& devInfo() const { return devInfo_; }
    ULONG patternCount() const { return patternCount_; }
    const HSURF* patterns() const { return patterns_.data(); } // kMaxPatterns entries
    HSURF pattern(ULONG i) const { return i < kMaxPatterns ? patterns_[i] : nullptr; }

private:
    void ResetState();
    // The pointer GDI set last, in copies the device owns, and where it was put last.
    struct KeptPointer {
        HSURF mask = nullptr;
        HSURF color = nullptr;
        ULONG colorFormat = 0; // the primary surface's format the colour pointer was set on
        bool translated = false;
        std::vector<ULONG> xlate; // a table translation's entries
        FLONG xlateFlags = 0;
        LONG xHot = 0, yHot = 0;
        FLONG flags = 0;
    };
    void KeepPointer(SURFOBJ* mask, SURFOBJ* color, XLATEOBJ* xlate, LONG xHot, LONG yHot,
                     FLONG flags);
    void ForgetPointer();
    void RestorePointer();

    DisplayDriver& driver_;
    HANDLE miniport_;
    EngDevice device_;
    std::recursive_mutex pointerLock_; // taken before the device lock
    ChangeHook changeHook_;            // guarded by the device lock
    void TellChange(Change change);
    bool enabled_ = false;
    HSURF primary_ = nullptr;
    SURFOBJ* primarySurface_ = nullptr;
    GDIINFO gdiInfo_{};
    DEVINFO devInfo_{};
    ULONG patternCount_ = 0;
    std::array<HSURF, kMaxPatterns> patterns_{};
    KeptPointer pointer_; // guarded by the pointer lock
    POINTL pointerAt_{-1, -1};
};

} // namespace plat::wm

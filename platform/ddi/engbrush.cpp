// Brushes of the stand-in engine: building solid and pattern BRUSHOBJs, and the realization
// protocol through which a driver turns a pattern brush into its own form (BRUSHOBJ_pvGetRbrush
// calls the target device's DrvRealizeBrush, which stores its result in memory obtained from
// BRUSHOBJ_pvAllocRbrush).
//
// Every BRUSHOBJ the engine hands out is an EngBrush made by InitSolidBrush or InitPatternBrush;
// the routines here rely on that.
#include <new>
#include <stdexcept>

#include "engine.h"

namespace plat {
namespace {

// iSolidColor of a brush that is not a solid colour.
constexpr ULONG kPatternBrushColor = 0xFFFFFFFF;

void ResetBrush(EngBrush& brush) {
    brush.pvRbrush = nullptr;
    brush.hdevTarget = nullptr;
    brush.psoTarget = nullptr;
    brush.psoPattern = nullptr;
    brush.psoMask = nullptr;
    brush.pxlo = nullptr;
    brush.iHatch = 0xFFFFFFFF;
    brush.realization.clear();
    brush.realization.shrink_to_fit();
}

} // namespace

void InitSolidBrush(EngBrush& brush, ULONG color) {
    ResetBrush(brush);
    brush.iSolidColor = color;
}

void InitPatternBrush(EngBrush& brush, HDEV hdev, SURFOBJ* target, SURFOBJ* pattern,
                      XLATEOBJ* pxlo) {
    ResetBrush(brush);
    brush.iSolidColor = kPatternBrushColor;
    brush.hdevTarget = hdev;
    brush.psoTarget = target;
    brush.psoPattern = pattern;
    brush.pxlo = pxlo;
}

} // namespace plat

using plat::EngBrush;

// Allocates cj zeroed bytes for the driver's realization of the brush, kept with the brush and
// released with it (or with the next allocation), and makes it the brush's pvRbrush. Returns
// nullptr when the memory cannot be had.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    if (pbo == nullptr) {
        return nullptr;
    }
    auto* brush = static_cast<EngBrush*>(pbo);
    brush->pvRbrush = nullptr;
    try {
        // At least one byte, so that even an empty realization has an address.
        brush->realization.assign(cj != 0 ? cj : 1, 0);
    } catch (const std::bad_alloc&) {
        brush->realization.clear();
        return nullptr;
    } catch (const std::length_error&) {
        brush->realization.clear();
        return nullptr;
    }
    brush->pvRbrush = brush->realization.data();
    return brush->pvRbrush;
}

// Returns the driver's realization of the brush, asking the target device's DrvRealizeBrush for
// it the first time. Solid brushes have none (nullptr). When the device does not realize brushes
// or its DrvRealizeBrush fails, the result is nullptr and any memory it allocated is dropped, so
// that a later call asks again.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (pbo == nullptr) {
        return nullptr;
    }
    auto* brush = static_cast<EngBrush*>(pbo);
    if (brush->pvRbrush != nullptr) {
        return brush->pvRbrush;
    }
    if (brush->iSolidColor != plat::kPatternBrushColor || brush->hdevTarget == nullptr) {
        return nullptr;
    }
    plat::EngDevice* device = plat::DeviceFromHandle(brush->hdevTarget);
    auto realize =
        reinterpret_cast<plat::PFN_DrvRealizeBrush>(device->functions[INDEX_DrvRealizeBrush]);
    if (realize == nullptr) {
        return nullptr;
    }
    if (!realize(pbo, brush->psoTarget, brush->psoPattern, brush->psoMask, brush->pxlo,
                 brush->iHatch)) {
        brush->pvRbrush = nullptr;
        brush->realization.clear();
        return nullptr;
    }
    return brush->pvRbrush;
}

// Clip objects of the stand-in engine: building a CLIPOBJ over a list of rectangles (InitClip)
// and handing its rectangles to a driver in a chosen order and in buffer-sized batches
// (CLIPOBJ_cEnumStart, CLIPOBJ_bEnum).
//
// Every CLIPOBJ the engine hands out is an EngClip made by InitClip; the enumeration routines
// rely on that (a CLIPOBJ pointer is taken to be the CLIPOBJ part of an EngClip).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "engine.h"

namespace plat {
namespace {

// Each clip object built gets a fresh non-zero iUniq, so that a driver caching per-clip data
// never mistakes a new region for an old one.
std::atomic<ULONG> g_nextClipUniq{1};

ULONG NextClipUniq() {
    ULONG uniq = g_nextClipUniq.fetch_add(1, std::memory_order_relaxed);
    return uniq != 0 ? uniq : g_nextClipUniq.fetch_add(1, std::memory_order_relaxed);
}

bool IsEmpty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The bounds of a trivial clip without given rectangles: every coordinate a surface can have.
constexpr RECTL kUnboundedRect = {0, 0, LONG_MAX, LONG_MAX};

} // namespace

// Builds the clip object. A trivial clip (or an empty list, which means "no clipping") is
// DC_TRIVIAL; its bounds are the union of the given rectangles when there are any, else
// unbounded. One rectangle is DC_RECT with that rectangle as bounds; more are DC_COMPLEX with the
// union of the non-empty ones as bounds.
void InitClip(EngClip& clip, const std::vector<RECTL>& rects, bool trivial) {
    clip.iUniq = NextClipUniq();
    clip.iMode = TC_RECTANGLES;
    clip.fjOptions = 0;
    clip.rects = rects;
    clip.order.clear();
    clip.next = 0;

    RECTL bounds = {0, 0, 0, 0};
    bool any = false;
    for (const RECTL& r : rects) {
        if (IsEmpty(r)) {
            continue;
        }
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }

    if (trivial || rects.empty()) {
        clip.iDComplexity = DC_TRIVIAL;
        clip.iFComplexity = FC_RECT;
        clip.rclBounds = any ? bounds : kUnboundedRect;
        clip.rects.clear();
    } else if (rects.size() == 1) {
        clip.iDComplexity = DC_RECT;
        clip.iFComplexity = FC_RECT;
        clip.rclBounds = rects.front();
    } else {
        clip.iDComplexity = DC_COMPLEX;
        clip.iFComplexity = rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
        clip.rclBounds = bounds;
    }
}

} // namespace plat

using plat::EngClip;

// Starts an enumeration of the clip rectangles in the requested order and returns their count.
// A DC_TRIVIAL clip enumerates its bounds as one rectangle. cLimit is only a hint about how many
// rectangles the caller wants to handle at once: it never shortens the enumeration. The count is
// returned when it is within cLimit (or cLimit is 0), else 0xFFFFFFFF ("more than you asked
// for"). An unknown enumeration type enumerates nothing and returns 0.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection, ULONG cLimit) {
    if (pco == nullptr) {
        return 0;
    }
    auto* clip = static_cast<EngClip*>(pco);
    clip->next = 0;
    clip->order.clear();
    if (iType != CT_RECTANGLES) {
        return 0;
    }
    if (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) {
        clip->order.push_back(clip->rclBounds);
    } else {
        clip->order = clip->rects;
    }

    // Orders for overlapping copies: "down" walks the rows top to bottom, "up" bottom to top;
    // "right" walks a band left to right, "left" right to left. stable_sort keeps rectangles
    // that tie in the caller's order.
    auto& v = clip->order;
    switch (iDirection) {
    case CD_RIGHTDOWN:
        std::stable_sort(v.begin(), v.end(), [](const RECTL& a, const RECTL& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
        break;
    case CD_LEFTDOWN:
        std::stable_sort(v.begin(), v.end(), [](const RECTL& a, const RECTL& b) {
            return a.top != b.top ? a.top < b.top : a.left > b.left;
        });
        break;
    case CD_RIGHTUP:
        std::stable_sort(v.begin(), v.end(), [](const RECTL& a, const RECTL& b) {
            return a.bottom != b.bottom ? a.bottom > b.bottom : a.left < b.left;
        });
        break;
    case CD_LEFTUP:
        std::stable_sort(v.begin(), v.end(), [](const RECTL& a, const RECTL& b) {
            return a.bottom != b.bottom ? a.bottom > b.bottom : a.left > b.left;
        });
        break;
    default: // CD_ANY and anything else: the stored order
        break;
    }
    if (cLimit != 0 && v.size() > cLimit) {
        return 0xFFFFFFFF;
    }
    return static_cast<ULONG>(v.size());
}

// Fills pv (an ENUMRECTS of cj bytes) with the next rectangles of the enumeration. Returns TRUE
// while rectangles remain after this batch and FALSE with the last one. A buffer that cannot hold
// one rectangle gets c = 0 (when it can hold the count at all) and FALSE.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
    if (pco == nullptr || pv == nullptr || cj < sizeof(ULONG)) {
        return FALSE;
    }
    auto* clip = static_cast<EngClip*>(pco);
    auto* out = reinterpret_cast<ENUMRECTS*>(pv);
    out->c = 0;
    if (cj < sizeof(ULONG) + sizeof(RECTL)) {
        return FALSE;
    }

    const size_t end = clip->order.size();
    size_t next = std::min(clip->next, end);
    const size_t room = (cj - sizeof(ULONG)) / sizeof(RECTL);
    const size_t count = std::min(room, end - next);
    // The rectangles go in behind the count; the caller's buffer holds `room` of them.
    if (count != 0) {
        std::memcpy(reinterpret_cast<BYTE*>(pv) + offsetof(ENUMRECTS, arcl),
                    clip->order.data() + next, count * sizeof(RECTL));
    }
    out->c = static_cast<ULONG>(count);
    clip->next = next + count;
    return clip->next < end ? TRUE : FALSE;
}

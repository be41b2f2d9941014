// GDI objects: pens, brushes, fonts, bitmaps and icons, the stock objects, the system colours and
// their brushes; selecting objects into contexts and deleting them. A bitmap is an engine bitmap
// of 32 bits per pixel (its HBITMAP is the engine's handle); the other objects are records behind
// handles of their own range, which never meets the engine's serial numbers. Objects belong to the
// process that made them; stock objects and system-colour brushes belong to every process and are
// never deleted.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "gdi_internal.h"
#include "platform/ui/user.h"

namespace plat::gdi {
namespace {

// Records' handles start here and go up in steps of 4; engine surfaces are serial numbers from
// 0x10000, far below.
constexpr ULONG_PTR kFirstObject = 0x0A000000;
// Stock objects and the system-colour brushes take fixed handles below the records'.
constexpr ULONG_PTR kStockBase = 0x09F00000;
// Bounds both the handle range that Lookup accepts and the index that GetStockObject takes. The
// last slot, 17, has the handle 0x09F00000 + 4 * 17 = 0x09F00044, well short of the system-colour
// brushes.
constexpr int kStockCount = 18;
// A brush's handle is this base plus 4 times its colour index. The range lies between the stock
// handles and kFirstObject, so Lookup can tell the kinds of handle apart by value alone.
constexpr ULONG_PTR kSysColorBrushBase = 0x09F10000;

// The classic colour scheme, by COLOR_ index.
constexpr std::array<COLORREF, kSystemColors> kClassicColors = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
    RGB(255, 255, 225)};

// One lock guards the records, the handle counter and the colours. std::mutex is not recursive, so
// code holding it must not call FindObject, Insert, GetSysColor or anything else here that takes
// it again.
struct ObjectTable {
    std::mutex lock;
    // The key is the handle's value: the engine's handle for a bitmap, a value drawn from `next`
    // for the other kinds.
    std::map<ULONG_PTR, Object> objects; // records and the bitmaps GDI made
    // Only ever goes up. ObjectsReset leaves it alone too, so a record handle kept from before a
    // reset does not come to name a newer object.
    ULONG_PTR next = kFirstObject;
    // The system colours (every process sees the same).
    std::array<COLORREF, kSystemColors> colors = kClassicColors;
};

ObjectTable& Table() {
    static ObjectTable table;
    return table;
}

// The stock objects, by GetStockObject index; an entry without a kind is no object.
struct Stock {
    bool exists;
    Object object;
};

// The owner stays 0; it is the stock flag that lets every process find the object and makes
// DeleteObject leave it alone.
Object StockBrush(COLORREF color, bool hollow = false) {
    Object o;
    o.kind = ObjectKind::Brush;
    o.stock = true;
    o.color = color;
    o.hollow = hollow;
    return o;
}

Object StockPen(COLORREF color, int style = PS_SOLID) {
    Object o;
    o.kind = ObjectKind::Pen;
    o.stock = true;
    o.color = color;
    o.style = style;
    return o;
}

Object StockFont() {
    Object o;
    o.kind = ObjectKind::Font;
    o.stock = true;
    return o;
}

// The position in the array is the GetStockObject index and also fixes the handle, so entries must
// not be moved. Slot 5 is the hollow brush and slot 8 the null pen; slots 9 and 15 only keep the
// numbering.
const std::array<Stock, kStockCount>& StockObjects() {
    static const std::array<Stock, kStockCount> stock = {{
        {true, StockBrush(RGB(255, 255, 255))},
        {true, StockBrush(RGB(192, 192, 192))},
        {true, StockBrush(RGB(128, 128, 128))},
        {true, StockBrush(RGB(64, 64, 64))},
        {true, StockBrush(RGB(0, 0, 0))},
        {true, StockBrush(0, true)},
        {true, StockPen(RGB(255, 255, 255))},
        {true, StockPen(RGB(0, 0, 0))},
        {true, StockPen(0, PS_NULL)},
        {false, {}},
        {true, StockFont()}, // OEM_FIXED_FONT
        {true, StockFont()}, // ANSI_FIXED_FONT
        {true, StockFont()}, // ANSI_VAR_FONT
        {true, StockFont()}, // SYSTEM_FONT
        {true, StockFont()}, // DEVICE_DEFAULT_FONT
        {false, {}},         // DEFAULT_PALETTE: not a drawing object here
        {true, StockFont()}, // SYSTEM_FIXED_FONT
        {true, StockFont()}, // DEFAULT_GUI_FONT
    }};
    return stock;
}

ULONG_PTR Value(HGDIOBJ h) {
    return reinterpret_cast<ULONG_PTR>(h);
}

// The record of a handle: a stock object, a system-colour brush or a table entry (under the
// table's lock); false for none. The caller holds the lock.
bool Lookup(ObjectTable& t, HGDIOBJ h, Object* out) {
    const ULONG_PTR v = Value(h);
    // The remainder test refuses values between two handles: 0x09F00014 is slot (0x14) / 4 = 5,
    // while 0x09F00016 matches nothing here and falls through to the table, where record handles
    // start higher.
    if (v >= kStockBase && v < kStockBase + 4 * kStockCount && (v - kStockBase) % 4 == 0) {
        const Stock& s = StockObjects()[(v - kStockBase) / 4];
        if (!s.exists) {
            return false;
        }
        *out = s.object;
        return true;
    }
    if (v >= kSysColorBrushBase && v < kSysColorBrushBase + 4 * kSystemColors &&
        (v - kSysColorBrushBase) % 4 == 0) {
        // System-colour brushes have no record; one is built at each lookup. Its colour of 0 is
        // only a filler, since sysColor makes ObjectColor and GetObjectA read the current colour
        // instead.
        Object o = StockBrush(0);
        o.sysColor = static_cast<int>((v - kSysColorBrushBase) / 4);
        *out = o;
        return true;
    }
    auto found = t.objects.find(v);
    if (found == t.objects.end()) {
        return false;
    }
    *out = found->second;
    return true;
}

// Files a record under the next free handle: the first gets 0x0A000000, the second 0x0A000004. The
// caller sets the owner beforehand and must not hold the table's lock. Bitmaps do not come this
// way, because their handle is the engine's.
HGDIOBJ Insert(Object object) {
    ObjectTable& t = Table();
    std::lock_guard guard(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

} // namespace

// Hands out a copy, so the result stays usable if another thread deletes the object, and changing
// it does not change the record. For an icon or a palette the copy includes all its pixels. A null
// `object` just asks whether the handle is usable.
bool FindObject(HGDIOBJ handle, Object* object) {
    ObjectTable& t = Table();
    std::lock_guard guard(t.lock);
    Object found;
    if (!Lookup(t, handle, &found)) {
        return false;
    }
    // Another process's object is reported just like an unknown handle. Stock objects skip the
    // test because they carry no real owner.
    if (!found.stock && found.owner != CurrentProcess()) {
        return false;
    }
    if (object != nullptr) {
        *object = std::move(found);
    }
    return true;
}

bool ObjectColor(HGDIOBJ handle, COLORREF* color) {
    Object o;
    // FindObject has released the table's lock by the time it returns, which matters because
    // GetSysColor below takes the same lock.
    if (!FindObject(handle, &o) || o.hollow || (o.kind == ObjectKind::Pen && o.style == PS_NULL)) {
        return false;
    }
    *color = o.sysColor >= 0 ? GetSysColor(o.sysColor) : o.color;
    return true;
}

// The pixels are size * size values, row after row; DrawIconEx indexes them by that rule without
// checking the vector's length. Pixels equal to `transparent` are left out of the drawing mask.
HICON NewIcon(LONG size, std::vector<std::uint32_t> pixels, std::uint32_t transparent) {
    Object o;
    o.kind = ObjectKind::Icon;
    o.owner = CurrentProcess();
    o.size = size;
    o.pixels = std::move(pixels);
    o.transparent = transparent;
    return static_cast<HICON>(Insert(std::move(o)));
}

HPALETTE NewPalette(std::vector<std::uint32_t> colors) {
    Object o;
    o.kind = ObjectKind::Palette;
    o.owner = CurrentProcess();
    o.pixels = std::move(colors);
    return static_cast<HPALETTE>(Insert(std::move(o)));
}

HBITMAP NewBitmap(LONG width, LONG height, bool topDown, void** bits) {
    // With both sides at most 0x4000 (16384), a row is at most 65536 bytes and the whole bitmap
    // 2^30 bytes, so sizes computed in 32 bits do not overflow.
    if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) {
        return nullptr;
    }
    const HBITMAP hbm = EngCreateBitmap(SIZEL{width, height}, width * 4, BMF_32BPP,
                                        topDown ? BMF_TOPDOWN : 0, nullptr);
    if (hbm == nullptr) {
        return nullptr;
    }
    // The surface is locked only for as long as it takes to read the address of its pixels. If the
    // lock fails the caller gets a null address, but the bitmap is still made.
    if (bits != nullptr) {
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(hbm));
        *bits = so != nullptr ? so->pvBits : nullptr;
        if (so != nullptr) {
            EngUnlockSurface(so);
        }
    }
    Object o;
    o.kind = ObjectKind::Bitmap;
    o.owner = CurrentProcess();
    ObjectTable& t = Table();
    std::lock_guard guard(t.lock);
    // The record is added only once the engine has made the surface, so a failed creation leaves
    // nothing behind in the table.
    t.objects.emplace(Value(hbm), std::move(o));
    return hbm;
}

void ContextGone(HDC hdc, const DeviceContext& dc) {
    ObjectTable& t = Table();
    // Surfaces are collected under the lock and deleted after it is released, so the engine is not
    // called while the table is locked. The two clean-up functions below work the same way.
    std::vector<HBITMAP> doomed;
    {
        std::lock_guard guard(t.lock);
        // The records are searched for the context's handle rather than looked up through
        // dc.bitmap, so any bitmap still marked as selected there is freed for selection
        // elsewhere.
        for (auto& [value, o] : t.objects) {
            if (o.kind == ObjectKind::Bitmap && o.selectedIn == hdc) {
                o.selectedIn = nullptr;
            }
        }
        // The program may already have deleted the starting bitmap after selecting another one.
        // erase then returns 0 and the surface is not deleted a second time.
        if (dc.ownBitmap != nullptr && t.objects.erase(Value(dc.ownBitmap)) != 0) {
            doomed.push_back(dc.ownBitmap);
        }
    }
    for (HBITMAP hbm : doomed) {
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
}

// Drops all the process's records, bitmaps still selected into a context included, since
// selectedIn is not looked at.
void ObjectsProcessExit(ProcessId pid) {
    ObjectTable& t = Table();
    std::vector<HBITMAP> doomed;
    {
        std::lock_guard guard(t.lock);
        for (auto it = t.objects.begin(); it != t.objects.end();) {
            if (it->second.owner != pid) {
                ++it;
                continue;
            }
            if (it->second.kind == ObjectKind::Bitmap) {
                doomed.push_back(reinterpret_cast<HBITMAP>(it->first));
            }
            // erase returns the following element, so the loop steps forward itself only when it
            // keeps a record.
            it = t.objects.erase(it);
        }
    }
    for (HBITMAP hbm : doomed) {
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
}

// Clears the objects of all processes and restores the classic colours. Stock objects and
// system-colour brushes need no restoring because they are not in the table.
void ObjectsReset() {
    ObjectTable& t = Table();
    std::vector<HBITMAP> doomed;
    {
        std::lock_guard guard(t.lock);
        for (const auto& [value, o] : t.objects) {
            if (o.kind == ObjectKind::Bitmap) {
                doomed.push_back(reinterpret_cast<HBITMAP>(value));
            }
        }
        t.objects.clear();
        t.colors = kClassicColors;
    }
    for (HBITMAP hbm : doomed) {
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
}

// Counts table records only, so stock objects and system-colour brushes do not show up as leaks.
ULONG ObjectCount() {
    ObjectTable& t = Table();
    std::lock_guard guard(t.lock);
    return static_cast<ULONG>(std::count_if(t.objects.begin(), t.objects.end(), [](auto& o) {
        return o.second.owner == CurrentProcess();
    }));
}

} // namespace plat::gdi

using namespace plat;

// ---- system colours -----------------------------------------------------------------------------

COLORREF GetSysColor(int nIndex) {
    // A bad index gives 0, which is also black, so the caller cannot tell the two apart by the
    // result.
    if (nIndex < 0 || nIndex >= kSystemColors) {
        return 0;
    }
    gdi::ObjectTable& t = gdi::Table();
    std::lock_guard guard(t.lock);
    return t.colors[static_cast<std::size_t>(nIndex)];
}

// Creates nothing: an index always gives the same handle, for example 5 gives 0x09F10000 + 20 =
// 0x09F10014. A brush fetched before SetSysColors therefore paints in the new colour afterwards.
HBRUSH GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= kSystemColors) {
        return nullptr;
    }
    return reinterpret_cast<HBRUSH>(gdi::kSysColorBrushBase + 4 * static_cast<ULONG_PTR>(nIndex));
}

BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues) {
    // Null arrays are accepted when the count is 0, and the call then succeeds without changing
    // anything.
    if (cElements < 0 || (cElements > 0 && (lpaElements == nullptr || lpaRgbValues == nullptr))) {
        return FALSE;
    }
    gdi::ObjectTable& t = gdi::Table();
    // Held over the whole loop, so no other thread reads a colour while the batch is half applied.
    std::lock_guard guard(t.lock);
    for (int i = 0; i < cElements; ++i) {
        // An index out of range is passed over; the other entries still take effect and the call
        // still returns TRUE.
        if (lpaElements[i] >= 0 && lpaElements[i] < kSystemColors) {
            // Bit 25 marks a colour that dithers to the nearest solid colour; the colour itself is
            // the low 24 bits.
            t.colors[static_cast<std::size_t>(lpaElements[i])] = lpaRgbValues[i] & 0xFFFFFF;
        }
    }
    return TRUE;
}

// ---- objects ------------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int i) {
    // The range is tested first because the array access after it is unchecked.
    if (i < 0 || i >= gdi::kStockCount ||
        !gdi::StockObjects()[static_cast<std::size_t>(i)].exists) {
        return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(gdi::kStockBase + 4 * static_cast<ULONG_PTR>(i));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // Accepts the styles from solid to null and refuses those numbered above them.
    if (iStyle < PS_SOLID || iStyle > PS_NULL) {
        return nullptr;
    }
    gdi::Object o;
    o.kind = gdi::ObjectKind::Pen;
    o.owner = CurrentProcess();
    o.style = iStyle;
    // A width of 0 or less becomes 1, the thinnest line that is drawn.
    o.width = std::max(cWidth, 1);
    o.color = color & 0xFFFFFF;
    return static_cast<HPEN>(gdi::Insert(std::move(o)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    gdi::Object o;
    o.kind = gdi::ObjectKind::Brush;
    o.owner = CurrentProcess();
    o.color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(gdi::Insert(std::move(o)));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    // The context is only checked for existence. The new bitmap has 32 bits per pixel and top-down
    // rows whatever kind of context is given.
    if (!gdi::FindContext(hdc, nullptr)) {
        return nullptr;
    }
    return gdi::NewBitmap(cx, cy);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD) {
    // Cleared before the checks, so the caller finds a null pointer after any refusal below.
    if (ppvBits != nullptr) {
        *ppvBits = nullptr;
    }
    if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    // Longer headers that begin with the same fields pass the size test. The lowest LONG is
    // refused as a height because negating it below would overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == LONG{-0x7FFFFFFF - 1}) {
        return nullptr;
    }
    // The sign of the height gives the row order: -480 means 480 rows with the top one first, 480
    // means the same number with the bottom one first.
    const bool topDown = h.biHeight < 0;
    return gdi::NewBitmap(h.biWidth, topDown ? -h.biHeight : h.biHeight, topDown, ppvBits);
}

// Returns the handle that was selected before, so the caller can put it back. `dc` and `o` are
// copies; the real context is changed only through ChangeContext.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    gdi::DeviceContext dc;
    gdi::Object o;
    if (!gdi::FindContext(hdc, &dc) || !gdi::FindObject(h, &o)) {
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (o.kind) {
    case gdi::ObjectKind::Bitmap: {
        if (dc.kind != gdi::DcKind::Memory) {
            return nullptr;
        }
        gdi::ObjectTable& t = gdi::Table();
        {
            std::lock_guard guard(t.lock);
            gdi::Object& record = t.objects[gdi::Value(h)];
            // Selecting a bitmap again into the context that already holds it is allowed.
            if (record.selectedIn != nullptr && record.selectedIn != hdc) {
                return nullptr; // a bitmap is selected into one context at a time
            }
            record.selectedIn = hdc;
            // The old bitmap becomes free for other contexts and for DeleteObject. When it is the
            // same bitmap this must be skipped, or it would clear the mark just set.
            if (dc.bitmap != nullptr && dc.bitmap != h) {
                auto old = t.objects.find(gdi::Value(dc.bitmap));
                if (old != t.objects.end()) {
                    old->second.selectedIn = nullptr;
                }
            }
        }
        previous = dc.bitmap;
        // Runs after the table's lock is released, so that lock and the contexts' lock are not
        // held together here.
        gdi::ChangeContext(hdc, [h](gdi::DeviceContext& c) { c.bitmap = static_cast<HBITMAP>(h); });
        break;
    }
    case gdi::ObjectKind::Pen:
        // A null pen means the default, so the stock handle is reported in its place; a null
        // result would look like a failure. Brushes and fonts do the same.
        previous = dc.pen != nullptr ? dc.pen : GetStockObject(BLACK_PEN);
        gdi::ChangeContext(hdc, [h](gdi::DeviceContext& c) { c.pen = static_cast<HPEN>(h); });
        break;
    case gdi::ObjectKind::Brush:
        previous = dc.brush != nullptr ? dc.brush : GetStockObject(WHITE_BRUSH);
        gdi::ChangeContext(hdc, [h](gdi::DeviceContext& c) { c.brush = static_cast<HBRUSH>(h); });
        break;
    case gdi::ObjectKind::Font:
        previous = dc.font != nullptr ? dc.font : GetStockObject(SYSTEM_FONT);
        gdi::ChangeContext(hdc, [h](gdi::DeviceContext& c) { c.font = static_cast<HFONT>(h); });
        break;
    case gdi::ObjectKind::Icon:
    case gdi::ObjectKind::Palette:
        return nullptr; // a palette is realized by SelectPalette, which GDI here does not have
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ ho) {
    gdi::Object o;
    if (!gdi::FindObject(ho, &o)) {
        return FALSE;
    }
    // System-colour brushes end here as well, since Lookup builds them with the stock flag set.
    if (o.stock) {
        return TRUE; // stock objects stay
    }
    gdi::ObjectTable& t = gdi::Table();
    {
        std::lock_guard guard(t.lock);
        // The record is looked up again because the lock was released after FindObject and another
        // thread may have deleted the object meanwhile. Only bitmaps ever have selectedIn set, so
        // a pen or brush can be deleted while selected; drawing then no longer finds it and leaves
        // out what it would have painted.
        auto found = t.objects.find(gdi::Value(ho));
        if (found == t.objects.end() || found->second.selectedIn != nullptr) {
            return FALSE; // a bitmap selected into a context cannot go
        }
        t.objects.erase(found);
    }
    // The record is already gone at this point, so the kind comes from the copy taken at the
    // start.
    if (o.kind == gdi::ObjectKind::Bitmap) {
        EngDeleteSurface(reinterpret_cast<HSURF>(ho));
    }
    return TRUE;
}

// With a null buffer the result is the size needed; a buffer that is too small gives 0 and is not
// written to.
int GetObjectA(HGDIOBJ h, int c, LPVOID pv) {
    gdi::Object o;
    if (!gdi::FindObject(h, &o)) {
        return 0;
    }
    if (o.kind == gdi::ObjectKind::Bitmap) {
        if (pv == nullptr) {
            return sizeof(BITMAP);
        }
        if (c < static_cast<int>(sizeof(BITMAP))) {
            return 0;
        }
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(h));
        if (so == nullptr) {
            return 0;
        }
        BITMAP bm{};
        bm.bmWidth = so->sizlBitmap.cx;
        bm.bmHeight = so->sizlBitmap.cy;
        // Matches the row length NewBitmap asks for: 4 bytes per pixel with no padding, so 100
        // pixels make 400 bytes.
        bm.bmWidthBytes = so->sizlBitmap.cx * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 32;
        bm.bmBits = so->pvBits;
        EngUnlockSurface(so);
        std::memcpy(pv, &bm, sizeof bm);
        return sizeof bm;
    }
    if (o.kind == gdi::ObjectKind::Pen || o.kind == gdi::ObjectKind::Brush) {
        // LOGPEN {style, width as a point, colour} and LOGBRUSH {style, colour, hatch}.
        const DWORD pen[4] = {static_cast<DWORD>(o.style), static_cast<DWORD>(o.width), 0, o.color};
        // The first value is the brush style, 1 for the null brush and 0 for a solid one. A
        // system-colour brush reports the colour it has now.
        const DWORD brush[3] = {o.hollow ? 1u : 0u,
                                o.sysColor >= 0 ? GetSysColor(o.sysColor) : o.color, 0};
        const void* record = o.kind == gdi::ObjectKind::Pen ? static_cast<const void*>(pen) : brush;
        // A pen takes 16 bytes and a brush 12, so a buffer of 12 bytes is enough for a brush but
        // gives 0 for a pen.
        const int bytes = o.kind == gdi::ObjectKind::Pen ? static_cast<int>(sizeof pen)
                                                         : static_cast<int>(sizeof brush);
        if (pv == nullptr) {
            return bytes;
        }
        if (c < bytes) {
            return 0;
        }
        std::memcpy(pv, record, static_cast<std::size_t>(bytes));
        return bytes;
    }
    // Fonts, icons and palettes have no description to return here, even though their handles are
    // valid.
    return 0;
}

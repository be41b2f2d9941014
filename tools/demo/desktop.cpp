// The demo's test desktop. The windows are drawn as a window manager draws them: each through a
// clip of its visible region (its rectangle less the windows in front of it), so a window partly
// covered gets a DC_COMPLEX clip, and a drawing wholly inside the visible region gets none. The
// scene uses every kind of call the display driver draws: solid fills (background, title bars),
// pattern brushes (a colour brick pattern, the driver's monochrome hatches, an own 1 bpp
// checkerboard, and at 8 bpp the driver's own dithers of colours the palette lacks), lines (every
// window frame and edge, a line chart), text (every title and label, as strings of the 5x7 font),
// screen-to-screen copies (a scrolled file list, a sticky note copied and then moved over its own
// old place), host images in the screen's format (icons), a photo cached in a device bitmap and
// copied from there, and a 1 bpp source (the banner's shadow).
#include "tools/demo/desktop.h"

#include <algorithm>

#include "platform/wm/windows.h"
#include "tools/demo/art.h"

namespace demo {
namespace {

// The colours of the desktop scheme.
constexpr Rgb kDesktop{0, 128, 128};
constexpr Rgb kDesktopShadow{0, 64, 64};
constexpr Rgb kFace{192, 192, 192};
constexpr Rgb kLight{255, 255, 255};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kDark{0, 0, 0};
constexpr Rgb kActiveTitle{0, 0, 128};
constexpr Rgb kInactiveTitle{128, 128, 128};
constexpr Rgb kInactiveText{212, 208, 200};
constexpr Rgb kWindow{255, 255, 255};
constexpr Rgb kNote{255, 240, 120};
constexpr Rgb kNoteText{96, 64, 0};

// The frame around a window's title bar and client area.
constexpr LONG kBorder = 4;

RECTL Shrink(const RECTL& r, LONG by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Whether the region covers the whole rectangle: then a drawing inside it needs no clip.
bool Covers(const Region& region, const RECTL& r) {
    Region rest = {r};
    for (const RECTL& piece : region)
        rest = Subtract(rest, piece);
    return rest.empty();
}

Region Intersect(const Region& region, const RECTL& r) {
    Region out;
    for (const RECTL& piece : region) {
        const RECTL cut = {std::max(piece.left, r.left), std::max(piece.top, r.top),
                           std::min(piece.right, r.right), std::min(piece.bottom, r.bottom)};
        if (cut.left < cut.right && cut.top < cut.bottom)
            out.push_back(cut);
    }
    return out;
}

// Sizes that grow with the screen: scale 1 below 1024 pixels across, 2 from there on.
struct Metrics {
    LONG scale;
    LONG title;   // title-bar height
    LONG line;    // text line height
    LONG taskbar; // taskbar height
};

Metrics MetricsFor(LONG width) {
    const LONG s = width >= 1024 ? 2 : 1;
    return {s, TextHeight(s) + 8, TextHeight(s) + 5 * s, TextHeight(s) + 18};
}

class Desktop {
public:
    explicit Desktop(Canvas& canvas)
        : c_(canvas), m_(MetricsFor(canvas.Width())), w_(canvas.Width()),
          h_(canvas.Height() - m_.taskbar) {}

    void Draw();

private:
    // A raised (or pressed) button face with a centred label.
    void Button(const RECTL& r, const char* label, bool pressed);
    // Frame, title bar and close box of a window, clipped; returns the client rectangle.
    RECTL Frame(const RECTL& win, const char* title, bool active, CLIPOBJ* clip);
    // Text over its cells filled with `bg`, and text alone.
    void Text(const char* text, LONG x, LONG y, Rgb fg, Rgb bg, CLIPOBJ* clip = nullptr) {
        TextString str(text, x, y, m_.scale);
        c_.Text(str.get(), fg, &str.Cells(), bg, clip);
    }
    void TextOver(const char* text, LONG x, LONG y, Rgb fg, CLIPOBJ* clip = nullptr,
                  LONG scale = 0) {
        TextString str(text, x, y, scale != 0 ? scale : m_.scale);
        c_.Text(str.get(), fg, nullptr, fg, clip);
    }
    void Chart(const RECTL& panel, const Region& visible);

    void Icons();
    void PhotoWindow(const RECTL& win, const Region& visible);
    void PatternWindow(const RECTL& win, const Region& visible);
    void FilesWindow(const RECTL& win, const Region& visible);
    void Notes();
    void Banner();
    void Taskbar();

    Canvas& c_;
    Metrics m_;
    LONG w_; // the desktop above the taskbar
    LONG h_;
};

void Desktop::Button(const RECTL& r, const char* label, bool pressed) {
    if (pressed) {
        // A pressed button shows the checkered face of a latched state.
        Bitmap checker = CheckerPattern();
        const Rgb colors[2] = {kFace, kLight};
        PatternBrush brush(c_.device(), checker.so(), c_.map(), colors);
        c_.FillPattern(r, brush);
        c_.Edge(r, kDark, kLight);
        c_.Edge(Shrink(r, 1), kShadow, kFace);
    } else {
        c_.Fill(r, kFace);
        c_.Edge(r, kLight, kDark);
        c_.Edge(Shrink(r, 1), kFace, kShadow);
    }
    const LONG shift = pressed ? 1 : 0;
    const LONG x = (r.left + r.right - TextWidth(label, m_.scale)) / 2 + shift;
    const LONG y = (r.top + r.bottom - TextHeight(m_.scale)) / 2 + shift;
    TextOver(label, x, y, kDark);
}

RECTL Desktop::Frame(const RECTL& win, const char* title, bool active, CLIPOBJ* clip) {
    c_.Fill(win, kFace, clip);
    c_.Edge(win, kFace, kDark, clip);
    c_.Edge(Shrink(win, 1), kLight, kShadow, clip);

    const RECTL bar = {win.left + kBorder, win.top + kBorder, win.right - kBorder,
                       win.top + kBorder + m_.title};
    const Rgb barColor = active ? kActiveTitle : kInactiveTitle;
    c_.Fill(bar, barColor, clip);
    const LONG textY = bar.top + (m_.title - TextHeight(m_.scale)) / 2;
    Text(title, bar.left + 3 * m_.scale, textY, active ? kLight : kInactiveText, barColor, clip);

    // The close box: a small raised button with an X.
    const LONG box = m_.title - 4;
    const RECTL close = {bar.right - 2 - box, bar.top + 2, bar.right - 2, bar.top + 2 + box};
    c_.Fill(close, kFace, clip);
    c_.Edge(close, kLight, kDark, clip);
    const LONG glyph = TextWidth("X", m_.scale);
    Text("X", (close.left + close.right - glyph) / 2, (close.top + close.bottom - glyph) / 2 - 1,
         kDark, kFace, clip);

    // The client area, in a sunken edge.
    const RECTL client = {bar.left, bar.bottom + 2, bar.right, win.bottom - kBorder};
    c_.Edge({client.left - 1, client.top - 1, client.right + 1, client.bottom + 1}, kShadow, kLight,
            clip);
    return client;
}

void Desktop::Icons() {
    struct Entry {
        Icon icon;
        const char* label;
    };
    const Entry entries[] = {
        {Icon::Computer, "COMPUTER"}, {Icon::Folder, "FILES"}, {Icon::Note, "NOTES"}};
    const LONG size = 32 * m_.scale;
    const LONG centre = 12 * m_.scale + size / 2;
    LONG y = 12 * m_.scale;
    for (const Entry& e : entries) {
        const Bitmap image = c_.MakeImage(
            size, size, [&](LONG x, LONG yy) { return IconPixel(e.icon, x, yy, size, kDesktop); },
            &kDesktop);
        c_.PutImage(image, centre - size / 2, y);
        const LONG labelY = y + size + 4 * m_.scale;
        TextOver(e.label, centre - TextWidth(e.label, m_.scale) / 2, labelY, kLight);
        y = labelY + TextHeight(m_.scale) + 14 * m_.scale;
    }
}

void Desktop::PhotoWindow(const RECTL& win, const Region& visible) {
    Clip clip(visible);
    if (clip.Empty())
        return;
    const RECTL client = Frame(win, "PHOTO - LAKE.BMP", true, clip.get());
    const LONG cx = client.right - client.left;
    const LONG cy = client.bottom - client.top;
    const Bitmap photo =
        c_.MakeImage(cx, cy, [&](LONG x, LONG y) { return PhotoPixel(x, y, cx, cy); });
    // The picture is cached in a device bitmap (the driver places it in video memory) and shown
    // from there, as an application does with an image it draws more than once.
    DeviceBitmap cache(c_.device(), cx, cy, c_.map().Format());
    if (cache.Valid()) {
        c_.PutImage(photo, cache);
        c_.PutBitmap(cache, client.left, client.top, clip.get());
    } else {
        c_.PutImage(photo, client.left, client.top, clip.get());
    }
}

void Desktop::PatternWindow(const RECTL& win, const Region& visible) {
    Clip clip(visible);
    if (clip.Empty())
        return;
    const RECTL client = Frame(win, "PATTERNS", false, clip.get());
    const LONG gap = 6 * m_.scale;
    const LONG cw = client.right - client.left;
    const LONG ch = client.bottom - client.top;

    // The client area: a brick wall, painted through the window's visible region, the bricks
    // aligned to the client area's corner.
    Bitmap bricks = BrickPattern(c_.map());
    PatternBrush brick(c_.device(), bricks.so(), c_.map());
    Clip wall(Intersect(visible, client));
    if (!wall.Empty())
        c_.Paint(wall.get(), brick, POINTL{client.left, client.top});

    // On it, a line chart, and a panel with the six hatches of the driver, three in a row, each
    // in its own colours.
    Chart({client.left + gap, client.top + gap, client.left + cw * 55 / 100,
           client.top + ch * 45 / 100 - gap},
          visible);
    const RECTL panel = {client.left + gap, client.top + ch * 45 / 100, client.left + cw * 3 / 4,
                         client.bottom - gap};
    c_.Fill(panel, kWindow, clip.get());
    c_.Edge(panel, kLight, kShadow, clip.get());
    const Rgb inks[6] = {{0, 0, 128},   {128, 0, 0}, {0, 128, 0},
                         {128, 0, 128}, {0, 96, 96}, {0, 0, 0}};
    const Rgb paper[6] = {kWindow, {255, 255, 204}, kWindow, {224, 224, 255}, kWindow, kNote};
    const LONG cellW = (panel.right - panel.left - gap) / 3;
    const LONG cellH = (panel.bottom - panel.top - gap) / 2;
    for (ULONG i = 0; i < plat::wm::kMaxPatterns; ++i) {
        const HSURF hatch = c_.device().pattern(i);
        SURFOBJ* pattern = hatch != nullptr ? EngLockSurface(hatch) : nullptr;
        if (pattern == nullptr)
            continue;
        const Rgb colors[2] = {paper[i], inks[i]};
        // The hatch bitmaps come in the order of the HS_* styles.
        PatternBrush brush(c_.device(), pattern, c_.map(), colors, HS_HORIZONTAL + i);
        const LONG x = panel.left + gap + static_cast<LONG>(i % 3) * cellW;
        const LONG y = panel.top + gap + static_cast<LONG>(i / 3) * cellH;
        const RECTL cell = {x, y, x + cellW - gap, y + cellH - gap};
        c_.FillPattern(cell, brush, POINTL{0, 0}, clip.get());
        c_.Edge({cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1}, kShadow, kShadow,
                clip.get());
        EngUnlockSurface(pattern);
    }
}

// A line chart of two series on a light panel (dithered at 8 bpp), with axes, grid lines and a
// title. Its lines are diagonal: where the panel is wholly visible they need no clip and the
// blitter draws them pixel by pixel.
void Desktop::Chart(const RECTL& panel, const Region& visible) {
    if (panel.right - panel.left < 40 || panel.bottom - panel.top < 30)
        return;
    Clip clip(visible);
    CLIPOBJ* pco = Covers(visible, panel) ? nullptr : clip.get();
    const LONG s = m_.scale;
    c_.FillDithered(panel, Rgb{228, 236, 250}, pco);
    c_.Edge(panel, kShadow, kLight, pco);
    TextOver("SALES", panel.left + 4 * s, panel.top + 3 * s, kActiveTitle, pco);

    const RECTL plot = {panel.left + 8 * s, panel.top + TextHeight(s) + 7 * s, panel.right - 6 * s,
                        panel.bottom - 6 * s};
    const LONG w = plot.right - plot.left;
    const LONG h = plot.bottom - plot.top;
    for (LONG i = 1; i <= 3; ++i) {
        const LONG y = plot.bottom - h * i / 4;
        c_.Line(plot.left, y, plot.right, y, Rgb{200, 204, 216}, pco);
    }
    c_.Line(plot.left, plot.top, plot.left, plot.bottom + 1, kDark, pco);
    c_.Line(plot.left, plot.bottom, plot.right, plot.bottom, kDark, pco);

    // Two series of eight values in percent of the plot's height.
    static constexpr LONG kSeries[2][8] = {{20, 35, 30, 55, 48, 70, 66, 90},
                                           {10, 15, 28, 22, 40, 38, 52, 60}};
    const Rgb colors[2] = {Rgb{0, 0, 160}, Rgb{192, 32, 32}};
    for (int k = 0; k < 2; ++k) {
        for (LONG i = 0; i + 1 < 8; ++i) {
            const LONG x1 = plot.left + w * i / 7, x2 = plot.left + w * (i + 1) / 7;
            const LONG y1 = plot.bottom - h * kSeries[k][i] / 100;
            const LONG y2 = plot.bottom - h * kSeries[k][i + 1] / 100;
            c_.Line(x1, y1, x2, y2, colors[k], pco);
        }
    }
}

void Desktop::FilesWindow(const RECTL& win, const Region& visible) {
    Clip clip(visible);
    if (clip.Empty())
        return;
    const RECTL client = Frame(win, "FILES", false, clip.get());
    c_.Fill(client, kWindow, clip.get());

    struct File {
        const char* name;
        const char* size;
    };
    static constexpr File kFiles[] = {
        {"AUTOEXEC.BAT", "1 KB"}, {"NOTES.TXT", "3 KB"},     {"LAKE.BMP", "225 KB"},
        {"BRICKS.PAT", "1 KB"},   {"REPORT.DOC", "48 KB"},   {"BUDGET.XLS", "19 KB"},
        {"TODO.TXT", "2 KB"},     {"LETTER.DOC", "12 KB"},   {"TUNE.MID", "7 KB"},
        {"CLOCK.EXE", "31 KB"},   {"README.TXT", "5 KB"},    {"SETUP.INI", "1 KB"},
        {"MAP.BMP", "96 KB"},     {"GAMES", "DIR"},          {"WORK", "DIR"},
        {"PHOTOS", "DIR"},        {"ARCHIVE.ZIP", "310 KB"}, {"INDEX.HTM", "4 KB"},
    };
    constexpr LONG kFileCount = sizeof kFiles / sizeof kFiles[0];
    constexpr LONG kSelected = 4; // REPORT.DOC, shown selected
    constexpr LONG kScroll = 3;   // lines scrolled in after the first page

    const LONG pad = 3 * m_.scale;
    const LONG rows =
        std::min<LONG>((client.bottom - client.top - pad) / m_.line, kFileCount - kScroll);
    auto drawLine = [&](LONG file, LONG row) {
        const LONG top = client.top + pad + row * m_.line;
        const RECTL band = {client.left + pad, top - 2 * m_.scale, client.right - pad,
                            top - 2 * m_.scale + m_.line};
        const bool selected = file == kSelected;
        const Rgb bg = selected ? kActiveTitle : kWindow;
        const Rgb fg = selected ? kLight : kDark;
        if (selected)
            c_.Fill(band, bg, clip.get());
        Text(kFiles[file].name, band.left + pad, top, fg, bg, clip.get());
        const char* size = kFiles[file].size;
        Text(size, band.right - pad - TextWidth(size, m_.scale), top, fg, bg, clip.get());
    };
    for (LONG row = 0; row < rows; ++row)
        drawLine(row, row);

    // Scroll the list up by kScroll lines, as a list box does: the lines that stay move up by one
    // overlapping screen-to-screen copy, the freed lines are cleared and the next files drawn.
    const LONG listTop = client.top + pad - 2 * m_.scale;
    const LONG listBottom = listTop + rows * m_.line;
    const LONG shift = kScroll * m_.line;
    c_.BltScreen({client.left, listTop, client.right, listBottom - shift},
                 POINTL{client.left, listTop + shift}, clip.get());
    c_.Fill({client.left, listBottom - shift, client.right, listBottom}, kWindow, clip.get());
    for (LONG k = 0; k < kScroll; ++k)
        drawLine(rows + k, rows - kScroll + k);
}

void Desktop::Notes() {
    static constexpr const char* kLines[] = {"REMEMBER:", "CALL BOB", "BUY MILK", "FRIDAY 5PM"};
    const LONG s = m_.scale;
    LONG textW = 0;
    for (const char* line : kLines)
        textW = std::max(textW, TextWidth(line, s));
    const LONG noteW = textW + 12 * s;
    const LONG noteH = 4 * m_.line + 10 * s;

    // The first note, drawn by hand at the right edge.
    const LONG x = w_ - noteW - 16 * s;
    const LONG y = h_ * 64 / 100;
    const RECTL note = {x, y, x + noteW, y + noteH};
    c_.FillDithered(note, kNote);
    c_.Fill({note.left, note.top, note.right, note.top + 4 * s}, Rgb{232, 200, 64});
    c_.Edge(note, kNote, Rgb{176, 144, 48});
    for (LONG i = 0; i < 4; ++i)
        TextOver(kLines[i], x + 6 * s, y + 8 * s + i * m_.line, kNoteText);

    // A copy of it further left (CopyBits, not overlapping) ...
    const LONG x2 = w_ * 52 / 100;
    const RECTL copy = {x2, y, x2 + noteW, y + noteH};
    c_.CopyScreen(copy, POINTL{x, y});
    // ... then moved down and right over its own old place (an overlapping copy), and the
    // strips it uncovered repainted with the desktop through a complex clip.
    const LONG dx = 12 * s;
    const LONG dy = 16 * s;
    const RECTL moved = {copy.left + dx, copy.top + dy, copy.right + dx, copy.bottom + dy};
    c_.BltScreen(moved, POINTL{copy.left, copy.top});
    Clip uncovered(Subtract(copy, moved));
    if (!uncovered.Empty())
        c_.Paint(uncovered.get(), kDesktop);
}

void Desktop::Banner() {
    const LONG scale = 3 * m_.scale;
    const char* text = "BLITTER DEMO";
    const LONG x = w_ - TextWidth(text, scale) - 16 * m_.scale;
    const LONG y = h_ - TextHeight(scale) - 16 * m_.scale;
    // The shadow from a 1 bpp mask of the text, the text over it as glyphs.
    c_.PutMonoTransparent(TextBitmap(text, scale), x + m_.scale * 2, y + m_.scale * 2,
                          kDesktopShadow);
    TextOver(text, x, y, kLight, nullptr, scale);
}

void Desktop::Taskbar() {
    const LONG s = m_.scale;
    const LONG top = h_;
    const LONG bottom = c_.Height();
    c_.Fill({0, top, w_, bottom}, kFace);
    c_.Fill({0, top + 1, w_, top + 2}, kLight);

    const RECTL start = {2 * s, top + 4, 2 * s + TextWidth("START", s) + 16 * s, bottom - 3};
    Button(start, "START", false);

    const char* titles[] = {"PATTERNS", "PHOTO", "FILES"};
    const LONG buttonW = std::min<LONG>(w_ * 16 / 100, 160 * s);
    LONG x = start.right + 6 * s;
    for (const char* title : titles) {
        Button({x, top + 4, x + buttonW, bottom - 3}, title, title == titles[1]);
        x += buttonW + 3 * s;
    }

    // The clock, in a sunken panel at the right.
    const LONG clockW = TextWidth("12:00", s) + 12 * s;
    const RECTL tray = {w_ - 2 * s - clockW, top + 4, w_ - 2 * s, bottom - 3};
    c_.Edge(tray, kShadow, kLight);
    Text("12:00", tray.left + 6 * s, (tray.top + tray.bottom - TextHeight(s)) / 2, kDark, kFace);
}

void Desktop::Draw() {
    // The background: the whole screen painted without a clip.
    c_.Paint(nullptr, kDesktop);
    Icons();

    // The windows, front to back; each drawn through its visible region.
    const LONG s = m_.scale;
    const LONG photoCx = w_ * 40 / 100;
    const LONG photoCy = photoCx * 3 / 4;
    const LONG photoLeft = w_ * 44 / 100;
    const LONG photoTop = h_ * 12 / 100;
    const RECTL photo = {photoLeft, photoTop, photoLeft + photoCx + 2 * kBorder,
                         photoTop + photoCy + 2 * kBorder + m_.title + 2};
    const RECTL patterns = {w_ * 12 / 100, h_ * 5 / 100, w_ * 52 / 100, h_ * 57 / 100};
    const RECTL files = {w_ * 13 / 100, h_ * 61 / 100, w_ * 46 / 100, h_ - 10 * s};
    const RECTL windows[] = {photo, patterns, files};
    for (int i = 0; i < 3; ++i) {
        Region visible = {windows[i]};
        for (int j = 0; j < i; ++j)
            visible = Subtract(visible, windows[j]);
        switch (i) {
        case 0:
            PhotoWindow(windows[i], visible);
            break;
        case 1:
            PatternWindow(windows[i], visible);
            break;
        default:
            FilesWindow(windows[i], visible);
            break;
        }
    }

    Notes();
    Banner();
    Taskbar();
}

} // namespace

void DrawDesktop(Canvas& canvas) {
    Desktop(canvas).Draw();
}

DesktopPicture::DesktopPicture(plat::wm::DisplayDevice& device)
    : device_(device),
      picture_(device.PrimarySurface()->sizlBitmap.cx, device.PrimarySurface()->sizlBitmap.cy,
               device.PrimarySurface()->iBitmapFormat) {
    if (!picture_.Valid())
        return;
    RECTL whole{0, 0, picture_.cx(), picture_.cy()};
    POINTL origin{0, 0};
    taken_ = device_.CopyBits(picture_.so(), device_.PrimarySurface(), nullptr, nullptr, &whole,
                              &origin) != FALSE;
    if (taken_)
        plat::wm::SetDesktopPainter([this](const std::vector<RECTL>& r) { Paint(r); });
}

DesktopPicture::~DesktopPicture() {
    if (taken_)
        plat::wm::SetDesktopPainter(nullptr);
}

void DesktopPicture::Paint(const std::vector<RECTL>& uncovered) {
    const SURFOBJ* screen = device_.Enabled() ? device_.PrimarySurface() : nullptr;
    if (screen == nullptr || screen->iBitmapFormat != picture_.so()->iBitmapFormat ||
        screen->sizlBitmap.cx != picture_.cx() || screen->sizlBitmap.cy != picture_.cy())
        return;
    for (RECTL r : uncovered) {
        POINTL from{r.left, r.top};
        device_.CopyBits(device_.PrimarySurface(), picture_.so(), nullptr, nullptr, &r, &from);
    }
}

} // namespace demo

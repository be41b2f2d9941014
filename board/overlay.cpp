// The video overlay as a layer of the scan-out, and the scan line: see overlay.h.
#include "overlay.h"

#include <algorithm>

#include "kvx/registers.h"

namespace board {

namespace {

// The conversion below can leave the byte range: Y = 255 with V = 255 gives a red of 481, which a
// bare cast would wrap to 225 instead of holding at 255.
std::uint8_t Clamp(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A 16-bit source pixel as 0x00RRGGBB, each field widened by repeating its top bits.
std::uint32_t Rgb16(std::uint32_t p, bool green6) {
    const std::uint32_t b = p & 0x1F;
    std::uint32_t r, g;
    if (green6) {
        r = p >> 11;
        g = (p >> 5) & 0x3F;
        g = (g << 2) | (g >> 4);
    } else {
        // The mask drops bit 15, which 5-5-5 leaves unused; the 5-6-5 red above needs none because
        // p holds 16 bits.
        r = (p >> 10) & 0x1F;
        g = (p >> 5) & 0x1F;
        g = (g << 3) | (g >> 2);
    }
    // Green already has its full eight bits here, so it is only shifted into place. Full 5-bit
    // red, 31, becomes 248 | 7 = 255.
    return ((r << 3) | (r >> 2)) << 16 | g << 8 | ((b << 3) | (b >> 2));
}

} // namespace

std::uint32_t Yuy2ToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    // The differences are signed, since luma below 16 and chroma below 128 make them negative.
    // Adding 128 before the shift rounds to nearest: Y = 235 with neutral chroma gives 65390 >> 8
    // = 255 in all three channels.
    const std::int32_t c = y - 16, d = u - 128, e = v - 128;
    const std::uint8_t r = Clamp((298 * c + 409 * e + 128) >> 8);
    const std::uint8_t g = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    const std::uint8_t b = Clamp((298 * c + 516 * d + 128) >> 8);
    return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

VideoOverlay::VideoOverlay(Bus& bus, const VgaPorts& ports, const AddressSpace& memory,
                           ScanOut& scanOut)
    : bus_(bus), ports_(ports), memory_(memory), scanOut_(scanOut) {
    bus.Map(Space::Multimedia, {kvx::kMrScanLineLow, 2,
                                [this](std::uint32_t offset, int, std::uint32_t) -> std::uint32_t {
                                    const std::uint32_t line = ScanLine();
                                    return offset == 0 ? line & 0xFF : (line >> 8) & 0x0F;
                                },
                                nullptr, "scan line"});
    scanOut.AddLayer([this](std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
        Compose(pixels, width, height);
    });
}

std::uint8_t VideoOverlay::Mr(std::uint8_t index) const {
    return static_cast<std::uint8_t>(bus_[Space::Multimedia].Load(index));
}

std::uint32_t VideoOverlay::MrWord(std::uint8_t index) const {
    return Mr(index) | std::uint32_t{Mr(static_cast<std::uint8_t>(index + 1))} << 8;
}

// Bits 8 and 9 can come from the overflow register or from the high register, which also supplies
// bit 10; the two are ORed. A low byte of 0x24 with 4 in the high register gives 0x424 = 1060.
std::uint32_t VideoOverlay::VerticalTotal() const {
    const std::uint32_t overflow = ports_.Crtc(kvx::kCrtcOverflow);
    return ports_.Crtc(kvx::kCrtcVerticalTotal) | ((overflow & kvx::kCrtcOverflowTotal8 ? 1u : 0u) |
                                                   (overflow & kvx::kCrtcOverflowTotal9 ? 2u : 0u) |
                                                   (ports_.Crtc(kvx::kCrtcVerticalTotalHigh) & 7u))
                                                      << 8;
}

// The subtraction is signed, so a blank start beyond the total does not wrap: 163 and 128 give 35
// x 8 + 23 = 303, while 100 and 103 give -1.
std::int32_t VideoOverlay::OffsetX() const {
    const auto chars = static_cast<std::int32_t>(ports_.Crtc(kvx::kCrtcHorizontalTotal)) -
                       static_cast<std::int32_t>(ports_.Crtc(kvx::kCrtcHorizontalBlank));
    return static_cast<std::int16_t>(chars * 8 + 23);
}

std::int32_t VideoOverlay::OffsetY() const {
    const std::uint32_t overflow = ports_.Crtc(kvx::kCrtcOverflow);
    // The sync-end register supplies only the low four bits of the end, so the higher ones are
    // taken from the retrace start. Start 0x03, end 0x06 and high bits 3 give 0x306 = 774.
    const std::uint32_t retraceEnd =
        ((ports_.Crtc(kvx::kCrtcRetraceStart) & 0xF0u) |
         (ports_.Crtc(kvx::kCrtcVerticalSyncEnd) & kvx::kCrtcRetraceEndMask)) |
        ((overflow & kvx::kCrtcOverflowRetrace8 ? 1u : 0u) |
         (overflow & kvx::kCrtcOverflowRetrace9 ? 2u : 0u) |
         (ports_.Crtc(kvx::kCrtcRetraceStartHigh) & 7u))
            << 8;
    return static_cast<std::int32_t>(VerticalTotal()) - static_cast<std::int32_t>(retraceEnd);
}

// With no displayable geometry the frame counts as zero lines, so the active phases return 0 and
// the blanking phases cover the whole total.
std::uint32_t VideoOverlay::ScanLine() const {
    FrameGeometry g;
    const std::uint32_t lines = scanOut_.Geometry(&g) ? g.height : 0;
    const std::uint32_t phase = ports_.FramePhase();
    constexpr std::uint32_t kActive = kFrameReads - kRetraceReads;
    if (phase < kActive)
        return phase * lines / kActive;
    // Keeps `total - lines` from wrapping below zero when the programmed total is smaller than the
    // frame height.
    const std::uint32_t total = std::max(VerticalTotal(), lines);
    return lines + (phase - kActive) * (total - lines) / kRetraceReads;
}

// In 8 bpp the index is compared as blue. Red and green stay 0 but are still compared, so the
// key's bytes for them must be 0 or masked out.
bool VideoOverlay::KeyMatches(const std::uint8_t* p, std::uint32_t bytesPerPixel) const {
    std::uint8_t red = 0, green = 0, blue = 0;
    switch (bytesPerPixel) {
    case 1:
        blue = p[0];
        break;
    // The low bits of each widened field are 0, so a key byte with low bits set matches only if
    // the mask covers them: 0xF81F yields red 0xF8, which meets a key of 0xFF under mask 0x07.
    case 2: {
        const std::uint32_t v = p[0] | p[1] << 8;
        red = static_cast<std::uint8_t>((v >> 11) << 3);
        green = static_cast<std::uint8_t>(((v >> 5) & 0x3F) << 2);
        blue = static_cast<std::uint8_t>((v & 0x1F) << 3);
        break;
    }
    default:
        blue = p[0], green = p[1], red = p[2];
        break;
    }
    auto same = [this](std::uint8_t value, std::uint8_t key, std::uint8_t mask) {
        return ((value ^ Mr(key)) & ~Mr(mask) & 0xFF) == 0;
    };
    return same(red, kvx::kMrOverlayKey, kvx::kMrOverlayKeyMask) &&
           same(green, kvx::kMrOverlayKey + 1, kvx::kMrOverlayKeyMask + 1) &&
           same(blue, kvx::kMrOverlayKey + 2, kvx::kMrOverlayKeyMask + 2);
}

// Registers are read anew on each call, and an early return leaves the pixels as the earlier
// layers made them. The key is tested on the frame's bytes in video memory, not on `pixels`, which
// already hold converted colours.
void VideoOverlay::Compose(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) const {
    const std::uint8_t enable = Mr(kvx::kMrOverlayEnable);
    if ((enable & kvx::kMrOverlayOn) != kvx::kMrOverlayOn)
        return;
    const std::uint8_t format = Mr(kvx::kMrOverlayFormat) & kvx::kMrOverlayFormatMask;
    if (format != kvx::kOverlayFormatYuy2 && format != kvx::kOverlayFormatRgb555 &&
        format != kvx::kOverlayFormatRgb565)
        return;
    FrameGeometry g;
    if (!scanOut_.Geometry(&g))
        return;
    const bool keyed = (enable & kvx::kMrOverlayKeyOn) != 0;
    const std::uint8_t control = Mr(kvx::kMrOverlayControl);
    // A factor of 256 means 1:1. The register is one byte, so a stretch can only enlarge: with
    // 128, window pixel 5 shows source pixel 2.
    const std::uint32_t scaleX =
        control & kvx::kMrOverlayStretchX ? Mr(kvx::kMrOverlayScaleX) : 256;
    const std::uint32_t scaleY =
        control & kvx::kMrOverlayStretchY ? Mr(kvx::kMrOverlayScaleY) : 256;
    const std::uint32_t pitch = (Mr(kvx::kMrOverlayPitch) + 1u) * kvx::kOverlayPitchUnit;
    const std::uint64_t start = Mr(kvx::kMrOverlayStart) | Mr(kvx::kMrOverlayStart + 1) << 8 |
                                std::uint32_t{Mr(kvx::kMrOverlayStart + 2)} << 16;
    // Signed 64-bit edges let a window begin before the frame's first pixel, as a negative left or
    // top.
    const std::int64_t left = std::int64_t(MrWord(kvx::kMrOverlayLeft)) - OffsetX();
    const std::int64_t right = std::int64_t(MrWord(kvx::kMrOverlayRight)) - OffsetX();
    const std::int64_t top = std::int64_t(MrWord(kvx::kMrOverlayTop)) - OffsetY();
    const std::int64_t bottom = std::int64_t(MrWord(kvx::kMrOverlayBottom)) - OffsetY();
    const std::uint64_t vram = memory_.VramBytes();
    const std::uint8_t* base = memory_.Vram();

    // Clipping moves the loop's start but not the origin of the source: with top at -10, frame row
    // 0 shows source row 10 at 1:1.
    for (std::int64_t y = std::max<std::int64_t>(top, 0);
         y <= std::min<std::int64_t>(bottom, std::int64_t(height) - 1); ++y) {
        // The division must come before the multiplication by pitch, so that the scaled row is a
        // whole number and the address falls on the start of a source row.
        const std::uint64_t row = start + std::uint64_t(y - top) * scaleY / 256 * pitch;
        const std::uint64_t frameRow = g.start + std::uint64_t(y) * g.stride;
        for (std::int64_t x = std::max<std::int64_t>(left, 0);
             x <= std::min<std::int64_t>(right, std::int64_t(width) - 1); ++x) {
            if (keyed) {
                const std::uint64_t at = frameRow + std::uint64_t(x) * g.bytesPerPixel;
                // A frame pixel that reaches past video memory counts as not matching, and is
                // never read.
                if (at + g.bytesPerPixel > vram || !KeyMatches(base + at, g.bytesPerPixel))
                    continue;
            }
            const std::uint64_t column = std::uint64_t(x - left) * scaleX / 256;
            std::uint32_t color;
            if (format == kvx::kOverlayFormatYuy2) {
                // Two pixels share four bytes, Y0 U Y1 V, so the column is rounded down to even to
                // find them. Column 3 reads the group at byte 4, with luma from s[2]. The whole
                // group must fit in video memory, even for its first pixel.
                const std::uint64_t pair = row + (column & ~std::uint64_t{1}) * 2;
                if (pair + 4 > vram)
                    continue;
                const std::uint8_t* s = base + pair;
                color = Yuy2ToRgb(s[(column & 1) * 2], s[1], s[3]);
            } else {
                const std::uint64_t at = row + column * 2;
                if (at + 2 > vram)
                    continue;
                color = Rgb16(base[at] | base[at + 1] << 8, format == kvx::kOverlayFormatRgb565);
            }
            pixels[std::size_t(y) * width + std::size_t(x)] = color;
        }
    }
}

} // namespace board

// Scan-out: the frame the CRTC displays, converted to 0x00RRGGBB pixels, and its PNG form.
// The frame starts at the CRTC's display start, moved on by bits 0-1 of the attribute
// controller's pixel panning in bytes, and its scan lines lie the CRTC offset apart (CRTC 0x13
// with its extension 0x41, in units of 8 bytes), so a panned or virtual-desktop display shows
// what the monitor would. 8 bpp pixels go through the palette; direct-colour pixels go through
// it too when the DAC's gamma path is selected (vga_ports.h). The layers (the hardware pointer)
// compose last, onto the colours the DAC puts out.
#include "scanout.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace board {

namespace {

// One scan line of `width` pixels of `Bytes` bytes each.
template <std::uint32_t Bytes>
void ConvertRow(const std::uint8_t* src, std::uint32_t* dst, std::uint32_t width,
                const std::uint32_t* palette) {
    for (std::uint32_t x = 0; x < width; ++x, src += Bytes) {
        if constexpr (Bytes == 1) {
            dst[x] = palette[src[0]];
        } else if constexpr (Bytes == 2) {
            // 5:6:5, each field widened to 8 bits by repeating its top bits.
            const std::uint32_t p = src[0] | src[1] << 8;
            const std::uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
            dst[x] =
                ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
        } else {
            // 24 bpp: bytes B, G, R; 32 bpp: X8R8G8B8 little-endian, the same first three bytes.
            dst[x] = static_cast<std::uint32_t>(src[2]) << 16 | src[1] << 8 | src[0];
        }
    }
}

// The pixel panning moves the start on by its bits 0-1, in bytes.
constexpr std::uint32_t kPixelPanningBytes = 3;

using RowConverter = void (*)(const std::uint8_t*, std::uint32_t*, std::uint32_t,
                              const std::uint32_t*);
// Indexed by bytes per pixel.
constexpr RowConverter kRowConverters[5] = {nullptr, &ConvertRow<1>, &ConvertRow<2>, &ConvertRow<3>,
                                            &ConvertRow<4>};

} // namespace

// Each component through the palette entry of its value: red through the entries' red
// components, green through their green, blue through their blue.
void ScanOut::ApplyGamma(std::vector<std::uint32_t>& pixels) const {
    std::uint32_t red[256], green[256], blue[256];
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t c = ports_.DacColor(i);
        red[i] = c & 0xFF0000;
        green[i] = c & 0x00FF00;
        blue[i] = c & 0x0000FF;
    }
    for (std::uint32_t& p : pixels)
        p = red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF];
}

bool ScanOut::Geometry(FrameGeometry* g) const {
    const VIDEO_MODE_INFORMATION* mode = miniport_.CurrentMode();
    if (!mode)
        return false;
    const VIDEO_MODE_INFORMATION& m = *mode;
    const std::uint32_t bytes = m.BitsPerPlane / 8;
    if (m.NumberOfPlanes != 1 || bytes == 0 || bytes > 4 || m.BitsPerPlane % 8 != 0)
        return false; // planar modes are not scanned out
    g->start = ports_.DisplayStart() + (ports_.Attr(kvx::kAttrPixelPanning) & kPixelPanningBytes);
    g->stride = ports_.Stride();
    g->bytesPerPixel = bytes;
    g->width = m.VisScreenWidth;
    g->height = m.VisScreenHeight;
    return true;
}

std::vector<std::uint32_t> ScanOut::Frame(std::uint32_t* width, std::uint32_t* height) const {
    *width = *height = 0;
    FrameGeometry g;
    if (!Geometry(&g))
        return {};
    const std::uint32_t w = g.width, h = g.height, bytes = g.bytesPerPixel;
    std::uint32_t palette[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        palette[i] = ports_.DacColor(i);

    std::vector<std::uint32_t> pixels(std::size_t(w) * h, 0);
    const std::uint64_t vram = memory_.VramBytes();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint64_t row = g.start + std::uint64_t(y) * g.stride;
        if (row + std::uint64_t(w) * bytes > vram)
            break; // lines past the end of video memory show black
        kRowConverters[bytes](memory_.Vram() + row, pixels.data() + std::size_t(y) * w, w, palette);
    }
    if (bytes > 1 && ports_.GammaSelected())
        ApplyGamma(pixels);
    for (const ScanOutLayer& layer : layers_)
        layer(pixels.data(), w, h);
    *width = w;
    *height = h;
    return pixels;
}

namespace {

// Encodes the rows with libpng. libpng reports errors by longjmp to the setjmp here; nothing in
// this frame changes after the setjmp, so no local can be clobbered.
bool EncodePng(png_structp png, png_infop info, FILE* file, std::uint32_t w, std::uint32_t h,
               const std::uint32_t* pixels, png_byte* row) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* src = pixels + std::size_t(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool ScanOut::WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels,
                       std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0 || pixels.size() != std::size_t(w) * h)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(std::size_t(w) * 3);
    const bool ok = png && info && EncodePng(png, info, file, w, h, pixels.data(), row.data());
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    return closed && ok;
}

} // namespace board

/*
 * Loads and saves pictures as PNG and judges how closely two of them agree in 5-6-5 colour steps.
 * Pixels are held as packed 32-bit values and pass through a tight RGB byte buffer on their way to
 * and from libpng. FieldSteps is the one measure of distance: the comparison counts its results
 * and the difference picture colours them, so the two agree on every pixel. The verdict is taken
 * from the counts, and the percentages serve for display.
 */
#include "tools/imgdiff/image_compare.h"

#include <png.h>

#include <cstdio>

namespace kvximage {

bool ReadPng(const std::string& path, Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return false;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    // `image` is first written here, so a failed read leaves the caller's picture as it was.
    image->width = png.width;
    image->height = png.height;
    image->pixels.resize(std::size_t(png.width) * png.height);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        image->pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 |
                           std::uint32_t(rgb[3 * i + 2]);
    }
    return true;
}

bool WritePng(const std::string& path, const Image& image) {
    // The pixel count must match the size, since libpng reads width x height x 3 bytes from the
    // buffer.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height) {
        return false;
    }
    std::vector<png_byte> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = png_byte(image.pixels[i] >> 16);
        rgb[3 * i + 1] = png_byte(image.pixels[i] >> 8);
        rgb[3 * i + 2] = png_byte(image.pixels[i]);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::uint32_t FieldSteps(std::uint32_t a, std::uint32_t b) {
    constexpr int kShift[3] = {16, 8, 0}, kBits[3] = {5, 6, 5};
    std::uint32_t worst = 0;
    for (int c = 0; c < 3; ++c) {
        // Shifting drops the low bits, so 0x07 and 0x08 in red are one step apart while 0x00 and
        // 0x07 are equal. For 0xFF8040 and 0xF08844 the fields differ by 1, 2 and 0, and the
        // result is 2.
        const std::uint32_t fa = ((a >> kShift[c]) & 0xFF) >> (8 - kBits[c]);
        const std::uint32_t fb = ((b >> kShift[c]) & 0xFF) >> (8 - kBits[c]);
        const std::uint32_t d = fa > fb ? fa - fb : fb - fa;
        worst = d > worst ? d : worst;
    }
    return worst;
}

double FieldComparison::WithinOnePercent() const {
    return pixels != 0 ? 100.0 * double(withinOne) / double(pixels) : 0.0;
}

double FieldComparison::BeyondTwoPercent() const {
    return pixels != 0 ? 100.0 * double(beyondTwo) / double(pixels) : 0.0;
}

bool FieldComparison::WithinTolerance() const {
    // 100 x within >= 99 x pixels and 1000 x beyond <= 5 x pixels, in integers: a picture exactly
    // on a limit passes.
    return sameSize && pixels != 0 && withinOne * 100 >= pixels * 99 &&
           beyondTwo * 1000 <= pixels * 5;
}

FieldComparison CompareFields(const Image& a, const Image& b) {
    FieldComparison c;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() ||
        a.pixels.size() != std::size_t(a.width) * a.height) {
        // `pixels` stays 0, so both percentages read 0 and the tolerance is not met.
        c.sameSize = false;
        return c;
    }
    c.pixels = a.pixels.size();
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const std::uint32_t steps = FieldSteps(a.pixels[i], b.pixels[i]);
        // A pixel exactly two steps apart enters neither count.
        c.withinOne += steps <= 1 ? 1 : 0;
        c.beyondTwo += steps > 2 ? 1 : 0;
    }
    return c;
}

Image FieldDifferenceImage(const Image& a, const Image& b) {
    Image diff;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return diff;
    }
    diff.width = a.width;
    diff.height = a.height;
    diff.pixels.resize(a.pixels.size());
    for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
        const std::uint32_t steps = FieldSteps(a.pixels[i], b.pixels[i]);
        // Zero steps includes pixels that differ only in the dropped low bits. The mask removes
        // bits shifted in from the neighbouring channel: 0xFF8040 becomes 0x3F2010.
        diff.pixels[i] = steps > 2    ? 0xFF00FFu
                         : steps == 2 ? 0xFF8000u
                         : steps == 1 ? 0x808000u
                                      : (a.pixels[i] >> 2) & 0x3F3F3Fu;
    }
    return diff;
}

std::string DescribeFields(const FieldComparison& c) {
    char text[320];
    // The printed figures are rounded: 98.9996% shows as 99.000% and is still OUTSIDE.
    std::snprintf(text, sizeof text,
                  "within one step of every 5-6-5 field: %.3f%% of %llu pixels\n"
                  "more than two steps apart: %.3f%%\n"
                  "%s the tolerance (at least 99%% within one step, at most 0.5%% beyond two)\n",
                  c.WithinOnePercent(), static_cast<unsigned long long>(c.pixels),
                  c.BeyondTwoPercent(), c.WithinTolerance() ? "within" : "OUTSIDE");
    return text;
}

} // namespace kvximage

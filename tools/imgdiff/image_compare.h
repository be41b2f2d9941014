// Pictures as PNG files and their comparison in the steps of a 5-6-5 colour buffer: how far apart
// two pictures of the same scene are when each field (red 5 bits, green 6, blue 5) is compared in
// its own steps. The same scene drawn by the board and by the software path may differ by a step
// of rounding anywhere and by more only where the two rasterisers' edge rules pick different
// pixels, so two pictures agree when at least 99% of the pixels lie within one step of every
// field and at most 0.5% more than two steps apart. Used by tools/imgdiff, the GL demo's
// comparison and the render tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvximage {

// 0x00RRGGBB pixels, top row first.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// An 8-bit RGB or RGBA PNG (alpha dropped, palettes and grey expanded); false when the file is
// missing or not a PNG.
bool ReadPng(const std::string& path, Image* image);
// An 8-bit RGB PNG; false when the picture is empty or the file cannot be written.
bool WritePng(const std::string& path, const Image& image);

// The largest difference of the three 5-6-5 fields of two pixels (each 8-bit channel's top 5, 6
// and 5 bits), in steps of each field.
std::uint32_t FieldSteps(std::uint32_t a, std::uint32_t b);

struct FieldComparison {
    bool sameSize = true;
    std::uint64_t pixels = 0;    // compared pixels
    std::uint64_t withinOne = 0; // pixels within one step of every field
    std::uint64_t beyondTwo = 0; // pixels more than two steps apart in some field
    double WithinOnePercent() const;
    double BeyondTwoPercent() const;
    // At least 99% within one step and at most 0.5% beyond two (decided on the counts).
    bool WithinTolerance() const;
};
FieldComparison CompareFields(const Image& a, const Image& b);

// The difference picture of two pictures of one size: equal pixels `a` at a quarter of its
// brightness, one step apart dark yellow, two steps orange, more than two magenta. Empty when the
// sizes differ.
Image FieldDifferenceImage(const Image& a, const Image& b);

// The three figures, one a line: "within one step of every 5-6-5 field: 99.137% of 49152 pixels",
// "more than two steps apart: 0.311%", and the verdict against the tolerance.
std::string DescribeFields(const FieldComparison& comparison);

} // namespace kvximage

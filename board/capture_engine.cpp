// The capture engine and its test picture; see capture_engine.h.
#include "capture_engine.h"

#include <array>

#include "kvx/registers.h"
#include "video_decoder.h"

namespace board {

namespace {

// The eight 100 % colour bars in BT.601 levels.
constexpr std::array<Yuv, 8> kBars = {{
    {235, 128, 128}, // white
    {210, 16, 146},  // yellow
    {170, 166, 16},  // cyan
    {145, 54, 34},   // green
    {106, 202, 222}, // magenta
    {81, 90, 240},   // red
    {41, 240, 110},  // blue
    {16, 128, 128},  // black
}};
// PictureAt indexes kBars with x / 90 for x below 720; this keeps the index within 0 to 7.
static_assert(kBars.size() * TestPicture::kBarColumns == TestPicture::kActiveColumns);

constexpr std::uint32_t kBoxTravel = TestPicture::kActiveColumns - TestPicture::kBoxSize;

// The remainder keeps the whole box inside the active columns: field 167 gives 668, field 168
// gives 672 % 672 = 0.
std::uint32_t BoxLeft(std::uint64_t field) {
    return static_cast<std::uint32_t>((field * TestPicture::kBoxStep) % kBoxTravel);
}

Yuv PictureAt(std::uint32_t x, bool boxRow, std::uint32_t boxLeft) {
    if (x >= TestPicture::kActiveColumns)
        return TestPicture::kBlack;
    // One unsigned comparison tests both edges: left of the box the difference wraps to a huge
    // value, e.g. 99 - 100 = 0xFFFFFFFF. The box rows are tested the same way.
    if (boxRow && x - boxLeft < TestPicture::kBoxSize)
        return TestPicture::kGrey;
    return kBars[x / TestPicture::kBarColumns];
}

} // namespace

Yuv TestPicture::Source(std::uint32_t x, std::uint32_t y, std::uint64_t field) {
    return PictureAt(x, y - kBoxTop < kBoxSize, BoxLeft(field));
}

bool TestPicture::NumberPixel(std::uint32_t k, std::uint64_t field, Yuv* pixel) {
    if (k >= kNumberPixels)
        return false;
    // Only the low 32 bits of the field number are coded, highest bit first: number 5 makes pixels
    // 29 and 31 white.
    const bool one = ((static_cast<std::uint32_t>(field) >> (kNumberPixels - 1 - k)) & 1) != 0;
    *pixel = one ? kWhite : kBlack;
    return true;
}

std::uint32_t TestPicture::DecodeNumber(const std::uint8_t* firstLine) {
    std::uint32_t number = 0;
    // Black has Y 16 and white Y 235, so a threshold of 128 separates them. The first pixel ends
    // up in bit 31.
    for (std::uint32_t k = 0; k < kNumberPixels; ++k)
        number = number << 1 | (firstLine[2 * k] >= 128 ? 1 : 0);
    return number;
}

CaptureEngine::CaptureEngine(Bus& bus, AddressSpace& memory) : bus_(bus), memory_(memory) {}

std::uint32_t CaptureEngine::Mr(std::uint8_t index) const {
    return bus_[Space::Multimedia].Load(index);
}

std::uint32_t CaptureEngine::Mr11(std::uint8_t index) const {
    return (Mr(index) | Mr(static_cast<std::uint8_t>(index + 1)) << 8) & kvx::kMrWindowMask;
}

std::uint32_t CaptureEngine::Mr24(std::uint8_t index) const {
    return Mr(index) | Mr(static_cast<std::uint8_t>(index + 1)) << 8 |
           Mr(static_cast<std::uint8_t>(index + 2)) << 16;
}

CaptureGeometry CaptureEngine::Geometry() const {
    CaptureGeometry g;
    const std::uint32_t control = Mr(kvx::kMrEngineControl);
    const std::uint32_t mirror = Mr(kvx::kMrMirror);
    g.running = (control & kvx::kMrEngineOn) != 0;
    g.address1 = Mr24(kvx::kMrAddress1);
    g.address2 = Mr24(kvx::kMrAddress2);
    g.pitch = (Mr(kvx::kMrPitch) + 1) * kvx::kMrPitchUnit;
    g.left = Mr11(kvx::kMrLeft);
    g.top = Mr11(kvx::kMrTop);
    const std::uint32_t right = Mr11(kvx::kMrRight);
    const std::uint32_t bottom = Mr11(kvx::kMrBottom);
    // Both edges are inclusive, so 0 to 719 gives 720 columns. Reversed edges must be caught
    // first, as the unsigned difference would wrap.
    g.columns = right >= g.left ? right - g.left + 1 : 0;
    g.lines = bottom >= g.top ? bottom - g.top + 1 : 0;
    // The factor is at most 255, so scaling always shrinks: 720 columns with factor 128 become 360
    // pixels. A product of at most 2048 x 255 fits in 32 bits.
    g.width =
        (control & kvx::kMrScaleHorizontal) ? g.columns * Mr(kvx::kMrScaleH) / 256 : g.columns;
    g.height = (control & kvx::kMrScaleVertical) ? g.lines * Mr(kvx::kMrScaleV) / 256 : g.lines;
    g.mirrorHorizontal = (mirror & kvx::kMrMirrorHorizontal) != 0;
    g.mirrorVertical = (mirror & kvx::kMrMirrorVertical) != 0;
    return g;
}

void CaptureEngine::FieldEnded(bool odd, std::uint64_t number) {
    const CaptureGeometry g = Geometry();
    // Such a field changes neither counter. The test also protects the unsigned height - 1 and
    // width - 1 below from wrapping.
    if (!g.running || g.width == 0 || g.height == 0)
        return;
    // Signed 64-bit arithmetic, because mirrored steps are negative and may lead below offset 0.
    const std::int64_t base = odd ? g.address1 : g.address2;
    const std::int64_t pitch = g.pitch;
    const std::int64_t rowStep = g.mirrorVertical ? -pitch : pitch;
    const std::int64_t pixelStep = g.mirrorHorizontal ? -2 : 2;

    // Every byte first: the lowest and the highest address the field writes.
    const std::int64_t lastRow = rowStep * (g.height - 1);
    const std::int64_t lastPixel = pixelStep * (g.width - 1);
    // The extremes lie at corners of the picture, so a negative span lowers `low` and a positive
    // one raises `high`. Mirrored horizontally, 720 pixels reach 1438 bytes below the base. The 2
    // added to `high` covers the last pixel's bytes and makes it an exclusive end.
    const std::int64_t low = base + (lastRow < 0 ? lastRow : 0) + (lastPixel < 0 ? lastPixel : 0);
    const std::int64_t high =
        base + (lastRow > 0 ? lastRow : 0) + (lastPixel > 0 ? lastPixel : 0) + 2;
    if (low < 0 || high > static_cast<std::int64_t>(memory_.VramBytes())) {
        ++refused_;
        return;
    }

    std::uint8_t* vram = memory_.Vram();
    const std::uint32_t boxLeft = BoxLeft(number);
    // The decoder's output pixel (x, y) shows the picture's column and line its scaling picks.
    auto column = [this](std::uint32_t x) {
        return decoder_ != nullptr ? decoder_->SampleOfColumn(x) : x;
    };
    auto line = [this](std::uint32_t y) {
        return decoder_ != nullptr ? decoder_->LineOfRow(y) : y;
    };
    for (std::uint32_t j = 0; j < g.height; ++j) {
        const std::uint32_t sy =
            line(g.top + static_cast<std::uint32_t>(std::uint64_t(j) * g.lines / g.height));
        // Tested on the source line, not on j, so the box is scaled along with the picture.
        const bool boxRow = sy - TestPicture::kBoxTop < TestPicture::kBoxSize;
        const std::int64_t row = base + rowStep * j;
        for (std::uint32_t i = 0; i < g.width; ++i) {
            // Nearest neighbour, rounding down: with 720 columns written as 360 pixels, pixel 100
            // shows window column 200.
            const std::uint32_t sx = column(g.left + i * g.columns / g.width);
            Yuv p;
            // The number is placed by output pixel i, so scaling does not distort it. NumberPixel
            // fills p when it returns true; a picture narrower than 32 pixels holds only the
            // number's upper bits.
            if (j != 0 || !TestPicture::NumberPixel(i, number, &p))
                p = PictureAt(sx, boxRow, boxLeft);
            const std::int64_t at = row + pixelStep * i;
            vram[at] = p.y;
            // Chosen by address, not by i: mirrored from 0x1000, pixel 0 stores U there and pixel
            // 1 stores V at 0xFFE plus 1.
            vram[at + 1] = (at & 2) == 0 ? p.u : p.v;
        }
    }
    ++written_;
}

} // namespace board

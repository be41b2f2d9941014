// Bitmap files (the ".bmp" format) read into GDI bitmaps. The file is outside input: every size,
// offset and count in it is checked against the file's length before anything is read, and a file
// that does not hold what it claims gives no bitmap. Read: the 12-byte and the 40-byte (and
// longer) information headers; 1, 4 and 8 bits per pixel with their colour tables, 16 and 32
// bits uncompressed or with bit fields, 24 bits; rows bottom-up or (a negative height) top-down.
// Compressed files (run-length encoded) are refused.
#include <bit>
#include <cstring>
#include <vector>

#include "gdi_internal.h"

namespace plat::gdi {
namespace {

constexpr LONG kMaxSide = 0x4000;

std::uint32_t Read32(const std::vector<BYTE>& f, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, f.data() + at, sizeof v);
    return v;
}

std::uint16_t Read16(const std::vector<BYTE>& f, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, f.data() + at, sizeof v);
    return v;
}

// One colour channel of a bit-field pixel, widened to 8 bits.
struct Field {
    int shift = 0;
    int bits = 0;
    std::uint32_t Extract(std::uint32_t pixel) const {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t value = (pixel >> shift) & ((1u << bits) - 1);
        if (bits >= 8) {
            return value >> (bits - 8);
        }
        // Repeat the bits so that full intensity stays full.
        std::uint32_t wide = value << (8 - bits);
        for (int have = bits; have < 8; have += bits) {
            wide |= wide >> bits;
        }
        return wide & 0xFF;
    }
};

// A mask must be one run of set bits.
bool MakeField(std::uint32_t mask, Field* field) {
    if (mask == 0) {
        *field = Field{};
        return true;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    if ((mask >> shift) != (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1)) {
        return false;
    }
    *field = Field{shift, bits};
    return true;
}

} // namespace

HBITMAP DecodeBitmapFile(const std::vector<BYTE>& f) {
    constexpr std::size_t kFileHeader = 14;
    if (f.size() < kFileHeader + 12 || f[0] != 'B' || f[1] != 'M') {
        return nullptr;
    }
    const std::uint32_t offBits = Read32(f, 10);
    const std::uint32_t headerSize = Read32(f, kFileHeader);
    if (headerSize != 12 && (headerSize < 40 || headerSize > f.size() - kFileHeader)) {
        return nullptr;
    }
    LONG width = 0, height = 0;
    int bpp = 0;
    std::uint32_t compression = 0, colorsUsed = 0;
    std::size_t entryBytes = 4;
    if (headerSize == 12) {
        width = Read16(f, kFileHeader + 4);
        height = static_cast<std::int16_t>(Read16(f, kFileHeader + 6));
        if (Read16(f, kFileHeader + 8) != 1) {
            return nullptr;
        }
        bpp = Read16(f, kFileHeader + 10);
        entryBytes = 3;
    } else {
        width = static_cast<LONG>(Read32(f, kFileHeader + 4));
        height = static_cast<LONG>(Read32(f, kFileHeader + 8));
        if (Read16(f, kFileHeader + 12) != 1) {
            return nullptr;
        }
        bpp = Read16(f, kFileHeader + 14);
        compression = Read32(f, kFileHeader + 16);
        colorsUsed = Read32(f, kFileHeader + 32);
    }
    const bool topDown = height < 0;
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) {
        return nullptr;
    }
    const LONG rows = topDown ? -height : height;

    // The colour masks of the bit-field and uncompressed 16- and 32-bit forms.
    Field red, green, blue;
    std::size_t tableAt = kFileHeader + headerSize;
    if (compression == BI_BITFIELDS && (bpp == 16 || bpp == 32) && headerSize >= 40) {
        // In a 40-byte header the masks follow it; longer headers hold them at the same place.
        const std::size_t masksAt = kFileHeader + 40;
        if (masksAt + 12 > f.size() || !MakeField(Read32(f, masksAt), &red) ||
            !MakeField(Read32(f, masksAt + 4), &green) ||
            !MakeField(Read32(f, masksAt + 8), &blue)) {
            return nullptr;
        }
        if (headerSize == 40) {
            tableAt += 12;
        }
    } else if (compression == BI_RGB && bpp == 16) {
        red = Field{10, 5};
        green = Field{5, 5};
        blue = Field{0, 5};
    } else if (compression == BI_RGB && (bpp == 24 || bpp == 32)) {
        red = Field{16, 8};
        green = Field{8, 8};
        blue = Field{0, 8};
    } else if (compression != BI_RGB || (bpp != 1 && bpp != 4 && bpp != 8)) {
        return nullptr; // run-length encoded, or a depth the format does not have
    }

    // The colour table of the palette depths.
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        const std::uint32_t most = 1u << bpp;
        const std::uint32_t entries = colorsUsed == 0 ? most : colorsUsed;
        if (entries > most || tableAt > f.size() || entries * entryBytes > f.size() - tableAt) {
            return nullptr;
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            const BYTE* e = f.data() + tableAt + i * entryBytes;
            palette.push_back(std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0]);
        }
        palette.resize(most, 0); // indices past the table read as black
    }

    // The pixels: whole rows of 4-byte multiples, all inside the file.
    const std::uint64_t stride = (std::uint64_t(width) * std::uint64_t(bpp) + 31) / 32 * 4;
    if (offBits < tableAt || offBits > f.size() ||
        stride * std::uint64_t(rows) > f.size() - offBits) {
        return nullptr;
    }
    void* bits = nullptr;
    const HBITMAP hbm = NewBitmap(width, rows, true, &bits);
    if (hbm == nullptr || bits == nullptr) {
        return hbm;
    }
    auto* out = static_cast<std::uint32_t*>(bits);
    for (LONG y = 0; y < rows; ++y) {
        const LONG fileRow = topDown ? y : rows - 1 - y;
        const BYTE* in = f.data() + offBits + stride * std::uint64_t(fileRow);
        std::uint32_t* o = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (LONG x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const std::size_t bit = std::size_t(x) * std::size_t(bpp);
                const unsigned shift = 8 - bpp - (bit % 8);
                const unsigned index = (in[bit / 8] >> shift) & ((1u << bpp) - 1);
                o[x] = palette[index];
                continue;
            }
            case 16:
                pixel = Read16(f, static_cast<std::size_t>(in - f.data()) + std::size_t(x) * 2);
                break;
            case 24:
                pixel = std::uint32_t{in[x * 3 + 2]} << 16 | std::uint32_t{in[x * 3 + 1]} << 8 |
                        in[x * 3];
                break;
            default:
                pixel = Read32(f, static_cast<std::size_t>(in - f.data()) + std::size_t(x) * 4);
                break;
            }
            o[x] = red.Extract(pixel) << 16 | green.Extract(pixel) << 8 | blue.Extract(pixel);
        }
    }
    return hbm;
}

} // namespace plat::gdi

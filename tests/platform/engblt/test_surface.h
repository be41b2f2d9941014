// Test surfaces of the engine tests: engine bitmaps built by hand over a vector (top-down or
// bottom-up, with padding behind every row so that stray writes show), their comparison, and
// the bitwise ROP3 evaluation the references draw with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"

namespace enginetest {

inline ULONG BppMask(ULONG bpp) {
    return bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
}

// An engine bitmap built by hand over a vector, top-down or bottom-up, with four bytes of
// padding behind every row so that stray writes show.
class TestSurface {
public:
    TestSurface(ULONG format, LONG cx, LONG cy, bool bottomUp = false)
        : bpp_(plat::BitsPerPixel(format)), cx_(cx), cy_(cy), bottomUp_(bottomUp) {
        stride_ = (cx * static_cast<LONG>(bpp_) + 31) / 32 * 4 + 4;
        bits_.assign(static_cast<size_t>(stride_) * cy, 0);
        so_.sizlBitmap = {cx, cy};
        so_.iBitmapFormat = format;
        so_.iType = STYPE_BITMAP;
        so_.cjBits = static_cast<ULONG>(bits_.size());
        Point();
    }
    TestSurface(const TestSurface& other)
        : bpp_(other.bpp_), cx_(other.cx_), cy_(other.cy_), bottomUp_(other.bottomUp_),
          stride_(other.stride_), bits_(other.bits_), so_(other.so_) {
        Point();
    }
    TestSurface& operator=(const TestSurface&) = delete;

    SURFOBJ* Obj() { return &so_; }
    LONG cx() const { return cx_; }
    LONG cy() const { return cy_; }
    ULONG bpp() const { return bpp_; }
    const std::vector<BYTE>& bits() const { return bits_; }

    ULONG Get(LONG x, LONG y) const {
        const size_t bit = static_cast<size_t>(x) * bpp_;
        const BYTE* p = bits_.data() + RowOffset(y) + bit / 8;
        if (bpp_ < 8) {
            return (p[0] >> (8 - bpp_ - bit % 8)) & BppMask(bpp_);
        }
        ULONG v = 0;
        for (ULONG i = 0; i < bpp_ / 8; ++i) {
            v |= ULONG{p[i]} << (8 * i);
        }
        return v;
    }
    void Set(LONG x, LONG y, ULONG v) {
        v &= BppMask(bpp_);
        const size_t bit = static_cast<size_t>(x) * bpp_;
        BYTE* p = bits_.data() + RowOffset(y) + bit / 8;
        if (bpp_ < 8) {
            const unsigned shift = 8 - bpp_ - bit % 8;
            p[0] = static_cast<BYTE>((p[0] & ~(BppMask(bpp_) << shift)) | (v << shift));
            return;
        }
        for (ULONG i = 0; i < bpp_ / 8; ++i) {
            p[i] = static_cast<BYTE>(v >> (8 * i));
        }
    }
    // Random bytes everywhere (padding too); with limit, pixel values below it.
    void Randomize(std::mt19937& rng, ULONG limit = 0) {
        for (BYTE& b : bits_) {
            b = static_cast<BYTE>(rng());
        }
        if (limit != 0) {
            for (LONG y = 0; y < cy_; ++y) {
                for (LONG x = 0; x < cx_; ++x) {
                    Set(x, y, rng() % limit);
                }
            }
        }
    }

private:
    size_t RowOffset(LONG y) const {
        return static_cast<size_t>(bottomUp_ ? cy_ - 1 - y : y) * stride_;
    }
    void Point() {
        so_.pvBits = bits_.data();
        so_.pvScan0 = bits_.data() + RowOffset(0);
        so_.lDelta = bottomUp_ ? -stride_ : stride_;
    }

    ULONG bpp_;
    LONG cx_, cy_;
    bool bottomUp_;
    LONG stride_ = 0;
    std::vector<BYTE> bits_;
    SURFOBJ so_{};
};

inline std::string Hex(ULONG v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(v));
    return text;
}

// Compares every pixel, then every byte (which catches writes into the row padding).
inline ::testing::AssertionResult SameSurface(const TestSurface& expected,
                                              const TestSurface& actual) {
    for (LONG y = 0; y < expected.cy(); ++y) {
        for (LONG x = 0; x < expected.cx(); ++x) {
            if (expected.Get(x, y) != actual.Get(x, y)) {
                return ::testing::AssertionFailure()
                       << "first mismatch at pixel (" << x << "," << y << "): expected "
                       << Hex(expected.Get(x, y)) << " actual " << Hex(actual.Get(x, y));
            }
        }
    }
    for (size_t i = 0; i < expected.bits().size(); ++i) {
        if (expected.bits()[i] != actual.bits()[i]) {
            return ::testing::AssertionFailure()
                   << "padding byte " << i << " changed: expected " << Hex(expected.bits()[i])
                   << " actual " << Hex(actual.bits()[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Bit i of the ROP3 code is the result for P, S, D bits (i >> 2, (i >> 1) & 1, i & 1).
inline ULONG EvalRop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
    ULONG result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const ULONG index = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
        result |= ((rop3 >> index) & 1) << bit;
    }
    return result;
}

inline bool Inside(const std::vector<RECTL>& rects, LONG x, LONG y) {
    for (const RECTL& r : rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return true;
        }
    }
    return false;
}

} // namespace enginetest

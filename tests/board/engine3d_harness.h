// Helpers of the 3D engine's tests: hand-built streams (register words, descriptors, texture
// blocks, list, fan and strip packets), run as one 3D ring entry (DMA mode 0) or through the
// bus-interface FIFO (DMA mode 1), and the pixels of the target read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "board/probe.h"
#include "board_harness.h"
#include "kvx/state3d.h"

namespace e3dtest {

// The test target: a 64 x 64 colour buffer and its depth buffer in video memory, and where
// streams go.
inline constexpr std::uint32_t kColorOffset = 0x200000;
inline constexpr std::uint32_t kDepthOffset = 0x300000;
inline constexpr std::uint32_t kWidth = 64, kRows = 64, kPitch = 128;
inline constexpr std::uint32_t kStreamOffset = 0xC00000;

inline kvx::HwVertex V(float x, float y, std::uint32_t argb, float z = 0.0f, std::uint8_t fog = 255,
                       float s = 0.0f, float t = 0.0f, float rhw = 1.0f) {
    kvx::HwVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = rhw;
    std::memcpy(&v.blue, &argb, 4);
    v.fog = fog;
    v.s = s;
    v.t = t;
    return v;
}

// The vertex with the first-vertex mark in its x.
inline kvx::HwVertex Marked(kvx::HwVertex v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v.x, 4);
    bits = kvx::MarkedX(bits);
    std::memcpy(&v.x, &bits, 4);
    return v;
}

struct Stream {
    std::vector<std::uint32_t> w;

    Stream& Reg(std::uint8_t reg, std::uint32_t value) {
        w.push_back(kvx::Reg3D(reg, value));
        return *this;
    }
    Stream& Color(std::uint32_t offset, std::uint32_t width, std::uint32_t rows,
                  std::uint32_t pitch, bool rgb565 = true) {
        w.insert(w.end(), {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), offset,
                           kvx::ColorBufferFormat(width, rows, pitch, rgb565)});
        return *this;
    }
    Stream& Depth(std::uint32_t offset, std::uint32_t pitch) {
        w.insert(w.end(),
                 {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), offset, kvx::DepthBufferFormat(pitch)});
        return *this;
    }
    Stream& FogColor(std::uint32_t word) {
        w.insert(w.end(), {kvx::Reg3D(kvx::k3DRegFogColor, 0), word});
        return *this;
    }
    Stream& StippleRows(const std::vector<std::uint32_t>& rows) {
        w.push_back(kvx::kCmdStipple | static_cast<std::uint32_t>(rows.size()));
        w.push_back(0);
        w.insert(w.end(), rows.begin(), rows.end());
        return *this;
    }
    // A texture block: format word, log2 sizes and one device address per level.
    Stream& Texture(std::uint32_t format, std::uint32_t log2w, std::uint32_t log2h,
                    const std::vector<std::uint32_t>& levels) {
        const auto n = static_cast<std::uint32_t>(levels.size());
        w.insert(w.end(),
                 {kvx::Reg3D(kvx::k3DRegTextureBlock, n + 2), n, format, log2w | log2h << 16});
        w.insert(w.end(), levels.begin(), levels.end());
        return *this;
    }
    Stream& Palette(std::uint32_t start, const std::vector<std::uint32_t>& entries) {
        w.push_back(kvx::kCmdPalette | static_cast<std::uint32_t>(entries.size()));
        w.push_back(start);
        w.insert(w.end(), entries.begin(), entries.end());
        return *this;
    }
    Stream& List(std::uint32_t type, const std::vector<kvx::HwVertex>& v) {
        const std::uint32_t per = type == kvx::kPacketTriangleList ? 3 : 2;
        const auto n = static_cast<std::uint32_t>(v.size());
        w.push_back(kvx::ListHeaderWord(type, n));
        w.push_back(n / per - 1);
        Vertices(v);
        return *this;
    }
    Stream& Triangles(const std::vector<kvx::HwVertex>& v) {
        return List(kvx::kPacketTriangleList, v);
    }
    Stream& Lines(const std::vector<kvx::HwVertex>& v) { return List(kvx::kPacketLineList, v); }
    Stream& FanStrip(std::uint32_t type, const std::vector<kvx::HwVertex>& v) {
        const kvx::HwFanStripHeader h =
            kvx::FanStripHeader(type, static_cast<std::uint32_t>(v.size()));
        w.insert(w.end(), {h.typeLength, h.expandedTypeLength, h.expandedCountLess1});
        Vertices(v);
        return *this;
    }
    Stream& Vertices(const std::vector<kvx::HwVertex>& v) {
        const std::size_t at = w.size();
        w.resize(at + v.size() * kvx::kVertexDwords);
        std::memcpy(w.data() + at, v.data(), v.size() * sizeof(kvx::HwVertex));
        return *this;
    }
    Stream& Append(const std::vector<std::uint32_t>& words) {
        w.insert(w.end(), words.begin(), words.end());
        return *this;
    }
};

// The base state of the tests: the 64 x 64 5-6-5 target, colour writes on, everything else off
// (dithering too, so pixels are exact), alpha function ALWAYS, blend ONE/ZERO, no culling.
inline Stream BaseState(bool rgb565 = true) {
    Stream s;
    s.Color(kColorOffset, kWidth, kRows, kPitch, rgb565)
        .Depth(kDepthOffset, kPitch)
        .Reg(kvx::k3DRegDither, 0)
        .Reg(kvx::k3DRegWriteMask, 2)
        .Reg(kvx::k3DRegDepthTest, 0)
        .Reg(kvx::k3DRegDepthFunc, 2)
        .Reg(kvx::k3DRegAlphaTest, 0)
        .Reg(kvx::k3DRegAlphaFunc, 8)
        .Reg(kvx::k3DRegBlend, 0)
        .Reg(kvx::k3DRegBlendSrc, 2)
        .Reg(kvx::k3DRegBlendDst, 1)
        .Reg(kvx::k3DRegFog, 0)
        .Reg(kvx::k3DRegStipple, 0)
        .Reg(kvx::k3DRegTexture, 0)
        .Reg(kvx::k3DRegCull, 1)
        .Reg(kvx::k3DRegShade, 0)
        .Reg(kvx::k3DRegLineWidth, 2);
    return s;
}

// Runs the stream as one 3D ring entry from video memory (DMA mode 0 form).
inline void RunStream(board::Board& b, const Stream& s) {
    std::uint32_t dwords = 0;
    const std::uint32_t at = boardtest::PutBatch(b, kStreamOffset, s.w, &dwords);
    boardtest::Commit(b, kvx::kReg3DRingSlot, boardtest::ChipHeader(dwords), at);
}

// Runs the stream through the bus-interface FIFO (DMA mode 1): the part in bus-interface memory
// with the block's pad qword, announced to the chip with `allowanceDwords` more than it holds.
inline void RunStreamBus(board::Board& b, const Stream& s, std::uint32_t allowanceDwords) {
    std::vector<std::uint32_t> words = s.w;
    if (words.size() % 2)
        words.push_back(kvx::kCmdNop);
    const auto stream = static_cast<std::uint32_t>(words.size());
    words.insert(words.end(), {kvx::kCmdNop, kvx::kCmdNop}); // the block's own last qword
    const std::uint32_t offset = 0x300000;
    std::memcpy(b.Memory().BusMem() + offset, words.data(), words.size() * 4);
    const std::uint32_t at = b.Shared()->ulBusMemDevice + offset;
    boardtest::Commit(b, kvx::kRegBus3DFifo,
                      kvx::kRingEntryBus | (static_cast<std::uint32_t>(words.size()) / 2 - 1), at);
    const std::uint32_t announced = stream + allowanceDwords;
    boardtest::Commit(b, kvx::kReg3DRingSlot, kvx::kRingEntryChip | ((announced + 1) / 2 - 1),
                      b.Shared()->ulBus3DOutput);
}

inline std::uint16_t Pixel(const board::Board& b, std::uint32_t x, std::uint32_t y,
                           std::uint32_t offset = kColorOffset, std::uint32_t pitch = kPitch) {
    std::uint16_t p;
    std::memcpy(&p, b.Vram() + offset + y * pitch + x * 2, 2);
    return p;
}
inline std::uint16_t DepthAt(const board::Board& b, std::uint32_t x, std::uint32_t y) {
    return Pixel(b, x, y, kDepthOffset, kPitch);
}

// Fills the colour (or depth) buffer's 64 x 64 pixels with one value, as the blitter's clear does.
inline void Fill(board::Board& b, std::uint32_t offset, std::uint16_t value) {
    for (std::uint32_t y = 0; y < kRows; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            std::memcpy(b.Vram() + offset + y * kPitch + x * 2, &value, 2);
}

// The 64 x 64 target's pixels, row by row.
inline std::vector<std::uint16_t> Target(const board::Board& b,
                                         std::uint32_t offset = kColorOffset) {
    std::vector<std::uint16_t> pixels(kWidth * kRows);
    for (std::uint32_t y = 0; y < kRows; ++y)
        std::memcpy(pixels.data() + y * kWidth, b.Vram() + offset + y * kPitch, kWidth * 2);
    return pixels;
}

// A 5-6-5 pixel of 8-bit channels on the hardware scale.
constexpr std::uint16_t Rgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace e3dtest

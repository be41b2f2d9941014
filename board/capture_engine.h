// The chip's capture engine: the writer behind the video port. At the end of every field, while
// MR03 bit 0 runs the port, it takes the capture window of the decoder's picture, scales it,
// mirrors it and writes it as YUY2 into video memory at address 1 or address 2. The board has no
// camera: the picture is a test picture generated here, deterministic and moving, with the number
// of the field coded into its first line, so that a test can tell which field a captured frame
// holds and compare every byte with an independent reference.
//
// Chip behaviour the capture driver relies on:
//
// * Addresses: MR06-MR08 (address 1) and MR09-MR0B (address 2) are 24-bit offsets in video
//   memory. An odd field goes to address 1, an even field to address 2; the field's parity is
//   the one MR05 bit 1 showed while it was captured (the video port flips MR05 bit 1 as the next
//   field starts). The copy of address 2 in MR25-MR27/MR51 is not read.
// * Pitch: (MR0C + 1) x 8 bytes from line to line.
// * Window: columns MR0E/MR0F to MR10/MR11 and lines MR12/MR13 to MR14/MR15 of the decoder's
//   picture, inclusive, 11 bits each; a window whose right or bottom lies before its left or top
//   captures nothing.
// * Scaling: with MR03 bit 4 the window's columns are scaled to columns x MR16 / 256 pixels, with
//   bit 5 its lines to lines x MR17 / 256 (truncated, nearest neighbour); MR16 = 0 or MR17 = 0
//   with the bit set captures nothing. Without the bit the count stays.
// * Mirroring (MR04 bits 0-1): the first pixel and line go to the address; horizontally mirrored
//   lines run to lower addresses pixel by pixel (2 bytes), vertically mirrored lines run upwards
//   by the pitch.
// * YUY2: each pixel is its Y byte, then a chroma byte; the chroma is U at an address that is a
//   multiple of 4 and V two bytes on, whatever the mirroring, so memory always holds YUY2 pairs.
//   The byte-order bits of MR05 and the port's input format (MR02, MR19, MR20) are not modelled.
// * The window's columns and lines are the video decoder's output pixels and lines: the
//   decoder's scaling (video_decoder.h) picks the test picture's column and line behind each.
//   Without a decoder fitted the picture is taken 1:1.
// * Field mode (MR04 bit 4) is not modelled: every field writes the whole window.
// * A field whose pixels would not all lie inside video memory is not written at all and is
//   counted as refused (FieldsRefused), never a partial write.
//
// Not thread-safe by itself: the board calls it under its lock.
#pragma once

#include <cstdint>

#include "address_space.h"
#include "bus.h"

namespace board {

class VideoDecoder;

// One pixel of the test picture in Y, U, V (ITU-R BT.601 levels: Y 16-235, U and V 16-240).
struct Yuv {
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
};

// The decoder's picture: 720 active columns of eight colour bars, 90 columns each (white, yellow,
// cyan, green, magenta, red, blue, black), black beyond; a grey 48 x 48 box whose left edge
// moves 4 columns to the right each field (wrapping after 672), over lines 96 to 143. The first
// line the engine writes carries the field's number instead: pixel k (k < 32) is white for a 1 in
// bit 31 - k of the number, black for a 0, with U = V = 128; the rest of that line is the picture.
class TestPicture {
public:
    static constexpr std::uint32_t kActiveColumns = 720;
    static constexpr std::uint32_t kBarColumns = 90;
    static constexpr std::uint32_t kBoxSize = 48;
    static constexpr std::uint32_t kBoxTop = 96;
    static constexpr std::uint32_t kBoxStep = 4;
    static constexpr std::uint32_t kNumberPixels = 32;
    static constexpr Yuv kWhite = {235, 128, 128};
    static constexpr Yuv kGrey = {126, 128, 128};
    static constexpr Yuv kBlack = {16, 128, 128};

    // The decoder's pixel at column x, line y during field `field`.
    static Yuv Source(std::uint32_t x, std::uint32_t y, std::uint64_t field);
    // The pixel the engine writes as pixel `k` of its first line for field `field`, or false when
    // pixel k is not part of the number.
    static bool NumberPixel(std::uint32_t k, std::uint64_t field, Yuv* pixel);
    // The number read back from the Y bytes of the first 32 pixels of a captured first line
    // (Y at every second byte), as a capture would decode it.
    static std::uint32_t DecodeNumber(const std::uint8_t* firstLine);
};

// What the registers program, as the engine reads them at a field's end.
struct CaptureGeometry {
    bool running = false;
    std::uint32_t address1 = 0;
    std::uint32_t address2 = 0;
    std::uint32_t pitch = 0; // bytes
    std::uint32_t left = 0, top = 0;
    std::uint32_t columns = 0, lines = 0; // of the window
    std::uint32_t width = 0, height = 0;  // written, after scaling
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
};

class CaptureEngine {
public:
    CaptureEngine(Bus& bus, AddressSpace& memory);
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // The decoder whose output the engine captures (none: the test picture 1:1).
    void AttachDecoder(const VideoDecoder* decoder) { decoder_ = decoder; }

    // A field ended: `odd` is its parity, `number` its number (1 for the board's first field).
    void FieldEnded(bool odd, std::uint64_t number);

    CaptureGeometry Geometry() const;
    std::uint64_t FieldsWritten() const { return written_; }
    std::uint64_t FieldsRefused() const { return refused_; }

private:
    std::uint32_t Mr(std::uint8_t index) const;
    std::uint32_t Mr11(std::uint8_t index) const; // an 11-bit window value
    std::uint32_t Mr24(std::uint8_t index) const; // a 24-bit address

    Bus& bus_;
    AddressSpace& memory_;
    const VideoDecoder* decoder_ = nullptr;
    std::uint64_t written_ = 0;
    std::uint64_t refused_ = 0;
};

} // namespace board

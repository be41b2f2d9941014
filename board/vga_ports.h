// The chip's VGA-compatible port block: the attribute controller, the DAC with its extended
// entries, the four index/data pairs in front of the indexed register files (0x3D0, the multimedia
// registers at 0x3D2, the CRTC at 0x3D4, the extended registers at 0x3D6), and the input-status
// port. The pairs at 0x3D2 and 0x3D6 answer at the same offsets of the register window too, where
// the I2C and capture drivers reach them.
//
// The block maps its ports and window offsets on the bus; the registers behind the pairs are the
// bus's indexed spaces, so another block gives an indexed register a meaning by mapping a region
// there (the command processor does for extended register 0x20). Every port access is byte-wide
// here: the board splits a 16- or 32-bit port access into byte accesses at consecutive ports, so
// a 16-bit write to an index port carries the index in its low byte and the data in its high byte.
//
// The DAC: 256 palette entries and kvx::kDacExtendedEntries extended entries (the hardware
// pointer's colours). While bit 0 of extended register 0x80 is set, the DAC's index and data ports
// address the extended entries (index modulo their count) instead of the palette. With bit 7 of
// register 0x80 and bit 3 of register 0x82 both set, the scan-out sends the pixels of the
// direct-colour modes through the palette entries as a gamma ramp (red through the entries' red
// components, and so on); 8 bpp modes always go through the palette.
//
// The CRTC: while bit 7 of CR11 is set, writes to CR00-CR07 through the data port are dropped,
// as on a VGA (the board's own mode set stores them directly).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "bus.h"
#include "kvx/registers.h"

namespace board {

// Input status: a virtual frame lasts kFrameReads reads of the port; the last kRetraceReads of
// them are the vertical retrace (bit 3) during which the display is blanked (bit 0). The emulated
// vertical retrace that completes a display-start change comes with the first read of a retrace,
// with a read of CRTC 0x40 that saw the change pending, and with the command processor's wait for
// the display start (kvx::kCmdWaitDisplayStart).
inline constexpr std::uint32_t kFrameReads = 16;
inline constexpr std::uint32_t kRetraceReads = 4;

struct DacEntry {
    std::uint8_t red, green, blue;
};

class VgaPorts {
public:
    VgaPorts(Bus& bus, std::uint8_t chipRevision);
    VgaPorts(const VgaPorts&) = delete;
    VgaPorts& operator=(const VgaPorts&) = delete;

    // Told of every access to an index or data port of a pair, through a port or the register
    // window: the index port of the pair, whether the data port was used, whether it was a write,
    // and the byte. Runs under the board's lock.
    using PairAccessHook =
        std::function<void(std::uint32_t indexPort, bool data, bool write, std::uint8_t value)>;
    void OnPairAccess(PairAccessHook hook) { pairHook_ = std::move(hook); }

    // The registers behind the pairs, without the side effects of a port access.
    std::uint8_t Ext(std::uint8_t index) const;
    std::uint8_t Crtc(std::uint8_t index) const;
    void SetCrtc(std::uint8_t index, std::uint8_t value);
    void SetExt(std::uint8_t index, std::uint8_t value);

    // DAC width in bits (6 or 8): a written component keeps only that many bits.
    void SetDacBits(std::uint32_t bits) { dacBits_ = bits; }
    std::uint32_t DacBits() const { return dacBits_; }
    const DacEntry& Dac(std::uint32_t index) const { return dac_[index & 0xFF]; }
    void SetDac(std::uint32_t index, DacEntry entry);
    // 16 EGA colours, a 16-step grey ramp, a 6x6x6 colour cube, then black; in the DAC's width.
    void LoadDefaultPalette();
    // 0x00RRGGBB of a DAC entry, the components expanded to 8 bits by bit replication.
    std::uint32_t DacColor(std::uint32_t index) const;
    const DacEntry& DacExtended(std::uint32_t index) const {
        return dacExtended_[index % kvx::kDacExtendedEntries];
    }
    std::uint32_t DacExtendedColor(std::uint32_t index) const;
    // The DAC sends direct-colour pixels through the palette (extended registers 0x80 and 0x82).
    bool GammaSelected() const;

    // An attribute-controller register (index bits 0-4).
    std::uint8_t Attr(std::uint8_t index) const { return attr_[index & 0x1F]; }
    void SetAttr(std::uint8_t index, std::uint8_t value) { attr_[index & 0x1F] = value; }

    // Display start in bytes: CRTC 0x0D (bits 0-7), 0x0C (bits 8-15), 0x40 bits 0-6 (16-22), in
    // units of 4 bytes.
    std::uint32_t DisplayStart() const;
    // A display-start change from the command stream (the 3D engine's register 0x82): the three
    // start registers take the offset (a multiple of 4 below 32 MB) and CRTC 0x40 bit 7 says the
    // change is pending. The scan-out shows the new start at once; the pending bit stays until the
    // next vertical retrace.
    void SetDisplayStart(std::uint32_t offset);
    bool DisplayStartPending() const;
    // A vertical retrace: a pending display-start change has taken effect.
    void Retrace();
    // Scan-line stride in bytes: CRTC 0x13 with its extension 0x41, in units of 8 bytes.
    std::uint32_t Stride() const;
    // Where the virtual frame is: the input-status reads made so far, modulo kFrameReads (the
    // last kRetraceReads of a frame are the retrace).
    std::uint32_t FramePhase() const { return statusReads_ % kFrameReads; }

private:
    // The index/data pairs, by (port - kPortIndex3D0) / 2.
    static constexpr Space kPairSpace[4] = {Space::Index3D0, Space::Multimedia, Space::Crtc,
                                            Space::Extended};
    std::uint8_t PairRead(std::uint32_t offset);
    void PairWrite(std::uint32_t offset, std::uint8_t value);
    bool CrtcProtected(Space space, std::uint8_t index) const;
    // A pair seen through the register window: each byte of the access is one port access.
    std::uint32_t WindowRead(std::uint32_t index, std::uint32_t offset, int bytes);
    void WindowWrite(std::uint32_t index, std::uint32_t offset, std::uint32_t value, int bytes);

    std::uint8_t AttrRead(std::uint32_t offset);
    void AttrWrite(std::uint32_t offset, std::uint8_t value);
    std::uint8_t DacRead(std::uint32_t offset);
    void DacWrite(std::uint32_t offset, std::uint8_t value);
    std::uint8_t StatusRead();
    bool DacAddressesExtended() const;
    std::uint32_t ColorOf(const DacEntry& e) const;
    DacEntry& DacTarget(std::uint8_t index);

    Bus& bus_;
    PairAccessHook pairHook_;
    std::uint8_t pairIndex_[4] = {};
    std::array<std::uint8_t, 32> attr_{};
    std::uint8_t attrIndex_ = 0;
    bool attrDataNext_ = false; // attribute flip-flop: the next 0x3C0 write is data
    std::array<DacEntry, 256> dac_{};
    std::array<DacEntry, kvx::kDacExtendedEntries> dacExtended_{};
    std::uint32_t dacBits_ = 6;
    std::uint8_t dacMask_ = 0xFF;
    std::uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    std::uint8_t dacWriteComponent_ = 0, dacReadComponent_ = 0;
    DacEntry dacPending_{};
    std::uint32_t statusReads_ = 0;
};

} // namespace board

// The chip's VGA-compatible port block: the attribute controller, the DAC with its extended
// entries and gamma path, the index/data pairs
// (on ports and, for the multimedia and extended pairs, in the register window), the input
// status, the display-start pending bit of CRTC 0x40 and the CR11 protection of CR00-CR07.
#include "vga_ports.h"

namespace board {

namespace {

// Power-on values of the extended registers this board gives a meaning to; all others are 0.
struct ExtDefault {
    std::uint8_t index;
    std::uint8_t value;
};
constexpr ExtDefault kExtDefaults[] = {
    {kvx::kExtChipId, 0x2C},    // chip family
    {kvx::kExtDeviceLow, 0xE5}, // device id 0x00E5
    {kvx::kExtDeviceHigh, 0x00},
    // Memory clock: (M + 2) * 1,876,712 / (N + 2) / 32768 with control bit 0 set (no post
    // divider) gives (92 * 1876712 / 53 + 0x3FFF) >> 15 = 99 MHz.
    {kvx::kExtMemClockM, 0x5A},
    {kvx::kExtMemClockN, 0x33},
    {kvx::kExtMemClockControl, 0x01},
    {kvx::kExtDisplayStatus, 0x00}, // a CRT; the hardware pointer is usable
};

// The 16 colours of the EGA palette in 6-bit DAC units (0x2A = two thirds, 0x15 = one third).
constexpr DacEntry kEgaColors[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

// Expands a DAC component of `bits` bits (6 or 8) to 8 bits by replicating its top bits.
inline std::uint32_t Expand(std::uint8_t value, std::uint32_t bits) {
    return bits >= 8 ? value : static_cast<std::uint32_t>((value << 2) | (value >> 4)) & 0xFF;
}

} // namespace

VgaPorts::VgaPorts(Bus& bus, std::uint8_t chipRevision) : bus_(bus) {
    for (const ExtDefault& d : kExtDefaults)
        SetExt(d.index, d.value);
    SetExt(kvx::kExtRevision, chipRevision);
    LoadDefaultPalette();

    // Byte-wide port regions: the unmapped ports between them read back their last write.
    auto byteRead = [](auto procedure) {
        return [procedure](std::uint32_t offset, int, std::uint32_t) -> std::uint32_t {
            return procedure(offset);
        };
    };
    auto byteWrite = [](auto procedure) {
        return [procedure](std::uint32_t offset, std::uint32_t value, int) {
            procedure(offset, static_cast<std::uint8_t>(value));
        };
    };
    bus.Map(Space::Port,
            {kvx::kPortAttrIndex, 2, byteRead([this](std::uint32_t o) { return AttrRead(o); }),
             byteWrite([this](std::uint32_t o, std::uint8_t v) { AttrWrite(o, v); }),
             "attribute controller"});
    bus.Map(Space::Port,
            {kvx::kPortDacMask, 4, byteRead([this](std::uint32_t o) { return DacRead(o); }),
             byteWrite([this](std::uint32_t o, std::uint8_t v) { DacWrite(o, v); }), "DAC"});
    bus.Map(Space::Port,
            {kvx::kPortIndex3D0, 8, byteRead([this](std::uint32_t o) { return PairRead(o); }),
             byteWrite([this](std::uint32_t o, std::uint8_t v) { PairWrite(o, v); }),
             "index/data pairs"});
    bus.Map(Space::Port,
            {kvx::kPortInputStatus, 1, byteRead([this](std::uint32_t) { return StatusRead(); }),
             nullptr, "input status"});

    // The multimedia and extended pairs in the register window.
    for (const std::uint32_t port : {kvx::kPortIndex3D2, kvx::kPortExtIndex}) {
        const std::uint32_t index = port - kvx::kPortIndex3D0;
        bus.Map(Space::Register,
                {port, 2,
                 [this, index](std::uint32_t o, int bytes, std::uint32_t) {
                     return WindowRead(index, o, bytes);
                 },
                 [this, index](std::uint32_t o, std::uint32_t v, int bytes) {
                     WindowWrite(index, o, v, bytes);
                 },
                 port == kvx::kPortExtIndex ? "extended index/data" : "multimedia index/data"});
    }

    // A display-start change is pending (bit 7 of CRTC 0x40) until the next retrace; the board
    // lets one retrace pass for each read that sees it pending.
    bus.Map(Space::Crtc, {kvx::kCrtcStartExtension, 1,
                          [this](std::uint32_t, int, std::uint32_t stored) {
                              SetCrtc(kvx::kCrtcStartExtension,
                                      static_cast<std::uint8_t>(stored & ~kvx::kCrtcStartPending));
                              return stored;
                          },
                          nullptr, "display-start extension"});
}

std::uint8_t VgaPorts::Ext(std::uint8_t index) const {
    return static_cast<std::uint8_t>(bus_[Space::Extended].Load(index));
}

std::uint8_t VgaPorts::Crtc(std::uint8_t index) const {
    return static_cast<std::uint8_t>(bus_[Space::Crtc].Load(index));
}

void VgaPorts::SetExt(std::uint8_t index, std::uint8_t value) {
    bus_[Space::Extended].Store(index, value);
}

void VgaPorts::SetCrtc(std::uint8_t index, std::uint8_t value) {
    bus_[Space::Crtc].Store(index, value);
}

// ---- port procedures --------------------------------------------------------------------------

// `offset` from kPortIndex3D0: even offsets are index ports, odd ones data ports.
std::uint8_t VgaPorts::PairRead(std::uint32_t offset) {
    const std::uint32_t pair = offset / 2;
    const bool data = (offset & 1) != 0;
    const std::uint8_t value =
        data ? static_cast<std::uint8_t>(bus_[kPairSpace[pair]].Read(pairIndex_[pair], 1))
             : pairIndex_[pair];
    if (pairHook_)
        pairHook_(kvx::kPortIndex3D0 + 2 * pair, data, false, value);
    return value;
}

void VgaPorts::PairWrite(std::uint32_t offset, std::uint8_t value) {
    const std::uint32_t pair = offset / 2;
    const bool data = (offset & 1) != 0;
    if (pairHook_)
        pairHook_(kvx::kPortIndex3D0 + 2 * pair, data, true, value);
    if (!data)
        pairIndex_[pair] = value;
    else if (!CrtcProtected(kPairSpace[pair], pairIndex_[pair]))
        bus_[kPairSpace[pair]].Write(pairIndex_[pair], value, 1);
}

// CR11 bit 7 protects the horizontal and vertical timing in CR00-CR07: writes through the data
// port are dropped while it is set.
bool VgaPorts::CrtcProtected(Space space, std::uint8_t index) const {
    return space == Space::Crtc && index <= kvx::kCrtcOverflow &&
           (Crtc(kvx::kCrtcVerticalSyncEnd) & kvx::kCrtcProtect) != 0;
}

// `index` is the pair's index port as an offset from kPortIndex3D0; bytes of the access beyond the
// pair's two are only stored.
std::uint32_t VgaPorts::WindowRead(std::uint32_t index, std::uint32_t offset, int bytes) {
    std::uint32_t value = 0;
    for (int b = 0; b < bytes && offset + b < 2; ++b)
        value |= std::uint32_t{PairRead(index + offset + b)} << (8 * b);
    return value;
}

void VgaPorts::WindowWrite(std::uint32_t index, std::uint32_t offset, std::uint32_t value,
                           int bytes) {
    for (int b = 0; b < bytes && offset + b < 2; ++b)
        PairWrite(index + offset + b, static_cast<std::uint8_t>(value >> (8 * b)));
}

std::uint8_t VgaPorts::AttrRead(std::uint32_t offset) {
    return offset == 0 ? attrIndex_ : attr_[attrIndex_ & 0x1F];
}

// 0x3C0 takes the index and the data in turn; reading the input status resets the flip-flop.
void VgaPorts::AttrWrite(std::uint32_t offset, std::uint8_t value) {
    if (offset != 0)
        return; // 0x3C1 is the read port
    if (attrDataNext_)
        attr_[attrIndex_ & 0x1F] = value;
    else
        attrIndex_ = value;
    attrDataNext_ = !attrDataNext_;
}

// `offset` from kPortDacMask: mask, read index (a read gives the DAC state), write index, data.
std::uint8_t VgaPorts::DacRead(std::uint32_t offset) {
    switch (offset + kvx::kPortDacMask) {
    case kvx::kPortDacMask:
        return dacMask_;
    case kvx::kPortDacWriteIndex:
        return dacWriteIndex_;
    case kvx::kPortDacData: {
        const DacEntry& e = DacTarget(dacReadIndex_);
        const std::uint8_t value = dacReadComponent_ == 0   ? e.red
                                   : dacReadComponent_ == 1 ? e.green
                                                            : e.blue;
        if (++dacReadComponent_ == 3) {
            dacReadComponent_ = 0;
            ++dacReadIndex_;
        }
        return value;
    }
    default:
        return static_cast<std::uint8_t>(bus_[Space::Port].Load(offset + kvx::kPortDacMask));
    }
}

void VgaPorts::DacWrite(std::uint32_t offset, std::uint8_t value) {
    switch (offset + kvx::kPortDacMask) {
    case kvx::kPortDacMask:
        dacMask_ = value;
        return;
    case kvx::kPortDacReadIndex:
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
        return;
    case kvx::kPortDacWriteIndex:
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
        return;
    default: {
        const std::uint8_t masked = dacBits_ >= 8 ? value : value & 0x3F;
        if (dacWriteComponent_ == 0)
            dacPending_.red = masked;
        else if (dacWriteComponent_ == 1)
            dacPending_.green = masked;
        else
            dacPending_.blue = masked;
        if (++dacWriteComponent_ == 3) {
            // The entry changes when its third component arrives; the index then advances.
            DacTarget(dacWriteIndex_++) = dacPending_;
            dacWriteComponent_ = 0;
        }
        return;
    }
    }
}

std::uint8_t VgaPorts::StatusRead() {
    attrDataNext_ = false; // reading the input status resets the attribute flip-flop
    const std::uint32_t phase = statusReads_++ % kFrameReads;
    if (phase == kFrameReads - kRetraceReads)
        Retrace();
    return phase >= kFrameReads - kRetraceReads ? kvx::kStatusRetrace | kvx::kStatusBlank : 0;
}

// ---- DAC and display state --------------------------------------------------------------------

bool VgaPorts::DacAddressesExtended() const {
    return (Ext(kvx::kExtDacControl) & kvx::kDacControlExtended) != 0;
}

DacEntry& VgaPorts::DacTarget(std::uint8_t index) {
    return DacAddressesExtended() ? dacExtended_[index % kvx::kDacExtendedEntries] : dac_[index];
}

bool VgaPorts::GammaSelected() const {
    return (Ext(kvx::kExtDacControl) & kvx::kDacControlGamma) != 0 &&
           (Ext(kvx::kExtPixelControl) & kvx::kPixelControlGamma) != 0;
}

void VgaPorts::SetDac(std::uint32_t index, DacEntry entry) {
    if (dacBits_ < 8) {
        entry.red &= 0x3F;
        entry.green &= 0x3F;
        entry.blue &= 0x3F;
    }
    dac_[index & 0xFF] = entry;
}

void VgaPorts::LoadDefaultPalette() {
    // Built in 6-bit units and widened for an 8-bit DAC.
    auto put = [this](std::uint32_t i, DacEntry e) {
        if (dacBits_ >= 8)
            e = DacEntry{static_cast<std::uint8_t>(Expand(e.red, 6)),
                         static_cast<std::uint8_t>(Expand(e.green, 6)),
                         static_cast<std::uint8_t>(Expand(e.blue, 6))};
        dac_[i] = e;
    };
    for (std::uint32_t i = 0; i < 16; ++i)
        put(i, kEgaColors[i]);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const auto g = static_cast<std::uint8_t>(i * 63 / 15);
        put(16 + i, DacEntry{g, g, g});
    }
    for (std::uint32_t i = 0; i < 216; ++i) {
        // Six levels per component: 0, 12, 25, 38, 50, 63.
        auto level = [](std::uint32_t l) { return static_cast<std::uint8_t>(l * 63 / 5); };
        put(32 + i, DacEntry{level(i / 36), level(i / 6 % 6), level(i % 6)});
    }
    for (std::uint32_t i = 248; i < 256; ++i)
        put(i, DacEntry{0, 0, 0});
}

std::uint32_t VgaPorts::ColorOf(const DacEntry& e) const {
    return Expand(e.red, dacBits_) << 16 | Expand(e.green, dacBits_) << 8 |
           Expand(e.blue, dacBits_);
}

std::uint32_t VgaPorts::DacColor(std::uint32_t index) const {
    return ColorOf(dac_[index & 0xFF]);
}

std::uint32_t VgaPorts::DacExtendedColor(std::uint32_t index) const {
    return ColorOf(DacExtended(index));
}

std::uint32_t VgaPorts::DisplayStart() const {
    const std::uint32_t start = Crtc(kvx::kCrtcStartLow) | Crtc(kvx::kCrtcStartHigh) << 8 |
                                (Crtc(kvx::kCrtcStartExtension) & ~kvx::kCrtcStartPending & 0xFFu)
                                    << 16;
    return start * kvx::kDisplayStartUnit;
}

std::uint32_t VgaPorts::Stride() const {
    return (Crtc(kvx::kCrtcOffset) | Crtc(kvx::kCrtcOffsetExtension) << 8) * kvx::kCrtcOffsetUnit;
}

void VgaPorts::SetDisplayStart(std::uint32_t offset) {
    const std::uint32_t units = offset / kvx::kDisplayStartUnit;
    SetCrtc(kvx::kCrtcStartLow, static_cast<std::uint8_t>(units));
    SetCrtc(kvx::kCrtcStartHigh, static_cast<std::uint8_t>(units >> 8));
    SetCrtc(kvx::kCrtcStartExtension,
            static_cast<std::uint8_t>(((units >> 16) & ~std::uint32_t{kvx::kCrtcStartPending}) |
                                      kvx::kCrtcStartPending));
}

bool VgaPorts::DisplayStartPending() const {
    return (Crtc(kvx::kCrtcStartExtension) & kvx::kCrtcStartPending) != 0;
}

void VgaPorts::Retrace() {
    SetCrtc(kvx::kCrtcStartExtension,
            static_cast<std::uint8_t>(Crtc(kvx::kCrtcStartExtension) & ~kvx::kCrtcStartPending));
}

} // namespace board

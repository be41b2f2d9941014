// The chip's register interfaces: the I/O port files (VgaPorts) and the board's handling of
// accesses to the register block, which arrive through the HAL's register accessors. The ring
// slots and the bus-interface FIFOs turn their second write into a committed entry.
#include <cstring>

#include "board.h"

namespace board {

// ---- I/O ports -------------------------------------------------------------------------------

namespace {

// Power-on values of the extended registers this board gives a meaning to; all others are 0.
struct ExtDefault {
    std::uint8_t index;
    std::uint8_t value;
};
// The constructor copies these into the extended register file by index; the chip revision is set
// separately because it varies by board.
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
    // For 6 bits, 0x2A becomes 0xA8 | 0x02 = 0xAA and 0x3F becomes 0xFF, so full intensity stays
    // full. An 8-bit component passes unchanged.
    return bits >= 8 ? value : static_cast<std::uint32_t>((value << 2) | (value >> 4)) & 0xFF;
}

} // namespace

VgaPorts::VgaPorts(std::uint8_t chipRevision) {
    for (const ExtDefault& d : kExtDefaults)
        ext_.data[d.index] = d.value;
    ext_.data[kvx::kExtRevision] = chipRevision;
    LoadDefaultPalette();
}

// Each indexed file has a pair of ports, the even one for the index and the odd one for the data,
// so clearing bit 0 finds the file from either. Null sends Read and Write on to their single-port
// cases.
VgaPorts::IndexedFile* VgaPorts::FileOf(std::uint32_t port) {
    switch (port & ~1u) {
    case kvx::kPortIndex3D0:
        return &aux3D0_;
    case kvx::kPortIndex3D2:
        return &aux3D2_;
    case kvx::kPortCrtcIndex:
        return &crtc_;
    case kvx::kPortExtIndex:
        return &ext_;
    default:
        return nullptr;
    }
}

// Reading changes state: it can step the DAC sequence, reset the attribute flip-flop, advance the
// retrace phase or end a pending display start. An extra read is therefore visible to the caller's
// next one.
std::uint8_t VgaPorts::Read(std::uint32_t port, bool engineBusy) {
    if (IndexedFile* file = FileOf(port)) {
        if ((port & 1) == 0)
            return file->index;
        std::uint8_t value = file->data[file->index];
        // Bit 0 is laid over the result from the live engine state; the stored register keeps what
        // was written.
        if (file == &ext_ && file->index == kvx::kExtEngineStatus)
            value = static_cast<std::uint8_t>((value & ~1u) | (engineBusy ? 1 : 0));
        // `value` was copied before the bit is cleared, so this read still reports the change as
        // pending: a stored 0x81 reads as 0x81, then as 0x01.
        if (file == &crtc_ && file->index == kvx::kCrtcStartExtension) {
            // A display-start change is pending (bit 7) until the next retrace; the board lets
            // one retrace pass for each read that sees it pending.
            file->data[kvx::kCrtcStartExtension] &= ~kvx::kCrtcStartPending;
        }
        return value;
    }
    switch (port) {
    case kvx::kPortAttrIndex:
        return attrIndex_;
    case kvx::kPortAttrData:
        return attr_[attrIndex_ & 0x1F];
    case kvx::kPortDacMask:
        return dacMask_;
    case kvx::kPortDacWriteIndex:
        return dacWriteIndex_;
    // Three reads return red, green and blue of one entry, and the third moves on to the next
    // entry. The read position is separate from the write position, so the two sequences do not
    // disturb each other.
    case kvx::kPortDacData: {
        const DacEntry& e = dac_[dacReadIndex_];
        const std::uint8_t value = dacReadComponent_ == 0   ? e.red
                                   : dacReadComponent_ == 1 ? e.green
                                                            : e.blue;
        if (++dacReadComponent_ == 3) {
            dacReadComponent_ = 0;
            ++dacReadIndex_;
        }
        return value;
    }
    case kvx::kPortInputStatus: {
        attrDataNext_ = false; // reading the input status resets the attribute flip-flop
        // Time advances by status reads, not by a clock: the last kRetraceReads of every
        // kFrameReads reads report retrace. With 8 and 2, for example, phases 6 and 7 would do so.
        const std::uint32_t phase = statusReads_++ % kFrameReads;
        return phase >= kFrameReads - kRetraceReads ? kvx::kStatusRetrace | kvx::kStatusBlank : 0;
    }
    default:
        // Ports without behaviour of their own read back the last byte written; those beyond the
        // latch array read as 0xFF.
        return port < latch_.size() ? latch_[port] : 0xFF;
    }
}

void VgaPorts::Write(std::uint32_t port, std::uint8_t value) {
    if (IndexedFile* file = FileOf(port)) {
        if ((port & 1) == 0)
            file->index = value;
        else
            file->data[file->index] = value;
        return;
    }
    switch (port) {
    // One port takes index and data in turn. A driver reads the input status first to be sure that
    // its next write is taken as the index.
    case kvx::kPortAttrIndex:
        if (attrDataNext_)
            attr_[attrIndex_ & 0x1F] = value;
        else
            attrIndex_ = value;
        attrDataNext_ = !attrDataNext_;
        return;
    case kvx::kPortDacMask:
        dacMask_ = value;
        return;
    case kvx::kPortDacReadIndex:
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
        return;
    // Setting the index also restarts at red, so a half-written entry is dropped and the palette
    // keeps its old colour.
    case kvx::kPortDacWriteIndex:
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
        return;
    case kvx::kPortDacData: {
        // A 6-bit DAC keeps the low six bits only, which also keeps the component within the range
        // Expand works on.
        const std::uint8_t masked = dacBits_ >= 8 ? value : value & 0x3F;
        if (dacWriteComponent_ == 0)
            dacPending_.red = masked;
        else if (dacWriteComponent_ == 1)
            dacPending_.green = masked;
        else
            dacPending_.blue = masked;
        if (++dacWriteComponent_ == 3) {
            // The entry changes when its third component arrives; the index then advances.
            dac_[dacWriteIndex_++] = dacPending_;
            dacWriteComponent_ = 0;
        }
        return;
    }
    default:
        if (port < latch_.size())
            latch_[port] = value;
        return;
    }
}

// Sets a whole entry at once and leaves the port sequence's index and component alone. The index
// wraps at 256.
void VgaPorts::SetDac(std::uint32_t index, DacEntry entry) {
    if (dacBits_ < 8) {
        entry.red &= 0x3F;
        entry.green &= 0x3F;
        entry.blue &= 0x3F;
    }
    dac_[index & 0xFF] = entry;
}

// Layout: 0-15 the EGA colours, 16-31 a grey ramp, 32-247 a 6 x 6 x 6 colour cube, 248-255 black.
// Entries are stored in the DAC's current width, because DacColor expands them by dacBits_.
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
        // Sixteen greys from 0 to 63, rounded down: step 1 is 4, step 8 is 33 and step 15 is 63.
        const auto g = static_cast<std::uint8_t>(i * 63 / 15);
        put(16 + i, DacEntry{g, g, g});
    }
    for (std::uint32_t i = 0; i < 216; ++i) {
        // Six levels per component: 0, 12, 25, 38, 50, 63.
        auto level = [](std::uint32_t l) { return static_cast<std::uint8_t>(l * 63 / 5); };
        // Red changes slowest and blue fastest. For i = 100 the levels are 2, 4 and 4, so entry
        // 132 is {25, 50, 50}.
        put(32 + i, DacEntry{level(i / 36), level(i / 6 % 6), level(i % 6)});
    }
    for (std::uint32_t i = 248; i < 256; ++i)
        put(i, DacEntry{0, 0, 0});
}

// Returns 0x00RRGGBB with 8 bits per component, whatever the DAC's width.
std::uint32_t VgaPorts::DacColor(std::uint32_t index) const {
    const DacEntry& e = dac_[index & 0xFF];
    return Expand(e.red, dacBits_) << 16 | Expand(e.green, dacBits_) << 8 |
           Expand(e.blue, dacBits_);
}

// Joins the start from three registers and scales it to bytes. The pending flag shares the top
// register and must be masked out, or the address would jump while a change is pending. Low 0x00,
// high 0x40 and extension 0x81 give 0x14000, which is 0x50000 in units of 4 bytes.
std::uint32_t VgaPorts::DisplayStart() const {
    const std::uint32_t start =
        crtc_.data[kvx::kCrtcStartLow] | crtc_.data[kvx::kCrtcStartHigh] << 8 |
        (crtc_.data[kvx::kCrtcStartExtension] & ~kvx::kCrtcStartPending & 0xFFu) << 16;
    return start * kvx::kDisplayStartUnit;
}

// ---- the board's side of the HAL -------------------------------------------------------------

ULONG Board::PortRead(ULONG port, int bytes) {
    std::lock_guard lock(lock_);
    // Sampled once, so that all bytes of a wide read see the same engine state.
    const bool busy = !rings_.Idle();
    ULONG value = 0;
    for (int b = 0; b < bytes; ++b)
        value |= static_cast<ULONG>(ports_.Read(port + b, busy)) << (8 * b);
    Log(AccessKind::PortRead, port, value, bytes);
    return value;
}

void Board::PortWrite(ULONG port, ULONG value, int bytes) {
    std::lock_guard lock(lock_);
    Log(AccessKind::PortWrite, port, value, bytes);
    // The low byte goes first. A 16-bit write to an index port thus sets the index and then writes
    // the data register it selects.
    for (int b = 0; b < bytes; ++b)
        ports_.Write(port + b, static_cast<std::uint8_t>(value >> (8 * b)));
}

bool Board::RegisterRead(ULONG_PTR address, int bytes, ULONG* value) {
    const auto base = reinterpret_cast<ULONG_PTR>(memory_.RegisterBlock());
    // False means that the access does not lie wholly inside the register block; nothing is read
    // or logged then. Comparing the distance from the base lets an access end exactly at the
    // block's end.
    if (address < base || address - base > memory_.RegisterBlockBytes() - bytes)
        return false;
    const auto offset = static_cast<std::uint32_t>(address - base);
    std::lock_guard lock(lock_);
    ULONG v = 0;
    std::memcpy(&v, memory_.RegisterBlock() + offset, bytes);
    Log(AccessKind::RegisterRead, offset, v, bytes);
    *value = v;
    return true;
}

bool Board::RegisterWrite(ULONG_PTR address, ULONG value, int bytes) {
    const auto base = reinterpret_cast<ULONG_PTR>(memory_.RegisterBlock());
    if (address < base || address - base > memory_.RegisterBlockBytes() - bytes)
        return false;
    const auto offset = static_cast<std::uint32_t>(address - base);
    std::lock_guard lock(lock_);
    // The store must come before RegisterSideEffects, which reads the written value back from the
    // block.
    std::memcpy(memory_.RegisterBlock() + offset, &value, bytes);
    Log(AccessKind::RegisterWrite, offset, value, bytes);
    RegisterSideEffects(offset, bytes);
    return true;
}

// The slots and FIFOs act only on 32-bit writes; narrower writes there are stored like any other
// register and change nothing.
void Board::RegisterSideEffects(std::uint32_t offset, int bytes) {
    if (bytes != 4)
        return;
    const std::uint32_t value = Register(offset);
    // The bus FIFOs act only in DMA mode 1; the ring slots below act in every mode.
    const bool busBlock = config_.dmaMode == 1;
    switch (offset) {
    case kvx::kReg2DRingSlot:
        // The first word is only held; the write at + 4 pairs it with its own value and commits
        // the entry. The header must therefore be written first. Each ring holds its own header,
        // so 2D and 3D writes may interleave.
        slotHeader_[kRing2D] = value;
        return;
    case kvx::kReg2DRingSlot + 4:
        rings_.CommitChip(kRing2D, kvx::RingEntry{slotHeader_[kRing2D], value});
        Committed();
        return;
    case kvx::kReg3DRingSlot:
        slotHeader_[kRing3D] = value;
        return;
    case kvx::kReg3DRingSlot + 4:
        rings_.CommitChip(kRing3D, kvx::RingEntry{slotHeader_[kRing3D], value});
        Committed();
        return;
    case kvx::kRegBus2DFifo:
        if (busBlock)
            fifoHeader_[kRing2D] = value;
        return;
    case kvx::kRegBus2DFifo + 4:
        // The FIFO's header is kept apart from the ring slot's, so a half-written entry in one
        // cannot end up in the other.
        if (busBlock)
            rings_.CommitBus(kRing2D, kvx::RingEntry{fifoHeader_[kRing2D], value});
        return;
    case kvx::kRegBus3DFifo:
        if (busBlock)
            fifoHeader_[kRing3D] = value;
        return;
    case kvx::kRegBus3DFifo + 4:
        if (busBlock)
            rings_.CommitBus(kRing3D, kvx::RingEntry{fifoHeader_[kRing3D], value});
        return;
    default:
        return;
    }
}

// Takes no lock, since RegisterSideEffects calls it with lock_ already held. An offset whose four
// bytes do not fit in the block gives 0.
std::uint32_t Board::Register(std::uint32_t offset) const {
    std::uint32_t value = 0;
    if (offset <= memory_.RegisterBlockBytes() - 4)
        std::memcpy(&value, memory_.RegisterBlock() + offset, 4);
    return value;
}

std::uint8_t Board::ExtReg(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    std::uint8_t value = ports_.Ext(index);
    // Applies the same busy bit as VgaPorts::Read, but without going through the ports, so the
    // guest's selected index stays as it is and no access is logged.
    if (index == kvx::kExtEngineStatus)
        value = static_cast<std::uint8_t>((value & ~1u) | (rings_.Idle() ? 0 : 1));
    return value;
}

std::uint8_t Board::CrtcReg(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    // Does not pass through VgaPorts::Read, so looking at the start extension here leaves its
    // pending bit set.
    return ports_.Crtc(index);
}

DacEntry Board::Dac(std::uint8_t index) const {
    std::lock_guard lock(lock_);
    return ports_.Dac(index);
}

std::uint32_t Board::DacBits() const {
    std::lock_guard lock(lock_);
    return ports_.DacBits();
}

bool Board::BatchSignalRaised() const {
    const std::uint32_t enable = Register(kvx::kRegInterruptEnable);
    const std::uint32_t mask = Register(kvx::kRegInterruptMask);
    // The two registers have opposite senses: the bit must be set in the enable register and clear
    // in the mask register.
    return (enable & kvx::kInterruptBatchPending) != 0 && (mask & kvx::kInterruptBatchPending) == 0;
}

} // namespace board

// The chip's register map, shared by the drivers, the emulated board and the tests: the I/O ports,
// the indexed register files behind them, the offsets of the memory-mapped register window and
// the bits of each that more than one party reads or writes. One name per register; later drivers
// add theirs here.
//
// Ports are relative to the I/O base of the miniport's first access range (the board's base is
// 0). Register-window offsets are relative to the start of the register block, the second access
// range (kRegisterBlockBytes long).
#pragma once

#include <cstdint>

namespace kvx {

// ---- I/O ports -------------------------------------------------------------------------------
inline constexpr std::uint32_t kPortAttrIndex = 0x3C0; // attribute controller: index/data writes
inline constexpr std::uint32_t kPortAttrData = 0x3C1;  // attribute controller: data reads
inline constexpr std::uint32_t kPortDacMask = 0x3C6;
inline constexpr std::uint32_t kPortDacReadIndex = 0x3C7;
inline constexpr std::uint32_t kPortDacWriteIndex = 0x3C8;
inline constexpr std::uint32_t kPortDacData = 0x3C9;
// Index ports of the four index/data pairs; each data port is the index port + 1. A 16-bit write
// to an index port carries the index in its low byte and the data in its high byte.
inline constexpr std::uint32_t kPortIndex3D0 = 0x3D0;
inline constexpr std::uint32_t kPortIndex3D2 = 0x3D2; // the multimedia (MR) registers
inline constexpr std::uint32_t kPortCrtcIndex = 0x3D4;
inline constexpr std::uint32_t kPortExtIndex = 0x3D6; // the extended (XR) registers
inline constexpr std::uint32_t kPortInputStatus = 0x3DA;

// Input status bits.
inline constexpr std::uint8_t kStatusBlank = 0x01;   // display blanked
inline constexpr std::uint8_t kStatusRetrace = 0x08; // vertical retrace

// ---- extended registers (index at kPortExtIndex) ---------------------------------------------
inline constexpr std::uint8_t kExtChipId = 0x00; // the chip family
inline constexpr std::uint8_t kExtDeviceLow = 0x02;
inline constexpr std::uint8_t kExtDeviceHigh = 0x03;
inline constexpr std::uint8_t kExtRevision = 0x04;       // chip revision
inline constexpr std::uint8_t kExtCrtcExtension = 0x09;  // see kExtCrtcExtensionOpen
inline constexpr std::uint8_t kExtVerticalHigh = 0x16;   // bit 1: bit 10 of the vertical end
inline constexpr std::uint8_t kExtHorizontalHigh = 0x17; // bit 1: bit 8 of CRTC 0x01
inline constexpr std::uint8_t kExtEngineStatus = 0x20;   // see kExtEngineBusy
inline constexpr std::uint8_t kExtInterlace = 0x28;      // bit 5: interlaced frame
inline constexpr std::uint8_t kExtLineDoubling = 0x45;   // bits 0-1: each line shown twice
inline constexpr std::uint8_t kExtPanelType = 0x51;      // bits 0-1 both set: an STN panel
inline constexpr std::uint8_t kExtPanelMemory = 0x5F;    // bit 7: 64 KB kept; with bit 0: 128 KB
inline constexpr std::uint8_t kExtPinControl = 0x62;     // general-purpose pins: direction
inline constexpr std::uint8_t kExtPinData = 0x63;        // general-purpose pins: levels
inline constexpr std::uint8_t kExtDacControl = 0x80;     // see kDacControl*
inline constexpr std::uint8_t kExtPixelControl = 0x82;   // see kPixelControlGamma
// The hardware pointer: control, image offset bits 8-15 and 16-23, x and y (low, high byte).
inline constexpr std::uint8_t kExtPointerControl = 0xA0; // see kPointer*
inline constexpr std::uint8_t kExtPointerBaseLow = 0xA2;
inline constexpr std::uint8_t kExtPointerBaseHigh = 0xA3;
inline constexpr std::uint8_t kExtPointerXLow = 0xA4;
inline constexpr std::uint8_t kExtPointerXHigh = 0xA5;
inline constexpr std::uint8_t kExtPointerYLow = 0xA6;
inline constexpr std::uint8_t kExtPointerYHigh = 0xA7;
inline constexpr std::uint8_t kExtMemClockM = 0xCC;
inline constexpr std::uint8_t kExtMemClockN = 0xCD;
inline constexpr std::uint8_t kExtMemClockControl = 0xCE;
inline constexpr std::uint8_t kExtDisplayStatus = 0xE1; // bit 4 no pointer; bits 5-6 panel type

// XR1C drives the two general-purpose pins that serve as the I2C bus: a drive bit of 1 pulls its
// line low, 0 releases it; bits 7 and 4 put the pins into I2C use. XR63 reads the levels on the
// two lines (1 high); its other bits are stored.
inline constexpr std::uint8_t kExtI2cPins = 0x1C;
inline constexpr std::uint8_t kI2cSclDrive = 0x40;
inline constexpr std::uint8_t kI2cSdaDrive = 0x08;
inline constexpr std::uint8_t kI2cPinsEnable = 0x90;
inline constexpr std::uint8_t kExtI2cLevels = 0x63;
inline constexpr std::uint8_t kI2cSclLevel = 0x02;
inline constexpr std::uint8_t kI2cSdaLevel = 0x01;

// Extended register 0x09 bit 0 opens the CRTC extension registers (0x40 and above) for writing.
inline constexpr std::uint8_t kExtCrtcExtensionOpen = 0x01;
// Extended register 0x20 bit 0 reads 1 while the drawing engine has work; writes do not change it.
inline constexpr std::uint8_t kExtEngineBusy = 0x01;

// Extended register 0x80: bit 0 points the DAC's index and data ports at its extended entries
// (the pointer colours) instead of the palette; bit 4 is set once the pointer colours are loaded
// (the board stores it); bit 7 with bit 3 of register 0x82 sends direct-colour pixels through the
// DAC as a gamma ramp.
inline constexpr std::uint8_t kDacControlExtended = 0x01;
inline constexpr std::uint8_t kDacControlPointerColors = 0x10;
inline constexpr std::uint8_t kDacControlGamma = 0x80;
inline constexpr std::uint8_t kPixelControlGamma = 0x08;

// The DAC's extended entries: eight of them, the pointer's two colours at 4 and 5.
inline constexpr std::uint32_t kDacExtendedEntries = 8;
inline constexpr std::uint8_t kDacPointerColor0 = 4;
inline constexpr std::uint8_t kDacPointerColor1 = 5;

// Pointer control (extended register 0xA0): the base value alone turns the pointer off; bit 0
// shows it, bit 2 selects the 64 x 64 image (else 32 x 32).
inline constexpr std::uint8_t kPointerControlBase = 0x10;
inline constexpr std::uint8_t kPointerShow = 0x01;
inline constexpr std::uint8_t kPointer64 = 0x04;
// Pointer x and y: a 15-bit magnitude, bit 15 (bit 7 of the high byte) set for a negative value.
inline constexpr std::uint16_t kPointerNegative = 0x8000;

// Extended register 0xE1, the display status: bits 0-1 signal a change of display type (written
// back as 0 to acknowledge), bit 4 the display cannot show the hardware pointer, bits 5-6 the
// kind of panel.
inline constexpr std::uint8_t kDisplayStatusChanged = 0x03;
inline constexpr std::uint8_t kDisplayStatusNoPointer = 0x10;
inline constexpr std::uint8_t kDisplayStatusPanel = 0x60;
inline constexpr std::uint8_t kDisplayStatusType = 0x63;
// The two panel kinds of bits 5 and 6, which the display driver reports as display types 4 and 5
// (1 is a CRT).
inline constexpr std::uint8_t kDisplayStatusPanelA = 0x20;
inline constexpr std::uint8_t kDisplayStatusPanelB = 0x40;

// ---- multimedia registers (index at kPortIndex3D2): the video port ------------------------------
// MR05, read: bit 1 the field the video port captures now (set for odd fields), bit 3 the video
// port sees sync (the start of a field). Written: bits 6-7 the byte order of the port's pixels.
inline constexpr std::uint8_t kMrVideoStatus = 0x05;
inline constexpr std::uint8_t kMrFieldIndication = 0x02;
inline constexpr std::uint8_t kMrSyncIndication = 0x08;
inline constexpr std::uint8_t kMrByteOrderMask = 0xC0;
inline constexpr std::uint8_t kMrByteOrderSwap = 0x40; // bit 6, inverted under horizontal mirroring
// MR02: the port's input format. Bit 0 on, bits 2-3 the RGB form (01 "RGB1", 11 "RGB2"), bit 6 a
// port flag.
inline constexpr std::uint8_t kMrInputFormat = 0x02;
inline constexpr std::uint8_t kMrInputOn = 0x01;
inline constexpr std::uint8_t kMrInputRgb1 = 0x04;
inline constexpr std::uint8_t kMrInputRgb2 = 0x0C;
inline constexpr std::uint8_t kMrInputFlag6 = 0x40;
// MR03: engine control. Bit 0 runs the port (it writes every field into video memory); bits 4 and
// 5 scale the capture window horizontally and vertically by MR16 and MR17.
inline constexpr std::uint8_t kMrEngineControl = 0x03;
inline constexpr std::uint8_t kMrEngineOn = 0x01;
inline constexpr std::uint8_t kMrScaleHorizontal = 0x10;
inline constexpr std::uint8_t kMrScaleVertical = 0x20;
// MR04: bits 0-1 mirror (1 horizontal, 2 vertical), bit 4 field mode.
inline constexpr std::uint8_t kMrMirror = 0x04;
inline constexpr std::uint8_t kMrMirrorHorizontal = 0x01;
inline constexpr std::uint8_t kMrMirrorVertical = 0x02;
inline constexpr std::uint8_t kMrFieldMode = 0x10;
// Video-memory offsets the port writes to, 24 bits each, low byte first: address 1 (MR06-MR08)
// and address 2 (MR09-MR0B; a copy in MR25-MR27 with bits 24-31 in MR51).
inline constexpr std::uint8_t kMrAddress1 = 0x06;
inline constexpr std::uint8_t kMrAddress2 = 0x09;
inline constexpr std::uint8_t kMrAddress2Copy = 0x25;
inline constexpr std::uint8_t kMrAddress2High = 0x51;
// MR0C: the line pitch in units of 8 bytes, less one.
inline constexpr std::uint8_t kMrPitch = 0x0C;
inline constexpr std::uint32_t kMrPitchUnit = 8;
// The capture window, inclusive, in pixels and lines of the port's input: each an 11-bit value,
// bits 0-7 in the first register and bits 8-10 in the next.
inline constexpr std::uint8_t kMrLeft = 0x0E;
inline constexpr std::uint8_t kMrRight = 0x10;
inline constexpr std::uint8_t kMrTop = 0x12;
inline constexpr std::uint8_t kMrBottom = 0x14;
inline constexpr std::uint32_t kMrWindowMask = 0x7FF;
// MR16 and MR17: scale factors in 1/256 (low 8 bits); a scaled count is count x factor / 256.
inline constexpr std::uint8_t kMrScaleH = 0x16;
inline constexpr std::uint8_t kMrScaleV = 0x17;
// MR19: bit 0 clear for a 16-bit port; bits 4 and 6 a port option.
inline constexpr std::uint8_t kMrPortWidth = 0x19;
inline constexpr std::uint8_t kMrPort8Bit = 0x01;
inline constexpr std::uint8_t kMrPortOption = 0x50;
// MR20: bits 3 and 5 a port option.
inline constexpr std::uint8_t kMrPortOption2 = 0x20;
inline constexpr std::uint8_t kMrPortOption2Bits = 0x28;

// ---- multimedia registers: the video overlay ------------------------------------------------
// MR1E: overlay control. Bit 2 stretches horizontally, bit 3 vertically, bit 4 follows the
// single-scan timing (CRTC 0x70 bit 7).
inline constexpr std::uint8_t kMrOverlayControl = 0x1E;
inline constexpr std::uint8_t kMrOverlayStretchX = 0x04;
inline constexpr std::uint8_t kMrOverlayStretchY = 0x08;
inline constexpr std::uint8_t kMrOverlaySingleScan = 0x10;
// MR1F: bits 0-4 the source format, bit 5 horizontal filtering, bits 6-7 vertical interpolation.
inline constexpr std::uint8_t kMrOverlayFormat = 0x1F;
inline constexpr std::uint8_t kMrOverlayFormatMask = 0x1F;
inline constexpr std::uint8_t kMrOverlayFilterX = 0x20;
inline constexpr std::uint8_t kMrOverlayInterpolateY = 0xC0;
inline constexpr std::uint8_t kOverlayFormatYuy2 = 0;
inline constexpr std::uint8_t kOverlayFormatRgb565 = 8;
inline constexpr std::uint8_t kOverlayFormatRgb555 = 9;
// MR22-MR24: the video-memory offset of the first source pixel shown, low byte first.
inline constexpr std::uint8_t kMrOverlayStart = 0x22;
// MR28: the source pitch in units of 8 bytes, less one.
inline constexpr std::uint8_t kMrOverlayPitch = 0x28;
inline constexpr std::uint32_t kOverlayPitchUnit = 8;
// The window, inclusive, in the overlay's own coordinates (the display timing's, see
// kOverlayOffsetX): 16-bit values, low byte first.
inline constexpr std::uint8_t kMrOverlayLeft = 0x2A;
inline constexpr std::uint8_t kMrOverlayRight = 0x2C;
inline constexpr std::uint8_t kMrOverlayTop = 0x2E;
inline constexpr std::uint8_t kMrOverlayBottom = 0x30;
// MR32, MR33: scale factors in 1/256: source size x 256 / window size, used while stretching.
inline constexpr std::uint8_t kMrOverlayScaleX = 0x32;
inline constexpr std::uint8_t kMrOverlayScaleY = 0x33;
// MR3C: bits 0 and 2 together show the overlay; bit 1 turns the colour key on.
inline constexpr std::uint8_t kMrOverlayEnable = 0x3C;
inline constexpr std::uint8_t kMrOverlayOn = 0x05;
inline constexpr std::uint8_t kMrOverlayKeyOn = 0x02;
// MR3D-MR3F: the key colour's bytes (blue, green, red in the direct-colour modes; the index in
// MR3F in the palette modes); MR40-MR42: bits of each that the comparison ignores (a set bit is
// not compared).
inline constexpr std::uint8_t kMrOverlayKey = 0x3D;
inline constexpr std::uint8_t kMrOverlayKeyMask = 0x40;
// MR43, MR44: the scan line the display is on (bits 0-7, bits 8-11).
inline constexpr std::uint8_t kMrScanLineLow = 0x43;
inline constexpr std::uint8_t kMrScanLineHigh = 0x44;
inline constexpr std::uint32_t kScanLineMask = 0xFFF;

// Extended registers the video port's programming sets: XR60 bits 0-1 and XRD0 bits 5-6.
inline constexpr std::uint8_t kExtVideoPortPins = 0x60;
inline constexpr std::uint8_t kExtVideoPortPinsOn = 0x03;
inline constexpr std::uint8_t kExtVideoPortClock = 0xD0;
inline constexpr std::uint8_t kExtVideoPortClockOn = 0x60;
// XRD0 bit 4: the overlay's memory fetch.
inline constexpr std::uint8_t kExtOverlayFetch = 0x10;

// ---- CRTC registers (index at kPortCrtcIndex) ------------------------------------------------
inline constexpr std::uint8_t kCrtcHorizontalTotal = 0x00; // total characters (low 8 bits)
inline constexpr std::uint8_t kCrtcHorizontalEnd = 0x01;   // displayed characters - 1
inline constexpr std::uint8_t kCrtcOverflow = 0x07;        // bits 8 (bit 1) and 9 (bit 6) of 0x12
inline constexpr std::uint8_t kCrtcHorizontalBlank = 0x02; // blank start (low 8 bits)
inline constexpr std::uint8_t kCrtcVerticalTotal = 0x06;   // vertical total, low 8 bits
inline constexpr std::uint8_t kCrtcStartHigh = 0x0C;       // display start, bits 8-15
inline constexpr std::uint8_t kCrtcStartLow = 0x0D;        // display start, bits 0-7
inline constexpr std::uint8_t kCrtcRetraceStart = 0x10;    // vertical retrace start, low 8 bits
inline constexpr std::uint8_t kCrtcVerticalEnd = 0x12;     // displayed lines - 1, low 8 bits
inline constexpr std::uint8_t kCrtcOffset = 0x13;          // scan-line offset in units of 8 bytes
inline constexpr std::uint8_t kCrtcStartExtension = 0x40;  // display start bits 16-22 (bits 0-6)
inline constexpr std::uint8_t kCrtcOffsetExtension = 0x41; // scan-line offset bits 8-15
inline constexpr std::uint8_t kCrtcVerticalHigh = 0x31;    // bits 0-3: bits 8-11 of 0x12
inline constexpr std::uint8_t kCrtcScanControl = 0x70;     // bit 7: single-scan frame
inline constexpr std::uint8_t kCrtcVerticalSyncEnd = 0x11; // bit 7: CR00-CR07 protected
// The vertical total's bits 10-12 and the retrace start's (bits 0-2 of each).
inline constexpr std::uint8_t kCrtcVerticalTotalHigh = 0x30;
inline constexpr std::uint8_t kCrtcRetraceStartHigh = 0x32;
inline constexpr std::uint8_t kCrtcPanelControl = 0x77; // bit 0: the panel's horizontal shift
inline constexpr std::uint8_t kCrtcTvControl = 0x75;    // the TV-timing control

// CRTC 0x07 also holds bit 8 of the vertical total (bit 0) and of the retrace start (bit 2), and
// bit 9 of each (bits 5 and 7). CRTC 0x11 bits 0-3 are the low bits of the retrace end.
inline constexpr std::uint8_t kCrtcOverflowTotal8 = 0x01;
inline constexpr std::uint8_t kCrtcOverflowRetrace8 = 0x04;
inline constexpr std::uint8_t kCrtcOverflowTotal9 = 0x20;
inline constexpr std::uint8_t kCrtcOverflowRetrace9 = 0x80;
inline constexpr std::uint8_t kCrtcRetraceEndMask = 0x0F;
inline constexpr std::uint8_t kCrtcOverflowVertical8 = 0x02;
inline constexpr std::uint8_t kCrtcOverflowVertical9 = 0x40;

// CRTC 0x11 bit 7: CR00-CR07 ignore writes while it is set.
inline constexpr std::uint8_t kCrtcProtect = 0x80;
// CRTC 0x75: bit 4 set while the chip's display timing drives the TV encoder (the video BIOS
// switches it); the TV-output driver writes kCrtcTvRewrite while it rewrites the display timing
// and kCrtcTvRunning afterwards.
inline constexpr std::uint8_t kCrtcTvTimingOn = 0x10;
inline constexpr std::uint8_t kCrtcTvRewrite = 0x4E;
inline constexpr std::uint8_t kCrtcTvRunning = 0x33;

// CRTC 0x40 bit 7: a display-start change is pending until the next vertical retrace.
inline constexpr std::uint8_t kCrtcStartPending = 0x80;
// The display start counts units of 4 bytes.
inline constexpr std::uint32_t kDisplayStartUnit = 4;
// The scan-line offset counts units of 8 bytes; its extension register holds bits 8-15 of it, so
// one unit there is 2048 bytes.
inline constexpr std::uint32_t kCrtcOffsetUnit = 8;
inline constexpr std::uint32_t kCrtcOffsetExtensionUnit = 2048;

// ---- registers of the pair at kPortIndex3D0 -------------------------------------------------
// The visible window of the display (a panel's size; on a CRT the mode's): width in 8-pixel
// characters - 1, height - 1 in 0x30 (bits 0-7) and 0x35 (bits 0-3 are bits 8-11).
inline constexpr std::uint8_t kIdx3D0VisibleWidth = 0x20;
inline constexpr std::uint8_t kIdx3D0VisibleHeightLow = 0x30;
inline constexpr std::uint8_t kIdx3D0VisibleHeightHigh = 0x35;
// Two general-purpose registers the chip-identification escape reads and modifies.
inline constexpr std::uint8_t kIdx3D0Scratch0 = 0x0B;
inline constexpr std::uint8_t kIdx3D0Scratch1 = 0x0C;
// Bits 0-1 both set: the panel is an STN panel (chips whose modes have attribute bit 21).
inline constexpr std::uint8_t kIdx3D0PanelType = 0x10;
inline constexpr std::uint8_t kPanelTypeStn = 0x03;

// ---- attribute controller (index and data at kPortAttrIndex) ----------------------------------
// Bit 5 of an index keeps the display on; index 0x13 is the horizontal pixel panning, whose bits
// 0-1 move the scan-out start on by that many bytes.
inline constexpr std::uint8_t kAttrVideoOn = 0x20;
inline constexpr std::uint8_t kAttrPixelPanning = 0x13;

// The chip's VGA register ports lie in [kPortVgaFirst, kPortVgaLast].
inline constexpr std::uint32_t kPortVgaFirst = 0x3B0;
inline constexpr std::uint32_t kPortVgaLast = 0x3DF;

// ---- register window -------------------------------------------------------------------------
inline constexpr std::uint32_t kRegisterBlockBytes = 512 * 1024;

// Ring slots: the entry header at +0, the batch address at +4; the address write commits the
// entry.
inline constexpr std::uint32_t kReg3DRingSlot = 0x1000;
inline constexpr std::uint32_t kReg2DRingSlot = 0x2000;
// Tile registers: seven 32-bit registers that make the chip address a range of video memory
// tiled: bits 0-11 the range's start / 2048, bits 12-23 its end / 2048 (exclusive), bits 24-28 the
// pitch / 128. A register whose pitch field is 0 is free. The display driver clears them when it
// creates its heaps and claims one for each window buffer it lays out tiled.
inline constexpr std::uint32_t kRegTileBase = 0x3000;
inline constexpr std::uint32_t kTileRegisterCount = 7;
inline constexpr std::uint32_t kTileRangeUnit = 2048;
inline constexpr std::uint32_t kTilePitchUnit = 128;
inline constexpr std::uint32_t kTileStartMask = 0x00000FFF;
inline constexpr std::uint32_t kTileEndShift = 12;
inline constexpr std::uint32_t kTileEndMask = 0x00FFF000;
inline constexpr std::uint32_t kTilePitchShift = 24;
inline constexpr std::uint32_t kTilePitchMask = 0x1F000000;
// The largest range end and pitch the fields hold.
inline constexpr std::uint32_t kTileMaxEnd = (kTileStartMask)*kTileRangeUnit;
inline constexpr std::uint32_t kTileMaxPitch = (kTilePitchMask >> kTilePitchShift) * kTilePitchUnit;
constexpr std::uint32_t TileStart(std::uint32_t reg) {
    return (reg & kTileStartMask) * kTileRangeUnit;
}
constexpr std::uint32_t TileEnd(std::uint32_t reg) {
    return ((reg & kTileEndMask) >> kTileEndShift) * kTileRangeUnit;
}
constexpr std::uint32_t TilePitch(std::uint32_t reg) {
    return ((reg & kTilePitchMask) >> kTilePitchShift) * kTilePitchUnit;
}
// 32-bit: the device address of the MiniportSharedBlock. The display driver writes it at every
// full mode set; the I2C and capture drivers find the block there.
inline constexpr std::uint32_t kRegSharedBlock = 0x3028;
// The multimedia and extended index/data pairs answer in the register window at the offsets of
// their ports, as the same register files; the I2C and capture drivers use them there. A 16-bit
// write to an index offset writes the index (low byte), then the data (high byte).
inline constexpr std::uint32_t kRegMrIndex = kPortIndex3D2;
inline constexpr std::uint32_t kRegMrData = kPortIndex3D2 + 1;
inline constexpr std::uint32_t kRegXrIndex = kPortExtIndex;
inline constexpr std::uint32_t kRegXrData = kPortExtIndex + 1;
// 16-bit: written kModeSetMaskValue at every full mode set.
inline constexpr std::uint32_t kRegModeSetMask = 0x302C;
inline constexpr std::uint16_t kModeSetMaskValue = 0xF7FF;

// The 16-bit interrupt registers, shared by the display and capture drivers. A source is signalled
// while its status bit is set, its enable bit set and its mask bit clear. Writing a status bit as
// 1 acknowledges it.
inline constexpr std::uint32_t kRegInterruptEnable = 0x3030;
inline constexpr std::uint32_t kRegInterruptStatus = 0x3032;
inline constexpr std::uint32_t kRegInterruptMask = 0x3034;
// Bit 1: the capture interrupt, raised at the end of every video field.
inline constexpr std::uint16_t kInterruptCapture = 0x0002;
// Bit 8: the display driver's batch-pending signal, raised (enable set, mask clear) while commands
// wait in an open 2D batch.
inline constexpr std::uint16_t kInterruptBatchPending = 0x0100;

// DMA mode 1: the bus-interface FIFOs of the 2D and 3D rings (header at +0, address at +4, the
// address write commits). The drivers find them through the shared block's pulBus2DFifo and
// pulBus3DFifo; these are the offsets the board chose.
inline constexpr std::uint32_t kRegBus2DFifo = 0x4000;
inline constexpr std::uint32_t kRegBus3DFifo = 0x4010;

// 32-bit mode-timing word of the memory controller.
inline constexpr std::uint32_t kRegModeTiming = 0x6000;

// ---- PCI ------------------------------------------------------------------------------------
// The chip answers with its own identity pair or, on the board variant, with the variant's.
inline constexpr std::uint16_t kPciVendor = 0x4B56;
inline constexpr std::uint16_t kPciDeviceChip = 0x0009;
inline constexpr std::uint16_t kPciDeviceVariant = 0x0109;
// Configuration offsets of the base-address registers: BAR0 is video memory, BAR1 the register
// window (kRegisterBlockBytes).
inline constexpr std::uint32_t kPciBarVideoMemory = 0x10;
inline constexpr std::uint32_t kPciBarRegisters = 0x14;
// The interrupt line the board routes the chip's interrupt to.
inline constexpr std::uint8_t kPciInterruptLine = 11;

} // namespace kvx

// The TV encoder and the video BIOS's TV functions (tv_encoder.h).
#include "tv_encoder.h"

#include "kvx/registers.h"
#include "kvx/tvencoder.h"

namespace board {

namespace {

using plat::ERROR_INVALID_PARAMETER;
using plat::ERROR_SUCCESS;

// What a BIOS function that did its work answers in AX.
constexpr std::uint32_t kBiosDone = 0x005F;

} // namespace

// The bus receives this object's address and both BIOS handlers capture it, so the encoder must
// stay in place for as long as either may call it.
TvEncoder::TvEncoder(I2cBus& i2c, VgaPorts& ports, VideoBios& bios) : ports_(ports) {
    i2c.Attach(kvx::kTvEncoderAddress, this);
    bios.AddFunction(
        static_cast<std::uint16_t>(kvx::kBiosTv),
        [this](kvx::VideoBiosRegisters& r) { return TvFunction(r); }, "TV output");
    bios.AddFunction(
        static_cast<std::uint16_t>(kvx::kBiosTvQuery),
        [this](kvx::VideoBiosRegisters& r) { return QueryFunction(r); }, "TV query");
}

// A read leaves the subaddress and registers alone, so the select written in an earlier transfer
// still decides what Read answers.
void TvEncoder::Start(bool read) {
    expectSubaddress_ = !read;
}

bool TvEncoder::Write(std::uint8_t byte) {
    if (expectSubaddress_) {
        subaddress_ = byte;
        expectSubaddress_ = false;
        return true;
    }
    registers_[subaddress_] = byte;
    written_[subaddress_] = true;
    writes_.push_back({subaddress_, byte});
    // The byte arithmetic wraps from 0xFE to 0x00, which keeps a long transfer inside the
    // 256-entry arrays.
    subaddress_ = static_cast<std::uint8_t>(subaddress_ + 2);
    return true;
}

std::uint8_t TvEncoder::Read() {
    ++statusReads_;
    switch (registers_[kvx::kTvRegReadBack]) {
    case kvx::kTvReadModel:
        // Model 869 with no straps reads 0x20: 869 - 868 = 1, shifted up to bit 5. Model 875 gives
        // 7, the largest value three bits hold.
        return static_cast<std::uint8_t>((model_ - kvx::kTvModelBase) << kvx::kTvModelShift |
                                         (straps_ & kvx::kTvStrapMask));
    case kvx::kTvReadPalStrap:
        return palStrap_ ? kvx::kTvPalStrapBit : 0;
    case kvx::kTvReadField: {
        // SetFieldPhase stores its argument unmasked, so the mask is applied here: a phase set to
        // 9 reads as 1, and the next read gives 2.
        const std::uint8_t phase = fieldPhase_ & kvx::kTvFieldMask;
        if (!fieldStuck_) {
            fieldPhase_ = static_cast<std::uint8_t>((fieldPhase_ + 1) & kvx::kTvFieldMask);
        }
        return phase;
    }
    case kvx::kTvReadSense:
        // The whole register must equal the sense value; with any other bit changed the outputs
        // read as empty.
        return registers_[kvx::kTvRegOutputControl] == kvx::kTvOutputSense
                   ? static_cast<std::uint8_t>(presence_ & kvx::kTvSenseMask)
                   : 0;
    default:
        return 0;
    }
}

// Only the logs are emptied. Register values, their written flags and the field phase carry on, as
// the driver still relies on them.
void TvEncoder::ClearLog() {
    writes_.clear();
    biosCalls_.clear();
    statusReads_ = 0;
}

DWORD TvEncoder::TvFunction(kvx::VideoBiosRegisters& r) {
    const auto sub = static_cast<std::uint8_t>(r.ulEbx);
    // Starting from the current value lets both switches change the timing bit alone and keep the
    // rest of the register.
    const std::uint8_t control = ports_.Crtc(kvx::kCrtcTvControl);
    switch (sub) {
    case kvx::kBiosTvOn:
        ports_.SetCrtc(kvx::kCrtcTvControl, control | kvx::kCrtcTvTimingOn);
        break;
    case kvx::kBiosTvOff:
        ports_.SetCrtc(kvx::kCrtcTvControl,
                       static_cast<std::uint8_t>(control & ~kvx::kCrtcTvTimingOn));
        break;
    case kvx::kBiosTv625:
    case kvx::kBiosTv525:
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    // Refused sub-functions have returned by now, so they leave no record and do not touch AX.
    biosCalls_.push_back({static_cast<std::uint16_t>(kvx::kBiosTv), sub});
    r.ulEax = kBiosDone;
    return ERROR_SUCCESS;
}

DWORD TvEncoder::QueryFunction(kvx::VideoBiosRegisters& r) {
    const auto sub = static_cast<std::uint8_t>(r.ulEbx);
    if (sub != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    biosCalls_.push_back({static_cast<std::uint16_t>(kvx::kBiosTvQuery), sub});
    r.ulEax = kBiosDone;
    // The address is widened before the shift. With 0x8A and bit 0 set, the query word is 0x8A01,
    // and it replaces all of EBX.
    r.ulEbx = kvx::kBiosTvQueryEncoder | std::uint32_t{kvx::kTvEncoderAddress} << 8;
    return ERROR_SUCCESS;
}

} // namespace board

// The board's I2C bus: wired-AND lines, the slaves' protocol engine clocked by the wire's edges,
// fault injection, and the decoder of the master's waveform that writes the transaction log.
// See i2c_bus.h for the behaviour.
#include "i2c_bus.h"

#include <cstdio>

#include "kvx/registers.h"

namespace board {

// ---- register slaves ---------------------------------------------------------------------------

void I2cPointerDevice::Start(bool read) {
    // Armed at every addressed write, so after a repeated START in write direction the first byte
    // is again a register number, not data.
    expectPointer_ = !read;
}

bool I2cPointerDevice::Write(std::uint8_t byte) {
    if (expectPointer_) {
        pointer_ = byte;
        expectPointer_ = false;
        return true;
    }
    // The pointer has already advanced when Store runs, so an override must use the register
    // number it is given, not Pointer(). After 0xFF the next byte goes to register 0x00.
    Store(pointer_++, byte);
    return true;
}

std::uint8_t I2cPointerDevice::Read() {
    return Load(pointer_++);
}

void I2cRegisterFile::Store(std::uint8_t reg, std::uint8_t value) {
    registers_[reg] = value;
    ++written_;
}

// ---- the bus
// -------------------------------------------------------------------------------------

void I2cBus::Attach(std::uint8_t address, I2cDevice* device) {
    // The direction bit is dropped, so 0x8A and 0x8B name the same slot. Device() and NackFault()
    // look up without masking, so every key stored here must be even.
    devices_[address & 0xFE] = device;
}

void I2cBus::Detach(std::uint8_t address) {
    devices_.erase(address & 0xFE);
}

bool I2cBus::Scl() const {
    // Slaves have no say in SCL, so there is no clock stretching and each change of the master's
    // SCL drive is an edge on the wire.
    return !masterScl_;
}

bool I2cBus::Sda() const {
    return !(masterSda_ || slaveSda_ || sdaStuck_);
}

void I2cBus::SetAbsent(std::uint8_t address, bool absent) {
    absent_[address & 0xFE] = absent;
}

void I2cBus::NackByte(std::uint8_t address, std::uint32_t index) {
    // The index restarts at every START, a repeated one included. It is consulted for the address
    // byte and for written bytes; bytes the slave sends count in the index but are never refused.
    nackAt_[address & 0xFE] = index;
}

void I2cBus::ClearFaults() {
    absent_.clear();
    nackAt_.clear();
    sdaStuck_ = false;
}

void I2cBus::SetSdaStuckLow(bool stuck) {
    // Changes the level Sda() reports without running the engine or the decoder, so freeing the
    // line while SCL is high does not count as a STOP.
    sdaStuck_ = stuck;
}

I2cDevice* I2cBus::Device(std::uint8_t address) const {
    auto absent = absent_.find(address);
    if (absent != absent_.end() && absent->second) {
        return nullptr;
    }
    auto found = devices_.find(address);
    return found == devices_.end() ? nullptr : found->second;
}

bool I2cBus::NackFault(std::uint8_t address, std::uint32_t index) const {
    auto found = nackAt_.find(address);
    return found != nackAt_.end() && found->second == index;
}

void I2cBus::MasterDrive(bool sclLow, bool sdaLow) {
    if (sclLow != masterScl_) {
        const bool oldScl = masterScl_, oldSda = masterSda_;
        const bool before = Scl();
        masterScl_ = sclLow;
        if (Scl() != before) {
            SclEdge(Scl());
        }
        // The decoder follows the engine, so its log entry comes after the slaves have reacted to
        // the same edge.
        DecodeMaster(oldScl, oldSda, Sda());
    }
    if (sdaLow != masterSda_) {
        const bool oldScl = masterScl_, oldSda = masterSda_;
        const bool before = Sda();
        masterSda_ = sdaLow;
        // Slaves react to the wire, not to the master's intent: if a slave or the stuck fault
        // already holds SDA low, the master's change is invisible and no START or STOP reaches
        // them.
        if (Sda() != before && Scl()) {
            SdaEdgeWhileSclHigh(Sda());
        }
        DecodeMaster(oldScl, oldSda, before);
    }
}

// ---- the slaves' engine
// --------------------------------------------------------------------------

void I2cBus::SdaEdgeWhileSclHigh(bool rising) {
    if (rising) { // STOP
        if (active_ != nullptr) {
            active_->Stop();
        }
        active_ = nullptr;
        phase_ = Phase::Idle;
    } else { // START or repeated START
        // active_ survives a repeated START, so the device still gets its Stop() later, either at
        // the STOP or when another address is acknowledged.
        phase_ = Phase::Address;
        byteIndex_ = 0;
    }
    // Either condition may come in the middle of a byte; the partial bits are thrown away and the
    // slave lets go of SDA.
    slaveSda_ = false;
    shift_ = 0;
    bits_ = 0;
    ackClock_ = false;
}

void I2cBus::SclEdge(bool rising) {
    switch (phase_) {
    case Phase::Idle:
    case Phase::Ignore:
        return;
    case Phase::Address:
    case Phase::Receive:
        if (rising) {
            if (!ackClock_ && bits_ < 8) {
                // Most significant bit first: 1,0,0,0,1,0,1,1 builds 0x8B, which is address 0x8A
                // with the read bit set.
                shift_ = static_cast<std::uint8_t>(shift_ << 1 | (Sda() ? 1 : 0));
                ++bits_;
            }
            return;
        }
        // The falling edge just after a START comes with no bits, and those between data bits with
        // fewer than eight; they pass through here without effect.
        if (!ackClock_ && bits_ == 8) {
            // The eighth bit is in: the addressed slave acknowledges through the ninth clock.
            if (phase_ == Phase::Address) {
                address_ = shift_ & 0xFE;
                I2cDevice* device = Device(address_);
                // An injected refusal of byte 0 looks like a missing device: Start() is not called
                // and active_ keeps its former value.
                acked_ = device != nullptr && !NackFault(address_, byteIndex_);
                if (acked_) {
                    // A repeated START to another device ends the former one's transfer. The same
                    // device just gets Start() again, with no Stop() between.
                    if (active_ != nullptr && active_ != device) {
                        active_->Stop();
                    }
                    active_ = device;
                    active_->Start((shift_ & 1) != 0);
                }
            } else {
                const bool refused = NackFault(address_, byteIndex_);
                // A refused byte never reaches the device, because Write() is skipped. active_
                // cannot be null here, since Receive is entered only after an acknowledged
                // address.
                acked_ = !refused && active_->Write(shift_);
            }
            ++byteIndex_;
            slaveSda_ = acked_;
            ackClock_ = true;
            return;
        }
        if (ackClock_) {
            // The line must be free before the next bit, or the acknowledge would pull the
            // master's data low.
            slaveSda_ = false;
            ackClock_ = false;
            bits_ = 0;
            if (!acked_) {
                phase_ = Phase::Ignore;
            } else if (phase_ == Phase::Address && (shift_ & 1) != 0) {
                phase_ = Phase::Send;
                // The first byte is fetched on this falling edge because its top bit has to be on
                // SDA before the next rising edge. The direction test above must come first, as
                // this overwrites the address byte in shift_.
                shift_ = active_->Read();
                ++byteIndex_;
                slaveSda_ = (shift_ & 0x80) == 0;
            } else {
                phase_ = Phase::Receive;
                shift_ = 0;
            }
        }
        return;
    case Phase::Send:
        if (rising) {
            if (ackClock_) {
                acked_ = !Sda(); // the master's acknowledge
            }
            return;
        }
        if (ackClock_) {
            ackClock_ = false;
            bits_ = 0;
            if (acked_) {
                shift_ = active_->Read();
                ++byteIndex_;
                slaveSda_ = (shift_ & 0x80) == 0;
            } else {
                slaveSda_ = false;
                phase_ = Phase::Ignore;
            }
            return;
        }
        // Bit 7 went out when the byte was fetched, so each falling edge puts out the next lower
        // bit. For 0xA5 with bits_ at 2, the shifted value has 0x80 set, so SDA is released for
        // bit 5, a 1.
        if (++bits_ < 8) {
            slaveSda_ = ((shift_ << bits_) & 0x80) == 0;
        } else {
            slaveSda_ = false; // the master acknowledges (or not) through the ninth clock
            ackClock_ = true;
            acked_ = false;
        }
        return;
    }
}

// ---- the decoder of the master's waveform
// --------------------------------------------------------

void I2cBus::Record(const I2cEvent& event) {
    // At the limit of 65536 events the oldest is dropped, so a long log may begin in the middle of
    // a transaction.
    if (log_.size() == kLogLimit) {
        log_.pop_front();
    }
    log_.push_back(event);
}

void I2cBus::DecodeMaster(bool oldScl, bool oldSda, bool sdaBefore) {
    if (oldScl != masterScl_) {
        if (!masterScl_) { // the master released SCL: this clock's data bit is on the wire
            // The sample is only held here. It becomes a bit when SCL falls, because SDA may still
            // move while SCL is high and turn this clock into a START or STOP.
            sampled_ = true;
            sampledLevel_ = Sda();
            return;
        }
        if (decoding_ && sampled_) { // the clock ends: the bit counts
            if (decodedBits_ < 8) {
                decodedValue_ = static_cast<std::uint8_t>(decodedValue_ << 1 | sampledLevel_);
                ++decodedBits_;
            } else {
                I2cEvent byte{I2cEvent::Kind::Byte};
                byte.value = decodedValue_;
                // The address byte comes from the master even in a read, hence the firstByte_
                // test. Its bit 0 then sets the direction of all bytes up to the next START: after
                // 0x8B they count as the slave's.
                byte.fromSlave = reading_ && !firstByte_;
                byte.ack = sampledLevel_ ? I2cAck::Nacked : I2cAck::Acked;
                Record(byte);
                if (firstByte_) {
                    reading_ = (decodedValue_ & 1) != 0;
                    firstByte_ = false;
                }
                decodedBits_ = 0;
                decodedValue_ = 0;
            }
        }
        sampled_ = false;
        return;
    }
    if (oldSda == masterSda_ || masterScl_) {
        return; // data set up while SCL is low
    }
    // SDA moved while the master holds SCL released: a START or a STOP. A byte whose ninth clock
    // had begun ends without it.
    if (decoding_ && decodedBits_ == 8 && sampled_) {
        I2cEvent byte{I2cEvent::Kind::Byte};
        byte.value = decodedValue_;
        byte.fromSlave = reading_ && !firstByte_;
        byte.ack = I2cAck::None;
        Record(byte);
    }
    I2cEvent condition{masterSda_ ? I2cEvent::Kind::Start : I2cEvent::Kind::Stop};
    // With SDA held low, the level is low before and after the master's change, so a START is
    // logged as "S!".
    condition.onWire = Scl() && sdaBefore != Sda();
    Record(condition);
    decoding_ = masterSda_;
    firstByte_ = true;
    reading_ = false;
    decodedBits_ = 0;
    decodedValue_ = 0;
    sampled_ = false;
}

std::string I2cBus::Transcript() const {
    return Transcript(Log());
}

std::string I2cBus::Transcript(const std::vector<I2cEvent>& events) {
    std::string text;
    for (const I2cEvent& e : events) {
        if (!text.empty()) {
            text += ' ';
        }
        switch (e.kind) {
        case I2cEvent::Kind::Start:
            text += e.onWire ? "S" : "S!";
            break;
        case I2cEvent::Kind::Stop:
            text += e.onWire ? "P" : "P!";
            break;
        case I2cEvent::Kind::Byte: {
            // The longest token, such as "rFF+", takes five bytes with its terminator.
            char token[8];
            std::snprintf(token, sizeof token, "%s%02X%c", e.fromSlave ? "r" : "", e.value,
                          e.ack == I2cAck::Acked    ? '+'
                          : e.ack == I2cAck::Nacked ? '-'
                                                    : '.');
            text += token;
            break;
        }
        }
    }
    return text;
}

// ---- the chip's pins
// -----------------------------------------------------------------------------

I2cPins::I2cPins(Bus& bus, I2cBus& i2c) : i2c_(i2c) {
    // Both handlers capture this, so the object must outlive the bus's use of them.
    bus.Map(Space::Extended, {kvx::kExtI2cPins, 1, nullptr,
                              [this](std::uint32_t, std::uint32_t value, int) {
                                  WriteXr1c(static_cast<std::uint8_t>(value));
                              },
                              "I2C pin drive"});
    bus.Map(Space::Extended, {kvx::kExtI2cLevels, 1,
                              [this](std::uint32_t, int, std::uint32_t stored) -> std::uint32_t {
                                  return ReadXr63(static_cast<std::uint8_t>(stored));
                              },
                              nullptr, "I2C line levels"});
}

void I2cPins::WriteXr1c(std::uint8_t value) {
    if ((value & kvx::kI2cPinsEnable) != kvx::kI2cPinsEnable) {
        // Disabling the pins goes through the normal edge path: if both lines were held low, SCL
        // rises first and the slaves see a STOP.
        i2c_.MasterDrive(false, false);
        return;
    }
    i2c_.MasterDrive((value & kvx::kI2cSclDrive) != 0, (value & kvx::kI2cSdaDrive) != 0);
}

std::uint8_t I2cPins::ReadXr63(std::uint8_t stored) const {
    // Stored level bits are replaced by the wire's: stored 0xFF with SCL high and SDA low reads as
    // 0xFE.
    std::uint8_t value = stored & ~(kvx::kI2cSclLevel | kvx::kI2cSdaLevel);
    if (i2c_.Scl()) {
        value |= kvx::kI2cSclLevel;
    }
    if (i2c_.Sda()) {
        value |= kvx::kI2cSdaLevel;
    }
    return value;
}

} // namespace board

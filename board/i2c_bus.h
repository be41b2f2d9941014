// The board's I2C bus: two open-drain lines (SCL, SDA) pulled high, driven low by the chip's
// general-purpose pins (the master) and by the slaves, so each line is the wired AND of every
// driver. The slaves are clocked by the edges on the wire, as real ones are:
//   - a START (SDA falling while SCL is high, also as a repeated START) makes every slave listen
//     for an address; a STOP (SDA rising while SCL is high) ends the transaction;
//   - a receiving slave samples SDA on each SCL rising edge; after the eighth bit, on the
//     falling edge, the addressed slave pulls SDA low to acknowledge through the ninth clock and
//     releases it on that clock's falling edge;
//   - a sending slave puts each bit on SDA while SCL is low (from the falling edge before it),
//     releases SDA for the ninth clock and samples the master's acknowledge on its rising edge;
//     an acknowledge makes it send the next byte, a missing one makes it wait for the STOP.
// Devices see bytes: the address phase, bytes written to them, bytes they are asked for.
//
// The master's lines change one at a time in the chip's routines; when a write changes both,
// SCL moves first, so releasing both low lines at once is a STOP.
//
// Faults for tests: an address that does not answer, a slave that does not acknowledge byte n of
// a transaction (byte 0 is the address byte), SDA held low by a broken device.
//
// The decoded transaction log records what the master did, as the master drove it, with the
// answers sampled from the wire: START and STOP (marked when the wire did not follow, as with SDA
// held low), and each byte with its ninth clock: acknowledged, not acknowledged, or no ninth clock
// at all (a STOP or START came first). The bus takes no lock: the board serialises its accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bus.h"

namespace board {

// A device on the bus. Addresses are 8-bit with the direction in bit 0 (bit 0 clear here).
class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    // The device acknowledged its address after a START; `read` is the transfer's direction.
    virtual void Start(bool read) = 0;
    // A byte the master wrote; false leaves it unacknowledged.
    virtual bool Write(std::uint8_t byte) = 0;
    // The next byte the device sends.
    virtual std::uint8_t Read() = 0;
    // The transaction ended with a STOP.
    virtual void Stop() = 0;
};

// A slave with byte registers behind a register pointer, as most chips on the bus are: in a
// write transfer the first byte sets the pointer and every further byte is stored at the pointer,
// which then advances; in a read transfer each byte is read at the pointer, which then advances
// (wrapping at 256). A repeated START keeps the pointer, so "write register, repeated START,
// read" reads that register. The device decides what storing and loading a register mean.
class I2cPointerDevice : public I2cDevice {
public:
    void Start(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override;
    void Stop() override {}

    std::uint8_t Pointer() const { return pointer_; }

protected:
    virtual void Store(std::uint8_t reg, std::uint8_t value) = 0;
    virtual std::uint8_t Load(std::uint8_t reg) const = 0;

private:
    std::uint8_t pointer_ = 0;
    bool expectPointer_ = false;
};

// A generic slave: 256 byte registers that read back what was written.
class I2cRegisterFile final : public I2cPointerDevice {
public:
    std::uint8_t Get(std::uint8_t reg) const { return registers_[reg]; }
    void Set(std::uint8_t reg, std::uint8_t value) { registers_[reg] = value; }
    std::uint32_t BytesWritten() const { return written_; }

private:
    void Store(std::uint8_t reg, std::uint8_t value) override;
    std::uint8_t Load(std::uint8_t reg) const override { return registers_[reg]; }

    std::uint8_t registers_[256] = {};
    std::uint32_t written_ = 0; // data bytes stored, over the device's life
};

enum class I2cAck { Acked, Nacked, None };

struct I2cEvent {
    enum class Kind { Start, Stop, Byte };
    Kind kind;
    std::uint8_t value = 0; // Byte
    bool fromSlave = false; // Byte: sent by the slave (a read)
    I2cAck ack = I2cAck::None;
    bool onWire = true; // Start and Stop: the wire showed the condition
};

class I2cBus {
public:
    // Devices are not owned; one per address.
    void Attach(std::uint8_t address, I2cDevice* device);
    void Detach(std::uint8_t address);

    // The master's drive: true pulls the line low.
    void MasterDrive(bool sclLow, bool sdaLow);
    bool MasterSclLow() const { return masterScl_; }
    bool MasterSdaLow() const { return masterSda_; }
    // Wire levels: true is high.
    bool Scl() const;
    bool Sda() const;

    // ---- faults ------------------------------------------------------------------------------
    void SetAbsent(std::uint8_t address, bool absent);
    // The device at `address` leaves byte `index` of each transaction unacknowledged (byte 0 is
    // its address byte, byte 1 the first byte written after it).
    void NackByte(std::uint8_t address, std::uint32_t index);
    void ClearFaults();
    void SetSdaStuckLow(bool stuck);

    // ---- the decoded log ---------------------------------------------------------------------
    std::vector<I2cEvent> Log() const { return {log_.begin(), log_.end()}; }
    void ClearLog() { log_.clear(); }
    // The log as text, one token per event: "S" and "P" (suffixed "!" when the wire did not show
    // them), bytes as two hex digits prefixed "r" when the slave sent them and suffixed "+"
    // (acknowledged), "-" (not acknowledged) or "." (no ninth clock). "S 8A+ 1C+ 05+ P".
    std::string Transcript() const;
    static std::string Transcript(const std::vector<I2cEvent>& events);

private:
    enum class Phase { Idle, Address, Receive, Send, Ignore };

    void SclEdge(bool rising);
    void SdaEdgeWhileSclHigh(bool rising);
    void Record(const I2cEvent& event);
    // The master's lines before its change (true: driven low) and the wire's SDA before it.
    void DecodeMaster(bool oldScl, bool oldSda, bool sdaBefore);
    I2cDevice* Device(std::uint8_t address) const;
    bool NackFault(std::uint8_t address, std::uint32_t index) const;

    std::map<std::uint8_t, I2cDevice*> devices_;
    std::map<std::uint8_t, bool> absent_;
    std::map<std::uint8_t, std::uint32_t> nackAt_;
    bool sdaStuck_ = false;

    bool masterScl_ = false, masterSda_ = false; // true: driven low
    bool slaveSda_ = false;                      // a slave pulls SDA low

    // The slaves' common protocol engine.
    Phase phase_ = Phase::Idle;
    std::uint8_t shift_ = 0;
    int bits_ = 0;
    bool ackClock_ = false; // in the ninth clock
    bool acked_ = false; // the ninth clock's acknowledge (by the slave, or sampled from the master)
    std::uint8_t address_ = 0;
    I2cDevice* active_ = nullptr;
    std::uint32_t byteIndex_ = 0;

    // The decoder of the master's waveform.
    bool decoding_ = false;
    int decodedBits_ = 0;
    std::uint8_t decodedValue_ = 0;
    bool sampled_ = false;     // SCL is high and this clock's SDA was sampled
    bool sampledLevel_ = true; // that sample
    bool firstByte_ = false;
    bool reading_ = false;

    std::deque<I2cEvent> log_;
    static constexpr std::size_t kLogLimit = 1u << 16;
};

// The chip's two general-purpose pins in I2C use, as a block on the extended register file: a
// write of XR1C becomes the master's drive when bits 7 and 4 are set (the pins otherwise leave
// both lines released), and a read of XR63 gives the wire levels in bits 1 (SCL) and 0 (SDA)
// over its stored bits. Both registers store what is written, as every extended register does.
class I2cPins {
public:
    I2cPins(Bus& bus, I2cBus& i2c);
    I2cPins(const I2cPins&) = delete;
    I2cPins& operator=(const I2cPins&) = delete;

private:
    void WriteXr1c(std::uint8_t value);
    std::uint8_t ReadXr63(std::uint8_t stored) const;

    I2cBus& i2c_;
};

} // namespace board

// The diagnostics escape 129 inside a simulated client process: the presence handshake, the
// register-block peek and poke with their bounds and protected registers, the statistics counters
// and timers, and the client addresses the escape must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "kvx/escapes.h"
#include "kvx/registers.h"
#include "tests/display/escape_client.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvx::DiagnosticsEscapeArgs;
using kvxtest::ClientAddress;

class DiagnosticsTest : public kvxtest::BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        ASSERT_TRUE(Boot(640, 480, 16));
        client_.emplace();
        buffer_ = client_->Alloc<ULONG>(4096);
        argument_ = client_->Alloc<ULONG>(4096);
    }
    void TearDown() override {
        client_.reset();
        ShutdownAndCheckLeaks();
        BootFixture::TearDown();
    }

    // The escape with `argument` in input word 3; the output record carries the client buffer.
    ULONG Diagnose(ULONG subCode, ULONG argument, DiagnosticsEscapeArgs* out = nullptr) {
        DiagnosticsEscapeArgs in{kvx::kDiagMagic, subCode, 0, argument};
        DiagnosticsEscapeArgs local{0, 0, ClientAddress(buffer_), 0x5A5A5A5A};
        DiagnosticsEscapeArgs* o = out != nullptr ? out : &local;
        return Device().Escape(kvx::kEscDiagnostics, sizeof(in), &in, sizeof(*o), o);
    }
    ULONG Peek(ULONG subCode, ULONG offset) {
        argument_[0] = offset;
        return Diagnose(subCode, ClientAddress(argument_));
    }
    ULONG Poke(ULONG subCode, ULONG offset, ULONG value) {
        argument_[0] = offset;
        argument_[1] = value;
        return Diagnose(subCode, ClientAddress(argument_));
    }

    std::optional<kvxtest::ClientProcess> client_;
    ULONG* buffer_ = nullptr;
    ULONG* argument_ = nullptr;
};

TEST_F(DiagnosticsTest, HandshakeAnswersOnlyTheSignature) {
    argument_[0] = kvx::kDiagSignature;
    DiagnosticsEscapeArgs out{0, 0, 0, 0x12345678};
    EXPECT_EQ(Diagnose(kvx::kDiagIdentify, ClientAddress(argument_), &out), 1u);
    EXPECT_EQ(out.ulArgument, kvx::kDiagSignature);

    argument_[0] = kvx::kDiagSignature ^ 1;
    out.ulArgument = 0x12345678;
    EXPECT_EQ(Diagnose(kvx::kDiagIdentify, ClientAddress(argument_), &out), 0u);
    EXPECT_EQ(out.ulArgument, 0x12345678u) << "a refused handshake leaves the output alone";

    // The signature in memory the calling process does not own: another process's, and the
    // driver's own (kernel) memory.
    ULONG* foreign = nullptr;
    {
        kvxtest::ClientProcess other;
        foreign = other.Alloc<ULONG>();
        *foreign = kvx::kDiagSignature;
        EXPECT_EQ(Diagnose(kvx::kDiagIdentify, ClientAddress(foreign), &out), 1u)
            << "its owner may";
    }
    static ULONG kernel = kvx::kDiagSignature;
    for (ULONG address : {ClientAddress(&kernel), 0u, 0xFFFFFFFEu}) {
        out.ulArgument = 0x12345678;
        EXPECT_EQ(Diagnose(kvx::kDiagIdentify, address, &out), 0u) << std::hex << address;
        EXPECT_EQ(out.ulArgument, 0x12345678u);
    }
    kvxtest::ClientProcess other;
    ULONG* theirs = other.Alloc<ULONG>();
    *theirs = kvx::kDiagSignature;
    {
        // Back in the first client: the second one's address is refused.
        plat::ProcessScope scope(client_->Id());
        EXPECT_EQ(Diagnose(kvx::kDiagIdentify, ClientAddress(theirs), &out), 0u);
    }
}

// The peek reads 1, 2 or 4 bytes of the register block into the client buffer; the poke writes
// them. Both stay inside [0, 0x80000) and away from the ring slots, the bus-interface FIFOs and
// the shared block's address register.
TEST_F(DiagnosticsTest, PeekAndPokeStayInTheRegisterBlock) {
    EXPECT_EQ(Poke(kvx::kDiagPoke32, 0x6100, 0xA1B2C3D4), 1u);
    EXPECT_EQ(Board().Register(0x6100), 0xA1B2C3D4u);
    EXPECT_EQ(Poke(kvx::kDiagPoke8, 0x6100, 0xEE), 1u);
    EXPECT_EQ(Poke(kvx::kDiagPoke16, 0x6102, 0x7788), 1u);
    EXPECT_EQ(Board().Register(0x6100), 0x7788C3EEu);
    buffer_[0] = 0;
    EXPECT_EQ(Peek(kvx::kDiagPeek32, 0x6100), 1u);
    EXPECT_EQ(buffer_[0], 0x7788C3EEu);
    buffer_[0] = 0xFFFFFFFF;
    EXPECT_EQ(Peek(kvx::kDiagPeek16, 0x6101), 1u);
    EXPECT_EQ(buffer_[0], 0xFFFF88C3u) << "two bytes written, the rest of the buffer kept";
    EXPECT_EQ(Peek(kvx::kDiagPeek8, 0x7FFFF), 1u) << "the last byte";
    EXPECT_EQ(Peek(kvx::kDiagPeek32, 0x7FFFC), 1u) << "the last dword";

    const struct {
        const char* what;
        ULONG offset;
    } refused[] = {
        {"past the end by two bytes", 0x7FFFE},
        {"past the end", 0x80000},
        {"far past the end", 0xFFFFFFFE},
        {"2D ring slot header", kvx::kReg2DRingSlot},
        {"3D ring slot address", kvx::kReg3DRingSlot + 4},
        {"overlapping the 2D slot", kvx::kReg2DRingSlot - 2},
        {"2D bus-interface FIFO", kvx::kRegBus2DFifo + 4},
        {"3D bus-interface FIFO", kvx::kRegBus3DFifo},
        {"shared block register", kvx::kRegSharedBlock},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        Probe().ClearAccessLog();
        buffer_[0] = 0x5EED;
        EXPECT_EQ(Peek(kvx::kDiagPeek32, r.offset), 0u);
        EXPECT_EQ(buffer_[0], 0x5EEDu);
        EXPECT_EQ(Poke(kvx::kDiagPoke32, r.offset, 0x1234), 0u);
        EXPECT_TRUE(Probe().AccessLog().empty()) << "the register block was not touched";
    }
    EXPECT_EQ(Board().Pending(board::kRing2D), 0u) << "no DMA was submitted";

    // A buffer the caller may not write, an offset it may not read.
    static ULONG kernel = 0x6100;
    EXPECT_EQ(Diagnose(kvx::kDiagPeek32, ClientAddress(&kernel)), 0u);
    argument_[0] = 0x6100;
    DiagnosticsEscapeArgs out{0, 0, ClientAddress(&kernel), 0};
    DiagnosticsEscapeArgs in{kvx::kDiagMagic, kvx::kDiagPeek32, 0, ClientAddress(argument_)};
    EXPECT_EQ(Device().Escape(kvx::kEscDiagnostics, sizeof(in), &in, sizeof(out), &out), 0u);
    EXPECT_EQ(kernel, 0x6100u);
}

// Counters are cleared and read (words 1-14 of the buffer); timer flags are 0-13, and an index
// outside does nothing. Timer 0 counts the time spent in the escape from the call after its flag
// is set.
TEST_F(DiagnosticsTest, CountersAndTimers) {
    for (ULONG i = 0; i < 16; ++i)
        buffer_[i] = 0xCCCCCCCC;
    EXPECT_EQ(Diagnose(kvx::kDiagClearCounters, 0), 1u);
    EXPECT_EQ(Diagnose(kvx::kDiagReadCounters, 0), 1u);
    EXPECT_EQ(buffer_[0], 0xCCCCCCCCu) << "word 0 is not a counter";
    for (ULONG i = 1; i <= 14; ++i)
        EXPECT_EQ(buffer_[i], 0u) << i;
    EXPECT_EQ(buffer_[15], 0xCCCCCCCCu);

    EXPECT_EQ(Diagnose(kvx::kDiagSetTimerFlag, 14), 0u) << "flag 14 does not exist";
    EXPECT_EQ(Diagnose(kvx::kDiagClearTimer, 14), 0u);
    EXPECT_EQ(Diagnose(kvx::kDiagSetTimerFlag, 0xFFFFFFFF), 0u);
    for (int i = 0; i < 3; ++i)
        Diagnose(kvx::kDiagNop434, 0);
    EXPECT_EQ(Diagnose(kvx::kDiagReadTimers, 0), 1u);
    for (ULONG k = 0; k < kvx::kDiagReportedTimers; ++k)
        EXPECT_EQ(reinterpret_cast<float*>(buffer_)[k], 0.0f) << "timer " << k;

    // The call that sets flag 0 was not timed at its entry and adds nothing; later ones add
    // their own few microseconds.
    EXPECT_EQ(Diagnose(kvx::kDiagSetTimerFlag, 0), 1u);
    EXPECT_EQ(Diagnose(kvx::kDiagReadTimers, 0), 1u);
    const float first = reinterpret_cast<float*>(buffer_)[0];
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 0.5f) << "only the time inside the escape";
    EXPECT_EQ(Diagnose(kvx::kDiagClearTimerFlag, 0), 1u);
    EXPECT_EQ(Diagnose(kvx::kDiagClearTimers, 0), 1u);
    EXPECT_EQ(Diagnose(kvx::kDiagReadTimers, 0), 1u);
    EXPECT_EQ(reinterpret_cast<float*>(buffer_)[0], 0.0f);
}

TEST_F(DiagnosticsTest, OtherSubCodes) {
    buffer_[0] = 0;
    EXPECT_EQ(Diagnose(kvx::kDiagVersion, 0), 0u);
    EXPECT_EQ(buffer_[0], kvx::kDiagVersionAnswer);
    for (ULONG code : kvx::kDiagCaptureControls)
        EXPECT_EQ(Diagnose(code, 0), 1u) << code;
    for (ULONG code : {kvx::kDiagNop434, kvx::kDiagNop435, kvx::kDiagClearCounter})
        EXPECT_EQ(Diagnose(code, 3), 1u) << code;
    for (ULONG code : {0u, 388u, 481u, 500u})
        EXPECT_EQ(Diagnose(code, 0), 0u) << code;

    // 436 reloads the OpenGL settings of the current device from the registry.
    const std::u16string key =
        std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0\\Parameters\\OpenGL";
    ASSERT_EQ(plat::RegCreateKey(plat::Hive::LocalMachine, key), STATUS_SUCCESS);
    const LONG bias = 5;
    ASSERT_EQ(plat::RegSetValue(plat::Hive::LocalMachine, key, u"LodBias", REG_DWORD, &bias,
                                sizeof(bias)),
              STATUS_SUCCESS);
    EXPECT_EQ(Diagnose(kvx::kDiagReloadSettings, 0), 1u);
    EXPECT_EQ(Pdev()->openGLSettings.LodBias, 5);

    // Records shorter than 16 bytes either way are refused.
    DiagnosticsEscapeArgs in{kvx::kDiagMagic, kvx::kDiagNop434, 0, 0};
    DiagnosticsEscapeArgs out{};
    EXPECT_EQ(Device().Escape(kvx::kEscDiagnostics, 15, &in, sizeof(out), &out), 0u);
    EXPECT_EQ(Device().Escape(kvx::kEscDiagnostics, sizeof(in), &in, 12, &out), 0u);
}

} // namespace

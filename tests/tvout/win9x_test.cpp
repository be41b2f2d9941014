// The TV-output server under Windows 9x, on the board's Windows 9x driver stand-ins: the
// VIDEOPARAMETERS records of Enable, SetVideoFormat and GetVideoFormat, the export
// SetVideoParameters, the I2C VxD's and the board VxD's requests, the CRTC through the ports,
// the WORD form of escape 129, and IsTVBlocked from the board's status word.
#include <gtest/gtest.h>

#include <cstring>

#include "kvx/escapes.h"
#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/version.h"
#include "platform/win32/videoparameters.h"
#include "platform/win9x/win9x.h"
#include "tests/tvout/tv_fixture.h"
#include "tvout/module.h"

namespace kvxtest {
namespace {

VIDEOPARAMETERS Record(const board::Win9xEscape& e) {
    VIDEOPARAMETERS vp{};
    EXPECT_EQ(e.in.size(), sizeof vp);
    // The size check above does not stop the test, so the copy is limited to the shorter length; a
    // short input leaves the rest of the record zero.
    std::memcpy(&vp, e.in.data(), std::min(e.in.size(), sizeof vp));
    return vp;
}

// The record the TV driver sends: zero but the GUID, the command, the standard flag and the
// standard.
void ExpectStandardRecord(const board::Win9xEscape& e, DWORD command, DWORD standard,
                          int outBytes) {
    EXPECT_EQ(e.escape, VIDEO_PARAMETERS);
    EXPECT_EQ(e.outBytes, outBytes);
    VIDEOPARAMETERS expected{};
    expected.Guid = GUID_VIDEOPARAMETERS;
    expected.dwCommand = command;
    expected.dwFlags = VP_FLAGS_TV_STANDARD;
    expected.dwTVStandard = standard;
    const VIDEOPARAMETERS got = Record(e);
    // Comparing all the bytes means that a stray value in a field not set above fails as well.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << "command " << got.dwCommand << " flags " << got.dwFlags << " standard "
        << got.dwTVStandard;
}

class Win9xTest : public TvOutTest {
protected:
    void SetUp() override {
        TvOutTest::SetUp();
        Boot(640, 480, false);
        // A failed start is fatal here, so the test body does not run without the Windows 9x side.
        ASSERT_TRUE(Board().Win9x().Start());
    }
    void TearDown() override {
        Board().Win9x().Stop();
        TvOutTest::TearDown();
    }
    // Returns copies in log order, so a result stays usable after the log is cleared.
    std::vector<board::Win9xEscape> Escapes(int escape) {
        std::vector<board::Win9xEscape> chosen;
        for (const board::Win9xEscape& e : Board().Win9x().Escapes()) {
            if (e.escape == escape) {
                chosen.push_back(e);
            }
        }
        return chosen;
    }
    // Goes through the export looked up by name, not through the C++ object.
    BOOL SetVideoParameters(VIDEOPARAMETERS* vp) {
        return plat::ProcAs<BOOL(STDAPICALLTYPE*)(PVIDEOPARAMETERS)>(
            GetProcAddress(ModuleHandle(), "SetVideoParameters"))(vp);
    }
};

TEST_F(Win9xTest, EnableSetsTheStandardAndOffSendsTheVgaStandard) {
    plat::ProcessScope scope(Client());
    EXPECT_TRUE(plat::win32::MessageBoxes().empty()) << "no service check under Windows 9x";
    TvPtr tv = NewTv();
    // Creating the object may leave traffic of its own; clearing here makes the count of one below
    // belong to Enable.
    Board().Win9x().ClearLog();
    Probe().ClearAccessLog();
    ASSERT_EQ(tv->Enable(TRUE), S_OK);
    EXPECT_NE(Board().CrtcReg(kvx::kCrtcTvControl) & kvx::kCrtcTvTimingOn, 0);
    EXPECT_EQ(Board().CrtcReg(0x00), tv->Image().crtc[kvxtvout::TV_CR00]) << "through the ports";
    const auto standards = Escapes(VIDEO_PARAMETERS);
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(standards.size(), 1u);
    ExpectStandardRecord(standards[0], VP_COMMAND_SET, VP_TV_STANDARD_NTSC_M, 0);
    // The timing change is told to the display driver in the WORD form of escape 129.
    const auto notices = Escapes(129);
    ASSERT_EQ(notices.size(), 1u);
    const std::vector<BYTE> notice = {0x81, 0x00, 0x22, 0x00, 'O', 'Q', '9', 'D',
                                      0,    0,    0,    0,    0,   0,   0,   0};
    EXPECT_EQ(notices[0].in, notice);
    EXPECT_EQ(notices[0].outBytes, 16);

    // The board VxD's BIOS call: the 108-byte block with BL, the status area and AX.
    bool tvOn = false;
    // Device, length and three input bytes pick the request out; its code and output size are the
    // actual check. There is no break, so the last match decides.
    for (const board::Win9xRequest& r : Board().Win9x().Requests()) {
        if (r.device == "KVX.vxd" && r.in.size() == 108 && r.in[16] == 1 && r.in[24] == 0x19 &&
            r.in[25] == 0x5F) {
            tvOn = r.code == 18 && r.outBytes == 108;
        }
    }
    EXPECT_TRUE(tvOn);

    Board().Win9x().ClearLog();
    ASSERT_EQ(tv->Enable(FALSE), S_OK);
    EXPECT_EQ(tv->Format(), 0u);
    ExpectStandardRecord(Escapes(VIDEO_PARAMETERS).at(0), VP_COMMAND_SET, VP_TV_STANDARD_WIN_VGA,
                         0);
    EXPECT_EQ(Board().Win9x().TvStandard(), VP_TV_STANDARD_WIN_VGA);

    // Stays at the end of the test: from here on the display driver answers 0, which Enable must
    // turn into E_FAIL.
    Board().Win9x().SetEscapeResult(0);
    EXPECT_EQ(tv->Enable(TRUE), E_FAIL) << "a display driver that refuses the standard";
}

TEST_F(Win9xTest, VideoFormatGoesToTheDisplayDriverAndComesBack) {
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    Board().Win9x().ClearLog();
    ASSERT_EQ(tv->SetVideoFormat(0x2002), S_OK);
    ExpectStandardRecord(Escapes(VIDEO_PARAMETERS).at(0), VP_COMMAND_SET, VP_TV_STANDARD_PAL_N, 0);

    Board().Win9x().ClearLog();
    // Starts at 0, so the 0x2002 expected below must have been written by the call.
    std::uint32_t format = 0;
    ASSERT_EQ(tv->GetVideoFormat(&format), S_OK);
    EXPECT_EQ(format, 0x2002u);
    ExpectStandardRecord(Escapes(VIDEO_PARAMETERS).at(0), VP_COMMAND_GET, VP_TV_STANDARD_PAL_N,
                         356);

    // The driver's standard sets the code; one without a code leaves it.
    struct Case {
        DWORD standard;
        std::uint32_t format;
    };
    // The last row expects the same 0x2002 as the row before it, which is also what an unchanged
    // code gives, so reordering the rows would alter what it checks.
    const Case cases[] = {{VP_TV_STANDARD_NTSC_M, 0x1001}, {VP_TV_STANDARD_NTSC_M_J, 0x1002},
                          {VP_TV_STANDARD_PAL_B, 0x2001},  {VP_TV_STANDARD_PAL_M, 0x1004},
                          {VP_TV_STANDARD_PAL_N, 0x2002},  {VP_TV_STANDARD_PAL_I, 0x2002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        VIDEOPARAMETERS set{};
        set.dwCommand = VP_COMMAND_SET;
        set.dwFlags = VP_FLAGS_TV_STANDARD;
        set.dwTVStandard = c.standard;
        // Sent straight to the display driver, past the TV object, so GetVideoFormat can learn of
        // the new standard only by asking the driver.
        plat::win9x::DisplayEscape(VIDEO_PARAMETERS, sizeof set, &set, 0, nullptr);
        ASSERT_EQ(tv->GetVideoFormat(&format), S_OK);
        EXPECT_EQ(format, c.format);
    }

    // A refused standard gives E_FAIL but is not rolled back: Format already reports the new
    // 0x2001.
    Board().Win9x().SetEscapeResult(0);
    EXPECT_EQ(tv->SetVideoFormat(0x2001), E_FAIL);
    EXPECT_EQ(tv->Format(), 0x2001u) << "the code stays stored";
}

TEST_F(Win9xTest, TheVxdsCarryTheTransfersAndTheStatusWord) {
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    Board().Win9x().ClearLog();
    EXPECT_EQ(tv->GetEncoderModel(), 869u);
    std::vector<std::pair<DWORD, std::vector<BYTE>>> requests;
    // Requests are taken without a filter on the device, so an extra, missing or misplaced call to
    // either VxD breaks the comparison.
    for (const board::Win9xRequest& r : Board().Win9x().Requests()) {
        requests.emplace_back(r.code, r.in);
    }
    // The write: lock for 0x8A, the whole buffer, unlock; the read: lock for 0x8B, read, unlock.
    const std::vector<std::pair<DWORD, std::vector<BYTE>>> expected = {
        {4096, {0x8A, 0, 0, 0}}, {4099, {0xC4, 0x01}}, {4097, {}},
        {4096, {0x8B, 0, 0, 0}}, {4098, {}},           {4097, {}}};
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(Encoder().Register(kvx::kTvRegReadBack), kvx::kTvReadModel);

    EXPECT_EQ(tv->IsTVBlocked(), 0) << "status bit 6 set: allowed";
    Board().Win9x().SetTvStatus(0);
    EXPECT_EQ(tv->IsTVBlocked(), 1);
}

TEST_F(Win9xTest, SetVideoParametersGet) {
    plat::ProcessScope scope(Client());
    VIDEOPARAMETERS vp{};
    vp.dwCommand = VP_COMMAND_GET;
    EXPECT_TRUE(SetVideoParameters(&vp));
    EXPECT_EQ(vp.dwFlags, 0x6Fu);
    EXPECT_EQ(vp.dwTVStandard, VP_TV_STANDARD_NTSC_M);
    EXPECT_EQ(vp.dwAvailableTVStandard, 0x80FFu);
    Encoder().SetPalStrap(true);
    // The record still holds the first answer, so this call has to replace NTSC-M with PAL-B after
    // the strap changes.
    EXPECT_TRUE(SetVideoParameters(&vp));
    EXPECT_EQ(vp.dwTVStandard, VP_TV_STANDARD_PAL_B);
    EXPECT_TRUE(plat::DebugLogContains("In 32bit dll: SetvideoParameters!\n"));
}

TEST_F(Win9xTest, SetVideoParametersGetWithoutAnEncoderLeavesTheRecord) {
    Board().I2c().SetAbsent(kvx::kTvEncoderAddress, true);
    plat::ProcessScope scope(Client());
    VIDEOPARAMETERS vp;
    // A non-zero fill exposes writes of zero too. The command is set before the copy is taken, so
    // the copy matches the record as passed in.
    std::memset(&vp, 0x5A, sizeof vp);
    vp.dwCommand = VP_COMMAND_GET;
    const VIDEOPARAMETERS before = vp;
    EXPECT_TRUE(SetVideoParameters(&vp));
    EXPECT_EQ(std::memcmp(&vp, &before, sizeof vp), 0);
}

TEST_F(Win9xTest, SetVideoParametersSet) {
    plat::ProcessScope scope(Client());
    // The object behind the export; its getters show what a call through the export has changed.
    kvxtvout::CTVOut& tv = *kvxtvout::Module().videoParameters;
    // Each call starts from a zeroed record, so values from an earlier call cannot leak into the
    // next.
    auto set = [&](DWORD flags, auto fill) {
        VIDEOPARAMETERS vp{};
        vp.dwCommand = VP_COMMAND_SET;
        vp.dwFlags = flags;
        fill(vp);
        return SetVideoParameters(&vp);
    };
    // A TV mode other than 1 and 2: 0, and nothing changes.
    Board().Win9x().ClearLog();
    Encoder().ClearLog();
    EXPECT_FALSE(set(VP_FLAGS_TV_MODE, [](VIDEOPARAMETERS& vp) { vp.dwMode = 3; }));
    EXPECT_TRUE(Board().Win9x().Escapes().empty());
    EXPECT_TRUE(Encoder().Writes().empty());
    EXPECT_TRUE(set(VP_FLAGS_TV_MODE, [](VIDEOPARAMETERS& vp) { vp.dwMode = 2; }));

    // Standard 16 (PAL-H) selects 0x2001, without a VIDEOPARAMETERS escape of its own.
    EXPECT_TRUE(set(VP_FLAGS_TV_STANDARD, [](VIDEOPARAMETERS& vp) { vp.dwTVStandard = 16; }));
    EXPECT_EQ(tv.Format(), 0x2001u);
    EXPECT_TRUE(Escapes(VIDEO_PARAMETERS).empty());
    // A refused standard must keep the format chosen by the previous call.
    EXPECT_FALSE(set(VP_FLAGS_TV_STANDARD, [](VIDEOPARAMETERS& vp) { vp.dwTVStandard = 3; }));
    EXPECT_EQ(tv.Format(), 0x2001u);

    // Flicker 0 to 1000 in steps of 125 becomes filter 8 down to 0; beyond 1000 stays 0.
    struct Flicker {
        DWORD value;
        std::uint16_t filter;
    };
    // For example, 500 / 125 = 4 steps, and 8 - 4 leaves filter 4. 1125 would be nine steps and go
    // below zero, and the largest DWORD catches a wrap-around.
    for (const Flicker& f : {Flicker{1000, 0}, Flicker{0, 8}, Flicker{500, 4}, Flicker{1125, 0},
                             Flicker{0xFFFFFFFF, 0}}) {
        SCOPED_TRACE(f.value);
        EXPECT_TRUE(
            set(VP_FLAGS_FLICKER, [&](VIDEOPARAMETERS& vp) { vp.dwFlickerFilter = f.value; }));
        kvx::TVOutFilters filters{sizeof filters, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
        tv.GetFilters(&filters);
        EXPECT_EQ(filters.LumaFlickerFilter, f.filter);
        EXPECT_EQ(filters.ChromaFlickerFilter, f.filter);
    }

    // Brightness 0-100 in steps of 14; more is 7.
    for (const auto& [value, brightness] : {std::pair{70u, 5u}, std::pair{300u, 7u}}) {
        EXPECT_TRUE(
            set(VP_FLAGS_BRIGHTNESS, [&](VIDEOPARAMETERS& vp) { vp.dwBrightness = value; }));
        kvx::TVOutColorControls cc{sizeof cc, kvx::TVCC_LUMABRIGHTNESS, 0, 0, 0, 0, 0, 0};
        tv.GetColorControls(&cc);
        EXPECT_EQ(cc.LumaBrightness, brightness);
    }

    EXPECT_TRUE(set(VP_FLAGS_POSITION, [](VIDEOPARAMETERS& vp) {
        vp.dwPositionX = 40;
        vp.dwPositionY = 12;
    }));
    kvx::TVOutPosition p{};
    p.dwSize = sizeof p;
    tv.GetPosition(&p);
    EXPECT_EQ(p.XPos, 40u);
    EXPECT_EQ(p.YPos, 12u);
}

} // namespace
} // namespace kvxtest

// The TV-output object on the board, through the I2C bus driver and the display driver: the
// register bytes of the filter and colour settings, the programming order on the encoder's and
// the CRTC's logs, the field wait, SetPosition's three paths, the mode table and overscan lists,
// GetCaps, and SetVideoFormat with and without an encoder. Expected values come from the
// register layout of the encoder's filter block and the order the programming follows.
#include <gtest/gtest.h>

#include <cstring>

#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "platform/win32/winreg.h"
#include "tests/tvout/tv_fixture.h"
#include "tvout/module.h"

namespace kvxtest {
namespace {

using kvxtvout::CTVOut;
using Writes = std::vector<std::pair<int, int>>;

// Every field wait leaves this pair in the encoder's write log: the field status is selected in
// the read-back register before polling. The tests find and count waits by it, and leave it out of
// the expected list where no wait may happen.
constexpr int kReadBack = kvx::kTvRegReadBack;
constexpr int kField = kvx::kTvReadField;

// The encoder's register writes of one block: start subaddress, values at even steps.
Writes Block(int start, const std::uint8_t* values, int count) {
    // The encoder's registers sit at even subaddresses, so Block(0xC8, v, 3) gives 0xC8, 0xCA and
    // 0xCC, and 32 values from 0x76 end at 0xB4. Bytes are widened to int so that the result
    // compares directly with the logged pairs.
    Writes w;
    for (int i = 0; i < count; ++i) {
        w.emplace_back(start + 2 * i, values[i]);
    }
    return w;
}

// Joins blocks in call order, and the comparison with the log is exact: an extra, missing or
// swapped write fails. In the calls, {{kReadBack, kField}} is a block of one pair, standing for
// one field wait.
Writes Concat(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Index 0 is register 0xC8, 1 is 0xCA (luma) and 2 is 0xCC (chroma). This reads the image held by
// the object, not the chip, so it shows what was computed even when nothing was sent.
std::uint8_t Filter(const CTVOut& tv, int i) {
    return tv.Image().filter.value[i];
}

// 0x96 belongs to the timing block, not the filter block. Its upper four bits hold the
// post-filters, chroma in bits 7-6 and luma in bits 5-4, and callers shift the lower half away
// before comparing.
std::uint8_t PostFilter(const CTVOut& tv) {
    return tv.Image().timing.value[kvxtvout::TVTimingIndex(0x96)];
}

// Sends all filter values in one call with every mask bit set, so no value from an earlier case
// carries over. The record is zeroed first, so a field not named here goes in as 0. A failed
// ASSERT leaves only this helper; the calling test runs on.
void SetFilters(CTVOut& tv, std::uint16_t preLuma, std::uint16_t flickerLuma,
                std::uint16_t flickerChroma, std::uint16_t postLuma, std::uint16_t postChroma,
                std::uint16_t coringLuma, std::uint16_t coringChroma) {
    kvx::TVOutFilters f{};
    f.dwSize = sizeof f;
    f.dwMask = 0xFF;
    f.LumaPreFFHorzLPF = preLuma;
    f.LumaFlickerFilter = flickerLuma;
    f.ChromaFlickerFilter = flickerChroma;
    f.LumaPostFFHorzLPF = postLuma;
    f.ChromaPostFFHorzLPF = postChroma;
    f.LumaCoring = coringLuma;
    f.ChromaCoring = coringChroma;
    ASSERT_EQ(tv.SetFilters(&f), S_OK);
}

class ProgrammingTest : public TvOutTest {};

TEST_F(ProgrammingTest, DefaultsAndFilterRegisterBytes) {
    Boot();
    // The object is declared after the scope in these tests, so it is destroyed first, while the
    // client process scope is still in force.
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // Fills the image that Filter and PostFilter read, so it has to come before the first look at
    // the bytes.
    ASSERT_EQ(tv->ComputeRegisters(), S_OK);
    // Brightness 7, the PGR switches 1, coring 0, flicker 1 and 1, pre-filter 0, post-filters 3
    // and 0: bit 7 (no pre-filter) and both flicker fields 1; the PGR bits; 0x96 bits 7-4 0011.
    EXPECT_EQ(Filter(*tv, 0), 0x89);
    EXPECT_EQ(Filter(*tv, 1), 0xC0);
    EXPECT_EQ(Filter(*tv, 2), 0xC0);
    EXPECT_EQ(PostFilter(*tv) >> 4, 0x3);

    // Field layout behind the expected bytes: in 0xC8, bit 7 is set without the pre-filter, chroma
    // flicker is in bits 5-3 and luma in bits 2-0. Luma 2 and chroma 3 give 0x80 + 0x18 + 0x02 =
    // 0x9A. In 0xCA the coring code is in bits 5-3, so coring 5, code 5, gives 0xC0 + 0x28 = 0xE8.
    struct Case {
        const char* what;
        std::uint16_t pre, flickerLuma, flickerChroma, postLuma, postChroma, coringLuma,
            coringChroma;
        std::uint8_t c8, ca, post; // 0xC8, 0xCA and bits 7-4 of 0x96
    };
    // f: 0 -> 1, 1 -> 1, 2 -> 2, 3 -> 3, 4 -> 0, v -> v - 1; g: 0 -> 0, 1-4 -> 6, 5-8 -> 5,
    // 9-16 -> 4, 17-32 -> 3, 33-64 -> 2, above -> 1. Post-filter bits 7-6: chroma + 1 (0 stays).
    const Case cases[] = {
        {"no flicker filter", 0, 0, 0, 3, 0, 0, 0, 0xC9, 0xC0, 0x3},
        {"pre-filter on", 1, 1, 1, 3, 0, 0, 0, 0x09, 0xC0, 0x3},
        {"flicker 2 and 3", 0, 2, 3, 0, 0, 0, 0, 0x9A, 0xC0, 0x0},
        {"flicker 4 is code 0", 0, 4, 8, 1, 0, 0, 0, 0xB8, 0xC0, 0x1},
        {"flicker 5", 0, 5, 0, 2, 0, 0, 0, 0x8C, 0xC0, 0x2},
        {"chroma post 1", 0, 1, 1, 0, 1, 0, 0, 0x89, 0xC0, 0x8},
        {"chroma post 2", 0, 1, 1, 0, 2, 0, 0, 0x89, 0xC0, 0xC},
        {"chroma post 3 wraps to 0", 0, 1, 1, 3, 3, 0, 0, 0x89, 0xC0, 0x3},
        {"coring 1", 0, 1, 1, 3, 0, 1, 0, 0x89, 0xF0, 0x3},
        {"coring 5", 0, 1, 1, 3, 0, 5, 0, 0x89, 0xE8, 0x3},
        {"coring 16", 0, 1, 1, 3, 0, 16, 0, 0x89, 0xE0, 0x3},
        {"coring 17", 0, 1, 1, 3, 0, 17, 0, 0x89, 0xD8, 0x3},
        {"coring 64", 0, 1, 1, 3, 0, 64, 0, 0x89, 0xD0, 0x3},
        {"coring 65", 0, 1, 1, 3, 0, 65, 0, 0x89, 0xC8, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No ComputeRegisters call follows, so SetFilters itself has to bring the image up to
        // date.
        SetFilters(*tv, c.pre, c.flickerLuma, c.flickerChroma, c.postLuma, c.postChroma,
                   c.coringLuma, c.coringChroma);
        // The cast is for the failure message: a std::uint8_t would be streamed as a character,
        // not as a number.
        EXPECT_EQ(Filter(*tv, 0), c.c8) << std::hex << int(Filter(*tv, 0));
        EXPECT_EQ(Filter(*tv, 1), c.ca) << std::hex << int(Filter(*tv, 1));
        EXPECT_EQ(PostFilter(*tv) >> 4, c.post);
    }
    // The chroma coring, the brightness and the PGR switches land in 0xCC.
    SetFilters(*tv, 0, 1, 1, 3, 0, 0, 9);
    // The switches are set crosswise, so each register ends with just one of bits 7 and 6 and a
    // mix-up of luma and chroma would show. Brightness is stored as 7 minus the value: 5 gives 2
    // in 0xCA, 2 gives 5 in 0xCC.
    kvx::TVOutColorControls cc{sizeof cc, 0x3F, 5, 2, 0, 1, 1, 0};
    ASSERT_EQ(tv->SetColorControls(&cc), S_OK);
    EXPECT_EQ(Filter(*tv, 1), 0x82); // anti-PGR, no PGR, brightness 5
    EXPECT_EQ(Filter(*tv, 2), 0x65); // PGR, coring 9 -> 4, brightness 2
}

TEST_F(ProgrammingTest, BrightnessAndFlickerStayInsideTheirFields) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // The register holds 7 minus the brightness in three bits. Without a limit, 20 would give -13,
    // whose low byte 0xF3 runs over the coring and PGR bits. The mask names only the two
    // brightness fields, so the PGR switches stay on.
    kvx::TVOutColorControls cc{
        sizeof cc, kvx::TVCC_LUMABRIGHTNESS | kvx::TVCC_CHROMABRIGHTNESS, 20, 0xFFFFFFFF, 0, 0, 0,
        0};
    ASSERT_EQ(tv->SetColorControls(&cc), S_OK);
    EXPECT_EQ(Filter(*tv, 1), 0xC0) << "brightness 7 at most: the PGR bits stay";
    EXPECT_EQ(Filter(*tv, 2), 0xC0);
    kvx::TVOutColorControls back{sizeof back, 0x3F, 0, 0, 0, 0, 0, 0};
    // Reading back shows that the limited value is what is kept, not just what reaches the
    // register.
    tv->GetColorControls(&back);
    EXPECT_EQ(back.LumaBrightness, 7u);
    EXPECT_EQ(back.ChromaBrightness, 7u);

    // A flicker value of 12 would be code 11, binary 1011, whose top bit falls into the chroma
    // field. Held at 8 it is code 7, which just fills three bits: 0x80 + 0x38 + 0x07 = 0xBF.
    SetFilters(*tv, 0, 12, 0xFFFF, 3, 0, 0, 0);
    EXPECT_EQ(Filter(*tv, 0), 0xBF) << "flicker 8 at most: code 7 in both fields, bit 6 clear";
    kvx::TVOutFilters f{sizeof f, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    tv->GetFilters(&f);
    EXPECT_EQ(f.LumaFlickerFilter, 8);
    EXPECT_EQ(f.ChromaFlickerFilter, 8);

    // Values out of range in the registry are brought in range as they are read.
    {
        kvxtvout::CRegistryKey key(HKEY_LOCAL_MACHINE, kvxtvout::kVideoEncoderKey);
        key.WriteDword("LumaBrightness", 200);
        key.WriteDword("ChromaFlickerFilter", 40);
    }
    // A second object is needed because the first already holds its settings. Brightness 200
    // becomes 7, register code 0, and flicker 40 becomes 8, code 7.
    TvPtr fresh = NewTv();
    ASSERT_EQ(fresh->ComputeRegisters(), S_OK);
    EXPECT_EQ(Filter(*fresh, 1) & 0x07, 0);
    EXPECT_EQ(Filter(*fresh, 0), 0xBF);
}

TEST_F(ProgrammingTest, AFormatWithoutAStandardFailsBeforeTheSearch) {
    Boot(1024, 768); // no desktop mode: the timing search would fail with E_FAIL
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // The format is still good here, so the failure comes from the timing search. The same call
    // later has to give E_INVALIDARG instead, which shows that the format is checked first.
    EXPECT_EQ(tv->ComputeRegisters(), E_FAIL);
    kvxtvout::CRegistryKey(HKEY_LOCAL_MACHINE, kvxtvout::kVideoEncoderKey)
        .WriteDword("VideoFormat", 0x1003);
    tv->LoadSettings();
    // This has to be a copy: Image() gives access to the live image, and comparing that with
    // itself would prove nothing.
    const kvxtvout::TVEncoderImage before = tv->Image();
    EXPECT_EQ(tv->ComputeRegisters(), E_INVALIDARG);
    EXPECT_EQ(tv->ProgramEncoder(), E_INVALIDARG);
    EXPECT_EQ(std::memcmp(&before, &tv->Image(), sizeof before), 0);
}

TEST_F(ProgrammingTest, WithTheTvTimingOffOnlyTheFilterBlockIsWritten) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    ClearLogs();
    EXPECT_EQ(tv->ProgramEncoder(), S_OK);
    // One field wait, then 0xC8, 0xCA and 0xCC. The timing and extra blocks and the CRTC belong to
    // the TV timing and have to stay untouched while it is off.
    EXPECT_EQ(EncoderWrites(),
              Concat({{{kReadBack, kField}}, Block(0xC8, tv->Image().filter.value, 3)}));
    EXPECT_TRUE(CrtcWrites(Probe().AccessLog()).empty());
}

TEST_F(ProgrammingTest, FieldWaitPollsToTheBoundaryAndEndsOnAStuckField) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // The wait ends when the phase wraps to 0. Starting at 5, the reads return 5, 6, 7 and 0,
    // which makes four.
    Encoder().SetFieldPhase(5);
    ClearLogs();
    tv->WaitForEncoderField();
    EXPECT_EQ(Encoder().StatusReads(), 4u) << "5, 6, 7, then 0";

    // A phase of 0 first waits for the field to start.
    Encoder().SetFieldPhase(0);
    ClearLogs();
    tv->WaitForEncoderField();
    EXPECT_EQ(Encoder().StatusReads(), 9u) << "0, 1 ... 7, 0";

    // The two phases hang in different places: a field stuck at 0 never starts, one stuck at 3
    // never reaches its end. Both waits need the time limit, and running into it must not fail the
    // programming.
    for (const std::uint8_t phase : {std::uint8_t{0}, std::uint8_t{3}}) {
        SCOPED_TRACE(int{phase});
        Encoder().SetFieldPhase(phase);
        Encoder().SetFieldStuck(true);
        ClearLogs();
        const DWORD start = GetTickCount();
        EXPECT_EQ(tv->ProgramEncoder(), S_OK);
        // Unsigned subtraction keeps the elapsed time right even if the tick counter wraps between
        // the two reads.
        EXPECT_GE(GetTickCount() - start, CTVOut::kFieldWaitMs);
        EXPECT_EQ(EncoderWrites().back().first, 0xCC) << "programming goes on after the wait";
    }

    // An encoder that does not answer ends the wait at once.
    Encoder().SetFieldStuck(false);
    // With no answer on the bus there is no field to wait for, so the full time limit must not be
    // spent.
    Board().I2c().SetAbsent(kvx::kTvEncoderAddress, true);
    const DWORD start = GetTickCount();
    tv->WaitForEncoderField();
    EXPECT_LT(GetTickCount() - start, CTVOut::kFieldWaitMs);
}

// Engages the TV timing as the BIOS does, with CR11 locking CR00-CR07 beforehand.
void EngageTvTiming(CTVOut& tv) {
    kvxtvout::CCrtcRegisters crtc;
    // The protect bit makes the CRTC ignore writes to CR00-CR07. Setting it first means that
    // programming which forgets to unlock them would leave old values behind, and the read-back of
    // the registers would catch it.
    crtc.Write(kvx::kCrtcVerticalSyncEnd, kvx::kCrtcProtect | 0x0C);
    kvxtvout::CVideoBios bios;
    ASSERT_TRUE(bios.CallTV(kvx::kBiosTvOn));
    ASSERT_EQ(tv.IsTVOff(), 0);
}

TEST_F(ProgrammingTest, WithTheTvTimingOnTheWholeImageGoesOutInOrder) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    EngageTvTiming(*tv);
    ClearLogs();
    const DWORD start = GetTickCount();
    ASSERT_EQ(tv->ProgramEncoder(), S_OK);
    // A lower bound only: the full sequence contains waits and may not finish in under 40 ms.
    EXPECT_GE(GetTickCount() - start, 40u);
    const kvxtvout::TVEncoderImage& image = tv->Image();
    // Each of the three blocks has a field wait of its own, and the filter block comes last. The
    // encoder and CRTC logs are compared separately, so the order between the two chips is not
    // checked here.
    EXPECT_EQ(EncoderWrites(), Concat({{{kReadBack, kField}},
                                       Block(0x76, image.timing.value, 32),
                                       {{kReadBack, kField}},
                                       Block(0xD0, image.extra.value, 3),
                                       {{kReadBack, kField}},
                                       Block(0xC8, image.filter.value, 3)}));
    // CR75 is switched first, then CR11 loses its protect bit, as CR00 could not be written
    // otherwise. CR00 goes in one short of its value and gets the right one only at the very end,
    // after the other registers and the second switch of CR75.
    std::vector<CrtcWrite> expected = {
        {0x75, 0x4E}, {0x11, 0x0C}, {0x00, static_cast<std::uint8_t>(image.crtc[0] - 1)}};
    // Starts at CR01 because CR00 has its own two writes, one before this run and one after it.
    for (int i = kvxtvout::TV_CR01; i < kvxtvout::TV_CRTC_COUNT; ++i) {
        expected.push_back({kvxtvout::kTVCrtcRegister[i], image.crtc[i]});
    }
    expected.push_back({0x75, 0x33});
    expected.push_back({0x00, image.crtc[0]});
    EXPECT_EQ(CrtcWrites(Probe().AccessLog()), expected);
    // The log shows only what was sent. This shows that the registers took it, CR00-CR07 included,
    // although they were locked at the start.
    for (int i = 0; i < kvxtvout::TV_CRTC_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Board().CrtcReg(kvxtvout::kTVCrtcRegister[i]), image.crtc[i]);
    }
    EXPECT_EQ(Board().CrtcReg(kvx::kCrtcTvControl), 0x33);
}

TEST_F(ProgrammingTest, SetPositionTakesTheQuickPathsOnlyForOneAxis) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    EngageTvTiming(*tv);
    ASSERT_EQ(tv->ProgramEncoder(), S_OK);

    kvx::TVOutPosition p{};
    p.dwSize = sizeof p;
    // GetPosition fills the whole record and sets dwMask to 0xFF, so the mask is narrowed after it
    // and before each SetPosition. The mask, not a comparison of values, names the axes to move.
    tv->GetPosition(&p);
    // A horizontal move: registers 0x80 and 0x9A, nothing else.
    p.dwMask = kvx::TVP_XPOS;
    p.XPos = 60;
    ClearLogs();
    ASSERT_EQ(tv->SetPosition(&p), S_OK);
    const auto& value = tv->Image().timing.value;
    EXPECT_EQ(EncoderWrites(), (Writes{{0x80, value[kvxtvout::TVTimingIndex(0x80)]},
                                       {0x9A, value[kvxtvout::TVTimingIndex(0x9A)]}}));
    EXPECT_TRUE(CrtcWrites(Probe().AccessLog()).empty());

    // A vertical move: the CRTC without a switch of CR75, then the timing and extra blocks,
    // without field waits.
    p.dwMask = kvx::TVP_YPOS;
    p.YPos = 4;
    ClearLogs();
    ASSERT_EQ(tv->SetPosition(&p), S_OK);
    const kvxtvout::TVEncoderImage& image = tv->Image();
    EXPECT_EQ(EncoderWrites(),
              Concat({Block(0x76, image.timing.value, 32), Block(0xD0, image.extra.value, 3)}));
    // CR11 is written twice ahead of the others and once more after them, so the loop skips it.
    // Neither CR75 nor the shortened CR00 of the full programming appears.
    std::vector<CrtcWrite> expected = {{0x11, image.crtc[kvxtvout::TV_CR11]},
                                       {0x11, image.crtc[kvxtvout::TV_CR11]}};
    for (int i = 0; i < kvxtvout::TV_CRTC_COUNT; ++i) {
        if (i != kvxtvout::TV_CR11) {
            expected.push_back({kvxtvout::kTVCrtcRegister[i], image.crtc[i]});
        }
    }
    expected.push_back({0x11, image.crtc[kvxtvout::TV_CR11]});
    EXPECT_EQ(CrtcWrites(Probe().AccessLog()), expected);

    // Both at once: the whole programming, field waits included.
    p.dwMask = kvx::TVP_XPOS | kvx::TVP_YPOS;
    ClearLogs();
    ASSERT_EQ(tv->SetPosition(&p), S_OK);
    const Writes all = EncoderWrites();
    // Three waits, one for each block, tell the full programming from the vertical path, which has
    // none.
    EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<int, int>{kReadBack, kField}), 3);
    EXPECT_EQ(CrtcWrites(Probe().AccessLog()).front(), (CrtcWrite{0x75, 0x4E}));

    // Each kept in the mode key of the format and mode.
    kvxtvout::CRegistryKey key(HKEY_LOCAL_MACHINE,
                               "Software\\Orvane\\OrvaneQ9\\BoardDesc\\VideoEncoder\\4097\\Mode0");
    EXPECT_EQ(key.ReadDword("XPos", 0), 60u);
    EXPECT_EQ(key.ReadDword("YPos", 0), 4u);
    EXPECT_EQ(key.ReadDword("HorzOverscan", 0), 13790u);
}

TEST_F(ProgrammingTest, SetPositionToASizeWithoutAModeChangesNothing) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    kvx::TVOutPosition before{};
    before.dwSize = sizeof before;
    tv->GetPosition(&before);
    // The mask also asks for XPos 3. The size has to be looked up before any field is taken over,
    // or the refused call would leave the new position behind.
    kvx::TVOutPosition p{
        sizeof p, kvx::TVP_WIDTH | kvx::TVP_HEIGHT | kvx::TVP_XPOS, 1024, 768, 3, 4, 5, 6, 7, 8};
    const kvx::TVOutPosition sent = p;
    ClearLogs();
    EXPECT_EQ(tv->SetPosition(&p), E_NOTIMPL);
    EXPECT_EQ(std::memcmp(&p, &sent, sizeof p), 0);
    kvx::TVOutPosition after{};
    after.dwSize = sizeof after;
    tv->GetPosition(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(tv->ModeIndex(), 0);
    EXPECT_TRUE(EncoderWrites().empty());
    EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine,
                                    u"Software\\Orvane\\OrvaneQ9\\BoardDesc\\VideoEncoder\\4097\\"
                                    u"Mode0\\XPos"));
    // Another mode of the table is taken over with its size; the overscans stay unless given,
    // and 640 x 480's do not leave room for 800 pixels.
    kvx::TVOutPosition other{
        sizeof other, kvx::TVP_WIDTH | kvx::TVP_HEIGHT, 800, 600, 0, 0, 0, 0, 21620, 11520};
    // The refusal differs from the one above: the size is in the table, so mode 1 stays selected
    // although the call fails. The overscans in the record do not count until their mask bits are
    // set below.
    EXPECT_EQ(tv->SetPosition(&other), E_FAIL);
    EXPECT_EQ(tv->ModeIndex(), 1);
    other.dwMask |= kvx::TVP_HORZOVERSCAN | kvx::TVP_VERTOVERSCAN;
    EXPECT_EQ(tv->SetPosition(&other), S_OK);
}

TEST_F(ProgrammingTest, ADesktopOutsideTheTableUsesMode65535) {
    Boot(1024, 768);
    plat::ProcessScope scope(Client());
    {
        // Written before the object is created, since the value is expected right after without
        // another LoadSettings. 65535 is the index 0xFFFF used when no table entry fits.
        kvxtvout::CRegistryKey key(
            HKEY_LOCAL_MACHINE,
            "Software\\Orvane\\OrvaneQ9\\BoardDesc\\VideoEncoder\\4097\\Mode65535");
        key.WriteDword("XPos", 33);
    }
    TvPtr tv = NewTv();
    EXPECT_EQ(tv->ModeIndex(), 0xFFFF);
    kvx::TVOutPosition p{};
    p.dwSize = sizeof p;
    tv->GetPosition(&p);
    EXPECT_EQ(p.dwSize, 40u);
    EXPECT_EQ(p.dwMask, 0xFFu);
    EXPECT_EQ(p.XPos, 33u) << "read from Mode65535";
    EXPECT_EQ(p.Width, 0u);
    EXPECT_EQ(p.HorzOverscan, 0u);
    const kvx::TVOutOverscanStep* steps = nullptr;
    std::uint16_t count = 0;
    EXPECT_EQ(tv->GetOverscanSteps(&steps, &count), E_FAIL);
}

TEST_F(ProgrammingTest, ModeTableAndOverscanSteps) {
    Boot(720, 576);
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    EXPECT_EQ(tv->ModeIndex(), 3);
    kvx::TVOutPosition mode{};
    // The fill pattern makes any stray write visible. Below, the one requested field is put back
    // to the pattern and the whole record compared, which covers every other byte.
    std::memset(&mode, 0xEE, sizeof mode);
    mode.dwMask = kvx::TVP_XPOSRANGE;
    const kvx::TVOutPosition untouched = mode;
    // Index 3 is the last mode, so 4 is the first one past the end. S_FALSE counts as success for
    // SUCCEEDED, so a loop over the modes has to compare with S_OK to stop.
    EXPECT_EQ(tv->EnumMode(4, &mode), S_FALSE);
    EXPECT_EQ(std::memcmp(&mode, &untouched, sizeof mode), 0);
    EXPECT_EQ(tv->EnumMode(0, &mode), S_OK);
    EXPECT_EQ(mode.XPosRange, 100u);
    mode.XPosRange = 0xEEEEEEEE;
    EXPECT_EQ(std::memcmp(&mode, &untouched, sizeof mode), 0) << "only the XPos range";

    const kvx::TVOutOverscanStep* steps = nullptr;
    std::uint16_t count = 0;
    ASSERT_EQ(tv->GetOverscanSteps(&steps, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(steps[0].HorzOverscan, 9475u);
    EXPECT_EQ(steps[0].VertOverscan, 1235u);
    EXPECT_EQ(tv->GetOverscanSteps(nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(tv->GetOverscanSteps(&steps, nullptr), E_INVALIDARG);
    // The format's line family picks the list.
    kvxtvout::CRegistryKey(HKEY_LOCAL_MACHINE, kvxtvout::kVideoEncoderKey)
        .WriteDword("VideoFormat", 0x2001);
    // The object keeps using the old format until its settings are loaded again. The mode stays
    // the same, but the other list now gives 1245 instead of 9475.
    tv->LoadSettings();
    ASSERT_EQ(tv->GetOverscanSteps(&steps, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(steps[0].HorzOverscan, 1245u);
}

// Each case in a process of its own: the encoder model is cached per process.
TEST_F(ProgrammingTest, GetCapsReadsTheStrapsAndWritesNothingPastByte29) {
    Boot();
    struct Case {
        const char* what;
        bool present;
        std::uint8_t straps;
        bool pal;
        std::uint32_t size, flags, value8;
    };
    const Case cases[] = {
        {"525-line board", true, 0, false, 30, 0xFF100F, 63},
        {"625-line board", true, 0, true, 30, 0xFF2007, 63},
        {"strapped encoder", true, 0x04, false, 32, 0xFF300F, 63},
        {"no encoder", false, 0, false, 32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The straps and the encoder's presence are set before the process starts, so that its
        // first detection already sees them.
        Encoder().SetStraps(c.straps);
        Encoder().SetPalStrap(c.pal);
        Board().I2c().SetAbsent(kvx::kTvEncoderAddress, !c.present);
        const plat::ProcessId pid = plat::CreateProcess();
        processes_.push_back(pid);
        plat::ProcessScope scope(pid);
        ASSERT_NE(LoadLibraryA("kvxtvout.dll"), nullptr);
        TvPtr tv = NewTv();
        // A raw buffer larger than the record, so writes past its end can be seen. Four 32-bit
        // values take bytes 0-15 and the seven words bytes 16-29. Bytes 30 and 31 have to keep the
        // pattern even when dwSize says 32.
        BYTE record[40];
        std::memset(record, 0xEE, sizeof record);
        // Without an encoder the call passes 30 and has to get 32 back, which shows that dwSize is
        // also an output.
        const std::uint32_t size = c.present ? c.size : 30;
        std::memcpy(record, &size, 4);
        ASSERT_EQ(tv->GetCaps(reinterpret_cast<kvx::TVOutCaps*>(record)), S_OK);
        kvx::TVOutCaps caps;
        std::memcpy(&caps, record, sizeof caps);
        EXPECT_EQ(caps.dwSize, c.present ? c.size : 32u);
        EXPECT_EQ(caps.dwFlags, c.flags);
        EXPECT_EQ(caps.dwValue8, c.value8);
        EXPECT_EQ(caps.dwValue12, c.present ? 253u : 0u);
        const std::uint16_t words[7] = {1, 0, 8, 8, 3, 2, 8};
        EXPECT_EQ(std::memcmp(caps.wValue, words, sizeof words), 0);
        EXPECT_EQ(record[30], 0xEE);
        EXPECT_EQ(record[31], 0xEE);
        // Little-endian 29, one byte less than the smallest size accepted.
        std::memcpy(record, "\x1D\0\0\0", 4);
        EXPECT_EQ(tv->GetCaps(reinterpret_cast<kvx::TVOutCaps*>(record)), E_INVALIDARG);
        EXPECT_EQ(tv->GetCaps(nullptr), E_INVALIDARG);
    }
}

TEST_F(ProgrammingTest, SetVideoFormatNeedsACapabilityBitAndAnEncoder) {
    Boot();
    {
        plat::ProcessScope scope(Client());
        TvPtr tv = NewTv();
        Encoder().ClearLog();
        // A 525-line board (0xFF100F) takes 0x2001: it shares bit 0.
        EXPECT_EQ(tv->SetVideoFormat(0x2001), S_OK);
        std::uint32_t format = 0;
        EXPECT_EQ(tv->GetVideoFormat(&format), S_OK);
        EXPECT_EQ(format, 0x2001u);
        EXPECT_EQ(kvxtvout::CRegistryKey(HKEY_LOCAL_MACHINE, kvxtvout::kVideoEncoderKey)
                      .ReadDword("VideoFormat", 0),
                  0x2001u);
        ASSERT_FALSE(Encoder().BiosCalls().empty());
        EXPECT_EQ(Encoder().BiosCalls().back().sub, kvx::kBiosTv625);
        EXPECT_EQ(EncoderWrites().back().first, 0xCC) << "programmed";
        // 0x4000 shares no bit with 0xFF100F, so it is refused; 0x1001 after it shares two.
        EXPECT_EQ(tv->SetVideoFormat(0x4000), E_NOTIMPL);
        EXPECT_EQ(tv->SetVideoFormat(0x1001), S_OK);
        EXPECT_EQ(Encoder().BiosCalls().back().sub, kvx::kBiosTv525);
    }
    // Without an encoder every code is refused and nothing changes.
    Board().I2c().SetAbsent(kvx::kTvEncoderAddress, true);
    const plat::ProcessId pid = plat::CreateProcess();
    processes_.push_back(pid);
    plat::ProcessScope scope(pid);
    ASSERT_NE(LoadLibraryA("kvxtvout.dll"), nullptr);
    TvPtr tv = NewTv();
    Encoder().ClearLog();
    // With no encoder the capability flags are 0, so no code can share a bit with them. The format
    // has to stay at 0x1001, the last one set above.
    for (const std::uint32_t code : {0x1001u, 0x2001u, 0x300Fu}) {
        EXPECT_EQ(tv->SetVideoFormat(code), E_NOTIMPL);
    }
    EXPECT_EQ(tv->Format(), 0x1001u);
    EXPECT_TRUE(Encoder().BiosCalls().empty());
}

TEST_F(ProgrammingTest, FlagsDriveTheOutputControlRegister) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    // Worked through: 0x20000 alone is composite without S-Video, 0x0F less bit 2, which is 0x0B.
    // For 0xF0000 the start is 0x0C and composite takes bit 2; bits 0 and 1 are already clear,
    // which leaves 0x08.
    struct Case {
        std::uint32_t flags;
        int control;
    };
    // From 0x0C with S-Video, else 0x0F; composite clears bit 2, 0x40000 bit 0, 0x80000 bit 1.
    const Case cases[] = {
        {0x30000, 0x08}, {0x10000, 0x0C}, {0x20000, 0x0B}, {0x00000, 0x0F},
        {0x40000, 0x0E}, {0x80000, 0x0D}, {0xF0000, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Encoder().ClearLog();
        EXPECT_EQ(tv->SetFlags(c.flags, 0xFF0000), S_OK);
        EXPECT_EQ(EncoderWrites(), (Writes{{0xBA, c.control}}));
    }
    // The last case left 0xF0000. The mask covers only 0x20000, which is 0 in the new value, so
    // that bit is cleared and 0xD0000 remains; the 0x10000 passed in is outside the mask and has
    // no effect.
    EXPECT_EQ(tv->SetFlags(0x10000, 0x20000), S_OK) << "outside the mask nothing changes";
    std::uint32_t flags = 0;
    tv->GetFlags(&flags);
    EXPECT_EQ(flags, 0xD0000u);
}

TEST_F(ProgrammingTest, BadRecordsAreRefusedBeforeAnythingChanges) {
    Boot();
    plat::ProcessScope scope(Client());
    TvPtr tv = NewTv();
    Encoder().ClearLog();
    // Each size is one byte short while the masks are valid, so only the size check can refuse
    // these records. XPos 99 differs from the current 50, which shows at the end that it was
    // neither taken over nor overwritten.
    kvx::TVOutColorControls cc{sizeof cc - 1, 0x3F, 0, 0, 0, 0, 0, 0};
    kvx::TVOutFilters f{sizeof f - 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    kvx::TVOutPosition p{sizeof p - 1, kvx::TVP_XPOS, 0, 0, 99, 0, 0, 0, 0, 0};
    EXPECT_EQ(tv->SetColorControls(&cc), E_INVALIDARG);
    EXPECT_EQ(tv->GetColorControls(&cc), E_INVALIDARG);
    EXPECT_EQ(tv->SetFilters(&f), E_INVALIDARG);
    EXPECT_EQ(tv->GetFilters(&f), E_INVALIDARG);
    EXPECT_EQ(tv->SetPosition(&p), E_INVALIDARG);
    EXPECT_EQ(tv->GetPosition(&p), E_INVALIDARG);
    EXPECT_EQ(tv->SetColorControls(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->SetFilters(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->SetPosition(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->GetPosition(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->GetVideoFormat(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->GetFlags(nullptr), E_INVALIDARG);
    EXPECT_EQ(tv->EnumMode(0, nullptr), E_INVALIDARG);
    EXPECT_TRUE(Encoder().Writes().empty());
    EXPECT_EQ(cc.LumaBrightness, 0u) << "nothing filled";
    EXPECT_EQ(p.XPos, 99u);
    kvx::TVOutPosition now{};
    now.dwSize = sizeof now;
    tv->GetPosition(&now);
    EXPECT_EQ(now.XPos, 50u);
}

} // namespace
} // namespace kvxtest

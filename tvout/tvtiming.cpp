// The TV encoder's timing search and register layout (see tvtiming.h).
//
// The encoder scales VL input lines per field time down to the TV's Vtot lines and takes HC of
// its clocks per TV line; one input line then lasts HCI = HC / VL * Vtot input clocks. The search
// walks every (VL, HC) pair inside the overscan window (the requested overscan +/- 0.05) and keeps
// the one whose real overscans come closest to the requested ones, among the pairs whose input
// line is a whole number of characters and at least as long as the desktop line.
//
// Every value is an IEEE double and every expression is evaluated in the order written: the
// whole-number test on HCI / cw decides between neighbouring pairs (at 720 x 576 on a 625-line
// standard, 1856 / 625 * 312.5 lands just under 928 and the pair is rejected), so the build must
// not reassociate, contract to fused multiply-adds or keep excess precision. The build uses SSE2
// for all double arithmetic; the checks below refuse any other setting.
//
// Choices beyond the plain arithmetic:
// * Conversions to an integer follow the processor's truncating conversion: toward zero, and
//   0x80000000 for a value that does not fit (infinities and NaN included), so degenerate input
//   gives what the x86 conversion instruction gives, without undefined behaviour.
// * The search stays inside what the encoder's registers hold: VL in 1-1023 (10 bits), HC in
//   1-4095 (12 bits). A pair outside would be written truncated, and a large overscan would
//   otherwise make the window millions of pairs wide.
// * A desktop without pixels or a standard outside the table finds no timing.
#include "tvtiming.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

static_assert(FLT_EVAL_METHOD == 0, "the TV timing needs double arithmetic without excess "
                                    "precision (-msse2 -mfpmath=sse)");
#if defined(__FAST_MATH__)
#error "the TV timing needs strict IEEE arithmetic; build without -ffast-math"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "the TV timing needs SSE2 double arithmetic (-msse2 -mfpmath=sse)"
#endif

namespace kvxtvout {

namespace {

// Constants of a line system (525 or 625 lines).
struct LineSystem {
    bool lines625;
    double vact;           // active lines per field
    double vtot;           // lines per field
    double ta;             // active line time, microseconds
    double tl;             // total line time, microseconds
    double vblankBase;     // output vertical blank for an empty picture
    double c1, c2, c3, c4; // burst begin, burst end, sync width and blank end per encoder clock
    double scDivisor;      // subcarrier correction divisor
    double fsc;            // colour subcarrier, MHz
    double nref;           // reference clocks per line
    double a0;             // amplitude base
    std::uint8_t syncAmplitude;
    double burstNumerator;
};

constexpr LineSystem kLines525 = {false,
                                  243.0,
                                  262.5,
                                  52.65556,
                                  63.55556,
                                  140.5,
                                  0.041695804195804195,
                                  0.06152097902097903,
                                  0.03697552447552448,
                                  0.28059702797202796,
                                  1050.0,
                                  3.579545,
                                  858.0001089523948,
                                  676.2030000000001,
                                  229,
                                  229.0};

constexpr LineSystem kLines625 = {true,       288.0,
                                  312.5,      52.0,
                                  64.0,       167.5,
                                  0.04375,    0.06132812499999999,
                                  0.03671875, 0.2844296875,
                                  1250.0,     4.43361875,
                                  864.0,      716.0999999999999,
                                  240,        169.68};

// A TV standard: its line system and the flag bits of encoder register 0xA2 (bit 5, bit 3, bit 2
// = 625 lines, bit 1; the other bits are 0).
struct TVStandard {
    const LineSystem* lines;
    std::uint8_t flags;
};

constexpr TVStandard kStandards[kTVStandardCount] = {
    {&kLines525, 0x0A}, {&kLines525, 0x08}, {&kLines625, 0x24}, {&kLines625, 0x2E},
    {&kLines625, 0x24}, {&kLines525, 0x2A}, {&kLines525, 0x28},
};

// Register limits of the encoder: VL is 10 bits (0x90, 0x96 bits 1-0), HC 12 bits (0x76, 0x86
// bits 3-0).
constexpr std::int32_t kMaxInputLines = 0x3FF;
constexpr std::int32_t kMaxClocksPerLine = 0xFFF;

// Truncating conversion to a signed 32-bit integer, as the processor's conversion instruction
// does: toward zero, and INT32_MIN for NaN and values outside the range.
std::int32_t ToInt(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(x);
}

// The same, kept as a double holding the whole number.
double Whole(double x) {
    return ToInt(x);
}

// Register fields of a 32-bit value (two's complement for negative ones).
std::uint8_t Lo(std::uint32_t v) {
    return static_cast<std::uint8_t>(v);
}
std::uint8_t Bits(std::uint32_t v, int shift, std::uint32_t mask) {
    return static_cast<std::uint8_t>((v >> shift) & mask);
}
// Bits 15-8.
std::uint8_t Hi(std::uint32_t v) {
    return Bits(v, 8, 0xFF);
}

} // namespace

int ComputeEncoderTiming(const TVTimingParams& params, TVEncoderImage& image) {
    if (params.width <= 0 || params.height <= 0 || params.standard < 0 ||
        params.standard >= kTVStandardCount) {
        return kTVTimingNotFound;
    }

    // 1. Input geometry: the text and low-resolution modes the chip doubles or draws with
    // 9-pixel characters.
    double aw = params.width;
    double ah = params.height;
    int cw = 8;
    if (params.width == 320 && (params.height == 240 || params.height == 200)) {
        aw = 640.0;
        ah = 2.0 * params.height;
        cw = 16;
    } else if (params.width == 720 && (params.height == 400 || params.height == 350)) {
        aw = 720.0;
        ah = params.height;
        cw = 9;
    }

    // 2. Overscan windows.
    const double hos = params.horzOverscan;
    const double vos = params.vertOverscan;
    const double vosLo = vos >= 0.05 ? vos - 0.05 : 0.0;
    const double vosHi = vos + 0.05;
    const double hosLo = hos >= 0.05 ? hos - 0.05 : 0.0;
    const double hosHi = hos + 0.05;

    // 3. Line system.
    const TVStandard& standard = kStandards[params.standard];
    const LineSystem& ls = *standard.lines;

    // 4. Pre-check: the desktop line with its blank must fit the line the overscan leaves.
    const double x1 = Whole(ah / ((1.0 - vos) * ls.vact) * ls.vtot + 0.5);
    double q = (aw / ((1.0 - hos) * ls.ta) * ls.tl * 2.0 + 0.5) / (x1 / ls.vtot);
    q = (q * 256.0 + 0.5) * 0.00390625;
    if (aw + 18.0 > q) {
        return kTVTimingTooWide;
    }

    // 5. Search ranges, within the registers' limits.
    const std::int32_t vlLo =
        std::max(ToInt(ah / ((1.0 - vosLo) * ls.vact) * ls.vtot), std::int32_t{1});
    const std::int32_t vlHi =
        std::min(ToInt(ah / ((1.0 - vosHi) * ls.vact) * ls.vtot), kMaxInputLines);
    const std::int32_t hcLo =
        std::max(ToInt(2.0 * aw / ((1.0 - hosLo) / ls.tl * ls.ta)), std::int32_t{1});
    const std::int32_t hcHi =
        std::min(ToInt(2.0 * aw / ((1.0 - hosHi) / ls.tl * ls.ta)), kMaxClocksPerLine);

    // 6. Search: the smallest error wins; ties keep the earlier pair.
    double best = 1000.0;
    double r = 0.0, vl = 0.0, hc = 0.0, hci = 0.0;
    for (std::int32_t vlI = vlLo; vlI <= vlHi; ++vlI) {
        const double vlD = vlI;
        const double rD = vlD / ls.vtot;
        const double vout = Whole((vlD + ah * ls.vtot - 1.0) / vlD);
        const double ev = (1.0 - vout / ls.vact) - vos;
        for (std::int32_t hcI = hcLo; hcI <= hcHi; ++hcI) {
            const double hcD = hcI;
            const double hciD = (hcD / vlD) * ls.vtot;
            const double chars = hciD / cw;
            if (chars != Whole(chars) || !(aw <= hciD)) {
                continue;
            }
            const double eh = 1.0 - aw / ((ls.ta / ls.tl) * (hcD / 2.0)) - hos;
            const double sum = std::fabs(eh) + std::fabs(ev);
            const double err = sum * sum * 2.0 + ev * ev + eh * eh;
            if (err < best) {
                best = err;
                r = rD;
                vl = vlD;
                hc = hcD;
                hci = hciD;
            }
        }
    }

    // 7. Nothing kept.
    if (best == 1000.0) {
        return kTVTimingNotFound;
    }

    // 8. Vertical scaling and the output's active lines.
    double vscale = Whole((r - 1.0) * 4096.0 + 0.5);
    const double vacto = Whole((ah + 3.0) / r) + 1.0;

    // 9. Output vertical blank.
    double vblanko = Whole(vacto * -0.5 + ls.vblankBase);

    // 10. Horizontal output values.
    const double hact = Whole(aw);
    const double hbb = 2.0 * Whole(hc * ls.c1 + 0.5);
    const double hbe = 2.0 * Whole(hc * ls.c2 + 0.5) - 128.0;
    const double hsw = 2.0 * Whole(hc * ls.c3 + 0.5);
    double hblanko = 2.0 * Whole(hc * ls.c4 + 0.5) + 16.0 - hact;

    // 11. Subcarrier increment per encoder clock, 2^32 for a full cycle.
    const double m = ls.lines625 ? Whole(283.7516 / hc * 4294967296.0 + 0.5)
                                 : Whole(455.0 / (hc * 2.0) * 4294967296.0 + 0.5);
    const double msc = 4294967296.0 / (hc * ls.scDivisor) + m;

    // 12. Position.
    hblanko += params.horzOffset;
    vblanko += params.vertOffset;

    // 13. Quantised scale: the encoder holds the scale in 1/4096 steps; rounding down is undone
    // when the shorter input line would not leave room for the blank.
    constexpr double kStep = 1.0 / 4096.0;
    double rq = Whole(r * 4096.0 + 0.5) * kStep;
    if (rq < r) {
        const double p1 = (800.0 - aw) * 2.0;
        const double p2 = r * hci;
        const double dq = rq - r;
        if (hc - hblanko - 2.0 * aw + p1 < 14.0 * hc / p2 - hc / r * dq * ls.vtot &&
            hc - 2.0 * aw + p1 >= (dq + kStep) / r * hc * ls.vtot + (hci - aw) * hc / p2) {
            rq = rq + kStep;
            vscale = Whole((rq - 1.0) * 4096.0);
        }
    }

    // 14. Input vertical blank.
    const double vblanki = Whole((vblanko - 1.0) * rq);

    // 15. Input horizontal blank.
    const double hbi = hci - aw;
    const double m1 = hbi - 4.0;
    const double m2 = hbi * 0.125;
    const double pre = std::min(m2, m1) < 14.0 ? 14.0 : std::min(m1, m2);
    double hb = hbi - pre;
    const double d = (rq - r) * hci * ls.vtot;
    const double e1 = (hc - 2.0 * aw) / hc * r * hci;
    const double e2 = r / hc * hci * hblanko;
    const double e3 = e1 - e2;
    const double e4 = (800.0 - aw) / hc * r * hci * 2.0;
    double k = 32.0;
    if (e1 + e4 >= std::fabs(d) + hbi) {
        const double v = Whole(e1 - std::fabs(d) - hbi + e4);
        if (v < 64.0) {
            k = Whole(v * 0.5);
        }
        const double dneg = d < 0.0 ? d : 0.0;
        if (pre - dneg > e4 - k + e3) {
            hb = hbi - std::max(dneg - k + e4 + e3, 14.0);
        }
        const double dpos = d > 0.0 ? d : 0.0;
        if (hb + dpos > e2 - k) {
            hb = std::max(e2 - dpos - k, 4.0);
        }
    } else if (d < 0.0) {
        hb = std::min(e2 - 1.0, hbi - 14.0);
    } else {
        hb = hbi - std::min(e4 + e3 - 1.0, m1);
    }
    const double hblanki = Whole(hb);

    // 16. PLL: the encoder clock is 2.25 MHz times P / 65536 (P = 6 * 65536 * HC / Nref).
    const double p = Whole(hc / ls.nref * 393216.0 + 0.5);
    const double pllint = Whole(p / 65536.0);
    const double pllfract = Whole(p - pllint * 65536.0);
    const double fclk = 2.25 * p / 65536.0;

    // 17. Colour amplitudes, corrected for the sin(x)/x loss of the subcarrier at this clock.
    const double x = ls.fsc / fclk * 3.1415926535;
    const double sinc = std::sin(x) / x;
    const double my = Whole(ls.a0 * 0.196097581526995 + 0.5);
    const double g = ls.a0 / (sinc * 162.544125);
    const double mcr = Whole(g * 28.284976377952756 + 0.5);
    const double mcb = Whole(g * 15.900220472440944 + 0.5);
    const double bst = Whole(ls.burstNumerator / (sinc * 2.0) + 0.5);

    // 18. Extra values.
    const double extraI = 4193904.0 / hc;
    const double extraJ = hc * 0.15738986013986014 + 60.0;

    // 19. Timing block.
    const std::int32_t hcT = ToInt(hc);
    const std::int32_t hciT = ToInt(hci);
    const std::int32_t vlT = ToInt(vl);
    const std::int32_t ahT = ToInt(ah);
    const std::int32_t hactT = ToInt(hact);
    const std::int32_t vactoT = ToInt(vacto);
    const std::int32_t hblankoT = ToInt(hblanko);
    const std::int32_t hblankiT = ToInt(hblanki);
    const std::int32_t vscaleT = ToInt(vscale);
    const std::int32_t pllfractT = ToInt(pllfract);
    const std::int32_t mscT = ToInt(msc);
    std::uint8_t(&t)[32] = image.timing.value;
    auto put = [&t](std::uint8_t subaddress, std::uint8_t value) {
        t[TVTimingIndex(subaddress)] = value;
    };
    put(0x76, Lo(hcT));
    put(0x78, Lo(hactT));
    put(0x7A, Lo(ToInt(hsw)));
    put(0x7C, Lo(ToInt(hbb)));
    put(0x7E, Lo(ToInt(hbe)));
    put(0x80, Lo(hblankoT));
    put(0x82, Lo(ToInt(vblanko)));
    put(0x84, Lo(vactoT));
    put(0x86, Bits(vactoT, 8, 1) << 7 | Bits(hactT, 8, 3) << 4 | Bits(hcT, 8, 0x0F));
    put(0x88, 0);
    put(0x8A, Lo(hciT));
    put(0x8C, Lo(hblankiT));
    put(0x8E, Bits(hblankiT, 8, 1) << 3 | Bits(hciT, 8, 7));
    put(0x90, Lo(vlT));
    put(0x92, Lo(ToInt(vblanki)));
    put(0x94, Lo(ahT));
    put(0x96, 0x30 | Bits(ahT, 8, 3) << 2 | Bits(vlT, 8, 3));
    put(0x98, Lo(vscaleT));
    put(0x9A, Bits(hblankoT, 8, 3) << 6 | Bits(vscaleT, 8, 0x3F));
    put(0x9C, Lo(pllfractT));
    put(0x9E, Bits(pllfractT, 8, 0xFF));
    put(0xA0, Bits(ToInt(pllint), 0, 0x3F));
    put(0xA2, standard.flags);
    put(0xA4, ls.syncAmplitude);
    put(0xA6, Lo(ToInt(bst)));
    put(0xA8, Lo(ToInt(mcr)));
    put(0xAA, Lo(ToInt(mcb)));
    put(0xAC, Lo(ToInt(my)));
    put(0xAE, Bits(mscT, 0, 0xFF));
    put(0xB0, Bits(mscT, 8, 0xFF));
    put(0xB2, Bits(mscT, 16, 0xFF));
    put(0xB4, Bits(mscT, 24, 0xFF));

    // 20. Extra block.
    const std::int32_t jT = ToInt(extraJ);
    const std::int32_t iT = ToInt(extraI);
    image.extra.value[0] = Lo(jT);
    image.extra.value[1] = Lo(iT);
    image.extra.value[2] = Bits(jT, 8, 1) << 4 | Bits(iT, 8, 0x0F);

    // 21. Display timing. The found pair bounds every value here well inside 32 bits, except the
    // vertical adjustment, whose offset comes straight from the caller: it wraps.
    CrtcTiming crtc;
    crtc.horzTotal = ToInt(hci / cw);
    crtc.displayedChars = ToInt(aw / cw);
    crtc.lastDisplayedChar = crtc.displayedChars - 1;
    crtc.horzBlank = ToInt((hbi + 7.0) / cw);
    crtc.horzSyncStart = crtc.displayedChars + std::max(2, crtc.horzBlank / 8);
    crtc.horzSyncWidth = cw <= 9 ? 2 : 1;
    crtc.vertTotal = vlT;
    crtc.displayedLines = ahT;
    crtc.lastDisplayedLine = ahT - 1;
    crtc.vertBlank = ToInt(vl - ah);
    crtc.vertSyncStart = crtc.vertBlank / 2 + ahT - 2;
    crtc.vertSyncWidth = 2;
    crtc.tvHorzAdjust = std::max(1, 7 - crtc.horzBlank / 2);
    crtc.tvVertAdjust =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(crtc.vertSyncStart) -
                                  static_cast<std::uint32_t>(ToInt(params.vertOffset * rq)) - 12u);

    // 22. The CRTC image.
    return BuildCrtcImage(crtc, image.crtc);
}

int BuildCrtcImage(const CrtcTiming& timing, std::uint8_t (&crtc)[TV_CRTC_COUNT]) {
    // Only the low bits of each sum reach a register; unsigned arithmetic wraps where the
    // caller's values are out of range.
    const std::uint32_t hdisp = timing.displayedChars;
    const std::uint32_t hss = timing.horzSyncStart;
    const std::uint32_t vtotal = std::uint32_t(timing.vertTotal) - 2;
    const std::uint32_t lastLine = std::uint32_t(timing.displayedLines) - 1;
    const std::uint32_t syncStart = std::uint32_t(timing.vertSyncStart) + 1;
    // Blank end in characters: bits 4-0 in CR03, bit 5 in CR05 bit 7.
    const std::uint32_t blankEnd = Lo(hdisp + timing.horzBlank - 1);
    crtc[TV_CR00] = Lo(std::uint32_t(timing.horzTotal) - 5);
    crtc[TV_CR01] = Lo(hdisp - 1);
    crtc[TV_CR02] = Lo(hdisp);
    crtc[TV_CR03] = 0x80 | Bits(blankEnd, 0, 0x1F);
    crtc[TV_CR04] = Lo(hss);
    crtc[TV_CR05] = Bits(blankEnd, 5, 1) << 7 | Bits(hss + timing.horzSyncWidth, 0, 0x1F);
    crtc[TV_CR06] = Lo(vtotal);
    // Overflow register: bits 8 and 9 of the vertical values.
    crtc[TV_CR07] = Bits(vtotal, 8, 1) | Bits(lastLine, 8, 1) << 1 | Bits(syncStart, 8, 1) << 2 |
                    Bits(lastLine, 8, 1) << 3 | 0x10 | Bits(vtotal, 9, 1) << 5 |
                    Bits(lastLine, 9, 1) << 6 | Bits(syncStart, 9, 1) << 7;
    crtc[TV_CR10] = Lo(syncStart);
    crtc[TV_CR11] = Bits(syncStart + timing.vertSyncWidth, 0, 0x0F);
    crtc[TV_CR12] = Lo(lastLine);
    crtc[TV_CR15] = Lo(lastLine);
    crtc[TV_CR16] = Lo(lastLine + timing.vertBlank - 1);
    crtc[TV_CR30] = Hi(vtotal);
    crtc[TV_CR31] = Hi(lastLine);
    crtc[TV_CR32] = Hi(syncStart);
    crtc[TV_CR33] = Hi(lastLine);
    crtc[TV_CR76] = Hi(timing.tvHorzAdjust);
    crtc[TV_CR77] = Lo(timing.tvHorzAdjust);
    crtc[TV_CR78] = Hi(timing.tvVertAdjust);
    crtc[TV_CR79] = Lo(timing.tvVertAdjust);
    return 0;
}

} // namespace kvxtvout

// The span procedures: one function template over the state that changes the work per pixel
// (depth test, depth writes, fog, blending, texture environment) and one table of its 64
// members; the picker chooses a member per packet, so no loop tests state. Everything else that
// varies (depth and alpha functions, the alpha reference, colour writes, dithering, stipple, the
// pixel layout) comes as lane constants from the state record and costs the same whatever its
// value. The blend factors are a second family (64 members, one per pair of factors), called once
// per block of 8 pixels.
//
// A span runs in blocks of 8 pixels in SSE2 lanes of 16 bits. Attributes are interpolated in
// fixed point with 8 fraction bits: each block starts from the exact value at its first pixel
// (kept in double precision) plus per-lane offsets i * step, so no error accumulates along a row.
// A last block that would reach past the colour rectangle works on a copy of its pixels, so no
// access leaves the rectangle.
//
// Fragment order: texture environment, fog, alpha test, stipple, depth test, blending, dithering,
// then the colour and depth writes.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine3d/state.h"

namespace board::e3d {

struct ColorLanes {
    __m128i r, g, b, a;
};

namespace {

// ---- fixed-point lanes
// ---------------------------------------------------------------------------

constexpr double kFraction = 256.0;        // 8 fraction bits in the lanes
constexpr double kMaxStep = 134217728.0;   // 2^27: seven steps stay inside 32 bits
constexpr double kMaxValue = 1073741824.0; // 2^30

struct Interp {
    __m128i off0, off1; // i * step for lanes 0-3 and 4-7
    double value;       // at the current block's first pixel, in lane units
    double step8;
    std::int32_t bias; // subtracted before the lanes are packed to 16 bits
};

// NaN and the infinities go to the limits, so every conversion below is defined.
inline double ClampTo(double v, double lo, double hi) {
    return v > lo ? (v < hi ? v : hi) : lo;
}

// Lane units per attribute unit: colour and alpha bytes, depth in buffer units (z x 65535, biased
// by -32768 so the 16-bit pack saturates exactly to 0..65535), the fog byte as 256ths (250 becomes
// 256, no fog).
constexpr double kLaneScale[kLaneAttrs] = {
    kFraction, kFraction, kFraction, kFraction, 65535.0 * kFraction, 256.0 / 250.0 * kFraction};
constexpr std::int32_t kLaneBias[kLaneAttrs] = {0, 0, 0, 0, 32768 * 256, 0};

inline Interp MakeInterp(const Span& sp, int attr) {
    const LaneSteps& l = *sp.lanes;
    return Interp{_mm_load_si128(reinterpret_cast<const __m128i*>(l.offset[attr])),
                  _mm_load_si128(reinterpret_cast<const __m128i*>(l.offset[attr] + 4)),
                  sp.base[attr] * kLaneScale[attr], l.step8[attr], kLaneBias[attr]};
}

// The integer parts of the 8 lanes, saturated to 16 bits. The value is converted while it is not
// negative (so truncation is the floor); a negative value is below every range the lanes serve.
inline __m128i Lanes(const Interp& in) {
    const auto v = static_cast<std::int32_t>(ClampTo(in.value, 0.0, kMaxValue));
    const __m128i base = _mm_set1_epi32(v - in.bias);
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(base, in.off0), 8);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(base, in.off1), 8);
    return _mm_packs_epi32(lo, hi);
}

inline __m128i Load(const std::uint16_t (&lanes)[8]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

inline __m128i Clamp(__m128i v, __m128i lo, __m128i hi) {
    return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}

// round(x / 255) for 0 <= x <= 255 * 255, exactly.
inline __m128i Div255(__m128i x) {
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// (a < b & lt) | (a == b & eq) | (a > b & gt), signed 16-bit lanes.
inline __m128i Compare(__m128i a, __m128i b, __m128i lt, __m128i eq, __m128i gt) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmplt_epi16(a, b), lt),
                                     _mm_and_si128(_mm_cmpeq_epi16(a, b), eq)),
                        _mm_and_si128(_mm_cmpgt_epi16(a, b), gt));
}

// Lane i all ones where bit i of the index is set.
struct LaneMasks {
    alignas(16) std::uint16_t lanes[256][8];
};
constexpr LaneMasks MakeLaneMasks() {
    LaneMasks m{};
    for (int bits = 0; bits < 256; ++bits)
        for (int i = 0; i < 8; ++i)
            m.lanes[bits][i] = (bits >> i & 1) ? 0xFFFF : 0;
    return m;
}
constexpr LaneMasks kLaneMasks = MakeLaneMasks();

// ---- blending
// ------------------------------------------------------------------------------------

// The distinct factors (destination alpha is 1: the buffer keeps none).
enum Factor : int {
    kZero,
    kOne,
    kSrcColor,
    kOneMinusSrcColor,
    kSrcAlpha,
    kOneMinusSrcAlpha,
    kDstColor,
    kOneMinusDstColor,
    kFactors
};

template <int F> inline __m128i Term(__m128i c, __m128i srcC, __m128i srcA, __m128i dstC) {
    const __m128i c255 = _mm_set1_epi16(255);
    if constexpr (F == kZero)
        return _mm_setzero_si128();
    else if constexpr (F == kOne)
        return c;
    else if constexpr (F == kSrcColor)
        return Div255(_mm_mullo_epi16(c, srcC));
    else if constexpr (F == kOneMinusSrcColor)
        return Div255(_mm_mullo_epi16(c, _mm_sub_epi16(c255, srcC)));
    else if constexpr (F == kSrcAlpha)
        return Div255(_mm_mullo_epi16(c, srcA));
    else if constexpr (F == kOneMinusSrcAlpha)
        return Div255(_mm_mullo_epi16(c, _mm_sub_epi16(c255, srcA)));
    else if constexpr (F == kDstColor)
        return Div255(_mm_mullo_epi16(c, dstC));
    else
        return Div255(_mm_mullo_epi16(c, _mm_sub_epi16(c255, dstC)));
}

template <int S, int D> void BlendLanes(ColorLanes* src, const ColorLanes& dst) {
    const __m128i c255 = _mm_set1_epi16(255);
    auto channel = [&](__m128i s, __m128i d) {
        return _mm_min_epi16(_mm_add_epi16(Term<S>(s, s, src->a, d), Term<D>(d, s, src->a, d)),
                             c255);
    };
    src->r = channel(src->r, dst.r);
    src->g = channel(src->g, dst.g);
    src->b = channel(src->b, dst.b);
}

template <std::size_t... I>
constexpr std::array<BlendProc, kFactors * kFactors> MakeBlendTable(std::index_sequence<I...>) {
    return {&BlendLanes<I / kFactors, I % kFactors>...};
}
constexpr std::array<BlendProc, kFactors* kFactors> kBlendProcs =
    MakeBlendTable(std::make_index_sequence<kFactors * kFactors>{});
static_assert(kBlendProcs.size() == 64);

// Register factor codes 0-15 to the distinct factors.
constexpr Factor kFactorOfCode[16] = {kZero,
                                      kZero,
                                      kOne,
                                      kSrcColor,
                                      kOneMinusSrcColor,
                                      kSrcAlpha,
                                      kOneMinusSrcAlpha,
                                      kOne /* DST_ALPHA */,
                                      kZero /* ONE_MINUS_DST_ALPHA */,
                                      kDstColor,
                                      kOneMinusDstColor,
                                      kZero /* SRC_ALPHA_SATURATE */,
                                      kZero,
                                      kZero,
                                      kZero,
                                      kZero};

// ---- the span family ---------------------------------------------------------------------------

constexpr unsigned kKeyDepthTest = 1, kKeyDepthWrite = 2, kKeyFog = 4, kKeyBlend = 8;
constexpr unsigned kKeyEnvShift = 4; // two bits: kEnvNone .. kEnvReplace
constexpr unsigned kSpanKeys = 64;

template <unsigned K>
void DrawSpan(const DrawState& st, const Span& sp, const LodDerivatives& lod) {
    constexpr bool kDepthTest = (K & kKeyDepthTest) != 0;
    constexpr bool kDepthWrite = (K & kKeyDepthWrite) != 0;
    constexpr bool kDepth = kDepthTest || kDepthWrite;
    constexpr bool kFog = (K & kKeyFog) != 0;
    constexpr bool kBlend = (K & kKeyBlend) != 0;
    constexpr int kEnv = static_cast<int>(K >> kKeyEnvShift);

    const FragmentConstants& f = st.frag;
    std::uint8_t* crow = st.color.base + std::size_t(sp.y) * st.color.pitch + std::size_t(sp.x) * 2;
    std::uint8_t* zrow = nullptr;
    if constexpr (kDepth)
        zrow = st.depth.base + std::size_t(sp.y) * st.depth.pitch + std::size_t(sp.x) * 2;

    Interp ir = MakeInterp(sp, kAttrR);
    Interp ig = MakeInterp(sp, kAttrG);
    Interp ib = MakeInterp(sp, kAttrB);
    Interp ia = MakeInterp(sp, kAttrA);
    Interp iz{};
    if constexpr (kDepth)
        iz = MakeInterp(sp, kAttrZ);
    Interp ifog{};
    if constexpr (kFog)
        ifog = MakeInterp(sp, kAttrFog);

    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i depthLt = Load(f.depthLt), depthEq = Load(f.depthEq), depthGt = Load(f.depthGt);
    const __m128i alphaLt = Load(f.alphaLt), alphaEq = Load(f.alphaEq), alphaGt = Load(f.alphaGt);
    const __m128i alphaRef = Load(f.alphaRef);
    const __m128i colorWrite = Load(f.colorWrite);
    const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(f.redShift));
    const __m128i greenDrop = _mm_cvtsi32_si128(static_cast<int>(f.greenDrop));
    const __m128i greenMask = _mm_set1_epi16(static_cast<short>(f.greenMask));
    const __m128i mask5 = _mm_set1_epi16(31);
    const std::uint32_t stippleRow = sp.stipple[sp.y & 31];
    const std::uint16_t(*dither5)[8] = f.dither5[sp.y & 3];
    const std::uint16_t(*ditherG)[8] = st.color.rgb565 ? f.dither6[sp.y & 3] : f.dither5[sp.y & 3];

    for (std::int32_t i = 0; i < sp.n; i += 8) {
        const std::int32_t m = std::min<std::int32_t>(8, sp.n - i);
        const std::int32_t x = sp.x + i;
        std::uint8_t* cp = crow + std::size_t(i) * 2;
        std::uint8_t* zp = kDepth ? zrow + std::size_t(i) * 2 : nullptr;
        // A short last block reads and writes the row directly while its 8 pixels lie inside the
        // colour rectangle (the lanes past the span write back what they read), else it works on
        // a copy of its pixels.
        alignas(16) std::uint8_t ctail[16];
        alignas(16) std::uint8_t ztail[16];
        const bool copied = m < 8 && x + 8 > static_cast<std::int32_t>(st.color.width);
        if (copied) {
            std::memset(ctail, 0, sizeof ctail);
            std::memset(ztail, 0, sizeof ztail);
            std::memcpy(ctail, cp, std::size_t(m) * 2);
            cp = ctail;
            if constexpr (kDepth) {
                std::memcpy(ztail, zp, std::size_t(m) * 2);
                zp = ztail;
            }
        }
        std::uint32_t bits = std::rotr(stippleRow, x & 31) & 0xFF;
        if (m < 8)
            bits &= (1u << m) - 1;
        __m128i mask = Load(kLaneMasks.lanes[bits]);

        __m128i fz = zero, oldz = zero;
        if constexpr (kDepth) {
            fz = Lanes(iz);
            oldz = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zp)), sign);
        }
        if constexpr (kDepthTest)
            mask = _mm_and_si128(mask, Compare(fz, oldz, depthLt, depthEq, depthGt));

        if (_mm_movemask_epi8(mask) != 0) {
            ColorLanes c{Clamp(Lanes(ir), zero, c255), Clamp(Lanes(ig), zero, c255),
                         Clamp(Lanes(ib), zero, c255), Clamp(Lanes(ia), zero, c255)};
            if constexpr (kEnv != kEnvNone) {
                // A short block's lanes past the span hold texels too; they are masked off.
                TexelBlock t;
                st.sampler(st.texture, sp, i, m, lod, &t);
                const __m128i tr = Load(t.r), tg = Load(t.g), tb = Load(t.b), ta = Load(t.a);
                if constexpr (kEnv == kEnvModulate) {
                    c.r = Div255(_mm_mullo_epi16(c.r, tr));
                    c.g = Div255(_mm_mullo_epi16(c.g, tg));
                    c.b = Div255(_mm_mullo_epi16(c.b, tb));
                    c.a = Div255(_mm_mullo_epi16(c.a, ta));
                } else if constexpr (kEnv == kEnvDecal) {
                    const __m128i ia255 = _mm_sub_epi16(c255, ta);
                    c.r =
                        Div255(_mm_add_epi16(_mm_mullo_epi16(c.r, ia255), _mm_mullo_epi16(tr, ta)));
                    c.g =
                        Div255(_mm_add_epi16(_mm_mullo_epi16(c.g, ia255), _mm_mullo_epi16(tg, ta)));
                    c.b =
                        Div255(_mm_add_epi16(_mm_mullo_epi16(c.b, ia255), _mm_mullo_epi16(tb, ta)));
                } else {
                    c.r = tr;
                    c.g = tg;
                    c.b = tb;
                    c.a = Select(_mm_set1_epi16(static_cast<short>(st.texture.replaceAlpha)), ta,
                                 c.a);
                }
            }
            if constexpr (kFog) {
                const __m128i g = Clamp(Lanes(ifog), zero, _mm_set1_epi16(256));
                const __m128i ig256 = _mm_sub_epi16(_mm_set1_epi16(256), g);
                const __m128i half = _mm_set1_epi16(128);
                auto fogged = [&](__m128i v, const std::uint16_t(&fogc)[8]) {
                    return _mm_srli_epi16(
                        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, g),
                                                    _mm_mullo_epi16(Load(fogc), ig256)),
                                      half),
                        8);
                };
                c.r = fogged(c.r, f.fogR);
                c.g = fogged(c.g, f.fogG);
                c.b = fogged(c.b, f.fogB);
            }
            mask = _mm_and_si128(mask, Compare(c.a, alphaRef, alphaLt, alphaEq, alphaGt));

            const __m128i oldc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp));
            if constexpr (kBlend) {
                const ColorLanes d{
                    _mm_slli_epi16(_mm_and_si128(_mm_srl_epi16(oldc, redShift), mask5), 3),
                    _mm_sll_epi16(_mm_and_si128(_mm_srli_epi16(oldc, 5), greenMask), greenDrop),
                    _mm_slli_epi16(_mm_and_si128(oldc, mask5), 3), zero};
                st.blend(&c, d);
            }
            const __m128i r5 =
                _mm_srli_epi16(_mm_min_epi16(_mm_add_epi16(c.r, Load(dither5[x & 3])), c255), 3);
            const __m128i gn = _mm_srl_epi16(
                _mm_min_epi16(_mm_add_epi16(c.g, Load(ditherG[x & 3])), c255), greenDrop);
            const __m128i b5 =
                _mm_srli_epi16(_mm_min_epi16(_mm_add_epi16(c.b, Load(dither5[x & 3])), c255), 3);
            const __m128i pixel =
                _mm_or_si128(_mm_or_si128(_mm_sll_epi16(r5, redShift), _mm_slli_epi16(gn, 5)), b5);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cp),
                             Select(_mm_and_si128(mask, colorWrite), pixel, oldc));
            if constexpr (kDepthWrite)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(zp),
                                 _mm_xor_si128(Select(mask, fz, oldz), sign));
            if (copied) {
                std::memcpy(crow + std::size_t(i) * 2, ctail, std::size_t(m) * 2);
                if constexpr (kDepthWrite)
                    std::memcpy(zrow + std::size_t(i) * 2, ztail, std::size_t(m) * 2);
            }
        }
        ir.value += ir.step8;
        ig.value += ig.step8;
        ib.value += ib.step8;
        ia.value += ia.step8;
        if constexpr (kDepth)
            iz.value += iz.step8;
        if constexpr (kFog)
            ifog.value += ifog.step8;
    }
}

template <std::size_t... I>
constexpr std::array<SpanProc, kSpanKeys> MakeSpanTable(std::index_sequence<I...>) {
    return {&DrawSpan<I>...};
}
constexpr std::array<SpanProc, kSpanKeys> kSpanProcs =
    MakeSpanTable(std::make_index_sequence<kSpanKeys>{});
static_assert(kSpanProcs.size() == 64);

} // namespace

void PrepareLaneSteps(const double* step, LaneSteps* out) {
    for (int k = 0; k < kLaneAttrs; ++k) {
        const double s = ClampTo(step[k] * kLaneScale[k], -kMaxStep, kMaxStep);
        for (int i = 0; i < 8; ++i)
            out->offset[k][i] = static_cast<std::int32_t>(s * i);
        out->step8[k] = s * 8;
    }
}

SpanProc PickSpan(bool depthTest, bool depthWrite, bool fog, bool blend, int texEnv) {
    const unsigned key = (depthTest ? kKeyDepthTest : 0) | (depthWrite ? kKeyDepthWrite : 0) |
                         (fog ? kKeyFog : 0) | (blend ? kKeyBlend : 0) |
                         static_cast<unsigned>(texEnv & 3) << kKeyEnvShift;
    return kSpanProcs[key];
}

BlendProc PickBlend(std::uint32_t source, std::uint32_t destination) {
    return kBlendProcs[kFactorOfCode[source & 0xF] * kFactors + kFactorOfCode[destination & 0xF]];
}

} // namespace board::e3d

// The span chain's first and last stages: the clip stages (plain and stippled), the colour
// records' span stores (flat, smooth and general, RGBA and colour index, plain and masked), the
// stores that fan a span out to several colour buffers, and the colour records' span pick.
//
// A span is its first pixel's fragment plus a count; the pixels run rightwards on one row and the
// per-pixel increments travel in the primitive's __GLShade. The clip stage cuts a span to the
// clip box and into pieces of at most __GL_MAX_SPAN pixels (the 64 mask words the later stages
// hold), each piece's start advanced by the pixels before it, and hands them to stage 0 of the
// chain (stippled: its masked twin with the stipple words). Every stage leaves the span record
// as it found it.
#include <bit>

#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// The span start's interpolated values, saved to be restored exactly.
struct SpanValues {
    GLint x;
    GLfloat z, r, g, b, a;
    GLfloat s, t, q, fog;
};

inline SpanValues Save(const __GLFragment* s) {
    return {s->x, s->z, s->red, s->green, s->blue, s->alpha, s->s, s->t, s->q, s->fog};
}

inline void Restore(__GLFragment* s, const SpanValues& v) {
    s->x = v.x;
    s->z = v.z;
    s->red = v.r;
    s->green = v.g;
    s->blue = v.b;
    s->alpha = v.a;
    s->s = v.s;
    s->t = v.t;
    s->q = v.q;
    s->fog = v.fog;
}

// Moves the span start d pixels to the right, its interpolants by d increments (colour only when
// the shade marks it smooth; colour-index gradients of green, blue and alpha are zero).
inline void Advance(__GLFragment* s, const __GLShade* shade, GLint d) {
    const GLfloat n = GLfloat(d);
    s->x += d;
    if (shade->smooth) {
        s->red += n * shade->dColordx[0];
        s->green += n * shade->dColordx[1];
        s->blue += n * shade->dColordx[2];
        s->alpha += n * shade->dColordx[3];
    }
    if (shade->depth) {
        s->z += shade->dzdx * n;
    }
    if (shade->texture) {
        s->s += n * shade->dstqdx[0];
        s->t += n * shade->dstqdx[1];
        s->q += n * shade->dstqdx[2];
    }
    if (shade->fog) {
        s->fog += n * shade->dfogdx;
    }
}

template <bool Stippled>
void ClipSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count) {
    __GLContext* gc = draw->buffer.context;
    const GLint* box = gc->clipBox;
    const GLint x = span->x, y = span->y;
    if (count <= 0 || y < box[1] || y >= box[3] || x >= box[2] ||
        static_cast<long long>(x) + count <= box[0]) {
        return;
    }
    const SpanValues saved = Save(span);
    if (x < box[0]) {
        const GLint d = box[0] - x;
        Advance(span, shade, d);
        count -= d;
    }
    if (static_cast<long long>(span->x) + count > box[2]) {
        count = box[2] - span->x;
    }
    GLuint stipple = 0;
    if constexpr (Stippled) {
        stipple = gc->polygonStippleWords[y & 31];
    }
    while (count > 0) {
        const GLint piece = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
        if constexpr (Stippled) {
            // Bit 31 of the row word is window column 0 mod 32: rotated so that the span's first
            // pixel is bit 31, the same word serves every 32 pixels.
            const GLuint m = std::rotl(stipple, span->x & 31);
            if (m != 0) {
                GLuint masks[64];
                const GLint words = (piece + 31) >> 5;
                for (GLint w = 0; w < words; ++w) {
                    masks[w] = m;
                }
                if ((piece & 31) != 0) {
                    masks[words - 1] &= ~0u << (32 - (piece & 31));
                }
                gc->maskedSpanStages[0](draw, span, shade, piece, masks);
            }
        } else {
            gc->spanStages[0](draw, span, shade, piece);
        }
        count -= piece;
        if (count > 0) {
            Advance(span, shade, piece);
        }
    }
    Restore(span, saved);
}

// ---- the colour records' span stores
// -------------------------------------------------------------- The direct RGBA store of a span
// whose pixels need no blending, logic op or write mask: each component to an integer (nearest, or
// by the 4 x 4 dither), held to its clamp maximum, packed by the context's shifts and written
// straight into the row; the clip stage has already held the span to the clip box, which lies
// inside the buffers. The running colour steps by the increments (smooth) or stays (flat); Masked
// stores only where the word's bit is set.
struct Packer {
    GLfloat max[4];
    GLint maxInt[4];
    GLuint shift[4];
    GLuint keep[4]; // all ones for a field the format has, 0 for one beyond the pixel
};

inline Packer MakePacker(const __GLContext* gc, const __GLSwColorBuffer* b) {
    const __GLColorScale* s = b->activeScale;
    const GLint m[4] = {s->redClampMax, s->greenClampMax, s->blueClampMax, s->alphaClampMax};
    const GLuint sh[4] = {gc->redShift, gc->greenShift, gc->blueShift, gc->alphaShift};
    Packer p{};
    for (int i = 0; i < 4; ++i) {
        p.maxInt[i] = m[i];
        p.max[i] = GLfloat(m[i]);
        p.shift[i] = sh[i] < 32 ? sh[i] : 0;
        p.keep[i] = sh[i] < 32 ? ~0u : 0u;
    }
    return p;
}

// The packing of the common layouts with their shifts known at compile time: Generic reads the
// packer's; R5G6B5 (16-bit); A8R8G8B8 and X8R8G8B8 (32-bit with and without alpha bits).
enum class Layout { Generic, R5G6B5, A8R8G8B8, X8R8G8B8 };

template <Layout L> constexpr GLuint kShift[4] = {0, 0, 0, 0};
template <> inline constexpr GLuint kShift<Layout::R5G6B5>[4] = {11, 5, 0, 0};
template <> inline constexpr GLuint kShift<Layout::A8R8G8B8>[4] = {16, 8, 0, 24};
template <> inline constexpr GLuint kShift<Layout::X8R8G8B8>[4] = {16, 8, 0, 0};

template <bool Dither> inline GLuint Component(const Packer& p, int i, GLfloat v, GLint d) {
    if constexpr (Dither) {
        GLfloat t = v * 16.0f + 0.5f;
        t = t > 0.0f ? t : 0.0f;
        t = t < 268435456.0f ? t : 268435456.0f;
        const GLint c = (GLint(t) + d) >> 4;
        return GLuint(c < p.maxInt[i] ? c : p.maxInt[i]);
    } else {
        GLfloat t = v + 0.5f;
        t = t > 0.0f ? t : 0.0f;
        t = t < p.max[i] ? t : p.max[i];
        return GLuint(GLint(t));
    }
}

template <Layout L, bool Dither> inline GLuint Pack(const Packer& p, const GLfloat* c, GLint d) {
    if constexpr (L == Layout::Generic) {
        return ((Component<Dither>(p, 0, c[0], d) << p.shift[0]) & p.keep[0]) |
               ((Component<Dither>(p, 1, c[1], d) << p.shift[1]) & p.keep[1]) |
               ((Component<Dither>(p, 2, c[2], d) << p.shift[2]) & p.keep[2]) |
               ((Component<Dither>(p, 3, c[3], d) << p.shift[3]) & p.keep[3]);
    } else {
        constexpr const GLuint* s = kShift<L>;
        GLuint v = (Component<Dither>(p, 0, c[0], d) << s[0]) |
                   (Component<Dither>(p, 1, c[1], d) << s[1]) |
                   (Component<Dither>(p, 2, c[2], d) << s[2]);
        if constexpr (L == Layout::A8R8G8B8) {
            v |= Component<Dither>(p, 3, c[3], d) << s[3];
        }
        return v;
    }
}

inline Layout LayoutOf(const __GLContext* gc, const __GLSwColorBuffer* b) {
    const __GLColorScale* s = b->activeScale;
    const GLint bytes = b->buffer.elementSize;
    const bool rgb8 = gc->redShift == 16 && gc->greenShift == 8 && gc->blueShift == 0 &&
                      s->redClampMax == 255 && s->greenClampMax == 255 && s->blueClampMax == 255;
    if (bytes == 2 && gc->redShift == 11 && gc->greenShift == 5 && gc->blueShift == 0 &&
        gc->alphaShift >= 16 && s->redClampMax == 31 && s->greenClampMax == 63 &&
        s->blueClampMax == 31) {
        return Layout::R5G6B5;
    }
    if (bytes == 4 && rgb8 && gc->alphaShift == 24 && s->alphaClampMax == 255) {
        return Layout::A8R8G8B8;
    }
    if (bytes == 4 && rgb8 && gc->alphaShift >= 32) {
        return Layout::X8R8G8B8;
    }
    return Layout::Generic;
}

template <GLint P> inline void Put(GLubyte* at, GLuint v) {
    if constexpr (P == 1) {
        *at = GLubyte(v);
    } else if constexpr (P == 2) {
        const GLushort h = GLushort(v);
        __builtin_memcpy(at, &h, 2);
    } else if constexpr (P == 3) {
        at[0] = GLubyte(v);
        at[1] = GLubyte(v >> 8);
        at[2] = GLubyte(v >> 16);
    } else {
        __builtin_memcpy(at, &v, 4);
    }
}

template <GLint P, Layout L, bool Smooth, bool Dither, bool Masked>
void DirectSpan(__GLSwColorBuffer* buffer, const __GLFragment* span, const __GLShade* shade,
                GLint count, const GLuint* masks) {
    const __GLContext* gc = buffer->buffer.context;
    const Packer p = MakePacker(gc, buffer);
    GLubyte* at = __glSwColorAddress(buffer, span->x, span->y);
    GLfloat c[4] = {span->red, span->green, span->blue, span->alpha};
    const GLfloat d[4] = {shade->dColordx[0], shade->dColordx[1], shade->dColordx[2],
                          shade->dColordx[3]};
    const GLint* ditherRow = __glSwDitherMatrix[span->y & 3];
    GLuint flat = 0;
    if constexpr (!Smooth && !Dither) {
        for (int i = 0; i < 4; ++i) {
            flat |= (Component<false>(p, i, c[i], 0) << p.shift[i]) & p.keep[i];
        }
    }
    GLint x = span->x;
    for (GLint i = 0; i < count; ++i, ++x, at += P) {
        if constexpr (Masked) {
            if (((masks[i >> 5] >> (31 - (i & 31))) & 1u) == 0) {
                if constexpr (Smooth) {
                    for (int k = 0; k < 4; ++k) {
                        c[k] += d[k];
                    }
                }
                continue;
            }
        }
        GLuint v = flat;
        if constexpr (Smooth || Dither) {
            v = Pack<L, Dither>(p, c, Dither ? ditherRow[x & 3] : 0);
        }
        Put<P>(at, v);
        if constexpr (Smooth) {
            for (int k = 0; k < 4; ++k) {
                c[k] += d[k];
            }
        }
    }
}

template <bool Smooth, bool Masked>
bool TryDirectSpan(__GLSwColorBuffer* buffer, const __GLFragment* span, const __GLShade* shade,
                   GLint count, const GLuint* masks) {
    const __GLContext* gc = buffer->buffer.context;
    if (gc->enables.blend || gc->enables.colorLogicOp || gc->partialMask ||
        buffer->buffer.base == nullptr || !gc->formatInfo.rgbaMode) {
        return false;
    }
    const bool dither = gc->enables.dither != GL_FALSE;
    auto run = [&]<GLint P, Layout L>() {
        dither ? DirectSpan<P, L, Smooth, true, Masked>(buffer, span, shade, count, masks)
               : DirectSpan<P, L, Smooth, false, Masked>(buffer, span, shade, count, masks);
    };
    switch (LayoutOf(gc, buffer)) {
    case Layout::R5G6B5:
        run.template operator()<2, Layout::R5G6B5>();
        return true;
    case Layout::A8R8G8B8:
        run.template operator()<4, Layout::A8R8G8B8>();
        return true;
    case Layout::X8R8G8B8:
        run.template operator()<4, Layout::X8R8G8B8>();
        return true;
    default:
        break;
    }
    switch (buffer->buffer.elementSize) {
    case 2:
        run.template operator()<2, Layout::Generic>();
        return true;
    case 3:
        run.template operator()<3, Layout::Generic>();
        return true;
    case 4:
        run.template operator()<4, Layout::Generic>();
        return true;
    default:
        return false; // 1-byte pixels go through the index maps
    }
}

// Family member V: bit 0 smooth, bit 1 RGBA (else colour index). The running colour lives in the
// stack fragment and steps by the increments; flat spans keep the span's colour.
template <GLuint V>
void StoreSpan(__GLSwColorBuffer* buffer, __GLFragment* span, __GLShade* shade, GLint count) {
    constexpr bool smooth = (V & 1) != 0, rgba = (V & 2) != 0;
    if constexpr (rgba) {
        if (TryDirectSpan<smooth, false>(buffer, span, shade, count, nullptr)) {
            return;
        }
    }
    __GLFragment f = *span;
    const __GLColorBufferStoreProc store = buffer->store;
    const GLfloat dr = shade->dColordx[0], dg = shade->dColordx[1];
    const GLfloat db = shade->dColordx[2], da = shade->dColordx[3];
    for (GLint i = 0; i < count; ++i) {
        store(buffer, &f);
        ++f.x;
        if constexpr (smooth) {
            f.red += dr;
            if constexpr (rgba) {
                f.green += dg;
                f.blue += db;
                f.alpha += da;
            }
        }
    }
}

template <GLuint V>
void StoreMaskedSpan(__GLSwColorBuffer* buffer, __GLFragment* span, __GLShade* shade, GLint count,
                     GLuint* masks) {
    constexpr bool smooth = (V & 1) != 0, rgba = (V & 2) != 0;
    if constexpr (rgba) {
        if (TryDirectSpan<smooth, true>(buffer, span, shade, count, masks)) {
            return;
        }
    }
    __GLFragment f = *span;
    const __GLColorBufferStoreProc store = buffer->store;
    const GLfloat dr = shade->dColordx[0], dg = shade->dColordx[1];
    const GLfloat db = shade->dColordx[2], da = shade->dColordx[3];
    for (GLint w = 0; 32 * w < count; ++w) {
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        const GLuint word = masks[w];
        for (GLint i = 0; i < n; ++i) {
            if ((word >> (31 - i)) & 1u) {
                store(buffer, &f);
            }
            ++f.x;
            if constexpr (smooth) {
                f.red += dr;
                if constexpr (rgba) {
                    f.green += dg;
                    f.blue += db;
                    f.alpha += da;
                }
            }
        }
    }
}

// ---- the general stores and the textured alpha stage
// The running values of a general span: colour (stepped when smooth), s x w, t x w, q x w (when
// textured) and the fog value (when fogged). The plain forms take smooth, textured and fogged
// from the shade's flags, the masked forms from the context (shade model, texturing, FOG).
struct GeneralWalk {
    __GLFragment f;
    GLfloat dr, dg, db, da;
    GLfloat ds, dt, dq, dfog;
    bool textured, fogged;

    GeneralWalk(const __GLContext* gc, const __GLFragment* span, const __GLShade* shade,
                bool masked)
        : f(*span) {
        const bool smooth =
            masked ? gc->lighting.shadeModel == GL_SMOOTH : shade->smooth != GL_FALSE;
        textured = masked ? gc->texturingActive != GL_FALSE : shade->texture != GL_FALSE;
        fogged = masked ? gc->enables.fog != GL_FALSE : shade->fog != GL_FALSE;
        dr = smooth ? shade->dColordx[0] : 0.0f;
        dg = smooth ? shade->dColordx[1] : 0.0f;
        db = smooth ? shade->dColordx[2] : 0.0f;
        da = smooth ? shade->dColordx[3] : 0.0f;
        ds = textured ? shade->dstqdx[0] : 0.0f;
        dt = textured ? shade->dstqdx[1] : 0.0f;
        dq = textured ? shade->dstqdx[2] : 0.0f;
        dfog = fogged ? shade->dfogdx : 0.0f;
    }

    // The pixel's colour after texturing (at s/q, t/q, 0 for q = 0, with the pixel's level of
    // detail) and fog, in `out`.
    void Shade(__GLContext* gc, const __GLShade* shade, __GLFragment* out) const {
        *out = f;
        if (textured) {
            const GLfloat q = f.q;
            const GLfloat rho2 = gc->texLodPolygonProc(gc, shade, f.s, f.t, q);
            const GLfloat iq = q != 0.0f ? 1.0f / q : 0.0f;
            gc->textureProc(gc, out, f.s * iq, f.t * iq, rho2);
        }
        if (fogged) {
            gc->fogSpanProc(gc, out, f.fog);
        }
    }

    void Step() {
        ++f.x;
        f.red += dr;
        f.green += dg;
        f.blue += db;
        f.alpha += da;
        f.s += ds;
        f.t += dt;
        f.q += dq;
        f.fog += dfog;
    }
};

inline bool MaskBit(const GLuint* masks, GLint i) {
    return ((masks[i >> 5] >> (31 - (i & 31))) & 1u) != 0;
}

// The general stores: every pixel (masked: every pixel whose bit is set) textured and fogged as
// the state asks and stored through the colour record's store; behind the textured alpha stage
// the colours that stage worked out.
template <bool Masked>
void StoreGeneral(__GLSwColorBuffer* buffer, __GLFragment* span, __GLShade* shade, GLint count,
                  GLuint* masks) {
    __GLContext* gc = buffer->buffer.context;
    GeneralWalk walk(gc, span, shade, Masked);
    const GLfloat(*colors)[4] = shade->spanColors;
    const bool plain = !walk.textured && !walk.fogged;
    const __GLColorBufferStoreProc store = buffer->store;
    __GLFragment c;
    for (GLint i = 0; i < count; ++i, walk.Step()) {
        if (Masked && !MaskBit(masks, i)) {
            continue;
        }
        if (colors != nullptr) {
            c = walk.f;
            c.red = colors[i][0];
            c.green = colors[i][1];
            c.blue = colors[i][2];
            c.alpha = colors[i][3];
            store(buffer, &c);
        } else if (plain) {
            store(buffer, &walk.f);
        } else {
            walk.Shade(gc, shade, &c);
            store(buffer, &c);
        }
    }
}

// ---- the textured stores
// A run of worked-out colours stored straight into the row (the direct stores' conditions and
// packing); Masked stores only where the word's bit is set.
template <GLint P, Layout L, bool Dither, bool Masked>
void DirectColors(__GLSwColorBuffer* buffer, GLint x, GLint y, GLint count, const GLuint* masks,
                  const GLfloat (*colors)[4]) {
    const Packer p = MakePacker(buffer->buffer.context, buffer);
    GLubyte* at = __glSwColorAddress(buffer, x, y);
    const GLint* ditherRow = __glSwDitherMatrix[y & 3];
    for (GLint i = 0; i < count; ++i, at += P) {
        if (Masked && !MaskBit(masks, i)) {
            continue;
        }
        Put<P>(at, Pack<L, Dither>(p, colors[i], Dither ? ditherRow[(x + i) & 3] : 0));
    }
}

// The colours of a run stored as the general store stores them: straight into the row where the
// direct stores apply, else pixel by pixel through the colour record's store.
template <bool Masked>
void StoreColors(__GLSwColorBuffer* buffer, const __GLFragment& at, GLint count,
                 const GLuint* masks, const GLfloat (*colors)[4]) {
    const __GLContext* gc = buffer->buffer.context;
    if (!gc->enables.blend && !gc->enables.colorLogicOp && !gc->partialMask &&
        buffer->buffer.base != nullptr && gc->formatInfo.rgbaMode) {
        const bool dither = gc->enables.dither != GL_FALSE;
        auto run = [&]<GLint P, Layout L>() {
            dither ? DirectColors<P, L, true, Masked>(buffer, at.x, at.y, count, masks, colors)
                   : DirectColors<P, L, false, Masked>(buffer, at.x, at.y, count, masks, colors);
        };
        switch (LayoutOf(gc, buffer)) {
        case Layout::R5G6B5:
            run.template operator()<2, Layout::R5G6B5>();
            return;
        case Layout::A8R8G8B8:
            run.template operator()<4, Layout::A8R8G8B8>();
            return;
        case Layout::X8R8G8B8:
            run.template operator()<4, Layout::X8R8G8B8>();
            return;
        default:
            break;
        }
        switch (buffer->buffer.elementSize) {
        case 2:
            run.template operator()<2, Layout::Generic>();
            return;
        case 3:
            run.template operator()<3, Layout::Generic>();
            return;
        case 4:
            run.template operator()<4, Layout::Generic>();
            return;
        default:
            break; // 1-byte pixels go through the index maps
        }
    }
    const __GLColorBufferStoreProc store = buffer->store;
    __GLFragment c = at;
    for (GLint i = 0; i < count; ++i, ++c.x) {
        if (Masked && !MaskBit(masks, i)) {
            continue;
        }
        c.red = colors[i][0];
        c.green = colors[i][1];
        c.blue = colors[i][2];
        c.alpha = colors[i][3];
        store(buffer, &c);
    }
}

// The textured stores: the texture's span procedure works out the colours of up to 64 pixels at a
// time, which are then stored. Spans the procedure does not cover (fogged, untextured, or behind
// the textured alpha stage, which has the colours already) go to the general store.
template <bool Masked>
void StoreTextured(__GLSwColorBuffer* buffer, __GLFragment* span, __GLShade* shade, GLint count,
                   GLuint* masks) {
    __GLContext* gc = buffer->buffer.context;
    const __GLTextureState* texture = gc->currentTexture;
    GeneralWalk walk(gc, span, shade, Masked);
    if (shade->spanColors != nullptr || !walk.textured || walk.fogged || texture == nullptr ||
        texture->spanProc == nullptr) {
        StoreGeneral<Masked>(buffer, span, shade, count, masks);
        return;
    }
    const GLfloat steps[7] = {walk.dr, walk.dg, walk.db, walk.da, walk.ds, walk.dt, walk.dq};
    constexpr GLint kRun = 64;
    GLfloat colors[kRun][4];
    for (GLint done = 0; done < count; done += kRun) {
        const GLint n = count - done < kRun ? count - done : kRun;
        const GLuint* m = Masked ? masks + done / 32 : nullptr;
        const __GLFragment at = walk.f;
        texture->spanProc(gc, &walk.f, shade, steps, n, m, colors);
        StoreColors<Masked>(buffer, at, n, m, colors);
        walk.f.x += n;
    }
}

// The textured alpha stage (the first stage when texturing and an alpha test apply): textures
// and fogs each pixel once, tests its alpha, keeps the colours with the span for the store, and
// hands on only the passing pixels, so that stencil and depth never see a fragment the alpha
// test rejects.
template <bool Masked>
void TextureAlphaTest(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count,
                      GLuint* masks) {
    __GLContext* gc = draw->buffer.context;
    count = count < __GL_MAX_SPAN ? count : __GL_MAX_SPAN;
    GeneralWalk walk(gc, span, shade, Masked);
    GLfloat colors[__GL_MAX_SPAN][4];
    GLuint out[64];
    GLint passed = 0;
    __GLFragment c;
    for (GLint w = 0; 32 * w < count; ++w) {
        const GLint n = count - 32 * w < 32 ? count - 32 * w : 32;
        const GLuint in = Masked ? masks[w] : ~0u;
        GLuint word = 0;
        for (GLint b = 0; b < n; ++b, walk.Step()) {
            if (((in >> (31 - b)) & 1u) == 0) {
                continue;
            }
            walk.Shade(gc, shade, &c);
            GLfloat* color = colors[32 * w + b];
            color[0] = c.red;
            color[1] = c.green;
            color[2] = c.blue;
            color[3] = c.alpha;
            if (__glSwAlphaTestPasses(gc, __glTruncToInt(c.alpha * 65536.0f + 0.5f) >> 16)) {
                word |= 1u << (31 - b);
                ++passed;
            }
        }
        out[w] = word;
    }
    if (passed == 0) {
        return;
    }
    const GLfloat(*saved)[4] = shade->spanColors;
    shade->spanColors = colors;
    if (!Masked && passed == count) {
        gc->spanStages[1](draw, span, shade, count);
    } else {
        gc->maskedSpanStages[1](draw, span, shade, count, out);
    }
    shade->spanColors = saved;
}

// ---- several buffers
// ------------------------------------------------------------------------------ Column: 0
// FRONT_AND_BACK, 1 FRONT, 2 BACK, 3 LEFT, 4 RIGHT; the buffers in the order they store.
template <GLuint Column, typename Body> inline void ForEachBuffer(__GLContext* gc, Body body) {
    __GLSwColorBuffer* const list[5][4] = {
        {gc->frontBuffer, gc->frontRightBuffer, gc->backBuffer, gc->backRightBuffer},
        {gc->frontBuffer, gc->frontRightBuffer, nullptr, nullptr},
        {gc->backBuffer, gc->backRightBuffer, nullptr, nullptr},
        {gc->frontBuffer, gc->backBuffer, nullptr, nullptr},
        {gc->frontRightBuffer, gc->backRightBuffer, nullptr, nullptr}};
    for (__GLSwColorBuffer* b : list[Column]) {
        if (b != nullptr) {
            body(b);
        }
    }
}

template <GLuint Column>
void StoreSpanBuffers(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count) {
    ForEachBuffer<Column>(draw->buffer.context,
                          [&](__GLSwColorBuffer* b) { b->spanStore(b, span, shade, count); });
}

template <GLuint Column>
void StoreMaskedSpanBuffers(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                            GLint count, GLuint* masks) {
    ForEachBuffer<Column>(draw->buffer.context, [&](__GLSwColorBuffer* b) {
        b->maskedSpanStore(b, span, shade, count, masks);
    });
}

} // namespace

void __glSwClipSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count) {
    ClipSpan<false>(draw, span, shade, count);
}
void __glSwClipStippledSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                            GLint count) {
    ClipSpan<true>(draw, span, shade, count);
}

void __glSwStoreSpanIndexFlat(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpan<0>(b, s, h, n);
}
void __glSwStoreSpanIndexSmooth(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpan<1>(b, s, h, n);
}
void __glSwStoreSpanRGBAFlat(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpan<2>(b, s, h, n);
}
void __glSwStoreSpanRGBASmooth(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpan<3>(b, s, h, n);
}
void __glSwStoreMaskedSpanIndexFlat(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                    GLuint* m) {
    StoreMaskedSpan<0>(b, s, h, n, m);
}
void __glSwStoreMaskedSpanIndexSmooth(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                      GLuint* m) {
    StoreMaskedSpan<1>(b, s, h, n, m);
}
void __glSwStoreMaskedSpanRGBAFlat(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                   GLuint* m) {
    StoreMaskedSpan<2>(b, s, h, n, m);
}
void __glSwStoreMaskedSpanRGBASmooth(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                     GLuint* m) {
    StoreMaskedSpan<3>(b, s, h, n, m);
}
void __glSwTextureAlphaTestSpan(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    TextureAlphaTest<false>(d, s, h, n, nullptr);
}
void __glSwTextureAlphaTestMaskedSpan(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                                      GLuint* m) {
    TextureAlphaTest<true>(d, s, h, n, m);
}
void __glSwStoreSpanGeneral(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreGeneral<false>(b, s, h, n, nullptr);
}
void __glSwStoreMaskedSpanGeneral(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                  GLuint* m) {
    StoreGeneral<true>(b, s, h, n, m);
}

void __glSwStoreSpanTextured(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n) {
    StoreTextured<false>(b, s, h, n, nullptr);
}
void __glSwStoreMaskedSpanTextured(__GLSwColorBuffer* b, __GLFragment* s, __GLShade* h, GLint n,
                                   GLuint* m) {
    StoreTextured<true>(b, s, h, n, m);
}

void __glSwStoreSpanFrontAndBack(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpanBuffers<0>(d, s, h, n);
}
void __glSwStoreSpanFront(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpanBuffers<1>(d, s, h, n);
}
void __glSwStoreSpanBack(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpanBuffers<2>(d, s, h, n);
}
void __glSwStoreSpanLeft(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpanBuffers<3>(d, s, h, n);
}
void __glSwStoreSpanRight(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n) {
    StoreSpanBuffers<4>(d, s, h, n);
}
void __glSwStoreMaskedSpanFrontAndBack(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                                       GLuint* m) {
    StoreMaskedSpanBuffers<0>(d, s, h, n, m);
}
void __glSwStoreMaskedSpanFront(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                                GLuint* m) {
    StoreMaskedSpanBuffers<1>(d, s, h, n, m);
}
void __glSwStoreMaskedSpanBack(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                               GLuint* m) {
    StoreMaskedSpanBuffers<2>(d, s, h, n, m);
}
void __glSwStoreMaskedSpanLeft(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                               GLuint* m) {
    StoreMaskedSpanBuffers<3>(d, s, h, n, m);
}
void __glSwStoreMaskedSpanRight(__GLSwColorBuffer* d, __GLFragment* s, __GLShade* h, GLint n,
                                GLuint* m) {
    StoreMaskedSpanBuffers<4>(d, s, h, n, m);
}

// The colour records' span stores for the state: the textured store when the texture has a span
// procedure and fog is off, the general store when texturing or fog is on, else flat or smooth by
// the shade model; then the write masks.
void __glSwPickRGBASpanProcs(__GLContext* gc, __GLSwColorBuffer* buffer) {
    if (gc->texturingActive && !gc->enables.fog && gc->currentTexture != nullptr &&
        gc->currentTexture->spanProc != nullptr) {
        buffer->spanStore = __glSwStoreSpanTextured;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanTextured;
    } else if (gc->texturingActive || gc->enables.fog) {
        buffer->spanStore = __glSwStoreSpanGeneral;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanGeneral;
    } else if (gc->lighting.shadeModel == GL_FLAT) {
        buffer->spanStore = __glSwStoreSpanRGBAFlat;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanRGBAFlat;
    } else {
        buffer->spanStore = __glSwStoreSpanRGBASmooth;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanRGBASmooth;
    }
    __glSwComputeWriteMasks(gc, buffer);
}

void __glSwPickIndexSpanProcs(__GLContext* gc, __GLSwColorBuffer* buffer) {
    if (gc->enables.fog) {
        buffer->spanStore = __glSwStoreSpanGeneral;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanGeneral;
    } else if (gc->lighting.shadeModel == GL_FLAT) {
        buffer->spanStore = __glSwStoreSpanIndexFlat;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanIndexFlat;
    } else {
        buffer->spanStore = __glSwStoreSpanIndexSmooth;
        buffer->maskedSpanStore = __glSwStoreMaskedSpanIndexSmooth;
    }
    __glSwComputeWriteMasks(gc, buffer);
}

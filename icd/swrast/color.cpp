// The colour buffers' pixel workers: store one fragment, fetch one pixel, clear the clip box, for
// RGBA and colour-index buffers, one instance per pixel size (1 to 4 bytes, least significant byte
// first, as the frame buffer stores them), so that no pixel goes through a procedure pointer. A
// 1-byte buffer translates pixels through the context's index map and reverse index map; wider
// colour-index buffers store the index itself (the maps have 256 entries).
//
// Colours arrive in units of the record's active colour scale. A component becomes an integer by
// the 4 x 4 dither when DITHER is enabled, else to nearest (truncate(v + 0.5)); RGBA components are
// then clamped to their clamp maxima and packed by the context's shifts. The logic op and the
// write masks read the destination only when they apply.
#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// Built byte by byte, so the address needs no alignment and a 3-byte pixel is read without
// touching the byte after it. With P = 3 the bytes 56 34 12 (hex) give 0x123456.
template <GLint P> inline GLuint ReadPixel(const GLubyte* p) {
    GLuint v = p[0];
    if constexpr (P >= 2) {
        v |= GLuint(p[1]) << 8;
    }
    if constexpr (P >= 3) {
        v |= GLuint(p[2]) << 16;
    }
    if constexpr (P >= 4) {
        v |= GLuint(p[3]) << 24;
    }
    return v;
}

// The inverse of ReadPixel. Bits of v above the pixel's P bytes are dropped, and the neighbouring
// pixel is left alone, which matters for 3-byte pixels lying side by side.
template <GLint P> inline void WritePixel(GLubyte* p, GLuint v) {
    p[0] = GLubyte(v);
    if constexpr (P >= 2) {
        p[1] = GLubyte(v >> 8);
    }
    if constexpr (P >= 3) {
        p[2] = GLubyte(v >> 16);
    }
    if constexpr (P >= 4) {
        p[3] = GLubyte(v >> 24);
    }
}

// A stored pixel as the packed value (through the reverse index map for 1-byte pixels), and back.
template <GLint P> inline GLuint Unmap(const __GLContext* gc, GLuint pixel) {
    if constexpr (P == 1) {
        return gc->reverseIndexMap[pixel & 0xFF];
    } else {
        return pixel;
    }
}
// The AND with 0xFF keeps the lookup inside the 256-entry map whatever high bits a logic op or
// merge left in the value.
template <GLint P> inline GLuint Map(const __GLContext* gc, GLuint value) {
    if constexpr (P == 1) {
        return gc->indexMap[value & 0xFF];
    } else {
        return value;
    }
}

// The matrix entry is chosen by the low two bits of the window position, so the same pixel gets
// the same threshold in a store and in a clear.
inline GLint ToInteger(GLfloat v, bool dither, GLint x, GLint y) {
    return dither ? __glDitherToInt(v, __glSwDitherMatrix[y & 3][x & 3]) : __glNearestToInt(v);
}

// c must point at four consecutive floats in the order red, green, blue, alpha; StoreRGBA passes
// the address of the fragment's red and relies on that layout. All four components share one
// matrix entry.
inline GLuint PackFragment(const __GLContext* gc, const __GLSwColorBuffer* buffer, const GLfloat* c,
                           bool dither, GLint x, GLint y) {
    return __glSwPackRGBA(gc, buffer, ToInteger(c[0], dither, x, y), ToInteger(c[1], dither, x, y),
                          ToInteger(c[2], dither, x, y), ToInteger(c[3], dither, x, y));
}

// ---- RGBA ---------------------------------------------------------------------------------------
template <GLint P> void StoreRGBA(__GLSwColorBuffer* buffer, const __GLFragment* fragment) {
    __GLContext* gc = buffer->buffer.context;
    const GLint x = fragment->x, y = fragment->y;
    // Tested before any address is formed: a buffer without memory or a fragment outside the clip
    // box is dropped silently.
    if (buffer->buffer.base == nullptr || !__glSwInClipBox(gc, x, y)) {
        return;
    }
    __GLFragment scratch;
    // Blending may hand back another fragment, so position and depth are put in the scratch one
    // first. From here on the colours are read through the returned pointer, while x and y stay
    // the copies taken at the top.
    if (gc->enables.blend) {
        scratch.x = x;
        scratch.y = y;
        scratch.z = fragment->z;
        fragment = gc->blendProc(gc, buffer, fragment, &scratch);
    }
    GLuint value = PackFragment(gc, buffer, &fragment->red, gc->enables.dither, x, y);
    if constexpr (P == 1) {
        value &= 0xFF;
    }
    GLubyte* at = __glSwColorAddress(buffer, x, y);
    // The destination is unmapped first, because the logic op and the masks work on packed values,
    // not on the index map's entries.
    if (gc->partialMask || gc->enables.colorLogicOp) {
        const GLuint destination = Unmap<P>(gc, ReadPixel<P>(at));
        if (gc->enables.colorLogicOp) {
            // Ops such as GL_SET or GL_INVERT set bits beyond the pixel's fields; the AND cuts the
            // result back to the bits that the two masks cover.
            value = __glSwApplyLogicOp(gc->colorBuffer.logicOp, value, destination) &
                    (gc->writableBits | gc->protectedBits);
        }
        // This comes after the logic op, so the op sees the full source and the protected bits
        // still end as they were. With writable 0x00FFFF and protected 0xFF0000, value 0x123456
        // over 0xABCDEF stores 0xAB3456.
        if (gc->partialMask) {
            value = (value & gc->writableBits) | (destination & gc->protectedBits);
        }
    }
    WritePixel<P>(at, Map<P>(gc, value));
}

// Unlike the store, this makes no clip-box test: the caller must give a position inside the
// buffer. Without memory the result array is left untouched.
template <GLint P> void FetchRGBA(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* result) {
    const __GLContext* gc = buffer->buffer.context;
    if (buffer->buffer.base == nullptr) {
        return;
    }
    const GLuint pixel = Unmap<P>(gc, ReadPixel<P>(__glSwColorAddress(buffer, x, y)));
    // The fields come back as whole numbers in the same scaled units that StoreRGBA takes, so a
    // fetched colour can be stored again without rescaling.
    const __GLColorScale* s = buffer->activeScale;
    result[0] = GLfloat(__glSwExtractField(pixel, gc->redShift, GLuint(s->redClampMax)));
    result[1] = GLfloat(__glSwExtractField(pixel, gc->greenShift, GLuint(s->greenClampMax)));
    result[2] = GLfloat(__glSwExtractField(pixel, gc->blueShift, GLuint(s->blueClampMax)));
    // Without alpha bits (at any pixel size) alpha reads as full intensity.
    if (gc->formatInfo.alphaBits != 0) {
        result[3] = GLfloat(__glSwExtractField(pixel, gc->alphaShift, GLuint(s->alphaClampMax)));
    } else {
        result[3] = s->alphaMax;
    }
}

// True when truncation loses nothing: 127.0 passes, 127.5 does not. The clears use it to send a
// whole-numbered value down the undithered path.
bool IsIntegral(GLfloat v) {
    return v == GLfloat(__glTruncToInt(v));
}

template <GLint P> void ClearRGBA(__GLSwColorBuffer* buffer) {
    __GLContext* gc = buffer->buffer.context;
    // The box is half open: x1 and y1 are the first column and row outside it, so equal edges mean
    // an empty box and nothing is cleared.
    const GLint x0 = gc->clipBox[0], y0 = gc->clipBox[1], x1 = gc->clipBox[2], y1 = gc->clipBox[3];
    if (buffer->buffer.base == nullptr || x1 <= x0 || y1 <= y0) {
        return;
    }
    const GLfloat* c = buffer->clearValue;
    const bool partial = gc->partialMask;
    const GLuint writable = gc->writableBits, kept = gc->protectedBits;
    // Alpha is not consulted: if red, green and blue are whole, a fractional alpha alone does not
    // bring in the dithered path.
    const bool dither =
        gc->enables.dither && !(IsIntegral(c[0]) && IsIntegral(c[1]) && IsIntegral(c[2]));
    if (dither) {
        // The dithered value depends on x AND 3 and y AND 3 only: 16 packed values, then lookups.
        GLuint pattern[4][4];
        for (GLint j = 0; j < 4; ++j) {
            for (GLint i = 0; i < 4; ++i) {
                // i stands for x and j for y, matching the row-then-column lookup below.
                pattern[j][i] = PackFragment(gc, buffer, c, true, i, j);
                if constexpr (P == 1) {
                    pattern[j][i] &= 0xFF;
                }
            }
        }
        for (GLint y = y0; y < y1; ++y) {
            // Indexed by window position, not by distance from the box's corner, so the pattern
            // continues across separately cleared boxes. A box starting at x0 = 5 begins with
            // entry 1 of the row.
            const GLuint* row = pattern[y & 3];
            // The address is worked out afresh for each row, which leaves the row order and stride
            // to the address helper; only steps within a row are taken as P bytes.
            GLubyte* at = __glSwColorAddress(buffer, x0, y);
            for (GLint x = x0; x < x1; ++x, at += P) {
                GLuint value = row[x & 3];
                if (partial) {
                    value = (value & writable) | (Unmap<P>(gc, ReadPixel<P>(at)) & kept);
                }
                WritePixel<P>(at, Map<P>(gc, value));
            }
        }
        return;
    }
    // Here the components are truncated, not rounded as in an undithered store: 127.6 clears to
    // 127. The protected bits are removed at once, so the loop below can simply OR in the kept
    // ones.
    GLuint value = __glSwPackRGBA(gc, buffer, __glTruncToInt(c[0]), __glTruncToInt(c[1]),
                                  __glTruncToInt(c[2]), __glTruncToInt(c[3])) &
                   writable;
    if constexpr (P == 1) {
        value &= 0xFF;
    }
    // Without protected bits every pixel gets the same bytes, so the index map is consulted once
    // for the whole box.
    const GLuint stored = Map<P>(gc, value);
    for (GLint y = y0; y < y1; ++y) {
        GLubyte* at = __glSwColorAddress(buffer, x0, y);
        if (partial) {
            for (GLint x = x0; x < x1; ++x, at += P) {
                // The map has to be applied after the merge, since the kept bits, and with them
                // the map entry, can differ from pixel to pixel.
                WritePixel<P>(at, Map<P>(gc, value | (Unmap<P>(gc, ReadPixel<P>(at)) & kept)));
            }
        } else {
            for (GLint x = x0; x < x1; ++x, at += P) {
                WritePixel<P>(at, stored);
            }
        }
    }
}

// ---- colour index -------------------------------------------------------------------------------
// An index converted to an integer, taken as unsigned and held to the index mask: a negative
// integer, like one above the mask, becomes the mask.
inline GLuint HoldIndex(GLint index, GLuint indexMask) {
    // As unsigned, -1 is 0xFFFFFFFF; with a mask of 255 both -1 and 300 give 255, while 200 passes
    // unchanged. The index saturates and does not wrap.
    const GLuint u = GLuint(index);
    return u > indexMask ? indexMask : u;
}

// The index travels in the fragment's red component; the other components are not read and no
// blending is done.
template <GLint P> void StoreIndex(__GLSwColorBuffer* buffer, const __GLFragment* fragment) {
    __GLContext* gc = buffer->buffer.context;
    const GLint x = fragment->x, y = fragment->y;
    if (buffer->buffer.base == nullptr || !__glSwInClipBox(gc, x, y)) {
        return;
    }
    const GLuint indexMask = buffer->activeScale->indexMask;
    GLuint value = HoldIndex(ToInteger(fragment->red, gc->enables.dither, x, y), indexMask);
    GLubyte* at = __glSwColorAddress(buffer, x, y);
    if (gc->enables.indexLogicOp) {
        const GLuint destination = Unmap<P>(gc, ReadPixel<P>(at));
        // Inverting ops set high bits, so the result is cut back again: to the whole byte for
        // 1-byte pixels, to the index mask for wider ones.
        value = __glSwApplyLogicOp(gc->colorBuffer.logicOp, value, destination) &
                (P == 1 ? 0xFFu : indexMask);
        if (gc->partialMask) {
            value = (value & gc->writableBits) | (destination & gc->protectedBits);
        }
    } else if (gc->partialMask) {
        // Without a logic op the destination is read only for its protected bits.
        value = (value & gc->writableBits) | (Unmap<P>(gc, ReadPixel<P>(at)) & gc->protectedBits);
    }
    WritePixel<P>(at, Map<P>(gc, value));
}

// The index goes into the first component, where StoreIndex looks for it, and the other three are
// zeroed. As in FetchRGBA, the position is not checked and a buffer without memory leaves the
// result untouched.
template <GLint P> void FetchIndex(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* result) {
    if (buffer->buffer.base == nullptr) {
        return;
    }
    const __GLContext* gc = buffer->buffer.context;
    result[0] = GLfloat(Unmap<P>(gc, ReadPixel<P>(__glSwColorAddress(buffer, x, y))));
    result[1] = result[2] = result[3] = 0.0f;
}

template <GLint P> void ClearIndex(__GLSwColorBuffer* buffer) {
    __GLContext* gc = buffer->buffer.context;
    const GLint x0 = gc->clipBox[0], y0 = gc->clipBox[1], x1 = gc->clipBox[2], y1 = gc->clipBox[3];
    if (buffer->buffer.base == nullptr || x1 <= x0 || y1 <= y0) {
        return;
    }
    // Only the first component of the clear value counts for an index buffer.
    const GLfloat c = buffer->clearValue[0];
    const GLuint indexMask = buffer->activeScale->indexMask;
    const bool partial = gc->partialMask;
    const GLuint writable = gc->writableBits, kept = gc->protectedBits;
    if (IsIntegral(c) || !gc->enables.dither) {
        // A clear index above the mask is held to it before conversion: with a mask of 255, 300.0
        // clears to 255. Other values are truncated.
        GLuint value = c > GLfloat(indexMask) ? indexMask : __glTruncToUint(c, indexMask);
        value &= writable;
        for (GLint y = y0; y < y1; ++y) {
            GLubyte* at = __glSwColorAddress(buffer, x0, y);
            for (GLint x = x0; x < x1; ++x, at += P) {
                // The value already lacks the protected bits, so an OR is enough to merge in the
                // kept ones.
                const GLuint v = partial ? value | (Unmap<P>(gc, ReadPixel<P>(at)) & kept) : value;
                WritePixel<P>(at, Map<P>(gc, v));
            }
        }
        return;
    }
    // The dithered index is worked out for each pixel in turn, with no pattern table as in
    // ClearRGBA.
    for (GLint y = y0; y < y1; ++y) {
        GLubyte* at = __glSwColorAddress(buffer, x0, y);
        for (GLint x = x0; x < x1; ++x, at += P) {
            // Taken as a byte, then held to the mask.
            GLuint v = GLuint(__glDitherToInt(c, __glSwDitherMatrix[y & 3][x & 3])) & 0xFF;
            v = v > indexMask ? indexMask : v;
            if (partial) {
                v = (v & writable) | (Unmap<P>(gc, ReadPixel<P>(at)) & kept);
            }
            WritePixel<P>(at, Map<P>(gc, v));
        }
    }
}

} // namespace

// The clamp maxima come from the buffer's active scale but the shifts from the context, so both
// must describe the same pixel layout.
GLuint __glSwPackRGBA(const __GLContext* gc, const __GLSwColorBuffer* buffer, GLint r, GLint g,
                      GLint b, GLint a) {
    const __GLColorScale* s = buffer->activeScale;
    // Clamping before the shift keeps a component out of its neighbours' fields: with a maximum of
    // 255, 300 packs as 255 and -3 as 0.
    auto clamp = [](GLint v, GLint max) { return GLuint(v < 0 ? 0 : (v > max ? max : v)); };
    return __glSwShiftField(clamp(a, s->alphaClampMax), gc->alphaShift) |
           __glSwShiftField(clamp(g, s->greenClampMax), gc->greenShift) |
           __glSwShiftField(clamp(b, s->blueClampMax), gc->blueShift) |
           __glSwShiftField(clamp(r, s->redClampMax), gc->redShift);
}

// Works on all 32 bits at once and knows nothing of the pixel size, so callers must mask the
// result. For s = 0x0C and d = 0x0A, GL_XOR gives 0x06 and GL_NOR gives 0xFFFFFFF1.
GLuint __glSwApplyLogicOp(GLenum op, GLuint s, GLuint d) {
    switch (op) {
    case GL_CLEAR:
        return 0;
    case GL_AND:
        return s & d;
    case GL_AND_REVERSE:
        return s & ~d;
    case GL_COPY:
        return s;
    case GL_AND_INVERTED:
        return ~s & d;
    case GL_NOOP:
        return d;
    case GL_XOR:
        return s ^ d;
    case GL_OR:
        return s | d;
    case GL_NOR:
        return ~(s | d);
    case GL_EQUIV:
        return ~(s ^ d);
    case GL_INVERT:
        return ~d;
    case GL_OR_REVERSE:
        return s | ~d;
    case GL_COPY_INVERTED:
        return ~s;
    case GL_OR_INVERTED:
        return ~s | d;
    case GL_NAND:
        return ~(s & d);
    case GL_SET:
        return 0xFFFFFFFFu;
    // An unknown op acts like GL_COPY.
    default:
        return s;
    }
}

// Entry V holds the instance for V + 1 bytes per pixel, so a table is indexed by the pixel size
// less one: a 4-byte buffer uses entry 3. Store, fetch and clear for one buffer must be taken at
// the same index, or they would disagree on the pixel's width.
const __GLFamilyTable<__GLColorBufferStoreProc, 4> __glSwStoreRGBAProcs =
    __glMakeFamily<__GLColorBufferStoreProc>(__glSwStoreRGBANames,
                                             []<GLuint V>() { return &StoreRGBA<GLint(V) + 1>; });
const __GLFamilyTable<__GLColorBufferFetchProc, 4> __glSwFetchRGBAProcs =
    __glMakeFamily<__GLColorBufferFetchProc>(__glSwFetchRGBANames,
                                             []<GLuint V>() { return &FetchRGBA<GLint(V) + 1>; });
const __GLFamilyTable<__GLColorBufferClearProc, 4> __glSwClearRGBAProcs =
    __glMakeFamily<__GLColorBufferClearProc>(__glSwClearRGBANames,
                                             []<GLuint V>() { return &ClearRGBA<GLint(V) + 1>; });
// The colour-index tables follow the same numbering as the RGBA ones, so one pixel size selects
// the same entry in either set.
const __GLFamilyTable<__GLColorBufferStoreProc, 4> __glSwStoreIndexProcs =
    __glMakeFamily<__GLColorBufferStoreProc>(__glSwStoreIndexNames,
                                             []<GLuint V>() { return &StoreIndex<GLint(V) + 1>; });
const __GLFamilyTable<__GLColorBufferFetchProc, 4> __glSwFetchIndexProcs =
    __glMakeFamily<__GLColorBufferFetchProc>(__glSwFetchIndexNames,
                                             []<GLuint V>() { return &FetchIndex<GLint(V) + 1>; });
const __GLFamilyTable<__GLColorBufferClearProc, 4> __glSwClearIndexProcs =
    __glMakeFamily<__GLColorBufferClearProc>(__glSwClearIndexNames,
                                             []<GLuint V>() { return &ClearIndex<GLint(V) + 1>; });
KVX_GL_REGISTER_FAMILY(__glSwStoreRGBAProcs, "__glSwStoreRGBA");
KVX_GL_REGISTER_FAMILY(__glSwFetchRGBAProcs, "__glSwFetchRGBA");
KVX_GL_REGISTER_FAMILY(__glSwClearRGBAProcs, "__glSwClearRGBA");
KVX_GL_REGISTER_FAMILY(__glSwStoreIndexProcs, "__glSwStoreIndex");
KVX_GL_REGISTER_FAMILY(__glSwFetchIndexProcs, "__glSwFetchIndex");
KVX_GL_REGISTER_FAMILY(__glSwClearIndexProcs, "__glSwClearIndex");

// Software points: over the generic vertex size 1, wide aliased and antialiased (RGBA and colour
// index), each drawn as single fragments through the context's fragment store, which clips them
// to the clip box; over a hardware-path vertex and its window record the same three (RGBA), through
// the self-contained hardware-vertex store. Also the point coverage and the colour-index coverage
// rule that every antialiased primitive uses.
//
// A point's colour, texture and fog are worked out once; the fragment is then stored at each
// pixel the point covers. Texture coordinates are divided by q (0 when q is exactly 0) and sampled
// with a level of detail of 1, the magnification side. Window positions are held to
// +-__GL_SW_COORD_LIMIT first, so no pixel index can overflow.
#include "spine/convert.h"
#include "swrast/swrast.h"

namespace {

// The fragment of a point before its position: the vertex colour, then texture and fog.
void ShadePoint(__GLContext* gc, const __GLGenericVertex* v, __GLFragment* f) {
    const GLfloat* color = v->color;
    f->red = color[0];
    f->green = color[1];
    f->blue = color[2];
    f->alpha = color[3];
    f->z = v->window[2];
    if (gc->texturingActive) {
        const GLfloat q = v->texture[3];
        const GLfloat iq = q != 0.0f ? 1.0f / q : 0.0f;
        gc->textureProc(gc, f, v->texture[0] * iq, v->texture[1] * iq, 1.0f);
    }
    if (gc->enables.fog) {
        gc->fogFragmentProc(gc, f, v->eye[2]);
    }
}

// Visits the pixels of an antialiased point (centre x, y, diameter `size`) with a coverage above
// 0, rows from the bottom.
template <typename Visit>
void ForEachCoveredPixel(GLfloat x, GLfloat y, GLfloat size, Visit visit) {
    const GLfloat r = size * 0.5f;
    const GLfloat r2 = r * r;
    const GLint xmin = __glTruncToInt(x - r), xmax = __glTruncToInt(x + r);
    const GLint ymin = __glTruncToInt(y - r), ymax = __glTruncToInt(y + r);
    for (GLint yi = ymin; yi <= ymax; ++yi) {
        const GLfloat dy = GLfloat(yi) + 0.5f - y;
        for (GLint xi = xmin; xi <= xmax; ++xi) {
            const GLfloat coverage = __glSwPointCoverage(GLfloat(xi) + 0.5f - x, dy, r2);
            if (coverage > 0.0f) {
                visit(xi, yi, coverage);
            }
        }
    }
}

} // namespace

GLfloat __glSwPointCoverage(GLfloat dx, GLfloat dy, GLfloat r2) {
    static constexpr GLfloat kOffsets[4] = {-0.375f, -0.125f, 0.125f, 0.375f};
    GLint count = 0;
    for (GLfloat oy : kOffsets) {
        const GLfloat sy = dy + oy;
        const GLfloat sy2 = sy * sy;
        for (GLfloat ox : kOffsets) {
            const GLfloat sx = dx + ox;
            count += sx * sx + sy2 <= r2 ? 1 : 0;
        }
    }
    return GLfloat(count) * 0.0625f;
}

GLfloat __glSwApplyIndexCoverage(GLfloat index, GLfloat coverage) {
    const GLint whole = __glTruncToInt(index) & ~15;
    return GLfloat(whole | __glTruncToIntIn(coverage * 15.0f + 0.5f, 0, 15));
}

void __glSwRenderPoint(__GLContext* gc, __GLGenericVertex* v) {
    __GLFragment f{};
    ShadePoint(gc, v, &f);
    f.x = __glTruncToInt(__glSwClampWindowCoord(v->window[0]));
    f.y = __glTruncToInt(__glSwClampWindowCoord(v->window[1]));
    gc->fragmentStoreProc(gc->drawBufferRecord, &f);
}

void __glSwRenderWidePoint(__GLContext* gc, __GLGenericVertex* v) {
    const GLint size = gc->point.pointSizeInt > 0 ? gc->point.pointSizeInt : 1;
    const GLint h = size >> 1;
    const GLfloat x = __glSwClampWindowCoord(v->window[0]);
    const GLfloat y = __glSwClampWindowCoord(v->window[1]);
    // An odd point is centred on the pixel it lies in, an even one on the nearest pixel corner.
    const GLfloat bias = (size & 1) != 0 ? 0.0f : 0.5f;
    const GLint x0 = __glTruncToInt(x + bias) - h, y0 = __glTruncToInt(y + bias) - h;
    __GLFragment f{};
    ShadePoint(gc, v, &f);
    const __GLFragmentStoreProc store = gc->fragmentStoreProc;
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    for (GLint j = 0; j < size; ++j) {
        f.y = y0 + j;
        for (GLint i = 0; i < size; ++i) {
            f.x = x0 + i;
            store(draw, &f);
        }
    }
}

void __glSwRenderAntialiasedPointRGBA(__GLContext* gc, __GLGenericVertex* v) {
    __GLFragment f{};
    ShadePoint(gc, v, &f);
    const GLfloat alpha0 = f.alpha;
    const __GLFragmentStoreProc store = gc->fragmentStoreProc;
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    ForEachCoveredPixel(__glSwClampWindowCoord(v->window[0]), __glSwClampWindowCoord(v->window[1]),
                        gc->point.pointSizeInUse, [&](GLint x, GLint y, GLfloat coverage) {
                            f.x = x;
                            f.y = y;
                            f.alpha = alpha0 * coverage;
                            store(draw, &f);
                        });
}

void __glSwRenderAntialiasedPointIndex(__GLContext* gc, __GLGenericVertex* v) {
    __GLFragment f{};
    f.red = v->color[0];
    f.z = v->window[2];
    if (gc->enables.fog) {
        gc->fogFragmentProc(gc, &f, v->eye[2]);
    }
    const GLfloat index0 = f.red;
    const __GLFragmentStoreProc store = gc->fragmentStoreProc;
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    ForEachCoveredPixel(__glSwClampWindowCoord(v->window[0]), __glSwClampWindowCoord(v->window[1]),
                        gc->point.pointSizeInUse, [&](GLint x, GLint y, GLfloat coverage) {
                            f.x = x;
                            f.y = y;
                            f.red = __glSwApplyIndexCoverage(index0, coverage);
                            store(draw, &f);
                        });
}

// ---- points over hardware-path vertices
// -----------------------------------------------------------
namespace {

// A hardware-path vertex's fragment before its position: the front colour in the active scale
// (hardware units through the draw record's hardware-scale reciprocals; a context that renders in
// software for good keeps its colours in the active scale), the texture at the vertex's s and t
// (used as they are) with a level of detail of 1, then fog by the vertex's fog factor (its fog over
// the fog scale), unclamped, towards the fog colour.
void ShadePointHw(__GLContext* gc, const __GLVertex* v, const GLfloat* window, __GLFragment* f) {
    const __GLSwColorBuffer* draw =
        gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
    if ((gc->fallback.contextMask & __GL_FALLBACK_SOFTWARE) != 0) {
        f->red = v->r;
        f->green = v->g;
        f->blue = v->b;
        f->alpha = v->a;
    } else {
        const __GLColorScale& hw = draw->hardwareScale;
        const __GLColorScale* active = gc->colorScale;
        f->red = v->r * hw.redRecip * active->redMax;
        f->green = v->g * hw.greenRecip * active->greenMax;
        f->blue = v->b * hw.blueRecip * active->blueMax;
        f->alpha = v->a * hw.alphaRecip * active->alphaMax;
    }
    f->z = window[2];
    if (gc->texturingActive) {
        gc->textureProc(gc, f, v->s, v->t, 1.0f);
    }
    if (gc->enables.fog) {
        const GLfloat scale = gc->fogScale != 0.0f ? gc->fogScale : 1.0f;
        const GLfloat k = v->fog / scale;
        const GLfloat* fog = gc->fog.fogColor;
        f->red = (1.0f - k) * fog[0] + k * f->red;
        f->green = (1.0f - k) * fog[1] + k * f->green;
        f->blue = (1.0f - k) * fog[2] + k * f->blue;
    }
}

} // namespace

GLfloat __glSwPointCoverageHw(GLfloat dx, GLfloat dy, GLfloat r2) {
    return __glSwPointCoverage(dx, dy, r2);
}

void __glSwRenderPointHw(__GLContext* gc, __GLVertex* v, const GLfloat* window) {
    __GLFragment f{};
    ShadePointHw(gc, v, window, &f);
    f.x = __glTruncToInt(__glSwClampWindowCoord(window[0]));
    f.y = __glTruncToInt(__glSwClampWindowCoord(window[1]));
    __glSwStoreFragmentHw(gc->drawBufferRecord, &f);
}

void __glSwRenderWidePointHw(__GLContext* gc, __GLVertex* v, const GLfloat* window) {
    const GLint size = gc->point.pointSizeInt > 0 ? gc->point.pointSizeInt : 1;
    const GLint h = size >> 1;
    const GLfloat x = __glSwClampWindowCoord(window[0]);
    const GLfloat y = __glSwClampWindowCoord(window[1]);
    const GLfloat bias = (size & 1) != 0 ? 0.0f : 0.50001f;
    const GLint x0 = __glTruncToInt(x + bias) - h, y0 = __glTruncToInt(y + bias) - h;
    __GLFragment f{};
    ShadePointHw(gc, v, window, &f);
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    for (GLint j = 0; j < size; ++j) {
        f.y = y0 + j;
        for (GLint i = 0; i < size; ++i) {
            f.x = x0 + i;
            __glSwStoreFragmentHw(draw, &f);
        }
    }
}

void __glSwRenderAntialiasedPointHw(__GLContext* gc, __GLVertex* v, const GLfloat* window) {
    __GLFragment f{};
    ShadePointHw(gc, v, window, &f);
    const GLfloat alpha0 = f.alpha;
    const GLfloat r = gc->point.pointSizeInUse * 0.5f;
    const GLfloat x = __glSwClampWindowCoord(window[0]), y = __glSwClampWindowCoord(window[1]);
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    const GLint xmin = __glTruncToInt(x - r), xmax = __glTruncToInt(x + r);
    const GLint ymin = __glTruncToInt(y - r), ymax = __glTruncToInt(y + r);
    for (GLint yi = ymin; yi <= ymax; ++yi) {
        for (GLint xi = xmin; xi <= xmax; ++xi) {
            const GLfloat coverage =
                __glSwPointCoverageHw(GLfloat(xi) + 0.5f - x, GLfloat(yi) + 0.5f - y, r * r);
            if (coverage > 0.0f) {
                f.x = xi;
                f.y = yi;
                f.alpha = alpha0 * coverage;
                __glSwStoreFragmentHw(draw, &f);
            }
        }
    }
}

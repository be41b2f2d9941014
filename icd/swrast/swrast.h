// The software rasteriser's procedures that the state machine installs or calls: buffer
// initialisers and teardown, the blend, fragment-store and span pickers' procedures, the
// primitive procedures of both vertex kinds, bitmaps, clears, accumulation and texturing.
// Built: the buffer records (buffers.cpp; colour workers in color.cpp, stencil.cpp, depth.cpp),
// blending and the alpha test (blend.cpp), the fragment stores (fragment.cpp), bitmaps
// (bitmap.cpp), the drawables' pixel procedures (pixels.cpp), texturing (texture.cpp), the
// points (points.cpp), the lines (lines.cpp) and the clip of hardware-path triangles (clip.cpp);
// the rest are named placeholders
// (placeholders.cpp) until the software rasteriser is built.
#pragma once

#include "IcdTypes.h"
#include "families.h"

// Buffers. The colour initialisers fill the record's software scale from the pixel format (the
// integer maxima (1 << bits) - 1, alpha 255 without alpha bits; in colour-index drawing the index
// mask and scales of 1), make it the active scale and set the element size; the depth
// initialisers set the element size and depthMax (0xFFFF, 0xFFFFFF), the active maximum too.
void __glSwInitIndexColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer);
void __glSwInitRGBAColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer);
void __glSwInitAccumBuffer(__GLContext* gc, __GLSwAccumBuffer* buffer);
void __glSwInitStencilBuffer(__GLContext* gc, __GLSwStencilBuffer* buffer);
void __glSwInitDepthBuffer16(__GLContext* gc, __GLSwDepthBuffer* buffer);
void __glSwInitDepthBuffer32(__GLContext* gc, __GLSwDepthBuffer* buffer);
void __glSwFreeBuffers(__GLContext* gc);
void __glSwClear(__GLContext* gc, GLbitfield mask);
// Fragment state.
void __glSwPickBlendProcs(__GLContext* gc);
void __glSwPickFragmentStore(__GLContext* gc);
// The single-fragment store a new context starts with, until the fragment-store picker chooses.
void __glSwStoreFragment(__GLSwColorBuffer* buffer, const __GLFragment* fragment);
// The self-contained store of the software procedures over hardware-path vertices: tests,
// blending, dither, packing, logic op and write masks, into the draw record only.
void __glSwStoreFragmentHw(__GLSwColorBuffer* buffer, const __GLFragment* fragment);
void __glSwBuildAlphaTestTable(__GLContext* gc);
void __glSwUpdateStencilTables(__GLContext* gc);
// Span stages.
void __glSwClipSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade, GLint count);
void __glSwClipStippledSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                            GLint count);
void __glSwAlphaTestSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                         GLint count);
void __glSwAlphaTestMaskedSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                               GLint count, GLuint* masks);
// The first stage while texturing is active under an alpha test: textures and fogs each pixel
// once, tests its alpha, and hands the passing pixels and their colours on (the general stores
// take the colours from the shade).
void __glSwTextureAlphaTestSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                GLint count);
void __glSwTextureAlphaTestMaskedSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                      GLint count, GLuint* masks);
void __glSwStoreSpanFront(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                          GLint count);
void __glSwStoreSpanBack(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                         GLint count);
void __glSwStoreSpanLeft(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                         GLint count);
void __glSwStoreSpanRight(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                          GLint count);
void __glSwStoreSpanFrontAndBack(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count);
void __glSwStoreMaskedSpanFront(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                GLint count, GLuint* masks);
void __glSwStoreMaskedSpanBack(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                               GLint count, GLuint* masks);
void __glSwStoreMaskedSpanLeft(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                               GLint count, GLuint* masks);
void __glSwStoreMaskedSpanRight(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                GLint count, GLuint* masks);
void __glSwStoreMaskedSpanFrontAndBack(__GLSwColorBuffer* draw, __GLFragment* span,
                                       __GLShade* shade, GLint count, GLuint* masks);
// The colour records' span stores (chosen by their pick procedures): flat and smooth, RGBA and
// colour index, the general store of textured or fogged spans, and the textured store of the
// texturing states a span procedure covers (__glSwPickTexSpanProc; without fog, with the general
// store's results); each with its masked twin.
#define KVX_SW_SPAN_STORE_DECLARE(Kind)                                                            \
    void __glSwStoreSpan##Kind(__GLSwColorBuffer* buffer, __GLFragment* span, __GLShade* shade,    \
                               GLint count);                                                       \
    void __glSwStoreMaskedSpan##Kind(__GLSwColorBuffer* buffer, __GLFragment* span,                \
                                     __GLShade* shade, GLint count, GLuint* masks);
KVX_SW_SPAN_STORE_DECLARE(IndexFlat)
KVX_SW_SPAN_STORE_DECLARE(IndexSmooth)
KVX_SW_SPAN_STORE_DECLARE(RGBAFlat)
KVX_SW_SPAN_STORE_DECLARE(RGBASmooth)
KVX_SW_SPAN_STORE_DECLARE(General)
KVX_SW_SPAN_STORE_DECLARE(Textured)
#undef KVX_SW_SPAN_STORE_DECLARE
// Primitives over the generic vertex.
void __glSwRenderPoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwRenderWidePoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwRenderAntialiasedPointRGBA(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwRenderAntialiasedPointIndex(__GLContext* gc, __GLGenericVertex* vertex);
// The coverage of a pixel by an antialiased point: 4 x 4 samples around the pixel centre, which
// lies (dx, dy) from the point's centre, counted inside the squared radius, in sixteenths.
GLfloat __glSwPointCoverage(GLfloat dx, GLfloat dy, GLfloat r2);
// A colour index under a coverage, as every antialiased primitive stores it: the index with its
// low four bits replaced by the coverage in fifteenths, rounded.
GLfloat __glSwApplyIndexCoverage(GLfloat index, GLfloat coverage);
void __glSwRenderLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
void __glSwRenderAntialiasedLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
// The generic segment clipper (the one clipper's instance over the generic vertex, in
// vertex/clip.cpp): clips, completes and hands the segment to lineProc.
void __glClipLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
// The fills: the vertices sorted by window y (A lowest), the shade zeroed and filled with the
// area, the deltas and the long-edge flag by the triangle procedure.
void __glSwFillTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                        __GLGenericVertex* c, __GLShade* shade);
void __glSwFillTriangleFlatFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                __GLGenericVertex* c, __GLShade* shade);
void __glSwFillTriangleSmoothFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                  __GLGenericVertex* c, __GLShade* shade);
void __glSwFillTriangleSmoothDepthFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                       __GLGenericVertex* c, __GLShade* shade);
void __glSwFillAntialiasedTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                   __GLGenericVertex* c, __GLShade* shade);
// Polygon offset: the offset term (units x depth offset unit x unit scale + factor x the larger
// truncated depth gradient + z) and the clamp of an offset depth to 0 and the depth maximum.
GLfloat __glSwPolygonOffsetTerm(const __GLContext* gc, const __GLShade* shade, GLuint z);
GLfloat __glSwClampOffsetDepth(const __GLContext* gc, GLfloat z);
// Window positions as the fills take them: held to +-__GL_SW_COORD_LIMIT so that no 16.16 edge,
// step or row index can overflow (NaN gives 0). Primitives wholly outside the clip box are
// dropped before this.
inline constexpr GLfloat __GL_SW_COORD_LIMIT = 16384.0f;
inline GLfloat __glSwClampWindowCoord(GLfloat v) {
    GLfloat c = v > -__GL_SW_COORD_LIMIT ? v : -__GL_SW_COORD_LIMIT;
    return c < __GL_SW_COORD_LIMIT ? c : __GL_SW_COORD_LIMIT;
}
void __glRenderTriangleFlat(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                            __GLGenericVertex* c);
void __glRenderTriangleSmooth(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                              __GLGenericVertex* c);
void __glRenderTrianglePolygonMode(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                   __GLGenericVertex* c);
// Primitives over the hardware vertex, for the fallback render procedures.
void __glSwRenderPointHw(__GLContext* gc, __GLVertex* vertex, const GLfloat* window);
void __glSwRenderWidePointHw(__GLContext* gc, __GLVertex* vertex, const GLfloat* window);
void __glSwRenderAntialiasedPointHw(__GLContext* gc, __GLVertex* vertex, const GLfloat* window);
GLfloat __glSwPointCoverageHw(GLfloat dx, GLfloat dy, GLfloat r2);
// The lines over hardware-path vertices take their window positions from the clip coordinates
// through the active viewport (the software viewport while a fallback draws), and the vertices'
// fog in hardware units (over the fog scale), as the points and fills over them do.
void __glSwRenderLineHw(__GLContext* gc, __GLVertex* a, __GLVertex* b);
void __glSwRenderAntialiasedLineHw(__GLContext* gc, __GLVertex* a, __GLVertex* b);
// Clips a triangle whose clip codes are mixed and draws what is left as a fan through the
// software set-up slot; with fog it rewrites the fog of every vertex drawn (hardware units).
void __glSwClipPolygonHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                         GLuint clipCodeOr, __GLVertex* provoking);
// The triangle set-up and fills over hardware-path vertices and their window records (x, y, z,
// 1/clip w): the set-up sorts, faces, culls and picks the colours (back colours and the flat
// colour are copied into the vertices' front colours around the fill and restored); the fills
// convert the hardware-scale colours into the active scale (not in a context that renders in
// software for good), take the flat colour from C, and apply polygon offset as the generic fills.
void __glSwSetupTriangleHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                           const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                           __GLVertex* provoking);
#define KVX_SW_FILL_HW_DECLARE(Name)                                                               \
    void Name(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c, const GLfloat* wa,     \
              const GLfloat* wb, const GLfloat* wc, __GLShade* shade);
KVX_SW_FILL_HW_DECLARE(__glSwFillTriangleHw)
KVX_SW_FILL_HW_DECLARE(__glSwFillTriangleFlatFastHw)
KVX_SW_FILL_HW_DECLARE(__glSwFillTriangleSmoothFastHw)
KVX_SW_FILL_HW_DECLARE(__glSwFillTriangleSmoothDepthFastHw)
KVX_SW_FILL_HW_DECLARE(__glSwFillAntialiasedTriangleHw)
#undef KVX_SW_FILL_HW_DECLARE
// Bitmaps.
void __glRenderBitmap(__GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                      GLfloat xmove, GLfloat ymove, const GLubyte* bitmap);
void __glSwRasterizeBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits);
// Texturing: level of detail, sampling, environments, texel samplers and filters.
// The texel record the samplers fill and the filters and environments read: six floats in [0, 1].
inline constexpr int __GL_TEXEL_RED = 0, __GL_TEXEL_GREEN = 1, __GL_TEXEL_BLUE = 2;
inline constexpr int __GL_TEXEL_LUMINANCE = 3, __GL_TEXEL_ALPHA = 4, __GL_TEXEL_INTENSITY = 5;
inline constexpr int __GL_TEXEL_COMPONENTS = 6;
GLfloat __glSwTexLodLine(__GLContext* gc, const __GLGenericVertex* a, const __GLGenericVertex* b,
                         GLfloat s, GLfloat t, GLfloat qw);
// The span procedure of a texture's state, or NULL where the general path textures its spans
// (the texture picker keeps it in the texture's spanProc).
__GLTexSpanProc __glSwPickTexSpanProc(const __GLContext* gc, const __GLTextureState* texture);
GLfloat __glSwTexLodPolygon(__GLContext* gc, const __GLShade* shade, GLfloat sw, GLfloat tw,
                            GLfloat qw);
GLfloat __glSwTexLodConstantLine(__GLContext* gc, const __GLGenericVertex* a,
                                 const __GLGenericVertex* b, GLfloat s, GLfloat t, GLfloat qw);
GLfloat __glSwTexLodConstantPolygon(__GLContext* gc, const __GLShade* shade, GLfloat sw, GLfloat tw,
                                    GLfloat qw);
void __glSwTextureSampleMagOnly(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                                GLfloat rho);
void __glSwTextureSampleMinMag(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                               GLfloat rho);
void __glSwTextureSampleMipmap(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                               GLfloat rho);
void __glSwSampleNearest1D(__GLContext* gc, __GLTextureState* texture,
                           const __GLTextureLevel* level, GLfloat s, GLfloat t, GLfloat* result);
void __glSwSampleLinear1D(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level,
                          GLfloat s, GLfloat t, GLfloat* result);
void __glSwSampleNearest2D(__GLContext* gc, __GLTextureState* texture,
                           const __GLTextureLevel* level, GLfloat s, GLfloat t, GLfloat* result);
void __glSwSampleLinear2D(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level,
                          GLfloat s, GLfloat t, GLfloat* result);
#define KVX_GL_TEX_FILTER_DECLARE(Name)                                                            \
    void Name(__GLContext* gc, __GLTextureState* texture, GLfloat lambda, GLfloat s, GLfloat t,    \
              GLfloat* result);
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterNearest)
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterLinear)
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterNearestMipmapNearest)
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterLinearMipmapNearest)
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterNearestMipmapLinear)
KVX_GL_TEX_FILTER_DECLARE(__glSwTexFilterLinearMipmapLinear)
#undef KVX_GL_TEX_FILTER_DECLARE

// The texture environments, one per mode (Modulate, Decal, Blend, Replace) and base format
// (Alpha, Luminance, LuminanceAlpha, Intensity, RGB, RGBA); Decal exists for RGB and RGBA only.
#define KVX_GL_TEX_ENV_LIST(X)                                                                     \
    X(ModulateAlpha)                                                                               \
    X(ModulateLuminance)                                                                           \
    X(ModulateLuminanceAlpha)                                                                      \
    X(ModulateIntensity)                                                                           \
    X(ModulateRGB)                                                                                 \
    X(ModulateRGBA)                                                                                \
    X(DecalRGB)                                                                                    \
    X(DecalRGBA)                                                                                   \
    X(BlendAlpha)                                                                                  \
    X(BlendLuminance)                                                                              \
    X(BlendLuminanceAlpha)                                                                         \
    X(BlendIntensity)                                                                              \
    X(BlendRGB)                                                                                    \
    X(BlendRGBA)                                                                                   \
    X(ReplaceAlpha)                                                                                \
    X(ReplaceLuminance)                                                                            \
    X(ReplaceLuminanceAlpha)                                                                       \
    X(ReplaceIntensity)                                                                            \
    X(ReplaceRGB)                                                                                  \
    X(ReplaceRGBA)
#define KVX_GL_TEX_ENV_DECLARE(Name)                                                               \
    void __glSwTexEnv##Name(__GLContext* gc, GLfloat* color, const GLfloat* texel);
KVX_GL_TEX_ENV_LIST(KVX_GL_TEX_ENV_DECLARE)
#undef KVX_GL_TEX_ENV_DECLARE
// The same, named: the environments in the list's order, the filters in the GL enums' order
// (nearest, linear, then the four mipmap filters), the samplers nearest and linear, 1D then 2D.
extern const __GLFamilyTable<__GLTexEnvProc, 20> __glSwTexEnvProcs;
extern const __GLFamilyTable<__GLTexFilterProc, 6> __glSwTexFilterProcs;
extern const __GLFamilyTable<__GLTexelSampleProc, 4> __glSwSampleProcs;

// The buffer records' own procedures (colour, depth, stencil); the colour workers by pixel size,
// the per-pixel depth tests and the span operations' tables are in swrast/swbuffer.h.
void __glSwPickRGBASpanProcs(__GLContext* gc, __GLSwColorBuffer* buffer);
void __glSwPickIndexSpanProcs(__GLContext* gc, __GLSwColorBuffer* buffer);
void __glSwResizeColorBuffer(__GLSwColorBuffer* buffer, GLint width, GLint height);
void __glSwColorBufferNop(__GLSwColorBuffer* buffer, GLint);
void __glSwPickDepthTest16(__GLContext* gc, __GLSwDepthBuffer* buffer);
void __glSwPickDepthTest32(__GLContext* gc, __GLSwDepthBuffer* buffer);
GLuint __glSwFetchDepth16(__GLSwDepthBuffer* buffer, GLint x, GLint y);
GLuint __glSwFetchDepth32(__GLSwDepthBuffer* buffer, GLint x, GLint y);
void __glSwClearDepthBuffer16(__GLSwDepthBuffer* buffer);
void __glSwClearDepthBuffer32(__GLSwDepthBuffer* buffer);
GLint __glSwResizeDepthBuffer(__GLSwDepthBuffer* buffer, GLint width, GLint height);
GLint __glSwDepthBufferNop(__GLSwDepthBuffer* buffer, GLint width, GLint height);
// The depth stage: the span drivers and masked span drivers per element width.
void __glSwDepthTestSpan16(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count);
void __glSwDepthTestSpan32(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count);
void __glSwDepthTestMaskedSpan16(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks);
void __glSwDepthTestMaskedSpan32(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks);
void __glSwStencilBufferPickNop(__GLContext* gc, __GLSwStencilBuffer* buffer);
GLint __glSwResizeStencilBuffer(__GLSwStencilBuffer* buffer, GLint width, GLint height);
GLint __glSwStencilBufferNop(__GLSwStencilBuffer* buffer, GLint width, GLint height);
void __glSwStoreStencil(__GLSwStencilBuffer* buffer, GLint x, GLint y, GLint value);
GLint __glSwFetchStencil(__GLSwStencilBuffer* buffer, GLint x, GLint y);
GLboolean __glSwTestStencil(__GLSwStencilBuffer* buffer, GLint x, GLint y);
void __glSwStencilOpFail(__GLSwStencilBuffer* buffer, GLint x, GLint y);
void __glSwStencilOpZFail(__GLSwStencilBuffer* buffer, GLint x, GLint y);
void __glSwStencilOpZPass(__GLSwStencilBuffer* buffer, GLint x, GLint y);
void __glSwClearStencilBuffer(__GLSwStencilBuffer* buffer);
// The stencil span stages: the pass words of the span's pixels, the fail operation on the pixels
// that failed, the depth-pass operation when no depth stage follows, then the next stage.
void __glSwStencilTestSpan(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                           GLint count);
void __glSwStencilTestSpanMasked(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                 GLint count, GLuint* masks);
// Span operations over count pixels from window (x, y): every pixel, the pixels whose mask bit is
// clear, the pixels whose mask bit is set (bit 31 of word 0 is the first pixel).
void __glSwApplyStencilOpSpan(__GLSwStencilBuffer* buffer, GLint x, GLint y, GLint count,
                              const GLubyte* table);
void __glSwApplyStencilOpUnmasked(__GLSwStencilBuffer* buffer, GLint x, GLint y, GLint count,
                                  const GLubyte* table, const GLuint* masks);
void __glSwApplyStencilOpMasked(__GLSwStencilBuffer* buffer, GLint x, GLint y, GLint count,
                                const GLubyte* table, const GLuint* masks);
// The pass words of a span's stencil test (bit 31 of word 0 the first pixel); the passes counted.
GLint __glSwStencilTestWords(__GLSwStencilBuffer* buffer, GLint x, GLint y, GLint count,
                             GLuint* passWords);
// Frees a record's own memory (nothing for memory attached from the drawable).
void __glSwFreeBufferMemory(__GLSwBuffer* buffer);
// ---- the accumulation buffer (accum.cpp) --------------------------------------------------------
// Every operation works on the clip box; channels saturate to [-32768, 32767].
void __glSwClearAccumBuffer(__GLSwAccumBuffer* buffer);
void __glSwAccumAccumulate(__GLSwAccumBuffer* buffer, GLfloat value);
void __glSwAccumLoad(__GLSwAccumBuffer* buffer, GLfloat value);
void __glSwAccumReturn(__GLSwAccumBuffer* buffer, GLfloat value);
void __glSwAccumMult(__GLSwAccumBuffer* buffer, GLfloat value);
void __glSwAccumAdd(__GLSwAccumBuffer* buffer, GLfloat value);
GLint __glSwResizeAccumBuffer(__GLSwAccumBuffer* buffer, GLint width, GLint height);
void __glSwAccumBufferNop(__GLSwAccumBuffer* buffer);
void __glSwAccumBufferNopArgs(__GLSwAccumBuffer* buffer, GLint);
void __glSwFetchColorSpan(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* out, GLint n);
void __glSwStoreAccumSpan(__GLSwColorBuffer* buffer, GLint x, GLint y, const GLshort* row,
                          GLfloat value, GLint n);

// The buffer-region extension's entries (hook slots 47 to 51).
GLuint __glImmNewBufferRegion(GLenum type);
void __glImmDeleteBufferRegion(GLuint region);
GLboolean __glImmReadBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height);
void __glImmDrawBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height,
                             GLint xDest, GLint yDest);
GLuint __glImmBufferRegionEnabled();

// A drawable's pixel read and write procedures by colour depth: the pixel's bytes as an integer,
// least significant byte first.
GLuint __glSwGetPixel8(const GLubyte* pixel);
void __glSwPutPixel8(GLubyte* pixel, GLuint value);
GLuint __glSwGetPixel16(const GLubyte* pixel);
void __glSwPutPixel16(GLubyte* pixel, GLuint value);
GLuint __glSwGetPixel24(const GLubyte* pixel);
void __glSwPutPixel24(GLubyte* pixel, GLuint value);
GLuint __glSwGetPixel32(const GLubyte* pixel);
void __glSwPutPixel32(GLubyte* pixel, GLuint value);

// The render procedures of the hardware path that draw a batch through the software rasteriser
// (installed by the render-procedure picker when a fallback mask is set).
void __glHwFallbackPoints(__GLContext* gc);
void __glHwFallbackLines(__GLContext* gc);
void __glHwFallbackLineStrip(__GLContext* gc);
void __glHwFallbackTriangles(__GLContext* gc);
void __glHwFallbackTriangleStrip(__GLContext* gc);
void __glHwFallbackQuads(__GLContext* gc);
void __glHwFallbackQuadStrip(__GLContext* gc);
void __glHwFallbackPolygon(__GLContext* gc);
// The same eight, named, as one registered table.
extern const __GLFamilyTable<__GLContextProc, 8> __glHwFallbackProcs;

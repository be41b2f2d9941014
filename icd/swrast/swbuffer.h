// What the software rasteriser's buffer procedures share: the one addressing helper per buffer
// kind, the 4 x 4 dither matrix, pixel packing and the logic op, and the name tables and index
// functions of the families the pickers choose from (colour workers by pixel size, per-pixel depth
// tests, fragment stores, blend and factor procedures).
//
// Colour, stencil and depth memory is stored top-down: window pixel (x, y), y counted upwards,
// is element x of memory row height - 1 - y, where height is the record's height (set with the
// memory, the context's window height). Callers test the clip box first; the clip box lies inside
// the buffers, so every address these helpers form is inside the record's memory.
#pragma once

#include <array>

#include "IcdTypes.h"
#include "families.h"

// ---- addressing ---------------------------------------------------------------------------------
inline GLubyte* __glSwElementAddress(const __GLSwBuffer* b, GLint x, GLint y) {
    const SIZE_T row = SIZE_T(b->height - 1 - y);
    return b->base + (row * SIZE_T(b->stride) + SIZE_T(x)) * SIZE_T(b->elementSize);
}
inline GLubyte* __glSwColorAddress(const __GLSwColorBuffer* b, GLint x, GLint y) {
    return __glSwElementAddress(&b->buffer, x, y);
}
inline GLubyte* __glSwStencilAddress(const __GLSwStencilBuffer* b, GLint x, GLint y) {
    return __glSwElementAddress(&b->buffer, x, y);
}
template <typename T> inline T* __glSwDepthAddress(const __GLSwDepthBuffer* b, GLint x, GLint y) {
    return reinterpret_cast<T*>(__glSwElementAddress(&b->buffer, x, y));
}

// The longest span a stage takes: 64 mask words of 32 pixels. A longer count is cut to it (the
// clip stage cuts spans to the window, which the chip holds to 2,048 pixels).
inline constexpr GLint __GL_MAX_SPAN = 2048;

// Whether (x, y) lies in the clip box (x0, y0 inclusive, x1, y1 exclusive).
inline bool __glSwInClipBox(const __GLContext* gc, GLint x, GLint y) {
    const GLint* box = gc->clipBox;
    return x >= box[0] && x < box[2] && y >= box[1] && y < box[3];
}

// ---- dither, packing, logic op ------------------------------------------------------------------
// The 4 x 4 dither matrix, row y AND 3, column x AND 3, in sixteenths.
inline constexpr GLint __glSwDitherMatrix[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A shifted field that a shift of 32 or more leaves out (the alpha of a format without alpha
// bits sits at the colour depth, which is 32 for a 32-bit format).
inline GLuint __glSwShiftField(GLuint value, GLuint shift) {
    return shift < 32 ? value << shift : 0;
}
inline GLuint __glSwExtractField(GLuint pixel, GLuint shift, GLuint mask) {
    return shift < 32 ? (pixel >> shift) & mask : 0;
}

GLuint __glSwPackRGBA(const __GLContext* gc, const __GLSwColorBuffer* buffer, GLint r, GLint g,
                      GLint b, GLint a);
GLuint __glSwApplyLogicOp(GLenum op, GLuint source, GLuint destination);

// The colour buffer's own conversions of the state: colour-index write masks and RGBA write
// masks as pixel bits, into the context (the pick procedures' work).
void __glSwComputeWriteMasks(__GLContext* gc, __GLSwColorBuffer* buffer);

// ---- the allocator of records that own their memory ---------------------------------------------
// Grows the record's memory to hold width x height elements ((width x height + 1) x element size
// - 1 bytes, base aligned to the element size) and stores width and height; returns width. When
// the memory cannot be had it records GL_OUT_OF_MEMORY, keeps the old memory, width and height,
// and returns 0.
GLint __glSwAllocBufferMemory(__GLSwBuffer* buffer, GLint width, GLint height);

// ---- colour workers, one per pixel size (index = bytes per pixel - 1) ---------------------------
inline constexpr std::array<const char*, 4> __glSwStoreRGBANames = {
    "__glSwStoreRGBA8", "__glSwStoreRGBA16", "__glSwStoreRGBA24", "__glSwStoreRGBA32"};
inline constexpr std::array<const char*, 4> __glSwFetchRGBANames = {
    "__glSwFetchRGBA8", "__glSwFetchRGBA16", "__glSwFetchRGBA24", "__glSwFetchRGBA32"};
inline constexpr std::array<const char*, 4> __glSwClearRGBANames = {
    "__glSwClearRGBA8", "__glSwClearRGBA16", "__glSwClearRGBA24", "__glSwClearRGBA32"};
inline constexpr std::array<const char*, 4> __glSwStoreIndexNames = {
    "__glSwStoreIndex8", "__glSwStoreIndex16", "__glSwStoreIndex24", "__glSwStoreIndex32"};
inline constexpr std::array<const char*, 4> __glSwFetchIndexNames = {
    "__glSwFetchIndex8", "__glSwFetchIndex16", "__glSwFetchIndex24", "__glSwFetchIndex32"};
inline constexpr std::array<const char*, 4> __glSwClearIndexNames = {
    "__glSwClearIndex8", "__glSwClearIndex16", "__glSwClearIndex24", "__glSwClearIndex32"};
// The worker of a pixel of `bytes` bytes (1 to 4; anything else takes the 1-byte worker).
constexpr GLuint __glSwPixelSizeIndex(GLint bytes) {
    return bytes >= 1 && bytes <= 4 ? GLuint(bytes - 1) : 0;
}
extern const __GLFamilyTable<__GLColorBufferStoreProc, 4> __glSwStoreRGBAProcs;
extern const __GLFamilyTable<__GLColorBufferFetchProc, 4> __glSwFetchRGBAProcs;
extern const __GLFamilyTable<__GLColorBufferClearProc, 4> __glSwClearRGBAProcs;
extern const __GLFamilyTable<__GLColorBufferStoreProc, 4> __glSwStoreIndexProcs;
extern const __GLFamilyTable<__GLColorBufferFetchProc, 4> __glSwFetchIndexProcs;
extern const __GLFamilyTable<__GLColorBufferClearProc, 4> __glSwClearIndexProcs;

// ---- per-pixel depth tests ----------------------------------------------------------------------
// Fifteen procedures per element width: Never (which never writes, so one serves both halves),
// then the seven other functions writing, then the seven not writing.
inline constexpr std::array<const char*, 15> __glSwDepthPixel16Names = {
    "__glSwDepthPixel16Never",           "__glSwDepthPixel16LessWrite",
    "__glSwDepthPixel16EqualWrite",      "__glSwDepthPixel16LEqualWrite",
    "__glSwDepthPixel16GreaterWrite",    "__glSwDepthPixel16NotEqualWrite",
    "__glSwDepthPixel16GEqualWrite",     "__glSwDepthPixel16AlwaysWrite",
    "__glSwDepthPixel16LessNoWrite",     "__glSwDepthPixel16EqualNoWrite",
    "__glSwDepthPixel16LEqualNoWrite",   "__glSwDepthPixel16GreaterNoWrite",
    "__glSwDepthPixel16NotEqualNoWrite", "__glSwDepthPixel16GEqualNoWrite",
    "__glSwDepthPixel16AlwaysNoWrite"};
inline constexpr std::array<const char*, 15> __glSwDepthPixel32Names = {
    "__glSwDepthPixel32Never",           "__glSwDepthPixel32LessWrite",
    "__glSwDepthPixel32EqualWrite",      "__glSwDepthPixel32LEqualWrite",
    "__glSwDepthPixel32GreaterWrite",    "__glSwDepthPixel32NotEqualWrite",
    "__glSwDepthPixel32GEqualWrite",     "__glSwDepthPixel32AlwaysWrite",
    "__glSwDepthPixel32LessNoWrite",     "__glSwDepthPixel32EqualNoWrite",
    "__glSwDepthPixel32LEqualNoWrite",   "__glSwDepthPixel32GreaterNoWrite",
    "__glSwDepthPixel32NotEqualNoWrite", "__glSwDepthPixel32GEqualNoWrite",
    "__glSwDepthPixel32AlwaysNoWrite"};
extern const __GLFamilyTable<__GLDepthTestProc, 15> __glSwDepthPixel16Family;
extern const __GLFamilyTable<__GLDepthTestProc, 15> __glSwDepthPixel32Family;
// The per-pixel tables: index (func - GL_NEVER) + 8 x (depth write mask off).
constexpr GLuint __glSwDepthPixelIndex(GLenum func, bool writeMask) {
    return GLuint(func - GL_NEVER) + (writeMask ? 0u : 8u);
}
// The family member of a table index: 0 and 8 are both Never.
constexpr GLuint __glSwDepthPixelMember(GLuint index) {
    return index < 8 ? index : (index == 8 ? 0u : index - 1);
}
extern const std::array<__GLDepthTestProc, 16> __glSwDepthPixel16Procs;
extern const std::array<__GLDepthTestProc, 16> __glSwDepthPixel32Procs;

// ---- depth span tests ---------------------------------------------------------------------------
// A span test over n (0 to 32) consecutive depth elements from p: the running depth z (depth
// units, written back advanced by n steps of dz), the primitive's offset term and the depth
// maximum (offset forms), the pass count (plain forms add the passes) or the input word (masked
// forms test only its set pixels). Returns the pass mask, pixel i in bit 31 - i.
using __GLDepthSpanTestProc = GLuint (*)(void* p, GLfloat* z, GLfloat offset, GLuint maximum,
                                         GLfloat dz, GLint* passCount, GLint n);
using __GLDepthMaskedSpanTestProc = GLuint (*)(void* p, GLfloat* z, GLfloat offset, GLuint maximum,
                                               GLfloat dz, GLint n, GLuint input);
// Slot (func - GL_NEVER) + 8 x (depth write mask on) + 16 x (any polygon-offset enable on).
constexpr GLuint __glSwDepthSpanIndex(GLenum func, bool writeMask, bool offset) {
    return (GLuint(func - GL_NEVER) & 7u) + (writeMask ? 8u : 0u) + (offset ? 16u : 0u);
}
inline bool __glSwAnyPolygonOffset(const __GLContext* gc) {
    return gc->enables.polygonOffsetFill || gc->enables.polygonOffsetLine ||
           gc->enables.polygonOffsetPoint;
}
#define KVX_SW_DEPTH_SPAN_FUNCS(W, F, M)                                                           \
    "__glSwDepthSpan" #W "Never" F M, "__glSwDepthSpan" #W "Less" F M,                             \
        "__glSwDepthSpan" #W "Equal" F M, "__glSwDepthSpan" #W "LEqual" F M,                       \
        "__glSwDepthSpan" #W "Greater" F M, "__glSwDepthSpan" #W "NotEqual" F M,                   \
        "__glSwDepthSpan" #W "GEqual" F M, "__glSwDepthSpan" #W "Always" F M
#define KVX_SW_DEPTH_SPAN_NAMES(W, M)                                                              \
    {                                                                                              \
        KVX_SW_DEPTH_SPAN_FUNCS(W, "NoWrite", M), KVX_SW_DEPTH_SPAN_FUNCS(W, "Write", M),          \
            KVX_SW_DEPTH_SPAN_FUNCS(W, "NoWriteOffset", M),                                        \
            KVX_SW_DEPTH_SPAN_FUNCS(W, "WriteOffset", M)                                           \
    }
inline constexpr std::array<const char*, 32> __glSwDepthSpan16Names =
    KVX_SW_DEPTH_SPAN_NAMES(16, "");
inline constexpr std::array<const char*, 32> __glSwDepthMaskedSpan16Names =
    KVX_SW_DEPTH_SPAN_NAMES(16, "Masked");
inline constexpr std::array<const char*, 32> __glSwDepthSpan32Names =
    KVX_SW_DEPTH_SPAN_NAMES(32, "");
inline constexpr std::array<const char*, 32> __glSwDepthMaskedSpan32Names =
    KVX_SW_DEPTH_SPAN_NAMES(32, "Masked");
#undef KVX_SW_DEPTH_SPAN_NAMES
#undef KVX_SW_DEPTH_SPAN_FUNCS
extern const __GLFamilyTable<__GLDepthSpanTestProc, 32> __glSwDepthSpan16Procs;
extern const __GLFamilyTable<__GLDepthMaskedSpanTestProc, 32> __glSwDepthMaskedSpan16Procs;
extern const __GLFamilyTable<__GLDepthSpanTestProc, 32> __glSwDepthSpan32Procs;
extern const __GLFamilyTable<__GLDepthMaskedSpanTestProc, 32> __glSwDepthMaskedSpan32Procs;

// ---- fragment stores ----------------------------------------------------------------------------
// Row = 1 (alpha test) + 2 (stencil test) + 4 (depth test); column = 0 FRONT_AND_BACK, 1 FRONT,
// 2 BACK, 3 LEFT, 4 RIGHT, 5 the one named buffer, 6 NONE. Row 0 has no Single entry (the picker
// installs the draw record's own store) and rows 0 and 1 share __glSwStoreFragmentNone.
inline constexpr int __GL_FRAGMENT_STORE_ROWS = 8;
inline constexpr int __GL_FRAGMENT_STORE_COLUMNS = 7;
constexpr GLuint __glSwFragmentStoreIndex(bool alpha, bool stencil, bool depth, GLuint column) {
    return (GLuint(alpha) + 2 * GLuint(stencil) + 4 * GLuint(depth)) * 7 + column;
}
inline constexpr std::array<const char*, 8> __glSwFragmentStoreTestWords = {
    "",      "Alpha",      "Stencil",      "AlphaStencil",
    "Depth", "AlphaDepth", "StencilDepth", "AlphaStencilDepth"};
inline constexpr std::array<const char*, 7> __glSwFragmentStoreBufferWords = {
    "FrontAndBack", "Front", "Back", "Left", "Right", "Single", "None"};
// The 54 distinct stores, and the 8 x 7 table made of them, row-major (the empty slot, row 0
// Single, holds NULL).
extern const __GLFamilyTable<__GLFragmentStoreProc, 54> __glSwFragmentStoreFamily;
extern const std::array<__GLNamedProc<__GLFragmentStoreProc>, 56> __glSwFragmentStoreProcs;

// ---- blending -----------------------------------------------------------------------------------
// Factor procedures by blend factor, in the order of the factor table below.
inline constexpr std::array<const char*, 15> __glSwBlendFactorNames = {
    "__glSwBlendFactorZero",
    "__glSwBlendFactorOne",
    "__glSwBlendFactorSrcColor",
    "__glSwBlendFactorOneMinusSrcColor",
    "__glSwBlendFactorDstColor",
    "__glSwBlendFactorOneMinusDstColor",
    "__glSwBlendFactorSrcAlpha",
    "__glSwBlendFactorOneMinusSrcAlpha",
    "__glSwBlendFactorDstAlpha",
    "__glSwBlendFactorOneMinusDstAlpha",
    "__glSwBlendFactorSrcAlphaSaturate",
    "__glSwBlendFactorConstantColor",
    "__glSwBlendFactorOneMinusConstantColor",
    "__glSwBlendFactorConstantAlpha",
    "__glSwBlendFactorOneMinusConstantAlpha"};
// The factor procedure of a blend factor; 15 for a name that is no factor.
constexpr GLuint __glSwBlendFactorIndex(GLenum factor) {
    switch (factor) {
    case GL_ZERO:
        return 0;
    case GL_ONE:
        return 1;
    case GL_SRC_COLOR:
        return 2;
    case GL_ONE_MINUS_SRC_COLOR:
        return 3;
    case GL_DST_COLOR:
        return 4;
    case GL_ONE_MINUS_DST_COLOR:
        return 5;
    case GL_SRC_ALPHA:
        return 6;
    case GL_ONE_MINUS_SRC_ALPHA:
        return 7;
    case GL_DST_ALPHA:
        return 8;
    case GL_ONE_MINUS_DST_ALPHA:
        return 9;
    case GL_SRC_ALPHA_SATURATE:
        return 10;
    case GL_CONSTANT_COLOR_EXT:
        return 11;
    case GL_ONE_MINUS_CONSTANT_COLOR_EXT:
        return 12;
    case GL_CONSTANT_ALPHA_EXT:
        return 13;
    case GL_ONE_MINUS_CONSTANT_ALPHA_EXT:
        return 14;
    default:
        return 15;
    }
}
extern const __GLFamilyTable<__GLBlendFactorProc, 15> __glSwBlendFactorProcs;

inline constexpr std::array<const char*, 9> __glSwBlendNames = {
    "__glSwBlendAdd",
    "__glSwBlendSubtract",
    "__glSwBlendMin",
    "__glSwBlendMax",
    "__glSwBlendSrcAlphaZero",
    "__glSwBlendSrcAlphaOne",
    "__glSwBlendSrcAlphaOneMinusSrcAlpha",
    "__glSwBlendOneMinusSrcAlphaSrcAlpha",
    "__glSwBlendNop"};
inline constexpr GLuint __GL_BLEND_ADD = 0, __GL_BLEND_SUBTRACT = 1, __GL_BLEND_MIN = 2,
                        __GL_BLEND_MAX = 3, __GL_BLEND_SRC_ALPHA_ZERO = 4,
                        __GL_BLEND_SRC_ALPHA_ONE = 5, __GL_BLEND_SRC_ALPHA_ONE_MINUS = 6,
                        __GL_BLEND_ONE_MINUS_SRC_ALPHA_SRC_ALPHA = 7, __GL_BLEND_NOP = 8;
extern const __GLFamilyTable<__GLBlendProc, 9> __glSwBlendProcs;

// The per-fragment alpha test: the table entry of the alpha level (a level outside the table is
// clamped to it first).
bool __glSwAlphaTestPasses(const __GLContext* gc, GLint level);

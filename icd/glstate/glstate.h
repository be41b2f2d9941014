// The GL state machine's shared prototypes: context initialisation and teardown, errors, the
// Begin/End marker, the enables with the hook queue and the fallback masks, the attribute stacks,
// validation and the pickers, the queries, the colour-unit helpers, and what the state areas call
// of each other.
#pragma once

#include <bit>
#include <type_traits>

#include "IcdTypes.h"
#include "glstate/array.h"
#include "glstate/eval.h"
#include "glstate/pixel.h"
#include "glstate/texture.h"
#include "spine/immediate.h"
#include "spine/spine.h"

// ---- empty procedures ---------------------------------------------------------------------------
// They exist so that a slot is never NULL; __glOutsideBeginEnd's identity marks "outside
// Begin/End".
void __glOutsideBeginEnd(__GLContext* gc, __GLGenericVertex* vertex);
void __glDefaultErrorHook(__GLContext* gc, GLenum error);
void __glNopScissorChanged(__GLContext* gc);
void __glNopViewportChanged(__GLContext* gc);
void __glNopCompletePending(__GLContext* gc);
void __glNopLighting(__GLContext* gc, GLuint face, __GLGenericVertex* vertex);
void __glNopFetchTexel(__GLContext* gc, const GLubyte* texel, GLfloat* result);
void __glNopStoreTexel(__GLContext* gc, GLubyte* texel, const __GLPixelRecord* pixel);

// The empty procedure usable in any procedure slot: one instance per slot type.
template <typename... Args> void __glNop(Args...) {}

inline bool __glInBeginEnd(const __GLContext* gc) {
    return gc->vertexStateProc != __glOutsideBeginEnd;
}

// ---- context initialisation, teardown, errors (context.cpp, error.cpp) --------------------------
// Installs the context's procedures and every default; called once by the context creator after
// the context is linked and its pixel-format description, buffers and colorScale are set.
void __glInitContext(__GLContext* gc);
// Frees everything the context owns, then the record itself.
void __glDestroyContext(__GLContext* gc);
// Keeps the first error until glGetError reads it; calls the error hook on every error.
void __glRecordError(__GLContext* gc, GLenum error);
GLenum __glImmGetError();
// Rebuilds polygonStippleWords from polygonStippleRows.
void __glConvertPolygonStipple(__GLContext* gc);
void __glCallSwapHintHook(GLint x, GLint y, GLsizei width, GLsizei height);
void __glMarkAlphaTableStale(__GLContext* gc);

void __glInitAttribStacks(__GLContext* gc);
void __glInitHints(__GLContext* gc);
void __glInitPointState(__GLContext* gc);
void __glInitLineState(__GLContext* gc);
void __glInitPolygonState(__GLContext* gc);
void __glInitAccumState(__GLContext* gc);
void __glInitStencilState(__GLContext* gc);
void __glInitDepthState(__GLContext* gc);
void __glInitColorBufferState(__GLContext* gc);
void __glInitFeedbackState(__GLContext* gc);
void __glInitSelectState(__GLContext* gc);

// ---- enables, hook queue, fallbacks (enable.cpp, hookqueue.cpp, fallback.cpp) ------------------
GLboolean __glImmIsEnabled(GLenum cap);
void __glImmEnableClientState(GLenum array);
void __glImmDisableClientState(GLenum array);

// Queues the state hook of queue bit `bit` (a __GL_HW_HOOK_* value): only when its hook-table
// slot is set and the bit is not queued yet.
void __glQueueHook(__GLContext* gc, GLuint bit);
// Calls the queued hooks in queueing order with the context, then empties the queue.
void __glRunHookQueue(__GLContext* gc);
// Empties the queue without calling the hooks.
void __glDiscardHookQueue(__GLContext* gc);
// Queues the binding hook of the texture target in force: 2D when enabled, else 1D when enabled.
void __glQueueTextureBindingHook(__GLContext* gc);

// Each recomputes its fallback state from the current state, only while its option bit is set.
void __glUpdateColorMaskFallback(__GLContext* gc);
void __glUpdateLogicOpFallback(__GLContext* gc);
void __glUpdateRenderModeFallback(__GLContext* gc);
void __glUpdatePolygonSmoothFallback(__GLContext* gc);
void __glUpdateLineSmoothFallback(__GLContext* gc);
void __glUpdatePointSmoothFallback(__GLContext* gc);
void __glUpdateLineStippleFallback(__GLContext* gc);
void __glUpdateStencilFallback(__GLContext* gc);
void __glUpdateTexEnvBlendFallback(__GLContext* gc);
void __glUpdatePolygonOffsetCopies(__GLContext* gc);
void __glUpdateScissorClipPlanes(__GLContext* gc);
// A colour write mask is partial when red, green and blue are not all 0 and the AND of the three
// stored bytes is 0 (alpha is not looked at).
bool __glColorMaskIsPartial(const __GLContext* gc);

// ---- attribute stacks (attrib.cpp) --------------------------------------------------------------
void __glImmPushClientAttrib(GLbitfield mask);
void __glImmPopClientAttrib();
void __glFreeAttribStack(__GLContext* gc);
void __glFreeClientAttribStack(__GLContext* gc);

// ---- validation and pickers (validate.cpp, pick.cpp) --------------------------------------------
void __glInstallPickers(__GLContext* gc);
void __glValidateState(__GLContext* gc);
bool __glFragmentNeedsAlpha(const __GLContext* gc);
bool __glFragmentOpsTrivial(const __GLContext* gc);
void __glPickTextureProcs(__GLContext* gc);
// The sampling procedures of one texture state (the texture picker's work once a texture is
// current).
void __glPickTextureSamplers(__GLContext* gc, __GLTextureState* texture);
void __glPickFogProcs(__GLContext* gc);
void __glPickPointProcs(__GLContext* gc);
void __glPickLineProcs(__GLContext* gc);
void __glPickTriangleProcs(__GLContext* gc);
void __glPickBitmapProc(__GLContext* gc);
void __glPickClipProcs(__GLContext* gc);
void __glPickColorBuffers(__GLContext* gc);
void __glPickSpanProcs(__GLContext* gc);

// ---- queries (query.cpp) ------------------------------------------------------------------------
void __glImmGetBooleanv(GLenum name, GLboolean* result);
void __glImmGetIntegerv(GLenum name, GLint* result);
void __glImmGetFloatv(GLenum name, GLfloat* result);
void __glImmGetDoublev(GLenum name, GLdouble* result);
const GLubyte* __glImmGetString(GLenum name);
void __glImmGetPointerv(GLenum name, GLvoid** result);
// The integer form of a float state: round half up (floor(v + 0.5)), saturated to the GLint
// range; NaN reads 0.
GLint __glFloatToInt(GLfloat value);
// The integer form of a normalised value: floor(v x 4294965000 / 2), saturated.
GLint __glNormalizedToInt(GLdouble value);

// ---- colour units (color.cpp) ------------------------------------------------------------------
// in x the active scale's maxima, no clamping.
void __glScaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// in x the active scale's reciprocals: a stored colour back in [0, 1] units.
void __glUnscaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// The integer form of a stored colour: floor(in x reciprocal x 4294965000 / 2), saturated.
void __glUnscaleColorInt(const __GLContext* gc, GLint* out, const GLfloat* in);
// A colour stored under the scale whose reciprocals were `savedRecip`, brought to the active one.
void __glRescaleColor(const __GLContext* gc, GLfloat* color, const GLfloat* savedRecip);
// The factors of the colour and normal conversions: c x k for unsigned components, (2c + 1) x k
// for signed ones. k8 and k16 are the floats with bits 0x3B808081 and 0x37800080; k32 is
// 1 / 4294965000 (not 1 / 4294967295), so that the largest int converts to 1.0000005.
inline constexpr double __GL_K8 = std::bit_cast<float>(0x3B808081u);
inline constexpr double __GL_K16 = std::bit_cast<float>(0x37800080u);
inline constexpr double __GL_K32 = 2.3283076812034557e-10;
// A colour or normal component as a float: c / (2^b - 1) for unsigned and (2c + 1) / (2^b - 1)
// for signed integer types, with the factors above; the product is formed in double and rounded
// to float once. Floats as given, doubles rounded. The immediate commands and the list compiler
// convert with it alike, so that a replayed list gives the values the commands give.
template <typename T> GLfloat __glComponentToFloat(T c) {
    if constexpr (std::is_same_v<T, GLubyte>) {
        return static_cast<GLfloat>(c * __GL_K8);
    } else if constexpr (std::is_same_v<T, GLbyte>) {
        return static_cast<GLfloat>((2.0 * c + 1.0) * __GL_K8);
    } else if constexpr (std::is_same_v<T, GLushort>) {
        return static_cast<GLfloat>(c * __GL_K16);
    } else if constexpr (std::is_same_v<T, GLshort>) {
        return static_cast<GLfloat>((2.0 * c + 1.0) * __GL_K16);
    } else if constexpr (std::is_same_v<T, GLuint>) {
        return static_cast<GLfloat>(c * __GL_K32);
    } else if constexpr (std::is_same_v<T, GLint>) {
        return static_cast<GLfloat>((2.0 * c + 1.0) * __GL_K32);
    } else {
        return static_cast<GLfloat>(c);
    }
}
// in x the active scale's maxima, clamped to [0, max] (negative values and NaN give 0).
void __glScaleClampColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// Integer components by the int rule, then x the maxima; no clamping.
void __glScaleColorInt(const __GLContext* gc, GLfloat* out, const GLint* in);
// Integer components by the int rule, then as __glScaleClampColor.
void __glScaleClampColorInt(const __GLContext* gc, GLfloat* out, const GLint* in);
// A float clamped to [0, 1] on its bits, with two integer compares: a pattern above 0x80000000
// as unsigned (any negative value but -0.0, negative NaN) gives 0; then one above 0x3F800000 as
// signed (above 1.0, positive NaN) gives 1.0; -0.0 is kept.
inline GLfloat __glClampUnit(GLfloat v) {
    if (std::bit_cast<GLuint>(v) > 0x80000000u) {
        return 0.0f;
    }
    return std::bit_cast<GLint>(v) > 0x3F800000 ? 1.0f : v;
}
// A float colour clamped to [0, 1] by __glClampUnit.
void __glClampColor01(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// Integer components by the int rule, clamped to [0, 1].
void __glIntColorToClamped01(const __GLContext* gc, GLfloat* out, const GLint* in);
// A colour in internal units clamped to [0, max]: not above +0 (NaN included) gives 0, not
// below max gives max.
void __glClampScaledColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);

// ---- the current context outside Begin/End ------------------------------------------------------
// The current context, or NULL with GL_INVALID_OPERATION recorded inside Begin/End: the first
// step of every state command.
inline __GLContext* __glContextOutsideBeginEnd() {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    return gc;
}

// ---- matrices and point transforms (xform.cpp) --------------------------------------------------
// X(N, Class, Type): the point-transform procedures by input size and matrix type. Each writes
// four floats out[r] = sum over c of m[4c + r] * in[c] (z = 0, w = 1 when not given), leaving
// out the products its type makes vanish; `out` may be `in`.
#define KVX_GL_XFORM_LIST(X)                                                                       \
    X(2, General, __GL_MATRIX_GENERAL)                                                             \
    X(3, General, __GL_MATRIX_GENERAL)                                                             \
    X(4, General, __GL_MATRIX_GENERAL)                                                             \
    X(2, Affine, __GL_MATRIX_AFFINE)                                                               \
    X(3, Affine, __GL_MATRIX_AFFINE)                                                               \
    X(4, Affine, __GL_MATRIX_AFFINE)                                                               \
    X(2, Affine2D, __GL_MATRIX_AFFINE_2D)                                                          \
    X(3, Affine2D, __GL_MATRIX_AFFINE_2D)                                                          \
    X(4, Affine2D, __GL_MATRIX_AFFINE_2D)                                                          \
    X(2, Scale2D, __GL_MATRIX_SCALE_2D)                                                            \
    X(3, Scale2D, __GL_MATRIX_SCALE_2D)                                                            \
    X(4, Scale2D, __GL_MATRIX_SCALE_2D)                                                            \
    X(2, Identity, __GL_MATRIX_IDENTITY)                                                           \
    X(3, Identity, __GL_MATRIX_IDENTITY)                                                           \
    X(4, Identity, __GL_MATRIX_IDENTITY)
#define KVX_GL_XFORM_DECLARE(N, Class, Type)                                                       \
    void __glXform##N##Class(GLfloat* out, const GLfloat* in, const __GLMatrix* m);
KVX_GL_XFORM_LIST(KVX_GL_XFORM_DECLARE)
#undef KVX_GL_XFORM_DECLARE
// The procedure of a matrix type for an input of 2, 3 or 4 components.
__GLPointTransformProc __glXformProc(GLint matrixType, int components);

// The 16 floats only (not the type or the procedures).
void __glCopyMatrix(const __GLMatrix* src, __GLMatrix* dst);
// The 16 floats of the identity; the type is left as it is.
void __glMakeIdentity(__GLMatrix* matrix);
// result[4i + j] = sum over k of a[4i + k] * b[4k + j]: B x A in column-vector terms. `result`
// may be `b`.
void __glMultiplyMatrix(const __GLMatrix* a, const __GLMatrix* b, __GLMatrix* result);
// The type by the zeros and ones of the matrix (a zero is +0.0 or -0.0, a one exactly 1.0).
GLint __glComputeMatrixType(const __GLMatrix* matrix);
// The transpose of the inverse of src into dst.m, and src's type into dst's (the caller
// classifies). A singular matrix writes only the type.
void __glInvertMatrix(const __GLMatrix* src, __GLMatrix* dst);
// Normalises a 3-vector (dst may be src) and returns the factor used: 0 (and a zero vector) when
// the squared length is not above 0, the squared length when it is exactly 1.0.
GLfloat __glNormalize(const GLfloat* src, GLfloat* dst);

// ---- transform state (transform.cpp) ------------------------------------------------------------
// The active device procedures' ViewportChanged or ScissorChanged, and the hardware set's too
// while the active set is another.
void __glNotifyViewportChanged(__GLContext* gc);
void __glNotifyScissorChanged(__GLContext* gc);
// Load or multiply (current := current x m) the current matrix of the matrix mode and refresh
// what depends on it.
void __glLoadCurrentMatrix(__GLContext* gc, const __GLMatrix* m);
void __glMultCurrentMatrix(__GLContext* gc, const __GLMatrix* m);
void __glRotate(__GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void __glScale(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __glTranslate(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
// Makes the top modelview entry's inverse transpose current and classified; it always
// recomputes, so callers test inverseState first.
void __glUpdateInverseModelview(__GLContext* gc);
// Clamps near and far to [0, 1] (NaN gives 1) into the software viewport with its z scale and
// offset.
void __glSetDepthRange(__GLContext* gc, GLdouble zNear, GLdouble zFar);

// ---- generic vertices and the raster position (vertex.cpp, rasterpos.cpp) -----------------------
// The plane bits (__GL_CLIP_USER0 << i) of the planes of `mask` the vertex lies behind; the
// vertex's eye coordinates are completed first.
GLuint __glUserPlaneClipCodes(__GLContext* gc, __GLGenericVertex* vertex, GLuint mask);
// Clip coordinates inside the view volume: -w <= x, y, z <= w; NaN fails.
inline bool __glInsideViewVolume(const GLfloat* clip) {
    const GLfloat w = clip[3];
    return -w <= clip[0] && clip[0] <= w && -w <= clip[1] && clip[1] <= w && -w <= clip[2] &&
           clip[2] <= w;
}
// The raster-position transform of 2, 3 or 4 coordinates.
void __glRasterPos2(__GLContext* gc, const GLfloat* coords);
void __glRasterPos3(__GLContext* gc, const GLfloat* coords);
void __glRasterPos4(__GLContext* gc, const GLfloat* coords);

// ---- current attributes (current.cpp) -----------------------------------------------------------
// The colour procedures __glPickColorProc chooses: RGBA unlit (clamped), RGBA lit (unclamped),
// colour index (the integer part masked, the fraction kept).
void __glApplyColorClamped(__GLContext* gc);
void __glApplyColorScaled(__GLContext* gc);
void __glApplyColorIndex(__GLContext* gc);

// The index masked as glIndex masks it: the integer part's low 32 bits ANDed with the index
// mask, the fraction kept; NaN and infinite indices as given.
GLfloat __glMaskColorIndex(const __GLContext* gc, GLfloat index);

// ---- fragment, buffer and rectangle commands (fragment.cpp, drawbuffer.cpp) -----------------
// Every colour-buffer record's clear value from the clear colour (RGBA, in internal units) or the
// clear index.
void __glStoreClearValues(__GLContext* gc);
void __glHwImmClear(GLbitfield mask);
// The Rect device procedures, with the four corners in drawing order: a generic polygon, or a
// quad through execProcs (the hardware set's).
void __glGenericRect(__GLContext* gc, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                     const GLfloat* v4);
void __glRectAsQuad(__GLContext* gc, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                    const GLfloat* v4);

// ---- render modes, feedback and selection (feedback.cpp) ------------------------------------
// Called by their client entries directly.
GLint __glImmRenderMode(GLenum mode);
void __glImmFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer);
void __glImmSelectBuffer(GLsizei size, GLuint* buffer);
// One float into the feedback buffer, or the overflow flag set when it is full.
void __glFeedbackWriteValue(__GLContext* gc, GLfloat value);
// A vertex's window coordinates and, by the feedback type, depth, w, colour and texture.
void __glFeedbackVertex(__GLContext* gc, __GLGenericVertex* vertex);
// The render procedures of the two other modes.
void __glFeedbackPoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glFeedbackLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
void __glFeedbackTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                          __GLGenericVertex* c);
void __glSelectPoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glSelectLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
void __glSelectTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                        __GLGenericVertex* c);
// The pixel paths' tokens, each followed by the vertex.
void __glFeedbackBitmap(__GLContext* gc, __GLGenericVertex* vertex);
void __glFeedbackDrawPixel(__GLContext* gc, __GLGenericVertex* vertex);
void __glFeedbackCopyPixel(__GLContext* gc, __GLGenericVertex* vertex);
// A hit at window z: the open record's depth range widened, or a new record.
void __glRecordSelectHit(__GLContext* gc, GLfloat z);

// ---- lighting and materials (light.cpp, lightvertex.cpp) ------------------------------------
void __glInitLighting(__GLContext* gc);
// Releases the power tables and their cache.
void __glFreeLighting(__GLContext* gc);
// The enabled-light list, each enabled light's set-up, both faces' values and the per-light
// procedures; run by every validation.
void __glValidateLighting(__GLContext* gc);
void __glPickLightingProcs(__GLContext* gc);
// Each enabled light's generic and hardware procedure for the state in force.
void __glPickLightProcs(__GLContext* gc);
// The eye-space spot direction of light `index` from its stored direction and position.
void __glComputeSpotDirection(__GLContext* gc, GLint index);
// The derived values of GL_FRONT's or GL_BACK's material.
void __glComputeFaceLighting(__GLContext* gc, GLenum face);
// True while a face has no power table (it could not be allocated): the lighting procedures
// then compute the specular power, and the one-light hardware procedures, which read the
// face's table directly, must not be chosen.
bool __glLightingUsesExactPower(const __GLContext* gc);
// The colour procedure while GL_COLOR_MATERIAL is on: the current colour into the tracked
// material parameter.
void __glApplyColorMaterial(__GLContext* gc);
// One parameter into one material: GL_NO_ERROR, or the error with nothing stored.
GLenum __glSetMaterialfv(__GLContext* gc, __GLMaterial* material, GLenum pname,
                         const GLfloat* params);
GLenum __glSetMaterialiv(__GLContext* gc, __GLMaterial* material, GLenum pname,
                         const GLint* params);
// The power table of an exponent, shared and counted; NULL when it cannot be allocated.
__GLPowerTableCache* __glInitPowerTableCache(__GLContext* gc);
__GLPowerTable* __glGetPowerTable(__GLContext* gc, GLfloat exponent);
// NULL is ignored; an unreferenced table is freed once the cache holds 32 or more.
void __glReleasePowerTable(__GLContext* gc, __GLPowerTable* table);
// The generic path's vertex lighting of one face (1 the front, any other value the back).
void __glApplyLightingRGBA(__GLContext* gc, GLuint face, __GLGenericVertex* vertex);
void __glApplyLightingIndex(__GLContext* gc, GLuint face, __GLGenericVertex* vertex);
// The hardware path's vertex lighting; the one-light forms assume exactly one enabled light,
// directional, no spot, no local viewer, and both faces' power tables.
void __glLightVertex(__GLContext* gc, __GLVertex* vertex);
void __glLightVertexTwoSided(__GLContext* gc, __GLVertex* vertex);
void __glLightVertexOneLight(__GLContext* gc, __GLVertex* vertex);
void __glLightVertexOneLightTwoSided(__GLContext* gc, __GLVertex* vertex);
// The number of values a lighting parameter takes; -GL_INVALID_ENUM for another name.
GLint __glLightfvParamCount(GLenum pname);
GLint __glLightivParamCount(GLenum pname);
GLint __glLightModelfvParamCount(GLenum pname);
GLint __glLightModelivParamCount(GLenum pname);
GLint __glMaterialfvParamCount(GLenum pname);
GLint __glMaterialivParamCount(GLenum pname);
void __glImmGetLightfv(GLenum light, GLenum name, GLfloat* result);
void __glImmGetLightiv(GLenum light, GLenum name, GLint* result);
void __glImmGetMaterialfv(GLenum face, GLenum name, GLfloat* result);
void __glImmGetMaterialiv(GLenum face, GLenum name, GLint* result);

// ---- fog (fog.cpp) --------------------------------------------------------------------------
void __glInitFog(__GLContext* gc);
// The unclamped fog factor of a vertex from its eye z.
GLfloat __glFogFactor(__GLContext* gc, const __GLGenericVertex* vertex);
// A fragment's colour blended with the fog colour, by a factor (clamped to [0, 1]) or by the
// factor of an eye z.
void __glFogColorByFactor(__GLContext* gc, __GLFragment* fragment, GLfloat factor);
void __glFogColorByDepth(__GLContext* gc, __GLFragment* fragment, GLfloat eyeZ);
GLint __glFogfvParamCount(GLenum pname);
GLint __glFogivParamCount(GLenum pname);

// ---- point, line and polygon state (primstate.cpp) ----------------------------------------------
// The number of values glPointParameterfvEXT takes for pname; -GL_INVALID_ENUM for another.
GLint __glPointParameterfvParamCount(GLenum pname);

// ---- shared by the areas (transform, xform, vertex, current, primstate) -------------------------
// Defaults and teardown of the areas' own state.
void __glInitVertexSlots(__GLContext* gc);
void __glInitTransform(__GLContext* gc);
// State work other commands call.
void __glComputeClipBox(__GLContext* gc);
void __glClassifyMatrix(__GLContext* gc, __GLMatrix* matrix);
// Pickers of other areas.
void __glPickColorProc(__GLContext* gc);
// Procedures the context initialisation and the pickers install.
void __glSubmitVertex2(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glSubmitVertex3(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glSubmitVertex4(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glCompleteVertex2(__GLContext* gc, __GLGenericVertex* vertex, GLuint needs);
void __glCompleteVertex3(__GLContext* gc, __GLGenericVertex* vertex, GLuint needs);
void __glCompleteVertex4(__GLContext* gc, __GLGenericVertex* vertex, GLuint needs);
void __glCompleteVertexWindow(__GLContext* gc, __GLGenericVertex* vertex, GLuint needs);
void __glEndPrimitive(__GLContext* gc);
void __glPointVertex2(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex3(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex4(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex2Plain(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex3Plain(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex4Plain(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex2Lit(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
void __glPointVertex3Lit(__GLContext* gc, __GLGenericVertex* vertex, const GLfloat* coords);
// Per-object getters.
void __glImmGetClipPlane(GLenum plane, GLdouble* equation);
void __glImmGetPolygonStipple(GLubyte* mask);

// ---- the capability table (enable.cpp) ----------------------------------------------------------
// The flag of a capability glIsEnabled accepts (as stored; a clip plane reads 0 or 1); false for
// any other name.
bool __glLookupCapability(const __GLContext* gc, GLenum cap, GLboolean* value);
// Points activePalette at the shared palette (keeping the bound texture's in savedPalette) or
// back, as glEnable and glDisable of GL_SHARED_TEXTURE_PALETTE_EXT do.
void __glSwapSharedPalette(__GLContext* gc, GLboolean enable);
// The capabilities glIsEnabled accepts, in table order (for glGet and tests).
int __glCapabilityCount();
GLenum __glCapabilityAt(int index);

// ---- the glGet name table (query.cpp) -----------------------------------------------------------
// The names of the common glGet besides the capabilities, in table order, and how many values each
// writes (0 for a name it does not know).
int __glGetNameCount();
GLenum __glGetNameAt(int index);
int __glGetValueCount(GLenum name);

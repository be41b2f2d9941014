// The GL state machine's shared prototypes: context initialisation and teardown, errors, the
// Begin/End marker, the enables with the hook queue and the fallback masks, the attribute stacks,
// validation and the pickers, the queries, the colour-unit helpers, and the named placeholders of
// the state areas that later work builds.
#pragma once

#include "spine/IcdTypes.h"
#include "spine/immediate.h"

// ---- empty procedures ---------------------------------------------------------------------------
// They exist so that a slot is never NULL; __glOutsideBeginEnd's identity marks "outside
// Begin/End".
void __glOutsideBeginEnd(__GLContext* gc, __GLGenericVertex* vertex);
void __glDefaultErrorHook(__GLContext* gc, GLenum error);
void __glNopScissorChanged(__GLContext* gc);
void __glNopViewportChanged(__GLContext* gc);
void __glNopCompletePending(__GLContext* gc);
void __glNopLighting(__GLContext* gc);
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

// ---- attribute stacks (attrib.cpp)
// ---------------------------------------------------------------
void __glImmPushClientAttrib(GLbitfield mask);
void __glImmPopClientAttrib();
void __glFreeAttribStack(__GLContext* gc);
void __glFreeClientAttribStack(__GLContext* gc);

// ---- validation and pickers (validate.cpp, pick.cpp)
// ---------------------------------------------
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

// ---- queries (query.cpp)
// -------------------------------------------------------------------------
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

// ---- colour units (color.cpp)
// -------------------------------------------------------------------- in x the active scale's
// maxima, no clamping.
void __glScaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// in x the active scale's reciprocals: a stored colour back in [0, 1] units.
void __glUnscaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in);
// The integer form of a stored colour: floor(in x reciprocal x 4294965000 / 2), saturated.
void __glUnscaleColorInt(const __GLContext* gc, GLint* out, const GLfloat* in);
// A colour stored under the scale whose reciprocals were `savedRecip`, brought to the active one.
void __glRescaleColor(const __GLContext* gc, GLfloat* color, const GLfloat* savedRecip);

// ---- placeholders of later state areas (placeholders.cpp)
// ---------------------------------------- Defaults and teardown of the areas' own state.
void __glInitVertexSlots(__GLContext* gc);
void __glInitLighting(__GLContext* gc);
void __glInitFog(__GLContext* gc);
void __glInitContextTextureState(__GLContext* gc);
void __glInitTransform(__GLContext* gc);
void __glInitPixelState(__GLContext* gc);
void __glInitEvaluators(__GLContext* gc);
void __glInitVertexArrayState(__GLContext* gc);
void __glFreeEvaluators(__GLContext* gc);
void __glFreeContextTextureState(__GLContext* gc);
// State work other commands call.
void __glComputeClipBox(__GLContext* gc);
void __glApplyColorMaterial(__GLContext* gc);
void __glValidateLighting(__GLContext* gc);
void __glBindTextureObject(__GLContext* gc, GLint targetIndex, GLuint name);
GLboolean __glIsTargetTextureComplete(__GLContext* gc, GLenum target);
void __glSetArrayFetchProcs(__GLContext* gc);
void __glClassifyMatrix(__GLContext* gc, __GLMatrix* matrix);
// Pickers of other areas.
void __glPickLightingProcs(__GLContext* gc);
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
void __glEvaluateMap1(__GLContext* gc, GLfloat u);
void __glEvaluateMap2(__GLContext* gc, GLfloat u, GLfloat v);
void __glGenericReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, GLvoid* pixels);
void __glGenericDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const GLvoid* image);
void __glGenericCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum type);
void __glReadPixelRect(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, GLvoid* pixels);
void __glGenericRect(__GLContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
void __glHwImmClear(GLbitfield mask);
void __glFeedbackPoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glSelectPoint(__GLContext* gc, __GLGenericVertex* vertex);
void __glFeedbackLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
void __glSelectLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b);
void __glFeedbackTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                          __GLGenericVertex* c);
void __glSelectTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                        __GLGenericVertex* c);
GLfloat __glFogFactor(__GLContext* gc, const __GLGenericVertex* vertex);
void __glFogColorByDepth(__GLContext* gc, __GLFragment* fragment, GLfloat eyeZ);
void __glFogColorByFactor(__GLContext* gc, __GLFragment* fragment, GLfloat factor);
void __glSwTexGenEyeLinearST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGenObjectLinearST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGenSphereMapST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGen(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexMatrixOnly(__GLContext* gc, __GLGenericVertex* vertex);
// Per-object getters.
void __glImmGetTexEnvfv(GLenum target, GLenum name, GLfloat* result);
void __glImmGetTexEnviv(GLenum target, GLenum name, GLint* result);
void __glImmGetTexGenfv(GLenum coord, GLenum name, GLfloat* result);
void __glImmGetTexGendv(GLenum coord, GLenum name, GLdouble* result);
void __glImmGetTexGeniv(GLenum coord, GLenum name, GLint* result);
void __glImmGetTexParameterfv(GLenum target, GLenum name, GLfloat* result);
void __glImmGetTexParameteriv(GLenum target, GLenum name, GLint* result);
void __glImmGetTexLevelParameterfv(GLenum target, GLint level, GLenum name, GLfloat* result);
void __glImmGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* result);
void __glImmGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);
void __glImmGetClipPlane(GLenum plane, GLdouble* equation);
void __glImmGetPolygonStipple(GLubyte* mask);
void __glImmGetLightfv(GLenum light, GLenum name, GLfloat* result);
void __glImmGetLightiv(GLenum light, GLenum name, GLint* result);
void __glImmGetMaterialfv(GLenum face, GLenum name, GLfloat* result);
void __glImmGetMaterialiv(GLenum face, GLenum name, GLint* result);
void __glImmGetMapfv(GLenum target, GLenum query, GLfloat* result);
void __glImmGetMapdv(GLenum target, GLenum query, GLdouble* result);
void __glImmGetMapiv(GLenum target, GLenum query, GLint* result);
void __glImmGetPixelMapfv(GLenum map, GLfloat* values);
void __glImmGetPixelMapuiv(GLenum map, GLuint* values);
void __glImmGetPixelMapusv(GLenum map, GLushort* values);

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

// ---- the glGet name table (query.cpp)
// ------------------------------------------------------------ The names of the common glGet
// besides the capabilities, in table order, and how many values each writes (0 for a name it does
// not know).
int __glGetNameCount();
GLenum __glGetNameAt(int index);
int __glGetValueCount(GLenum name);

// The vertex pipeline's procedures that the state machine installs or calls: the generic Begin
// procedures and the polygon clippers, the clip-interpolation pickers, the hardware
// vertex-procedure picker with the families it chooses from, the hardware Begin and End with the
// vertex batch, the hardware scissor emulation and the colour-scale switch.
//
// The road of a vertex on the hardware path: glBegin (a Begin variant) empties the batch for its
// mode and marks the primitive open; each glVertex (a member of the __glHwVertex family) appends
// one __GLVertex and runs the batch-full step, which hands a full batch to the End variant in
// force and carries over what the mode needs; glEnd (an End variant) hands the rest to the
// render procedure of the mode (renderProcs) or to a decomposition procedure (primitiveProcs) and
// closes the primitive.
//
// The hardware vertex procedures are one body (vertex/hwvertex.h, which the display lists'
// executors instantiate too) and their family tables (hwvertex.cpp); the texture-coordinate
// procedures are in texgen.cpp and the line clippers in hwlineclip.cpp.
#pragma once

#include <array>
#include <cstddef>

#include "IcdTypes.h"
#include "families.h"

void __glBeginPoints(__GLContext* gc);
void __glBeginLines(__GLContext* gc);
void __glBeginLineLoop(__GLContext* gc);
void __glBeginLineStrip(__GLContext* gc);
void __glBeginTriangles(__GLContext* gc);
void __glBeginTriangleStrip(__GLContext* gc);
void __glBeginTriangleFan(__GLContext* gc);
void __glBeginQuads(__GLContext* gc);
void __glBeginQuadStrip(__GLContext* gc);
void __glBeginPolygon(__GLContext* gc);

// ---- generic primitive assembly (assembly.cpp) ------------------------------------------------
// The per-vertex state procedures of the ten primitive modes, called through vertexStateProc with
// the vertex just written at nextVertexSlot.
void __glPointsVertexNop(__GLContext* gc, __GLGenericVertex* v);
void __glLinesVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glLinesVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glLineStripVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glLineStripNextVertex(__GLContext* gc, __GLGenericVertex* v);
void __glLineLoopVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glLineLoopVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glLineLoopNextVertex(__GLContext* gc, __GLGenericVertex* v);
void __glTrianglesVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glTrianglesVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glTrianglesVertex3(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleStripVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleStripVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleStripOddVertex(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleStripEvenVertex(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleFanVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleFanVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glTriangleFanNextVertex(__GLContext* gc, __GLGenericVertex* v);
void __glQuadsVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glQuadsVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glQuadsVertex3(__GLContext* gc, __GLGenericVertex* v);
void __glQuadsVertex4(__GLContext* gc, __GLGenericVertex* v);
void __glQuadStripVertex1(__GLContext* gc, __GLGenericVertex* v);
void __glQuadStripVertex2(__GLContext* gc, __GLGenericVertex* v);
void __glQuadStripVertex3(__GLContext* gc, __GLGenericVertex* v);
void __glQuadStripVertex4(__GLContext* gc, __GLGenericVertex* v);
void __glPolygonVertex(__GLContext* gc, __GLGenericVertex* v);
// The End hooks of the modes that close something (the others end with __glEndPrimitive).
void __glEndPoints(__GLContext* gc);
void __glEndLineLoop(__GLContext* gc);
void __glEndPolygon(__GLContext* gc);
// Complete the vertices still waiting to be drawn (every filled slot, or the first slot and the
// held ones named) with colorNeeds, before glMaterial or the colour material changes lighting.
void __glCompletePendingAll(__GLContext* gc);
void __glCompletePendingFirstA(__GLContext* gc);
void __glCompletePendingA(__GLContext* gc);
void __glCompletePendingAB(__GLContext* gc);
void __glCompletePendingABC(__GLContext* gc);
void __glCompletePendingBC(__GLContext* gc);
// The same procedures as named tables: the state procedures, then the Begin procedures (in GL
// mode order), the End hooks and the completion procedures.
inline constexpr int __GL_GENERIC_STATE_PROCS = 27;
inline constexpr int __GL_GENERIC_CONTEXT_PROCS = 19;
extern const __GLFamilyTable<__GLVertexStateProc, __GL_GENERIC_STATE_PROCS> __glGenericStateProcs;
extern const __GLFamilyTable<__GLContextProc, __GL_GENERIC_CONTEXT_PROCS> __glGenericAssemblyProcs;

// ---- generic clipping (clip.cpp) --------------------------------------------------------------
// A polygon of `count` consecutive slots from `first` (count <= 100): its first vertex provokes.
void __glClipPolygon(__GLContext* gc, __GLGenericVertex* first, GLint count);
// A triangle in the winding of its primitive, provokingVertex already set.
void __glClipTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                      __GLGenericVertex* c);
// Clips a convex polygon given by pointers against the planes of `clipCodeOr` (user and scissor
// planes first, then the view volume), projects it and renders it as a fan through triangleProc
// with the inner edges hidden.
void __glClipPolygonToPlanes(__GLContext* gc, __GLGenericVertex** vertices, GLint count,
                             GLuint clipCodeOr);
// The generic clip interpolators (out, outside vertex, inside vertex, t): out := inside +
// t (outside - inside) over the clip coordinates and what the index names, 10 x texturing +
// 5 x fog + kind (0 flat, 1 front index, 2 front RGBA, 3 front and back index, 4 front and back
// RGBA); fog carries eye z, texturing s, t, r, q.
inline constexpr int __GL_CLIP_INTERP_PROCS = 20;
inline constexpr std::array<const char*, __GL_CLIP_INTERP_PROCS> __glClipInterpNames = {
    "__glClipInterp",
    "__glClipInterpIndex",
    "__glClipInterpRGBA",
    "__glClipInterpIndex2Side",
    "__glClipInterpRGBA2Side",
    "__glClipInterpFog",
    "__glClipInterpFogIndex",
    "__glClipInterpFogRGBA",
    "__glClipInterpFogIndex2Side",
    "__glClipInterpFogRGBA2Side",
    "__glClipInterpTex",
    "__glClipInterpTexIndex",
    "__glClipInterpTexRGBA",
    "__glClipInterpTexIndex2Side",
    "__glClipInterpTexRGBA2Side",
    "__glClipInterpTexFog",
    "__glClipInterpTexFogIndex",
    "__glClipInterpTexFogRGBA",
    "__glClipInterpTexFogIndex2Side",
    "__glClipInterpTexFogRGBA2Side"};
extern const __GLFamilyTable<__GLClipInterpProc, __GL_CLIP_INTERP_PROCS> __glClipInterpProcs;
// Sets lineClipInterp and polygonClipInterp from the shade model, the colour mode, two-sided
// lighting, fog and texturing.
void __glPickClipInterp(__GLContext* gc);
void __glHwPickClipInterp(__GLContext* gc);
// The scissor box as the four eye-space planes 6-9 (the ScissorChanged device procedure when the
// scissor is done by clipping); an empty box rejects every vertex.
void __glHwScissorChanged(__GLContext* gc);
// Make the software or the hardware colour scale of every colour buffer the active one, and
// rescale the stored colours (current, raster, fog, lighting, texture environment, clear) to it.
void __glUseSoftwareColorScale(__GLContext* gc);
void __glUseHardwareColorScale(__GLContext* gc);

// ---- Begin, End and the batch (batch.cpp) -------------------------------------------------------
// The vertex-state procedure that marks a primitive open on the hardware path: the state
// commands and the generic path tell an open primitive by a vertex-state procedure other than
// __glOutsideBeginEnd. It ignores a vertex handed to it.
void __glHwPrimitiveOpen(__GLContext* gc, __GLGenericVertex* vertex);

// The hardware glBegin: a mode above GL_POLYGON records GL_INVALID_ENUM and a glBegin inside
// Begin/End GL_INVALID_OPERATION, each changing nothing; otherwise the queued state hooks run and
// the batch opens for the mode. The General form first brings the inverse modelview up to date
// (lighting, texture generation or a texture matrix need it).
void __glHwBegin(GLenum mode);
void __glHwBeginGeneral(GLenum mode);
// The checks of every hardware Begin variant: false once the error is recorded.
bool __glHwBeginAllowed(__GLContext* gc, GLenum mode);
// The part of every hardware Begin variant after its own work: the batch emptied for `mode`
// (threshold, mode, count, clip-code OR, no kept loop vertex) and the primitive marked open.
void __glHwOpenBatch(__GLContext* gc, GLenum mode);

// The End variants: what each does for the polygon modes (GL_TRIANGLES .. GL_POLYGON; the point
// and line modes are always rendered), and whether it draws into the back and then the front
// buffer (GL_FRONT_AND_BACK on a double-buffered window).
enum __GLHwEndKind : GLuint {
    __GL_HW_END_RENDER,     // render
    __GL_HW_END_CULL_ALL,   // nothing (both faces culled)
    __GL_HW_END_POLY_LINE,  // decompose, group __GL_PRIM_GROUP_POLY_LINE
    __GL_HW_END_POLY_POINT, // group __GL_PRIM_GROUP_POLY_POINT
    __GL_HW_END_POLY_MODE,  // group __GL_PRIM_GROUP_POLY_MODE
    __GL_HW_END_CULL,       // group __GL_PRIM_GROUP_CULL
    __GL_HW_END_TWO_SIDE,   // group __GL_PRIM_GROUP_TWO_SIDE
    __GL_HW_END_KINDS
};
constexpr GLuint __glHwEndIndex(GLuint kind, bool bothBuffers) {
    return kind + (bothBuffers ? GLuint(__GL_HW_END_KINDS) : 0u);
}
// One body for the 14 variants, instantiated in batch.cpp for every index.
template <GLuint Index> void __glHwEndVariant();
inline constexpr std::array<const char*, 2 * __GL_HW_END_KINDS> __glHwEndNames = {
    "__glHwEnd",
    "__glHwEndCullAll",
    "__glHwEndPolyLine",
    "__glHwEndPolyPoint",
    "__glHwEndPolyMode",
    "__glHwEndCull",
    "__glHwEndTwoSide",
    "__glHwEndBothBuffers",
    "__glHwEndCullAllBothBuffers",
    "__glHwEndPolyLineBothBuffers",
    "__glHwEndPolyPointBothBuffers",
    "__glHwEndPolyModeBothBuffers",
    "__glHwEndCullBothBuffers",
    "__glHwEndTwoSideBothBuffers"};
extern const __GLFamilyTable<void (*)(), 2 * __GL_HW_END_KINDS> __glHwEndProcs;
inline constexpr auto __glHwEnd = &__glHwEndVariant<__GL_HW_END_RENDER>;

// The batch-full step, run by every vertex procedure and vertex executor right after it stored
// vertex vertexCount and counted it. Inside Begin/End a batch that reached its threshold goes to
// the End variant in force and is replaced by what the mode carries over (a polygon's goes one
// vertex later, so that the batch End draws holds a triangle); outside, a vertex
// draws nothing and the batch never grows beyond its threshold (0 before the first Begin).
void __glHwBatchFull(__GLContext* gc);
inline void __glHwBatchFullStep(__GLContext* gc) {
    if (GLuint(gc->vertexCount) >= gc->batchThreshold) {
        __glHwBatchFull(gc);
    }
}

// ---- the hardware vertex procedures (hwvertex.cpp) ----------------------------------------------
// The state of a vertex procedure or executor: lighting, fog and texturing.
constexpr GLuint __glHwVertexStateIndex(bool lit, bool fog, bool texturing) {
    return (lit ? 1 : 0) + (texturing ? 2 : 0) + (fog ? 4 : 0);
}
inline constexpr int __GL_HW_VERTEX_STATES = 8;
#define KVX_GL_HW_STATE_NAMES(Base)                                                                \
    {                                                                                              \
        Base, Base "Lit", Base "Tex", Base "LitTex", Base "Fog", Base "LitFog", Base "FogTex",     \
            Base "LitFogTex"                                                                       \
    }

using __GLHwVertex2fProc = void (*)(GLfloat x, GLfloat y);
using __GLHwVertex3fProc = void (*)(GLfloat x, GLfloat y, GLfloat z);
using __GLHwVertex4fProc = void (*)(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
template <GLuint State> void __glHwVertex2fState(GLfloat x, GLfloat y);
template <GLuint State> void __glHwVertex3fState(GLfloat x, GLfloat y, GLfloat z);
template <GLuint State> void __glHwVertex4fState(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
extern const __GLFamilyTable<__GLHwVertex2fProc, __GL_HW_VERTEX_STATES> __glHwVertex2fProcs;
extern const __GLFamilyTable<__GLHwVertex3fProc, __GL_HW_VERTEX_STATES> __glHwVertex3fProcs;
extern const __GLFamilyTable<__GLHwVertex4fProc, __GL_HW_VERTEX_STATES> __glHwVertex4fProcs;
inline constexpr auto __glHwVertex2f = &__glHwVertex2fState<0>;
inline constexpr auto __glHwVertex3f = &__glHwVertex3fState<0>;
inline constexpr auto __glHwVertex4f = &__glHwVertex4fState<0>;
// The extra members of slot 125 and the members used while a clip plane is enabled.
void __glHwVertex3fTexIdentity(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex3fLitOneLight(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex3fLitOneLightTwoSide(GLfloat x, GLfloat y, GLfloat z);
// The LitTex member for the one-light state with the current s, t and q taken as they are (no
// generation, identity texture matrix): the one-light lighting procedure's work in line, with its
// own rounding of the specular index, so each record is the LitTex member's to the bit.
void __glHwVertex3fLitTexOneLight(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex3fLitTexOneLightTwoSide(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex2fClip(GLfloat x, GLfloat y);
void __glHwVertex3fClip(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex4fClip(GLfloat x, GLfloat y, GLfloat z, GLfloat w);

// The texture-coordinate procedures (texGenProc, texgen.cpp): s and t of the vertex being built
// generated as the state says, then taken through the 2D affine part of the texture matrix
// (s' = m0 s + m4 t + m12, t' = m1 s + m5 t + m13); q stays the current q.
void __glHwTexGenEyeLinear(__GLContext* gc, __GLVertex* vertex);
void __glHwTexGenObjectLinear(__GLContext* gc, __GLVertex* vertex);
void __glHwTexGenSphereMap(__GLContext* gc, __GLVertex* vertex);
void __glHwTexGenGeneral(__GLContext* gc, __GLVertex* vertex);
void __glHwTexMatrixOnly(__GLContext* gc, __GLVertex* vertex);
// The sphere-map pair (s, t) of the vertex being built, into st.
void __glHwSphereMapCoords(__GLContext* gc, __GLVertex* vertex, GLfloat* st);

// The line clippers, by 2 x (any clip plane enabled) + GL_FOG (hwlineclip.cpp): the segment's ends
// moved in place onto the planes of the clip-code OR (user and scissor planes first, then the
// view volume); false when it lies wholly outside one plane.
GLboolean __glHwClipLine(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr);
GLboolean __glHwClipLineFog(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr);
GLboolean __glHwClipLineUser(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr);
GLboolean __glHwClipLineUserFog(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr);

// ---- polygon decomposition ------------------------------------------------------------------
// Fills primitiveProcs: entries GL_POINTS .. GL_LINE_STRIP of every group do nothing, the others
// are the decomposition procedures __glHwRender<Mode><Group> (decompose.cpp).
void __glHwInitPrimitiveProcs(__GLContext* gc);
template <int Group, GLenum Mode> void __glHwDecompose(__GLContext* gc);
// The polygon-offset term of a triangle from its projected points (x, y, z each): factor x the
// larger of |dz/dx| and |dz/dy| in window units of the active viewport, plus units x one step of
// the depth buffer in those units (__glHwDepthResolution).
GLfloat __glHwPolygonOffsetDepth(const __GLContext* gc, const GLfloat* p0, const GLfloat* p1,
                                 const GLfloat* p2);
// One step of the depth buffer in window-depth units of the path drawing: 1 on the software path
// (window z runs to the buffer's maximum), 1 / (2^bits - 1) on the chip's (window z runs to 1).
GLfloat __glHwDepthResolution(const __GLContext* gc);
// Their names, by group and then mode (GL_TRIANGLES .. GL_POLYGON).
extern const __GLFamilyTable<__GLContextProc, __GL_PRIM_GROUPS * 6> __glHwDecomposeProcs;

// ---- the hardware vertex-procedure picker (pick.cpp) --------------------------------------------
void __glHwPickVertexProcs(__GLContext* gc);
// The normal procedure while GL_NORMALIZE is on: the matrix record's own transform, then
// normalised.
void __glHwTransformNormalNormalize(GLfloat* out, const GLfloat* in, const __GLMatrix* matrix);

// The choices, as tables the picker indexes (and tests walk).
// Lighting procedure: one-light test x 2 + GL_LIGHT_MODEL_TWO_SIDE.
extern const __GLFamilyTable<__GLHwLightingProc, 4> __glHwLightingProcs;
constexpr GLuint __glHwLightingIndex(bool oneLight, bool twoSide) {
    return (oneLight ? 2 : 0) + (twoSide ? 1 : 0);
}
// Texture-coordinate procedure, by the rows of __GLHwTexGenChoice.
enum __GLHwTexGenChoice : GLuint {
    __GL_HW_TEXGEN_EYE_LINEAR,    // S and T alone, both GL_EYE_LINEAR
    __GL_HW_TEXGEN_OBJECT_LINEAR, // S and T alone, both GL_OBJECT_LINEAR
    __GL_HW_TEXGEN_SPHERE_MAP,    // S and T alone, both GL_SPHERE_MAP
    __GL_HW_TEXGEN_GENERAL,       // any other generation
    __GL_HW_TEXGEN_MATRIX_ONLY,   // none, a texture matrix other than the identity
    __GL_HW_TEXGEN_NONE,          // none, the identity
    __GL_HW_TEXGEN_CHOICES
};
extern const __GLFamilyTable<__GLHwTexGenProc, __GL_HW_TEXGEN_CHOICES> __glHwTexGenProcs;
__GLHwTexGenChoice __glHwTexGenChoice(const __GLContext* gc);
// Line clipper: 2 x (clip planes) + fog.
extern const __GLFamilyTable<__GLHwLineClipProc, 4> __glHwLineClipProcs;
constexpr GLuint __glHwLineClipIndex(bool clipPlanes, bool fog) {
    return (clipPlanes ? 2 : 0) + (fog ? 1 : 0);
}
// The End variant's kind for the state (before the both-buffers twin is taken).
GLuint __glHwEndKind(const __GLContext* gc);
// The one-light test: no local viewer, no GL_NORMALIZE, exactly one enabled light, directional,
// no spot, specular exactly full intensity in red, green and blue, and both faces' power tables.
bool __glHwOneLight(const __GLContext* gc);

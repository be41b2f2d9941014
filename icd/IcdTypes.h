// The OpenGL driver's records: the `__GLContext` with the state records of every area, the
// procedure table `__GLProcTable`, the hardware hook table, the pixel-format description, the
// software buffer records the state machine reads, and the attribute-stack records. One context
// is one allocation; every table a hot path uses lives inside it, so a GL command costs the
// current-context read and one indirect call.
//
// The context's field groups follow the record's fixed order (1 to 20). Where a group belongs to
// an area whose commands are not built yet, only the fields that the built areas read or write
// are declared, and a comment marks where the area's own fields go.
#pragma once

#include <array>
#include <cstddef>

#include "platform/opengl/gl.h"
#include "platform/win32/win32.h"
#include "spine/proclist.h"

struct __GLContext;
struct __GLGenericVertex;
struct __GLSwColorBuffer;
struct __GLTextureState;

// Records of areas not built yet; they are reached only through pointers here.
struct __GLDrawable;             // the per-window record shared by the contexts of a window
struct __GLHwContext;            // the hardware context kept beside each context
struct __GLHwTexture;            // the hardware copy of a texture object
struct __GLDisplayList;          // a display list being compiled
struct __GLDisplayListNamespace; // the list names of a context, shared by reference count
struct __GLTextureNamespace;     // the texture names of a context, shared by reference count

// ---- limits ---------------------------------------------------------------------------------
inline constexpr int __GL_MAX_ATTRIB_STACK_DEPTH = 16;
inline constexpr int __GL_MAX_CLIENT_ATTRIB_STACK_DEPTH = 16;
inline constexpr int __GL_MAX_MODELVIEW_STACK_DEPTH = 32;
inline constexpr int __GL_MAX_PROJECTION_STACK_DEPTH = 10;
inline constexpr int __GL_MAX_TEXTURE_STACK_DEPTH = 10;
inline constexpr int __GL_MAX_NAME_STACK_DEPTH = 128;
inline constexpr int __GL_MAX_LIGHTS = 8;
inline constexpr int __GL_MAX_USER_CLIP_PLANES = 6;
// User planes 0-5, then the four planes of the hardware scissor emulation.
inline constexpr int __GL_EYE_CLIP_PLANES = 10;
inline constexpr int __GL_MAX_TEXTURE_LEVELS = 11;
inline constexpr int __GL_PIXEL_MAP_COUNT = 10;
inline constexpr int __GL_MAX_PIXEL_MAP_TABLE = 65536;
// A texture level holds at most 1024 texels (plus its border) each way.
inline constexpr int __GL_MAX_TEXTURE_SIZE = 1024;
inline constexpr int __GL_HINT_COUNT = 5;
// Texture target indices: 1D, 2D and their two proxies.
inline constexpr int __GL_TEXTURE_TARGETS = 4;

// ---- need bits of the generic vertex (vertexNeeds, colorNeeds, completed) -------------------
inline constexpr GLuint __GL_NEED_FRONT = 0x01;
inline constexpr GLuint __GL_NEED_BACK = 0x02;
inline constexpr GLuint __GL_NEED_TEXTURE = 0x04;
inline constexpr GLuint __GL_NEED_NORMAL = 0x08;
inline constexpr GLuint __GL_NEED_EYE = 0x10;
inline constexpr GLuint __GL_NEED_FOG_EYE = 0x20;
inline constexpr GLuint __GL_NEED_WINDOW = 0x40;

// ---- fallback bits (the same values serve in the context mask and the three class masks) -----
inline constexpr GLuint __GL_FALLBACK_SOFTWARE = 0x1;
inline constexpr GLuint __GL_FALLBACK_COLOR_MASK = 0x2;
inline constexpr GLuint __GL_FALLBACK_LOGIC_OP = 0x4;
inline constexpr GLuint __GL_FALLBACK_RENDER_MODE = 0x8;
inline constexpr GLuint __GL_FALLBACK_POLYGON_SMOOTH = 0x10;
inline constexpr GLuint __GL_FALLBACK_LINE_SMOOTH = 0x20;
inline constexpr GLuint __GL_FALLBACK_POINT_SMOOTH = 0x40;
inline constexpr GLuint __GL_FALLBACK_LINE_STIPPLE = 0x800;
inline constexpr GLuint __GL_FALLBACK_STENCIL = 0x1000;
inline constexpr GLuint __GL_FALLBACK_TEX_ENV_BLEND = 0x2000;
inline constexpr GLuint __GL_FALLBACK_SYSTEM_FRONT = 0x4000;

// ---- hardware option bits (__glHwOptions); an option bit has its fallback bit's value --------
inline constexpr GLuint __GL_HW_OPTION_COLOR_MASK = 0x2;
inline constexpr GLuint __GL_HW_OPTION_LOGIC_OP = 0x4;
inline constexpr GLuint __GL_HW_OPTION_RENDER_MODE = 0x8;
inline constexpr GLuint __GL_HW_OPTION_POLYGON_SMOOTH = 0x10;
inline constexpr GLuint __GL_HW_OPTION_LINE_SMOOTH = 0x20;
inline constexpr GLuint __GL_HW_OPTION_POINT_SMOOTH = 0x40;
inline constexpr GLuint __GL_HW_OPTION_OFFSET_FILL = 0x80;
inline constexpr GLuint __GL_HW_OPTION_OFFSET_LINE = 0x100;
inline constexpr GLuint __GL_HW_OPTION_OFFSET_POINT = 0x200;
inline constexpr GLuint __GL_HW_OPTION_SCISSOR_CLIP = 0x400;
inline constexpr GLuint __GL_HW_OPTION_LINE_STIPPLE = 0x800;
inline constexpr GLuint __GL_HW_OPTION_STENCIL = 0x1000;
inline constexpr GLuint __GL_HW_OPTION_TEX_ENV_BLEND = 0x2000;

// ---- state-hook queue bits: bit (slot - 14) for hook-table slots 14..31 ---------------------
inline constexpr int __GL_HW_FIRST_STATE_HOOK = 14;
inline constexpr int __GL_HW_STATE_HOOK_COUNT = 18;
inline constexpr GLuint __GL_HW_HOOK_STENCIL = 0x1;
inline constexpr GLuint __GL_HW_HOOK_FOG = 0x2;
inline constexpr GLuint __GL_HW_HOOK_SHADE_MODEL = 0x4;
inline constexpr GLuint __GL_HW_HOOK_ALPHA_TEST = 0x8;
inline constexpr GLuint __GL_HW_HOOK_SCISSOR = 0x10;
inline constexpr GLuint __GL_HW_HOOK_CULL = 0x20;
inline constexpr GLuint __GL_HW_HOOK_COLOR_WRITE = 0x40;
inline constexpr GLuint __GL_HW_HOOK_DITHER = 0x80;
inline constexpr GLuint __GL_HW_HOOK_BLEND = 0x100;
inline constexpr GLuint __GL_HW_HOOK_DRAW_BUFFER = 0x200;
inline constexpr GLuint __GL_HW_HOOK_DEPTH = 0x400;
inline constexpr GLuint __GL_HW_HOOK_TEXTURE = 0x800;
inline constexpr GLuint __GL_HW_HOOK_TEXTURE_1D = 0x1000;
inline constexpr GLuint __GL_HW_HOOK_TEXTURE_2D = 0x2000;
inline constexpr GLuint __GL_HW_HOOK_LINE = 0x4000;
inline constexpr GLuint __GL_HW_HOOK_POLYGON_STIPPLE = 0x8000;
inline constexpr GLuint __GL_HW_HOOK_POINT = 0x10000;
inline constexpr GLuint __GL_HW_HOOK_PALETTE = 0x20000;

// ---- matrix types -------------------------------------------------------------------------
inline constexpr GLint __GL_MATRIX_GENERAL = 0;
inline constexpr GLint __GL_MATRIX_AFFINE = 1;
inline constexpr GLint __GL_MATRIX_AFFINE_2D = 2;
inline constexpr GLint __GL_MATRIX_SCALE_2D = 3;
inline constexpr GLint __GL_MATRIX_IDENTITY = 4;

// ---- state of a modelview entry's inverse transpose -------------------------------------------
inline constexpr GLint __GL_INVERSE_STALE = 0;    // recompute before use
inline constexpr GLint __GL_INVERSE_VALID = 1;    // current and classified
inline constexpr GLint __GL_INVERSE_IDENTITY = 2; // the matrix is identity: so is the inverse

// ---- clip-code bits, shared by the generic and the hardware vertex --------------------------
inline constexpr GLuint __GL_CLIP_LEFT = 0x01;   // x < -w
inline constexpr GLuint __GL_CLIP_RIGHT = 0x02;  // x > w
inline constexpr GLuint __GL_CLIP_BOTTOM = 0x04; // y < -w
inline constexpr GLuint __GL_CLIP_TOP = 0x08;    // y > w
inline constexpr GLuint __GL_CLIP_NEAR = 0x10;   // z < -w
inline constexpr GLuint __GL_CLIP_FAR = 0x20;    // z > w
// Shifted left by i for eye clip plane i (user planes 0-5, scissor planes 6-9).
inline constexpr GLuint __GL_CLIP_USER0 = 0x40;

// ---- generic vertex records of the context ----------------------------------------------------
inline constexpr int __GL_VERTEX_SLOTS = 100; // filled by glVertex for the assembly
// Built by the polygon clipper: at most two new vertices for each of the 16 planes (6 user, 4
// scissor, 6 view-volume) one polygon can cross.
inline constexpr int __GL_CLIP_SCRATCH_VERTICES = 32;

// ---- the hardware path's vertex batch ---------------------------------------------------------
// Records of the batch: a batch uses at most its threshold (72 for every mode) plus the one record
// the line-loop render procedure appends to close the loop; the rest is room to spare.
inline constexpr int __GL_BATCH_RECORDS = 144;
// The clip-and-emit procedures' vertex pool: two new vertices for each of the 16 planes.
inline constexpr int __GL_HW_CLIP_POOL_VERTICES = 32;
// The groups of polygon decomposition procedures (primitiveProcs), by what the state asks of a
// polygon beyond a plain fill.
inline constexpr int __GL_PRIM_GROUP_POLY_LINE = 0;
inline constexpr int __GL_PRIM_GROUP_POLY_POINT = 1;
inline constexpr int __GL_PRIM_GROUP_POLY_MODE = 2;
inline constexpr int __GL_PRIM_GROUP_CULL = 3;
inline constexpr int __GL_PRIM_GROUP_TWO_SIDE = 4;
inline constexpr int __GL_PRIM_GROUPS = 5;
// Display-list ops 29-40 are the vertex ops: Vertex2f, with a normal, with a texture coordinate,
// with both, then the same four for Vertex3f and for Vertex4f.
inline constexpr int __GL_LIST_FIRST_VERTEX_OP = 29;
inline constexpr int __GL_LIST_VERTEX_OPS = 12;
// Begin-op format codes 0-3 name the whole-block procedures of listBlockProcs.
inline constexpr int __GL_LIST_BLOCK_FORMATS = 4;

// =============================================================================================
// Procedure types. The argument lists of the procedures that later areas install are those the
// areas that call them use; the areas that build them settle what is not fixed yet.
// =============================================================================================
struct __GLMatrix;
struct __GLFragment;
struct __GLPixelRecord;
struct __GLTextureLevel;
struct __GLColorScale;
struct __GLSwDepthBuffer;
struct __GLSwStencilBuffer;
struct __GLSwAccumBuffer;
struct __GLTexPalette;

using __GLContextProc = void (*)(__GLContext*);
using __GLErrorHook = void (*)(__GLContext*, GLenum);
// Generic pipeline.
using __GLVertexProc = void (*)(__GLContext*, __GLGenericVertex*, const GLfloat* coords);
using __GLCompleteProc = void (*)(__GLContext*, __GLGenericVertex*, GLuint needs);
using __GLVertexStateProc = void (*)(__GLContext*, __GLGenericVertex*);
using __GLPointProc = void (*)(__GLContext*, __GLGenericVertex*);
using __GLLineProc = void (*)(__GLContext*, __GLGenericVertex*, __GLGenericVertex*);
using __GLTriangleProc = void (*)(__GLContext*, __GLGenericVertex*, __GLGenericVertex*,
                                  __GLGenericVertex*);
// A software fill: the triangle's vertices sorted by window y and its interpolation record.
struct __GLShade;
using __GLFillProc = void (*)(__GLContext*, __GLGenericVertex*, __GLGenericVertex*,
                              __GLGenericVertex*, __GLShade*);
// A polygon of `count` consecutive vertex slots from `first`.
using __GLClipPolygonProc = void (*)(__GLContext*, __GLGenericVertex* first, GLint count);
using __GLClipInterpProc = void (*)(__GLGenericVertex* out, const __GLGenericVertex* a,
                                    const __GLGenericVertex* b, GLfloat t);
using __GLLightingProc = void (*)(__GLContext*, GLuint face, __GLGenericVertex*);
// One light's share of a lit colour: the eye position P, the face's normal N (already negated
// for the back face) and the sums in `color` (red, green, blue in internal units; in colour-index
// mode the specular and the diffuse sum).
struct __GLLightSetup;
struct __GLMaterial;
struct __GLFaceLighting;
using __GLLightProc = void (*)(__GLContext*, const GLfloat* eye, GLfloat* color,
                               const __GLLightSetup*, const __GLMaterial*, const __GLFaceLighting*,
                               const GLfloat* normal);
using __GLTexCoordProc = void (*)(__GLContext*, __GLGenericVertex*);
using __GLFragmentStoreProc = void (*)(__GLSwColorBuffer*, const __GLFragment*);
using __GLEval1Proc = void (*)(__GLContext*, GLfloat u);
using __GLEval2Proc = void (*)(__GLContext*, GLfloat u, GLfloat v);
using __GLReadPixelRectProc = void (*)(__GLContext*, GLint x, GLint y, GLsizei width,
                                       GLsizei height, GLenum format, GLenum type, GLvoid*);
// The context's bitmap procedure takes glBitmap's arguments; the Bitmap device procedure draws
// the unpacked copy described by a bitmap record (rows bottom-up, each starting on a byte).
struct __GLBitmap;
using __GLRenderBitmapProc = void (*)(__GLContext*, GLsizei width, GLsizei height, GLfloat xorig,
                                      GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte*);
using __GLBitmapProc = void (*)(__GLContext*, const __GLBitmap*, const GLubyte* bits);
// Procedures of the hardware path over its vertex record: lighting, and the fallbacks.
struct __GLVertex;
using __GLHwLightingProc = void (*)(__GLContext*, __GLVertex*);
// A point over a hardware-path vertex and its window record (window x, y, z and 1 / clip w).
using __GLHwPointProc = void (*)(__GLContext*, __GLVertex*, const GLfloat* window);
using __GLHwLineProc = void (*)(__GLContext*, __GLVertex*, __GLVertex*);
using __GLHwTriangleProc = void (*)(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*);
// The software triangle procedures over hardware-path vertices: each vertex comes with its window
// record (x, y, z and 1/clip w); the set-up takes the provoking vertex, a fill the shade.
using __GLHwSetupProc = void (*)(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*,
                                 const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                                 __GLVertex* provoking);
using __GLHwFillProc = void (*)(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*,
                                const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                                __GLShade*);
// The software clip of a triangle of the batch whose clip codes are mixed: (vertex a, b, c in the
// caller's order, the OR of their codes, the provoking vertex whose colour a flat fill takes).
using __GLHwClipPolygonProc = void (*)(__GLContext*, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                                       GLuint clipCodeOr, __GLVertex* provoking);
// A clip-and-emit procedure: clips the polygon against the planes the OR names and writes what
// is left as one triangle-list packet; `provoking` is the vertex whose front colour a flat-shaded
// polygon takes.
using __GLHwClipEmitProc = void (*)(__GLContext*, __GLVertex** vertices, GLint count,
                                    GLuint clipCodeOr, __GLVertex* provoking);
// Builds a vertex on a clip edge: (new record, outside vertex, inside vertex, t).
using __GLHwClipInterpProc = void (*)(__GLVertex* out, const __GLVertex* outside,
                                      const __GLVertex* inside, GLfloat t);
// Fills s and t of one vertex of the batch (texture-coordinate generation, the texture matrix).
using __GLHwTexGenProc = void (*)(__GLContext*, __GLVertex*);
// Clips one segment of the hardware path in place: false when it lies wholly outside a plane.
using __GLHwLineClipProc = GLboolean (*)(__GLContext*, __GLVertex* a, __GLVertex* b,
                                         GLuint clipCodeOr);
// A display-list op executor: given the address of the op's payload (just past its opcode word),
// it performs the op on the current context and returns the address of the next op (NULL ends
// the list).
using __GLListExecProc = const GLubyte* (*)(const GLubyte* payload);
// A whole-block procedure of a list's Begin op: appends `count` vertices from the consecutive
// vertex ops at `firstOp` to the batch and returns the bytes of list it consumed.
using __GLListBlockProc = GLuint (*)(const GLubyte* firstOp, GLuint count);
// Texturing, fog and spans of the software path.
// The squared texel footprint of a pixel: of a polygon's pixel from the shade's gradients and
// s x w, t x w, q x w there; of a line's pixel from its two ends, s and t (divided by q) and q x w.
using __GLTexLodPolygonProc = GLfloat (*)(__GLContext*, const __GLShade*, GLfloat sw, GLfloat tw,
                                          GLfloat qw);
using __GLTexLodLineProc = GLfloat (*)(__GLContext*, const __GLGenericVertex* a,
                                       const __GLGenericVertex* b, GLfloat s, GLfloat t,
                                       GLfloat qw);
using __GLTextureProc = void (*)(__GLContext*, __GLFragment*, GLfloat s, GLfloat t, GLfloat rho);
using __GLTexEnvProc = void (*)(__GLContext*, GLfloat* color, const GLfloat* texel);
using __GLTexFilterProc = void (*)(__GLContext*, __GLTextureState*, GLfloat lod, GLfloat s,
                                   GLfloat t, GLfloat* result);
using __GLTexelSampleProc = void (*)(__GLContext*, __GLTextureState*, const __GLTextureLevel*,
                                     GLfloat s, GLfloat t, GLfloat* result);
// A textured run of `count` pixels (at most 64) for one common texturing state: the colour of
// every pixel (masked: every pixel whose bit is set, pixel i in bit 31 - i of word i / 32; masks
// NULL for all) after the texture and its environment, in `colors`. `walk` holds the first
// pixel's colour, s x w, t x w and q x w and is left at the pixel after the run, each stepped once
// a pixel by `steps` (red, green, blue, alpha, s x w, t x w, q x w).
using __GLTexSpanProc = void (*)(__GLContext*, __GLFragment* walk, const __GLShade*,
                                 const GLfloat* steps, GLint count, const GLuint* masks,
                                 GLfloat (*colors)[4]);
using __GLFetchTexelProc = void (*)(__GLContext*, const GLubyte* texel, GLfloat* result);
using __GLStoreTexelProc = void (*)(__GLContext*, GLubyte* texel, const __GLPixelRecord*);
// Gives a level its storage (or its description, for the proxy targets): context, state, level,
// internal format, width, height, border (sizes with the border), dimensions, target.
using __GLLevelStoreProc = GLubyte* (*)(__GLContext*, __GLTextureState*, GLint level,
                                        GLenum internalFormat, GLint width, GLint height,
                                        GLint border, GLint dimensions, GLenum target);
using __GLFetchEntryProc = void (*)(__GLContext*, const GLubyte* entry, GLfloat* rgba);
using __GLStoreEntryProc = void (*)(__GLContext*, GLubyte* entry, const __GLPixelRecord*);
using __GLFogVertexProc = GLfloat (*)(__GLContext*, const __GLGenericVertex*);
using __GLFogFragmentProc = void (*)(__GLContext*, __GLFragment*, GLfloat factorOrEyeZ);
// A span stage: the draw colour record (its context field gives the context), the fragment of the
// span's first pixel, the primitive's interpolation record and a pixel count (at most 2048);
// masked stages also get the 32-bit pass masks of the pixels, the first pixel of a word in bit 31.
struct __GLShade;
using __GLSpanProc = void (*)(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                              GLint count);
using __GLMaskedSpanProc = void (*)(__GLSwColorBuffer* draw, __GLFragment* span, __GLShade* shade,
                                    GLint count, GLuint* masks);
// Software buffers.
using __GLPickColorBufferProc = void (*)(__GLContext*, __GLSwColorBuffer*);
using __GLPickDepthBufferProc = void (*)(__GLContext*, __GLSwDepthBuffer*);
using __GLPickStencilBufferProc = void (*)(__GLContext*, __GLSwStencilBuffer*);
using __GLColorBufferResizeProc = void (*)(__GLSwColorBuffer*, GLint width, GLint height);
using __GLColorBufferStoreProc = void (*)(__GLSwColorBuffer*, const __GLFragment*);
using __GLColorBufferFetchProc = void (*)(__GLSwColorBuffer*, GLint x, GLint y, GLfloat* out);
using __GLColorBufferClearProc = void (*)(__GLSwColorBuffer*);
// The accumulation buffer's row reader (n pixels from (x, y) into n records of four floats in
// the record's active scale) and row writer (n accumulation pixels times `value`).
using __GLColorSpanReadProc = void (*)(__GLSwColorBuffer*, GLint x, GLint y, GLfloat* out, GLint n);
using __GLAccumSpanWriteProc = void (*)(__GLSwColorBuffer*, GLint x, GLint y, const GLshort* row,
                                        GLfloat value, GLint n);
using __GLAccumOpProc = void (*)(__GLSwAccumBuffer*, GLfloat value);
using __GLAccumClearProc = void (*)(__GLSwAccumBuffer*);
using __GLAccumResizeProc = GLint (*)(__GLSwAccumBuffer*, GLint width, GLint height);
using __GLDepthFetchProc = GLuint (*)(__GLSwDepthBuffer*, GLint x, GLint y);
using __GLStencilStoreProc = void (*)(__GLSwStencilBuffer*, GLint x, GLint y, GLint value);
using __GLStencilFetchProc = GLint (*)(__GLSwStencilBuffer*, GLint x, GLint y);
using __GLStencilTestProc = GLboolean (*)(__GLSwStencilBuffer*, GLint x, GLint y);
using __GLStencilOpProc = void (*)(__GLSwStencilBuffer*, GLint x, GLint y);
// The per-pixel depth test: z is the fragment's depth truncated to an unsigned integer; true
// when the fragment passes (a writing test has then stored z).
using __GLDepthTestProc = GLboolean (*)(__GLSwDepthBuffer*, GLint x, GLint y, GLuint z);
using __GLDepthClearProc = void (*)(__GLSwDepthBuffer*);
using __GLStencilClearProc = void (*)(__GLSwStencilBuffer*);
// The resize of a record that owns its memory: the width on success, 0 when the memory could not
// be had (the record then keeps its old memory and size).
using __GLDepthResizeProc = GLint (*)(__GLSwDepthBuffer*, GLint width, GLint height);
using __GLStencilResizeProc = GLint (*)(__GLSwStencilBuffer*, GLint width, GLint height);
// Blending: the blend procedure writes the blended colour of `source` over the destination into
// `scratch` (whose x and y the caller set) and returns it, or returns `source` unchanged; a factor
// procedure writes four factors in [0, 1] units.
using __GLBlendProc = const __GLFragment* (*)(__GLContext*, __GLSwColorBuffer*,
                                              const __GLFragment* source, __GLFragment* scratch);
using __GLBlendFactorProc = void (*)(__GLSwColorBuffer*, const __GLFragment* source,
                                     GLfloat* factors);
// Vertex arrays and matrices.
using __GLArrayFetchProc = void (*)(const GLvoid* element);
using __GLPointTransformProc = void (*)(GLfloat* out, const GLfloat* in, const __GLMatrix*);
using __GLClassifyMatrixProc = void (*)(__GLContext*, __GLMatrix*);

// =============================================================================================
// Records of the software buffers (the state machine reads and switches these fields)
// =============================================================================================

// A colour scale: colours inside the driver are held multiplied by the maxima of the active one.
struct __GLColorScale {
    union {
        GLint redClampMax; // RGBA: the integer maximum of red
        GLuint indexMask;  // colour index: the mask of the valid index bits
    };
    GLint greenClampMax, blueClampMax, alphaClampMax;
    GLfloat redMax, greenMax, blueMax, alphaMax; // the internal value of full intensity
    GLint redMaxInt, greenMaxInt, blueMaxInt, alphaMaxInt;
    GLfloat redRecip, greenRecip, blueRecip, alphaRecip;
};
static_assert(sizeof(__GLColorScale) == 64);

// The header of every software buffer record.
struct __GLSwBuffer {
    GLint kind; // 0 colour index, 1 RGBA, 2 stencil, 3 depth, 4 accumulation
    GLboolean externalMemory;
    // The memory is the record's own (its resize procedure allocated it); memory attached from
    // the drawable is the drawable's.
    GLboolean ownedMemory;
    __GLContext* context;
    GLint width, height;
    GLint bits;
    GLubyte* base;
    GLubyte* rawAllocation;
    GLuint size;
    GLint elementSize;
    GLint stride;
};

struct __GLSwColorBuffer {
    __GLSwBuffer buffer;
    __GLColorScale* activeScale; // the software or the hardware scale below
    __GLColorScale softwareScale;
    __GLColorScale hardwareScale;
    // The alpha-test table (only the front record's is used): entry i is 1 when alpha level i
    // passes. Part of the record, so that no build of it can fail.
    GLubyte alphaTestTable[256];
    GLfloat clearValue[4]; // internal units; colour index: the clear index in the first float
    GLint effectiveWriteMask;
    __GLPickColorBufferProc pick;
    __GLColorBufferResizeProc resize;
    void (*nop)(__GLSwColorBuffer*, GLint);
    __GLColorBufferStoreProc store;
    __GLColorBufferFetchProc fetch;
    __GLColorBufferFetchProc read;
    __GLColorSpanReadProc readSpan;        // the accumulation buffer's row reader
    __GLAccumSpanWriteProc storeAccumSpan; // the accumulation buffer's row writer
    __GLSpanProc spanStore;
    __GLMaskedSpanProc maskedSpanStore;
    __GLColorBufferClearProc clear;
    void* pixelAccess; // the drawable's pixel get/put pair
};

struct __GLSwDepthBuffer {
    __GLSwBuffer buffer;
    GLuint depthMax;       // 0xFFFF for 16-bit, 0xFFFFFF for 32-bit elements
    GLuint activeDepthMax; // the value standing for window z = 1 on the path now drawing
    GLuint hwDepthMax;
    GLuint hwOffsetUnit;
    __GLDepthFetchProc fetch;
    __GLPickDepthBufferProc pick;
    __GLSpanProc spanTest;
    __GLMaskedSpanProc maskedSpanTest;
    __GLDepthTestProc pixelTest; // chosen by pick from the per-pixel table
    __GLDepthTestProc store;     // writes z unconditionally
    __GLDepthClearProc clear;
    __GLDepthResizeProc resize;
    __GLDepthResizeProc nop;
};

struct __GLSwStencilBuffer {
    __GLSwBuffer buffer;
    __GLPickStencilBufferProc pick;
    __GLSpanProc spanTest;
    __GLMaskedSpanProc maskedSpanTest;
    __GLStencilStoreProc store;
    __GLStencilFetchProc fetch;
    __GLStencilTestProc test;
    __GLStencilOpProc failOp, depthFailOp, depthPassOp;
    __GLStencilClearProc clear;
    __GLStencilResizeProc resize;
    __GLStencilResizeProc nop;
    // The tables the stencil state is folded into, rebuilt by __glSwUpdateStencilTables: entry v
    // of the test table is 1 when a stored value whose masked value is v passes; entry v of an op
    // table is the new stored value for stored value v, the write mask applied. Part of the
    // record, so that a rebuild never needs memory.
    GLubyte testTable[256];
    GLubyte failTable[256];
    GLubyte depthFailTable[256];
    GLubyte depthPassTable[256];
};

// Four signed 16-bit channels per pixel (red, green, blue, alpha), rows bottom-up: pixel (x, y)
// is element y x stride + x.
struct __GLSwAccumBuffer {
    __GLSwBuffer buffer;
    GLfloat scales[4];      // 32767 / the front record's software maximum of the channel
    GLfloat reciprocals[4]; // 1 / scale
    void (*pick)(__GLSwAccumBuffer*);
    __GLAccumResizeProc resize;
    void (*nop)(__GLSwAccumBuffer*, GLint);
    __GLAccumClearProc clear;
    __GLAccumOpProc accumulate;
    __GLAccumOpProc load;
    __GLAccumOpProc ret;
    __GLAccumOpProc mult;
    __GLAccumOpProc add;
};

// A fragment of the software path: window position, depth in depth-buffer units, colour in
// internal units (red holds the index in colour-index mode).
struct __GLFragment {
    GLint x, y;
    GLfloat z;
    GLfloat red, green, blue, alpha;
    // Span starts of textured or fogged spans only: s x w, t x w, q x w and the fog value.
    GLfloat s, t, q;
    GLfloat fog;
};

// The per-triangle interpolation record that travels with every span: the triangle procedures
// fill the area, deltas and edge flag, the fills the edges, gradients and steps; the span stages
// read the per-pixel increments, the offset term and the flags.
struct __GLShade {
    GLfloat xLeft, xRight; // x where the current left and right edges start
    GLint ixLeft, ixRight; // the edges at the current row centre, 16.16, plus 0x7FFF
    GLfloat dxdyLeft, dxdyRight;
    GLfloat yStart, yEnd; // window y where the current half starts and ends
    GLfloat dyFirst;      // from yStart to the centre of the half's first row
    GLint iyStart, iyEnd; // the half's first row and the row after its last
    GLfloat area;         // twice the signed area of the sorted triangle
    GLfloat dxAC, dxBC, dyAC, dyBC;
    GLfloat colorLeft[4]; // red (the index in colour-index mode), green, blue, alpha
    GLfloat dColordx[4];
    GLfloat dColordy[4];
    GLfloat colorStep[4];
    GLfloat zLeft, zOffset; // zOffset: the polygon-offset term in depth units
    GLfloat dzdy, dzdx, zStep;
    GLfloat stqLeft[3]; // s x w, t x w, q x w on the left edge
    GLfloat dstqdx[3], dstqdy[3], stqStep[3];
    GLfloat fogLeft, dfogdy, dfogdx, fogStep;
    GLboolean longEdgeLeft; // area > 0: the edge A to C lies left of B
    GLboolean smooth;       // colour is interpolated
    GLboolean depth;        // z is interpolated
    GLboolean texture;      // s, t, q are interpolated
    GLboolean fog;          // fog is interpolated
    // While the textured alpha stage hands a span on: the textured and fogged colour of each of
    // its pixels (red, green, blue, alpha), which the general stores take instead of texturing
    // again; NULL otherwise.
    const GLfloat (*spanColors)[4];
};

// A glBitmap image as the Bitmap device procedure draws it.
struct __GLBitmap {
    GLint width, height;
    GLfloat xorig, yorig;
    GLfloat xmove, ymove;
};

// =============================================================================================
// Vertices, matrices, viewport
// =============================================================================================

// The vertex of the generic (software) pipeline; its parts are completed lazily by `complete`.
struct __GLGenericVertex {
    GLfloat obj[4];
    GLfloat normal[4]; // x, y, z and the normal's plane distance
    GLfloat texture[4];
    GLfloat eye[4];
    GLfloat clip[4];
    GLfloat window[4]; // x, y, z and 1/w
    GLfloat frontColor[4];
    GLfloat backColor[4];
    GLfloat* color; // the colour to draw with, normally frontColor
    GLuint edgeFlag;
    GLuint clipCode;
    GLuint completed; // need bits already computed
    __GLCompleteProc complete;
};
static_assert(sizeof(__GLGenericVertex) == 148);

// One vertex of the hardware path's batch, 96 bytes: the render, clip and decomposition
// procedures step through a batch 96 bytes at a time. A vertex procedure writes only the fields
// its state needs; the others keep what an earlier vertex left in the record.
struct __GLVertex {
    GLfloat x, y, z, w; // clip coordinates
    GLfloat r, g, b, a; // front colour in hardware colour units
    GLfloat s, t;
    GLuint clipCode;
    GLfloat fog;                    // fog factor x fogScale
    GLfloat eyeX, eyeY, eyeZ, eyeW; // written only when a consumer needs them
    GLfloat backR, backG, backB, backA;
    GLfloat q;
    GLubyte edgeFlag;     // 0: an edge that polygon line and point modes do not draw
    GLubyte reserved[11]; // the rest of the record; nothing reads it
};
static_assert(sizeof(__GLVertex) == 96);
static_assert(offsetof(__GLVertex, x) == 0 && offsetof(__GLVertex, w) == 12);
static_assert(offsetof(__GLVertex, r) == 16 && offsetof(__GLVertex, a) == 28);
static_assert(offsetof(__GLVertex, s) == 32 && offsetof(__GLVertex, t) == 36);
static_assert(offsetof(__GLVertex, clipCode) == 40 && offsetof(__GLVertex, fog) == 44);
static_assert(offsetof(__GLVertex, eyeX) == 48 && offsetof(__GLVertex, eyeW) == 60);
static_assert(offsetof(__GLVertex, backR) == 64 && offsetof(__GLVertex, backA) == 76);
static_assert(offsetof(__GLVertex, q) == 80 && offsetof(__GLVertex, edgeFlag) == 84);

struct __GLMatrix {
    GLfloat m[16]; // element (row r, column c) at 4c + r
    GLint matrixType;
    __GLPointTransformProc xform2, xform3, xform4;
};

struct __GLTransform {
    __GLMatrix matrix;
    __GLMatrix inverseTranspose;
    __GLMatrix combined;
    GLuint projectionSerial;
    GLint inverseState;
};

struct __GLViewport {
    GLfloat x, y, width, height;
    GLdouble zNear, zFar;
    GLfloat xScale, xOffset;
    GLfloat yScale, yOffset;
    GLfloat zScale, zOffset;
    // The origin as glViewport was given it, which GL_VIEWPORT reads: a float holds an int
    // exactly only up to 2^24, and 2^31 does not convert back at all.
    GLint givenX, givenY;
};

// =============================================================================================
// Texture records
// =============================================================================================
struct __GLTexGenCoord {
    GLenum mode;
    GLfloat eyePlane[4];
    GLfloat objectPlane[4];
};

struct __GLTexParams {
    GLenum wrapS, wrapT;
    GLenum minFilter, magFilter;
    GLfloat borderColor[4];
    GLuint name;
    GLfloat priority;
};

struct __GLTexEnv {
    GLenum mode;
    GLfloat color[4]; // internal colour units
};

struct __GLTexPalette {
    GLint width;
    GLuint bytesPerEntry;
    GLubyte* entries;
    GLubyte inlineEntry[4];
    GLenum internalFormat;
    GLuint entryFormat;
    __GLFetchEntryProc fetchEntry;
    __GLStoreEntryProc storeEntry;
};

// The stored layouts of 16-bit texels that the software samplers decode in line (little-endian
// words; 4-4-4-4: alpha in bits 12-15, red 8-11, green 4-7, blue 0-3; 1-5-5-5: alpha bit 15, red
// 10-14, green 5-9, blue 0-4; 5-6-5: red 11-15, green 5-10, blue 0-4, alpha full), each component
// read as its value over its maximum. Any other level is read through its texel-extract procedure.
inline constexpr GLubyte __GL_TEXEL_LAYOUT_OTHER = 0;
inline constexpr GLubyte __GL_TEXEL_LAYOUT_4444 = 1;
inline constexpr GLubyte __GL_TEXEL_LAYOUT_1555 = 2;
inline constexpr GLubyte __GL_TEXEL_LAYOUT_565 = 3;

struct __GLTextureLevel {
    GLubyte* image;
    GLint width, height; // with the border
    GLuint size;
    GLint innerWidth, innerHeight;
    GLfloat innerWidthF, innerHeightF;
    GLint log2Width, log2Height;
    GLint border;
    GLenum internalFormat;
    GLenum baseFormat;
    GLuint texelFormat;
    GLint redSize, greenSize, blueSize, alphaSize, luminanceSize, intensitySize;
    GLint bytesPerTexel;
    GLint texelStride;
    GLint rowPadding;
    GLboolean inherited;
    GLboolean defined;
    GLubyte texelLayout; // __GL_TEXEL_LAYOUT_*: how the software samplers may read texels
    __GLFetchTexelProc fetchTexel;
    __GLStoreTexelProc storeTexel;
};

struct __GLTextureState {
    __GLContext* owner;
    GLenum wrapS, wrapT;
    GLenum minFilter, magFilter;
    GLfloat borderColor[4];
    GLuint name;
    GLfloat priority;
    __GLTextureLevel levels[__GL_MAX_TEXTURE_LEVELS];
    GLint usableLevels;
    GLboolean chainBlock;
    GLint dimensions; // 1 or 2
    GLint maxLog2;
    GLfloat switchOver; // the squared mag/min switch-over of the software sampler
    __GLTexPalette palette;
    __GLLevelStoreProc levelStore;
    // The chain block of the levels from 1 while chainBlock is set: its base (NULL until level 1
    // is stored), its size, and each level's slot in it (offset and bytes; 0 bytes: no slot). A
    // level is stored in its slot only when it fits.
    GLubyte* chainBase;
    GLuint chainBlockSize;
    GLuint chainSlotOffset[__GL_MAX_TEXTURE_LEVELS];
    GLuint chainSlotSize[__GL_MAX_TEXTURE_LEVELS];
    // Sampling procedures of the software path, chosen by the texture picker.
    __GLTextureProc sampleProc;
    __GLTexEnvProc envProc;
    __GLTexFilterProc magFilterProc;
    __GLTexFilterProc minFilterProc;
    __GLTexelSampleProc nearestTexelProc;
    __GLTexelSampleProc linearTexelProc;
    // The span procedure of the common states (NULL for every other state): the textured span
    // stores use it instead of texturing pixel by pixel through the procedures above.
    __GLTexSpanProc spanProc;
};

struct __GLTextureObject {
    GLint refCount;
    GLint targetIndex;
    GLuint modified;
    GLboolean hwCreated;
    GLboolean usesPalette;
    __GLHwTexture* hwTexture;
    __GLTextureState state;
};

// A pixel between unpacking, transfer and storing.
struct __GLPixelRecord {
    GLenum kind; // GL_RGBA, GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT or 1
    GLfloat red, green, blue, alpha;
    GLfloat depth;
    GLint index;
    GLuint indexFraction; // 1/65536 units
};

// =============================================================================================
// State blocks of the context. Each block is one unit for the attribute stack.
// =============================================================================================

// The enable block, in glIsEnabled order: one byte per capability (0 or 1, as stored), the
// clip-plane word and the six client array enables.
struct __GLEnables {
    GLboolean normalize;
    GLuint clipPlaneMask; // bit i: GL_CLIP_PLANEi; bits 6-9: the scissor-emulation planes
    GLboolean lighting;
    GLboolean colorMaterial;
    GLboolean light[__GL_MAX_LIGHTS];
    GLboolean map1[9]; // GL_MAP1_COLOR_4 .. GL_MAP1_VERTEX_4
    GLboolean map2[9]; // GL_MAP2_COLOR_4 .. GL_MAP2_VERTEX_4
    GLboolean autoNormal;
    GLboolean texture1D;
    GLboolean texture2D;
    GLboolean texGen[4]; // S, T, R, Q
    GLboolean sharedTexturePalette;
    GLboolean alphaTest;
    GLboolean blend;
    GLboolean dither;
    GLboolean colorLogicOp;
    GLboolean indexLogicOp;
    GLboolean polygonSmooth;
    GLboolean polygonStipple;
    GLboolean cullFace;
    GLboolean polygonOffsetPoint;
    GLboolean polygonOffsetLine;
    GLboolean polygonOffsetFill;
    GLboolean depthTest;
    GLboolean lineSmooth;
    GLboolean lineStipple;
    GLboolean fog;
    GLboolean pointSmooth;
    GLboolean scissorTest;
    GLboolean stencilTest;
    // Client state: set only by glEnableClientState and glDisableClientState.
    GLboolean vertexArray;
    GLboolean normalArray;
    GLboolean colorArray;
    GLboolean indexArray;
    GLboolean texCoordArray;
    GLboolean edgeFlagArray;
};

// The bits of clipPlaneMask that the hardware scissor emulation owns.
inline constexpr GLuint __GL_SCISSOR_CLIP_PLANES = 0x3C0;

struct __GLPointState {
    GLfloat pointSize;      // as given
    GLfloat pointSizeInUse; // clamped and snapped
    GLfloat pointHalfExtents[4];
    GLint pointSizeInt;
    GLfloat pointSizeMinExt, pointSizeMaxExt, pointFadeThresholdExt;
    GLfloat pointDistanceAttenuation[3];
    GLboolean pointAttenuated;
};

struct __GLLineState {
    GLfloat lineWidth;      // as given
    GLfloat lineWidthInUse; // clamped and snapped
    GLint lineWidthInt;
    GLushort lineStipplePattern;
    GLint lineStippleFactor;
};

struct __GLPolygonState {
    GLenum polygonFrontMode, polygonBackMode;
    GLenum cullFaceMode;
    GLenum frontFaceMode;
    GLfloat polygonOffsetFactor, polygonOffsetUnits;
    GLfloat polygonOffsetResolution; // 2 / (2^b - 1) for the depth buffer's b bits (b <= 23)
};

struct __GLPixelStoreMode {
    GLboolean swapBytes;
    GLboolean lsbFirst;
    GLint rowLength;
    GLint skipRows;
    GLint skipPixels;
    GLint alignment;
};

struct __GLPixelMap {
    GLint size;
    void* entries; // GLint entries for I_TO_I and S_TO_S, GLfloat for the others
};

struct __GLPixelTransferState {
    GLfloat redScale, greenScale, blueScale, alphaScale, depthScale;
    GLfloat redBias, greenBias, blueBias, alphaBias, depthBias;
    GLfloat zoomX, zoomY;
    GLint indexShift;
    GLint indexOffset;
    GLboolean mapColor;
    GLboolean mapStencil;
};

struct __GLPixelState {
    __GLPixelTransferState transfer;
    __GLPixelStoreMode packModes;
    __GLPixelStoreMode unpackModes;
    __GLPixelMap pixelMaps[__GL_PIXEL_MAP_COUNT]; // GL_PIXEL_MAP_I_TO_I .. GL_PIXEL_MAP_A_TO_A
    GLenum readBuffer;     // the buffer read, after mapping to what the context has
    GLenum readBufferMode; // the mode last given to glReadBuffer
};

struct __GLLight {
    GLfloat ambient[4], diffuse[4], specular[4]; // internal units
    GLfloat position[4];
    GLfloat eyePosition[4];
    GLfloat spotDirection[4]; // eye space
    GLfloat spotExponent;
    GLfloat spotCutoff;
    GLfloat constantAttenuation, linearAttenuation, quadraticAttenuation;
};

struct __GLMaterial {
    GLfloat ambient[4], diffuse[4], specular[4], emission[4]; // internal units
    GLfloat shininess;
    GLfloat ambientIndex, specularIndex, diffuseIndex;
};

// ---- lighting: power tables, per-light set-up, per-face values ------------------------------

// x^e sampled at 256 points from the threshold t (below which x^e < 0.0005 counts as 0) to 1:
// values[k] = (t + k (1 - t) / 255)^e, looked up at trunc((x - t) x scale + 0.5), scale =
// 255 / (1 - t). Shared by every light and face with the same exponent, by reference count.
struct __GLPowerTable {
    GLint refCount;
    GLfloat threshold;
    GLfloat scale;
    GLfloat exponent;
    GLfloat values[256];
};
static_assert(sizeof(__GLPowerTable) == 1040);

struct __GLPowerTableEntry {
    GLfloat exponent;
    __GLPowerTable* table;
};

// The context's power tables, sorted by exponent ascending for a binary search; `capacity`
// entries follow the header in the same allocation.
struct __GLPowerTableCache {
    GLint count;
    GLint capacity;
    __GLPowerTableEntry* Entries() { return reinterpret_cast<__GLPowerTableEntry*>(this + 1); }
};
static_assert(sizeof(__GLPowerTableCache) == 8);

// A light or face's copy of the power table it uses. `values` NULL: no table could be had, and
// the lighting procedures chosen for it compute the power instead.
struct __GLPowerTableRef {
    const GLfloat* values;
    GLfloat threshold;
    GLfloat scale;
    __GLPowerTable* table;
};

// What validation derives from one enabled light. Colours are back in [0, 1] units (the
// material colours they multiply are in internal units).
struct __GLLightSetup {
    GLfloat ambient[3];
    GLfloat halfVector[3]; // directional light, infinite viewer, no spot only
    GLfloat direction[3];  // the same
    GLfloat diffuse[3], specular[3];
    GLfloat constantAttenuation, linearAttenuation, quadraticAttenuation;
    GLfloat spotExponent; // the exponent of spotTable, -1 before the first table
    GLfloat eyePosition[4];
    GLfloat unitSpotDirection[3];
    GLfloat cosCutoff;
    GLfloat invConstantAttenuation; // kept from the last non-zero constant factor
    GLboolean noSpot;               // the cutoff is exactly 180
    GLfloat ciSpecular, ciDiffuse;  // luminance of the specular and diffuse colours
    __GLLightSetup* nextLight;
    __GLPowerTableRef spotTable;
    __GLLightProc genericLightProc;
    __GLLightProc hwLightProc;
};

// What validation derives from one material.
struct __GLFaceLighting {
    GLfloat baseColor[3]; // emission + material ambient x the light model's ambient
    struct {
        GLfloat threshold;
        GLfloat scale;
    } specularTable;
    GLfloat alpha; // the diffuse alpha clamped to [0, alpha maximum]
    const GLfloat* values;
    GLfloat shininess; // the exponent of the table, -1 before the first table
    __GLPowerTable* table;
};

struct __GLLightingState {
    GLenum colorMaterialFace;
    GLenum colorMaterialMode;
    GLenum shadeModel;
    GLfloat lightModelAmbient[4]; // internal units
    GLboolean localViewer;
    GLboolean twoSide;
    __GLMaterial frontMaterial;
    __GLMaterial backMaterial;
    __GLLight lights[__GL_MAX_LIGHTS];
};

struct __GLFogState {
    GLenum fogMode;
    GLfloat fogColor[4]; // internal units
    GLfloat fogDensity;
    GLfloat fogStart;
    GLfloat fogEnd;
    GLfloat fogIndex;
};

struct __GLStencilState {
    GLenum stencilFunc;
    GLuint stencilClear;
    GLuint stencilRef;
    GLuint stencilValueMask;
    GLenum stencilFail, stencilDepthFail, stencilDepthPass;
    GLuint stencilWriteMask;
};

struct __GLDepthState {
    GLenum depthFunc;
    GLdouble depthClearValue;
    GLboolean depthWriteMask; // as given to glDepthMask
};

struct __GLColorBufferState {
    GLenum alphaFunc;
    GLfloat alphaRef;
    GLenum blendSrc, blendDst;
    GLenum blendEquation;
    GLfloat blendColor[4];
    GLenum logicOp;
    GLfloat clearColor[4];
    GLfloat clearIndex;
    GLuint indexWriteMask;
    GLboolean colorWriteMask[4]; // as given
    GLenum drawBuffer;           // the buffer drawn into, after mapping
    GLenum drawBufferRequested;  // the mode last given to glDrawBuffer
};

struct __GLCurrentAttribs {
    GLfloat userColor[4]; // as given, converted to float
    GLfloat userIndex;
    GLfloat color[4]; // internal units; colour index: the index in the first float
    GLfloat normal[4];
    GLfloat texture[4];
    GLboolean edgeFlag;
};

struct __GLVertexArrays {
    struct {
        const GLvoid* pointer;
        GLint size;
        GLenum type;
        GLsizei stride;
    } vertex;
    struct {
        const GLvoid* pointer;
        GLenum type;
        GLsizei stride;
    } normal;
    struct {
        const GLvoid* pointer;
        GLint size;
        GLenum type;
        GLsizei stride;
    } color;
    struct {
        const GLvoid* pointer;
        GLenum type;
        GLsizei stride;
    } index;
    struct {
        const GLvoid* pointer;
        GLint size;
        GLenum type;
        GLsizei stride;
    } texCoord;
    struct {
        const GLvoid* pointer;
        GLsizei stride;
    } edgeFlag;
};

struct __GLEvalGrid1 {
    GLfloat u1, u2;
    GLint n;
};

struct __GLEvalGrid2 {
    GLfloat u1, u2;
    GLint nu;
    GLfloat v1, v2;
    GLint nv;
};

struct __GLEvalGrids {
    __GLEvalGrid1 grid1;
    __GLEvalGrid2 grid2;
};

// The evaluator maps: nine of each dimension, numbered in enum order (colour, index, normal,
// texture coordinates 1 to 4, vertex 3 and 4). k is the number of floats per control point.
inline constexpr int __GL_EVAL_MAPS = 9;
inline constexpr int __GL_MAX_EVAL_ORDER = 30;

struct __GLEvaluator1 {
    GLint k;
    GLint order;
    GLfloat u1, u2;
    GLuint byteSize; // order x k x 4
};

struct __GLEvaluator2 {
    GLint k;
    GLint uorder, vorder;
    GLfloat u1, u2, v1, v2;
    GLuint byteSize; // uorder x vorder x k x 4
};

// The Bernstein basis last computed for one parameter direction, so that evaluating every
// enabled map at one parameter computes each basis once. Each context has its own pair: two
// contexts evaluate on two threads at once.
struct __GLEvalBasisCache {
    GLfloat t;
    GLint order; // 0: nothing computed yet
    GLboolean withDerivative;
    GLfloat basis[__GL_MAX_EVAL_ORDER];
    GLfloat derivative[__GL_MAX_EVAL_ORDER];
};

struct __GLEvaluators {
    __GLEvaluator1 eval1[__GL_EVAL_MAPS];
    __GLEvaluator2 eval2[__GL_EVAL_MAPS];
    // Packed control points: point i of a 1D map at i x k, point (i, j) of a 2D map at
    // (i x vorder + j) x k. A map that glMap has not set points at its default point in a static
    // table; glMap gives it storage of its own.
    const GLfloat* points1[__GL_EVAL_MAPS];
    const GLfloat* points2[__GL_EVAL_MAPS];
    __GLEvalBasisCache uCache, vCache;
};

// =============================================================================================
// Hook queue, fallback masks, device procedures, DMA cursor, pixel-format description
// =============================================================================================
using __GLHwStateHook = void (*)(__GLContext*);

// The state hooks queued since the last primitive, clear or pixel operation, in queueing order.
// Each hook slot is queued at most once, so count equals the number of bits in queuedBits.
struct __GLStateHookQueue {
    __GLHwStateHook hooks[__GL_HW_STATE_HOOK_COUNT];
    GLuint count;
    GLuint queuedBits; // bit (slot - 14) per queued hook-table slot
};

struct __GLFallbackMasks {
    GLuint contextMask; // non-zero: the whole context renders in software
    GLuint pointMask, lineMask, polygonMask;
    GLboolean offsetFill, offsetLine, offsetPoint; // copies of the polygon-offset enables
    GLboolean softwarePathActive;                  // the context is set up for the software path
    GLboolean syncPending; // the next DMA dispatch synchronises with the frame buffer
};

struct __GLDeviceProcs {
    void (*ReadPixels)(__GLContext*, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, GLvoid* pixels);
    void (*DrawPixels)(__GLContext*, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const GLvoid* image);
    void (*CopyPixels)(__GLContext*, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
    __GLContextProc Flush;
    __GLContextProc Finish;
    void (*Clear)(__GLContext*, GLbitfield mask);
    __GLBitmapProc Bitmap;
    // The four corners (x, y) in drawing order.
    void (*Rect)(__GLContext*, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                 const GLfloat* v4);
    __GLContextProc ViewportChanged;
    __GLContextProc ScissorChanged;
};

struct __GLDmaBuffer {
    GLubyte* begin;
    GLubyte* cur;
    GLubyte* end;
};

// The pixel format of the context's device context, filled once at creation.
struct __GLPixelFormatInfo {
    GLboolean colorIndexMode;
    GLboolean rgbaMode;
    GLuint auxBuffers;
    GLboolean hasAccum;
    GLboolean doubleBuffered;
    GLboolean stereo;
    GLboolean hasDepth;
    GLboolean hasStencil;
    GLuint colorBits, redBits, greenBits, blueBits, alphaBits;
    GLuint depthBits, stencilBits;
    GLuint accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
};

// =============================================================================================
// The procedure table: one typed slot per command of KVX_GL_PROC_LIST, in its order.
// =============================================================================================
#define KVX_GL_PROC_MEMBER(Name, Result, Params) Result(*Name) Params;
struct __GLProcTable {
    KVX_GL_PROC_LIST(KVX_GL_PROC_MEMBER)
};
#undef KVX_GL_PROC_MEMBER

inline constexpr int __GL_PROC_TABLE_SLOTS = 263;

// The slot names in slot order, for traces and for the test that walks the table.
#define KVX_GL_PROC_NAME(Name, Result, Params) #Name,
inline constexpr std::array<const char*, __GL_PROC_TABLE_SLOTS> __glProcTableNames = {
    KVX_GL_PROC_LIST(KVX_GL_PROC_NAME)};
#undef KVX_GL_PROC_NAME
static_assert(__glProcTableNames.size() == __GL_PROC_TABLE_SLOTS);
static_assert(sizeof(__GLProcTable) == __GL_PROC_TABLE_SLOTS * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, Begin) == 3 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, End) == 39 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, Vertex2f) == 124 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, Clear) == 177 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, Accum) == 187 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, CopyTexImage1D) == 251 * sizeof(void (*)()));
static_assert(offsetof(__GLProcTable, BlendColorEXT) == 257 * sizeof(void (*)()));

// =============================================================================================
// The attribute-stack records
// =============================================================================================
struct __GLAttribRecord; // below the context, it copies context blocks
struct __GLClientAttribRecord;

// =============================================================================================
// The list compiler's state (beside compilingList, listMode and listNamespace of the context)
// =============================================================================================
struct __GLListCompileState {
    GLubyte* writePointer; // where the next op goes: the list's data + used while compiling
    GLint nestingDepth;    // lists being executed, 0 outside list execution
    // The normal and texture coordinate compiled since glNewList: vertex ops carry them, and
    // glEndList leaves the ones given in the list's last op.
    GLboolean normalGiven;
    GLboolean texCoordGiven;
    GLfloat pendingNormal[4];
    GLfloat pendingTexCoord[4];
    // The texture object a list's glTexImage2D commands define while texture 0 is bound, and
    // whether a Begin/End pair closed since it was made.
    GLuint listTextureName;
    GLboolean geometrySinceListTexture;
    // The open Begin/End run: whether one is open, whether it set a colour, its layout (4 not
    // decided yet, 0 none, 1-3 the block formats), the count word of its Begin op and the
    // vertices compiled since its glBegin.
    GLboolean beginOpen;
    GLboolean colorGiven;
    GLint formatCode;
    GLuint* countField;
    GLuint vertexCount;
};

// =============================================================================================
// The context
// =============================================================================================
struct __GLContext {
    // ---- 1: buffer records and render mode --------------------------------------------------
    __GLSwColorBuffer* drawBufferRecord;
    __GLSwColorBuffer* readBufferRecord;
    GLenum renderMode;

    // ---- 2: generic pipeline procedures -----------------------------------------------------
    __GLVertexProc vertex2Proc, vertex3Proc, vertex4Proc;
    __GLEval1Proc evaluate1Proc;
    __GLEval2Proc evaluate2Proc;
    __GLContextProc colorProc;
    __GLLightingProc genericLightingProc;
    __GLTexCoordProc texCoordProc;
    __GLVertexStateProc vertexStateProc; // __glOutsideBeginEnd marks "outside Begin/End"
    __GLContextProc completePendingProc;
    __GLCompleteProc complete2Proc, complete3Proc, complete4Proc;
    __GLFragmentStoreProc fragmentStoreProc;
    // The blend procedure and its two factor procedures, chosen by the blend picker.
    __GLBlendProc blendProc;
    __GLBlendFactorProc srcFactorProc, dstFactorProc;
    __GLPointProc pointProc;
    __GLVertexProc pointVertex2Proc, pointVertex3Proc, pointVertex4Proc;
    __GLLineProc clipLineProc;
    __GLLineProc lineProc;
    __GLTriangleProc clipTriangleProc;
    __GLTriangleProc triangleProc;
    __GLFillProc frontFillProc, backFillProc; // NULL when that face is not filled
    __GLClipPolygonProc clipPolygonProc;
    __GLClipInterpProc lineClipInterp, polygonClipInterp;
    __GLContextProc beginProcs[10]; // by primitive mode
    __GLContextProc endProc;
    __GLReadPixelRectProc readPixelRectProc;
    __GLRenderBitmapProc bitmapProc; // unpacks a glBitmap image for the Bitmap device procedure

    // ---- 3: hardware-path procedures --------------------------------------------------------
    __GLPointTransformProc normalProc; // (out, in, modelviewTop's inverseTranspose)
    __GLHwLightingProc lightingProc;
    __GLHwTexGenProc texGenProc;
    __GLHwPointProc fallbackPointProc;
    __GLHwLineClipProc lineClipProc;
    __GLHwLineProc fallbackLineProc;
    __GLHwFillProc fallbackFillProc;
    __GLHwSetupProc fallbackSetupProc;
    __GLHwClipPolygonProc fallbackClipProc;
    // The clip-and-emit procedure the render procedures hand primitives that need clipping.
    __GLHwClipEmitProc hwClipPolygonProc;
    // The interpolators the hardware line clippers and the clip-and-emit procedures build their
    // new vertices with.
    __GLHwClipInterpProc hwLineClipInterp, hwPolygonClipInterp;
    // The render procedure of each primitive mode, GL_POINTS .. GL_POLYGON.
    __GLContextProc renderProcs[10];
    // The polygon decomposition procedures, by group (__GL_PRIM_GROUP_*) and primitive mode.
    __GLContextProc primitiveProcs[__GL_PRIM_GROUPS][10];

    // ---- 4: texture, fog and span procedures ------------------------------------------------
    __GLTexLodLineProc texLodLineProc;
    __GLTexLodPolygonProc texLodPolygonProc;
    __GLTextureProc textureProc;
    __GLFogVertexProc fogVertexProc;
    __GLFogFragmentProc fogSpanProc;
    __GLFogFragmentProc fogFragmentProc;
    __GLSpanProc spanProc;
    // The span stages after the first, packed from entry 0 (alpha, stencil, depth, store), each
    // list ended by NULL; the masked list holds the masked twin of each plain stage.
    __GLSpanProc spanStages[5];
    __GLMaskedSpanProc maskedSpanStages[5];

    // ---- 5: error hook and pickers ----------------------------------------------------------
    __GLErrorHook errorHook;
    __GLClassifyMatrixProc classifyMatrixProc;
    __GLContextProc pickBlendProcs;
    __GLContextProc pickLightingProcs;
    __GLContextProc pickColorProc;
    __GLContextProc pickTextureProcs;
    __GLContextProc pickFogProcs;
    __GLContextProc pickPointProcs;
    __GLContextProc pickLineProcs;
    __GLContextProc pickTriangleProcs;
    __GLContextProc pickBitmapProc;
    __GLContextProc pickClipProcs;
    __GLContextProc pickClipInterp;
    __GLContextProc pickColorBuffers;
    __GLContextProc pickFragmentStore;
    __GLContextProc pickSpanProcs;
    __GLContextProc validate;
    __GLContextProc pickHwVertexProcs;
    __GLContextProc pickHwClipInterp;
    __GLContextProc pickHwProcs; // set by the hardware layer's picker-install hook
    __GLContextProc pickHwExtra; // called only when set
    GLenum pendingError;         // the first error since the last glGetError

    // ---- 6: enables and hints ---------------------------------------------------------------
    __GLEnables enables;
    GLenum hints[__GL_HINT_COUNT]; // perspective, point, line, polygon, fog

    // ---- 7: viewport and clipping state -----------------------------------------------------
    __GLViewport* viewport; // &hwViewport or &swViewport, by the path in use
    __GLViewport hwViewport;
    __GLViewport swViewport;
    GLint scissorBox[4]; // x, y, width, height as given
    GLenum matrixMode;
    GLfloat eyeClipPlanes[__GL_EYE_CLIP_PLANES][4];
    GLfloat frustumClipPlanes[6][4];

    // ---- 8: server state --------------------------------------------------------------------
    __GLPointState point;
    __GLLineState line;
    __GLPolygonState polygon;
    GLubyte polygonStippleRows[32][4]; // as unpacked, row 0 first
    __GLPixelState pixel;
    __GLTexGenCoord texGen[4];                     // S, T, R, Q
    __GLTexParams texParams[__GL_TEXTURE_TARGETS]; // live copies of the bound objects' parameters
    __GLTexEnv texEnv;
    __GLLightingState lighting;
    __GLFogState fog;
    __GLStencilState stencil;
    __GLDepthState depth;
    GLfloat accumClearValue[4];
    __GLColorBufferState colorBuffer;
    __GLGenericVertex rasterPos;
    GLboolean rasterPosValid;
    __GLCurrentAttribs current;
    __GLVertexArrays vertexArray;
    // Chosen by the pointer commands (and the client-attribute pop) from the record above, in
    // the order vertex, normal, colour, index, texture coordinate, edge flag.
    __GLArrayFetchProc arrayFetchProcs[6];
    GLint arraySteps[6]; // bytes from one element to the next
    __GLEvaluators evaluators;
    __GLEvalGrids evalGrids;
    __GLAttribRecord* attribStack[__GL_MAX_ATTRIB_STACK_DEPTH];
    __GLClientAttribRecord* clientAttribStack[__GL_MAX_CLIENT_ATTRIB_STACK_DEPTH];
    __GLAttribRecord** attribStackTop;             // the next free level
    __GLClientAttribRecord** clientAttribStackTop; // the next free level

    // ---- 9: generic primitive assembly ------------------------------------------------------
    __GLGenericVertex* nextVertexSlot; // the slot the next glVertex fills
    // The vertices a strip, loop, fan or quad strip keeps for its next primitive.
    __GLGenericVertex* heldVertexA;
    __GLGenericVertex* heldVertexB;
    __GLGenericVertex* heldVertexC;
    __GLGenericVertex vertexSlots[__GL_VERTEX_SLOTS];
    __GLGenericVertex* provokingVertex; // the vertex whose colours flat shading uses
    GLenum polygonFaceMode; // the mode of the face being drawn (GL_POINT, GL_LINE or GL_FILL)
    GLuint vertexNeeds;     // need bits every vertex gets when completed
    GLuint colorNeeds;      // colour bits needed per vertex in smooth shading
    __GLLightSetup lightSetup[__GL_MAX_LIGHTS];
    __GLFaceLighting frontLighting, backLighting;
    __GLLightSetup* lightList; // the enabled lights, highest number first
    __GLPowerTableCache* powerTableCache;

    // ---- 10: texture objects ----------------------------------------------------------------
    __GLTextureNamespace* textureNamespace;
    __GLTextureState* curTexState[__GL_TEXTURE_TARGETS]; // the bound objects' states
    __GLTextureObject* boundObject[__GL_TEXTURE_TARGETS];
    // The four default objects (texture name 0), one per target index, kept in the context so
    // that a context always has them.
    __GLTextureObject defaultTextures[__GL_TEXTURE_TARGETS];
    GLboolean listTextureBound;       // target 1 holds a display list's own texture
    __GLTextureState* currentTexture; // the state sampled, NULL when none
    GLboolean texturingActive;        // RGBA and a current texture
    __GLTexPalette sharedPalette;
    __GLTexPalette* activePalette;
    __GLTexPalette* savedPalette;
    GLuint paletteLoadStart;
    GLuint paletteLoadCount;

    // ---- 11: transform ----------------------------------------------------------------------
    GLint windowOriginX, windowOriginY;
    GLint windowWidth, windowHeight; // client size of the bound window
    __GLTransform modelviewStack[__GL_MAX_MODELVIEW_STACK_DEPTH];
    __GLTransform* modelviewTop;
    __GLTransform projectionStack[__GL_MAX_PROJECTION_STACK_DEPTH];
    __GLTransform* projectionTop;
    GLuint nextProjectionSerial;
    __GLTransform textureStack[__GL_MAX_TEXTURE_STACK_DEPTH];
    __GLTransform* textureTop;
    __GLGenericVertex clipScratchVertices[__GL_CLIP_SCRATCH_VERTICES];

    // ---- 12: window and buffers -------------------------------------------------------------
    __GLGenericVertex* clipScratchNext; // the polygon clipper's next free scratch record
    GLint clipBox[4];                   // x0, y0, x1, y1 (x1, y1 exclusive), buffer coordinates
    GLuint lineStippleBit;
    GLuint lineStippleRepeat;
    GLuint polygonStippleWords[32]; // first pixel of a row in bit 31
    GLint bufferWidth, bufferHeight;
    __GLPixelFormatInfo formatInfo;
    __GLSwColorBuffer* frontBuffer;
    __GLSwColorBuffer* backBuffer; // NULL unless double-buffered
    __GLSwColorBuffer frontBufferRecord;
    __GLSwColorBuffer backBufferRecord;
    __GLColorScale* colorScale; // the front record's active scale
    __GLSwStencilBuffer stencilBuffer;
    __GLSwDepthBuffer depthBuffer;
    __GLSwAccumBuffer accumBuffer;

    // ---- 13: feedback and selection ---------------------------------------------------------
    GLboolean feedbackOverflow;
    GLfloat* feedbackBuffer;
    GLfloat* feedbackCursor;
    GLint feedbackSize; // in floats
    GLenum feedbackType;
    GLboolean selectHit;
    GLuint nameStack[__GL_MAX_NAME_STACK_DEPTH];
    GLuint* nameStackTop; // the next free entry
    GLboolean selectOverflow;
    GLuint* selectBuffer;
    GLuint* selectCursor;
    GLint selectSize; // in words
    GLint selectHitCount;
    GLuint* selectDepthRange;

    // ---- 14: display lists ------------------------------------------------------------------
    GLuint listBase;
    GLenum listMode; // GL_COMPILE or GL_COMPILE_AND_EXECUTE, as the last glNewList gave it
    __GLDisplayList* compilingList;
    __GLDisplayListNamespace* listNamespace;
    __GLListCompileState listCompile;

    // ---- 15: procedure tables ---------------------------------------------------------------
    const __GLProcTable* procs; // the active table
    __GLProcTable hwProcs;      // this context's copy of the hardware template
    const __GLProcTable* execProcs;
    __GLDeviceProcs genericDeviceProcs;
    __GLDeviceProcs hwDeviceProcs;
    __GLDeviceProcs* deviceProcs; // the active set

    // ---- 16: vertex buffer ------------------------------------------------------------------
    // The hardware path's vertex batch. A hardware Begin empties it for its mode; each vertex
    // procedure appends one record; a full batch (vertexCount reaching batchThreshold) and End
    // hand the records to the render procedure of the mode through renderCount and renderFirst.
    GLint vertexCount; // 0 after glBegin
    __GLVertex vertices[__GL_BATCH_RECORDS];
    GLint renderCount;       // the records handed to a render procedure
    __GLVertex* renderFirst; // and the first of them
    GLuint batchThreshold;   // the batch size of the open mode; 0 before the first hardware Begin
    GLuint primitiveMode;    // GL_POINTS .. GL_POLYGON
    // The OR of the clip codes of the vertices given since glBegin (a full batch does not clear
    // it); a decomposition procedure sets it to the OR of each piece it hands on.
    GLuint clipCodeOr;
    // The first vertex of a GL_LINE_LOOP that outgrew one batch, and the pointer to it (NULL
    // when none is kept); the line-loop render procedure closes the loop with it and clears it.
    __GLVertex loopFirstCopy;
    __GLVertex* loopFirst;
    // The records the clip-and-emit procedures build new vertices in, each call from the first
    // one. (Beyond the system's record, whose pool is one per process and half this size: two
    // contexts on two threads would clip in the same records, and a triangle cut by more than
    // eight planes would run past them.)
    __GLVertex hwClipPool[__GL_HW_CLIP_POOL_VERTICES];

    // ---- 17: hardware layer -----------------------------------------------------------------
    __GLDmaBuffer dmaBuffer;
    __GLHwContext* hwContext;
    __GLStateHookQueue hookQueue;
    __GLFallbackMasks fallback;
    // The vertex scratch of the hardware vertex procedures: one vertex's object data, and which
    // of its derived parts are computed (each consumer computes what is missing first).
    GLfloat objectPosition[4];
    GLfloat objectNormal[4]; // the eye normal once normalTransformed is set
    GLboolean normalTransformed;
    GLboolean eyeValid;
    GLboolean frontAndBackEmulated;
    // The whole-block path of a list's Begin op: armed, and the block procedure per format code
    // (entry 0 is always NULL).
    GLboolean listBlockArmed;
    __GLListBlockProc listBlockProcs[__GL_LIST_BLOCK_FORMATS];
    // The executors of list ops 29-40 this context's lists replay through, chosen by the vertex
    // picker for this context's state. (Beyond the system's record, which has one process-wide
    // set: a list must run through what its own context chose, whatever another thread picks.)
    __GLListExecProc listVertexExecProcs[__GL_LIST_VERTEX_OPS];
    GLint formatSubstitutes[4];
    GLfloat fogScale;
    __GLSwColorBuffer* frontRightBuffer; // NULL unless stereo
    __GLSwColorBuffer* backRightBuffer;  // NULL unless double-buffered and stereo
    __GLSwColorBuffer frontRightBufferRecord;
    __GLSwColorBuffer backRightBufferRecord;
    GLfloat lineWidthMin, lineWidthMax, lineWidthGranularity;
    GLfloat pointSizeMin, pointSizeMax, pointSizeGranularity;
    GLboolean alphaTableStale;
    // The application's MXCSR while a hardware End runs with round-to-nearest.
    GLuint savedFpuControl;
    // Set by the glTexCoord4 entries, cleared by the glBegin entry: q may differ from 1.
    GLboolean projectiveTexCoord;

    // ---- 18: identity -----------------------------------------------------------------------
    const char* vendorString;
    const char* rendererString;
    const char* versionString;
    const char* extensionsString;

    // ---- 19: binding ------------------------------------------------------------------------
    __GLContext* nextContext;
    __GLContext* prevContext;
    __GLDrawable* drawable;
    HDC hdc;
    // Beyond the system's record: the thread slot that holds this context while it is current
    // (deletion from another thread clears that one), and the last window change of the
    // drawable this context took.
    __GLContext** currentSlot;
    GLuint windowChangeSerial;

    // ---- 20: flags and format ---------------------------------------------------------------
    GLboolean madeCurrentOnce;
    GLboolean bound;
    // The software pixel procedures keep no conversion state here: each command picks its
    // unpack, transfer and pack procedures for its format and type when it starts.
    GLuint redShift, greenShift, blueShift, alphaShift;
    // The colour write masks as pixel bits, written by the colour records' pick procedures:
    // the bits a store may change, the bits it keeps, and whether any bit is kept.
    GLuint writableBits, protectedBits;
    GLboolean partialMask;
    // 8-bit colour buffers: the stored pixel of a packed colour or index, and back.
    GLubyte indexMap[256];
    GLubyte reverseIndexMap[256];
    GLint pixelFormat;
};

// One level of the server attribute stack; each group saves and restores only its own state.
struct __GLAttribRecord {
    GLbitfield mask;
    GLfloat savedColorRecip[4]; // colorScale's reciprocals at the push
    __GLEnables enables;
    GLenum hints[__GL_HINT_COUNT];
    GLboolean viewportWasHardware; // which viewport record was active at the push
    __GLViewport hwViewport;
    __GLViewport swViewport;
    GLint scissorBox[4];
    GLenum matrixMode; // the transform block: the matrix mode and the user clip planes
    GLfloat eyeClipPlanes[__GL_MAX_USER_CLIP_PLANES][4];
    __GLPointState point;
    __GLLineState line;
    __GLPolygonState polygon;
    GLubyte polygonStippleRows[32][4];
    __GLPixelTransferState pixelTransfer;
    GLenum readBuffer;
    GLenum readBufferMode;
    __GLTexGenCoord texGen[4];
    __GLTexParams texParams[__GL_TEXTURE_TARGETS];
    __GLTexEnv texEnv;
    __GLLightingState lighting;
    __GLFogState fog;
    __GLStencilState stencil;
    __GLDepthState depth;
    GLfloat accumClearValue[4];
    __GLColorBufferState colorBuffer;
    __GLEvalGrids evalGrids;
    GLuint listBase;
    __GLCurrentAttribs current;
    __GLGenericVertex rasterPos;
    GLboolean rasterPosValid;
};

// One level of the client attribute stack.
struct __GLClientAttribRecord {
    GLbitfield mask;
    __GLPixelStoreMode packModes;
    __GLPixelStoreMode unpackModes;
    __GLVertexArrays vertexArray;
};

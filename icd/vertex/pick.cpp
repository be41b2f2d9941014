// The hardware vertex-procedure picker, run by every validation, by make-current and by the
// commands that change the polygon modes or the texture matrix. It decides once per state change
// everything a vertex meets on its way, so that the vertex procedures test no state:
//
// - the way: software whenever the context mask forces it (software rendering, a context being
//   deleted, feedback or selection), else hardware, each with its procedure table, viewport
//   record, depth scale, colour scale and device procedures, switched once when the way changes;
// - on the hardware way, from tables: the lighting, normal and texture-coordinate procedures, the
//   Begin variant (the render picker, which runs after this one, may take an antialias one), the
//   vertex procedures and list executors of the lighting, fog and texturing state with their
//   fast paths, the clip-plane members, the End variant and the line clipper.
//
// The list executors of ops 29-40 and the whole-block path are the context's own: each context's
// lists replay through what was picked for its own state.
#include "dlist/dlist.h"
#include "glstate/glstate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

namespace {

bool Filled(const __GLContext* gc) {
    return gc->polygon.polygonFrontMode == GL_FILL && gc->polygon.polygonBackMode == GL_FILL;
}

bool TextureMatrixIsIdentity(const __GLContext* gc) {
    return gc->textureTop->matrix.matrixType == __GL_MATRIX_IDENTITY;
}

bool AnyTexGen(const __GLEnables& e) {
    return e.texGen[0] || e.texGen[1] || e.texGen[2] || e.texGen[3];
}

// S and T generated, both in `mode`, R and Q not.
bool SAndTIn(const __GLContext* gc, GLenum mode) {
    const __GLEnables& e = gc->enables;
    return e.texGen[0] && e.texGen[1] && !e.texGen[2] && !e.texGen[3] &&
           gc->texGen[0].mode == mode && gc->texGen[1].mode == mode;
}

bool IsZero(GLfloat v) {
    return (std::bit_cast<GLuint>(v) & 0x7FFFFFFFu) == 0; // +0.0 or -0.0
}

void SetListExecProcs(__GLContext* gc, const __GLNamedProc<__GLListExecProc>* procs) {
    for (int op = 0; op < __GL_LIST_VERTEX_OPS; ++op) {
        gc->listVertexExecProcs[op] = procs[op].proc;
    }
}

// ---- the two ways
// ---------------------------------------------------------------------------------
void TakeSoftwareWay(__GLContext* gc) {
    __GLFallbackMasks& f = gc->fallback;
    if (gc->compilingList == nullptr) { // a list being compiled keeps its table
        gc->procs = &__glImmediateProcs;
    }
    gc->execProcs = &__glImmediateProcs;
    if (!f.softwarePathActive) {
        gc->viewport = &gc->swViewport;
        gc->depthBuffer.activeDepthMax = gc->depthBuffer.depthMax;
        if (gc->hwDeviceProcs.Flush != nullptr) {
            gc->hwDeviceProcs.Flush(gc); // what was queued for the chip goes first
        }
        __glUseSoftwareColorScale(gc);
        f.softwarePathActive = GL_TRUE;
    }
    gc->frontAndBackEmulated = GL_FALSE;
    SetListExecProcs(gc, __glExecVertexProcs.data());
    gc->deviceProcs = &gc->genericDeviceProcs;
}

void TakeHardwareWay(__GLContext* gc) {
    __GLFallbackMasks& f = gc->fallback;
    if (gc->compilingList == nullptr) {
        gc->procs = &gc->hwProcs;
    }
    gc->execProcs = &gc->hwProcs;
    if (f.softwarePathActive) {
        gc->viewport = &gc->hwViewport;
        gc->depthBuffer.activeDepthMax = gc->depthBuffer.hwDepthMax;
        __glUseHardwareColorScale(gc);
        // The chip's texture state is written again at the next glBegin.
        if (gc->texturingActive) {
            __glQueueTextureBindingHook(gc);
            __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
        }
        // The software way dropped the emulation of GL_FRONT_AND_BACK, which glDrawBuffer still
        // asks for: take it up again, and the draw buffer with it.
        const __GLPixelFormatInfo& info = gc->formatInfo;
        if (gc->colorBuffer.drawBufferRequested == GL_FRONT_AND_BACK && info.doubleBuffered &&
            !info.stereo) {
            gc->frontAndBackEmulated = GL_TRUE;
            __glQueueHook(gc, __GL_HW_HOOK_DRAW_BUFFER);
        }
        f.softwarePathActive = GL_FALSE;
    }
    gc->deviceProcs = &gc->hwDeviceProcs;
}

// ---- the per-state choice on the hardware way ---------------------------------------------------
void PickVertexProcs(__GLContext* gc) {
    const __GLEnables& e = gc->enables;
    const bool lit = e.lighting;
    const bool fog = e.fog;
    const bool texturing = gc->texturingActive;
    const bool twoSide = gc->lighting.twoSide;
    const bool oneLight = lit && __glHwOneLight(gc);
    const bool filled = Filled(gc);
    const bool identity = TextureMatrixIsIdentity(gc);
    const bool noSTGen = !e.texGen[0] && !e.texGen[1];

    if (lit) {
        gc->lightingProc = __glHwLightingProcs[__glHwLightingIndex(oneLight, twoSide)].proc;
    }
    gc->normalProc =
        e.normalize ? __glHwTransformNormalNormalize : gc->modelviewTop->inverseTranspose.xform4;
    gc->texGenProc = __glHwTexGenProcs[__glHwTexGenChoice(gc)].proc;
    gc->hwProcs.Begin = lit || AnyTexGen(e) || !identity ? __glHwBeginGeneral : __glHwBegin;

    // The vertex procedures and list executors of the state, then their fast paths.
    const GLuint state = __glHwVertexStateIndex(lit, fog, texturing);
    gc->hwProcs.Vertex2f = __glHwVertex2fProcs[state].proc;
    gc->hwProcs.Vertex3f = __glHwVertex3fProcs[state].proc;
    gc->hwProcs.Vertex4f = __glHwVertex4fProcs[state].proc;
    SetListExecProcs(gc, &__glHwExecVertexProcs[state * __GL_LIST_VERTEX_OPS]);
    __GLListExecProc& op34 = gc->listVertexExecProcs[34 - __GL_LIST_FIRST_VERTEX_OP];
    __GLListExecProc& op36 = gc->listVertexExecProcs[36 - __GL_LIST_FIRST_VERTEX_OP];
    const bool lightFast = oneLight && filled;
    if (state == __glHwVertexStateIndex(false, false, false)) {
        if (filled) {
            gc->listBlockProcs[1] = __glHwExecBlockVertex3f;
            gc->listBlockArmed = GL_TRUE;
        }
    } else if (state == __glHwVertexStateIndex(false, false, true)) {
        if (identity && noSTGen) {
            gc->hwProcs.Vertex3f = __glHwVertex3fTexIdentity;
        }
    } else if (state == __glHwVertexStateIndex(true, false, false)) {
        if (lightFast) {
            gc->hwProcs.Vertex3f =
                twoSide ? __glHwVertex3fLitOneLightTwoSide : __glHwVertex3fLitOneLight;
            op34 = twoSide ? __glHwExecVertex3fNormal3fLitOneLightTwoSide
                           : __glHwExecVertex3fNormal3fLitOneLight;
            gc->listBlockProcs[2] = twoSide ? __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide
                                            : __glHwExecBlockVertex3fNormal3fLitOneLight;
            gc->listBlockArmed = GL_TRUE;
        }
    } else if (state == __glHwVertexStateIndex(true, false, true)) {
        if (lightFast && SAndTIn(gc, GL_EYE_LINEAR)) {
            op34 = twoSide ? __glHwExecVertex3fNormal3fLitTexGenEyeOneLightTwoSide
                           : __glHwExecVertex3fNormal3fLitTexGenEyeOneLight;
            gc->listBlockProcs[2] = twoSide
                                        ? __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLightTwoSide
                                        : __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight;
            gc->listBlockArmed = GL_TRUE;
        } else if (lightFast && identity && noSTGen) {
            // The immediate member only where the texture-coordinate procedure does nothing (R
            // or Q generation alone still runs the general one).
            if (!AnyTexGen(e)) {
                gc->hwProcs.Vertex3f =
                    twoSide ? __glHwVertex3fLitTexOneLightTwoSide : __glHwVertex3fLitTexOneLight;
            }
            op34 = twoSide ? __glHwExecVertex3fNormal3fLitTexOneLightTwoSide
                           : __glHwExecVertex3fNormal3fLitTexOneLight;
            op36 = twoSide ? __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide
                           : __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight;
            gc->listBlockProcs[3] =
                twoSide ? __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide
                        : __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight;
            gc->listBlockArmed = GL_TRUE;
        }
    }

    // Clip planes (user or scissor): the members that compute the plane bits, for every state;
    // the block procedures compute none, so the block path stays disarmed.
    if (e.clipPlaneMask != 0) {
        gc->hwProcs.Vertex2f = __glHwVertex2fClip;
        gc->hwProcs.Vertex3f = __glHwVertex3fClip;
        gc->hwProcs.Vertex4f = __glHwVertex4fClip;
        SetListExecProcs(gc, __glHwExecVertexClipProcs.data());
        gc->listBlockArmed = GL_FALSE;
    }

    const GLuint end = __glHwEndIndex(__glHwEndKind(gc), gc->frontAndBackEmulated != 0);
    gc->hwProcs.End = __glHwEndProcs[end].proc;
    gc->lineClipProc = __glHwLineClipProcs[__glHwLineClipIndex(e.clipPlaneMask != 0, fog)].proc;
}

} // namespace

// ---- the choice tables
// ----------------------------------------------------------------------------
const __GLFamilyTable<__GLHwLightingProc, 4> __glHwLightingProcs = {{
    {"__glLightVertex", __glLightVertex},
    {"__glLightVertexTwoSided", __glLightVertexTwoSided},
    {"__glLightVertexOneLight", __glLightVertexOneLight},
    {"__glLightVertexOneLightTwoSided", __glLightVertexOneLightTwoSided},
}};

const __GLFamilyTable<__GLHwTexGenProc, __GL_HW_TEXGEN_CHOICES> __glHwTexGenProcs = {{
    {"__glHwTexGenEyeLinear", __glHwTexGenEyeLinear},
    {"__glHwTexGenObjectLinear", __glHwTexGenObjectLinear},
    {"__glHwTexGenSphereMap", __glHwTexGenSphereMap},
    {"__glHwTexGenGeneral", __glHwTexGenGeneral},
    {"__glHwTexMatrixOnly", __glHwTexMatrixOnly},
    {"__glNop", __glNop<__GLContext*, __GLVertex*>},
}};

const __GLFamilyTable<__GLHwLineClipProc, 4> __glHwLineClipProcs = {{
    {"__glHwClipLine", __glHwClipLine},
    {"__glHwClipLineFog", __glHwClipLineFog},
    {"__glHwClipLineUser", __glHwClipLineUser},
    {"__glHwClipLineUserFog", __glHwClipLineUserFog},
}};

KVX_GL_REGISTER_FAMILY(__glHwLightingProcs, "__glLightVertex");
KVX_GL_REGISTER_FAMILY(__glHwTexGenProcs, "texture-coordinate procedures");
KVX_GL_REGISTER_FAMILY(__glHwLineClipProcs, "__glHwClipLine");

__GLHwTexGenChoice __glHwTexGenChoice(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    if (SAndTIn(gc, GL_EYE_LINEAR)) {
        return __GL_HW_TEXGEN_EYE_LINEAR;
    }
    if (SAndTIn(gc, GL_OBJECT_LINEAR)) {
        return __GL_HW_TEXGEN_OBJECT_LINEAR;
    }
    if (SAndTIn(gc, GL_SPHERE_MAP)) {
        return __GL_HW_TEXGEN_SPHERE_MAP;
    }
    if (AnyTexGen(e)) {
        return __GL_HW_TEXGEN_GENERAL;
    }
    return TextureMatrixIsIdentity(gc) ? __GL_HW_TEXGEN_NONE : __GL_HW_TEXGEN_MATRIX_ONLY;
}

// The first matching row decides.
GLuint __glHwEndKind(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    const __GLPolygonState& p = gc->polygon;
    const __GLFallbackMasks& f = gc->fallback;
    if (e.cullFace && p.cullFaceMode == GL_FRONT_AND_BACK) {
        return __GL_HW_END_CULL_ALL;
    }
    if (Filled(gc) && !f.offsetFill) {
        return __GL_HW_END_RENDER;
    }
    if (e.lighting && gc->lighting.twoSide) {
        return __GL_HW_END_TWO_SIDE;
    }
    if (e.cullFace) {
        return __GL_HW_END_CULL;
    }
    if (p.polygonFrontMode == GL_LINE && p.polygonBackMode == GL_LINE && !f.offsetLine) {
        return __GL_HW_END_POLY_LINE;
    }
    if (p.polygonFrontMode == GL_POINT && p.polygonBackMode == GL_POINT && !f.offsetPoint) {
        return __GL_HW_END_POLY_POINT;
    }
    return __GL_HW_END_POLY_MODE;
}

bool __glHwOneLight(const __GLContext* gc) {
    const __GLLightSetup* l = gc->lightList;
    if (gc->lighting.localViewer || gc->enables.normalize || l == nullptr ||
        l->nextLight != nullptr || !l->noSpot || !IsZero(l->eyePosition[3])) {
        return false;
    }
    // Full intensity is the active scale's maximum: the light's stored specular equals it
    // exactly when the application gave 1.0.
    const __GLLight& light = gc->lighting.lights[l - gc->lightSetup];
    const __GLColorScale& scale = *gc->colorScale;
    if (light.specular[0] != scale.redMax || light.specular[1] != scale.greenMax ||
        light.specular[2] != scale.blueMax) {
        return false;
    }
    // The one-light procedures read both faces' power tables directly.
    return !__glLightingUsesExactPower(gc);
}

void __glHwTransformNormalNormalize(GLfloat* out, const GLfloat* in, const __GLMatrix* matrix) {
    GLfloat transformed[4];
    matrix->xform4(transformed, in, matrix);
    __glNormalize(transformed, out);
}

void __glHwPickVertexProcs(__GLContext* gc) {
    gc->listBlockArmed = GL_FALSE;
    for (__GLListBlockProc& block : gc->listBlockProcs) {
        block = nullptr;
    }
    if (gc->hwContext == nullptr) {
        // No hardware layer: the software path with the software viewport.
        if (gc->viewport == nullptr) {
            gc->viewport = &gc->swViewport;
        }
        SetListExecProcs(gc, __glExecVertexProcs.data());
        return;
    }
    if (gc->fallback.contextMask != 0) {
        TakeSoftwareWay(gc);
        return;
    }
    TakeHardwareWay(gc);
    PickVertexProcs(gc);
}

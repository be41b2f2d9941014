// State validation. There are no dirty bits: every state command calls the context's `validate`
// at once, and validation re-derives everything that depends on state by running the pickers in
// a fixed order, then recomputes the per-vertex work of the generic pipeline. The hot paths then
// run with no state tests of their own.
#include "glstate/glstate.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

void __glInstallPickers(__GLContext* gc) {
    gc->pickBlendProcs = __glSwPickBlendProcs;
    gc->pickLightingProcs = __glPickLightingProcs;
    gc->pickColorProc = __glPickColorProc;
    gc->pickTextureProcs = __glPickTextureProcs;
    gc->pickFogProcs = __glPickFogProcs;
    gc->pickPointProcs = __glPickPointProcs;
    gc->pickLineProcs = __glPickLineProcs;
    gc->pickTriangleProcs = __glPickTriangleProcs;
    gc->pickBitmapProc = __glPickBitmapProc;
    gc->pickClipProcs = __glPickClipProcs;
    gc->pickClipInterp = __glPickClipInterp;
    gc->pickColorBuffers = __glPickColorBuffers;
    gc->pickFragmentStore = __glSwPickFragmentStore;
    gc->pickSpanProcs = __glPickSpanProcs;
    gc->validate = __glValidateState;
    gc->pickHwVertexProcs = __glHwPickVertexProcs;
    gc->pickHwClipInterp = __glHwPickClipInterp;
    gc->pickHwProcs = nullptr; // the hardware layer's picker-install hook fills it
    gc->pickHwExtra = nullptr;
}

namespace {

// The eye coordinates (and normal) a coordinate's generation mode reads.
GLuint TexGenNeeds(GLenum mode) {
    switch (mode) {
    case GL_EYE_LINEAR:
        return __GL_NEED_EYE;
    case GL_SPHERE_MAP:
        return __GL_NEED_EYE | __GL_NEED_NORMAL;
    default:
        return 0;
    }
}

GLuint ComputeVertexNeeds(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    GLuint needs = __GL_NEED_WINDOW;
    if (gc->texturingActive) {
        needs |= __GL_NEED_TEXTURE;
    }
    // Every enabled generated coordinate reads what its mode needs, R and Q included, and also
    // while texturing is off (feedback reports generated coordinates then).
    for (int i = 0; i < 4; ++i) {
        if (e.texGen[i]) {
            needs |= TexGenNeeds(gc->texGen[i].mode);
        }
    }
    if (e.lighting) {
        needs |= __GL_NEED_EYE | __GL_NEED_NORMAL;
    }
    if (e.fog) {
        needs |= __GL_NEED_FOG_EYE;
    }
    if (e.clipPlaneMask != 0) {
        needs |= __GL_NEED_EYE;
    }
    return needs;
}

} // namespace

void __glValidateState(__GLContext* gc) {
    const __GLPixelFormatInfo& info = gc->formatInfo;

    gc->pickTextureProcs(gc);
    gc->texturingActive = info.rgbaMode && gc->currentTexture != nullptr;

    gc->frontBuffer->pick(gc, gc->frontBuffer);
    if (info.stereo) {
        gc->frontRightBuffer->pick(gc, gc->frontRightBuffer);
    }
    if (info.doubleBuffered) {
        gc->backBuffer->pick(gc, gc->backBuffer);
        if (info.stereo) {
            gc->backRightBuffer->pick(gc, gc->backRightBuffer);
        }
    }
    if (info.hasDepth) {
        gc->depthBuffer.pick(gc, &gc->depthBuffer);
    }
    if (info.hasStencil) {
        gc->stencilBuffer.pick(gc, &gc->stencilBuffer);
        __glSwUpdateStencilTables(gc);
    }

    gc->pickColorBuffers(gc);
    gc->pickFragmentStore(gc);
    gc->pickSpanProcs(gc);

    __glValidateLighting(gc);

    gc->pickColorProc(gc);
    gc->pickLightingProcs(gc);
    gc->pickBlendProcs(gc);
    gc->pickFogProcs(gc);
    gc->pickClipInterp(gc);
    gc->pickClipProcs(gc);
    gc->pickPointProcs(gc);
    gc->pickLineProcs(gc);
    gc->pickTriangleProcs(gc);
    gc->pickBitmapProc(gc);

    gc->pickHwVertexProcs(gc);
    gc->pickHwClipInterp(gc);
    if (gc->pickHwProcs != nullptr) {
        gc->pickHwProcs(gc);
    }
    if (gc->pickHwExtra != nullptr) {
        gc->pickHwExtra(gc);
    }

    if (gc->alphaTableStale) {
        __glSwBuildAlphaTestTable(gc); // clears the flag
    }
    __glComputeClipBox(gc);

    gc->vertexNeeds = ComputeVertexNeeds(gc);
    if (gc->lighting.shadeModel == GL_SMOOTH) {
        GLuint needs = gc->vertexNeeds | __GL_NEED_FRONT;
        if (gc->enables.lighting && gc->lighting.twoSide) {
            needs |= __GL_NEED_BACK;
        }
        gc->colorNeeds = needs;
    } else {
        gc->colorNeeds = 0;
    }

    if (gc->vertexNeeds == __GL_NEED_WINDOW) {
        // Nothing but window coordinates: the short completion for every vertex size.
        gc->complete2Proc = __glCompleteVertexWindow;
        gc->complete3Proc = __glCompleteVertexWindow;
        gc->complete4Proc = __glCompleteVertexWindow;
    } else {
        gc->complete2Proc = __glCompleteVertex2;
        gc->complete3Proc = __glCompleteVertex3;
        gc->complete4Proc = __glCompleteVertex4;
    }
}

bool __glFragmentNeedsAlpha(const __GLContext* gc) {
    if (gc->formatInfo.colorIndexMode) {
        return false;
    }
    if (gc->enables.alphaTest) {
        return true;
    }
    if (gc->enables.blend) {
        const GLenum src = gc->colorBuffer.blendSrc;
        const GLenum dst = gc->colorBuffer.blendDst;
        return src == GL_SRC_ALPHA || src == GL_ONE_MINUS_SRC_ALPHA ||
               src == GL_SRC_ALPHA_SATURATE || dst == GL_SRC_ALPHA || dst == GL_ONE_MINUS_SRC_ALPHA;
    }
    return false;
}

bool __glFragmentOpsTrivial(const __GLContext* gc) {
    const __GLEnables& e = gc->enables;
    return !gc->texturingActive && !e.fog && !e.blend && !e.colorLogicOp && !e.alphaTest &&
           !e.stencilTest;
}

// The pickers of the generic (software) path. Each installs the procedures of one concern for
// the state now in force, so that spans, points, lines, triangles, texturing and fog run without
// testing state themselves; special cases get their own procedures (flat and smooth fills
// without depth test, size-1 points with plain or lit vertex procedures, constant level of
// detail when no minification is possible).
#include "glstate/glstate.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

// ---- spans ------------------------------------------------------------------------------------
void __glPickSpanProcs(__GLContext* gc) {
    const __GLEnables& e = gc->enables;
    const __GLPixelFormatInfo& info = gc->formatInfo;
    gc->spanProc = e.polygonStipple ? __glSwClipStippledSpan : __glSwClipSpan;
    int n = 0;

    if (info.rgbaMode && e.alphaTest && gc->colorBuffer.alphaFunc != GL_ALWAYS) {
        if (gc->colorBuffer.alphaFunc == GL_NEVER) {
            // No fragment can pass: no span is drawn at all.
            gc->spanProc = __glNop<__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint>;
            gc->maskedSpanStages[0] =
                __glNop<__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint, GLuint*>;
            return;
        }
        // With texturing the alpha tested is the textured one: the textured alpha stage textures
        // and fogs first, and the stores then take its colours.
        gc->spanStages[n] = gc->texturingActive ? __glSwTextureAlphaTestSpan : __glSwAlphaTestSpan;
        gc->maskedSpanStages[n] =
            gc->texturingActive ? __glSwTextureAlphaTestMaskedSpan : __glSwAlphaTestMaskedSpan;
        ++n;
    }
    if (e.stencilTest && info.hasStencil) {
        gc->spanStages[n] = gc->stencilBuffer.spanTest;
        gc->maskedSpanStages[n] = gc->stencilBuffer.maskedSpanTest;
        ++n;
    }
    if (e.depthTest && info.hasDepth) {
        gc->spanStages[n] = gc->depthBuffer.spanTest;
        gc->maskedSpanStages[n] = gc->depthBuffer.maskedSpanTest;
        ++n;
    }

    __GLSpanProc store = nullptr;
    __GLMaskedSpanProc maskedStore = nullptr;
    switch (gc->colorBuffer.drawBuffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
        if (gc->drawBufferRecord != nullptr) {
            store = gc->drawBufferRecord->spanStore;
            maskedStore = gc->drawBufferRecord->maskedSpanStore;
        }
        break;
    case GL_FRONT:
        store = __glSwStoreSpanFront;
        maskedStore = __glSwStoreMaskedSpanFront;
        break;
    case GL_BACK:
        store = __glSwStoreSpanBack;
        maskedStore = __glSwStoreMaskedSpanBack;
        break;
    case GL_LEFT:
        store = __glSwStoreSpanLeft;
        maskedStore = __glSwStoreMaskedSpanLeft;
        break;
    case GL_RIGHT:
        store = __glSwStoreSpanRight;
        maskedStore = __glSwStoreMaskedSpanRight;
        break;
    case GL_FRONT_AND_BACK:
        store = __glSwStoreSpanFrontAndBack;
        maskedStore = __glSwStoreMaskedSpanFrontAndBack;
        break;
    default: // GL_NONE and the auxiliary buffers: nothing is stored
        break;
    }
    if (store != nullptr) {
        gc->spanStages[n] = store;
        gc->maskedSpanStages[n] = maskedStore;
        ++n;
    }
    gc->spanStages[n] = nullptr;
    gc->maskedSpanStages[n] = nullptr;
}

// ---- points, lines, triangles -----------------------------------------------------------------
void __glPickPointProcs(__GLContext* gc) {
    gc->pointVertex2Proc = __glPointVertex2;
    gc->pointVertex3Proc = __glPointVertex3;
    gc->pointVertex4Proc = __glPointVertex4;

    if (gc->renderMode == GL_FEEDBACK) {
        gc->pointProc = __glFeedbackPoint;
    } else if (gc->renderMode == GL_SELECT) {
        gc->pointProc = __glSelectPoint;
    } else if (gc->enables.pointSmooth) {
        gc->pointProc = gc->formatInfo.colorIndexMode ? __glSwRenderAntialiasedPointIndex
                                                      : __glSwRenderAntialiasedPointRGBA;
        gc->fallbackPointProc = __glSwRenderAntialiasedPointHw;
    } else if (gc->point.pointSizeInt == 1) {
        gc->pointProc = __glSwRenderPoint;
        gc->fallbackPointProc = __glSwRenderPointHw;
        if (gc->texturingActive || gc->enables.fog) {
            // the general vertex procedures, installed above
        } else if (gc->enables.lighting) {
            gc->pointVertex2Proc = __glPointVertex2Lit;
            gc->pointVertex3Proc = __glPointVertex3Lit;
        } else {
            gc->pointVertex2Proc = __glPointVertex2Plain;
            gc->pointVertex3Proc = __glPointVertex3Plain;
            gc->pointVertex4Proc = __glPointVertex4Plain;
        }
    } else {
        gc->pointProc = __glSwRenderWidePoint;
        gc->fallbackPointProc = __glSwRenderWidePointHw;
    }
}

void __glPickLineProcs(__GLContext* gc) {
    if (gc->renderMode == GL_FEEDBACK) {
        gc->lineProc = __glFeedbackLine;
    } else if (gc->renderMode == GL_SELECT) {
        gc->lineProc = __glSelectLine;
    } else if (gc->enables.lineSmooth) {
        gc->lineProc = __glSwRenderAntialiasedLine;
        gc->fallbackLineProc = __glSwRenderAntialiasedLineHw;
    } else {
        gc->lineProc = __glSwRenderLine;
        gc->fallbackLineProc = __glSwRenderLineHw;
    }
}

void __glPickTriangleProcs(__GLContext* gc) {
    if (gc->renderMode == GL_FEEDBACK) {
        gc->triangleProc = __glFeedbackTriangle;
        return;
    }
    if (gc->renderMode == GL_SELECT) {
        gc->triangleProc = __glSelectTriangle;
        return;
    }
    gc->fallbackSetupProc = __glSwSetupTriangleHw;
    gc->fallbackClipProc = __glSwClipPolygonHw;

    // The fill pair: the fallback fill over hardware vertices and the generic fill F.
    const bool flat = gc->lighting.shadeModel == GL_FLAT;
    __GLFillProc fill;
    if (gc->enables.polygonSmooth) {
        gc->fallbackFillProc = __glSwFillAntialiasedTriangleHw;
        fill = __glSwFillAntialiasedTriangle;
    } else if (gc->formatInfo.colorIndexMode || !__glFragmentOpsTrivial(gc) ||
               __glFragmentNeedsAlpha(gc) || gc->formatInfo.alphaBits != 0) {
        // The fast fills store alpha at its maximum: a buffer that keeps alpha takes the general
        // fill, which interpolates it.
        gc->fallbackFillProc = __glSwFillTriangleHw;
        fill = __glSwFillTriangle;
    } else if (!gc->enables.depthTest) {
        gc->fallbackFillProc = flat ? __glSwFillTriangleFlatFastHw : __glSwFillTriangleSmoothFastHw;
        fill = flat ? __glSwFillTriangleFlatFast : __glSwFillTriangleSmoothFast;
    } else if (flat) {
        gc->fallbackFillProc = __glSwFillTriangleHw;
        fill = __glSwFillTriangle;
    } else {
        gc->fallbackFillProc = __glSwFillTriangleSmoothDepthFastHw;
        fill = __glSwFillTriangleSmoothDepthFast;
    }

    const GLenum front = gc->polygon.polygonFrontMode;
    const GLenum back = gc->polygon.polygonBackMode;
    if (front == GL_FILL && back == GL_FILL) {
        gc->triangleProc = flat ? __glRenderTriangleFlat : __glRenderTriangleSmooth;
        gc->frontFillProc = fill;
        gc->backFillProc = fill;
    } else {
        // Points, lines, or a different mode per face: the polygon-mode procedure decides per
        // face, filling only the faces whose mode is GL_FILL.
        gc->triangleProc = __glRenderTrianglePolygonMode;
        gc->frontFillProc = front == GL_FILL ? fill : nullptr;
        gc->backFillProc = back == GL_FILL ? fill : nullptr;
    }
}

void __glPickBitmapProc(__GLContext* gc) {
    gc->genericDeviceProcs.Bitmap = __glSwRasterizeBitmap;
}

void __glPickClipProcs(__GLContext* gc) {
    gc->clipLineProc = __glClipLine;
    gc->clipTriangleProc = __glClipTriangle;
}

// ---- texturing --------------------------------------------------------------------------------
namespace {

constexpr int EnvModeIndex(GLenum mode) {
    switch (mode) {
    case GL_MODULATE:
        return 0;
    case GL_DECAL:
        return 1;
    case GL_BLEND:
        return 2;
    case GL_REPLACE:
        return 3;
    default:
        return -1;
    }
}

constexpr int BaseFormatIndex(GLenum format) {
    switch (format) {
    case GL_ALPHA:
        return 0;
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_INTENSITY:
        return 3;
    case GL_RGB:
        return 4;
    case GL_RGBA:
        return 5;
    default:
        return -1;
    }
}

// The environment procedure by mode and base format; decal exists for RGB and RGBA only, and
// leaves the other formats' colour as it is.
constexpr __GLTexEnvProc kNoEnv = __glNop<__GLContext*, GLfloat*, const GLfloat*>;
constexpr __GLTexEnvProc kEnvProcs[4][6] = {
    {__glSwTexEnvModulateAlpha, __glSwTexEnvModulateLuminance, __glSwTexEnvModulateLuminanceAlpha,
     __glSwTexEnvModulateIntensity, __glSwTexEnvModulateRGB, __glSwTexEnvModulateRGBA},
    {kNoEnv, kNoEnv, kNoEnv, kNoEnv, __glSwTexEnvDecalRGB, __glSwTexEnvDecalRGBA},
    {__glSwTexEnvBlendAlpha, __glSwTexEnvBlendLuminance, __glSwTexEnvBlendLuminanceAlpha,
     __glSwTexEnvBlendIntensity, __glSwTexEnvBlendRGB, __glSwTexEnvBlendRGBA},
    {__glSwTexEnvReplaceAlpha, __glSwTexEnvReplaceLuminance, __glSwTexEnvReplaceLuminanceAlpha,
     __glSwTexEnvReplaceIntensity, __glSwTexEnvReplaceRGB, __glSwTexEnvReplaceRGBA},
};

__GLTexFilterProc FilterProc(GLenum filter) {
    switch (filter) {
    case GL_NEAREST:
        return __glSwTexFilterNearest;
    case GL_LINEAR:
        return __glSwTexFilterLinear;
    case GL_NEAREST_MIPMAP_NEAREST:
        return __glSwTexFilterNearestMipmapNearest;
    case GL_LINEAR_MIPMAP_NEAREST:
        return __glSwTexFilterLinearMipmapNearest;
    case GL_NEAREST_MIPMAP_LINEAR:
        return __glSwTexFilterNearestMipmapLinear;
    default:
        return __glSwTexFilterLinearMipmapLinear;
    }
}

__GLTexCoordProc PickTexCoordProc(const __GLContext* gc) {
    const GLboolean* gen = gc->enables.texGen;
    if (gen[0] && gen[1] && !gen[2] && !gen[3] && gc->texGen[0].mode == gc->texGen[1].mode) {
        switch (gc->texGen[0].mode) {
        case GL_EYE_LINEAR:
            return __glSwTexGenEyeLinearST;
        case GL_OBJECT_LINEAR:
            return __glSwTexGenObjectLinearST;
        default:
            return __glSwTexGenSphereMapST;
        }
    }
    if (gen[0] || gen[1] || gen[2] || gen[3]) {
        return __glSwTexGen;
    }
    return __glSwTexMatrixOnly;
}

} // namespace

void __glPickTextureSamplers(__GLContext* gc, __GLTextureState* tex) {
    const GLenum minFilter = tex->minFilter;
    const GLenum magFilter = tex->magFilter;
    const bool mipmap = minFilter != GL_NEAREST && minFilter != GL_LINEAR;
    gc->texLodLineProc = __glSwTexLodLine;
    gc->texLodPolygonProc = __glSwTexLodPolygon;
    if (!mipmap) {
        if (minFilter == magFilter) {
            // No minification can differ from magnification: the level of detail is not needed.
            gc->texLodLineProc = __glSwTexLodConstantLine;
            gc->texLodPolygonProc = __glSwTexLodConstantPolygon;
            tex->sampleProc = __glSwTextureSampleMagOnly;
        } else {
            tex->sampleProc = __glSwTextureSampleMinMag;
        }
    } else {
        tex->sampleProc = __glSwTextureSampleMipmap;
    }
    if (minFilter != magFilter || mipmap) {
        // The mag/min switch-over c of the standard (0.5 or 0), kept squared against rho^2.
        const bool nearestMipmap =
            minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_NEAREST_MIPMAP_LINEAR;
        tex->switchOver = magFilter == GL_LINEAR && nearestMipmap ? 2.0f : 1.0f;
    }

    const int mode = EnvModeIndex(gc->texEnv.mode);
    const int format = BaseFormatIndex(tex->levels[0].baseFormat);
    if (mode >= 0 && format >= 0) {
        tex->envProc = kEnvProcs[mode][format];
    }

    if (tex->dimensions == 1) {
        tex->nearestTexelProc = __glSwSampleNearest1D;
        tex->linearTexelProc = __glSwSampleLinear1D;
    } else {
        tex->nearestTexelProc = __glSwSampleNearest2D;
        tex->linearTexelProc = __glSwSampleLinear2D;
    }
    tex->magFilterProc = magFilter == GL_NEAREST ? __glSwTexFilterNearest : __glSwTexFilterLinear;
    tex->minFilterProc = FilterProc(minFilter);
    tex->spanProc = __glSwPickTexSpanProc(gc, tex);
    gc->textureProc = tex->sampleProc;
}

void __glPickTextureProcs(__GLContext* gc) {
    gc->texCoordProc = PickTexCoordProc(gc);

    // Index 1 is the 2D target, index 0 the 1D target.
    __GLTextureState* tex = nullptr;
    if (gc->enables.texture2D && __glIsTargetTextureComplete(gc, GL_TEXTURE_2D)) {
        tex = gc->curTexState[1];
    } else if (gc->enables.texture1D && __glIsTargetTextureComplete(gc, GL_TEXTURE_1D)) {
        tex = gc->curTexState[0];
    }
    gc->currentTexture = tex;
    if (tex == nullptr) {
        gc->textureProc = nullptr;
        return;
    }
    __glPickTextureSamplers(gc, tex);
}

// ---- fog, colour buffers ----------------------------------------------------------------------
void __glPickFogProcs(__GLContext* gc) {
    if (!gc->enables.fog) {
        gc->fogVertexProc = nullptr;
        gc->fogSpanProc = nullptr;
        gc->fogFragmentProc = nullptr;
        return;
    }
    gc->fogFragmentProc = __glFogColorByDepth;
    if (gc->hints[GL_FOG_HINT - GL_PERSPECTIVE_CORRECTION_HINT] == GL_NICEST) {
        gc->fogVertexProc = nullptr; // fog per fragment, from its depth
        gc->fogSpanProc = __glFogColorByDepth;
    } else {
        gc->fogVertexProc = __glFogFactor; // fog factor per vertex, interpolated
        gc->fogSpanProc = __glFogColorByFactor;
    }
}

void __glPickColorBuffers(__GLContext* gc) {
    switch (gc->colorBuffer.drawBuffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT:
        gc->drawBufferRecord = gc->frontBuffer;
        break;
    case GL_FRONT_RIGHT:
        gc->drawBufferRecord = gc->frontRightBuffer;
        break;
    case GL_BACK_LEFT:
    case GL_BACK:
    case GL_LEFT:
    case GL_FRONT_AND_BACK:
        gc->drawBufferRecord = gc->backBuffer;
        break;
    case GL_BACK_RIGHT:
    case GL_RIGHT:
        gc->drawBufferRecord = gc->backRightBuffer;
        break;
    default:
        break;
    }
    switch (gc->pixel.readBuffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT:
    case GL_LEFT:
        gc->readBufferRecord = gc->frontBuffer;
        break;
    case GL_FRONT_RIGHT:
    case GL_RIGHT:
        gc->readBufferRecord = gc->frontRightBuffer;
        break;
    case GL_BACK_LEFT:
    case GL_BACK:
        gc->readBufferRecord = gc->backBuffer;
        break;
    case GL_BACK_RIGHT:
        gc->readBufferRecord = gc->backRightBuffer;
        break;
    default:
        break;
    }
}

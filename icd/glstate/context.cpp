// Context initialisation and teardown: the procedures a new context starts with, the order in
// which the state areas receive their defaults, the defaults of the areas that have no command
// file of their own (hints, points, lines, polygons, accumulation clear, stencil, depth, colour
// buffer, feedback and selection), the context strings, and __glDestroyContext, which frees
// everything the context owns. Also the empty procedures other areas install as defaults and the
// polygon-stipple word conversion.
#include <cstring>

#include "dlist/dlist.h"
#include "glstate/glstate.h"
#include "spine/hooks.h"
#include "spine/spine.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

// ---- empty procedures -----------------------------------------------------------------------
void __glOutsideBeginEnd(__GLContext*, __GLGenericVertex*) {}
void __glDefaultErrorHook(__GLContext*, GLenum) {}
void __glNopScissorChanged(__GLContext*) {}
void __glNopViewportChanged(__GLContext*) {}
void __glNopCompletePending(__GLContext*) {}
void __glNopLighting(__GLContext*, GLuint, __GLGenericVertex*) {}
void __glNopFetchTexel(__GLContext*, const GLubyte*, GLfloat*) {}
void __glNopStoreTexel(__GLContext*, GLubyte*, const __GLPixelRecord*) {}

namespace {

void InstallDefaultProcs(__GLContext* gc) {
    gc->vertex2Proc = __glSubmitVertex2;
    gc->vertex3Proc = __glSubmitVertex3;
    gc->vertex4Proc = __glSubmitVertex4;
    gc->evaluate1Proc = __glEvaluateMap1;
    gc->evaluate2Proc = __glEvaluateMap2;

    __GLDeviceProcs& generic = gc->genericDeviceProcs;
    generic.ReadPixels = __glGenericReadPixels;
    generic.DrawPixels = __glGenericDrawPixels;
    generic.CopyPixels = __glGenericCopyPixels;
    generic.Clear = __glSwClear;
    generic.Rect = __glGenericRect;
    generic.ViewportChanged = __glNopViewportChanged;
    generic.ScissorChanged = __glNopScissorChanged;
    gc->hwDeviceProcs.ScissorChanged = (__glHwOptions & __GL_HW_OPTION_SCISSOR_CLIP) != 0
                                           ? __glHwScissorChanged
                                           : __glNopScissorChanged;
    gc->deviceProcs = &gc->genericDeviceProcs;

    gc->bitmapProc = __glRenderBitmap;
    static constexpr __GLContextProc kBeginProcs[10] = {
        __glBeginPoints,    __glBeginLines,         __glBeginLineLoop,    __glBeginLineStrip,
        __glBeginTriangles, __glBeginTriangleStrip, __glBeginTriangleFan, __glBeginQuads,
        __glBeginQuadStrip, __glBeginPolygon};
    std::memcpy(gc->beginProcs, kBeginProcs, sizeof(kBeginProcs));
    gc->endProc = __glEndPrimitive;
    gc->complete2Proc = __glCompleteVertex2;
    gc->complete3Proc = __glCompleteVertex3;
    gc->complete4Proc = __glCompleteVertex4;
    gc->vertexStateProc = __glOutsideBeginEnd;
    gc->errorHook = __glDefaultErrorHook;
    gc->clipPolygonProc = __glClipPolygon;
    gc->readPixelRectProc = __glReadPixelRect;
    gc->fragmentStoreProc = __glSwStoreFragment; // until the fragment-store picker chooses
    gc->blendProc = __glSwBlendProcs[__GL_BLEND_NOP].proc;
    gc->srcFactorProc = __glSwBlendFactorProcs[__glSwBlendFactorIndex(GL_ONE)].proc;
    gc->dstFactorProc = __glSwBlendFactorProcs[__glSwBlendFactorIndex(GL_ZERO)].proc;
    // The execute table the array, evaluator and pixel commands issue their vertices through;
    // the vertex-procedure picker switches it with the path.
    gc->execProcs = &__glImmediateProcs;
    gc->classifyMatrixProc = __glClassifyMatrix;
}

// The current colour: (1, 1, 1, 1) as given; in internal units the active scale's maxima, or
// the index 1.0 in colour-index contexts.
void InitCurrentColor(__GLContext* gc) {
    __GLCurrentAttribs& current = gc->current;
    for (GLfloat& c : current.userColor) {
        c = 1.0f;
    }
    current.userIndex = 1.0f;
    if (gc->formatInfo.rgbaMode) {
        __glScaleColor(gc, current.color, current.userColor);
    } else {
        current.color[0] = 1.0f;
    }
}

} // namespace

// ---- defaults of the areas without a command file of their own -------------------------------
void __glInitAttribStacks(__GLContext* gc) {
    gc->attribStackTop = &gc->attribStack[0];
    gc->clientAttribStackTop = &gc->clientAttribStack[0];
}

void __glInitHints(__GLContext* gc) {
    for (GLenum& hint : gc->hints) {
        hint = GL_DONT_CARE;
    }
}

void __glInitPointState(__GLContext* gc) {
    __GLPointState& point = gc->point;
    point.pointSize = 1.0f;
    point.pointSizeInUse = 1.0f;
    point.pointSizeInt = 1;
    // Half the integer size each way: the extents of an aliased point around its centre.
    point.pointHalfExtents[0] = -0.5f;
    point.pointHalfExtents[1] = 0.5f;
    point.pointHalfExtents[2] = -0.5f;
    point.pointHalfExtents[3] = 0.5f;
    gc->pointSizeMin = 0.5f;
    gc->pointSizeMax = 10.0f;
    gc->pointSizeGranularity = 0.125f;
    point.pointSizeMinExt = 0.5f;
    point.pointSizeMaxExt = 10.0f;
    point.pointFadeThresholdExt = 1.0f;
    point.pointDistanceAttenuation[0] = 1.0f;
    point.pointDistanceAttenuation[1] = 0.0f;
    point.pointDistanceAttenuation[2] = 0.0f;
    point.pointAttenuated = GL_FALSE;
}

void __glInitLineState(__GLContext* gc) {
    __GLLineState& line = gc->line;
    line.lineWidth = 1.0f;
    line.lineWidthInUse = 1.0f;
    line.lineWidthInt = 1;
    gc->lineWidthMin = 0.5f;
    gc->lineWidthMax = 10.0f;
    gc->lineWidthGranularity = 0.125f;
    line.lineStipplePattern = 0xFFFF;
    line.lineStippleFactor = 1;
}

void __glInitPolygonState(__GLContext* gc) {
    __GLPolygonState& polygon = gc->polygon;
    polygon.polygonFrontMode = GL_FILL;
    polygon.polygonBackMode = GL_FILL;
    polygon.cullFaceMode = GL_BACK;
    polygon.frontFaceMode = GL_CCW;
    polygon.polygonOffsetFactor = 0.0f;
    polygon.polygonOffsetUnits = 0.0f;
    // One step of the depth buffer in window units: 2 / (2^b - 1) for b bits, at most 23 (the
    // float's mantissa). Without a depth buffer there is no step (and 2^0 - 1 would divide by 0).
    GLint bits = 8 * gc->depthBuffer.buffer.elementSize;
    if (bits > 23) {
        bits = 23;
    }
    polygon.polygonOffsetResolution =
        bits > 0 ? static_cast<GLfloat>(2.0 / static_cast<double>((1u << bits) - 1)) : 0.0f;
    std::memset(gc->polygonStippleRows, 0xFF, sizeof(gc->polygonStippleRows));
    __glConvertPolygonStipple(gc);
    gc->current.edgeFlag = GL_TRUE;
}

void __glInitAccumState(__GLContext* gc) {
    for (GLfloat& c : gc->accumClearValue) {
        c = 0.0f;
    }
}

void __glInitStencilState(__GLContext* gc) {
    __GLStencilState& stencil = gc->stencil;
    stencil.stencilFunc = GL_ALWAYS;
    stencil.stencilClear = 0;
    stencil.stencilRef = 0;
    stencil.stencilValueMask = 0xFF; // the masks hold the 8 stencil bits, not all ones
    stencil.stencilFail = GL_KEEP;
    stencil.stencilDepthFail = GL_KEEP;
    stencil.stencilDepthPass = GL_KEEP;
    stencil.stencilWriteMask = 0xFF;
}

void __glInitDepthState(__GLContext* gc) {
    gc->depth.depthFunc = GL_LESS;
    gc->depth.depthClearValue = 1.0;
    gc->depth.depthWriteMask = GL_TRUE;
}

void __glInitColorBufferState(__GLContext* gc) {
    __GLColorBufferState& cb = gc->colorBuffer;
    const __GLPixelFormatInfo& info = gc->formatInfo;
    cb.alphaFunc = GL_ALWAYS;
    cb.alphaRef = 0.0f;
    cb.blendSrc = GL_ONE;
    cb.blendDst = GL_ZERO;
    cb.blendEquation = GL_FUNC_ADD_EXT;
    for (int i = 0; i < 4; ++i) {
        cb.blendColor[i] = 0.0f;
        cb.clearColor[i] = 0.0f;
        cb.colorWriteMask[i] = GL_TRUE;
    }
    cb.logicOp = GL_COPY;
    cb.clearIndex = 0.0f;
    cb.indexWriteMask = info.colorIndexMode ? gc->colorScale->indexMask : 0;
    if (info.doubleBuffered) {
        cb.drawBuffer = info.stereo ? GL_BACK : GL_BACK_LEFT;
        cb.drawBufferRequested = GL_BACK;
    } else {
        cb.drawBuffer = info.stereo ? GL_FRONT : GL_FRONT_LEFT;
        cb.drawBufferRequested = GL_FRONT;
    }
    gc->enables.dither = GL_TRUE; // the only capability on in a new context
}

void __glInitFeedbackState(__GLContext* gc) {
    gc->feedbackOverflow = GL_FALSE;
}

void __glInitSelectState(__GLContext* gc) {
    gc->nameStackTop = &gc->nameStack[0];
    gc->selectHit = GL_FALSE;
    gc->selectOverflow = GL_FALSE;
    gc->selectBuffer = nullptr;
    gc->selectCursor = nullptr;
    gc->selectSize = 0;
    gc->selectHitCount = 0;
}

void __glMarkAlphaTableStale(__GLContext* gc) {
    gc->alphaTableStale = GL_TRUE;
}

// ---- initialisation ---------------------------------------------------------------------------
void __glInitContext(__GLContext* gc) {
    InstallDefaultProcs(gc);

    __glInstallPickers(gc);
    if (__glHwHooks.InstallPicker != nullptr) {
        __glHwHooks.InstallPicker(gc); // adds the hardware procedure picker
    }

    // The state areas, in this order: later ones may read what earlier ones set.
    __glInitAttribStacks(gc);
    __glInitHints(gc);
    InitCurrentColor(gc);
    __glInitVertexSlots(gc);
    __glInitLighting(gc);
    __glInitFog(gc);
    __glInitContextTextureState(gc);
    __glInitTransform(gc);
    __glInitPointState(gc);
    __glInitLineState(gc);
    __glInitPolygonState(gc);
    __glInitPixelState(gc);
    __glInitEvaluators(gc);
    __glInitAccumState(gc);
    __glInitStencilState(gc);
    __glInitDepthState(gc);
    __glInitColorBufferState(gc);
    gc->renderMode = GL_RENDER;
    __glInitFeedbackState(gc);
    __glInitSelectState(gc);
    __glInitDisplayListState(gc);
    __glInitVertexArrayState(gc);

    // The hardware context creator replaces these.
    gc->vendorString = "Unknown";
    gc->rendererString = "Unknown";
    gc->versionString = "Unknown";
    gc->extensionsString = "GL_EXT_bgra ";

    __glMarkAlphaTableStale(gc); // the first validation builds the alpha-test table
}

// ---- teardown ---------------------------------------------------------------------------------
void __glDestroyContext(__GLContext* gc) {
    __glUnlinkContext(gc);
    __glFreeEvaluators(gc);
    __glDropCompilingList(gc);
    __glReleaseListNamespace(gc);
    __glFreePixelMaps(gc);
    __glSwFreeBuffers(gc);
    __glFreeAttribStack(gc);
    __glFreeClientAttribStack(gc);
    __glFreeContextTextureState(gc);
    __glFreeLighting(gc);
    if (__glHwHooks.DeleteContext != nullptr) {
        __glHwHooks.DeleteContext(gc);
    }
    __glFree(gc);
}

// ---- polygon stipple, swap hint ---------------------------------------------------------------
void __glConvertPolygonStipple(__GLContext* gc) {
    for (int row = 0; row < 32; ++row) {
        const GLubyte* b = gc->polygonStippleRows[row];
        // The row's first byte holds its first eight pixels: it becomes bits 31..24.
        gc->polygonStippleWords[row] =
            GLuint(b[0]) << 24 | GLuint(b[1]) << 16 | GLuint(b[2]) << 8 | GLuint(b[3]);
    }
}

void __glCallSwapHintHook(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (__glHwHooks.AddSwapHintRect != nullptr) {
        __glHwHooks.AddSwapHintRect(x, y, width, height);
    }
}

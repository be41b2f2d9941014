// The hardware render-procedure picker, the antialias glBegin variants, and the installation of
// the hardware layer's state, texture and picker hooks. The picker runs last among the pickers of
// a validation: on the hardware path it chooses the glBegin variant, the render procedure of each
// primitive mode, the clip-and-emit procedure and the Flush, Finish, Clear and Bitmap device
// procedures; on the software path only the generic Flush and Finish. It is straight-line table
// selection: no allocation, no loops over state.
#include "spine/hw/hwpick.h"
#include "glstate/glstate.h"
#include "hwpoints/hwpixels.h"
#include "hwpoints/hwpoints.h"
#include "hwtris/hwtris.h"
#include "spine/hw/hwcontext.h"
#include "spine/hw/hwstate.h"
#include "spine/hw/hwtexture.h"
#include "spine/spine.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

namespace {

// GL_POINTS is not a line mode, so BeginAntialias lets points follow the polygon-smooth enable.
bool IsLineMode(GLenum mode) {
    return mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP;
}

// The chip's antialiasing for the primitive class of `mode`, written when it changes.
void BeginAntialias(__GLContext* gc, GLenum mode) {
    // The queue runs before the compare because its line-state and stipple hooks also set the
    // antialias word, to 1 only when both smooth enables are on. Run later, they could undo the
    // value chosen here for this primitive.
    __glRunHookQueue(gc);
    __GLHwContext* hw = gc->hwContext;
    // With only LINE_SMOOTH on, GL_LINES gives 1 and GL_TRIANGLES gives 0.
    const GLuint antialias =
        (IsLineMode(mode) ? gc->enables.lineSmooth : gc->enables.polygonSmooth) ? 1 : 0;
    // The mirror and the shadow word change together: the mirror lets a run of same-class
    // primitives skip the write, and the shadow carries the value into the next DMA buffer.
    if (antialias != hw->mirrors.antialias) {
        hw->mirrors.antialias = antialias;
        hw->shadow.antialias = kvx::Reg3D(kvx::k3DRegAntialias, antialias);
        __glHwWriteWord(gc, hw->shadow.antialias);
    }
    // The next run re-derives the antialias word from both enables.
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
    // The batch opens last, so the antialias word is already in the buffer ahead of it.
    __glHwOpenBatch(gc, mode);
}

// Fills every primitive mode from the state-indexed tables first, then overwrites the classes that
// have a fallback bit set. The later assignment wins, so the overrides must stay below the table
// picks.
void PickRenderProcs(__GLContext* gc, __GLHwContext* hw) {
    const __GLEnables& e = gc->enables;
    const bool d = e.depthTest;
    const bool t = gc->texturingActive;
    const bool f = e.fog;
    const bool a = gc->point.pointAttenuated;
    __GLContextProc* r = gc->renderProcs;

    r[GL_POINTS] = __glHwRenderPointsProcs[__glHwRenderPointsIndex(d, t, f, a)].proc;
    const GLuint line = __glHwRenderLinesIndex(d, t, f);
    r[GL_LINES] = __glHwRenderLinesProcs[line].proc;
    r[GL_LINE_LOOP] = r[GL_LINE_STRIP] = __glHwRenderLineStripProcs[line].proc;
    // Two-sided lighting counts only while lighting is enabled; the light model's flag alone does
    // not change the index.
    const GLuint tri = __glHwRenderTriIndex(d, t, f, e.lighting && gc->lighting.twoSide);
    r[GL_TRIANGLES] = __glHwRenderTrianglesProcs[tri].proc;
    r[GL_QUADS] = __glHwRenderQuadsProcs[tri].proc;
    r[GL_QUAD_STRIP] = __glHwRenderQuadStripProcs[tri].proc;
    r[GL_POLYGON] = __glHwRenderPolygonProcs[tri].proc;
    // Strips and fans come from the context's own tables, but use the same index as the other
    // filled modes.
    r[GL_TRIANGLE_STRIP] = hw->stripProcs[tri];
    r[GL_TRIANGLE_FAN] = hw->fanProcs[tri];

    // Fallback overrides, class by class.
    const __GLFallbackMasks& fb = gc->fallback;
    // An equality, not a bit test: point smoothing must be the only reason for the fallback. Any
    // further bit, or a system-memory front buffer, sends points to the general fallback below.
    if (!hw->systemFront && fb.pointMask == __GL_FALLBACK_POINT_SMOOTH) {
        const __GLColorBufferState& cb = gc->colorBuffer;
        // GREATER with reference 0 is the same test that __glHwTakeOverTexturing programs. Any
        // other enabled test, such as GEQUAL with 0.5, sends blended smooth points to the
        // fallback.
        const bool alphaPasses =
            !e.alphaTest || (cb.alphaFunc == GL_GREATER && cb.alphaRef == 0.0f);
        if (!e.blend) {
            r[GL_POINTS] = a ? __glHwRenderSmoothPointsAtten : __glHwRenderSmoothPoints;
        } else if (!t && alphaPasses) {
            r[GL_POINTS] = a ? __glHwRenderDotPointsAtten : __glHwRenderDotPoints;
        } else {
            r[GL_POINTS] = __glHwFallbackPoints;
        }
    } else if (fb.pointMask != 0) {
        r[GL_POINTS] = __glHwFallbackPoints;
    }
    // Stippling alone has its own line procedures; stippling combined with another line bit takes
    // the fallback.
    if (fb.lineMask == __GL_FALLBACK_LINE_STIPPLE) {
        r[GL_LINES] = __glHwRenderLinesStipple;
        r[GL_LINE_LOOP] = r[GL_LINE_STRIP] = __glHwRenderLineStripStipple;
    } else if (fb.lineMask != 0) {
        r[GL_LINES] = __glHwFallbackLines;
        r[GL_LINE_LOOP] = r[GL_LINE_STRIP] = __glHwFallbackLineStrip;
    }
    // One polygon bit replaces all six filled modes, while points and lines keep what was chosen
    // above.
    if (fb.polygonMask != 0) {
        r[GL_TRIANGLES] = __glHwFallbackTriangles;
        r[GL_TRIANGLE_STRIP] = __glHwFallbackTriangleStrip;
        r[GL_TRIANGLE_FAN] = r[GL_POLYGON] = __glHwFallbackPolygon;
        r[GL_QUADS] = __glHwFallbackQuads;
        r[GL_QUAD_STRIP] = __glHwFallbackQuadStrip;
    }

    gc->hwClipPolygonProc = __glHwClipProcs[__glHwClipIndex(d, t, f, e.clipPlaneMask != 0)].proc;
}

} // namespace

// The order must match __glHwBeginIndex: general adds 1 and antialias adds 2, so both together
// select entry 3.
const __GLFamilyTable<__GLHwBeginProc, 4> __glHwBeginProcs = {{
    {__glHwBeginNames[0], __glHwBegin},
    {__glHwBeginNames[1], __glHwBeginGeneral},
    {__glHwBeginNames[2], __glHwBeginAntialias},
    {__glHwBeginNames[3], __glHwBeginGeneralAntialias},
}};
KVX_GL_REGISTER_FAMILY(__glHwBeginProcs, "__glHwBegin");

void __glHwPickProcs(__GLContext* gc) {
    const GLuint mask = gc->fallback.contextMask;
    if (mask & __GL_FALLBACK_SOFTWARE) {
        gc->genericDeviceProcs.Flush = __glSwPresentColorBuffer;
        gc->genericDeviceProcs.Finish = __glSwPresentColorBuffer;
        return;
    }
    // Fallback reasons other than the software bit leave the hardware procedures as they were and
    // change only the generic Flush and Finish.
    if (mask != 0) {
        gc->genericDeviceProcs.Flush = __glHwSyncWindowRect;
        gc->genericDeviceProcs.Finish = __glHwSyncWindowRect;
        return;
    }
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    if (gc->frontAndBackEmulated) {
        _KVX_ApiSetFlipStatus(&hw->apiContext, 0); // the display driver stops flipping
    }

    const __GLEnables& e = gc->enables;
    // One enabled texture coordinate generator is enough to need the general glBegin, even with
    // lighting off.
    const bool general = e.lighting || e.texGen[0] || e.texGen[1] || e.texGen[2] || e.texGen[3] ||
                         gc->textureTop->matrix.matrixType != __GL_MATRIX_IDENTITY;
    // When the enables agree, the state hooks hold the chip at 0 or 1 for all primitives and no
    // switching per glBegin is needed.
    const bool antialias = e.lineSmooth != e.polygonSmooth;
    gc->hwProcs.Begin = __glHwBeginProcs[__glHwBeginIndex(general, antialias)].proc;

    PickRenderProcs(gc, hw);

    gc->hwDeviceProcs.Bitmap = gc->frontAndBackEmulated ? __glHwBitmapFrontAndBack : __glHwBitmap;
    // Both branches assign all three procedures, so a context that leaves the system front buffer
    // gets the chip versions back at its next pick.
    if (hw->systemFront) {
        gc->hwDeviceProcs.Flush = __glHwFlushSystemFrontBuffer;
        gc->hwDeviceProcs.Finish = __glHwFlushSystemFrontBuffer;
        gc->hwDeviceProcs.Clear = __glHwClearViaSoftware;
    } else {
        gc->hwDeviceProcs.Flush = __glHwFlush;
        gc->hwDeviceProcs.Finish = __glHwFlush;
        gc->hwDeviceProcs.Clear = __glHwClear;
    }
}

void __glHwInstallPicker(__GLContext* gc) {
    gc->pickHwProcs = __glHwPickProcs;
}

// The check comes first, so a refused glBegin runs no hooks and writes nothing to the DMA buffer.
void __glHwBeginAntialias(GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    if (!__glHwBeginAllowed(gc, mode)) {
        return;
    }
    BeginAntialias(gc, mode);
}

void __glHwBeginGeneralAntialias(GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    if (!__glHwBeginAllowed(gc, mode)) {
        return;
    }
    __GLTransform* mv = gc->modelviewTop;
    // The inverse is refreshed before the batch opens, and normalProc is taken from the refreshed
    // matrix. With NORMALIZE on, normalProc is left alone here.
    if (mv->inverseState != __GL_INVERSE_VALID) {
        __glUpdateInverseModelview(gc);
        if (!gc->enables.normalize) {
            gc->normalProc = mv->inverseTranspose.xform4;
        }
    }
    BeginAntialias(gc, mode);
}

// Completes the table that __glHwInstallHooks is filling.
void __glHwInstallRenderHooks(__GLHwHookTable* hooks) {
    hooks->InstallPicker = __glHwInstallPicker;
    hooks->UpdateFog = __glHwUpdateFog;
    hooks->UpdateShadeModel = __glHwUpdateShadeModel;
    hooks->UpdateAlphaTest = __glHwUpdateAlphaTest;
    hooks->UpdateScissor = __glHwUpdateScissor;
    hooks->UpdateCullFace = __glHwUpdateCullFace;
    hooks->UpdateColorWrite = __glHwUpdateColorWrite;
    hooks->UpdateDither = __glHwUpdateDither;
    hooks->UpdateBlend = __glHwUpdateBlend;
    hooks->UpdateDrawBuffer = __glHwUpdateDrawBuffer;
    hooks->UpdateDepth = __glHwUpdateDepth;
    hooks->UpdateTexture = __glHwUpdateTexture;
    hooks->UpdateTexture1DBinding = __glHwUpdateTexture1DBinding;
    hooks->UpdateTexture2DBinding = __glHwUpdateTexture2DBinding;
    hooks->UpdateLineState = __glHwUpdateLineState;
    // This hook also re-derives the antialias word, which is why BeginAntialias queues the
    // polygon-stipple hook after switching it.
    hooks->UpdatePolygonStipple = __glHwUpdatePolygonStipple;
    hooks->LoadPalette = __glHwLoadPalette;
    hooks->UpdateSubTexture = __glHwUpdateSubTexture;
    hooks->AllocTextureRecord = __glHwAllocTextureRecord;
    hooks->FreeTextureRecord = __glHwFreeTextureRecord;
    hooks->PickTexelFormat = __glHwPickTexelFormat;
    hooks->PickPaletteFormat = __glHwPickPaletteFormat;
    hooks->CreateTexture = __glHwCreateTexture;
    hooks->IsTextureResident = __glHwIsTextureResident;
}

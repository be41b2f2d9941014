// The fallback masks: per primitive class (and for the whole context) the enabled states that
// the chip cannot draw, so that the procedure pickers route that class, or the whole context, to
// the software path. Each rule is recomputed from the current state; a rule whose option bit is
// clear in __glHwOptions is left alone (the chip draws that state itself), so it keeps its last
// value.
#include "glstate/glstate.h"
#include "spine/hooks.h"

namespace {

inline bool OptionSet(GLuint option) {
    return (__glHwOptions & option) != 0;
}

inline void SetBit(GLuint& mask, GLuint bit, bool on) {
    mask = on ? (mask | bit) : (mask & ~bit);
}

// The three primitive classes at once.
void SetClassBits(__GLContext* gc, GLuint bit, bool on) {
    SetBit(gc->fallback.pointMask, bit, on);
    SetBit(gc->fallback.lineMask, bit, on);
    SetBit(gc->fallback.polygonMask, bit, on);
}

// The texture that texturing would use: the 2D one when enabled and complete, else the 1D one.
bool TextureActive(__GLContext* gc) {
    if (gc->enables.texture2D && __glIsTargetTextureComplete(gc, GL_TEXTURE_2D)) {
        return true;
    }
    return gc->enables.texture1D && __glIsTargetTextureComplete(gc, GL_TEXTURE_1D);
}

} // namespace

bool __glColorMaskIsPartial(const __GLContext* gc) {
    const GLboolean* m = gc->colorBuffer.colorWriteMask;
    const bool allZero = m[0] == 0 && m[1] == 0 && m[2] == 0;
    return !allZero && (m[0] & m[1] & m[2]) == 0;
}

void __glUpdateColorMaskFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_COLOR_MASK)) {
        SetClassBits(gc, __GL_FALLBACK_COLOR_MASK, __glColorMaskIsPartial(gc));
    }
}

void __glUpdateLogicOpFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_LOGIC_OP)) {
        SetClassBits(gc, __GL_FALLBACK_LOGIC_OP,
                     gc->enables.colorLogicOp && gc->colorBuffer.logicOp != GL_COPY);
    }
}

void __glUpdateRenderModeFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_RENDER_MODE)) {
        const bool on = gc->renderMode == GL_FEEDBACK || gc->renderMode == GL_SELECT;
        SetBit(gc->fallback.contextMask, __GL_FALLBACK_RENDER_MODE, on);
        SetClassBits(gc, __GL_FALLBACK_RENDER_MODE, on);
    }
}

void __glUpdatePolygonSmoothFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_POLYGON_SMOOTH)) {
        SetBit(gc->fallback.polygonMask, __GL_FALLBACK_POLYGON_SMOOTH, gc->enables.polygonSmooth);
    }
}

void __glUpdateLineSmoothFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_LINE_SMOOTH)) {
        SetBit(gc->fallback.lineMask, __GL_FALLBACK_LINE_SMOOTH, gc->enables.lineSmooth);
    }
}

void __glUpdatePointSmoothFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_POINT_SMOOTH)) {
        SetBit(gc->fallback.pointMask, __GL_FALLBACK_POINT_SMOOTH, gc->enables.pointSmooth);
    }
}

void __glUpdateLineStippleFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_LINE_STIPPLE)) {
        // An all-ones pattern draws every pixel: the chip's plain lines are exact.
        SetBit(gc->fallback.lineMask, __GL_FALLBACK_LINE_STIPPLE,
               gc->enables.lineStipple && gc->line.lineStipplePattern != 0xFFFF);
    }
}

void __glUpdateStencilFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_STENCIL)) {
        const __GLStencilState& s = gc->stencil;
        // Trivially passing: every fragment passes and nothing is written.
        const bool trivial = s.stencilFunc == GL_ALWAYS && s.stencilDepthFail == GL_KEEP &&
                             s.stencilDepthPass == GL_KEEP;
        SetClassBits(gc, __GL_FALLBACK_STENCIL, gc->enables.stencilTest && !trivial);
    }
}

void __glUpdateTexEnvBlendFallback(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_TEX_ENV_BLEND)) {
        SetClassBits(gc, __GL_FALLBACK_TEX_ENV_BLEND,
                     gc->formatInfo.rgbaMode && gc->texEnv.mode == GL_BLEND && TextureActive(gc));
    }
}

void __glUpdatePolygonOffsetCopies(__GLContext* gc) {
    if (OptionSet(__GL_HW_OPTION_OFFSET_FILL)) {
        gc->fallback.offsetFill = gc->enables.polygonOffsetFill;
    }
    if (OptionSet(__GL_HW_OPTION_OFFSET_LINE)) {
        gc->fallback.offsetLine = gc->enables.polygonOffsetLine;
    }
    if (OptionSet(__GL_HW_OPTION_OFFSET_POINT)) {
        gc->fallback.offsetPoint = gc->enables.polygonOffsetPoint;
    }
}

void __glUpdateScissorClipPlanes(__GLContext* gc) {
    if (!OptionSet(__GL_HW_OPTION_SCISSOR_CLIP)) {
        return;
    }
    bool clips = false;
    if (gc->enables.scissorTest) {
        // The four planes are needed while the box leaves part of the viewport uncovered.
        const GLint* box = gc->scissorBox;
        const __GLViewport* vp = gc->viewport;
        clips =
            box[0] > 0 || box[1] > 0 || GLfloat(box[2]) < vp->width || GLfloat(box[3]) < vp->height;
    }
    GLuint& mask = gc->enables.clipPlaneMask;
    mask = clips ? (mask | __GL_SCISSOR_CLIP_PLANES) : (mask & ~__GL_SCISSOR_CLIP_PLANES);
}

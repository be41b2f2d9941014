// Colour units: an RGBA component in [0, 1] is held multiplied by that component's maximum in
// the active colour scale (the hardware scale's 248, 252, 248, 255, or the software scale of the
// pixel format). These helpers move colours into and out of those units and between scales.
#include "glstate/glstate.h"

void __glScaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in) {
    const __GLColorScale* s = gc->colorScale;
    out[0] = in[0] * s->redMax;
    out[1] = in[1] * s->greenMax;
    out[2] = in[2] * s->blueMax;
    out[3] = in[3] * s->alphaMax;
}

void __glUnscaleColor(const __GLContext* gc, GLfloat* out, const GLfloat* in) {
    const __GLColorScale* s = gc->colorScale;
    out[0] = in[0] * s->redRecip;
    out[1] = in[1] * s->greenRecip;
    out[2] = in[2] * s->blueRecip;
    out[3] = in[3] * s->alphaRecip;
}

void __glUnscaleColorInt(const __GLContext* gc, GLint* out, const GLfloat* in) {
    GLfloat unit[4];
    __glUnscaleColor(gc, unit, in);
    for (int i = 0; i < 4; ++i) {
        out[i] = __glNormalizedToInt(unit[i]);
    }
}

void __glRescaleColor(const __GLContext* gc, GLfloat* color, const GLfloat* savedRecip) {
    const __GLColorScale* s = gc->colorScale;
    color[0] = color[0] * savedRecip[0] * s->redMax;
    color[1] = color[1] * savedRecip[1] * s->greenMax;
    color[2] = color[2] * savedRecip[2] * s->blueMax;
    color[3] = color[3] * savedRecip[3] * s->alphaMax;
}

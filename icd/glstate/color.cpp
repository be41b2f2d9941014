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

namespace {

// The integer colour rule: (2c + 1) / 4294965000, formed in double.
inline GLfloat IntComponent(GLint c) {
    return static_cast<GLfloat>((2.0 * c + 1.0) * __GL_K32);
}

// [0, max]: a value not above +0 (NaN included) gives 0, one not below max gives max.
inline GLfloat Clamp(GLfloat v, GLfloat max) {
    return v > 0.0f ? (v < max ? v : max) : 0.0f;
}

const GLfloat* Maxima(const __GLContext* gc, GLfloat (&max)[4]) {
    const __GLColorScale* s = gc->colorScale;
    max[0] = s->redMax;
    max[1] = s->greenMax;
    max[2] = s->blueMax;
    max[3] = s->alphaMax;
    return max;
}

} // namespace

void __glScaleClampColor(const __GLContext* gc, GLfloat* out, const GLfloat* in) {
    GLfloat max[4];
    Maxima(gc, max);
    for (int i = 0; i < 4; ++i) {
        out[i] = Clamp(in[i] * max[i], max[i]);
    }
}

void __glScaleColorInt(const __GLContext* gc, GLfloat* out, const GLint* in) {
    const GLfloat unit[4] = {IntComponent(in[0]), IntComponent(in[1]), IntComponent(in[2]),
                             IntComponent(in[3])};
    __glScaleColor(gc, out, unit);
}

void __glScaleClampColorInt(const __GLContext* gc, GLfloat* out, const GLint* in) {
    const GLfloat unit[4] = {IntComponent(in[0]), IntComponent(in[1]), IntComponent(in[2]),
                             IntComponent(in[3])};
    __glScaleClampColor(gc, out, unit);
}

void __glClampColor01(const __GLContext*, GLfloat* out, const GLfloat* in) {
    for (int i = 0; i < 4; ++i) {
        out[i] = __glClampUnit(in[i]);
    }
}

void __glIntColorToClamped01(const __GLContext*, GLfloat* out, const GLint* in) {
    for (int i = 0; i < 4; ++i) {
        out[i] = Clamp(IntComponent(in[i]), 1.0f);
    }
}

void __glClampScaledColor(const __GLContext* gc, GLfloat* out, const GLfloat* in) {
    GLfloat max[4];
    Maxima(gc, max);
    for (int i = 0; i < 4; ++i) {
        out[i] = Clamp(in[i], max[i]);
    }
}

// The hardware line clippers: a segment whose ends carry clip codes is cut against the planes
// whose bits are in the OR of its codes, with the driver's one segment step (hwtris/clip.h), the
// outside end moved in place onto each plane it crosses. One body over two switches: whether the
// user and scissor planes (bits 6-15, eye coordinates) come first, and whether a moved end's fog
// value is recomputed from its interpolated eye z. A flat-shaded segment keeps its second end's
// colour, which is the colour it is drawn with, even when that end moves.
#include "hwtris/clip.h"
#include "vertex/hwvertex.h"

namespace {

template <bool kUser, bool kFog>
GLboolean ClipLine(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr) {
    const bool flat = gc->lighting.shadeModel == GL_FLAT;
    GLfloat flatColor[4] = {};
    if (flat) {
        flatColor[0] = b->r;
        flatColor[1] = b->g;
        flatColor[2] = b->b;
        flatColor[3] = b->a;
    }
    const __GLHwClipInterpProc interp = gc->hwLineClipInterp;
    // The interpolator covers what the state needs (clip coordinates, and colour, eye z, s and t
    // by shading, fog and texturing); the fog variants then rework the fog value from eye z.
    const auto moveOnto = [&](__GLVertex* outside, const __GLVertex* inside, GLfloat t) {
        interp(outside, outside, inside, t);
        if constexpr (kFog) {
            outside->fog = __glHwFogValue(gc, outside->eyeZ);
        }
    };

    if constexpr (kUser) {
        GLuint bits = clipCodeOr >> __GL_CLIP_EYE_SHIFT;
        for (int i = 0; bits != 0 && i < __GL_EYE_CLIP_PLANES; ++i, bits >>= 1) {
            if ((bits & 1) == 0) {
                continue;
            }
            const GLfloat* plane = gc->eyeClipPlanes[i];
            const auto distance = [plane](const __GLVertex* v) {
                return __glClipDistance(plane, v->eyeX, v->eyeY, v->eyeZ, v->eyeW);
            };
            // A moved end also takes its eye position along, for the planes after this one (and
            // for its fog: the interpolator's eye z, where it writes one, is the same value).
            const auto move = [&](__GLVertex* outside, const __GLVertex* inside, GLfloat t) {
                const GLfloat eye[4] = {inside->eyeX + t * (outside->eyeX - inside->eyeX),
                                        inside->eyeY + t * (outside->eyeY - inside->eyeY),
                                        inside->eyeZ + t * (outside->eyeZ - inside->eyeZ),
                                        inside->eyeW + t * (outside->eyeW - inside->eyeW)};
                interp(outside, outside, inside, t);
                outside->eyeX = eye[0];
                outside->eyeY = eye[1];
                outside->eyeZ = eye[2];
                outside->eyeW = eye[3];
                if constexpr (kFog) {
                    outside->fog = __glHwFogValue(gc, eye[2]);
                }
            };
            if (!__glClipSegmentToPlane(a, b, distance, move)) {
                return GL_FALSE;
            }
        }
    }
    GLuint bits = clipCodeOr & __GL_CLIP_FRUSTUM_BITS;
    for (int i = 0; bits != 0; ++i, bits >>= 1) {
        if ((bits & 1) == 0) {
            continue;
        }
        const GLfloat* plane = gc->frustumClipPlanes[i];
        const auto distance = [plane](const __GLVertex* v) {
            return __glClipDistance(plane, v->x, v->y, v->z, v->w);
        };
        if (!__glClipSegmentToPlane(a, b, distance, moveOnto)) {
            return GL_FALSE;
        }
    }

    if (flat) {
        b->r = flatColor[0];
        b->g = flatColor[1];
        b->b = flatColor[2];
        b->a = flatColor[3];
    }
    return GL_TRUE;
}

} // namespace

GLboolean __glHwClipLine(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr) {
    return ClipLine<false, false>(gc, a, b, clipCodeOr);
}

GLboolean __glHwClipLineFog(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr) {
    return ClipLine<false, true>(gc, a, b, clipCodeOr);
}

GLboolean __glHwClipLineUser(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr) {
    return ClipLine<true, false>(gc, a, b, clipCodeOr);
}

GLboolean __glHwClipLineUserFog(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint clipCodeOr) {
    return ClipLine<true, true>(gc, a, b, clipCodeOr);
}

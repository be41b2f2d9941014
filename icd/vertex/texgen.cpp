// The texture-coordinate procedures of the hardware vertex path (texGenProc): one per common
// generation set-up (S and T both eye-linear, both object-linear, both sphere map, R and Q off),
// a general one that looks at each coordinate's enable and mode, and one that only applies the
// texture matrix. The picker chooses; the vertex procedures call the chosen one after copying the
// current s, t and q into the vertex.
//
// Every procedure ends with the texture matrix's 2D affine part: the chip interpolates s and t
// alone, so r, q and the projective row play no part, and q keeps the current q. Eye coordinates
// and the eye normal come from the vertex scratch and are computed here only when no earlier
// consumer of this vertex (lighting) has done so.
#include <cmath>

#include "glstate/glstate.h"
#include "vertex/vertex.h"

namespace {

inline GLfloat Dot4(const GLfloat* p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    return p[0] * x + p[1] * y + p[2] * z + p[3] * w;
}

void TextureMatrixStep(const __GLContext* gc, __GLVertex* v, GLfloat s, GLfloat t) {
    const GLfloat* m = gc->textureTop->matrix.m;
    v->s = m[0] * s + m[4] * t + m[12];
    v->t = m[1] * s + m[5] * t + m[13];
}

void EyeOnDemand(__GLContext* gc, __GLVertex* v) {
    if (!gc->eyeValid) {
        const __GLMatrix& mv = gc->modelviewTop->matrix;
        GLfloat eye[4];
        mv.xform4(eye, gc->objectPosition, &mv);
        v->eyeX = eye[0];
        v->eyeY = eye[1];
        v->eyeZ = eye[2];
        v->eyeW = eye[3];
        gc->eyeValid = GL_TRUE;
    }
}

GLfloat EyeLinear(__GLContext* gc, __GLVertex* v, const __GLTexGenCoord& c) {
    EyeOnDemand(gc, v);
    return Dot4(c.eyePlane, v->eyeX, v->eyeY, v->eyeZ, v->eyeW);
}

GLfloat ObjectLinear(const __GLContext* gc, const __GLTexGenCoord& c) {
    const GLfloat* o = gc->objectPosition;
    return Dot4(c.objectPlane, o[0], o[1], o[2], o[3]);
}

} // namespace

void __glHwSphereMapCoords(__GLContext* gc, __GLVertex* v, GLfloat* st) {
    EyeOnDemand(gc, v);
    GLfloat* n = gc->objectNormal;
    if (!gc->normalTransformed) {
        gc->normalProc(n, n, &gc->modelviewTop->inverseTranspose);
        gc->normalTransformed = GL_TRUE;
    }
    const GLfloat eye[3] = {v->eyeX, v->eyeY, v->eyeZ};
    GLfloat u[3];
    __glNormalize(eye, u);
    // The reflection of the view direction about the normal.
    const GLfloat twoNu = 2.0f * (n[0] * u[0] + n[1] * u[1] + n[2] * u[2]);
    const GLfloat rx = u[0] - twoNu * n[0];
    const GLfloat ry = u[1] - twoNu * n[1];
    const GLfloat rz1 = u[2] - twoNu * n[2] + 1.0f;
    const GLfloat m = 2.0f * std::sqrt(rx * rx + ry * ry + rz1 * rz1);
    if (m == 0.0f) { // reflection straight back at the viewer: the map's centre
        st[0] = st[1] = 0.5f;
        return;
    }
    st[0] = rx / m + 0.5f;
    st[1] = ry / m + 0.5f;
}

void __glHwTexGenEyeLinear(__GLContext* gc, __GLVertex* v) {
    const GLfloat s = EyeLinear(gc, v, gc->texGen[0]);
    const GLfloat t = EyeLinear(gc, v, gc->texGen[1]);
    TextureMatrixStep(gc, v, s, t);
}

void __glHwTexGenObjectLinear(__GLContext* gc, __GLVertex* v) {
    TextureMatrixStep(gc, v, ObjectLinear(gc, gc->texGen[0]), ObjectLinear(gc, gc->texGen[1]));
}

void __glHwTexGenSphereMap(__GLContext* gc, __GLVertex* v) {
    GLfloat st[2];
    __glHwSphereMapCoords(gc, v, st);
    TextureMatrixStep(gc, v, st[0], st[1]);
}

void __glHwTexMatrixOnly(__GLContext* gc, __GLVertex* v) {
    TextureMatrixStep(gc, v, v->s, v->t);
}

// S and T each by its own enable and mode; R and Q generation only brought the context here.
void __glHwTexGenGeneral(__GLContext* gc, __GLVertex* v) {
    GLfloat st[2] = {v->s, v->t};
    GLfloat sphere[2];
    bool sphereDone = false;
    for (int i = 0; i < 2; ++i) {
        if (!gc->enables.texGen[i]) {
            continue;
        }
        const __GLTexGenCoord& c = gc->texGen[i];
        switch (c.mode) {
        case GL_EYE_LINEAR:
            st[i] = EyeLinear(gc, v, c);
            break;
        case GL_OBJECT_LINEAR:
            st[i] = ObjectLinear(gc, c);
            break;
        default: // GL_SPHERE_MAP, the only other mode glTexGen takes
            if (!sphereDone) {
                __glHwSphereMapCoords(gc, v, sphere);
                sphereDone = true;
            }
            st[i] = sphere[i];
            break;
        }
    }
    TextureMatrixStep(gc, v, st[0], st[1]);
}

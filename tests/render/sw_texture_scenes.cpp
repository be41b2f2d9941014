// Scenes of software texturing on triangles: a mipmapped floor in perspective whose levels each
// have their own tint (so the level chosen shows), magnified nearest and linear textures under
// each environment, fog per vertex and per pixel, and the alpha test of textured fragments before
// stencil and depth. Dithering is off. Placed off centre so that a flipped or mirrored picture
// differs.
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

constexpr auto& Ortho = kvxrender::FullWindowOrtho;

void Clear() {
    glDisable(GL_DITHER);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Quad(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1, GLfloat z = 0.0f) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, z);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, z);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, z);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, z);
    glEnd();
}

// Upper half: a floor in perspective under GL_LINEAR_MIPMAP_LINEAR, repeated four times, its far
// end sampling the smaller levels. Lower left: the same texture magnified, GL_NEAREST then
// GL_LINEAR (clamped), modulating smooth colours. Lower right: a 2 x 2 luminance-alpha texture
// blended (GL_BLEND with a magenta environment colour) and replaced.
void SwTexturedTriangles(GLsizei width, GLsizei height) {
    Clear();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kvxrender::LoadTintedMipmappedChecker();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    glViewport(0, height / 2, width, height / 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.5, 0.5, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-3.0f, -1.0f, -1.5f);
    glTexCoord2f(4, 0);
    glVertex3f(3.0f, -1.0f, -1.5f);
    glTexCoord2f(4, 16);
    glVertex3f(3.0f, -1.0f, -38.0f);
    glTexCoord2f(0, 16);
    glVertex3f(-3.0f, -1.0f, -38.0f);
    glEnd();

    Ortho(width, height);
    glViewport(0, 0, width, height);
    glShadeModel(GL_SMOOTH);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 1, 1);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(2, 2);
    glColor3f(1, 1, 0);
    glTexCoord2f(0.25f, 0.0f);
    glVertex2f(18, 2);
    glColor3f(0, 1, 1);
    glTexCoord2f(0.0f, 0.25f);
    glVertex2f(2, 20);
    glEnd();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(20, 2);
    glTexCoord2f(0.25f, 0.0f);
    glVertex2f(38, 2);
    glTexCoord2f(0.25f, 0.25f);
    glVertex2f(38, 20);
    glTexCoord2f(0.0f, 0.25f);
    glVertex2f(20, 20);
    glEnd();

    static const GLubyte kLumAlpha[2 * 2 * 2] = {255, 255, 0, 255, 128, 128, 255, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 2, 2, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, kLumAlpha);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLfloat magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, magenta);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glColor3f(0.0f, 0.5f, 0.0f);
    Quad(41, 2, 51, 20);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    Quad(52, 2, 62, 20);
    glDisable(GL_TEXTURE_2D);
}

// Fog on smooth triangles running away from the eye: the left pair fogged per vertex (the
// default hint), the right pair per pixel (GL_NICEST); linear fog to a yellow fog colour, the
// upper pair textured.
void SwFoggedTriangles(GLsizei width, GLsizei height) {
    Clear();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 12.0f);
    const GLfloat yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, yellow);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kvxrender::LoadTintedMipmappedChecker();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int side = 0; side < 2; ++side) {
        glHint(GL_FOG_HINT, side == 0 ? GL_DONT_CARE : GL_NICEST);
        const GLfloat x0 = side == 0 ? -1.6f : 0.15f, x1 = x0 + 1.45f;
        for (int row = 0; row < 2; ++row) {
            if (row == 1) {
                glEnable(GL_TEXTURE_2D);
            }
            // The lower row a floor rising away from the eye, the upper one a ceiling falling.
            const GLfloat yNear = row == 0 ? -1.0f : 1.0f, yFar = row == 0 ? -0.1f : 0.1f;
            glBegin(GL_TRIANGLE_STRIP);
            glColor3f(0.0f, 0.2f, 1.0f);
            glTexCoord2f(0, 0);
            glVertex3f(x0, yNear, -1.8f);
            glTexCoord2f(1, 0);
            glVertex3f(x1, yNear, -1.8f);
            glColor3f(1.0f, 0.0f, 0.2f);
            glTexCoord2f(0, 4);
            glVertex3f(x0, yFar, -14.0f);
            glTexCoord2f(1, 4);
            glVertex3f(x1, yFar, -14.0f);
            glEnd();
            glDisable(GL_TEXTURE_2D);
        }
    }
    glDisable(GL_FOG);
}

// The alpha test of textured fragments comes before stencil and depth. A cut-out quad (a 4 x 4
// texture of opaque and clear texels) is drawn in front, depth-tested, counting into the stencil;
// a red quad behind it drawn afterwards shows through the clear texels; then every pixel whose
// stencil is still 0 is tinted blue from above: the clear texels are tinted, the opaque ones not.
// The same once more on the right with polygon stipple on (the masked stages).
void SwAlphaBeforeDepth(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    GLubyte texels[4 * 4 * 4];
    for (int k = 0; k < 16; ++k) {
        const bool opaque = ((k & 3) == 0) || ((k >> 2) == 3) || k == 5;
        texels[4 * k + 0] = GLubyte(opaque ? 255 : 0);
        texels[4 * k + 1] = GLubyte(opaque ? 255 : 0);
        texels[4 * k + 2] = GLubyte(opaque ? 255 : 0);
        texels[4 * k + 3] = GLubyte(opaque ? 255 : 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    GLubyte stipple[128];
    for (int i = 0; i < 128; ++i) {
        stipple[i] = (i / 4) % 2 == 0 ? 0xFF : 0xF0; // rows alternately full and half
    }
    glPolygonStipple(stipple);
    for (int side = 0; side < 2; ++side) {
        const GLfloat x = side == 0 ? 4.0f : 34.0f;
        if (side == 1) {
            glEnable(GL_POLYGON_STIPPLE);
        }
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_TEXTURE_2D);
        Quad(x, 6, x + 24, 30, 0.5f); // in front (window z nearer)
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_POLYGON_STIPPLE);
        glColor3f(1.0f, 0.0f, 0.0f);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        Quad(x + 4, 2, x + 28, 26, -0.5f); // behind, drawn after
        glDisable(GL_DEPTH_TEST);
        glStencilFunc(GL_EQUAL, 0, 0xFF);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor3f(0.0f, 0.0f, 0.5f);
        Quad(x - 2, 34, x + 26, 46);
        Quad(x, 6, x + 24, 30);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
    }
}

} // namespace

KVX_RENDER_SCENE(sw_textured_triangles, SwTexturedTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
KVX_RENDER_SCENE(sw_fogged_triangles, SwFoggedTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
// On the hardware path the stencil test sends every quad to the software fallbacks.
KVX_RENDER_SCENE(sw_alpha_before_depth, SwAlphaBeforeDepth, {.pixelFormat = 5});

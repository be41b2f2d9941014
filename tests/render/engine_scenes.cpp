// Scenes of triangles drawn by the board's 3D engine: smooth colours over triangles that share
// edges, depth-tested triangles that pass through each other, blending and fog, and a mipmapped
// texture filtered linearly. Each is small and placed off centre, so a flipped, shifted or
// mirrored picture differs from its reference.
#include "tests/render/render_harness.h"

namespace {

// Six triangles around an off-centre point, a different colour at each outer corner: every
// shared edge is drawn once, the colours blend smoothly towards the centre.
void SmoothTriangles(GLsizei, GLsizei) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat cx = -0.15f, cy = 0.1f;
    const GLfloat corners[6][2] = {{0.8f, 0.1f},   {0.3f, 0.85f},  {-0.6f, 0.8f},
                                   {-0.9f, -0.2f}, {-0.3f, -0.9f}, {0.5f, -0.7f}};
    const GLfloat colours[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        glColor3f(1, 1, 1);
        glVertex2f(cx, cy);
        glColor3fv(colours[i]);
        glVertex2fv(corners[i]);
        glColor3fv(colours[j]);
        glVertex2fv(corners[j]);
    }
    glEnd();
}

// Two triangles that pass through each other under GL_LESS: each shows in front where its depth
// is the nearer, the line where they cross runs diagonally.
void CrossingTriangles(GLsizei, GLsizei) {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex3f(-0.9f, -0.8f, -0.8f);
    glVertex3f(0.7f, -0.6f, 0.8f);
    glVertex3f(-0.2f, 0.9f, 0.0f);
    glColor3f(0.0f, 0.6f, 1.0f);
    glVertex3f(-0.8f, 0.5f, 0.7f);
    glVertex3f(0.9f, 0.7f, -0.7f);
    glVertex3f(0.4f, -0.9f, 0.1f);
    glEnd();
    glDisable(GL_DEPTH_TEST);
}

// A linear fog from near to far over a smooth quad, and a half-transparent triangle blended over
// it with GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA.
void FogAndBlending(GLsizei, GLsizei) {
    glClearColor(0.0f, 0.2f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat fogColour[4] = {0.6f, 0.6f, 0.7f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 2.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    const GLfloat quad[4][3] = {
        {-1.2f, -1.0f, -1.1f}, {1.2f, -1.0f, -1.1f}, {1.2f, 1.0f, -2.8f}, {-1.2f, 1.0f, -2.8f}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) {
        glColor3f(k & 1 ? 1.0f : 0.2f, 0.3f, k & 2 ? 1.0f : 0.1f);
        glVertex3fv(quad[k]);
    }
    glEnd();
    glDisable(GL_FOG);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_TRIANGLES);
    glColor4f(1.0f, 1.0f, 0.0f, 0.5f);
    glVertex2f(-0.7f, -0.6f);
    glVertex2f(0.6f, -0.3f);
    glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
    glVertex2f(-0.1f, 0.8f);
    glEnd();
    glDisable(GL_BLEND);
}

// A checker texture of 32 x 32 texels with all its levels, its cells coloured by position, on a
// quad that leans away (so the level of detail changes along it), GL_LINEAR_MIPMAP_LINEAR,
// repeated twice, modulated by a smooth colour.
void MipmappedTexture(GLsizei, GLsizei) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    GLubyte texels[32 * 32 * 3];
    for (GLint level = 0, size = 32; size >= 1; ++level, size /= 2) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const bool on = ((x * 32 / size / 4) ^ (y * 32 / size / 4)) & 1;
                GLubyte* t = texels + (y * size + x) * 3;
                t[0] = static_cast<GLubyte>(on ? 255 : 40 + level * 30);
                t[1] = static_cast<GLubyte>(x * 255 / size);
                t[2] = static_cast<GLubyte>(on ? 60 : 255 - level * 30);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat quad[4][5] = {{-1.3f, -1.0f, -1.05f, 0, 0},
                                {1.1f, -1.0f, -1.05f, 2, 0},
                                {1.1f, 1.0f, -8.0f, 2, 2},
                                {-1.3f, 1.0f, -8.0f, 0, 2}};
    const GLfloat colours[4][3] = {{1, 1, 1}, {1, 0.8f, 0.6f}, {0.7f, 1, 1}, {1, 1, 0.5f}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    glBegin(GL_TRIANGLES);
    for (int k : order) {
        glColor3fv(colours[k]);
        glTexCoord2f(quad[k][3], quad[k][4]);
        glVertex3fv(quad[k]);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
}

} // namespace

// The software path does not draw triangles into its buffers yet.
KVX_RENDER_SCENE(engine_smooth_triangles, SmoothTriangles, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(engine_crossing_triangles, CrossingTriangles, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(engine_fog_and_blending, FogAndBlending, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(engine_mipmapped_texture, MipmappedTexture, {.paths = kvxrender::kHardwarePath});

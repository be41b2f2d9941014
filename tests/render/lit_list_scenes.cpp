// A lit object drawn from display lists and given directly: each part of the scene is
// one function, and the from-lists scene compiles every part into a list of its own and draws by
// calling them, so the two pictures must agree pixel for pixel (the reference of the list scene
// is a copy of the other's). The parts take the list executors' paths: runs of vertices with
// normals (one light, the whole-block procedure of a strip), the same seen from behind under
// two-sided lighting (the two-sided block), a second light (the general lighting per op), a
// user clip plane (the Clip executors), fog (the Fog state), and a 100-vertex polygon outlined
// across a batch seam.
#include <cmath>
#include <functional>
#include <vector>

#include "tests/render/render_harness.h"

namespace {

// A bumpy sheet in the square [x0, x0 + size] x [y0, y0 + size] as strips of 2 x columns vertices.
void Sheet(GLfloat x0, GLfloat y0, GLfloat size, int strips, int columns) {
    for (int r = 0; r < strips; ++r) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < 2; ++k) {
                const GLfloat u = GLfloat(c) / GLfloat(columns - 1);
                const GLfloat w = GLfloat(r + 1 - k) / GLfloat(strips);
                const GLfloat a = 6.0f * u - 3.0f, b = 5.0f * w - 2.5f;
                GLfloat n[3] = {-0.5f * std::cos(a) * std::cos(b), 0.5f * std::sin(a) * std::sin(b),
                                1.0f};
                const GLfloat len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                glNormal3f(n[0] / len, n[1] / len, n[2] / len);
                glVertex3f(x0 + size * u, y0 + size * w, 0.1f * std::sin(a) * std::cos(b));
            }
        }
        glEnd();
    }
}

void Lights(bool second) {
    const GLfloat direction[] = {0.4f, 0.5f, 1.0f, 0.0f};
    const GLfloat shiny[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat red[] = {0.9f, 0.3f, 0.2f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shiny);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    if (second) {
        const GLfloat point[] = {-1.0f, 1.0f, 1.0f, 1.0f};
        const GLfloat blue[] = {0.2f, 0.3f, 0.9f, 1.0f};
        glLightfv(GL_LIGHT1, GL_POSITION, point);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, blue);
        glEnable(GL_LIGHT1);
    } else {
        glDisable(GL_LIGHT1);
    }
}

// The parts, each drawn in a state it sets and leaves as it found it.
void OneLightSheet() {
    Lights(false);
    Sheet(-0.95f, 0.05f, 0.9f, 8, 36);
    glDisable(GL_LIGHTING);
}

// The sheet turned away from the viewer under two-sided lighting: its back faces lit from the
// negated normals, with a back material of their own.
void TwoSidedBackSheet() {
    const GLfloat green[] = {0.2f, 0.8f, 0.3f, 1.0f};
    Lights(false);
    glMaterialfv(GL_BACK, GL_DIFFUSE, green);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glPushMatrix();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glRotatef(150.0f, 0.0f, 1.0f, 0.0f);
    Sheet(-0.45f, -0.45f, 0.9f, 8, 36);
    glPopMatrix();
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_LIGHTING);
}

void TwoLightsClipped() {
    Lights(true);
    const GLdouble plane[] = {1.0, -1.0, 0.0, 0.0}; // keeps x >= y
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    Sheet(-0.95f, -0.95f, 0.9f, 6, 30);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
}

void FoggedOutline() {
    const GLfloat grey[] = {0.3f, 0.3f, 0.3f, 1.0f};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1.5f);
    glFogf(GL_FOG_END, 2.6f);
    glFogfv(GL_FOG_COLOR, grey);
    glEnable(GL_FOG);
    glColor3f(1.0f, 1.0f, 0.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_POLYGON);
    for (int i = 0; i < 100; ++i) {
        const GLfloat a = 6.2831853f * GLfloat(i) / 100.0f;
        glVertex3f(0.5f + 0.4f * std::cos(a), -0.5f + 0.4f * std::sin(a), 0.5f * std::sin(a));
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_FOG);
}

void View() {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

const std::function<void()> kParts[] = {OneLightSheet, TwoSidedBackSheet, TwoLightsClipped,
                                        FoggedOutline};

void LitObject(GLsizei, GLsizei) {
    View();
    for (const auto& part : kParts) {
        part();
    }
}

// The parts compiled first (drawing nothing), then called in the same order.
void LitObjectFromLists(GLsizei, GLsizei) {
    const GLuint first = glGenLists(4);
    for (GLuint i = 0; i < 4; ++i) {
        glNewList(first + i, GL_COMPILE);
        kParts[i]();
        glEndList();
    }
    View();
    for (GLuint i = 0; i < 4; ++i) {
        glCallList(first + i);
    }
    glDeleteLists(first, 4);
}

} // namespace

KVX_RENDER_SCENE(lit_object, LitObject,
                 {.paths = kvxrender::kHardwarePath, .width = 128, .height = 128});
KVX_RENDER_SCENE(lit_object_from_lists, LitObjectFromLists,
                 {.paths = kvxrender::kHardwarePath, .width = 128, .height = 128});

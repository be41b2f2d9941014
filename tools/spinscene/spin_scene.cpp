// The spinning demo scene of spin_scene.h.
#include "tools/spinscene/spin_scene.h"

#include <vector>

#include "GL/gl.h"

namespace spin {

namespace {

constexpr int kTextureSize = 32;

// A 32 x 32 texture of coloured checks, and each mipmap level the box average of the one above.
void LoadMipmappedTexture() {
    std::vector<GLubyte> level(kTextureSize * kTextureSize * 3);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            GLubyte* texel = &level[std::size_t(3 * (y * kTextureSize + x))];
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            texel[0] = check ? 255 : 60;
            texel[1] = check ? 200 : 110;
            texel[2] = check ? 80 : 230;
        }
    }
    // With GL's default alignment of 4, the 2-texel level's 6-byte rows would be read as 8 bytes
    // each.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // the levels' rows are tightly packed
    int size = kTextureSize;
    for (GLint l = 0;; ++l) {
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     level.data());
        // Stops only after the 1 x 1 level is uploaded, giving levels 0 to 5. A mipmapping filter
        // needs the whole chain; with a level absent GL treats the texture as incomplete and draws
        // untextured.
        if (size == 1) {
            break;
        }
        const int half = size / 2;
        std::vector<GLubyte> next(std::size_t(half * half * 3));
        for (int y = 0; y < half; ++y) {
            for (int x = 0; x < half; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const auto at = [&](int dx, int dy) {
                        return int(level[std::size_t(3 * ((2 * y + dy) * size + 2 * x + dx) + c)]);
                    };
                    // The 2 rounds to nearest. Checks stay pure down to the 4 x 4 level; at 2 x 2
                    // each texel mixes two of each colour, so red is (255 + 255 + 60 + 60 + 2) / 4
                    // = 158.
                    next[std::size_t(3 * (y * half + x) + c)] =
                        GLubyte((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
            }
        }
        // The texels and `size` must change together, since `at` computes its row stride from
        // `size`.
        level.swap(next);
        size = half;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Sends the mesh in immediate mode with whatever state the caller has set, so one routine serves
// the filled object, its outline and the benchmark. `v` runs on across strips, and the Begin/End
// pair around each keeps neighbouring strips from being joined by stray triangles.
void DrawStrips(const StripMesh& mesh) {
    const StripVertex* v = mesh.vertices.data();
    for (int s = 0; s < mesh.strips; ++s) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < mesh.stripLength; ++i, ++v) {
            // Normal and texture coordinates come before glVertex3f, which emits the vertex with
            // the values current at that moment.
            glNormal3f(v->nx, v->ny, v->nz);
            glTexCoord2f(v->s, v->t);
            glVertex3f(v->x, v->y, v->z);
        }
        glEnd();
    }
}

// Maps one unit to one pixel with the origin at the lower left. It replaces both matrices without
// saving them, so a perspective drawing afterwards has to rebuild its own.
void WindowOrtho(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

// 24 strips of 2 x (12 + 1) = 26 vertices, 624 in all.
StripMesh DemoTorus() {
    return MakeTorus(24, 12, 1.0f, 0.45f);
}

// Sets the state that lasts across frames; call it once with a current context before DrawFrame,
// which switches the features on and off but relies on the texture bound here and on these light,
// material, fog and depth settings.
void SetUpScene() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    LoadMipmappedTexture();

    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat direction[4] = {0.4f, 0.6f, 1.0f, 0.0f}; // w = 0: directional
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity(); // the direction in eye coordinates
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    const GLfloat material[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 24.0f);

    // The same colour as DrawFrame's clear, so fogged parts fade into the background; change both
    // together. The torus reaches 1.45 from its centre at depth 5.5, so its farthest possible
    // point, at 6.95, keeps (9 - 6.95) / 4.5, about 46%, of its own colour.
    const GLfloat fogColour[4] = {0.08f, 0.1f, 0.18f, 1.0f};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 4.5f);
    glFogf(GL_FOG_END, 9.0f);
    glPolygonOffset(1.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
}

// Draws one whole frame into the back buffer and leaves the swap to the caller. Each feature
// enabled here is disabled again before returning, so the next frame starts from the same state.
// The height must not be zero, as the aspect divides by it.
void DrawFrame(const StripMesh& mesh, int frame, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(0.08f, 0.1f, 0.18f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The object: lit, textured and fogged, pushed back by the polygon offset so that its
    // outline drawn over it at the same depth wins.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const GLdouble aspect = GLdouble(width) / GLdouble(height);
    glFrustum(-0.5 * aspect, 0.5 * aspect, -0.5, 0.5, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.5f);
    // Transforms reach the vertices in reverse order: the fixed 60 degree tilt, then the spin,
    // then the move back. The angle depends on the frame number alone, 84 degrees at frame 12, so
    // a given frame always has the same pose.
    glRotatef(GLfloat(7 * frame), 0.3f, 1.0f, 0.2f);
    glRotatef(60.0f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glEnable(GL_POLYGON_OFFSET_FILL);
    DrawStrips(mesh);
    glDisable(GL_POLYGON_OFFSET_FILL);

    // The outline: the same strips as lines, unlit and untextured.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(0.1f, 0.05f, 0.3f);
    // Fog and the depth test are still on, so the outline fades with distance and its hidden parts
    // stay hidden.
    DrawStrips(mesh);
    // Without this the next frame's object would be drawn as lines too.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);

    // Smooth points around the object, round (blending off) on the left, soft discs (blending
    // on) on the right, and a stippled frame inside the window's edge.
    WindowOrtho(width, height);
    glEnable(GL_POINT_SMOOTH);
    for (int i = 0; i < 5; ++i) {
        // Sizes run 2, 4, 6, 8, 10. GL does not accept glPointSize between glBegin and glEnd, so
        // each point gets its own pair.
        glPointSize(2.0f + 2.0f * GLfloat(i));
        glBegin(GL_POINTS);
        glColor3f(1.0f, 0.85f, 0.3f);
        glVertex2f(10.0f + GLfloat(i % 2) * 6.0f, GLfloat(height) * (0.15f + 0.17f * GLfloat(i)));
        glEnd();
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < 5; ++i) {
        glPointSize(2.0f + 2.0f * GLfloat(i));
        glBegin(GL_POINTS);
        glColor4f(0.5f, 1.0f, 0.8f, 0.9f);
        glVertex2f(GLfloat(width) - 12.0f - GLfloat(i % 2) * 6.0f,
                   GLfloat(height) * (0.15f + 0.17f * GLfloat(i)));
        glEnd();
    }
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_STIPPLE);
    // Bits are used from the lowest up, each for two pixels: 20 on, 4 off, 4 on, 4 off, then
    // again.
    glLineStipple(2, 0x33FF);
    glColor3f(0.9f, 0.9f, 1.0f);
    glBegin(GL_LINE_LOOP);
    // The half puts the line on pixel centres, away from the boundary between two pixels where
    // rounding would choose the side.
    glVertex2f(2.5f, 2.5f);
    glVertex2f(GLfloat(width) - 2.5f, 2.5f);
    glVertex2f(GLfloat(width) - 2.5f, GLfloat(height) - 2.5f);
    glVertex2f(2.5f, GLfloat(height) - 2.5f);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
}

// Sets everything the benchmark needs, matrices and viewport included, so that DrawBenchFrame only
// clears and draws. Call it once with a current context; DrawFrame would overwrite its matrices
// and switch off its lighting, texturing and depth test.
void SetUpBenchScene() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // the levels' rows are tightly packed
    // Seven levels, 64 down to 1; 64 >> 7 is 0 and ends the loop.
    for (int level = 0; (BenchScene::kTextureSize >> level) >= 1; ++level) {
        const int size = BenchScene::kTextureSize >> level;
        // The temporary vector lives until the call returns, which is enough because glTexImage2D
        // copies the texels.
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     BenchTexels(level).data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity(); // the direction in eye coordinates
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    // GL transforms the direction by the modelview matrix current at this call, so it must stay
    // ahead of the translation and rotation below or the light would turn with the torus.
    glLightfv(GL_LIGHT0, GL_POSITION, BenchScene::kLight);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, BenchScene::kWidth, BenchScene::kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const GLdouble aspect = GLdouble(BenchScene::kWidth) / BenchScene::kHeight;
    glFrustum(-BenchScene::kFrustum * aspect, BenchScene::kFrustum * aspect, -BenchScene::kFrustum,
              BenchScene::kFrustum, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -BenchScene::kDistance);
    glRotatef(BenchScene::kAngle, 0.3f, 1.0f, 0.2f);
}

// Needs SetUpBenchScene first and changes no matrix, so repeated calls draw the same picture.
void DrawBenchFrame(const StripMesh& mesh) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawStrips(mesh);
}

} // namespace spin

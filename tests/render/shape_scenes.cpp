// Scenes of polygons, quads, quad strips, triangle fans and strips. Every hardware scene runs in
// both DMA modes against one reference, so the chip's own fan and strip packets (DMA mode 1,
// expanded by the bus-interface block) must draw what the triangle lists of mode 0 draw, flat
// shading and texture binds between strips included. Beside them, each mode drawn smooth-shaded is
// checked pixel for pixel against the same triangles drawn as GL_TRIANGLES, in both DMA modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/render/render_harness.h"

namespace {

constexpr GLfloat kTwoPi = 6.2831853f;

// The shapes are laid out on a plane of 96 x 80 units, y up, with depth from -1 (near) to 1,
// shown in whatever window the scene has.
void WindowView(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 96.0, 0.0, 80.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Hue(int i, int n) {
    const GLfloat t = GLfloat(i) / GLfloat(n);
    glColor3f(0.5f + 0.5f * std::cos(kTwoPi * t), 0.5f + 0.5f * std::cos(kTwoPi * (t - 0.33f)),
              0.5f + 0.5f * std::cos(kTwoPi * (t - 0.67f)));
}

// The five modes in one picture, smooth-shaded, with the depth test: a 100-vertex polygon and a
// 100-vertex fan (two batches each), a strip of 150 vertices (three batches) and quads and a
// quad strip that overlap them in depth.
void ShapesSmooth(GLsizei width, GLsizei height) {
    WindowView(width, height);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    glBegin(GL_POLYGON);
    for (int i = 0; i < 100; ++i) {
        const GLfloat a = kTwoPi * GLfloat(i) / 100.0f;
        Hue(i, 100);
        glVertex3f(22.0f + 18.0f * std::cos(a), 50.0f + 18.0f * std::sin(a), 0.2f);
    }
    glEnd();

    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(70.0f, 50.0f, 0.0f);
    for (int i = 0; i <= 99; ++i) {
        const GLfloat a = kTwoPi * GLfloat(i) / 98.0f;
        Hue(i, 99);
        glVertex3f(70.0f + 20.0f * std::cos(a), 50.0f + 16.0f * std::sin(a), 0.0f);
    }
    glEnd();

    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 150; ++i) {
        Hue(i, 150);
        glVertex3f(2.0f + 0.62f * GLfloat(i),
                   12.0f + GLfloat(i % 2) * 14.0f + 3.0f * std::sin(GLfloat(i) * 0.1f), -0.2f);
    }
    glEnd();

    glBegin(GL_QUADS);
    for (int q = 0; q < 3; ++q) {
        const GLfloat x = 30.0f + 14.0f * GLfloat(q);
        glColor3f(1.0f, 0.2f * GLfloat(q), 0.0f);
        glVertex3f(x, 30.0f, 0.5f);
        glColor3f(0.0f, 1.0f, 0.2f * GLfloat(q));
        glVertex3f(x + 12.0f, 32.0f, -0.5f);
        glColor3f(0.0f, 0.0f, 1.0f);
        glVertex3f(x + 10.0f, 44.0f, -0.5f);
        glColor3f(1.0f, 1.0f, 0.0f);
        glVertex3f(x - 1.0f, 42.0f, 0.5f);
    }
    glEnd();

    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 20; ++i) {
        Hue(i, 20);
        const GLfloat x = 4.0f + 4.5f * GLfloat(i);
        glVertex3f(x, 66.0f, 0.9f - 0.09f * GLfloat(i));
        glVertex3f(x + 1.0f, 74.0f, 0.9f - 0.09f * GLfloat(i));
    }
    glEnd();
}

// The same modes under GL_FLAT: each triangle in its provoking vertex's colour, which the chip
// form finds through its shifted colours and the list form through its writing order.
void ShapesFlat(GLsizei width, GLsizei height) {
    glShadeModel(GL_FLAT);
    ShapesSmooth(width, height);
}

// Shapes that cross the window's edges and the near plane in a perspective view, so that their
// batches go triangle by triangle and the crossing triangles are clipped; a long strip and fan
// whose first batch crosses keep going triangle by triangle in their later batches.
void ShapesClipped(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 160; ++i) {
        Hue(i, 40);
        const GLfloat x = -4.0f + 0.05f * GLfloat(i);
        glVertex3f(x, -1.2f + 0.6f * GLfloat(i % 2), -2.0f - 0.03f * GLfloat(i));
    }
    glEnd();

    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(0.6f, 0.5f, -3.0f);
    for (int i = 0; i <= 90; ++i) {
        const GLfloat a = kTwoPi * GLfloat(i) / 90.0f;
        Hue(i, 90);
        glVertex3f(0.6f + 1.5f * std::cos(a), 0.5f + 1.2f * std::sin(a), -3.0f + std::sin(a));
    }
    glEnd();

    // A quad reaching behind the viewer and a polygon cut by the left edge.
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(-0.8f, 0.1f, -1.5f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(-0.2f, 0.1f, 0.5f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(-0.2f, 0.6f, 0.5f);
    glColor3f(1.0f, 1.0f, 0.0f);
    glVertex3f(-0.8f, 0.6f, -1.5f);
    glEnd();

    glBegin(GL_POLYGON);
    for (int i = 0; i < 7; ++i) {
        const GLfloat a = kTwoPi * GLfloat(i) / 7.0f;
        Hue(i, 7);
        glVertex3f(-2.2f + 1.0f * std::cos(a), -0.9f + 0.8f * std::sin(a), -2.5f);
    }
    glEnd();

    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 12; ++i) {
        Hue(i, 12);
        glVertex3f(-1.0f + 0.3f * GLfloat(i), 0.9f, -2.2f);
        glVertex3f(-1.0f + 0.3f * GLfloat(i), 1.6f, -2.2f + 0.1f * GLfloat(i));
    }
    glEnd();
}

// A checked texture of 8 x 8 texels in two colours.
void CheckTexture(GLuint name, GLubyte r, GLubyte g, GLubyte b) {
    GLubyte texels[8 * 8 * 3];
    for (int i = 0; i < 64; ++i) {
        const bool on = ((i % 8) / 2 + (i / 8) / 2) % 2 == 0;
        texels[3 * i] = on ? r : 255;
        texels[3 * i + 1] = on ? g : 255;
        texels[3 * i + 2] = on ? b : 255;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
}

// Textured strips and fans with texture binds between them (in DMA mode 1 each bind hands the
// expansion since the last one to the texture list), fogged quads, and a quad strip and a strip
// with projective texture coordinates (q other than 1), which every DMA mode draws alike.
void ShapesTextured(GLsizei width, GLsizei height) {
    WindowView(width, height);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint names[3] = {1, 2, 3};
    CheckTexture(names[0], 255, 0, 0);
    CheckTexture(names[1], 0, 160, 0);
    CheckTexture(names[2], 0, 0, 255);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);

    for (int s = 0; s < 6; ++s) {
        glBindTexture(GL_TEXTURE_2D, names[s % 3]);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 12; ++i) {
            glTexCoord2f(GLfloat(i / 2) * 0.25f, GLfloat(i % 2));
            glVertex2f(4.0f + 5.0f * GLfloat(i / 2),
                       4.0f + 6.0f * GLfloat(s) + 5.0f * GLfloat(i % 2));
        }
        glEnd();
    }
    for (int f = 0; f < 2; ++f) {
        glBindTexture(GL_TEXTURE_2D, names[2 - f]);
        glBegin(GL_TRIANGLE_FAN);
        glTexCoord2f(0.5f, 0.5f);
        glVertex2f(50.0f + 22.0f * GLfloat(f), 14.0f);
        for (int i = 0; i <= 12; ++i) {
            const GLfloat a = kTwoPi * GLfloat(i) / 12.0f;
            glTexCoord2f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
            glVertex2f(50.0f + 22.0f * GLfloat(f) + 10.0f * std::cos(a),
                       14.0f + 10.0f * std::sin(a));
        }
        glEnd();
    }

    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    const GLfloat fogColour[4] = {0.9f, 0.8f, 0.2f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glBindTexture(GL_TEXTURE_2D, names[1]);
    glBegin(GL_QUADS);
    for (int q = 0; q < 3; ++q) {
        const GLfloat x = 44.0f + 16.0f * GLfloat(q);
        const GLfloat z = -0.3f * GLfloat(q);
        glTexCoord2f(0, 0);
        glVertex3f(x, 28.0f, z);
        glTexCoord2f(1, 0);
        glVertex3f(x + 14.0f, 28.0f, z);
        glTexCoord2f(1, 1);
        glVertex3f(x + 14.0f, 40.0f, z);
        glTexCoord2f(0, 1);
        glVertex3f(x, 40.0f, z);
    }
    glEnd();
    glDisable(GL_FOG);

    // Projective coordinates: the texture's square on a floor seen in perspective, its near edge
    // at the top. Each top edge is q times as wide as its bottom edge (where q is 1), so that both
    // triangles of each trapezoid lie on one plane of (s, t, q): the rows of checks grow towards
    // the top, the columns meet below the picture, and no seam shows along the diagonal.
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glBegin(GL_QUAD_STRIP);
    glTexCoord4f(0, 0, 0, 1);
    glVertex2f(60.0f, 44.0f);
    glTexCoord4f(0, 3.0f, 0, 3.0f);
    glVertex2f(44.0f, 68.0f);
    glTexCoord4f(1, 0, 0, 1);
    glVertex2f(76.0f, 44.0f);
    glTexCoord4f(3.0f, 3.0f, 0, 3.0f);
    glVertex2f(92.0f, 68.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, names[2]);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord4f(0, 0, 0, 1);
    glVertex2f(13.0f, 44.0f);
    glTexCoord4f(0, 2.0f, 0, 2.0f);
    glVertex2f(4.0f, 68.0f);
    glTexCoord4f(1, 0, 0, 1);
    glVertex2f(31.0f, 44.0f);
    glTexCoord4f(2.0f, 2.0f, 0, 2.0f);
    glVertex2f(40.0f, 68.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Two-sided lighting, front faces lit green, back faces red (by the ambient light alone, as the
// light shines on their other side): a strip whose two edges cross half way, so that its
// triangles turn from back to front there; a fan turning its back half way; a bow-tie polygon
// whose two triangles face opposite ways.
void ShapesTwoSided(GLsizei width, GLsizei height) {
    WindowView(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat front[4] = {0.1f, 0.9f, 0.2f, 1.0f};
    const GLfloat back[4] = {0.9f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 16; ++i) {
        // The lower edge crosses the upper one half way: the triangles turn their backs.
        const GLfloat x = 6.0f + 5.5f * GLfloat(i / 2);
        const GLfloat lower = 10.0f + GLfloat(i / 2) * 2.5f;
        glVertex2f(x, i % 2 == 0 ? lower : 30.0f - GLfloat(i / 2) * 2.5f);
    }
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(48.0f, 52.0f);
    // Counter-clockwise over the upper right quarter (front faces), then clockwise back over the
    // upper left one (back faces, covering the one front triangle that joins the two).
    for (int i = 0; i < 12; ++i) {
        const GLfloat a =
            kTwoPi / 4.0f * (i < 6 ? GLfloat(i) / 5.0f : 2.0f - GLfloat(i - 6) / 5.0f);
        glVertex2f(48.0f + 30.0f * std::cos(a), 52.0f + 16.0f * std::sin(a));
    }
    glEnd();
    glBegin(GL_POLYGON);
    glVertex2f(80.0f, 4.0f);
    glVertex2f(92.0f, 20.0f);
    glVertex2f(92.0f, 4.0f);
    glVertex2f(80.0f, 20.0f);
    glEnd();
}

constexpr kvxrender::SceneOptions kShapeOptions{
    .paths = kvxrender::kHardwarePath, .tolerance = 0, .width = 96, .height = 80};

} // namespace

KVX_RENDER_SCENE(shapes_smooth, ShapesSmooth, {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(shapes_flat, ShapesFlat, {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(shapes_clipped, ShapesClipped, {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(shapes_textured, ShapesTextured,
                 {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(shapes_two_sided, ShapesTwoSided,
                 {.paths = kvxrender::kHardwarePath, .height = 64});

namespace {

// ---- each mode against the same triangles as GL_TRIANGLES ---------------------------------------
// The vertices of each mode's test shape, and the triangles the mode makes of them, each given in
// the order whose GL_TRIANGLES writing (third vertex first) matches the mode's own writing order.
struct Vertex {
    GLfloat x, y, r, g, b;
};

void Emit(const Vertex& v) {
    glColor3f(v.r, v.g, v.b);
    glVertex2f(v.x, v.y);
}

std::vector<Vertex> Ring(int n, GLfloat cx, GLfloat cy, GLfloat rx, GLfloat ry) {
    std::vector<Vertex> v;
    for (int i = 0; i < n; ++i) {
        const GLfloat a = kTwoPi * GLfloat(i) / GLfloat(n);
        const GLfloat t = GLfloat(i) / GLfloat(n);
        v.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), t, 1.0f - t, 0.5f});
    }
    return v;
}

std::vector<Vertex> Zigzag(int n) {
    std::vector<Vertex> v;
    for (int i = 0; i < n; ++i) {
        const GLfloat t = GLfloat(i) / GLfloat(n);
        v.push_back({3.0f + 0.55f * GLfloat(i),
                     20.0f + 30.0f * GLfloat(i % 2) + 8.0f * std::sin(t * 9.0f), 1.0f - t, t,
                     GLfloat(i % 3) / 2.0f});
    }
    return v;
}

struct ModeShape {
    const char* name;
    GLenum mode;
    std::vector<Vertex> vertices;
    std::vector<int> triangles; // in GL_TRIANGLES order
};

std::vector<ModeShape> ModeShapes() {
    std::vector<ModeShape> shapes;
    {
        ModeShape s{"polygon", GL_POLYGON, Ring(100, 48, 40, 40, 34), {}};
        for (int i = 1; i + 1 < 100; ++i) {
            s.triangles.insert(s.triangles.end(), {i, i + 1, 0});
        }
        shapes.push_back(s);
    }
    {
        ModeShape s{"fan", GL_TRIANGLE_FAN, {{48, 40, 1, 1, 1}}, {}};
        for (const Vertex& v : Ring(100, 48, 40, 40, 34)) {
            s.vertices.push_back(v);
        }
        s.vertices.push_back(s.vertices[1]);
        const int n = int(s.vertices.size());
        for (int i = 1; i + 1 < n; ++i) {
            s.triangles.insert(s.triangles.end(), {0, i, i + 1});
        }
        shapes.push_back(s);
    }
    {
        ModeShape s{"strip", GL_TRIANGLE_STRIP, Zigzag(150), {}};
        for (int k = 0; k + 2 < 150; ++k) {
            if (k % 2 == 0) {
                s.triangles.insert(s.triangles.end(), {k, k + 1, k + 2});
            } else {
                s.triangles.insert(s.triangles.end(), {k + 1, k, k + 2});
            }
        }
        shapes.push_back(s);
    }
    {
        ModeShape s{"quads", GL_QUADS, {}, {}};
        for (int q = 0; q < 30; ++q) {
            const GLfloat x = 2.0f + 15.0f * GLfloat(q % 6), y = 2.0f + 15.0f * GLfloat(q / 6);
            const GLfloat t = GLfloat(q) / 30.0f;
            s.vertices.push_back({x, y, 1, t, 0});
            s.vertices.push_back({x + 13.0f, y + 1.0f, 0, 1, t});
            s.vertices.push_back({x + 12.0f, y + 13.0f, t, 0, 1});
            s.vertices.push_back({x - 1.0f, y + 11.0f, 1, 1, 1 - t});
            const int b = 4 * q;
            s.triangles.insert(s.triangles.end(), {b + 1, b + 2, b, b, b + 2, b + 3});
        }
        shapes.push_back(s);
    }
    {
        ModeShape s{"quad strip", GL_QUAD_STRIP, Zigzag(150), {}};
        for (int k = 0; 2 * k + 3 < 150; ++k) {
            const int b = 2 * k;
            s.triangles.insert(s.triangles.end(), {b, b + 1, b + 3, b + 2, b, b + 3});
        }
        shapes.push_back(s);
    }
    return shapes;
}

const ModeShape* gShape = nullptr;

void DrawMode(GLsizei width, GLsizei height) {
    WindowView(width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(gShape->mode);
    for (const Vertex& v : gShape->vertices) {
        Emit(v);
    }
    glEnd();
}

void DrawAsTriangles(GLsizei width, GLsizei height) {
    WindowView(width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int i : gShape->triangles) {
        Emit(gShape->vertices[i]);
    }
    glEnd();
}

TEST(ShapeModes, EachModeDrawsWhatItsTrianglesDraw) {
    const std::vector<ModeShape> shapes = ModeShapes();
    for (const ModeShape& shape : shapes) {
        gShape = &shape;
        for (unsigned dma = 0; dma < kvxrender::kDmaModes; ++dma) {
            SCOPED_TRACE(std::string(shape.name) + " in DMA mode " + std::to_string(dma));
            const kvxrender::Scene mode{shape.name, DrawMode, kShapeOptions};
            const kvxrender::Scene triangles{shape.name, DrawAsTriangles, kShapeOptions};
            kvxrender::Image a, b;
            std::string error;
            ASSERT_TRUE(kvxrender::RunScene(mode, kvxrender::kHardwarePath, &a, &error, dma))
                << error;
            ASSERT_TRUE(kvxrender::RunScene(triangles, kvxrender::kHardwarePath, &b, &error, dma))
                << error;
            const kvxrender::Comparison c = kvxrender::Compare(a, b, 0);
            EXPECT_TRUE(c.Matches()) << kvxrender::Describe(c, a, 0);
            // Not an empty picture that would match anyway.
            int lit = 0;
            for (std::uint32_t p : a.pixels) {
                lit += p != 0;
            }
            EXPECT_GT(lit, 500);
        }
    }
    gShape = nullptr;
}

} // namespace

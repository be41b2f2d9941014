// The GL demo's objects that keep client data in display lists, in a window of their own below
// the main one: a textured cube whose texture image is given inside its list (glTexImage2D with
// the default texture bound makes a texture the list owns and binds when it runs), and a mesh
// drawn from vertex arrays (a wavy grid by glDrawElements, a disc by glDrawArrays) compiled once,
// whose client arrays the program then overwrites: the list draws the same pixels, while the
// overwritten arrays drawn directly give another picture. With --immediate the same commands run
// directly, and the picture is the same.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/gldemo/sidewindow.h"

namespace {

constexpr LONG kWidth = 256, kHeight = 160;
constexpr int kTexSize = 16;
constexpr int kColumns = 12, kRows = 8; // grid cells
constexpr int kGridVertices = (kColumns + 1) * (kRows + 1);
constexpr int kFanVertices = 2 + 24;
// The mesh's half of the window, cleared between the draws the program compares.
constexpr GLint kMeshX = 128, kMeshY = 0, kMeshW = 128, kMeshH = 160;

// A 16 x 16 checker of 4 x 4 texels, orange and blue, with a white diagonal.
void CheckerImage(std::vector<GLubyte>* image) {
    image->assign(kTexSize * kTexSize * 3, 0);
    for (int y = 0; y < kTexSize; ++y) {
        for (int x = 0; x < kTexSize; ++x) {
            GLubyte* t = &(*image)[size_t(y * kTexSize + x) * 3];
            const bool orange = ((x / 4) + (y / 4)) % 2 == 0;
            t[0] = orange ? 255 : 40;
            t[1] = orange ? 140 : 90;
            t[2] = orange ? 20 : 220;
            if (x == y) {
                t[0] = t[1] = t[2] = 255;
            }
        }
    }
}

// The cube's commands: texturing on, the image into the bound texture (texture 0: in a list,
// a texture of the list's own), linear minification (no mipmaps), six faces with texture
// coordinates, texturing off.
void TexturedCube(const GLubyte* image) {
    static const GLfloat kCorners[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                              {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                              {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
                                              {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                              {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
                                              {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
    static const GLfloat kTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const GLfloat kShades[6] = {1.0f, 0.55f, 0.8f, 0.65f, 0.9f, 0.5f};
    glEnable(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTexSize, kTexSize, 0, GL_RGB, GL_UNSIGNED_BYTE, image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPushMatrix();
    glTranslatef(64.0f, 80.0f, 0.0f);
    glRotatef(25.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-35.0f, 0.0f, 1.0f, 0.0f);
    glScalef(33.0f, 33.0f, 33.0f);
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glColor3f(kShades[f], kShades[f], kShades[f]); // modulates the texture: a shade per face
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(kTexCoords[c]);
            glVertex3fv(kCorners[f][c]);
        }
    }
    glEnd();
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

// The mesh's client arrays: a grid of (12 + 1) x (8 + 1) vertices with a colour each and the
// indices of its triangles, and a disc as a fan of 24 triangles.
struct MeshArrays {
    std::vector<GLfloat> gridVertices; // x, y, z
    std::vector<GLubyte> gridColors;   // r, g, b
    std::vector<GLushort> indices;
    std::vector<GLfloat> fanVertices; // x, y
    std::vector<GLfloat> fanColors;   // r, g, b
};

void BuildMesh(MeshArrays* m) {
    m->gridVertices.clear();
    m->gridColors.clear();
    for (int row = 0; row <= kRows; ++row) {
        for (int col = 0; col <= kColumns; ++col) {
            const GLfloat u = GLfloat(col) / kColumns, v = GLfloat(row) / kRows;
            const GLfloat h = std::sin(6.2831853f * u) * std::cos(3.14159265f * v);
            m->gridVertices.insert(m->gridVertices.end(), {2.0f * u - 1.0f, 2.0f * v - 1.0f, h});
            m->gridColors.insert(
                m->gridColors.end(),
                {GLubyte(128 + 127 * h), GLubyte(60 + 150 * v), GLubyte(128 - 127 * h)});
        }
    }
    m->indices.clear();
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const GLushort a = GLushort(row * (kColumns + 1) + col), b = GLushort(a + 1),
                           c = GLushort(a + kColumns + 1), d = GLushort(c + 1);
            m->indices.insert(m->indices.end(), {a, b, d, a, d, c});
        }
    }
    m->fanVertices = {228.0f, 136.0f};
    m->fanColors = {1.0f, 1.0f, 0.8f};
    for (int i = 0; i <= kFanVertices - 2; ++i) {
        const GLfloat a = 6.2831853f * GLfloat(i) / GLfloat(kFanVertices - 2);
        m->fanVertices.insert(m->fanVertices.end(),
                              {228.0f + 17.0f * std::cos(a), 136.0f + 17.0f * std::sin(a)});
        m->fanColors.insert(m->fanColors.end(), {1.0f, 0.6f + 0.3f * std::cos(a), 0.1f});
    }
}

// New contents in the same memory: the grid turned upside down and grey, its triangles named
// from the other end, the disc moved and blue.
void OverwriteMesh(MeshArrays* m) {
    for (size_t i = 0; i < m->gridVertices.size(); i += 3) {
        m->gridVertices[i + 1] = -m->gridVertices[i + 1];
        m->gridVertices[i + 2] = -m->gridVertices[i + 2];
    }
    std::fill(m->gridColors.begin(), m->gridColors.end(), GLubyte(150));
    for (GLushort& index : m->indices) {
        index = GLushort(kGridVertices - 1 - index);
    }
    for (size_t i = 0; i < m->fanVertices.size(); i += 2) {
        m->fanVertices[i] -= 60.0f;
        m->fanVertices[i + 1] -= 100.0f;
    }
    std::fill(m->fanColors.begin(), m->fanColors.end(), 0.3f);
    for (size_t i = 2; i < m->fanColors.size(); i += 3) {
        m->fanColors[i] = 1.0f;
    }
}

// The mesh's commands: the grid by glDrawElements under a tilt, the disc by glDrawArrays. The
// array pointers are client state: set when the commands are compiled or run.
void Mesh(const MeshArrays& m) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.gridVertices.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, m.gridColors.data());
    glPushMatrix();
    glTranslatef(190.0f, 62.0f, 0.0f);
    glRotatef(-55.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 0.0f, 1.0f);
    glScalef(52.0f, 40.0f, 16.0f);
    glDrawElements(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_SHORT, m.indices.data());
    glPopMatrix();
    glVertexPointer(2, GL_FLOAT, 0, m.fanVertices.data());
    glColorPointer(3, GL_FLOAT, 0, m.fanColors.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, kFanVertices);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

std::vector<GLubyte> ReadMeshHalf() {
    std::vector<GLubyte> pixels(size_t(kMeshW) * kMeshH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kMeshX, kMeshY, kMeshW, kMeshH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

void ClearMeshHalf() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(kMeshX, kMeshY, kMeshW, kMeshH);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

long DifferentPixels(const std::vector<GLubyte>& a, const std::vector<GLubyte>& b) {
    long n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        n += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ? 1 : 0;
    }
    return n;
}

} // namespace

// Draws the objects in a window at (440, 256) of 256 x 160 (pixel format 4) and swaps; answers
// the number of failed checks. The context current before is current again afterwards.
int ListObjects(bool immediate) {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::printf("  FAILED: %s\n", what);
            ++failures;
        }
    };
    std::printf("objects with client data in display lists (a window at (440, 256), %ld x %ld):\n",
                long(kWidth), long(kHeight));
    gldemo::SideWindow window;
    const char* why = "";
    if (!gldemo::OpenSideWindow(440, 256, kWidth, kHeight, 4, &window, &why)) {
        check(false, why);
        return failures;
    }
    gldemo::PixelProjection(window);
    glClearColor(0.12f, 0.12f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    std::vector<GLubyte> image;
    CheckerImage(&image);
    MeshArrays arrays;
    BuildMesh(&arrays);
    if (immediate) {
        TexturedCube(image.data());
        Mesh(arrays);
        std::printf("  drawn directly: a cube textured from texture 0, a grid and a disc from "
                    "arrays\n");
    } else {
        const GLuint cube = glGenLists(2), mesh = cube + 1;
        glNewList(cube, GL_COMPILE);
        TexturedCube(image.data());
        glEndList();
        // The program reuses the image memory and texture 0: the list keeps its own texture.
        std::fill(image.begin(), image.end(), GLubyte(0));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTexSize, kTexSize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image.data());
        glCallList(cube);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        std::printf("  list %u: a cube whose texture image is in the list; texture 0 then "
                    "redefined black, the cube still checkered; GL_TEXTURE_BINDING_2D %d\n",
                    cube, bound);
        check(bound == 0, "a list texture is bound without a name");

        glNewList(mesh, GL_COMPILE);
        Mesh(arrays);
        glEndList();
        glCallList(mesh);
        const std::vector<GLubyte> before = ReadMeshHalf();
        OverwriteMesh(&arrays);
        ClearMeshHalf();
        Mesh(arrays);
        const long changed = DifferentPixels(before, ReadMeshHalf());
        ClearMeshHalf();
        glCallList(mesh);
        const long differ = DifferentPixels(before, ReadMeshHalf());
        std::printf("  list %u: a grid by glDrawElements and a disc by glDrawArrays; the arrays "
                    "overwritten: drawn directly they change %ld pixels, the list %ld\n",
                    mesh, changed, differ);
        check(changed > 1000, "the overwritten arrays draw another picture");
        check(differ == 0, "the list draws the same after its arrays were overwritten");
        glDeleteLists(cube, 2);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDisable(GL_DEPTH_TEST);
    check(glGetError() == GL_NO_ERROR, "no error from the list objects");
    check(SwapBuffers(window.hdc) != FALSE, "SwapBuffers of the list objects");
    gldemo::CloseSideWindow(&window);
    return failures;
}

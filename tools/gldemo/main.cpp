// The GL demo: a plain OpenGL program. The system side (the host, tools/glhost) boots the display
// driver on the emulated board in a 16-bit mode (the modes with OpenGL pixel formats) and records
// the OpenGL driver in the registry, as its installation does; the program itself, in a process
// of its own, uses only the OpenGL runtime's exports and the platform's window calls: on its
// window it chooses a pixel format, creates and binds a context (the runtime loads the driver)
// and calls gl* functions, printing what the driver answers: the load steps, the pixel formats
// and extension entries, the strings, limits and errors, a perspective view through a resized
// window with raster positions (one clipped by a user plane), selection hits, a feedback stream
// (with clipped outlines and lines, and hits for primitives), a lit and fogged raster colour,
// textures of two contexts sharing names, interleaved arrays and an evaluator map. Last come
// clears in scissor boxes, depth-tested flat and smooth triangles (one cut by a user clip plane,
// one by the scissor), points and lines over them (a field of point sizes, a grid, a polyline and
// a loop, cut at the window's edge), polygon modes, culling and polygon offset (an outlined lit
// cube, a culled cube, a two-sided surface whose back faces are outlined), filled shapes (a lit
// sphere of triangle strips, a fan, a row of quads and a polygon), compiled into display
// lists and drawn by calling them (--immediate draws them directly), and the swap that presents
// them after text drawn with glBitmap (plain, blended, XOR-ed, stencilled when the pixel format
// has a stencil buffer) and pixel rectangles (a corner of the scene read back, drawn zoomed, and
// the label copied), and the path the context drew on: the hardware path, whose command
// buffers the board executes, or the software path (--sw, or KVX_SW_RENDER set in the shell: the
// simulated processes start with the host's environment), which draws the clears, the text and the
// filled triangles, depth-tested and smooth-shaded (points, lines and polygon outlines not yet).
// Two windows of their own follow (listobjects.cpp, pixelsdemo.cpp): below the main one a cube
// whose texture image is in its display list and a mesh drawn from client arrays compiled once and
// then overwritten; left of it a scene antialiased with the accumulation buffer, an image copied
// zoomed, and a buffer region saved by one context and drawn back by another of the same window.
// The scan-out is written to a PNG. The board runs in DMA mode 0 (command buffers in AGP memory)
// or, with --dma 1, in DMA mode 1 (through the bus-interface block, which expands the chip's fan
// and strip packets).
//
// With --compare it draws instead one lit, textured scene at 1024 x 768 on both paths and compares
// the two pictures (tools/gldemo/compare.cpp).
//
//   kvxgldemo [--sw] [--out FILE] [--immediate] [--dump-lists] [--dma 0|1] [--compare]   (--sw: the
//   software path)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/opengl/glruntime.h"
#include "platform/ui/user.h"
#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tools/gldemo/compare.h"
#include "tools/glhost/glhost.h"

void LineField(); // linefield.cpp: widths, stipples and antialiased lines
// Parts in files of their own: each draws in a window of its own beside the main one and answers
// the number of its checks that failed.
int ListObjects(bool immediate); // listobjects.cpp
int PixelsDemo();                // pixelsdemo.cpp
void DrawStencilledXorOverlay(); // overlay.cpp: over the main scene, before the swap

namespace {

int gFailures = 0;
bool gImmediate = false; // draw the scene without display lists
bool gDumpLists = false; // print the ops of the scene's lists

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("  FAILED: %s\n", what);
        ++gFailures;
    }
}

const char* ErrorName(GLenum error) {
    switch (error) {
    case GL_NO_ERROR:
        return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "?";
    }
}

// ---- the program's parts ------------------------------------------------------------------------
int ChoosePixelFormat(HDC hdc) {
    const int count = DescribePixelFormat(hdc, 1, 0, nullptr);
    std::printf("pixel formats (%d):\n", count);
    int chosen = 0;
    bool chosenStencil = false;
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        DescribePixelFormat(hdc, i, sizeof pfd, &pfd);
        std::printf("  %d: %s, %u colour bits (%u-%u-%u at %u/%u/%u), %u alpha, %u depth, %u "
                    "stencil%s\n",
                    i, pfd.iPixelType == PFD_TYPE_RGBA ? "RGBA" : "colour index", pfd.cColorBits,
                    pfd.cRedBits, pfd.cGreenBits, pfd.cBlueBits, pfd.cRedShift, pfd.cGreenShift,
                    pfd.cBlueShift, pfd.cAlphaBits, pfd.cDepthBits, pfd.cStencilBits,
                    (pfd.dwFlags & PFD_DOUBLEBUFFER) ? ", double-buffered" : "");
        // The first double-buffered RGBA format with depth, one with stencil too when offered
        // (the overlay is stencilled).
        const bool fits = pfd.iPixelType == PFD_TYPE_RGBA && (pfd.dwFlags & PFD_DOUBLEBUFFER) &&
                          pfd.cDepthBits != 0;
        if (fits && (chosen == 0 || (!chosenStencil && pfd.cStencilBits != 0))) {
            chosen = i;
            chosenStencil = pfd.cStencilBits != 0;
        }
    }
    std::printf("  chosen: %d\n", chosen);
    return chosen;
}

void ListExtensionEntries() {
    std::printf("extension entries (wglGetProcAddress):\n");
    const char* names[] = {"glColorTableEXT",
                           "glColorSubTableEXT",
                           "glGetColorTableEXT",
                           "glGetColorTableParameterivEXT",
                           "glGetColorTableParameterfvEXT",
                           "glPointParameterfEXT",
                           "glPointParameterfvEXT",
                           "glNewBufferRegion",
                           "glDeleteBufferRegion",
                           "glReadBufferRegion",
                           "glDrawBufferRegion",
                           "glBufferRegionEnabled",
                           "glAddSwapHintRectWIN"};
    for (const char* name : names) {
        const PROC entry = wglGetProcAddress(name);
        std::printf("  %-31s %s\n", name, entry != nullptr ? "found" : "NULL");
        Check(entry != nullptr, name);
    }
    SetLastError(0);
    const PROC wrong = wglGetProcAddress("glcolortableext");
    std::printf("  %-31s %s, last error %lu\n", "glcolortableext", wrong ? "found" : "NULL",
                static_cast<unsigned long>(GetLastError()));
    Check(wrong == nullptr && GetLastError() == ERROR_PROC_NOT_FOUND, "wrong case refused");
}

void PrintStringsLimitsErrors() {
    std::printf("glGetString:\n");
    for (auto [name, text] : {std::pair{GL_VENDOR, "GL_VENDOR"},
                              {GL_RENDERER, "GL_RENDERER"},
                              {GL_VERSION, "GL_VERSION"},
                              {GL_EXTENSIONS, "GL_EXTENSIONS"}}) {
        const GLubyte* s = glGetString(name);
        std::printf("  %-13s \"%s\"\n", text, s != nullptr ? reinterpret_cast<const char*>(s) : "");
    }
    std::printf("implementation limits:\n");
    struct Limit {
        GLenum name;
        const char* text;
        int count;
    };
    const Limit limits[] = {
        {GL_MAX_TEXTURE_SIZE, "GL_MAX_TEXTURE_SIZE", 1},
        {GL_MAX_LIGHTS, "GL_MAX_LIGHTS", 1},
        {GL_MAX_CLIP_PLANES, "GL_MAX_CLIP_PLANES", 1},
        {GL_MAX_MODELVIEW_STACK_DEPTH, "GL_MAX_MODELVIEW_STACK_DEPTH", 1},
        {GL_MAX_PROJECTION_STACK_DEPTH, "GL_MAX_PROJECTION_STACK_DEPTH", 1},
        {GL_MAX_TEXTURE_STACK_DEPTH, "GL_MAX_TEXTURE_STACK_DEPTH", 1},
        {GL_MAX_ATTRIB_STACK_DEPTH, "GL_MAX_ATTRIB_STACK_DEPTH", 1},
        {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, "GL_MAX_CLIENT_ATTRIB_STACK_DEPTH", 1},
        {GL_MAX_NAME_STACK_DEPTH, "GL_MAX_NAME_STACK_DEPTH", 1},
        {GL_MAX_LIST_NESTING, "GL_MAX_LIST_NESTING", 1},
        {GL_MAX_EVAL_ORDER, "GL_MAX_EVAL_ORDER", 1},
        {GL_MAX_PIXEL_MAP_TABLE, "GL_MAX_PIXEL_MAP_TABLE", 1},
        {GL_MAX_VIEWPORT_DIMS, "GL_MAX_VIEWPORT_DIMS", 2},
        {GL_SUBPIXEL_BITS, "GL_SUBPIXEL_BITS", 1},
        {GL_RED_BITS, "GL_RED_BITS", 1},
        {GL_GREEN_BITS, "GL_GREEN_BITS", 1},
        {GL_BLUE_BITS, "GL_BLUE_BITS", 1},
        {GL_DEPTH_BITS, "GL_DEPTH_BITS", 1}};
    for (const Limit& l : limits) {
        GLint v[2] = {};
        glGetIntegerv(l.name, v);
        if (l.count == 2) {
            std::printf("  %-33s %d x %d\n", l.text, v[0], v[1]);
        } else {
            std::printf("  %-33s %d\n", l.text, v[0]);
        }
    }
    GLfloat range[2] = {};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    std::printf("  %-33s %g to %g\n", "GL_POINT_SIZE_RANGE", range[0], range[1]);
    glGetFloatv(GL_LINE_WIDTH_RANGE, range);
    std::printf("  %-33s %g to %g\n", "GL_LINE_WIDTH_RANGE", range[0], range[1]);

    std::printf("errors:\n");
    glEnable(0x1234);
    const GLenum bad = glGetError();
    std::printf("  glEnable(0x1234) leaves %s; then %s\n", ErrorName(bad), ErrorName(glGetError()));
    Check(bad == GL_INVALID_ENUM, "glEnable of an unknown capability");
    glBegin(GL_POINTS);
    glEnd();
    glViewport(0, 0, -1, 10);
    glLineWidth(-2.0f); // a second error: the first is kept
    const GLenum first = glGetError();
    std::printf("  glViewport(0, 0, -1, 10) then glLineWidth(-2) leave %s\n", ErrorName(first));
    Check(first == GL_INVALID_VALUE, "negative viewport width");
}

void PrintMatrix(const char* title, const GLfloat* m) {
    std::printf("  %s:\n", title);
    for (int r = 0; r < 4; ++r) {
        std::printf("    [%9.4f %9.4f %9.4f %9.4f]\n", m[r], m[4 + r], m[8 + r], m[12 + r]);
    }
}

void PrintRasterPosition(const char* what) {
    GLfloat p[4] = {};
    GLboolean valid = GL_FALSE;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    std::printf("  %-34s window (%.2f, %.2f, %.4f) w %.4f  %s\n", what, p[0], p[1], p[2], p[3],
                valid ? "valid" : "INVALID");
}

void TransformAndRasterPositions(HWND hwnd, HDC hdc, HGLRC context) {
    std::printf("transform:\n");
    // The window shrinks to 256 x 192; the context takes the new size at its next bind.
    RECTL r{};
    GetWindowRect(hwnd, &r);
    plat::wm::MoveWindow(hwnd, RECTL{r.left, r.top, r.left + 256, r.top + 192});
    wglMakeCurrent(hdc, context);
    glViewport(0, 0, 256, 192);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    std::printf("  window resized to 256 x 192; GL_VIEWPORT %d %d %d %d\n", vp[0], vp[1], vp[2],
                vp[3]);
    Check(vp[2] == 256 && vp[3] == 192, "viewport after the resize");

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -4.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    GLfloat p[16], m[16], c[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            GLfloat sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += p[4 * k + row] * m[4 * col + k];
            }
            c[4 * col + row] = sum;
        }
    }
    PrintMatrix("combined (projection x modelview: frustum, then 4 back, 30 degrees about y)", c);

    std::printf("raster positions:\n");
    glRasterPos3f(0.0f, 0.0f, 0.0f);
    PrintRasterPosition("(0, 0, 0)");
    glRasterPos3f(1.0f, 0.5f, 0.0f);
    PrintRasterPosition("(1, 0.5, 0)");
    glRasterPos3f(0.0f, 0.0f, 10.0f);
    PrintRasterPosition("(0, 0, 10) behind the eye");
    const GLdouble plane[4] = {-1.0, 0.0, 0.0, 0.5}; // keeps x <= 0.5
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glRasterPos3f(1.0f, 0.5f, 0.0f);
    GLboolean valid = GL_TRUE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    PrintRasterPosition("(1, 0.5, 0), plane x <= 0.5");
    Check(valid == GL_FALSE, "the user plane clips the raster position");
    glDisable(GL_CLIP_PLANE0);
}

void SelectionAndFeedback() {
    std::printf("selection (names 1-3 at three raster positions, 2 behind the eye):\n");
    GLuint buffer[64] = {};
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    const GLfloat positions[3][3] = {{-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}, {0.5f, 0.2f, 1.0f}};
    for (GLuint name = 1; name <= 3; ++name) {
        glLoadName(name);
        glRasterPos3fv(positions[name - 1]);
    }
    const GLint hits = glRenderMode(GL_RENDER);
    std::printf("  %d hit records:\n", hits);
    for (GLint h = 0, at = 0; h < hits && at < 64; ++h) {
        const GLuint names = buffer[at];
        std::printf("    names %u, depth %.6f .. %.6f:", names, buffer[at + 1] / 4294967295.0,
                    buffer[at + 2] / 4294967295.0);
        for (GLuint n = 0; n < names; ++n) {
            std::printf(" %u", buffer[at + 3 + n]);
        }
        std::printf("\n");
        at += 3 + static_cast<GLint>(names);
    }
    Check(hits == 2, "two hits");

    std::printf("feedback (GL_3D_COLOR: a pass-through, a bitmap, another pass-through):\n");
    GLfloat tokens[64] = {};
    glFeedbackBuffer(64, GL_3D_COLOR, tokens);
    glRenderMode(GL_FEEDBACK);
    glPassThrough(7.0f);
    glRasterPos3f(0.0f, 0.0f, 0.0f);
    const GLubyte bits[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows of one byte, packed
    glBitmap(8, 8, 0.0f, 0.0f, 8.0f, 0.0f, bits);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPassThrough(8.0f);
    const GLint count = glRenderMode(GL_RENDER);
    std::printf("  %d values:", count);
    for (GLint i = 0; i < count; ++i) {
        const GLfloat v = tokens[i];
        if (v == GLfloat(GL_PASS_THROUGH_TOKEN)) {
            std::printf(" PASS_THROUGH");
        } else if (v == GLfloat(GL_BITMAP_TOKEN)) {
            std::printf(" BITMAP");
        } else {
            std::printf(" %g", v);
        }
    }
    std::printf("\n  (the bitmap token follows once bitmaps are drawn)\n");

    // Primitives reach feedback and selection clipped to the viewport (an orthographic
    // projection of 320 x 240 onto it).
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    std::printf(
        "feedback (GL_2D: an outlined quad cut by the right edge, a line cut by the left):\n");
    glFeedbackBuffer(64, GL_2D, tokens);
    glRenderMode(GL_FEEDBACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    glVertex2f(280.0f, 40.0f);
    glVertex2f(360.0f, 40.0f);
    glVertex2f(360.0f, 80.0f);
    glVertex2f(280.0f, 80.0f);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_LINES);
    glVertex2f(10.0f, 10.0f);
    glVertex2f(-30.0f, 10.0f);
    glEnd();
    const GLint lineValues = glRenderMode(GL_RENDER);
    for (GLint i = 0; i + 4 < lineValues; i += 5) {
        std::printf("  %s (%g, %g) - (%g, %g)\n",
                    tokens[i] == GLfloat(GL_LINE_RESET_TOKEN) ? "LINE_RESET" : "LINE      ",
                    double(tokens[i + 1]), double(tokens[i + 2]), double(tokens[i + 3]),
                    double(tokens[i + 4]));
    }
    Check(lineValues == 30, "five outline segments of the cut quad and the cut line");

    std::printf("selection (name 1: a triangle left of the window, 2: a strip across its top):\n");
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    glBegin(GL_TRIANGLES);
    glVertex2f(-50.0f, 10.0f);
    glVertex2f(-10.0f, 10.0f);
    glVertex2f(-30.0f, 50.0f);
    glEnd();
    glLoadName(2);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(100.0f, 200.0f);
    glVertex2f(150.0f, 200.0f);
    glVertex2f(100.0f, 300.0f);
    glVertex2f(150.0f, 300.0f);
    glEnd();
    const GLint primitiveHits = glRenderMode(GL_RENDER);
    std::printf("  %d hit record%s, name %u\n", primitiveHits, primitiveHits == 1 ? "" : "s",
                buffer[3]);
    Check(primitiveHits == 1 && buffer[3] == 2, "one hit, for the strip");
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void LightingAndFog() {
    std::printf("lighting and fog (one white light from the viewer, red material, linear fog):\n");
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const GLfloat red[4] = {0.8f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, red);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glRasterPos3f(0.0f, 0.0f, 0.0f);
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_COLOR, color);
    std::printf("  lit raster colour    %.4f %.4f %.4f %.4f\n", color[0], color[1], color[2],
                color[3]);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 8.0f);
    const GLfloat fogColor[4] = {0.2f, 0.2f, 0.6f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    GLfloat fog[4] = {};
    glGetFloatv(GL_FOG_COLOR, fog);
    GLfloat start = 0.0f, end = 0.0f;
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    GLfloat distance = 0.0f;
    glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, color);
    const GLfloat f = (end - distance) / (end - start);
    std::printf(
        "  fog linear %.1f..%.1f, colour %.2f %.2f %.2f; raster distance %.4f, factor %.4f\n",
        start, end, fog[0], fog[1], fog[2], distance, f);
    std::printf("  fogged raster colour %.4f %.4f %.4f %.4f\n", f * color[0] + (1 - f) * fog[0],
                f * color[1] + (1 - f) * fog[1], f * color[2] + (1 - f) * fog[2], color[3]);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
}

void Textures(HDC hdc, HGLRC first) {
    std::printf("textures in two contexts sharing names:\n");
    HGLRC second = wglCreateContext(hdc);
    const BOOL shared = wglShareLists(first, second);
    std::printf("  wglShareLists: %s\n", shared ? "TRUE" : "FALSE");
    Check(shared != FALSE, "sharing into a fresh context");
    GLuint names[2] = {};
    glGenTextures(2, names);
    glBindTexture(GL_TEXTURE_2D, names[0]);
    GLubyte image[8 * 4 * 4];
    for (int i = 0; i < 8 * 4; ++i) {
        image[4 * i] = GLubyte(i * 8);
        image[4 * i + 1] = 0x40;
        image[4 * i + 2] = GLubyte(255 - i * 8);
        image[4 * i + 3] = 0xFF;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    GLint width = 0, height = 0, format = 0, bound = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPONENTS, &format);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    std::printf("  context 1: names %u %u, bound %d, level 0 %d x %d, internal format 0x%X\n",
                names[0], names[1], bound, width, height, format);
    GLubyte back[8 * 4 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    std::printf("  read back texel 5: %u %u %u %u (texels are kept once the hardware layer gives "
                "levels their layout)\n",
                back[20], back[21], back[22], back[23]);

    wglMakeCurrent(hdc, second);
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    const GLboolean isTexture = glIsTexture(names[1]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    std::printf("  context 2: bound %d, level 0 width %d, glIsTexture(%u) %s\n", bound, width,
                names[1], isTexture ? "TRUE" : "FALSE");
    Check(width == 8, "the shared texture in the second context");
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    std::printf("  minification filter 0x%X: incomplete without mipmaps\n", minFilter);
    wglMakeCurrent(hdc, first);
    wglDeleteContext(second);
    glDeleteTextures(2, names);
}

void ArraysAndEvaluators() {
    std::printf("interleaved arrays (GL_C3F_V3F, 4 vertices):\n");
    static const GLfloat data[4][6] = {
        {1, 0, 0, -1, -1, 0}, {0, 1, 0, 1, -1, 0}, {0, 0, 1, 1, 1, 0}, {1, 1, 1, -1, 1, 0}};
    glInterleavedArrays(GL_C3F_V3F, 0, data);
    GLint size = 0, stride = 0, type = 0;
    GLvoid* pointer = nullptr;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &type);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    std::printf(
        "  vertex array: %s, size %d, type 0x%X, stride %d, at data + %d bytes\n",
        glIsEnabled(GL_VERTEX_ARRAY) ? "enabled" : "disabled", size, type, stride,
        static_cast<int>(static_cast<const char*>(pointer) - reinterpret_cast<const char*>(data)));
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &size);
    glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &stride);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    std::printf(
        "  colour array: %s, size %d, stride %d, at data + %d bytes; normal array %s\n",
        glIsEnabled(GL_COLOR_ARRAY) ? "enabled" : "disabled", size, stride,
        static_cast<int>(static_cast<const char*>(pointer) - reinterpret_cast<const char*>(data)),
        glIsEnabled(GL_NORMAL_ARRAY) ? "enabled" : "disabled");
    glDrawArrays(GL_QUADS, 0, 4);

    std::printf("evaluator (GL_MAP1_VERTEX_3, a cubic on [0, 2]):\n");
    const GLfloat points[4][3] = {{-1, -1, 0}, {-0.5f, 1, 0}, {0.5f, -1, 0}, {1, 1, 0}};
    glMap1f(GL_MAP1_VERTEX_3, 0.0f, 2.0f, 3, 4, &points[0][0]);
    glEnable(GL_MAP1_VERTEX_3);
    GLint order = 0;
    GLfloat domain[2] = {}, coeff[12] = {};
    glGetMapiv(GL_MAP1_VERTEX_3, GL_ORDER, &order);
    glGetMapfv(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
    std::printf("  order %d, domain %g..%g, control points", order, domain[0], domain[1]);
    for (int i = 0; i < 4; ++i) {
        std::printf(" (%g, %g, %g)", coeff[3 * i], coeff[3 * i + 1], coeff[3 * i + 2]);
    }
    std::printf("\n  (array draws and meshes are drawn once primitive assembly lands)\n");
    Check(order == 4 && domain[1] == 2.0f, "the map as glGetMap reports it");
}

// Points and lines drawn by the chip over the clears, in window coordinates (an orthographic
// projection of the window's 320 x 240): a field of points of sizes 1 to 10, a grid of lines, a
// polyline along a wave and a loop around a circle, each longer than one vertex batch, the grid,
// the wave and the circle cut at the window's edge.
void PointsAndLines() {
    std::printf("points and lines on the chip:\n");
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glBegin(GL_LINES);
    glColor3f(0.3f, 0.3f, 0.6f);
    for (int x = 10; x < 320; x += 20) {
        glVertex2f(GLfloat(x) + 0.5f, -20.0f);
        glVertex2f(GLfloat(x) + 0.5f, 260.0f);
    }
    for (int y = 10; y < 240; y += 20) {
        glVertex2f(-20.0f, GLfloat(y) + 0.5f);
        glVertex2f(340.0f, GLfloat(y) + 0.5f);
    }
    glEnd();
    std::printf("  a grid of %d lines reaching beyond the window\n", 16 + 12);

    for (int size = 1; size <= 10; ++size) {
        glPointSize(GLfloat(size));
        glBegin(GL_POINTS);
        for (int row = 0; row < 3; ++row) {
            glColor3f(size & 1 ? 1.0f : 0.4f, size & 2 ? 1.0f : 0.4f, row == 1 ? 1.0f : 0.2f);
            glVertex2f(20.5f + GLfloat(size * 28), 200.5f - GLfloat(row * 16));
        }
        glEnd();
    }
    std::printf("  points of sizes 1 to 10\n");

    constexpr int kWaveVertices = 160;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kWaveVertices; ++i) {
        const GLfloat t = GLfloat(i) / GLfloat(kWaveVertices - 1);
        glColor3f(1.0f - t, t, 0.3f);
        glVertex2f(-10.0f + 340.0f * t, 90.0f + 70.0f * std::sin(t * 12.0f));
    }
    glEnd();
    std::printf("  a polyline of %d vertices\n", kWaveVertices);

    constexpr int kCircleVertices = 120;
    glBegin(GL_LINE_LOOP);
    glColor3f(1.0f, 0.9f, 0.2f);
    for (int i = 0; i < kCircleVertices; ++i) {
        const GLfloat a = GLfloat(i) * 6.2831853f / GLfloat(kCircleVertices);
        glVertex2f(290.0f + 60.0f * std::cos(a), 60.0f + 45.0f * std::sin(a));
    }
    glEnd();
    std::printf("  a loop of %d vertices cut by the right edge\n", kCircleVertices);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the points and lines");
}

// A cube of edge 2 around the origin: six faces, counter-clockwise seen from outside, with their
// normals and, when given, a colour each.
void Cube(const GLfloat (*colours)[3] = nullptr) {
    static const GLfloat kNormals[6][3] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                           {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
    static const GLfloat kCorners[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                              {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                              {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
                                              {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                              {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
                                              {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3fv(kNormals[f]);
        if (colours != nullptr) {
            glColor3fv(colours[f]);
        }
        for (const GLfloat* corner : kCorners[f]) {
            glVertex3fv(corner);
        }
    }
    glEnd();
}

// Polygon modes, culling and polygon offset, in window coordinates with a depth range that holds
// the objects: a lit cube with its outline drawn over it (the fill pushed back by polygon
// offset), a cube with back faces culled and each face in its own colour, and a rippled
// two-sided surface turned so that part of it shows its back, which is outlined.
void PolygonModes() {
    std::printf("polygon modes, culling and offset:\n");
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);

    glLoadIdentity();
    glTranslatef(60.0f, 170.0f, 0.0f);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(40.0f, 0.0f, 1.0f, 0.0f);
    glScalef(28.0f, 28.0f, 28.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const GLfloat blue[4] = {0.3f, 0.5f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, blue);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    Cube();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    Cube();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    std::printf("  a lit cube outlined over its offset fill\n");

    glLoadIdentity();
    glTranslatef(160.0f, 170.0f, 0.0f);
    glRotatef(-25.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(35.0f, 0.0f, 1.0f, 0.0f);
    glScalef(28.0f, 28.0f, 28.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    static const GLfloat kFaceColours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                               {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    Cube(kFaceColours);
    glDisable(GL_CULL_FACE);
    std::printf("  a cube with its back faces culled\n");

    glLoadIdentity();
    glTranslatef(262.0f, 178.0f, 0.0f);
    glRotatef(55.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(-20.0f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const GLfloat gold[4] = {1.0f, 0.8f, 0.2f, 1.0f}, green[4] = {0.2f, 1.0f, 0.3f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, gold);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, green);
    // The back faces turn from the light: a stronger ambient light shows their outlines.
    const GLfloat strongAmbient[4] = {0.8f, 0.8f, 0.8f, 1.0f},
                  ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, strongAmbient);
    glPolygonMode(GL_BACK, GL_LINE);
    for (int row = 0; row < 6; ++row) {
        glBegin(GL_QUAD_STRIP);
        for (int col = 0; col <= 12; ++col) {
            for (int k = 1; k >= 0; --k) {
                const GLfloat u = GLfloat(col) / 12.0f, v = GLfloat(row + k) / 6.0f;
                const GLfloat phase = 6.2831853f * u;
                glNormal3f(-1.6f * std::cos(phase), 0.0f, 1.0f);
                glVertex3f(80.0f * u - 40.0f, 50.0f * v - 25.0f, 20.0f * std::sin(phase));
            }
        }
        glEnd();
    }
    glPolygonMode(GL_BACK, GL_FILL);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    std::printf("  a rippled two-sided surface, its back faces outlined\n");

    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the polygon modes");
}

// Triangles on the chip: a flat-shaded and a smooth-shaded fan of GL_TRIANGLES crossing in depth
// (the depth test decides which shows), a smooth triangle reaching beyond the window's left edge
// and cut by a user clip plane, and a flat one under the scissor test, which the driver clips as a
// plane too.
void Triangles() {
    std::printf("triangles on the chip:\n");
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    constexpr int kSlices = 12;
    for (int face = 0; face < 2; ++face) {
        glShadeModel(face == 0 ? GL_FLAT : GL_SMOOTH);
        const GLfloat cx = face == 0 ? 130.0f : 190.0f;
        const GLfloat depth = face == 0 ? 0.2f : -0.2f; // the right one leans through the left
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < kSlices; ++i) {
            const GLfloat a0 = GLfloat(i) * 6.2831853f / kSlices;
            const GLfloat a1 = GLfloat(i + 1) * 6.2831853f / kSlices;
            glColor3f(1.0f, 1.0f, 1.0f);
            glVertex3f(cx, 120.0f, depth);
            glColor3f(0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0), face);
            glVertex3f(cx + 70.0f * std::cos(a0), 120.0f + 70.0f * std::sin(a0),
                       depth + (face == 0 ? -0.6f : 0.6f) * std::cos(a0));
            glColor3f(0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1), face);
            glVertex3f(cx + 70.0f * std::cos(a1), 120.0f + 70.0f * std::sin(a1),
                       depth + (face == 0 ? -0.6f : 0.6f) * std::cos(a1));
        }
        glEnd();
    }
    std::printf("  two fans of %d triangles, flat and smooth, crossing in depth\n", kSlices);

    const GLdouble plane[4] = {1.0, -1.0, 0.0, 40.0}; // keeps y <= x + 40
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.2f, 0.2f);
    glVertex3f(-60.0f, 10.0f, -0.5f);
    glColor3f(0.2f, 1.0f, 0.2f);
    glVertex3f(150.0f, 20.0f, -0.5f);
    glColor3f(0.2f, 0.2f, 1.0f);
    glVertex3f(40.0f, 230.0f, -0.5f);
    glEnd();
    glDisable(GL_CLIP_PLANE0);
    std::printf("  a triangle beyond the left edge, cut by the plane y <= x + 40\n");

    glEnable(GL_SCISSOR_TEST);
    glScissor(230, 20, 70, 60);
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    glColor3f(0.9f, 0.9f, 0.2f);
    glVertex3f(200.0f, 0.0f, -0.9f);
    glVertex3f(330.0f, 40.0f, -0.9f);
    glVertex3f(250.0f, 110.0f, -0.9f);
    glEnd();
    glDisable(GL_SCISSOR_TEST);
    glShadeModel(GL_SMOOTH);
    std::printf("  a flat triangle inside the scissor box (230, 20) 70 x 60\n");

    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the triangles");
}

// Text drawn with glBitmap from a 5 x 7 font (rows bottom-up, one byte each, the leftmost pixel in
// the top bit): plain, blended at half alpha over what is there, XOR-ed with the logic op, and,
// when the pixel format has a stencil buffer, a box drawn only where stencilled text wrote.
void BitmapText() {
    std::printf("bitmap text:\n");
    static const GLubyte kK[7] = {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88};
    static const GLubyte kV[7] = {0x20, 0x50, 0x50, 0x88, 0x88, 0x88, 0x88};
    static const GLubyte kX[7] = {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88};
    const GLubyte* const word[] = {kK, kV, kX};
    auto text = [&word](GLfloat x, GLfloat y) {
        glRasterPos2f(x, y);
        for (const GLubyte* glyph : word) {
            glBitmap(5, 7, 0.0f, 0.0f, 7.0f, 0.0f, glyph);
        }
    };
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glColor3f(1.0f, 1.0f, 1.0f);
    text(30.0f, 200.0f);
    std::printf("  plain white text at (30, 200)\n");

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 0.0f, 1.0f, 0.5f);
    text(30.0f, 60.0f);
    glDisable(GL_BLEND);
    std::printf("  magenta text blended at half alpha over the red box at (30, 60)\n");

    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glColor3f(1.0f, 1.0f, 1.0f);
    text(110.0f, 90.0f);
    glDisable(GL_COLOR_LOGIC_OP);
    std::printf("  white text XOR-ed over the red and green boxes at (110, 90)\n");

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits != 0) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        text(200.0f, 30.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glColor3f(0.0f, 1.0f, 1.0f);
        static const GLubyte kBlock[7] = {0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8};
        glRasterPos2f(200.0f, 30.0f);
        for (int i = 0; i < 3; ++i) {
            glBitmap(5, 7, 0.0f, 0.0f, 7.0f, 0.0f, kBlock);
        }
        glDisable(GL_STENCIL_TEST);
        std::printf("  cyan blocks drawn through the stencil of text at (200, 30)\n");
    } else {
        std::printf("  (the pixel format has no stencil buffer: no stencilled text)\n");
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the bitmap text");
}

// Pixel rectangles over the drawn scene: a corner of it read back with glReadPixels, drawn twice
// as large with glDrawPixels in the top right of the window, and the white label copied just
// below itself with glCopyPixels.
void PixelRectangles() {
    std::printf("pixel rectangles:\n");
    // Window coordinates in pixels: the text's 320 x 240 units map onto the viewport.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint w = viewport[2], h = viewport[3];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, double(w), 0.0, double(h), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    constexpr GLsizei kW = 40, kH = 30;
    std::vector<GLubyte> corner(size_t(kW) * kH * 3);
    glReadPixels(20, 20, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
    const GLubyte* first = corner.data();
    std::printf("  read %d x %d at (20, 20): the first pixel (%u, %u, %u)\n", kW, kH, first[0],
                first[1], first[2]);
    const GLint zoomedX = w - 2 * kW - 4, zoomedY = h - 2 * kH - 4;
    glRasterPos2i(zoomedX, zoomedY);
    glPixelZoom(2.0f, 2.0f);
    glDrawPixels(kW, kH, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
    glPixelZoom(1.0f, 1.0f);
    std::printf("  drawn twice as large at (%d, %d)\n", zoomedX, zoomedY);

    // The white label's box: it starts at (30, 200) of the text's units, three glyphs of 5 x 7
    // pixels 7 apart.
    const GLint labelX = 30 * w / 320 - 2, labelY = 200 * h / 240 - 2;
    glRasterPos2i(labelX, labelY - 12);
    glCopyPixels(labelX, labelY, 23, 11, GL_COLOR);
    std::printf("  the label's %d x %d box at (%d, %d) copied to (%d, %d)\n", 23, 11, labelX,
                labelY, labelX, labelY - 12);

    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the pixel rectangles");
}

// Clears drawn by the board's blitter into the window's back buffer: a dark blue frame, then a
// few colours in scissor boxes (one partly outside the window) and a depth clear.
void Clears() {
    std::printf("clears on the chip:\n");
    glClearColor(0.1f, 0.1f, 0.4f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    struct Box {
        GLint x, y;
        GLsizei w, h;
        GLfloat r, g, b;
    } boxes[] = {{20, 20, 120, 80, 1.0f, 0.0f, 0.0f},
                 {100, 60, 120, 100, 0.0f, 1.0f, 0.0f},
                 {180, 120, 80, 60, 1.0f, 1.0f, 0.0f},
                 {200, 150, 120, 120, 1.0f, 1.0f, 1.0f}}; // partly outside: clipped
    glEnable(GL_SCISSOR_TEST);
    for (const Box& b : boxes) {
        glScissor(b.x, b.y, b.w, b.h);
        glClearColor(b.r, b.g, b.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        std::printf("  scissor (%d, %d) %d x %d cleared to (%g, %g, %g)\n", b.x, b.y, b.w, b.h,
                    double(b.r), double(b.g), double(b.b));
    }
    glDisable(GL_SCISSOR_TEST);
}

// Filled shapes drawn by the chip over the rest, in window coordinates with a depth test of their
// own: a lit sphere of triangle strips (one strip per band of latitude, each longer than a vertex
// batch), a fan around a hub, a row of quads and a polygon. In DMA mode 1 the fans and strips
// leave the driver as the chip's own fan and strip packets, which the bus-interface block expands;
// in DMA mode 0 as triangle lists. The picture is the same.
void Shapes() {
    std::printf("filled shapes on the chip:\n");
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);

    constexpr GLfloat kPi = 3.14159265f;
    constexpr int kBands = 12, kSegments = 48;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat lightAt[4] = {-1.0f, 1.0f, 1.0f, 0.0f};
    const GLfloat material[4] = {0.3f, 0.6f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightAt);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    for (int band = 0; band < kBands; ++band) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= kSegments; ++i) {
            const GLfloat around = 2.0f * kPi * GLfloat(i) / GLfloat(kSegments);
            for (int edge = 1; edge >= 0; --edge) {
                const GLfloat down = kPi * GLfloat(band + edge) / GLfloat(kBands);
                const GLfloat nx = std::sin(down) * std::cos(around);
                const GLfloat ny = std::cos(down);
                const GLfloat nz = std::sin(down) * std::sin(around);
                glNormal3f(nx, ny, nz);
                glVertex3f(268.0f + 42.0f * nx, 58.0f + 42.0f * ny, 42.0f * nz);
            }
        }
        glEnd();
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    std::printf("  a lit sphere of %d triangle strips of %d vertices\n", kBands,
                2 * (kSegments + 1));

    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(270.0f, 196.0f, 0.0f);
    for (int i = 0; i <= 24; ++i) {
        const GLfloat a = 2.0f * kPi * GLfloat(i) / 24.0f;
        glColor3f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.3f);
        glVertex3f(270.0f + 36.0f * std::cos(a), 196.0f + 26.0f * std::sin(a), 0.0f);
    }
    glEnd();
    std::printf("  a fan of 24 triangles\n");

    glBegin(GL_QUADS);
    for (int q = 0; q < 5; ++q) {
        const GLfloat x = 88.0f + 26.0f * GLfloat(q);
        glColor3f(0.2f * GLfloat(q), 0.8f, 1.0f - 0.2f * GLfloat(q));
        glVertex3f(x, 6.0f, 0.0f);
        glVertex3f(x + 20.0f, 6.0f, 0.0f);
        glColor3f(1.0f, 0.3f, 0.2f);
        glVertex3f(x + 20.0f, 30.0f, 0.0f);
        glVertex3f(x, 30.0f, 0.0f);
    }
    glEnd();
    std::printf("  a row of 5 quads\n");

    glBegin(GL_POLYGON);
    for (int i = 0; i < 9; ++i) {
        const GLfloat a = 2.0f * kPi * GLfloat(i) / 9.0f;
        glColor3f(1.0f, 0.8f - 0.08f * GLfloat(i), 0.1f * GLfloat(i));
        glVertex3f(200.0f + 24.0f * std::cos(a), 196.0f + 24.0f * std::sin(a), 10.0f);
    }
    glEnd();
    std::printf("  a polygon of 9 vertices\n");

    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Check(glGetError() == GL_NO_ERROR, "no error from the filled shapes");
}

// The scene, part by part.
void (*const kSceneParts[])() = {Clears,       Triangles, PointsAndLines,
                                 PolygonModes, Shapes,    LineField};
constexpr GLsizei kScenePartCount = GLsizei(sizeof(kSceneParts) / sizeof(kSceneParts[0]));

// The scene drawn from display lists: one list for each part and one more that calls them all;
// with --immediate the parts are drawn as they come, which gives the same picture. With
// --dump-lists the driver writes each list it stores to the debug output (KVX_DUMP_LISTS), and
// the program prints those lines.
void ClearsAndSwap(HDC hdc) {
    if (gImmediate) {
        for (auto part : kSceneParts) {
            part();
        }
    } else {
        const GLuint base = glGenLists(kScenePartCount + 1);
        const GLuint all = base + GLuint(kScenePartCount);
        plat::ClearDebugLog();
        for (GLsizei i = 0; i < kScenePartCount; ++i) {
            glNewList(base + GLuint(i), GL_COMPILE);
            kSceneParts[i]();
            glEndList();
        }
        glNewList(all, GL_COMPILE);
        for (GLsizei i = 0; i < kScenePartCount; ++i) {
            glCallList(base + GLuint(i));
        }
        glEndList();
        std::printf("display lists %u to %u compiled from the scene, drawn by calling list %u:\n",
                    base, all - 1, all);
        if (gDumpLists) {
            for (const std::string& line : plat::DebugLog()) {
                if (line.rfind("kvxicd: ", 0) == 0) {
                    std::printf("  %s\n", line.c_str() + 8);
                }
            }
        }
        glCallList(all);
        std::printf("  glIsList(%u): %s\n", all, glIsList(all) ? "TRUE" : "FALSE");
        glDeleteLists(base, kScenePartCount + 1);
        Check(glIsList(base) == GL_FALSE, "the lists deleted");
    }
    if (gImmediate) {
        BitmapText();
    } else {
        // The labels' glBitmap commands keep their glyphs in the list, read with the unpack
        // alignment the text sets while it is compiled.
        const GLuint labels = glGenLists(1);
        glNewList(labels, GL_COMPILE);
        BitmapText();
        glEndList();
        glCallList(labels);
        glDeleteLists(labels, 1);
    }
    PixelRectangles();
    DrawStencilledXorOverlay(); // overlay.cpp
    const BOOL swapped = SwapBuffers(hdc);
    std::printf("SwapBuffers: %s (glFlush dispatched the DMA buffer; the display driver presented "
                "the back buffer)\n",
                swapped ? "TRUE" : "FALSE");
    Check(swapped != FALSE, "SwapBuffers");
    Check(glGetError() == GL_NO_ERROR, "no error from the clears");
}

// The program, in its own process: everything on the window the host made for it.
void RunProgram(const glhost::ProgramWindow& window) {
    const HWND hwnd = window.hwnd;
    const HDC hdc = window.hdc;
    std::printf("window 0x%lX at (%ld, %ld), %ld x %ld\n",
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)),
                static_cast<long>(window.client.left), static_cast<long>(window.client.top),
                static_cast<long>(window.client.right - window.client.left),
                static_cast<long>(window.client.bottom - window.client.top));
    const int format = ChoosePixelFormat(hdc);
    Check(format != 0 && SetPixelFormat(hdc, format, nullptr), "SetPixelFormat");

    plat::ClearDebugLog();
    const HGLRC context = wglCreateContext(hdc);
    std::printf("load steps:\n");
    for (const std::string& line : plat::DebugLog()) {
        if (line.rfind("OpenGL runtime: ", 0) == 0) {
            std::printf("  %s\n", line.c_str() + 16);
        }
    }
    Check(context != nullptr, "wglCreateContext");
    if (context == nullptr) {
        return;
    }
    const BOOL current = wglMakeCurrent(hdc, context);
    std::printf("context created and made current: %s\n", current ? "yes" : "no");
    Check(current != FALSE, "wglMakeCurrent");

    ListExtensionEntries();
    PrintStringsLimitsErrors();
    TransformAndRasterPositions(hwnd, hdc, context);
    SelectionAndFeedback();
    LightingAndFog();
    Textures(hdc, context);
    ArraysAndEvaluators();

    glFinish();
    ClearsAndSwap(hdc);
    gFailures += ListObjects(gImmediate);
    gFailures += PixelsDemo();
    std::printf("glGetError at the end: %s\n", ErrorName(glGetError()));
    wglMakeCurrent(nullptr, nullptr);
    Check(wglDeleteContext(context) != FALSE, "wglDeleteContext");
}

} // namespace

int main(int argc, char** argv) {
    std::string out = "gldemo.png";
    bool software = false;
    bool compare = false;
    ULONG dma = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--sw") == 0) {
            software = true;
        } else if (std::strcmp(argv[i], "--compare") == 0) {
            compare = true;
        } else if (std::strcmp(argv[i], "--immediate") == 0) {
            gImmediate = true;
        } else if (std::strcmp(argv[i], "--dump-lists") == 0) {
            gDumpLists = true;
        } else if (std::strcmp(argv[i], "--dma") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0)) {
            dma = ULONG(argv[++i][0] - '0');
        } else {
            std::fprintf(stderr, "usage: kvxgldemo [--sw] [--out FILE] [--immediate] "
                                 "[--dump-lists] [--dma 0|1] [--compare]\n");
            return 2;
        }
    }
    if (compare) {
        return gldemo::RunComparison(out, dma);
    }
    glhost::Host host({800, 600, 16, dma});
    if (!host.Booted()) {
        std::fprintf(stderr, "kvxgldemo: the display driver did not start\n");
        return 1;
    }
    std::printf("display: 800x600x16 on the emulated board, DMA mode %lu\n",
                static_cast<unsigned long>(dma));
    if (software) {
        // As KVX_SW_RENDER set in the shell: every OpenGL context renders in software.
        plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "1");
    }
    if (gDumpLists) {
        plat::win32::SetEnvironmentVariableForAll("KVX_DUMP_LISTS", "1");
    }

    const RECTL screen = plat::wm::ScreenRect();
    const LONG x = screen.right - 360, y = 40;
    std::string failure;
    Check(host.Run({x, y, 320, 240, 0, false}, RunProgram, &failure), failure.c_str());
    // On the hardware path the context's first command buffer loads the window's colour buffer
    // into the chip's 3D register file; the software path draws in the process and never does.
    const board::BufferDescriptor color = host.Board().ColorBuffer();
    if (color.offset != 0 || color.format != 0) {
        std::printf("rendering path: hardware (the 3D engine took the colour buffer at 0x%X)\n",
                    color.offset);
    } else {
        std::printf("rendering path: software (the 3D engine never took a colour buffer)\n");
    }
    if (host.Board().StreamErrorCount() != 0) {
        Check(false, "the board found errors in the command stream");
    }
    if (host.Board().WritePng(out)) {
        std::printf("wrote %s\n", out.c_str());
    } else {
        Check(false, "writing the PNG");
    }
    const std::string leaks = host.Shutdown();
    if (!leaks.empty()) {
        std::printf("  left behind: %s\n", leaks.c_str());
    }
    Check(leaks.empty(), "the drivers' resources released");
    std::printf("%s\n",
                gFailures == 0 ? "the GL demo ran as expected" : "the GL demo found failures");
    return gFailures == 0 ? 0 : 1;
}

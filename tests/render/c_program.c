/* A C program on the OpenGL runtime: it includes GL/gl.h as an application does, compiled as C89
 * without extensions, and draws and queries through the runtime's exports. */
#include "c_program.h"

#include <GL/gl.h>
#include <string.h>

/* Classic GL 1.1 programs test the version macros and compile a fallback without them. */
#if !defined(GL_VERSION_1_0) || !defined(GL_VERSION_1_1)
#error "GL/gl.h does not declare OpenGL 1.1"
#endif

/* The scalar types have the sizes the interface fixes. */
typedef char kTypeSizesHold[(sizeof(GLenum) == 4 && sizeof(GLboolean) == 1 &&
                             sizeof(GLbitfield) == 4 && sizeof(GLbyte) == 1 &&
                             sizeof(GLshort) == 2 && sizeof(GLint) == 4 && sizeof(GLsizei) == 4 &&
                             sizeof(GLushort) == 2 && sizeof(GLfloat) == 4 && sizeof(GLclampd) == 8)
                                ? 1
                                : -1];

void CProgramColourBars(GLsizei width, GLsizei height) {
    GLint i;
    const GLsizei bar = width / 8;
    glEnable(GL_SCISSOR_TEST);
    for (i = 0; i < 8; ++i) {
        glScissor(i * bar, 0, i == 7 ? width - 7 * bar : bar, height);
        glClearColor((i & 4) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 1) ? 1.0f : 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

/* Whether the space-separated list holds the name as a whole word. */
static int HasWord(const char* list, const char* name) {
    const size_t length = strlen(name);
    const char* at = list;
    while ((at = strstr(at, name)) != NULL) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0)) {
            return 1;
        }
        at += length;
    }
    return 0;
}

int CProgramChecks(GLsizei width, GLsizei height) {
    int failed = 0;
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    GLint viewport[4] = {0, 0, 0, 0};
    GLint mode = 0;
    GLboolean scissor = GL_TRUE;

    if (version == NULL || strncmp(version, "1.1", 3) != 0) {
        failed |= kCProgramVersion;
    }
    if (extensions == NULL
#ifdef GL_EXT_bgra
        || !HasWord(extensions, "GL_EXT_bgra")
#endif
#ifdef GL_EXT_point_parameters
        || !HasWord(extensions, "GL_EXT_point_parameters")
#endif
#ifdef GL_EXT_paletted_texture
        || !HasWord(extensions, "GL_EXT_paletted_texture")
#endif
#ifdef GL_EXT_shared_texture_palette
        || !HasWord(extensions, "GL_EXT_shared_texture_palette")
#endif
#ifdef GL_KTX_buffer_region
        || !HasWord(extensions, "GL_KTX_buffer_region")
#endif
#ifdef GL_WIN_swap_hint
        || !HasWord(extensions, "GL_WIN_swap_hint")
#endif
    ) {
        failed |= kCProgramExtensions;
    }

    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetBooleanv(GL_SCISSOR_TEST, &scissor);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != width || viewport[3] != height ||
        mode != (GLint)GL_MODELVIEW || scissor != GL_FALSE ||
        GL_TEXTURE_INTERNAL_FORMAT != GL_TEXTURE_COMPONENTS || GL_LOGIC_OP != GL_INDEX_LOGIC_OP) {
        failed |= kCProgramQueries;
    }

    glMatrixMode(GL_COMPILE); /* a list mode, no matrix mode */
    if (glGetError() != GL_INVALID_ENUM || glGetError() != GL_NO_ERROR) {
        failed |= kCProgramErrors;
    }
    return failed;
}

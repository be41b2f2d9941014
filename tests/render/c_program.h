/* The render tests' C program (c_program.c): a scene and the checks of what a C program sees of
 * the runtime through GL/gl.h. Read by the C and the C++ compilers. */
#ifndef KVX_TESTS_RENDER_C_PROGRAM_H
#define KVX_TESTS_RENDER_C_PROGRAM_H

#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Eight vertical colour bars, one scissored clear each: bar i is red when bit 2 of i is set,
 * green with bit 1, blue with bit 0, from black (bar 0) on the left to white (bar 7). */
void CProgramColourBars(GLsizei width, GLsizei height);

/* What a C program sees through GL/gl.h with a context current: the bits of the checks that
 * failed, 0 when all held. */
enum {
    kCProgramVersion = 1,    /* GL_VERSION starts with "1.1" */
    kCProgramExtensions = 2, /* every extension the header names is in GL_EXTENSIONS */
    kCProgramQueries = 4,    /* the viewport is the window, the 1.1 names answer */
    kCProgramErrors = 8      /* a bad enumerant leaves GL_INVALID_ENUM, once */
};
int CProgramChecks(GLsizei width, GLsizei height);

#ifdef __cplusplus
}
#endif

#endif

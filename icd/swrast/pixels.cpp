// A drawable's pixel read and write procedures by colour depth: a pixel is its bytes as one
// integer, least significant byte first, as the frame buffer stores it.
#include "swrast/swrast.h"

GLuint __glSwGetPixel8(const GLubyte* pixel) {
    return pixel[0];
}
void __glSwPutPixel8(GLubyte* pixel, GLuint value) {
    pixel[0] = GLubyte(value);
}
GLuint __glSwGetPixel16(const GLubyte* pixel) {
    return GLuint(pixel[0]) | GLuint(pixel[1]) << 8;
}
void __glSwPutPixel16(GLubyte* pixel, GLuint value) {
    pixel[0] = GLubyte(value);
    pixel[1] = GLubyte(value >> 8);
}
GLuint __glSwGetPixel24(const GLubyte* pixel) {
    return GLuint(pixel[0]) | GLuint(pixel[1]) << 8 | GLuint(pixel[2]) << 16;
}
void __glSwPutPixel24(GLubyte* pixel, GLuint value) {
    pixel[0] = GLubyte(value);
    pixel[1] = GLubyte(value >> 8);
    pixel[2] = GLubyte(value >> 16);
}
GLuint __glSwGetPixel32(const GLubyte* pixel) {
    return GLuint(pixel[0]) | GLuint(pixel[1]) << 8 | GLuint(pixel[2]) << 16 |
           GLuint(pixel[3]) << 24;
}
void __glSwPutPixel32(GLubyte* pixel, GLuint value) {
    pixel[0] = GLubyte(value);
    pixel[1] = GLubyte(value >> 8);
    pixel[2] = GLubyte(value >> 16);
    pixel[3] = GLubyte(value >> 24);
}

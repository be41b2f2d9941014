// The vertex pipeline's procedures that the state machine installs or calls: the generic Begin
// procedures and the polygon clippers, the clip-interpolation pickers, the hardware
// vertex-procedure picker, the hardware scissor emulation and the hardware template's Begin,
// End and Vertex slots. Named placeholders until the vertex pipeline is built (placeholders.cpp),
// but for the picker's way choice (pick.cpp, interim) and the colour-scale switch
// (colorscale.cpp).
#pragma once

#include "IcdTypes.h"

void __glBeginPoints(__GLContext* gc);
void __glBeginLines(__GLContext* gc);
void __glBeginLineLoop(__GLContext* gc);
void __glBeginLineStrip(__GLContext* gc);
void __glBeginTriangles(__GLContext* gc);
void __glBeginTriangleStrip(__GLContext* gc);
void __glBeginTriangleFan(__GLContext* gc);
void __glBeginQuads(__GLContext* gc);
void __glBeginQuadStrip(__GLContext* gc);
void __glBeginPolygon(__GLContext* gc);
void __glClipPolygon(__GLContext* gc, __GLGenericVertex** vertices, GLint count);
void __glClipTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                      __GLGenericVertex* c);
void __glPickClipInterp(__GLContext* gc);
void __glHwPickClipInterp(__GLContext* gc);
void __glHwPickVertexProcs(__GLContext* gc);
void __glHwScissorChanged(__GLContext* gc);
void __glHwBegin(GLenum mode);
// The Begin of contexts that light, generate texture coordinates or have a texture matrix.
void __glHwBeginGeneral(GLenum mode);
void __glHwEnd();
void __glHwVertex2f(GLfloat x, GLfloat y);
void __glHwVertex3f(GLfloat x, GLfloat y, GLfloat z);
void __glHwVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
// Make the software or the hardware colour scale of every colour buffer the active one, and
// rescale the stored colours (current, raster, fog, lighting, texture environment, clear) to it.
void __glUseSoftwareColorScale(__GLContext* gc);
void __glUseHardwareColorScale(__GLContext* gc);
// Fills the context's primitive decomposition procedures (primitiveProcs).
void __glHwInitPrimitiveProcs(__GLContext* gc);

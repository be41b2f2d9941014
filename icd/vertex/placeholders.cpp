// Named placeholders for the vertex pipeline: the generic Begin and End with the primitive
// assembly, the polygon clippers and clip-interpolation pickers. Each does nothing until the
// vertex pipeline replaces it.
#include "spine/immediate.h"
#include "vertex/vertex.h"

// Placeholders until the generic Begin, End and primitive assembly land.
void __glImmBegin(GLenum) {}
void __glImmEnd() {}
void __glBeginPoints(__GLContext*) {}
void __glBeginLines(__GLContext*) {}
void __glBeginLineLoop(__GLContext*) {}
void __glBeginLineStrip(__GLContext*) {}
void __glBeginTriangles(__GLContext*) {}
void __glBeginTriangleStrip(__GLContext*) {}
void __glBeginTriangleFan(__GLContext*) {}
void __glBeginQuads(__GLContext*) {}
void __glBeginQuadStrip(__GLContext*) {}
void __glBeginPolygon(__GLContext*) {}

// Placeholders until polygon clipping and clip interpolation land.
void __glClipPolygon(__GLContext*, __GLGenericVertex**, GLint) {}
void __glClipTriangle(__GLContext*, __GLGenericVertex*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glPickClipInterp(__GLContext*) {}

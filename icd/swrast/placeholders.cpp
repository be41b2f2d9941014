// Named placeholders for the software rasteriser and its buffers: the buffer records' procedures,
// buffer teardown, the fragment pickers' work, span stages, the primitive procedures of both vertex
// kinds and bitmaps. Each does nothing (draws nothing, stores
// nothing) until the software rasteriser replaces it.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "swrast/swrast.h"

// Placeholders until the software lines land.
void __glSwRenderLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glSwRenderAntialiasedLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}

// Placeholders until the software lines and the software-path clipping land.
void __glSwRenderLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwRenderAntialiasedLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwClipPolygonHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*, GLuint, __GLVertex*) {
}

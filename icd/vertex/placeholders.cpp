// Named placeholders for the vertex pipeline: the hardware clip-interpolation picker and the
// hardware scissor emulation. Each does nothing until the hardware vertex procedures replace it.
#include "spine/immediate.h"
#include "vertex/vertex.h"

// Placeholder until the hardware clip interpolators land.
void __glHwPickClipInterp(__GLContext*) {}

// Placeholder until the hardware vertex procedures land: no scissor planes are written.
void __glHwScissorChanged(__GLContext*) {}

// Named placeholder for the vertex pipeline: the hardware scissor emulation. It does nothing until
// the hardware vertex procedures replace it.
#include "spine/immediate.h"
#include "vertex/vertex.h"

// Placeholder until the hardware vertex procedures land: no scissor planes are written.
void __glHwScissorChanged(__GLContext*) {}

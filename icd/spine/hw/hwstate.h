// The hardware state hooks (hook slots 15-31): run by the state-hook queue before the next
// primitive, clear, bitmap or pixel operation, each writes to the chip exactly the register words
// whose state changed since it last ran. The register map they follow is in hwstate.cpp.
#pragma once

#include "IcdTypes.h"

#include "kvx/packets.h"

// The palette packet (kvx::kCmdPalette): the command with the entry count in the low half, the
// start entry, then one 32-bit word per entry; at most the chip's 256 entries.
inline constexpr GLuint __GL_HW_PALETTE_COMMAND = kvx::kCmdPalette;
inline constexpr GLuint __GL_HW_PALETTE_ENTRIES = kvx::kPaletteEntries;

// The chip's code of a blend factor; FALSE for a factor it has none for.
BOOL __glHwBlendFactorCode(GLenum factor, GLuint* code);

void __glHwUpdateFog(__GLContext* gc);
void __glHwUpdateShadeModel(__GLContext* gc);
void __glHwUpdateAlphaTest(__GLContext* gc);
void __glHwUpdateScissor(__GLContext* gc);
void __glHwUpdateCullFace(__GLContext* gc);
void __glHwUpdateColorWrite(__GLContext* gc);
void __glHwUpdateDither(__GLContext* gc);
void __glHwUpdateBlend(__GLContext* gc);
void __glHwUpdateDrawBuffer(__GLContext* gc);
void __glHwUpdateDepth(__GLContext* gc);
void __glHwUpdateTexture(__GLContext* gc);
void __glHwUpdateTexture1DBinding(__GLContext* gc);
void __glHwUpdateTexture2DBinding(__GLContext* gc);
void __glHwUpdateLineState(__GLContext* gc);
void __glHwUpdatePolygonStipple(__GLContext* gc);
void __glHwLoadPalette(__GLContext* gc);

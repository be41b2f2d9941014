// The hardware render-procedure picker and the antialias glBegin variants (procedure slot 3 while
// exactly one of LINE_SMOOTH and POLYGON_SMOOTH is on: they switch the chip's antialiasing per
// primitive class).
#pragma once

#include "IcdTypes.h"

using __GLHwBeginProc = void (*)(GLenum mode);

// Indexed by g + 2a: g for lighting, texture generation or a texture matrix other than the
// identity; a for LINE_SMOOTH differing from POLYGON_SMOOTH.
extern const __GLHwBeginProc __glHwBeginProcs[4];

void __glHwPickProcs(__GLContext* gc);
// Hook slot 9: makes __glHwPickProcs the context's hardware picker.
void __glHwInstallPicker(__GLContext* gc);
void __glHwBeginAntialias(GLenum mode);
void __glHwBeginGeneralAntialias(GLenum mode);

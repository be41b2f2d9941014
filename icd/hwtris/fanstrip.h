// The triangle-fan and triangle-strip render procedures of the hardware path, ten of each by
// variant v = 5 x DEPTH_TEST + 2 x texturing + FOG (slots 4 and 9: two-sided lighting, without
// and with DEPTH_TEST). The chip form writes one fan or strip packet per primitive, which the
// bus-interface block of DMA mode 1 expands into a triangle list; the list form rewrites the
// primitive as a triangle list itself. Two-sided lighting exists only in list form, so slots 4
// and 9 of the chip tables hold the list procedures too. The register-shadow initialiser copies
// one pair of tables into each hardware context.
#pragma once

#include <array>

#include "spine/hw/hwcontext.h"

struct __GLHwNamedRenderProc {
    const char* name;
    __GLHwRenderProc proc;
};
using __GLHwFanStripTable = std::array<__GLHwNamedRenderProc, 10>;

extern const __GLHwFanStripTable __glHwChipFanProcs;
extern const __GLHwFanStripTable __glHwListFanProcs;
extern const __GLHwFanStripTable __glHwChipStripProcs;
extern const __GLHwFanStripTable __glHwListStripProcs;

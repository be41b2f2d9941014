// TEMPORARY GAP, replaced by the state hooks, hardware textures and render picker (their own
// files remove this one): until they land, hook slots 9, 15-31 and 32-38 stay empty (state
// changes reach no register, textures stay in software, no hardware picker runs) and no texture
// page exists to be freed.
#include "spine/hwcontext.h"

void __glHwInstallRenderHooks(__GLHwHookTable*) {}
void __glHwFreeTexturePage(__GLHwTexturePage*) {}

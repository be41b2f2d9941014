// The process-wide hook table and option word. Both start empty: the hardware layer fills the
// table and sets the options at process attach; until then every state hook is skipped and no
// state falls back to software.
#include "spine/hooks.h"

__GLHwHookTable __glHwHooks = {};
GLuint __glHwOptions = 0;

// Named placeholders for the spine's procedures that the context creator installs: the software
// buffers' presentation to the window (Flush and Finish of the generic device procedures). Each
// does nothing until the drawables and window tracking replace it.
#include "spine/spine.h"

void __glSwPresentColorBuffer(__GLContext*) {}

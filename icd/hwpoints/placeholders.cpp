// The named placeholder of the hardware point and line paths still to come: the Bitmap device
// procedure of GL_FRONT_AND_BACK, which draws nothing until the hardware bitmap path replaces it.
#include "hwpoints/hwpoints.h"

void __glHwBitmapFrontAndBack(__GLContext*, const __GLBitmap*, const GLubyte*) {}

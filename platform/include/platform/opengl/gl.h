// The OpenGL 1.1 interface's types and enumerants for the system's own code (the runtime, the
// OpenGL driver, the tests): the one definition is the applications' header, GL/gl.h, which a C
// compiler reads too.
#pragma once

#include "GL/gl.h"

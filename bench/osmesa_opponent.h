// OSMesa as the 3D engine's benchmark opponent (bench/ only): draws a scene in one of the table's
// states into a 5-6-5 buffer with a 16-bit depth buffer in a child process, with the Gallium
// driver named, and answers the pixels it filled per second.
#pragma once

#include <string>

#include "engine3d_scene.h"
#include "fill_scene.h"

namespace bench3d {

// `driver` is "llvmpipe" (run on one thread) or "softpipe". 0 with *error set when OSMesa could not
// draw the scene.
double OsMesaPixelsPerSecond(const char* driver, const Scene& scene, State state,
                             std::string* error);

// The software fill-rate scenes (fill_scene.h): the pixels per second OSMesa fills drawing one of
// them each frame, cleared and finished, with the depth test GL_LESS.
double OsMesaFillPixelsPerSecond(const char* driver, const benchfill::Scene& scene,
                                 std::string* error);

} // namespace bench3d

// The spinning demo scene drawn through OpenGL: a lit, textured, fogged, depth-tested torus of
// triangle strips (mesh.h) under one white directional light, with a mipmapped texture; its
// outline through polygon offset; smooth points, round and blended, around it; and a stippled
// frame inside the window's edge. The demo tool draws it frame after frame, the render tests
// draw chosen frames against their references.
#pragma once

#include "tools/spinscene/mesh.h"

namespace spin {

// The tessellation the demo and the render tests draw.
StripMesh DemoTorus();

// The state the scene keeps from frame to frame, set once on the current context: the texture
// (bound, with its mipmap levels), the light, the material and the fog.
void SetUpScene();

// Draws frame `frame` (the object turned by 7 degrees a frame) into the window's back buffer.
void DrawFrame(const StripMesh& mesh, int frame, int width, int height);

// The benchmark's scene (BenchScene of mesh.h) on the current context: SetUpBenchScene once,
// then each DrawBenchFrame clears and draws the torus in immediate mode.
void SetUpBenchScene();
void DrawBenchFrame(const StripMesh& mesh);

} // namespace spin

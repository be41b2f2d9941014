// The spinning demo's scene (tools/spinscene) in the render tests: two of its frames, the lit,
// textured, fogged torus of strips with its offset outline, smooth points and the stippled
// frame, on the hardware path in both DMA modes.
#include "tests/render/render_harness.h"
#include "tools/spinscene/spin_scene.h"

namespace {

template <int Frame> void SpinFrame(GLsizei width, GLsizei height) {
    const spin::StripMesh mesh = spin::DemoTorus();
    spin::SetUpScene();
    spin::DrawFrame(mesh, Frame, width, height);
}

} // namespace

// The software path does not draw points, lines and triangles of this scene yet.
KVX_RENDER_SCENE(spin_demo_frame0, SpinFrame<0>,
                 {.paths = kvxrender::kHardwarePath, .tolerance = 2, .width = 160, .height = 120});
KVX_RENDER_SCENE(spin_demo_frame9, SpinFrame<9>,
                 {.paths = kvxrender::kHardwarePath, .tolerance = 2, .width = 160, .height = 120});

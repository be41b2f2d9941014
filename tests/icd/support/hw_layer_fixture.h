// A state-machine context with a hardware context of its own and a DMA buffer the test owns, so
// that the state hooks, the antialias Begin variants and the picker run as on the chip path and
// every word they append can be read back. The hardware layer's state, texture and picker hooks
// are installed; the register shadow starts as a new hardware context's does.
#pragma once

#include <vector>

#include "icd/spine/hw/hwcontext.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace kvxtest {

class HwLayerFixture : public GlStateFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the context (as CreateContext) and gives it the hardware context and the buffer.
    __GLContext* CreateHwContext(const ContextFormat& format = {});
    // The words appended since the last call (or since the context was made).
    std::vector<GLuint> TakeWords();
    // Runs the queued state hooks and answers the words they appended.
    std::vector<GLuint> RunHooks();

    __GLHwContext* hw = nullptr;

private:
    void DropHardware();
    std::vector<GLuint> buffer_;
    GLubyte* mark_ = nullptr;
};

} // namespace kvxtest

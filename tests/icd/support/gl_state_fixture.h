// The rule of this fixture: it plays creation steps that production does not do yet. Each such
// step leaves the fixture in the change that builds it in production, so that the tests then run
// what the driver itself does; a step is never kept here once production has it.
//
// A test fixture that builds an OpenGL context without the runtime: the context is allocated,
// linked, given a pixel-format description and its buffer records, and handed to the same
// initialisation routine context creation calls (__glSetupContextDefaults), then made current
// on the test's thread. The runtime's GL fixture, which creates contexts through the driver's
// exports on a window, replaces it for the tests that need a window; the tests use only the
// interface below.
//
// The fixture also plays the parts of creation that later work owns: the software buffer
// records' colour scales and depth maxima (the 5-6-5 hardware scale or the pixel format's
// software scale), the choice of path (viewport record, colour scale, depth scale), and the
// first make-current's window-sized viewport and scissor, the texture namespace (its own, or one
// shared with the first context) and the internal-format substitutes. It keeps the hook table
// and the option word as each test sets them and restores both afterwards, and it checks that
// every page the driver allocated is released by the teardown (the name pages included, as
// process detach frees them).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/spine/hooks.h"
#include "icd/spine/spine.h"
#include "platform/win32/win32.h"

namespace kvxtest {

// A pixel format by what the tests vary.
struct ContextFormat {
    bool rgba = true;
    bool doubleBuffered = false;
    bool stereo = false;
    BYTE colorBits = 16; // RGBA: 5-6-5 (no alpha); colour index: the index bits
    BYTE alphaBits = 0;
    BYTE depthBits = 16; // 16 gives a 16-bit depth buffer, any other non-zero value 32-bit
    BYTE stencilBits = 0;
    BYTE accumBits = 0;
    BYTE auxBuffers = 0;
    bool hardwarePath = true; // false: the context renders in software (as with KVX_SW_RENDER)
    GLint windowWidth = 640;
    GLint windowHeight = 480;
};

PIXELFORMATDESCRIPTOR MakePixelFormat(const ContextFormat& format);

// The option word of the hardware layer.
inline constexpr GLuint kHardwareOptions = 0x3FCE;

// State hooks called through the queue, by hook-table slot, in call order.
std::vector<int>& RecordedHookCalls();

class GlStateFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the context (replacing an earlier one) and makes it current.
    __GLContext* CreateContext(const ContextFormat& format = {});
    // Builds a second context that shares the first one's list and texture names (as
    // DrvShareLists leaves it) and keeps the first one current; it is deleted with the first.
    __GLContext* CreateSharingContext(const ContextFormat& format = {});
    void MakeCurrent(__GLContext* context);
    // Deletes the contexts as context deletion does and clears the current context.
    void DestroyContext();

    // Fills state-hook slots 14..31 with recording hooks; the two slots the hardware layer leaves
    // empty (14 stencil and 30 point) only when `allSlots` is set.
    void InstallRecordingStateHooks(bool allSlots = false);
    // The queue bits of the hooks now queued, in queue order, as hook-table slots.
    std::vector<int> QueuedHookSlots() const;
    // Sets the viewport as glViewport and the hardware ViewportChanged leave it: the software
    // record as given, the hardware record with y turned over by the window height.
    void SetViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height);

    GLenum TakeError() { return __glImmGetError(); }
    // Marks the context as inside Begin/End (the generic Begin's vertex-state procedure).
    void EnterBeginEnd();
    void LeaveBeginEnd();

    __GLContext* gc = nullptr;

private:
    __GLContext* BuildContext(const ContextFormat& format, __GLContext* shareTexturesWith);
    void DeleteContext(__GLContext* context);

    std::vector<__GLContext*> extra_;
    __GLHwHookTable savedHooks_{};
    GLuint savedOptions_ = 0;
    plat::win32::VirtualUsage baseline_{};
};

} // namespace kvxtest

// The context-building fixture; see gl_state_fixture.h.
#include "tests/icd/support/gl_state_fixture.h"

#include <cstring>

#include "icd/dlist/dlist.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/swrast/swrast.h"

namespace kvxtest {

namespace {

// The slots of the recording hooks in the order they were called. A hook is a plain function
// pointer and gets only the context, so the record has to be a global; SetUp clears it for each
// test.
std::vector<int> gHookCalls;

// One function per slot, so that the address alone tells which slot a queued hook came from.
// QueuedHookSlots depends on that.
template <int Slot> void RecordHook(__GLContext*) {
    gHookCalls.push_back(Slot);
}

template <int... Bits>
constexpr std::array<__GLHwStateHook, sizeof...(Bits)>
MakeRecorders(std::integer_sequence<int, Bits...>) {
    // Entry `bit` records slot __GL_HW_FIRST_STATE_HOOK + bit, the same numbering
    // InstallRecordingStateHooks uses.
    return {RecordHook<__GL_HW_FIRST_STATE_HOOK + Bits>...};
}
constexpr auto kRecorders =
    MakeRecorders(std::make_integer_sequence<int, __GL_HW_STATE_HOOK_COUNT>());

// A vertex-state procedure other than __glOutsideBeginEnd: the context is inside Begin/End.
void InsideBeginEnd(__GLContext*, __GLGenericVertex*) {}

// The software scale of a pixel format: (1 << bits) - 1 per component, alpha 255 without alpha
// bits; a colour-index format's first word is the index mask and its scales are 1.
void FillSoftwareScale(__GLColorScale* s, const __GLPixelFormatInfo& info) {
    if (info.colorIndexMode) {
        // An 8-bit index format gets the mask 0xFF.
        s->indexMask = (1u << info.colorBits) - 1;
        s->redMax = s->greenMax = s->blueMax = s->alphaMax = 1.0f;
        s->redMaxInt = s->greenMaxInt = s->blueMaxInt = s->alphaMaxInt = 1;
        s->redRecip = s->greenRecip = s->blueRecip = s->alphaRecip = 1.0f;
        return;
    }
    // For 5-6-5 the maxima are 31, 63 and 31, with the reciprocals 1/31, 1/63 and 1/31 below.
    const GLint red = (1 << info.redBits) - 1;
    const GLint green = (1 << info.greenBits) - 1;
    const GLint blue = (1 << info.blueBits) - 1;
    // Without the special case zero alpha bits would give a maximum of 0, and the reciprocal below
    // would divide by it.
    const GLint alpha = info.alphaBits != 0 ? (1 << info.alphaBits) - 1 : 255;
    s->redClampMax = red;
    s->greenClampMax = green;
    s->blueClampMax = blue;
    s->alphaClampMax = alpha;
    s->redMax = GLfloat(red);
    s->greenMax = GLfloat(green);
    s->blueMax = GLfloat(blue);
    s->alphaMax = GLfloat(alpha);
    s->redMaxInt = red;
    s->greenMaxInt = green;
    s->blueMaxInt = blue;
    s->alphaMaxInt = alpha;
    s->redRecip = 1.0f / GLfloat(red);
    s->greenRecip = 1.0f / GLfloat(green);
    s->blueRecip = 1.0f / GLfloat(blue);
    s->alphaRecip = 1.0f / GLfloat(alpha);
}

} // namespace

// Returned by reference, so a test can clear the record between two steps.
std::vector<int>& RecordedHookCalls() {
    return gHookCalls;
}

PIXELFORMATDESCRIPTOR MakePixelFormat(const ContextFormat& f) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL |
                  (f.doubleBuffered ? PFD_DOUBLEBUFFER : 0) | (f.stereo ? PFD_STEREO : 0);
    pfd.iPixelType = f.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    pfd.cColorBits = f.colorBits;
    if (f.rgba) {
        // Red takes bits 11 to 15, green 5 to 10 and blue 0 to 4. Any other depth is laid out as
        // 8-8-8.
        if (f.colorBits == 16) { // 5-6-5
            pfd.cRedBits = 5;
            pfd.cRedShift = 11;
            pfd.cGreenBits = 6;
            pfd.cGreenShift = 5;
            pfd.cBlueBits = 5;
            pfd.cBlueShift = 0;
        } else { // 8-8-8 with alpha above
            pfd.cRedBits = pfd.cGreenBits = pfd.cBlueBits = 8;
            pfd.cRedShift = 16;
            pfd.cGreenShift = 8;
            pfd.cBlueShift = 0;
        }
        pfd.cAlphaBits = f.alphaBits;
        pfd.cAlphaShift = f.alphaBits != 0 ? 24 : 0;
    }
    pfd.cAccumBits = f.accumBits;
    pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = f.accumBits / 4;
    pfd.cAccumAlphaBits = f.accumBits / 4;
    pfd.cDepthBits = f.depthBits;
    pfd.cStencilBits = f.stencilBits;
    pfd.cAuxBuffers = f.auxBuffers;
    return pfd;
}

// The hooks and options are process globals, so they are saved before being replaced. The page
// baseline is taken last, before any context exists.
void GlStateFixture::SetUp() {
    savedHooks_ = __glHwHooks;
    savedOptions_ = __glHwOptions;
    __glHwHooks = {};
    __glHwOptions = kHardwareOptions;
    gHookCalls.clear();
    baseline_ = plat::win32::VirtualOutstanding();
}

void GlStateFixture::TearDown() {
    // The order matters: destroying the contexts gives their name nodes back, only then can the
    // name page go, and only then do the page counts mean anything. The hooks are restored after
    // the destruction, which thus still runs with the ones the test installed.
    DestroyContext();
    // Process detach: the current name page goes once every node taken from it is back.
    __glFreeNameNodePage(__glProcess().currentNamePage);
    plat::win32::VirtualFailNone();
    __glHwHooks = savedHooks_;
    __glHwOptions = savedOptions_;
    const plat::win32::VirtualUsage after = plat::win32::VirtualOutstanding();
    EXPECT_EQ(baseline_.blocks, after.blocks) << "pages the context left behind";
    EXPECT_EQ(baseline_.bytes, after.bytes);
}

__GLContext* GlStateFixture::CreateContext(const ContextFormat& format) {
    DestroyContext();
    return BuildContext(format, nullptr);
}

__GLContext* GlStateFixture::CreateSharingContext(const ContextFormat& format) {
    // BuildContext overwrites `gc` and makes the new context current, so the first one is
    // remembered and both are put back below, also when building fails.
    __GLContext* const first = gc;
    __GLContext* const second = BuildContext(format, first);
    if (second != nullptr) {
        // `extra_` owns the sharing contexts; DestroyContext deletes them.
        extra_.push_back(second);
    }
    gc = first;
    __glSetCurrentContext(first);
    return second;
}

void GlStateFixture::MakeCurrent(__GLContext* context) {
    __glSetCurrentContext(context);
}

__GLContext* GlStateFixture::BuildContext(const ContextFormat& format,
                                          __GLContext* shareTexturesWith) {
    // Taken from the driver's own allocator, so that the context is zeroed and its pages enter the
    // count TearDown checks.
    gc = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
    if (gc == nullptr) {
        ADD_FAILURE() << "no pages for the context";
        return nullptr;
    }
    gc->pixelFormat = 1;
    const PIXELFORMATDESCRIPTOR pfd = MakePixelFormat(format);
    // Has to come before the buffer loop below, which reads the format information and the buffer
    // pointers set here.
    __glSetPixelFormatInfo(gc, &pfd);
    __glLinkContext(gc);
    // The hardware table is copied, so patching a slot for this context leaves the template alone.
    // The immediate table is shared by pointer.
    gc->hwProcs = __glHwProcTemplate;
    gc->procs = &__glImmediateProcs;

    // The buffer records, as creation initialises them, with the scales and depth maxima the
    // software buffers will fill.
    __glInitContextBuffers(gc);
    const __GLPixelFormatInfo& info = gc->formatInfo;
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->frontRightBuffer, gc->backBuffer, gc->backRightBuffer}) {
        if (buffer == nullptr) {
            continue;
        }
        FillSoftwareScale(&buffer->softwareScale, info);
        __glHwDescribeColorScale(&buffer->hardwareScale); // the hardware layer's own
        // A colour-index format stays on the software scale even on the hardware path.
        buffer->activeScale =
            format.hardwarePath && info.rgbaMode ? &buffer->hardwareScale : &buffer->softwareScale;
    }
    gc->colorScale = gc->frontBuffer->activeScale;
    if (info.hasDepth) {
        __GLSwDepthBuffer& depth = gc->depthBuffer;
        // 16-bit depth takes 2 bytes with a maximum of 0xFFFF; any other depth takes 4 bytes with
        // a 24-bit maximum.
        depth.buffer.elementSize = info.depthBits == 16 ? 2 : 4;
        depth.depthMax = info.depthBits == 16 ? 0xFFFF : 0xFFFFFF;
        depth.hwDepthMax = 1;
        depth.hwOffsetUnit = 1;
        // Follows the chosen path, as the colour scale does.
        depth.activeDepthMax = format.hardwarePath ? depth.hwDepthMax : depth.depthMax;
    }

    __glSetupContextDefaults(gc);
    // Creation's later steps: the context's own list and texture namespaces (shared ones, as
    // DrvShareLists leaves them, for a sharing context), and the internal-format substitutes the
    // hardware context creation sets.
    gc->listNamespace = shareTexturesWith != nullptr ? __glReferenceListNamespace(shareTexturesWith)
                                                     : __glNewListNamespace(gc);
    gc->textureNamespace = shareTexturesWith != nullptr
                               ? __glReferenceTextureNamespace(shareTexturesWith)
                               : __glCreateTextureNamespace(gc);
    for (GLint i = 0; i < 4; ++i) {
        gc->formatSubstitutes[i] = i + 1;
    }

    gc->genericDeviceProcs.Flush = __glSwPresentColorBuffer;
    gc->genericDeviceProcs.Finish = __glSwPresentColorBuffer;
    gc->hookQueue.count = 0;
    gc->hookQueue.queuedBits = 0;
    gc->fogScale = 255.0f;
    // The path decides which of the two viewports the context reads. SetViewport fills both, so a
    // test can compare them.
    if (format.hardwarePath) {
        gc->viewport = &gc->hwViewport;
    } else {
        // A software context is also marked as being in fallback, with the software path already
        // active.
        gc->viewport = &gc->swViewport;
        gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
        gc->fallback.softwarePathActive = GL_TRUE;
    }

    // The first make-current: bound to a window of the given size, validated, with a
    // window-sized viewport and scissor.
    __glSetCurrentContext(gc);
    gc->windowWidth = format.windowWidth;
    gc->windowHeight = format.windowHeight;
    gc->bufferWidth = format.windowWidth; // the window's buffers, as the attach sizes them
    gc->bufferHeight = format.windowHeight;
    for (__GLSwBuffer* record :
         {gc->frontBuffer != nullptr ? &gc->frontBuffer->buffer : nullptr,
          gc->backBuffer != nullptr ? &gc->backBuffer->buffer : nullptr, &gc->depthBuffer.buffer,
          &gc->stencilBuffer.buffer, &gc->accumBuffer.buffer}) {
        // A single-buffered format has no back buffer, hence the null entry.
        if (record != nullptr) {
            record->width = format.windowWidth;
            record->height = format.windowHeight;
        }
    }
    gc->bound = GL_TRUE;
    gc->validate(gc);
    // Follows the window size, because the hardware viewport is flipped against windowHeight.
    SetViewport(0, 0, GLfloat(format.windowWidth), GLfloat(format.windowHeight));
    gc->scissorBox[0] = 0;
    gc->scissorBox[1] = 0;
    gc->scissorBox[2] = format.windowWidth;
    gc->scissorBox[3] = format.windowHeight;
    gc->madeCurrentOnce = GL_TRUE;
    return gc;
}

void GlStateFixture::DestroyContext() {
    // The sharing contexts go first, while the context whose namespaces they refer to still
    // exists.
    for (__GLContext* extra : extra_) {
        DeleteContext(extra);
    }
    extra_.clear();
    if (gc == nullptr) {
        return;
    }
    DeleteContext(gc);
    gc = nullptr;
}

void GlStateFixture::DeleteContext(__GLContext* context) {
    context->bound = GL_FALSE;
    context->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
    __glDestroyContext(context);
    // The pointer is only compared here, not followed, as the context has just been destroyed.
    // Clearing it keeps the current context from dangling.
    if (__glGetCurrentContext() == context) {
        __glSetCurrentContext(nullptr);
    }
}

void GlStateFixture::InstallRecordingStateHooks(bool allSlots) {
    for (int bit = 0; bit < __GL_HW_STATE_HOOK_COUNT; ++bit) {
        const int slot = __GL_HW_FIRST_STATE_HOOK + bit;
        // Slots 14 and 30, UpdateStencil and UpdatePoint, stay null unless all slots are asked
        // for, which lets a test see how the queue treats an empty slot.
        const bool leftEmpty = slot == 14 || slot == 30;
        __glHwHooks.*__glHwStateHookSlots[bit] = allSlots || !leftEmpty ? kRecorders[bit] : nullptr;
    }
}

std::vector<int> GlStateFixture::QueuedHookSlots() const {
    std::vector<int> slots;
    for (GLuint i = 0; i < gc->hookQueue.count; ++i) {
        for (int bit = 0; bit < __GL_HW_STATE_HOOK_COUNT; ++bit) {
            // Turns a queued pointer back into its slot number by address, keeping queue order. A
            // hook that is not one of the recorders is left out of the result.
            if (gc->hookQueue.hooks[i] == kRecorders[bit]) {
                slots.push_back(__GL_HW_FIRST_STATE_HOOK + bit);
            }
        }
    }
    return slots;
}

void GlStateFixture::SetViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height) {
    __GLViewport& sw = gc->swViewport;
    sw.givenX = GLint(x);
    sw.givenY = GLint(y);
    sw.x = x;
    sw.y = y;
    sw.width = width;
    sw.height = height;
    sw.xScale = width / 2;
    // The offset is the centre of the viewport and the scale half its size, so -1 to 1 maps onto x
    // to x + width.
    sw.xOffset = x + width / 2;
    sw.yScale = height / 2;
    sw.yOffset = y + height / 2;
    __GLViewport& hw = gc->hwViewport;
    hw = sw;
    // The hardware viewport counts rows from the top. With a window 480 high, y = 100 and height =
    // 200, hw.y is 480 - 100 - 200 = 180, yScale is -100 and yOffset 100 + 180 = 280. The top edge
    // then maps to 280 - 100 = 180, which is 480 minus the software value of 300.
    hw.y = GLfloat(gc->windowHeight) - y - height;
    hw.yScale = -sw.yScale;
    hw.yOffset = sw.yScale + hw.y;
}

void GlStateFixture::EnterBeginEnd() {
    // Only the vertex-state procedure changes, with no Begin issued, so a test can check how a
    // command behaves between Begin and End without drawing anything.
    gc->vertexStateProc = InsideBeginEnd;
}

void GlStateFixture::LeaveBeginEnd() {
    gc->vertexStateProc = __glOutsideBeginEnd;
}

} // namespace kvxtest

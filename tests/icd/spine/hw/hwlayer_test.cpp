// The hardware layer on the booted display driver: the hardware context's identity and life, the
// register-state block every DMA buffer opens with, the flush, the watcher thread, clears drawn
// by the board's blitter into the window's buffers (checked in emulated video memory), and the
// faults the layer mends (a refused dispatch, an unchecked texture list, a killed watcher, work
// lost at release).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "board/probe.h"
#include "display/znl3d.h"
#include "hwpoints/hwpixels.h"
#include "platform/win32/machine.h"
#include "platform/win32/threads.h"
#include "platform/wm/windows.h"
#include "spine/hw/hwcontext.h"
#include "tests/icd/support/spine_fixture.h"

namespace kvxtest {
namespace {

class HwLayer : public SpineFixture {
protected:
    bool HardwareLayer() const override { return true; }

    // A context made current on the fixture's window (format 4: double-buffered, 16-bit depth).
    __GLContext* Current(HDC hdc = nullptr) {
        __GLContext* gc = Create(hdc != nullptr ? hdc : hdc_);
        EXPECT_NE(gc, nullptr);
        if (gc != nullptr) {
            EXPECT_TRUE(MakeCurrent(hdc != nullptr ? hdc : hdc_, gc));
        }
        return gc;
    }
    USHORT Vram16(ULONG offset) {
        USHORT v = 0;
        std::memcpy(&v, Board().Vram() + offset, 2);
        return v;
    }
    // The 16-bit pixel (x, y) of a window buffer at a video-memory offset, rows from the top.
    USHORT BufferPixel(const __GLContext* gc, GLuint offset, GLuint x, GLuint y) {
        return Vram16(offset + y * gc->hwContext->apiContext.bufferPitch + 2 * x);
    }
    GLuint Used(const __GLContext* gc) { return GLuint(gc->dmaBuffer.cur - gc->dmaBuffer.begin); }
    // A current context that has dispatched once: the display driver may leave the state block
    // of its next dispatch out.
    __GLContext* CurrentAfterADispatch() {
        __GLContext* gc = Current();
        if (gc != nullptr) {
            __glClientProcTable.Clear(GL_COLOR_BUFFER_BIT);
            __glClientProcTable.Flush();
        }
        return gc;
    }
    // The display driver lays the fixture window's buffers out again at 400 x 300 and signals
    // the event; true once the watcher has marked the context.
    bool MoveBuffers(const __GLHwContext* hw) {
        // Minimised, the window gives its buffers up; restored larger, they are laid out again.
        if (!plat::wm::MoveWindow(hwnd_, RECTL{100, 100, 100, 100}) ||
            !plat::wm::MoveWindow(hwnd_, RECTL{40, 40, 440, 340})) {
            return false;
        }
        // The watcher runs on a host thread: wait for it in real time.
        for (int i = 0; i < 2000 && hw->buffersMoved.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return hw->buffersMoved.load() == 1;
    }
    const __GLClientProcTable& gl = __glClientProcTable;
};

// The 82 words of a new context's state block: register << 16 | default value for every register
// of the register table, the fixed ones included, with the descriptors of the buffer drawn into.
std::vector<GLuint> DefaultBlock(const kvx::ApiContext& api, GLuint colorOffset, bool rgb565) {
    std::vector<GLuint> words = {
        0x80080000,
        0x20810001,
        colorOffset,
        kvx::ColorBufferFormat(api.bufferWidth, api.bufferHeight, api.bufferPitch, rgb565),
        0x20830001,
        api.depthOffset,
        (api.bufferPitch + 7) >> 3,
        0x20010000,
        0x20030000,
        0x20050000,
        0x20060000,
        0x20070000,
        0x20080000,
        0x20090000,
        0x200B0000,
        0x200C0000,
        0x200D0000,
        0x20250001,
        0x200E0001,
        0x200F0001,
        0x20100003,
        0x20110002,
        0x200A0003,
        0x20130078,
        0x20120003,
        0x20220000,
        0x20260000,
        0x20230000,
        0x20240000,
        0x20020002,
        0x20040002,
        0x20180002,
        0x201D0000,
        0x20190000,
        0x201A0008,
        0x20150002,
        0x20160001,
        0x20170001,
        0x201B0003,
        0x201C0000,
        0x2000000F,
        0x201E0002,
        0x20200001,
        0x201F0000,
        0x20210001,
        0x20840000,
        0x00000000,
        0x20140000,
        0x40000020,
        0x00000000};
    words.resize(82, 0xFFFFFFFF); // the stipple rows: all ones
    return words;
}

// What a dispatch wrote into the board's 3D register file, as the words that wrote it.
std::vector<GLuint> RegisterWords(const board::ChainTrace& chain) {
    std::vector<GLuint> words;
    for (const board::RegisterWrite& w : chain.registers) {
        words.push_back(w.form << 16 | w.value);
        words.insert(words.end(), w.payload.begin(), w.payload.end());
    }
    return words;
}

GLuint Bits(GLfloat f) {
    GLuint u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(HwLayer, AttachConnectsAndANewContextHasTheHardwareIdentity) {
    EXPECT_EQ(__glHwOptions, 0x3FCEu);
    ASSERT_NE(__glProcess().hwConnection, nullptr);
    EXPECT_NE(__glProcess().hwConnection->frameBufferBase, 0u);
    EXPECT_NE(__glProcess().hwConnection->watcherThread, nullptr);
    for (GLuint size : __glHwBatchSize) {
        EXPECT_EQ(size, 72u);
    }
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(gc->hwContext, nullptr);
    EXPECT_STREQ(gc->vendorString, "Kavrix");
    EXPECT_STREQ(gc->rendererString, "Pellacor");
    EXPECT_STREQ(gc->versionString, "1.1.0");
    EXPECT_STREQ(gc->extensionsString,
                 "GL_EXT_bgra GL_EXT_point_parameters GL_EXT_paletted_texture "
                 "GL_EXT_shared_texture_palette GL_KTX_buffer_region GL_WIN_swap_hint ");
    EXPECT_EQ(gc->fallback.contextMask, 0u);
    EXPECT_EQ(gc->deviceProcs, &gc->hwDeviceProcs);
    EXPECT_EQ(gc->viewport, &gc->hwViewport);
    EXPECT_EQ(gc->fogScale, 250.0f);
    EXPECT_EQ(gc->lineWidthMax, 3.5f);
    EXPECT_EQ(gc->lineWidthGranularity, 0.5f);
    // The hardware colour scale: the chip's 8-bit channels of a 5-6-5 pixel.
    const __GLColorScale& s = *gc->colorScale;
    EXPECT_EQ(gc->colorScale, &gc->frontBufferRecord.hardwareScale);
    EXPECT_EQ(s.redMaxInt, 248);
    EXPECT_EQ(s.greenMaxInt, 252);
    EXPECT_EQ(s.blueMaxInt, 248);
    EXPECT_EQ(s.alphaMaxInt, 255);
    EXPECT_EQ(s.redClampMax, 255);
    EXPECT_EQ(Bits(s.redRecip), 0x3B842108u);
    EXPECT_EQ(Bits(s.greenRecip), 0x3B820821u);
    EXPECT_EQ(Bits(s.blueRecip), 0x3B842108u);
    EXPECT_EQ(Bits(s.alphaRecip), 0x3B808081u);
    // glAddSwapHintRectWIN reaches a hook that does nothing.
    EXPECT_EQ(__glHwHooks.AddSwapHintRect, __glHwAddSwapHintRect);
    // The attach completed the hardware template: accumulation and the four copy-texture
    // commands, which read the frame buffer, go through the hardware layer.
    EXPECT_EQ(gc->hwProcs.Accum, __glHwAccum);
    EXPECT_EQ(gc->hwProcs.CopyTexImage1D, __glHwCopyTexImage1D);
    EXPECT_EQ(gc->hwProcs.CopyTexImage2D, __glHwCopyTexImage2D);
    EXPECT_EQ(gc->hwProcs.CopyTexSubImage1D, __glHwCopyTexSubImage1D);
    EXPECT_EQ(gc->hwProcs.CopyTexSubImage2D, __glHwCopyTexSubImage2D);
}

// KVX_SW_RENDER forces the software path whatever its value, the empty one included.
TEST_F(HwLayer, SoftwareRenderVariableTakesTheSoftwarePath) {
    for (bool empty : {true, false}) {
        if (empty) {
            plat::win32::SetEmptyEnvironmentVariableForAll("KVX_SW_RENDER");
        } else {
            plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "1");
        }
        __GLContext* gc = Current();
        ASSERT_NE(gc, nullptr);
        EXPECT_EQ(gc->fallback.contextMask, __GL_FALLBACK_SOFTWARE) << empty;
        EXPECT_TRUE(gc->fallback.softwarePathActive);
        EXPECT_EQ(gc->deviceProcs, &gc->genericDeviceProcs);
        EXPECT_EQ(gc->colorScale, &gc->frontBufferRecord.softwareScale);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(Used(gc), __GL_HW_STATE_BYTES) << "nothing goes to the chip";
        DrvReleaseContext(reinterpret_cast<DHGLRC>(gc));
        DrvDeleteContext(reinterpret_cast<DHGLRC>(gc));
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
}

// The block a new context writes at the start of its first DMA buffer, word by word (the values
// of the register table: register << 16 | default, the fixed registers included).
TEST_F(HwLayer, TheDefaultStateBlockOpensTheFirstBuffer) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    const __GLHwContext* hw = gc->hwContext;
    const kvx::ApiContext& api = hw->apiContext;
    const std::vector<GLuint> expected = DefaultBlock(api, api.backOffset, true);
    const auto* words = reinterpret_cast<const GLuint*>(gc->dmaBuffer.begin);
    EXPECT_EQ(std::vector<GLuint>(words, words + 82), expected);
    EXPECT_EQ(Used(gc), 328u);
    EXPECT_EQ(hw->shadowDrawBuffer, gc->colorBuffer.drawBuffer);
    EXPECT_EQ(hw->frontDrawing, 0u) << "double-buffered: drawing starts in the back buffer";
    EXPECT_EQ(hw->frontBufferMode, 0u);

    // A pixel format with 5 green bits has no 5-6-5 bit in the colour format.
    __GLContext copy = *gc;
    __GLHwContext shadowOnly{};
    copy.hwContext = &shadowOnly;
    copy.formatInfo.greenBits = 5;
    copy.formatInfo.doubleBuffered = GL_FALSE;
    __glHwInitRegisterShadow(&copy);
    EXPECT_EQ(shadowOnly.shadow.colorFormat & kvx::kColor565, 0u);
    EXPECT_EQ(shadowOnly.frontDrawing, 1u) << "single-buffered: the front buffer is drawn";
    EXPECT_EQ(shadowOnly.frontBufferMode, 1u);
    EXPECT_EQ(shadowOnly.mirrors.depthFunc, GLenum(GL_LESS));
    EXPECT_EQ(shadowOnly.mirrors.minFilter, GLenum(GL_NEAREST_MIPMAP_LINEAR));
}

// Colour-format fields for the sizes of the tables, a zero-sized window included: each field
// stays inside its bits, and the 5-6-5 bit is kept.
TEST_F(HwLayer, DrawBufferStateWritesTheDescriptorsFromTheApiContext) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    const kvx::ApiContext saved = hw->apiContext;
    struct Case {
        GLuint width, height, pitch, format;
    } cases[] = {
        {641, 480, 1280, 160u | 119u << 9 | 160u << 17 | kvx::kColor565},
        {0, 0, 0, 0x1FFu | 0xFFu << 9 | kvx::kColor565}, // underflowed fields stay in their bits
    };
    for (const Case& c : cases) {
        hw->apiContext.bufferWidth = c.width;
        hw->apiContext.bufferHeight = c.height;
        hw->apiContext.bufferPitch = c.pitch;
        __GLHwRegisterShadow block = hw->shadow;
        EXPECT_EQ(__glHwSetDrawBufferState(gc, &block, GL_FRONT), hw->backAddress);
        EXPECT_EQ(block.colorFormat, c.format) << c.width;
        EXPECT_EQ(block.colorFormat & kvx::kColorReservedMask, 0u);
        EXPECT_EQ(block.colorOffset, hw->apiContext.frontOffset);
        EXPECT_EQ(block.depthFormat, (c.pitch + 7) >> 3);
        EXPECT_EQ(hw->drawBufferMirror, GLenum(-1));
    }
    hw->apiContext = saved;
}

// Nothing but the state block is never dispatched; a buffer move repairs the state block and
// every descriptor pair written since.
TEST_F(HwLayer, FlushSendsOnlyWhatWasDrawnAndRepairsMovedDescriptors) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    const GLuint handle = hw->dmaHandle;
    gl.Flush();
    EXPECT_EQ(hw->dmaHandle, handle) << "a flush right after make-current dispatches nothing";
    EXPECT_EQ(Used(gc), 328u);

    // A descriptor pair for the front buffer, then the display driver moves the buffers.
    __glHwWriteBufferDescriptors(gc, GL_FRONT);
    ASSERT_EQ(hw->descriptorCount, 1u);
    hw->apiContext.frontOffset += 0x1000;
    hw->apiContext.backOffset += 0x2000;
    hw->apiContext.depthOffset += 0x3000;
    __glHwPatchBufferDescriptors(hw);
    EXPECT_EQ(hw->colorDescriptorAt[0][0], kvx::Reg3D(kvx::k3DRegColorBuffer, 1));
    EXPECT_EQ(hw->colorDescriptorAt[0][1], hw->apiContext.frontOffset);
    EXPECT_EQ(hw->depthDescriptorAt[0][1], hw->apiContext.depthOffset);
    // The flush after the move asks the display driver for the offsets again and dispatches.
    hw->buffersMoved.store(1);
    gl.Flush();
    EXPECT_EQ(hw->buffersMoved.load(), 0u);
    EXPECT_NE(hw->dmaHandle, handle);
    EXPECT_EQ(hw->descriptorCount, 0u);
    EXPECT_EQ(hw->shadow.colorOffset, hw->apiContext.backOffset) << "offsets from the driver";
    EXPECT_EQ(Used(gc), 328u);
}

// The display driver's event reaches every context that exists; a later one is not marked.
TEST_F(HwLayer, TheWatcherMarksEveryContextWhenTheEventIsSignalled) {
    __GLContext* a = Current();
    __GLContext* b = Create(hdc_);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(__glProcess().hwConnection->bufferEvent, nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "IcdEvent%d", int(__glProcess().hwConnection->eventNumber));
    HANDLE signal = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(SetEvent(signal));
    // The watcher runs on a host thread: wait for it in real time.
    for (int i = 0; i < 2000 && b->hwContext->buffersMoved.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(a->hwContext->buffersMoved.load(), 1u);
    EXPECT_EQ(b->hwContext->buffersMoved.load(), 1u);
    __GLContext* later = Create(hdc_);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->hwContext->buffersMoved.load(), 0u);
    CloseHandle(signal);
}

// The watcher is stopped by an event and joined at detach, never killed.
TEST_F(HwLayer, DetachJoinsTheWatcher) {
    const ULONG running = plat::win32::RunningThreadCount();
    ASSERT_GE(running, 1u);
    __glHwHooks.Disconnect();
    EXPECT_EQ(plat::win32::RunningThreadCount(), running - 1);
    EXPECT_EQ(__glProcess().hwConnection, nullptr);
    __glHwHooks.Disconnect = nullptr; // nothing left for detach to stop
}

// The clear of colour and depth by the blitter, checked in video memory: white on 5-6-5 is
// 0xFFFF, depth 0.5 is 32767, a masked depth buffer is left alone, and a scissor box partly
// outside the window fills only the part inside.
TEST_F(HwLayer, ClearFillsTheWindowBuffersInVideoMemory) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    const kvx::ApiContext& api = gc->hwContext->apiContext;
    ASSERT_EQ(api.bufferWidth, 320u);
    ASSERT_EQ(api.bufferHeight, 240u);

    gl.ClearColor(1, 1, 1, 1);
    gl.ClearDepth(0.5);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Finish();
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 0, 0), 0xFFFF);
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 319, 239), 0xFFFF);
    EXPECT_EQ(BufferPixel(gc, api.depthOffset, 160, 120), 32767);

    gl.DepthMask(GL_FALSE);
    gl.ClearDepth(1.0);
    gl.ClearColor(0, 0, 1, 0); // blue: 0x001F
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(300, -10, 100, 30); // x 300..319, rows 0..19 from the bottom
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Finish();
    EXPECT_EQ(BufferPixel(gc, api.depthOffset, 310, 235), 32767) << "depth mask off";
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 300, 239), 0x001F);
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 319, 220), 0x001F);
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 299, 239), 0xFFFF) << "left of the box";
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 300, 219), 0xFFFF) << "above the box";
    EXPECT_EQ(BufferPixel(gc, api.frontOffset, 310, 230) == 0x001F, false)
        << "the front buffer is not drawn";
}

// GL_FRONT_AND_BACK on a double-buffered context: two fills, back first, and the flush presents.
TEST_F(HwLayer, FrontAndBackClearWritesTwoFillsBackFirst) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    gc->frontAndBackEmulated = GL_TRUE;
    const GLuint before = Used(gc);
    __glHwClear(gc, GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(Used(gc) - before, 96u);
    const auto* fills = reinterpret_cast<const kvx::BlitPacket*>(gc->dmaBuffer.begin + before);
    const kvx::ApiContext& api = gc->hwContext->apiContext;
    EXPECT_EQ(fills[0].ulDest, api.backOffset);
    EXPECT_EQ(fills[1].ulDest, api.frontOffset);
    EXPECT_EQ(fills[0].ulCommand, 0x6000000Au);
    EXPECT_EQ(fills[0].ulControl, 0x018C00F0u);
    EXPECT_EQ(fills[0].ulSize, 640u | 240u << 16);
    EXPECT_EQ(gc->hwContext->frontDrawing, 1u);
    gc->frontAndBackEmulated = GL_FALSE;
}

// A partial colour mask is cleared in software (the blitter would fill every channel), after the
// work queued before it went to the chip; a mask with no channel writes no colour.
TEST_F(HwLayer, PartialColourMaskClearsThroughSoftware) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    static GLbitfield softwareMask;
    softwareMask = 0;
    gc->genericDeviceProcs.Clear = [](__GLContext*, GLbitfield mask) { softwareMask |= mask; };
    struct Case {
        GLboolean r, g, b;
        GLbitfield software;
        GLint chipBytes; // -1: the buffer was handed on, the fresh one holds the state block
    } cases[] = {{1, 1, 1, 0, 48}, {1, 0, 1, GL_COLOR_BUFFER_BIT, -1}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        softwareMask = 0;
        gc->colorBuffer.colorWriteMask[0] = c.r;
        gc->colorBuffer.colorWriteMask[1] = c.g;
        gc->colorBuffer.colorWriteMask[2] = c.b;
        const GLuint before = Used(gc);
        __glHwClear(gc, GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(softwareMask, c.software) << int(c.r) << int(c.g) << int(c.b);
        if (c.chipBytes < 0) {
            EXPECT_EQ(Used(gc), GLuint(__GL_HW_STATE_BYTES)) << "flushed before the software clear";
        } else {
            EXPECT_EQ(Used(gc) - before, GLuint(c.chipBytes));
        }
    }
}

// A dispatch that hands out no buffer never leaves the cursor where the display driver put
// nothing: the context asks again, and with no buffer to be had writes into its discard area
// until a later flush gets one.
TEST_F(HwLayer, NoBufferFromTheDisplayDriverNeverLeavesANullCursor) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    __glHwClear(gc, GL_COLOR_BUFFER_BIT);
    // The handle gone: the library answers the dispatch with success and no buffer.
    GLuint lost = hw->dmaHandle;
    hw->dmaHandle = 0;
    __glHwFlushDmaBuffer(gc, 0);
    ASSERT_NE(gc->dmaBuffer.cur, nullptr);
    EXPECT_NE(hw->dmaHandle, 0u) << "a fresh buffer was requested";
    EXPECT_FALSE(hw->discarding);
    EXPECT_EQ(Used(gc), 328u);
    _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &lost);

    // No buffer at all to be had: the discard area, then a real buffer again.
    __GLHwConnection* connection = __glProcess().hwConnection;
    __glProcess().hwConnection = nullptr;
    __glHwClear(gc, GL_COLOR_BUFFER_BIT);
    GLuint kept = hw->dmaHandle;
    hw->dmaHandle = 0;
    __glHwFlushDmaBuffer(gc, 0);
    EXPECT_TRUE(hw->discarding);
    ASSERT_NE(gc->dmaBuffer.cur, nullptr);
    for (int i = 0; i < 5000; ++i) {
        __glHwClear(gc, GL_COLOR_BUFFER_BIT); // 240 KB into the 64 KB discard area
    }
    __glProcess().hwConnection = connection;
    _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &kept);
    __glHwFlushDmaBuffer(gc, 0);
    EXPECT_FALSE(hw->discarding);
    EXPECT_NE(hw->dmaHandle, 0u);
    EXPECT_EQ(std::memcmp(gc->dmaBuffer.begin, &hw->shadow, 328), 0);
}

// Releasing a context sends what was drawn since the last flush while its window exists.
TEST_F(HwLayer, ReleaseFlushesWhatWasDrawn) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    const GLuint back = gc->hwContext->apiContext.backOffset;
    gl.ClearColor(1, 0, 0, 1); // red: 0xF800
    gl.Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_NE(BufferPixel(gc, back, 5, 5), 0xF800);
    ASSERT_TRUE(DrvReleaseContext(reinterpret_cast<DHGLRC>(gc)));
    EXPECT_EQ(BufferPixel(gc, back, 5, 5), 0xF800);
    EXPECT_EQ(gc->hwContext->dmaHandle, 0u);
    EXPECT_TRUE(gc->hwContext->discarding);
}

// Every allocation of the creation failed in turn: the creation fails and leaves nothing (the
// fixture's teardown counts the pages); the texture list is among them.
TEST_F(HwLayer, AFailedAllocationFailsTheCreationCleanly) {
    SIZE_T refused = 0;
    for (SIZE_T skip = 0; skip < 16; ++skip) {
        plat::win32::VirtualFailAfter(skip);
        __GLContext* gc = Create(hdc_);
        plat::win32::VirtualFailNone();
        if (gc == nullptr) {
            ++refused;
        } else {
            EXPECT_NE(gc->hwContext->textureList, nullptr) << "no texture could be resident";
            DrvDeleteContext(reinterpret_cast<DHGLRC>(gc));
        }
    }
    // The context, its hardware context and the texture list's two blocks cannot be done without.
    EXPECT_GE(refused, 3u);
}

// The state block as the board's 3D register file takes it from a context's first dispatch, for
// a double- and a single-buffered pixel format and for 5-5-5 pixels. The board has no 5-5-5
// display mode, so that case sets the pixel format's green bits as a 5-5-5 mode would before the
// context is made current.
TEST_F(HwLayer, TheBoardReceivesTheDefaultStateBlock) {
    struct Case {
        const char* what;
        int pixelFormat;
        bool rgb565;
    } cases[] = {{"double-buffered 5-6-5", 4, true},
                 {"single-buffered 5-6-5", 3, true},
                 {"double-buffered 5-5-5", 4, false}};
    LONG left = 0;
    for (const Case& c : cases) {
        const HDC hdc = DcOf(NewWindow(RECTL{left, 0, left + 160, 120}, c.pixelFormat));
        left += 200;
        __GLContext* gc = Create(hdc);
        ASSERT_NE(gc, nullptr) << c.what;
        if (!c.rgb565) {
            gc->formatInfo.greenBits = 5;
            __glHwInitRegisterShadow(gc);
        }
        ASSERT_TRUE(MakeCurrent(hdc, gc)) << c.what;
        Probe().ClearChains();
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Flush();
        const std::vector<board::ChainTrace> chains = Probe().Chains();
        // The display driver's own entries (a present's copy, fences) program no register.
        std::vector<board::ChainTrace> dispatches;
        for (const board::ChainTrace& chain : chains) {
            if (!chain.registers.empty()) {
                dispatches.push_back(chain);
            }
        }
        ASSERT_EQ(dispatches.size(), 1u) << c.what;
        const kvx::ApiContext& api = gc->hwContext->apiContext;
        const bool single = c.pixelFormat == 3;
        const GLuint drawn = single ? api.frontOffset : api.backOffset;
        std::vector<GLuint> expected = DefaultBlock(api, drawn, c.rgb565);
        expected.erase(expected.begin()); // the flush command is the command processor's own
        const std::vector<GLuint> received = RegisterWords(dispatches[0]);
        ASSERT_GE(received.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<GLuint>(received.begin(), received.begin() + expected.size()),
                  expected)
            << c.what;
        EXPECT_EQ(Board().ColorBuffer().offset, drawn) << c.what;
        EXPECT_EQ((Board().ColorBuffer().format & kvx::kColor565) != 0, c.rgb565) << c.what;
        EXPECT_EQ(Board().Registers3DFile().value[kvx::k3DRegLineWidth], 2u) << c.what;
    }
}

// A flush or finish right after make-current has nothing but the state block: no ring entry.
TEST_F(HwLayer, AFlushRightAfterMakeCurrentReachesNoRing) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    Probe().ClearChains();
    gl.Flush();
    gl.Finish();
    EXPECT_TRUE(WithoutFenceEntries(Probe().Chains()).empty());
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Flush();
    EXPECT_EQ(WithoutFenceEntries(Probe().Chains()).size(), 1u) << "a clear is dispatched";
}

// The display driver lays the window's buffers out again: the next flush asks for the new
// offsets, rewrites the state block and both descriptor pairs written since, and sends the
// block again although this context dispatched last (state bytes 0).
TEST_F(HwLayer, ABufferMoveRepairsEveryDescriptorAtTheNextFlush) {
    __GLContext* gc = CurrentAfterADispatch();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    gl.Clear(GL_COLOR_BUFFER_BIT);
    __glHwWriteBufferDescriptors(gc, GL_FRONT); // as the draw-buffer hook writes them
    __glHwWriteBufferDescriptors(gc, GL_BACK);
    const kvx::ApiContext before = hw->apiContext;
    ASSERT_TRUE(MoveBuffers(hw));
    Probe().ClearChains();
    gl.Flush();
    const kvx::ApiContext& api = hw->apiContext;
    ASSERT_EQ(api.bufferWidth, 400u);
    ASSERT_NE(
        kvx::ColorBufferFormat(400, 300, api.bufferPitch, true),
        kvx::ColorBufferFormat(before.bufferWidth, before.bufferHeight, before.bufferPitch, true));
    EXPECT_EQ(hw->buffersMoved.load(), 0u);

    const std::vector<board::ChainTrace> chains = WithoutFenceEntries(Probe().Chains());
    ASSERT_EQ(chains.size(), 1u);
    const std::vector<GLuint> words = RegisterWords(chains[0]);
    const GLuint format = kvx::ColorBufferFormat(400, 300, api.bufferPitch, true);
    const GLuint depthFormat = kvx::DepthBufferFormat(api.bufferPitch);
    auto pair = [&](GLuint color) {
        return std::vector<GLuint>{0x20810001, color,           format,
                                   0x20830001, api.depthOffset, depthFormat};
    };
    ASSERT_EQ(words.size(), 81u + 12u) << "the whole block and two descriptor pairs";
    EXPECT_EQ(std::vector<GLuint>(words.begin(), words.begin() + 6), pair(api.backOffset))
        << "the block's descriptors";
    EXPECT_EQ(std::vector<GLuint>(words.begin() + 81, words.begin() + 87), pair(api.frontOffset));
    EXPECT_EQ(std::vector<GLuint>(words.begin() + 87, words.end()), pair(api.backOffset));
    EXPECT_EQ(Board().ColorBuffer().offset, api.backOffset);
    EXPECT_EQ(Board().DepthBuffer().offset, api.depthOffset);
}

// A flush that finds the move but has nothing to send repairs the state block without
// dispatching it: the next dispatch must still send the block whole (state bytes 0), or the
// display driver leaves it out for this context and the chip keeps the old descriptors. (The
// next dispatch may come inside the clear: the buffers' new height sends the scissor rectangle
// again, after a flush of what came before.)
TEST_F(HwLayer, AMoveSeenByAnEmptyFlushStillSendsTheWholeBlockNext) {
    __GLContext* gc = CurrentAfterADispatch();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    ASSERT_TRUE(MoveBuffers(hw));
    gl.Flush(); // nothing drawn: no dispatch
    EXPECT_EQ(hw->buffersMoved.load(), 0u);
    Probe().ClearChains();
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Flush();
    const kvx::ApiContext& api = hw->apiContext;
    const std::vector<board::ChainTrace> chains = WithoutFenceEntries(Probe().Chains());
    ASSERT_FALSE(chains.empty());
    const std::vector<GLuint> words = RegisterWords(chains[0]);
    ASSERT_GE(words.size(), 81u) << "the whole block";
    EXPECT_EQ(words[1], api.backOffset);
    EXPECT_EQ(Board().ColorBuffer().format,
              kvx::ColorBufferFormat(400, 300, api.bufferPitch, true));
    EXPECT_EQ(Board().ColorBuffer().offset, api.backOffset);
}

// The chip counts rows from the top of the window's buffers, GL from the bottom: a resize that
// changes the height moves the hardware viewport and the scissor rectangle's rows, though no GL
// rectangle changed. Worked values: a viewport (0, 0) 320 x 100 starts at chip row
// 240 - 100 = 140 of the 240-high window and at row 100 of the 200-high one; a scissor box
// (10, 20) 50 x 30 covers rows 240 - 50 = 190 to 220, then 150 to 180.
TEST_F(HwLayer, AResizeMovesTheViewportAndTheScissorRows) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    auto scissor = [&] {
        auto lock = Device().Lock();
        const auto* window = static_cast<const kvxdisp::ZnlWindow*>(
            plat::WindowObjectOf(hwnd_, Device().hdev())->pvConsumer);
        return window->scissorRect;
    };
    gl.Viewport(0, 0, 320, 100);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(10, 20, 50, 30);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Flush();
    EXPECT_EQ(gc->hwViewport.y, 140.0f);
    RECTL rows = scissor();
    EXPECT_EQ(rows.left, 10);
    EXPECT_EQ(rows.right, 60);
    EXPECT_EQ(rows.top, 190);
    EXPECT_EQ(rows.bottom, 220);

    ASSERT_TRUE(plat::wm::MoveWindow(hwnd_, RECTL{100, 100, 500, 300})); // 400 x 200
    gl.Flush();
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Flush();
    ASSERT_EQ(gc->bufferHeight, 200);
    EXPECT_EQ(gc->hwViewport.y, 100.0f);
    EXPECT_EQ(gc->hwViewport.yOffset, gc->swViewport.yScale + 100.0f);
    rows = scissor();
    EXPECT_EQ(rows.left, 10);
    EXPECT_EQ(rows.right, 60);
    EXPECT_EQ(rows.top, 150);
    EXPECT_EQ(rows.bottom, 180);
}

// On the hardware path plain gl calls reach the hardware procedures: a state change made by
// glEnable is written for the chip by the next glClear, and the flush carries exactly that word.
TEST_F(HwLayer, AStateChangeReachesTheChipThroughTheGlCalls) {
    __GLContext* gc = CurrentAfterADispatch();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->procs, &gc->hwProcs);
    gl.Enable(GL_BLEND);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    Probe().ClearChains();
    gl.Flush();
    const std::vector<board::ChainTrace> chains = WithoutFenceEntries(Probe().Chains());
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(RegisterWords(chains[0]), std::vector<GLuint>{kvx::Reg3D(kvx::k3DRegBlend, 1)});
    EXPECT_EQ(Board().Registers3DFile().value[kvx::k3DRegBlend], 1u);
}

// The display driver's event marks every context; each one asks for the offsets again and
// rebinds its buffers at its own next flush, the one that is not current when the event comes
// included.
TEST_F(HwLayer, AfterTheEventEveryContextRebindsAtItsNextFlush) {
    __GLContext* a = Current();
    __GLContext* b = Create(hdc_);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const kvx::ApiContext real = a->hwContext->apiContext;
    // Stale copies, as a buffer move leaves them until the context asks again.
    for (__GLContext* gc : {a, b}) {
        gc->hwContext->apiContext.frontOffset = 0;
        gc->hwContext->apiContext.backOffset = 0;
        gc->hwContext->apiContext.depthOffset = 0;
        gc->hwContext->shadow.colorOffset = 0;
        gc->hwContext->shadow.depthOffset = 0;
    }
    char name[32];
    std::snprintf(name, sizeof name, "IcdEvent%d", int(__glProcess().hwConnection->eventNumber));
    HANDLE signal = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(SetEvent(signal));
    CloseHandle(signal);
    for (int i = 0; i < 2000 && b->hwContext->buffersMoved.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (__GLContext* gc : {a, b}) {
        if (gc == b) {
            ASSERT_TRUE(MakeCurrent(hdc_, b));
        }
        __GLHwContext* hw = gc->hwContext;
        ASSERT_EQ(hw->buffersMoved.load(), 1u);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        Probe().ClearChains();
        gl.Flush();
        EXPECT_EQ(hw->buffersMoved.load(), 0u);
        EXPECT_EQ(hw->apiContext.backOffset, real.backOffset);
        EXPECT_EQ(hw->shadow.colorOffset, real.backOffset);
        EXPECT_EQ(hw->shadow.depthOffset, real.depthOffset);
        EXPECT_EQ(hw->backAddress - hw->frontAddress, GLint(real.backOffset - real.frontOffset));
        const std::vector<board::ChainTrace> chains = WithoutFenceEntries(Probe().Chains());
        ASSERT_EQ(chains.size(), 1u);
        const std::vector<GLuint> words = RegisterWords(chains[0]);
        ASSERT_GE(words.size(), 6u);
        EXPECT_EQ(words[1], real.backOffset) << "the block sent with the offsets asked for";
        EXPECT_EQ(words[4], real.depthOffset);
    }
}

// Front-buffer mode: GL_FRONT on a double-buffered context gives the window a private front
// buffer, which reaches the screen only through a flush that presents. The flush after drawing
// to GL_FRONT presents; the switch to GL_BACK presents once more what the front got meanwhile;
// the flushes after it do not.
TEST_F(HwLayer, FrontBufferModePresentsOnceMoreAfterTheSwitchToTheBackBuffer) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    __GLHwContext* hw = gc->hwContext;
    const kvx::ApiContext& api = hw->apiContext;
    auto screen = [&](int x, int y) {
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint32_t> frame = Board().ScanOut(&width, &height);
        return frame[SIZE_T(100 + y) * width + SIZE_T(100 + x)];
    };

    // The hardware table's glClear, which runs the queued state hooks (the draw-buffer hook
    // among them) first.
    auto clear = [&] { gc->hwProcs.Clear(GL_COLOR_BUFFER_BIT); };
    gl.DrawBuffer(GL_FRONT);
    gl.ClearColor(1, 0, 0, 1);
    clear();
    ASSERT_EQ(hw->frontBufferMode, 1u);
    ASSERT_EQ(api.softwareOnly, 0u);
    ASSERT_NE(api.frontOffset, api.backOffset) << "a private front buffer";
    EXPECT_NE(screen(10, 10), 0xFF0000u) << "not presented before the flush";
    gl.Flush();
    EXPECT_EQ(BufferPixel(gc, api.frontOffset, 10, 10), 0xF800) << "drawn into the front";
    EXPECT_EQ(screen(10, 10), 0xFF0000u) << "the flush after drawing to GL_FRONT presents";

    gl.ClearColor(0, 0, 1, 1);
    clear(); // into the front, not presented yet
    EXPECT_EQ(screen(10, 10), 0xFF0000u);
    gl.DrawBuffer(GL_BACK);
    gl.ClearColor(0, 1, 0, 1);
    clear();
    EXPECT_EQ(screen(10, 10), 0x0000FFu) << "the switch presents what the front got";
    EXPECT_EQ(hw->frontBufferMode, 0u);
    EXPECT_EQ(hw->frontDrawing, 0u) << "the flushes after it do not present";
    gl.Flush();
    EXPECT_EQ(screen(10, 10), 0x0000FFu) << "the back buffer waits for the swap";
    EXPECT_EQ(BufferPixel(gc, api.backOffset, 10, 10), 0x07E0);
}

} // namespace
} // namespace kvxtest

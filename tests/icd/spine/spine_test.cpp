// The spine's tables and services: the procedure table against the system's ordered command
// list, the hardware template, the hook table's slots, the allocator, the context list and the
// pixel-format description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "icd/spine/hooks.h"
#include "icd/spine/spine.h"
#include "platform/win32/win32.h"
#include "tests/icd/support/gl_state_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

// The procedure table's commands in slot order, as the system lists them: OpenGL 1.1 order
// without the list-management, query and client-side commands, then the six extensions.
// Written out independently of the driver's list.
std::vector<std::string> SystemCommandOrder() {
    // Slot numbers are simply positions in this vector, so the order of the insertions is the
    // thing under test. These five names take slots 0 to 4, which puts Begin at 3. A name added,
    // dropped or moved shifts the later ones and fails the fixed-slot checks as well as the name
    // comparison.
    std::vector<std::string> names = {"CallList", "CallLists", "ListBase", "Begin", "Bitmap"};
    // The suffix order is part of the slot order: b before bv, signed types before unsigned.
    // Color3 takes slots 5 to 20 and Color4 slots 21 to 36, sixteen each.
    const char* types[] = {"b", "bv", "d",  "dv",  "f",  "fv",  "i",  "iv",
                           "s", "sv", "ub", "ubv", "ui", "uiv", "us", "usv"};
    for (const char* n : {"Color3", "Color4"}) {
        for (const char* t : types) {
            names.push_back(std::string(n) + t);
        }
    }
    // The colours end at 36, so EdgeFlag is 37, EdgeFlagv 38 and End 39.
    names.insert(names.end(), {"EdgeFlag", "EdgeFlagv", "End"});
    // Index has unsigned-byte forms but no signed-byte ones, while Normal3 below has signed-byte
    // forms and no unsigned ones. Each family therefore spells out its own ten suffixes: Index
    // fills slots 40 to 49, Normal3 slots 50 to 59.
    for (const char* t : {"d", "dv", "f", "fv", "i", "iv", "s", "sv", "ub", "ubv"}) {
        names.push_back(std::string("Index") + t);
    }
    // The eight suffixes shared by RasterPos, Rect and TexCoord. RasterPos takes 3 x 8 slots from
    // 60, Rect 8 from 84 and TexCoord 4 x 8 from 92, which ends at 123.
    const char* dfis[] = {"d", "dv", "f", "fv", "i", "iv", "s", "sv"};
    for (const char* t : {"b", "bv", "d", "dv", "f", "fv", "i", "iv", "s", "sv"}) {
        names.push_back(std::string("Normal3") + t);
    }
    for (const char* n : {"RasterPos2", "RasterPos3", "RasterPos4"}) {
        for (const char* t : dfis) {
            names.push_back(std::string(n) + t);
        }
    }
    for (const char* t : dfis) {
        names.push_back(std::string("Rect") + t);
    }
    for (const char* n : {"TexCoord1", "TexCoord2", "TexCoord3", "TexCoord4"}) {
        for (const char* t : dfis) {
            names.push_back(std::string(n) + t);
        }
    }
    // From here the names follow no suffix pattern across families, so they are written one by
    // one. Vertex2f lands on slot 124, right after the last TexCoord4 form, and
    // PointParameterfvEXT on 262, for 263 names in all.
    names.insert(names.end(), {"Vertex2f",
                               "Vertex3f",
                               "Vertex4f",
                               "ClipPlane",
                               "ColorMaterial",
                               "CullFace",
                               "Fogf",
                               "Fogfv",
                               "Fogi",
                               "Fogiv",
                               "FrontFace",
                               "Hint",
                               "Lightf",
                               "Lightfv",
                               "Lighti",
                               "Lightiv",
                               "LightModelf",
                               "LightModelfv",
                               "LightModeli",
                               "LightModeliv",
                               "LineStipple",
                               "LineWidth",
                               "Materialf",
                               "Materialfv",
                               "Materiali",
                               "Materialiv",
                               "PointSize",
                               "PolygonMode",
                               "PolygonStipple",
                               "Scissor",
                               "ShadeModel",
                               "TexParameterf",
                               "TexParameterfv",
                               "TexParameteri",
                               "TexParameteriv",
                               "TexImage1D",
                               "TexImage2D",
                               "TexEnvf",
                               "TexEnvfv",
                               "TexEnvi",
                               "TexEnviv",
                               "TexGend",
                               "TexGendv",
                               "TexGenf",
                               "TexGenfv",
                               "TexGeni",
                               "TexGeniv",
                               "InitNames",
                               "LoadName",
                               "PassThrough",
                               "PopName",
                               "PushName",
                               "DrawBuffer",
                               "Clear",
                               "ClearAccum",
                               "ClearIndex",
                               "ClearColor",
                               "ClearStencil",
                               "ClearDepth",
                               "StencilMask",
                               "ColorMask",
                               "DepthMask",
                               "IndexMask",
                               "Accum",
                               "Disable",
                               "Enable",
                               "PopAttrib",
                               "PushAttrib",
                               "Map1d",
                               "Map1f",
                               "Map2d",
                               "Map2f",
                               "MapGrid1d",
                               "MapGrid1f",
                               "MapGrid2d",
                               "MapGrid2f",
                               "EvalCoord1d",
                               "EvalCoord1dv",
                               "EvalCoord1f",
                               "EvalCoord1fv",
                               "EvalCoord2d",
                               "EvalCoord2dv",
                               "EvalCoord2f",
                               "EvalCoord2fv",
                               "EvalMesh1",
                               "EvalPoint1",
                               "EvalMesh2",
                               "EvalPoint2",
                               "AlphaFunc",
                               "BlendFunc",
                               "LogicOp",
                               "StencilFunc",
                               "StencilOp",
                               "DepthFunc",
                               "PixelZoom",
                               "PixelTransferf",
                               "PixelTransferi",
                               "PixelMapfv",
                               "PixelMapuiv",
                               "PixelMapusv",
                               "ReadBuffer",
                               "CopyPixels",
                               "DrawPixels",
                               "DepthRange",
                               "Frustum",
                               "LoadIdentity",
                               "LoadMatrixf",
                               "LoadMatrixd",
                               "MatrixMode",
                               "MultMatrixf",
                               "MultMatrixd",
                               "Ortho",
                               "PopMatrix",
                               "PushMatrix",
                               "Rotated",
                               "Rotatef",
                               "Scaled",
                               "Scalef",
                               "Translated",
                               "Translatef",
                               "Viewport",
                               "PolygonOffset",
                               "ArrayElement",
                               "DrawArrays",
                               "DrawElements",
                               "TexSubImage1D",
                               "TexSubImage2D",
                               "CopyTexImage1D",
                               "CopyTexImage2D",
                               "CopyTexSubImage1D",
                               "CopyTexSubImage2D",
                               "BindTexture",
                               "PrioritizeTextures",
                               "BlendColorEXT",
                               "BlendEquationEXT",
                               "ColorTableEXT",
                               "ColorSubTableEXT",
                               "PointParameterfEXT",
                               "PointParameterfvEXT"});
    return names;
}

using RawSlot = void (*)();

// Reads slot `i` as an untyped function pointer, so that tests can walk a table whose members have
// different signatures. This relies on the table being function pointers laid end to end without
// gaps; `i` must be below __GL_PROC_TABLE_SLOTS, as nothing checks it here.
RawSlot SlotAt(const __GLProcTable& table, size_t i) {
    RawSlot slot;
    // Copying the bytes avoids reading a member through an unrelated pointer type. The result is
    // only compared, with null or with another slot; calling it through RawSlot would use the
    // wrong signature.
    std::memcpy(&slot, reinterpret_cast<const char*>(&table) + i * sizeof(RawSlot), sizeof(slot));
    return slot;
}

TEST(ProcTable, SlotsFollowTheSystemCommandOrder) {
    const std::vector<std::string> expected = SystemCommandOrder();
    // The sizes must agree before the loop, because the loop is bounded by the expected list and
    // indexes the driver's names with the same number. A failed ASSERT leaves the test before any
    // read past the end.
    ASSERT_EQ(expected.size(), size_t(__GL_PROC_TABLE_SLOTS));
    for (size_t i = 0; i < expected.size(); ++i) {
        // The left side is a std::string, so this compares the text of the names and not their
        // addresses.
        EXPECT_EQ(expected[i], __glProcTableNames[i]) << "slot " << i;
    }
    // Fixed slots other parts of the driver patch by number.
    EXPECT_EQ(expected[3], "Begin");
    // These checks look at the expected list alone. They pin the hand-written order to the literal
    // numbers, so a mistake made alike in both lists still shows when it moves one of these
    // commands.
    EXPECT_EQ(expected[39], "End");
    EXPECT_EQ(expected[124], "Vertex2f");
    EXPECT_EQ(expected[177], "Clear");
    EXPECT_EQ(expected[187], "Accum");
    EXPECT_EQ(expected[251], "CopyTexImage1D");
}

// Walks both static tables, the immediate one and the hardware template. A command the driver does
// not implement still needs an entry of some kind, since a null slot would be a jump to address
// zero when the command is dispatched.
TEST(ProcTable, EverySlotOfEveryInstanceIsSet) {
    for (size_t i = 0; i < size_t(__GL_PROC_TABLE_SLOTS); ++i) {
        EXPECT_NE(SlotAt(__glImmediateProcs, i), nullptr) << __glProcTableNames[i];
        EXPECT_NE(SlotAt(__glHwProcTemplate, i), nullptr) << __glProcTableNames[i];
    }
}

TEST(ProcTable, HardwareTemplateDiffersOnlyInItsHardwareSlots) {
    // By the order above these are Begin, End, the three Vertex commands and Clear. The comparison
    // works both ways: a listed slot must differ between the tables and an unlisted one must be
    // equal, so giving the template another function of its own means adding its number here.
    const std::vector<size_t> hardwareSlots = {3, 39, 124, 125, 126, 177};
    // Accumulation and the copy-texture commands are set by the hardware layer's attach, which
    // another test of this process may have run: they are checked where the layer attaches.
    const std::vector<size_t> attachSlots = {187, 251, 252, 253, 254};
    for (size_t i = 0; i < size_t(__GL_PROC_TABLE_SLOTS); ++i) {
        // Skipped in both directions, since whether these entries match the immediate table
        // depends on which tests ran earlier in the process.
        if (std::find(attachSlots.begin(), attachSlots.end(), i) != attachSlots.end()) {
            continue;
        }
        const bool hardware =
            std::find(hardwareSlots.begin(), hardwareSlots.end(), i) != hardwareSlots.end();
        if (hardware) {
            // Only the addresses are compared, so this shows that the template has its own
            // function in the slot, not what that function does.
            EXPECT_NE(SlotAt(__glImmediateProcs, i), SlotAt(__glHwProcTemplate, i))
                << __glProcTableNames[i];
        } else {
            EXPECT_EQ(SlotAt(__glImmediateProcs, i), SlotAt(__glHwProcTemplate, i))
                << __glProcTableNames[i];
        }
    }
}

TEST(HookTable, SlotsAreNamedInOrderAndStartEmpty) {
    // The slots the state-hook queue reaches, by queue bit, against the slot numbers.
    const std::pair<int, const char*> stateSlots[] = {{14, "UpdateStencil"},
                                                      {15, "UpdateFog"},
                                                      {16, "UpdateShadeModel"},
                                                      {17, "UpdateAlphaTest"},
                                                      {18, "UpdateScissor"},
                                                      {19, "UpdateCullFace"},
                                                      {20, "UpdateColorWrite"},
                                                      {21, "UpdateDither"},
                                                      {22, "UpdateBlend"},
                                                      {23, "UpdateDrawBuffer"},
                                                      {24, "UpdateDepth"},
                                                      {25, "UpdateTexture"},
                                                      {26, "UpdateTexture1DBinding"},
                                                      {27, "UpdateTexture2DBinding"},
                                                      {28, "UpdateLineState"},
                                                      {29, "UpdatePolygonStipple"},
                                                      {30, "UpdatePoint"},
                                                      {31, "LoadPalette"}};
    // Guards the literal indexes below, the highest of which is 52, the last valid one for 53
    // names.
    ASSERT_EQ(__glHwHookNames.size(), 53u);
    // The driver's hook count bounds the loop while the rows above are written by hand, so a new
    // state hook needs a row in `stateSlots` at its queue bit. Bit 0 is slot 14 and the slot rises
    // with the bit, so bit 8 is slot 22, UpdateBlend.
    for (int bit = 0; bit < __GL_HW_STATE_HOOK_COUNT; ++bit) {
        const auto [slot, name] = stateSlots[bit];
        EXPECT_STREQ(__glHwHookNames[slot], name);
        // The table serves only as a base address to measure from; no hook in it is called.
        __GLHwHookTable table{};
        // Resolves the driver's member pointer for this queue bit to a real address. Its distance
        // from the start of the table must be the slot number times the pointer size: for slot 22
        // that is 88 bytes with 4-byte pointers and 176 with 8-byte ones. This ties three things
        // together: the bit, the named member and the position in the table.
        __GLHwStateHook* member = &(table.*__glHwStateHookSlots[bit]);
        EXPECT_EQ(reinterpret_cast<char*>(member) - reinterpret_cast<char*>(&table),
                  ptrdiff_t(slot * sizeof(void*)))
            << name;
    }
    EXPECT_STREQ(__glHwHookNames[5], "CreateContext");
    EXPECT_STREQ(__glHwHookNames[9], "InstallPicker");
    EXPECT_STREQ(__glHwHookNames[52], "AddSwapHintRect");
    // Nothing fills the table before the hardware layer's attach.
    const __GLHwHookTable empty{};
    // Compares the global table byte for byte with a zeroed one. That holds only while whoever
    // fills the hooks in this process puts them back, as GlStateFixture does in its TearDown.
    EXPECT_EQ(0, std::memcmp(&__glHwHooks, &empty, sizeof(empty)));
}

// ---- allocator ---------------------------------------------------------------------------------
class GlMemory : public ::testing::Test {
protected:
    // The usage at the start is kept because other tests and the process itself may already hold
    // pages. The checks compare against it instead of expecting zero.
    void SetUp() override { baseline_ = plat::win32::VirtualOutstanding(); }
    void TearDown() override {
        // Cancels any failure a test has injected, even when that test stopped early at an ASSERT,
        // so that it cannot reach the allocations of the next one.
        plat::win32::VirtualFailNone();
        // Makes each test of this fixture a leak check too: whatever it allocates must have been
        // freed by its last statement.
        EXPECT_EQ(baseline_.blocks, plat::win32::VirtualOutstanding().blocks);
    }
    plat::win32::VirtualUsage baseline_{};
};

TEST_F(GlMemory, BlocksArePageGranularAndZeroFilled) {
    // A request for nothing yields null and no minimum block, so a caller cannot read null as out
    // of memory without knowing its size was above zero.
    EXPECT_EQ(__glAlloc(0), nullptr);
    auto* block = static_cast<unsigned char*>(__glAlloc(5000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kVirtualPageSize, 0u);
    // 5000 bytes were asked for and 8192 are counted, the request rounded up to whole pages. The
    // baseline is subtracted so that only this block is measured.
    EXPECT_EQ(plat::win32::VirtualOutstanding().bytes - baseline_.bytes, 8192u);
    for (SIZE_T i = 0; i < kvxtest::TouchableBytes(5000, 8192); ++i) {
        // ASSERT ends the test at the first byte that is not zero, where EXPECT could report
        // thousands.
        ASSERT_EQ(block[i], 0) << "byte " << i;
    }
    // Has to come before TearDown, which counts the outstanding blocks.
    __glFree(block);
    __glFree(nullptr); // ignored
}

TEST_F(GlMemory, CallocRefusesZeroAndProductsThatDoNotFit) {
    // Either factor being zero gives null, matching __glAlloc(0).
    EXPECT_EQ(__glCalloc(0, 16), nullptr);
    EXPECT_EQ(__glCalloc(16, 0), nullptr);
    // 0x10000 x 0x10001 wraps to 0x10000 in 32 bits: a small block the caller would overrun.
    EXPECT_EQ(__glCalloc(0x10000, 0x10001), nullptr);
    // This product is 0x100000000, which wraps to exactly 0 in 32 bits. The factors themselves are
    // not zero, so the refusal has to come from an overflow check on them and not from looking at
    // the wrapped product.
    EXPECT_EQ(__glCalloc(0x80000000u, 2), nullptr);
    // The refusals above must not have taken pages before returning null.
    EXPECT_EQ(plat::win32::VirtualOutstanding().blocks, baseline_.blocks);
    // An ordinary product, 4096 bytes, still succeeds, so the refusals above are not the answer to
    // every request.
    void* block = __glCalloc(4, 1024);
    ASSERT_NE(block, nullptr);
    __glFree(block);
}

TEST_F(GlMemory, ReallocCases) {
    // One block is carried through the cases below, each leaving it in the state the next one
    // starts from. Reordering them changes which pointer is still valid.
    auto* block = static_cast<unsigned char*>(__glAlloc(64));
    ASSERT_NE(block, nullptr);
    // A mark in the first byte, read back after each step to show that the contents survived.
    block[0] = 0x5A;
    // Old size 0 with a block: NULL, the block stays the caller's.
    EXPECT_EQ(__glRealloc(block, 0, 64), nullptr);
    EXPECT_EQ(block[0], 0x5A);
    // A NULL block: a fresh zeroed block.
    auto* fresh = static_cast<unsigned char*>(__glRealloc(nullptr, 0, 64));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], 0);
    __glFree(fresh);
    // Growing keeps the old bytes and frees the old block.
    block[63] = 0xA5;
    // After success `block` is gone and only `grown` may be used. The old size passed in must be
    // the true one, as it tells how many bytes to carry over.
    auto* grown = static_cast<unsigned char*>(__glRealloc(block, 64, 10000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 0x5A);
    // Bytes 63 and 64 straddle the old end: 63 is the last one copied and must keep its mark, 64
    // is the first new one and must be zero. A copy one byte short would lose the 0xA5.
    EXPECT_EQ(grown[63], 0xA5);
    EXPECT_EQ(grown[64], 0);
    // A failed allocation keeps the old block.
    plat::win32::VirtualFailAfter(0, 1);
    EXPECT_EQ(__glRealloc(grown, 10000, 20000), nullptr);
    EXPECT_EQ(grown[0], 0x5A);
    // New size 0 frees.
    EXPECT_EQ(__glRealloc(grown, 10000, 0), nullptr);
}

// ---- context list ------------------------------------------------------------------------------
TEST(ContextList, AppendsAtTheTailAndUnlinksFromAnyPlace) {
    // The list belongs to the process and other contexts may be on it. It is set aside and emptied
    // so that head and tail are known, then put back at the end; the checks are EXPECT and not
    // ASSERT, so a failure still reaches that restore.
    const __GLContextList saved = __glProcess().contextList;
    __glProcess().contextList = {nullptr, nullptr};
    // These contexts live on the stack, so the process list must not point to them once the test
    // returns.
    __GLContext a{}, b{}, c{}, stranger{};
    __glLinkContext(&a);
    __glLinkContext(&b);
    __glLinkContext(&c);
    EXPECT_EQ(__glProcess().contextList.head, &a);
    EXPECT_EQ(__glProcess().contextList.tail, &c);
    // The list is now a, b, c. Each neighbour link is checked in one direction: forward from a,
    // backward from c.
    EXPECT_EQ(a.nextContext, &b);
    EXPECT_EQ(c.prevContext, &b);

    // The stranger's two links are null, just like those of a sole member. An unlink that went by
    // the links alone would take it for the only entry and clear head and tail.
    __glUnlinkContext(&stranger); // not on the list: nothing moves
    EXPECT_EQ(__glProcess().contextList.head, &a);

    // Removing b has to join its neighbours in both directions, a to c and c back to a.
    __glUnlinkContext(&b); // middle
    EXPECT_EQ(a.nextContext, &c);
    EXPECT_EQ(c.prevContext, &a);
    // With no previous entry the head itself moves, and the new head's back link must be cleared
    // or it would still point to a.
    __glUnlinkContext(&a); // head
    EXPECT_EQ(__glProcess().contextList.head, &c);
    EXPECT_EQ(c.prevContext, nullptr);
    // c is head and tail at once, so both ends must become null. A tail left behind would make the
    // next append write into a removed context.
    __glUnlinkContext(&c); // the last one
    EXPECT_EQ(__glProcess().contextList.head, nullptr);
    EXPECT_EQ(__glProcess().contextList.tail, nullptr);
    __glProcess().contextList = saved;
}

// ---- pixel-format description ------------------------------------------------------------------
TEST(PixelFormat, DescriptionShiftsAndBufferRecords) {
    // One format and what its description must yield. `what` names the case in failure output; the
    // three flags tell which optional buffers get a record.
    struct Case {
        const char* what;
        kvxtest::ContextFormat format;
        GLuint alphaShift;
        bool back, frontRight, backRight;
    };
    // 5-6-5 without alpha puts alpha above the pixel (shift = colour bits); 8-8-8-8 keeps the
    // format's alpha shift.
    kvxtest::ContextFormat doubleRgb565;
    doubleRgb565.doubleBuffered = true;
    kvxtest::ContextFormat stereo;
    stereo.stereo = true;
    kvxtest::ContextFormat doubleStereo32;
    doubleStereo32.doubleBuffered = true;
    doubleStereo32.stereo = true;
    doubleStereo32.colorBits = 32;
    doubleStereo32.alphaBits = 8;
    // For 5-6-5, MakePixelFormat writes an alpha shift of 0, so the expected 16 (5 + 6 + 5) must
    // be worked out by the driver. For 8-8-8-8 the descriptor itself says 24. The back-right
    // buffer needs both double buffering and stereo.
    const Case cases[] = {
        {"double 5-6-5", doubleRgb565, 16, true, false, false},
        {"single stereo", stereo, 16, false, true, false},
        {"double stereo 8-8-8-8", doubleStereo32, 24, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed context for each case, so that a buffer pointer set for one format cannot
        // make the next one pass.
        __GLContext gc{};
        const PIXELFORMATDESCRIPTOR pfd = kvxtest::MakePixelFormat(c.format);
        __glSetPixelFormatInfo(&gc, &pfd);
        EXPECT_TRUE(gc.formatInfo.rgbaMode);
        EXPECT_FALSE(gc.formatInfo.colorIndexMode);
        EXPECT_EQ(gc.formatInfo.colorBits, c.format.colorBits);
        EXPECT_EQ(gc.alphaShift, c.alphaShift);
        // The front buffer is present in every case and points at the record inside the context
        // itself, so a context cannot be copied or moved without fixing such pointers.
        EXPECT_EQ(gc.frontBuffer, &gc.frontBufferRecord);
        // An absent buffer is a null pointer, and that null is what the fixture tests when it
        // walks the buffers.
        EXPECT_EQ(gc.backBuffer != nullptr, c.back);
        EXPECT_EQ(gc.frontRightBuffer != nullptr, c.frontRight);
        EXPECT_EQ(gc.backRightBuffer != nullptr, c.backRight);
    }
}

TEST(PixelFormat, ColorIndexKeepsNoShiftsAndCountsTheOtherBuffers) {
    kvxtest::ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    // Depth is turned off while stencil and accumulation stay on, so each `has` flag is shown to
    // follow its own bit count.
    format.depthBits = 0;
    format.stencilBits = 8;
    format.accumBits = 32;
    format.auxBuffers = 2;
    __GLContext gc{};
    // A marker that no descriptor could supply, since the shifts there are single bytes. Starting
    // from 0 would hide an overwrite, because MakePixelFormat leaves the shifts of a colour-index
    // format at 0.
    gc.redShift = 0xDEAD;
    const PIXELFORMATDESCRIPTOR pfd = kvxtest::MakePixelFormat(format);
    __glSetPixelFormatInfo(&gc, &pfd);
    EXPECT_TRUE(gc.formatInfo.colorIndexMode);
    EXPECT_FALSE(gc.formatInfo.rgbaMode);
    EXPECT_EQ(gc.redShift, 0xDEADu) << "colour-index formats leave the shifts alone";
    EXPECT_FALSE(gc.formatInfo.hasDepth);
    EXPECT_TRUE(gc.formatInfo.hasStencil);
    EXPECT_TRUE(gc.formatInfo.hasAccum);
    EXPECT_EQ(gc.formatInfo.stencilBits, 8u);
    EXPECT_EQ(gc.formatInfo.auxBuffers, 2u);
    // MakePixelFormat splits the accumulation bits evenly over four components: 32 / 4 = 8 for
    // red.
    EXPECT_EQ(gc.formatInfo.accumRedBits, 8u);
}

} // namespace

// Texture palettes: glColorTableEXT's width, internal-format, format and target checks, the
// entries it stores and the load range it asks for, a refusal by the palette-format hook, the
// allocation of a new table, glColorSubTableEXT's range, the read-back and parameter queries,
// index textures drawn through their palette, and the shared-palette switch.
#include <gtest/gtest.h>

#include <vector>

#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/texture_doubles.h"

namespace {

using kvxtest::GlStateFixture;

// Tests call the __glImm entry points directly, then compare the fields of gc with what the query
// functions report. boundObject[1] is the slot the 2D tests look at.
class PaletteTest : public GlStateFixture {
protected:
    // The base fixture comes first, the format hooks are in place before the context is created,
    // and the recording hooks go in afterwards. Keep this order when adding setup.
    void SetUp() override {
        GlStateFixture::SetUp();
        kvxtest::InstallFormatHooks();
        CreateContext();
        InstallRecordingStateHooks();
    }

    // n RGBA entries, entry i = (i, 255 - i, i / 2, 200).
    static std::vector<GLubyte> Table(GLsizei n) {
        // Red alone tells the entries apart for n up to 256, so a shifted or repeated entry shows
        // in a comparison. Entry 5 is (5, 250, 2, 200). Alpha is 200 and not 255, so an alpha
        // forced to opaque shows too.
        std::vector<GLubyte> table(size_t(n) * 4);
        for (GLsizei i = 0; i < n; ++i) {
            table[size_t(i) * 4 + 0] = GLubyte(i);
            table[size_t(i) * 4 + 1] = GLubyte(255 - i);
            table[size_t(i) * 4 + 2] = GLubyte(i / 2);
            table[size_t(i) * 4 + 3] = 200;
        }
        return table;
    }

    std::vector<GLubyte> ReadTable(GLenum target) {
        // The width is queried first because it sizes the buffer. It starts at 0, so a query that
        // writes nothing yields an empty vector, which compares unequal to any real table.
        GLint width = 0;
        __glImmGetColorTableParameterivEXT(target, GL_COLOR_TABLE_WIDTH_EXT, &width);
        // The 0xEE filler marks bytes the read-back did not write; Table's alpha is 200, so an
        // unwritten entry cannot match.
        std::vector<GLubyte> out(size_t(width) * 4, 0xEE);
        __glImmGetColorTableEXT(target, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// One glColorTableEXT call and the error expected from it. The rows share a context, so accepted
// rows leave their table behind for the checks after the loop.
struct TableCase {
    GLenum target, internalFormat;
    GLsizei width;
    GLenum format, type;
    GLenum error;
};

TEST_F(PaletteTest, ColorTableChecks) {
    // 256 entries are 1024 bytes. The largest accepted row reads 16 BGRA floats, 16 x 4 x 4 = 256
    // bytes, so the source is long enough.
    const std::vector<GLubyte> table = Table(256);
    const TableCase cases[] = {
        {GL_TEXTURE_2D, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {GL_TEXTURE_2D, GL_RGBA, 3, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {GL_TEXTURE_2D, GL_RGBA, -4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {GL_TEXTURE_2D, GL_LUMINANCE, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_RGBA, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {GL_PROXY_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
        {GL_TEXTURE_1D, GL_RGB5_A1, 16, GL_BGRA_EXT, GL_FLOAT, GL_NO_ERROR},
    };
    // Each refused row breaks a single argument, so its error can come from that check alone. GL
    // holds an error until it is read, so it is taken after each call.
    for (const TableCase& c : cases) {
        __glImmColorTableEXT(c.target, c.internalFormat, c.width, c.format, c.type, table.data(),
                             0);
        EXPECT_EQ(TakeError(), c.error)
            << std::hex << c.target << " " << c.internalFormat << std::dec << " width " << c.width;
    }
    // The 2D texture still has its initial one-entry palette. Had the proxy row stored its table
    // there, the width would read 4.
    GLint width = 0;
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_WIDTH_EXT, &width);
    EXPECT_EQ(width, 1) << "the proxy and the refusals changed nothing";
    EXPECT_EQ(gc->boundObject[1]->usesPalette, GL_FALSE);
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_1D, GL_COLOR_TABLE_WIDTH_EXT, &width);
    EXPECT_EQ(width, 16);
}

TEST_F(PaletteTest, ColorTableStoresEntriesAndAsksForTheirLoad) {
    const std::vector<GLubyte> table = Table(256);
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 0);
    ASSERT_EQ(TakeError(), GL_NO_ERROR);
    // A whole-table call asks for the full range, from entry 0 for as many entries as the table is
    // wide.
    EXPECT_EQ(gc->paletteLoadStart, 0u);
    EXPECT_EQ(gc->paletteLoadCount, 256u);
    // The comparison is with a one-element list, so a second queued hook fails the test as much as
    // a wrong slot does.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{31});
    __GLTextureObject* object = gc->boundObject[1];
    EXPECT_EQ(object->usesPalette, GL_TRUE);
    // This compares addresses: the active palette is the texture object's own, not a copy of it.
    EXPECT_EQ(gc->activePalette, &object->state.palette);
    EXPECT_EQ(object->state.palette.entryFormat, 2u) << "the hook's RGBA layout";
    EXPECT_EQ(ReadTable(GL_TEXTURE_2D), table);

    GLint value = 0;
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_RED_SIZE_EXT, &value);
    EXPECT_EQ(value, 24);
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_FORMAT_EXT, &value);
    EXPECT_EQ(value, GLint(GL_RGBA));
    GLfloat alphaSize = 0;
    __glImmGetColorTableParameterfvEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_ALPHA_SIZE_EXT, &alphaSize);
    EXPECT_EQ(alphaSize, 24.0f);
    // Luminance is refused as a table's internal format in ColorTableChecks, and its size is
    // refused as a query here.
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_LUMINANCE_SIZE_EXT, &value);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));

    // RGB tables get opaque entries; other types go through the pixel path.
    std::vector<GLfloat> rgb = {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.25f};
    // 0.5 x 255 = 127.5 is stored as 128 and 0.25 x 255 = 63.75 as 64; the missing alpha becomes
    // 255. The table shrinks from 256 entries to 2, so the read-back is 8 bytes long and the load
    // count drops with it.
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGB, 2, GL_RGB, GL_FLOAT, rgb.data(), 0);
    EXPECT_EQ(ReadTable(GL_TEXTURE_2D), (std::vector<GLubyte>{255, 0, 128, 255, 0, 255, 64, 255}));
    EXPECT_EQ(gc->paletteLoadCount, 2u);
}

// The palette-format hook refuses GL_BGRA_EXT tables: the error, and nothing changed.
TEST_F(PaletteTest, ARefusedLayoutLeavesThePaletteAsItWas) {
    const std::vector<GLubyte> table = Table(4);
    __glImmBindTexture(GL_TEXTURE_2D, 3);
    __GLTextureObject* object = gc->boundObject[1];
    // Taken after the bind, because binding a texture can itself change the active palette; from
    // here only the table call could.
    __GLTexPalette* const activeBefore = gc->activePalette;
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_BGRA_EXT, 4, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 0);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(object->usesPalette, GL_FALSE);
    EXPECT_EQ(gc->activePalette, activeBefore);
    // The palette keeps its initial state of one RGBA entry, and the load count stays 0 because no
    // load was requested.
    EXPECT_EQ(object->state.palette.internalFormat, GLenum(GL_RGBA));
    EXPECT_EQ(object->state.palette.width, 1);
    EXPECT_EQ(gc->paletteLoadCount, 0u);
}

// A new table is allocated before the old one goes: without memory the old table stays.
TEST_F(PaletteTest, ATableThatCannotBeAllocatedKeepsTheOldOne) {
    const std::vector<GLubyte> table = Table(8);
    __glImmColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGBA, 8, GL_RGBA, GL_UNSIGNED_BYTE,
                         table.data(), 0);
    const std::vector<GLubyte> larger = Table(16);
    // The allocation failure is switched on for this one call and lifted before the checks, so
    // that the read-back cannot run into it.
    plat::win32::VirtualFailAfter(0);
    __glImmColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGBA, 16, GL_RGBA, GL_UNSIGNED_BYTE,
                         larger.data(), 0);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(ReadTable(GL_SHARED_TEXTURE_PALETTE_EXT), table);
    // 2^30 entries of 4 bytes do not fit 32 bits: no table, not a small one.
    __glImmColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGBA, 1 << 30, GL_RGBA, GL_UNSIGNED_BYTE,
                         table.data(), 0);
    // The width is a power of two and passes the width check, so the refusal has to come from the
    // size: 2^30 x 4 = 2^32, which wraps to 0 in 32 bits. The source holds just 32 bytes, so the
    // call must fail before reading entries.
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(ReadTable(GL_SHARED_TEXTURE_PALETTE_EXT), table);
}

// A range of entries to replace in a 256-entry table, and the error expected.
struct SubCase {
    GLsizei start, count;
    GLenum error;
};

TEST_F(PaletteTest, SubTableRanges) {
    const std::vector<GLubyte> table = Table(256);
    __glImmColorTableEXT(GL_TEXTURE_1D, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 0);
    // 40 bytes are ten RGBA entries, the largest count in the table of cases.
    const std::vector<GLubyte> patch(40, 7);
    const SubCase cases[] = {
        {250, 10, GL_INVALID_VALUE},       {256, 0, GL_NO_ERROR},
        {-1, 2, GL_INVALID_VALUE},         {10, -1, GL_INVALID_VALUE},
        {0x7FFFFFFF, 2, GL_INVALID_VALUE}, {246, 10, GL_NO_ERROR},
    };
    // The end of the range decides: 250 + 10 = 260 is past 256, 246 + 10 = 256 just fits, and an
    // empty range at 256 is allowed. 0x7FFFFFFF + 2 overflows a signed 32-bit sum, so it must not
    // slip through as a negative end. The one call that replaces entries is last, as the checks
    // below read its range.
    for (const SubCase& c : cases) {
        __glImmColorSubTableEXT(GL_TEXTURE_1D, c.start, c.count, GL_RGBA, GL_UNSIGNED_BYTE,
                                patch.data(), 0);
        EXPECT_EQ(TakeError(), c.error) << c.start << " + " << c.count;
    }
    EXPECT_EQ(gc->paletteLoadStart, 246u);
    EXPECT_EQ(gc->paletteLoadCount, 10u);
    std::vector<GLubyte> expected = table;
    // Entries 0 to 245 must survive; the ten from byte 984 on hold the patch.
    std::fill(expected.begin() + 246 * 4, expected.end(), 7);
    EXPECT_EQ(ReadTable(GL_TEXTURE_1D), expected);
    // glColorTableEXT accepts proxy targets, but here one is refused with GL_INVALID_ENUM.
    __glImmColorSubTableEXT(GL_PROXY_TEXTURE_1D, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data(), 0);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
}

// An index texture reads its texels through the palette in use: its own, or the shared one while
// GL_SHARED_TEXTURE_PALETTE_EXT is enabled.
TEST_F(PaletteTest, IndexTexturesUseTheirPaletteOrTheSharedOne) {
    // The indices run 0 to 3, so the texture read back as RGBA is the palette itself, entry by
    // entry.
    const GLubyte indices[4] = {0, 1, 2, 3};
    __glImmBindTexture(GL_TEXTURE_2D, 1);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 4, 1, 0, GL_COLOR_INDEX,
                      GL_UNSIGNED_BYTE, indices);
    const std::vector<GLubyte> own = Table(4);
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, own.data(), 0);
    std::vector<GLubyte> shared = Table(4);
    for (GLubyte& b : shared) {
        // Inverting makes each byte differ from the texture's own table (alpha 200 becomes 55), so
        // the two palettes cannot be confused.
        b = GLubyte(b ^ 0xFF);
    }
    __glImmColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                         shared.data(), 0);
    __GLTexPalette* texturePalette = &gc->boundObject[1]->state.palette;
    // Loading the shared table does not select it; that takes the enable further down.
    EXPECT_EQ(gc->activePalette, texturePalette);

    std::vector<GLubyte> texels(16);
    __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
    __glImmGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, own);

    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
    EXPECT_EQ(gc->activePalette, &gc->sharedPalette);
    // The image is not uploaded again: the same stored indices give other colours once the active
    // palette changes.
    __glImmGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, shared);
    // Binding an index texture with the shared palette on leaves the shared one in use.
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    __glImmBindTexture(GL_TEXTURE_2D, 1);
    EXPECT_EQ(gc->activePalette, &gc->sharedPalette);
    // The texture's palette is remembered while the shared one is in use, and disabling the switch
    // returns to it.
    EXPECT_EQ(gc->savedPalette, texturePalette);
    __glImmDisable(GL_SHARED_TEXTURE_PALETTE_EXT);
    EXPECT_EQ(gc->activePalette, texturePalette);
}

} // namespace

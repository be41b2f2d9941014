// The chip's texel and palette formats: the format each internal format is stored in, with the
// texel-size fields of the texture's register block; the pack and unpack procedures against an
// independent reference; images stored and read back through the state machine with the real
// format hooks; and palettes and index textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "icd/glstate/texture.h"
#include "icd/spine/hw/hwtexture.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::GlStateFixture;

// Checks the chip's texel storage at two levels. Some tests call the format picker and the pack
// and unpack procedures directly with hand-built records; others upload through the immediate GL
// entry points, then look at the stored bytes in the current 2D texture's level or palette. The
// fixture puts the chip's pickers in the shared hook table and sets byte alignment before any test
// body runs, so an upload reaches the same pickers that the direct tests call. Expected values
// come from literal tables or from the separate quantiser below, not from the procedures under
// test.
class HwTexelTest : public GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        __glHwHooks.PickTexelFormat = __glHwPickTexelFormat;
        __glHwHooks.PickPaletteFormat = __glHwPickPaletteFormat;
        CreateContext();
        __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Needed by the index texture test: its 2 x 2 image is 4 tightly packed bytes. With GL's
        // default alignment of 4 the second row would be read from byte 4, past the end of the
        // array.
        __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // Reads column i of row j as a 16-bit texel. It assumes two bytes per texel and rows without
    // padding, so it must not be used on index levels, which hold one byte per texel.
    static GLuint Texel16(const __GLTextureLevel& level, GLint i, GLint j) {
        GLushort v;
        std::memcpy(&v, level.image + (j * level.width + i) * 2, 2);
        return v;
    }
};

// The reference: a component c in [0, 1] quantised to n bits, rounding half to even.
GLuint Quantise(GLfloat c, GLuint bits) {
    // The scale is the largest n-bit value, so 1.0 gives all ones. Ties go to the even neighbour
    // under the default rounding mode: 0.5 in 4 bits is 7.5 and gives 8, and 0.5 in 5 bits is 15.5
    // and gives 16.
    return static_cast<GLuint>(std::nearbyint(c * GLfloat((1u << bits) - 1)));
}

// One row of the picker's table: the internal format asked for, whether the picker accepts it, and
// what it must leave in the level and in the texture's register block.
struct FormatCase {
    GLenum internalFormat;
    BOOL supported;
    GLenum baseFormat;
    GLint sizes[6]; // red, green, blue, alpha, luminance, intensity
    GLuint code;
    GLint bytesPerTexel;
    GLuint word2; // the register block's word 2 afterwards (from the chip's field layout)
};

// Word 2: bit 8, size class << 16, code << 19, s << 23.
constexpr GLuint Word2(GLuint sizeClass, GLuint code, GLuint s) {
    // For example Word2(4, 2, 5) is 0x100 | 0x40000 | 0x100000 | 0x2800000 = 0x02940100. The
    // arguments are not masked, so a size class above 7 would spill into the code field.
    return 0x100 | sizeClass << 16 | code << 19 | s << 23;
}

// Calls the picker directly on a local record, object and level, built anew for each row so that
// one row's choice cannot satisfy the next.
TEST_F(HwTexelTest, EachInternalFormatGetsItsChipFormat) {
    const FormatCase cases[] = {
        {GL_ALPHA8, TRUE, GL_ALPHA, {0, 0, 0, 4, 0, 0}, 2, 2, Word2(4, 2, 5)},
        {1, TRUE, GL_LUMINANCE, {0, 0, 0, 0, 4, 0}, 1, 2, Word2(4, 1, 5)},
        {GL_LUMINANCE16, TRUE, GL_LUMINANCE, {0, 0, 0, 0, 4, 0}, 1, 2, Word2(4, 1, 5)},
        {2, TRUE, GL_LUMINANCE_ALPHA, {0, 0, 0, 4, 4, 0}, 2, 2, Word2(4, 2, 5)},
        {GL_LUMINANCE6_ALPHA2, TRUE, GL_LUMINANCE_ALPHA, {0, 0, 0, 4, 4, 0}, 2, 2, Word2(4, 2, 5)},
        {GL_INTENSITY, TRUE, GL_INTENSITY, {0, 0, 0, 0, 0, 4}, 2, 2, Word2(4, 2, 5)},
        {3, TRUE, GL_RGB, {5, 6, 5, 0, 0, 0}, 1, 2, Word2(4, 1, 5)},
        {GL_R3_G3_B2, TRUE, GL_RGB, {5, 6, 5, 0, 0, 0}, 1, 2, Word2(4, 1, 5)},
        {GL_RGB16, TRUE, GL_RGB, {5, 6, 5, 0, 0, 0}, 1, 2, Word2(4, 1, 5)},
        {4, TRUE, GL_RGBA, {4, 4, 4, 4, 0, 0}, 2, 2, Word2(4, 2, 5)},
        {GL_RGB10_A2, TRUE, GL_RGBA, {4, 4, 4, 4, 0, 0}, 2, 2, Word2(4, 2, 5)},
        {GL_RGB5_A1, TRUE, GL_RGBA, {5, 5, 5, 1, 0, 0}, 0, 2, Word2(4, 0, 5)},
        // An index texture keeps the code already in the block (here 1): the palette's rules.
        {GL_COLOR_INDEX8_EXT, TRUE, GL_RGBA, {0, 0, 0, 0, 0, 0}, 0, 1, Word2(3, 1, 6)},
        {GL_COLOR_INDEX4_EXT, FALSE, 0, {}, 0, 0, Word2(7, 1, 7)},
        {GL_RGBA8 + 100, FALSE, 0, {}, 0, 0, Word2(7, 1, 7)},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "internal format 0x" << std::hex << c.internalFormat);
        __GLHwTexture record{};
        // Stale fields the choice must replace, and a code 1 an index level keeps.
        record.block[2] = Word2(7, 1, 7);
        __GLTextureObject object{};
        object.hwTexture = &record;
        __GLTextureLevel level;
        __glClearLevel(&level);
        level.internalFormat = c.internalFormat;
        ASSERT_EQ(__glHwPickTexelFormat(gc, &object, &level), c.supported);
        // A refused format is checked by the return value alone; the remaining columns of its row
        // are not compared.
        if (!c.supported) {
            continue;
        }
        EXPECT_EQ(level.baseFormat, c.baseFormat);
        const GLint sizes[6] = {level.redSize,   level.greenSize,     level.blueSize,
                                level.alphaSize, level.luminanceSize, level.intensitySize};
        EXPECT_EQ(std::vector<GLint>(sizes, sizes + 6), std::vector<GLint>(c.sizes, c.sizes + 6));
        EXPECT_EQ(level.bytesPerTexel, c.bytesPerTexel);
        EXPECT_EQ(level.rowPadding, 0);
        // An index level's texelFormat is not compared. Its code is checked through word 2 below,
        // where the 1 placed beforehand must survive while the size class goes from 7 to 3 and s
        // from 7 to 6.
        if (c.bytesPerTexel == 2) {
            EXPECT_EQ(level.texelFormat, c.code);
        }
        EXPECT_EQ(record.block[2], c.word2) << std::hex << record.block[2];
        // The unit times the texel size is 64 in both cases: 32 x 2 and 64 x 1.
        EXPECT_EQ(record.texelUnit, c.bytesPerTexel == 2 ? 32u : 64u);
    }
}

// Every 16-bit value of each layout unpacks and packs back to itself; packing follows the
// reference quantiser, including the 1-5-5-5 alpha threshold at 0.5.
TEST_F(HwTexelTest, PackAndUnpackAgreeWithTheReference) {
    struct Layout {
        const char* name;
        __GLStoreTexelProc pack;
        __GLFetchTexelProc unpack;
        // A width of 0 means the layout has no such component: it adds no bits to the expected
        // word, and unpacking must give 1.0 for a missing alpha.
        GLuint bits[4]; // red, green, blue, alpha
        GLuint shift[4];
    };
    const Layout layouts[] = {
        {"4444", __glHwPackTexel4444, __glHwUnpackTexel4444, {4, 4, 4, 4}, {8, 4, 0, 12}},
        {"1555", __glHwPackTexel1555, __glHwUnpackTexel1555, {5, 5, 5, 1}, {10, 5, 0, 15}},
        {"565", __glHwPackTexel565, __glHwUnpackTexel565, {5, 6, 5, 0}, {11, 5, 0, 0}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        for (GLuint v = 0; v < 0x10000; ++v) {
            GLuint expected = 0;
            for (int c = 0; c < 4; ++c) {
                // Rebuilds the word field by field. Each layout's fields cover all 16 bits, so the
                // result equals v: 0xABCD in 4444 is alpha A, red B, green C and blue D, put back
                // in place.
                expected |=
                    l.bits[c] == 0 ? 0 : (v >> l.shift[c] & ((1u << l.bits[c]) - 1)) << l.shift[c];
            }
            GLubyte in[2] = {GLubyte(expected), GLubyte(expected >> 8)};
            GLfloat rgba[4];
            l.unpack(gc, in, rgba);
            if (l.bits[3] == 0) {
                ASSERT_EQ(rgba[3], 1.0f);
            }
            __GLPixelRecord pixel{GL_RGBA, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0, 0};
            // The filler makes a pack procedure that leaves a byte unwritten show up as a
            // mismatch.
            GLubyte out[2] = {0xEE, 0xEE};
            l.pack(gc, out, &pixel);
            ASSERT_EQ(GLuint(out[0] | out[1] << 8), expected) << std::hex << v;
        }
        // Green runs against red and blue is half of it, so swapped components give a different
        // word for most inputs. For c = 0.5 in 4444 the components are 8, 8, 4 and alpha 8, which
        // is 0x8884.
        for (GLfloat c : {0.0f, 0.2f, 0.5f, 0.51f, 0.7f, 1.0f}) {
            __GLPixelRecord pixel{GL_RGBA, c, 1.0f - c, c / 2, c, 0, 0, 0};
            GLubyte out[2];
            l.pack(gc, out, &pixel);
            const GLuint v = out[0] | out[1] << 8;
            const GLfloat comp[4] = {c, 1.0f - c, c / 2, c};
            for (int k = 0; k < 4; ++k) {
                if (l.bits[k] == 0) {
                    continue;
                }
                // One-bit alpha uses a strict comparison: exactly 0.5 gives 0, and 0.51 gives 1.
                const GLuint want =
                    l.bits[k] == 1 ? (comp[k] > 0.5f ? 1u : 0u) : Quantise(comp[k], l.bits[k]);
                EXPECT_EQ(v >> l.shift[k] & ((1u << l.bits[k]) - 1), want)
                    << "component " << k << " of " << c;
            }
        }
    }
}

// Luminance and intensity are taken from red; green 0.9 and blue 0.1 differ from it so that using
// either would show. The alpha format fills the colour fields with ones (0xCFFF), and intensity
// repeats its value in all four fields (0x6666).
TEST_F(HwTexelTest, ReducedFormatsPackTheirComponents) {
    // L = 0.4, A = 0.8: 4-bit 6 and 12; 5-bit 12, 6-bit 25.
    const __GLPixelRecord p{GL_RGBA, 0.4f, 0.9f, 0.1f, 0.8f, 0, 0, 0};
    struct Case {
        __GLStoreTexelProc pack;
        GLuint expected;
    } cases[] = {
        {__glHwPackTexelAlpha, 0xCFFF},
        {__glHwPackTexelIntensity, 0x6666},
        {__glHwPackTexelLuminance, 12u << 11 | 25u << 5 | 12u},
        {__glHwPackTexelLuminanceAlpha, 0xC666},
    };
    for (const Case& c : cases) {
        GLubyte out[2];
        c.pack(gc, out, &p);
        EXPECT_EQ(GLuint(out[0] | out[1] << 8), c.expected) << std::hex << c.expected;
    }
    GLubyte index[2] = {0, 0xEE};
    // The index is wider than a byte on purpose: 0x1A5 must be cut to its low eight bits, 0xA5.
    const __GLPixelRecord i{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 0x1A5, 0};
    __glHwPackTexelIndex(gc, index, &i);
    EXPECT_EQ(index[0], 0xA5);
    EXPECT_EQ(index[1], 0xEE) << "one byte per index texel";
}

// Images through glTexImage2D and glGetTexImage with the chip's formats: an RGB image comes back
// at 5-6-5 precision, an RGBA one at 4-4-4-4, GL_RGB5_A1 with a one-bit alpha.
TEST_F(HwTexelTest, ImagesAreStoredInTheChipsTexels) {
    // Alphas 130 and 120 lie on either side of one half. In 4 bits they become 8 and 7, read back
    // as 136 and 119; in one bit they become 1 and 0, read back as 255 and 0.
    const GLubyte image[2 * 2 * 4] = {255, 0, 0,   255, 0,   255, 0,   130,
                                      0,   0, 255, 120, 255, 255, 255, 0};
    struct Case {
        GLenum internalFormat;
        GLuint texels[4];
        GLubyte readBack[16];
    } cases[] = {
        {GL_RGB,
         {0xF800, 0x07E0, 0x001F, 0xFFFF},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {GL_RGBA,
         {0xFF00, 0x80F0, 0x700F, 0x0FFF},
         {255, 0, 0, 255, 0, 255, 0, 136, 0, 0, 255, 119, 255, 255, 255, 0}},
        {GL_RGB5_A1,
         {0xFC00, 0x83E0, 0x001F, 0x7FFF},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "internal format 0x" << std::hex << c.internalFormat);
        __glImmTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 2, 2, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, image);
        ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        // Each pass uploads to the same level 0 of the current 2D texture, replacing the previous
        // format's image.
        const __GLTextureLevel& level = gc->curTexState[1]->levels[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Texel16(level, k % 2, k / 2), c.texels[k]) << "texel " << k;
        }
        GLubyte out[16];
        __glImmGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
        EXPECT_EQ(std::vector<GLubyte>(out, out + 16),
                  std::vector<GLubyte>(c.readBack, c.readBack + 16));
    }
    // The loop left an image in this level, so the null pointer below also shows that the refused
    // upload does not keep the old one.
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX4_EXT, 2, 2, 0, GL_COLOR_INDEX,
                      GL_UNSIGNED_BYTE, image);
    EXPECT_EQ(gc->curTexState[1]->levels[0].image, nullptr) << "the chip has only 8-bit indices";
}

// Palettes take 4-byte entries in the chip's 16-bit formats; an index texture reads through the
// active palette, an index beyond a short palette wrapping inside it.
TEST_F(HwTexelTest, PalettesAndIndexTextures) {
    const GLubyte table[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0};
    struct Case {
        GLenum internalFormat;
        GLenum error;
        GLuint code;
        GLuint entry0, entry1;
    } cases[] = {
        {GL_RGB, GL_NO_ERROR, 1, 0xF800, 0x07E0},
        {GL_RGBA4, GL_NO_ERROR, 2, 0xFF00, 0x00F0},
        {GL_RGB5_A1, GL_NO_ERROR, 0, 0xFC00, 0x03E0},
        {GL_LUMINANCE, GL_INVALID_ENUM, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "palette format 0x" << std::hex << c.internalFormat);
        __glImmColorTableEXT(GL_TEXTURE_2D, c.internalFormat, 4, GL_RGBA, GL_UNSIGNED_BYTE, table,
                             0);
        ASSERT_EQ(TakeError(), c.error);
        // The refused luminance palette ends here, its entry columns uncompared.
        if (c.error != GL_NO_ERROR) {
            continue;
        }
        const __GLTexPalette& palette = gc->curTexState[1]->palette;
        EXPECT_EQ(palette.bytesPerEntry, 4u);
        EXPECT_EQ(palette.entryFormat, c.code);
        GLuint e0, e1;
        // All four bytes are compared, so the upper half of an entry must be zero: red in 5-6-5 is
        // 0x0000F800.
        std::memcpy(&e0, palette.entries, 4);
        std::memcpy(&e1, palette.entries + 4, 4);
        EXPECT_EQ(e0, c.entry0) << std::hex << e0;
        EXPECT_EQ(e1, c.entry1) << std::hex << e1;
    }

    // Loads an RGB palette again because the last one accepted in the loop was GL_RGB5_A1, where
    // entry 1 has alpha 0. In 5-6-5 every fetched alpha is 1, as the expected colours require.
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGBA, GL_UNSIGNED_BYTE, table, 0);
    const GLubyte indices[4] = {0, 1, 2, 6};
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 2, 2, 0, GL_COLOR_INDEX,
                      GL_UNSIGNED_BYTE, indices);
    ASSERT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    const __GLTextureLevel& level = gc->curTexState[1]->levels[0];
    ASSERT_EQ(level.bytesPerTexel, 1);
    // The level keeps the raw indices, the 6 included; wrapping into the 4-entry palette happens
    // only at the fetch, where 6 mod 4 selects entry 2.
    EXPECT_EQ(std::vector<GLubyte>(level.image, level.image + 4),
              std::vector<GLubyte>(indices, indices + 4));
    const GLfloat expected[4][4] = {
        {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}; // index 6 reads entry 2
    for (int k = 0; k < 4; ++k) {
        GLfloat rgba[4];
        // Adding k to the image address works because an index texel is one byte and the two rows
        // follow each other without padding.
        level.fetchTexel(gc, level.image + k, rgba);
        EXPECT_EQ(std::vector<GLfloat>(rgba, rgba + 4),
                  std::vector<GLfloat>(expected[k], expected[k] + 4))
            << "texel " << k;
    }
}

} // namespace

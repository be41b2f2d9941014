// Texture levels and images: storing and reading back images of every format and type under
// the pixel-store modes, borders, the size, border and level limits with the proxies, the
// argument checks, completeness, the chain block of the levels from 1 (out-of-order levels and
// levels that do not fit their slot), sub-images (the 1D middle row), copies from the frame
// buffer, the level queries, and the display lists' own textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/texture_doubles.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::FetchTexelAt;
using kvxtest::GlStateFixture;
using kvxtest::TextureHooks;
using Rgba8 = std::vector<GLubyte>;

class TexImageTest : public GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        kvxtest::InstallFormatHooks();
        CreateContext();
        __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    // A w x h RGBA unsigned-byte image whose texel (i, j) is (seed + i, seed + 16j, i ^ j,
    // 255 - seed).
    static Rgba8 Pattern(GLsizei w, GLsizei h, GLubyte seed) {
        Rgba8 image(size_t(w) * h * 4);
        for (GLsizei j = 0; j < h; ++j) {
            for (GLsizei i = 0; i < w; ++i) {
                GLubyte* t = &image[(size_t(j) * w + i) * 4];
                t[0] = GLubyte(seed + i);
                t[1] = GLubyte(seed + 16 * j);
                t[2] = GLubyte(i ^ j);
                t[3] = GLubyte(255 - seed);
            }
        }
        return image;
    }

    void Store2D(GLint level, GLsizei w, GLsizei h, GLubyte seed, GLint border = 0,
                 GLenum internalFormat = GL_RGBA) {
        const Rgba8 image = Pattern(w, h, seed);
        __glImmTexImage2D(GL_TEXTURE_2D, level, GLint(internalFormat), w, h, border, GL_RGBA,
                          GL_UNSIGNED_BYTE, image.data());
    }

    // Level `level` of the bound 2D texture as RGBA bytes, through glGetTexImage.
    Rgba8 Read2D(GLint level, GLenum target = GL_TEXTURE_2D) {
        GLint w = 0, h = 0;
        __glImmGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
        __glImmGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
        Rgba8 out(size_t(w) * h * 4, 0xEE);
        __glImmGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    __GLTextureState* State2D() { return gc->curTexState[1]; }
};

// ---- store and read back ------------------------------------------------------------------------
// How a client element of each type encodes the byte value k (odd, so that the signed types, whose
// values are (2c + 1) / (2^n - 1), can hold it exactly).
void PutElement(GLubyte* at, GLenum type, GLint k) {
    const double unit = k / 255.0;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        *at = GLubyte(k);
        break;
    case GL_BYTE:
        *reinterpret_cast<GLbyte*>(at) = GLbyte((k - 1) / 2);
        break;
    case GL_UNSIGNED_SHORT: {
        const GLushort v = GLushort(k * 257);
        std::memcpy(at, &v, 2);
        break;
    }
    case GL_SHORT: {
        const GLshort v = GLshort((k * 257 - 1) / 2);
        std::memcpy(at, &v, 2);
        break;
    }
    case GL_INT: {
        const GLint v = GLint((unit * 4294965000.0 - 1.0) / 2.0 + 0.5);
        std::memcpy(at, &v, 4);
        break;
    }
    case GL_UNSIGNED_INT: {
        const GLuint v = GLuint(unit * 4294965000.0 + 0.5);
        std::memcpy(at, &v, 4);
        break;
    }
    default: {
        const GLfloat v = GLfloat(unit);
        std::memcpy(at, &v, 4);
        break;
    }
    }
}

// The texel a format's components give: red, green, blue, alpha bytes.
Rgba8 ExpectedTexel(GLenum format, const GLint* k) {
    switch (format) {
    case GL_RED:
        return {GLubyte(k[0]), 0, 0, 255};
    case GL_GREEN:
        return {0, GLubyte(k[0]), 0, 255};
    case GL_BLUE:
        return {0, 0, GLubyte(k[0]), 255};
    case GL_ALPHA:
        return {0, 0, 0, GLubyte(k[0])};
    case GL_LUMINANCE:
        return {GLubyte(k[0]), GLubyte(k[0]), GLubyte(k[0]), 255};
    case GL_LUMINANCE_ALPHA:
        return {GLubyte(k[0]), GLubyte(k[0]), GLubyte(k[0]), GLubyte(k[1])};
    case GL_RGB:
        return {GLubyte(k[0]), GLubyte(k[1]), GLubyte(k[2]), 255};
    case GL_BGR_EXT:
        return {GLubyte(k[2]), GLubyte(k[1]), GLubyte(k[0]), 255};
    case GL_BGRA_EXT:
        return {GLubyte(k[2]), GLubyte(k[1]), GLubyte(k[0]), GLubyte(k[3])};
    default:
        return {GLubyte(k[0]), GLubyte(k[1]), GLubyte(k[2]), GLubyte(k[3])};
    }
}

struct StoreCase {
    GLint border;
    __GLPixelStoreMode unpack;
};

TEST_F(TexImageTest, EveryFormatAndTypeStoresAndReadsBack) {
    const GLenum formats[] = {GL_RED,       GL_GREEN,   GL_BLUE, GL_ALPHA,
                              GL_LUMINANCE, GL_RGB,     GL_RGBA, GL_LUMINANCE_ALPHA,
                              GL_BGR_EXT,   GL_BGRA_EXT};
    const GLenum types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT,
                            GL_UNSIGNED_INT,  GL_INT,  GL_FLOAT};
    // Borders, padded rows, a longer row length and skips, byte swapping.
    const StoreCase layouts[] = {
        {0, {GL_FALSE, GL_FALSE, 0, 0, 0, 4}},
        {1, {GL_FALSE, GL_FALSE, 0, 0, 0, 8}},
        {0, {GL_FALSE, GL_FALSE, 9, 1, 2, 2}},
        {1, {GL_TRUE, GL_FALSE, 0, 0, 1, 1}},
    };
    constexpr GLsizei kInner = 4, kInnerHeight = 2;
    for (const StoreCase& layout : layouts) {
        const GLsizei w = kInner + 2 * layout.border;
        const GLsizei h = kInnerHeight + 2 * layout.border;
        for (GLenum format : formats) {
            for (GLenum type : types) {
                const GLint n = __glComponentCount(format);
                const GLint size = __glElementSize(type);
                const __GLPixelStoreMode& u = layout.unpack;
                const size_t row =
                    (size_t(n) * (u.rowLength > 0 ? u.rowLength : w) * size + u.alignment - 1) /
                    u.alignment * u.alignment;
                std::vector<GLubyte> client(row * (h + u.skipRows + 1), 0x77);
                Rgba8 expected;
                for (GLsizei j = 0; j < h; ++j) {
                    for (GLsizei i = 0; i < w; ++i) {
                        GLint k[4] = {};
                        for (GLint c = 0; c < n; ++c) {
                            k[c] = 2 * ((i * 37 + j * 11 + c * 53 + GLint(format)) % 128) + 1;
                            GLubyte* at = &client[(u.skipRows + j) * row +
                                                  (size_t(u.skipPixels + i) * n + c) * size];
                            PutElement(at, type, k[c]);
                            if (u.swapBytes) {
                                std::reverse(at, at + size);
                            }
                        }
                        const Rgba8 texel = ExpectedTexel(format, k);
                        expected.insert(expected.end(), texel.begin(), texel.end());
                    }
                }
                gc->pixel.unpackModes = u;
                __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, layout.border, format, type,
                                  client.data());
                ASSERT_EQ(TakeError(), GL_NO_ERROR);
                EXPECT_EQ(Read2D(0), expected)
                    << std::hex << "format " << format << " type " << type << std::dec << " border "
                    << layout.border << " alignment " << u.alignment;
            }
        }
    }
}

// Unsigned bytes with an identity transfer go straight into texels; other types and any
// transfer go through the pixel path; both give the same texels for the same colours.
TEST_F(TexImageTest, ByteShortcutAndPixelPathAgree) {
    const Rgba8 bytes = Pattern(4, 4, 9);
    std::vector<GLfloat> floats(bytes.size());
    for (size_t n = 0; n < bytes.size(); ++n) {
        floats[n] = bytes[n] / 255.0f;
    }
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    const Rgba8 direct = Read2D(0);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_FLOAT, floats.data());
    EXPECT_EQ(Read2D(0), direct);
    EXPECT_EQ(direct, bytes);

    // A transfer that is not the identity leaves the shortcut.
    __glImmPixelTransferf(GL_RED_SCALE, 0.5f);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    __glImmPixelTransferf(GL_RED_SCALE, 1.0f); // the read-back transfers too
    const Rgba8 halved = Read2D(0);
    EXPECT_EQ(halved[4], GLubyte((bytes[4] + 1) / 2)); // red of texel 1: 10 -> 5
    EXPECT_EQ(halved[5], bytes[5]);
}

// Colour indices become colours through the I_TO_* maps in a texture of any other internal
// format; only an index texture keeps them (and takes the byte shortcut).
TEST_F(TexImageTest, IndicesIntoAColourTextureGoThroughTheMaps) {
    const GLfloat red[4] = {0.0f, 1.0f, 0.2f, 0.6f};
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
    const GLfloat alpha[1] = {1.0f};
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_A, 1, alpha);
    const GLubyte indices[4] = {0, 1, 2, 3};
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                      indices);
    EXPECT_EQ(Read2D(0), (Rgba8{0, 0, 0, 255, 255, 0, 0, 255, 51, 0, 0, 255, 153, 0, 0, 255}));

    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 4, 1, 0, GL_COLOR_INDEX,
                      GL_UNSIGNED_BYTE, indices);
    const __GLTextureLevel& level = State2D()->levels[0];
    for (GLint i = 0; i < 4; ++i) {
        EXPECT_EQ(kvxtest::TexelBytes(level, i, 0)[0], indices[i]) << "the index is stored";
    }
    EXPECT_EQ(gc->boundObject[1]->usesPalette, GL_TRUE);
}

TEST_F(TexImageTest, BorderedLevelsReadBackWithTheirBorder) {
    Store2D(0, 6, 4, 3, 1);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    const __GLTextureLevel& level = State2D()->levels[0];
    EXPECT_EQ(level.width, 6);
    EXPECT_EQ(level.innerWidth, 4);
    EXPECT_EQ(level.innerHeight, 2);
    EXPECT_EQ(level.size, 6u * 4u * 4u + 4u);
    EXPECT_EQ(Read2D(0), Pattern(6, 4, 3)) << "(width + 2) x (height + 2) texels";
}

// ---- limits, proxies and checks
// ----------------------------------------------------------------------
struct LimitCase {
    GLenum target;
    GLint level, internalFormat;
    GLsizei width, height;
    GLint border;
    GLenum format, type;
    GLenum error;
    GLint readWidth; // GL_TEXTURE_WIDTH afterwards
};

TEST_F(TexImageTest, SizeBorderLevelAndFormatLimits) {
    const LimitCase cases[] = {
        // 1024 inner texels with a border fit; 2048 does not, except as a proxy, which then
        // describes an empty level.
        {GL_TEXTURE_2D, 0, GL_RGBA, 1026, 1026, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR, 1026},
        {GL_TEXTURE_2D, 0, GL_RGBA, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE,
         1026},
        {GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR, 0},
        {GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR, 64},
        {GL_TEXTURE_2D, 1, GL_RGBA, 6, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR, 6},
        {GL_TEXTURE_2D, 1, GL_RGBA, 5, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 6},
        {GL_TEXTURE_2D, 1, GL_RGBA, 4, -4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 6},
        {GL_TEXTURE_2D, 11, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 0},
        {GL_TEXTURE_2D, 1, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_2D, 1, GL_RGB2_EXT, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_2D, 1, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_2D, 1, GL_COLOR_INDEX8_EXT, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE,
         GL_INVALID_OPERATION, 6},
        {GL_TEXTURE_2D, 1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_2D, 1, GL_RGBA, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_2D, 1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_DOUBLE, GL_INVALID_ENUM, 6},
        {GL_TEXTURE_1D, 1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 0},
        {GL_TEXTURE_ENV, 1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 0},
        {GL_TEXTURE_2D, 2, GL_INTENSITY16, 4, 1, 0, GL_LUMINANCE, GL_FLOAT, GL_NO_ERROR, 4},
    };
    for (const LimitCase& c : cases) {
        __glImmTexImage2D(c.target, c.level, c.internalFormat, c.width, c.height, c.border,
                          c.format, c.type, nullptr);
        SCOPED_TRACE(testing::Message() << std::hex << c.target << std::dec << " level " << c.level
                                        << " " << c.width << "x" << c.height);
        EXPECT_EQ(TakeError(), c.error);
        if (__glTextureTargetIndex(c.target) >= 0 && c.level <= 10) {
            GLint width = -1;
            __glImmGetTexLevelParameteriv(c.target, c.level, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width, c.readWidth);
        }
    }
    // glTexImage1D checks its own dimension.
    __glImmTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 2050, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EnterBeginEnd();
    Store2D(0, 2, 2, 0);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(TexImageTest, LevelQueriesAndSubstitutedFormats) {
    gc->formatSubstitutes[2] = GL_RGB5; // as a hardware context may set it
    __glImmTexImage2D(GL_TEXTURE_2D, 0, 3, 10, 6, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    __glImmTexImage1D(GL_TEXTURE_1D, 0, 3, 6, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    struct Query {
        GLenum target, name;
        GLint value;
    };
    const Query queries[] = {
        {GL_TEXTURE_2D, GL_TEXTURE_WIDTH, 10},      {GL_TEXTURE_2D, GL_TEXTURE_HEIGHT, 6},
        {GL_TEXTURE_2D, GL_TEXTURE_BORDER, 1},      {GL_TEXTURE_2D, GL_TEXTURE_COMPONENTS, GL_RGB5},
        {GL_TEXTURE_2D, GL_TEXTURE_RED_SIZE, 8},    {GL_TEXTURE_2D, GL_TEXTURE_ALPHA_SIZE, 0},
        {GL_TEXTURE_1D, GL_TEXTURE_COMPONENTS, 3},  {GL_TEXTURE_1D, GL_TEXTURE_WIDTH, 6},
        {GL_TEXTURE_1D, GL_TEXTURE_HEIGHT, 1}, // a bordered 1D level is 1 high
        {GL_PROXY_TEXTURE_1D, GL_TEXTURE_WIDTH, 0},
    };
    for (const Query& q : queries) {
        GLint value = -1;
        __glImmGetTexLevelParameteriv(q.target, 0, q.name, &value);
        EXPECT_EQ(value, q.value) << std::hex << q.target << " " << q.name;
    }
    GLfloat width = 0;
    __glImmGetTexLevelParameterfv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 10.0f);
    GLint unchanged = -1;
    __glImmGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_WIDTH, &unchanged);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    __glImmGetTexLevelParameteriv(GL_TEXTURE_ENV, 0, GL_TEXTURE_WIDTH, &unchanged);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WRAP_S, &unchanged);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(unchanged, -1);

    GLubyte out[4];
    __glImmGetTexImage(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmGetTexImage(GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmGetTexImage(GL_TEXTURE_2D, -1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
}

// ---- completeness
// ------------------------------------------------------------------------------------
struct CompletenessCase {
    const char* what;
    GLenum minFilter, envMode;
    std::vector<std::pair<GLsizei, GLsizei>> levels; // sizes of levels 0, 1, ...
    GLenum oddLevelFormat;                           // internal format of level 2 (0: RGBA)
    bool complete;
    GLint usable;
};

TEST_F(TexImageTest, Completeness) {
    const CompletenessCase cases[] = {
        {"full chain", GL_LINEAR_MIPMAP_LINEAR, GL_MODULATE, {{4, 4}, {2, 2}, {1, 1}}, 0, true, 3},
        {"non-square chain",
         GL_NEAREST_MIPMAP_NEAREST,
         GL_MODULATE,
         {{4, 1}, {2, 1}, {1, 1}},
         0,
         true,
         3},
        {"level 2 of another format",
         GL_LINEAR_MIPMAP_LINEAR,
         GL_MODULATE,
         {{4, 4}, {2, 2}, {1, 1}},
         GL_RGB,
         false,
         1},
        {"no mipmapping needs level 0 only",
         GL_LINEAR,
         GL_MODULATE,
         {{4, 4}, {2, 2}, {1, 1}},
         GL_RGB,
         true,
         1},
        {"missing level", GL_LINEAR_MIPMAP_NEAREST, GL_MODULATE, {{4, 4}, {2, 2}}, 0, false, 1},
        {"wrong size",
         GL_LINEAR_MIPMAP_NEAREST,
         GL_MODULATE,
         {{4, 4}, {4, 4}, {1, 1}},
         0,
         false,
         1},
        {"decal of an alpha texture", GL_LINEAR, GL_DECAL, {{4, 4}}, GL_ALPHA, false, 1},
        {"no level 0", GL_LINEAR, GL_MODULATE, {}, 0, false, 0},
    };
    for (const CompletenessCase& c : cases) {
        SCOPED_TRACE(c.what);
        __glImmBindTexture(GL_TEXTURE_2D, 0);
        __glImmDeleteTextures(1, std::vector<GLuint>{5}.data());
        __glImmBindTexture(GL_TEXTURE_2D, 5);
        __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(c.minFilter));
        __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(c.envMode));
        for (size_t k = 0; k < c.levels.size(); ++k) {
            GLenum format = GL_RGBA;
            if (c.oddLevelFormat != 0 && (k == 2 || c.levels.size() == 1)) {
                format = c.oddLevelFormat;
            }
            Store2D(GLint(k), c.levels[k].first, c.levels[k].second, 1, 0, format);
        }
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(__glIsTargetTextureComplete(gc, GL_TEXTURE_2D), c.complete ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(State2D()->usableLevels, c.usable);
    }
    // A 1D chain halves the width only.
    const GLubyte texels[16] = {};
    __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    __glImmTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    __glImmTexImage1D(GL_TEXTURE_1D, 1, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(__glIsTargetTextureComplete(gc, GL_TEXTURE_1D), GL_FALSE);
    __glImmTexImage1D(GL_TEXTURE_1D, 2, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(__glIsTargetTextureComplete(gc, GL_TEXTURE_1D), GL_TRUE);
    EXPECT_EQ(gc->curTexState[0]->usableLevels, 3);
}

// ---- the chain block ----------------------------------------------------------------------------
// Every level of the chain block lies inside the block.
void ExpectLevelsInsideTheBlock(const __GLTextureState* s) {
    if (!s->chainBlock || s->chainBase == nullptr) {
        return;
    }
    for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
        const __GLTextureLevel& level = s->levels[k];
        if (level.image == nullptr) {
            continue;
        }
        EXPECT_GE(level.image, s->chainBase) << "level " << k;
        EXPECT_LE(level.image + level.size, s->chainBase + s->chainBlockSize) << "level " << k;
    }
}

TEST_F(TexImageTest, LevelsFromOneShareTheChainBlock) {
    Store2D(0, 64, 64, 1);
    Store2D(1, 32, 32, 2);
    __GLTextureState* s = State2D();
    ASSERT_TRUE(s->chainBlock);
    ASSERT_NE(s->chainBase, nullptr);
    EXPECT_EQ(s->levels[1].image, s->chainBase);
    // 32 x 32, 16 x 16, ..., 1 x 1 at 4 bytes a texel, each with its 4 extra bytes.
    GLuint total = 0;
    for (GLuint side = 32; side >= 1; side /= 2) {
        total += side * side * 4 + 4;
    }
    EXPECT_EQ(s->chainBlockSize, total);
    Store2D(2, 16, 16, 3);
    EXPECT_EQ(s->levels[2].image, s->chainBase + s->chainSlotOffset[2])
        << "level 2 lands in the block made at level 1";
    EXPECT_EQ(Read2D(1), Pattern(32, 32, 2));
    EXPECT_EQ(Read2D(2), Pattern(16, 16, 3));
    ExpectLevelsInsideTheBlock(s);

    // On a fresh object, level 3 before level 1 switches to one storage per level for good.
    __glImmBindTexture(GL_TEXTURE_2D, 9);
    Store2D(3, 8, 8, 4);
    EXPECT_FALSE(State2D()->chainBlock);
    Store2D(1, 32, 32, 5);
    EXPECT_EQ(State2D()->chainBase, nullptr);
    EXPECT_EQ(Read2D(3), Pattern(8, 8, 4));
}

// A level that does not fit its slot goes to storage of its own (the whole object leaves the
// block) instead of writing over the next levels.
TEST_F(TexImageTest, ALevelLargerThanItsSlotDoesNotOverrunTheChain) {
    Store2D(1, 8, 8, 1);
    Store2D(3, 2, 2, 3);
    __GLTextureState* s = State2D();
    ASSERT_EQ(s->levels[3].image, s->chainBase + s->chainSlotOffset[3]);
    Store2D(2, 8, 8, 2); // the slot holds 4 x 4
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_FALSE(s->chainBlock);
    EXPECT_EQ(Read2D(1), Pattern(8, 8, 1));
    EXPECT_EQ(Read2D(2), Pattern(8, 8, 2));
    EXPECT_EQ(Read2D(3), Pattern(2, 2, 3)) << "level 3 untouched";
}

// Level 1 given new dimensions of the same byte size moves the slots inside the block when they
// fit, and takes a new block when they do not.
TEST_F(TexImageTest, LevelOneWithOtherDimensionsKeepsTheSlotsInsideTheBlock) {
    Store2D(1, 4, 4, 1);
    Store2D(2, 2, 2, 2);
    __GLTextureState* s = State2D();
    const GLuint square = s->chainBlockSize; // 4x4, 2x2, 1x1
    Store2D(1, 8, 2, 3);                     // 16 texels again: 8x2, 4x1, 2x1, 1x1
    ExpectLevelsInsideTheBlock(s);
    EXPECT_GT(s->chainBlockSize, square);
    Store2D(2, 4, 1, 4);
    Store2D(3, 2, 1, 5);
    Store2D(4, 1, 1, 6);
    ExpectLevelsInsideTheBlock(s);
    EXPECT_EQ(Read2D(1), Pattern(8, 2, 3));
    EXPECT_EQ(Read2D(4), Pattern(1, 1, 6));
    Store2D(1, 2, 8, 7); // the same slots turned over: they fit the block
    ExpectLevelsInsideTheBlock(s);
    EXPECT_EQ(Read2D(1), Pattern(2, 8, 7));
}

// A level that cannot get memory records GL_OUT_OF_MEMORY and keeps what it had; so does an
// image that needs a temporary unpack buffer that cannot be had.
TEST_F(TexImageTest, OutOfMemoryKeepsTheLevel) {
    Store2D(0, 4, 4, 1);
    plat::win32::VirtualFailAfter(0);
    Store2D(0, 8, 8, 2);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(Read2D(0), Pattern(4, 4, 1));

    // 15 x 15 RGB bytes in rows aligned to 8 (45 bytes padded to 48) are unpacked through a
    // temporary too large for the stack.
    __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    std::vector<GLubyte> rgb(15 * 48, 7);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    plat::win32::VirtualFailAfter(0);
    __glImmTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 15, 15, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
}

// ---- sub-images
// ----------------------------------------------------------------------------------
// glTexSubImage1D writes the middle row of a bordered 1D level, as glTexImage1D does; the border
// rows stay as they were.
TEST_F(TexImageTest, SubImage1DWritesTheMiddleRow) {
    const Rgba8 row = Pattern(6, 1, 10);
    __glImmTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    const Rgba8 patch = Pattern(2, 1, 90);
    __glImmTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    Rgba8 expected = row;
    std::copy(patch.begin(), patch.end(), expected.begin() + 2 * 4); // x 1 is texel 2
    EXPECT_EQ(Read2D(0, GL_TEXTURE_1D), expected);
    const __GLTextureLevel& level = gc->curTexState[0]->levels[0];
    ASSERT_EQ(level.height, 3);
    for (GLint row : {0, 2}) {
        for (GLint i = 0; i < 6; ++i) {
            const GLubyte* t = kvxtest::TexelBytes(level, i, row);
            EXPECT_EQ(t[0] | t[1] | t[2] | t[3], 0) << "border row " << row << " texel " << i;
        }
    }
}

struct SubRangeCase {
    GLint x, y;
    GLsizei w, h;
    GLenum error;
};

TEST_F(TexImageTest, SubImageRangesAndTheHardwareCopy) {
    kvxtest::InstallTextureRecorders();
    const Rgba8 patch = Pattern(4, 4, 0);
    __glImmTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION)) << "no storage yet";
    Store2D(0, 6, 6, 1, 1); // 4 x 4 inside a border
    const SubRangeCase cases[] = {
        {-1, -1, 4, 4, GL_NO_ERROR},
        {-2, 0, 1, 1, GL_INVALID_VALUE},
        {2, 2, 4, 1, GL_INVALID_VALUE},
        {0, 0, -1, 1, GL_INVALID_VALUE},
        {0x7FFFFFFF, 0, 4, 1, GL_INVALID_VALUE},
        {4, 4, 0, 0, GL_NO_ERROR},
    };
    for (const SubRangeCase& c : cases) {
        __glImmTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE,
                             patch.data());
        EXPECT_EQ(TakeError(), c.error) << c.x << ", " << c.y << " " << c.w << "x" << c.h;
    }
    __glImmTexSubImage2D(GL_TEXTURE_1D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmTexSubImage2D(GL_TEXTURE_2D, 11, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));

    // The default object has a chip copy from the start: each sub-image reaches the hook, the
    // 1D one with a height of 1 and y 0.
    const auto& subImages = TextureHooks().subImages;
    ASSERT_EQ(subImages.size(), 2u);
    EXPECT_EQ(subImages[0].width, 4);
    EXPECT_EQ(subImages[0].x, -1);
    EXPECT_EQ(subImages[1].x, 4);
    __glImmTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    __glImmTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    ASSERT_EQ(subImages.size(), 3u);
    EXPECT_EQ(subImages[2].height, 1);
    EXPECT_EQ(subImages[2].y, 0);
    EXPECT_EQ(subImages[2].x, 1);
    // A new object has no chip copy: nothing to update.
    __glImmBindTexture(GL_TEXTURE_2D, 4);
    Store2D(0, 2, 2, 0);
    __glImmTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(subImages.size(), 3u);
}

// ---- copies from the frame buffer ---------------------------------------------------------------
// A frame buffer whose pixel (x, y) is (x / 8, y / 8, 0.5, 0.25) in [0, 1] units.
void FetchGradient(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* out) {
    const __GLColorScale* s = buffer->activeScale;
    out[0] = GLfloat(x) / 8.0f * s->redMax;
    out[1] = GLfloat(y) / 8.0f * s->greenMax;
    out[2] = 0.5f * s->blueMax;
    out[3] = 0.25f * s->alphaMax;
}

// Texels hold bytes: a colour comes back within half a step of 1 / 255.
constexpr GLfloat kByteStep = 0.51f / 255.0f;

TEST_F(TexImageTest, CopiesTakeTheFrameBufferAndAlphaOneWithoutAlphaBits) {
    for (const BYTE alphaBits : {BYTE(0), BYTE(8)}) {
        ContextFormat format;
        format.colorBits = alphaBits != 0 ? 32 : 16;
        format.alphaBits = alphaBits;
        CreateContext(format);
        gc->frontBuffer->fetch = FetchGradient;
        __glImmCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 3, 4, 2, 0);
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        const __GLTextureLevel& level = State2D()->levels[0];
        ASSERT_EQ(level.width, 4);
        for (GLint j = 0; j < 2; ++j) {
            for (GLint i = 0; i < 4; ++i) {
                GLfloat rgba[4];
                FetchTexelAt(gc, level, i, j, rgba);
                EXPECT_NEAR(rgba[0], (2 + i) / 8.0f, kByteStep) << i << ", " << j;
                EXPECT_NEAR(rgba[1], (3 + j) / 8.0f, kByteStep);
                EXPECT_NEAR(rgba[3], alphaBits != 0 ? 0.25f : 1.0f, kByteStep);
            }
        }
        // A sub-rectangle from elsewhere in the frame buffer.
        __glImmCopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 0, 0, 2, 1);
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        GLfloat rgba[4];
        FetchTexelAt(gc, level, 2, 1, rgba);
        EXPECT_NEAR(rgba[0], 1 / 8.0f, kByteStep);
        EXPECT_NEAR(rgba[1], 0.0f, kByteStep);
        FetchTexelAt(gc, level, 3, 1, rgba);
        EXPECT_NEAR(rgba[0], (2 + 3) / 8.0f, kByteStep) << "outside the copy";

        __glImmCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 0, 5, 4, 0);
        FetchTexelAt(gc, gc->curTexState[0]->levels[0], 3, 0, rgba);
        EXPECT_NEAR(rgba[0], 3 / 8.0f, kByteStep);
        EXPECT_NEAR(rgba[1], 5 / 8.0f, kByteStep);
        __glImmCopyTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
        EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    }
}

// A 640 x 480 frame buffer whose pixel (x, y) is ((x & 7) / 8, (y & 7) / 8, 0.5, 0.75); a read
// outside it is counted (the copies clip their source to the read buffer before they read).
int gOutsideReads = 0;
void FetchInside(__GLSwColorBuffer* buffer, GLint x, GLint y, GLfloat* out) {
    if (x < 0 || x >= 640 || y < 0 || y >= 480) {
        ++gOutsideReads;
    }
    const __GLColorScale* s = buffer->activeScale;
    out[0] = GLfloat(x & 7) / 8.0f * s->redMax;
    out[1] = GLfloat(y & 7) / 8.0f * s->greenMax;
    out[2] = 0.5f * s->blueMax;
    out[3] = 0.75f * s->alphaMax;
}

// GL takes any source x and y; pixels off the read buffer are undefined and read as zeros. Near
// INT_MAX and INT_MIN the source coordinates of a row pass the int range: the copy clips first.
TEST_F(TexImageTest, CopiesClipTheirSourceToTheReadBuffer) {
    ContextFormat format;
    format.colorBits = 32;
    format.alphaBits = 8; // 640 x 480
    CreateContext(format);
    gc->frontBuffer->fetch = FetchInside;
    constexpr GLint kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1;
    enum class Command { Image1D, Image2D, Sub1D, Sub2D };
    struct Case {
        Command command;
        GLint x, y;
        GLsizei width, height;
        GLint xoffset, yoffset; // the sub-image's place in an 8 x 8 (or 8 x 1) level
    };
    const Case cases[] = {
        {Command::Image2D, kMax - 1, 0, 4, 2, 0, 0}, // x + 2 passes INT_MAX
        {Command::Image2D, 636, kMax, 8, 1, 0, 0},   // the right edge, y past INT_MAX at once
        {Command::Image2D, -2, 478, 4, 4, 0, 0},     // two columns and two rows on each side
        {Command::Image2D, 639, 479, 2, 2, 0, 0},    // only the last pixel inside
        {Command::Image2D, kMin, kMin, 4, 4, 0, 0},  // -x does not fit an int
        {Command::Image1D, kMax - 3, 5, 8, 1, 0, 0}, // x + 4 passes INT_MAX
        {Command::Image1D, -4, 479, 8, 1, 0, 0},     // half inside, on the top row
        {Command::Sub2D, 638, kMax - 1, 4, 2, 2, 3}, // every row past the top
        {Command::Sub2D, kMax - 2, 100, 4, 2, 4, 6}, // x + 3 passes INT_MAX
        {Command::Sub2D, -1, -1, 2, 2, 0, 0},        // one pixel inside
        {Command::Sub1D, kMax, 0, 4, 1, 4, 0},       // x + 1 passes INT_MAX
        {Command::Sub1D, 638, 0, 4, 1, 1, 0},        // two inside, two past the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << c.x << ", y 0x" << c.y);
        const bool oneD = c.command == Command::Image1D || c.command == Command::Sub1D;
        const bool sub = c.command == Command::Sub1D || c.command == Command::Sub2D;
        // A sub-image goes into a level that first holds the pixels at (0, 0).
        GLsizei levelWidth = c.width, levelHeight = oneD ? 1 : c.height;
        if (sub) {
            levelWidth = 8;
            levelHeight = oneD ? 1 : 8;
            if (oneD) {
                __glImmCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 0, 0, 8, 0);
            } else {
                __glImmCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 8, 8, 0);
            }
        }
        gOutsideReads = 0;
        switch (c.command) {
        case Command::Image1D:
            __glImmCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, c.x, c.y, c.width, 0);
            break;
        case Command::Image2D:
            __glImmCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.x, c.y, c.width, c.height, 0);
            break;
        case Command::Sub1D:
            __glImmCopyTexSubImage1D(GL_TEXTURE_1D, 0, c.xoffset, c.x, c.y, c.width);
            break;
        case Command::Sub2D:
            __glImmCopyTexSubImage2D(GL_TEXTURE_2D, 0, c.xoffset, c.yoffset, c.x, c.y, c.width,
                                     c.height);
            break;
        }
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(gOutsideReads, 0);
        const __GLTextureLevel& level = gc->curTexState[oneD ? 0 : 1]->levels[0];
        ASSERT_EQ(level.width, levelWidth);
        ASSERT_EQ(level.height, levelHeight);
        for (GLint row = 0; row < levelHeight; ++row) {
            for (GLint column = 0; column < levelWidth; ++column) {
                // The texel's source pixel, in 64 bits; a texel outside a sub-image keeps the
                // pixel at its own place.
                const GLint i = column - c.xoffset, j = row - (oneD ? 0 : c.yoffset);
                const bool copied = i >= 0 && i < c.width && j >= 0 && j < c.height;
                const long long px = copied ? (long long)c.x + i : column;
                const long long py = copied ? (long long)c.y + j : row;
                const bool inside = px >= 0 && px < 640 && py >= 0 && py < 480;
                const GLfloat expected[4] = {inside ? GLfloat(px & 7) / 8.0f : 0.0f,
                                             inside ? GLfloat(py & 7) / 8.0f : 0.0f,
                                             inside ? 0.5f : 0.0f, inside ? 0.75f : 0.0f};
                GLfloat rgba[4];
                FetchTexelAt(gc, level, column, row, rgba);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(rgba[k], expected[k], kByteStep)
                        << "texel " << column << ", " << row << " component " << k;
                }
            }
        }
    }
}

// ---- list textures ------------------------------------------------------------------------------
// A list compiled with texture 0 bound carries its glTexImage2D in a texture of its own, whose
// other levels come from the texture bound when the list runs.
TEST_F(TexImageTest, ListTexturesInheritTheLevelsTheyDidNotDefine) {
    kvxtest::InstallTextureRecorders();
    const GLuint list = 50;
    const Rgba8 image = Pattern(4, 4, 40);
    __glDefineListTexture(list, GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.data());
    ASSERT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->boundObject[1], &gc->defaultTextures[1]) << "the binding is restored";

    __glImmBindTexture(GL_TEXTURE_2D, 7);
    Store2D(0, 4, 4, 70);
    Store2D(1, 2, 2, 71);
    Store2D(2, 1, 1, 72);
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const GLuint payload[2] = {list, 0xABCD};
    EXPECT_EQ(__glExecBindListTexture(payload), payload + 1);
    EXPECT_EQ(gc->listTextureBound, GL_TRUE);
    EXPECT_EQ(gc->texParams[1].name, 0u);
    EXPECT_EQ(gc->texParams[1].wrapT, GLenum(GL_CLAMP)) << "the parameters in force";
    EXPECT_EQ(Read2D(0), image);
    EXPECT_EQ(Read2D(1), Pattern(2, 2, 71));
    EXPECT_EQ(Read2D(2), Pattern(1, 1, 72));

    // A 1D bind leaves target 1 and its list texture alone.
    __glImmBindTexture(GL_TEXTURE_1D, 0);
    EXPECT_EQ(gc->listTextureBound, GL_TRUE);
    // Its name deleted while bound, it lives on by the binding.
    __GLTextureObject* own = gc->boundObject[1];
    __glImmDeleteTextures(1, &list);
    EXPECT_EQ(gc->boundObject[1], own);
    EXPECT_TRUE(TextureHooks().freed.empty());
    // glTexImage2D moves its levels into the default object and binds that.
    Store2D(1, 2, 2, 80);
    EXPECT_EQ(gc->boundObject[1], &gc->defaultTextures[1]);
    EXPECT_EQ(gc->listTextureBound, GL_FALSE);
    EXPECT_EQ(Read2D(0), image);
    EXPECT_EQ(Read2D(1), Pattern(2, 2, 80));
    EXPECT_EQ(TextureHooks().freed, std::vector<__GLTextureObject*>{own});

    // A list texture's name must name a 2D texture.
    __glImmBindTexture(GL_TEXTURE_1D, 60);
    const GLuint other[1] = {60};
    __glExecBindListTexture(other);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    __glDefineListTexture(60, GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.data());
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
}

// The packed forms that list execution calls read the image as it is, whatever the unpack
// modes.
TEST_F(TexImageTest, PackedFormsIgnoreTheUnpackModes) {
    __glImmPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    __glImmPixelStorei(GL_UNPACK_SWAP_BYTES, 1);
    const Rgba8 image = Pattern(2, 2, 5);
    __glTexImage2DPacked(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.data());
    EXPECT_EQ(Read2D(0), image);
    const Rgba8 patch = Pattern(1, 1, 99);
    __glTexSubImage2DPacked(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    EXPECT_EQ(Read2D(0)[12], patch[0]);
    std::vector<GLushort> shorts = {0x1234, 0xFFFF, 0, 0xFFFF};
    __glTexImage1DPacked(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT,
                         shorts.data());
    EXPECT_EQ(Read2D(0, GL_TEXTURE_1D), (Rgba8{0x12, 255, 0, 255}));
}

} // namespace

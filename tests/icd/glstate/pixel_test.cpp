// Pixel state and the pixel path: glPixelStore with its rounding, glPixelTransfer, glPixelMap's
// size rules and allocation, glReadBuffer, whole-image unpack and pack against an independent
// model of the pixel-store layout, the per-pixel conversion of each format and type, and pixel
// transfer with scale, bias, index shift and the maps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// ---- glPixelStore ------------------------------------------------------------------------------
struct StoreCase {
    // Used twice: as the mode to set and as the name queried to read it back.
    GLenum name;
    GLfloat value;
    GLenum error;
    GLint stored; // as glGetIntegerv reads it back, when accepted
};

TEST_F(GlStateFixture, PixelStoreRoundsHalfAwayAndChecksEachMode) {
    CreateContext();
    // Floats round half away from zero before the checks: 3.6 is alignment 4, 3.4 is 3 and not
    // an alignment; -0.4 is a row length of 0, -0.6 is -1 and refused; a boolean mode is set by
    // any value that rounds to non-zero.
    const StoreCase cases[] = {
        {GL_UNPACK_ALIGNMENT, 3.6f, GL_NO_ERROR, 4},
        {GL_UNPACK_ALIGNMENT, 3.4f, GL_INVALID_VALUE, 4},
        {GL_PACK_ALIGNMENT, 8.0f, GL_NO_ERROR, 8},
        {GL_PACK_ALIGNMENT, 0.0f, GL_INVALID_VALUE, 8},
        {GL_PACK_ROW_LENGTH, -1.0f, GL_INVALID_VALUE, 0},
        {GL_PACK_ROW_LENGTH, -0.4f, GL_NO_ERROR, 0},
        {GL_UNPACK_ROW_LENGTH, -0.6f, GL_INVALID_VALUE, 0},
        {GL_UNPACK_SKIP_ROWS, 2.5f, GL_NO_ERROR, 3},
        {GL_UNPACK_SKIP_PIXELS, 7.0f, GL_NO_ERROR, 7},
        {GL_PACK_SKIP_ROWS, 1.0f, GL_NO_ERROR, 1},
        {GL_PACK_SKIP_PIXELS, -2.0f, GL_INVALID_VALUE, 0},
        {GL_UNPACK_SWAP_BYTES, 0.4f, GL_NO_ERROR, 0},
        {GL_UNPACK_SWAP_BYTES, 0.6f, GL_NO_ERROR, 1},
        {GL_PACK_LSB_FIRST, 2.0f, GL_NO_ERROR, 1},
    };
    // The rows run in order on one context, so a refused row expects the value an earlier row
    // left: alignment 0 is refused and the pack alignment stays 8.
    for (const StoreCase& c : cases) {
        __glImmPixelStoref(c.name, c.value);
        EXPECT_EQ(TakeError(), c.error) << std::hex << c.name << " " << c.value;
        // No expected value is -99, so a query that writes nothing is caught.
        GLint stored = -99;
        __glImmGetIntegerv(c.name, &stored);
        EXPECT_EQ(stored, c.stored) << std::hex << c.name << " " << c.value;
    }
    // The integer form is checked through the context field. The 2 differs from the 8 left by the
    // table above, and it is also the value that the refused call inside Begin/End must leave
    // alone.
    __glImmPixelStorei(GL_PACK_ALIGNMENT, 2);
    EXPECT_EQ(gc->pixel.packModes.alignment, 2);
    __glImmPixelStorei(GL_ZOOM_X, 1);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    EnterBeginEnd();
    __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The error is read after leaving Begin/End, since glGetError is itself not allowed between
    // the two.
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->pixel.packModes.alignment, 2);
}

// ---- glPixelTransfer, glPixelZoom --------------------------------------------------------------
TEST_F(GlStateFixture, PixelTransferStoresUnclampedAndRoundsTheIndexValues) {
    CreateContext();
    // The two index values are integers in the state and round half away from zero: -1.5 becomes
    // -2 and 2.5 becomes 3. The scale and bias values stay floats, with no range check.
    __glImmPixelTransferf(GL_INDEX_SHIFT, -1.5f);
    __glImmPixelTransferf(GL_INDEX_OFFSET, 2.5f);
    __glImmPixelTransferf(GL_RED_SCALE, -3.0f);
    __glImmPixelTransferi(GL_DEPTH_BIAS, 2);
    // Unlike the boolean pixel-store modes, which round first so that 0.4 clears them, the map
    // switches are set by a plain non-zero test: 0.25 turns the switch on.
    __glImmPixelTransferf(GL_MAP_COLOR, 0.25f);
    __glImmPixelTransferi(GL_MAP_STENCIL, 7);
    // One check covers the six calls above, because GL keeps the first error until it is read.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    const __GLPixelTransferState& t = gc->pixel.transfer;
    EXPECT_EQ(t.indexShift, -2);
    EXPECT_EQ(t.indexOffset, 3);
    EXPECT_EQ(t.redScale, -3.0f);
    EXPECT_EQ(t.depthBias, 2.0f);
    EXPECT_EQ(t.mapColor, GL_TRUE);
    EXPECT_EQ(t.mapStencil, GL_TRUE);
    // The zoom factors belong to glPixelZoom.
    __glImmPixelTransferf(GL_ZOOM_X, 2.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    // A negative factor is valid and is kept with its sign.
    __glImmPixelZoom(2.0f, -1.0f);
    GLfloat zoom[2];
    __glImmGetFloatv(GL_ZOOM_X, &zoom[0]);
    __glImmGetFloatv(GL_ZOOM_Y, &zoom[1]);
    EXPECT_EQ(zoom[0], 2.0f);
    EXPECT_EQ(zoom[1], -1.0f);
}

// ---- glPixelMap
// ----------------------------------------------------------------------------------
struct MapSizeCase {
    // One glPixelMap call with the error expected; the values passed do not matter to the size
    // rules.
    GLenum map;
    GLint size;
    GLenum error;
};

TEST_F(GlStateFixture, PixelMapSizeRules) {
    CreateContext();
    // One entry more than the limit, which backs the row that is one too large. The row of twice
    // the limit names more entries than exist here, so it must be refused before any are read.
    std::vector<GLfloat> values(__GL_MAX_PIXEL_MAP_TABLE + 1, 0.5f);
    // The size is tested before the map; index maps need powers of two; no map takes more than
    // GL_MAX_PIXEL_MAP_TABLE entries.
    const MapSizeCase cases[] = {
        {GL_PIXEL_MAP_I_TO_R, 3, GL_INVALID_VALUE},
        {GL_PIXEL_MAP_R_TO_R, 3, GL_NO_ERROR},
        {0x0C7A, 0, GL_INVALID_VALUE},
        {0x0C7A, 1, GL_INVALID_ENUM},
        {GL_PIXEL_MAP_I_TO_I, -4, GL_INVALID_VALUE},
        {GL_PIXEL_MAP_S_TO_S, 6, GL_INVALID_VALUE},
        {GL_PIXEL_MAP_I_TO_I, __GL_MAX_PIXEL_MAP_TABLE, GL_NO_ERROR},
        {GL_PIXEL_MAP_A_TO_A, __GL_MAX_PIXEL_MAP_TABLE + 1, GL_INVALID_VALUE},
        {GL_PIXEL_MAP_I_TO_I, 2 * __GL_MAX_PIXEL_MAP_TABLE, GL_INVALID_VALUE},
    };
    // 0x0C7A is one past GL_PIXEL_MAP_A_TO_A: with size 0 it reports the size, with size 1 the
    // map. Size 3 is accepted for R_TO_R but not for I_TO_R, since an index wraps into its map by
    // masking with size - 1. Twice the limit is still a power of two, so there the limit alone
    // refuses it.
    for (const MapSizeCase& c : cases) {
        __glImmPixelMapfv(c.map, c.size, values.data());
        EXPECT_EQ(TakeError(), c.error) << std::hex << c.map << std::dec << " size " << c.size;
    }
    // Accepted rows left their sizes behind, and A_TO_A, whose one row was refused, still has its
    // initial single entry.
    GLint size = 0;
    __glImmGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
    EXPECT_EQ(size, 3);
    __glImmGetIntegerv(GL_PIXEL_MAP_I_TO_I_SIZE, &size);
    EXPECT_EQ(size, __GL_MAX_PIXEL_MAP_TABLE);
    __glImmGetIntegerv(GL_PIXEL_MAP_A_TO_A_SIZE, &size);
    EXPECT_EQ(size, 1) << "a refused map keeps its table";
}

TEST_F(GlStateFixture, PixelMapEntriesByForm) {
    CreateContext();
    // Integer maps: the float form truncates v + 0.5; colour maps: the unsigned forms divide by
    // 4294965000 and 65535.
    const GLfloat f[4] = {2.5f, -1.7f, 7.2f, 0.49f};
    // 2.5 + 0.5 gives 3, -1.7 + 0.5 = -1.2 gives -1, 7.2 + 0.5 = 7.7 gives 7 and 0.49 + 0.5 = 0.99
    // gives 0. Rounding half away from zero, as glPixelStore does, would turn -1.7 into -2.
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_I, 4, f);
    const GLushort us[2] = {65535, 0};
    // Each unsigned form is given its own divisor as the first entry, so that entry has to read
    // back as exactly 1.
    __glImmPixelMapusv(GL_PIXEL_MAP_A_TO_A, 2, us);
    const GLuint ui[2] = {4294965000u, 0};
    __glImmPixelMapuiv(GL_PIXEL_MAP_G_TO_G, 2, ui);
    // Colour map entries are stored unclamped; clamping happens when a pixel is transferred.
    const GLfloat negative[1] = {-2.5f};
    __glImmPixelMapfv(GL_PIXEL_MAP_B_TO_B, 1, negative);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    GLuint integers[4];
    // The map holds integers, so the stored -1 appears as 0xFFFFFFFF through the unsigned query
    // and as 0xFFFF through the 16-bit one.
    __glImmGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, integers);
    EXPECT_EQ(integers[0], 3u);
    EXPECT_EQ(integers[1], 0xFFFFFFFFu); // trunc(-1.2) = -1
    EXPECT_EQ(integers[2], 7u);
    EXPECT_EQ(integers[3], 0u);
    GLfloat floats[2];
    __glImmGetPixelMapfv(GL_PIXEL_MAP_A_TO_A, floats);
    EXPECT_EQ(floats[0], 1.0f);
    __glImmGetPixelMapfv(GL_PIXEL_MAP_G_TO_G, floats);
    EXPECT_EQ(floats[0], 1.0f);
    GLfloat unclamped;
    __glImmGetPixelMapfv(GL_PIXEL_MAP_B_TO_B, &unclamped);
    EXPECT_EQ(unclamped, -2.5f);
    GLushort shorts[4];
    __glImmGetPixelMapusv(GL_PIXEL_MAP_I_TO_I, shorts);
    EXPECT_EQ(shorts[1], 0xFFFF);
    // 0x0C6F is one below GL_PIXEL_MAP_I_TO_I, the lower end of the map names.
    __glImmGetPixelMapusv(0x0C6F, shorts);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
}

// A table that cannot be allocated leaves the map as it was, with GL_OUT_OF_MEMORY: the new table
// is taken before the old one is let go.
TEST_F(GlStateFixture, PixelMapWithoutMemoryKeepsTheOldTable) {
    CreateContext();
    // The old and new tables differ in size and in values, so a partial replacement shows in
    // either check.
    const GLfloat before[2] = {0.25f, 0.75f};
    __glImmPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, before);
    const GLfloat after[4] = {1, 1, 1, 1};
    plat::win32::VirtualFailAfter(0);
    __glImmPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, after);
    // Allocation is restored before the results are examined, so only the glPixelMap call sees the
    // failure.
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    // The maps are stored in the order of their GL names, so the distance from GL_PIXEL_MAP_I_TO_I
    // is the array index.
    const __GLPixelMap& map = gc->pixel.pixelMaps[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I];
    // These are assertions because the query below writes as many values as the map has, and the
    // destination has room for two.
    ASSERT_EQ(map.size, 2);
    ASSERT_NE(map.entries, nullptr);
    GLfloat read[2];
    __glImmGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, read);
    EXPECT_EQ(read[0], 0.25f);
    EXPECT_EQ(read[1], 0.75f);
}

// ---- glReadBuffer
// --------------------------------------------------------------------------------
struct ReadBufferCase {
    // The buffers a pixel format offers, the mode asked for, and the outcome.
    bool doubleBuffered, stereo;
    BYTE aux;
    GLenum mode;
    GLenum error;
    // The expected gc->pixel.readBuffer: the mode narrowed to the buffers that exist, or after a
    // refusal the context's initial buffer.
    GLenum resolved;
};

// A mode is narrowed to one buffer when the format leaves one choice: GL_BACK becomes GL_BACK_LEFT
// without stereo and stays GL_BACK with it, and GL_LEFT becomes GL_FRONT_LEFT only when
// single-buffered. A buffer the format lacks is GL_INVALID_OPERATION, whereas GL_FRONT_AND_BACK is
// GL_INVALID_ENUM.
TEST_F(GlStateFixture, ReadBufferResolvesWhatTheFormatHas) {
    const ReadBufferCase cases[] = {
        {false, false, 0, GL_BACK, GL_INVALID_OPERATION, GL_FRONT_LEFT},
        {false, false, 0, GL_AUX0, GL_INVALID_OPERATION, GL_FRONT_LEFT},
        {false, false, 1, GL_AUX0, GL_NO_ERROR, GL_AUX0},
        {false, false, 0, GL_FRONT_AND_BACK, GL_INVALID_ENUM, GL_FRONT_LEFT},
        {false, false, 0, GL_LEFT, GL_NO_ERROR, GL_FRONT_LEFT},
        {false, false, 0, GL_RIGHT, GL_INVALID_OPERATION, GL_FRONT_LEFT},
        {true, false, 0, GL_BACK, GL_NO_ERROR, GL_BACK_LEFT},
        {true, false, 0, GL_LEFT, GL_NO_ERROR, GL_LEFT},
        {true, true, 0, GL_BACK, GL_NO_ERROR, GL_BACK},
        {true, true, 0, GL_RIGHT, GL_NO_ERROR, GL_RIGHT},
        {false, true, 0, GL_RIGHT, GL_NO_ERROR, GL_FRONT_RIGHT},
        {true, false, 0, GL_BACK_RIGHT, GL_INVALID_OPERATION, GL_BACK_LEFT},
    };
    for (const ReadBufferCase& c : cases) {
        ContextFormat format;
        format.doubleBuffered = c.doubleBuffered;
        format.stereo = c.stereo;
        format.auxBuffers = c.aux;
        // The buffers are fixed when a context is made, so each row needs its own. A refused row
        // therefore expects the initial value, GL_FRONT_LEFT when single-buffered and GL_BACK_LEFT
        // when double-buffered.
        CreateContext(format);
        __glImmReadBuffer(c.mode);
        EXPECT_EQ(TakeError(), c.error) << std::hex << c.mode;
        EXPECT_EQ(gc->pixel.readBuffer, c.resolved) << std::hex << c.mode;
        if (c.error == GL_NO_ERROR) {
            GLint mode = 0;
            __glImmGetIntegerv(GL_READ_BUFFER, &mode);
            // The query returns the mode as it was given, not the narrowed one: after GL_BACK it
            // reports GL_BACK even where the context holds GL_BACK_LEFT.
            EXPECT_EQ(GLenum(mode), c.mode);
        }
    }
}

// ---- whole images ------------------------------------------------------------------------------
// An independent model of a client image under pixel-store modes: the byte offset of element c
// of pixel (i, j).
struct LayoutModel {
    GLint components, elementSize;
    GLint rowLength, skipRows, skipPixels, alignment;
    GLsizei width;

    // The distance in bytes between two client rows, rounded up to the alignment. A rowLength of 0
    // means the image's own width: 5 RGB byte pixels are 15 bytes, which alignment 4 makes 16.
    size_t RowBytes() const {
        const size_t row = size_t(components) * (rowLength > 0 ? rowLength : width) * elementSize;
        return (row + alignment - 1) / alignment * alignment;
    }
    // Skipped rows count as whole padded rows, skipped pixels as whole pixels. With RGB bytes, a
    // row length of 8, two rows and one pixel skipped, rows are 24 bytes: pixel (0, 0) starts at 2
    // x 24 + 3 = 51, and component 2 of pixel (1, 1) is at 3 x 24 + 8 = 80.
    size_t Offset(GLint i, GLint j, GLint c) const {
        return (size_t(skipRows) + j) * RowBytes() +
               (size_t(skipPixels + i) * components + c) * elementSize;
    }
};

// One combination of format, type and store modes, applied to unpacking and packing alike.
struct ImageCase {
    GLenum format, type;
    GLint alignment, rowLength, skipRows, skipPixels;
    bool swap;
};

TEST_F(GlStateFixture, UnpackAndPackFollowTheStoreModes) {
    CreateContext();
    constexpr GLsizei kWidth = 5, kHeight = 3;
    std::vector<ImageCase> cases;
    // Two formats, three types, four alignments and two row lengths, each with and without skips,
    // make 96 cases.
    for (GLenum format : {GL_RGB, GL_LUMINANCE_ALPHA}) {
        for (GLenum type : {GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT}) {
            for (GLint alignment : {1, 2, 4, 8}) {
                for (GLint rowLength : {0, kWidth + 3}) {
                    // Swapping is on for bytes as well as shorts: one-byte elements must come
                    // through unchanged.
                    cases.push_back({format, type, alignment, rowLength, 2, 1, type != GL_FLOAT});
                    cases.push_back({format, type, alignment, rowLength, 0, 0, false});
                }
            }
        }
    }
    for (const ImageCase& c : cases) {
        const LayoutModel m{__glComponentCount(c.format),
                            __glElementSize(c.type),
                            c.rowLength,
                            c.skipRows,
                            c.skipPixels,
                            c.alignment,
                            kWidth};
        // One row more than the image needs. With a row length of 0 a skipped pixel pushes each
        // row past its own end, so the last row needs that space, and what is left serves to
        // detect stray writes.
        const size_t clientBytes = m.Offset(0, kHeight + 1, 0);
        std::vector<GLubyte> client(clientBytes);
        for (size_t n = 0; n < client.size(); ++n) {
            // 7 is odd, so any 256 consecutive bytes are distinct and a byte taken from a nearby
            // wrong place does not match.
            client[n] = GLubyte(n * 7 + 3);
        }
        __GLPixelStoreMode modes{c.swap,     GL_FALSE,     c.rowLength,
                                 c.skipRows, c.skipPixels, c.alignment};
        // The modes are written straight into the context, which bypasses glPixelStore and its
        // checks; the values here must be valid ones.
        gc->pixel.unpackModes = modes;
        gc->pixel.packModes = modes;

        std::vector<GLubyte> packed(__glImageSize(kWidth, kHeight, c.format, c.type));
        __glUnpackImage(gc, kWidth, kHeight, c.format, c.type, client.data(), packed.data());
        // Packed: rows back to back, each element's bytes reversed when swapping.
        size_t at = 0;
        // Mismatches are gathered into one flag, so a bad case reports once with its parameters
        // and not once for each byte.
        bool same = true;
        for (GLint j = 0; j < kHeight; ++j) {
            for (GLint i = 0; i < kWidth; ++i) {
                for (GLint e = 0; e < m.components; ++e) {
                    const size_t from = m.Offset(i, j, e);
                    for (GLint b = 0; b < m.elementSize; ++b, ++at) {
                        // For a swapped two-byte element, packed byte 0 comes from client byte 1
                        // and byte 1 from byte 0.
                        const GLint source = c.swap ? m.elementSize - 1 - b : b;
                        same = same && packed[at] == client[from + source];
                    }
                }
            }
        }
        EXPECT_TRUE(same) << std::hex << c.format << " " << c.type << std::dec << " align "
                          << c.alignment << " row " << c.rowLength << " skip " << c.skipRows;

        // Packing with the same modes puts every byte back and leaves the rest alone.
        std::vector<GLubyte> out(clientBytes, 0xCD);
        __glPackImage(gc, kWidth, kHeight, c.format, c.type, packed.data(), out.data());
        for (GLint j = 0; j < kHeight; ++j) {
            // The row's image bytes are the half-open range from first to last; skipped pixels and
            // alignment padding fall outside it.
            const size_t first = m.Offset(0, j, 0);
            const size_t last = m.Offset(kWidth - 1, j, m.components - 1) + m.elementSize;
            for (size_t n = first; n < last; ++n) {
                EXPECT_EQ(out[n], client[n]) << "row " << j << " byte " << n;
            }
            // The gap after a row ends where the next row's first pixel begins, or at the end of
            // the buffer after the last row. RGB bytes at width 5 and alignment 4 without skips
            // leave one such byte per row.
            const size_t next = j + 1 < kHeight ? m.Offset(0, j + 1, 0) : out.size();
            for (size_t n = last; n < next; ++n) {
                ASSERT_EQ(out[n], 0xCD) << "padding byte " << n << " written";
            }
        }
    }
}

TEST_F(GlStateFixture, ThreePixelRgbRowsAreTwelveClientAndNinePackedBytes) {
    CreateContext();
    // Under the default alignment of 4 a 9-byte row takes 12 bytes. The 0xEE bytes are the
    // padding, and none of them may reach the packed image.
    const GLubyte client[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(__glImageSize(3, 2, GL_RGB, GL_UNSIGNED_BYTE), 18u);
    GLubyte packed[18];
    __glUnpackImage(gc, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, client, packed);
    const GLubyte expected[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_EQ(0, std::memcmp(packed, expected, sizeof(expected)));
    // Unpacking is the identity when client and packed rows have the same length: at width 3 they
    // are 12 and 9 bytes, at width 4 both are 12.
    EXPECT_FALSE(__glUnpackIsIdentity(gc, 3, GL_RGB, GL_UNSIGNED_BYTE));
    EXPECT_TRUE(__glUnpackIsIdentity(gc, 4, GL_RGB, GL_UNSIGNED_BYTE));
    // Sizes are counted in 64 bits: 65536 x 65536 RGBA floats are 64 GB, not 0.
    EXPECT_EQ(__glImageSize(65536, 65536, GL_RGBA, GL_FLOAT), 68719476736ull);
    // Bitmap rows round up to whole bytes: 17 bits take 3 bytes, times 3 rows is 9.
    EXPECT_EQ(__glImageSize(17, 3, GL_COLOR_INDEX, GL_BITMAP), 9u);
    // A negative dimension yields 0, not a huge unsigned size.
    EXPECT_EQ(__glImageSize(-1, 3, GL_RGB, GL_FLOAT), 0u);
}

// Bitmaps: bit skips inside a byte, least-significant-bit-first bytes, and packing that leaves
// the client's bits outside the image as they were.
TEST_F(GlStateFixture, BitmapsSkipBitsReverseLsbFirstAndMergeOnPack) {
    CreateContext();
    constexpr GLsizei kWidth = 10, kHeight = 3;
    for (bool lsbFirst : {false, true}) {
        // The skips start the image on a byte boundary, inside the first byte and inside the
        // second. The largest, 9 + 10 = 19 bits, still fits the 21-bit row.
        for (GLint skipPixels : {0, 3, 9}) {
            const GLint alignment = 2;
            const GLint rowLength = 21;
            // 21 bits need 3 bytes, and alignment 2 makes the row 4.
            const size_t rowBytes = ((rowLength + 7) / 8 + alignment - 1) / alignment * alignment;
            std::vector<GLubyte> client((kHeight + 1) * rowBytes);
            for (size_t n = 0; n < client.size(); ++n) {
                // The multiplication binds before the exclusive or, so byte 0 is 0x5B ^ 0xA6 =
                // 0xFD. Any fixed pattern of mixed bits would do.
                client[n] = GLubyte(0x5B * (n + 1) ^ 0xA6);
            }
            // Client bit b of a row, in the row's bit order.
            auto clientBit = [&](const std::vector<GLubyte>& bytes, GLint j, GLint b) {
                const GLubyte byte = bytes[(j + 1) * rowBytes + b / 8]; // one skipped row
                // Bit 3 of a byte is mask 0x08 when the least significant bit comes first and 0x10
                // otherwise.
                return lsbFirst ? (byte >> (b % 8)) & 1 : (byte >> (7 - b % 8)) & 1;
            };
            gc->pixel.unpackModes = {GL_FALSE, lsbFirst, rowLength, 1, skipPixels, alignment};
            gc->pixel.packModes = gc->pixel.unpackModes;
            // Ten bits take two bytes in a packed row.
            GLubyte packed[kHeight * 2] = {};
            __glUnpackImage(gc, kWidth, kHeight, GL_COLOR_INDEX, GL_BITMAP, client.data(), packed);
            for (GLint j = 0; j < kHeight; ++j) {
                for (GLint i = 0; i < kWidth; ++i) {
                    // The packed form has the most significant bit first whichever order the
                    // client uses, so lsbFirst plays no part here.
                    const int bit = (packed[j * 2 + i / 8] >> (7 - i % 8)) & 1;
                    EXPECT_EQ(bit, clientBit(client, j, skipPixels + i))
                        << "lsb " << lsbFirst << " skip " << skipPixels << " (" << i << ", " << j
                        << ")";
                }
                // Two bits of the second byte belong to the row, 8 + 2 = 10; the mask 0x3F covers
                // the six left over.
                EXPECT_EQ(packed[j * 2 + 1] & 0x3F, 0) << "bits past the row are clear";
            }
            // Pack into a copy with inverted bits: the image's bits return, the others stay.
            std::vector<GLubyte> out(client.size());
            for (size_t n = 0; n < out.size(); ++n) {
                // Inverted contents tell the outcomes apart: a bit packing wrote equals the
                // client's, a bit it left alone is the opposite.
                out[n] = GLubyte(~client[n]);
            }
            __glPackImage(gc, kWidth, kHeight, GL_COLOR_INDEX, GL_BITMAP, packed, out.data());
            for (GLint j = 0; j < kHeight; ++j) {
                for (GLint b = 0; b < rowLength; ++b) {
                    // The image occupies bits skipPixels to skipPixels + 9. With a skip of 3 that
                    // is 3 to 12, so its first and last bytes are shared with bits that must be
                    // preserved.
                    const bool inside = b >= skipPixels && b < skipPixels + kWidth;
                    const int expected =
                        inside ? clientBit(client, j, b) : !clientBit(client, j, b);
                    ASSERT_EQ(clientBit(out, j, b), expected) << "row " << j << " bit " << b;
                }
            }
        }
    }
}

// ---- the per-pixel path
// --------------------------------------------------------------------------
struct UnpackCase {
    // One packed pixel and the record it should unpack to. Which expected fields are compared
    // depends on kind.
    GLenum format, type;
    std::vector<GLubyte> bytes;
    GLenum kind;
    GLfloat rgba[4]; // or the depth in [0]
    GLint index = 0;
    // The part of an index below the point, in 65536ths: 0.75 is 0xC000.
    GLuint fraction = 0;
};

// Copies the values in the machine's own byte order, the order in which the pixel path reads them.
// T must be a plain type that memcpy can copy.
template <typename T> std::vector<GLubyte> Bytes(std::initializer_list<T> values) {
    std::vector<GLubyte> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST_F(GlStateFixture, UnpackConvertsEachFormatAndType) {
    CreateContext();
    // Signed types map (2c + 1) / (2^n - 1); the 32-bit types divide by 4294965000, so the
    // largest unsigned integer reads slightly above 1 and 4294965000 reads exactly 1.
    const UnpackCase cases[] = {
        {GL_BGR_EXT, GL_UNSIGNED_BYTE, {51, 102, 255}, GL_RGBA, {1.0f, 0.4f, 0.2f, 1.0f}},
        {GL_BGRA_EXT, GL_UNSIGNED_BYTE, {0, 51, 102, 255}, GL_RGBA, {0.4f, 0.2f, 0.0f, 1.0f}},
        {GL_RGB, GL_UNSIGNED_BYTE, {255, 0, 51}, GL_RGBA, {1.0f, 0.0f, 0.2f, 1.0f}},
        {GL_LUMINANCE, GL_UNSIGNED_SHORT, Bytes<GLushort>({65535}), GL_RGBA, {1, 1, 1, 1}},
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {51, 0}, GL_RGBA, {0.2f, 0.2f, 0.2f, 0.0f}},
        {GL_RED, GL_BYTE, Bytes<GLbyte>({127}), GL_RGBA, {1, 0, 0, 1}},
        {GL_GREEN, GL_BYTE, Bytes<GLbyte>({-128}), GL_RGBA, {0, -1, 0, 1}},
        {GL_BLUE, GL_SHORT, Bytes<GLshort>({32767}), GL_RGBA, {0, 0, 1, 1}},
        {GL_ALPHA, GL_FLOAT, Bytes<GLfloat>({0.25f}), GL_RGBA, {0, 0, 0, 0.25f}},
        {GL_RGBA,
         GL_UNSIGNED_INT,
         Bytes<GLuint>({4294965000u, 0, 0, 4294965000u}),
         GL_RGBA,
         {1, 0, 0, 1}},
        {GL_RED,
         GL_UNSIGNED_INT,
         Bytes<GLuint>({0xFFFFFFFFu}),
         GL_RGBA,
         {GLfloat(4294967295.0 / 4294965000.0), 0, 0, 1}},
        {GL_RED, GL_INT, Bytes<GLint>({2147482499}), GL_RGBA, {1, 0, 0, 1}},
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, Bytes<GLushort>({65535}), GL_DEPTH_COMPONENT, {1}},
        {GL_COLOR_INDEX, GL_FLOAT, Bytes<GLfloat>({2.75f}), GL_COLOR_INDEX, {}, 2, 0xC000},
        {GL_COLOR_INDEX, GL_FLOAT, Bytes<GLfloat>({-0.5f}), GL_COLOR_INDEX, {}, -1, 0x8000},
        {GL_STENCIL_INDEX, GL_SHORT, Bytes<GLshort>({-3}), GL_STENCIL_INDEX, {}, -3, 0},
        {GL_COLOR_INDEX,
         GL_UNSIGNED_INT,
         Bytes<GLuint>({0x80000001u}),
         GL_COLOR_INDEX,
         {},
         GLint(0x80000001u),
         0},
    };
    // 51 / 255 = 0.2 and 102 / 255 = 0.4. For GL_BYTE, -128 gives (-256 + 1) / 255 = -1. A missing
    // colour reads 0 and a missing alpha 1, while luminance fills red, green and blue. A float
    // index splits at its floor, so -0.5 becomes index -1 with a fraction of one half.
    for (const UnpackCase& c : cases) {
        __GLPixelRecord r{};
        // The type comes before the format in this call, the reverse of the table's columns. The
        // pixel is (0, 0) of a 1 x 1 image.
        __glUnpackPixel(gc, &r, 0, 0, c.type, c.format, 1, 1, c.bytes.data());
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << c.type);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == GL_RGBA) {
            EXPECT_FLOAT_EQ(r.red, c.rgba[0]);
            EXPECT_FLOAT_EQ(r.green, c.rgba[1]);
            EXPECT_FLOAT_EQ(r.blue, c.rgba[2]);
            EXPECT_FLOAT_EQ(r.alpha, c.rgba[3]);
        } else if (c.kind == GL_DEPTH_COMPONENT) {
            EXPECT_FLOAT_EQ(r.depth, c.rgba[0]);
        } else {
            EXPECT_EQ(r.index, c.index);
            EXPECT_EQ(r.indexFraction, c.fraction);
        }
    }
    // A bitmap's pixels are its bits, most significant first, rows one byte apart.
    const GLubyte bits[2] = {0xA0, 0x40};
    // 0xA0 starts with bits 1, 0, 1 and 0x40 with 0, 1, 0. The rows are a single byte apart
    // although the default alignment is 4, because this path works on packed images, in which the
    // store modes no longer count.
    for (GLint j = 0; j < 2; ++j) {
        for (GLint i = 0; i < 3; ++i) {
            __GLPixelRecord r{};
            __glUnpackPixel(gc, &r, i, j, GL_BITMAP, GL_COLOR_INDEX, 3, 2, bits);
            EXPECT_EQ(r.index, (bits[j] >> (7 - i)) & 1) << i << ", " << j;
        }
    }
}

// A record and the exact bytes it packs to. The record's fields are kind, red, green, blue, alpha,
// depth, index and index fraction, in that order.
struct PackCase {
    GLenum format, type;
    __GLPixelRecord in;
    std::vector<GLubyte> bytes;
};

TEST_F(GlStateFixture, PackConvertsEachFormatAndType) {
    CreateContext();
    const __GLPixelRecord white{GL_RGBA, 1, 1, 1, 1, 0, 0, 0};
    // grey's channels add up to 1.2, which luminance clamps to 255; dim adds up to 0.3, which
    // gives 77.
    const __GLPixelRecord grey{GL_RGBA, 0.5f, 0.4f, 0.3f, 0.2f, 0, 0, 0};
    const __GLPixelRecord dim{GL_RGBA, 0.1f, 0.1f, 0.1f, 0.0f, 0, 0, 0};
    const __GLPixelRecord index{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 0x12345, 0x8000};
    // Full intensity packs to 127, 255, 32767, 65535, 2147482500 and 4294965000; luminance is
    // red + green + blue clamped to 1.
    const PackCase cases[] = {
        {GL_RED, GL_BYTE, white, Bytes<GLbyte>({127})},
        {GL_RED, GL_UNSIGNED_BYTE, white, {255}},
        {GL_RED, GL_SHORT, white, Bytes<GLshort>({32767})},
        {GL_RED, GL_UNSIGNED_SHORT, white, Bytes<GLushort>({65535})},
        {GL_RED, GL_INT, white, Bytes<GLint>({2147482500})},
        {GL_RED, GL_UNSIGNED_INT, white, Bytes<GLuint>({4294965000u})},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, grey, {255}},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, dim, {77}},
        {GL_LUMINANCE_ALPHA, GL_FLOAT, dim, Bytes<GLfloat>({0.1f + 0.1f + 0.1f, 0.0f})},
        {GL_BGR_EXT, GL_UNSIGNED_BYTE, grey, {77, 102, 128}},
        {GL_BGRA_EXT, GL_UNSIGNED_BYTE, grey, {77, 102, 128, 51}},
        {GL_RGBA, GL_UNSIGNED_BYTE, grey, {128, 102, 77, 51}},
        {GL_COLOR_INDEX, GL_UNSIGNED_SHORT, index, Bytes<GLushort>({0x2345})},
        {GL_COLOR_INDEX, GL_UNSIGNED_BYTE, index, {0x45}},
        {GL_COLOR_INDEX, GL_INT, index, Bytes<GLint>({0x12345})},
        {GL_COLOR_INDEX, GL_FLOAT, index, Bytes<GLfloat>({74565.5f})},
    };
    // As unsigned bytes 0.5 is 127.5 and packs to 128, and 0.3 is 76.5 and packs to 77. Index
    // 0x12345 keeps its low bits in the narrower types, 0x2345 and 0x45, and as a float it carries
    // its fraction, 74565 + 0.5.
    for (const PackCase& c : cases) {
        // The buffer is exactly as long as the expected bytes, with a filler that exposes any byte
        // not written.
        std::vector<GLubyte> out(c.bytes.size(), 0xEE);
        __glPackPixel(gc, &c.in, 0, 0, c.type, c.format, 1, 1, out.data());
        EXPECT_EQ(out, c.bytes) << std::hex << c.format << " " << c.type;
    }
    // A bitmap element is set for a non-zero index and cleared for 0; its neighbours stay.
    GLubyte bits[1] = {0x0F};
    __GLPixelRecord r{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
    // Column 1 is mask 0x40, so 0x0F becomes 0x4F; clearing column 5, mask 0x04, then leaves 0x4B.
    __glPackPixel(gc, &r, 1, 0, GL_BITMAP, GL_COLOR_INDEX, 8, 1, bits);
    r.index = 0;
    __glPackPixel(gc, &r, 5, 0, GL_BITMAP, GL_COLOR_INDEX, 8, 1, bits);
    EXPECT_EQ(bits[0], 0x4B);
}

// Every format and type the path knows unpacks what it packs, for values every type holds.
TEST_F(GlStateFixture, EveryFormatAndTypeRoundTrips) {
    CreateContext();
    // (Luminance packs red + green + blue; the conversion tables above cover it.)
    const GLenum formats[] = {GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_RED,
                              GL_GREEN,       GL_BLUE,          GL_ALPHA,           GL_RGB,
                              GL_RGBA,        GL_BGR_EXT,       GL_BGRA_EXT};
    const GLenum types[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                            GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};
    for (GLenum format : formats) {
        for (GLenum type : types) {
            // The pick functions return null for a pair they do not support, so these assertions
            // come before the pair is used.
            ASSERT_NE(__glPickUnpackPixel(format, type), nullptr);
            ASSERT_NE(__glPickPackPixel(format, type), nullptr);
            // 0 and 1 for colours, 100 as an index. A signed type cannot hold 0 exactly: it
            // reads back as 1 / (2^n - 1).
            const __GLPixelRecord in{__glIsIndexFormat(format)      ? format
                                     : format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT
                                                                    : GLenum(GL_RGBA),
                                     1.0f,
                                     0.0f,
                                     1.0f,
                                     1.0f,
                                     1.0f,
                                     100,
                                     0};
            // Large enough for the biggest case, two pixels of four 4-byte components, 32 bytes.
            GLubyte image[64] = {};
            // Column 1 of 2 is used, so packing and unpacking also have to step over a pixel of
            // the right size.
            __glPackPixel(gc, &in, 1, 0, type, format, 2, 1, image);
            __GLPixelRecord out{};
            __glUnpackPixel(gc, &out, 1, 0, type, format, 2, 1, image);
            SCOPED_TRACE(testing::Message() << std::hex << format << " " << type);
            EXPECT_EQ(out.kind, in.kind);
            if (__glIsIndexFormat(format)) {
                // 100 fits the narrowest type, a signed byte, so it has to return exactly in each
                // of them.
                EXPECT_EQ(out.index, 100);
            } else if (format == GL_DEPTH_COMPONENT) {
                EXPECT_NEAR(out.depth, 1.0f, 1e-6f);
            } else {
                const GLfloat expected[4] = {1.0f, 0.0f, 1.0f, 1.0f};
                const GLfloat got[4] = {out.red, out.green, out.blue, out.alpha};
                const GLint n = __glComponentCount(format);
                for (GLint c = 0; c < 4; ++c) {
                    // A format with three or four components carries red, green and blue; a
                    // single-component one carries its own channel, and the rest take the
                    // defaults, 0 for colours and 1 for alpha.
                    const bool carried =
                        n >= 3 || (format == GL_RED && c == 0) || (format == GL_GREEN && c == 1) ||
                        (format == GL_BLUE && c == 2) || (format == GL_ALPHA && c == 3);
                    const GLfloat want = carried ? expected[c] : (c == 3 ? 1.0f : 0.0f);
                    // Three-component formats do not store alpha, so the 1 is supplied by
                    // unpacking and must be exact.
                    if (n == 3 && c == 3) {
                        EXPECT_EQ(got[c], 1.0f);
                    } else {
                        // A zero stored in a signed type reads back as 1/255 for bytes and 1/65535
                        // for shorts. For GL_INT the same error is far below the general 1e-6.
                        const GLfloat tolerance = type == GL_BYTE    ? 1.0f / 255.0f + 1e-6f
                                                  : type == GL_SHORT ? 1.0f / 65535.0f + 1e-7f
                                                                     : 1e-6f;
                        EXPECT_NEAR(got[c], want, tolerance) << "component " << c;
                    }
                }
            }
        }
    }
    // An unsupported type or an unknown format yields null and not some default routine.
    EXPECT_EQ(__glPickUnpackPixel(GL_RGBA, GL_DOUBLE), nullptr);
    EXPECT_EQ(__glPickPackPixel(0x1234, GL_FLOAT), nullptr);
}

// ---- transfer
// ------------------------------------------------------------------------------------
TEST_F(GlStateFixture, ColorTransferScalesBiasesMapsAndClamps) {
    CreateContext();
    __glImmPixelTransferf(GL_RED_SCALE, 0.5f);
    __glImmPixelTransferf(GL_RED_BIAS, 0.25f);
    __glImmPixelTransferf(GL_GREEN_BIAS, 1.0f);
    __glImmPixelTransferf(GL_BLUE_SCALE, -1.0f);
    // Red is 1 x 0.5 + 0.25 = 0.75, green 0.5 + 1 = 1.5 and blue 0.5 x -1 = -0.5, the last two
    // being clamped. Alpha has the default scale and bias and passes unchanged.
    __GLPixelRecord r{GL_RGBA, 1.0f, 0.5f, 0.5f, 0.5f, 0, 0, 0};
    __glTransferPixel(gc, &r);
    EXPECT_FLOAT_EQ(r.red, 0.75f);
    EXPECT_EQ(r.green, 1.0f) << "clamped";
    EXPECT_EQ(r.blue, 0.0f) << "clamped";
    EXPECT_EQ(r.alpha, 0.5f);

    // With GL_MAP_COLOR each channel is looked up at trunc((size - 1) v + 0.5), clamped.
    const GLfloat red[2] = {0.0f, 0.5f};
    __glImmPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, red);
    const GLfloat alpha[5] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    __glImmPixelMapfv(GL_PIXEL_MAP_A_TO_A, 5, alpha);
    __glImmPixelTransferi(GL_MAP_COLOR, 1);
    // The record is built anew because a transfer overwrites it. The scales and biases set above
    // still apply and come before the lookup, so the maps see red as 0.75 and green as 1.
    r = {GL_RGBA, 1.0f, 0.0f, 0.0f, 0.6f, 0, 0, 0};
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.red, 0.5f);   // 0.75 -> entry 1
    EXPECT_EQ(r.alpha, 0.2f); // 4 x 0.6 + 0.5 = 2.9 -> entry 2
    EXPECT_EQ(r.green, 0.0f) << "the one-entry G_TO_G map holds 0";
}

TEST_F(GlStateFixture, IndexTransferShiftsOffsetsAndLooksUp) {
    ContextFormat format;
    // In an RGBA context a colour index would be turned into a colour, so a colour-index context
    // is needed to see the index arithmetic.
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    // Shift -1 of index 3 gives 1 and a fraction of one half, which rounds away from zero to 2
    // in an I_TO_I lookup.
    const GLfloat map[4] = {10, 11, 12, 13};
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_I, 4, map);
    __glImmPixelTransferi(GL_INDEX_SHIFT, -1);
    __GLPixelRecord r{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
    // GL_MAP_COLOR is still off: the map is loaded, but the index comes out as shifted, 3 / 2 =
    // 1.5, split into 1 and 0x8000.
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.indexFraction, 0x8000u);
    __glImmPixelTransferi(GL_MAP_COLOR, 1);
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
    __glTransferPixel(gc, &r);
    // 1.5 rounds to slot 2, which holds 12.
    EXPECT_EQ(r.index, 12);
    EXPECT_EQ(r.kind, GLenum(GL_COLOR_INDEX)) << "colour-index contexts keep indices";

    // A left shift and an offset; the index wraps by the map's size.
    __glImmPixelTransferi(GL_INDEX_SHIFT, 2);
    __glImmPixelTransferi(GL_INDEX_OFFSET, 1);
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.index, 11); // (3 << 2) + 1 = 13 -> slot 13 & 3 = 1
    // Huge shifts are defined: everything shifted out.
    __glImmPixelTransferi(GL_INDEX_SHIFT, 100);
    __glImmPixelTransferi(GL_MAP_COLOR, 0);
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
    __glTransferPixel(gc, &r);
    // The shift leaves 0 and the offset of 1, still set, is added.
    EXPECT_EQ(r.index, 1);
    __glImmPixelTransferi(GL_INDEX_SHIFT, -100);
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, -3, 0};
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.index, 0) << "-1 from the shift, +1 offset";

    // Stencil indices use S_TO_S under GL_MAP_STENCIL.
    __glImmPixelTransferi(GL_INDEX_SHIFT, 0);
    __glImmPixelTransferi(GL_INDEX_OFFSET, 0);
    const GLuint stencil[2] = {7, 9};
    __glImmPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 2, stencil);
    __glImmPixelTransferi(GL_MAP_STENCIL, 1);
    r = {GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 3, 0};
    __glTransferPixel(gc, &r);
    // Index 3 wraps into the two-entry map, 3 & 1 = 1, and entry 1 holds 9.
    EXPECT_EQ(r.index, 9);
}

TEST_F(GlStateFixture, IndicesBecomeColoursInRgbaContextsAndOnReads) {
    CreateContext();
    // The default one-entry maps turn every index into black with alpha 0.
    __GLPixelRecord r{GL_COLOR_INDEX, 0.3f, 0.3f, 0.3f, 0.3f, 0, 5, 0};
    // The record starts with colours of 0.3, so the zeros must come from the maps. GL_MAP_COLOR is
    // off throughout this test: converting an index to a colour uses the I_TO_ maps regardless.
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.kind, GLenum(GL_RGBA));
    EXPECT_EQ(r.red, 0.0f);
    EXPECT_EQ(r.alpha, 0.0f);
    // The third entry is above 1 on purpose; it is stored as given and clamped when the pixel is
    // converted.
    const GLfloat red[4] = {0.0f, 0.25f, 2.0f, 0.75f};
    __glImmPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, 6, 0};
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.red, 1.0f) << "index 6 wraps to entry 2, clamped";

    // Reading keeps an index for an index destination and converts it for any other.
    r = {GL_COLOR_INDEX, 0, 0, 0, 0, 0, 1, 0};
    // The last argument is the format being read into, and it decides whether the index stays an
    // index.
    __glTransferPixelForRead(gc, &r, GL_COLOR_INDEX);
    EXPECT_EQ(r.kind, GLenum(GL_COLOR_INDEX));
    EXPECT_EQ(r.index, 1);
    // The same record goes through again. It is still index 1, as the default shift and offset
    // change nothing, and red comes from entry 1 of the map.
    __glTransferPixelForRead(gc, &r, GL_RGBA);
    EXPECT_EQ(r.kind, GLenum(GL_RGBA));
    EXPECT_EQ(r.red, 0.25f);

    // Depth: scale and bias, clamped to [0, 1].
    __glImmPixelTransferf(GL_DEPTH_SCALE, 2.0f);
    __glImmPixelTransferf(GL_DEPTH_BIAS, 0.25f);
    r = {GL_DEPTH_COMPONENT, 0, 0, 0, 0, 0.25f, 0, 0};
    // 0.25 x 2 + 0.25 = 0.75 is in range; for the second depth, 0.5 x 2 + 0.25 = 1.25 is clamped
    // to 1.
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.depth, 0.75f);
    r.depth = 0.5f;
    __glTransferPixel(gc, &r);
    EXPECT_EQ(r.depth, 1.0f);
}

} // namespace

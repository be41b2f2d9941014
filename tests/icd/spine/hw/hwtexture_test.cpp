// Hardware textures through kvxapi and the display driver on the booted board: the chip copy made
// at the first bind with its register block in the DMA buffer and on the texture list, residency,
// a full texture list, sub-images the copy cannot follow, and the record pages.
#include <gtest/gtest.h>

#include <vector>

#include "glstate/glstate.h"
#include "spine/hw/hwcontext.h"
#include "spine/hw/hwtexture.h"
#include "tests/icd/support/spine_fixture.h"

namespace kvxtest {
namespace {

class HwTexture : public SpineFixture {
protected:
    bool HardwareLayer() const override { return true; }

    void SetUp() override {
        SpineFixture::SetUp();
        gc = Create(hdc_);
        ASSERT_NE(gc, nullptr);
        ASSERT_TRUE(MakeCurrent(hdc_, gc));
        ASSERT_NE(gc->hwContext, nullptr);
    }

    // A w x h RGB texture with every mipmap level down to 1 x 1, bound to GL_TEXTURE_2D and
    // enabled.
    void MipmappedTexture(GLuint name, GLsizei w, GLsizei h) {
        gl.BindTexture(GL_TEXTURE_2D, name);
        std::vector<GLubyte> image(size_t(w) * h * 4, 0x80);
        for (GLint level = 0;; ++level) {
            gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGB, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.data());
            if (w == 1 && h == 1) {
                break;
            }
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        gl.Enable(GL_TEXTURE_2D);
    }

    __GLTextureObject* Bound() { return gc->boundObject[1]; }
    GLuint Used() const { return GLuint(gc->dmaBuffer.cur - gc->dmaBuffer.begin); }

    const __GLClientProcTable& gl = __glClientProcTable;
    __GLContext* gc = nullptr;
};

// A 256 x 128 RGB texture with 9 levels: word 0 low half 11, word 1 9, word 3 8 | 7 << 16,
// 52 bytes; the block follows three no-ops in the DMA buffer and the texture is listed.
TEST_F(HwTexture, BindCreatesTheCopyAndWritesItsBlock) {
    MipmappedTexture(1, 256, 128);
    const GLuint before = Used();
    __glRunHookQueue(gc);
    __GLHwTexture* hw = Bound()->hwTexture;
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->handle, 0u) << "the display driver made the copy";
    EXPECT_EQ(hw->levelCount, 9u);
    EXPECT_EQ(hw->block[0], 0x20800000u | 11);
    EXPECT_EQ(hw->block[1] & 0xF, 9u);
    EXPECT_EQ(hw->block[2], 0x100u | 4u << 16 | 1u << 19 | 5u << 23) << "5-6-5 texels";
    EXPECT_EQ(hw->block[3], 8u | 7u << 16);
    EXPECT_EQ(hw->blockLength, 52u);
    for (GLuint k = 0; k < 9; ++k) {
        EXPECT_NE(hw->block[4 + k], 0u) << "level " << k << " has its device address";
    }
    EXPECT_EQ(hw->inDmaBuffer, 1u);

    // The listed block lies in the buffer written since, after three no-ops, as the record holds
    // it.
    const kvx::ApiTextureList* list = gc->hwContext->textureList;
    ASSERT_EQ(list->listCount, 1u);
    const auto* entry = reinterpret_cast<const kvx::ApiTextureListEntry*>(list->listBegin);
    EXPECT_EQ(entry->textureHandle, hw->handle);
    const auto* words = reinterpret_cast<const GLuint*>(entry->registerBlock) - 3;
    ASSERT_GE(reinterpret_cast<const GLubyte*>(words), gc->dmaBuffer.begin + before);
    ASSERT_LE(reinterpret_cast<const GLubyte*>(words + 16), gc->dmaBuffer.cur);
    EXPECT_EQ(words[0], kvx::kCmdNop);
    EXPECT_EQ(words[1], kvx::kCmdNop);
    EXPECT_EQ(words[2], kvx::kCmdNop);
    EXPECT_EQ(std::vector<GLuint>(words + 3, words + 16),
              std::vector<GLuint>(hw->block, hw->block + 13));

    GLboolean resident = GL_FALSE;
    const GLuint name = 1;
    EXPECT_TRUE(gl.AreTexturesResident(1, &name, &resident));
    gl.Finish();
    EXPECT_EQ(list->listCount, 0u) << "the dispatch empties the list";
}

// An index texture's block carries its palette's entry format: the palette loaded again in
// another format (RGB, then RGBA) sends the bound texture's block again with the new code before
// the next drawing, without a glBindTexture.
TEST_F(HwTexture, APaletteFormatChangeSendsTheIndexTexturesBlockAgain) {
    gl.BindTexture(GL_TEXTURE_2D, 1);
    const std::vector<GLubyte> table(4 * 4, 0x80);
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 0);
    const std::vector<GLubyte> texels(8, 1); // two rows of 2, each padded to 4 bytes
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 2, 2, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                  texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); // one level: complete
    gl.Enable(GL_TEXTURE_2D);
    __glRunHookQueue(gc);
    const __GLHwTexture* hw = Bound()->hwTexture;
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->handle, 0u);
    auto code = [](GLuint word) {
        return (word & __GL_HW_TEXBLOCK_CODE_MASK) >> __GL_HW_TEXBLOCK_CODE_SHIFT;
    };
    const GLuint rgb = gc->activePalette->entryFormat;
    EXPECT_EQ(code(hw->block[2]), rgb);
    const kvx::ApiTextureList* list = gc->hwContext->textureList;
    ASSERT_EQ(list->listCount, 1u);

    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 0);
    const GLubyte* before = gc->dmaBuffer.cur;
    __glRunHookQueue(gc);
    const GLuint rgba = gc->activePalette->entryFormat;
    ASSERT_NE(rgba, rgb);
    ASSERT_EQ(list->listCount, 2u) << "the block written and listed again";
    const auto* entries = reinterpret_cast<const kvx::ApiTextureListEntry*>(list->listBegin);
    const auto* block = reinterpret_cast<const GLuint*>(entries[1].registerBlock);
    EXPECT_GE(reinterpret_cast<const GLubyte*>(block), before);
    EXPECT_EQ(code(block[2]), rgba) << std::hex << "word 2 0x" << block[2];
}

// A full texture list: the block is taken back, the buffer dispatched, and the block written
// again into the fresh buffer with its entry.
TEST_F(HwTexture, AFullListIsDispatchedBeforeTheBlock) {
    MipmappedTexture(1, 8, 8);
    __glRunHookQueue(gc);
    __GLHwTexture* hw = Bound()->hwTexture;
    ASSERT_NE(hw->handle, 0u);
    kvx::ApiTextureList* list = gc->hwContext->textureList;
    const auto* firstEntry = reinterpret_cast<const kvx::ApiTextureListEntry*>(list->listBegin);
    const GLuint block = firstEntry->registerBlock;
    while (_KVX_ApiAddTextureToList(list, hw->handle,
                                    GLuint(reinterpret_cast<std::uintptr_t>(&hw->inDmaBuffer)),
                                    block, 0) != 0) {
    }
    const GLubyte* oldBegin = gc->dmaBuffer.begin;
    __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_2D);
    __glRunHookQueue(gc);
    EXPECT_NE(gc->dmaBuffer.begin, oldBegin) << "dispatched";
    EXPECT_EQ(list->listCount, 1u);
    EXPECT_EQ(Used(), kvx::kRegisterStateBytes + 12 + hw->blockLength)
        << "the state block, then the block once";
}

// A sub-image of a level the copy does not hold marks the object for re-creation at its next
// bind; one it holds is copied at once.
TEST_F(HwTexture, SubImagesBeyondTheCopyRemakeIt) {
    MipmappedTexture(1, 8, 8);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // one level used
    __glRunHookQueue(gc);
    __GLTextureObject* object = Bound();
    ASSERT_EQ(object->hwTexture->levelCount, 1u);
    const GLubyte texel[4] = {1, 2, 3, 4};
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(object->modified, 0u);
    gl.TexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(object->modified, 1u);
}

// The 47th record comes from a second page; the first page goes when all its records are back
// (the fixture's teardown finds every page returned).
TEST_F(HwTexture, RecordsComeFromPagesOf46) {
    // The context's default objects have taken records of the current page already.
    __GLHwTexturePage* first = __glHwCurrentTexturePage();
    ASSERT_NE(first, nullptr);
    const GLuint left = __GL_HW_TEXTURE_PAGE_RECORDS - first->taken;
    std::vector<GLuint> names(left + 1);
    gl.GenTextures(GLsizei(names.size()), names.data());
    std::vector<__GLHwTexturePage*> pages;
    for (GLuint name : names) {
        gl.BindTexture(GL_TEXTURE_2D, name);
        ASSERT_NE(Bound()->hwTexture, nullptr);
        pages.push_back(Bound()->hwTexture->page);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    for (GLuint k = 0; k < left; ++k) {
        EXPECT_EQ(pages[k], first) << k;
    }
    EXPECT_NE(pages[left], first) << "the 47th record comes from a second page";
    EXPECT_EQ(__glHwCurrentTexturePage(), pages[left]);
    gl.DeleteTextures(GLsizei(names.size()), names.data());
    EXPECT_EQ(__glHwCurrentTexturePage(), pages[left]);
}

} // namespace
} // namespace kvxtest

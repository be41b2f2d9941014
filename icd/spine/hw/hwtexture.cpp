// Hardware textures: the record hung on every texture object and the pages it comes from, and the
// chip copy of a texture. The display driver keeps the copy in memory the chip reads, makes it
// resident and evicts it; this side creates it from the object's level images, follows sub-image
// changes, deletes it, asks whether it is resident, and binds it: the register block goes into
// the DMA buffer and the texture onto the buffer's texture list, so that the display driver makes
// it resident and writes its level addresses into the block when it dispatches the buffer.
//
// Choices beyond the system's own description:
// - A bind whose texture-list entry the library refuses (the list is full) takes the block back
//   out of the buffer, flushes (a dispatch empties the list) and writes it again, so that no
//   block reaches the chip without the display driver having made its levels resident. This is
//   also how a full list is noticed: the refusal is the test.
// - A bind of an object with no chip copy (its levels are not complete) writes nothing.
// - A sub-image rectangle is cut to the level's texels inside the border on every side.
#include <algorithm>
#include <mutex>

#include "glstate/glstate.h"
#include "spine/hw/hwcontext.h"
#include "spine/hw/hwtexture.h"
#include "spine/spine.h"

namespace {

// Taking and releasing records is serialised: the pages are shared by every context of the
// process, and contexts sharing texture objects may be current on different threads.
std::mutex gPageLock;
using Guard = std::lock_guard<std::mutex>;

KvxU32 AddressOf(const void* p) {
    return static_cast<KvxU32>(reinterpret_cast<std::uintptr_t>(p));
}

// The image addresses of the object's first `count` levels.
void CollectLevelImages(const __GLTextureObject* object, GLuint count, KvxU32* images) {
    for (GLuint k = 0; k < count; ++k) {
        images[k] = AddressOf(object->state.levels[k].image);
    }
}

} // namespace

// ---- records and pages ----------------------------------------------------------------------
__GLHwTexturePage* __glHwCurrentTexturePage() {
    return __glProcess().hwConnection != nullptr ? __glProcess().hwConnection->currentTexturePage
                                                 : nullptr;
}

__GLHwTexture* __glHwTakeTextureRecord() {
    Guard guard(gPageLock);
    if (__glProcess().hwConnection == nullptr) {
        return nullptr;
    }
    __GLHwTexturePage* page = __glProcess().hwConnection->currentTexturePage;
    if (page == nullptr || page->taken == __GL_HW_TEXTURE_PAGE_RECORDS) {
        page = static_cast<__GLHwTexturePage*>(__glAlloc(sizeof(__GLHwTexturePage)));
        if (page == nullptr) {
            return nullptr;
        }
        __glProcess().hwConnection->currentTexturePage = page;
    }
    __GLHwTexture* record = &page->records[page->taken];
    page->taken += 1;
    record->page = page;
    return record;
}

void __glHwReleaseTextureRecord(__GLHwTexture* record) {
    Guard guard(gPageLock);
    __GLHwTexturePage* page = record->page;
    page->released += 1;
    if (page->released != page->taken) {
        return;
    }
    page->taken = 0;
    page->released = 0;
    if (page != __glHwCurrentTexturePage()) {
        __glFree(page);
    }
}

void __glHwFreeTexturePage(__GLHwTexturePage* page) {
    if (page == nullptr || page->released != page->taken) {
        return;
    }
    if (__glProcess().hwConnection != nullptr &&
        __glProcess().hwConnection->currentTexturePage == page) {
        __glProcess().hwConnection->currentTexturePage = nullptr;
    }
    __glFree(page);
}

// ---- the texture-object hooks -------------------------------------------------------------------
void __glHwAllocTextureRecord(__GLContext*, __GLTextureObject* object) {
    __GLHwTexture* hw = __glHwTakeTextureRecord();
    object->hwTexture = hw;
    if (hw == nullptr) {
        return; // the object lives without a chip copy
    }
    hw->handle = 0;
    hw->inDmaBuffer = 0;
    hw->levelCount = 0;
    hw->block[0] = __GL_HW_TEXBLOCK_COMMAND | (hw->block[0] & 0xFFFF);
    hw->block[1] &= 0xF;
    // Bit 8 set; bits 9-15, 22 and 26-31 clear; the format fields stay for the next choice.
    hw->block[2] = (hw->block[2] & 0x03BF00FF) | __GL_HW_TEXBLOCK_FORMAT_ALWAYS;
    hw->block[3] &= 0x000F000F;
}

void __glHwFreeTextureRecord(__GLContext* gc, __GLTextureObject* object) {
    __GLHwTexture* hw = object->hwTexture;
    if (hw == nullptr) {
        return;
    }
    __glHwDeleteTexture(gc, object);
    __glHwReleaseTextureRecord(hw);
    object->hwTexture = nullptr;
}

void __glHwDeleteTexture(__GLContext* gc, __GLTextureObject* object) {
    __GLHwTexture* hw = object->hwTexture;
    if (hw == nullptr || hw->handle == 0 || gc->hwContext == nullptr) {
        return;
    }
    // A buffer that names the copy must reach the chip before the copy goes.
    if (hw->inDmaBuffer) {
        __glHwFlushDmaBuffer(gc, 0);
    }
    _KVX_ApiDeleteTexture(&gc->hwContext->apiContext, hw->handle);
    hw->handle = 0;
    hw->levelCount = 0;
}

void __glHwCreateTexture(__GLContext* gc, __GLTextureObject* object) {
    __GLHwTexture* hw = object->hwTexture;
    if (hw == nullptr || gc->hwContext == nullptr) {
        return;
    }
    const __GLTextureState& state = object->state;
    const auto count = static_cast<GLuint>(state.usableLevels);
    if (count == 0 || count > kvx::kMaxTextureLevels) {
        return;
    }
    const __GLTextureLevel& base = state.levels[0];
    KvxU32* images = gc->hwContext->levelImages;
    CollectLevelImages(object, count, images);
    hw->levelCount = count;
    hw->block[0] = __GL_HW_TEXBLOCK_COMMAND | (count + 2);
    hw->block[1] = (hw->block[1] & ~0xFu) | count;
    const auto log2Width = static_cast<GLuint>(base.log2Width);
    const auto log2Height = static_cast<GLuint>(base.log2Height);
    hw->block[3] = log2Width | log2Height << 16;
    hw->blockLength = 16 + 4 * count;
    _KVX_ApiCreateTexture(
        &gc->hwContext->apiContext, log2Width, log2Height, static_cast<KvxU32>(base.innerWidth),
        static_cast<KvxU32>(base.innerHeight), static_cast<KvxU32>(base.bytesPerTexel), count,
        static_cast<KvxU32>(base.border), base.texelFormat, hw->texelUnit, AddressOf(images),
        AddressOf(&hw->block[kvx::kTextureBlockLevelWord]), &hw->handle);
}

void __glHwBindTexture(__GLContext* gc, __GLTextureObject* object) {
    __GLHwTexture* hw = object != nullptr ? object->hwTexture : nullptr;
    __GLHwContext* hwc = gc->hwContext;
    if (hw == nullptr || hwc == nullptr) {
        return;
    }
    const __GLTextureLevel& base = object->state.levels[0];
    if (base.width == 0 && base.height == 0) {
        return;
    }
    if (object->modified) {
        if (hw->handle != 0) {
            __glHwFlushDmaBuffer(gc, 0);
            __glHwDeleteTexture(gc, object);
        }
        __glHwCreateTexture(gc, object);
        object->hwCreated = GL_TRUE;
        object->modified = 0;
    }
    if (!gc->texturingActive || hw->handle == 0) {
        return;
    }
    // An index texture takes the active palette's format at every bind.
    if (object->usesPalette && gc->activePalette != nullptr) {
        hw->block[2] = (hw->block[2] & ~__GL_HW_TEXBLOCK_CODE_MASK) |
                       gc->activePalette->entryFormat << __GL_HW_TEXBLOCK_CODE_SHIFT;
    }
    const GLuint lead[__GL_HW_TEXBLOCK_LEAD_WORDS] = {kvx::kCmdNop, kvx::kCmdNop, kvx::kCmdNop};
    for (int attempt = 0; attempt < 2; ++attempt) {
        GLubyte* at = __glHwReserve(gc, sizeof(lead) + hw->blockLength);
        __builtin_memcpy(at, lead, sizeof(lead));
        GLubyte* block = at + sizeof(lead);
        __builtin_memcpy(block, hw->block, hw->blockLength);
        if (_KVX_ApiAddTextureToList(hwc->textureList, hw->handle, AddressOf(&hw->inDmaBuffer),
                                     AddressOf(block), hwc->tailAllowance) != 0) {
            hw->inDmaBuffer = 1;
            hwc->tailAllowance = 0;
            return;
        }
        // Refused: the block must not reach the chip unlisted. Nothing was written after it.
        gc->dmaBuffer.cur = at;
        __glHwFlushDmaBuffer(gc, 0);
    }
}

void __glHwUpdateSubTexture(__GLContext* gc, __GLTextureObject* object, GLint level, GLsizei width,
                            GLsizei height, GLint x, GLint y) {
    __GLHwTexture* hw = object->hwTexture;
    if (hw == nullptr || gc->hwContext == nullptr) {
        return;
    }
    if (level < 0 || static_cast<GLuint>(level) >= hw->levelCount || hw->handle == 0) {
        object->modified = 1; // made again at its next bind
        return;
    }
    KvxU32* images = gc->hwContext->levelImages;
    CollectLevelImages(object, hw->levelCount, images);
    // The chip copy holds the texels inside the border: the rectangle is cut to them.
    const __GLTextureLevel& record = object->state.levels[level];
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = std::min<GLsizei>(width, record.innerWidth - x);
    height = std::min<GLsizei>(height, record.innerHeight - y);
    if (width <= 0 || height <= 0) {
        return;
    }
    kvx::ApiContext* api = &gc->hwContext->apiContext;
    const KvxU32 levelAddresses = AddressOf(&hw->block[kvx::kTextureBlockLevelWord]);
    // Mode 1 answers 2 when a queued buffer still reads the copy: flush, then wait (mode 2).
    if (_KVX_ApiUpdateSubTexture(api, 1, hw->handle, hw->inDmaBuffer, GLuint(level), GLuint(width),
                                 GLuint(height), GLuint(x), GLuint(y), AddressOf(images),
                                 levelAddresses) != 1) {
        __glHwFlushDmaBuffer(gc, 0);
        _KVX_ApiUpdateSubTexture(api, 2, hw->handle, hw->inDmaBuffer, GLuint(level), GLuint(width),
                                 GLuint(height), GLuint(x), GLuint(y), AddressOf(images),
                                 levelAddresses);
    }
}

BOOL __glHwIsTextureResident(__GLContext* gc, __GLTextureObject* object) {
    const __GLHwTexture* hw = object->hwTexture;
    if (hw == nullptr || hw->handle == 0 || gc->hwContext == nullptr) {
        return FALSE;
    }
    KvxU32 resident = 0;
    _KVX_ApiIsTextureResident(&gc->hwContext->apiContext, hw->handle, &resident);
    return resident != 0 ? TRUE : FALSE;
}

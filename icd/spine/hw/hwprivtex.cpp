// The hardware layer's private textures (hwcontext.h): texture objects a context draws with on
// its own behalf, made without a name and never bound to a target of the application, and the
// takeover of texturing and the alpha test around a draw with one of them.
//
// An object is built as the texture commands build one (the level storage, the chip's texel
// format and the completeness check are theirs), but its texels are stored straight from the
// given bytes with the level's own store procedure, so the application's unpack and transfer
// state never reaches them. The chip copy is made at the first bind, as for any object marked
// modified.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/hw/hwcontext.h"
#include "spine/hw/hwstate.h"
#include "spine/hw/hwtexture.h"
#include "spine/spine.h"

namespace {

constexpr GLuint kAlphaTestBit = 0x1;
constexpr GLuint kAlphaFuncBits = 0xF;
constexpr GLuint kAlphaRefBits = 0xF8;
constexpr GLuint kAlphaGreater = GL_GREATER - GL_NEVER + 1; // 5

// Stores the texels of level 0 row by row; a row that ends before the level's padding repeats
// its last texel into it, as the texture commands do.
void StoreTexels(__GLContext* gc, __GLTextureLevel& level, const __GLHwPrivateTextureDesc& desc) {
    const GLint bytes = level.bytesPerTexel;
    const GLint pitch = (level.width + level.rowPadding) * bytes;
    const GLubyte* source = desc.rgba;
    for (GLsizei j = 0; j < desc.height; ++j) {
        GLubyte* texel = level.image + j * pitch;
        __GLPixelRecord pixel{};
        pixel.kind = GL_RGBA;
        for (GLsizei i = 0; i < desc.width; ++i, source += 4, texel += bytes) {
            pixel.red = source[0] / 255.0f;
            pixel.green = source[1] / 255.0f;
            pixel.blue = source[2] / 255.0f;
            pixel.alpha = source[3] / 255.0f;
            level.storeTexel(gc, texel, &pixel);
        }
        for (GLint p = 0; p < level.rowPadding; ++p, texel += bytes) {
            level.storeTexel(gc, texel, &pixel);
        }
    }
}

void FreeObject(__GLContext* gc, __GLTextureObject* object) {
    __glFreeTextureStorage(&object->state);
    if (__glHwHooks.FreeTextureRecord != nullptr) {
        __glHwHooks.FreeTextureRecord(gc, object);
    }
    __glFree(object);
}

} // namespace

__GLTextureObject* __glHwNewPrivateTexture(__GLContext* gc, const __GLHwPrivateTextureDesc& desc) {
    auto* object = static_cast<__GLTextureObject*>(__glCalloc(1, sizeof(__GLTextureObject)));
    if (object == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    __glInitTextureState(gc, desc.targetIndex, &object->state);
    __glInitTextureObject(gc, object, 0, desc.targetIndex);
    __GLTextureState& state = object->state;
    state.minFilter = desc.minFilter;
    state.magFilter = desc.magFilter;
    state.wrapS = state.wrapT = desc.wrap;
    const GLenum target = desc.targetIndex == 0 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    // The level storage gives the texel-format hook the object bound to the target: for the
    // length of the call that is the private object, so that the chip format is recorded in its
    // record and the application's bound object keeps its own. The storage records
    // GL_OUT_OF_MEMORY itself when it cannot be had.
    __GLTextureObject*& bound = gc->boundObject[desc.targetIndex];
    __GLTextureObject* const application = bound;
    bound = object;
    GLubyte* const storage = state.levelStore(gc, &state, 0, desc.internalFormat, desc.width,
                                              desc.height, 0, state.dimensions, target);
    bound = application;
    if (storage == nullptr || state.levels[0].storeTexel == nullptr) {
        FreeObject(gc, object);
        return nullptr;
    }
    StoreTexels(gc, state.levels[0], desc);
    __glCheckTextureLevels(gc, &state);
    object->modified = 1;
    return object;
}

void __glHwFreePrivateTexture(__GLContext* gc, __GLTextureObject** object) {
    if (*object != nullptr) {
        FreeObject(gc, *object);
        *object = nullptr;
    }
}

void __glHwTakeOverTexturing(__GLContext* gc, __GLTextureObject* object,
                             __GLHwTextureTakeover* saved) {
    __GLHwContext* hw = gc->hwContext;
    saved->texturingActive = gc->texturingActive;
    saved->currentTexture = gc->currentTexture;
    saved->envMode = gc->texEnv.mode;
    saved->alphaTestBits = hw->shadow.alphaTest & kAlphaTestBit;
    saved->alphaFuncBits = hw->shadow.alphaFunc & kAlphaFuncBits;
    saved->alphaRefBits = hw->shadow.alphaRef & kAlphaRefBits;

    gc->texturingActive = GL_TRUE;
    gc->currentTexture = &object->state;
    gc->texEnv.mode = GL_MODULATE;
    __glHwUpdateTexture(gc);
    __glHwBindTexture(gc, object);
    __glHwWriteShadowBits(gc, &hw->shadow.alphaTest, kAlphaTestBit, 1);
    __glHwWriteShadowBits(gc, &hw->shadow.alphaFunc, kAlphaFuncBits, kAlphaGreater);
    __glHwWriteShadowBits(gc, &hw->shadow.alphaRef, kAlphaRefBits, 0);
}

void __glHwGiveBackTexturing(__GLContext* gc, const __GLHwTextureTakeover& saved) {
    __GLHwContext* hw = gc->hwContext;
    gc->texturingActive = saved.texturingActive;
    gc->currentTexture = saved.currentTexture;
    gc->texEnv.mode = saved.envMode;
    __glHwUpdateTexture(gc);
    if (saved.texturingActive) {
        // The object whose state was in use: the 2D target's before the 1D target's, as the
        // texture picker chooses.
        for (GLint t : {1, 0}) {
            if (gc->boundObject[t] != nullptr &&
                &gc->boundObject[t]->state == saved.currentTexture) {
                __glHwBindTexture(gc, gc->boundObject[t]);
                break;
            }
        }
    }
    __glHwWriteShadowBits(gc, &hw->shadow.alphaTest, kAlphaTestBit, saved.alphaTestBits);
    __glHwWriteShadowBits(gc, &hw->shadow.alphaFunc, kAlphaFuncBits, saved.alphaFuncBits);
    __glHwWriteShadowBits(gc, &hw->shadow.alphaRef, kAlphaRefBits, saved.alphaRefBits);
}

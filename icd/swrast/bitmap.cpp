// glBitmap: the immediate procedure checks the call, the context's bitmap procedure unpacks the
// client's bits into a packed copy (rows bottom-up, each starting on a byte, the leftmost pixel in
// the most significant bit) and hands it with a bitmap record to the active Bitmap device
// procedure; on the software path that is __glSwRasterizeBitmap, which sends a fragment for every
// set bit through the context's fragment store and then moves the raster position.
#include "glstate/glstate.h"
#include "spine/convert.h"
#include "swrast/swrast.h"

void __glImmBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                   GLfloat ymove, const GLubyte* bitmap) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (width < 0 || height < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    gc->bitmapProc(gc, width, height, xorig, yorig, xmove, ymove, bitmap);
}

void __glRenderBitmap(__GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                      GLfloat xmove, GLfloat ymove, const GLubyte* bitmap) {
    // The record lives on the stack, and so does the packed copy of a glyph-sized bitmap (text is
    // drawn a glyph per call); a larger copy comes from the allocator, an empty image needs none
    // (it still moves the raster position).
    const __GLBitmap record{width, height, xorig, yorig, xmove, ymove};
    constexpr std::uint64_t kOnStack = 512;
    alignas(4) GLubyte local[kOnStack];
    void* bits = nullptr;
    const std::uint64_t bytes = __glImageSize(width, height, GL_COLOR_INDEX, GL_BITMAP);
    if (bytes != 0) {
        bits = bytes <= kOnStack ? local : __glAllocImage(gc, bytes);
        if (bits == nullptr) {
            return; // GL_OUT_OF_MEMORY recorded; nothing drawn, nothing moved
        }
        __glUnpackImage(gc, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap, bits);
    }
    gc->deviceProcs->Bitmap(gc, &record, static_cast<const GLubyte*>(bits));
    if (bits != local) {
        __glFree(bits);
    }
}

void __glSwRasterizeBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits) {
    if (!gc->rasterPosValid) {
        return; // not even the move
    }
    GLfloat* window = gc->rasterPos.window;
    if (gc->renderMode == GL_FEEDBACK) {
        __glFeedbackBitmap(gc, &gc->rasterPos);
    } else if (gc->renderMode == GL_RENDER && bits != nullptr) {
        __GLFragment f{};
        const GLfloat* color = gc->rasterPos.frontColor;
        f.red = color[0];
        f.green = color[1];
        f.blue = color[2];
        f.alpha = color[3];
        if (gc->texturingActive) {
            const GLfloat* tex = gc->rasterPos.texture;
            const GLfloat q = tex[3];
            const GLfloat inverse = q != 0.0f ? 1.0f / q : 0.0f;
            gc->textureProc(gc, &f, tex[0] * inverse, tex[1] * inverse, 1.0f);
        }
        if (gc->enables.fog) {
            gc->fogFragmentProc(gc, &f, gc->rasterPos.eye[2]);
        }
        f.z = window[2];
        // Bitmaps start at trunc(raster - origin), negative positions included.
        const GLint x0 = __glTruncToInt(window[0] - bitmap->xorig);
        const GLint y0 = __glTruncToInt(window[1] - bitmap->yorig);
        const GLint rowBytes = (bitmap->width + 7) / 8;
        const __GLFragmentStoreProc store = gc->fragmentStoreProc;
        __GLSwColorBuffer* draw = gc->drawBufferRecord;
        const GLubyte* row = bits;
        for (GLint j = 0; j < bitmap->height; ++j, row += rowBytes) {
            f.y = y0 + j;
            for (GLint i = 0; i < bitmap->width; ++i) {
                if ((row[i >> 3] & (0x80u >> (i & 7))) != 0) {
                    f.x = x0 + i;
                    store(draw, &f);
                }
            }
        }
    }
    window[0] += bitmap->xmove;
    window[1] += bitmap->ymove;
}

// A fixture for the software buffers' record-level tests: a software-path context (software
// colour scale, software depth maximum) of a small window whose colour, depth and stencil records
// are given system memory of the fixture's own, rows padded so that a write past a row shows.
// Pixels are read straight from that memory by the layout the formats define, never through the
// records' own fetch procedures.
#pragma once

#include <cstring>
#include <vector>

#include "icd/swrast/swbuffer.h"
#include "icd/swrast/swrast.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace kvxtest {

class SwBufferFixture : public GlStateFixture {
protected:
    static constexpr GLint kWidth = 8, kHeight = 6;
    static constexpr GLint kStridePixels = 10; // two pixels of padding per row

    // Builds the context; an 8-bit RGBA format is 3-3-2 (red at 5, green at 2, blue at 0).
    void Build(ContextFormat format) {
        format.hardwarePath = false;
        format.windowWidth = kWidth;
        format.windowHeight = kHeight;
        CreateContext(format);
        if (format.rgba && format.colorBits == 8) {
            __GLPixelFormatInfo& info = gc->formatInfo;
            info.redBits = 3;
            info.greenBits = 3;
            info.blueBits = 2;
            gc->redShift = 5;
            gc->greenShift = 2;
            gc->blueShift = 0;
            for (__GLSwColorBuffer* b : Colors()) {
                __glSwInitRGBAColorBuffer(gc, b);
            }
            gc->colorScale = gc->frontBuffer->activeScale;
        }
        for (__GLSwColorBuffer* b : Colors()) {
            Attach(&b->buffer);
        }
        if (gc->formatInfo.hasDepth) {
            Attach(&gc->depthBuffer.buffer);
        }
        if (gc->formatInfo.hasStencil) {
            Attach(&gc->stencilBuffer.buffer);
        }
        gc->bufferWidth = kWidth;
        gc->bufferHeight = kHeight;
        gc->validate(gc);
    }

    std::vector<__GLSwColorBuffer*> Colors() const {
        std::vector<__GLSwColorBuffer*> colors;
        for (__GLSwColorBuffer* b :
             {gc->frontBuffer, gc->frontRightBuffer, gc->backBuffer, gc->backRightBuffer}) {
            if (b != nullptr) {
                colors.push_back(b);
            }
        }
        return colors;
    }

    void Attach(__GLSwBuffer* b) {
        memory_.emplace_back(SIZE_T(kStridePixels * kHeight * b->elementSize), GLubyte(0));
        b->base = memory_.back().data();
        b->width = kWidth;
        b->height = kHeight;
        b->stride = kStridePixels;
        b->size = GLuint(memory_.back().size());
    }

    // The element of window pixel (x, y): row height - 1 - y of the memory.
    static GLubyte* Element(const __GLSwBuffer* b, GLint x, GLint y) {
        return b->base + ((kHeight - 1 - y) * kStridePixels + x) * b->elementSize;
    }
    static GLuint Pixel(const __GLSwBuffer* b, GLint x, GLint y) {
        GLuint v = 0;
        std::memcpy(&v, Element(b, x, y), SIZE_T(b->elementSize));
        return v;
    }
    static void SetPixel(const __GLSwBuffer* b, GLint x, GLint y, GLuint v) {
        std::memcpy(Element(b, x, y), &v, SIZE_T(b->elementSize));
    }
    // Every element of a buffer, padding included, to the same value.
    static void Fill(const __GLSwBuffer* b, GLuint v) {
        for (GLint row = 0; row < kHeight; ++row) {
            for (GLint x = 0; x < kStridePixels; ++x) {
                std::memcpy(b->base + (row * kStridePixels + x) * b->elementSize, &v,
                            SIZE_T(b->elementSize));
            }
        }
    }

    static __GLFragment Fragment(GLint x, GLint y, GLfloat r, GLfloat g, GLfloat b, GLfloat a,
                                 GLfloat z = 0.0f) {
        __GLFragment f{};
        f.x = x;
        f.y = y;
        f.z = z;
        f.red = r;
        f.green = g;
        f.blue = b;
        f.alpha = a;
        return f;
    }

private:
    std::vector<std::vector<GLubyte>> memory_;
};

} // namespace kvxtest

// The software buffers' initialisers, one per buffer kind, that the context creator runs for the
// buffers of the pixel format: the colour buffers' software colour scale (made the active one),
// element sizes and depth maxima, and each record's procedures.
//
// Interim until the software buffers land: the records get the named placeholder procedures of
// their kind (placeholders.cpp), so that validation and the span picker find every slot set; the
// software rasteriser completes these initialisers with the procedures that read and write the
// buffers.
#include "glstate/glstate.h"
#include "spine/hooks.h"
#include "swrast/swrast.h"

namespace {

void InstallColorBufferProcs(__GLSwColorBuffer* buffer) {
    buffer->pick = __glSwPickColorBuffer;
    buffer->resize = __glSwResizeColorBuffer;
    buffer->nop = __glNop<__GLSwColorBuffer*, GLint>;
    buffer->store = __glSwStoreColorFragment;
    buffer->fetch = __glSwFetchColor;
    buffer->read = __glSwFetchColor;
    buffer->spanStore = __glSwStoreColorSpan;
    buffer->maskedSpanStore = __glSwStoreColorSpanMasked;
    buffer->clear = __glSwClearColorBuffer;
}

void InstallDepthBufferProcs(__GLSwDepthBuffer* buffer) {
    buffer->fetch = __glSwFetchDepth;
    buffer->pick = __glSwPickDepthBuffer;
    buffer->spanTest = __glSwDepthTestSpan;
    buffer->maskedSpanTest = __glSwDepthTestSpanMasked;
}

void FillSoftwareScale(__GLContext* gc, __GLSwColorBuffer* buffer) {
    const __GLPixelFormatInfo& info = gc->formatInfo;
    __GLColorScale& s = buffer->softwareScale;
    if (info.colorIndexMode) {
        s.indexMask = info.colorBits >= 32 ? 0xFFFFFFFFu : (1u << info.colorBits) - 1;
        s.redMax = s.greenMax = s.blueMax = s.alphaMax = 1.0f;
        s.redMaxInt = s.greenMaxInt = s.blueMaxInt = s.alphaMaxInt = 1;
        s.redRecip = s.greenRecip = s.blueRecip = s.alphaRecip = 1.0f;
    } else {
        auto max = [](GLuint bits, GLint otherwise) {
            return bits == 0 ? otherwise : bits >= 31 ? 0x7FFFFFFF : (1 << bits) - 1;
        };
        const GLint red = max(info.redBits, 255), green = max(info.greenBits, 255),
                    blue = max(info.blueBits, 255), alpha = max(info.alphaBits, 255);
        s.redClampMax = s.redMaxInt = red;
        s.greenClampMax = s.greenMaxInt = green;
        s.blueClampMax = s.blueMaxInt = blue;
        s.alphaClampMax = s.alphaMaxInt = alpha;
        s.redMax = GLfloat(red);
        s.greenMax = GLfloat(green);
        s.blueMax = GLfloat(blue);
        s.alphaMax = GLfloat(alpha);
        s.redRecip = 1.0f / s.redMax;
        s.greenRecip = 1.0f / s.greenMax;
        s.blueRecip = 1.0f / s.blueMax;
        s.alphaRecip = 1.0f / s.alphaMax;
    }
    buffer->activeScale = &buffer->softwareScale;
    buffer->buffer.elementSize = GLint(info.colorBits == 4 ? 1 : (info.colorBits + 7) / 8);
}

void InitDepthBuffer(__GLSwDepthBuffer* buffer, GLint elementSize, GLuint depthMax) {
    InstallDepthBufferProcs(buffer);
    buffer->buffer.elementSize = elementSize;
    buffer->depthMax = depthMax;
    buffer->activeDepthMax = depthMax;
}

} // namespace

void __glSwInitIndexColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer) {
    InstallColorBufferProcs(buffer);
    FillSoftwareScale(gc, buffer);
}
void __glSwInitRGBAColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer) {
    InstallColorBufferProcs(buffer);
    FillSoftwareScale(gc, buffer);
    if (__glHwHooks.DescribeColorScale != nullptr) {
        __glHwHooks.DescribeColorScale(&buffer->hardwareScale);
    }
}
void __glSwInitAccumBuffer(__GLContext*, __GLSwAccumBuffer* buffer) {
    buffer->buffer.elementSize = 8;
}
void __glSwInitStencilBuffer(__GLContext*, __GLSwStencilBuffer* buffer) {
    buffer->pick = __glSwPickStencilBuffer;
    buffer->spanTest = __glSwStencilTestSpan;
    buffer->maskedSpanTest = __glSwStencilTestSpanMasked;
    buffer->store = __glSwStoreStencil;
    buffer->fetch = __glSwFetchStencil;
    buffer->buffer.elementSize = 1;
}
void __glSwInitDepthBuffer16(__GLContext*, __GLSwDepthBuffer* buffer) {
    InitDepthBuffer(buffer, 2, 0xFFFF);
}
void __glSwInitDepthBuffer32(__GLContext*, __GLSwDepthBuffer* buffer) {
    InitDepthBuffer(buffer, 4, 0xFFFFFF);
}

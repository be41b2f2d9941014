// The colour-scale switch: colours inside the driver are held multiplied by the maxima of the
// active scale, the software one (the pixel format's integer maxima) or the hardware one (the
// chip's 8-bit channels, 248, 252, 248, 255). Switching rescales every stored colour from the old
// scale to the new one, so a colour set on one path draws the same on the other.
#include "vertex/vertex.h"

namespace {

void Rescale(GLfloat* c, const __GLColorScale& from, const __GLColorScale& to) {
    c[0] = c[0] * from.redRecip * to.redMax;
    c[1] = c[1] * from.greenRecip * to.greenMax;
    c[2] = c[2] * from.blueRecip * to.blueMax;
    c[3] = c[3] * from.alphaRecip * to.alphaMax;
}

void RescaleStoredColors(__GLContext* gc, const __GLColorScale& old) {
    const __GLColorScale& now = *gc->colorScale;
    Rescale(gc->current.color, old, now);
    Rescale(gc->rasterPos.frontColor, old, now);
    Rescale(gc->fog.fogColor, old, now);
    Rescale(gc->lighting.lightModelAmbient, old, now);
    for (__GLLight& light : gc->lighting.lights) {
        Rescale(light.ambient, old, now);
        Rescale(light.diffuse, old, now);
        Rescale(light.specular, old, now);
    }
    for (__GLMaterial* m : {&gc->lighting.frontMaterial, &gc->lighting.backMaterial}) {
        Rescale(m->ambient, old, now);
        Rescale(m->diffuse, old, now);
        Rescale(m->emission, old, now);
        Rescale(m->specular, old, now);
    }
    Rescale(gc->texEnv.color, old, now);
    // Every colour buffer's clear colour, the right buffers' of a stereo format included: a clear
    // of GL_FRONT_RIGHT or GL_BACK_RIGHT draws with its own record's colour.
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        if (buffer != nullptr) {
            Rescale(buffer->clearValue, old, now);
        }
    }
}

// Makes each colour buffer's software or hardware scale the active one.
void UseScale(__GLContext* gc, __GLColorScale __GLSwColorBuffer::*scale) {
    if (!gc->formatInfo.rgbaMode) {
        return; // colour indexes are not scaled
    }
    __GLSwColorBuffer* front = gc->frontBuffer;
    const __GLColorScale* old = front->activeScale;
    if (old == &(front->*scale)) {
        return;
    }
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        if (buffer != nullptr) {
            buffer->activeScale = &(buffer->*scale);
            buffer->pick(gc, buffer);
        }
    }
    gc->colorScale = front->activeScale;
    RescaleStoredColors(gc, *old);
}

} // namespace

void __glUseSoftwareColorScale(__GLContext* gc) {
    UseScale(gc, &__GLSwColorBuffer::softwareScale);
}

void __glUseHardwareColorScale(__GLContext* gc) {
    UseScale(gc, &__GLSwColorBuffer::hardwareScale);
}

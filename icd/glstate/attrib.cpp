// The server and client attribute stacks. A level's record is allocated the first time that
// level is pushed and kept until the context is destroyed, so the records in use are always the
// first ones. A push saves each group of its mask; a pop restores the groups in a fixed order,
// each followed by the work its state feeds: hooks queued, fallback bits recomputed, colours
// brought to the colour scale now in force.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// Every server group bit; bits above GL_SCISSOR_BIT are ignored.
constexpr GLbitfield kServerGroups = 0x000FFFFF;

void SaveServerGroups(__GLContext* gc, __GLAttribRecord* r, GLbitfield mask) {
    const __GLEnables& e = gc->enables;
    __GLEnables& re = r->enables;
    if (mask & GL_CURRENT_BIT) {
        r->current = gc->current;
        r->rasterPos = gc->rasterPos;
        r->rasterPosValid = gc->rasterPosValid;
    }
    if (mask & GL_POINT_BIT) {
        r->point = gc->point;
        re.pointSmooth = e.pointSmooth;
    }
    if (mask & GL_LINE_BIT) {
        r->line = gc->line;
        re.lineSmooth = e.lineSmooth;
        re.lineStipple = e.lineStipple;
    }
    if (mask & GL_POLYGON_BIT) {
        r->polygon = gc->polygon;
        re.polygonSmooth = e.polygonSmooth;
        re.polygonStipple = e.polygonStipple;
        re.cullFace = e.cullFace;
        re.polygonOffsetPoint = e.polygonOffsetPoint;
        re.polygonOffsetLine = e.polygonOffsetLine;
        re.polygonOffsetFill = e.polygonOffsetFill;
    }
    if (mask & GL_POLYGON_STIPPLE_BIT) {
        std::memcpy(r->polygonStippleRows, gc->polygonStippleRows, sizeof(r->polygonStippleRows));
    }
    if (mask & GL_PIXEL_MODE_BIT) {
        r->pixelTransfer = gc->pixel.transfer;
        r->readBuffer = gc->pixel.readBuffer;
        r->readBufferMode = gc->pixel.readBufferMode;
    }
    if (mask & GL_LIGHTING_BIT) {
        r->lighting = gc->lighting;
        re.lighting = e.lighting;
        re.colorMaterial = e.colorMaterial;
        std::memcpy(re.light, e.light, sizeof(re.light));
    }
    if (mask & GL_FOG_BIT) {
        r->fog = gc->fog;
        re.fog = e.fog;
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        r->depth = gc->depth;
        re.depthTest = e.depthTest;
    }
    if (mask & GL_ACCUM_BUFFER_BIT) {
        std::memcpy(r->accumClearValue, gc->accumClearValue, sizeof(r->accumClearValue));
    }
    if (mask & GL_STENCIL_BUFFER_BIT) {
        r->stencil = gc->stencil;
        re.stencilTest = e.stencilTest;
    }
    if (mask & GL_VIEWPORT_BIT) {
        r->viewportWasHardware = gc->viewport == &gc->hwViewport;
        r->hwViewport = gc->hwViewport;
        r->swViewport = gc->swViewport;
    }
    if (mask & GL_SCISSOR_BIT) {
        std::memcpy(r->scissorBox, gc->scissorBox, sizeof(r->scissorBox));
        re.scissorTest = e.scissorTest;
    }
    if (mask & GL_TRANSFORM_BIT) {
        r->matrixMode = gc->matrixMode;
        std::memcpy(r->eyeClipPlanes, gc->eyeClipPlanes, sizeof(r->eyeClipPlanes));
        re.normalize = e.normalize;
        re.clipPlaneMask = e.clipPlaneMask;
    }
    if (mask & GL_ENABLE_BIT) {
        re = e;
    }
    if (mask & GL_COLOR_BUFFER_BIT) {
        r->colorBuffer = gc->colorBuffer;
        re.alphaTest = e.alphaTest;
        re.blend = e.blend;
        re.dither = e.dither;
        re.colorLogicOp = e.colorLogicOp;
        re.indexLogicOp = e.indexLogicOp;
    }
    if (mask & GL_HINT_BIT) {
        std::memcpy(r->hints, gc->hints, sizeof(r->hints));
    }
    if (mask & GL_EVAL_BIT) {
        r->evalGrids = gc->evalGrids;
        std::memcpy(re.map1, e.map1, sizeof(re.map1));
        std::memcpy(re.map2, e.map2, sizeof(re.map2));
        re.autoNormal = e.autoNormal;
    }
    if (mask & GL_LIST_BIT) {
        r->listBase = gc->listBase;
    }
    if (mask & GL_TEXTURE_BIT) {
        std::memcpy(r->texGen, gc->texGen, sizeof(r->texGen));
        std::memcpy(r->texParams, gc->texParams, sizeof(r->texParams));
        r->texEnv = gc->texEnv;
        re.texture1D = e.texture1D;
        re.texture2D = e.texture2D;
        std::memcpy(re.texGen, e.texGen, sizeof(re.texGen));
        re.sharedTexturePalette = e.sharedTexturePalette;
    }
}

// Colours kept in internal units were stored under the scale of the push; colour indices are
// not scaled. Under an unchanged scale the colours stay as they are: x / max * max is not always
// x in float, and a rescale on every pop would let the colours drift.
void Rescale(__GLContext* gc, GLfloat* color, const __GLAttribRecord* r) {
    const __GLColorScale* s = gc->colorScale;
    const bool sameScale =
        r->savedColorRecip[0] == s->redRecip && r->savedColorRecip[1] == s->greenRecip &&
        r->savedColorRecip[2] == s->blueRecip && r->savedColorRecip[3] == s->alphaRecip;
    if (gc->formatInfo.rgbaMode && !sameScale) {
        __glRescaleColor(gc, color, r->savedColorRecip);
    }
}

void RestoreCurrent(__GLContext* gc, const __GLAttribRecord* r) {
    gc->current = r->current;
    gc->rasterPos = r->rasterPos;
    gc->rasterPosValid = r->rasterPosValid;
    Rescale(gc, gc->current.color, r);
    Rescale(gc, gc->rasterPos.frontColor, r);
}

void RestorePoint(__GLContext* gc, const __GLAttribRecord* r) {
    gc->point = r->point;
    gc->enables.pointSmooth = r->enables.pointSmooth;
    __glQueueHook(gc, __GL_HW_HOOK_POINT);
    __glUpdatePointSmoothFallback(gc);
}

void RestoreLine(__GLContext* gc, const __GLAttribRecord* r) {
    gc->line = r->line;
    gc->enables.lineSmooth = r->enables.lineSmooth;
    gc->enables.lineStipple = r->enables.lineStipple;
    __glQueueHook(gc, __GL_HW_HOOK_LINE);
    __glUpdateLineSmoothFallback(gc);
    __glUpdateLineStippleFallback(gc);
}

void RestorePolygon(__GLContext* gc, const __GLAttribRecord* r) {
    const __GLEnables& re = r->enables;
    gc->polygon = r->polygon;
    gc->enables.polygonSmooth = re.polygonSmooth;
    gc->enables.polygonStipple = re.polygonStipple;
    gc->enables.cullFace = re.cullFace;
    gc->enables.polygonOffsetPoint = re.polygonOffsetPoint;
    gc->enables.polygonOffsetLine = re.polygonOffsetLine;
    gc->enables.polygonOffsetFill = re.polygonOffsetFill;
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
    __glQueueHook(gc, __GL_HW_HOOK_CULL);
    __glUpdatePolygonSmoothFallback(gc);
    __glUpdatePolygonOffsetCopies(gc);
}

void RestorePolygonStipple(__GLContext* gc, const __GLAttribRecord* r) {
    std::memcpy(gc->polygonStippleRows, r->polygonStippleRows, sizeof(gc->polygonStippleRows));
    __glConvertPolygonStipple(gc);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

void RestorePixelMode(__GLContext* gc, const __GLAttribRecord* r) {
    gc->pixel.transfer = r->pixelTransfer;
    gc->pixel.readBuffer = r->readBuffer;
    gc->pixel.readBufferMode = r->readBufferMode;
}

void RestoreLighting(__GLContext* gc, const __GLAttribRecord* r) {
    gc->lighting = r->lighting;
    gc->enables.lighting = r->enables.lighting;
    gc->enables.colorMaterial = r->enables.colorMaterial;
    std::memcpy(gc->enables.light, r->enables.light, sizeof(gc->enables.light));
    __GLLightingState& l = gc->lighting;
    Rescale(gc, l.lightModelAmbient, r);
    for (__GLLight& light : l.lights) {
        Rescale(gc, light.ambient, r);
        Rescale(gc, light.diffuse, r);
        Rescale(gc, light.specular, r);
    }
    for (__GLMaterial* m : {&l.frontMaterial, &l.backMaterial}) {
        Rescale(gc, m->emission, r);
        Rescale(gc, m->ambient, r);
        Rescale(gc, m->diffuse, r);
        Rescale(gc, m->specular, r);
    }
    __glQueueHook(gc, __GL_HW_HOOK_SHADE_MODEL);
}

void RestoreFog(__GLContext* gc, const __GLAttribRecord* r) {
    gc->fog = r->fog;
    gc->enables.fog = r->enables.fog;
    Rescale(gc, gc->fog.fogColor, r);
    __glQueueHook(gc, __GL_HW_HOOK_FOG);
}

void RestoreDepth(__GLContext* gc, const __GLAttribRecord* r) {
    gc->depth = r->depth;
    gc->enables.depthTest = r->enables.depthTest;
    __glQueueHook(gc, __GL_HW_HOOK_DEPTH);
}

void RestoreAccum(__GLContext* gc, const __GLAttribRecord* r) {
    std::memcpy(gc->accumClearValue, r->accumClearValue, sizeof(gc->accumClearValue));
}

void RestoreStencil(__GLContext* gc, const __GLAttribRecord* r) {
    gc->stencil = r->stencil;
    gc->enables.stencilTest = r->enables.stencilTest;
    __glQueueHook(gc, __GL_HW_HOOK_STENCIL);
    __glUpdateStencilFallback(gc);
}

void RestoreViewport(__GLContext* gc, const __GLAttribRecord* r) {
    gc->hwViewport = r->hwViewport;
    gc->swViewport = r->swViewport;
    // `viewport` keeps pointing at the record of the path in use now: the context may have
    // changed path since the push, and the record chosen then would transform for the other one.
}

void RestoreScissor(__GLContext* gc, const __GLAttribRecord* r) {
    std::memcpy(gc->scissorBox, r->scissorBox, sizeof(gc->scissorBox));
    gc->enables.scissorTest = r->enables.scissorTest;
    __glQueueHook(gc, __GL_HW_HOOK_SCISSOR);
    __glUpdateScissorClipPlanes(gc);
}

void RestoreTransform(__GLContext* gc, const __GLAttribRecord* r) {
    gc->matrixMode = r->matrixMode;
    std::memcpy(gc->eyeClipPlanes, r->eyeClipPlanes, sizeof(r->eyeClipPlanes));
    gc->enables.normalize = r->enables.normalize;
    // Only the user planes' bits come back: the scissor-emulation bits follow the scissor state
    // in force now, which this group does not restore.
    GLuint& mask = gc->enables.clipPlaneMask;
    mask =
        (mask & __GL_SCISSOR_CLIP_PLANES) | (r->enables.clipPlaneMask & ~__GL_SCISSOR_CLIP_PLANES);
}

void RestoreEnables(__GLContext* gc, const __GLAttribRecord* r) {
    gc->enables = r->enables;
    for (GLuint hook :
         {__GL_HW_HOOK_ALPHA_TEST, __GL_HW_HOOK_BLEND, __GL_HW_HOOK_DEPTH, __GL_HW_HOOK_FOG,
          __GL_HW_HOOK_LINE, __GL_HW_HOOK_POLYGON_STIPPLE, __GL_HW_HOOK_POINT, __GL_HW_HOOK_CULL,
          __GL_HW_HOOK_SCISSOR, __GL_HW_HOOK_STENCIL, __GL_HW_HOOK_TEXTURE, __GL_HW_HOOK_DITHER}) {
        __glQueueHook(gc, hook);
    }
    if (gc->enables.texture2D) {
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_2D);
    } else if (gc->enables.texture1D) {
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_1D);
    }
    __glUpdateLineSmoothFallback(gc);
    __glUpdatePointSmoothFallback(gc);
    __glUpdatePolygonSmoothFallback(gc);
    __glUpdatePolygonOffsetCopies(gc);
    __glUpdateScissorClipPlanes(gc);
    __glUpdateLineStippleFallback(gc);
    __glUpdateStencilFallback(gc);
    __glUpdateLogicOpFallback(gc);
    __glUpdateTexEnvBlendFallback(gc);
}

void RestoreColorBuffer(__GLContext* gc, const __GLAttribRecord* r) {
    const __GLEnables& re = r->enables;
    gc->colorBuffer = r->colorBuffer;
    gc->enables.alphaTest = re.alphaTest;
    gc->enables.blend = re.blend;
    gc->enables.dither = re.dither;
    gc->enables.colorLogicOp = re.colorLogicOp;
    gc->enables.indexLogicOp = re.indexLogicOp;

    const __GLPixelFormatInfo& info = gc->formatInfo;
    const __GLColorBufferState& cb = gc->colorBuffer;
    gc->frontAndBackEmulated =
        cb.drawBufferRequested == GL_FRONT_AND_BACK && info.doubleBuffered && !info.stereo;

    GLfloat clear[4] = {cb.clearIndex, 0.0f, 0.0f, 0.0f};
    if (info.rgbaMode) {
        __glScaleColor(gc, clear, cb.clearColor);
    }
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        if (buffer != nullptr) {
            std::memcpy(buffer->clearValue, clear, sizeof(clear));
        }
    }
    // The restored alpha function and reference are not those the software alpha-test table
    // was last built for.
    __glMarkAlphaTableStale(gc);

    for (GLuint hook : {__GL_HW_HOOK_ALPHA_TEST, __GL_HW_HOOK_BLEND, __GL_HW_HOOK_COLOR_WRITE,
                        __GL_HW_HOOK_DRAW_BUFFER, __GL_HW_HOOK_DITHER}) {
        __glQueueHook(gc, hook);
    }
    __glUpdateColorMaskFallback(gc);
    __glUpdateLogicOpFallback(gc);
    __glUpdateRenderModeFallback(gc);
}

void RestoreHints(__GLContext* gc, const __GLAttribRecord* r) {
    std::memcpy(gc->hints, r->hints, sizeof(gc->hints));
}

void RestoreEval(__GLContext* gc, const __GLAttribRecord* r) {
    gc->evalGrids = r->evalGrids;
    std::memcpy(gc->enables.map1, r->enables.map1, sizeof(gc->enables.map1));
    std::memcpy(gc->enables.map2, r->enables.map2, sizeof(gc->enables.map2));
    gc->enables.autoNormal = r->enables.autoNormal;
}

void RestoreList(__GLContext* gc, const __GLAttribRecord* r) {
    gc->listBase = r->listBase;
}

void RestoreTexture(__GLContext* gc, const __GLAttribRecord* r) {
    // The pushed objects are bound again first, so that the parameter copies below land in them.
    for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
        __glBindTextureObject(gc, t, r->texParams[t].name);
    }
    std::memcpy(gc->texGen, r->texGen, sizeof(gc->texGen));
    std::memcpy(gc->texParams, r->texParams, sizeof(gc->texParams));
    gc->texEnv = r->texEnv;
    gc->enables.texture1D = r->enables.texture1D;
    gc->enables.texture2D = r->enables.texture2D;
    std::memcpy(gc->enables.texGen, r->enables.texGen, sizeof(gc->enables.texGen));
    gc->enables.sharedTexturePalette = r->enables.sharedTexturePalette;

    for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
        __GLTextureState* state = gc->curTexState[t];
        if (state == nullptr) {
            continue;
        }
        const __GLTexParams& p = gc->texParams[t];
        state->wrapS = p.wrapS;
        state->wrapT = p.wrapT;
        state->minFilter = p.minFilter;
        state->magFilter = p.magFilter;
        std::memcpy(state->borderColor, p.borderColor, sizeof(state->borderColor));
        state->name = p.name;
        state->priority = p.priority;
    }
    Rescale(gc, gc->texEnv.color, r);
    // The restored environment mode and texture enables decide the environment-BLEND fallback.
    __glUpdateTexEnvBlendFallback(gc);
}

// The groups in the order a pop restores them.
struct RestoreStep {
    GLbitfield bit;
    void (*restore)(__GLContext*, const __GLAttribRecord*);
};
constexpr RestoreStep kRestoreOrder[] = {
    {GL_CURRENT_BIT, RestoreCurrent},
    {GL_POINT_BIT, RestorePoint},
    {GL_LINE_BIT, RestoreLine},
    {GL_POLYGON_BIT, RestorePolygon},
    {GL_POLYGON_STIPPLE_BIT, RestorePolygonStipple},
    {GL_PIXEL_MODE_BIT, RestorePixelMode},
    {GL_LIGHTING_BIT, RestoreLighting},
    {GL_FOG_BIT, RestoreFog},
    {GL_DEPTH_BUFFER_BIT, RestoreDepth},
    {GL_ACCUM_BUFFER_BIT, RestoreAccum},
    {GL_STENCIL_BUFFER_BIT, RestoreStencil},
    {GL_VIEWPORT_BIT, RestoreViewport},
    {GL_SCISSOR_BIT, RestoreScissor},
    {GL_TRANSFORM_BIT, RestoreTransform},
    {GL_ENABLE_BIT, RestoreEnables},
    {GL_COLOR_BUFFER_BIT, RestoreColorBuffer},
    {GL_HINT_BIT, RestoreHints},
    {GL_EVAL_BIT, RestoreEval},
    {GL_LIST_BIT, RestoreList},
    {GL_TEXTURE_BIT, RestoreTexture},
};
static_assert(std::size(kRestoreOrder) == 20);

// The record of the next free level, allocated on first use; NULL when it cannot be had.
template <typename Record> Record* TakeLevel(Record** level) {
    if (*level == nullptr) {
        *level = static_cast<Record*>(__glCalloc(1, sizeof(Record)));
    }
    return *level;
}

// The checks every push makes, then the level's record with the stack advanced past it; NULL
// (the error recorded, nothing changed) inside Begin/End, on a full stack or without memory.
template <typename Record, int Depth>
Record* PushLevel(__GLContext* gc, Record**& top, Record* (&levels)[Depth]) {
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    if (top == &levels[Depth]) {
        __glRecordError(gc, GL_STACK_OVERFLOW);
        return nullptr;
    }
    Record* r = TakeLevel(top);
    if (r == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    ++top;
    return r;
}

// The checks every pop makes, then the record of the level stepped back to; NULL (the error
// recorded) inside Begin/End or on an empty stack.
template <typename Record, int Depth>
Record* PopLevel(__GLContext* gc, Record**& top, Record* (&levels)[Depth]) {
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    if (top == &levels[0]) {
        __glRecordError(gc, GL_STACK_UNDERFLOW);
        return nullptr;
    }
    return *--top;
}

// What every pop ends with: the level is empty again, and the restored state is validated and
// told to the device procedures.
template <typename Record> void FinishPop(__GLContext* gc, Record* r) {
    r->mask = 0;
    gc->validate(gc);
    gc->deviceProcs->ScissorChanged(gc);
}

template <typename Record, int Depth> void FreeLevels(Record* (&levels)[Depth]) {
    for (Record*& record : levels) {
        if (record == nullptr) {
            break; // levels are allocated in order: none after the first missing one
        }
        __glFree(record);
        record = nullptr;
    }
}

} // namespace

void __glImmPushAttrib(GLbitfield mask) {
    __GLContext* gc = __glGetCurrentContext();
    __GLAttribRecord* r = PushLevel(gc, gc->attribStackTop, gc->attribStack);
    if (r == nullptr) {
        return;
    }
    r->mask = mask;
    const __GLColorScale* scale = gc->colorScale;
    r->savedColorRecip[0] = scale->redRecip;
    r->savedColorRecip[1] = scale->greenRecip;
    r->savedColorRecip[2] = scale->blueRecip;
    r->savedColorRecip[3] = scale->alphaRecip;
    SaveServerGroups(gc, r, mask & kServerGroups);
}

void __glImmPopAttrib() {
    __GLContext* gc = __glGetCurrentContext();
    __GLAttribRecord* r = PopLevel(gc, gc->attribStackTop, gc->attribStack);
    if (r == nullptr) {
        return;
    }
    const GLbitfield mask = r->mask;
    const GLboolean sharedPaletteBefore = gc->enables.sharedTexturePalette;
    for (const RestoreStep& step : kRestoreOrder) {
        if (mask & step.bit) {
            step.restore(gc, r);
        }
    }
    if (gc->enables.sharedTexturePalette != sharedPaletteBefore) {
        __glSwapSharedPalette(gc, gc->enables.sharedTexturePalette);
        __glQueueHook(gc, __GL_HW_HOOK_PALETTE);
    }
    FinishPop(gc, r);
}

void __glImmPushClientAttrib(GLbitfield mask) {
    __GLContext* gc = __glGetCurrentContext();
    __GLClientAttribRecord* r = PushLevel(gc, gc->clientAttribStackTop, gc->clientAttribStack);
    if (r == nullptr) {
        return;
    }
    r->mask = mask;
    if (mask & GL_CLIENT_PIXEL_STORE_BIT) {
        r->packModes = gc->pixel.packModes;
        r->unpackModes = gc->pixel.unpackModes;
    }
    if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
        r->vertexArray = gc->vertexArray;
    }
}

void __glImmPopClientAttrib() {
    __GLContext* gc = __glGetCurrentContext();
    __GLClientAttribRecord* r = PopLevel(gc, gc->clientAttribStackTop, gc->clientAttribStack);
    if (r == nullptr) {
        return;
    }
    if (r->mask & GL_CLIENT_PIXEL_STORE_BIT) {
        gc->pixel.packModes = r->packModes;
        gc->pixel.unpackModes = r->unpackModes;
    }
    if (r->mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
        gc->vertexArray = r->vertexArray;
        __glSetArrayFetchProcs(gc); // fetch procedures and steps as the pointer commands set them
    }
    FinishPop(gc, r);
}

void __glFreeAttribStack(__GLContext* gc) {
    FreeLevels(gc->attribStack);
}

void __glFreeClientAttribStack(__GLContext* gc) {
    FreeLevels(gc->clientAttribStack);
}

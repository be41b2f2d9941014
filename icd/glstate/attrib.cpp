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

// Each group's state is listed once: a push moves it from the context into the record, a pop
// back. `live` is the context's copy, `saved` the record's.
enum class Move : bool { Save, Restore };

template <typename T> void Transfer(Move move, T& live, T& saved) {
    if (move == Move::Save) {
        saved = live;
    } else {
        live = saved;
    }
}

template <typename T, int N> void Transfer(Move move, T (&live)[N], T (&saved)[N]) {
    if (move == Move::Save) {
        std::memcpy(saved, live, sizeof(saved));
    } else {
        std::memcpy(live, saved, sizeof(live));
    }
}

void CurrentGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->current, r->current);
    Transfer(m, gc->rasterPos, r->rasterPos);
    Transfer(m, gc->rasterPosValid, r->rasterPosValid);
}

void PointGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->point, r->point);
    Transfer(m, gc->enables.pointSmooth, r->enables.pointSmooth);
}

void LineGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->line, r->line);
    Transfer(m, gc->enables.lineSmooth, r->enables.lineSmooth);
    Transfer(m, gc->enables.lineStipple, r->enables.lineStipple);
}

void PolygonGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    __GLEnables& e = gc->enables;
    __GLEnables& re = r->enables;
    Transfer(m, gc->polygon, r->polygon);
    Transfer(m, e.polygonSmooth, re.polygonSmooth);
    Transfer(m, e.polygonStipple, re.polygonStipple);
    Transfer(m, e.cullFace, re.cullFace);
    Transfer(m, e.polygonOffsetPoint, re.polygonOffsetPoint);
    Transfer(m, e.polygonOffsetLine, re.polygonOffsetLine);
    Transfer(m, e.polygonOffsetFill, re.polygonOffsetFill);
}

void PolygonStippleGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->polygonStippleRows, r->polygonStippleRows);
}

void PixelModeGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->pixel.transfer, r->pixelTransfer);
    Transfer(m, gc->pixel.readBuffer, r->readBuffer);
    Transfer(m, gc->pixel.readBufferMode, r->readBufferMode);
}

void LightingGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->lighting, r->lighting);
    Transfer(m, gc->enables.lighting, r->enables.lighting);
    Transfer(m, gc->enables.colorMaterial, r->enables.colorMaterial);
    Transfer(m, gc->enables.light, r->enables.light);
}

void FogGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->fog, r->fog);
    Transfer(m, gc->enables.fog, r->enables.fog);
}

void DepthGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->depth, r->depth);
    Transfer(m, gc->enables.depthTest, r->enables.depthTest);
}

void AccumGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->accumClearValue, r->accumClearValue);
}

void StencilGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->stencil, r->stencil);
    Transfer(m, gc->enables.stencilTest, r->enables.stencilTest);
}

void ViewportGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->hwViewport, r->hwViewport);
    Transfer(m, gc->swViewport, r->swViewport);
    // Which record was active is kept, but a pop leaves `viewport` at the record of the path in
    // use now: the context may have changed path since the push, and the record chosen then
    // would transform for the other one.
    if (m == Move::Save) {
        r->viewportWasHardware = gc->viewport == &gc->hwViewport;
    }
}

void ScissorGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->scissorBox, r->scissorBox);
    Transfer(m, gc->enables.scissorTest, r->enables.scissorTest);
}

void TransformGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->matrixMode, r->matrixMode);
    for (int i = 0; i < __GL_MAX_USER_CLIP_PLANES; ++i) {
        Transfer(m, gc->eyeClipPlanes[i], r->eyeClipPlanes[i]);
    }
    Transfer(m, gc->enables.normalize, r->enables.normalize);
    GLuint& mask = gc->enables.clipPlaneMask;
    if (m == Move::Save) {
        r->enables.clipPlaneMask = mask;
    } else {
        // Only the user planes' bits come back: the scissor-emulation bits follow the scissor
        // state in force now, which this group does not restore.
        mask = (mask & __GL_SCISSOR_CLIP_PLANES) |
               (r->enables.clipPlaneMask & ~__GL_SCISSOR_CLIP_PLANES);
    }
}

void EnableGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->enables, r->enables);
}

void ColorBufferGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    __GLEnables& e = gc->enables;
    __GLEnables& re = r->enables;
    Transfer(m, gc->colorBuffer, r->colorBuffer);
    Transfer(m, e.alphaTest, re.alphaTest);
    Transfer(m, e.blend, re.blend);
    Transfer(m, e.dither, re.dither);
    Transfer(m, e.colorLogicOp, re.colorLogicOp);
    Transfer(m, e.indexLogicOp, re.indexLogicOp);
}

void HintGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->hints, r->hints);
}

void EvalGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->evalGrids, r->evalGrids);
    Transfer(m, gc->enables.map1, r->enables.map1);
    Transfer(m, gc->enables.map2, r->enables.map2);
    Transfer(m, gc->enables.autoNormal, r->enables.autoNormal);
}

void ListGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->listBase, r->listBase);
}

void TextureGroup(Move m, __GLContext* gc, __GLAttribRecord* r) {
    Transfer(m, gc->texGen, r->texGen);
    Transfer(m, gc->texParams, r->texParams);
    Transfer(m, gc->texEnv, r->texEnv);
    Transfer(m, gc->enables.texture1D, r->enables.texture1D);
    Transfer(m, gc->enables.texture2D, r->enables.texture2D);
    Transfer(m, gc->enables.texGen, r->enables.texGen);
    Transfer(m, gc->enables.sharedTexturePalette, r->enables.sharedTexturePalette);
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

// ---- the work a restored group feeds ------------------------------------------------------------
void AfterCurrent(__GLContext* gc, const __GLAttribRecord* r) {
    Rescale(gc, gc->current.color, r);
    Rescale(gc, gc->rasterPos.frontColor, r);
}

void AfterPoint(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_POINT);
    __glUpdatePointSmoothFallback(gc);
}

void AfterLine(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_LINE);
    __glUpdateLineSmoothFallback(gc);
    __glUpdateLineStippleFallback(gc);
}

void AfterPolygon(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
    __glQueueHook(gc, __GL_HW_HOOK_CULL);
    __glUpdatePolygonSmoothFallback(gc);
    __glUpdatePolygonOffsetCopies(gc);
}

void AfterPolygonStipple(__GLContext* gc, const __GLAttribRecord*) {
    __glConvertPolygonStipple(gc);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

void AfterLighting(__GLContext* gc, const __GLAttribRecord* r) {
    __GLLightingState& l = gc->lighting;
    Rescale(gc, l.lightModelAmbient, r);
    for (__GLLight& light : l.lights) {
        Rescale(gc, light.ambient, r);
        Rescale(gc, light.diffuse, r);
        Rescale(gc, light.specular, r);
    }
    for (__GLMaterial* material : {&l.frontMaterial, &l.backMaterial}) {
        Rescale(gc, material->emission, r);
        Rescale(gc, material->ambient, r);
        Rescale(gc, material->diffuse, r);
        Rescale(gc, material->specular, r);
    }
    __glQueueHook(gc, __GL_HW_HOOK_SHADE_MODEL);
}

void AfterFog(__GLContext* gc, const __GLAttribRecord* r) {
    Rescale(gc, gc->fog.fogColor, r);
    __glQueueHook(gc, __GL_HW_HOOK_FOG);
}

void AfterDepth(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_DEPTH);
}

void AfterStencil(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_STENCIL);
    __glUpdateStencilFallback(gc);
}

void AfterScissor(__GLContext* gc, const __GLAttribRecord*) {
    __glQueueHook(gc, __GL_HW_HOOK_SCISSOR);
    __glUpdateScissorClipPlanes(gc);
}

void AfterEnables(__GLContext* gc, const __GLAttribRecord*) {
    for (GLuint hook :
         {__GL_HW_HOOK_ALPHA_TEST, __GL_HW_HOOK_BLEND, __GL_HW_HOOK_DEPTH, __GL_HW_HOOK_FOG,
          __GL_HW_HOOK_LINE, __GL_HW_HOOK_POLYGON_STIPPLE, __GL_HW_HOOK_POINT, __GL_HW_HOOK_CULL,
          __GL_HW_HOOK_SCISSOR, __GL_HW_HOOK_STENCIL, __GL_HW_HOOK_TEXTURE, __GL_HW_HOOK_DITHER}) {
        __glQueueHook(gc, hook);
    }
    __glQueueTextureBindingHook(gc);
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

void AfterColorBuffer(__GLContext* gc, const __GLAttribRecord*) {
    const __GLPixelFormatInfo& info = gc->formatInfo;
    const __GLColorBufferState& cb = gc->colorBuffer;
    gc->frontAndBackEmulated =
        cb.drawBufferRequested == GL_FRONT_AND_BACK && info.doubleBuffered && !info.stereo;

    __glStoreClearValues(gc);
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

// The pushed objects are bound again first, so that the parameter copies land in them.
void BeforeTexture(__GLContext* gc, const __GLAttribRecord* r) {
    for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
        __glBindTextureObject(gc, t, r->texParams[t].name);
    }
}

void AfterTexture(__GLContext* gc, const __GLAttribRecord* r) {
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

// The groups in the order a pop restores them (a push saves them in the same order).
using GroupProc = void (*)(Move, __GLContext*, __GLAttribRecord*);
using RestoreWork = void (*)(__GLContext*, const __GLAttribRecord*);
struct Group {
    GLbitfield bit;
    GroupProc transfer;
    RestoreWork before; // before the state is copied back, or nullptr
    RestoreWork after;  // after it, or nullptr
};
constexpr Group kGroups[] = {
    {GL_CURRENT_BIT, CurrentGroup, nullptr, AfterCurrent},
    {GL_POINT_BIT, PointGroup, nullptr, AfterPoint},
    {GL_LINE_BIT, LineGroup, nullptr, AfterLine},
    {GL_POLYGON_BIT, PolygonGroup, nullptr, AfterPolygon},
    {GL_POLYGON_STIPPLE_BIT, PolygonStippleGroup, nullptr, AfterPolygonStipple},
    {GL_PIXEL_MODE_BIT, PixelModeGroup, nullptr, nullptr},
    {GL_LIGHTING_BIT, LightingGroup, nullptr, AfterLighting},
    {GL_FOG_BIT, FogGroup, nullptr, AfterFog},
    {GL_DEPTH_BUFFER_BIT, DepthGroup, nullptr, AfterDepth},
    {GL_ACCUM_BUFFER_BIT, AccumGroup, nullptr, nullptr},
    {GL_STENCIL_BUFFER_BIT, StencilGroup, nullptr, AfterStencil},
    {GL_VIEWPORT_BIT, ViewportGroup, nullptr, nullptr},
    {GL_SCISSOR_BIT, ScissorGroup, nullptr, AfterScissor},
    {GL_TRANSFORM_BIT, TransformGroup, nullptr, nullptr},
    {GL_ENABLE_BIT, EnableGroup, nullptr, AfterEnables},
    {GL_COLOR_BUFFER_BIT, ColorBufferGroup, nullptr, AfterColorBuffer},
    {GL_HINT_BIT, HintGroup, nullptr, nullptr},
    {GL_EVAL_BIT, EvalGroup, nullptr, nullptr},
    {GL_LIST_BIT, ListGroup, nullptr, nullptr},
    {GL_TEXTURE_BIT, TextureGroup, BeforeTexture, AfterTexture},
};
static_assert(std::size(kGroups) == 20);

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
    __glNotifyScissorChanged(gc);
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
    for (const Group& group : kGroups) {
        if (mask & kServerGroups & group.bit) {
            group.transfer(Move::Save, gc, r);
        }
    }
}

void __glImmPopAttrib() {
    __GLContext* gc = __glGetCurrentContext();
    __GLAttribRecord* r = PopLevel(gc, gc->attribStackTop, gc->attribStack);
    if (r == nullptr) {
        return;
    }
    const GLbitfield mask = r->mask;
    const GLboolean sharedPaletteBefore = gc->enables.sharedTexturePalette;
    for (const Group& group : kGroups) {
        if ((mask & group.bit) == 0) {
            continue;
        }
        if (group.before != nullptr) {
            group.before(gc, r);
        }
        group.transfer(Move::Restore, gc, r);
        if (group.after != nullptr) {
            group.after(gc, r);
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

// glEnable, glDisable and glIsEnabled over one table of capabilities: for each, where its flag
// lives in the enable block, the hardware hooks it feeds, the fallback rule it drives and any
// further work. glEnableClientState and glDisableClientState set the six client array flags,
// which glIsEnabled answers too.
#include <algorithm>
#include <array>
#include <cstddef>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// Work a capability does beyond its flag, hooks and fallback rule.
enum class Extra : std::uint8_t {
    None,
    ClipPlane,     // the flag is a bit of clipPlaneMask
    ClientArray,   // client state: glIsEnabled only
    // Disabling has no counterpart to this step: SetCapability then only clears the flag and
    // validates, and does not touch the material itself.
    ColorMaterial, // glEnable applies the current colour to the material at once
    Scissor,       // recompute the clip box and tell the device procedures, before the hooks
    SharedPalette, // swap the palette pointers, only when the flag changes
    Texture,       // glEnable also queues the target's binding hook, before the texture hook
};

// One row of the table, keyed by cap. SetCapability applies the columns in a fixed order: the flag
// with its special work, then bindingHook, hook and fallback, so a new capability normally needs
// only a row here.
struct Capability {
    GLenum cap;
    std::uint16_t offset; // of the flag byte in __GLEnables (ClipPlane: the bit number)
    GLuint hook;          // queue bit, 0 for none
    GLuint bindingHook;   // Texture: the binding hook glEnable queues first
    // Called on enable and on disable alike, or null when there is no rule. It receives only the
    // context, so it learns the new state from the flag, which must already be stored.
    void (*fallback)(__GLContext*);
    Extra extra;
};

// The cast keeps the size_t from offsetof from narrowing inside the braces of the table, which
// would not compile. FLAG_AT adds the index as a byte count, which is right only because a
// GLboolean is one byte: FLAG_AT(light, 3) is the offset of light plus 3.
#define FLAG(member) static_cast<std::uint16_t>(offsetof(__GLEnables, member))
#define FLAG_AT(member, i) static_cast<std::uint16_t>(offsetof(__GLEnables, member) + (i))

// The order of the rows matters only to __glCapabilityAt, which exposes it; lookups go by cap. The
// indices into map1 and map2 must follow the map numbers of the evaluators, which read the same
// arrays: GL_MAP1_VERTEX_3 sits at 7, where evaluation looks for its kVertex3 flag.
constexpr Capability kCapabilities[] = {
    {GL_NORMALIZE, FLAG(normalize), 0, 0, nullptr, Extra::None},
    {GL_CLIP_PLANE0, 0, 0, 0, nullptr, Extra::ClipPlane},
    {GL_CLIP_PLANE1, 1, 0, 0, nullptr, Extra::ClipPlane},
    {GL_CLIP_PLANE2, 2, 0, 0, nullptr, Extra::ClipPlane},
    {GL_CLIP_PLANE3, 3, 0, 0, nullptr, Extra::ClipPlane},
    {GL_CLIP_PLANE4, 4, 0, 0, nullptr, Extra::ClipPlane},
    {GL_CLIP_PLANE5, 5, 0, 0, nullptr, Extra::ClipPlane},
    {GL_LIGHTING, FLAG(lighting), 0, 0, nullptr, Extra::None},
    {GL_COLOR_MATERIAL, FLAG(colorMaterial), 0, 0, nullptr, Extra::ColorMaterial},
    {GL_LIGHT0, FLAG_AT(light, 0), 0, 0, nullptr, Extra::None},
    {GL_LIGHT1, FLAG_AT(light, 1), 0, 0, nullptr, Extra::None},
    {GL_LIGHT2, FLAG_AT(light, 2), 0, 0, nullptr, Extra::None},
    {GL_LIGHT3, FLAG_AT(light, 3), 0, 0, nullptr, Extra::None},
    {GL_LIGHT4, FLAG_AT(light, 4), 0, 0, nullptr, Extra::None},
    {GL_LIGHT5, FLAG_AT(light, 5), 0, 0, nullptr, Extra::None},
    {GL_LIGHT6, FLAG_AT(light, 6), 0, 0, nullptr, Extra::None},
    {GL_LIGHT7, FLAG_AT(light, 7), 0, 0, nullptr, Extra::None},
    {GL_MAP1_COLOR_4, FLAG_AT(map1, 0), 0, 0, nullptr, Extra::None},
    {GL_MAP1_INDEX, FLAG_AT(map1, 1), 0, 0, nullptr, Extra::None},
    {GL_MAP1_NORMAL, FLAG_AT(map1, 2), 0, 0, nullptr, Extra::None},
    {GL_MAP1_TEXTURE_COORD_1, FLAG_AT(map1, 3), 0, 0, nullptr, Extra::None},
    {GL_MAP1_TEXTURE_COORD_2, FLAG_AT(map1, 4), 0, 0, nullptr, Extra::None},
    {GL_MAP1_TEXTURE_COORD_3, FLAG_AT(map1, 5), 0, 0, nullptr, Extra::None},
    {GL_MAP1_TEXTURE_COORD_4, FLAG_AT(map1, 6), 0, 0, nullptr, Extra::None},
    {GL_MAP1_VERTEX_3, FLAG_AT(map1, 7), 0, 0, nullptr, Extra::None},
    {GL_MAP1_VERTEX_4, FLAG_AT(map1, 8), 0, 0, nullptr, Extra::None},
    {GL_MAP2_COLOR_4, FLAG_AT(map2, 0), 0, 0, nullptr, Extra::None},
    {GL_MAP2_INDEX, FLAG_AT(map2, 1), 0, 0, nullptr, Extra::None},
    {GL_MAP2_NORMAL, FLAG_AT(map2, 2), 0, 0, nullptr, Extra::None},
    {GL_MAP2_TEXTURE_COORD_1, FLAG_AT(map2, 3), 0, 0, nullptr, Extra::None},
    {GL_MAP2_TEXTURE_COORD_2, FLAG_AT(map2, 4), 0, 0, nullptr, Extra::None},
    {GL_MAP2_TEXTURE_COORD_3, FLAG_AT(map2, 5), 0, 0, nullptr, Extra::None},
    {GL_MAP2_TEXTURE_COORD_4, FLAG_AT(map2, 6), 0, 0, nullptr, Extra::None},
    {GL_MAP2_VERTEX_3, FLAG_AT(map2, 7), 0, 0, nullptr, Extra::None},
    {GL_MAP2_VERTEX_4, FLAG_AT(map2, 8), 0, 0, nullptr, Extra::None},
    {GL_AUTO_NORMAL, FLAG(autoNormal), 0, 0, nullptr, Extra::None},
    {GL_TEXTURE_1D, FLAG(texture1D), __GL_HW_HOOK_TEXTURE, __GL_HW_HOOK_TEXTURE_1D,
     __glUpdateTexEnvBlendFallback, Extra::Texture},
    {GL_TEXTURE_2D, FLAG(texture2D), __GL_HW_HOOK_TEXTURE, __GL_HW_HOOK_TEXTURE_2D,
     __glUpdateTexEnvBlendFallback, Extra::Texture},
    {GL_TEXTURE_GEN_S, FLAG_AT(texGen, 0), 0, 0, nullptr, Extra::None},
    {GL_TEXTURE_GEN_T, FLAG_AT(texGen, 1), 0, 0, nullptr, Extra::None},
    {GL_TEXTURE_GEN_R, FLAG_AT(texGen, 2), 0, 0, nullptr, Extra::None},
    {GL_TEXTURE_GEN_Q, FLAG_AT(texGen, 3), 0, 0, nullptr, Extra::None},
    {GL_SHARED_TEXTURE_PALETTE_EXT, FLAG(sharedTexturePalette), __GL_HW_HOOK_PALETTE, 0, nullptr,
     Extra::SharedPalette},
    {GL_ALPHA_TEST, FLAG(alphaTest), __GL_HW_HOOK_ALPHA_TEST, 0, nullptr, Extra::None},
    {GL_BLEND, FLAG(blend), __GL_HW_HOOK_BLEND, 0, nullptr, Extra::None},
    {GL_DITHER, FLAG(dither), __GL_HW_HOOK_DITHER, 0, nullptr, Extra::None},
    {GL_COLOR_LOGIC_OP, FLAG(colorLogicOp), __GL_HW_HOOK_COLOR_WRITE, 0, __glUpdateLogicOpFallback,
     Extra::None},
    {GL_INDEX_LOGIC_OP, FLAG(indexLogicOp), 0, 0, nullptr, Extra::None},
    {GL_POLYGON_SMOOTH, FLAG(polygonSmooth), __GL_HW_HOOK_POLYGON_STIPPLE, 0,
     __glUpdatePolygonSmoothFallback, Extra::None},
    {GL_POLYGON_STIPPLE, FLAG(polygonStipple), __GL_HW_HOOK_POLYGON_STIPPLE, 0, nullptr,
     Extra::None},
    {GL_CULL_FACE, FLAG(cullFace), __GL_HW_HOOK_CULL, 0, nullptr, Extra::None},
    {GL_POLYGON_OFFSET_POINT, FLAG(polygonOffsetPoint), __GL_HW_HOOK_POLYGON_STIPPLE, 0,
     __glUpdatePolygonOffsetCopies, Extra::None},
    {GL_POLYGON_OFFSET_LINE, FLAG(polygonOffsetLine), __GL_HW_HOOK_POLYGON_STIPPLE, 0,
     __glUpdatePolygonOffsetCopies, Extra::None},
    {GL_POLYGON_OFFSET_FILL, FLAG(polygonOffsetFill), __GL_HW_HOOK_POLYGON_STIPPLE, 0,
     __glUpdatePolygonOffsetCopies, Extra::None},
    {GL_DEPTH_TEST, FLAG(depthTest), __GL_HW_HOOK_DEPTH, 0, nullptr, Extra::None},
    {GL_LINE_SMOOTH, FLAG(lineSmooth), __GL_HW_HOOK_LINE, 0, __glUpdateLineSmoothFallback,
     Extra::None},
    {GL_LINE_STIPPLE, FLAG(lineStipple), __GL_HW_HOOK_LINE, 0, __glUpdateLineStippleFallback,
     Extra::None},
    {GL_FOG, FLAG(fog), __GL_HW_HOOK_FOG, 0, nullptr, Extra::None},
    {GL_POINT_SMOOTH, FLAG(pointSmooth), __GL_HW_HOOK_POINT, 0, __glUpdatePointSmoothFallback,
     Extra::None},
    {GL_SCISSOR_TEST, FLAG(scissorTest), __GL_HW_HOOK_SCISSOR, 0, __glUpdateScissorClipPlanes,
     Extra::Scissor},
    {GL_STENCIL_TEST, FLAG(stencilTest), __GL_HW_HOOK_STENCIL, 0, __glUpdateStencilFallback,
     Extra::None},
    {GL_VERTEX_ARRAY, FLAG(vertexArray), 0, 0, nullptr, Extra::ClientArray},
    {GL_NORMAL_ARRAY, FLAG(normalArray), 0, 0, nullptr, Extra::ClientArray},
    {GL_COLOR_ARRAY, FLAG(colorArray), 0, 0, nullptr, Extra::ClientArray},
    {GL_INDEX_ARRAY, FLAG(indexArray), 0, 0, nullptr, Extra::ClientArray},
    {GL_TEXTURE_COORD_ARRAY, FLAG(texCoordArray), 0, 0, nullptr, Extra::ClientArray},
    {GL_EDGE_FLAG_ARRAY, FLAG(edgeFlagArray), 0, 0, nullptr, Extra::ClientArray},
};

#undef FLAG
#undef FLAG_AT

// A linear search that returns null for an unknown value, leaving each caller to decide whether
// that is an error.
const Capability* FindCapability(GLenum cap) {
    const Capability* end = std::end(kCapabilities);
    const Capability* found = std::find_if(std::begin(kCapabilities), end,
                                           [cap](const Capability& c) { return c.cap == cap; });
    return found != end ? found : nullptr;
}

// Not for ClipPlane rows, whose offset is a bit number: GL_CLIP_PLANE2 would yield byte 2 of the
// enable block, which is some other state. SetCapability handles those rows before it gets here.
GLboolean& FlagOf(__GLContext* gc, const Capability& c) {
    return reinterpret_cast<GLboolean*>(&gc->enables)[c.offset];
}

// Reads either kind of row. With clipPlaneMask 0x05, plane 2 gives (5 >> 2) & 1 = 1 and plane 1
// gives (5 >> 1) & 1 = 0.
GLboolean ReadFlag(const __GLContext* gc, const Capability& c) {
    if (c.extra == Extra::ClipPlane) {
        return (gc->enables.clipPlaneMask >> c.offset) & 1;
    }
    return reinterpret_cast<const GLboolean*>(&gc->enables)[c.offset];
}

// The shared palette takes the place of the bound texture's palette while it is enabled.
void SwapSharedPalette(__GLContext* gc, GLboolean enable) {
    // Calls must alternate between enable and disable. A second enable in a row would save the
    // pointer to the shared palette itself, and the texture's own palette would be lost to the
    // later disable.
    if (enable) {
        gc->savedPalette = gc->activePalette;
        gc->activePalette = &gc->sharedPalette;
    } else {
        gc->activePalette = gc->savedPalette;
    }
}

// The common body of glEnable and glDisable. Both errors are raised before anything is written, so
// a refused call leaves the state as it was. After that the flag comes first, because the later
// steps work from the context and must find the new state there.
void SetCapability(GLenum cap, GLboolean value) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    const Capability* c = FindCapability(cap);
    // The client arrays are in the table so that glIsEnabled can find them, but glEnable and
    // glDisable must refuse them like an unknown value.
    if (c == nullptr || c->extra == Extra::ClientArray) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }

    switch (c->extra) {
    case Extra::ClipPlane:
        if (value) {
            // Plane 3 sets or clears bit 0x08 and leaves the other planes alone.
            gc->enables.clipPlaneMask |= 1u << c->offset;
        } else {
            gc->enables.clipPlaneMask &= ~(1u << c->offset);
        }
        break;
    case Extra::SharedPalette:
        // The test for a change protects the saved pointer: enabling twice must not run the swap
        // twice. Comparing directly works because the callers pass only GL_TRUE or GL_FALSE, and
        // the flag is stored from those same values.
        if (FlagOf(gc, *c) == value) {
            gc->validate(gc); // already in the requested state
            return;
        }
        FlagOf(gc, *c) = value;
        SwapSharedPalette(gc, value);
        break;
    case Extra::Scissor:
        // Stored before the two calls below, which are given only the context and so can see the
        // new setting only there. The clip box is recomputed before the device procedures are told
        // of the change.
        FlagOf(gc, *c) = value;
        __glComputeClipBox(gc);
        __glNotifyScissorChanged(gc);
        break;
    // Covers None, ColorMaterial and Texture; the last two do the rest of their work further down.
    // ClientArray was refused above.
    default:
        FlagOf(gc, *c) = value;
        break;
    }

    // The flag is already updated here, so disabling GL_TEXTURE_1D finds texture1D clear and
    // queues no binding hook. The second branch is reached only when the 2D target goes off while
    // the 1D one stays on.
    if (c->extra == Extra::Texture) {
        if (value) {
            __glQueueHook(gc, c->bindingHook);
        } else if (gc->enables.texture1D) {
            // Disabling the 2D target leaves the 1D one in force: the chip must be given the
            // 1D texture's block, or it keeps drawing with the 2D one.
            __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_1D);
        }
    }
    // Rows with 0, such as lighting and the evaluator maps, queue nothing here and rely on the
    // validation at the end.
    if (c->hook != 0) {
        __glQueueHook(gc, c->hook);
    }
    if (c->fallback != nullptr) {
        c->fallback(gc);
    }
    if (c->extra == Extra::ColorMaterial && value) {
        __glApplyColorMaterial(gc);
    }
    // Last, so that validation sees the flag, the palette pointers and whatever the fallback rule
    // changed in their final form.
    gc->validate(gc);
}

// Shared by the two client state commands. Unlike SetCapability it makes no Begin/End test, queues
// no hook and does not validate: the flag is the whole effect.
void SetClientState(GLenum array, GLboolean value) {
    __GLContext* gc = __glGetCurrentContext();
    const Capability* c = FindCapability(array);
    // A capability that exists but is not an array is refused too: GL_BLEND here gives
    // GL_INVALID_ENUM.
    if (c == nullptr || c->extra != Extra::ClientArray) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    FlagOf(gc, *c) = value;
}

} // namespace

void __glImmEnable(GLenum cap) {
    SetCapability(cap, GL_TRUE);
}

void __glImmDisable(GLenum cap) {
    SetCapability(cap, GL_FALSE);
}

// Answers for every row of the table, client arrays included. GL_FALSE is also the result on an
// error, so only glGetError tells a disabled capability from a refused query.
GLboolean __glImmIsEnabled(GLenum cap) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return GL_FALSE;
    }
    const Capability* c = FindCapability(cap);
    if (c == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return GL_FALSE;
    }
    return ReadFlag(gc, *c);
}

void __glImmEnableClientState(GLenum array) {
    SetClientState(array, GL_TRUE);
}

void __glImmDisableClientState(GLenum array) {
    SetClientState(array, GL_FALSE);
}

// Lookup without side effects: an unknown cap returns false, records no error and leaves *value
// untouched, so the caller can go on to treat the value as something else.
bool __glLookupCapability(const __GLContext* gc, GLenum cap, GLboolean* value) {
    const Capability* c = FindCapability(cap);
    if (c == nullptr) {
        return false;
    }
    *value = ReadFlag(gc, *c);
    return true;
}

// Moves the palette pointers only: the enable flag is neither tested nor changed, and no hook is
// queued. The caller must therefore call it only on a real change of state and keep the flag in
// step itself.
void __glSwapSharedPalette(__GLContext* gc, GLboolean enable) {
    SwapSharedPalette(gc, enable);
}

int __glCapabilityCount() {
    return static_cast<int>(std::size(kCapabilities));
}

// The index must lie in 0 to __glCapabilityCount() - 1; it is not checked. Together the two
// functions let a caller walk the whole table, client arrays included.
GLenum __glCapabilityAt(int index) {
    return kCapabilities[index].cap;
}

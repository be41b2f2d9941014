// Point, line and polygon state: glPointSize and the point parameters, glLineWidth,
// glLineStipple, glCullFace, glFrontFace, glPolygonMode, glPolygonStipple with
// glGetPolygonStipple, and glPolygonOffset. Each command stores its state, derives what the
// rasterisers use (sizes snapped to the implementation's granularity, the integer size of
// aliased primitives), queues the hardware hook that carries the state to the chip and re-runs
// the pickers that depend on it; only glCullFace and glFrontFace run the full validation.
#include <bit>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// A size or width must be above zero, tested on the float's bits as a signed integer: zero,
// -0.0 and negative values are refused.
inline bool SizeRefused(GLfloat size) {
    return std::bit_cast<GLint>(size) <= 0;
}

// The size in use: clamped to [min, max], otherwise the nearest step of the granularity above
// min. A NaN size (it passes the sign test) takes the maximum, as its integer size does.
GLfloat SnapSize(GLfloat size, GLfloat min, GLfloat max, GLfloat granularity) {
    if (size <= min) {
        return min;
    }
    if (!(size < max)) {
        return max;
    }
    return min + granularity *
                     static_cast<GLfloat>(static_cast<GLint>((size - min) / granularity + 0.5f));
}

// The integer size of aliased primitives: 1 below 1.0 (compared on the bits), the size rounded
// half up below the maximum, else the maximum's integer part. It is not raised to the
// granularity.
GLint IntSize(GLfloat size, GLfloat max) {
    if (std::bit_cast<GLint>(size) < std::bit_cast<GLint>(1.0f)) {
        return 1;
    }
    if (size < max) {
        return static_cast<GLint>(size + 0.5f);
    }
    return static_cast<GLint>(max);
}

void PickHwAfterPolygonMode(__GLContext* gc) {
    gc->pickTriangleProcs(gc);
    gc->pickHwVertexProcs(gc);
    if (gc->pickHwProcs != nullptr) {
        gc->pickHwProcs(gc);
    }
}

// The sign bit set, -0.0 excepted.
inline bool IsNegative(GLfloat v) {
    return std::bit_cast<GLuint>(v) > 0x80000000u;
}

GLfloat ClampToPointRange(const __GLContext* gc, GLfloat v) {
    return v < gc->pointSizeMin ? gc->pointSizeMin : (v > gc->pointSizeMax ? gc->pointSizeMax : v);
}

void SetPointParameter(GLenum pname, const GLfloat* values, bool isVector) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLPointState& point = gc->point;
    if (pname != GL_DISTANCE_ATTENUATION_EXT && IsNegative(values[0])) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    switch (pname) {
    case GL_POINT_SIZE_MIN_EXT:
        point.pointSizeMinExt = ClampToPointRange(gc, values[0]);
        break;
    case GL_POINT_SIZE_MAX_EXT:
        point.pointSizeMaxExt = ClampToPointRange(gc, values[0]);
        break;
    case GL_POINT_FADE_THRESHOLD_SIZE_EXT:
        point.pointFadeThresholdExt = values[0];
        break;
    case GL_DISTANCE_ATTENUATION_EXT: {
        if (!isVector) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        GLfloat* a = point.pointDistanceAttenuation;
        a[0] = values[0];
        a[1] = values[1];
        a[2] = values[2];
        // (1, 0, 0) and (0, 0, 0) leave every point its size.
        point.pointAttenuated = !((a[0] == 1.0f || a[0] == 0.0f) && a[1] == 0.0f && a[2] == 0.0f);
        if (gc->pickHwProcs != nullptr) {
            gc->pickHwProcs(gc);
        }
        break;
    }
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

// ---- the polygon stipple's client layout --------------------------------------------------------
// The stipple is a 32 x 32 GL_COLOR_INDEX / GL_BITMAP image: in the client's memory under the
// pixel-store modes, in the context as the packed image, rows of 4 bytes, first pixel in the
// most significant bit.
constexpr GLint kStippleSize = 32;
static_assert(sizeof(__GLContext::polygonStippleRows) == kStippleSize * kStippleSize / 8);

} // namespace

// ---- points -------------------------------------------------------------------------------------
void __glImmPointSize(GLfloat size) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (SizeRefused(size)) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    __GLPointState& point = gc->point;
    point.pointSize = size;
    point.pointSizeInUse =
        SnapSize(size, gc->pointSizeMin, gc->pointSizeMax, gc->pointSizeGranularity);
    point.pointSizeInt = IntSize(size, gc->pointSizeMax);
    const GLfloat h = static_cast<GLfloat>(point.pointSizeInt) * 0.5f;
    point.pointHalfExtents[0] = -h;
    point.pointHalfExtents[1] = h;
    point.pointHalfExtents[2] = -h;
    point.pointHalfExtents[3] = h;
    __glQueueHook(gc, __GL_HW_HOOK_POINT);
    gc->pickPointProcs(gc);
}

void __glImmPointParameterfEXT(GLenum pname, GLfloat value) {
    SetPointParameter(pname, &value, false);
}

void __glImmPointParameterfvEXT(GLenum pname, const GLfloat* values) {
    SetPointParameter(pname, values, true);
}

GLint __glPointParameterfvParamCount(GLenum pname) {
    switch (pname) {
    case GL_POINT_SIZE_MIN_EXT:
    case GL_POINT_SIZE_MAX_EXT:
    case GL_POINT_FADE_THRESHOLD_SIZE_EXT:
        return 1;
    case GL_DISTANCE_ATTENUATION_EXT:
        return 3;
    default:
        return -static_cast<GLint>(GL_INVALID_ENUM);
    }
}

// ---- lines --------------------------------------------------------------------------------------
void __glImmLineWidth(GLfloat width) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (SizeRefused(width)) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    __GLLineState& line = gc->line;
    line.lineWidth = width;
    line.lineWidthInt = IntSize(width, gc->lineWidthMax);
    line.lineWidthInUse =
        SnapSize(width, gc->lineWidthMin, gc->lineWidthMax, gc->lineWidthGranularity);
    __glQueueHook(gc, __GL_HW_HOOK_LINE);
    gc->pickLineProcs(gc);
}

void __glImmLineStipple(GLint factor, GLushort pattern) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->line.lineStipplePattern = pattern;
    gc->line.lineStippleFactor = factor < 1 ? 1 : (factor > 256 ? 256 : factor);
    __glQueueHook(gc, __GL_HW_HOOK_LINE);
    __glUpdateLineStippleFallback(gc);
    gc->pickLineProcs(gc);
    // A pattern may turn the stippled line procedures on or off (all ones draws plain lines).
    if (gc->pickHwProcs != nullptr) {
        gc->pickHwProcs(gc);
    }
}

// ---- polygons -----------------------------------------------------------------------------------
void __glImmCullFace(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    switch (mode) {
    case GL_FRONT:
    case GL_BACK:
    case GL_FRONT_AND_BACK:
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->polygon.cullFaceMode = mode;
    gc->validate(gc);
    __glQueueHook(gc, __GL_HW_HOOK_CULL);
}

void __glImmFrontFace(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    switch (mode) {
    case GL_CW:
    case GL_CCW:
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->polygon.frontFaceMode = mode;
    gc->validate(gc);
    __glQueueHook(gc, __GL_HW_HOOK_CULL);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

void __glImmPolygonMode(GLenum face, GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    switch (mode) {
    case GL_POINT:
    case GL_LINE:
    case GL_FILL:
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLPolygonState& polygon = gc->polygon;
    switch (face) {
    case GL_FRONT:
        polygon.polygonFrontMode = mode;
        break;
    case GL_BACK:
        polygon.polygonBackMode = mode;
        break;
    case GL_FRONT_AND_BACK:
        polygon.polygonFrontMode = mode;
        polygon.polygonBackMode = mode;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    PickHwAfterPolygonMode(gc);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

void __glImmPolygonStipple(const GLubyte* mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __glUnpackImage(gc, kStippleSize, kStippleSize, GL_COLOR_INDEX, GL_BITMAP, mask,
                    gc->polygonStippleRows);
    __glConvertPolygonStipple(gc);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

void __glImmGetPolygonStipple(GLubyte* mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // Only the stipple's bits are written: the client's other bits keep their values.
    __glPackImage(gc, kStippleSize, kStippleSize, GL_COLOR_INDEX, GL_BITMAP, gc->polygonStippleRows,
                  mask);
}

void __glImmPolygonOffset(GLfloat factor, GLfloat units) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->polygon.polygonOffsetFactor = factor;
    gc->polygon.polygonOffsetUnits = units;
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
}

// The state queries: the common glGet behind glGetBooleanv, glGetIntegerv, glGetFloatv and
// glGetDoublev, glGetString and glGetPointerv. The common glGet finds the name in one table,
// whose entry gathers the values in the kind of their source (float, integer, boolean,
// normalised, colour) and then converts them into the caller's type. A failing query writes
// nothing to the caller's memory.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

// A numeric query runs in three steps: the name is looked up by binary search, the entry's reader
// copies state from the context into one scratch array and returns a Source kind, and the
// conversion picks a rule from that kind and the caller's type. Names absent from the table are
// tried as capabilities and answered as one boolean, and a name unknown to both records
// GL_INVALID_ENUM. The string and pointer queries use plain switches instead. Each query entry
// point first refuses to run between Begin and End. The last three functions let other code walk
// the table and learn how many values a name returns.
GLint __glFloatToInt(GLfloat value) {
    if (std::isnan(value)) {
        // A NaN would fail both range tests below and reach the integer cast, whose result is then
        // undefined.
        return 0;
    }
    // Round half up, so that 2.5 reads 3, -2.5 reads -2 and -1.0 reads -1. The sum is taken in
    // double: in float, 0.49999997 + 0.5 would round up to 1.
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    // The limits are tested before the cast because casting an out-of-range double to an integer
    // is undefined. A value of 3e9 or positive infinity therefore reads INT_MAX.
    if (rounded >= 2147483647.0) {
        return INT_MAX;
    }
    if (rounded <= -2147483648.0) {
        return INT_MIN;
    }
    // Here the value is whole and strictly between the two limits, so the cast is exact.
    return static_cast<GLint>(rounded);
}

// Maps the range -1..1 onto integers by multiplying by 2147482500 and rounding down: 0.5 reads
// 1073741250, 0 reads 0 and -1.0 reads -2147482500. Unlike __glFloatToInt it adds no half before
// the floor. The arithmetic is in double, which holds these products far more finely than float
// would.
GLint __glNormalizedToInt(GLdouble value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 4294965000, not 4294967295: a normalised 1.0 reads 2147482500.
    const double scaled = std::floor(value * 4294965000.0 * 0.5);
    // A value of 1.0 stays below this limit, so the clamp acts only on input beyond the normalised
    // range; 2.0 scales to 4294965000 and reads INT_MAX.
    if (scaled >= 2147483647.0) {
        return INT_MAX;
    }
    if (scaled <= -2147483648.0) {
        return INT_MIN;
    }
    return static_cast<GLint>(scaled);
}

namespace {

// The kinds of source value, by what the integer form of a value is.
enum class Source : std::uint8_t { Float, Integer, Boolean, Normalized, Color };
enum class Result : std::uint8_t { Float, Double, Integer, Boolean };

// The scratch arrays an entry fills; 16 values hold the largest state (a matrix).
struct Values {
    // Shared by the Float, Normalized and Color kinds. None of the arrays is cleared beforehand,
    // so only the leading elements written by the reader, in the array matching its returned kind,
    // have a meaning.
    GLfloat f[16];
    // Unsigned sources are cast to GLint on the way in, so a 32-bit mask with all bits set is held
    // as -1 and also reads -1.0 as a float.
    GLint i[16];
    // Element 0 also receives the answer of the capability lookup when the name has no table
    // entry.
    GLboolean b[16];
};

// An entry fills the array of its kind and answers the kind (only the raster colour's depends
// on the context).
using Reader = Source (*)(const __GLContext*, Values&);

// The count and the reader must agree. A count below what the reader writes drops the rest, while
// a larger one would pass uninitialised scratch values to the caller. An entry whose reader can
// return Color may have at most four values, since there are four channel scales.
struct GetEntry {
    GLenum name;
    std::uint8_t count;
    Reader read;
};

// The element type comes from the destination, so each argument is cast to float, integer or
// boolean according to the array passed. The argument count alone decides how much is copied; it
// must not exceed the 16 elements of a scratch array.
template <typename T, typename... V> void Put(T* out, V... values) {
    const T list[] = {static_cast<T>(values)...};
    std::memcpy(out, list, sizeof(list));
}

// The length comes from the declared size of the source array, so the whole array is copied
// whatever the entry's count says. Sources must therefore be real arrays, not pointers, of at most
// 16 floats.
template <int N> void PutArray(GLfloat* out, const GLfloat (&in)[N]) {
    std::memcpy(out, in, sizeof(in));
}

// ---- readers of values that are computed --------------------------------------------------------
Source RasterPosition(const __GLContext* gc, Values& v) {
    const __GLGenericVertex& rp = gc->rasterPos;
    GLfloat y = rp.window[1];
    // The address of the active viewport record tells which row direction window[1] was computed
    // in; with the software record no turn is needed.
    if (gc->viewport == &gc->hwViewport) {
        // The hardware viewport turns y over (the chip counts rows from the top) with the height
        // H it was built for: hw.y = H - sw.y - sw.height. Report GL window coordinates.
        const GLfloat height = gc->hwViewport.y + gc->swViewport.y + gc->swViewport.height;
        // Example: with H = 480, sw.y = 10 and sw.height = 100, hw.y is 370 and the sum above
        // gives back 480. A stored y of 370 then becomes 110, counted from the bottom.
        y = height - y;
    }
    // Window z is stored in depth buffer units, so dividing by the largest depth brings it back to
    // the 0..1 range that the query reports.
    const GLuint depthMax = gc->depthBuffer.activeDepthMax;
    // Without a depth scale (no depth buffer) window z is already 0; dividing would give NaN.
    const GLfloat z = depthMax != 0 ? rp.window[2] / static_cast<GLfloat>(depthMax) : rp.window[2];
    // The origin is subtracted after y has been turned over, because it is applied to the
    // bottom-up coordinate. The fourth value is the clip-space w, which the raster position keeps
    // alongside its window coordinates.
    Put(v.f, rp.window[0] - gc->windowOriginX, y - gc->windowOriginY, z, rp.clip[3]);
    return Source::Float;
}

// The distance is the length of the eye-space x, y and z, so an eye position of (3, 4, 0) gives 5.
// It relies on RasterPos asking for eye coordinates through kRasterNeeds when it completes a valid
// position.
Source RasterDistance(const __GLContext* gc, Values& v) {
    const GLfloat* eye = gc->rasterPos.eye;
    v.f[0] = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    return Source::Float;
}

// The returned kind differs by mode. In colour index mode the answer is a constant 1 in each
// channel, and the Float kind keeps Convert from scaling it, so an integer query reads 1. In RGBA
// mode the stored colour is in internal units and needs the Color kind to be scaled back.
Source RasterColor(const __GLContext* gc, Values& v) {
    if (gc->formatInfo.colorIndexMode) {
        Put(v.f, 1.0f, 1.0f, 1.0f, 1.0f);
        return Source::Float;
    }
    PutArray(v.f, gc->rasterPos.frontColor);
    return Source::Color;
}

// In colour index mode the index occupies the first component of the front colour. In RGBA mode
// the answer is a fixed 1.
Source RasterIndex(const __GLContext* gc, Values& v) {
    v.f[0] = gc->formatInfo.colorIndexMode ? gc->rasterPos.frontColor[0] : 1.0f;
    return Source::Float;
}

// The bottom matrix counts as one level, so a top at stack[0] gives 1 and at stack[2] gives 3. The
// attribute, client attribute and name stacks in the table use the plain difference instead, and
// read 0 when their top is at the start. The top pointer must lie within the given stack, or the
// subtraction is undefined.
template <int Depth>
GLint StackDepth(const __GLTransform* top, const __GLTransform (&stack)[Depth]) {
    return static_cast<GLint>(top - stack) + 1;
}

// Reads 0 when no list is being compiled. Otherwise the result depends on the name staying at the
// very start of the list record; moving it would make this read another field.
Source ListIndex(const __GLContext* gc, Values& v) {
    // The list's name is the first word of the list being compiled.
    v.i[0] = gc->compilingList != nullptr ? *reinterpret_cast<const GLuint*>(gc->compilingList) : 0;
    return Source::Integer;
}

// Builds a lambda without captures, since only such a lambda converts to the plain function
// pointer in GetEntry. The variable arguments let a statement containing commas pass through
// whole, and the cast to void covers readers such as INTS(64) that never touch the context.
#define READ(kind, ...)                                                                            \
    [](const __GLContext* gc, Values& v) {                                                         \
        (void)gc;                                                                                  \
        __VA_ARGS__;                                                                               \
        return Source::kind;                                                                       \
    }
// For plain quantities: an integer query rounds to the nearest whole number. Put converts fields
// of other types to float, which holds whole numbers exactly up to 16777216.
#define FLOATS(...) READ(Float, Put(v.f, __VA_ARGS__))
#define FLOAT_ARRAY(array) READ(Float, PutArray(v.f, array))
// Also takes pointer differences, which Put narrows to GLint, and enum values, which come back
// unchanged from an integer query.
#define INTS(...) READ(Integer, Put(v.i, __VA_ARGS__))
#define BOOLS(...) READ(Boolean, Put(v.b, __VA_ARGS__))
// For values whose natural range is -1..1 or 0..1. The kind matters only to integer queries, where
// an alpha reference of 1.0 reads 2147482500 rather than 1; the other types treat it like Float.
#define NORMALIZED(...) READ(Normalized, Put(v.f, __VA_ARGS__))
#define NORMALIZED_ARRAY(array) READ(Normalized, PutArray(v.f, array))
// For colours held in internal units. The array may have no more than four elements in use, as
// Convert indexes its channel reciprocals by position.
#define COLOR(array) READ(Color, PutArray(v.f, array))
// The index is the position in pixelMaps, which has to follow the order of the entries below, from
// I_TO_I at 0 to A_TO_A at 9.
#define PIXEL_MAP_SIZE(i) INTS(gc->pixel.pixelMaps[i].size)

// To add a state, give its name, value count and a reader of the right kind; position does not
// affect lookup, because searches use the sorted copy. Position does show through __glGetNameAt.
// The kind decides what an integer query returns, so a float listed as normalised instead of plain
// changes its results.
constexpr GetEntry kEntries[] = {
    // ---- float ----
    {GL_CURRENT_INDEX, 1, FLOATS(gc->current.userIndex)},
    {GL_CURRENT_TEXTURE_COORDS, 4, FLOAT_ARRAY(gc->current.texture)},
    {GL_CURRENT_RASTER_INDEX, 1, RasterIndex},
    {GL_CURRENT_RASTER_TEXTURE_COORDS, 4, FLOAT_ARRAY(gc->rasterPos.texture)},
    {GL_CURRENT_RASTER_POSITION, 4, RasterPosition},
    {GL_CURRENT_RASTER_DISTANCE, 1, RasterDistance},
    {GL_POINT_SIZE, 1, FLOATS(gc->point.pointSize)},
    {GL_POINT_SIZE_RANGE, 2, FLOATS(gc->pointSizeMin, gc->pointSizeMax)},
    {GL_POINT_SIZE_GRANULARITY, 1, FLOATS(gc->pointSizeGranularity)},
    {GL_LINE_WIDTH, 1, FLOATS(gc->line.lineWidth)},
    {GL_LINE_WIDTH_RANGE, 2, FLOATS(gc->lineWidthMin, gc->lineWidthMax)},
    {GL_LINE_WIDTH_GRANULARITY, 1, FLOATS(gc->lineWidthGranularity)},
    {GL_FOG_INDEX, 1, FLOATS(gc->fog.fogIndex)},
    {GL_FOG_DENSITY, 1, FLOATS(gc->fog.fogDensity)},
    {GL_FOG_START, 1, FLOATS(gc->fog.fogStart)},
    {GL_FOG_END, 1, FLOATS(gc->fog.fogEnd)},
    {GL_MODELVIEW_MATRIX, 16, FLOAT_ARRAY(gc->modelviewTop->matrix.m)},
    {GL_PROJECTION_MATRIX, 16, FLOAT_ARRAY(gc->projectionTop->matrix.m)},
    {GL_TEXTURE_MATRIX, 16, FLOAT_ARRAY(gc->textureTop->matrix.m)},
    {GL_INDEX_CLEAR_VALUE, 1, FLOATS(gc->colorBuffer.clearIndex)},
    {GL_RED_SCALE, 1, FLOATS(gc->pixel.transfer.redScale)},
    {GL_RED_BIAS, 1, FLOATS(gc->pixel.transfer.redBias)},
    {GL_GREEN_SCALE, 1, FLOATS(gc->pixel.transfer.greenScale)},
    {GL_GREEN_BIAS, 1, FLOATS(gc->pixel.transfer.greenBias)},
    {GL_BLUE_SCALE, 1, FLOATS(gc->pixel.transfer.blueScale)},
    {GL_BLUE_BIAS, 1, FLOATS(gc->pixel.transfer.blueBias)},
    {GL_ALPHA_SCALE, 1, FLOATS(gc->pixel.transfer.alphaScale)},
    {GL_ALPHA_BIAS, 1, FLOATS(gc->pixel.transfer.alphaBias)},
    {GL_DEPTH_SCALE, 1, FLOATS(gc->pixel.transfer.depthScale)},
    {GL_DEPTH_BIAS, 1, FLOATS(gc->pixel.transfer.depthBias)},
    {GL_ZOOM_X, 1, FLOATS(gc->pixel.transfer.zoomX)},
    {GL_ZOOM_Y, 1, FLOATS(gc->pixel.transfer.zoomY)},
    {GL_MAP1_GRID_DOMAIN, 2, FLOATS(gc->evalGrids.grid1.u1, gc->evalGrids.grid1.u2)},
    {GL_MAP2_GRID_DOMAIN, 4,
     FLOATS(gc->evalGrids.grid2.u1, gc->evalGrids.grid2.u2, gc->evalGrids.grid2.v1,
            gc->evalGrids.grid2.v2)},
    {GL_FEEDBACK_BUFFER_SIZE, 1, FLOATS(gc->feedbackSize)},
    {GL_FEEDBACK_BUFFER_TYPE, 1, FLOATS(gc->feedbackType)},
    {GL_SELECTION_BUFFER_SIZE, 1, FLOATS(gc->selectSize)},
    {GL_POLYGON_OFFSET_FACTOR, 1, FLOATS(gc->polygon.polygonOffsetFactor)},
    {GL_POLYGON_OFFSET_UNITS, 1, FLOATS(gc->polygon.polygonOffsetUnits)},
    {GL_POINT_SIZE_MIN_EXT, 1, FLOATS(gc->point.pointSizeMinExt)},
    {GL_POINT_SIZE_MAX_EXT, 1, FLOATS(gc->point.pointSizeMaxExt)},
    {GL_POINT_FADE_THRESHOLD_SIZE_EXT, 1, FLOATS(gc->point.pointFadeThresholdExt)},
    {GL_DISTANCE_ATTENUATION_EXT, 3, FLOAT_ARRAY(gc->point.pointDistanceAttenuation)},

    // ---- integer ----
    {GL_LINE_STIPPLE_PATTERN, 1, INTS(gc->line.lineStipplePattern)},
    {GL_LINE_STIPPLE_REPEAT, 1, INTS(gc->line.lineStippleFactor)},
    {GL_LIST_MODE, 1, INTS(gc->listMode)},
    {GL_MAX_LIST_NESTING, 1, INTS(64)},
    {GL_LIST_BASE, 1, INTS(gc->listBase)},
    {GL_LIST_INDEX, 1, ListIndex},
    {GL_POLYGON_MODE, 2, INTS(gc->polygon.polygonFrontMode, gc->polygon.polygonBackMode)},
    {GL_CULL_FACE_MODE, 1, INTS(gc->polygon.cullFaceMode)},
    {GL_FRONT_FACE, 1, INTS(gc->polygon.frontFaceMode)},
    {GL_SHADE_MODEL, 1, INTS(gc->lighting.shadeModel)},
    {GL_COLOR_MATERIAL_FACE, 1, INTS(gc->lighting.colorMaterialFace)},
    {GL_COLOR_MATERIAL_PARAMETER, 1, INTS(gc->lighting.colorMaterialMode)},
    {GL_FOG_MODE, 1, INTS(gc->fog.fogMode)},
    {GL_DEPTH_FUNC, 1, INTS(gc->depth.depthFunc)},
    {GL_STENCIL_CLEAR_VALUE, 1, INTS(gc->stencil.stencilClear)},
    {GL_STENCIL_FUNC, 1, INTS(gc->stencil.stencilFunc)},
    {GL_STENCIL_VALUE_MASK, 1, INTS(gc->stencil.stencilValueMask)},
    {GL_STENCIL_FAIL, 1, INTS(gc->stencil.stencilFail)},
    {GL_STENCIL_PASS_DEPTH_FAIL, 1, INTS(gc->stencil.stencilDepthFail)},
    {GL_STENCIL_PASS_DEPTH_PASS, 1, INTS(gc->stencil.stencilDepthPass)},
    {GL_STENCIL_REF, 1, INTS(gc->stencil.stencilRef)},
    {GL_STENCIL_WRITEMASK, 1, INTS(gc->stencil.stencilWriteMask)},
    {GL_MATRIX_MODE, 1, INTS(gc->matrixMode)},
    // The viewport as given, from the software record on both paths.
    {GL_VIEWPORT, 4,
     INTS(gc->swViewport.givenX, gc->swViewport.givenY, GLint(gc->swViewport.width),
          GLint(gc->swViewport.height))},
    {GL_MODELVIEW_STACK_DEPTH, 1, INTS(StackDepth(gc->modelviewTop, gc->modelviewStack))},
    {GL_PROJECTION_STACK_DEPTH, 1, INTS(StackDepth(gc->projectionTop, gc->projectionStack))},
    {GL_TEXTURE_STACK_DEPTH, 1, INTS(StackDepth(gc->textureTop, gc->textureStack))},
    {GL_ATTRIB_STACK_DEPTH, 1, INTS(gc->attribStackTop - gc->attribStack)},
    {GL_CLIENT_ATTRIB_STACK_DEPTH, 1, INTS(gc->clientAttribStackTop - gc->clientAttribStack)},
    {GL_ALPHA_TEST_FUNC, 1, INTS(gc->colorBuffer.alphaFunc)},
    {GL_BLEND_DST, 1, INTS(gc->colorBuffer.blendDst)},
    {GL_BLEND_SRC, 1, INTS(gc->colorBuffer.blendSrc)},
    {GL_LOGIC_OP_MODE, 1, INTS(gc->colorBuffer.logicOp)},
    {GL_AUX_BUFFERS, 1, INTS(gc->formatInfo.auxBuffers)},
    {GL_DRAW_BUFFER, 1, INTS(gc->colorBuffer.drawBufferRequested)},
    {GL_READ_BUFFER, 1, INTS(gc->pixel.readBufferMode)},
    {GL_SCISSOR_BOX, 4,
     INTS(gc->scissorBox[0], gc->scissorBox[1], gc->scissorBox[2], gc->scissorBox[3])},
    {GL_INDEX_WRITEMASK, 1, INTS(gc->colorBuffer.indexWriteMask)},
    {GL_RENDER_MODE, 1, INTS(gc->renderMode)},
    {GL_PERSPECTIVE_CORRECTION_HINT, 1, INTS(gc->hints[0])},
    {GL_POINT_SMOOTH_HINT, 1, INTS(gc->hints[1])},
    {GL_LINE_SMOOTH_HINT, 1, INTS(gc->hints[2])},
    {GL_POLYGON_SMOOTH_HINT, 1, INTS(gc->hints[3])},
    {GL_FOG_HINT, 1, INTS(gc->hints[4])},
    {GL_PIXEL_MAP_I_TO_I_SIZE, 1, PIXEL_MAP_SIZE(0)},
    {GL_PIXEL_MAP_S_TO_S_SIZE, 1, PIXEL_MAP_SIZE(1)},
    {GL_PIXEL_MAP_I_TO_R_SIZE, 1, PIXEL_MAP_SIZE(2)},
    {GL_PIXEL_MAP_I_TO_G_SIZE, 1, PIXEL_MAP_SIZE(3)},
    {GL_PIXEL_MAP_I_TO_B_SIZE, 1, PIXEL_MAP_SIZE(4)},
    {GL_PIXEL_MAP_I_TO_A_SIZE, 1, PIXEL_MAP_SIZE(5)},
    {GL_PIXEL_MAP_R_TO_R_SIZE, 1, PIXEL_MAP_SIZE(6)},
    {GL_PIXEL_MAP_G_TO_G_SIZE, 1, PIXEL_MAP_SIZE(7)},
    {GL_PIXEL_MAP_B_TO_B_SIZE, 1, PIXEL_MAP_SIZE(8)},
    {GL_PIXEL_MAP_A_TO_A_SIZE, 1, PIXEL_MAP_SIZE(9)},
    {GL_UNPACK_ROW_LENGTH, 1, INTS(gc->pixel.unpackModes.rowLength)},
    {GL_UNPACK_SKIP_ROWS, 1, INTS(gc->pixel.unpackModes.skipRows)},
    {GL_UNPACK_SKIP_PIXELS, 1, INTS(gc->pixel.unpackModes.skipPixels)},
    {GL_UNPACK_ALIGNMENT, 1, INTS(gc->pixel.unpackModes.alignment)},
    {GL_PACK_ROW_LENGTH, 1, INTS(gc->pixel.packModes.rowLength)},
    {GL_PACK_SKIP_ROWS, 1, INTS(gc->pixel.packModes.skipRows)},
    {GL_PACK_SKIP_PIXELS, 1, INTS(gc->pixel.packModes.skipPixels)},
    {GL_PACK_ALIGNMENT, 1, INTS(gc->pixel.packModes.alignment)},
    {GL_INDEX_SHIFT, 1, INTS(gc->pixel.transfer.indexShift)},
    {GL_INDEX_OFFSET, 1, INTS(gc->pixel.transfer.indexOffset)},
    {GL_MAX_EVAL_ORDER, 1, INTS(30)},
    {GL_MAX_LIGHTS, 1, INTS(__GL_MAX_LIGHTS)},
    {GL_MAX_CLIP_PLANES, 1, INTS(__GL_MAX_USER_CLIP_PLANES)},
    {GL_MAX_TEXTURE_SIZE, 1, INTS(__GL_MAX_TEXTURE_SIZE)},
    {GL_MAX_PIXEL_MAP_TABLE, 1, INTS(__GL_MAX_PIXEL_MAP_TABLE)},
    {GL_MAX_ATTRIB_STACK_DEPTH, 1, INTS(__GL_MAX_ATTRIB_STACK_DEPTH)},
    {GL_MAX_MODELVIEW_STACK_DEPTH, 1, INTS(__GL_MAX_MODELVIEW_STACK_DEPTH)},
    {GL_MAX_NAME_STACK_DEPTH, 1, INTS(__GL_MAX_NAME_STACK_DEPTH)},
    {GL_MAX_PROJECTION_STACK_DEPTH, 1, INTS(__GL_MAX_PROJECTION_STACK_DEPTH)},
    {GL_MAX_TEXTURE_STACK_DEPTH, 1, INTS(__GL_MAX_TEXTURE_STACK_DEPTH)},
    {GL_MAX_VIEWPORT_DIMS, 2, INTS(gc->windowWidth, gc->windowHeight)},
    {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, 1, INTS(__GL_MAX_CLIENT_ATTRIB_STACK_DEPTH)},
    {GL_SUBPIXEL_BITS, 1, INTS(3)},
    {GL_INDEX_BITS, 1, INTS(gc->formatInfo.colorIndexMode ? gc->formatInfo.colorBits : 0)},
    {GL_RED_BITS, 1, INTS(gc->formatInfo.redBits)},
    {GL_GREEN_BITS, 1, INTS(gc->formatInfo.greenBits)},
    {GL_BLUE_BITS, 1, INTS(gc->formatInfo.blueBits)},
    {GL_ALPHA_BITS, 1, INTS(gc->formatInfo.alphaBits)},
    {GL_DEPTH_BITS, 1, INTS(gc->formatInfo.depthBits)},
    {GL_STENCIL_BITS, 1, INTS(gc->formatInfo.stencilBits)},
    {GL_ACCUM_RED_BITS, 1, INTS(gc->formatInfo.accumRedBits)},
    {GL_ACCUM_GREEN_BITS, 1, INTS(gc->formatInfo.accumGreenBits)},
    {GL_ACCUM_BLUE_BITS, 1, INTS(gc->formatInfo.accumBlueBits)},
    {GL_ACCUM_ALPHA_BITS, 1, INTS(gc->formatInfo.accumAlphaBits)},
    {GL_NAME_STACK_DEPTH, 1, INTS(gc->nameStackTop - gc->nameStack)},
    {GL_MAP1_GRID_SEGMENTS, 1, INTS(gc->evalGrids.grid1.n)},
    {GL_MAP2_GRID_SEGMENTS, 2, INTS(gc->evalGrids.grid2.nu, gc->evalGrids.grid2.nv)},
    {GL_BLEND_EQUATION_EXT, 1, INTS(gc->colorBuffer.blendEquation)},
    {GL_TEXTURE_BINDING_1D, 1, INTS(gc->texParams[0].name)},
    {GL_TEXTURE_BINDING_2D, 1, INTS(gc->texParams[1].name)},
    {GL_VERTEX_ARRAY_SIZE, 1, INTS(gc->vertexArray.vertex.size)},
    {GL_VERTEX_ARRAY_TYPE, 1, INTS(gc->vertexArray.vertex.type)},
    {GL_VERTEX_ARRAY_STRIDE, 1, INTS(gc->vertexArray.vertex.stride)},
    {GL_NORMAL_ARRAY_TYPE, 1, INTS(gc->vertexArray.normal.type)},
    {GL_NORMAL_ARRAY_STRIDE, 1, INTS(gc->vertexArray.normal.stride)},
    {GL_COLOR_ARRAY_SIZE, 1, INTS(gc->vertexArray.color.size)},
    {GL_COLOR_ARRAY_TYPE, 1, INTS(gc->vertexArray.color.type)},
    {GL_COLOR_ARRAY_STRIDE, 1, INTS(gc->vertexArray.color.stride)},
    {GL_INDEX_ARRAY_TYPE, 1, INTS(gc->vertexArray.index.type)},
    {GL_INDEX_ARRAY_STRIDE, 1, INTS(gc->vertexArray.index.stride)},
    {GL_TEXTURE_COORD_ARRAY_SIZE, 1, INTS(gc->vertexArray.texCoord.size)},
    {GL_TEXTURE_COORD_ARRAY_TYPE, 1, INTS(gc->vertexArray.texCoord.type)},
    {GL_TEXTURE_COORD_ARRAY_STRIDE, 1, INTS(gc->vertexArray.texCoord.stride)},
    {GL_EDGE_FLAG_ARRAY_STRIDE, 1, INTS(gc->vertexArray.edgeFlag.stride)},

    // ---- boolean (the capabilities are answered through the capability table) ----
    {GL_CURRENT_RASTER_POSITION_VALID, 1, BOOLS(gc->rasterPosValid)},
    {GL_EDGE_FLAG, 1, BOOLS(gc->current.edgeFlag)},
    {GL_LIGHT_MODEL_LOCAL_VIEWER, 1, BOOLS(gc->lighting.localViewer)},
    {GL_LIGHT_MODEL_TWO_SIDE, 1, BOOLS(gc->lighting.twoSide)},
    {GL_DEPTH_WRITEMASK, 1, BOOLS(gc->depth.depthWriteMask)},
    {GL_COLOR_WRITEMASK, 4,
     BOOLS(gc->colorBuffer.colorWriteMask[0], gc->colorBuffer.colorWriteMask[1],
           gc->colorBuffer.colorWriteMask[2], gc->colorBuffer.colorWriteMask[3])},
    {GL_INDEX_MODE, 1, BOOLS(gc->formatInfo.colorIndexMode)},
    {GL_RGBA_MODE, 1, BOOLS(gc->formatInfo.rgbaMode)},
    {GL_DOUBLEBUFFER, 1, BOOLS(gc->formatInfo.doubleBuffered)},
    {GL_STEREO, 1, BOOLS(gc->formatInfo.stereo)},
    {GL_UNPACK_SWAP_BYTES, 1, BOOLS(gc->pixel.unpackModes.swapBytes)},
    {GL_UNPACK_LSB_FIRST, 1, BOOLS(gc->pixel.unpackModes.lsbFirst)},
    {GL_PACK_SWAP_BYTES, 1, BOOLS(gc->pixel.packModes.swapBytes)},
    {GL_PACK_LSB_FIRST, 1, BOOLS(gc->pixel.packModes.lsbFirst)},
    {GL_MAP_COLOR, 1, BOOLS(gc->pixel.transfer.mapColor)},
    {GL_MAP_STENCIL, 1, BOOLS(gc->pixel.transfer.mapStencil)},

    // ---- normalised ----
    {GL_CURRENT_COLOR, 4, NORMALIZED_ARRAY(gc->current.userColor)},
    {GL_CURRENT_NORMAL, 3,
     NORMALIZED(gc->current.normal[0], gc->current.normal[1], gc->current.normal[2])},
    {GL_DEPTH_RANGE, 2, NORMALIZED(gc->viewport->zNear, gc->viewport->zFar)},
    {GL_DEPTH_CLEAR_VALUE, 1, NORMALIZED(gc->depth.depthClearValue)},
    {GL_ACCUM_CLEAR_VALUE, 4, NORMALIZED_ARRAY(gc->accumClearValue)},
    {GL_ALPHA_TEST_REF, 1, NORMALIZED(gc->colorBuffer.alphaRef)},
    {GL_COLOR_CLEAR_VALUE, 4, NORMALIZED_ARRAY(gc->colorBuffer.clearColor)},
    {GL_BLEND_COLOR_EXT, 4, NORMALIZED_ARRAY(gc->colorBuffer.blendColor)},

    // ---- colour (stored in internal units) ----
    {GL_CURRENT_RASTER_COLOR, 4, RasterColor},
    {GL_LIGHT_MODEL_AMBIENT, 4, COLOR(gc->lighting.lightModelAmbient)},
    {GL_FOG_COLOR, 4, COLOR(gc->fog.fogColor)},
};

#undef READ
#undef FLOATS
#undef FLOAT_ARRAY
#undef INTS
#undef BOOLS
#undef NORMALIZED
#undef NORMALIZED_ARRAY
#undef COLOR
#undef PIXEL_MAP_SIZE

// The entries sorted by name for a binary search; a name listed twice fails the build.
constexpr auto kSortedEntries = [] {
    // The size is taken from kEntries, so a new entry needs no separate count to be updated.
    std::array<GetEntry, std::size(kEntries)> sorted{};
    std::copy(std::begin(kEntries), std::end(kEntries), sorted.begin());
    // This runs during compilation, as the result initialises a constexpr variable. The order of
    // equal names is unspecified, which is one reason duplicates are refused below.
    std::sort(sorted.begin(), sorted.end(),
              [](const GetEntry& a, const GetEntry& b) { return a.name < b.name; });
    return sorted;
}();
// Comparing neighbours is enough only because the array is sorted, which brings equal names
// together. The same test on kEntries would miss two that stand apart.
static_assert(std::adjacent_find(kSortedEntries.begin(), kSortedEntries.end(),
                                 [](const GetEntry& a, const GetEntry& b) {
                                     return a.name == b.name;
                                 }) == kSortedEntries.end(),
              "a glGet name is listed twice");

// Returns null for a name without an entry, which CommonGet takes as the cue to try the
// capabilities. The pointer refers to the constant table, so it stays valid and must not be freed.
const GetEntry* FindEntry(GLenum name) {
    const auto it =
        std::lower_bound(kSortedEntries.begin(), kSortedEntries.end(), name,
                         [](const GetEntry& entry, GLenum n) { return entry.name < n; });
    // The search stops at the first name not below the wanted one, which for an absent name is the
    // next larger entry or the end. Both cases must be ruled out, and the end test has to come
    // first because the end cannot be dereferenced.
    return it != kSortedEntries.end() && it->name == name ? &*it : nullptr;
}

// ---- conversion into the caller's type -------------------------------------------------------
inline bool FloatIsTrue(GLfloat value) {
    // On the bits with the sign cleared: +0.0 and -0.0 are false, everything else (NaN too) is
    // true.
    GLuint bits;
    // Copying the bytes is the well-defined way to see a float's bits; reading it through an
    // integer pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    // -0.0 has the bits 0x80000000, which the mask turns into 0. The smallest denormal has the
    // bits 1 and so counts as true.
    return (bits & 0x7FFFFFFFu) != 0;
}

// The caller's type is fixed at compile time and the kind is known only at run time, so the switch
// handles the kind while if constexpr keeps just the branch for T. One kind covers all values of a
// query.
template <typename T>
void Convert(const __GLContext* gc, Source kind, const Values& v, int count, T* out) {
    // These are read for each query, whatever its kind, so the context must have a colour scale
    // set even when an integer state is asked for.
    const GLfloat recip[4] = {gc->colorScale->redRecip, gc->colorScale->greenRecip,
                              gc->colorScale->blueRecip, gc->colorScale->alphaRecip};
    // Exactly count elements are written, so the caller's array needs room for them: 16 for a
    // matrix, 4 for a colour.
    for (int n = 0; n < count; ++n) {
        switch (kind) {
        case Source::Float:
        case Source::Normalized:
            // Only integers tell the two kinds apart: 1.0 reads 1 as Float but 2147482500 as
            // Normalized, and 0.5 reads 1 or 1073741250.
            if constexpr (std::is_same_v<T, GLint>) {
                out[n] =
                    kind == Source::Float ? __glFloatToInt(v.f[n]) : __glNormalizedToInt(v.f[n]);
            } else if constexpr (std::is_same_v<T, GLboolean>) {
                out[n] = FloatIsTrue(v.f[n]) ? GL_TRUE : GL_FALSE;
            } else {
                out[n] = static_cast<T>(v.f[n]);
            }
            break;
        case Source::Color:
            if constexpr (std::is_same_v<T, GLint>) {
                // The reciprocal takes the channel from internal units to the normalised range
                // first; a product of 0.5 then reads 1073741250.
                out[n] = __glNormalizedToInt(v.f[n] * recip[n]);
            } else if constexpr (std::is_same_v<T, GLboolean>) {
                out[n] = FloatIsTrue(v.f[n]) ? GL_TRUE : GL_FALSE; // on the stored values
            } else {
                // As a result glGetDoublev returns the same number as glGetFloatv for a colour,
                // not a more precise one.
                const GLfloat unit = v.f[n] * recip[n]; // a float product, then widened
                out[n] = static_cast<T>(unit);
            }
            break;
        case Source::Integer:
            if constexpr (std::is_same_v<T, GLboolean>) {
                out[n] = v.i[n] != 0 ? GL_TRUE : GL_FALSE;
            } else {
                // A conversion to float rounds beyond 24 bits, so 16777217 reads 16777216.0;
                // double holds each GLint exactly.
                out[n] = static_cast<T>(v.i[n]);
            }
            break;
        case Source::Boolean:
            if constexpr (std::is_same_v<T, GLboolean>) {
                // A stored byte of 2 reads GL_TRUE here, whereas the numeric types below would
                // return 2.
                out[n] = v.b[n] != 0 ? GL_TRUE : GL_FALSE;
            } else {
                out[n] = static_cast<T>(v.b[n]); // the byte's value, 0..255
            }
            break;
        }
    }
}

// The pointer type chosen by the entry point selects the conversion. State is gathered into local
// scratch first and the caller's memory is touched only by the final Convert, so the error paths
// can simply return.
template <typename T> void CommonGet(GLenum name, T* result) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    Values values;
    int count;
    Source kind;
    // The table is asked before the capabilities, so a name known to both would be answered by its
    // table entry.
    if (const GetEntry* entry = FindEntry(name)) {
        count = entry->count;
        kind = entry->read(gc, values);
    } else if (__glLookupCapability(gc, name, &values.b[0])) {
        // The lookup has already stored its answer in values.b[0], and a capability is a single
        // flag, so only the count and kind remain to be set.
        count = 1;
        kind = Source::Boolean;
    } else {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    Convert(gc, kind, values, count, result);
}

} // namespace

// Any non-zero value reads GL_TRUE, so a colour channel of 0.25 is true.
void __glImmGetBooleanv(GLenum name, GLboolean* result) {
    CommonGet(name, result);
}

// The one form in which plain, normalised and colour floats follow different rules; the first are
// rounded and the other two scaled to the integer range.
void __glImmGetIntegerv(GLenum name, GLint* result) {
    CommonGet(name, result);
}

// Floats are passed on unchanged, while colours are brought back from internal units first.
void __glImmGetFloatv(GLenum name, GLfloat* result) {
    CommonGet(name, result);
}

// Float state is only widened, so a stored 0.1f shows its float rounding in the double.
void __glImmGetDoublev(GLenum name, GLdouble* result) {
    CommonGet(name, result);
}

// Returns the context's own string without copying it, so the caller must not free or modify it. A
// null result means that an error was recorded.
const GLubyte* __glImmGetString(GLenum name) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    const char* text;
    switch (name) {
    case GL_VENDOR:
        text = gc->vendorString;
        break;
    case GL_RENDERER:
        text = gc->rendererString;
        break;
    case GL_VERSION:
        text = gc->versionString;
        break;
    case GL_EXTENSIONS:
        text = gc->extensionsString;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

// Hands back the stored addresses without reading what they point to. An array pointer is whatever
// the context holds, whether or not that array is enabled.
void __glImmGetPointerv(GLenum name, GLvoid** result) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    // A const void pointer can receive each of these pointers in turn; the const is removed only
    // at the end, because the GL signature takes a pointer to non-const.
    const void* pointer;
    switch (name) {
    case GL_FEEDBACK_BUFFER_POINTER:
        pointer = gc->feedbackBuffer;
        break;
    case GL_SELECTION_BUFFER_POINTER:
        pointer = gc->selectBuffer;
        break;
    case GL_VERTEX_ARRAY_POINTER:
        pointer = gc->vertexArray.vertex.pointer;
        break;
    case GL_NORMAL_ARRAY_POINTER:
        pointer = gc->vertexArray.normal.pointer;
        break;
    case GL_COLOR_ARRAY_POINTER:
        pointer = gc->vertexArray.color.pointer;
        break;
    case GL_INDEX_ARRAY_POINTER:
        pointer = gc->vertexArray.index.pointer;
        break;
    case GL_TEXTURE_COORD_ARRAY_POINTER:
        pointer = gc->vertexArray.texCoord.pointer;
        break;
    case GL_EDGE_FLAG_ARRAY_POINTER:
        pointer = gc->vertexArray.edgeFlag.pointer;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        // Returning here skips the store below, so an unknown name leaves the caller's pointer as
        // it was.
        return;
    }
    *result = const_cast<void*>(pointer);
}

// Counts table entries only; capabilities are answered by glGet but are not included. It gives the
// upper bound for walking the names with __glGetNameAt.
int __glGetNameCount() {
    return static_cast<int>(std::size(kEntries));
}

// The index must be from 0 to __glGetNameCount() - 1, as it goes straight into the array. Names
// come in the order they are listed in kEntries, not in the sorted order.
GLenum __glGetNameAt(int index) {
    return kEntries[index].name;
}

// Gives 16 for GL_MODELVIEW_MATRIX and 2 for GL_DEPTH_RANGE. A result of 0 means only that the
// name has no table entry: a capability also gives 0, although glGet would return one value for
// it.
int __glGetValueCount(GLenum name) {
    const GetEntry* entry = FindEntry(name);
    return entry != nullptr ? entry->count : 0;
}

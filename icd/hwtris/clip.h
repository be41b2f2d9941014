// The one clipper of the driver: a polygon pass and a segment step against one plane, templates
// over the vertex kind (the hardware path's __GLVertex, the generic path's __GLGenericVertex, the
// bare clip-space points of the facing test) and the procedure that builds a vertex on a crossing.
// Every clipper of the driver is made of these two: the clip-and-emit procedures of the hardware
// triangle paths, the hardware line clippers, the generic polygon and line clippers and the
// near-plane clip of the facing test. Nothing else walks the edges of a polygon against a plane.
//
// Rules they share:
// - A vertex is inside a plane when its distance is zero or positive (-0.0 counts as inside); a
//   distance that is not a number is outside.
// - A crossing is built from the inside vertex towards the outside one: new = inside + t x
//   (outside - inside), t = d_in / (d_in - d_out), whichever end comes first on the edge.
// - A polygon pass starts with the closing edge (last vertex to first) and writes, for each input
//   vertex in turn, the crossing on the edge that ends at it and then the vertex itself when it is
//   inside: the output keeps the input's winding.
// - A convex polygon crosses a plane at most twice; a pass that would build a third vertex, or
//   that finds its pool empty, drops the polygon (result 0) and gives nothing back to the pool.
//
// Also here: the hardware clip interpolators and their picker, the clip-and-emit procedures and
// the facing tests of the hardware triangle paths, as the render procedures and the vertex
// pipeline reach them.
#pragma once

#include <array>

#include "IcdTypes.h"
#include "families.h"

// ---- the template
// ----------------------------------------------------------------------------------- The records a
// clipper may build vertices in: [next, end).
template <typename Vertex> struct __GLClipPool {
    Vertex* next;
    Vertex* end;
};

// The distance a x + b y + c z + d w of a point from a plane (a, b, c, d), in single precision and
// in that order of operations.
inline GLfloat __glClipDistance(const GLfloat* plane, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3] * w;
}

inline bool __glClipInside(GLfloat distance) {
    return distance >= 0.0f;
}

// One pass of a polygon of `n` vertices against one plane, into `out` (another array, room for
// n + 1 pointers). `distance(const Vertex*)` gives a vertex's distance;
// `make(Vertex* made, const Vertex* outside, const Vertex* inside, GLfloat t, bool entering)`
// builds a crossing in a pool record (`entering`: the edge runs from the outside vertex to the
// inside one). Answers the output count, 0 when the polygon is dropped; the pool keeps the
// records the pass used only when it succeeds.
template <typename Vertex, typename Distance, typename Make>
inline GLint __glClipPolygonToPlane(Vertex* const* in, GLint n, Vertex** out,
                                    __GLClipPool<Vertex>& pool, Distance&& distance, Make&& make) {
    Vertex* next = pool.next;
    GLint count = 0;
    GLint created = 0;
    const Vertex* previous = in[n - 1];
    GLfloat dp = distance(previous);
    for (GLint i = 0; i < n; ++i) {
        Vertex* current = in[i];
        const GLfloat dc = distance(current);
        const bool currentInside = __glClipInside(dc);
        if (currentInside != __glClipInside(dp)) {
            if (created == 2 || next == pool.end) {
                return 0;
            }
            ++created;
            Vertex* made = next++;
            if (currentInside) {
                make(made, previous, current, dc / (dc - dp), true);
            } else {
                make(made, current, previous, dp / (dp - dc), false);
            }
            out[count++] = made;
        }
        if (currentInside) {
            out[count++] = current;
        }
        previous = current;
        dp = dc;
    }
    pool.next = next;
    return count;
}

// One plane's step of a segment clip, the ends changed in place: false when both ends are outside;
// otherwise when exactly one is, `move(Vertex* outsideEnd, const Vertex* insideEnd, GLfloat t)`
// moves the outside end onto the plane (to insideEnd + t x (outsideEnd - insideEnd)).
template <typename Vertex, typename Distance, typename Move>
inline bool __glClipSegmentToPlane(Vertex* a, Vertex* b, Distance&& distance, Move&& move) {
    const GLfloat da = distance(a);
    const GLfloat db = distance(b);
    const bool aInside = __glClipInside(da);
    const bool bInside = __glClipInside(db);
    if (aInside == bInside) {
        return aInside;
    }
    if (aInside) {
        move(b, a, da / (da - db));
    } else {
        move(a, b, db / (db - da));
    }
    return true;
}

// The planes a clipper visits, lowest bit first: the eye-space planes (user planes 0-5 and the
// four scissor planes) of clip-code bits 6-15, then the frustum planes of bits 0-5.
inline constexpr GLuint __GL_CLIP_FRUSTUM_BITS = 0x3F;
inline constexpr int __GL_CLIP_EYE_SHIFT = 6;
inline constexpr GLuint __GL_CLIP_EYE_BITS = (1u << __GL_EYE_CLIP_PLANES) - 1; // after the shift

// ---- hardware clip interpolators
// --------------------------------------------------------------------- (new record, outside
// vertex, inside vertex, t): for each attribute of its kind new = inside + t x (outside - inside);
// clip x, y, z, w always, front r, g, b, a under smooth shading, eye z with fog, s and t with
// texturing; __glHwClipInterpAll all of these and q. No other field of the new record is written.
// Indexed by smooth + 2 x fog + 4 x texturing.
inline constexpr std::array<const char*, 8> __glHwClipInterpNames = {
    "__glHwClipInterp",          "__glHwClipInterpSmooth",      "__glHwClipInterpFog",
    "__glHwClipInterpSmoothFog", "__glHwClipInterpTex",         "__glHwClipInterpSmoothTex",
    "__glHwClipInterpFogTex",    "__glHwClipInterpSmoothFogTex"};
constexpr GLuint __glHwClipInterpIndex(bool smooth, bool fog, bool texture) {
    return GLuint(smooth) + 2 * GLuint(fog) + 4 * GLuint(texture);
}
extern const __GLFamilyTable<__GLHwClipInterpProc, 8> __glHwClipInterpProcs;
void __glHwClipInterpAll(__GLVertex* out, const __GLVertex* outside, const __GLVertex* inside,
                         GLfloat t);
// Stores the entry of the context's state into both hardware interpolator slots.
void __glHwPickClipInterp(__GLContext* gc);

// ---- facing
// -------------------------------------------------------------------------------------------- A
// projected point as the facing tests read it.
struct __GLHwFacingPoint {
    GLfloat x, y;
};
// 1 when the triangle (a, b, c), projected, faces front: area = (b.y - c.y)(a.x - c.x) -
// (a.y - c.y)(b.x - c.x) in single precision; front when (mode == GL_CCW) equals (area >= 0), an
// area that is not a number counting as negative.
GLubyte __glHwTriangleFrontFacing(GLenum frontFace, const __GLHwFacingPoint* a,
                                  const __GLHwFacingPoint* b, const __GLHwFacingPoint* c);
// The same from clip coordinates (twelve floats: x, y, z, w of a, b, c) when a vertex may lie
// behind the near plane: the triangle is clipped against the context's near plane first; fewer
// than three vertices left answer 0 (back-facing).
GLubyte __glHwTriangleFrontFacingClipped(const __GLContext* gc, GLenum frontFace,
                                         const GLfloat* clip);
// Clips a triangle of clip-space points (x, y, z, w each) against one plane into `out` (room for
// four points): the output count, 0, 3 or 4 (0 also when a pass would cross a third time).
GLint __glHwClipTriangleForFacing(const GLfloat* in, GLfloat* out, const GLfloat* plane);
// The projection the facing tests use: (x / w, y / w), (x, y) unchanged when w is exactly 1.0.
inline __GLHwFacingPoint __glHwProjectForFacing(GLfloat x, GLfloat y, GLfloat w) {
    if (__builtin_bit_cast(GLuint, w) == 0x3F800000u) {
        return {x, y};
    }
    const GLfloat r = 1.0f / w;
    return {x * r, r * y};
}

// ---- clip-and-emit
// --------------------------------------------------------------------------------- The records one
// clip-and-emit call may build: every plane of the 16 adds at most two.
static_assert(__GL_HW_CLIP_POOL_VERTICES >= 2 * 16);
// The pointer lists of one call: a pass lengthens a polygon by at most one vertex, so a caller's
// polygon of up to 100 vertices never needs more.
inline constexpr int __GL_HW_CLIP_LIST = 116;

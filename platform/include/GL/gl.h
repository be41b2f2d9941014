/* The OpenGL 1.1 interface of the system's OpenGL runtime, as an application includes it:
 * <GL/gl.h>. A C header (C89 and later) and a C++ one: the scalar types, every OpenGL 1.1
 * enumerant, the 336 entry points the runtime exports, the version macros, and the extensions
 * the driver set's OpenGL driver answers in GL_EXTENSIONS, with their enumerants and the types of
 * the entries wglGetProcAddress gives for them. Written here from the published definitions of
 * OpenGL 1.1 and of those extensions.
 *
 * Enumerants are macros. Those of type GLenum or GLbitfield are unsigned constants (as the types
 * are); GL_FALSE and GL_TRUE, the GLboolean values, are plain 0 and 1.
 *
 * The runtime's entries use the platform's default calling convention here, so the prototypes
 * carry no convention of their own. The wgl calls (contexts, pixel formats, extension entries)
 * belong to the window system's interface, not to this header. */
#ifndef KVX_GL_GL_H
#define KVX_GL_GL_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef GLAPI
/* Defined under #ifndef, so a build can supply its own declaration prefix before including the
   header. The default adds nothing to a function prototype, which has external linkage anyway. */
#define GLAPI extern
#endif

/* The OpenGL versions this interface provides: a program that tests them compiles the 1.1 road. */
#define GL_VERSION_1_0 1
/* Both version macros are defined because 1.1 contains 1.0, so code guarded by either one
   compiles. They describe the header at compile time; glGetString(GL_VERSION) tells what the
   current context provides at run time. */
#define GL_VERSION_1_1 1

/* ---- scalar types ---- */
typedef unsigned int GLenum;
/* One byte wide, so the buffers for glGetBooleanv and glAreTexturesResident hold one byte per
   answer. An array of int would end up with several answers packed into its first element. */
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
/* signed is spelled out because the signedness of plain char depends on the compiler, and
   glColor3b and glNormal3b take negative values. */
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef float GLfloat;
/* An ordinary float; the name marks arguments that the GL clamps to 0..1 itself. The type checks
   nothing, so a red of 1.5f given to glClearColor compiles and acts as 1.0. */
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef void GLvoid;

/* ---- Boolean values ---- */
#define GL_FALSE 0
#define GL_TRUE 1

/* ---- Data types ---- */
#define GL_BYTE 0x1400u
#define GL_UNSIGNED_BYTE 0x1401u
#define GL_SHORT 0x1402u
#define GL_UNSIGNED_SHORT 0x1403u
#define GL_INT 0x1404u
#define GL_UNSIGNED_INT 0x1405u
#define GL_FLOAT 0x1406u
/* Packed list names for glCallLists, most significant byte first whatever the machine's byte
   order. With GL_2_BYTES the bytes 1, 2 give 1 * 256 + 2 = 258; with GL_3_BYTES the bytes 1, 2, 3
   give 66051. */
#define GL_2_BYTES 0x1407u
#define GL_3_BYTES 0x1408u
#define GL_4_BYTES 0x1409u
#define GL_DOUBLE 0x140Au

/* ---- Primitives ---- */
#define GL_POINTS 0x0000u
/* Takes vertices in separate pairs: six give three segments. GL_LINE_STRIP joins the same six into
   five segments, and GL_LINE_LOOP adds a closing one to make six. Vertices left over from an
   incomplete primitive are dropped. */
#define GL_LINES 0x0001u
#define GL_LINE_LOOP 0x0002u
#define GL_LINE_STRIP 0x0003u
#define GL_TRIANGLES 0x0004u
/* After the first three vertices each further one adds a triangle, so six vertices make four
   triangles where GL_TRIANGLES makes two. The GL swaps two vertices in every second triangle to
   keep the facing the same along the strip. */
#define GL_TRIANGLE_STRIP 0x0005u
#define GL_TRIANGLE_FAN 0x0006u
#define GL_QUADS 0x0007u
/* Vertices come in pairs across the strip, not around a quad: 1, 2, 3, 4 form the quad 1, 2, 4, 3.
   Data laid out for GL_QUADS therefore comes out as crossed, bow-tie shapes here. */
#define GL_QUAD_STRIP 0x0008u
#define GL_POLYGON 0x0009u

/* ---- Vertex arrays ---- */
#define GL_VERTEX_ARRAY 0x8074u
/* The six array names go to glEnableClientState and glDisableClientState, not to glEnable. They
   are client state: switching them takes effect at once and is not compiled into a display list. */
#define GL_NORMAL_ARRAY 0x8075u
#define GL_COLOR_ARRAY 0x8076u
#define GL_INDEX_ARRAY 0x8077u
#define GL_TEXTURE_COORD_ARRAY 0x8078u
#define GL_EDGE_FLAG_ARRAY 0x8079u
#define GL_VERTEX_ARRAY_SIZE 0x807Au
#define GL_VERTEX_ARRAY_TYPE 0x807Bu
#define GL_VERTEX_ARRAY_STRIDE 0x807Cu
#define GL_NORMAL_ARRAY_TYPE 0x807Eu
#define GL_NORMAL_ARRAY_STRIDE 0x807Fu
#define GL_COLOR_ARRAY_SIZE 0x8081u
#define GL_COLOR_ARRAY_TYPE 0x8082u
#define GL_COLOR_ARRAY_STRIDE 0x8083u
#define GL_INDEX_ARRAY_TYPE 0x8085u
#define GL_INDEX_ARRAY_STRIDE 0x8086u
#define GL_TEXTURE_COORD_ARRAY_SIZE 0x8088u
#define GL_TEXTURE_COORD_ARRAY_TYPE 0x8089u
#define GL_TEXTURE_COORD_ARRAY_STRIDE 0x808Au
#define GL_EDGE_FLAG_ARRAY_STRIDE 0x808Cu
/* The _POINTER names are read with glGetPointerv, which returns a whole address; the sizes, types
   and strides above are integers for glGetIntegerv. */
#define GL_VERTEX_ARRAY_POINTER 0x808Eu
#define GL_NORMAL_ARRAY_POINTER 0x808Fu
#define GL_COLOR_ARRAY_POINTER 0x8090u
#define GL_INDEX_ARRAY_POINTER 0x8091u
#define GL_TEXTURE_COORD_ARRAY_POINTER 0x8092u
#define GL_EDGE_FLAG_ARRAY_POINTER 0x8093u
#define GL_V2F 0x2A20u
#define GL_V3F 0x2A21u
/* In the interleaved formats the name spells the memory order of one element. Here four colour
   bytes come before two floats, 4 + 2 * 4 = 12 bytes, which is the step glInterleavedArrays takes
   when its stride is 0. */
#define GL_C4UB_V2F 0x2A22u
#define GL_C4UB_V3F 0x2A23u
#define GL_C3F_V3F 0x2A24u
#define GL_N3F_V3F 0x2A25u
#define GL_C4F_N3F_V3F 0x2A26u
#define GL_T2F_V3F 0x2A27u
#define GL_T4F_V4F 0x2A28u
#define GL_T2F_C4UB_V3F 0x2A29u
#define GL_T2F_C3F_V3F 0x2A2Au
#define GL_T2F_N3F_V3F 0x2A2Bu
#define GL_T2F_C4F_N3F_V3F 0x2A2Cu
/* The largest of these formats: 4 + 4 + 3 + 4 = 15 floats, or 60 bytes per vertex, in the order
   texture coordinate, colour, normal, position. */
#define GL_T4F_C4F_N3F_V4F 0x2A2Du

/* ---- Matrices ---- */
#define GL_MATRIX_MODE 0x0BA0u
#define GL_MODELVIEW 0x1700u
#define GL_PROJECTION 0x1701u
/* As a glMatrixMode argument it selects the texture matrix stack. Texturing itself is switched
   with GL_TEXTURE_1D or GL_TEXTURE_2D; this value is an error for glEnable. */
#define GL_TEXTURE 0x1702u

/* ---- Points ---- */
#define GL_POINT_SMOOTH 0x0B10u
#define GL_POINT_SIZE 0x0B11u
/* The range queries write two values, smallest then largest, so the caller's array needs two
   elements. GL_LINE_WIDTH_RANGE behaves the same way. */
#define GL_POINT_SIZE_RANGE 0x0B12u
#define GL_POINT_SIZE_GRANULARITY 0x0B13u

/* ---- Lines ---- */
#define GL_LINE_SMOOTH 0x0B20u
#define GL_LINE_WIDTH 0x0B21u
#define GL_LINE_WIDTH_RANGE 0x0B22u
#define GL_LINE_WIDTH_GRANULARITY 0x0B23u
#define GL_LINE_STIPPLE 0x0B24u
/* Sixteen bits used from the lowest up, each one repeated by the stipple factor. With pattern
   0x00FF and factor 2, sixteen fragments are drawn, then sixteen are skipped. */
#define GL_LINE_STIPPLE_PATTERN 0x0B25u
#define GL_LINE_STIPPLE_REPEAT 0x0B26u

/* ---- Polygons ---- */
#define GL_POINT 0x1B00u
/* The singular names are modes for glPolygonMode, while the plural GL_POINTS and GL_LINES are
   primitives for glBegin. The numbers differ, so a mix-up raises GL_INVALID_ENUM rather than
   drawing something else. */
#define GL_LINE 0x1B01u
#define GL_FILL 0x1B02u
#define GL_CW 0x0900u
#define GL_CCW 0x0901u
#define GL_FRONT 0x0404u
#define GL_BACK 0x0405u
#define GL_POLYGON_MODE 0x0B40u
#define GL_POLYGON_SMOOTH 0x0B41u
#define GL_POLYGON_STIPPLE 0x0B42u
#define GL_EDGE_FLAG 0x0B43u
#define GL_CULL_FACE 0x0B44u
#define GL_CULL_FACE_MODE 0x0B45u
#define GL_FRONT_FACE 0x0B46u
#define GL_POLYGON_OFFSET_FACTOR 0x8038u
#define GL_POLYGON_OFFSET_UNITS 0x2A00u
#define GL_POLYGON_OFFSET_POINT 0x2A01u
#define GL_POLYGON_OFFSET_LINE 0x2A02u
/* There are three switches because the offset depends on how a polygon is rasterised: this one
   acts in GL_FILL mode, the other two in GL_POINT and GL_LINE mode. They share the factor and
   units set by glPolygonOffset. */
#define GL_POLYGON_OFFSET_FILL 0x8037u

/* ---- Display lists ---- */
#define GL_COMPILE 0x1300u
#define GL_COMPILE_AND_EXECUTE 0x1301u
/* Added to the names given to glCallLists, but not to the one given to glCallList. With a base of
   1000, the character code 65 runs list 1065, so a string can be drawn from a font of lists. */
#define GL_LIST_BASE 0x0B32u
#define GL_LIST_INDEX 0x0B33u
#define GL_LIST_MODE 0x0B30u

/* ---- Depth buffer ---- */
#define GL_NEVER 0x0200u
/* The low three bits of these eight values form a set of accepted outcomes: 1 less, 2 equal, 4
   greater. GL_LEQUAL is 1 + 2 = 3, GL_NOTEQUAL 1 + 4 = 5 and GL_ALWAYS 7. The depth, alpha and
   stencil tests share the list. */
#define GL_LESS 0x0201u
#define GL_EQUAL 0x0202u
#define GL_LEQUAL 0x0203u
#define GL_GREATER 0x0204u
#define GL_NOTEQUAL 0x0205u
#define GL_GEQUAL 0x0206u
#define GL_ALWAYS 0x0207u
#define GL_DEPTH_TEST 0x0B71u
#define GL_DEPTH_BITS 0x0D56u
#define GL_DEPTH_CLEAR_VALUE 0x0B73u
#define GL_DEPTH_FUNC 0x0B74u
#define GL_DEPTH_RANGE 0x0B70u
/* A mask of GL_FALSE blocks glClear as well as drawing, so depth writes must be enabled before the
   depth buffer is cleared. */
#define GL_DEPTH_WRITEMASK 0x0B72u
#define GL_DEPTH_COMPONENT 0x1902u

/* ---- Lighting ---- */
#define GL_LIGHTING 0x0B50u
#define GL_LIGHT0 0x4000u
/* Light names are consecutive, so GL_LIGHT0 + i addresses light i in a loop; GL_MAX_LIGHTS gives
   the bound. */
#define GL_LIGHT1 0x4001u
#define GL_LIGHT2 0x4002u
#define GL_LIGHT3 0x4003u
#define GL_LIGHT4 0x4004u
#define GL_LIGHT5 0x4005u
#define GL_LIGHT6 0x4006u
#define GL_LIGHT7 0x4007u
#define GL_SPOT_EXPONENT 0x1205u
#define GL_SPOT_CUTOFF 0x1206u
/* The three attenuation values divide the light by kc + kl * d + kq * d * d. With 1, 0 and 0.25 at
   distance 2 the divisor is 1 + 0 + 1 = 2, which leaves half the light. Directional lights are not
   attenuated. */
#define GL_CONSTANT_ATTENUATION 0x1207u
#define GL_LINEAR_ATTENUATION 0x1208u
#define GL_QUADRATIC_ATTENUATION 0x1209u
#define GL_AMBIENT 0x1200u
#define GL_DIFFUSE 0x1201u
#define GL_SPECULAR 0x1202u
#define GL_SHININESS 0x1601u
#define GL_EMISSION 0x1600u
/* Transformed by the modelview matrix in force when glLight is called, so the moment of the call
   decides whether the light moves with the eye or stays in the scene. A fourth component of 0
   makes the light directional. */
#define GL_POSITION 0x1203u
#define GL_SPOT_DIRECTION 0x1204u
#define GL_AMBIENT_AND_DIFFUSE 0x1602u
#define GL_COLOR_INDEXES 0x1603u
#define GL_LIGHT_MODEL_TWO_SIDE 0x0B52u
#define GL_LIGHT_MODEL_LOCAL_VIEWER 0x0B51u
#define GL_LIGHT_MODEL_AMBIENT 0x0B53u
#define GL_FRONT_AND_BACK 0x0408u
#define GL_SHADE_MODEL 0x0B54u
#define GL_FLAT 0x1D00u
#define GL_SMOOTH 0x1D01u
#define GL_COLOR_MATERIAL 0x0B57u
#define GL_COLOR_MATERIAL_FACE 0x0B55u
#define GL_COLOR_MATERIAL_PARAMETER 0x0B56u
#define GL_NORMALIZE 0x0BA1u

/* ---- User clipping planes ---- */
#define GL_CLIP_PLANE0 0x3000u
#define GL_CLIP_PLANE1 0x3001u
#define GL_CLIP_PLANE2 0x3002u
#define GL_CLIP_PLANE3 0x3003u
#define GL_CLIP_PLANE4 0x3004u
#define GL_CLIP_PLANE5 0x3005u

/* ---- Accumulation buffer ---- */
#define GL_ACCUM_RED_BITS 0x0D58u
#define GL_ACCUM_GREEN_BITS 0x0D59u
#define GL_ACCUM_BLUE_BITS 0x0D5Au
#define GL_ACCUM_ALPHA_BITS 0x0D5Bu
#define GL_ACCUM_CLEAR_VALUE 0x0B80u
/* GL_ACCUM and GL_LOAD both read the colour buffer and scale it by the value; the first adds to
   the accumulation buffer, the second replaces it. GL_LOAD with 0.5 after one frame and GL_ACCUM
   with 0.5 after the next leave their average, which GL_RETURN with 1.0 writes back. */
#define GL_ACCUM 0x0100u
#define GL_LOAD 0x0101u
#define GL_RETURN 0x0102u
#define GL_MULT 0x0103u
#define GL_ADD 0x0104u

/* ---- Alpha test ---- */
#define GL_ALPHA_TEST 0x0BC0u
#define GL_ALPHA_TEST_FUNC 0x0BC1u
#define GL_ALPHA_TEST_REF 0x0BC2u

/* ---- Blending ---- */
#define GL_BLEND 0x0BE2u
#define GL_BLEND_SRC 0x0BE1u
#define GL_BLEND_DST 0x0BE0u
#define GL_ZERO 0x0000u
/* Shares its value with GL_LINES, as GL_ZERO does with GL_POINTS and GL_NONE. The meaning comes
   from the argument's place, so a bare number cannot be mapped back to one name. */
#define GL_ONE 0x0001u
#define GL_SRC_COLOR 0x0300u
#define GL_ONE_MINUS_SRC_COLOR 0x0301u
#define GL_SRC_ALPHA 0x0302u
/* Paired with GL_SRC_ALPHA this gives ordinary transparency: source 1.0 with alpha 0.25 over 0.4
   yields 1.0 * 0.25 + 0.4 * 0.75 = 0.55. The result depends on what is already stored, so drawing
   order matters. */
#define GL_ONE_MINUS_SRC_ALPHA 0x0303u
#define GL_DST_ALPHA 0x0304u
#define GL_ONE_MINUS_DST_ALPHA 0x0305u
#define GL_DST_COLOR 0x0306u
#define GL_ONE_MINUS_DST_COLOR 0x0307u
/* A source factor: min(source alpha, 1 - destination alpha) for the colours and 1 for alpha. With
   alphas of 0.6 and 0.7 the colour factor is min(0.6, 0.3) = 0.3. */
#define GL_SRC_ALPHA_SATURATE 0x0308u

/* ---- Render modes, feedback and selection ---- */
#define GL_RENDER 0x1C00u
/* Feedback and selection need their buffer first: glFeedbackBuffer or glSelectBuffer comes before
   the glRenderMode call that enters the mode. The count comes back from the glRenderMode call that
   leaves it, and a negative one means the buffer overflowed. */
#define GL_FEEDBACK 0x1C01u
#define GL_SELECT 0x1C02u
#define GL_2D 0x0600u
#define GL_3D 0x0601u
/* Position plus colour: 3 + 4 = 7 floats per vertex in RGBA mode, 3 + 1 = 4 in colour-index mode.
   The two texture layouts below add four texture coordinates, giving 11 and 12 floats in RGBA
   mode. */
#define GL_3D_COLOR 0x0602u
#define GL_3D_COLOR_TEXTURE 0x0603u
#define GL_4D_COLOR_TEXTURE 0x0604u
#define GL_PASS_THROUGH_TOKEN 0x0700u
#define GL_POINT_TOKEN 0x0701u
#define GL_LINE_TOKEN 0x0702u
/* Feedback tokens are stored as floats, so this one reads back as 1795.0. A vertex count follows
   it, which a parser needs to find the next token. */
#define GL_POLYGON_TOKEN 0x0703u
#define GL_BITMAP_TOKEN 0x0704u
#define GL_DRAW_PIXEL_TOKEN 0x0705u
#define GL_COPY_PIXEL_TOKEN 0x0706u
#define GL_LINE_RESET_TOKEN 0x0707u
#define GL_FEEDBACK_BUFFER_POINTER 0x0DF0u
#define GL_FEEDBACK_BUFFER_SIZE 0x0DF1u
#define GL_FEEDBACK_BUFFER_TYPE 0x0DF2u
#define GL_SELECTION_BUFFER_POINTER 0x0DF3u
#define GL_SELECTION_BUFFER_SIZE 0x0DF4u

/* ---- Fog ---- */
#define GL_FOG 0x0B60u
#define GL_FOG_INDEX 0x0B61u
#define GL_FOG_DENSITY 0x0B62u
/* Used with GL_FOG_END when the fog mode is GL_LINEAR: (end - z) / (end - start). With 10 and 50,
   a fragment at distance 20 keeps 30 / 40 = 0.75 of its own colour. GL_EXP and GL_EXP2 use
   GL_FOG_DENSITY instead. */
#define GL_FOG_START 0x0B63u
#define GL_FOG_END 0x0B64u
#define GL_FOG_MODE 0x0B65u
#define GL_FOG_COLOR 0x0B66u
#define GL_EXP 0x0800u
#define GL_EXP2 0x0801u

/* ---- Logic operations ---- */
#define GL_LOGIC_OP 0x0BF1u
/* The same number as GL_LOGIC_OP, so the two cannot both be case labels of one switch. They enable
   the colour-index operation; RGBA pixels need GL_COLOR_LOGIC_OP. */
#define GL_INDEX_LOGIC_OP 0x0BF1u
#define GL_COLOR_LOGIC_OP 0x0BF2u
#define GL_LOGIC_OP_MODE 0x0BF0u
#define GL_CLEAR 0x1500u
/* The low four bits of the sixteen operations are their truth table: 1 for source and destination
   both set, 2 for source alone, 4 for destination alone, 8 for neither. GL_XOR is 2 + 4 = 6 and
   GL_COPY 1 + 2 = 3. */
#define GL_AND 0x1501u
#define GL_AND_REVERSE 0x1502u
#define GL_COPY 0x1503u
#define GL_AND_INVERTED 0x1504u
#define GL_NOOP 0x1505u
#define GL_XOR 0x1506u
#define GL_OR 0x1507u
#define GL_NOR 0x1508u
#define GL_EQUIV 0x1509u
#define GL_INVERT 0x150Au
#define GL_OR_REVERSE 0x150Bu
#define GL_COPY_INVERTED 0x150Cu
#define GL_OR_INVERTED 0x150Du
#define GL_NAND 0x150Eu
#define GL_SET 0x150Fu

/* ---- Stencil ---- */
#define GL_STENCIL_TEST 0x0B90u
#define GL_STENCIL_CLEAR_VALUE 0x0B91u
#define GL_STENCIL_FUNC 0x0B92u
/* This mask is applied to both the reference and the stored value before they are compared. With
   mask 3, reference 5 and stored 9 both become 1, so GL_EQUAL passes. GL_STENCIL_WRITEMASK is
   separate and limits the bits written. */
#define GL_STENCIL_VALUE_MASK 0x0B93u
#define GL_STENCIL_FAIL 0x0B94u
#define GL_STENCIL_PASS_DEPTH_FAIL 0x0B95u
#define GL_STENCIL_PASS_DEPTH_PASS 0x0B96u
#define GL_STENCIL_REF 0x0B97u
#define GL_STENCIL_WRITEMASK 0x0B98u
#define GL_STENCIL_BITS 0x0D57u
#define GL_STENCIL_INDEX 0x1901u
#define GL_KEEP 0x1E00u
#define GL_REPLACE 0x1E01u
/* Stops at the largest value: an 8-bit stencil of 255 stays 255. GL_DECR stops at 0 in the same
   way, so neither wraps, and counts beyond the range are lost. */
#define GL_INCR 0x1E02u
#define GL_DECR 0x1E03u

/* ---- Buffers, pixel drawing and reading ---- */
#define GL_NONE 0x0000u
#define GL_FRONT_LEFT 0x0400u
#define GL_FRONT_RIGHT 0x0401u
#define GL_BACK_LEFT 0x0402u
#define GL_BACK_RIGHT 0x0403u
#define GL_LEFT 0x0406u
#define GL_RIGHT 0x0407u
#define GL_AUX0 0x0409u
#define GL_AUX1 0x040Au
#define GL_AUX2 0x040Bu
#define GL_AUX3 0x040Cu
#define GL_COLOR_INDEX 0x1900u
#define GL_RED 0x1903u
#define GL_GREEN 0x1904u
#define GL_BLUE 0x1905u
#define GL_ALPHA 0x1906u
#define GL_RGB 0x1907u
#define GL_RGBA 0x1908u
#define GL_LUMINANCE 0x1909u
#define GL_LUMINANCE_ALPHA 0x190Au
/* A pixel type of one bit per pixel, accepted with the formats GL_COLOR_INDEX and
   GL_STENCIL_INDEX. Eight pixels share a byte, taken from the top bit down unless the matching
   LSB_FIRST setting is on. */
#define GL_BITMAP 0x1A00u
#define GL_COLOR 0x1800u
#define GL_DEPTH 0x1801u
#define GL_STENCIL 0x1802u
#define GL_SUBPIXEL_BITS 0x0D50u
#define GL_INDEX_BITS 0x0D51u
#define GL_RED_BITS 0x0D52u
#define GL_GREEN_BITS 0x0D53u
#define GL_BLUE_BITS 0x0D54u
#define GL_ALPHA_BITS 0x0D55u
#define GL_AUX_BUFFERS 0x0C00u
#define GL_DRAW_BUFFER 0x0C01u
#define GL_READ_BUFFER 0x0C02u
#define GL_DOUBLEBUFFER 0x0C32u
#define GL_STEREO 0x0C33u
#define GL_DITHER 0x0BD0u

/* ---- Implementation limits ---- */
#define GL_MAX_LIST_NESTING 0x0B31u
#define GL_MAX_EVAL_ORDER 0x0D30u
#define GL_MAX_LIGHTS 0x0D31u
#define GL_MAX_CLIP_PLANES 0x0D32u
#define GL_MAX_TEXTURE_SIZE 0x0D33u
#define GL_MAX_PIXEL_MAP_TABLE 0x0D34u
#define GL_MAX_ATTRIB_STACK_DEPTH 0x0D35u
#define GL_MAX_MODELVIEW_STACK_DEPTH 0x0D36u
#define GL_MAX_NAME_STACK_DEPTH 0x0D37u
#define GL_MAX_PROJECTION_STACK_DEPTH 0x0D38u
#define GL_MAX_TEXTURE_STACK_DEPTH 0x0D39u
/* Writes two values, width and height, while the limits around it write one. */
#define GL_MAX_VIEWPORT_DIMS 0x0D3Au
#define GL_MAX_CLIENT_ATTRIB_STACK_DEPTH 0x0D3Bu

/* ---- State queries ---- */
#define GL_CURRENT_COLOR 0x0B00u
#define GL_CURRENT_INDEX 0x0B01u
#define GL_CURRENT_NORMAL 0x0B02u
#define GL_CURRENT_TEXTURE_COORDS 0x0B03u
#define GL_CURRENT_RASTER_COLOR 0x0B04u
#define GL_CURRENT_RASTER_INDEX 0x0B05u
#define GL_CURRENT_RASTER_TEXTURE_COORDS 0x0B06u
#define GL_CURRENT_RASTER_POSITION 0x0B07u
#define GL_CURRENT_RASTER_POSITION_VALID 0x0B08u
#define GL_CURRENT_RASTER_DISTANCE 0x0B09u
#define GL_VIEWPORT 0x0BA2u
#define GL_MODELVIEW_STACK_DEPTH 0x0BA3u
#define GL_PROJECTION_STACK_DEPTH 0x0BA4u
#define GL_TEXTURE_STACK_DEPTH 0x0BA5u
/* Writes sixteen values, column by column, so a translation sits in elements 12, 13 and 14. They
   come from the top of the modelview stack, whatever the current matrix mode is. */
#define GL_MODELVIEW_MATRIX 0x0BA6u
#define GL_PROJECTION_MATRIX 0x0BA7u
#define GL_TEXTURE_MATRIX 0x0BA8u
#define GL_ATTRIB_STACK_DEPTH 0x0BB0u
#define GL_CLIENT_ATTRIB_STACK_DEPTH 0x0BB1u
#define GL_INDEX_CLEAR_VALUE 0x0C20u
#define GL_INDEX_WRITEMASK 0x0C21u
#define GL_COLOR_CLEAR_VALUE 0x0C22u
#define GL_COLOR_WRITEMASK 0x0C23u
#define GL_INDEX_MODE 0x0C30u
#define GL_RGBA_MODE 0x0C31u
#define GL_RENDER_MODE 0x0C40u
#define GL_NAME_STACK_DEPTH 0x0D70u

/* ---- Evaluators ---- */
#define GL_AUTO_NORMAL 0x0D80u
#define GL_MAP1_COLOR_4 0x0D90u
#define GL_MAP1_INDEX 0x0D91u
#define GL_MAP1_NORMAL 0x0D92u
#define GL_MAP1_TEXTURE_COORD_1 0x0D93u
#define GL_MAP1_TEXTURE_COORD_2 0x0D94u
#define GL_MAP1_TEXTURE_COORD_3 0x0D95u
#define GL_MAP1_TEXTURE_COORD_4 0x0D96u
#define GL_MAP1_VERTEX_3 0x0D97u
#define GL_MAP1_VERTEX_4 0x0D98u
/* A two-dimensional target is its one-dimensional partner plus 0x20: 0x0D90 + 0x20 = 0x0DB0, and
   so on up to 0x0D98 and 0x0DB8. The digit that ends a name is the number of components in a
   control point. */
#define GL_MAP2_COLOR_4 0x0DB0u
#define GL_MAP2_INDEX 0x0DB1u
#define GL_MAP2_NORMAL 0x0DB2u
#define GL_MAP2_TEXTURE_COORD_1 0x0DB3u
#define GL_MAP2_TEXTURE_COORD_2 0x0DB4u
#define GL_MAP2_TEXTURE_COORD_3 0x0DB5u
#define GL_MAP2_TEXTURE_COORD_4 0x0DB6u
#define GL_MAP2_VERTEX_3 0x0DB7u
#define GL_MAP2_VERTEX_4 0x0DB8u
#define GL_MAP1_GRID_DOMAIN 0x0DD0u
#define GL_MAP1_GRID_SEGMENTS 0x0DD1u
#define GL_MAP2_GRID_DOMAIN 0x0DD2u
#define GL_MAP2_GRID_SEGMENTS 0x0DD3u
/* A glGetMap query whose size depends on the map: order times components. A GL_MAP1_VERTEX_3 map
   of order 4, a cubic, writes 4 * 3 = 12 values, so read GL_ORDER before sizing the buffer. */
#define GL_COEFF 0x0A00u
#define GL_ORDER 0x0A01u
#define GL_DOMAIN 0x0A02u

/* ---- Hints ---- */
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50u
#define GL_POINT_SMOOTH_HINT 0x0C51u
#define GL_LINE_SMOOTH_HINT 0x0C52u
#define GL_POLYGON_SMOOTH_HINT 0x0C53u
#define GL_FOG_HINT 0x0C54u
#define GL_DONT_CARE 0x1100u
#define GL_FASTEST 0x1101u
#define GL_NICEST 0x1102u

/* ---- Scissor box ---- */
#define GL_SCISSOR_BOX 0x0C10u
/* The scissor limits glClear as well as drawing, so a small box left enabled leaves the rest of
   the window uncleared. */
#define GL_SCISSOR_TEST 0x0C11u

/* ---- Pixel transfer, maps and storage ---- */
#define GL_MAP_COLOR 0x0D10u
#define GL_MAP_STENCIL 0x0D11u
#define GL_INDEX_SHIFT 0x0D12u
#define GL_INDEX_OFFSET 0x0D13u
/* Scale is applied before bias, and the result is clamped to 0..1 in the end: 0.5 with scale 2 and
   bias -0.25 becomes 0.75. */
#define GL_RED_SCALE 0x0D14u
#define GL_RED_BIAS 0x0D15u
#define GL_ZOOM_X 0x0D16u
#define GL_ZOOM_Y 0x0D17u
#define GL_GREEN_SCALE 0x0D18u
#define GL_GREEN_BIAS 0x0D19u
#define GL_BLUE_SCALE 0x0D1Au
#define GL_BLUE_BIAS 0x0D1Bu
#define GL_ALPHA_SCALE 0x0D1Cu
#define GL_ALPHA_BIAS 0x0D1Du
#define GL_DEPTH_SCALE 0x0D1Eu
#define GL_DEPTH_BIAS 0x0D1Fu
#define GL_PIXEL_MAP_I_TO_I 0x0C70u
#define GL_PIXEL_MAP_S_TO_S 0x0C71u
#define GL_PIXEL_MAP_I_TO_R 0x0C72u
#define GL_PIXEL_MAP_I_TO_G 0x0C73u
#define GL_PIXEL_MAP_I_TO_B 0x0C74u
#define GL_PIXEL_MAP_I_TO_A 0x0C75u
#define GL_PIXEL_MAP_R_TO_R 0x0C76u
#define GL_PIXEL_MAP_G_TO_G 0x0C77u
#define GL_PIXEL_MAP_B_TO_B 0x0C78u
#define GL_PIXEL_MAP_A_TO_A 0x0C79u
/* A size query is its map's number plus 0x40: 0x0C70 + 0x40 = 0x0CB0, and so on to 0x0C79 and
   0x0CB9. Read it before glGetPixelMap, which writes that many entries. */
#define GL_PIXEL_MAP_I_TO_I_SIZE 0x0CB0u
#define GL_PIXEL_MAP_S_TO_S_SIZE 0x0CB1u
#define GL_PIXEL_MAP_I_TO_R_SIZE 0x0CB2u
#define GL_PIXEL_MAP_I_TO_G_SIZE 0x0CB3u
#define GL_PIXEL_MAP_I_TO_B_SIZE 0x0CB4u
#define GL_PIXEL_MAP_I_TO_A_SIZE 0x0CB5u
#define GL_PIXEL_MAP_R_TO_R_SIZE 0x0CB6u
#define GL_PIXEL_MAP_G_TO_G_SIZE 0x0CB7u
#define GL_PIXEL_MAP_B_TO_B_SIZE 0x0CB8u
#define GL_PIXEL_MAP_A_TO_A_SIZE 0x0CB9u
#define GL_UNPACK_SWAP_BYTES 0x0CF0u
#define GL_UNPACK_LSB_FIRST 0x0CF1u
#define GL_UNPACK_ROW_LENGTH 0x0CF2u
#define GL_UNPACK_SKIP_ROWS 0x0CF3u
#define GL_UNPACK_SKIP_PIXELS 0x0CF4u
/* Rows in client memory start at multiples of this, 4 by default. A GL_RGB image of bytes 3 pixels
   wide has 9-byte rows that the GL expects 12 bytes apart; tightly packed data needs an alignment
   of 1. */
#define GL_UNPACK_ALIGNMENT 0x0CF5u
/* The PACK settings govern data the GL writes to the program (glReadPixels, glGetTexImage), the
   UNPACK ones data it reads (glDrawPixels, glTexImage2D). Setting one leaves the other unchanged. */
#define GL_PACK_SWAP_BYTES 0x0D00u
#define GL_PACK_LSB_FIRST 0x0D01u
#define GL_PACK_ROW_LENGTH 0x0D02u
#define GL_PACK_SKIP_ROWS 0x0D03u
#define GL_PACK_SKIP_PIXELS 0x0D04u
#define GL_PACK_ALIGNMENT 0x0D05u

/* ---- Texture mapping ---- */
#define GL_TEXTURE_1D 0x0DE0u
#define GL_TEXTURE_2D 0x0DE1u
#define GL_TEXTURE_ENV 0x2300u
#define GL_TEXTURE_ENV_MODE 0x2200u
#define GL_TEXTURE_ENV_COLOR 0x2201u
#define GL_TEXTURE_WRAP_S 0x2802u
#define GL_TEXTURE_WRAP_T 0x2803u
#define GL_TEXTURE_MAG_FILTER 0x2800u
/* Starts as GL_NEAREST_MIPMAP_LINEAR, which needs a full set of mipmap levels. A texture larger
   than 1 x 1 loaded with level 0 alone is then incomplete and drawn as if texturing were off,
   until this is set to GL_NEAREST or GL_LINEAR. */
#define GL_TEXTURE_MIN_FILTER 0x2801u
#define GL_TEXTURE_GEN_S 0x0C60u
#define GL_TEXTURE_GEN_T 0x0C61u
#define GL_TEXTURE_GEN_R 0x0C62u
#define GL_TEXTURE_GEN_Q 0x0C63u
#define GL_TEXTURE_GEN_MODE 0x2500u
#define GL_OBJECT_PLANE 0x2501u
/* Planes given under this name are multiplied by the inverse of the modelview matrix at the time
   of the glTexGen call, so that matrix must be right beforehand. GL_OBJECT_PLANE coefficients are
   stored as given. */
#define GL_EYE_PLANE 0x2502u
#define GL_EYE_LINEAR 0x2400u
#define GL_OBJECT_LINEAR 0x2401u
#define GL_SPHERE_MAP 0x2402u
#define GL_S 0x2000u
#define GL_T 0x2001u
#define GL_R 0x2002u
#define GL_Q 0x2003u
#define GL_MODULATE 0x2100u
#define GL_DECAL 0x2101u
#define GL_NEAREST 0x2600u
#define GL_LINEAR 0x2601u
#define GL_NEAREST_MIPMAP_NEAREST 0x2700u
#define GL_LINEAR_MIPMAP_NEAREST 0x2701u
/* The first word is the filter inside a mipmap level, the last the one between levels: this takes
   the nearest texel from two levels and blends them. The four mipmap names suit minification and
   are errors for GL_TEXTURE_MAG_FILTER. */
#define GL_NEAREST_MIPMAP_LINEAR 0x2702u
#define GL_LINEAR_MIPMAP_LINEAR 0x2703u
#define GL_CLAMP 0x2900u
/* Keeps the fractional part of the coordinate: 2.25 samples at 0.25 and -0.25 at 0.75. GL_CLAMP
   limits it to 0..1 instead, where linear filtering at the edge can mix in the border colour. */
#define GL_REPEAT 0x2901u
#define GL_TEXTURE_WIDTH 0x1000u
#define GL_TEXTURE_HEIGHT 0x1001u
#define GL_TEXTURE_COMPONENTS 0x1003u
#define GL_TEXTURE_INTERNAL_FORMAT 0x1003u
#define GL_TEXTURE_BORDER_COLOR 0x1004u
#define GL_TEXTURE_BORDER 0x1005u
#define GL_TEXTURE_RED_SIZE 0x805Cu
#define GL_TEXTURE_GREEN_SIZE 0x805Du
#define GL_TEXTURE_BLUE_SIZE 0x805Eu
#define GL_TEXTURE_ALPHA_SIZE 0x805Fu
#define GL_TEXTURE_LUMINANCE_SIZE 0x8060u
#define GL_TEXTURE_INTENSITY_SIZE 0x8061u
#define GL_PROXY_TEXTURE_1D 0x8063u
/* A proxy tests whether an image would fit without loading texels: call glTexImage2D on it, then
   read GL_TEXTURE_WIDTH of that level. A width of 0 means the image is not supported. */
#define GL_PROXY_TEXTURE_2D 0x8064u
#define GL_TEXTURE_PRIORITY 0x8066u
#define GL_TEXTURE_RESIDENT 0x8067u
#define GL_TEXTURE_BINDING_1D 0x8068u
#define GL_TEXTURE_BINDING_2D 0x8069u

/* ---- Internal texture formats ---- */
#define GL_ALPHA4 0x803Bu
/* Sized formats are requests. The GL may store another resolution, which the GL_TEXTURE_*_SIZE
   queries report. */
#define GL_ALPHA8 0x803Cu
#define GL_ALPHA12 0x803Du
#define GL_ALPHA16 0x803Eu
#define GL_LUMINANCE4 0x803Fu
#define GL_LUMINANCE8 0x8040u
#define GL_LUMINANCE12 0x8041u
#define GL_LUMINANCE16 0x8042u
#define GL_LUMINANCE4_ALPHA4 0x8043u
#define GL_LUMINANCE6_ALPHA2 0x8044u
#define GL_LUMINANCE8_ALPHA8 0x8045u
#define GL_LUMINANCE12_ALPHA4 0x8046u
#define GL_LUMINANCE12_ALPHA12 0x8047u
#define GL_LUMINANCE16_ALPHA16 0x8048u
/* One stored value stands for red, green, blue and alpha alike, whereas GL_LUMINANCE fills the
   three colours and leaves alpha at 1. */
#define GL_INTENSITY 0x8049u
#define GL_INTENSITY4 0x804Au
#define GL_INTENSITY8 0x804Bu
#define GL_INTENSITY12 0x804Cu
#define GL_INTENSITY16 0x804Du
#define GL_R3_G3_B2 0x2A10u
#define GL_RGB4 0x804Fu
#define GL_RGB5 0x8050u
#define GL_RGB8 0x8051u
#define GL_RGB10 0x8052u
#define GL_RGB12 0x8053u
#define GL_RGB16 0x8054u
#define GL_RGBA2 0x8055u
#define GL_RGBA4 0x8056u
#define GL_RGB5_A1 0x8057u
#define GL_RGBA8 0x8058u
#define GL_RGB10_A2 0x8059u
#define GL_RGBA12 0x805Au
#define GL_RGBA16 0x805Bu

/* ---- Strings ---- */
#define GL_VENDOR 0x1F00u
#define GL_RENDERER 0x1F01u
#define GL_VERSION 0x1F02u
/* The names are separated by spaces. Compare whole words: a plain substring search also matches an
   extension whose name merely begins with the wanted one. */
#define GL_EXTENSIONS 0x1F03u

/* ---- Errors ---- */
#define GL_NO_ERROR 0x0000u
/* An error stays recorded until glGetError returns and clears it, so one found late may belong to
   a much earlier call. Apart from GL_OUT_OF_MEMORY, the command that raised it is ignored. */
#define GL_INVALID_ENUM 0x0500u
#define GL_INVALID_VALUE 0x0501u
#define GL_INVALID_OPERATION 0x0502u
#define GL_STACK_OVERFLOW 0x0503u
#define GL_STACK_UNDERFLOW 0x0504u
#define GL_OUT_OF_MEMORY 0x0505u

/* ---- Attribute bits (glPushAttrib) ---- */
#define GL_CURRENT_BIT 0x0001u
#define GL_POINT_BIT 0x0002u
#define GL_LINE_BIT 0x0004u
#define GL_POLYGON_BIT 0x0008u
#define GL_POLYGON_STIPPLE_BIT 0x0010u
#define GL_PIXEL_MODE_BIT 0x0020u
#define GL_LIGHTING_BIT 0x0040u
#define GL_FOG_BIT 0x0080u
/* A bit with two uses: glClear takes it to clear the buffer, glPushAttrib to save the related
   state. glClear accepts the colour, depth, accumulation and stencil bits; others raise
   GL_INVALID_VALUE. */
#define GL_DEPTH_BUFFER_BIT 0x0100u
#define GL_ACCUM_BUFFER_BIT 0x0200u
#define GL_STENCIL_BUFFER_BIT 0x0400u
#define GL_VIEWPORT_BIT 0x0800u
#define GL_TRANSFORM_BIT 0x1000u
#define GL_ENABLE_BIT 0x2000u
#define GL_COLOR_BUFFER_BIT 0x4000u
#define GL_HINT_BIT 0x8000u
#define GL_EVAL_BIT 0x00010000u
#define GL_LIST_BIT 0x00020000u
#define GL_TEXTURE_BIT 0x00040000u
#define GL_SCISSOR_BIT 0x00080000u
/* The twenty bits above taken together, 1 << 0 to 1 << 19, which is (1 << 20) - 1. */
#define GL_ALL_ATTRIB_BITS 0x000FFFFFu

/* ---- Client attribute bits (glPushClientAttrib) ---- */
#define GL_CLIENT_PIXEL_STORE_BIT 0x0001u
#define GL_CLIENT_VERTEX_ARRAY_BIT 0x0002u
/* The client bits overlap the server ones in value: 0x0001 is GL_CURRENT_BIT to glPushAttrib and
   GL_CLIENT_PIXEL_STORE_BIT to glPushClientAttrib. The two stacks are separate, so a push must be
   matched by the pop of its own kind. */
#define GL_CLIENT_ALL_ATTRIB_BITS 0xFFFFFFFFu

/* ---- extensions the driver answers (GL_EXTENSIONS) ---- */
#define GL_EXT_bgra 1
/* Lets a program test with #ifdef that the declarations exist at compile time. Before using the
   extension it still has to find the name in GL_EXTENSIONS at run time. */
#define GL_EXT_point_parameters 1
#define GL_EXT_paletted_texture 1
#define GL_EXT_shared_texture_palette 1
#define GL_KTX_buffer_region 1
#define GL_WIN_swap_hint 1

/* GL_EXT_bgra: pixel formats with blue first. */
#define GL_BGR_EXT 0x80E0u
#define GL_BGRA_EXT 0x80E1u

/* GL_EXT_point_parameters */
#define GL_POINT_SIZE_MIN_EXT 0x8126u
#define GL_POINT_SIZE_MAX_EXT 0x8127u
#define GL_POINT_FADE_THRESHOLD_SIZE_EXT 0x8128u
/* Three coefficients a, b, c that scale the point size by sqrt(1 / (a + b * d + c * d * d)). With
   0, 0, 0.25 at distance 4 the factor is sqrt(1 / 4) = 0.5, so size 8 becomes 4. */
#define GL_DISTANCE_ATTENUATION_EXT 0x8129u
/* The type to cast a wglGetProcAddress result to. The lookup needs a current context and gives
   null when the entry is unavailable, so test the pointer before calling through it. */
typedef void (*PFNGLPOINTPARAMETERFEXTPROC)(GLenum pname, GLfloat param);
typedef void (*PFNGLPOINTPARAMETERFVEXTPROC)(GLenum pname, const GLfloat* params);

/* GL_EXT_paletted_texture */
#define GL_COLOR_TABLE_FORMAT_EXT 0x80D8u
#define GL_COLOR_TABLE_WIDTH_EXT 0x80D9u
#define GL_COLOR_TABLE_RED_SIZE_EXT 0x80DAu
#define GL_COLOR_TABLE_GREEN_SIZE_EXT 0x80DBu
#define GL_COLOR_TABLE_BLUE_SIZE_EXT 0x80DCu
#define GL_COLOR_TABLE_ALPHA_SIZE_EXT 0x80DDu
#define GL_COLOR_TABLE_LUMINANCE_SIZE_EXT 0x80DEu
#define GL_COLOR_TABLE_INTENSITY_SIZE_EXT 0x80DFu
#define GL_COLOR_INDEX1_EXT 0x80E2u
#define GL_COLOR_INDEX2_EXT 0x80E3u
#define GL_COLOR_INDEX4_EXT 0x80E4u
/* Texels are 8-bit indices into a colour table, which can use 2^8 = 256 entries;
   GL_COLOR_INDEX4_EXT reaches 16. The colours are loaded separately, so a palette change needs no
   new texels. */
#define GL_COLOR_INDEX8_EXT 0x80E5u
#define GL_COLOR_INDEX12_EXT 0x80E6u
#define GL_COLOR_INDEX16_EXT 0x80E7u
typedef void (*PFNGLCOLORTABLEEXTPROC)(GLenum target, GLenum internalFormat, GLsizei width,
                                       GLenum format, GLenum type, const GLvoid* table);
typedef void (*PFNGLCOLORSUBTABLEEXTPROC)(GLenum target, GLsizei start, GLsizei count,
                                          GLenum format, GLenum type, const GLvoid* table);
typedef void (*PFNGLGETCOLORTABLEEXTPROC)(GLenum target, GLenum format, GLenum type, GLvoid* table);
typedef void (*PFNGLGETCOLORTABLEPARAMETERIVEXTPROC)(GLenum target, GLenum pname, GLint* params);
typedef void (*PFNGLGETCOLORTABLEPARAMETERFVEXTPROC)(GLenum target, GLenum pname, GLfloat* params);

/* GL_EXT_shared_texture_palette */
#define GL_SHARED_TEXTURE_PALETTE_EXT 0x81FBu

/* GL_KTX_buffer_region: the buffer a region saves. */
#define GL_KTX_FRONT_REGION 0x0000u
#define GL_KTX_BACK_REGION 0x0001u
#define GL_KTX_Z_REGION 0x0002u
#define GL_KTX_STENCIL_REGION 0x0003u
/* type is one of the four GL_KTX_*_REGION values, and the GLuint returned names the region in the
   read, draw and delete calls. */
typedef GLuint (*PFNGLNEWBUFFERREGIONPROC)(GLenum type);
typedef void (*PFNGLDELETEBUFFERREGIONPROC)(GLuint region);
typedef void (*PFNGLREADBUFFERREGIONPROC)(GLuint region, GLint x, GLint y, GLsizei width,
                                          GLsizei height);
typedef void (*PFNGLDRAWBUFFERREGIONPROC)(GLuint region, GLint x, GLint y, GLsizei width,
                                          GLsizei height, GLint xDest, GLint yDest);
typedef GLuint (*PFNGLBUFFERREGIONENABLEDPROC)(void);

/* GL_WIN_swap_hint: the rectangles the next swap must copy. */
typedef void (*PFNGLADDSWAPHINTRECTWINPROC)(GLint x, GLint y, GLsizei width, GLsizei height);

/* ---- enumerants of other extensions that the driver's state knows, though it does not name the
 * extensions: the blend colour, equation and factors, and a sized internal format ---- */
#define GL_CONSTANT_COLOR_EXT 0x8001u
#define GL_ONE_MINUS_CONSTANT_COLOR_EXT 0x8002u
#define GL_CONSTANT_ALPHA_EXT 0x8003u
#define GL_ONE_MINUS_CONSTANT_ALPHA_EXT 0x8004u
#define GL_BLEND_COLOR_EXT 0x8005u
#define GL_FUNC_ADD_EXT 0x8006u
#define GL_MIN_EXT 0x8007u
#define GL_MAX_EXT 0x8008u
#define GL_BLEND_EQUATION_EXT 0x8009u
/* Source term minus destination term; GL_FUNC_REVERSE_SUBTRACT_EXT swaps them. With terms 0.7 and
   0.2 the first gives 0.5, the second -0.5, which is clamped to 0. GL_MIN_EXT and GL_MAX_EXT
   ignore the blend factors. */
#define GL_FUNC_SUBTRACT_EXT 0x800Au
#define GL_FUNC_REVERSE_SUBTRACT_EXT 0x800Bu
#define GL_RGB2_EXT 0x804Eu

/* ---- the entry points, in alphabetical order ---- */
GLAPI void glAccum(GLenum op, GLfloat value);
GLAPI void glAlphaFunc(GLenum func, GLclampf ref);
/* Returns GL_TRUE when the named textures are all resident, and then leaves residences untouched.
   The array is filled when the answer is GL_FALSE, so check the result before reading it. */
GLAPI GLboolean glAreTexturesResident(GLsizei n, const GLuint* textures, GLboolean* residences);
GLAPI void glArrayElement(GLint i);
/* Between this and glEnd the GL accepts vertex data and a few related calls. State changes such as
   glEnable or glBindTexture raise GL_INVALID_OPERATION there, and so does a nested glBegin. */
GLAPI void glBegin(GLenum mode);
GLAPI void glBindTexture(GLenum target, GLuint texture);
/* Moves the raster position by xmove, ymove after drawing, which lets characters follow each
   other. With a width and height of 0 it draws nothing but still moves the position. */
GLAPI void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                    GLfloat ymove, const GLubyte* bitmap);
GLAPI void glBlendFunc(GLenum sfactor, GLenum dfactor);
GLAPI void glCallList(GLuint list);
GLAPI void glCallLists(GLsizei n, GLenum type, const GLvoid* lists);
GLAPI void glClear(GLbitfield mask);
GLAPI void glClearAccum(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
GLAPI void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
GLAPI void glClearDepth(GLclampd depth);
GLAPI void glClearIndex(GLfloat c);
GLAPI void glClearStencil(GLint s);
GLAPI void glClipPlane(GLenum plane, const GLdouble* equation);
/* Integer colours are mapped onto the full range: signed bytes by (2c + 1) / 255, so 127 gives
   1.0, unsigned ones by c / 255. A 1 here is therefore almost black, unlike the 1.0 of glColor3f. */
GLAPI void glColor3b(GLbyte red, GLbyte green, GLbyte blue);
GLAPI void glColor3bv(const GLbyte* v);
GLAPI void glColor3d(GLdouble red, GLdouble green, GLdouble blue);
GLAPI void glColor3dv(const GLdouble* v);
GLAPI void glColor3f(GLfloat red, GLfloat green, GLfloat blue);
GLAPI void glColor3fv(const GLfloat* v);
GLAPI void glColor3i(GLint red, GLint green, GLint blue);
GLAPI void glColor3iv(const GLint* v);
GLAPI void glColor3s(GLshort red, GLshort green, GLshort blue);
GLAPI void glColor3sv(const GLshort* v);
GLAPI void glColor3ub(GLubyte red, GLubyte green, GLubyte blue);
GLAPI void glColor3ubv(const GLubyte* v);
GLAPI void glColor3ui(GLuint red, GLuint green, GLuint blue);
GLAPI void glColor3uiv(const GLuint* v);
GLAPI void glColor3us(GLushort red, GLushort green, GLushort blue);
GLAPI void glColor3usv(const GLushort* v);
GLAPI void glColor4b(GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha);
GLAPI void glColor4bv(const GLbyte* v);
GLAPI void glColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha);
GLAPI void glColor4dv(const GLdouble* v);
GLAPI void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
GLAPI void glColor4fv(const GLfloat* v);
GLAPI void glColor4i(GLint red, GLint green, GLint blue, GLint alpha);
GLAPI void glColor4iv(const GLint* v);
GLAPI void glColor4s(GLshort red, GLshort green, GLshort blue, GLshort alpha);
GLAPI void glColor4sv(const GLshort* v);
GLAPI void glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
GLAPI void glColor4ubv(const GLubyte* v);
GLAPI void glColor4ui(GLuint red, GLuint green, GLuint blue, GLuint alpha);
GLAPI void glColor4uiv(const GLuint* v);
GLAPI void glColor4us(GLushort red, GLushort green, GLushort blue, GLushort alpha);
GLAPI void glColor4usv(const GLushort* v);
GLAPI void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
GLAPI void glColorMaterial(GLenum face, GLenum mode);
GLAPI void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
GLAPI void glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
GLAPI void glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                            GLsizei width, GLint border);
GLAPI void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                            GLsizei width, GLsizei height, GLint border);
GLAPI void glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                               GLsizei width);
GLAPI void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                               GLint y, GLsizei width, GLsizei height);
GLAPI void glCullFace(GLenum mode);
GLAPI void glDeleteLists(GLuint list, GLsizei range);
GLAPI void glDeleteTextures(GLsizei n, const GLuint* textures);
GLAPI void glDepthFunc(GLenum func);
GLAPI void glDepthMask(GLboolean flag);
GLAPI void glDepthRange(GLclampd zNear, GLclampd zFar);
GLAPI void glDisable(GLenum cap);
GLAPI void glDisableClientState(GLenum array);
GLAPI void glDrawArrays(GLenum mode, GLint first, GLsizei count);
GLAPI void glDrawBuffer(GLenum mode);
/* type describes the indices and must be GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT; a
   signed type raises GL_INVALID_ENUM. With bytes, the highest vertex that can be reached is 255. */
GLAPI void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
GLAPI void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const GLvoid* pixels);
GLAPI void glEdgeFlag(GLboolean flag);
GLAPI void glEdgeFlagPointer(GLsizei stride, const GLvoid* pointer);
GLAPI void glEdgeFlagv(const GLboolean* flag);
GLAPI void glEnable(GLenum cap);
GLAPI void glEnableClientState(GLenum array);
GLAPI void glEnd(void);
GLAPI void glEndList(void);
GLAPI void glEvalCoord1d(GLdouble u);
GLAPI void glEvalCoord1dv(const GLdouble* u);
GLAPI void glEvalCoord1f(GLfloat u);
GLAPI void glEvalCoord1fv(const GLfloat* u);
GLAPI void glEvalCoord2d(GLdouble u, GLdouble v);
GLAPI void glEvalCoord2dv(const GLdouble* u);
GLAPI void glEvalCoord2f(GLfloat u, GLfloat v);
GLAPI void glEvalCoord2fv(const GLfloat* u);
GLAPI void glEvalMesh1(GLenum mode, GLint i1, GLint i2);
GLAPI void glEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
GLAPI void glEvalPoint1(GLint i);
GLAPI void glEvalPoint2(GLint i, GLint j);
GLAPI void glFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer);
GLAPI void glFinish(void);
GLAPI void glFlush(void);
GLAPI void glFogf(GLenum pname, GLfloat param);
GLAPI void glFogfv(GLenum pname, const GLfloat* params);
GLAPI void glFogi(GLenum pname, GLint param);
GLAPI void glFogiv(GLenum pname, const GLint* params);
GLAPI void glFrontFace(GLenum mode);
/* zNear and zFar are distances in front of the eye and must both be positive, or GL_INVALID_VALUE
   results. Depth precision falls as zFar / zNear grows, so moving zNear out helps more than
   pulling zFar in. */
GLAPI void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                     GLdouble zFar);
/* Returns the first of range consecutive unused names, or 0 when it cannot reserve them. A request
   for 96 that returns 10 reserves 10 to 105. */
GLAPI GLuint glGenLists(GLsizei range);
GLAPI void glGenTextures(GLsizei n, GLuint* textures);
GLAPI void glGetBooleanv(GLenum pname, GLboolean* params);
GLAPI void glGetClipPlane(GLenum plane, GLdouble* equation);
GLAPI void glGetDoublev(GLenum pname, GLdouble* params);
GLAPI GLenum glGetError(void);
GLAPI void glGetFloatv(GLenum pname, GLfloat* params);
GLAPI void glGetIntegerv(GLenum pname, GLint* params);
GLAPI void glGetLightfv(GLenum light, GLenum pname, GLfloat* params);
GLAPI void glGetLightiv(GLenum light, GLenum pname, GLint* params);
GLAPI void glGetMapdv(GLenum target, GLenum query, GLdouble* v);
GLAPI void glGetMapfv(GLenum target, GLenum query, GLfloat* v);
GLAPI void glGetMapiv(GLenum target, GLenum query, GLint* v);
GLAPI void glGetMaterialfv(GLenum face, GLenum pname, GLfloat* params);
GLAPI void glGetMaterialiv(GLenum face, GLenum pname, GLint* params);
GLAPI void glGetPixelMapfv(GLenum map, GLfloat* values);
GLAPI void glGetPixelMapuiv(GLenum map, GLuint* values);
GLAPI void glGetPixelMapusv(GLenum map, GLushort* values);
GLAPI void glGetPointerv(GLenum pname, GLvoid** params);
GLAPI void glGetPolygonStipple(GLubyte* mask);
GLAPI const GLubyte* glGetString(GLenum name);
GLAPI void glGetTexEnvfv(GLenum target, GLenum pname, GLfloat* params);
GLAPI void glGetTexEnviv(GLenum target, GLenum pname, GLint* params);
GLAPI void glGetTexGendv(GLenum coord, GLenum pname, GLdouble* params);
GLAPI void glGetTexGenfv(GLenum coord, GLenum pname, GLfloat* params);
GLAPI void glGetTexGeniv(GLenum coord, GLenum pname, GLint* params);
GLAPI void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);
GLAPI void glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat* params);
GLAPI void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params);
GLAPI void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params);
GLAPI void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params);
GLAPI void glHint(GLenum target, GLenum mode);
GLAPI void glIndexd(GLdouble c);
GLAPI void glIndexdv(const GLdouble* c);
GLAPI void glIndexf(GLfloat c);
GLAPI void glIndexfv(const GLfloat* c);
GLAPI void glIndexi(GLint c);
GLAPI void glIndexiv(const GLint* c);
GLAPI void glIndexMask(GLuint mask);
GLAPI void glIndexPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
GLAPI void glIndexs(GLshort c);
GLAPI void glIndexsv(const GLshort* c);
GLAPI void glIndexub(GLubyte c);
GLAPI void glIndexubv(const GLubyte* c);
GLAPI void glInitNames(void);
/* Sets array pointers and also switches arrays on or off to suit the format: GL_V3F disables the
   colour, normal and texture coordinate arrays. Earlier client-array setup must be repeated
   afterwards if it is still wanted. */
GLAPI void glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer);
GLAPI GLboolean glIsEnabled(GLenum cap);
GLAPI GLboolean glIsList(GLuint list);
GLAPI GLboolean glIsTexture(GLuint texture);
GLAPI void glLightf(GLenum light, GLenum pname, GLfloat param);
GLAPI void glLightfv(GLenum light, GLenum pname, const GLfloat* params);
GLAPI void glLighti(GLenum light, GLenum pname, GLint param);
GLAPI void glLightiv(GLenum light, GLenum pname, const GLint* params);
GLAPI void glLightModelf(GLenum pname, GLfloat param);
GLAPI void glLightModelfv(GLenum pname, const GLfloat* params);
GLAPI void glLightModeli(GLenum pname, GLint param);
GLAPI void glLightModeliv(GLenum pname, const GLint* params);
GLAPI void glLineStipple(GLint factor, GLushort pattern);
GLAPI void glLineWidth(GLfloat width);
GLAPI void glListBase(GLuint base);
GLAPI void glLoadIdentity(void);
GLAPI void glLoadMatrixd(const GLdouble* m);
GLAPI void glLoadMatrixf(const GLfloat* m);
GLAPI void glLoadName(GLuint name);
GLAPI void glLogicOp(GLenum opcode);
/* stride counts GLdouble values, not bytes: packed three-component points use 3. order is the
   number of control points, one more than the degree, and u1 must differ from u2. */
GLAPI void glMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                   const GLdouble* points);
GLAPI void glMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                   const GLfloat* points);
/* The two strides allow either layout of the grid. For 4 x 4 packed points of three components
   with v running fastest, vstride is 3 and ustride is 4 * 3 = 12. */
GLAPI void glMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                   GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points);
GLAPI void glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                   GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points);
GLAPI void glMapGrid1d(GLint un, GLdouble u1, GLdouble u2);
GLAPI void glMapGrid1f(GLint un, GLfloat u1, GLfloat u2);
GLAPI void glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2);
GLAPI void glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2);
GLAPI void glMaterialf(GLenum face, GLenum pname, GLfloat param);
GLAPI void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params);
GLAPI void glMateriali(GLenum face, GLenum pname, GLint param);
GLAPI void glMaterialiv(GLenum face, GLenum pname, const GLint* params);
GLAPI void glMatrixMode(GLenum mode);
GLAPI void glMultMatrixd(const GLdouble* m);
GLAPI void glMultMatrixf(const GLfloat* m);
GLAPI void glNewList(GLuint list, GLenum mode);
GLAPI void glNormal3b(GLbyte nx, GLbyte ny, GLbyte nz);
GLAPI void glNormal3bv(const GLbyte* v);
GLAPI void glNormal3d(GLdouble nx, GLdouble ny, GLdouble nz);
GLAPI void glNormal3dv(const GLdouble* v);
GLAPI void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz);
GLAPI void glNormal3fv(const GLfloat* v);
GLAPI void glNormal3i(GLint nx, GLint ny, GLint nz);
GLAPI void glNormal3iv(const GLint* v);
GLAPI void glNormal3s(GLshort nx, GLshort ny, GLshort nz);
GLAPI void glNormal3sv(const GLshort* v);
GLAPI void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
/* Unlike glFrustum, zNear and zFar may be zero or negative, which puts a plane at or behind the
   viewer. They must still differ, as must left from right and bottom from top. */
GLAPI void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                   GLdouble zFar);
GLAPI void glPassThrough(GLfloat token);
GLAPI void glPixelMapfv(GLenum map, GLint mapsize, const GLfloat* values);
GLAPI void glPixelMapuiv(GLenum map, GLint mapsize, const GLuint* values);
GLAPI void glPixelMapusv(GLenum map, GLint mapsize, const GLushort* values);
GLAPI void glPixelStoref(GLenum pname, GLfloat param);
GLAPI void glPixelStorei(GLenum pname, GLint param);
GLAPI void glPixelTransferf(GLenum pname, GLfloat param);
GLAPI void glPixelTransferi(GLenum pname, GLint param);
GLAPI void glPixelZoom(GLfloat xfactor, GLfloat yfactor);
GLAPI void glPointSize(GLfloat size);
GLAPI void glPolygonMode(GLenum face, GLenum mode);
GLAPI void glPolygonOffset(GLfloat factor, GLfloat units);
GLAPI void glPolygonStipple(const GLubyte* mask);
GLAPI void glPopAttrib(void);
GLAPI void glPopClientAttrib(void);
GLAPI void glPopMatrix(void);
GLAPI void glPopName(void);
GLAPI void glPrioritizeTextures(GLsizei n, const GLuint* textures, const GLclampf* priorities);
GLAPI void glPushAttrib(GLbitfield mask);
GLAPI void glPushClientAttrib(GLbitfield mask);
GLAPI void glPushMatrix(void);
GLAPI void glPushName(GLuint name);
/* The point goes through the modelview and projection matrices like a vertex. If it is clipped,
   the raster position becomes invalid, and glBitmap, glDrawPixels and glCopyPixels draw nothing
   until a valid one is set. */
GLAPI void glRasterPos2d(GLdouble x, GLdouble y);
GLAPI void glRasterPos2dv(const GLdouble* v);
GLAPI void glRasterPos2f(GLfloat x, GLfloat y);
GLAPI void glRasterPos2fv(const GLfloat* v);
GLAPI void glRasterPos2i(GLint x, GLint y);
GLAPI void glRasterPos2iv(const GLint* v);
GLAPI void glRasterPos2s(GLshort x, GLshort y);
GLAPI void glRasterPos2sv(const GLshort* v);
GLAPI void glRasterPos3d(GLdouble x, GLdouble y, GLdouble z);
GLAPI void glRasterPos3dv(const GLdouble* v);
GLAPI void glRasterPos3f(GLfloat x, GLfloat y, GLfloat z);
GLAPI void glRasterPos3fv(const GLfloat* v);
GLAPI void glRasterPos3i(GLint x, GLint y, GLint z);
GLAPI void glRasterPos3iv(const GLint* v);
GLAPI void glRasterPos3s(GLshort x, GLshort y, GLshort z);
GLAPI void glRasterPos3sv(const GLshort* v);
GLAPI void glRasterPos4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w);
GLAPI void glRasterPos4dv(const GLdouble* v);
GLAPI void glRasterPos4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
GLAPI void glRasterPos4fv(const GLfloat* v);
GLAPI void glRasterPos4i(GLint x, GLint y, GLint z, GLint w);
GLAPI void glRasterPos4iv(const GLint* v);
GLAPI void glRasterPos4s(GLshort x, GLshort y, GLshort z, GLshort w);
GLAPI void glRasterPos4sv(const GLshort* v);
GLAPI void glReadBuffer(GLenum mode);
GLAPI void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        GLvoid* pixels);
GLAPI void glRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2);
GLAPI void glRectdv(const GLdouble* v1, const GLdouble* v2);
GLAPI void glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
GLAPI void glRectfv(const GLfloat* v1, const GLfloat* v2);
GLAPI void glRecti(GLint x1, GLint y1, GLint x2, GLint y2);
GLAPI void glRectiv(const GLint* v1, const GLint* v2);
GLAPI void glRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2);
GLAPI void glRectsv(const GLshort* v1, const GLshort* v2);
GLAPI GLint glRenderMode(GLenum mode);
/* The angle is in degrees. The rotation is multiplied onto the right of the current matrix, so of
   several transform calls the last one issued acts on the vertices first. */
GLAPI void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
GLAPI void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
GLAPI void glScaled(GLdouble x, GLdouble y, GLdouble z);
GLAPI void glScalef(GLfloat x, GLfloat y, GLfloat z);
GLAPI void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
GLAPI void glSelectBuffer(GLsizei size, GLuint* buffer);
GLAPI void glShadeModel(GLenum mode);
GLAPI void glStencilFunc(GLenum func, GLint ref, GLuint mask);
GLAPI void glStencilMask(GLuint mask);
/* The arguments follow the order of the tests: stencil failed, stencil passed but depth failed,
   both passed. With the depth test disabled, a passing stencil test uses zpass. */
GLAPI void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
GLAPI void glTexCoord1d(GLdouble s);
GLAPI void glTexCoord1dv(const GLdouble* v);
GLAPI void glTexCoord1f(GLfloat s);
GLAPI void glTexCoord1fv(const GLfloat* v);
GLAPI void glTexCoord1i(GLint s);
GLAPI void glTexCoord1iv(const GLint* v);
GLAPI void glTexCoord1s(GLshort s);
GLAPI void glTexCoord1sv(const GLshort* v);
GLAPI void glTexCoord2d(GLdouble s, GLdouble t);
GLAPI void glTexCoord2dv(const GLdouble* v);
GLAPI void glTexCoord2f(GLfloat s, GLfloat t);
GLAPI void glTexCoord2fv(const GLfloat* v);
GLAPI void glTexCoord2i(GLint s, GLint t);
GLAPI void glTexCoord2iv(const GLint* v);
GLAPI void glTexCoord2s(GLshort s, GLshort t);
GLAPI void glTexCoord2sv(const GLshort* v);
GLAPI void glTexCoord3d(GLdouble s, GLdouble t, GLdouble r);
GLAPI void glTexCoord3dv(const GLdouble* v);
GLAPI void glTexCoord3f(GLfloat s, GLfloat t, GLfloat r);
GLAPI void glTexCoord3fv(const GLfloat* v);
GLAPI void glTexCoord3i(GLint s, GLint t, GLint r);
GLAPI void glTexCoord3iv(const GLint* v);
GLAPI void glTexCoord3s(GLshort s, GLshort t, GLshort r);
GLAPI void glTexCoord3sv(const GLshort* v);
GLAPI void glTexCoord4d(GLdouble s, GLdouble t, GLdouble r, GLdouble q);
GLAPI void glTexCoord4dv(const GLdouble* v);
GLAPI void glTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
GLAPI void glTexCoord4fv(const GLfloat* v);
GLAPI void glTexCoord4i(GLint s, GLint t, GLint r, GLint q);
GLAPI void glTexCoord4iv(const GLint* v);
GLAPI void glTexCoord4s(GLshort s, GLshort t, GLshort r, GLshort q);
GLAPI void glTexCoord4sv(const GLshort* v);
GLAPI void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
GLAPI void glTexEnvf(GLenum target, GLenum pname, GLfloat param);
GLAPI void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params);
GLAPI void glTexEnvi(GLenum target, GLenum pname, GLint param);
GLAPI void glTexEnviv(GLenum target, GLenum pname, const GLint* params);
GLAPI void glTexGend(GLenum coord, GLenum pname, GLdouble param);
GLAPI void glTexGendv(GLenum coord, GLenum pname, const GLdouble* params);
GLAPI void glTexGenf(GLenum coord, GLenum pname, GLfloat param);
GLAPI void glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params);
GLAPI void glTexGeni(GLenum coord, GLenum pname, GLint param);
GLAPI void glTexGeniv(GLenum coord, GLenum pname, const GLint* params);
/* internalformat is a GLint, unlike the GLenum of glCopyTexImage1D, because it may also be a plain
   component count from 1 to 4. A null pixels reserves the image and leaves its texels undefined. */
GLAPI void glTexImage1D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                        GLint border, GLenum format, GLenum type, const GLvoid* pixels);
GLAPI void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                        GLsizei height, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels);
GLAPI void glTexParameterf(GLenum target, GLenum pname, GLfloat param);
GLAPI void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params);
GLAPI void glTexParameteri(GLenum target, GLenum pname, GLint param);
GLAPI void glTexParameteriv(GLenum target, GLenum pname, const GLint* params);
/* Replaces texels of an image that glTexImage1D has already defined, keeping its size and format.
   xoffset + width beyond the image raises GL_INVALID_VALUE. */
GLAPI void glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                           GLenum type, const GLvoid* pixels);
GLAPI void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                           GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
GLAPI void glTranslated(GLdouble x, GLdouble y, GLdouble z);
GLAPI void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
GLAPI void glVertex2d(GLdouble x, GLdouble y);
GLAPI void glVertex2dv(const GLdouble* v);
GLAPI void glVertex2f(GLfloat x, GLfloat y);
GLAPI void glVertex2fv(const GLfloat* v);
GLAPI void glVertex2i(GLint x, GLint y);
GLAPI void glVertex2iv(const GLint* v);
GLAPI void glVertex2s(GLshort x, GLshort y);
GLAPI void glVertex2sv(const GLshort* v);
GLAPI void glVertex3d(GLdouble x, GLdouble y, GLdouble z);
GLAPI void glVertex3dv(const GLdouble* v);
GLAPI void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
GLAPI void glVertex3fv(const GLfloat* v);
GLAPI void glVertex3i(GLint x, GLint y, GLint z);
GLAPI void glVertex3iv(const GLint* v);
GLAPI void glVertex3s(GLshort x, GLshort y, GLshort z);
GLAPI void glVertex3sv(const GLshort* v);
GLAPI void glVertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w);
GLAPI void glVertex4dv(const GLdouble* v);
GLAPI void glVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
GLAPI void glVertex4fv(const GLfloat* v);
GLAPI void glVertex4i(GLint x, GLint y, GLint z, GLint w);
GLAPI void glVertex4iv(const GLint* v);
GLAPI void glVertex4s(GLshort x, GLshort y, GLshort z, GLshort w);
GLAPI void glVertex4sv(const GLshort* v);
/* stride is the byte distance between the starts of two vertices, and 0 means tightly packed:
   three floats step by 12. The data is read when drawing, so the memory must stay valid until
   then. */
GLAPI void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
/* x and y give the lower left corner, not the upper left. A normalised x of 0.5 in a viewport of x
   0 and width 640 lands at (0.5 + 1) * 320 = 480. */
GLAPI void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

#ifdef __cplusplus
}
#endif

#endif /* KVX_GL_GL_H */

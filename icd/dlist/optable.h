// The op table of the display lists: one row per opcode, from which the list compiler writes
// its ops, the walk's generic executors read them back, the payload sizes are known and the
// dump prints them.
//
// X(Op, Name, Bytes, Kind, Fields...): the op's number and name (its executor is __glExec<Name>),
// its size in bytes with the opcode word (for an op with a variable part: the fixed part), how
// its generic executor calls the command, and the types of its fixed payload fields in order.
// Fields lie at their natural offsets (at most 4-byte aligned, as on the 32-bit target) and the
// payload is padded to a whole word. Kinds:
//   Args   the executor calls __glImm<Name> with the fields
//   Vec    the executor calls __glImm<Name>v with the payload's address
//   Rect   the executor calls __glImm<Name>v with the payload's two halves
//   Ptr    the executor calls __glImm<Name> with the payload's address (the matrices)
//   Own    the executor is written by hand (fields are the fixed part)
//   Data   an op with a copied client image, map, array or table, or the list-texture bind; its
//          compile procedure and executor are in payload.cpp (fields are the fixed part)
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "IcdTypes.h"

// The argument X is the name of a macro, which is expanded once per row; what a row becomes
// depends on the macro passed in. The order of rows 29 to 40 is relied on by
// __glExecVertexGeneric, which derives the content from the number: op 35 is 29 + 6, so it has 2 +
// 6 / 4 = 3 coordinates, no normal (bit 0 clear) and a texture coordinate (bit 1 set), that is 4 +
// 12 + 16 = 32 bytes. Renumbering one of them would make the executor read the wrong fields.
#define KVX_GL_LIST_OP_TABLE(X)                                                                    \
    X(0, CallList, 8, Own, GLuint)                                                                 \
    X(1, CallLists, 12, Own, GLsizei, GLenum)                                                      \
    X(2, ListBase, 8, Args, GLuint)                                                                \
    X(3, Begin, 20, Own, GLenum, GLuint, GLuint, GLuint)                                           \
    X(4, Bitmap, 28, Data, GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat)                   \
    X(5, Color4f, 20, Own, GLfloat, GLfloat, GLfloat, GLfloat)                                     \
    X(6, EdgeFlag, 8, Vec, GLboolean)                                                              \
    X(7, End, 4, Own)                                                                              \
    X(8, Indexd, 12, Vec, GLdouble)                                                                \
    X(9, Indexf, 8, Vec, GLfloat)                                                                  \
    X(10, Indexi, 8, Vec, GLint)                                                                   \
    X(11, Indexs, 8, Vec, GLshort)                                                                 \
    X(12, Indexub, 8, Vec, GLubyte)                                                                \
    X(13, RasterPos2d, 20, Vec, GLdouble, GLdouble)                                                \
    X(14, RasterPos2f, 12, Vec, GLfloat, GLfloat)                                                  \
    X(15, RasterPos2i, 12, Vec, GLint, GLint)                                                      \
    X(16, RasterPos2s, 8, Vec, GLshort, GLshort)                                                   \
    X(17, RasterPos3d, 28, Vec, GLdouble, GLdouble, GLdouble)                                      \
    X(18, RasterPos3f, 16, Vec, GLfloat, GLfloat, GLfloat)                                         \
    X(19, RasterPos3i, 16, Vec, GLint, GLint, GLint)                                               \
    X(20, RasterPos3s, 12, Vec, GLshort, GLshort, GLshort)                                         \
    X(21, RasterPos4d, 36, Vec, GLdouble, GLdouble, GLdouble, GLdouble)                            \
    X(22, RasterPos4f, 20, Vec, GLfloat, GLfloat, GLfloat, GLfloat)                                \
    X(23, RasterPos4i, 20, Vec, GLint, GLint, GLint, GLint)                                        \
    X(24, RasterPos4s, 12, Vec, GLshort, GLshort, GLshort, GLshort)                                \
    X(25, Rectd, 36, Rect, GLdouble, GLdouble, GLdouble, GLdouble)                                 \
    X(26, Rectf, 20, Rect, GLfloat, GLfloat, GLfloat, GLfloat)                                     \
    X(27, Recti, 20, Rect, GLint, GLint, GLint, GLint)                                             \
    X(28, Rects, 12, Rect, GLshort, GLshort, GLshort, GLshort)                                     \
    X(29, Vertex2f, 12, Own, GLfloat, GLfloat)                                                     \
    X(30, Vertex2fNormal3f, 24, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)                  \
    X(31, Vertex2fTexCoord4f, 28, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)       \
    X(32, Vertex2fNormal3fTexCoord4f, 40, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,        \
      GLfloat, GLfloat, GLfloat, GLfloat)                                                          \
    X(33, Vertex3f, 16, Own, GLfloat, GLfloat, GLfloat)                                            \
    X(34, Vertex3fNormal3f, 28, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)         \
    X(35, Vertex3fTexCoord4f, 32, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,       \
      GLfloat)                                                                                     \
    X(36, Vertex3fNormal3fTexCoord4f, 44, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,        \
      GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)                                                 \
    X(37, Vertex4f, 20, Own, GLfloat, GLfloat, GLfloat, GLfloat)                                   \
    X(38, Vertex4fNormal3f, 32, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,         \
      GLfloat)                                                                                     \
    X(39, Vertex4fTexCoord4f, 36, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,       \
      GLfloat, GLfloat)                                                                            \
    X(40, Vertex4fNormal3fTexCoord4f, 48, Own, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,        \
      GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)                                        \
    X(41, ClipPlane, 40, Own, GLdouble, GLdouble, GLdouble, GLdouble, GLenum)                      \
    X(42, ColorMaterial, 12, Args, GLenum, GLenum)                                                 \
    X(43, CullFace, 8, Args, GLenum)                                                               \
    X(44, Fogf, 12, Args, GLenum, GLfloat)                                                         \
    X(45, Fogfv, 8, Own, GLenum)                                                                   \
    X(46, Fogi, 12, Args, GLenum, GLint)                                                           \
    X(47, Fogiv, 8, Own, GLenum)                                                                   \
    X(48, FrontFace, 8, Args, GLenum)                                                              \
    X(49, Hint, 12, Args, GLenum, GLenum)                                                          \
    X(50, Lightf, 16, Args, GLenum, GLenum, GLfloat)                                               \
    X(51, Lightfv, 12, Own, GLenum, GLenum)                                                        \
    X(52, Lighti, 16, Args, GLenum, GLenum, GLint)                                                 \
    X(53, Lightiv, 12, Own, GLenum, GLenum)                                                        \
    X(54, LightModelf, 12, Args, GLenum, GLfloat)                                                  \
    X(55, LightModelfv, 8, Own, GLenum)                                                            \
    X(56, LightModeli, 12, Args, GLenum, GLint)                                                    \
    X(57, LightModeliv, 8, Own, GLenum)                                                            \
    X(58, LineStipple, 12, Args, GLint, GLushort)                                                  \
    X(59, LineWidth, 8, Args, GLfloat)                                                             \
    X(60, Materialf, 16, Args, GLenum, GLenum, GLfloat)                                            \
    X(61, Materialfv, 12, Own, GLenum, GLenum)                                                     \
    X(62, Materiali, 16, Args, GLenum, GLenum, GLint)                                              \
    X(63, Materialiv, 12, Own, GLenum, GLenum)                                                     \
    X(64, PointSize, 8, Args, GLfloat)                                                             \
    X(65, PolygonMode, 12, Args, GLenum, GLenum)                                                   \
    X(66, PolygonStipple, 4, Data)                                                                 \
    X(67, Scissor, 20, Args, GLint, GLint, GLsizei, GLsizei)                                       \
    X(68, ShadeModel, 8, Args, GLenum)                                                             \
    X(69, TexParameterf, 16, Args, GLenum, GLenum, GLfloat)                                        \
    X(70, TexParameterfv, 12, Own, GLenum, GLenum)                                                 \
    X(71, TexParameteri, 16, Args, GLenum, GLenum, GLint)                                          \
    X(72, TexParameteriv, 12, Own, GLenum, GLenum)                                                 \
    X(73, TexImage1D, 32, Data, GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum)              \
    X(74, TexImage2D, 36, Data, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum)     \
    X(75, TexEnvf, 16, Args, GLenum, GLenum, GLfloat)                                              \
    X(76, TexEnvfv, 12, Own, GLenum, GLenum)                                                       \
    X(77, TexEnvi, 16, Args, GLenum, GLenum, GLint)                                                \
    X(78, TexEnviv, 12, Own, GLenum, GLenum)                                                       \
    X(79, TexGend, 20, Own, GLdouble, GLenum, GLenum)                                              \
    X(80, TexGendv, 12, Own, GLenum, GLenum)                                                       \
    X(81, TexGenf, 16, Args, GLenum, GLenum, GLfloat)                                              \
    X(82, TexGenfv, 12, Own, GLenum, GLenum)                                                       \
    X(83, TexGeni, 16, Args, GLenum, GLenum, GLint)                                                \
    X(84, TexGeniv, 12, Own, GLenum, GLenum)                                                       \
    X(85, InitNames, 4, Args)                                                                      \
    X(86, LoadName, 8, Args, GLuint)                                                               \
    X(87, PassThrough, 8, Args, GLfloat)                                                           \
    X(88, PopName, 4, Args)                                                                        \
    X(89, PushName, 8, Args, GLuint)                                                               \
    X(90, DrawBuffer, 8, Args, GLenum)                                                             \
    X(91, Clear, 8, Args, GLbitfield)                                                              \
    X(92, ClearAccum, 20, Args, GLfloat, GLfloat, GLfloat, GLfloat)                                \
    X(93, ClearIndex, 8, Args, GLfloat)                                                            \
    X(94, ClearColor, 20, Args, GLfloat, GLfloat, GLfloat, GLfloat)                                \
    X(95, ClearStencil, 8, Args, GLint)                                                            \
    X(96, ClearDepth, 12, Args, GLdouble)                                                          \
    X(97, StencilMask, 8, Args, GLuint)                                                            \
    X(98, ColorMask, 8, Args, GLboolean, GLboolean, GLboolean, GLboolean)                          \
    X(99, DepthMask, 8, Args, GLboolean)                                                           \
    X(100, IndexMask, 8, Args, GLuint)                                                             \
    X(101, Accum, 12, Args, GLenum, GLfloat)                                                       \
    X(102, Disable, 8, Args, GLenum)                                                               \
    X(103, Enable, 8, Args, GLenum)                                                                \
    X(104, PopAttrib, 4, Args)                                                                     \
    X(105, PushAttrib, 8, Args, GLbitfield)                                                        \
    X(106, Map1d, 28, Data, GLenum, GLint, GLdouble, GLdouble)                                     \
    X(107, Map1f, 20, Data, GLenum, GLint, GLfloat, GLfloat)                                       \
    X(108, Map2d, 48, Data, GLenum, GLint, GLint, GLdouble, GLdouble, GLdouble, GLdouble)          \
    X(109, Map2f, 32, Data, GLenum, GLint, GLint, GLfloat, GLfloat, GLfloat, GLfloat)              \
    X(110, MapGrid1d, 24, Own, GLdouble, GLdouble, GLint)                                          \
    X(111, MapGrid1f, 16, Args, GLint, GLfloat, GLfloat)                                           \
    X(112, MapGrid2d, 44, Own, GLdouble, GLdouble, GLdouble, GLdouble, GLint, GLint)               \
    X(113, MapGrid2f, 28, Args, GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat)                  \
    X(114, EvalCoord1d, 12, Vec, GLdouble)                                                         \
    X(115, EvalCoord1f, 8, Vec, GLfloat)                                                           \
    X(116, EvalCoord2d, 20, Vec, GLdouble, GLdouble)                                               \
    X(117, EvalCoord2f, 12, Vec, GLfloat, GLfloat)                                                 \
    X(118, EvalMesh1, 16, Args, GLenum, GLint, GLint)                                              \
    X(119, EvalPoint1, 8, Args, GLint)                                                             \
    X(120, EvalMesh2, 24, Args, GLenum, GLint, GLint, GLint, GLint)                                \
    X(121, EvalPoint2, 12, Args, GLint, GLint)                                                     \
    X(122, AlphaFunc, 12, Args, GLenum, GLfloat)                                                   \
    X(123, BlendFunc, 12, Args, GLenum, GLenum)                                                    \
    X(124, LogicOp, 8, Args, GLenum)                                                               \
    X(125, StencilFunc, 16, Args, GLenum, GLint, GLuint)                                           \
    X(126, StencilOp, 16, Args, GLenum, GLenum, GLenum)                                            \
    X(127, DepthFunc, 8, Args, GLenum)                                                             \
    X(128, PixelZoom, 12, Args, GLfloat, GLfloat)                                                  \
    X(129, PixelTransferf, 12, Args, GLenum, GLfloat)                                              \
    X(130, PixelTransferi, 12, Args, GLenum, GLint)                                                \
    X(131, PixelMapfv, 12, Own, GLenum, GLint)                                                     \
    X(132, PixelMapuiv, 12, Own, GLenum, GLint)                                                    \
    X(133, PixelMapusv, 12, Own, GLenum, GLint)                                                    \
    X(134, ReadBuffer, 8, Args, GLenum)                                                            \
    X(135, CopyPixels, 24, Args, GLint, GLint, GLsizei, GLsizei, GLenum)                           \
    X(136, DrawPixels, 20, Data, GLsizei, GLsizei, GLenum, GLenum)                                 \
    X(137, DepthRange, 20, Args, GLdouble, GLdouble)                                               \
    X(138, Frustum, 52, Args, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)          \
    X(139, LoadIdentity, 4, Args)                                                                  \
    X(140, LoadMatrixf, 68, Ptr, KVX_GL_16(GLfloat))                                               \
    X(141, LoadMatrixd, 132, Ptr, KVX_GL_16(GLdouble))                                             \
    X(142, MatrixMode, 8, Args, GLenum)                                                            \
    X(143, MultMatrixf, 68, Ptr, KVX_GL_16(GLfloat))                                               \
    X(144, MultMatrixd, 132, Ptr, KVX_GL_16(GLdouble))                                             \
    X(145, Ortho, 52, Args, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)            \
    X(146, PopMatrix, 4, Args)                                                                     \
    X(147, PushMatrix, 4, Args)                                                                    \
    X(148, Rotated, 36, Args, GLdouble, GLdouble, GLdouble, GLdouble)                              \
    X(149, Rotatef, 20, Args, GLfloat, GLfloat, GLfloat, GLfloat)                                  \
    X(150, Scaled, 28, Args, GLdouble, GLdouble, GLdouble)                                         \
    X(151, Scalef, 16, Args, GLfloat, GLfloat, GLfloat)                                            \
    X(152, Translated, 28, Args, GLdouble, GLdouble, GLdouble)                                     \
    X(153, Translatef, 16, Args, GLfloat, GLfloat, GLfloat)                                        \
    X(154, Viewport, 20, Args, GLint, GLint, GLsizei, GLsizei)                                     \
    X(155, PolygonOffset, 12, Args, GLfloat, GLfloat)                                              \
    X(156, ArrayElement, 100, Data)                                                                \
    X(157, DrawArrays, 100, Data)                                                                  \
    X(158, DrawElements, 100, Data)                                                                \
    X(159, TexSubImage1D, 32, Data, GLenum, GLint, GLint, GLsizei, GLenum, GLenum, GLuint)         \
    X(160, TexSubImage2D, 40, Data, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, \
      GLuint)                                                                                      \
    X(161, CopyTexImage1D, 32, Args, GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint)          \
    X(162, CopyTexImage2D, 36, Args, GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint) \
    X(163, CopyTexSubImage1D, 28, Args, GLenum, GLint, GLint, GLint, GLint, GLsizei)               \
    X(164, CopyTexSubImage2D, 36, Args, GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei,        \
      GLsizei)                                                                                     \
    X(165, BindTexture, 12, Args, GLenum, GLuint)                                                  \
    X(166, PrioritizeTextures, 8, Own, GLsizei)                                                    \
    X(167, BlendColorEXT, 20, Args, GLfloat, GLfloat, GLfloat, GLfloat)                            \
    X(168, BlendEquationEXT, 8, Args, GLenum)                                                      \
    X(169, Error, 8, Own, GLenum)                                                                  \
    X(170, Nop, 4, Own)                                                                            \
    X(171, NormalTexCoord, 36, Own, GLuint, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,  \
      GLfloat)                                                                                     \
    X(172, BindListTexture, 8, Data, GLuint)                                                       \
    X(173, Jump, 8, Own, const GLubyte*)                                                           \
    X(174, EndOfList, 4, Own)                                                                      \
    X(175, ColorTableEXT, 24, Data, GLenum, GLenum, GLsizei, GLenum, GLenum)                       \
    X(176, ColorSubTableEXT, 24, Data, GLenum, GLsizei, GLsizei, GLenum, GLenum)                   \
    X(177, PointParameterfEXT, 12, Args, GLenum, GLfloat)                                          \
    X(178, PointParameterfvEXT, 8, Own, GLenum)

// Sixteen fields of one type, for the matrix ops: 4 + 16 * 4 = 68 bytes with floats and 4 + 16 * 8
// = 132 with doubles. The table above may use the macro before its definition because a macro body
// is expanded where it is used, but the definition has to come before the first expansion of the
// table below. It also has to stay defined for any later expansion that uses the field types.
#define KVX_GL_16(T) T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T

// The layout of an op's fixed payload: the offset of each field and the padded size.
template <typename... F> struct __GLOpLayout {
    using Types = std::tuple<F...>;
    // The number of fields, without the extra end entry of kOffsets. It is 0 for ops that consist
    // of the opcode alone, such as End or PopMatrix.
    static constexpr std::size_t kCount = sizeof...(F);
    // Computed at compile time by a lambda that is called on the spot. The array has one entry
    // more than there are fields: the last is the end of the last field before padding, from which
    // kBytes is derived. For TexGend (a double and two enums) the entries are 0, 8, 12 and 16. The
    // extra entry also lets an op without fields have a valid array, whose single entry is 0.
    static constexpr std::array<std::size_t, sizeof...(F) + 1> kOffsets = [] {
        std::array<std::size_t, sizeof...(F) + 1> offsets{};
        // The trailing 0 is there for ops without fields, as an array of no elements is not
        // allowed in C++. The loop stops before it, which matters because a size of 0 would give
        // an alignment of 0 and a division by zero in the rounding below.
        const std::size_t sizes[] = {sizeof(F)..., 0};
        std::size_t at = 0;
        for (std::size_t i = 0; i < sizeof...(F); ++i) {
            // A field is aligned to its own size, but to 4 bytes at most, so a double may start at
            // any word. Op 108 depends on this: its enum and two ints take 12 bytes, the four
            // doubles lie at 12, 20, 28 and 36 and end at 44, and with the opcode that makes the
            // 48 bytes of its row. With 8-byte alignment the first double would move to 16 and the
            // size would no longer match.
            const std::size_t align = sizes[i] < 4 ? sizes[i] : 4;
            // Rounds up to the next multiple of the alignment by integer division, so the division
            // must come before the multiplication. A float after a single byte would go from 1 to
            // (1 + 3) / 4 * 4 = 4. In the rows as they stand this moves no field, because bytes
            // and shorts appear alone, among their own kind or last, but a new row may mix them.
            at = (at + align - 1) / align * align;
            offsets[i] = at;
            at += sizes[i];
        }
        // The end is kept unpadded here. RasterPos3s has its shorts at 0, 2 and 4 and ends at 6;
        // the rounding to a whole word is left to kBytes.
        offsets[sizeof...(F)] = at;
        return offsets;
    }();
    // Size of the payload without the opcode word, rounded up to a multiple of 4 so that the
    // opcode of the next op starts on a word. RasterPos3s goes from 6 to (6 + 3) / 4 * 4 = 8,
    // which with the opcode gives the 12 of its row. LineStipple, an int and a short, goes from 6
    // to 8 likewise, and an op without fields stays at 0.
    static constexpr std::size_t kBytes = (kOffsets[sizeof...(F)] + 3) / 4 * 4;
    // True if at least one fixed field is a GLdouble. The fold over || yields false for an empty
    // list of fields, so it also works for ops that have none. Doubles in the variable part do not
    // show here: TexGendv has two enums as its fixed part and gives false, although its values are
    // doubles.
    static constexpr bool kHasDoubles = (std::is_same_v<F, GLdouble> || ...);
};

// The enumerators must be spelled as in the Kind column of the table, because the macros below put
// the column's word behind __GLOpKind::, and a misspelt kind then fails to compile. Besides
// telling how an op is executed, Data has an effect in this header: it exempts the row from the
// size check at the end.
enum class __GLOpKind { Args, Vec, Rect, Ptr, Own, Data };

// What the table says of op `Op`.
template <int Op> struct __GLOpInfo;

// Turns one row into the specialization that the templates look up by op number. The general
// template is declared but not defined, so asking for a number without a row is a compile error.
// There are two sizes to keep apart: kBytes here is the table's figure and includes the opcode
// word, while Layout::kBytes is the payload alone, 12 against 8 for RasterPos3s. A row without
// fields leaves the variable arguments empty and gets the layout of an empty list.
#define KVX_GL_OP_INFO(Op, Name, Bytes, Kind, ...)                                                 \
    template <> struct __GLOpInfo<Op> {                                                            \
        using Layout = __GLOpLayout<__VA_ARGS__>;                                                  \
        static constexpr const char* kName = #Name;                                                \
        static constexpr GLuint kBytes = Bytes;                                                    \
        static constexpr __GLOpKind kKind = __GLOpKind::Kind;                                      \
    };
// Defines one specialization per row. Two rows with the same number would define the same
// specialization twice, which the compiler rejects, so a number cannot be given out twice by
// mistake. The field types and KVX_GL_16 must be known by this line.
KVX_GL_LIST_OP_TABLE(KVX_GL_OP_INFO)
#undef KVX_GL_OP_INFO

// The ops whose payload holds doubles and starts on an 8-byte boundary (an alignment op before
// the opcode when the write pointer is 8-aligned); the maps 106 and 108 keep their doubles
// unaligned.
constexpr bool __glListOpAligned(int op) {
    // Every op size is a multiple of 4, so the write pointer is either on an 8-byte boundary or 4
    // past one. At 0x1000 the payload would start at 0x1004, so a word of alignment goes first,
    // the opcode moves to 0x1004 and the payload to 0x1008. At 0x1004 the payload falls on 0x1008
    // by itself. The rows listed here that have doubles among their fixed fields put them first,
    // so those doubles lie on 8-byte boundaries too; that is why ClipPlane, TexGend and the
    // MapGrid ops with doubles do not follow the argument order of their commands.
    constexpr int kAligned[] = {8,   13,  17,  21,  25,  41,  79,  80,  96,  110, 112, 114,
                                116, 137, 138, 141, 144, 145, 148, 150, 152, 156, 157, 158};
    // A plain search is enough for a list this short, and being constexpr it can serve the checks
    // below at compile time. A number that is not listed, including one outside the table, gives
    // false. Taking out an op with double fields is caught by those checks, but taking out 80,
    // 156, 157 or 158 is not, as their rows show no double field.
    for (int a : kAligned) {
        if (a == op) {
            return true;
        }
    }
    return false;
}

// Every fixed layout has the size the table gives, and a payload with doubles is aligned.
#define KVX_GL_OP_CHECK(Op, Name, Bytes, Kind, ...)                                                \
    static_assert(4 + __GLOpInfo<Op>::Layout::kBytes == Bytes ||                                   \
                      __GLOpKind::Kind == __GLOpKind::Data,                                        \
                  #Name ": fields and size differ");                                               \
    static_assert(!__GLOpInfo<Op>::Layout::kHasDoubles || __glListOpAligned(Op) || Op == 106 ||    \
                      Op == 108,                                                                   \
                  #Name ": doubles unaligned");
// Runs both checks over the whole table at compile time, so that a row whose fields and size
// disagree does not build. For LineStipple the sum is 4 + 8 = 12; for Lightfv it is 4 + 8 = 12 as
// well, the fixed part alone, since the values that follow are not in the row. Data rows are
// exempt from the size check because their figure may cover more than the listed fields:
// ArrayElement states 100 bytes and lists none. The alignment check does apply to them, hence the
// exception for 106 and 108.
KVX_GL_LIST_OP_TABLE(KVX_GL_OP_CHECK)
#undef KVX_GL_OP_CHECK
static_assert(sizeof(const GLubyte*) == 4, "the jump op holds a 32-bit address");

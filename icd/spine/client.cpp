// The client dispatch table and the extension entries: every OpenGL call of an application
// arrives here. An entry is a trampoline: it reads the thread's current context and passes its
// arguments unchanged to the matching slot of the context's active procedure table, or, for the
// commands that never change with the state (lists, queries, client state), straight to their
// implementation. No entry checks arguments, tests Begin/End or takes a lock.
//
// The table is generated from the runtime's list of the 336 entries: an entry whose command has a
// procedure-table slot of the same name is a slot entry, unless an override below says otherwise
// (the vertex forms the slots do not have, glBegin and glTexCoord4, and the direct entries). A
// name with neither does not compile, so the table is complete by construction.
#include "dlist/dlist.h"
#include "glstate/array.h"
#include "glstate/eval.h"
#include "glstate/glstate.h"
#include "glstate/pixel.h"
#include "glstate/texture.h"
#include "spine/drawable.h"
#include "spine/entry.h"
#include "spine/spine.h"
#include "swrast/swrast.h"

namespace {

#define KVX_GL_CLIENT_INDEX(Index, Name, Result, Params, Args) kClient##Name = Index,
enum ClientIndex : int { KVX_GL_CLIENT_LIST(KVX_GL_CLIENT_INDEX) };
#undef KVX_GL_CLIENT_INDEX

// ---- slot entries ----------------------------------------------------------------------------
template <auto Slot> struct SlotEntry;
template <typename R, typename... A, R (*__GLProcTable::*Slot)(A...)> struct SlotEntry<Slot> {
    static R Call(A... args) { return (__glGetCurrentContext()->procs->*Slot)(args...); }
};

// The glTexCoord4 entries: q may differ from 1 from now on (the triangle procedures look).
template <auto Slot> struct ProjectiveEntry;
template <typename R, typename... A, R (*__GLProcTable::*Slot)(A...)> struct ProjectiveEntry<Slot> {
    static R Call(A... args) {
        __GLContext* gc = __glGetCurrentContext();
        gc->projectiveTexCoord = GL_TRUE;
        return (gc->procs->*Slot)(args...);
    }
};

void BeginEntry(GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    gc->projectiveTexCoord = GL_FALSE;
    gc->procs->Begin(mode);
}

// ---- vertex entries: every form reaches Vertex2f, Vertex3f or Vertex4f with floats --------------
template <typename T> void Vertex2(T x, T y) {
    __glGetCurrentContext()->procs->Vertex2f(GLfloat(x), GLfloat(y));
}
template <typename T> void Vertex3(T x, T y, T z) {
    __glGetCurrentContext()->procs->Vertex3f(GLfloat(x), GLfloat(y), GLfloat(z));
}
template <typename T> void Vertex4(T x, T y, T z, T w) {
    __glGetCurrentContext()->procs->Vertex4f(GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w));
}
template <typename T> void Vertex2v(const T* v) {
    __glGetCurrentContext()->procs->Vertex2f(GLfloat(v[0]), GLfloat(v[1]));
}
template <typename T> void Vertex3v(const T* v) {
    __glGetCurrentContext()->procs->Vertex3f(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]));
}
template <typename T> void Vertex4v(const T* v) {
    __glGetCurrentContext()->procs->Vertex4f(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]),
                                             GLfloat(v[3]));
}

// ---- direct entries that are not an implementation of the same signature ------------------------
void ReadPixelsEntry(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     GLvoid* pixels) {
    __GLContext* gc = __glGetCurrentContext();
    gc->deviceProcs->ReadPixels(gc, x, y, width, height, format, type, pixels);
}

// ---- the overrides ------------------------------------------------------------------------------
template <int Index> struct ClientOverride; // defined only for the entries that are not slots

#define KVX_GL_OVERRIDE(Name, Fn)                                                                  \
    template <> struct ClientOverride<kClient##Name> { static constexpr auto Call = Fn; };

KVX_GL_OVERRIDE(Begin, &BeginEntry)
KVX_GL_OVERRIDE(Vertex2d, &Vertex2<GLdouble>)
KVX_GL_OVERRIDE(Vertex2i, &Vertex2<GLint>)
KVX_GL_OVERRIDE(Vertex2s, &Vertex2<GLshort>)
KVX_GL_OVERRIDE(Vertex2dv, &Vertex2v<GLdouble>)
KVX_GL_OVERRIDE(Vertex2fv, &Vertex2v<GLfloat>)
KVX_GL_OVERRIDE(Vertex2iv, &Vertex2v<GLint>)
KVX_GL_OVERRIDE(Vertex2sv, &Vertex2v<GLshort>)
KVX_GL_OVERRIDE(Vertex3d, &Vertex3<GLdouble>)
KVX_GL_OVERRIDE(Vertex3i, &Vertex3<GLint>)
KVX_GL_OVERRIDE(Vertex3s, &Vertex3<GLshort>)
KVX_GL_OVERRIDE(Vertex3dv, &Vertex3v<GLdouble>)
KVX_GL_OVERRIDE(Vertex3fv, &Vertex3v<GLfloat>)
KVX_GL_OVERRIDE(Vertex3iv, &Vertex3v<GLint>)
KVX_GL_OVERRIDE(Vertex3sv, &Vertex3v<GLshort>)
KVX_GL_OVERRIDE(Vertex4d, &Vertex4<GLdouble>)
KVX_GL_OVERRIDE(Vertex4i, &Vertex4<GLint>)
KVX_GL_OVERRIDE(Vertex4s, &Vertex4<GLshort>)
KVX_GL_OVERRIDE(Vertex4dv, &Vertex4v<GLdouble>)
KVX_GL_OVERRIDE(Vertex4fv, &Vertex4v<GLfloat>)
KVX_GL_OVERRIDE(Vertex4iv, &Vertex4v<GLint>)
KVX_GL_OVERRIDE(Vertex4sv, &Vertex4v<GLshort>)

#define KVX_GL_PROJECTIVE(Name) KVX_GL_OVERRIDE(Name, &ProjectiveEntry<&__GLProcTable::Name>::Call)
KVX_GL_PROJECTIVE(TexCoord4d)
KVX_GL_PROJECTIVE(TexCoord4dv)
KVX_GL_PROJECTIVE(TexCoord4f)
KVX_GL_PROJECTIVE(TexCoord4fv)
KVX_GL_PROJECTIVE(TexCoord4i)
KVX_GL_PROJECTIVE(TexCoord4iv)
KVX_GL_PROJECTIVE(TexCoord4s)
KVX_GL_PROJECTIVE(TexCoord4sv)
#undef KVX_GL_PROJECTIVE

// The direct entries: the implementation of the same command, without the procedure table.
#define KVX_GL_DIRECT(Name) KVX_GL_OVERRIDE(Name, &__glImm##Name)
KVX_GL_DIRECT(NewList)
KVX_GL_DIRECT(EndList)
KVX_GL_DIRECT(DeleteLists)
KVX_GL_DIRECT(GenLists)
KVX_GL_DIRECT(IsList)
KVX_GL_DIRECT(FeedbackBuffer)
KVX_GL_DIRECT(SelectBuffer)
KVX_GL_DIRECT(RenderMode)
KVX_GL_DIRECT(Finish)
KVX_GL_DIRECT(Flush)
KVX_GL_DIRECT(PixelStoref)
KVX_GL_DIRECT(PixelStorei)
KVX_GL_OVERRIDE(ReadPixels, &ReadPixelsEntry)
KVX_GL_DIRECT(GetError)
KVX_GL_DIRECT(GetBooleanv)
KVX_GL_DIRECT(GetDoublev)
KVX_GL_DIRECT(GetFloatv)
KVX_GL_DIRECT(GetIntegerv)
KVX_GL_DIRECT(GetString)
KVX_GL_DIRECT(IsEnabled)
KVX_GL_DIRECT(GetClipPlane)
KVX_GL_DIRECT(GetLightfv)
KVX_GL_DIRECT(GetLightiv)
KVX_GL_DIRECT(GetMaterialfv)
KVX_GL_DIRECT(GetMaterialiv)
KVX_GL_DIRECT(GetMapdv)
KVX_GL_DIRECT(GetMapfv)
KVX_GL_DIRECT(GetMapiv)
KVX_GL_DIRECT(GetPixelMapfv)
KVX_GL_DIRECT(GetPixelMapuiv)
KVX_GL_DIRECT(GetPixelMapusv)
KVX_GL_DIRECT(GetPolygonStipple)
KVX_GL_DIRECT(GetTexEnvfv)
KVX_GL_DIRECT(GetTexEnviv)
KVX_GL_DIRECT(GetTexGendv)
KVX_GL_DIRECT(GetTexGenfv)
KVX_GL_DIRECT(GetTexGeniv)
KVX_GL_DIRECT(GetTexImage)
KVX_GL_DIRECT(GetTexParameterfv)
KVX_GL_DIRECT(GetTexParameteriv)
KVX_GL_DIRECT(GetTexLevelParameterfv)
KVX_GL_DIRECT(GetTexLevelParameteriv)
KVX_GL_DIRECT(EnableClientState)
KVX_GL_DIRECT(DisableClientState)
KVX_GL_DIRECT(PushClientAttrib)
KVX_GL_DIRECT(PopClientAttrib)
KVX_GL_DIRECT(VertexPointer)
KVX_GL_DIRECT(NormalPointer)
KVX_GL_DIRECT(ColorPointer)
KVX_GL_DIRECT(IndexPointer)
KVX_GL_DIRECT(TexCoordPointer)
KVX_GL_DIRECT(EdgeFlagPointer)
KVX_GL_DIRECT(InterleavedArrays)
KVX_GL_DIRECT(GetPointerv)
KVX_GL_DIRECT(GenTextures)
KVX_GL_DIRECT(DeleteTextures)
KVX_GL_DIRECT(IsTexture)
KVX_GL_DIRECT(AreTexturesResident)
#undef KVX_GL_DIRECT
#undef KVX_GL_OVERRIDE

template <int Index>
concept HasOverride = requires {
    ClientOverride<Index>::Call;
};

// Entry `Index`: its override, else the slot of the same name (T and I are template parameters so
// that only the branch taken is looked up: a name without a slot only when it has no override).
#define KVX_GL_CLIENT_ENTRY(Index, Name, Result, Params, Args)                                     \
    template <typename T = __GLProcTable, int I = Index> constexpr auto ClientEntry##Name() {      \
        if constexpr (HasOverride<I>) {                                                            \
            return ClientOverride<I>::Call;                                                        \
        } else {                                                                                   \
            return &SlotEntry<&T::Name>::Call;                                                     \
        }                                                                                          \
    }
KVX_GL_CLIENT_LIST(KVX_GL_CLIENT_ENTRY)
#undef KVX_GL_CLIENT_ENTRY

// ---- the extension entries ----------------------------------------------------------------------
void ColorTableEntry(GLenum target, GLenum internalFormat, GLsizei width, GLenum format,
                     GLenum type, const GLvoid* table) {
    // 0: the table is in client memory (a list executor passes 1 for data stored in the list).
    __glGetCurrentContext()->procs->ColorTableEXT(target, internalFormat, width, format, type,
                                                  table, 0);
}
void ColorSubTableEntry(GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type,
                        const GLvoid* table) {
    __glGetCurrentContext()->procs->ColorSubTableEXT(target, start, count, format, type, table, 0);
}
void PointParameterfEntry(GLenum name, GLfloat value) {
    __glGetCurrentContext()->procs->PointParameterfEXT(name, value);
}
void PointParameterfvEntry(GLenum name, const GLfloat* values) {
    __glGetCurrentContext()->procs->PointParameterfvEXT(name, values);
}

// The runtime hands an extension entry's address to the program, which may call it on any thread:
// on a thread without a current context the entry does nothing and answers 0, as the client entries
// do there through the runtime's no-op table.
template <auto Fn> struct ExtensionEntry;
template <typename R, typename... A, R (*Fn)(A...)> struct ExtensionEntry<Fn> {
    static R Call(A... args) {
        if (__glGetCurrentContext() == nullptr) {
            return R();
        }
        return Fn(args...);
    }
};

template <auto Fn> PROC Proc() {
    return ToProc(&ExtensionEntry<Fn>::Call);
}

} // namespace

#define KVX_GL_CLIENT_INIT(Index, Name, Result, Params, Args) ClientEntry##Name(),
const __GLClientProcTable __glClientProcTable = {GL_CLIENT_ENTRY_COUNT,
                                                 KVX_GL_CLIENT_LIST(KVX_GL_CLIENT_INIT)};
#undef KVX_GL_CLIENT_INIT

const __GLExtensionProc __glExtensionProcs[__GL_EXTENSION_PROCS] = {
    {"glColorTableEXT", Proc<&ColorTableEntry>()},
    {"glColorSubTableEXT", Proc<&ColorSubTableEntry>()},
    {"glGetColorTableEXT", Proc<&__glImmGetColorTableEXT>()},
    {"glGetColorTableParameterivEXT", Proc<&__glImmGetColorTableParameterivEXT>()},
    {"glGetColorTableParameterfvEXT", Proc<&__glImmGetColorTableParameterfvEXT>()},
    {"glPointParameterfEXT", Proc<&PointParameterfEntry>()},
    {"glPointParameterfvEXT", Proc<&PointParameterfvEntry>()},
    {"glNewBufferRegion", Proc<&__glImmNewBufferRegion>()},
    {"glDeleteBufferRegion", Proc<&__glImmDeleteBufferRegion>()},
    {"glReadBufferRegion", Proc<&__glImmReadBufferRegion>()},
    {"glDrawBufferRegion", Proc<&__glImmDrawBufferRegion>()},
    {"glBufferRegionEnabled", Proc<&__glImmBufferRegionEnabled>()},
    {"glAddSwapHintRectWIN", Proc<&__glCallSwapHintHook>()},
    {"", nullptr},
};

// ---- glFinish and glFlush -----------------------------------------------------------------------
void __glImmFinish() {
    __GLContext* gc = __glGetCurrentContext();
    if (gc->vertexStateProc != __glOutsideBeginEnd) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    __glDrawableSync(gc);
    gc->deviceProcs->Finish(gc);
}

void __glImmFlush() {
    __GLContext* gc = __glGetCurrentContext();
    if (gc->vertexStateProc != __glOutsideBeginEnd) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    __glDrawableSync(gc);
    gc->deviceProcs->Flush(gc);
}

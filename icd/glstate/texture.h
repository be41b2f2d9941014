// The texture area of the state machine: texture parameters, environment and coordinate
// generation; texture objects, their names and the namespaces contexts share; texture levels and
// images with completeness; texture palettes and colour tables. The procedure-table commands are
// declared with every other slot (spine/immediate.h); this header has the commands the client
// entries call directly, the getters, and what other areas (validation, attribute stacks, display
// lists, the hardware layer) call.
#pragma once

#include "IcdTypes.h"

// ---- targets -----------------------------------------------------------------------------------
// 0 GL_TEXTURE_1D, 1 GL_TEXTURE_2D, 2 GL_PROXY_TEXTURE_1D, 3 GL_PROXY_TEXTURE_2D; -1 for any
// other target.
GLint __glTextureTargetIndex(GLenum target);

// The accessors every texture command reaches the current target's state through; NULL for a
// target they do not serve.
// The live parameter copy of GL_TEXTURE_1D and GL_TEXTURE_2D.
__GLTexParams* __glLookupTexParamCopy(__GLContext* gc, GLenum target);
// The name-and-priority pair of the live copy, for all four targets.
__GLTexParams* __glLookupTexBindingCopy(__GLContext* gc, GLenum target);
// The bound object's state and the bound object, for all four targets.
__GLTextureState* __glLookupTextureState(__GLContext* gc, GLenum target);
__GLTextureObject* __glLookupBoundTexture(__GLContext* gc, GLenum target);

// ---- parameters, environment, generation -------------------------------------------------------
// The number of values a pname takes (1 or 4), or -GL_INVALID_ENUM for a pname the command does
// not know; the display-list compiler sizes its ops with them.
GLint __glTexParameterfvParamCount(GLenum name);
GLint __glTexParameterivParamCount(GLenum name);
GLint __glTexEnvfvParamCount(GLenum name);
GLint __glTexEnvivParamCount(GLenum name);
GLint __glTexGendvParamCount(GLenum name);
GLint __glTexGenfvParamCount(GLenum name);
GLint __glTexGenivParamCount(GLenum name);

// The generic pipeline's texture-coordinate procedures (the texture picker installs one).
void __glSwTexGen(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGenEyeLinearST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGenObjectLinearST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexGenSphereMapST(__GLContext* gc, __GLGenericVertex* vertex);
void __glSwTexMatrixOnly(__GLContext* gc, __GLGenericVertex* vertex);

void __glImmGetTexEnvfv(GLenum target, GLenum name, GLfloat* result);
void __glImmGetTexEnviv(GLenum target, GLenum name, GLint* result);
void __glImmGetTexGenfv(GLenum coord, GLenum name, GLfloat* result);
void __glImmGetTexGendv(GLenum coord, GLenum name, GLdouble* result);
void __glImmGetTexGeniv(GLenum coord, GLenum name, GLint* result);
void __glImmGetTexParameterfv(GLenum target, GLenum name, GLfloat* result);
void __glImmGetTexParameteriv(GLenum target, GLenum name, GLint* result);

// ---- objects and names -------------------------------------------------------------------------
// The names of a context: a hash of name nodes and the ascending list of name ranges handed out.
// Contexts that share display lists share it by reference count. Nodes (and range nodes) come
// from process-wide pages. Every namespace and the pages are guarded by one process-wide lock,
// since contexts sharing a namespace may be current on different threads.
inline constexpr int __GL_TEXTURE_NAME_BUCKETS = 1021;
inline constexpr int __GL_TEXTURE_NAME_PAGE_NODES = 255;

struct __GLTextureNamePage;

struct __GLTextureNameNode {
    __GLTextureNamePage* page; // the page it was taken from
    GLuint name;
    __GLTextureNameNode* next; // bucket chain
    __GLTextureObject* object;
};

// A run of names handed out: [first, first + count).
struct __GLTextureNameRange {
    __GLTextureNamePage* page;
    __GLTextureNameRange* next;
    GLuint first;
    GLuint count;
};

struct __GLTextureNamePage {
    union Entry {
        __GLTextureNameNode node;
        __GLTextureNameRange range;
    } entries[__GL_TEXTURE_NAME_PAGE_NODES];
    GLuint taken;
    GLuint released;
};

struct __GLTextureNamespace {
    __GLTextureNameNode** buckets; // 1021 chains, allocated at the first insertion
    __GLTextureNameRange* ranges;  // ascending
    GLint refCount;
};

// The page nodes are taken from (the process's currentNamePage); a fresh one when there is none
// or it is used up.

__GLTextureNamespace* __glCreateTextureNamespace(__GLContext* gc);
__GLTextureNamespace* __glReferenceTextureNamespace(__GLContext* source);
void __glReleaseTextureNamespace(__GLContext* gc);
// Frees a page whose nodes are all released (forgetting it as the current page); called at
// process detach with the current page.
void __glFreeNameNodePage(__GLTextureNamePage* page);

// The object of a name with its reference count raised, or NULL; release it when done.
__GLTextureObject* __glLookupTextureObject(__GLContext* gc, GLuint name);
void __glReleaseTextureObject(__GLContext* gc, __GLTextureObject* object);
// A new object of target index t entered under `name` (and the name marked in use), with one
// reference for the namespace and one for the caller; NULL (GL_OUT_OF_MEMORY recorded) without
// memory.
__GLTextureObject* __glCreateNamedTexture(__GLContext* gc, GLuint name, GLint targetIndex);

void __glInitTextureState(__GLContext* gc, GLint targetIndex, __GLTextureState* state);
void __glInitTextureObject(__GLContext* gc, __GLTextureObject* object, GLuint name,
                           GLint targetIndex);
// Frees the object's palette and level storage.
void __glFreeTextureStorage(__GLTextureState* state);
// Binds the object of `name` (0: the default object) to target index t, exchanging the live
// parameter copies and queueing the hardware hooks.
void __glBindTextureObject(__GLContext* gc, GLint targetIndex, GLuint name);
// Binds a display list's own texture to target 1: the object bound so far is unbound as a bind
// does, the list's texture takes the current 2D parameters and no name, and the binding holds
// the caller's reference to it.
void __glBindListTexture(__GLContext* gc, __GLTextureObject* object);
// Makes `palette` the one index texels are looked up in: the active palette, or the saved one
// while the shared palette is enabled.
void __glMakePaletteCurrent(__GLContext* gc, __GLTexPalette* palette);

void __glInitContextTextureState(__GLContext* gc);
void __glFreeContextTextureState(__GLContext* gc);

GLboolean __glImmIsTexture(GLuint name);
void __glImmGenTextures(GLsizei count, GLuint* names);
void __glImmDeleteTextures(GLsizei count, const GLuint* names);
// glDeleteTextures in `gc` without its checks: named bindings in `gc` go back to the default
// objects, then the names leave the namespace.
void __glDeleteTextureNames(__GLContext* gc, GLsizei count, const GLuint* names);
GLboolean __glImmAreTexturesResident(GLsizei count, const GLuint* names, GLboolean* resident);

// ---- levels and images
// ---------------------------------------------------------------------------
bool __glIsIndexInternalFormat(GLenum internalFormat);
// An empty level record: no storage, sizes and format words 0, the empty texel procedures.
void __glClearLevel(__GLTextureLevel* level);
// Describes a level in the scratch record: -1 when too large, 0 when the texel-format hook
// refuses or the area is 0, else the bytes of its storage.
GLint __glComputeLevelLayout(__GLContext* gc, __GLTextureLevel* scratch, GLenum internalFormat,
                             GLint width, GLint height, GLint border, GLenum target);
GLubyte* __glStoreTextureLevel(__GLContext* gc, __GLTextureState* state, GLint level,
                               GLenum internalFormat, GLint width, GLint height, GLint border,
                               GLint dimensions, GLenum target);
GLubyte* __glStoreProxyLevel(__GLContext* gc, __GLTextureState* state, GLint level,
                             GLenum internalFormat, GLint width, GLint height, GLint border,
                             GLint dimensions, GLenum target);
// TRUE when the texture can be used; sets usableLevels.
GLboolean __glCheckTextureLevels(__GLContext* gc, __GLTextureState* state);
GLboolean __glIsTargetTextureComplete(__GLContext* gc, GLenum target);
// Storage in every level from 0 up to the first 1 x 1 level (level 0 alone without mipmapping).
GLboolean __glIsMipmapChainPresent(__GLTextureState* state);
// Copies levels from one object to another (storage and record); `all` copies every level, else
// only the destination's inherited ones. The walk stops after a level of inner size 1 x 1.
void __glCopyTextureLevels(__GLContext* gc, __GLTextureObject* source,
                           __GLTextureObject* destination, bool all);
// Stores a client rectangle (or, with `packed`, an already packed one) into a level at the
// offsets, which count from the first texel inside the border.
void __glStoreTexImage(__GLContext* gc, __GLTextureState* state, GLint level, GLint xoffset,
                       GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const GLvoid* pixels, bool packed);
// The whole level, border included.
void __glStoreTexImageWhole(__GLContext* gc, __GLTextureState* state, GLint level, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
                            bool packed);
// Stores the frame-buffer rectangle at window (x, y) into a level at the offsets.
void __glCopyFramebufferToLevel(__GLContext* gc, __GLTextureState* state, GLint level, GLint x,
                                GLint y, GLint xoffset, GLint yoffset, GLsizei width,
                                GLsizei height, GLint border);
// Packs a level into client memory (glGetTexImage).
void __glReadTexImage(__GLContext* gc, __GLTextureState* state, GLint level, GLenum format,
                      GLenum type, GLvoid* pixels);

// List execution: the images were unpacked when the list was compiled.
void __glTexImage1DPacked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void __glTexImage2DPacked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type,
                          const GLvoid* pixels);
void __glTexSubImage1DPacked(GLenum target, GLint level, GLint xoffset, GLsizei width,
                             GLenum format, GLenum type, const GLvoid* pixels);
void __glTexSubImage2DPacked(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                             GLsizei width, GLsizei height, GLenum format, GLenum type,
                             const GLvoid* pixels);
// A glTexImage2D compiled while texture 0 was bound: the list's own texture of `name`.
void __glDefineListTexture(GLuint name, GLenum target, GLint level, GLint internalFormat,
                           GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                           const GLvoid* pixels);
// The executor of the list op that binds a list's own texture: payload {name}; returns the
// address after the payload.
const GLuint* __glExecBindListTexture(const GLuint* payload);

void __glImmGetTexLevelParameterfv(GLenum target, GLint level, GLenum name, GLfloat* result);
void __glImmGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* result);
void __glImmGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);

// ---- palettes ----------------------------------------------------------------------------------
void __glInitTexPalette(__GLTexPalette* palette, GLuint entryFormat);
void __glFreeTexPalette(__GLTexPalette* palette);
void __glImmGetColorTableEXT(GLenum target, GLenum format, GLenum type, GLvoid* table);
void __glImmGetColorTableParameterivEXT(GLenum target, GLenum name, GLint* result);
void __glImmGetColorTableParameterfvEXT(GLenum target, GLenum name, GLfloat* result);

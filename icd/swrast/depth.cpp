// The software depth buffer's record procedures: the per-pixel depth tests (one family per
// element width: 16-bit elements, and 32-bit elements holding a 24-bit range), the pick that
// chooses one of them for the depth function and write mask, fetch, clear and the resize of a
// record that owns its memory. The span drivers and span tests are the rasteriser's.
//
// Rows are top-down: window pixel (x, y) is element (height - 1 - y) x stride + x. A per-pixel
// test compares the fragment's depth, truncated toward zero to an unsigned integer by its caller,
// with the stored element zero-extended, as unsigned numbers; a writing test stores the depth of a
// passing fragment (the 16-bit build its low 16 bits).
#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// Family member V: 0 Never; 1..7 the functions LESS..ALWAYS writing; 8..14 the same not writing.
template <typename T, GLuint V>
GLboolean DepthPixel(__GLSwDepthBuffer* buffer, GLint x, GLint y, GLuint z) {
    constexpr GLuint func = V == 0 ? 0 : (V <= 7 ? V : V - 7);
    constexpr bool write = V >= 1 && V <= 7;
    if constexpr (func == 0) {
        return GL_FALSE; // NEVER reads no memory
    } else if constexpr (func == 7 && !write) {
        return GL_TRUE; // ALWAYS without writing reads no memory either
    } else {
        T* p = __glSwDepthAddress<T>(buffer, x, y);
        const GLuint stored = *p;
        bool pass;
        if constexpr (func == 1) {
            pass = z < stored;
        } else if constexpr (func == 2) {
            pass = z == stored;
        } else if constexpr (func == 3) {
            pass = z <= stored;
        } else if constexpr (func == 4) {
            pass = z > stored;
        } else if constexpr (func == 5) {
            pass = z != stored;
        } else if constexpr (func == 6) {
            pass = z >= stored;
        } else {
            pass = true;
        }
        if constexpr (write) {
            if (pass) {
                *p = T(z);
            }
        }
        return pass ? GL_TRUE : GL_FALSE;
    }
}

template <typename T, const auto& Family> constexpr std::array<__GLDepthTestProc, 16> Table() {
    std::array<__GLDepthTestProc, 16> table{};
    for (GLuint i = 0; i < 16; ++i) {
        table[i] = Family[__glSwDepthPixelMember(i)].proc;
    }
    return table;
}

template <typename T> GLuint Fetch(__GLSwDepthBuffer* buffer, GLint x, GLint y) {
    return *__glSwDepthAddress<T>(buffer, x, y);
}

template <typename T> void Clear(__GLSwDepthBuffer* buffer) {
    const __GLContext* gc = buffer->buffer.context;
    const GLuint max = buffer->activeDepthMax;
    const T value = T(__glTruncToUint(GLdouble(max) * gc->depth.depthClearValue, max));
    if (!gc->depth.depthWriteMask) {
        return;
    }
    const GLint x0 = gc->clipBox[0], y0 = gc->clipBox[1], x1 = gc->clipBox[2], y1 = gc->clipBox[3];
    if (buffer->buffer.base == nullptr || x1 <= x0 || y1 <= y0) {
        return;
    }
    const GLint width = x1 - x0;
    for (GLint y = y1 - 1; y >= y0; --y) {
        T* p = __glSwDepthAddress<T>(buffer, x0, y);
        for (GLint i = 0; i < width; ++i) {
            p[i] = value;
        }
    }
}

template <const std::array<__GLDepthTestProc, 16>& Procs>
void Pick(__GLContext* gc, __GLSwDepthBuffer* buffer) {
    const GLenum func = gc->depth.depthFunc;
    if (func < GL_NEVER || func > GL_ALWAYS) {
        return; // glDepthFunc lets no other value through
    }
    buffer->pixelTest = Procs[__glSwDepthPixelIndex(func, gc->depth.depthWriteMask != 0)];
}

} // namespace

const __GLFamilyTable<__GLDepthTestProc, 15> __glSwDepthPixel16Family =
    __glMakeFamily<__GLDepthTestProc>(__glSwDepthPixel16Names,
                                      []<GLuint V>() { return &DepthPixel<GLushort, V>; });
const __GLFamilyTable<__GLDepthTestProc, 15> __glSwDepthPixel32Family =
    __glMakeFamily<__GLDepthTestProc>(__glSwDepthPixel32Names,
                                      []<GLuint V>() { return &DepthPixel<GLuint, V>; });
KVX_GL_REGISTER_FAMILY(__glSwDepthPixel16Family, "__glSwDepthPixel16");
KVX_GL_REGISTER_FAMILY(__glSwDepthPixel32Family, "__glSwDepthPixel32");

const std::array<__GLDepthTestProc, 16> __glSwDepthPixel16Procs =
    Table<GLushort, __glSwDepthPixel16Family>();
const std::array<__GLDepthTestProc, 16> __glSwDepthPixel32Procs =
    Table<GLuint, __glSwDepthPixel32Family>();

void __glSwPickDepthTest16(__GLContext* gc, __GLSwDepthBuffer* buffer) {
    Pick<__glSwDepthPixel16Procs>(gc, buffer);
}
void __glSwPickDepthTest32(__GLContext* gc, __GLSwDepthBuffer* buffer) {
    Pick<__glSwDepthPixel32Procs>(gc, buffer);
}
GLuint __glSwFetchDepth16(__GLSwDepthBuffer* buffer, GLint x, GLint y) {
    return Fetch<GLushort>(buffer, x, y);
}
GLuint __glSwFetchDepth32(__GLSwDepthBuffer* buffer, GLint x, GLint y) {
    return Fetch<GLuint>(buffer, x, y);
}
void __glSwClearDepthBuffer16(__GLSwDepthBuffer* buffer) {
    Clear<GLushort>(buffer);
}
void __glSwClearDepthBuffer32(__GLSwDepthBuffer* buffer) {
    Clear<GLuint>(buffer);
}

GLint __glSwResizeDepthBuffer(__GLSwDepthBuffer* buffer, GLint width, GLint height) {
    const GLint result = __glSwAllocBufferMemory(&buffer->buffer, width, height);
    buffer->buffer.stride = buffer->buffer.width; // the old width when nothing could be had
    return result;
}

GLint __glSwDepthBufferNop(__GLSwDepthBuffer*, GLint, GLint) {
    return 0;
}

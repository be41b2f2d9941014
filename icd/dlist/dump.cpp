// The text form of a compiled list, one line per op: the op's offset in its block, its opcode
// and name, its fixed fields as the op table types them, and the bytes of a variable part.
// Jump ops are followed, so the lines run in execution order. With KVX_DUMP_LISTS in the
// process's environment, every list glEndList stores is written to the debug output this way.
#include <cinttypes>
#include <cstdio>

#include "dlist/listops.h"
#include "platform/win32/machine.h"
#include "platform/win32/messagebox.h"

namespace {

struct Line {
    char text[512];
    int used = 0;

    void Add(const char* format, auto... args) {
        if (used < int(sizeof(text))) {
            const int n =
                std::snprintf(text + used, sizeof(text) - std::size_t(used), format, args...);
            used += n > 0 ? n : 0;
        }
    }
};

template <typename T> void AddField(Line& line, const GLubyte* at) {
    const T value = __glListRead<T>(at);
    if constexpr (std::is_same_v<T, GLfloat> || std::is_same_v<T, GLdouble>) {
        line.Add(" %g", double(value));
    } else if constexpr (std::is_pointer_v<T>) {
        line.Add(" ->");
    } else if constexpr (std::is_signed_v<T>) {
        line.Add(" %d", int(value));
    } else {
        line.Add(" %u", unsigned(value));
    }
}

template <int Op> void AddFields(Line& line, const GLubyte* payload) {
    using L = typename __GLOpInfo<Op>::Layout;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (AddField<__GLOpField<Op, I>>(line, payload + L::kOffsets[I]), ...);
    }
    (std::make_index_sequence<L::kCount>());
}

using FieldsProc = void (*)(Line&, const GLubyte*);
#define KVX_GL_DUMP_FIELDS(Op, Name, Bytes, Kind, ...) &AddFields<Op>,
constexpr FieldsProc kFields[__GL_LIST_OPS] = {KVX_GL_LIST_OP_TABLE(KVX_GL_DUMP_FIELDS)};
#undef KVX_GL_DUMP_FIELDS

#define KVX_GL_DUMP_BYTES(Op, Name, Bytes, Kind, ...) GLuint(Bytes - 4),
constexpr GLuint kFixedBytes[__GL_LIST_OPS] = {KVX_GL_LIST_OP_TABLE(KVX_GL_DUMP_BYTES)};
#undef KVX_GL_DUMP_BYTES

} // namespace

GLboolean __glDumpDisplayList(__GLContext* gc, GLuint name, void (*out)(const char* line)) {
    const __GLDisplayList* list = __glLookupDisplayList(gc, name);
    if (list == nullptr) {
        return GL_FALSE;
    }
    const __GLListBlock* block = list->firstBlock;
    const GLubyte* op = reinterpret_cast<const GLubyte*>(block + 1);
    for (;;) {
        const GLuint code = __glListRead<GLuint>(op);
        Line line;
        line.Add("%5u %3u %s", unsigned(op - reinterpret_cast<const GLubyte*>(block)), code,
                 __glListOpName(code));
        if (code >= __GL_LIST_OPS) {
            out(line.text);
            return GL_TRUE; // not an op: the rest cannot be read
        }
        kFields[code](line, op + 4);
        const GLuint bytes = __glListOpPayloadBytes(op);
        if (bytes > kFixedBytes[code]) {
            line.Add(" +%u bytes", bytes - kFixedBytes[code]);
        }
        out(line.text);
        if (code == __GL_OP_END_OF_LIST) {
            return GL_TRUE;
        }
        if (code == __GL_OP_JUMP) {
            block = block->link;
            op = __glListRead<const GLubyte*>(op + 4);
            continue;
        }
        op += 4 + bytes;
    }
}

void __glDumpStoredList(__GLContext* gc, GLuint name) {
    if (GetEnvironmentVariableA(__glDumpListsVariable, nullptr, 0) == 0) {
        return;
    }
    char header[48];
    std::snprintf(header, sizeof(header), "kvxicd: list %u", unsigned(name));
    OutputDebugStringA(header);
    __glDumpDisplayList(gc, name, [](const char* text) {
        Line line;
        line.Add("kvxicd: %s", text);
        OutputDebugStringA(line.text);
    });
}

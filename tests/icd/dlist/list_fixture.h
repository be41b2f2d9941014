// A context for the display-list tests (an RGBA software context with 8-bit components, whose
// execute table records Begin, End and the vertices), with readers for what a list holds: the
// used-name ranges and a list's op words in execution order (jumps followed).
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "icd/dlist/dlist.h"
#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/recording_procs.h"

namespace kvxtest {

class ListFixture : public GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        ContextFormat format;
        format.hardwarePath = false;
        format.colorBits = 32;
        format.alphaBits = 8;
        CreateContext(format);
        gc->execProcs = RecordingExecProcs();
        RecordedCalls().clear();
    }

    // The active table, as the client entries reach it.
    const __GLProcTable& Gl() const { return *gc->procs; }

    std::vector<std::pair<GLuint, GLuint>> Ranges() const {
        std::vector<std::pair<GLuint, GLuint>> ranges;
        for (const __GLListNameRange* r = gc->listNamespace->ranges; r != nullptr; r = r->next) {
            ranges.emplace_back(r->first, r->count);
        }
        return ranges;
    }

    // The list's words from its first op through op 174, jump ops left out and followed.
    std::vector<GLuint> Words(GLuint name) const {
        std::vector<GLuint> words;
        const __GLDisplayList* list = __glLookupDisplayList(gc, name);
        if (list == nullptr) {
            return words;
        }
        const GLubyte* op = reinterpret_cast<const GLubyte*>(list->firstBlock + 1);
        for (;;) {
            GLuint code;
            std::memcpy(&code, op, 4);
            if (code == __GL_OP_JUMP) {
                std::memcpy(&op, op + 4, sizeof(op));
                continue;
            }
            const GLuint bytes = 4 + __glListOpPayloadBytes(op);
            for (GLuint i = 0; i < bytes; i += 4) {
                GLuint word;
                std::memcpy(&word, op + i, 4);
                words.push_back(word);
            }
            if (code == __GL_OP_END_OF_LIST) {
                return words;
            }
            op += bytes;
        }
    }

    // The opcodes of the list in execution order, jumps left out.
    std::vector<GLuint> Ops(GLuint name) const {
        std::vector<GLuint> ops;
        const __GLDisplayList* list = __glLookupDisplayList(gc, name);
        const GLubyte* op = reinterpret_cast<const GLubyte*>(list->firstBlock + 1);
        for (;;) {
            GLuint code;
            std::memcpy(&code, op, 4);
            if (code == __GL_OP_JUMP) {
                std::memcpy(&op, op + 4, sizeof(op));
                continue;
            }
            ops.push_back(code);
            if (code == __GL_OP_END_OF_LIST) {
                return ops;
            }
            op += 4 + __glListOpPayloadBytes(op);
        }
    }

    static GLuint Bits(GLfloat f) {
        GLuint u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

} // namespace kvxtest

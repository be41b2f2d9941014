// The fixture of the point and line render procedures' packet tests: a hardware context whose
// DMA buffer is filled with a sentinel byte, a viewport that maps clip coordinates with w = 1
// straight to window coordinates, batch records made from a few numbers, the packets read back
// as headers and vertices, and a line clipper that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "icd/hwpoints/hwpoints.h"
#include "icd/spine/hw/hwcontext.h"
#include "kvx/packets.h"
#include "tests/icd/support/hw_layer_fixture.h"

// Kept in a namespace of their own: other packet fixtures of the same test program have their
// own records of these names.
namespace kvxtest::pointline {

// Every byte of the DMA buffer before a procedure writes: a field it leaves keeps this.
inline constexpr std::uint8_t kSentinel = 0xA5;
inline constexpr std::uint32_t kSentinelWord = 0xA5A5A5A5;

inline std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A batch record: clip position, colour (0..255 scale), texture, fog and clip code.
struct VertexInput {
    GLfloat x = 0, y = 0, z = 0, w = 1;
    GLfloat r = 10, g = 20, b = 30, a = 40;
    GLfloat s = 0.25f, t = 0.75f;
    GLfloat fog = 100;
    GLuint clipCode = 0;
    GLfloat q = 1;
};

// One packet as read back: its two header words and its vertices.
struct Packet {
    GLuint typeLength = 0;
    GLuint countLess1 = 0;
    std::vector<kvx::HwVertex> vertices;
};

class PrimitiveFixture : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        CreateHwContext();
        __GLViewport& vp = *gc->viewport;
        vp.xScale = 1;
        vp.xOffset = 0;
        vp.yScale = 1;
        vp.yOffset = 0;
        vp.zScale = 1;
        vp.zOffset = 0;
        gc->primitiveMode = GL_LINES;
        gc->loopFirst = nullptr;
        Fill();
    }

    // The sentinel from the cursor to the buffer's end, and the words before it taken.
    void Fill() {
        TakeWords();
        FillBuffer(kSentinelWord);
    }

    static __GLVertex Make(const VertexInput& s) {
        __GLVertex v;
        std::memset(&v, 0, sizeof(v));
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
        v.w = s.w;
        v.r = s.r;
        v.g = s.g;
        v.b = s.b;
        v.a = s.a;
        v.s = s.s;
        v.t = s.t;
        v.fog = s.fog;
        v.clipCode = s.clipCode;
        v.q = s.q;
        return v;
    }

    // Puts the records into the batch as End hands them on (count, first, clip-code OR).
    void SetBatch(const std::vector<VertexInput>& inputs) {
        GLuint codeOr = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            gc->vertices[i] = Make(inputs[i]);
            codeOr |= inputs[i].clipCode;
        }
        gc->vertexCount = GLint(inputs.size());
        gc->renderCount = GLint(inputs.size());
        gc->renderFirst = gc->vertices;
        gc->clipCodeOr = codeOr;
    }

    // The packets written since the last Fill or Read; a stray word fails the test.
    std::vector<Packet> Read() {
        const std::vector<GLuint> words = TakeWords();
        std::vector<Packet> packets;
        std::size_t i = 0;
        while (i + 2 <= words.size()) {
            Packet p;
            p.typeLength = words[i];
            p.countLess1 = words[i + 1];
            const std::size_t dwords = p.typeLength & kvx::kPacketLengthMask;
            i += 2;
            if (dwords % kvx::kVertexDwords != 0 || i + dwords > words.size()) {
                ADD_FAILURE() << "not a list packet at word " << i - 2 << ": 0x" << std::hex
                              << p.typeLength;
                return packets;
            }
            p.vertices.resize(dwords / kvx::kVertexDwords);
            std::memcpy(p.vertices.data(), &words[i], dwords * 4);
            i += dwords;
            packets.push_back(p);
        }
        EXPECT_EQ(i, words.size()) << "words left over after the packets";
        return packets;
    }

    // Every byte the procedures appended, as words (register words included).
    std::vector<GLuint> Words() { return TakeWords(); }
};

// The line clipper tests install: records each call with copies of what it was given, and cuts
// an end whose clip code has the RIGHT bit onto x = w (the other coordinates kept); answers
// false, leaving the ends alone, while `miss` is set.
struct ClipCall {
    const __GLVertex* first;
    const __GLVertex* second;
    __GLVertex firstIn, secondIn;
    GLuint codeOr;
};
inline bool& ClipMisses() {
    static bool miss = false;
    return miss;
}
inline std::vector<ClipCall>& ClipCalls() {
    static std::vector<ClipCall> calls;
    return calls;
}
inline GLboolean RecordingLineClip(__GLContext*, __GLVertex* a, __GLVertex* b, GLuint codeOr) {
    ClipCalls().push_back({a, b, *a, *b, codeOr});
    if (ClipMisses()) {
        return GL_FALSE;
    }
    for (__GLVertex* v : {a, b}) {
        if (v->clipCode & __GL_CLIP_RIGHT) {
            v->x = v->w;
        }
        // What the pipeline's clippers do to a record they rewrite: its code no longer says
        // where it lies.
        v->clipCode = 0xDEAD;
    }
    return GL_TRUE;
}

} // namespace kvxtest::pointline

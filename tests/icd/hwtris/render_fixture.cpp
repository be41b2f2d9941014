// The triangle render fixture; see render_fixture.h.
#include "tests/icd/hwtris/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kvxtest {

namespace {

// Values are read out during the call, so a recorded entry stays valid even if the vertices handed
// over are temporary copies.
void RecordClip(__GLContext* gc, __GLVertex** vertices, GLint count, GLuint clipCodeOr,
                __GLVertex* provoking) {
    TriClipCall call{};
    bool own = true;
    for (GLint i = 0; i < count; ++i) {
        call.ids.push_back(int(vertices[i]->x));
        call.greens.push_back(int(vertices[i]->g));
        call.reds.push_back(int(vertices[i]->r));
        // One vertex outside the batch array is enough to make `copies` true; the provoking vertex
        // is not part of this test.
        own = own && vertices[i] >= gc->vertices && vertices[i] < gc->vertices + __GL_BATCH_RECORDS;
    }
    call.count = count;
    call.clipCodeOr = clipCodeOr;
    call.provokingId = int(provoking->x);
    call.provokingRed = int(provoking->r);
    call.copies = !own;
    call.cursor = gc->dmaBuffer.cur;
    HwTriFixtureClips().push_back(call);
}

} // namespace

// The list is a function static because RecordClip is a plain function with no fixture pointer to
// reach.
std::vector<TriClipCall>& HwTriFixtureClips() {
    static std::vector<TriClipCall> clips;
    return clips;
}

std::vector<TriClipCall>& HwTriFixture::Clips() {
    return HwTriFixtureClips();
}

void HwTriFixture::SetUp() {
    HwLayerFixture::SetUp();
    CreateHwContext();
    gc->viewport = &gc->hwViewport;
    __GLViewport& vp = gc->hwViewport;
    vp.xScale = 1.0f;
    vp.xOffset = 0.0f;
    vp.yScale = 1.0f;
    vp.yOffset = 0.0f;
    // Depth -1 to 1 maps to 0 to 1, so the batch's z of 0.5 at w = 1 lands at 0.75.
    vp.zScale = 0.5f;
    vp.zOffset = 0.5f;
    gc->projectiveTexCoord = GL_FALSE;
    gc->clipCodeOr = 0;
    gc->lighting.shadeModel = GL_SMOOTH;
    gc->polygon.frontFaceMode = GL_CCW;
    gc->hwClipPolygonProc = RecordClip;
    // The list outlives each test, so calls from an earlier one must go.
    Clips().clear();
    FillBuffer(kHwTriSentinel);
}

void HwTriFixture::TearDown() {
    Clips().clear();
    HwLayerFixture::TearDown();
}

void HwTriFixture::Batch(int n) {
    for (int i = 0; i < n; ++i) {
        __GLVertex& v = gc->vertices[i];
        // Zeroing drops clip codes and edits left by an earlier batch; gc->clipCodeOr is not
        // touched and stays the caller's to set.
        v = {};
        v.x = float(i);
        // Alternating y gives neighbouring triples area and opposite windings: vertices 0, 1, 2
        // run clockwise, 1, 2, 3 counter-clockwise.
        v.y = float(i % 2);
        v.z = 0.5f;
        v.w = 1.0f;
        v.r = float(i);
        v.g = 100.0f;
        v.a = 255.0f;
        v.backR = float(i);
        v.backG = 200.0f;
        v.backA = 255.0f;
        v.s = 0.25f;
        v.t = 0.5f;
        v.q = 1.0f;
        v.fog = 50.0f;
    }
    gc->renderFirst = gc->vertices;
    gc->renderCount = n;
}

std::vector<GLuint> HwTriFixture::Run(__GLContextProc proc) {
    // Words already waiting are discarded, so the result holds only what `proc` wrote.
    TakeWords();
    proc(gc);
    return TakeWords();
}

TriPacketVertex HwTriFixture::Decode(const GLuint* words) {
    TriPacketVertex v{};
    // Small whole floats have zero low bits, so clearing the mark restores them exactly:
    // 0x40E00007 gives 7.
    v.id = int(std::bit_cast<float>(words[0] & ~7u));
    v.marked = (words[0] & 7u) == 7u;
    v.red = int(words[4] >> 16 & 0xFF);
    v.green = int(words[4] >> 8 & 0xFF);
    std::memcpy(v.words, words, sizeof v.words);
    return v;
}

std::vector<TriListPacket> HwTriFixture::ListPackets(const std::vector<GLuint>& words) {
    std::vector<TriListPacket> packets;
    size_t i = 0;
    while (i + 2 <= words.size()) {
        TriListPacket p{words[i], words[i + 1], {}};
        const size_t dwords = words[i] & 0xFFFF;
        // The first header's low half counts dwords, eight per vertex: 48 means six vertices and
        // 50 words with both headers. A bad header fails the test and returns the packets read so
        // far.
        if ((words[i] >> 16) != 0 || dwords % 8 != 0 || i + 2 + dwords > words.size()) {
            ADD_FAILURE() << "not a triangle list at word " << i << ": 0x" << std::hex << words[i];
            return packets;
        }
        for (size_t j = 0; j < dwords; j += 8) {
            p.vertices.push_back(Decode(&words[i + 2 + j]));
        }
        packets.push_back(p);
        i += 2 + dwords;
    }
    // A single leftover word ends the loop unread and is caught here.
    EXPECT_EQ(i, words.size()) << "words after the last packet";
    return packets;
}

std::vector<int> HwTriFixture::IdsOf(const TriListPacket& packet) {
    std::vector<int> ids;
    for (const TriPacketVertex& v : packet.vertices) {
        ids.push_back(v.id);
    }
    return ids;
}

std::vector<bool> HwTriFixture::MarksOf(const TriListPacket& packet) {
    std::vector<bool> marks;
    for (const TriPacketVertex& v : packet.vertices) {
        marks.push_back(v.marked);
    }
    return marks;
}

} // namespace kvxtest

// A hardware-layer context set up to run the triangle-type render procedures on a batch the test
// builds, with a sentinel-filled buffer and a clip-and-emit slot that records its calls.
//
// The viewport maps clip x and y to window x and y unchanged (scale 1, offset 0), so with w = 1 a
// packet vertex's x is the batch vertex's x: vertex i is placed at x = i, which the decoded packet
// gives back as `id` (the first-vertex mark cleared). Its front colour is (i, 100, 0, 255) and
// its back colour (i, 200, 0, 255), so the green byte tells which side was written and the red
// byte whose colour.
#pragma once

#include <bit>
#include <vector>

#include "icd/hwtris/hwtris.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {

inline constexpr GLuint kHwTriSentinel = 0xA5A5A5A5;

// A packet vertex as the tests read it.
struct TriPacketVertex {
    int id;      // batch vertex (window x with the mark cleared)
    bool marked; // the three low bits of x set
    int red;     // colour bytes
    int green;
    GLuint words[8];
};

// One call of the clip-and-emit slot.
struct TriClipCall {
    std::vector<int> ids;    // the vertices handed over, by x
    std::vector<int> greens; // their front green (200: a back-colour copy)
    std::vector<int> reds;   // their front red
    GLint count;
    GLuint clipCodeOr;
    int provokingId;
    int provokingRed;
    bool copies;           // the records are not the batch's own
    const GLubyte* cursor; // the DMA cursor at the call
};

// A triangle-list packet as the tests read it: its header words and vertices.
struct TriListPacket {
    GLuint header0, header1;
    std::vector<TriPacketVertex> vertices;
};

// Every clip-and-emit call since the fixture's SetUp.
std::vector<TriClipCall>& HwTriFixtureClips();

class HwTriFixture : public HwLayerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds n vertices as the header says (w = 1, clip code 0) and hands them to the render
    // procedures.
    void Batch(int n);
    __GLVertex& V(int i) { return gc->vertices[i]; }
    // Runs `proc` and answers the words it appended.
    std::vector<GLuint> Run(__GLContextProc proc);
    // Splits appended words into packets of triangle-list form.
    static std::vector<TriListPacket> ListPackets(const std::vector<GLuint>& words);
    static TriPacketVertex Decode(const GLuint* words);
    // The ids of a packet's vertices in order, and their marks.
    static std::vector<int> IdsOf(const TriListPacket& packet);
    static std::vector<bool> MarksOf(const TriListPacket& packet);

    static std::vector<TriClipCall>& Clips();
};

} // namespace kvxtest

// A state-machine context with a hardware context of its own and a DMA buffer the test owns, so
// that the state hooks, the antialias Begin variants and the picker run as on the chip path and
// every word they append can be read back. The hardware layer's state, texture and picker hooks
// are installed; the register shadow starts as a new hardware context's does.
//
// The buffer is 256 KB, zero-filled; FillBuffer paints it with a sentinel so that a test sees
// every byte a writer left alone, and SetRoom moves its end so that a test can stand a packet at
// the edge of the room. The context has its discard area: a flush finds no display driver, so the
// cursor moves there (Discarding()) and nothing more reaches the fixture's buffer.
#pragma once

#include <vector>

#include "icd/spine/hw/hwcontext.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace kvxtest {

class HwLayerFixture : public GlStateFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the context (as CreateContext) and gives it the hardware context and the buffer.
    __GLContext* CreateHwContext(const ContextFormat& format = {});
    // The words appended since the last call (or since the context was made).
    std::vector<GLuint> TakeWords();
    // Runs the queued state hooks and answers the words they appended.
    std::vector<GLuint> RunHooks();
    // Fills the buffer from the cursor to its real end with `word`.
    void FillBuffer(GLuint word);
    // Moves the buffer's end to `bytes` past the cursor (within the fixture's memory).
    void SetRoom(GLuint bytes);
    // Moves the cursor and the mark back to the buffer's start (its end as it was made), so that a
    // long run of cases never fills the buffer.
    void Rewind();
    // Makes the hardware viewport the context's viewport, mapping clip space onto a window of
    // 2 halfWidth x 2 halfHeight pixels (y down) and depth onto 0..1.
    void UseWindowViewport(GLfloat halfWidth, GLfloat halfHeight);
    // Whether the cursor has left the fixture's buffer for the context's discard area.
    bool Discarding() const;
    // The fixture's memory from the cursor of the last TakeWords (or the start) as words, up to
    // `count` of them, whatever the cursor says: what lies past a packet or past a moved end.
    std::vector<GLuint> WordsFromMark(size_t count) const;

    __GLHwContext* hw = nullptr;

private:
    void DropHardware();
    std::vector<GLuint> buffer_;
    GLubyte* mark_ = nullptr;
};

} // namespace kvxtest

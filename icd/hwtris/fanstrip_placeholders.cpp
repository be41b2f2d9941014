// Named placeholders for the fan and strip render procedures until the hardware triangle path is
// built: each draws nothing. The tables are made from the placeholder bodies; the triangle path
// puts the procedures that write the packets in their place.
#include "hwtris/fanstrip.h"

namespace {

// One instance per table slot, so that every slot is a distinct procedure that tests can tell
// apart. Two-sided lighting exists only in list form: slots 4 and 9 of the chip tables are the
// list procedures.
template <bool Fan, bool Chip, GLuint Variant> void FanStripPlaceholder(__GLContext*) {}

template <bool Fan, bool Chip>
constexpr __GLHwFanStripTable MakeTable(const std::array<const char*, 10>& names) {
    return __glMakeFamily<__GLContextProc>(names, []<GLuint V>() {
        constexpr bool twoSided = V == __glHwRenderTriIndex(false, false, false, true) ||
                                  V == __glHwRenderTriIndex(true, false, false, true);
        return &FanStripPlaceholder < Fan, Chip && !twoSided, V > ;
    });
}

} // namespace

const __GLHwFanStripTable __glHwChipFanProcs = MakeTable<true, true>(__glHwChipFanNames);
const __GLHwFanStripTable __glHwListFanProcs = MakeTable<true, false>(__glHwListFanNames);
const __GLHwFanStripTable __glHwChipStripProcs = MakeTable<false, true>(__glHwChipStripNames);
const __GLHwFanStripTable __glHwListStripProcs = MakeTable<false, false>(__glHwListStripNames);
KVX_GL_REGISTER_FAMILY(__glHwChipFanProcs, "__glHwRenderTriangleFan");
KVX_GL_REGISTER_FAMILY(__glHwListFanProcs, "__glHwRenderTriangleFanAsList");
KVX_GL_REGISTER_FAMILY(__glHwChipStripProcs, "__glHwRenderTriangleStrip");
KVX_GL_REGISTER_FAMILY(__glHwListStripProcs, "__glHwRenderTriangleStripAsList");

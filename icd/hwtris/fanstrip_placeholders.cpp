// Named placeholders for the fan and strip render procedures until the hardware triangle path is
// built: each draws nothing. The tables and their names are final; the triangle path replaces
// the one template below with the procedures that write the packets.
#include "hwtris/fanstrip.h"

namespace {

// Placeholder until the hardware triangle path lands: one instance per table slot, so that
// every slot is a distinct procedure that tests can tell apart.
template <bool Fan, bool Chip, int Variant> void FanStripPlaceholder(__GLContext*) {}

template <bool Fan, bool Chip>
constexpr __GLHwFanStripTable MakeTable(const char* const (&names)[10]) {
    return {{{names[0], FanStripPlaceholder<Fan, Chip, 0>},
             {names[1], FanStripPlaceholder<Fan, Chip, 1>},
             {names[2], FanStripPlaceholder<Fan, Chip, 2>},
             {names[3], FanStripPlaceholder<Fan, Chip, 3>},
             {names[4], FanStripPlaceholder<Fan, false, 4>},
             {names[5], FanStripPlaceholder<Fan, Chip, 5>},
             {names[6], FanStripPlaceholder<Fan, Chip, 6>},
             {names[7], FanStripPlaceholder<Fan, Chip, 7>},
             {names[8], FanStripPlaceholder<Fan, Chip, 8>},
             {names[9], FanStripPlaceholder<Fan, false, 9>}}};
}

#define KVX_FAN_STRIP_NAMES(Base, Form)                                                            \
    {                                                                                              \
        Base Form, Base Form "Fog", Base Form "Tex", Base Form "TexFog", Base "AsListTwoSided",    \
            Base Form "Depth", Base Form "DepthFog", Base Form "DepthTex",                         \
            Base Form "DepthTexFog", Base "AsListDepthTwoSided"                                    \
    }
constexpr const char* kChipFan[10] = KVX_FAN_STRIP_NAMES("__glHwRenderTriangleFan", "");
constexpr const char* kListFan[10] = KVX_FAN_STRIP_NAMES("__glHwRenderTriangleFan", "AsList");
constexpr const char* kChipStrip[10] = KVX_FAN_STRIP_NAMES("__glHwRenderTriangleStrip", "");
constexpr const char* kListStrip[10] = KVX_FAN_STRIP_NAMES("__glHwRenderTriangleStrip", "AsList");
#undef KVX_FAN_STRIP_NAMES

} // namespace

const __GLHwFanStripTable __glHwChipFanProcs = MakeTable<true, true>(kChipFan);
const __GLHwFanStripTable __glHwListFanProcs = MakeTable<true, false>(kListFan);
const __GLHwFanStripTable __glHwChipStripProcs = MakeTable<false, true>(kChipStrip);
const __GLHwFanStripTable __glHwListStripProcs = MakeTable<false, false>(kListStrip);

// kvxpanel's resource tables: its dialog templates, string table, bitmaps and icon.
#pragma once

#include "platform/ui/resources.h"

namespace kvxpanel {

const plat::ui::ModuleResources& PanelResources();

// The TV picture of the TV Out page: the screen's place inside the TV set's bitmaps.
inline constexpr int kTvScreenX = 14;
inline constexpr int kTvScreenY = 24;

} // namespace kvxpanel

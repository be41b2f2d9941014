// The pictures of kvxpanel's bitmap and icon resources, painted into 32-bit pixels.
#pragma once

#include <cstdint>

#include "platform/base/ntdef.h"

namespace kvxpanel::pictures {

using Pixels = std::uint32_t*;

void ArrowUp(Pixels p, LONG w, LONG h);
void ArrowDown(Pixels p, LONG w, LONG h);
void ArrowLeft(Pixels p, LONG w, LONG h);
void ArrowRight(Pixels p, LONG w, LONG h);
void TvDesktop(Pixels p, LONG w, LONG h);    // the TV screen while the output is on
void TvStatic(Pixels p, LONG w, LONG h);     // the TV screen while it is off
void TvSetOnBlack(Pixels p, LONG w, LONG h); // drawn with SRCPAINT
void TvSetOnWhite(Pixels p, LONG w, LONG h); // the mask, drawn with SRCAND
void Logo(Pixels p, LONG w, LONG h);
void ColourBars(Pixels p, LONG w, LONG h);
void Water(Pixels p, LONG w, LONG h);
void SettingsLogo(Pixels p, LONG w, LONG h);
void SettingsStatic(Pixels p, LONG w, LONG h);
void PanelIcon(Pixels p, LONG w, LONG h);
// Frame n (0-29) of the Settings page's logo animation.
void LogoFrame(int n, Pixels p, LONG w, LONG h);

inline constexpr std::uint32_t kIconTransparent = 0x00FF00FF;

} // namespace kvxpanel::pictures

// The hardware render-procedure picker and the antialias glBegin variants (procedure slot 3 while
// exactly one of LINE_SMOOTH and POLYGON_SMOOTH is on: they switch the chip's antialiasing per
// primitive class).
#pragma once

#include <array>

#include "IcdTypes.h"
#include "families.h"

using __GLHwBeginProc = void (*)(GLenum mode);

// The glBegin variants: general for lighting, texture generation or a texture matrix other than
// the identity; antialias for LINE_SMOOTH differing from POLYGON_SMOOTH.
inline constexpr std::array<const char*, 4> __glHwBeginNames = {
    "__glHwBegin", "__glHwBeginGeneral", "__glHwBeginAntialias", "__glHwBeginGeneralAntialias"};
constexpr GLuint __glHwBeginIndex(bool general, bool antialias) {
    return general + 2 * antialias;
}
extern const __GLFamilyTable<__GLHwBeginProc, 4> __glHwBeginProcs;

void __glHwPickProcs(__GLContext* gc);
// Hook slot 9: makes __glHwPickProcs the context's hardware picker.
void __glHwInstallPicker(__GLContext* gc);
void __glHwBeginAntialias(GLenum mode);
void __glHwBeginGeneralAntialias(GLenum mode);

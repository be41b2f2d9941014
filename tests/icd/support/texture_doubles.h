// Test doubles of the hardware layer's texture hooks: a generic texel-format provider that keeps
// every texel as four bytes (red, green, blue, alpha; an index texel keeps its index), a palette
// provider with four-byte RGBA entries that refuses the BGR(A) table formats as the chip does,
// and recorders of the texture-record, create, sub-image and residency hooks.
#pragma once

#include <vector>

#include "icd/spine/hooks.h"

namespace kvxtest {

struct TextureHookLog {
    std::vector<__GLTextureObject*> allocated;
    std::vector<__GLTextureObject*> freed;
    std::vector<__GLTextureObject*> created;
    struct SubImage {
        GLint level, width, height, x, y;
    };
    std::vector<SubImage> subImages;
    int texelFormatCalls = 0;
    int paletteFormatCalls = 0;
    bool refuseTexelFormats = false; // the texel-format hook answers FALSE
    bool residentAnswer = true;
};

TextureHookLog& TextureHooks();

// Installs the texel and palette format providers (slots 35, 36).
void InstallFormatHooks();
// Installs the recorders of slots 32, 33, 34, 37 and 38 as well.
void InstallTextureRecorders();

// The texel a level holds at (column, row), border texels counted, as read by its fetch
// procedure: RGBA in [0, 1].
void FetchTexelAt(__GLContext* gc, const __GLTextureLevel& level, GLint column, GLint row,
                  GLfloat* rgba);
// The raw four bytes of a texel of the double's layout.
const GLubyte* TexelBytes(const __GLTextureLevel& level, GLint column, GLint row);

} // namespace kvxtest

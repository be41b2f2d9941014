// Texture binds between the chip's strip packets in DMA mode 1. Each strip packet grows when the
// bus-interface block expands it, so each part of a command buffer is announced with the growth of
// the packets in it; the driver hands the growth since the previous bind to each texture-list
// entry, and where the display driver splits a buffer at a texture's register block (a texture
// that cannot be made resident while the ones before it are in use), each part is announced with
// its own share. Textures larger than video memory holds together force those splits here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "board/board.h"
#include "board/probe.h"
#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace {

constexpr int kTextures = 6;
constexpr GLsizei kTextureSize = 1024; // 4 MB at 32 bits a texel: a few fill video memory
constexpr GLsizei kWindow = 64;

// Solid colours every pixel format holds exactly.
constexpr std::uint32_t kColours[kTextures] = {0xFF0000, 0x00FF00, 0x0000FF,
                                               0xFFFF00, 0xFF00FF, 0x00FFFF};

// A band of the window per texture, y 2 + 10k .. 9 + 10k, drawn as one strip of 10 vertices.
void DrawBands(const GLuint* names) {
    glViewport(0, 0, kWindow, kWindow);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kWindow, 0.0, kWindow, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int k = 0; k < kTextures; ++k) {
        glBindTexture(GL_TEXTURE_2D, names[k]);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 10; ++i) {
            glTexCoord2f(GLfloat(i / 2) / 4.0f, GLfloat(i % 2));
            glVertex2f(2.0f + 15.0f * GLfloat(i / 2),
                       2.0f + 10.0f * GLfloat(k) + 8.0f * GLfloat(i % 2));
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
}

TEST(ChipStripsBetweenTextureBinds, EveryPartRunsWithinItsAnnouncementAndEveryBlockIsPatched) {
    glhost::DisplayConfig display;
    display.dmaMode = 1;
    glhost::Host host(display);
    ASSERT_TRUE(host.Booted());
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    board::BoardProbe probe(host.Board(), 0);

    std::vector<std::uint32_t> pixels;
    GLenum error = GL_NO_ERROR;
    std::string failure;
    const bool ran = host.Run(
        {16, 16, kWindow, kWindow, 4, true},
        [&](const glhost::ProgramWindow& window) {
            GLuint names[kTextures];
            glGenTextures(kTextures, names);
            std::vector<GLubyte> texels(std::size_t(kTextureSize) * kTextureSize * 4);
            for (int k = 0; k < kTextures; ++k) {
                for (std::size_t t = 0; t < texels.size(); t += 4) {
                    texels[t] = GLubyte(kColours[k] >> 16);
                    texels[t + 1] = GLubyte(kColours[k] >> 8);
                    texels[t + 2] = GLubyte(kColours[k]);
                    texels[t + 3] = 255;
                }
                glBindTexture(GL_TEXTURE_2D, names[k]);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, texels.data());
            }
            glFinish();
            probe.ClearChains();
            DrawBands(names);
            error = glGetError();
            SwapBuffers(window.hdc);
            pixels = host.ReadWindow(window);
            glDeleteTextures(kTextures, names);
        },
        &failure);
    ASSERT_TRUE(ran) << failure;
    EXPECT_EQ(error, GLenum(GL_NO_ERROR));
    // The board refuses a part whose expansion passes its announcement.
    EXPECT_EQ(host.Board().StreamErrorCount(), 0u);

    // The parts that carried the strips: more than one, or nothing was split.
    std::uint32_t packets = 0, partsWithPackets = 0;
    for (const board::ChainTrace& chain : probe.Chains()) {
        EXPECT_FALSE(chain.stopped);
        for (const board::PartLength& part : chain.lengths) {
            // Each packet grows by one dword less than the driver allows for it.
            EXPECT_EQ(part.ran + part.expandedPackets, part.announced)
                << "a part of " << part.announced << " dwords announced with "
                << part.expandedPackets << " strip packets ran " << part.ran;
            packets += part.expandedPackets;
            partsWithPackets += part.expandedPackets != 0;
        }
    }
    EXPECT_EQ(packets, std::uint32_t(kTextures));
    EXPECT_GE(partsWithPackets, 2u) << "the textures fit together: no buffer was split";

    // Each band shows its own texture: every register block reached the chip with its address.
    ASSERT_EQ(pixels.size(), std::size_t(kWindow) * kWindow);
    for (int k = 0; k < kTextures; ++k) {
        for (int x : {4, 30, 58}) {
            const int row = kWindow - 1 - (6 + 10 * k);
            EXPECT_EQ(pixels[std::size_t(row) * kWindow + std::size_t(x)] & 0xFFFFFF, kColours[k])
                << "band " << k << " at x " << x;
        }
    }
    EXPECT_EQ(host.Shutdown(), "");
}

} // namespace

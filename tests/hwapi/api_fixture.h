// The fixture of the tests that drive the display driver's 3D layer through kvxapi, as the OpenGL
// driver does: a booted 16-bit device, client processes that connect with _KVX_ApiConnect and open
// their event, windows of those processes with a pixel format set through Win32 and a context
// bound to each with _KVX_ApiSetContext, DMA buffers filled with the register-state block and
// fill packets, and the helpers to look at the driver's records and the board's memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "display/znl3d.h"
#include "kvx/kvxapi.h"
#include "kvx/packets.h"
#include "platform/ddi/engine.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {

// One window of a client with its device context, ApiContext and window object.
struct ApiWindow {
    plat::ProcessId pid = 0;
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    kvx::ApiContext* api = nullptr;
    WNDOBJ* pwo = nullptr;
    kvxdisp::ZnlWindow* Record() const {
        return pwo != nullptr ? static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer) : nullptr;
    }
};

class ApiFixture : public BootFixture {
protected:
    void TearDown() override {
        for (plat::ProcessId pid : clients_)
            plat::DestroyProcess(pid);
        if (Device().Enabled())
            ShutdownAndCheckLeaks();
        BootFixture::TearDown();
    }

    // A client process, connected, with its event open (in `event` when asked).
    plat::ProcessId NewClient(HANDLE* event = nullptr) {
        const plat::ProcessId pid = plat::CreateProcess();
        clients_.push_back(pid);
        plat::ProcessScope scope(pid);
        KvxU32 frameBuffer = 0;
        EXPECT_EQ(0u, _KVX_ApiConnect(&frameBuffer, nullptr));
        frameBuffers_[pid] = frameBuffer;
        KvxU32 number = 0;
        EXPECT_EQ(0u, _KVX_ApiCreateEvents(&number));
        char name[32];
        std::snprintf(name, sizeof name, kvx::kClientEventFormat, static_cast<int>(number));
        HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, name);
        EXPECT_NE(nullptr, h);
        if (event != nullptr)
            *event = h;
        return pid;
    }

    // Whether the client's event was signalled since the last look (it is reset by looking).
    static bool Signalled(plat::ProcessId pid, HANDLE event) {
        plat::ProcessScope scope(pid);
        return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }

    // A window of the client with the pixel format set and, unless `bind` is false, a context
    // created and bound to it.
    ApiWindow NewWindow(plat::ProcessId pid, RECTL client, int format = 4, bool bind = true) {
        ApiWindow w;
        w.pid = pid;
        w.hwnd = plat::wm::CreateWindow(client, pid);
        plat::ProcessScope scope(pid);
        w.dc = GetDC(w.hwnd);
        EXPECT_TRUE(SetPixelFormat(w.dc, format, nullptr));
        {
            auto lock = Device().Lock();
            w.pwo = plat::WindowObjectOf(w.hwnd, Device().hdev());
        }
        w.api = static_cast<kvx::ApiContext*>(
            VirtualAlloc(nullptr, sizeof(kvx::ApiContext), MEM_COMMIT, PAGE_READWRITE));
        w.api->hdc = Word(w.dc);
        if (bind) {
            EXPECT_EQ(0u, _KVX_ApiCreateContext(w.api));
            EXPECT_EQ(0u, _KVX_ApiSetContext(Word(w.dc), w.api));
        }
        return w;
    }

    // Runs one DMA buffer of the window: the register-state block (NOPs) and the commands.
    void Draw(const ApiWindow& w, const std::vector<ULONG>& commands) {
        plat::ProcessScope scope(w.pid);
        KvxU32 handle = 0, address = 0, usable = 0;
        ASSERT_EQ(0u, _KVX_ApiRequestDmaBuffer(w.api, &handle, &address, &usable));
        auto* words = reinterpret_cast<ULONG*>(static_cast<ULONG_PTR>(address));
        std::fill(words, words + kvx::kRegisterStateBytes / 4, kvx::kCmdNop);
        std::memcpy(words + kvx::kRegisterStateBytes / 4, commands.data(), commands.size() * 4);
        const KvxU32 used = static_cast<KvxU32>(kvx::kRegisterStateBytes + commands.size() * 4);
        KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
        ASSERT_EQ(0u,
                  _KVX_ApiDispatchDmaBuffer(w.api, nullptr, &handle, used, kvx::kRegisterStateBytes,
                                            0, 0, &next, &nextAddress, &nextUsable, 0));
        EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(w.api, &next));
    }

    // A fill of the whole of a window buffer (pitch x rows at a device offset) with a 16-bit value.
    static std::vector<ULONG> FillBuffer(ULONG offset, ULONG pitch, ULONG widthBytes, ULONG rows,
                                         USHORT color) {
        const kvx::BlitPacket p = kvx::SolidFillPacket(offset, pitch, widthBytes, rows, 2, color);
        std::vector<ULONG> words(kvx::kBlitPacketDwords);
        std::memcpy(words.data(), &p, sizeof p);
        return words;
    }

    // The window's back buffer filled with a colour through its DMA buffer.
    void FillBack(const ApiWindow& w, USHORT color) {
        Draw(w, FillBuffer(w.api->backOffset, w.api->bufferPitch, w.api->bufferWidth * 2,
                           w.api->bufferHeight, color));
    }

    BOOL Swap(const ApiWindow& w) {
        plat::ProcessScope scope(w.pid);
        return SwapBuffers(w.dc);
    }

    // A 16-bit pixel of video memory, and of the scan-out (0x00RRGGBB).
    USHORT Vram16(ULONG offset) {
        USHORT v = 0;
        std::memcpy(&v, Board().Vram() + offset, 2);
        return v;
    }
    std::uint32_t ScanOutPixel(ULONG x, ULONG y) {
        std::uint32_t w = 0, h = 0;
        const std::vector<std::uint32_t> frame = Board().ScanOut(&w, &h);
        return x < w && y < h ? frame[y * w + x] : 0xDEADBEEF;
    }
    // The scan-out colour of a 5-6-5 pixel.
    static std::uint32_t Rgb(USHORT p) {
        const std::uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
    }

    template <typename T> static KvxU32 Word(T* p) {
        return static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(p));
    }
    template <typename T = BYTE> static T* Ptr(ULONG address) {
        return reinterpret_cast<T*>(static_cast<ULONG_PTR>(address));
    }

    std::vector<plat::ProcessId> clients_;
    std::map<plat::ProcessId, KvxU32> frameBuffers_;
};

} // namespace kvxtest

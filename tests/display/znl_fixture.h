// The display driver's 3D-layer tests: a booted device (16 bpp unless a test boots otherwise) with
// simulated client processes, their windows with a pixel format set through the driver, and the
// OpenGL escapes sent as GDI sends them: with the calling process current and, for OPENGL_CMD,
// the window object of the client's window in the header.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/znl3d.h"
#include "kvx/opengl.h"
#include "kvx/packets.h"
#include "platform/ddi/engine.h"
#include "platform/wm/windows.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {

class ZnlFixture : public BootFixture {
protected:
    void TearDown() override {
        for (plat::ProcessId pid : processes_)
            plat::DestroyProcess(pid);
        BootFixture::TearDown();
    }

    // A process that ends with the test.
    plat::ProcessId NewProcess() {
        processes_.push_back(plat::CreateProcess());
        return processes_.back();
    }

    // A window of the process with a pixel format set through the driver; its window object.
    WNDOBJ* NewWindow(plat::ProcessId pid, RECTL client = {10, 20, 330, 260}, LONG format = 4) {
        HWND hwnd = plat::wm::CreateWindow(client, pid);
        EXPECT_NE(nullptr, hwnd);
        EXPECT_TRUE(Device().SetPixelFormat(hwnd, format));
        auto lock = Device().Lock();
        return plat::WindowObjectOf(hwnd, Device().hdev());
    }

    template <typename T> T* Alloc(plat::ProcessId pid, std::size_t bytes = sizeof(T)) {
        plat::ProcessScope scope(pid);
        return static_cast<T*>(plat::ProcessVirtualAlloc(bytes));
    }

    // A plain escape from the process.
    template <typename In>
    ULONG Plain(plat::ProcessId pid, ULONG code, const In& in, void* out = nullptr,
                ULONG cjOut = 0) {
        plat::ProcessScope scope(pid);
        In copy;
        std::memcpy(&copy, &in, sizeof(In));
        return Device().Escape(code, sizeof(In), &copy, cjOut, out);
    }

    // An OPENGL_CMD record from the process, its header completed as GDI completes it.
    template <typename Args>
    ULONG Cmd(plat::ProcessId pid, WNDOBJ* pwo, Args args, void* out = nullptr, ULONG cjOut = 0,
              ULONG cjIn = sizeof(Args)) {
        plat::ProcessScope scope(pid);
        args.header.commandFlags = kvx::kOglCmdFlags;
        args.header.windowObject = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pwo));
        args.header.translateObject = 0;
        return Device().Escape(kvx::kEscOpenGLCmd, cjIn, &args, cjOut, out);
    }

    // Connects the process; the reply in *reply when asked.
    ULONG Connect(plat::ProcessId pid, kvx::ZnlConnectReply* reply = nullptr,
                  ULONG processHandle = 0x4321) {
        kvx::ZnlConnectReply r{};
        const ULONG result =
            Plain(pid, kvx::kZnlConnect, kvx::ZnlConnectArgs{processHandle, 0x10010}, &r, sizeof r);
        if (reply != nullptr)
            *reply = r;
        return result != 0 ? r.connectionId : 0;
    }

    ULONG CreateContext(plat::ProcessId pid, ULONG processHandle = 0x4321) {
        ULONG id = 0;
        return Plain(pid, kvx::kZnlCreateContext, kvx::ZnlCreateContextArgs{processHandle}, &id,
                     sizeof id)
                   ? id
                   : 0;
    }

    ULONG SetContext(plat::ProcessId pid, WNDOBJ* pwo, ULONG connection, kvx::ApiContext* api) {
        return Cmd(pid, pwo,
                   kvx::ZnlSetContextArgs{
                       {kvx::kZnlSetContext, 0, 0, 0}, connection, 0x1234, Address(api)});
    }

    kvx::ZnlDmaBufferReply Request(plat::ProcessId pid, WNDOBJ* pwo, ULONG connection,
                                   ULONG* result = nullptr) {
        kvx::ZnlDmaBufferReply reply{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
        const ULONG r =
            Cmd(pid, pwo,
                kvx::ZnlRequestDmaBufferArgs{{kvx::kZnlRequestDmaBuffer, 0, 0, 0}, connection},
                &reply, sizeof reply);
        if (result != nullptr)
            *result = r;
        return reply;
    }

    kvx::ZnlDispatchDmaBufferArgs DispatchArgs(ULONG connection, ULONG context, ULONG handle,
                                               ULONG used, ULONG state = kvx::kRegisterStateBytes) {
        kvx::ZnlDispatchDmaBufferArgs a{};
        a.header.subCode = kvx::kZnlDispatchDmaBuffer;
        a.connectionId = connection;
        a.contextId = context;
        a.dmaHandle = handle;
        a.usedBytes = used;
        a.stateBytes = state;
        return a;
    }

    kvx::ZnlDmaBufferReply Dispatch(plat::ProcessId pid, WNDOBJ* pwo,
                                    const kvx::ZnlDispatchDmaBufferArgs& args,
                                    ULONG* result = nullptr) {
        kvx::ZnlDmaBufferReply reply{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
        const ULONG r = Cmd(pid, pwo, args, &reply, sizeof reply);
        if (result != nullptr)
            *result = r;
        return reply;
    }

    template <typename T> static ULONG Address(T* p) {
        return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p));
    }
    template <typename T = ULONG> static T* Pointer(ULONG address) {
        return reinterpret_cast<T*>(static_cast<ULONG_PTR>(address));
    }

    // A DMA buffer's content as the OpenGL driver writes it: a register-state block of NOPs, then
    // the commands.
    static std::vector<ULONG> WithStateBlock(const std::vector<ULONG>& commands) {
        std::vector<ULONG> words(kvx::kRegisterStateBytes / 4, kvx::kCmdNop);
        words.insert(words.end(), commands.begin(), commands.end());
        return words;
    }

    // Writes the words at a client address (the client's own view); their bytes.
    static ULONG Fill(ULONG address, const std::vector<ULONG>& words) {
        std::memcpy(Pointer(address), words.data(), words.size() * 4);
        return static_cast<ULONG>(words.size() * 4);
    }

    // A fill of a rectangle of 16-bit pixels in video memory, as the 3D queue's clearing fill.
    static std::vector<ULONG> FillPacket(ULONG offset, ULONG pitch, ULONG widthBytes, ULONG rows,
                                         ULONG color) {
        const kvx::BlitPacket packet =
            kvx::SolidFillPacket(offset, pitch, widthBytes, rows, 2, color);
        std::vector<ULONG> words(sizeof(packet) / 4);
        std::memcpy(words.data(), &packet, sizeof(packet));
        return words;
    }

    std::vector<plat::ProcessId> processes_;
};

} // namespace kvxtest

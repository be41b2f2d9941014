// A booted display driver with a program's process and DirectDraw through the stand-in's
// runtime, for the DirectDraw, overlay and DCI tests: surface helpers, the multimedia registers
// as the board holds them, and direct calls of the driver's callbacks.
#pragma once

#include <cstdint>

#include "platform/ddraw/ddrawint.h"
#include "platform/hal/hal.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {

class DdFixture : public BootFixture {
protected:
    void TearDown() override {
        Release();
        scope_.reset();
        BootFixture::TearDown();
    }

    // Boots a mode (bit 21 alone, the overlay engine, unless the config says otherwise) and
    // enters a program's process with a DirectDraw object.
    bool BootDd(ULONG cx, ULONG cy, ULONG bpp, ULONG hz = 0, board::BoardConfig config = {}) {
        if (!Boot(MakeDevMode(cx, cy, bpp, hz), config))
            return false;
        EnterProcess();
        return DirectDrawCreate(nullptr, &dd_, nullptr) == DD_OK;
    }
    void EnterProcess() {
        if (!scope_)
            scope_ = std::make_unique<plat::ProcessScope>(plat::CreateProcess());
    }
    // Releases the DirectDraw object (its surfaces first: the test's own references).
    void Release() {
        if (dd_ != nullptr) {
            dd_->Release();
            dd_ = nullptr;
        }
    }

    static DDSURFACEDESC Desc(DWORD caps, DWORD cx = 0, DWORD cy = 0) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | (cx != 0 ? DDSD_WIDTH | DDSD_HEIGHT : 0);
        d.ddsCaps.dwCaps = caps;
        d.dwWidth = cx;
        d.dwHeight = cy;
        return d;
    }
    static DDPIXELFORMAT Yuy2() {
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        pf.dwFlags = DDPF_FOURCC;
        pf.dwFourCC = FOURCC_YUY2;
        return pf;
    }
    static DDPIXELFORMAT Rgb16(DWORD green) {
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        pf.dwFlags = DDPF_RGB;
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = green == 0x7E0 ? 0xF800 : 0x7C00;
        pf.dwGBitMask = green;
        pf.dwBBitMask = 0x1F;
        return pf;
    }
    // An overlay surface (with `backBuffers` back buffers) of a pixel format.
    HRESULT CreateOverlay(DWORD cx, DWORD cy, const DDPIXELFORMAT& pf, IDirectDrawSurface** out,
                          DWORD backBuffers = 0) {
        DDSURFACEDESC d = Desc(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, cx, cy);
        d.dwFlags |= DDSD_PIXELFORMAT;
        d.ddpfPixelFormat = pf;
        if (backBuffers != 0) {
            d.dwFlags |= DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = backBuffers;
            d.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        }
        return dd_->CreateSurface(&d, out, nullptr);
    }
    HRESULT CreatePrimary(IDirectDrawSurface** out, DWORD backBuffers = 0) {
        DDSURFACEDESC d = Desc(DDSCAPS_PRIMARYSURFACE);
        if (backBuffers != 0) {
            d.dwFlags |= DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = backBuffers;
            d.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        }
        return dd_->CreateSurface(&d, out, nullptr);
    }
    HRESULT CreateOffscreen(DWORD cx, DWORD cy, IDirectDrawSurface** out) {
        DDSURFACEDESC d = Desc(DDSCAPS_OFFSCREENPLAIN, cx, cy);
        return dd_->CreateSurface(&d, out, nullptr);
    }
    static DDSURFACEDESC Described(IDirectDrawSurface* s) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        s->GetSurfaceDesc(&d);
        return d;
    }
    // The surface's memory in the process (the lock's address); unlocked again.
    static BYTE* Address(IDirectDrawSurface* s, LONG* pitch = nullptr) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK)
            return nullptr;
        s->Unlock(nullptr);
        if (pitch != nullptr)
            *pitch = d.lPitch;
        return static_cast<BYTE*>(d.lpSurface);
    }

    // A multimedia register as the board holds it, and an extended or CRTC register set through
    // the chip's ports.
    static UCHAR Mr(UCHAR index) {
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D2), index);
        return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D3));
    }
    static ULONG MrWord(UCHAR index) { return Mr(index) | ULONG{Mr(UCHAR(index + 1))} << 8; }
    static ULONG MrAddress(UCHAR index) {
        return Mr(index) | ULONG{Mr(UCHAR(index + 1))} << 8 | ULONG{Mr(UCHAR(index + 2))} << 16;
    }
    static void SetExt(UCHAR index, UCHAR value) {
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D6), index);
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D7), value);
    }

    IDirectDraw* dd_ = nullptr;
    std::unique_ptr<plat::ProcessScope> scope_;
};

} // namespace kvxtest

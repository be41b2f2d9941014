// The demo's OpenGL client: see gl_client.h.
#include "tools/demo/gl_client.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kvx/kvxapi.h"
#include "kvx/packets.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"

namespace demo {

namespace {

// The pixel format the client asks for: double-buffered with depth.
constexpr int kPixelFormat = 4;

// The register-state block that opens every buffer after another context's dispatch, as the
// OpenGL driver writes it for a new context: the flush, the colour- and depth-buffer descriptors,
// the 3D registers with their defaults, the fog colour and the polygon stipple (82 words).
struct RegisterDefault {
    std::uint8_t reg;
    std::uint16_t value;
};
constexpr RegisterDefault kRegisterDefaults[] = {
    {0x01, 0},    {0x03, 0},   {0x05, 0}, {0x06, 0}, {0x07, 0}, {0x08, 0}, {0x09, 0}, {0x0B, 0},
    {0x0C, 0},    {0x0D, 0},   {0x25, 1}, {0x0E, 1}, {0x0F, 1}, {0x10, 3}, {0x11, 2}, {0x0A, 3},
    {0x13, 0x78}, {0x12, 3},   {0x22, 0}, {0x26, 0}, {0x23, 0}, {0x24, 0}, {0x02, 2}, {0x04, 2},
    {0x18, 2},    {0x1D, 0},   {0x19, 0}, {0x1A, 8}, {0x15, 2}, {0x16, 1}, {0x17, 1}, {0x1B, 3},
    {0x1C, 0},    {0x00, 0xF}, {0x1E, 2}, {0x20, 1}, {0x1F, 0}, {0x21, 1},
};
constexpr std::uint32_t kStippleRows = 32;

std::vector<std::uint32_t> RegisterStateBlock() {
    std::vector<std::uint32_t> block = {kvx::kCmdFlush,
                                        kvx::Reg3D(kvx::k3DRegColorBuffer, 1),
                                        0,
                                        0x04000000,
                                        kvx::Reg3D(kvx::k3DRegDepthBuffer, 1),
                                        0,
                                        0};
    for (const RegisterDefault& r : kRegisterDefaults)
        block.push_back(kvx::Reg3D(r.reg, r.value));
    block.insert(block.end(), {kvx::Reg3D(kvx::k3DRegFogColor, 0), 0, kvx::Reg3D(0x14, 0),
                               kvx::kCmdStipple | kStippleRows, 0});
    block.insert(block.end(), kStippleRows, 0xFFFFFFFF);
    return block;
}

// A solid fill of a 16-bit rectangle of the screen.
std::vector<std::uint32_t> Fill(std::uint32_t pitch, const RECTL& r, std::uint16_t color) {
    const kvx::BlitPacket packet = kvx::SolidFillPacket(
        static_cast<std::uint32_t>(r.top) * pitch + static_cast<std::uint32_t>(r.left) * 2, pitch,
        static_cast<std::uint32_t>(r.right - r.left) * 2,
        static_cast<std::uint32_t>(r.bottom - r.top), 2, color);
    std::vector<std::uint32_t> words(sizeof(packet) / 4);
    std::memcpy(words.data(), &packet, sizeof(packet));
    return words;
}

std::uint16_t Rgb565(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// The bands the client paints, top to bottom: a spectrum.
constexpr unsigned kBands[][3] = {{230, 40, 40},  {240, 140, 30}, {240, 220, 40}, {60, 190, 70},
                                  {40, 170, 200}, {50, 90, 220},  {140, 60, 200}, {220, 80, 170}};
constexpr int kBandCount = static_cast<int>(sizeof(kBands) / sizeof(kBands[0]));

// The client's side, run in its process.
class Client {
public:
    Client(HWND hwnd, const RECTL& window, std::uint32_t pitch)
        : hwnd_(hwnd), window_(window), pitch_(pitch) {}

    bool Run() {
        dc_ = GetDC(hwnd_);
        PIXELFORMATDESCRIPTOR pfd{};
        const int formats = DescribePixelFormat(dc_, kPixelFormat, sizeof pfd, &pfd);
        if (formats < kPixelFormat || !SetPixelFormat(dc_, kPixelFormat, &pfd))
            return Fail("no pixel format");
        std::printf("OpenGL client: pixel format %d of %d on its window (%u depth bits)\n",
                    kPixelFormat, formats, unsigned{pfd.cDepthBits});

        KvxU32 frameBuffer = 0;
        std::uint8_t busMode = 0;
        KvxU32 eventNumber = 0;
        if (_KVX_ApiConnect(&frameBuffer, &busMode) != 0 || _KVX_ApiCreateEvents(&eventNumber) != 0)
            return Fail("connect");
        char name[32];
        std::snprintf(name, sizeof name, kvx::kClientEventFormat, static_cast<int>(eventNumber));
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
        api_ = static_cast<kvx::ApiContext*>(
            VirtualAlloc(nullptr, sizeof(kvx::ApiContext), MEM_COMMIT, PAGE_READWRITE));
        if (event == nullptr || api_ == nullptr || _KVX_ApiCreateContext(api_) != 0 ||
            _KVX_ApiSetContext(static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(dc_)), api_) != 0)
            return Fail("context");
        std::printf("OpenGL client: connected (bus-interface mode %u), event %s opened, context %u "
                    "bound\n",
                    unsigned{busMode}, name, api_->contextId);

        // The window's background, then the bands, two buffers' worth.
        KvxU32 usable = 0;
        KvxU32 address = 0;
        if (_KVX_ApiRequestDmaBuffer(api_, &handle_, &address, &usable) != 0)
            return Fail("request");
        const LONG bandHeight = (window_.bottom - window_.top - 8) / kBandCount;
        std::vector<std::uint32_t> commands = Fill(pitch_, window_, Rgb565(16, 16, 40));
        int dispatched = 0;
        for (int half = 0; half < 2; ++half) {
            for (int i = half * kBandCount / 2; i < (half + 1) * kBandCount / 2; ++i) {
                const RECTL band{window_.left + 4, window_.top + 4 + i * bandHeight,
                                 window_.right - 4, window_.top + 4 + (i + 1) * bandHeight - 2};
                const std::vector<std::uint32_t> fill =
                    Fill(pitch_, band, Rgb565(kBands[i][0], kBands[i][1], kBands[i][2]));
                commands.insert(commands.end(), fill.begin(), fill.end());
            }
            if (!Dispatch(&address, &usable, commands))
                return Fail("dispatch");
            commands.clear();
            ++dispatched;
        }
        std::printf("OpenGL client: %d DMA buffers dispatched (the second without the state "
                    "block: the same context dispatched last)\n",
                    dispatched);

        // The last band's colour, read back through the client's own view of video memory.
        const RECTL& w = window_;
        const LONG y = w.top + 4 + (kBandCount - 1) * bandHeight;
        std::uint16_t pixel = 0;
        std::memcpy(&pixel,
                    reinterpret_cast<const std::uint8_t*>(static_cast<ULONG_PTR>(frameBuffer)) +
                        y * pitch_ + (w.left + 8) * 2,
                    2);
        const std::uint16_t expected =
            Rgb565(kBands[kBandCount - 1][0], kBands[kBandCount - 1][1], kBands[kBandCount - 1][2]);

        const bool released = _KVX_ApiReleaseDmaBuffer(api_, &handle_) == 0 &&
                              _KVX_ApiDeleteContext(api_) == 0 && _KVX_ApiDisconnect() == 0;
        CloseHandle(event);
        ReleaseDC(hwnd_, dc_);
        std::printf("OpenGL client: the bands are %s in video memory; context deleted and "
                    "disconnected: %s\n",
                    pixel == expected ? "drawn" : "missing", released ? "yes" : "no");
        return pixel == expected && released;
    }

private:
    bool Dispatch(KvxU32* address, KvxU32* usable, const std::vector<std::uint32_t>& commands) {
        auto* words = reinterpret_cast<std::uint32_t*>(static_cast<ULONG_PTR>(*address));
        const std::vector<std::uint32_t> block = RegisterStateBlock();
        std::memcpy(words, block.data(), block.size() * 4);
        const KvxU32 used = static_cast<KvxU32>((block.size() + commands.size()) * 4);
        if (used > *usable)
            return false;
        std::memcpy(words + block.size(), commands.data(), commands.size() * 4);
        return _KVX_ApiDispatchDmaBuffer(api_, nullptr, &handle_, used,
                                         static_cast<KvxU32>(block.size() * 4), 0, 0, &handle_,
                                         address, usable, 0) == 0;
    }

    bool Fail(const char* what) {
        std::fprintf(stderr, "kvxdemo: the OpenGL client failed: %s\n", what);
        return false;
    }

    HWND hwnd_;
    RECTL window_;
    std::uint32_t pitch_;
    HDC dc_ = nullptr;
    kvx::ApiContext* api_ = nullptr;
    KvxU32 handle_ = 0;
};

} // namespace

bool RunOpenGLClient(board::Board& board, plat::wm::DisplayDevice& device) {
    const GDIINFO& info = device.gdiInfo();
    if (info.cBitsPixel != 16) {
        std::printf("OpenGL client: no OpenGL pixel formats in a %lu bpp mode\n",
                    static_cast<unsigned long>(info.cBitsPixel));
        return true;
    }
    const LONG width = static_cast<LONG>(info.ulHorzRes);
    const LONG height = static_cast<LONG>(info.ulVertRes);
    const RECTL window{width * 865 / 1000, height * 6 / 100, width * 985 / 1000, height * 58 / 100};
    const std::uint64_t before = board.EntriesExecuted(board::kRing3D);

    const plat::ProcessId process = plat::CreateProcess(false);
    HWND hwnd = plat::wm::CreateWindow(window, process);
    bool ok = false;
    {
        plat::ProcessScope scope(process);
        ok = Client(hwnd, window, static_cast<std::uint32_t>(width) * 2).Run();
    }
    plat::DestroyProcess(process);
    board.RunUntilIdle();
    std::printf("OpenGL client: %llu entries ran on the 3D ring, %zu stream errors\n",
                static_cast<unsigned long long>(board.EntriesExecuted(board::kRing3D) - before),
                board.StreamErrors().size());
    return ok && board.StreamErrors().empty();
}

} // namespace demo

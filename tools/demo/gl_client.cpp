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

// A solid fill of a 16-bit rectangle of a buffer at a device offset.
std::vector<std::uint32_t> Fill(std::uint32_t base, std::uint32_t pitch, const RECTL& r,
                                std::uint16_t color) {
    const kvx::BlitPacket packet = kvx::SolidFillPacket(
        base + static_cast<std::uint32_t>(r.top) * pitch + static_cast<std::uint32_t>(r.left) * 2,
        pitch, static_cast<std::uint32_t>(r.right - r.left) * 2,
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

// The client's side, run in its process. It draws frames into its window's back buffer, which
// the ApiContext names after the binding, and presents each with SwapBuffers.
class Client {
public:
    Client(HWND hwnd, const RECTL& window) : hwnd_(hwnd), window_(window) {}

    bool Start() {
        dc_ = GetDC(hwnd_);
        PIXELFORMATDESCRIPTOR pfd{};
        const int formats = DescribePixelFormat(dc_, kPixelFormat, sizeof pfd, &pfd);
        if (formats < kPixelFormat || !SetPixelFormat(dc_, kPixelFormat, &pfd))
            return Fail("no pixel format");
        std::printf("OpenGL client: pixel format %d of %d on its window (%u depth bits)\n",
                    kPixelFormat, formats, unsigned{pfd.cDepthBits});

        std::uint8_t busMode = 0;
        KvxU32 eventNumber = 0;
        if (_KVX_ApiConnect(&frameBuffer_, &busMode) != 0 ||
            _KVX_ApiCreateEvents(&eventNumber) != 0)
            return Fail("connect");
        char name[32];
        std::snprintf(name, sizeof name, kvx::kClientEventFormat, static_cast<int>(eventNumber));
        event_ = OpenEventA(SYNCHRONIZE, FALSE, name);
        api_ = static_cast<kvx::ApiContext*>(
            VirtualAlloc(nullptr, sizeof(kvx::ApiContext), MEM_COMMIT, PAGE_READWRITE));
        if (event_ == nullptr || api_ == nullptr || _KVX_ApiCreateContext(api_) != 0 ||
            _KVX_ApiSetContext(static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(dc_)), api_) != 0)
            return Fail("context");
        std::printf("OpenGL client: connected (bus-interface mode %u), event %s opened, context %u "
                    "bound; back buffer at 0x%06X, depth at 0x%06X, %u x %u, pitch %u%s\n",
                    unsigned{busMode}, name, api_->contextId, api_->backOffset, api_->depthOffset,
                    api_->bufferWidth, api_->bufferHeight, api_->bufferPitch,
                    api_->frontOffset != 0 ? ", a private front buffer" : "");
        return _KVX_ApiRequestDmaBuffer(api_, &handle_, &address_, &usable_) == 0 ||
               Fail("request");
    }

    // One frame: the background and the bands, shifted by `frame` bands, into the back buffer
    // through DMA buffers (two, the second without the state block), then SwapBuffers.
    bool Frame(int frame) {
        const LONG width = window_.right - window_.left;
        const LONG height = window_.bottom - window_.top;
        const std::uint32_t back = api_->backOffset;
        const std::uint32_t pitch = api_->bufferPitch;
        const LONG bandHeight = (height - 8) / kBandCount;
        std::vector<std::uint32_t> commands =
            Fill(back, pitch, RECTL{0, 0, width, height}, Rgb565(16, 16, 40));
        for (int half = 0; half < 2; ++half) {
            for (int i = half * kBandCount / 2; i < (half + 1) * kBandCount / 2; ++i) {
                const auto& c = kBands[(i + frame) % kBandCount];
                const RECTL band{4, 4 + i * bandHeight, width - 4, 4 + (i + 1) * bandHeight - 2};
                const std::vector<std::uint32_t> fill =
                    Fill(back, pitch, band, Rgb565(c[0], c[1], c[2]));
                commands.insert(commands.end(), fill.begin(), fill.end());
            }
            if (!Dispatch(commands))
                return Fail("dispatch");
            commands.clear();
        }
        if (!SwapBuffers(dc_))
            return Fail("swap");
        // The ApiContext names the next back buffer after a flip; after a copy it stays.
        return true;
    }

    // The colour of the first band of a frame, and where the screen shows it: at the window's
    // place in the frame buffer, or at the display start when the window flips.
    static std::uint16_t FirstBand(int frame) {
        const auto& c = kBands[frame % kBandCount];
        return Rgb565(c[0], c[1], c[2]);
    }
    std::uint16_t ShownFirstBand(std::uint32_t displayStart, std::uint32_t screenPitch) const {
        const LONG x = displayStart != 0 ? 8 : window_.left + 8;
        const LONG y = displayStart != 0 ? 8 : window_.top + 8;
        std::uint16_t pixel = 0;
        std::memcpy(&pixel,
                    reinterpret_cast<const std::uint8_t*>(static_cast<ULONG_PTR>(frameBuffer_)) +
                        displayStart + y * screenPitch + x * 2,
                    2);
        return pixel;
    }

    bool Finish() {
        const bool released = _KVX_ApiReleaseDmaBuffer(api_, &handle_) == 0 &&
                              _KVX_ApiDeleteContext(api_) == 0 && _KVX_ApiDisconnect() == 0;
        CloseHandle(event_);
        ReleaseDC(hwnd_, dc_);
        return released || Fail("release");
    }

private:
    bool Dispatch(const std::vector<std::uint32_t>& commands) {
        auto* words = reinterpret_cast<std::uint32_t*>(static_cast<ULONG_PTR>(address_));
        const std::vector<std::uint32_t> block = RegisterStateBlock();
        std::memcpy(words, block.data(), block.size() * 4);
        const KvxU32 used = static_cast<KvxU32>((block.size() + commands.size()) * 4);
        if (used > usable_)
            return false;
        std::memcpy(words + block.size(), commands.data(), commands.size() * 4);
        return _KVX_ApiDispatchDmaBuffer(api_, nullptr, &handle_, used,
                                         static_cast<KvxU32>(block.size() * 4), 0, 0, &handle_,
                                         &address_, &usable_, 0) == 0;
    }

    bool Fail(const char* what) {
        std::fprintf(stderr, "kvxdemo: the OpenGL client failed: %s\n", what);
        return false;
    }

    HWND hwnd_;
    RECTL window_;
    HDC dc_ = nullptr;
    HANDLE event_ = nullptr;
    KvxU32 frameBuffer_ = 0;
    kvx::ApiContext* api_ = nullptr;
    KvxU32 handle_ = 0;
    KvxU32 address_ = 0;
    KvxU32 usable_ = 0;
};

} // namespace

OpenGLSession::~OpenGLSession() {
    if (process_ != 0)
        plat::DestroyProcess(process_);
}

bool OpenGLSession::Run(board::Board& board, plat::wm::DisplayDevice& device, bool flip) {
    const GDIINFO& info = device.gdiInfo();
    if (info.cBitsPixel != 16) {
        std::printf("OpenGL client: no OpenGL pixel formats in a %lu bpp mode\n",
                    static_cast<unsigned long>(info.cBitsPixel));
        return true;
    }
    const LONG width = static_cast<LONG>(info.ulHorzRes);
    const LONG height = static_cast<LONG>(info.ulVertRes);
    // A window at the right of the desktop, or with --flip one that fills the screen.
    const RECTL window =
        flip ? RECTL{0, 0, width, height}
             : RECTL{width * 865 / 1000, height * 6 / 100, width * 985 / 1000, height * 58 / 100};
    const std::uint64_t before = board.EntriesExecuted(board::kRing3D);
    const auto screenPitch = static_cast<std::uint32_t>(width) * 2;

    process_ = plat::CreateProcess(false);
    HWND hwnd = plat::wm::CreateWindow(window, process_);
    bool ok = false;
    {
        plat::ProcessScope scope(process_);
        Client client(hwnd, window);
        ok = client.Start();
        // Three frames: flipping shows colour buffers 1, 2 and 0 in turn.
        const int frames = flip ? 3 : 1;
        for (int frame = 0; ok && frame < frames; ++frame) {
            ok = client.Frame(frame);
            board.RunUntilIdle();
            const std::uint32_t start = board.DisplayStart();
            const bool shown =
                client.ShownFirstBand(start, screenPitch) == Client::FirstBand(frame);
            std::printf("OpenGL client: frame %d swapped by %s, display start 0x%06X, the frame "
                        "%s on the screen\n",
                        frame, start != 0 ? "flipping" : "copying to its window", start,
                        shown ? "shows" : "is missing");
            ok = ok && shown && (start != 0) == flip;
        }
        ok = client.Finish() && ok;
    }
    std::printf("OpenGL client: %llu entries ran on the 3D ring, %zu stream errors\n",
                static_cast<unsigned long long>(board.EntriesExecuted(board::kRing3D) - before),
                board.StreamErrors().size());
    return ok && board.StreamErrors().empty();
}

} // namespace demo

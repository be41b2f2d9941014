// replay3d: runs a 3D command stream on the emulated board and writes the colour buffer it drew
// into as a PNG.
//
//   replay3d [--mode1] [--skip] [--out FILE.png] STREAM
//
// STREAM is either a recorded stream (a binary file of little-endian dwords, as a DMA buffer
// holds them) or a hand-written one: a text file of words and directives, one per line, '#'
// starting a comment:
//
//   0x20030001 42             words, hexadecimal (0x) or decimal
//   color OFFSET W H PITCH [555]  colour-buffer descriptor (5-6-5 unless 555)
//   depth OFFSET PITCH        depth-buffer descriptor
//   reg R VALUE               register word R (0x00-0x26)
//   fog RGB                   fog colour 0xRRGGBB (5-6-5 bits kept)
//   triangles N | lines N     list header for N primitives (their vertices follow)
//   fan N | strip N           fan or strip header for N vertices (DMA mode 1 only)
//   vertex X Y Z RHW ARGB FOG S T   one 32-byte vertex
//   clear OFFSET W H PITCH VALUE    fills a 16-bit buffer before the stream runs
//   load OFFSET FILE          copies a file into video memory before the stream runs
//
// The stream is placed in video memory (DMA mode 0) or bus-interface memory (--mode1, through
// the bus-interface FIFO, which expands fans and strips) and runs as one 3D ring entry. The PNG
// shows the colour buffer the register file holds at the end, its pixels expanded by shifting.
// Stream errors and the engine's counts are printed; the exit code is 1 when the stream stopped.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/scanout.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace {

constexpr std::uint32_t kStreamOffset = 0xC00000; // video memory, mode 0
constexpr std::uint32_t kBusOffset = 0x300000;    // bus-interface memory, mode 1

struct Fill {
    std::uint32_t offset, width, rows, pitch, value;
};
struct Load {
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;
};
struct Script {
    std::vector<std::uint32_t> words;
    std::vector<Fill> fills;
    std::vector<Load> loads;
};

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool LooksLikeText(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t c : bytes)
        if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t'))
            return false;
    return !bytes.empty();
}

bool Number(const std::string& token, std::uint32_t* value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(token.c_str(), &end, 0);
    if (end == token.c_str() || *end != '\0')
        return false;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

bool Float(const std::string& token, float* value) {
    char* end = nullptr;
    *value = std::strtof(token.c_str(), &end);
    return end != token.c_str() && *end == '\0';
}

// Parses the text form; false with a message naming the line.
bool ParseText(const std::string& text, Script* script) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::vector<std::string> t;
        for (std::string token; in >> token;)
            t.push_back(token);
        if (t.empty())
            continue;
        auto fail = [&](const char* why) {
            std::fprintf(stderr, "replay3d: line %d: %s\n", number, why);
            return false;
        };
        std::vector<std::uint32_t> n(t.size());
        auto numbers = [&](std::size_t count) {
            if (t.size() < count + 1)
                return false;
            for (std::size_t i = 1; i <= count; ++i)
                if (!Number(t[i], &n[i]))
                    return false;
            return true;
        };
        std::vector<std::uint32_t>& w = script->words;
        const std::string& d = t[0];
        if (d == "color") {
            if (!numbers(4))
                return fail("color OFFSET W H PITCH [555]");
            const bool rgb565 = !(t.size() > 5 && t[5] == "555");
            w.insert(w.end(), {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), n[1],
                               kvx::ColorBufferFormat(n[2], n[3], n[4], rgb565)});
        } else if (d == "depth") {
            if (!numbers(2))
                return fail("depth OFFSET PITCH");
            w.insert(w.end(),
                     {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), n[1], kvx::DepthBufferFormat(n[2])});
        } else if (d == "reg") {
            if (!numbers(2))
                return fail("reg R VALUE");
            w.push_back(kvx::Reg3D(n[1], n[2]));
        } else if (d == "fog") {
            if (!numbers(1))
                return fail("fog RGB");
            w.insert(w.end(), {kvx::Reg3D(kvx::k3DRegFogColor, 0), n[1]});
        } else if (d == "triangles" || d == "lines") {
            if (!numbers(1) || n[1] == 0)
                return fail("triangles N / lines N, N at least 1");
            const bool tri = d == "triangles";
            w.insert(w.end(),
                     {kvx::ListHeaderWord(tri ? kvx::kPacketTriangleList : kvx::kPacketLineList,
                                          n[1] * (tri ? 3 : 2)),
                      n[1] - 1});
        } else if (d == "fan" || d == "strip") {
            if (!numbers(1) || n[1] < 3)
                return fail("fan N / strip N, N at least 3");
            const kvx::HwFanStripHeader h =
                kvx::FanStripHeader(d == "fan" ? kvx::kPacketFan : kvx::kPacketStrip, n[1]);
            w.insert(w.end(), {h.typeLength, h.expandedTypeLength, h.expandedCountLess1});
        } else if (d == "vertex") {
            float f[4], s = 0, tt = 0;
            std::uint32_t argb = 0, fog = 255;
            if (t.size() != 9 || !Float(t[1], &f[0]) || !Float(t[2], &f[1]) ||
                !Float(t[3], &f[2]) || !Float(t[4], &f[3]) || !Number(t[5], &argb) ||
                !Number(t[6], &fog) || !Float(t[7], &s) || !Float(t[8], &tt))
                return fail("vertex X Y Z RHW ARGB FOG S T");
            kvx::HwVertex v{};
            v.x = f[0];
            v.y = f[1];
            v.z = f[2];
            v.rhw = f[3];
            std::memcpy(&v.blue, &argb, 4);
            v.fog = static_cast<std::uint8_t>(fog);
            v.s = s;
            v.t = tt;
            const std::size_t at = w.size();
            w.resize(at + kvx::kVertexDwords);
            std::memcpy(w.data() + at, &v, sizeof v);
        } else if (d == "clear") {
            if (!numbers(5))
                return fail("clear OFFSET W H PITCH VALUE");
            script->fills.push_back({n[1], n[2], n[3], n[4], n[5]});
        } else if (d == "load") {
            Load load{};
            if (t.size() != 3 || !Number(t[1], &load.offset) || !ReadFile(t[2], &load.bytes))
                return fail("load OFFSET FILE (a readable file)");
            script->loads.push_back(std::move(load));
        } else {
            for (const std::string& token : t) {
                std::uint32_t v;
                if (!Number(token, &v))
                    return fail("not a word or a directive");
                w.push_back(v);
            }
        }
    }
    return true;
}

void Usage() {
    std::fprintf(stderr, "usage: replay3d [--mode1] [--skip] [--out FILE.png] STREAM\n");
}

} // namespace

int main(int argc, char** argv) {
    bool mode1 = false, skip = false;
    std::string out = "replay3d.png", input;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mode1") {
            mode1 = true;
        } else if (a == "--skip") {
            skip = true;
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            input = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (input.empty()) {
        Usage();
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(input, &bytes)) {
        std::fprintf(stderr, "replay3d: cannot read %s\n", input.c_str());
        return 2;
    }
    Script script;
    if (LooksLikeText(bytes)) {
        if (!ParseText(std::string(bytes.begin(), bytes.end()), &script))
            return 2;
    } else {
        if (bytes.size() % 4 != 0) {
            std::fprintf(stderr, "replay3d: a recorded stream is whole dwords\n");
            return 2;
        }
        script.words.resize(bytes.size() / 4);
        std::memcpy(script.words.data(), bytes.data(), bytes.size());
    }
    if (script.words.empty()) {
        std::fprintf(stderr, "replay3d: the stream is empty\n");
        return 2;
    }
    if (script.words.size() % 2)
        script.words.push_back(kvx::kCmdNop);

    board::BoardConfig config;
    config.dmaMode = mode1 ? 1 : 0;
    board::Board b(config);
    b.Set3DSkip(skip);
    for (const Fill& f : script.fills) {
        const std::uint64_t end = std::uint64_t(f.offset) + std::uint64_t(f.rows) * f.pitch;
        if (f.width * 2 > f.pitch || end > b.VramBytes()) {
            std::fprintf(stderr, "replay3d: clear outside video memory\n");
            return 2;
        }
        const auto value = static_cast<std::uint16_t>(f.value);
        for (std::uint32_t y = 0; y < f.rows; ++y)
            for (std::uint32_t x = 0; x < f.width; ++x)
                std::memcpy(b.Vram() + f.offset + y * f.pitch + x * 2, &value, 2);
    }
    for (const Load& l : script.loads) {
        if (std::uint64_t(l.offset) + l.bytes.size() > b.VramBytes()) {
            std::fprintf(stderr, "replay3d: load outside video memory\n");
            return 2;
        }
        std::memcpy(b.Vram() + l.offset, l.bytes.data(), l.bytes.size());
    }
    const auto dwords = static_cast<std::uint32_t>(script.words.size());
    auto commit = [&b](std::uint32_t slot, std::uint32_t header, std::uint32_t address) {
        WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(b.RegisterBlock() + slot), header);
        WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(b.RegisterBlock() + slot + 4),
                             address);
    };
    if (mode1) {
        // The bus-interface block keeps a part's last qword; the chip entry announces the
        // stream with room for every fan and strip to grow.
        std::vector<std::uint32_t> part = script.words;
        part.insert(part.end(), {kvx::kCmdNop, kvx::kCmdNop});
        if (std::uint64_t(kBusOffset) + part.size() * 4 > b.Memory().BusMemBytes()) {
            std::fprintf(stderr, "replay3d: the stream does not fit bus-interface memory\n");
            return 2;
        }
        std::memcpy(b.Memory().BusMem() + kBusOffset, part.data(), part.size() * 4);
        commit(kvx::kRegBus3DFifo,
               kvx::kRingEntryBus | (static_cast<std::uint32_t>(part.size()) / 2 - 1),
               b.Shared()->ulBusMemDevice + kBusOffset);
        commit(kvx::kReg3DRingSlot, kvx::kRingEntryChip | 0xFFFF, b.Shared()->ulBus3DOutput);
    } else {
        if (std::uint64_t(kStreamOffset) + dwords * 4ull > b.VramBytes()) {
            std::fprintf(stderr, "replay3d: the stream does not fit video memory\n");
            return 2;
        }
        if (dwords / 2 > 0x10000) {
            std::fprintf(stderr, "replay3d: a ring entry holds at most 65536 qwords\n");
            return 2;
        }
        std::memcpy(b.Vram() + kStreamOffset, script.words.data(), dwords * 4);
        commit(kvx::kReg3DRingSlot, kvx::kRingEntryChip | (dwords / 2 - 1), kStreamOffset);
    }
    b.RunUntilIdle();

    for (const board::StreamError& e : b.StreamErrors())
        std::fprintf(stderr, "replay3d: stream error at byte %u (word 0x%08X): %s\n", e.offset,
                     e.word, e.text.c_str());
    const board::Engine3DCounts counts = b.Engine3DCounters();
    std::printf("packets %llu, primitives %llu, drawn %llu, dropped %llu, pixels %llu\n",
                static_cast<unsigned long long>(counts.packets),
                static_cast<unsigned long long>(counts.primitives),
                static_cast<unsigned long long>(counts.drawn),
                static_cast<unsigned long long>(counts.dropped),
                static_cast<unsigned long long>(counts.pixels));

    const board::BufferDescriptor color = b.ColorBuffer();
    const std::uint32_t w = kvx::ColorBufferWidth(color.format);
    const std::uint32_t h = kvx::ColorBufferRows(color.format);
    const std::uint32_t pitch = kvx::ColorBufferPitch(color.format);
    const bool rgb565 = (color.format & kvx::kColor565) != 0;
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint16_t p;
            std::memcpy(&p, b.Vram() + color.offset + std::size_t(y) * pitch + x * 2, 2);
            const std::uint32_t r = (rgb565 ? p >> 11 : p >> 10) & 31;
            const std::uint32_t g = rgb565 ? (p >> 5 & 63) << 2 : (p >> 5 & 31) << 3;
            pixels[std::size_t(y) * w + x] = (r << 3) << 16 | g << 8 | (p & 31) << 3;
        }
    }
    if (!board::ScanOut::WritePng(out, pixels, w, h)) {
        std::fprintf(stderr, "replay3d: cannot write %s\n", out.c_str());
        return 2;
    }
    std::printf("wrote %s (%ux%u)\n", out.c_str(), w, h);
    return b.StreamErrors().empty() ? 0 : 1;
}

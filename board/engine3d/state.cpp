// The register file decoded into the per-packet state record (state.h states the chip choices).
#include "engine3d/state.h"

#include <algorithm>

#include "kvx/state3d.h"
#include "kvx/tiling.h"

namespace board::e3d {

namespace {

// Texture block word 2: the texel-size class, the format code and the tile-rows shift.
constexpr std::uint32_t kSizeClassShift = 16;
constexpr std::uint32_t kFormatCodeShift = 19;
constexpr std::uint32_t kTileShiftShift = 23;
constexpr std::uint32_t kFieldMask3 = 0x7;
constexpr std::uint32_t kSizeClass16 = 4; // 16-bit texels
constexpr std::uint32_t kSizeClass8 = 3;  // 8-bit index texels
constexpr std::uint32_t kMaxTileShift = 6;
constexpr std::uint32_t kFormat1555 = 0, kFormat565 = 1, kFormat4444 = 2;

// Comparison codes (GL function - GL_NEVER + 1) to the lanes that pass: less, equal, greater.
struct Passes {
    bool lt, eq, gt;
};
// The fragment's value is the left operand: the span procedures compare the new depth with the
// stored one, and the fragment's alpha with the reference, so LESS passes a fragment nearer zero
// than the buffer. Callers mask the code to four bits, which leaves 0 and 9-15 to the default.
Passes Comparison(std::uint32_t code) {
    switch (code) {
    case 1: // NEVER
        return {false, false, false};
    case 2: // LESS
        return {true, false, false};
    case 3: // EQUAL
        return {false, true, false};
    case 4: // LEQUAL
        return {true, true, false};
    case 5: // GREATER
        return {false, false, true};
    case 6: // NOTEQUAL
        return {true, false, true};
    case 7: // GEQUAL
        return {false, true, true};
    default: // ALWAYS, and every code the chip does not know
        return {true, true, true};
    }
}

void Fill(std::uint16_t (&lanes)[8], std::uint16_t value) {
    std::fill(std::begin(lanes), std::end(lanes), value);
}

// Each flag becomes a whole-lane mask because the span ANDs it with the result of a lane compare.
// LEQUAL gives 0xFFFF, 0xFFFF, 0.
void FillPasses(std::uint16_t (&lt)[8], std::uint16_t (&eq)[8], std::uint16_t (&gt)[8], Passes p) {
    Fill(lt, p.lt ? 0xFFFF : 0);
    Fill(eq, p.eq ? 0xFFFF : 0);
    Fill(gt, p.gt ? 0xFFFF : 0);
}

// Bytes of video memory a buffer of `rows` rows `pitch` apart, `rowBytes` each, reaches.
std::uint64_t BufferEnd(std::uint32_t offset, std::uint32_t rows, std::uint32_t pitch,
                        std::uint64_t rowBytes) {
    // The last row counts only its own bytes, not a full pitch: 480 rows of 1280 bytes, 2048
    // apart, from offset 0 end at 479 * 2048 + 1280 = 982272. The product is taken in 64 bits so a
    // large pitch cannot wrap below the limit it is checked against. rows must be at least 1.
    return std::uint64_t(offset) + std::uint64_t(rows - 1) * pitch + rowBytes;
}

bool DecodeTexture(const RegisterFile3D& file, TextureUnit* unit, std::string* why) {
    const TextureBlock3D& block = file.texture;
    const std::uint32_t sizeClass = block.format >> kSizeClassShift & kFieldMask3;
    const std::uint32_t code = block.format >> kFormatCodeShift & kFieldMask3;
    const std::uint32_t tileShift = block.format >> kTileShiftShift & kFieldMask3;
    if (block.levels == 0) {
        *why = "texturing without a texture block";
        return false;
    }
    // These checks also keep code inside the three columns of kFormats below. Nothing in the unit
    // has been written yet, so on failure it keeps the format and filter of an earlier decode,
    // which DecodeState still passes to PickSampler.
    if ((sizeClass != kSizeClass16 && sizeClass != kSizeClass8) || code > kFormat4444 ||
        tileShift > kMaxTileShift) {
        *why = "texture format word is not one the chip reads";
        return false;
    }
    const bool index = sizeClass == kSizeClass8;
    static constexpr TexFormat kFormats[2][3] = {
        {TexFormat::k1555, TexFormat::k565, TexFormat::k4444},
        {TexFormat::kIndex1555, TexFormat::kIndex565, TexFormat::kIndex4444}};
    unit->format = kFormats[index][code];
    unit->bytesPerTexel = index ? 1 : 2;
    unit->tileShift = tileShift;
    unit->tileRows = 1u << tileShift;
    unit->replaceAlpha = code == kFormat565 ? 0 : 0xFFFF;
    // Palette entries are expanded once here, in the same layout as a 16-bit texel. The mask
    // matters: UnpackTexel16 takes the 1-5-5-5 alpha from everything above bit 14, so stray high
    // bits would turn it opaque.
    if (index) {
        for (std::uint32_t i = 0; i < kvx::kPaletteEntries; ++i)
            unit->palette[i] = UnpackTexel16(code, file.palette[i] & 0xFFFF);
    }

    const auto reg = [&file](std::uint8_t r) { return std::uint32_t(file.value[r]); };
    const std::uint32_t minCode = reg(kvx::k3DRegMinFilter) & kFieldMask3;
    const bool magLinear = (reg(kvx::k3DRegMagFilter) & kFieldMask3) == 2;
    const bool between = (reg(kvx::k3DRegMipmapMode) & kFieldMask3) == 3;
    // The minification code picks the filter within a level and the mipmap mode picks between one
    // level and two: code 4 gives kMinLL when blending between levels, else kMinLN. Codes other
    // than 2, 3 and 4 stay at nearest.
    MinFilter min = kMinNearest;
    if (minCode == 2)
        min = kMinLinear;
    else if (minCode == 3)
        min = between ? kMinNL : kMinNN;
    else if (minCode == 4)
        min = between ? kMinLL : kMinLN;
    unit->filter = static_cast<std::uint8_t>(min * 2 + (magLinear ? 1 : 0));
    // GL's switch-over point: with a linear magnification and a nearest-mipmap minification the
    // minification filter starts at lambda 0.5, so a magnified texel never looks sharper.
    unit->lodThreshold = magLinear && (min == kMinNN || min == kMinNL) ? 0.5f : 0.0f;
    // Relies on the order of MinFilter, where the four mipmapped filters come last. Without
    // mipmapping only level 0 is decoded, mapped and given offsets.
    const bool mipmapped = min >= kMinNN;
    unit->levels = mipmapped ? static_cast<std::int32_t>(block.levels) : 1;

    const bool repeatS = (reg(kvx::k3DRegWrapS) & kFieldMask3) == 1;
    const bool repeatT = (reg(kvx::k3DRegWrapT) & kFieldMask3) == 1;
    const std::uint32_t width0 = 1u << block.log2Width;
    const std::uint32_t height0 = 1u << block.log2Height;
    unit->width0 = static_cast<float>(width0);
    unit->height0 = static_cast<float>(height0);
    for (std::int32_t k = 0; k < unit->levels; ++k) {
        TextureLevel& level = unit->level[k];
        const std::uint32_t w = std::max(1u, width0 >> k);
        const std::uint32_t h = std::max(1u, height0 >> k);
        level.width = static_cast<std::int32_t>(w);
        level.height = static_cast<std::int32_t>(h);
        // Sizes are powers of two, so size - 1 works as a wrap mask: in a level 64 wide, column 70
        // & 63 = 6. The mask -1 leaves the coordinate unchanged.
        level.wrapS = repeatS ? static_cast<std::int32_t>(w - 1) : -1;
        level.wrapT = repeatT ? static_cast<std::int32_t>(h - 1) : -1;
        level.pitch = w * unit->bytesPerTexel;
        level.address = block.levelAddresses[k];
        // The farthest byte: the last row's last column, or, when the rows of a narrow level wrap
        // into a later band, the last row of the band before.
        std::uint64_t last =
            kvx::ZnlTiledOffset(level.pitch - 1, h - 1, unit->tileRows, level.pitch);
        // With more rows than one band, (h - 1) / tileRows is at least 1, so the subtraction
        // cannot go below zero. For h = 64 and 32 tile rows, bandRow is 63 / 32 * 32 - 1 = 31.
        if (h > unit->tileRows) {
            const std::uint32_t bandRow = (h - 1) / unit->tileRows * unit->tileRows - 1;
            last = std::max(
                last, kvx::ZnlTiledOffset(level.pitch - 1, bandRow, unit->tileRows, level.pitch));
        }
        level.extent = last + 1;
        // The host address is filled in by MapTextureLevels, which has to run before the level is
        // sampled.
        level.texels = nullptr;
    }
    return true;
}

} // namespace

// Decoding carries on after an error so that the whole record is filled, and the first error found
// is the one kept: the later checks store theirs only while s->error is empty.
void DecodeState(const RegisterFile3D& file, std::uint64_t generation, DeviceMemory& memory,
                 std::uint32_t vramBytes, DrawState* s) {
    s->generation = generation;
    s->error.clear();
    const auto reg = [&file](std::uint8_t r) { return std::uint32_t(file.value[r]); };
    const bool depthTest = (reg(kvx::k3DRegDepthTest) & 1) != 0;
    const bool depthWrite = (reg(kvx::k3DRegWriteMask) & 1) != 0;
    const bool colorWrite = (reg(kvx::k3DRegWriteMask) & 2) != 0;
    const bool alphaTest = (reg(kvx::k3DRegAlphaTest) & 1) != 0;
    const bool blend = (reg(kvx::k3DRegBlend) & 1) != 0;
    const bool fog = (reg(kvx::k3DRegFog) & 1) != 0;
    const bool texturing = (reg(kvx::k3DRegTexture) & 1) != 0;
    s->drawsNothing = !depthWrite && !colorWrite;
    s->readZ = depthTest || depthWrite;
    s->readTex = texturing;
    s->readFog = fog;
    s->flat = reg(kvx::k3DRegShade) != 0;
    s->stipple = (reg(kvx::k3DRegStipple) & 1) != 0;
    const std::uint32_t cull = reg(kvx::k3DRegCull) & 3;
    s->cull = cull == 2 ? 1 : cull == 3 ? 2 : 0;
    // Halves the code and rounds up: code 3 (1.5 pixels) gives 2, code 5 gives 3, and code 0 is
    // raised to 1.
    s->lineWidth = std::max<std::int32_t>(1, ((reg(kvx::k3DRegLineWidth) & 7) + 1) >> 1);

    // Colour target: the register file took the descriptor only inside video memory.
    ColorTarget& c = s->color;
    c.width = kvx::ColorBufferWidth(file.color.format);
    c.rows = kvx::ColorBufferRows(file.color.format);
    c.pitch = kvx::ColorBufferPitch(file.color.format);
    c.rgb565 = (file.color.format & kvx::kColor565) != 0;
    const std::uint64_t colorEnd = BufferEnd(file.color.offset, c.rows, c.pitch, c.width * 2ull);
    // The 64-bit end is tested first, so the length handed to Translate fits in 32 bits.
    c.base = colorEnd <= vramBytes
                 ? memory.Translate(kVramDevice + file.color.offset,
                                    static_cast<std::uint32_t>(colorEnd - file.color.offset))
                 : nullptr;
    if (c.base == nullptr)
        s->error = "colour buffer outside video memory";

    // Depth target: rows and width of the colour buffer at the depth descriptor's pitch.
    s->depth = DepthTarget{};
    // Depth writes alone also need the buffer. With neither test nor writes the base stays null,
    // and the span procedures picked for that state do not touch it.
    if (s->readZ && s->error.empty()) {
        const std::uint32_t pitch = (file.depth.format & kvx::kDepthPitchMask) * 8;
        const std::uint64_t end = BufferEnd(file.depth.offset, c.rows, pitch, c.width * 2ull);
        s->depth.pitch = pitch;
        s->depth.base = end <= vramBytes
                            ? memory.Translate(kVramDevice + file.depth.offset,
                                               static_cast<std::uint32_t>(end - file.depth.offset))
                            : nullptr;
        if (s->depth.base == nullptr)
            s->error = "depth buffer reaches beyond video memory";
    }

    // With texturing off this stays kEnvNone, whose span procedures never call the sampler, so
    // s->sampler and s->texture may keep values from an earlier decode.
    int env = kEnvNone;
    if (texturing) {
        const std::uint32_t code = reg(kvx::k3DRegTexEnv) & 0xF;
        env = code == 2 ? kEnvDecal : code == 0 ? kEnvReplace : kEnvModulate;
        std::string why;
        if (!DecodeTexture(file, &s->texture, &why) && s->error.empty())
            s->error = why;
        s->sampler = PickSampler(s->texture.format, s->texture.filter);
    }
    s->span = PickSpan(depthTest, depthWrite, fog, blend, env);
    s->blend = PickBlend(reg(kvx::k3DRegBlendSrc) & 0xF, reg(kvx::k3DRegBlendDst) & 0xF);

    FragmentConstants& f = s->frag;
    FillPasses(f.depthLt, f.depthEq, f.depthGt,
               depthTest ? Comparison(reg(kvx::k3DRegDepthFunc) & 0xF) : Passes{true, true, true});
    // The alpha test is not part of the span key, so its compare runs for every block. Switching
    // the test off therefore means masks that pass all three outcomes.
    FillPasses(f.alphaLt, f.alphaEq, f.alphaGt,
               alphaTest ? Comparison(reg(kvx::k3DRegAlphaFunc) & 0xF) : Passes{true, true, true});
    Fill(f.alphaRef, static_cast<std::uint16_t>(reg(kvx::k3DRegAlphaRef) & 0xF8));
    Fill(f.fogR, static_cast<std::uint16_t>(file.fogColor >> 16 & 0xF8));
    Fill(f.fogG, static_cast<std::uint16_t>(file.fogColor >> 8 & 0xFC));
    Fill(f.fogB, static_cast<std::uint16_t>(file.fogColor & 0xF8));
    // With zeros here the span writes the old pixels back, while depth is still stored for the
    // lanes that pass.
    Fill(f.colorWrite, colorWrite ? 0xFFFF : 0);
    const bool dither = reg(kvx::k3DRegDither) != 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int lane = 0; lane < 8; ++lane) {
                // x is the column phase of a block's first pixel, so the lanes continue through
                // the matrix row from there. For y = 0, x = 1 the first four lanes read 8, 2, 10,
                // 0, which gives 4, 1, 5, 0 for 5-bit channels and 2, 0, 2, 0 for 6-bit ones.
                const std::uint16_t m = dither ? kDitherMatrix[y][(x + lane) & 3] : 0;
                f.dither5[y][x][lane] = m >> 1;
                f.dither6[y][x][lane] = m >> 2;
            }
        }
    }
    for (int r = 0; r < 32; ++r)
        f.stipple[r] = s->stipple ? file.stipple[r] : ~0u;
    f.redShift = c.rgb565 ? 11 : 10;
    f.greenDrop = c.rgb565 ? 2 : 3;
    f.greenMask = c.rgb565 ? 0x3F : 0x1F;
}

void BuildTexelOffsets(TextureUnit* u) {
    const TextureLevel& top = u->level[0];
    // The top size, level count, texel size and tile shift determine every lower level, so they
    // suffice as the key. The address is left out: another texture of the same layout reuses the
    // table.
    const std::uint64_t layout = std::uint64_t(top.width) | std::uint64_t(top.height) << 16 |
                                 std::uint64_t(u->levels) << 32 |
                                 std::uint64_t(u->bytesPerTexel) << 40 |
                                 std::uint64_t(u->tileShift) << 48;
    if (layout != u->offsetsLayout) {
        std::size_t total = 0;
        for (std::int32_t k = 0; k < u->levels; ++k)
            total += std::size_t(u->level[k].width) + std::size_t(u->level[k].height);
        u->offsets.resize(total);
        std::uint32_t at = 0;
        for (std::int32_t k = 0; k < u->levels; ++k) {
            TextureLevel& level = u->level[k];
            // Set only when the table is rebuilt. DecodeTexture must leave columns and rows alone,
            // or a texture with an unchanged layout would lose its place in the table. For a 4 x 2
            // texture with 3 levels, columns start at 0, 6, 9 and rows at 4, 8, 10, 11 entries in
            // all.
            level.columns = at;
            for (std::int32_t x = 0; x < level.width; ++x)
                u->offsets[at++] = kvx::ZnlTiledOffset<std::uint32_t>(
                    static_cast<std::uint32_t>(x) * u->bytesPerTexel, 0, u->tileRows, level.pitch);
            level.rows = at;
            for (std::int32_t y = 0; y < level.height; ++y)
                u->offsets[at++] = kvx::ZnlTiledOffset<std::uint32_t>(
                    0, static_cast<std::uint32_t>(y), u->tileRows, level.pitch);
        }
        u->offsetsLayout = layout;
    }
}

// Needs the addresses and extents DecodeTexture left in the unit. On failure the levels before k
// are already remapped, the others keep their previous pointers, and the offsets are not rebuilt.
bool MapTextureLevels(DeviceMemory& memory, TextureUnit* unit, std::string* why) {
    for (std::int32_t k = 0; k < unit->levels; ++k) {
        TextureLevel& level = unit->level[k];
        // An extent beyond 32 bits is refused here, since the cast would otherwise shorten it and
        // a smaller range would be checked.
        level.texels =
            level.extent <= 0xFFFFFFFFull
                ? memory.Translate(level.address, static_cast<std::uint32_t>(level.extent))
                : nullptr;
        if (level.texels == nullptr) {
            *why = "texture level " + std::to_string(k) + " outside device memory";
            return false;
        }
    }
    BuildTexelOffsets(unit);
    return true;
}

} // namespace board::e3d

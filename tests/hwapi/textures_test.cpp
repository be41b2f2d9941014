// The display driver's textures through kvxapi: the tiled layout and its copy routine, where each
// level of a texture lies, what creation refuses, sub-image updates with their checks, the
// rotation through ten copies while the chip may read a texture, eviction of the least recently
// used textures, a dispatch that makes its listed textures resident and patches their register
// blocks, and the textures of DMA mode 1 at a mode set.
#include <algorithm>
#include <numeric>

#include "kvx/escapes.h"
#include "kvx/miniport.h"
#include "tests/hwapi/api_fixture.h"

namespace {

using kvxtest::ApiWindow;

// The tiled layout as documented: bands of R rows, each stored as 8-byte columns of R rows.
ULONG Tiled(ULONG x, ULONG y, ULONG r, ULONG pitch) {
    return (y / r) * r * pitch + (x / 8) * 8 * r + (y % r) * 8 + x % 8;
}

// A texture made by a client: its level images (with a border of `border` texels on every
// side) in the client's memory, the level-pointer and level-address arrays, and the handle.
struct Texture {
    ULONG width, height, bpp, levels, tileRows, border;
    std::vector<BYTE*> images;
    ULONG* pointers = nullptr;
    ULONG* addresses = nullptr;
    KvxU32 handle = 0;
    kvxdisp::ZnlTexture* Record() const {
        return reinterpret_cast<kvxdisp::ZnlTexture*>(static_cast<ULONG_PTR>(handle));
    }
    ULONG LevelWidth(ULONG l) const { return std::max<ULONG>(width >> l, 1); }
    ULONG LevelHeight(ULONG l) const { return std::max<ULONG>(height >> l, 1); }
    ULONG SourcePitch(ULONG l) const { return (LevelWidth(l) + 2 * border) * bpp; }
    // The image byte of column byte x, row y of level l (the border skipped).
    BYTE& At(ULONG l, ULONG x, ULONG y) const {
        return images[l][(y + border) * SourcePitch(l) + border * bpp + x];
    }
};

class GlTextures : public kvxtest::ApiFixture {
protected:
    void BootWith(ULONG dmaMode, ULONG agpBytes = 64u << 20) {
        board::BoardConfig config;
        config.dmaMode = dmaMode;
        config.agpBytes = agpBytes;
        ASSERT_TRUE(Boot(kvxtest::MakeDevMode(1024, 768, 16), config));
        client_ = NewClient();
        window_ = NewWindow(client_, RECTL{0, 0, 64, 64});
    }

    // Creates a texture whose images hold a pattern of the seed; the driver's answer in *result.
    Texture Create(ULONG width, ULONG height, ULONG bpp, ULONG levels, ULONG tileRows,
                   ULONG border = 0, BYTE seed = 1, KvxU32* result = nullptr) {
        Texture t{width, height, bpp, levels, tileRows, border, {}};
        plat::ProcessScope scope(client_);
        t.pointers = static_cast<ULONG*>(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE));
        t.addresses = static_cast<ULONG*>(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE));
        for (ULONG l = 0; l < std::min<ULONG>(levels, kvx::kMaxTextureLevels); ++l) {
            const SIZE_T bytes = SIZE_T(t.SourcePitch(l)) * (t.LevelHeight(l) + 2 * border);
            auto* image =
                static_cast<BYTE*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
            for (SIZE_T i = 0; i < bytes; ++i)
                image[i] = static_cast<BYTE>(seed + l * 31 + i * 7 + i / 251);
            t.images.push_back(image);
            t.pointers[l] = Word(image);
        }
        const KvxU32 r =
            _KVX_ApiCreateTexture(window_.api, 8, 8, width, height, bpp, levels, border, 0,
                                  tileRows, Word(t.pointers), Word(t.addresses), &t.handle);
        if (result != nullptr)
            *result = r;
        return t;
    }

    // Every level of the texture's current copy holds its image in the tiled layout.
    ::testing::AssertionResult CopyMatches(const Texture& t) {
        const kvxdisp::ZnlResidencySlot* slot = t.Record()->currentCopy;
        for (ULONG l = 0; l < t.levels; ++l) {
            if (slot->levelCpu[l] == nullptr)
                return ::testing::AssertionFailure() << "level " << l << " has no memory";
            const ULONG pitch = t.LevelWidth(l) * t.bpp;
            for (ULONG y = 0; y < t.LevelHeight(l); ++y)
                for (ULONG x = 0; x < pitch; ++x) {
                    const BYTE got = slot->levelCpu[l][Tiled(x, y, t.tileRows, pitch)];
                    if (got != t.At(l, x, y))
                        return ::testing::AssertionFailure()
                               << "level " << l << " byte (" << x << ", " << y << "): " << int(got)
                               << " instead of " << int(t.At(l, x, y));
                }
        }
        return ::testing::AssertionSuccess();
    }

    ULONG Resident(const Texture& t) {
        plat::ProcessScope scope(client_);
        KvxU32 flag = 0xEE;
        _KVX_ApiIsTextureResident(window_.api, t.handle, &flag);
        return flag;
    }

    KvxU32 Update(const Texture& t, ULONG mode, ULONG busy, ULONG level, ULONG x, ULONG y,
                  ULONG width, ULONG height) {
        plat::ProcessScope scope(client_);
        return _KVX_ApiUpdateSubTexture(window_.api, mode, t.handle, busy, level, width, height, x,
                                        y, Word(t.pointers), 0);
    }

    // A dispatch of the window's DMA buffer with a NOP after the state block.
    void DispatchNothing() { Draw(window_, {kvx::kCmdNop, kvx::kCmdNop}); }

    plat::ProcessId client_ = 0;
    ApiWindow window_;
};

// ---- the tiled layout
// ----------------------------------------------------------------------------------

TEST(TiledLayout, OffsetsAndTheCopyFollowTheRule) {
    // R = 4, pitch 64: byte (9, 5) lies in band 1, column 1, row 1 of its band, byte 1.
    EXPECT_EQ(297u, kvxdisp::ZnlTiledOffset(9, 5, 4, 64));

    std::vector<BYTE> source(64 * 40);
    std::iota(source.begin(), source.end(), BYTE{0});
    // Rectangles with partial columns at either edge, whole tiles, and rows past a band.
    struct Rect {
        ULONG sx, sy, dx, dy, widthBytes, rows;
    };
    const Rect rects[] = {{0, 0, 0, 0, 64, 40},
                          {3, 1, 5, 2, 29, 17},
                          {8, 0, 16, 8, 16, 8},
                          {1, 3, 7, 1, 2, 33},
                          {0, 0, 63, 39, 1, 1}};
    for (ULONG r : {1u, 2u, 4u, 8u, 16u, 32u, 64u}) {
        for (const Rect& c : rects) {
            std::vector<BYTE> dest(64 * 64 * 2, 0xEE);
            std::vector<BYTE> expected = dest;
            for (ULONG j = 0; j < c.rows; ++j)
                for (ULONG i = 0; i < c.widthBytes; ++i)
                    expected[Tiled(c.dx + i, c.dy + j, r, 64)] = source[(c.sy + j) * 64 + c.sx + i];
            ASSERT_EQ(0u, kvxdisp::ZnlCopyLinearToTiled(source.data(), dest.data(), c.widthBytes,
                                                        64, c.rows, 64, r, c.sx, c.sy, c.dx, c.dy));
            EXPECT_EQ(expected, dest) << "R " << r << ", rectangle at " << c.dx << ", " << c.dy;
        }
    }
    // Tile rows that are not a power of two up to 64 copy nothing.
    for (ULONG r : {0u, 3u, 12u, 128u}) {
        std::vector<BYTE> dest(64 * 64, 0xEE);
        EXPECT_EQ(1u, kvxdisp::ZnlCopyLinearToTiled(source.data(), dest.data(), 64, 64, 8, 64, r, 0,
                                                    0, 0, 0));
        EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](BYTE b) { return b == 0xEE; }))
            << "R " << r;
    }
}

// ---- placement
// -----------------------------------------------------------------------------------------

// Where the levels lie: the two layouts documented for the chip, each with its content tiled.
TEST_F(GlTextures, LevelsLieWhereTheLayoutPutsThem) {
    struct Case {
        ULONG dmaMode;
        ULONG width, height, bpp, levels, tileRows;
        std::vector<ULONG> offsets;
        ULONG allocated;
    };
    const Case cases[] = {
        // 256 x 256 of 2-byte texels, 9 levels, DMA mode 1 (2 KB pages): levels 4-8 share one
        // block and stack row-wise in it.
        {1,
         256,
         256,
         2,
         9,
         32,
         {0, 131072, 163840, 172032, 174080, 174208, 174272, 174304, 174320},
         176128},
        // 64 x 32 of 2-byte texels, 2 levels, R = 8, AGP (4 KB pages).
        {0, 64, 32, 2, 2, 8, {0, 4096}, 6144},
    };
    for (const Case& c : cases) {
        BootWith(c.dmaMode);
        const Texture t = Create(c.width, c.height, c.bpp, c.levels, c.tileRows);
        ASSERT_NE(0u, t.handle);
        EXPECT_EQ(1u, Resident(t));
        for (ULONG l = 0; l < c.levels; ++l)
            EXPECT_EQ(c.offsets[l], t.addresses[l] - t.addresses[0]) << "level " << l;
        EXPECT_EQ(c.allocated, t.Record()->allocatedBytes);
        EXPECT_TRUE(CopyMatches(t));
        if (c.dmaMode == 1) {
            EXPECT_GE(t.addresses[0], Shared()->ulBusMemDevice) << "bus-interface memory";
        }
        for (plat::ProcessId pid : clients_)
            plat::DestroyProcess(pid);
        clients_.clear();
        ShutdownAndCheckLeaks();
    }
}

// Creation answers handle 0 for every record the layout cannot take.
TEST_F(GlTextures, CreationRefusesWhatTheLayoutCannotHold) {
    BootWith(0);
    struct Case {
        const char* what;
        ULONG width, height, bpp, levels, tileRows;
        bool made;
    };
    const Case cases[] = {
        {"a valid texture", 64, 64, 2, 7, 32, true},
        {"12 levels", 64, 64, 2, 12, 32, false},
        {"no levels", 64, 64, 2, 0, 32, false},
        {"width 0", 0, 64, 2, 1, 32, false},
        {"tile rows 3", 64, 64, 2, 1, 3, false},
        {"tile rows 0", 64, 64, 2, 1, 0, false},
        {"no texel bytes", 64, 64, 0, 1, 32, false},
        {"texels wider than a tile's column", 64, 64, 128, 1, 32, false},
        // Width x bytes per texel beyond 32 bits.
        {"rows of 4 GB", 0x80000000u, 1, 2, 1, 1, false},
        // Rows of 2 bytes are not whole columns: more rows than one band cannot be held.
        {"1 x 256 with R 32", 1, 256, 2, 1, 32, false},
        {"1 x 32 with R 32", 1, 32, 2, 1, 32, true},
        // A 32 x 32 level with R 64 would reach beyond its 2 KB into the next level.
        {"32 x 32 with R 64", 32, 32, 2, 2, 64, false},
        {"32 x 32 with R 32", 32, 32, 2, 6, 32, true},
        // A texture of more than 4 GB.
        {"4 GB of texels", 65536, 32768, 2, 1, 32, false},
    };
    for (const Case& c : cases) {
        KvxU32 result = 0xEE;
        const Texture t = Create(c.width, c.height, c.bpp, c.levels, c.tileRows, 0, 1, &result);
        EXPECT_EQ(0u, result) << c.what << ": the escape answers 1";
        EXPECT_EQ(c.made, t.handle != 0) << c.what;
        if (c.made) {
            EXPECT_TRUE(CopyMatches(t)) << c.what;
        }
    }
}

// A sub-image update copies its rectangle into the texture (past the border of the client's
// image); a level or rectangle outside the texture changes nothing.
TEST_F(GlTextures, SubImageUpdatesCopyTheirRectangleOnly) {
    BootWith(0);
    Texture t = Create(64, 64, 2, 3, 32, 1);
    ASSERT_NE(0u, t.handle);
    ASSERT_TRUE(CopyMatches(t));
    for (ULONG y = 5; y < 9; ++y)
        for (ULONG x = 6; x < 14; ++x)
            t.At(1, x, y) = 0x5A; // texels 3-6 of rows 5-8 of level 1
    EXPECT_EQ(1u, Update(t, 1, 0, 1, 3, 5, 4, 4));
    EXPECT_TRUE(CopyMatches(t));

    const std::vector<BYTE> before(t.Record()->currentCopy->levelCpu[0],
                                   t.Record()->currentCopy->levelCpu[0] + 8192);
    std::fill(t.images[0], t.images[0] + 66 * 66 * 2, 0x77);
    struct Bad {
        const char* what;
        ULONG level, x, y, width, height;
    };
    const Bad bad[] = {
        {"level 3 of 3", 3, 0, 0, 1, 1},
        {"past the right edge", 0, 60, 0, 8, 1},
        {"past the bottom", 0, 0, 63, 1, 2},
        {"level 2 is 16 x 16", 2, 0, 0, 17, 1},
        {"x wraps 32 bits", 0, 0xFFFFFFF0u, 0, 0x20, 1},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(1u, Update(t, 1, 0, b.level, b.x, b.y, b.width, b.height)) << b.what;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), t.Record()->currentCopy->levelCpu[0]))
            << b.what << " changed the texture";
    }
}

// While the chip may read a texture, mode 1 updates move it to a fresh copy: each of them holds
// every level as the client's images stand, and the client learns the new level addresses. Ten
// copies allow nine moves before a dispatch; the next update answers 2 and leaves the texture on
// its copy. Once a dispatch has run, the copies are free again.
TEST_F(GlTextures, BusyUpdatesMoveToFreshCopies) {
    BootWith(0);
    Texture t = Create(32, 32, 2, 2, 32);
    ASSERT_NE(0u, t.handle);
    std::vector<ULONG> seen{t.addresses[0]};
    for (ULONG n = 1; n < kvxdisp::kTextureCopies; ++n) {
        // Alternate levels, so that a copy taken again lacks the other level's latest change.
        const ULONG level = n % 2;
        t.At(level, 0, 0) = static_cast<BYTE>(0xC0 + n);
        ASSERT_EQ(1u, Update(t, 1, 1, level, 0, 0, 1, 1)) << "update " << n;
        EXPECT_EQ(n, t.Record()->currentCopyIndex);
        EXPECT_TRUE(CopyMatches(t)) << "update " << n;
        EXPECT_EQ(t.Record()->currentCopy->levelDevice[0], t.addresses[0]);
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), t.addresses[0]));
        seen.push_back(t.addresses[0]);
    }
    t.At(0, 0, 0) = 0x11;
    EXPECT_EQ(2u, Update(t, 1, 1, 0, 0, 0, 1, 1)) << "every copy is in use";
    EXPECT_EQ(kvxdisp::kTextureCopies - 1, t.Record()->currentCopyIndex);
    EXPECT_EQ(seen.back(), t.addresses[0]);

    // A dispatch carries the fences: once it ran, an update goes into the current copy.
    DispatchNothing();
    Board().RunUntilIdle();
    EXPECT_EQ(1u, Update(t, 1, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(kvxdisp::kTextureCopies - 1, t.Record()->currentCopyIndex);
    EXPECT_TRUE(CopyMatches(t));

    // Mode 2 on a copy a pending buffer refers to: it cannot be waited for, and answers 2.
    t.At(0, 1, 0) = 0x22;
    EXPECT_EQ(2u, Update(t, 2, 1, 0, 0, 0, 1, 1));
}

// A copy taken again for a busy update is refreshed whole, since the other level may have changed
// in later copies meanwhile: checked over updates that reuse copies placed long before.
TEST_F(GlTextures, ACopyTakenAgainIsRefreshedWhole) {
    BootWith(0);
    Texture t = Create(32, 32, 2, 2, 32);
    // Ten busy updates spread over two dispatches, so that copies are taken a second time.
    for (ULONG n = 1; n <= 14; ++n) {
        const ULONG level = (n / 3) % 2;
        t.At(level, 2, 2) = static_cast<BYTE>(n);
        ASSERT_EQ(1u, Update(t, 1, 1, level, 1, 2, 1, 1)) << "update " << n;
        ASSERT_TRUE(CopyMatches(t)) << "update " << n;
        if (n == 7) {
            DispatchNothing();
            Board().RunUntilIdle();
        }
    }
}

// A texture updated as busy and deleted before the buffer that uses it is dispatched: its fence
// cannot be reached, so the deletion does not wait for it.
TEST_F(GlTextures, ABusyTextureIsDeletedWithoutWaitingForAFenceThatCannotCome) {
    BootWith(0);
    Texture t = Create(16, 16, 2, 1, 32);
    ASSERT_NE(0u, t.handle);
    // Marked busy for the buffer the client fills now; mode 2 cannot wait for it either.
    ASSERT_EQ(2u, Update(t, 2, 1, 0, 0, 0, 1, 1));
    ASSERT_GT(t.Record()->currentCopy->fence, Shared()->ul3DFenceIssued);
    plat::ProcessScope scope(client_);
    EXPECT_EQ(0u, _KVX_ApiDeleteTexture(window_.api, t.handle));
    KvxU32 flag = 0xEE;
    EXPECT_NE(0u, _KVX_ApiIsTextureResident(window_.api, t.handle, &flag)) << "gone";
    EXPECT_EQ(0u, flag);
}

// ---- residency
// --------------------------------------------------------------------------------------

// With little AGP memory, new textures evict the least recently used ones; a texture in use by
// pending work is not evicted, and a texture that cannot get memory then stays idle.
TEST_F(GlTextures, NewTexturesEvictTheLeastRecentlyUsed) {
    // The 2D command buffer, the host-data buffer and the eight DMA buffers take 7.5 MB.
    BootWith(0, 9u << 20);
    std::vector<Texture> textures;
    for (BYTE i = 0; i < 12; ++i) {
        textures.push_back(Create(256, 256, 2, 9, 32, 0, i));
        ASSERT_NE(0u, textures.back().handle);
        EXPECT_EQ(1u, Resident(textures.back())) << i;
    }
    EXPECT_EQ(0u, Resident(textures[0])) << "evicted first";
    EXPECT_EQ(1u, Resident(textures[11]));
    ULONG resident = 0;
    for (const Texture& t : textures)
        resident += Resident(t);
    EXPECT_LT(resident, 12u);

    // The oldest resident texture is marked in use: nothing behind it can be evicted for a new
    // texture, which stays idle.
    const auto oldest = std::find_if(textures.begin(), textures.end(),
                                     [&](const Texture& t) { return Resident(t) == 1; });
    ASSERT_NE(textures.end(), oldest);
    // (Mode 2 on a copy that a buffer not yet dispatched uses: answers 2 without waiting.)
    ASSERT_EQ(2u, Update(*oldest, 2, 1, 0, 0, 0, 1, 1));
    ASSERT_EQ(1u, oldest->Record()->inUse);
    const Texture blocked = Create(256, 256, 2, 9, 32, 0, 99);
    ASSERT_NE(0u, blocked.handle);
    EXPECT_EQ(0u, Resident(blocked));
    EXPECT_EQ(1u, Resident(*oldest));
    // Its update answers 2 as long as the texture in use holds the memory.
    EXPECT_EQ(2u, Update(blocked, 1, 0, 0, 0, 0, 1, 1));
    kvxdisp::ZnlSetTextureInUse(oldest->Record(), FALSE);
    EXPECT_EQ(1u, Update(blocked, 1, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(1u, Resident(blocked));
    EXPECT_EQ(0u, Resident(*oldest));
}

// A dispatch whose texture list names an evicted texture makes it resident, patches the level
// addresses into its register block, clears the entry's flag word and ends its use.
TEST_F(GlTextures, ADispatchMakesItsTexturesResidentAndPatchesThem) {
    BootWith(0);
    Texture t = Create(64, 64, 2, 2, 32);
    ASSERT_NE(0u, t.handle);
    kvxdisp::ZnlEvictTexture(Pdev(), t.Record());
    ASSERT_EQ(0u, Resident(t));

    plat::ProcessScope scope(client_);
    kvx::ApiTextureList* list = _KVX_ApiCreateTextureList(4);
    ASSERT_NE(nullptr, list);
    auto* flag = static_cast<ULONG*>(VirtualAlloc(nullptr, 4, MEM_COMMIT, PAGE_READWRITE));
    *flag = 1;
    KvxU32 handle = 0, address = 0, usable = 0;
    ASSERT_EQ(0u, _KVX_ApiRequestDmaBuffer(window_.api, &handle, &address, &usable));
    auto* words = Ptr<ULONG>(address);
    std::fill(words, words + 100, kvx::kCmdNop);
    // A register block of NOP words after the state block: its level words start at word 4.
    const ULONG block = address + kvx::kRegisterStateBytes;
    ASSERT_EQ(1u, _KVX_ApiAddTextureToList(list, t.handle, Word(flag), block, 0));
    KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
    ASSERT_EQ(0u,
              _KVX_ApiDispatchDmaBuffer(window_.api, list, &handle, 400, kvx::kRegisterStateBytes,
                                        0, 0, &next, &nextAddress, &nextUsable, 0));
    EXPECT_EQ(1u, t.Record()->resident);
    EXPECT_EQ(t.Record()->currentCopy->levelDevice[0], Ptr<ULONG>(block)[4]);
    EXPECT_EQ(t.Record()->currentCopy->levelDevice[1], Ptr<ULONG>(block)[5]);
    EXPECT_EQ(kvx::kCmdNop, Ptr<ULONG>(block)[6]) << "two levels only";
    EXPECT_EQ(0u, *flag);
    EXPECT_EQ(0u, t.Record()->inUse);
    EXPECT_EQ(0u, t.Record()->addressesChanged);

    // The next buffer names the texture, resident now, with a register block the client wrote
    // afresh: its level words get the addresses again.
    _KVX_ApiResetTextureList(list);
    words = Ptr<ULONG>(nextAddress);
    std::fill(words, words + 100, kvx::kCmdNop);
    const ULONG again = nextAddress + kvx::kRegisterStateBytes;
    *flag = 1;
    ASSERT_EQ(1u, _KVX_ApiAddTextureToList(list, t.handle, Word(flag), again, 0));
    handle = next;
    ASSERT_EQ(0u,
              _KVX_ApiDispatchDmaBuffer(window_.api, list, &handle, 400, kvx::kRegisterStateBytes,
                                        0, 0, &next, &nextAddress, &nextUsable, 0));
    EXPECT_EQ(t.Record()->currentCopy->levelDevice[0], Ptr<ULONG>(again)[4]);
    EXPECT_EQ(t.Record()->currentCopy->levelDevice[1], Ptr<ULONG>(again)[5]);
    EXPECT_EQ(kvx::kCmdNop, Ptr<ULONG>(again)[6]) << "two levels only";
    EXPECT_EQ(0u, *flag);
    EXPECT_EQ(0u, t.Record()->addressesChanged);
    EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(window_.api, &next));
    _KVX_ApiDestroyTextureList(list);
}

// The capture driver's AGP pass-through cannot free or commit a texture's memory: the texture
// keeps its copy and its next update lands in it.
TEST_F(GlTextures, ThePassThroughLeavesTextureMemoryAlone) {
    BootWith(0);
    Texture t = Create(64, 64, 2, 1, 32);
    ASSERT_NE(0u, t.handle);
    const kvxdisp::ZnlResidencySlot* slot = t.Record()->currentCopy;
    ASSERT_NE(nullptr, slot->levelCpu[0]);
    const ULONG reserved = Board().Memory().AgpReservedPages();
    const plat::ProcessId other = plat::CreateProcess();
    for (const plat::ProcessId pid : {client_, other}) {
        plat::ProcessScope scope(pid);
        for (ULONG code : {kvx::IOCTL_KVX_AGP_COMMIT, kvx::IOCTL_KVX_AGP_FREE}) {
            kvx::AgpPassThroughArgs agp{{Word(slot->levelCpu[0]), 0, 0, 1, 0}, code};
            BYTE out[16] = {};
            EXPECT_EQ(0u,
                      Device().Escape(kvx::kEscAgpPassThrough, sizeof agp, &agp, sizeof out, out))
                << std::hex << code;
        }
    }
    plat::DestroyProcess(other);
    EXPECT_EQ(reserved, Board().Memory().AgpReservedPages());
    t.At(0, 0, 0) = 0x5C;
    ASSERT_EQ(1u, Update(t, 1, 0, 0, 0, 0, 8, 8));
    EXPECT_TRUE(CopyMatches(t));
}

// A process that ends without disconnecting is run down as a disconnection: its client record,
// its context's count (device bitmaps are had again), its textures' AGP pages and its views go.
TEST_F(GlTextures, AProcessThatEndsConnectedGivesEverythingBack) {
    BootWith(0);
    const ULONG committed = Board().Memory().AgpCommittedPages();
    Texture t = Create(64, 64, 2, 2, 32);
    ASSERT_NE(0u, t.handle);
    ASSERT_LT(committed, Board().Memory().AgpCommittedPages());
    ASSERT_EQ(1u, Pdev()->znlUsers);
    ASSERT_EQ(1u, Pdev()->clientList.cList);
    ASSERT_EQ(nullptr, Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP));

    plat::DestroyProcess(client_);
    EXPECT_EQ(0u, Pdev()->clientList.cList);
    EXPECT_EQ(0u, Pdev()->znlUsers);
    EXPECT_EQ(committed, Board().Memory().AgpCommittedPages());
    EXPECT_EQ(0u, Board().ClientViewCount(client_));
    EXPECT_EQ(0u, plat::LiveDriverObjectCount());
    HBITMAP bitmap = Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP);
    EXPECT_NE(nullptr, bitmap);
    if (bitmap != nullptr)
        Device().DeleteDeviceBitmap(bitmap);
}

// In DMA mode 1 the textures live in the bus-interface memory's heap, which a mode set makes
// again: they are evicted first, and a texture made afterwards does not share memory with one
// made before.
TEST_F(GlTextures, TexturesOfModeOneAreEvictedAtAModeSet) {
    BootWith(1);
    const Texture first = Create(128, 128, 2, 8, 32, 0, 3);
    ASSERT_EQ(1u, Resident(first));
    ASSERT_TRUE(Device().AssertMode(false));
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(0u, Resident(first));
    EXPECT_EQ(nullptr, first.Record()->currentCopy->levelCpu[0]);

    const Texture second = Create(128, 128, 2, 8, 32, 0, 5);
    ASSERT_EQ(1u, Resident(second));
    EXPECT_TRUE(CopyMatches(second));
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(1));
    // The first texture comes back in memory of its own when a dispatch needs it.
    ASSERT_EQ(1u, Update(first, 1, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(1u, Resident(first));
    const ULONG a = first.Record()->currentCopy->levelDevice[0];
    const ULONG b = second.Record()->currentCopy->levelDevice[0];
    const ULONG size = first.Record()->allocatedBytes;
    EXPECT_TRUE(a + size <= b || b + size <= a) << kvxtest::Hex(a) << " and " << kvxtest::Hex(b);
    EXPECT_TRUE(CopyMatches(first));
    EXPECT_TRUE(CopyMatches(second));
}

} // namespace

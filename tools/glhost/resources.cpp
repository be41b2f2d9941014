// The leak count: see resources.h.
#include "tools/glhost/resources.h"

#include "kvx/miniport.h"
#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"

namespace glhost {

// Takes a snapshot without changing anything; two of them, taken around the work under test, go to
// DescribeLeaks. Without a board its three counts stay 0, so both snapshots should be taken the
// same way.
ResourceCounts CountResources(const board::Board* board) {
    ResourceCounts c;
    c.driverBlocks = plat::PoolOutstanding(plat::MakeTag('D', 'K', 'V', 'X')).blocks;
    c.nodePoolBlocks = plat::PoolOutstanding(plat::MakeTag('D', 'V', 'K', 'X')).blocks;
    // Covers tagged blocks too, so one leaked DKVX block appears in two clauses of the report.
    c.allBlocks = plat::PoolOutstanding().blocks;
    c.surfaces = plat::LiveSurfaceCount();
    c.palettes = plat::LivePaletteCount();
    c.driverObjects = plat::LiveDriverObjectCount();
    if (board != nullptr) {
        const board::AddressSpace& memory = board->Memory();
        // The command and host-data buffers of DMA mode 0 (2 MB of AGP pages each) belong to the
        // shared block, which keeps them for every later device.
        const kvx::MiniportSharedBlock* block = board->Shared();
        constexpr ULONG kBufferPages = kvx::kHostDataBytes / kvx::kAgpPageBytes;
        ULONG kept = 0;
        // The buffers may appear between two snapshots. With neither present `kept` is 0; with
        // both it is 2 x kBufferPages, which cancels their pages, so the difference stays 0.
        if (block->ulDmaMode == 0) {
            kept = (block->pjCmdStart != 0 ? kBufferPages : 0) +
                   (block->pjHostData != 0 ? kBufferPages : 0);
        }
        // The subtraction is unsigned: `kept` must not exceed either count, or the result wraps.
        c.agpReservedPages = memory.AgpReservedPages() - kept;
        c.agpCommittedPages = memory.AgpCommittedPages() - kept;
        c.busMemBlocks = memory.BusMemBlocks();
    }
    return c;
}

std::string DescribeLeaks(const ResourceCounts& before, const ResourceCounts& after) {
    // One wide type for the SIZE_T and ULONG counts lets a single loop compare and print them.
    struct Count {
        const char* name;
        unsigned long long before, after;
    };
    const Count counts[] = {
        {"DKVX pool blocks", before.driverBlocks, after.driverBlocks},
        {"DVKX pool blocks", before.nodePoolBlocks, after.nodePoolBlocks},
        {"all pool blocks", before.allBlocks, after.allBlocks},
        {"surfaces", before.surfaces, after.surfaces},
        {"palettes", before.palettes, after.palettes},
        {"driver objects", before.driverObjects, after.driverObjects},
        {"AGP pages reserved", before.agpReservedPages, after.agpReservedPages},
        {"AGP pages committed", before.agpCommittedPages, after.agpCommittedPages},
        {"bus-memory blocks", before.busMemBlocks, after.busMemBlocks},
    };
    std::string text;
    for (const Count& c : counts) {
        // Tests for inequality, not growth, so a block freed that was there before is reported
        // too. Surfaces going from 0 to 2 and palettes from 1 to 0 give "surfaces 0 -> 2, palettes
        // 1 -> 0".
        if (c.before != c.after) {
            text += (text.empty() ? "" : ", ") + std::string(c.name) + " " +
                    std::to_string(c.before) + " -> " + std::to_string(c.after);
        }
    }
    return text;
}

} // namespace glhost

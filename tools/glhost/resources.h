// The leak count of a host (glhost.h) and of the tests' boot fixture: what the drivers hold of the
// kernel pool, the engine's objects and the board's memory.
#pragma once

#include <string>

#include "board/board.h"

namespace glhost {

// Outstanding kernel-pool blocks, engine objects and board memory, for leak checks.
struct ResourceCounts {
    SIZE_T driverBlocks = 0;   // tag DKVX
    SIZE_T nodePoolBlocks = 0; // tag DVKX
    SIZE_T allBlocks = 0;
    ULONG surfaces = 0;
    ULONG palettes = 0;
    ULONG driverObjects = 0; // EngCreateDriverObj's, not yet deleted or run down
    // AGP pages reserved and committed, and bus-interface memory blocks, besides the 2D command
    // and host-data buffers that the shared block keeps for every later device (DMA mode 0).
    ULONG agpReservedPages = 0;
    ULONG agpCommittedPages = 0;
    ULONG busMemBlocks = 0;
};
// The counts of the system, and of the board when one is given.
ResourceCounts CountResources(const board::Board* board = nullptr);
// What grew or shrank from `before` to `after`, one clause per count; empty when nothing did.
std::string DescribeLeaks(const ResourceCounts& before, const ResourceCounts& after);

} // namespace glhost

#pragma once
// How a farm render cuts a stretch into chunks of about equal work (--chunk I/N), computed
// before anything renders. The plan depends only on the stretch, the number of chunks and the
// picture size, and is computed in integers, so every worker and the join, on any machine and
// in any build, compute the same one.
//
// The work is estimated from what an export was measured to cost once (exportcost.inc, written
// by tests/bench/exportcost_bench): the CPU time of each 12-frame interval of the demo at two
// picture sizes, taken as linear in the pixel count between and beyond them. A chunk also pays
// the loading, the fast-forward from the demo's start to its lead-in and the lead-in itself;
// chunk 0 also encodes the render's music.
// Of all cuts on key frames, the plan takes one whose costliest chunk costs least (the farm's
// wall time), and of those the one whose cheapest chunk costs most: the chunks come out as even
// as the 12-frame grid allows.
#include <cstdint>
#include <vector>

#include "timeline/stretch.h"

// A chunk after the first also renders and encodes this many frames before its own and drops
// them, so that the encoder's rate control has settled by its first key frame.
constexpr uint32_t LEAD_IN_FRAMES = GOP_FRAMES;

class ChunkPlan {
public:
    // `count` chunks of `stretch` for pictures of width × height. Throws FatalError for a
    // stretch beyond the demo's frames and a count checkCount refuses.
    ChunkPlan(const Stretch& stretch, uint32_t count, uint32_t width, uint32_t height);

    // How many chunks the stretch can be cut into. Chunks start one key-frame interval apart at
    // least, and a tail of 1 or 2 frames stays with the chunk before it: a chunk after the first
    // drops its lead-in, and the join cannot read a piece of 1 or 2 frames left after it back whole.
    static uint32_t maxChunks(const Stretch& stretch);
    // Throws FatalError, saying how many chunks the stretch takes, unless 1 ≤ count ≤ maxChunks.
    static void checkCount(const Stretch& stretch, uint32_t count);

    uint32_t count() const { return uint32_t(costs.size()); }
    // Chunk `index` (0 ≤ index < count()). Chunks start a whole number of key-frame intervals
    // after the stretch's first frame and cover the stretch once, in order.
    Stretch chunk(uint32_t index) const { return {bounds[index], bounds[index + 1]}; }
    // The frames rendered before chunk `index` and dropped: LEAD_IN_FRAMES, none for the first.
    uint32_t leadIn(uint32_t index) const { return index == 0 ? 0 : LEAD_IN_FRAMES; }
    // Its estimated share of the work of all chunks, 0 to 1.
    double share(uint32_t index) const;

private:
    std::vector<uint32_t> bounds;   // count() + 1 frame numbers
    std::vector<int64_t> costs;     // per chunk
};

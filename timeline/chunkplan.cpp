#include "timeline/chunkplan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <string>

#include "core/fatalerror.h"

namespace {

constexpr uint32_t INTERVALS = DEMO_FRAMES / GOP_FRAMES;
// The fewest frames a chunk after the first may hold.
constexpr uint32_t SHORTEST_TAIL = 3;

// One measured export, in CPU microseconds.
struct Measured {
    uint32_t width, height;
    int64_t loading;       // up to the first frame
    int64_t fastForward;   // a frame
    int64_t music;         // the music piece chunk 0 writes, a frame of the render
    std::array<int64_t, INTERVALS> frame;   // a frame of each 12-frame interval of the demo
};

const Measured MEASURED[] = {
#include "timeline/exportcost.inc"
};
static_assert(std::size(MEASURED) == 2, "costs at two picture sizes");

// Of all cuts of `units` units into `count` chunks, each a run of whole units, the one whose
// chunks' least f(cost) is greatest; the first unit of each of its chunks, and that value. Ties
// go to the cut found first.
struct Cut {
    std::vector<uint32_t> starts;
    int64_t value;
};

template <typename Cost, typename F>
Cut bestCut(uint32_t units, uint32_t count, const Cost& cost, const F& f)
{
    const int64_t NONE = std::numeric_limits<int64_t>::min();
    // best[k][j]: the greatest least f of the first j units cut into k chunks; from[k][j]: the
    // first unit of its last chunk.
    std::vector<std::vector<int64_t>> best(count + 1, std::vector<int64_t>(units + 1, NONE));
    std::vector<std::vector<uint32_t>> from(count + 1, std::vector<uint32_t>(units + 1, 0));
    best[0][0] = std::numeric_limits<int64_t>::max();
    for (uint32_t k = 1; k <= count; ++k) {
        for (uint32_t j = k; j <= units - (count - k); ++j) {
            for (uint32_t i = k - 1; i < j; ++i) {
                if (best[k - 1][i] == NONE) continue;
                const int64_t value = std::min(best[k - 1][i], f(cost(i, j)));
                if (value > best[k][j]) {
                    best[k][j] = value;
                    from[k][j] = i;
                }
            }
        }
    }
    Cut cut{std::vector<uint32_t>(count), best[count][units]};
    for (uint32_t k = count, j = units; k > 0; --k) j = cut.starts[k - 1] = from[k][j];
    return cut;
}

int64_t pixels(const Measured& m) { return int64_t(m.width) * m.height; }

// Linear in the pixel count through the two measurements; at least 1.
int64_t atSize(int64_t small, int64_t large, int64_t picture)
{
    const int64_t p0 = pixels(MEASURED[0]), p1 = pixels(MEASURED[1]);
    return std::max<int64_t>(1, small + (large - small) * (picture - p0) / (p1 - p0));
}

} // namespace

uint32_t ChunkPlan::maxChunks(const Stretch& stretch)
{
    return std::max(1u, (stretch.frames() + GOP_FRAMES - SHORTEST_TAIL) / GOP_FRAMES);
}

void ChunkPlan::checkCount(const Stretch& stretch, uint32_t count)
{
    if (count == 0 || count > maxChunks(stretch))
        throw FatalError("Cannot cut " + std::to_string(stretch.frames()) + " frames into " + std::to_string(count) +
                         " chunks: chunks start one key-frame interval (" + std::to_string(GOP_FRAMES) +
                         " frames) apart and the last holds " + std::to_string(SHORTEST_TAIL) +
                         " frames at least, so " + std::to_string(maxChunks(stretch)) + " chunks at most");
}

ChunkPlan::ChunkPlan(const Stretch& stretch, uint32_t count, uint32_t width, uint32_t height)
{
    // The cost table covers the demo's frames, and nothing else is planned.
    if (stretch.first >= stretch.end || stretch.end > DEMO_FRAMES)
        throw FatalError("Cannot plan chunks of frames " + std::to_string(stretch.first) + "-" +
                         std::to_string(stretch.end) + ": the demo's frames are 0-" + std::to_string(DEMO_FRAMES));
    checkCount(stretch, count);
    const uint32_t units = maxChunks(stretch);

    // Work up to each frame of the stretch, and what every chunk pays before its first frame.
    // Beyond any renderbuffer's size; it keeps the products and sums below within 64 bits.
    const int64_t picture = std::min(int64_t(width) * height, int64_t(1) << 31);
    std::vector<int64_t> before(stretch.frames() + 1, 0);
    for (uint32_t f = stretch.first; f < stretch.end; ++f) {
        const uint32_t i = f / GOP_FRAMES;
        before[f - stretch.first + 1] =
            before[f - stretch.first] + atSize(MEASURED[0].frame[i], MEASURED[1].frame[i], picture);
    }
    const int64_t loading = atSize(MEASURED[0].loading, MEASURED[1].loading, picture);
    const int64_t fastForward = MEASURED[0].fastForward;
    const int64_t music = MEASURED[0].music * stretch.frames();
    // Cuts on key frames; a tail too short for a piece of its own stays with the last interval.
    auto cut = [&](uint32_t unit) { return unit == units ? stretch.end : stretch.first + unit * GOP_FRAMES; };
    auto cost = [&](uint32_t fromUnit, uint32_t toUnit) {
        const uint32_t start = cut(fromUnit) - (fromUnit == 0 ? 0 : LEAD_IN_FRAMES);
        return loading + fastForward * start + (fromUnit == 0 ? music : 0) + before[cut(toUnit) - stretch.first] -
               before[start - stretch.first];
    };

    // First the least cost the costliest chunk can have (the farm's wall time), then, of the
    // cuts that keep every chunk within it, the one whose cheapest chunk costs most.
    const int64_t most = -bestCut(units, count, cost, [](int64_t c) { return -c; }).value;
    const std::vector<uint32_t> starts =
        bestCut(units, count, cost, [most](int64_t c) { return c > most ? std::numeric_limits<int64_t>::min() : c; })
            .starts;

    bounds.assign(count + 1, stretch.end);
    costs.assign(count, 0);
    for (uint32_t k = 0; k < count; ++k) {
        bounds[k] = cut(starts[k]);
        costs[k] = cost(starts[k], k + 1 < count ? starts[k + 1] : units);
    }
}

double ChunkPlan::share(uint32_t index) const
{
    return double(costs[index]) / double(std::accumulate(costs.begin(), costs.end(), int64_t(0)));
}

#pragma once
// The page's switches: the query of its address, as the command line is the window's.
//   seed=N        every random draw from N (as --seed)
//   from=S, to=S  play only this stretch, reached by the exact fast-forward (as --from, --to)
//   aspect=A      the view's aspect (as -a)
//   antialias=N   samples per pixel, 0 (off), 2, 4 or 8
//   frame=N       draw demo frame N on the capture clock and hold it; -24 to -1 are the
//                 loading bar's frames, as a capture numbers them (velmo0.tga to velmo23.tga)
//   w=W           with frame: the picture's width in pixels (default 800)
// Other names are what sites add to the links they pass on (fbclid, utm_source ...): the page
// goes on without them, and names one that looks like a misspelling of its own in a notice.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/stretch.h"

constexpr int32_t LOADING_FRAMES = 24;   // pictures of the loading bar before demo frame 0

struct PageOptions {
    std::optional<uint32_t> seed;
    Stretch stretch;
    float aspect = 2.35f;
    uint32_t antialias = 0;
    std::optional<int32_t> frame;
    uint32_t width = 800;
    std::vector<std::string> notices;   // for the page to show; none stops it
};

// `query` as location.search has it, with or without the leading '?'; %XX and '+' are decoded.
// Throws FatalError naming the parameter and the value it cannot take; with frame, also when
// the picture of width w at that aspect would be less than a pixel high.
PageOptions parsePageQuery(const std::string& query);

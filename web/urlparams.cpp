/*
 * Turns the address's query into PageOptions by splitting it at '&', decoding each name and value,
 * and handling each known name with the shared number parsers, which throw FatalError on a bad
 * value. Unknown names are skipped, with a notice only when looksLike finds one of NAMES close
 * enough. After the loop come the checks that span several switches: the stretch against the
 * demo's length, frame against from, to and w, and the frame's pixel height from w and aspect.
 */
#include "web/urlparams.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/options.h"
#include "core/fatalerror.h"

namespace {

// One hex digit's value, or -1, so that decode can check both digits before it uses either.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The only names parsePageQuery acts on; any other name is skipped and never throws.
const std::string NAMES[] = {"seed", "from", "to", "aspect", "antialias", "frame", "w"};

// Case aside, one letter away from `known` (dropped, added, changed, or two swapped), two for
// longer names; names of one or two letters only in another case.
bool looksLike(std::string name, const std::string& known)
{
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t n = name.size(), m = known.size();
    // d[i][j] is the number of edits between the first i letters of name and the first j letters
    // of known.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (name[i - 1] != known[j - 1])});
            // Two neighbouring letters swapped count as one edit, so "antialais" is one edit from
            // "antialias".
            if (i > 1 && j > 1 && name[i - 1] == known[j - 2] && name[i - 2] == known[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    // The allowance depends on the known name's length: "seeed" against "seed" (4 letters,
    // allowance 1) is one edit and matches, while "w" (allowance 0) matches only "W", because the
    // name is lowercased first.
    return d[n][m] <= (m > 4 ? 2u : m > 2 ? 1u : 0u);
}

// Formats a frame's start in seconds, to two decimals, for the error messages.
std::string seconds(uint32_t frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", frame * (FRAME_NS / 1e9));
    return text;
}

} // namespace

PageOptions parsePageQuery(const std::string& query)
{
    PageOptions options;
    bool fromGiven = false, toGiven = false, widthGiven = false;
    std::string fromText, toText, aspectText;
    size_t start = !query.empty() && query[0] == '?' ? 1 : 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        // This moves past the '&', so "&&" or a trailing '&' gives an empty pair, which is
        // skipped.
        start = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        // With no '=', substr(0, npos) takes the whole pair as the name.
        const std::string name = decode(pair.substr(0, equals));
        if (std::find(std::begin(NAMES), std::end(NAMES), name) == std::end(NAMES)) {
            for (const std::string& known : NAMES)
                if (looksLike(name, known)) {
                    options.notices.push_back("The address has " + name + ", which the page does not know: did you mean " +
                                              known + "? It plays without it.");
                    break;
                }
            continue;
        }
        // Only a missing '=' throws here; "seed=" passes an empty value on to the parser.
        if (equals == std::string::npos)
            throw FatalError("The parameter " + name + " needs a value, as in " + name + "=...");
        const std::string value = decode(pair.substr(equals + 1));
        if (name == "seed") {
            options.seed = parseUnsigned(value, name);
        } else if (name == "from") {
            options.stretch.first = parseSecondsAsFrame(value, name);
            fromGiven = true;
            fromText = value;
        } else if (name == "to") {
            options.stretch.end = parseSecondsAsFrame(value, name);
            toGiven = true;
            toText = value;
        } else if (name == "aspect") {
            options.aspect = parseNumber(value, name);
            aspectText = value;
            if (!std::isfinite(options.aspect) || options.aspect <= 0)
                throw FatalError("Bad value for aspect: \"" + value + "\" is not a positive number");
        } else if (name == "antialias") {
            const int32_t samples = parseInteger(value, name);
            if (samples != 0 && samples != 1 && samples != 2 && samples != 4 && samples != 8)
                throw FatalError("Bad value for antialias: \"" + value + "\" is not 0, 2, 4 or 8");
            // antialias=1 is accepted and stored as 0, the same as off.
            options.antialias = samples == 1 ? 0 : uint32_t(samples);
        } else if (name == "frame") {
            const int32_t frame = parseInteger(value, name);
            // The range runs from -LOADING_FRAMES, the loading bar's first picture, to the demo's
            // last frame.
            if (frame < -LOADING_FRAMES || frame >= int32_t(DEMO_FRAMES))
                throw FatalError("Bad value for frame: \"" + value + "\" is not a frame of the demo, -" +
                                 std::to_string(LOADING_FRAMES) + " to " + std::to_string(DEMO_FRAMES - 1));
            options.frame = frame;
        } else if (name == "w") {
            const int32_t width = parseInteger(value, name);
            if (width < 1 || width > 8192)
                throw FatalError("Bad value for w: \"" + value + "\" is not a width from 1 to 8192 pixels");
            options.width = uint32_t(width);
            widthGiven = true;
        }
    }

    Stretch& s = options.stretch;
    // The page once wrote the end itself (from=168.00, or 168.04) into the address of a viewer
    // who watched to the end; such links still play, from the last moment.
    if (fromGiven && !toGiven && s.first >= DEMO_FRAMES && parseNumber(fromText, "from") <= (DEMO_LENGTH + FRAME_NS) / 1e9)
        s.first = DEMO_FRAMES - 1;
    if (s.first >= DEMO_FRAMES)
        throw FatalError("from=" + fromText + " is not within the demo, which ends at " + seconds(DEMO_FRAMES));
    if (s.end > DEMO_FRAMES)
        throw FatalError("to=" + toText + " is not within the demo, which ends at " + seconds(DEMO_FRAMES));
    // end is exclusive, so from and to that give the same frame throw.
    if (s.end <= s.first)
        throw FatalError("Nothing to play from " + seconds(s.first) + " to " + seconds(s.end) +
                         ": from must be below to by one frame (40 ms) at least");
    if (options.frame && (fromGiven || toGiven))
        throw FatalError("frame draws one frame; it cannot be given with from or to");
    if (widthGiven && !options.frame)
        throw FatalError("w is the width of a frame drawn with frame=N; the playing page fills the window");
    // As the view's height is derived: at least a pixel.
    if (options.frame && !((long double)options.width / options.aspect >= 1.0L)) {
        const std::string width = std::to_string(options.width);
        // An empty aspectText means aspect was not given, so the default 2.35 is the one named.
        if (aspectText.empty())
            throw FatalError("Bad value for w: a frame " + width + " pixels wide is less than a pixel high at the aspect " +
                             "2.35");
        throw FatalError("Bad value for aspect: \"" + aspectText + "\" makes a frame " + width + " pixels wide" +
                         (widthGiven ? "" : " (w's default)") + " less than a pixel high");
    }
    return options;
}

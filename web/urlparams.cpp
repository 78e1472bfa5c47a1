#include "web/urlparams.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/options.h"
#include "core/fatalerror.h"

namespace {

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
    std::string fromText, toText;
    size_t start = !query.empty() && query[0] == '?' ? 1 : 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::string name = decode(pair.substr(0, equals));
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
            if (!std::isfinite(options.aspect) || options.aspect <= 0)
                throw FatalError("Bad value for aspect: \"" + value + "\" is not a positive number");
        } else if (name == "antialias") {
            const int32_t samples = parseInteger(value, name);
            if (samples != 0 && samples != 1 && samples != 2 && samples != 4 && samples != 8)
                throw FatalError("Bad value for antialias: \"" + value + "\" is not 0, 2, 4 or 8");
            options.antialias = samples == 1 ? 0 : uint32_t(samples);
        } else if (name == "frame") {
            const int32_t frame = parseInteger(value, name);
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
        } else {
            throw FatalError("Unknown parameter " + name + " in the address; the page takes seed, from, to, aspect, "
                             "antialias, frame and w");
        }
    }

    const Stretch& s = options.stretch;
    if (s.first >= DEMO_FRAMES)
        throw FatalError("from=" + fromText + " is not within the demo, which ends at " + seconds(DEMO_FRAMES));
    if (s.end > DEMO_FRAMES)
        throw FatalError("to=" + toText + " is not within the demo, which ends at " + seconds(DEMO_FRAMES));
    if (s.end <= s.first)
        throw FatalError("Nothing to play from " + seconds(s.first) + " to " + seconds(s.end) +
                         ": from must be below to by one frame (40 ms) at least");
    if (options.frame && (fromGiven || toGiven))
        throw FatalError("frame draws one frame; it cannot be given with from or to");
    if (widthGiven && !options.frame)
        throw FatalError("w is the width of a frame drawn with frame=N; the playing page fills the window");
    return options;
}

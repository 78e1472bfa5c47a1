#include "export/piece.h"

#include <cstdio>
#include <sstream>

#include "timeline/chunkplan.h"

namespace {

const char* const TAG = "velmo-piece";

// Reads " key=value" at `at` in `text`, the value up to the next blank, or to the end for the
// last key; moves `at` past it.
bool field(const std::string& text, size_t& at, const std::string& key, std::string& value, bool toTheEnd = false)
{
    const std::string start = " " + key + "=";
    if (text.compare(at, start.size(), start) != 0) return false;
    const size_t from = at + start.size();
    const size_t end = toTheEnd ? text.size() : std::min(text.find(' ', from), text.size());
    value = text.substr(from, end - from);
    at = end;
    return true;
}

// "F-E", frames of `render` and at least one, into `frames`.
bool framesWithin(const std::string& text, const Stretch& render, Stretch& frames)
{
    int used = 0;
    return std::sscanf(text.c_str(), "%u-%u%n", &frames.first, &frames.end, &used) == 2 && size_t(used) == text.size() &&
           render.first <= frames.first && frames.first < frames.end && frames.end <= render.end;
}

} // namespace

std::string Piece::text() const
{
    std::ostringstream out;
    out << TAG << " version=" << version << " format=" << format << " size=" << width << "x" << height
        << " seed=" << seed << " antialias=" << antialias << " frames=" << render.first << "-" << render.end
        << " chunk=" << (music ? std::string("music") : std::to_string(index)) << "/" << count
        << " piece=" << frames.first << "-" << frames.end << " lossless=" << (lossless ? "yes" : "no")
        << " script=" << script << " renderer=" << renderer;
    return out.str();
}

std::optional<Piece> Piece::parse(const std::string& comment)
{
    Piece p;
    char version[64] = "", format[16] = "", chunk[16] = "";
    int used = 0;
    const int fields = std::sscanf(comment.c_str(),
                                   "velmo-piece version=%63s format=%15s size=%ux%u seed=%u antialias=%u "
                                   "frames=%u-%u chunk=%15[0-9a-z]/%u%n",
                                   version, format, &p.width, &p.height, &p.seed, &p.antialias, &p.render.first,
                                   &p.render.end, chunk, &p.count, &used);
    if (fields != 10) return std::nullopt;
    p.version = version;
    p.format = format;
    p.music = std::string(chunk) == "music";
    if (!p.music && std::sscanf(chunk, "%u", &p.index) != 1) return std::nullopt;
    if (p.render.first >= p.render.end || p.index >= p.count || p.count > ChunkPlan::maxChunks(p.render))
        return std::nullopt;

    size_t at = size_t(used);
    std::string frames, lossless;
    p.frames = p.render;
    if (at < comment.size()) {
        if (!field(comment, at, "piece", frames) || !framesWithin(frames, p.render, p.frames) ||
            !field(comment, at, "lossless", lossless) || (lossless != "yes" && lossless != "no") ||
            !field(comment, at, "script", p.script) || (p.script != "on" && p.script != "off") ||
            !field(comment, at, "renderer", p.renderer, true))
            return std::nullopt;
        p.lossless = lossless == "yes";
    }
    return p;
}

bool Piece::sameRender(const Piece& o) const
{
    return version == o.version && format == o.format && width == o.width && height == o.height && seed == o.seed &&
           antialias == o.antialias && render == o.render && count == o.count && lossless == o.lossless &&
           script == o.script;
}

std::string pieceName(const std::string& video, uint32_t index, uint32_t count)
{
    const int digits = int(std::to_string(count).size());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".piece-%0*u-of-%u", digits, index, count);
    return video + suffix;
}

std::string musicPieceName(const std::string& video, uint32_t count)
{
    return video + ".piece-music-of-" + std::to_string(count);
}

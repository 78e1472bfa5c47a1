/*
 * Writes and reads the one-line record a piece of a chunked render carries. text() writes the tag,
 * then fields as " key=value" in a fixed order. parse() reads them back in that same order through
 * Fields, checks each value against its range (the demo's frames, ChunkPlan's chunk count) and
 * names the first bad field in `why`. sameRender compares only the fields that pieces of one
 * render share, leaving out which chunk and frames each covers, the hash and the renderer.
 * pieceName and musicPieceName give the pieces' file names beside the video.
 */
#include "export/piece.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "timeline/chunkplan.h"

namespace {

const char* const TAG = "velmo-piece";

// The record's fields in order: " key=value", the value up to the next blank, or to the end for
// the last one.
class Fields {
public:
    // Holds a reference to `text`, so the string must outlive the Fields; `at` starts just past
    // the tag.
    explicit Fields(const std::string& text, size_t at) : text(text), at(at) {}

    bool atEnd() const { return at == text.size(); }
    // The value of `key` next; false when the next field is another or there is none.
    bool next(const std::string& key, std::string& value, bool toTheEnd = false)
    {
        const std::string start = " " + key + "=";
        if (text.compare(at, start.size(), start) != 0) return false;
        const size_t from = at + start.size();
        // find gives npos when no blank follows, which min turns into the end; so only a field
        // read to the end can hold blanks.
        const size_t end = toTheEnd ? text.size() : std::min(text.find(' ', from), text.size());
        value = text.substr(from, end - from);
        at = end;
        return true;
    }

private:
    const std::string& text;
    size_t at;
};

// Decimal digits only, within 32 bits.
bool number(const std::string& text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or blank, and reports values past 4294967295 as out of range; `stop
    // == end` refuses trailing text such as "12a".
    return !text.empty() && error == std::errc() && stop == end;
}

// Two numbers joined by `separator`: "800x340", "0-4200".
bool pair(const std::string& text, char separator, uint32_t& a, uint32_t& b)
{
    // Splits at the first separator, so "1-2-3" fails, because "2-3" is no number.
    const size_t at = text.find(separator);
    return at != std::string::npos && number(text.substr(0, at), a) && number(text.substr(at + 1), b);
}

} // namespace

std::string Piece::text() const
{
    std::ostringstream out;
    // The order here must match the order parse reads; sha256 is left out when empty, and renderer
    // goes last because parse reads it to the end.
    out << TAG << " version=" << version << " format=" << format << " size=" << width << "x" << height
        << " seed=" << seed << " antialias=" << antialias << " frames=" << render.first << "-" << render.end
        << " chunk=" << (music ? std::string("music") : std::to_string(index)) << "/" << count
        << " piece=" << frames.first << "-" << frames.end << " lossless=" << (lossless ? "yes" : "no")
        << " script=" << script << (sha256.empty() ? "" : " sha256=" + sha256) << " renderer=" << renderer;
    return out.str();
}

std::optional<Piece> Piece::parse(const std::string& comment, std::string& why)
{
    why.clear();
    // Without the tag this is no piece's record at all, and `why` stays empty; a malformed record
    // also returns nullopt, but with `why` set.
    if (comment.compare(0, std::strlen(TAG), TAG) != 0) return std::nullopt;
    Piece p;
    Fields fields(comment, std::strlen(TAG));
    const char* key = "";
    std::string value;
    bool found = false;
    auto next = [&](const char* name, bool toTheEnd = false) {
        key = name;
        found = fields.next(name, value, toTheEnd);
        return found;
    };
    // Names the field as the record has it, and what is wrong with it.
    auto refuse = [&](const std::string& wrong) {
        // When the key is absent, `found` is false and the message is "no KEY field", so
        // refuse("") below is only reached for an absent field.
        why = found ? std::string(key) + "=" + value + ": " + wrong : std::string("no ") + key + " field";
        return std::nullopt;
    };

    if (!next("version") || value.empty()) return refuse("no version");
    p.version = value;
    if (!next("format") || value.size() < 2 || value[0] != '.') return refuse("not a file name's extension");
    p.format = value;
    if (!next("size") || !pair(value, 'x', p.width, p.height) || p.width == 0 || p.height == 0 ||
        p.width > MAX_SIDE || p.height > MAX_SIDE)
        return refuse("not a picture of 1x1 to " + std::to_string(MAX_SIDE) + "x" + std::to_string(MAX_SIDE) + " pixels");
    if (!next("seed") || !number(value, p.seed)) return refuse("not an unsigned 32-bit number");
    if (!next("antialias") || !number(value, p.antialias) ||
        (p.antialias != 0 && p.antialias != 2 && p.antialias != 4 && p.antialias != 8))
        return refuse("not 0, 2, 4 or 8 samples");
    if (!next("frames") || !pair(value, '-', p.render.first, p.render.end) || p.render.first >= p.render.end ||
        p.render.end > DEMO_FRAMES)
        return refuse("not frames F-E of the demo with F < E; the demo's are 0-" + std::to_string(DEMO_FRAMES) +
                      " (0.00 s to " + secondsText(DEMO_FRAMES) + ")");
    if (!next("chunk")) return refuse("");
    const size_t slash = value.find('/');
    // With no slash, compare takes the whole value, so "music" alone sets music, then fails at the
    // slash check.
    p.music = value.compare(0, slash, "music") == 0;
    if (slash == std::string::npos || (!p.music && !number(value.substr(0, slash), p.index)) ||
        !number(value.substr(slash + 1), p.count))
        return refuse("not I/N or music/N");
    // A render of frames F-E can be cut into no more chunks than ChunkPlan allows for that range.
    const uint32_t most = ChunkPlan::maxChunks(p.render);
    if (p.count == 0 || p.count > most)
        return refuse("frames " + std::to_string(p.render.first) + "-" + std::to_string(p.render.end) +
                      " are cut into 1 to " + std::to_string(most) + " chunks");
    if (p.index >= p.count) return refuse("the chunks are counted from 0 to " + std::to_string(p.count - 1));

    // A record that ends after chunk covers the whole render: for frames=0-4200, piece is 0-4200.
    p.frames = p.render;
    if (fields.atEnd()) return p;
    // A piece must lie within the render: for frames=0-4200, piece=1000-2000 passes and
    // piece=4000-4300 is refused.
    if (!next("piece") || !pair(value, '-', p.frames.first, p.frames.end) || p.frames.first < p.render.first ||
        p.frames.first >= p.frames.end || p.frames.end > p.render.end)
        return refuse("not frames F-E with F < E of the render's " + std::to_string(p.render.first) + "-" +
                      std::to_string(p.render.end));
    if (!next("lossless") || (value != "yes" && value != "no")) return refuse("not yes or no");
    p.lossless = value == "yes";
    if (!next("script") || (value != "on" && value != "off")) return refuse("not on or off");
    p.script = value;
    // sha256 is optional: when it is absent, the next field read is renderer.
    if (next("sha256")) {
        if (value.size() != 64 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
            return refuse("not 64 lower-case hexadecimal digits");
        p.sha256 = value;
    }
    if (!next("renderer", true)) return refuse("");
    p.renderer = value;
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
    // Indexes are padded to the width of count: index 3 of 12 gives ".piece-03-of-12", so names
    // sort in chunk order.
    const int digits = int(std::to_string(count).size());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".piece-%0*u-of-%u", digits, index, count);
    return video + suffix;
}

std::string musicPieceName(const std::string& video, uint32_t count)
{
    return video + ".piece-music-of-" + std::to_string(count);
}

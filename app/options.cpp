/*
 * Parses the command line into StartOptions and into process-wide settings (display flags, sizes,
 * aspects, seed, output file), then checks the combination before anything opens. parseOptions
 * walks the arguments once, matches each against the switches and reads the argument after it as
 * its value. The value parsers throw FatalError and quote the bad text with its control characters
 * escaped. After the walk, checkUnderstood reports arguments that no one claimed, skipping those
 * that libraryArguments marks as taken by the libraries, and checkRender validates the stretch,
 * chunks and join. deriveViewGeometry and deriveVideoGeometry turn the parsed width and aspects
 * into the view's and the video's pixel sizes.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "app/settings.h"
#include "app/version.h"
#include "core/fatalerror.h"
#include "math/random.h"
#include "timeline/chunkplan.h"

const char* const HELP_TEXT =
    "Quorvane/Drell by Velmo.\n"
    "Final version.\n"
    "\n"
    "Available command line switches are:\n"
    "--help : This help message.\n"
    "--fullscreen or -f : Well this is the default actually.\n"
    "--windowed or --win : Windowed mode.\n"
    "--width 800 or -w 800 : Set the width of the window being created. Default: 800.\n"
    "--height 600 or -h 600 : Set the height. Default: 600 in fullscreen, and 340 in windowed mode.\n"
    "--aspect 2.35 or -a 2.35 : Set the view aspect ratio. Default: 1:2.35.\n"
    "--s4_3 : Set screen aspect ratio to 4:3. Use this if you don't have a widescreen monitor.\n"
    "--s16_10 : Set screen aspect ratio to 16:10 (modern widescreen laptops). This is the default.\n"
    "--s16_9 : Set screen aspect ratio to 16:9 (widescreen television).\n"
    "--writeimages : Writes all the frames of the demo into the folder ./data/render/ as .tga files "
    "at 25 fps. Requires about 3.5 Gb of space at the default resolution.\n"
    "--writevideo velmo.mp4 : Renders the whole demo with its music into a video file at 25 fps, "
    "offscreen: needs no display and no sound card. The size is the width (-w, default 800) by "
    "the width over the view aspect rounded, then made even: 800x340, -w 1920 gives 1920x816, "
    "-w 3840 gives 3840x1634. Formats: .mp4, .mkv or .webm.\n"
    "--antialias 4 : Samples per pixel for --writevideo: 0 (off), 2, 4 or 8. Default: 4.\n"
    "--lossless : With --writevideo to a .mkv, keeps every frame exactly (FFV1 in RGB, FLAC sound), "
    "for editing and archiving, at the window's size (the width over the aspect rounded down, odd "
    "sizes too: -w 164 gives 164x69); with --antialias 0 and the same --seed the frames equal the "
    "--writeimages files.\n"
    "--seed 1234 : Seeds every random number of the run with this unsigned 32-bit number instead "
    "of the clock, so two runs render the same frames.\n"
    "--from 150 --to 160.5 : Plays, captures or exports only the demo between these seconds "
    "(0 to 168, each taken down to the 40 ms frame it falls in). Every frame is the one a whole run "
    "shows.\n"
    "--chunk 3/16 : With --writevideo, renders only chunk 3 (counted from 0) of 16 into a piece "
    "beside the video (velmo.mp4.piece-03-of-16), so that many machines share one render.\n"
    "--join 16 : With --writevideo, joins the 16 pieces of a chunked render into the video without "
    "encoding the picture again, then removes them. The pieces give the size, seed, stretch and "
    "format; a switch that says otherwise is refused.\n"
    "--dry-run : With --writevideo, checks what the render would check before drawing (file name "
    "and folder, the size for the format and the renderer, stretch, chunks) and says what would be "
    "rendered, without rendering it.\n"
    "--chunk-plan 16 : Prints how --chunk cuts the render of this size and stretch into 16 chunks of "
    "about equal work (the first and last frame of each, and its estimated share of the work), then "
    "exits.\n"
    "--version : Prints the version of the demo.\n";

namespace {

// Control characters shown as \xNN: a NUL would end the message where it stands.
std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // Printable ASCII and any byte above 0x7f pass through unchanged; only control bytes and
        // DEL are escaped, so a tab becomes \x09.
        if (c >= 0x20 && c != 0x7f) {
            out += char(c);
            continue;
        }
        // Five bytes hold the backslash, the x, two hex digits and the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
    }
    return out;
}

[[noreturn]] void badValue(const std::string& option, const std::string& text, const char* expected)
{
    throw FatalError("Bad value for " + option + ": \"" + printable(text) + "\" is not " + expected);
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    // Letters in either case stand for 10 to 35, so each radix tests against the same table.
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every radix, so the caller's d >= radix test rejects the character.
    return 99;
}

// "I/N" with 0 <= I < N.
void parseChunk(const std::string& text, const std::string& option, StartOptions& start)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos) badValue(option, text, "I/N with 0 <= I < N");
    const uint32_t index = parseUnsigned(text.substr(0, slash), option);
    const uint32_t count = parseUnsigned(text.substr(slash + 1), option);
    // The check rejects "16/16" and, since no unsigned index is below it, also any count of 0. For
    // example, "3/16" stores index 3 and count 16.
    if (index >= count) badValue(option, text, "I/N with 0 <= I < N");
    start.chunkIndex = index;
    start.chunkCount = count;
}

// The stretch, chunks and join after every switch is read: refused before anything opens.
void checkRender(const StartOptions& start, const std::vector<std::string>& args)
{
    // Takes the value after the last occurrence of the switch, as typed, for the messages only;
    // the check itself uses the parsed frames.
    auto given = [&](const char* option) {
        std::string text;
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option) text = args[i + 1];
        return text;
    };
    const Stretch& s = start.stretch;
    // first is a frame index and must lie inside the demo, while end is exclusive and may equal
    // DEMO_FRAMES.
    if (s.first >= DEMO_FRAMES)
        throw FatalError("--from " + given("--from") + " is not within the demo, which ends at " + secondsText(DEMO_FRAMES));
    if (s.end > DEMO_FRAMES)
        throw FatalError("--to " + given("--to") + " is not within the demo, which ends at " + secondsText(DEMO_FRAMES));
    // Both ends are already whole frames, so --from 10 --to 10.02 fall in the same 40 ms frame and
    // are refused.
    if (s.end <= s.first)
        throw FatalError("Nothing to render from " + secondsText(s.first) + " to " + secondsText(s.end) +
                         ": --from must be below --to by one frame (40 ms) at least");
    // Chunk and join counts mean nothing without a video file to cut into pieces.
    if ((start.chunkCount || start.joinCount) && writeVideoFile.empty())
        throw FatalError(std::string(start.chunkCount ? "--chunk" : "--join") +
                         " needs --writevideo FILE: chunks are pieces of a video");
    if (start.lossless && writeVideoFile.empty())
        throw FatalError("--lossless needs --writevideo FILE.mkv: it is a way of writing a video");
    if (start.dryRun && writeVideoFile.empty())
        throw FatalError("--dry-run needs --writevideo FILE: it checks an export's switches");
    if (start.chunkCount && start.joinCount)
        throw FatalError("--chunk and --join cannot be given together: render the chunks first, then join them");
    // A single count check covers whichever of --chunk, --join or --chunk-plan was given; --chunk
    // and --join together were refused above.
    const uint32_t pieces = std::max({start.chunkCount, start.joinCount, start.chunkPlanCount});
    if (pieces) ChunkPlan::checkCount(s, pieces);
    // A window reads a width in any radix (-w 0x100 is 256); an export's is its file's size in
    // pixels, where 0x100 is more likely a size mistyped.
    if (!writeVideoFile.empty() || start.chunkPlanCount)
        for (size_t i = 1; i + 1 < args.size(); ++i)
            if ((args[i] == "-w" || args[i] == "--width") && args[i + 1].find_first_not_of(" \t+-0123456789") != std::string::npos)
                badValue(args[i], args[i + 1], "a width in decimal digits, as a video takes it");
}

// Every switch parseOptions reads; a new one goes into its list too, or it is reported unknown.
const char* const FLAG_SWITCHES[] = {"--help", "--version", "--fullscreen", "-f", "--windowed", "--win", "--musicoff",
                                     "-m", "--gstreameroff", "-g", "--writeimages", "--1_2", "--univisium", "--1_235",
                                     "--scope", "--16_9", "--s16_9", "--s4_3", "--s16_10", "--lossless", "--dry-run"};
// A value switch takes the next argument, which checkUnderstood then accepts as that switch's
// value.
const char* const VALUE_SWITCHES[] = {"--writevideo", "--antialias", "--seed", "--from", "--to", "--chunk", "--join",
                                      "--chunk-plan", "-w", "--width", "-h", "--height", "-a", "--aspect"};

template <size_t N>
bool among(const std::string& a, const char* const (&names)[N])
{
    // Compares each std::string against the C strings for an exact match; prefixes do not count.
    return std::find(std::begin(names), std::end(names), a) != std::end(names);
}

// The switches that set an exported picture's size.
const char* const SIZE_SWITCHES[] = {"-w", "--width", "-a", "--aspect", "--1_2", "--univisium", "--1_235", "--scope",
                                     "--16_9"};

// A switch as given, with its value when it takes one.
std::string asTyped(const std::string& option, const std::string& value)
{
    // For example, -w with "1920" gives "-w 1920", while a flag switch such as --16_9 stands
    // alone.
    return among(option, VALUE_SWITCHES) ? option + " " + value : option;
}

// Arguments that are neither a switch nor a switch's value, and value switches left without
// one: a window run names them and goes on, an export refuses to start on a guess.
void checkUnderstood(const std::vector<std::string>& args, const std::vector<bool>& libraryArgs,
                     const StartOptions& start)
{
    std::string problems;
    for (size_t i = 1; i < args.size(); ++i) {
        // Arguments that the libraries consumed belong to them; libraryArgs may be shorter than
        // args.
        if (i < libraryArgs.size() && libraryArgs[i]) continue;
        const std::string& a = args[i];
        std::string problem;
        // parseOptions skips a value switch in last place because hasValue is false there, so the
        // gap is named here.
        if (among(a, VALUE_SWITCHES) && i + 1 == args.size()) problem = a + " needs a value";
        else if (!among(a, FLAG_SWITCHES) && !among(a, VALUE_SWITCHES) && !among(args[i - 1], VALUE_SWITCHES))
            problem = (a.rfind('-', 0) == 0 ? "Unknown switch " : "Unknown argument ") + a;
        // Every problem is collected on its own line, so all of them are reported together.
        if (!problem.empty()) problems += problem + " (see --help)\n";
    }
    if (problems.empty()) return;
    // A plan for a size or stretch that was mistyped would be another render's.
    if (!writeVideoFile.empty() || start.chunkPlanCount)
        throw FatalError(problems + (start.chunkPlanCount ? "--chunk-plan" : "--writevideo") +
                         " does not start on arguments it does not understand.");
    // A window run only prints the problems and goes on with what it understood.
    std::fputs(problems.c_str(), stderr);
}

uint32_t parseSamples(const std::string& text, const std::string& option)
{
    // One sample per pixel is 0: 1 would read as 2 or more.
    if (text != "0" && text != "2" && text != "4" && text != "8") badValue(option, text, "0 (off), 2, 4 or 8");
    // Only the four single digits get this far, so the first character is the whole count.
    return uint32_t(text[0] - '0');
}

} // namespace

int32_t parseInteger(const std::string& text, const std::string& option)
{
    const char* expected = "a signed 32-bit integer";
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The sign comes before any prefix, so "-0x10" reads as -16.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int radix = 10;
    // A prefix needs a character after the 0, so "0" alone stays decimal; "0x1F" switches to radix
    // 16 and reads 31.
    if (i + 1 < text.size() && text[i] == '0') {
        char p = text[i + 1];
        if (p == 'x' || p == 'X') radix = 16;
        else if (p == 'b' || p == 'B') radix = 2;
        else if (p == 'o' || p == 'O') radix = 8;
        if (radix != 10) i += 2;
    }
    // Blanks after the digits are taken as before them.
    size_t end = text.size();
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // Nothing left after the blanks, the sign and the prefix is refused, as in "-" or "0x".
    if (i == end) badValue(option, text, expected);
    // Accumulate the magnitude in 64 bits; anything beyond 2^31 is out of range either way.
    int64_t magnitude = 0;
    for (; i < end; ++i) {
        // A blank in the middle of the digits maps to 99 and is refused.
        int d = digitValue(text[i]);
        if (d >= radix) badValue(option, text, expected);
        magnitude = magnitude * radix + d;
        // A magnitude of exactly 2^31 passes so that "-2147483648" reads as INT32_MIN; the check
        // below refuses it when positive.
        if (magnitude > int64_t(1) << 31) badValue(option, text, expected);
    }
    int64_t value = negative ? -magnitude : magnitude;
    // "2147483648" reaches this test and is refused here.
    if (value > std::numeric_limits<int32_t>::max()) badValue(option, text, expected);
    return int32_t(value);
}

uint32_t parseUnsigned(const std::string& text, const std::string& option)
{
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes only decimal digits, with no sign, blank or prefix, and reports values
    // above 4294967295 as out of range.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop != end refuses trailing text such as "12a".
    if (text.empty() || error != std::errc() || stop != end)
        badValue(option, text, "an unsigned 32-bit integer");
    return value;
}

uint32_t parseSecondsAsFrame(const std::string& text, const std::string& option)
{
    const char* expected = "a number of seconds";
    // Whole nanoseconds are exact for every frame boundary; further digits only lower the value.
    // Whole seconds past the demo's end are held just past it, so that scaling them cannot wrap.
    const uint64_t pastTheEnd = uint64_t(DEMO_LENGTH) / 1'000'000'000 + 1;
    // scale starts at one second in nanoseconds, so each fractional digit fills the next decimal
    // place; after nine digits it reaches 1 and any later digits are dropped.
    uint64_t whole = 0, fraction = 0, scale = 1'000'000'000;
    bool digits = false, point = false;
    for (char c : text) {
        // A second point fails the digit check below.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') badValue(option, text, expected);
        digits = true;
        if (!point) {
            // The clamp keeps whole small enough that the later multiplication by 10^9 cannot
            // overflow.
            whole = std::min<uint64_t>(whole * 10 + uint64_t(c - '0'), pastTheEnd);
        } else if (scale > 1) {
            scale /= 10;
            fraction += uint64_t(c - '0') * scale;
        }
    }
    // Text made only of a point is refused; "5." and ".5" both count as numbers.
    if (!digits) badValue(option, text, expected);
    const uint64_t ns = whole * 1'000'000'000 + fraction;
    // DEMO_FRAMES + 1 lies past the demo for both --from and --to, so checkRender refuses either
    // one.
    if (ns > uint64_t(DEMO_LENGTH)) return DEMO_FRAMES + 1;
    // Division truncates to the frame the time falls in: with 40 ms frames, 160.5 s gives frame
    // 4012.
    return uint32_t(ns / FRAME_NS);
}

float parseNumber(const std::string& text, const std::string& option)
{
    const char* expected = "a number";
    // strtof would also take hexadecimal floats; the switches take decimal numbers only.
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text.find_first_of("xX") != std::string::npos)
        badValue(option, text, expected);
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(text.c_str(), &end);
    // Trailing text is refused, as is a value out of float range (ERANGE) such as "1e50".
    if (end != text.c_str() + text.size() || errno == ERANGE) badValue(option, text, expected);
    return value;
}

std::vector<bool> libraryArguments(const std::vector<std::string>& args, const std::vector<std::string>& left)
{
    // The libraries remove what they take and keep the order of the rest.
    std::vector<bool> taken(args.size(), false);
    size_t k = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        // The walk greedily matches the survivors in order. For example, args {prog, --gtk-x,
        // --win} with left {prog, --win} marks only --gtk-x as taken.
        if (k < left.size() && args[i] == left[k]) ++k;
        else taken[i] = true;
    }
    return taken;
}

StartOptions parseOptions(const std::vector<std::string>& args, const std::vector<bool>& libraryArgs)
{
    StartOptions start;
    // With only the program name, the walk is skipped, but the checks below still run.
    if (args.size() > 1) {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // The value is the next argument even when that is itself a switch; that argument is
            // also looked at as a switch on the next round.
            const bool hasValue = i + 1 < args.size();
            const std::string value = hasValue ? args[i + 1] : std::string();
            // --help and --version return at once, so later switches are not read and no checks
            // run.
            if (a == "--help") {
                std::fputs(HELP_TEXT, stdout);
                std::fputs("\n", stdout);
                running = false;
                start.help = true;
                return start;
            }
            if (a == "--version") {
                std::puts("velmo " VELMO_VERSION);
                running = false;
                start.help = true;
                return start;
            }
            if (a == "--fullscreen" || a == "-f") start.fullscreen = true;
            // When both --fullscreen and --windowed are given, the later one wins.
            if (a == "--windowed" || a == "--win") start.fullscreen = false;
            if (a == "--musicoff" || a == "-m") musicOn = false;
            if (a == "--gstreameroff" || a == "-g") start.gstreamerOn = false;
            if (a == "--writeimages") writeScreenShotMode = true;
            if (a == "--lossless") start.lossless = true;
            if (a == "--dry-run") start.dryRun = true;
            if (a == "--writevideo") {
                // An empty name would fall back to a window run: not what was asked for.
                if (value.empty())
                    throw FatalError("--writevideo needs the name of the video file, e.g. --writevideo velmo.mp4");
                // An export also sets writeScreenShotMode, as --writeimages does.
                writeScreenShotMode = true;
                writeVideoFile = value;
            }
            if (a == "--antialias" && hasValue) {
                antialiasSamples = parseSamples(value, a);
                antialiasGiven = true;
            }
            if (a == "--seed" && hasValue) setRunSeed(parseUnsigned(value, a));
            if (a == "--from" && hasValue) start.stretch.first = parseSecondsAsFrame(value, a);
            if (a == "--to" && hasValue) start.stretch.end = parseSecondsAsFrame(value, a);
            if (a == "--chunk" && hasValue) parseChunk(value, a, start);
            if (a == "--join" && hasValue) {
                start.joinCount = parseUnsigned(value, a);
                // A count of 0 is refused here, because checkRender counts only nonzero values as
                // given.
                if (start.joinCount == 0) badValue(a, value, "a number of pieces, 1 or more");
            }
            if (a == "--chunk-plan" && hasValue) {
                start.chunkPlanCount = parseUnsigned(value, a);
                if (start.chunkPlanCount == 0) badValue(a, value, "a number of chunks, 1 or more");
            }
            // The value keeps its bit pattern: a negative width wraps.
            if ((a == "-w" || a == "--width") && hasValue) screen_width = uint32_t(parseInteger(value, a));
            // The height keeps its bit pattern too.
            if ((a == "-h" || a == "--height") && hasValue) screen_height = uint32_t(parseInteger(value, a));
            // The aspect is not range-checked here; deriveViewGeometry refuses values that are not
            // finite or not positive.
            if ((a == "-a" || a == "--aspect") && hasValue) view_aspect = parseNumber(value, a);
            if (a == "--1_2" || a == "--univisium") view_aspect = 2.0f;
            if (a == "--1_235" || a == "--scope") view_aspect = 2.35f;
            // Each preset overwrites view_aspect, so the last aspect switch given wins.
            if (a == "--16_9") view_aspect = 16.0f / 9.0f;
            if (a == "--s16_9") screen_aspect = 16.0f / 9.0f;
            if (a == "--s4_3") screen_aspect = 4.0f / 3.0f;
            if (a == "--s16_10") screen_aspect = 1.6f;
            // Records the size switches in order as typed, for example "-w 1920 --16_9".
            if (among(a, SIZE_SWITCHES)) start.sizeSwitches += (start.sizeSwitches.empty() ? "" : " ") + asTyped(a, value);
            if (a == "--from" || a == "--to")
                start.stretchSwitches += (start.stretchSwitches.empty() ? "" : " ") + asTyped(a, value);
        }
    }
    // Unclaimed arguments are reported before the render checks, so a mistyped switch is named
    // before any stretch or chunk error.
    checkUnderstood(args, libraryArgs, start);
    checkRender(start, args);
    // Printed on every run that is not --help or --version.
    std::puts("Use --help to get some info on command line switches.");
    return start;
}

void deriveViewGeometry(bool fullscreen)
{
    // NaN fails isfinite, so it is refused together with the infinities.
    if (!std::isfinite(view_aspect) || view_aspect <= 0.0f)
        throw FatalError("Invalid view aspect " + std::to_string(view_aspect) + ": it must be a positive number");
    // The parser keeps a negative width's bit pattern; its signed reading is what was typed.
    const std::string width = std::to_string(int32_t(screen_width));
    if (int32_t(screen_width) < 0)
        throw FatalError("Invalid view size: width " + width + ": it must be a positive number");
    // Fullscreen pixels take the screen aspect over 4:3: for 16:10, 1.6 / 1.3333334 gives about
    // 1.2. A window has square pixels.
    pixel_aspect_width = fullscreen ? screen_aspect / 1.3333334f : 1.0f;
    view_width = screen_width;
    // For example, 800 at aspect 2.35 in a window gives 340.4, which is truncated to 340.
    long double height = (long double)screen_width / view_aspect * pixel_aspect_width;
    // The negated test also catches a NaN height, and the upper bound keeps the conversion inside
    // uint32_t.
    if (!(height >= 1.0L) || height >= 4294967296.0L)
        throw FatalError("Invalid view size: width " + width + " at aspect " +
                         std::to_string(view_aspect) + " gives a view height of " +
                         std::to_string((double)height) + " pixels");
    view_height = uint32_t(height);
}

void deriveVideoGeometry(bool lossless)
{
    // Video always uses square pixels, so it takes the windowed geometry.
    deriveViewGeometry(false);
    // FFV1 keeps RGB at any size: the window's own, so that the master equals the capture.
    if (lossless) return;
    // Rounded rather than truncated, so that 1920 at 16:9 stays 1080 despite the float aspect;
    // then even, as 4:2:0 video halves both dimensions for colour.
    const long double exact = (long double)view_width / view_aspect;
    // 1920 at the float 16:9 gives 1079.99..., which rounds to 1080; 3840 at 2.35 gives 1634.
    // Clamping before the cast keeps huge values inside uint32_t, and & ~1u lowers an odd height
    // by one.
    const uint32_t height = uint32_t(std::min(exact + 0.5L, 4294967295.0L)) & ~1u;
    // An odd width is refused, since it cannot be made even without changing the size that was
    // asked for; a height that rounds down to 0 is refused too.
    if (view_width % 2 != 0 || height == 0)
        throw FatalError("Invalid video size: width " + std::to_string(view_width) + " at aspect " +
                         std::to_string(view_aspect) + " gives " + std::to_string(view_width) + "x" +
                         std::to_string(view_height) + " pixels; a video needs an even width and height" +
                         " (--lossless takes any)");
    view_height = height;
}

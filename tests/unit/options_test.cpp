// The command line: switches, value parsing and the derived view geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "app/version.h"
#include "core/fatalerror.h"

namespace {

// Fixture for the option tests. It resets the globals that parseOptions and the geometry functions
// write. It also keeps what a parse printed, so tests can check stdout and stderr exactly.
class OptionsTest : public ::testing::Test {
protected:
    // Puts every global back to fixed start values: an 800x600 screen at aspect 1.6 and a 2.35
    // view of 800x340. Tests that loop over cases call it again by hand, because TEST_F runs it
    // only once per test.
    void SetUp() override
    {
        screen_width = 800;
        screen_height = 600;
        screen_aspect = 1.6f;
        view_aspect = 2.35f;
        pixel_aspect_width = 1.0f;
        view_width = 800;
        view_height = 340;
        running = true;
        musicOn = true;
        writeScreenShotMode = false;
        // Cleared so that a video name from an earlier case cannot carry over into a later one.
        writeVideoFile.clear();
        antialiasSamples = 4;
        antialiasGiven = false;
    }

    // Takes the arguments by value so the program name can be put in front, since parseOptions
    // reads them as argv with element 0 skipped. An empty libraryArgs means no library took any
    // argument.
    StartOptions parse(std::vector<std::string> args, const std::vector<bool>& libraryArgs = {})
    {
        args.insert(args.begin(), "./velmo");
        // Both streams are captured around the call, and both are released on the throwing path
        // too. Otherwise a FatalError would leave capture active and spoil the next parse.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            StartOptions o = parseOptions(args, libraryArgs);
            output = testing::internal::GetCapturedStdout();
            errors = testing::internal::GetCapturedStderr();
            return o;
        } catch (...) {
            output = testing::internal::GetCapturedStdout();
            errors = testing::internal::GetCapturedStderr();
            throw;
        }
    }

    // The FatalError's text, or "accepted".
    std::string message(const std::vector<std::string>& args)
    {
        // Each call starts from the defaults, so message results do not depend on earlier parses
        // in the same test. Only FatalError becomes text; any other exception passes through.
        SetUp();
        try {
            parse(args);
        } catch (const FatalError& e) {
            return e.what();
        }
        return "accepted";
    }

    std::string output, errors;
};

// The line a run without --help or --version prints on stdout, whatever else it parsed.
const char* const HINT = "Use --help to get some info on command line switches.\n";

// With no switches the run stays fullscreen. deriveViewGeometry(true) at screen aspect 1.6 gives
// 800 / 2.35 × (1.6 / 1.3333334) = 408.5, which is truncated to 408.
TEST_F(OptionsTest, NoArgumentsKeepsDefaultsAndPrintsOnlyTheHint)
{
    StartOptions o = parse({});
    EXPECT_FALSE(o.help);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.gstreamerOn);
    EXPECT_EQ(output, HINT);
    deriveViewGeometry(o.fullscreen);
    EXPECT_EQ(view_width, 800u);
    EXPECT_EQ(view_height, 408u);
}

// Each row gives the flags and aspects expected after its switches. When switches repeat or
// conflict, the later one wins: "--univisium --1_235" ends at 2.35 and "--windowed --fullscreen"
// ends fullscreen.
TEST_F(OptionsTest, EverySwitchAndAlias)
{
    struct Case {
        std::vector<std::string> args;
        bool fullscreen, gstreamerOn, music, capture;
        float viewAspect, screenAspect;
    };
    // v and s are the defaults from SetUp, so a row that holds them states that the switch leaves
    // that aspect alone.
    const float v = 2.35f, s = 1.6f;
    const Case cases[] = {
        {{"--fullscreen"}, true, true, true, false, v, s},
        {{"-f"}, true, true, true, false, v, s},
        {{"--windowed"}, false, true, true, false, v, s},
        {{"--win"}, false, true, true, false, v, s},
        {{"--musicoff"}, true, true, false, false, v, s},
        {{"-m"}, true, true, false, false, v, s},
        {{"--gstreameroff"}, true, false, true, false, v, s},
        {{"-g"}, true, false, true, false, v, s},
        {{"--writeimages"}, true, true, true, true, v, s},
        {{"--1_2"}, true, true, true, false, 2.0f, s},
        {{"--univisium"}, true, true, true, false, 2.0f, s},
        {{"--16_9"}, true, true, true, false, 1.7777778f, s},
        {{"--univisium", "--1_235"}, true, true, true, false, 2.35f, s},
        {{"--univisium", "--scope"}, true, true, true, false, 2.35f, s},
        {{"--s16_9"}, true, true, true, false, v, 1.7777778f},
        {{"--s4_3"}, true, true, true, false, v, 1.3333334f},
        {{"--s4_3", "--s16_10"}, true, true, true, false, v, 1.6f},
        {{"--fullscreen", "--windowed"}, false, true, true, false, v, s},
        {{"--windowed", "--fullscreen"}, true, true, true, false, v, s},
        {{"--Windowed", "-W", "bogus"}, true, true, true, false, v, s},
    };
    for (const Case& c : cases) {
        // Resets the globals so one row's switches do not leak into the next row.
        SetUp();
        StartOptions o = parse(c.args);
        // The first argument labels a failing row and selects the one row expected to write to
        // stderr.
        std::string name = c.args[0];
        EXPECT_EQ(o.fullscreen, c.fullscreen) << name;
        EXPECT_EQ(o.gstreamerOn, c.gstreamerOn) << name;
        EXPECT_EQ(musicOn, c.music) << name;
        EXPECT_EQ(writeScreenShotMode, c.capture) << name;
        EXPECT_EQ(view_aspect, c.viewAspect) << name;
        EXPECT_EQ(screen_aspect, c.screenAspect) << name;
        EXPECT_EQ(output, HINT) << name;
        // Switches are case-sensitive, so "--Windowed", "-W" and "bogus" are all unknown. They are
        // reported on stderr without throwing, and the default settings stay in force.
        EXPECT_EQ(errors.empty(), name != "--Windowed") << name << ": " << errors;
    }
}

// Screen sizes take prefixed integers: 0x300 = 768, 0b1010 = 10, 0o17 = 15. The aspect is read as
// a decimal number.
TEST_F(OptionsTest, ValueSwitches)
{
    parse({"-w", "1024", "--height", "0x300", "--aspect", "1.85"});
    EXPECT_EQ(screen_width, 1024u);
    EXPECT_EQ(screen_height, 768u);
    EXPECT_EQ(view_aspect, 1.85f);
    parse({"--width", "0b1010", "-h", "0o17", "-a", "2"});
    EXPECT_EQ(screen_width, 10u);
    EXPECT_EQ(screen_height, 15u);
    EXPECT_EQ(view_aspect, 2.0f);
    // An export's width is decimal.
    EXPECT_EQ(message({"--writevideo", "v.mp4", "-w", "0x100"}),
              "Bad value for -w: \"0x100\" is not a width in decimal digits, as a video takes it");
    // A chunk plan refuses a prefixed width as well.
    EXPECT_NE(message({"--chunk-plan", "2", "--width", "0b1010"}), "accepted");
    // "0256" has only decimal digits, so an export accepts it despite the leading zero.
    EXPECT_EQ(message({"--writevideo", "v.mp4", "-w", "0256"}), "accepted");
}

TEST_F(OptionsTest, WriteVideoCapturesIntoTheNamedFile)
{
    // --writevideo turns on capture mode and keeps the name that follows it.
    parse({"--windowed", "--writevideo", "out.mkv"});
    EXPECT_TRUE(writeScreenShotMode);
    EXPECT_EQ(writeVideoFile, "out.mkv");
    // Without a name it would fall back to a window run.
    for (auto args : {std::vector<std::string>{"--writevideo"}, {"--writevideo", ""}})
        EXPECT_EQ(message(args), "--writevideo needs the name of the video file, e.g. --writevideo velmo.mp4");
}

TEST_F(OptionsTest, ArgumentsNotUnderstoodAreNamedAndRefuseAnExport)
{
    // Parsing goes on past each argument it does not understand, and writes one stderr line for
    // each, in order. The trailing -w has no value, so the width keeps its default of 800.
    parse({"--antialas", "8", "--windowed", "-w"});
    EXPECT_EQ(errors, "Unknown switch --antialas (see --help)\nUnknown argument 8 (see --help)\n"
                      "-w needs a value (see --help)\n");
    EXPECT_EQ(output, HINT);
    EXPECT_EQ(screen_width, 800u);
    // Under an export the same reports become a FatalError. It carries the report lines plus a
    // closing sentence.
    EXPECT_EQ(message({"--writevideo", "v.mp4", "--bogus"}),
              "Unknown switch --bogus (see --help)\n--writevideo does not start on arguments it does not understand.");
    // An earlier valid -w does not excuse a later -w that has no value.
    EXPECT_NE(message({"-w", "1920", "--writevideo", "v.mp4", "-w"}).find("-w needs a value"), std::string::npos);

    // Values, values read as switches too, and what the libraries took are understood.
    const std::vector<std::string> args{"./velmo", "--gst-debug-level=2", "--writevideo", "-w", "1920", "--display", ":1"};
    const std::vector<bool> library = libraryArguments(args, {"./velmo", "--writevideo", "-w", "1920"});
    // Remaining elements are matched in order. Index 1 (--gst-debug-level=2) and indices 5 and 6
    // (--display :1) are missing from the remaining list, so they are marked as the libraries'.
    EXPECT_EQ(library, (std::vector<bool>{false, true, false, false, false, true, true}));
    SetUp();
    // The program name is dropped because parse adds it back. --writevideo takes "-w" as its file
    // name, and "-w" is then also read as the width switch with 1920. That is why nothing is
    // reported.
    parse({args.begin() + 1, args.end()}, library);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(screen_width, 1920u);
}

// An export's height comes from the width and view aspect alone. The values are asserted directly,
// e.g. 800 / 2.35 = 340.4 gives 340. A width of 4 at aspect 3 gives no usable height and is
// refused.
TEST_F(OptionsTest, VideoSizeIsTheWindowedViewWithAnEvenHeight)
{
    // Fullscreen switches and the screen aspect do not letterbox a video.
    const struct { uint32_t width; float aspect; uint32_t height; } cases[] = {
        {800, 2.35f, 340},   {1920, 2.35f, 816},        {3840, 2.35f, 1634},
        {1000, 2.35f, 426},  {1920, 16.0f / 9.0f, 1080}, {4, 3.0f, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        // The width is passed through parse so it reaches screen_width the way a real run does.
        // view_aspect is then overwritten for the case.
        parse({"-f", "--s16_9", "-w", std::to_string(c.width)});
        view_aspect = c.aspect;
        if (c.height == 0) {
            EXPECT_THROW(deriveVideoGeometry(), FatalError) << c.width;
            continue;
        }
        deriveVideoGeometry();
        EXPECT_EQ(view_width, c.width);
        EXPECT_EQ(view_height, c.height) << c.width << " at " << c.aspect;
    }
    SetUp();
    screen_width = 801;   // 4:2:0 needs an even width
    // Without the lossless flag, an odd width is refused outright rather than adjusted.
    EXPECT_THROW(deriveVideoGeometry(), FatalError);
    // A lossless video is the window's picture, odd sizes included.
    for (const auto& [width, height] : {std::pair{164u, 69u}, {160u, 68u}, {801u, 340u}}) {
        SetUp();
        screen_width = width;
        // In lossless mode the height is the plain truncation: 164 / 2.35 = 69.79 gives 69 and 801
        // / 2.35 = 340.85 gives 340. Odd values are kept.
        deriveVideoGeometry(true);
        EXPECT_EQ(view_width, width);
        EXPECT_EQ(view_height, height) << width;
    }
}

// Only the exact texts 0, 2, 4 and 8 are accepted. Any use of the switch sets antialiasGiven.
TEST_F(OptionsTest, AntialiasTakesOffOrTwoFourEightSamples)
{
    for (const auto& [text, samples] : {std::pair{"0", 0u}, {"2", 2u}, {"4", 4u}, {"8", 8u}}) {
        parse({"--antialias", text});
        EXPECT_EQ(antialiasSamples, samples) << text;
        EXPECT_TRUE(antialiasGiven);
    }
    // Leading zeros, whitespace and prefixes are refused here, which is stricter than
    // parseInteger. Counts other than 0, 2, 4 and 8 are refused as well.
    for (const char* text : {"1", "3", "16", "-2", "x", "0x4", " 4", "04", ""})
        EXPECT_THROW(parse({"--antialias", text}), FatalError) << text;
}

// Without an export, a value switch at the end is only reported; the setting keeps its default.
TEST_F(OptionsTest, ValueSwitchAsLastArgumentDoesNothingElse)
{
    parse({"--windowed", "-w"});
    EXPECT_EQ(screen_width, 800u);
    parse({"-a"});
    EXPECT_EQ(view_aspect, 2.35f);
}

TEST_F(OptionsTest, ValueIsAlsoExaminedAsASwitch)
{
    // A value is read when its switch is, so a switch name in its place fails to parse;
    // and the value element is then examined as a switch in its own right.
    EXPECT_THROW(parse({"-w", "--windowed"}), FatalError);
    SetUp();
    StartOptions o = parse({"-h", "340", "--win"});
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(screen_height, 340u);
}

// -a reads "--scope" as its number, so parseNumber throws before "--scope" can act as a switch.
TEST_F(OptionsTest, AspectFollowedBySwitchFailsAsNumber)
{
    EXPECT_THROW(parse({"-a", "--scope"}), FatalError);
}

// --help prints the help text plus a newline, with no hint, and sets running to false. Switches
// before it are read; switches after it are not.
TEST_F(OptionsTest, HelpPrintsTextOnlyAndStops)
{
    StartOptions o = parse({"--windowed", "-w", "1024", "--help", "--s4_3"});
    EXPECT_TRUE(o.help);
    EXPECT_FALSE(running);
    EXPECT_EQ(output, std::string(HELP_TEXT) + "\n");
    // If --s4_3 had been read, screen_aspect would be 1.3333334.
    EXPECT_EQ(screen_aspect, 1.6f) << "switches after --help are not read";
    // Ends with an empty line.
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(output.substr(output.size() - 2), "\n\n");
    EXPECT_EQ(output.find("Use --help"), std::string::npos);
    // rfind with position 0 finds only a match at the very start, so this is a starts-with check.
    EXPECT_EQ(output.rfind("Quorvane/Drell by Velmo.\nFinal version.\n\nAvailable command line switches are:\n", 0), 0u);
}

// --version comes before --help, so only the version line is printed. The stop is still reported
// through o.help and running.
TEST_F(OptionsTest, VersionPrintsItsLineOnlyAndStops)
{
    StartOptions o = parse({"--windowed", "--version", "--help", "-w", "1024"});
    EXPECT_TRUE(o.help);
    EXPECT_FALSE(running);
    EXPECT_EQ(output, "velmo " VELMO_VERSION "\n");
    EXPECT_EQ(screen_width, 800u) << "switches after --version are not read";
}

// Surrounding spaces and tabs, a sign, and 0x, 0b or 0o prefixes are accepted. The result must fit
// a signed 32-bit int; a leading zero with no prefix stays decimal, so "007" is 7.
TEST(ParseInteger, AcceptedForms)
{
    EXPECT_EQ(parseInteger("42", "-w"), 42);
    EXPECT_EQ(parseInteger(" \t 42", "-w"), 42);
    EXPECT_EQ(parseInteger("42 \t", "-w"), 42);
    EXPECT_EQ(parseInteger(" -0x10 ", "-w"), -16);
    EXPECT_EQ(parseInteger("+42", "-w"), 42);
    EXPECT_EQ(parseInteger("-42", "-w"), -42);
    EXPECT_EQ(parseInteger("0x1F", "-w"), 31);
    EXPECT_EQ(parseInteger("-0x10", "-w"), -16);
    EXPECT_EQ(parseInteger("0b101", "-w"), 5);
    EXPECT_EQ(parseInteger("0o777", "-w"), 511);
    EXPECT_EQ(parseInteger("0", "-w"), 0);
    EXPECT_EQ(parseInteger("007", "-w"), 7);
    EXPECT_EQ(parseInteger("2147483647", "-w"), 2147483647);
    // INT32_MIN itself is accepted; one below it, -2147483649, is refused below.
    EXPECT_EQ(parseInteger("-2147483648", "-w"), INT32_MIN);
}

TEST(ParseInteger, RejectedForms)
{
    for (const char* bad : {"", " ", "abc", "12a", "1.5", "0x", "0b2", "0o8", "0x1G", "--5", "4 2", "0x 1",
                            "2147483648", "-2147483649", "99999999999999999999", "+", "-"}) {
        // Overflow past either end of the int range is refused, like malformed text.
        EXPECT_THROW(parseInteger(bad, "--width"), FatalError) << '"' << bad << '"';
    }
    // The message has to name both the switch and the text that was refused.
    try {
        parseInteger("12a", "--width");
    } catch (const FatalError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("--width"), std::string::npos) << m;
        EXPECT_NE(m.find("12a"), std::string::npos) << m;
    }
}

// Only plain decimal digits are accepted: no whitespace, no sign, no prefix. The whole unsigned
// 32-bit range is allowed, 0 through 4294967295.
TEST(ParseUnsigned, FullRangeAndNothingElse)
{
    EXPECT_EQ(parseUnsigned("0", "--seed"), 0u);
    EXPECT_EQ(parseUnsigned("4294967295", "--seed"), 4294967295u);
    for (const char* bad : {"", " 1", "1 ", "-1", "+1", "0x10", "4294967296", "1e3", "12a"})
        EXPECT_THROW(parseUnsigned(bad, "--seed"), FatalError) << '"' << bad << '"';
}

// Decimal numbers with an optional exponent are accepted. Hex floats, whitespace, trailing text
// and values beyond float range such as 1e999 are refused.
TEST(ParseNumber, AcceptedAndRejected)
{
    EXPECT_EQ(parseNumber("2.35", "-a"), 2.35f);
    EXPECT_EQ(parseNumber("-1e1", "-a"), -10.0f);
    EXPECT_EQ(parseNumber("3", "-a"), 3.0f);
    for (const char* bad : {"", "--scope", "2.35x", "abc", " 2", "0x1p3", "1e999"})
        EXPECT_THROW(parseNumber(bad, "-a"), FatalError) << '"' << bad << '"';
}

// parseInteger's signed result is stored unsigned, so -1 becomes 0xFFFFFFFF. deriveVideoGeometry
// still reports the width as the signed number that was typed.
TEST_F(OptionsTest, NegativeWidthWrapsBitForBit)
{
    parse({"-w", "-1"});
    EXPECT_EQ(screen_width, 0xFFFFFFFFu);
    // Reported as typed, not as the wrapped number.
    parse({"-w", "-5"});
    try {
        deriveVideoGeometry();
        ADD_FAILURE() << "a negative width was taken";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "Invalid view size: width -5: it must be a positive number");
    }
}

// One row of the geometry table. The screen width is always 800 and view_width must stay 800.
struct GeometryCase {
    bool fullscreen;
    float screenAspect, viewAspect;
    float pixelAspect;
    uint32_t viewHeight;
};

TEST_F(OptionsTest, GeometryTable)
{
    const GeometryCase cases[] = {
        {false, 1.6f, 2.35f, 1.0f, 340},
        {false, 1.3333334f, 2.35f, 1.0f, 340},
        {true, 1.6f, 2.35f, 1.1999999f, 408},
        {true, 1.6f, 2.0f, 1.1999999f, 479},   // 479.99997, truncated
        {true, 1.7777778f, 2.35f, 1.3333333f, 453},
        {true, 1.3333334f, 2.35f, 1.0f, 340},
    };
    for (const GeometryCase& c : cases) {
        // SetUp is not repeated here. Only these three inputs matter, and deriveViewGeometry
        // overwrites the outputs it is checked on.
        screen_width = 800;
        screen_aspect = c.screenAspect;
        view_aspect = c.viewAspect;
        deriveViewGeometry(c.fullscreen);
        EXPECT_EQ(view_width, 800u);
        EXPECT_FLOAT_EQ(pixel_aspect_width, c.pixelAspect);
        EXPECT_EQ(view_height, c.viewHeight) << c.screenAspect << " " << c.viewAspect;
        // Independent: the quotient in extended precision, truncated.
        long double h = 800.0L / (long double)c.viewAspect *
                        (long double)(c.fullscreen ? c.screenAspect / 1.3333334f : 1.0f);
        // Cross-checks the truncated height against an independent extended-precision calculation,
        // so float rounding cannot hide an off-by-one.
        EXPECT_EQ(view_height, uint32_t(h));
    }
}

// A windowed run ignores --s4_3: 1024 / 2.35 = 435.7 gives 435.
TEST_F(OptionsTest, WindowedWidthIgnoresScreenAspect)
{
    StartOptions o = parse({"-w", "1024", "--windowed", "--s4_3"});
    deriveViewGeometry(o.fullscreen);
    EXPECT_EQ(view_width, 1024u);
    EXPECT_EQ(view_height, 435u);
}

// The aspect must be finite and positive, and the width nonzero. The height must fit 32 bits and
// come to at least one pixel.
TEST_F(OptionsTest, EmptyOrUnboundedViewsAreRefused)
{
    for (float aspect : {0.0f, -2.35f, INFINITY, NAN}) {
        SetUp();
        view_aspect = aspect;
        EXPECT_THROW(deriveViewGeometry(false), FatalError) << aspect;
    }
    SetUp();
    screen_width = 0;
    EXPECT_THROW(deriveViewGeometry(false), FatalError);
    SetUp();
    view_aspect = 1e-9f;   // height beyond 32 bits
    // 800 / 1e-9 × 1.2 is about 9.6e11, well beyond 2^32.
    EXPECT_THROW(deriveViewGeometry(true), FatalError);
    SetUp();
    view_aspect = 1000.0f;  // 0.8 pixels high
    EXPECT_THROW(deriveViewGeometry(false), FatalError);
}

} // namespace

namespace {

// Seconds are read as an exact decimal and cut down to 25 frames per second. So 0.12 s is exactly
// frame 3 and 160.5 s is 4012.5, giving 4012.
TEST(ParseSecondsAsFrame, ExactDecimalsTakenDownToTheirFrame)
{
    EXPECT_EQ(parseSecondsAsFrame("0", "--from"), 0u);
    EXPECT_EQ(parseSecondsAsFrame("0.12", "--from"), 3u);   // 0.12 is not below 3 frames, as a float would have it
    EXPECT_EQ(parseSecondsAsFrame("0.119999", "--from"), 2u);
    EXPECT_EQ(parseSecondsAsFrame(".5", "--from"), 12u);
    EXPECT_EQ(parseSecondsAsFrame("160.5", "--to"), 4012u);
    EXPECT_EQ(parseSecondsAsFrame("168", "--to"), DEMO_FRAMES);
    // Anything past 168 s, even by a nanosecond, gives DEMO_FRAMES + 1 rather than the truncated
    // frame 4200.
    EXPECT_EQ(parseSecondsAsFrame("168.000000001", "--to"), DEMO_FRAMES + 1);
    // Numbers whose nanoseconds pass 2^64 are past the end, not wrapped to a moment within it.
    for (const char* far : {"99999999999999999999", "18446744074", "18446744073.709551616", "169", "184467440740"})
        EXPECT_EQ(parseSecondsAsFrame(far, "--to"), DEMO_FRAMES + 1) << far;
    // Only digits with an optional fraction are accepted: no sign, no exponent, no unit, no
    // whitespace, and not a dot alone.
    for (const char* bad : {"", ".", "-1", "1e2", "1.2.3", "12s", " 1"})
        EXPECT_THROW(parseSecondsAsFrame(bad, "--from"), FatalError) << bad;
}

// 150 s and 154 s become frames 3750 and 3850 at 25 per second. "1/2" is read as chunk index 1 of
// 2.
TEST_F(OptionsTest, StretchChunkAndJoinAreCheckedTogether)
{
    StartOptions o = parse({"--from", "150", "--to", "154", "--writevideo", "v.mp4", "--chunk", "1/2"});
    EXPECT_EQ(o.stretch, (Stretch{3750, 3850}));
    EXPECT_EQ(o.chunkIndex, 1u);
    EXPECT_EQ(o.chunkCount, 2u);
    EXPECT_EQ(parse({"--writevideo", "v.mp4", "--join", "350"}).joinCount, 350u);
    EXPECT_EQ(parse({"--chunk-plan", "16", "-w", "1920"}).chunkPlanCount, 16u);

    // A start of 168 s is refused because the demo ends there, so no frame is left to render.
    EXPECT_EQ(message({"--from", "168"}), "--from 168 is not within the demo, which ends at 168.00 s");
    EXPECT_EQ(message({"--to", "200"}), "--to 200 is not within the demo, which ends at 168.00 s");
    EXPECT_EQ(message({"--from", "18446744074", "--to", "0.2"}),
              "--from 18446744074 is not within the demo, which ends at 168.00 s");
    // 10.03 s is 250.75 frames, which truncates to frame 250, the same as the start. The stretch
    // would then be empty.
    EXPECT_EQ(message({"--from", "10", "--to", "10.03"}),
              "Nothing to render from 10.00 s to 10.00 s: --from must be below --to by one frame (40 ms) at least");
    EXPECT_EQ(message({"--chunk", "0/2"}), "--chunk needs --writevideo FILE: chunks are pieces of a video");
    EXPECT_EQ(message({"--writevideo", "v.mp4", "--chunk", "0/2", "--join", "2"}),
              "--chunk and --join cannot be given together: render the chunks first, then join them");
    // --to 1 leaves 25 frames. Two chunks start at 0 and 12; a third would start at 24 and hold
    // only 1 frame, hence the message for 3.
    EXPECT_EQ(message({"--writevideo", "v.mp4", "--to", "1", "--join", "2"}), "accepted");
    EXPECT_EQ(message({"--writevideo", "v.mp4", "--to", "1", "--join", "3"}),
              "Cannot cut 25 frames into 3 chunks: chunks start one key-frame interval (12 frames) apart and the "
              "last holds 3 frames at least, so 2 chunks at most");
    // A chunk plan is held to the same limit of 2 chunks on 25 frames.
    EXPECT_EQ(message({"--to", "1", "--chunk-plan", "2"}), "accepted");
    EXPECT_NE(message({"--to", "1", "--chunk-plan", "3"}), "accepted");
    EXPECT_NE(message({"--chunk-plan", "0"}), "accepted");
    // The misspelled --widht is unknown, and a chunk plan refuses it.
    EXPECT_NE(message({"--chunk-plan", "4", "--widht", "1920"}), "accepted");
    // The index must be below the count, both parts must be present, and neither may be negative
    // or non-numeric.
    for (auto bad : {"2/2", "1", "/2", "1/", "-1/2", "a/b"})
        EXPECT_NE(message({"--writevideo", "v.mp4", "--chunk", bad}), "accepted") << bad;
    EXPECT_NE(message({"--writevideo", "v.mp4", "--join", "0"}), "accepted");
    EXPECT_TRUE(parse({"--writevideo", "v.mkv", "--lossless", "--chunk", "0/2"}).lossless);
    EXPECT_EQ(message({"--lossless"}), "--lossless needs --writevideo FILE.mkv: it is a way of writing a video");
    EXPECT_TRUE(parse({"--writevideo", "v.mp4", "--dry-run", "--chunk", "1/2"}).dryRun);
    EXPECT_EQ(message({"--dry-run"}), "--dry-run needs --writevideo FILE: it checks an export's switches");
}

} // namespace

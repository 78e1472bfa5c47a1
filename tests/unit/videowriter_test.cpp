// The video writer against real GStreamer: the choice of container, short renders checked
// with ffprobe and ffmpeg, and the failures (full disk, no directory, early stop).
#include "export/videowriter.h"
#include "app/interrupt.h"
#include "core/fatalerror.h"

#include <gmock/gmock.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The module file, relative to the working directory; every render reads it for the sound.
const char* const MUSIC = "./data/music.xm";

// Runs action and returns the FatalError's text, or "" if nothing was thrown. Other exceptions
// pass through.
std::string message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

// ---- Choosing the container ---------------------------------------------------------------

const std::set<std::string> EVERYTHING{
    "appsrc",   "videoconvert", "videoflip", "capsfilter", "queue",     "filesrc",
    "modplug",  "audioconvert", "audioresample", "filesink", "matroskamux", "webmmux",
    "mp4mux",   "h264parse",    "vp9enc",    "x264enc",    "opusenc",   "avenc_aac",
    "avenc_ffv1", "flacenc",    "flacparse", "capssetter", "qtdemux",  "matroskademux"};

VideoFormat::Installed without(std::set<std::string> missing)
{
    // missing is captured by value because the predicate outlives the call. A name counts as
    // installed only if it is in EVERYTHING and not in missing.
    return [missing](const std::string& e) { return EVERYTHING.count(e) && !missing.count(e); };
}

TEST(VideoFormatTest, ContainerFollowsTheExtensionInAnyCase)
{
    const auto all = without({});
    // A lower-case .mkv gives VP9 and Opus in Matroska, with no video parser.
    const VideoFormat mkv = VideoFormat::choose("out/demo.mkv", all);
    EXPECT_EQ(mkv.muxer, "matroskamux");
    EXPECT_EQ(mkv.videoEncoder, "vp9enc");
    EXPECT_EQ(mkv.videoParser, "");
    EXPECT_EQ(mkv.audioEncoder, "opusenc");
    // Upper-case extensions match too.
    EXPECT_EQ(VideoFormat::choose("demo.WebM", all).muxer, "webmmux");
    const VideoFormat mp4 = VideoFormat::choose("demo.MP4", all);
    EXPECT_EQ(mp4.muxer, "mp4mux");
    EXPECT_EQ(mp4.videoEncoder, "x264enc");
    // H.264 is asked for in the high profile and passed through h264parse.
    EXPECT_EQ(mp4.videoCaps, "video/x-h264,profile=high");
    EXPECT_EQ(mp4.videoParser, "h264parse");
    EXPECT_EQ(mp4.audioEncoder, "avenc_aac");
}

TEST(VideoFormatTest, LosslessIsFfv1InRgbWithFlacInAMatroskaFileOnly)
{
    // The third argument asks for a lossless file; .MKV in capitals is accepted.
    const VideoFormat master = VideoFormat::choose("master.MKV", without({}), true);
    EXPECT_EQ(master.muxer, "matroskamux");
    EXPECT_EQ(master.videoEncoder, "avenc_ffv1");
    // FFV1 gets BGRx input, so the picture stays in RGB.
    EXPECT_EQ(master.rawCaps, "video/x-raw,format=BGRx");
    EXPECT_EQ(master.audioEncoder, "flacenc");
    EXPECT_TRUE(master.lossless);
    // Without the third argument the file is not lossless.
    EXPECT_FALSE(VideoFormat::choose("demo.mkv", without({})).lossless);
    for (const char* name : {"demo.mp4", "demo.webm"})
        EXPECT_THAT(message([&] { VideoFormat::choose(name, without({}), true); }), HasSubstr("only a .mkv holds"))
            << name;
    // When any one needed element is missing, here flacparse, the message lists all six.
    EXPECT_THAT(message([] { VideoFormat::choose("demo.mkv", without({"flacparse"}), true); }),
                HasSubstr("--lossless .mkv needs the GStreamer elements matroskamux, avenc_ffv1, flacenc, flacparse, capssetter and matroskademux"));
}

TEST(VideoFormatTest, Mp4WithoutItsElementsIsRefusedListingWhatWorks)
{
    // Each of the four MP4 elements is taken away in turn.
    for (const char* missing : {"x264enc", "avenc_aac", "h264parse", "mp4mux"}) {
        const std::string text =
            message([&] { VideoFormat::choose("demo.mp4", without({missing})); });
        EXPECT_THAT(text, HasSubstr("demo.mp4")) << missing;
        EXPECT_THAT(text, HasSubstr("mp4mux, x264enc, avenc_aac, h264parse and qtdemux")) << missing;
        // The message lists only the containers still possible, here .mkv and .webm.
        EXPECT_THAT(text, HasSubstr("Supported here: .mkv (VP9, Opus), .webm (VP9, Opus).")) << missing;
    }
}

TEST(VideoFormatTest, UnknownOrMissingExtensionIsRefusedListingWhatWorks)
{
    const std::string all = "Supported here: .mkv (VP9, Opus), .webm (VP9, Opus), .mp4 (H.264, AAC).";
    // Refused names: no extension, an empty one, an extension on a directory part, and a bare
    // ".mkv", whose extension std::filesystem takes to be empty.
    for (const char* name : {"demo.avi", "demo", "demo.", "demo.mkv/video", ".mkv"}) {
        const std::string text = message([&] { VideoFormat::choose(name, without({})); });
        EXPECT_THAT(text, HasSubstr(name)) << name;
        EXPECT_THAT(text, HasSubstr(all)) << name;
    }
    // Without opusenc neither .mkv nor .webm can be made, so only .mp4 is listed.
    EXPECT_THAT(message([] { VideoFormat::choose("demo.avi", without({"opusenc"})); }),
                HasSubstr("Supported here: .mp4 (H.264, AAC)."));
}

TEST(VideoFormatTest, MissingMusicDecoderOrEncodersRefuseEveryName)
{
    // Without the module decoder no container works, and the message names modplug.
    EXPECT_THAT(message([] { VideoFormat::choose("demo.mkv", without({"modplug"})); }),
                HasSubstr("modplug"));
    // With both video encoders gone, the list of what works is "none.".
    const auto onlyCommon = without({"vp9enc", "x264enc"});
    EXPECT_THAT(message([&] { VideoFormat::choose("demo.mkv", onlyCommon); }),
                HasSubstr("Supported here: none."));
}

class VideoWriterTest : public ::testing::Test {
protected:
    // GStreamer is set up once for the suite; the renders use its real registry.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void SetUp() override
    {
        char pattern[] = "/tmp/videowriter-test.XXXXXX";
        // mkdtemp fills in the XXXXXX in place and creates the directory, so each test gets its
        // own.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps cleanup from throwing if removal fails.
        fs::remove_all(dir, ignored);
    }

    // The names in dir, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        // directory_iterator's order is unspecified, hence the sort.
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    using Names = std::vector<std::string>;

    fs::path dir;
};

bool registryHas(const char* element)
{
    // gst_element_factory_find returns a new reference or null; only whether it is there is
    // returned.
    GstElementFactory* f = gst_element_factory_find(element);
    if (f) gst_object_unref(f);
    return f != nullptr;
}

TEST_F(VideoWriterTest, FileNamesCheckedAgainstTheInstalledElements)
{
    // forFile checks against the installed registry, unlike choose with its given predicate.
    EXPECT_NO_THROW(VideoFormat::forFile("demo.mkv"));
    EXPECT_NO_THROW(VideoFormat::forFile("demo.webm"));
    EXPECT_THROW(VideoFormat::forFile("demo.avi"), FatalError);
    EXPECT_THROW(VideoFormat::forFile("demo"), FatalError);
    // Whether .mp4 is possible depends on the machine, so the expected outcome follows what the
    // registry holds.
    const bool mp4 = registryHas("mp4mux") && registryHas("h264parse") && registryHas("x264enc")
                     && registryHas("avenc_aac");
    const std::string text = message([] { VideoFormat::forFile("demo.mp4"); });
    if (mp4) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_THAT(text, HasSubstr("Supported here: .mkv"));
    }
}

// ---- Short renders ------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

// Frame i: the upper half of the picture (the rows handed over last) red with a green that
// counts the frames, the lower half a fixed blue.
Rgb topColour(int i) { return {220, 20 + 4 * i, 40}; }
// The bottom half's colour is the same in every frame.
const Rgb BOTTOM{40, 100, 200};

std::vector<uint8_t> twoColourFrame(uint32_t w, uint32_t h, int i)
{
    // Packed RGB, three bytes a pixel, with no row padding.
    std::vector<uint8_t> frame(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows run bottom-up, so y ≥ h / 2 is the upper half on screen: with h = 340, rows 170 to
        // 339.
        const Rgb c = y >= h / 2 ? topColour(i) : BOTTOM;   // y counts up from the bottom row
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &frame[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(c.r);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.b);
        }
    }
    return frame;
}

// Runs a shell command and returns what it writes to standard output, or "" if popen fails.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    // pclose waits for the command to end before the text is returned.
    pclose(pipe);
    return out;
}

// Single quotes keep a path with spaces as one shell word.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Decoded frame n, top row first.
std::string decodeFrame(const fs::path& file, int n)
{
    // select=eq(n,N) keeps only the Nth decoded frame, with the comma escaped for ffmpeg's filter
    // parser. The frame goes to stdout as top-down rgb24.
    return run("ffmpeg -v error -i " + quoted(file) + " -vf 'select=eq(n\\," + std::to_string(n)
               + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

// Mean colour of the w/4 × h/4 block centred at (cx, cy) of a top-down RGB picture.
Rgb meanColour(const std::string& picture, uint32_t w, uint32_t h, uint32_t cx, uint32_t cy)
{
    long sum[3] = {0, 0, 0}, count = 0;
    // The half-sides are h/8 and w/8. For 800 × 340 centred at (200, 85), that covers rows 43 to
    // 126 and columns 100 to 299.
    for (uint32_t y = cy - h / 8; y < cy + h / 8; ++y) {
        for (uint32_t x = cx - w / 8; x < cx + w / 8; ++x) {
            // Cast to uint8_t first, so bytes above 127 are not summed as negative chars.
            for (int c = 0; c < 3; ++c) sum[c] += uint8_t(picture[(size_t(y) * w + x) * 3 + c]);
            ++count;
        }
    }
    return {int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)};
}

void expectNear(Rgb got, Rgb want, const std::string& where)
{
    // Lossy coding may be off by up to 10 per channel.
    constexpr int LOSSY = 10;
    EXPECT_NEAR(got.r, want.r, LOSSY) << where;
    EXPECT_NEAR(got.g, want.g, LOSSY) << where;
    EXPECT_NEAR(got.b, want.b, LOSSY) << where;
}

// The picture's four quarters: a sheared or flipped frame puts a wrong colour in one.
void expectTwoColourFrame(const fs::path& file, uint32_t w, uint32_t h, int n)
{
    const std::string picture = decodeFrame(file, n);
    // A short or empty picture means ffmpeg decoded nothing for that frame.
    ASSERT_EQ(picture.size(), size_t(w) * h * 3) << "frame " << n << " not decoded";
    // Left and right quarter centres, each at the top and bottom: a shear or flip puts a wrong
    // colour in at least one.
    for (uint32_t cx : {w / 4, 3 * w / 4}) {
        // The top of the decoded picture must hold frame n's colour, whose green differs per
        // frame, so a frame out of order shows.
        expectNear(meanColour(picture, w, h, cx, h / 4), topColour(n), "top, frame " + std::to_string(n));
        expectNear(meanColour(picture, w, h, cx, 3 * h / 4), BOTTOM, "bottom, frame " + std::to_string(n));
    }
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the line ends; a last line without one is still kept.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Seconds of sound in the file: its decoded samples over its rate.
double audioSeconds(const fs::path& file)
{
    // The sample rate of the audio stream; atof gives 0 on empty output.
    const double rate = std::atof(run("ffprobe -v error -select_streams a -show_entries "
                                      "stream=sample_rate -of csv=p=0 " + quoted(file)).c_str());
    // The audio is decoded to mono 16-bit samples and counted in bytes by wc -c.
    const double bytes = std::atof(run("ffmpeg -v error -i " + quoted(file)
                                       + " -map 0:a -f s16le -ac 1 - 2>/dev/null | wc -c").c_str());
    // Two bytes per sample, so 96 000 bytes at 48 000 Hz is 1 s. The result is 0 when no rate was
    // read.
    return rate > 0 ? bytes / 2 / rate : 0.0;
}

void renderFrames(const fs::path& file, uint32_t w, uint32_t h, int frames, int64_t lengthNs)
{
    // lengthNs is the length the run expects; progress is reported as a share of it.
    VideoWriter writer(file.string(), MUSIC, w, h, lengthNs);
    for (int i = 0; i < frames; ++i) writer.addFrame(twoColourFrame(w, h, i));
    // finish completes the file; a writer destroyed without it leaves no file.
    writer.finish();
}

// Renders two-colour frames; returns what the writer printed.
std::string render(const fs::path& file, uint32_t w, uint32_t h, int frames, int64_t lengthNs)
{
    ::testing::internal::CaptureStdout();
    // On an exception the capture is ended first, so it is not left open, and then the exception
    // is rethrown.
    try {
        renderFrames(file, w, h, frames, lengthNs);
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

// Group 1 is the percent, group 2 the seconds rendered and group 3 the total seconds. Speed has
// two decimals and the time left is m:ss.
const std::string PROGRESS = "(\\d+)%, (\\d+) s of (\\d+) s, [0-9]+\\.[0-9]{2}x real time, \\d+:[0-5][0-9] left";

TEST_F(VideoWriterTest, TwoSecondsAreOneVideoAndOneSoundStreamInStep)
{
    const fs::path file = dir / "short.mkv";
    constexpr int FRAMES = 50;
    // 50 frames at 25 fps make exactly the 2 s length.
    const std::string printed = render(file, 800, 340, FRAMES, 2'000'000'000);

    ASSERT_TRUE(fs::exists(file));
    // Only the final name remains; no partial file is left beside it.
    EXPECT_EQ(files(), Names{"short.mkv"});
    // Made exclusively, yet with a new file's permissions.
    const mode_t mask = umask(0);
    umask(mask);
    // With a common 022 mask, for example, the file is 0644.
    EXPECT_EQ(int(fs::status(file).permissions() & fs::perms::all), int(0666 & ~mask));
    // One VP9 video and one Opus audio stream, the audio at 48 kHz stereo.
    EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels "
                  "-of csv=p=0 " + quoted(file)),
              "vp9,video\nopus,audio,48000,2\n");
    // The file is at 25 fps and holds every frame that was handed over.
    EXPECT_EQ(run("ffprobe -v error -select_streams v -count_frames -show_entries "
                  "stream=r_frame_rate,nb_read_frames,width,height -of csv=p=0 " + quoted(file)),
              "800,340,25/1," + std::to_string(FRAMES) + "\n");
    // The sound ends within one frame of the picture, which ends at 50 × 40 ms.
    EXPECT_NEAR(audioSeconds(file), FRAMES * 0.04, 0.04);

    expectTwoColourFrame(file, 800, 340, 0);
    // A later frame checks that frame order and the green count hold through the file.
    expectTwoColourFrame(file, 800, 340, 37);

    // Not a terminal: a line at each tenth of the length, then the summary; on a busy machine
    // the encoders' end may take long enough to be shown too.
    std::vector<std::string> progress = lines(printed);
    // Lines printed while the encoders finish are dropped, because their number depends on timing.
    progress.erase(std::remove_if(progress.begin(), progress.end(),
                                  [](const std::string& l) { return l.find(": finishing: ") != std::string::npos; }),
                   progress.end());
    // Ten progress lines and one summary remain.
    ASSERT_EQ(progress.size(), 11u) << printed;
    const std::regex line("Rendering " + file.string() + ": " + PROGRESS);
    for (int tenth = 1; tenth <= 10; ++tenth) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(progress[tenth - 1], m, line)) << progress[tenth - 1];
        EXPECT_EQ(std::stoi(m[1]), tenth * 10);
        // At tenth t of 2 s the whole seconds rendered are t / 5: 0 below 50 %, 1 below 100 %,
        // then 2.
        EXPECT_EQ(std::stoi(m[2]), tenth / 5);
        EXPECT_EQ(std::stoi(m[3]), 2);
    }
    EXPECT_THAT(progress[10], HasSubstr("Wrote " + file.string() + ": 50 frames"));
}

TEST_F(VideoWriterTest, OnATerminalTheProgressIsOneLineRedrawnInPlace)
{
    int terminal = -1, writerSide = -1;
    // terminal is the master side, read by the test; writerSide is the slave that becomes stdout.
    ASSERT_EQ(openpty(&terminal, &writerSide, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(writerSide, &raw);
    cfmakeraw(&raw);   // bytes as written: no \r added before \n
    tcsetattr(writerSide, TCSANOW, &raw);
    // Flushed first, so output buffered earlier does not land on the terminal.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    // Standard output is now a terminal, so the writer takes its redrawing path.
    dup2(writerSide, STDOUT_FILENO);
    const fs::path file = dir / "tty.webm";
    std::string error;
    try {
        renderFrames(file, 320, 136, 50, 2'000'000'000);
    } catch (const FatalError& e) {
        error = e.what();
    }
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    // Closing the slave lets the reads on the master end once the output has been consumed.
    close(writerSide);
    std::string shown;
    char chunk[4096];
    // Reads until read returns 0 or an error.
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) shown.append(chunk, size_t(n));
    close(terminal);
    ASSERT_EQ(error, "");

    // Each second of video redraws the line, and so does the wait for the encoders' end when it is
    // long enough to show; the summary starts on a line of its own.
    const std::string redraw = "\\rRendering " + file.string() + ": " + PROGRESS + "\\x1b\\[K";
    const std::string finishing = "(\\rRendering " + file.string() + ": finishing: [^\\r\\n]*\\x1b\\[K)*";
    // Two seconds of video give two redraws, at 50 % and 100 %, before the summary on a new line.
    const std::regex screen(redraw + redraw + finishing + "\\nWrote " + file.string() + ": 50 frames[^\\n]*\\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(shown, m, screen)) << shown;
    // Groups 1 to 3 belong to the first redraw and 4 to 6 to the second.
    EXPECT_EQ(m[1], "50");
    EXPECT_EQ(m[4], "100");
}

TEST_F(VideoWriterTest, SoundIsCutWhereAnEarlyStoppedVideoEnds)
{
    const fs::path file = dir / "stopped.webm";
    // 25 frames make 1 s of a 10 s length, so the video stops early.
    render(file, 320, 136, 25, 10'000'000'000);
    // The sound must end with the picture at 1 s, not run on to 10 s.
    EXPECT_NEAR(audioSeconds(file), 1.0, 0.04);
}

TEST_F(VideoWriterTest, RowsOfAnyWidthAreReadPackedAndUpright)
{
    // 402 × 3 bytes a row is not a multiple of 4: GStreamer's default row alignment would shear it.
    const fs::path file = dir / "odd.mkv";
    // 402 × 3 = 1206 bytes, which leaves 2 over a multiple of 4.
    render(file, 402, 100, 10, 400'000'000);
    expectTwoColourFrame(file, 402, 100, 6);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4Boxes(const fs::path& file)
{
    std::vector<std::string> boxes;
    std::ifstream in(file, std::ios::binary);
    // 16 bytes: 8 for size and type, plus room for a 64-bit size.
    unsigned char header[16];
    while (in.read(reinterpret_cast<char*>(header), 8)) {
        uint64_t size = 0;
        // A big-endian 32-bit size: bytes 00 00 00 20 give 32.
        for (int i = 0; i < 4; ++i) size = size << 8 | header[i];
        // The box type is bytes 4 to 7.
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        if (size == 1) {   // 64-bit size after the type
            if (!in.read(reinterpret_cast<char*>(header + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
            // The size counts the box's own 16-byte header, which has already been read.
            in.seekg(std::streamoff(size) - 16, std::ios::cur);
        } else if (size >= 8) {
            // The 8-byte header has already been read, so a 32-byte box skips 24 more.
            in.seekg(std::streamoff(size) - 8, std::ios::cur);
        } else {
            // A size of 0 (a box running to the end of the file) or under 8 ends the walk.
            break;
        }
    }
    return boxes;
}

TEST_F(VideoWriterTest, Mp4IsReadyForUpload)
{
    // forFile throws when the MP4 elements are missing; the test is then skipped.
    if (message([] { VideoFormat::forFile("x.mp4"); }) != "") GTEST_SKIP() << "no H.264/AAC here";
    const fs::path file = dir / "short.mp4";
    render(file, 320, 136, 50, 2'000'000'000);
    EXPECT_EQ(files(), Names{"short.mp4"});
    // High profile, two B-frames, 4:2:0 and progressive.
    EXPECT_EQ(run("ffprobe -v error -select_streams v -show_entries "
                  "stream=codec_name,profile,has_b_frames,pix_fmt,field_order -of csv=p=0 " + quoted(file)),
              "h264,High,2,yuv420p,progressive\n");
    // AAC-LC at 48 kHz stereo.
    EXPECT_EQ(run("ffprobe -v error -select_streams a -show_entries "
                  "stream=codec_name,profile,sample_rate,channels -of csv=p=0 " + quoted(file)),
              "aac,LC,48000,2\n");
    // The index before the data.
    const std::vector<std::string> boxes = mp4Boxes(file);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // moov must come before mdat. A missing moov is end(), which fails the first half.
    EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << ::testing::PrintToString(boxes);
    // GOPs of half a second, two B-frames between the references.
    std::string types;
    for (const std::string& t : lines(run("ffprobe -v error -select_streams v -show_entries frame=pict_type "
                                          "-of csv=p=0 " + quoted(file))))
        types += t.substr(0, 1);
    // One picture type per frame, 50 in all.
    ASSERT_EQ(types.size(), 50u) << types;
    ASSERT_EQ(types[0], 'I') << types;
    // The gap between successive I-frames must be 12 or 13 frames, half a second at 25 fps.
    for (size_t i = 0, next; (next = types.find('I', i + 1)) != std::string::npos; i = next)
        EXPECT_TRUE(next - i == 12 || next - i == 13) << types;
    // 50 frames at 12.5 frames a GOP give at least four I-frames.
    EXPECT_GE(std::count(types.begin(), types.end(), 'I'), 4) << types;
    EXPECT_THAT(types, HasSubstr("PBBP"));
    // PBBP appears and three Bs never do in a row: two B-frames between references.
    EXPECT_THAT(types, Not(HasSubstr("BBB")));
    // Frame 12 falls at or just before the second I-frame, and 49 is the last frame.
    expectTwoColourFrame(file, 320, 136, 12);
    expectTwoColourFrame(file, 320, 136, 49);
}

// The bitrate ceiling follows the pixels; past what an encoder takes it is clamped, where the
// encoder would keep its default (2 Mbit/s for x264) without a word.
TEST_F(VideoWriterTest, EncoderSettingsOfAHugePictureAreClampedNotDropped)
{
    // The tops of the encoders' ranges: x264enc's in kbit/s, vp9enc's in whole kbit/s below 2^31 bit/s.
    for (const auto& [encoder, property, top] : {std::tuple{"x264enc", "bitrate", "2048000"},
                                                 std::tuple{"vp9enc", "target-bitrate", "2147483000"}}) {
        // Encoders that are not installed are skipped.
        if (!registryHas(encoder)) continue;
        GstElement* element = gst_element_factory_make(encoder, nullptr);
        // 65536 × 27888 pixels asks for a bitrate above both ranges, which must be clamped to the
        // top.
        applyEncoderSettings(element, encoder, 65536, 27888);
        GValue value = G_VALUE_INIT;
        // A GValue of the property's own type, so any integer width can be read and serialized.
        g_value_init(&value, g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)->value_type);
        g_object_get_property(G_OBJECT(element), property, &value);
        // Serialized to text, the value compares with the expected string whatever its type.
        gchar* text = gst_value_serialize(&value);
        EXPECT_STREQ(text, top) << encoder << " " << property;
        g_free(text);
        g_value_unset(&value);
        gst_object_unref(element);
    }
}

// ---- Failures -----------------------------------------------------------------------------

// Grain-like noise, so the encoder cannot squeeze the frames to nothing.
std::vector<uint8_t> noiseFrame(uint32_t w, uint32_t h, uint32_t& seed)
{
    std::vector<uint8_t> frame(size_t(w) * h * 3);
    for (uint8_t& v : frame) {
        // A linear congruential step; the top byte of each state is the next sample.
        seed = seed * 1664525u + 1013904223u;
        // seed is passed by reference, so successive frames differ.
        v = uint8_t(seed >> 24);
    }
    return frame;
}

// Renders noise until the writer gives up; the message of its FatalError, or "" if it never did.
std::string renderUntilFailure(const fs::path& file)
{
    // A fixed seed, so every run writes the same noise.
    uint32_t seed = 1;
    ::testing::internal::CaptureStdout();
    const std::string text = message([&] {
        VideoWriter writer(file.string(), MUSIC, 320, 136, 10'000'000'000);
        // 200 frames, 8 s at 25 fps, so the noise outgrows the small disk.
        for (int i = 0; i < 200; ++i) writer.addFrame(noiseFrame(320, 136, seed));
        writer.finish();
    });
    ::testing::internal::GetCapturedStdout();
    return text;
}

TEST_F(VideoWriterTest, FilesystemThatFillsUpDuringTheRender)
{
    const fs::path mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    // Mounting needs privilege; without it the test is skipped.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    // An MP4 fills the disk with its data file, before the index and the copy behind it.
    for (const char* name : {"video.mkv", "video.mp4"}) {
        const fs::path file = mountPoint / name;
        const std::string text = renderUntilFailure(file);
        // The message names the file and the write failure, with the system's "No space left"
        // text.
        EXPECT_THAT(text, HasSubstr("Writing the video " + file.string() + " failed")) << name;
        EXPECT_THAT(text, HasSubstr("No space left")) << name;
        // After the failure nothing is left on the small disk, not even a partial file, so the
        // second container starts with the full space.
        EXPECT_TRUE(fs::is_empty(mountPoint)) << name;
    }
    // MNT_DETACH unmounts even if something still holds the mount.
    umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST_F(VideoWriterTest, UnwritableOrUnreadablePlacesFailAtOnce)
{
    const fs::path noDir = dir / "missing" / "video.mkv";
    // The temporary writer fails in its constructor, and no directory is created for it.
    EXPECT_THAT(message([&] { VideoWriter(noDir.string(), MUSIC, 320, 136, 1'000'000'000); }),
                HasSubstr(noDir.string()));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    const fs::path file = dir / "video.mkv";
    // A missing music file is named in the message.
    EXPECT_THAT(message([&] { VideoWriter(file.string(), (dir / "none.xm").string(), 320, 136, 1'000'000'000); }),
                HasSubstr("none.xm"));
    // Neither failure leaves a file.
    EXPECT_EQ(files(), Names{});
}

TEST_F(VideoWriterTest, RunStoppedBeforeFinishLeavesNoFile)
{
    const fs::path file = dir / "stopped.mkv";
    {
        VideoWriter writer(file.string(), MUSIC, 320, 136, 1'000'000'000);
        for (int i = 0; i < 5; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        // While rendering, the output is one partial file beside the target, named with a
        // ".partial-" suffix.
        ASSERT_EQ(files().size(), 1u);
        EXPECT_THAT(files()[0], ::testing::StartsWith("stopped.mkv.partial-"));
    }
    // Destroyed without finish, the writer removes its partial file.
    EXPECT_EQ(files(), Names{});
}

TEST_F(VideoWriterTest, VideoWithoutFramesIsRefused)
{
    const fs::path file = dir / "empty.mkv";
    VideoWriter writer(file.string(), MUSIC, 320, 136, 1'000'000'000);
    // finish with no frames added fails.
    EXPECT_THAT(message([&] { writer.finish(); }), HasSubstr("no frame"));
    EXPECT_EQ(files(), Names{});
}

TEST_F(VideoWriterTest, FrameOfTheWrongSizeIsRefused)
{
    const fs::path file = dir / "wrong.mkv";
    VideoWriter writer(file.string(), MUSIC, 320, 136, 1'000'000'000);
    const size_t bytes = 320 * 136 * 3;
    // One byte short of 320 × 136 × 3 = 130 560; the message states the expected count.
    EXPECT_THAT(message([&] { writer.addFrame(std::vector<uint8_t>(bytes - 1)); }),
                HasSubstr("expected " + std::to_string(bytes)));
    EXPECT_EQ(files(), Names{});
}


// ---- The end of a render ------------------------------------------------------------------

// File sinks with a fault, made from filesink: slow (0.15 s a buffer), stuck (2 s a buffer, past
// the tests' stall limit), or failing to close the file.
GstFlowReturn (*fileSinkRender)(GstBaseSink*, GstBuffer*);
// Like fileSinkRender, filled from the file sink's class when a fault type is set up, so each
// fault can call through to the real file writing.
gboolean (*fileSinkStop)(GstBaseSink*);

// A fault sink: its type and element name, plus the render and stop to use in place of filesink's.
// A null entry keeps filesink's.
struct Fault {
    const char* name;
    GstFlowReturn (*render)(GstBaseSink*, GstBuffer*);
    gboolean (*stop)(GstBaseSink*);
};
// Waits 0.15 s per buffer, then writes it as filesink does.
const Fault SLOW{"velmotest-slowsink", [](GstBaseSink* s, GstBuffer* b) {
                     g_usleep(150'000);
                     return fileSinkRender(s, b);
                 }, nullptr};
// 2 s per buffer is longer than the 1 s stall limit that shortVideo sets.
const Fault STUCK{"velmotest-stucksink", [](GstBaseSink* s, GstBuffer* b) {
                      g_usleep(2'000'000);
                      return fileSinkRender(s, b);
                  }, nullptr};
// Closes the file as filesink does, then posts a close error and reports failure.
const Fault FAILING_CLOSE{"velmotest-failingclosesink", nullptr, [](GstBaseSink* s) {
                              fileSinkStop(s);
                              GST_ELEMENT_ERROR(s, RESOURCE, CLOSE, ("Could not close the file."), ("test sink"));
                              return gboolean(FALSE);
                          }};

// Zeroes what it writes from its buffer rotFrom on: the file holds every byte, as the writer
// counts them, but no longer the video.
int written = 0, rotFrom = 0;
// written counts buffers. With rotFrom 30, buffers 1 to 29 are written as they are, and from the
// 30th on a zeroed buffer of the same size is written instead.
const Fault ROTTING{"velmotest-rottingsink", [](GstBaseSink* s, GstBuffer* b) {
                        if (++written < rotFrom) return fileSinkRender(s, b);
                        const gsize size = gst_buffer_get_size(b);
                        GstBuffer* zeros = gst_buffer_new_allocate(nullptr, size, nullptr);
                        // gst_buffer_new_allocate leaves the contents unset, hence the memset.
                        gst_buffer_memset(zeros, 0, 0, size);
                        const GstFlowReturn flow = fileSinkRender(s, zeros);
                        gst_buffer_unref(zeros);
                        return flow;
                    }, nullptr};

std::string faultySink(const Fault& fault)
{
    // The type is registered the first time only; g_type_from_name returns 0 until then.
    if (!g_type_from_name(fault.name)) {
        // Making and dropping a filesink ensures GstFileSink exists before it is looked up by
        // name.
        gst_object_unref(gst_element_factory_make("filesink", nullptr));   // loads its type
        const GType parent = g_type_from_name("GstFileSink");
        GTypeQuery query;
        // The subtype takes filesink's class and instance sizes, adding no fields of its own.
        g_type_query(parent, &query);
        GTypeInfo info{};
        info.class_size = guint16(query.class_size);
        info.instance_size = guint16(query.instance_size);
        // The Fault is a global, so this pointer stays valid for as long as the type.
        info.class_data = &fault;
        info.class_init = [](gpointer klass, gpointer data) {
            const Fault& f = *static_cast<const Fault*>(data);
            GstBaseSinkClass* sink = GST_BASE_SINK_CLASS(klass);
            // The parent's functions are read before they are replaced. Every fault type reads the
            // same filesink functions.
            fileSinkRender = sink->render;
            fileSinkStop = sink->stop;
            if (f.render) {
                sink->render = f.render;
                sink->render_list = nullptr;   // every buffer through render
            }
            if (f.stop) sink->stop = f.stop;
        };
        // Registered with no plugin and rank none, so it is only ever made by name.
        gst_element_register(nullptr, fault.name, GST_RANK_NONE, g_type_register_static(parent, fault.name, &info, GTypeFlags(0)));
    }
    // The factory name goes into Setup.fileSink.
    return fault.name;
}

VideoWriter::Setup shortVideo(const fs::path& file, const Fault& fault)
{
    VideoWriter::Setup setup;
    setup.fileName = file.string();
    // The format is checked against the real registry.
    setup.format = VideoFormat::forFile(setup.fileName);
    setup.width = 320;
    setup.height = 136;
    setup.lengthNs = 2'000'000'000;
    setup.musicFile = MUSIC;
    setup.fileSink = faultySink(fault);
    // One second without progress counts as stuck.
    setup.stallLimit = std::chrono::seconds(1);
    return setup;
}

// The index and the data behind it go through a slow sink: the end takes longer than the stall
// limit, yet it moves, so the video is kept.
TEST_F(VideoWriterTest, SlowDiskFinishesAndKeepsTheVideo)
{
    if (message([] { VideoFormat::forFile("x.mp4"); }) != "") GTEST_SKIP() << "no H.264/AAC here";
    ::testing::internal::CaptureStdout();
    {
        // The Setup names the slow sink as the file sink.
        VideoWriter writer(shortVideo(dir / "slow.mp4", SLOW));
        for (int i = 0; i < 50; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        const auto start = std::chrono::steady_clock::now();
        // finish returns true once the slow end completes.
        EXPECT_TRUE(writer.finish());
        // The end took longer than the 1 s stall limit yet still succeeded, because it kept
        // moving.
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // While the index is written the line reads "finishing: writing the index…".
    EXPECT_THAT(printed, HasSubstr("Rendering " + (dir / "slow.mp4").string() + ": finishing: writing the index\u2026"));
    EXPECT_THAT(printed, HasSubstr("Wrote " + (dir / "slow.mp4").string() + ": 50 frames"));
    EXPECT_EQ(files(), Names{"slow.mp4"});
}

TEST_F(VideoWriterTest, StuckDiskOrCloseErrorIsAFailureAndLeavesNothing)
{
    ::testing::internal::CaptureStdout();
    const std::string stuck = message([&] {
        // At 2 s per buffer the sink stops taking data in time.
        VideoWriter writer(shortVideo(dir / "stuck.mkv", STUCK));
        for (int i = 0; i < 50; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        writer.finish();
    });
    const std::string close = message([&] {
        // Five frames, then the close fails during finish.
        VideoWriter writer(shortVideo(dir / "close.mkv", FAILING_CLOSE));
        for (int i = 0; i < 5; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        writer.finish();
    });
    ::testing::internal::GetCapturedStdout();
    // The message gives the stall limit set in shortVideo.
    EXPECT_THAT(stuck, HasSubstr("the encoder took no frame for 1 s"));
    EXPECT_THAT(close, HasSubstr("Writing the video " + (dir / "close.mkv").string() + " failed: Could not close the file."));
    EXPECT_EQ(files(), Names{});
}

// A file that does not read back as what was written is not kept: here its clusters are zeros
// from the sink's 30th buffer on, every byte there as the writer counts them.
TEST_F(VideoWriterTest, FileThatDoesNotReadBackIsAFailureAndLeavesNothing)
{
    const fs::path file = dir / "rotten.mkv";
    // written is global and would otherwise carry over from an earlier run.
    written = 0;
    rotFrom = 30;
    ::testing::internal::CaptureStdout();
    const std::string text = message([&] {
        VideoWriter writer(shortVideo(file, ROTTING));
        for (int i = 0; i < 50; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        writer.finish();
    });
    ::testing::internal::GetCapturedStdout();
    // The read-back check reports that the file differs from what was written.
    EXPECT_THAT(text, HasSubstr("Writing the video " + file.string() + " failed: read back, it "));
    EXPECT_EQ(files(), Names{});
}

// The name is taken by a folder by the time the video is complete: the video is kept.
TEST_F(VideoWriterTest, FailedRenameKeepsTheCompleteVideo)
{
    const fs::path file = dir / "taken.mkv";
    ::testing::internal::CaptureStdout();
    const std::string text = message([&] {
        VideoWriter writer(file.string(), MUSIC, 320, 136, 1'000'000'000);
        for (int i = 0; i < 25; ++i) writer.addFrame(twoColourFrame(320, 136, i));
        // A directory at the target name makes the final rename fail.
        fs::create_directories(file / "busy");
        writer.finish();
    });
    ::testing::internal::GetCapturedStdout();
    // The directory and the kept partial file.
    ASSERT_EQ(files().size(), 2u);
    // Sorted, "taken.mkv" comes before "taken.mkv.partial-…", so index 1 is the kept file.
    const fs::path kept = dir / files()[1];
    EXPECT_THAT(text, HasSubstr("the complete video is kept as " + kept.string() + ", but it cannot take the name " + file.string()));
    // All 25 frames are in the kept file.
    EXPECT_EQ(run("ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                  quoted(kept)),
              "25\n");
}

// A signal while the hand-over waits for room in the encoder: it returns at once.
TEST_F(VideoWriterTest, SignalEndsTheWaitForTheEncoder)
{
    // GStreamer's threads are running: the child starts afresh rather than as a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a fresh child process, which must exit with 0: stopped before 100 frames
    // and within 500 ms of the signal.
    EXPECT_EXIT(
        {
            VideoWriter::Setup setup = shortVideo(dir / "cut.mkv", STUCK);
            setup.stallLimit = std::chrono::seconds(60);
            VideoWriter writer(setup);
            catchInterrupts();
            std::atomic<int64_t> sent{0};
            // Signals once the count of frames handed over has stood still: the hand-over waits.
            std::thread signaller([&] {
                // ~0u differs from any count, so the loop runs at least once.
                uint32_t seen = ~0u;
                // The loop stops once two reads 300 ms apart see the same count, which means
                // addFrame is blocked in the hand-over.
                while (seen != writer.framesAdded()) {
                    seen = writer.framesAdded();
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                // The time of the signal, shared with the main thread through the atomic.
                sent = std::chrono::steady_clock::now().time_since_epoch().count();
                // Sends SIGINT to this process, where the handler installed by catchInterrupts
                // catches it.
                kill(getpid(), SIGINT);
            });
            uint32_t i = 0;
            while (!interruptSignal() && i < 100) writer.addFrame(twoColourFrame(320, 136, int(i++)));
            const auto late = std::chrono::steady_clock::now().time_since_epoch().count() - sent;
            signaller.join();
            std::_Exit(i < 100 && late < std::chrono::nanoseconds(std::chrono::milliseconds(500)).count() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

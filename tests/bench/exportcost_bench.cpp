// Measures what a chunk of an export costs, for the chunk plan (timeline/chunkplan): the whole
// demo exported as a piece is (H.264, the default anti-aliasing, no sound, seed 7), and the CPU
// time of the process (renderer, llvmpipe's threads and the encoder's) spent on each 12-frame
// interval; before it, the loading up to the first frame; then the fast-forward's time a frame
// and the music piece chunk 0 writes (the whole demo's music, encoded), a frame of the render.
// Each measurement runs in a process of its own, which starts the demo afresh, and is made K
// times (default 3): the table keeps each number's median, since a machine shared with others
// (a virtual one) runs the same work at speeds that drift by 10-20 % over minutes. Writes the
// table timeline/exportcost.inc. Needs no display; on an idle 2-core machine one whole export
// takes about 4 minutes at 800 × 340 and 17 at 1920 × 816.
//   build/exportcost_bench timeline/exportcost.inc [--runs K] [width...]      (default: 800 1920)
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/options.h"
#include "app/progress.h"
#include "app/settings.h"
#include "app/window.h"
#include "core/datafiles.h"
#include "export/offscreentarget.h"
#include "export/videowriter.h"
#include "math/random.h"
#include "timeline/silentclock.h"

namespace {

int64_t cpuMicroseconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (int64_t(use.ru_utime.tv_sec) + use.ru_stime.tv_sec) * 1'000'000 + use.ru_utime.tv_usec +
           use.ru_stime.tv_usec;
}

// The export's shell, taking the CPU time at the end of each interval.
class MeasuringShell : public Demo::Shell {
public:
    int64_t wallClockTicks() override { return 0; }
    void pollInput() override {}
    void showProgress(float percent) override { drawProgress(percent); }
    void presentFrame() override
    {
        writer->addFrame(target->readFrame());
        if (writer->framesAdded() % GOP_FRAMES == 0) marks.push_back(cpuMicroseconds());
    }

    OffscreenTarget* target = nullptr;
    VideoWriter* writer = nullptr;
    std::vector<int64_t> marks;
};

// One line: "W H loading fast-forward interval..." in µs, the intervals per frame.
std::string measure(uint32_t width)
{
    gst_init(nullptr, nullptr);
    setRunSeed(7);
    screen_width = width;
    deriveVideoGeometry();
    writeScreenShotMode = true;
    auto target = std::make_unique<OffscreenTarget>(view_width, view_height, antialiasSamples, true);
    resizeGLScene(int(view_width), int(view_height));
    initGLstuff();
    MeasuringShell shell;
    Demo demo(shell);

    const std::string file = "/tmp/exportcost-" + std::to_string(getpid()) + ".mp4";
    VideoWriter::Setup setup;
    setup.format = VideoFormat::forFile(file);
    setup.fileName = file;
    setup.width = view_width;
    setup.height = view_height;
    setup.lengthNs = DEMO_LENGTH;
    setup.piece = Piece{};   // written as a chunk writes its piece
    VideoWriter writer(setup);
    shell.target = target.get();
    shell.writer = &writer;
    const int64_t loaded = cpuMicroseconds();

    SilentClock clock;
    demo.run(clock, DEMO_FRAMES);
    writer.finish();
    std::remove(file.c_str());
    // The encoder's last frames are encoded while the file is finished.
    shell.marks.back() = cpuMicroseconds();

    std::ostringstream line;
    line << view_width << ' ' << view_height << ' ' << loaded << ' ';
    int64_t previous = loaded;
    std::vector<int64_t> intervals;
    for (int64_t mark : shell.marks) {
        intervals.push_back((mark - previous) / GOP_FRAMES);
        previous = mark;
    }
    // The fast-forward, on a demo of its own in a process of its own, is measured by the caller.
    for (int64_t i : intervals) line << ' ' << i;
    return line.str();
}

std::string measureMusic()
{
    gst_init(nullptr, nullptr);
    const std::string file = "/tmp/exportcost-music-" + std::to_string(getpid()) + ".mp4";
    VideoWriter::Setup setup;
    setup.format = VideoFormat::forFile(file);
    setup.fileName = file;
    // As the export sets it up: the piece's size, though only the sound is written.
    setup.width = 800;
    setup.height = 340;
    setup.lengthNs = DEMO_LENGTH;
    setup.piece = Piece{};   // written as a chunk writes its piece
    setup.soundOnly = true;
    setup.musicFile = dataFile("music.xm");
    const int64_t start = cpuMicroseconds();
    VideoWriter writer(setup);
    writer.finish();
    std::remove(file.c_str());
    return std::to_string((cpuMicroseconds() - start) / DEMO_FRAMES);
}

std::string measureFastForward()
{
    gst_init(nullptr, nullptr);
    setRunSeed(7);
    deriveVideoGeometry();
    auto target = std::make_unique<OffscreenTarget>(view_width, view_height, 0, true);
    resizeGLScene(int(view_width), int(view_height));
    initGLstuff();
    MeasuringShell shell;
    Demo demo(shell);
    const int64_t start = cpuMicroseconds();
    demo.fastForward(DEMO_FRAMES - 1);
    return std::to_string((cpuMicroseconds() - start) / (DEMO_FRAMES - 1));
}

// Runs `work` in a child process and returns what it printed.
template <typename Work>
std::string inChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text = work() + "\n";
        if (write(fds[1], text.data(), text.size()) != ssize_t(text.size())) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
        std::fprintf(stderr, "A measurement failed (status %d)\n", status);
        std::exit(1);
    }
    return text.substr(0, text.size() - 1);
}

// The middle one; of an even count, the mean of the two in the middle.
int64_t median(std::vector<int64_t> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `runs` runs of `work`, each printing a line of numbers: the median of each number.
template <typename Work>
std::vector<int64_t> medianOf(int runs, Work work)
{
    std::vector<std::vector<int64_t>> lines;
    for (int k = 0; k < runs; ++k) {
        std::istringstream line(inChild(work));
        lines.emplace_back();
        for (int64_t number; line >> number;) lines.back().push_back(number);
        if (lines.back().size() != lines.front().size()) {
            std::fprintf(stderr, "Run %d measured %zu numbers, run 1 %zu\n", k + 1, lines.back().size(),
                         lines.front().size());
            std::exit(1);
        }
    }
    std::vector<int64_t> result;
    for (size_t i = 0; i < lines.front().size(); ++i) {
        std::vector<int64_t> column;
        for (const auto& line : lines) column.push_back(line[i]);
        result.push_back(median(column));
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.inc [--runs K] [width...]\n", argv[0]);
        return 2;
    }
    int runs = 3;
    std::vector<uint32_t> widths;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else widths.push_back(uint32_t(std::atoi(argv[i])));
    }
    if (widths.empty()) widths = {800, 1920};

    const int64_t fastForward = medianOf(runs, measureFastForward)[0], music = medianOf(runs, measureMusic)[0];
    std::fprintf(stderr, "fast-forward: %lld us a frame, music: %lld us a frame\n", (long long)fastForward,
                 (long long)music);
    std::ostringstream table;
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    table << "// Written by build/exportcost_bench on " << date << ": CPU microseconds of an export\n"
          << "// (.mp4, default anti-aliasing, no sound, seed 7) with Mesa's llvmpipe. Per picture size:\n"
          << "// {width, height, loading, fast-forward a frame, music a frame, {a frame of each 12-frame\n"
          << "// interval}}, each the median of " << runs << " runs.\n";
    for (uint32_t width : widths) {
        const std::vector<int64_t> m = medianOf(runs, [width] { return measure(width); });
        std::fprintf(stderr, "%lldx%lld: loading %lld us\n", (long long)m[0], (long long)m[1], (long long)m[2]);
        if (m.size() != 3 + DEMO_FRAMES / GOP_FRAMES) {
            std::fprintf(stderr, "%zu intervals measured, not %u\n", m.size() - 3, DEMO_FRAMES / GOP_FRAMES);
            return 1;
        }
        table << "{" << m[0] << ", " << m[1] << ", " << m[2] << ", " << fastForward << ", " << music << ", {";
        for (size_t i = 3; i < m.size(); ++i) table << ((i - 3) % 10 ? " " : "\n    ") << m[i] << ",";
        table << "\n}},\n";
    }
    std::ofstream(argv[1]) << table.str();
    return 0;
}

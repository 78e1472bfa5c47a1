// What the next run to a name removes of the partial files that runs before it left: this
// machine's files of runs that are gone, never a live run's, never a file without the mark
// (another program's, a kept video), never another machine's, which it lists instead. And what
// a signal removes.
#include "export/partialfile.h"

#include "app/interrupt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PartialFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/partialfile-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const std::string probe = (dir / "probe").string();
        std::ofstream(probe) << "";
        marks = setxattr(probe.c_str(), PartialFile::MARK, "x", 1, 0) == 0;
        fs::remove(probe);
    }
    void TearDown() override
    {
        for (int fd : held) close(fd);
        fs::remove_all(dir);
    }

    // The files a run to dir/video leaves when it is killed outright: a child makes them and
    // ends without a word, as SIGKILL ends a run.
    std::vector<std::string> killedRun(const std::string& video, bool withDataFile)
    {
        const std::vector<std::string> before = files();
        const pid_t child = fork();
        if (child == 0) {
            PartialFile file((dir / video).string(), withDataFile);
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        std::vector<std::string> made;
        for (const std::string& name : files())
            if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
        return made;
    }

    // A file of that name with `mark` (none: unmarked).
    std::string leave(const std::string& name, const std::string& mark)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << "frames";
        if (!mark.empty()) setxattr(path.c_str(), PartialFile::MARK, mark.data(), mark.size(), 0);
        return name;
    }

    // Locks the file as its live run would.
    void hold(const std::string& name)
    {
        held.push_back(open((dir / name).c_str(), O_RDWR));
        flock(held.back(), LOCK_EX);
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> paths(std::vector<std::string> names) const
    {
        for (std::string& name : names) name = (dir / name).string();
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::vector<int> held;
    bool marks = false;   // the folder's file system keeps extended attributes
};

TEST_F(PartialFileTest, GoneRunsOfThisMachineAreRemovedNothingElse)
{
    if (!marks) GTEST_SKIP() << "the file system of /tmp keeps no extended attributes";
    const std::string tag = PartialFile::hostTag();
    // Other names' files. (Each run sweeps before it starts: the killed ones come last.)
    const std::string piece = killedRun("v.mp4.piece-0-of-2", false).at(0);
    const std::string other = killedRun("w.mp4", false).at(0);
    // A run of this machine whose data file alone is locked lives, and keeps both.
    const std::vector<std::string> live = killedRun("v.mp4", true);
    ASSERT_EQ(live.size(), 2u);
    hold(live[1]);
    // A killed MP4 export: the partial file and its data file.
    const std::vector<std::string> killed = killedRun("v.mp4", true);
    ASSERT_EQ(killed.size(), 2u);
    // Another machine's runs, live or gone: this one cannot tell.
    const std::string there = "node7 0123456789abcdef0123456789abcdef\n";
    const std::string liveThere = leave("v.mp4.partial-node7-eeeeee", there + "v.mp4.partial-node7-eeeeee\ninode 1");
    hold(liveThere);
    const std::string goneThere = leave("v.mp4.partial-node7-ffffff", there + "v.mp4.partial-node7-ffffff\ninode 2");
    // Without the mark: a user's file of a partial's name, or of a run's own.
    const std::string users = leave("v.mp4.partial-edit.mkv", "");
    const std::string unmarked = leave("v.mp4.partial-" + tag + "-gggggg", "");

    const PartialFile::Leftovers found = PartialFile::removeLeftovers((dir / "v.mp4").string());
    EXPECT_EQ(sorted(found.removed), paths(killed));
    EXPECT_EQ(sorted(found.elsewhere), paths({liveThere, goneThere}));
    const std::vector<std::string> kept{liveThere, goneThere, users, unmarked, piece, other};
    std::vector<std::string> left = kept;
    left.insert(left.end(), live.begin(), live.end());
    EXPECT_EQ(files(), sorted(left));

    // A new run to the name removes the live run's files once it is gone, then adds its own,
    // named for this machine, and a live run's to the next one.
    for (int fd : held) close(fd);
    held.clear();
    {
        PartialFile file((dir / "v.mp4").string(), true);
        EXPECT_EQ(file.name().rfind((dir / ("v.mp4.partial-" + tag + "-")).string(), 0), 0u) << file.name();
        left = kept;
        left.push_back(fs::path(file.name()).filename().string());
        left.push_back(fs::path(file.dataName()).filename().string());
        EXPECT_EQ(files(), sorted(left));
        EXPECT_TRUE(PartialFile::removeLeftovers((dir / "v.mp4").string()).removed.empty());
    }
    EXPECT_EQ(files(), sorted(kept));
}

// A complete video that cannot take its name is kept under its partial name, and no later run
// removes it.
TEST_F(PartialFileTest, KeptVideoLosesTheMark)
{
    if (!marks) GTEST_SKIP() << "the file system of /tmp keeps no extended attributes";
    const std::string video = (dir / "k.mkv").string();
    std::string kept;
    {
        PartialFile file(video, false);
        kept = file.name();
        ASSERT_EQ(file.checkOnDisk(0), "");
        fs::create_directories(dir / "k.mkv" / "busy");
        EXPECT_THROW(file.takeName(), std::exception);
    }
    EXPECT_EQ(getxattr(kept.c_str(), PartialFile::MARK, nullptr, 0), -1);
    EXPECT_TRUE(PartialFile::removeLeftovers(video).removed.empty());
    EXPECT_TRUE(fs::exists(kept));
}

// A signal removes the partial files at once, well before the watchdog ends the run, and then
// the video never takes its name; a video that took its name first is kept whatever follows.
TEST_F(PartialFileTest, ASignalRemovesThePartialFilesAtOnceButNeverTheVideo)
{
    const std::string video = (dir / "s.mp4").string();
    // The exit status of a run that takes the signal before or after the video takes its name.
    const auto run = [&](bool signalFirst) {
        const pid_t child = fork();
        if (child == 0) {
            catchInterrupts();
            PartialFile file(video, true);
            if (signalFirst) {
                raise(SIGTERM);
                while (fs::exists(file.name()) || fs::exists(file.dataName())) {
                }
                _exit(file.checkOnDisk(0).empty() && !file.takeName() ? 0 : 1);
            }
            if (!file.checkOnDisk(0).empty() || !file.takeName()) _exit(1);
            raise(SIGTERM);
            for (;;) pause();   // until the watchdog ends it
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    const int cut = run(true);
    EXPECT_TRUE(WIFEXITED(cut) && WEXITSTATUS(cut) == 0) << "status " << cut;
    EXPECT_EQ(files(), std::vector<std::string>{});
    const int whole = run(false);
    EXPECT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 128 + SIGTERM) << "status " << whole;
    EXPECT_EQ(files(), std::vector<std::string>{"s.mp4"});
}

TEST(PartialFileTags, DistinctHostNamesGetDistinctTags)
{
    EXPECT_EQ(PartialFile::tagOf("node-7.farm"), "node-7.farm");
    EXPECT_NE(PartialFile::tagOf("n\xc5\x93ud 7/x"), PartialFile::tagOf("n__ud_7_x"));
    EXPECT_NE(PartialFile::tagOf("a_b"), PartialFile::tagOf("a b"));
    EXPECT_NE(PartialFile::tagOf(""), PartialFile::tagOf("_"));
    for (const char* host : {"n\xc5\x93ud 7/x", "n__ud_7_x", "a/b"})
        EXPECT_EQ(PartialFile::tagOf(host).find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
                  std::string::npos)
            << host;
}

} // namespace

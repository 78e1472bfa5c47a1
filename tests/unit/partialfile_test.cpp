// What the next run to a name removes of the partial files that runs before it left: this
// machine's files of runs that are gone, never a live run's, never a file without the mark
// (another program's, a kept video), never another machine's, which it lists instead.
#include "export/partialfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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

    // A file left in dir, marked by `machine` (none: unmarked), locked by a live run when `live`.
    std::string leave(const std::string& name, const std::string& machine, bool live = false)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << "frames";
        if (!machine.empty()) setxattr(path.c_str(), PartialFile::MARK, machine.data(), machine.size(), 0);
        if (live) {
            held.push_back(open(path.c_str(), O_RDWR));
            flock(held.back(), LOCK_EX);
        }
        return name;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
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
    const std::string here = PartialFile::machine();
    const std::string tag = PartialFile::hostTag();
    // A killed MP4 export of this machine: the partial file and its data file.
    leave("v.mp4.partial-" + tag + "-aaaaaa", here);
    leave("v.mp4.partial-" + tag + "-aaaaaa-databbbbbb", here);
    // A live run of this machine whose data file alone is locked keeps both.
    const std::string liveHere = leave("v.mp4.partial-" + tag + "-cccccc", here);
    const std::string liveData = leave("v.mp4.partial-" + tag + "-cccccc-datadddddd", here, true);
    // Another machine's runs, live or gone: this one cannot tell.
    const std::string there = "node7 0123456789abcdef0123456789abcdef";
    const std::string liveThere = leave("v.mp4.partial-node7-eeeeee", there, true);
    const std::string goneThere = leave("v.mp4.partial-node7-ffffff", there);
    // Files without the mark: a user's own, a video kept under its partial name, one whose
    // name alone says it is this machine's.
    const std::string users = leave("v.mp4.partial-edit.mkv", "");
    const std::string unmarked = leave("v.mp4.partial-" + tag + "-gggggg", "");
    // Other names' files.
    const std::string piece = leave("v.mp4.piece-0-of-2.partial-" + tag + "-iiiiii", here);
    const std::string other = leave("w.mp4.partial-" + tag + "-jjjjjj", here);

    const PartialFile::Leftovers found = PartialFile::removeLeftovers((dir / "v.mp4").string());
    EXPECT_EQ(sorted(found.removed), sorted({(dir / ("v.mp4.partial-" + tag + "-aaaaaa")).string(),
                                             (dir / ("v.mp4.partial-" + tag + "-aaaaaa-databbbbbb")).string()}));
    EXPECT_EQ(sorted(found.elsewhere), sorted({(dir / liveThere).string(), (dir / goneThere).string()}));
    EXPECT_EQ(files(), sorted({liveHere, liveData, liveThere, goneThere, users, unmarked, piece, other}));

    // A new run to the name removes the live run's files once it is gone, then adds its own,
    // marked, named for this machine, and a live run's to the next one.
    for (int fd : held) close(fd);
    held.clear();
    {
        PartialFile file((dir / "v.mp4").string(), true);
        EXPECT_EQ(file.name().rfind((dir / ("v.mp4.partial-" + tag + "-")).string(), 0), 0u) << file.name();
        char mark[512];
        const ssize_t length = getxattr(file.dataName().c_str(), PartialFile::MARK, mark, sizeof mark);
        EXPECT_EQ(std::string(mark, size_t(std::max<ssize_t>(0, length))), here);
        EXPECT_EQ(files(), sorted({fs::path(file.name()).filename().string(), fs::path(file.dataName()).filename().string(),
                                   liveThere, goneThere, users, unmarked, piece, other}));
        EXPECT_TRUE(PartialFile::removeLeftovers((dir / "v.mp4").string()).removed.empty());
    }
    EXPECT_EQ(files(), sorted({liveThere, goneThere, users, unmarked, piece, other}));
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

// What the next run to a name removes of the partial files that runs before it left: files of
// runs that are gone, never those of a live run, on this machine or another.
#include "export/partialfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    }
    void TearDown() override
    {
        for (int fd : held) close(fd);
        fs::remove_all(dir);
    }

    // A file left in dir, `age` old, locked by a live run when `live`.
    std::string leave(const std::string& name, bool live, std::chrono::seconds age = std::chrono::seconds(0))
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << "frames";
        const timespec then[2] = {{time(nullptr) - age.count(), 0}, {time(nullptr) - age.count(), 0}};
        utimensat(AT_FDCWD, path.c_str(), then, 0);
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

    fs::path dir;
    std::vector<int> held;
};

TEST_F(PartialFileTest, GoneRunsAreRemovedLiveOnesKept)
{
    const std::string here = PartialFile::hostTag();
    const auto old = PartialFile::LEFTOVER_AGE + std::chrono::minutes(1);
    // A killed MP4 export of this machine: the partial file and its data file.
    leave("v.mp4.partial-" + here + "-aaaaaa", false);
    leave("v.mp4.partial-" + here + "-aaaaaa-databbbbbb", false);
    // A live run of this machine whose data file alone is locked keeps both.
    const std::string liveHere = leave("v.mp4.partial-" + here + "-cccccc", false);
    const std::string liveData = leave("v.mp4.partial-" + here + "-cccccc-datadddddd", true);
    // Another machine's runs: a live one, even long still; a gone one only once it is old.
    const std::string liveThere = leave("v.mp4.partial-node7-eeeeee", true, old);
    const std::string freshThere = leave("v.mp4.partial-node7-ffffff", false);
    leave("v.mp4.partial-node7-gggggg", false, old);
    // Before runs named their machine.
    leave("v.mp4.partial-hhhhhh", false, old);
    // Other names' files.
    const std::string piece = leave("v.mp4.piece-0-of-2.partial-" + here + "-iiiiii", false);
    const std::string other = leave("w.mp4.partial-" + here + "-jjjjjj", false);

    const auto removed = PartialFile::removeLeftovers((dir / "v.mp4").string());
    EXPECT_EQ(removed.size(), 4u);
    std::vector<std::string> kept{liveHere, liveData, liveThere, freshThere, piece, other};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(files(), kept);

    // A new run to the name removes them too, then adds its own file, named for this machine.
    for (int fd : held) close(fd);
    held.clear();
    {
        PartialFile file((dir / "v.mp4").string(), true);
        EXPECT_EQ(file.name().rfind((dir / ("v.mp4.partial-" + here + "-")).string(), 0), 0u) << file.name();
        std::vector<std::string> now{fs::path(file.name()).filename().string(),
                                     fs::path(file.dataName()).filename().string(), freshThere, piece, other};
        std::sort(now.begin(), now.end());
        EXPECT_EQ(files(), now);
        // Its own files are a live run's to the next one.
        EXPECT_TRUE(PartialFile::removeLeftovers((dir / "v.mp4").string()).empty());
    }
    EXPECT_EQ(files(), (std::vector<std::string>{freshThere, piece, other}));
}

} // namespace

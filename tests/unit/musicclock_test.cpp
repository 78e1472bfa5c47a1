// Choosing the run's clock, in a process without a sound device. The choice with a working
// device is covered under the harness (tests/gl/velmoplayer_play_test.cpp).
#include "timeline/musicclock.h"

#include "core/clock.h"
#include "core/fatalerror.h"
#include "support/gstnosound.h"
#include "timeline/runflags.h"
#include "timeline/silentclock.h"
#include "timeline/velmoplayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

class MusicClockChoice : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test runs without a sound device.
    static void SetUpTestSuite() { initGstreamerWithoutSound(); }

    void SetUp() override
    {
        running = true;
        globalTime = 0;
        // Includes the process id so that concurrent runs do not share the file.
        module = std::string(P_tmpdir) + "/velmo-musicclock-test-"
                 + std::to_string(getpid()) + ".xm";
        std::ofstream(module, std::ios::binary) << "Extended Module: not really";
    }

    void TearDown() override
    {
        // The silent-clock test clears running, so it is set back here.
        std::remove(module.c_str());
        running = true;
        globalTime = 0;
    }

    std::string module;
};

} // namespace

TEST_F(MusicClockChoice, GstreamerOffGivesTheSilentClockWithoutTouchingTheFile)
{
    testing::internal::CaptureStdout();
    // With the first argument false, no output is printed and a SilentClock is returned, even for
    // a path that does not exist.
    auto clock = makeMusicClock(false, "/nonexistent/music.xm");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(dynamic_cast<SilentClock*>(clock.get()), nullptr);
}

TEST_F(MusicClockChoice, MissingMusicIsFatalAndNamesTheFile)
{
    testing::internal::CaptureStdout();
    try {
        makeMusicClock(true, "/nonexistent/music.xm");
        ADD_FAILURE() << "no error for a missing music file";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/music.xm"), std::string::npos)
            << e.what();
    }
    // Checked before anything is built.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MusicClockChoice, DirectoryOrEmptyFileIsNoMusic)
{
    // A directory is refused, and so is an empty file once the module is truncated.
    EXPECT_THROW(makeMusicClock(true, P_tmpdir), FatalError);
    std::ofstream(module, std::ios::trunc);
    EXPECT_THROW(makeMusicClock(true, module), FatalError);
}

TEST_F(MusicClockChoice, NoSoundDeviceSaysSoAndPlaysSilently)
{
    testing::internal::CaptureStdout();
    auto clock = makeMusicClock(true, module);
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string line = "No sound device: the demo plays silently (alsa-output: ";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // The device's reason appears inside the parentheses, so only the start and end of the line
    // are fixed.
    EXPECT_EQ(out.substr(out.size() - 3), ").\n") << out;
    ASSERT_NE(dynamic_cast<SilentClock*>(clock.get()), nullptr);

    // The silent clock runs the demo to its end.
    globalTime = 200;
    clock->play();
    // 100 short of DEMO_LENGTH / 1'000'000 after play started, the demo is still running. The next
    // 100 reach the end and clear running.
    globalTime += DEMO_LENGTH / 1'000'000 - 100;
    clock->updatePosition();
    EXPECT_TRUE(running);
    globalTime += 100;
    clock->updatePosition();
    EXPECT_FALSE(running);
}

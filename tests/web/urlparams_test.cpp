// The page's address as its switches: values, decoding, and a message naming the parameter for
// everything the page cannot take.
#include <gtest/gtest.h>

#include <string>

#include "core/fatalerror.h"
#include "web/urlparams.h"

namespace {

// The message parsePageQuery throws, or "" when it takes the query.
std::string refusal(const std::string& query)
{
    // Only FatalError is caught, so any other exception still fails the test that called this.
    try {
        parsePageQuery(query);
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

TEST(PageQuery, NothingGivenIsThePlainDemo)
{
    // A missing leading "?", a lone "?" and an empty pair between separators all leave every
    // option at its default.
    for (const char* query : {"", "?", "?&"}) {
        const PageOptions o = parsePageQuery(query);
        EXPECT_FALSE(o.seed.has_value()) << query;
        EXPECT_EQ(o.stretch, Stretch{}) << query;
        EXPECT_FLOAT_EQ(o.aspect, 2.35f) << query;
        EXPECT_EQ(o.antialias, 0u) << query;
        EXPECT_FALSE(o.frame.has_value()) << query;
        EXPECT_EQ(o.width, 800u) << query;
    }
}

TEST(PageQuery, ReadsEverySwitch)
{
    const PageOptions o = parsePageQuery("?seed=7&from=12.5&to=20&aspect=1.85&antialias=4");
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.stretch.first, 312u);   // 12.5 s is frame 312.5, taken down
    // 20 s gives frame 500 and 12.5 s gives 312.5, so the query is read at 25 frames a second.
    EXPECT_EQ(o.stretch.end, 500u);
    EXPECT_FLOAT_EQ(o.aspect, 1.85f);
    EXPECT_EQ(o.antialias, 4u);

    // The leading "?" is optional, and frame takes negative numbers within its range.
    const PageOptions f = parsePageQuery("frame=-11&w=1920&seed=7");
    EXPECT_EQ(f.frame, -11);
    EXPECT_EQ(f.width, 1920u);
}

TEST(PageQuery, DecodesTheAddressAndTakesTheLastOfARepeatedParameter)
{
    // Percent-escapes are decoded in both names and values before they are read.
    EXPECT_FLOAT_EQ(parsePageQuery("?aspect=%32.0").aspect, 2.0f);
    EXPECT_EQ(parsePageQuery("?%73eed=5").seed, 5u);
    // Of repeated parameters, the later one wins.
    EXPECT_EQ(parsePageQuery("?seed=1&seed=2").seed, 2u);
    EXPECT_EQ(parsePageQuery("?antialias=1").antialias, 0u);   // one sample is none
}

TEST(PageQuery, NamesTheParameterAndTheValueItCannotTake)
{
    EXPECT_EQ(refusal("?seed=abc"), "Bad value for seed: \"abc\" is not an unsigned 32-bit integer");
    // The message quotes the decoded value, not the escape.
    EXPECT_EQ(refusal("?seed=%2D1"), "Bad value for seed: \"-1\" is not an unsigned 32-bit integer");
    EXPECT_EQ(refusal("?aspect=0"), "Bad value for aspect: \"0\" is not a positive number");
    EXPECT_EQ(refusal("?aspect=wide"), "Bad value for aspect: \"wide\" is not a number");
    EXPECT_EQ(refusal("?antialias=3"), "Bad value for antialias: \"3\" is not 0, 2, 4 or 8");
    // "+" is read as a space, as in a form-encoded query.
    EXPECT_EQ(refusal("?from=1+s"), "Bad value for from: \"1 s\" is not a number of seconds");
    // The two values sit just outside the inclusive range -24 to 4199.
    EXPECT_EQ(refusal("?frame=4200"), "Bad value for frame: \"4200\" is not a frame of the demo, -24 to 4199");
    EXPECT_EQ(refusal("?frame=-25"), "Bad value for frame: \"-25\" is not a frame of the demo, -24 to 4199");
    EXPECT_EQ(refusal("?frame=1&w=0"), "Bad value for w: \"0\" is not a width from 1 to 8192 pixels");
    EXPECT_EQ(refusal("?seed"), "The parameter seed needs a value, as in seed=...");
    // A NUL would cut the message short where the page shows it.
    EXPECT_EQ(refusal("?seed=%00abc"), "Bad value for seed: \"\\x00abc\" is not an unsigned 32-bit integer");
    // With frame given, 800 / 1000 = 0.8 pixels high is refused; the same aspect without frame is
    // accepted further down.
    EXPECT_EQ(refusal("?frame=1&aspect=1000"),
              "Bad value for aspect: \"1000\" makes a frame 800 pixels wide (w's default) less than a pixel high");
    // 2 / 2.35 is about 0.85 pixels, under one.
    EXPECT_EQ(refusal("?frame=1&w=2"), "Bad value for w: a frame 2 pixels wide is less than a pixel high at the aspect 2.35");
    EXPECT_EQ(refusal("?aspect=1000"), "") << "the playing page letterboxes whatever the aspect";
}

// Links arrive with what other sites add: the page plays on, and points out only what looks
// like its own switch mistyped.
TEST(PageQuery, GoesOnWithoutParametersItDoesNotKnow)
{
    const PageOptions shared = parsePageQuery("?seed=7&fbclid=IwAR3x&utm_source=news&utm_medium=social&gclid=Cj0&ref=hn");
    EXPECT_EQ(shared.seed, 7u);
    EXPECT_TRUE(shared.notices.empty()) << shared.notices.front();

    // One notice comes for each mistyped switch, in query order, and the suggestions ignore case
    // (Frm, W). The bare "x" gives no notice.
    const PageOptions typo = parsePageQuery("?sed=7&Frm=3&antialais=2&x&W=5");
    ASSERT_EQ(typo.notices.size(), 4u);
    EXPECT_EQ(typo.notices[0], "The address has sed, which the page does not know: did you mean seed? It plays without it.");
    EXPECT_NE(typo.notices[1].find("did you mean from?"), std::string::npos);
    EXPECT_NE(typo.notices[2].find("did you mean antialias?"), std::string::npos);
    EXPECT_NE(typo.notices[3].find("did you mean w?"), std::string::npos);
    // A parameter close to a switch is still not taken as that switch.
    EXPECT_FALSE(typo.seed.has_value());
}

TEST(PageQuery, RefusesAStretchOutsideTheDemoOrWithoutFrames)
{
    // 168.00 s at 25 frames a second is frame 4200, one past the last frame.
    EXPECT_EQ(refusal("?from=168.08"), "from=168.08 is not within the demo, which ends at 168.00 s");
    EXPECT_EQ(refusal("?from=168&to=168"), "from=168 is not within the demo, which ends at 168.00 s");
    EXPECT_EQ(refusal("?to=169"), "to=169 is not within the demo, which ends at 168.00 s");
    // 30 ms is less than one 40 ms frame, and both ends print as 10.00 s.
    EXPECT_EQ(refusal("?from=10&to=10.03"),
              "Nothing to play from 10.00 s to 10.00 s: from must be below to by one frame (40 ms) at least");
    // 167.96 s is frame 4199, the last one, so it is accepted.
    EXPECT_EQ(refusal("?from=167.96"), "");
}

TEST(PageQuery, PlaysTheLastMomentForTheEndsAddressEarlierPagesWrote)
{
    // Without to, a from at or past the end starts at the last frame, unlike the from=168&to=168
    // that is refused above.
    for (const char* end : {"?seed=7&from=168.00", "?from=168.04"}) {
        EXPECT_EQ(refusal(end), "") << end;
        EXPECT_EQ(parsePageQuery(end).stretch.first, DEMO_FRAMES - 1) << end;
    }
}

TEST(PageQuery, RefusesSwitchesThatDoNotGoTogether)
{
    EXPECT_EQ(refusal("?frame=100&from=3"), "frame draws one frame; it cannot be given with from or to");
    EXPECT_EQ(refusal("?w=1920"), "w is the width of a frame drawn with frame=N; the playing page fills the window");
}

} // namespace

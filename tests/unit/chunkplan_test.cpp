// The chunks a farm render cuts a stretch into, and the record each piece carries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/fatalerror.h"
#include "export/piece.h"
#include "timeline/chunkplan.h"

namespace {

// Every accepted count cuts the stretch once, in order, on key frames; no chunk after the first
// is shorter than 3 frames, and none but the last shorter than a key-frame interval.
TEST(ChunkPlan, CoversTheStretchOnceOnKeyFrames)
{
    // The cases are the default-constructed stretch, ranges of one and two frames, ranges of three
    // key-frame intervals plus 1, 2 and 11 frames that test where a short tail is allowed, a range
    // that does not start at 0, and 15 frames, the fewest that allow two chunks.
    const Stretch stretches[] = {{}, {150, 250}, {7, 8}, {0, 2}, {5, 5 + 12 * 3 + 1}, {5, 5 + 12 * 3 + 2},
                                 {5, 5 + 12 * 3 + 11}, {4000, 4200}, {0, 15}};
    for (const Stretch& s : stretches) {
        // The count steps by 1 up to 20 and then by 37, so large stretches stay quick while counts
        // near maxChunks are still reached. Every count tried is one that maxChunks accepts.
        for (uint32_t n = 1; n <= ChunkPlan::maxChunks(s); n += (n < 20 ? 1 : 37)) {
            for (uint32_t width : {160u, 800u, 3840u}) {
                SCOPED_TRACE(testing::Message() << s.first << "-" << s.end << " in " << n << " at " << width);
                // The height is width * 10 / 23 in integer arithmetic, so 800 gives 347 and 3840
                // gives 1669.
                const ChunkPlan plan(s, n, width, width * 10 / 23);
                ASSERT_EQ(plan.count(), n);
                uint32_t next = s.first;
                double shares = 0;
                for (uint32_t i = 0; i < n; ++i) {
                    const Stretch c = plan.chunk(i);
                    // Each chunk must start where the previous one ended, so the chunks leave no
                    // gap and never overlap.
                    ASSERT_EQ(c.first, next);
                    // Chunk starts fall a whole number of key-frame intervals after the stretch's
                    // first frame, not after frame 0.
                    EXPECT_EQ((c.first - s.first) % GOP_FRAMES, 0u);
                    EXPECT_GE(c.frames(), i > 0 ? 3u : 1u);
                    // Only the last chunk may be shorter than GOP_FRAMES. The check above adds
                    // that no chunk after the first may have fewer than 3 frames.
                    EXPECT_GE(c.frames(), i + 1 < n ? GOP_FRAMES : 1u);
                    EXPECT_GT(plan.share(i), 0.0);
                    shares += plan.share(i);
                    next = c.end;
                }
                EXPECT_EQ(next, s.end);
                // The shares are fractions of the whole render's estimated work, so they must add
                // up to 1 within rounding.
                EXPECT_NEAR(shares, 1.0, 1e-9);
            }
        }
    }
}

TEST(ChunkPlan, ShortTailsStayWithTheChunkBefore)
{
    // The default stretch allows up to 350 chunks.
    EXPECT_EQ(ChunkPlan::maxChunks({}), 350u);
    EXPECT_EQ(ChunkPlan::maxChunks({0, 1}), 1u);
    // With 14 frames a second chunk would start at frame 12 and hold only 2 frames, fewer than 3,
    // so one chunk is the most. With 15 frames it would hold 3, so two are allowed.
    EXPECT_EQ(ChunkPlan::maxChunks({0, 14}), 1u);
    EXPECT_EQ(ChunkPlan::maxChunks({0, 15}), 2u);
    // 86 frames: an eighth chunk would start at 100 + 84 and hold 2 frames, so the limit is 7.
    // With 87 frames the eighth chunk holds 3, so 8 are allowed.
    EXPECT_EQ(ChunkPlan::maxChunks({100, 100 + 12 * 7 + 2}), 7u);
    EXPECT_EQ(ChunkPlan::maxChunks({100, 100 + 12 * 7 + 3}), 8u);
    // The second of two chunks starts one interval in, at frame 12, and keeps the remaining 14
    // frames.
    EXPECT_EQ(ChunkPlan({0, 26}, 2, 800, 340).chunk(1), (Stretch{12, 26}));
    try {
        // Three chunks would start at 0, 12 and 24, and the last would hold 2 frames.
        ChunkPlan::checkCount({0, 26}, 3);
        FAIL() << "3 chunks of 26 frames accepted";
    } catch (const FatalError& e) {
        // The full message is compared, including the interval length and the largest allowed
        // count.
        EXPECT_STREQ(e.what(), "Cannot cut 26 frames into 3 chunks: chunks start one key-frame interval (12 frames) "
                               "apart and the last holds 3 frames at least, so 2 chunks at most");
    }
    // A count of zero is refused when the plan is built, not only through checkCount.
    EXPECT_THROW(ChunkPlan({0, 26}, 0, 800, 340), FatalError);
}

// A size no renderer can hold still gives a plan, as the largest one would be cut.
TEST(ChunkPlan, AnySizeIsPlanned)
{
    // These widths and heights fit in uint32_t but are far beyond any picture. They must cut
    // exactly as 65536x32768 does, with every share positive.
    const ChunkPlan huge({}, 16, 4'000'000'000u, 1'700'000'000u), large({}, 16, 65'536, 32'768);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(huge.chunk(i), large.chunk(i)) << i;
        EXPECT_GT(huge.share(i), 0.0) << i;
    }
}

// The demo's heavy middle (its fields and panels, 50-75 s) costs more a frame than its light
// end: its chunks hold fewer frames, and their estimated work is as even as the grid allows.
TEST(ChunkPlan, HeavyScenesGetShorterChunks)
{
    for (uint32_t width : {800u, 1920u}) {
        const ChunkPlan plan({}, 16, width, width * 10 / 23);
        // Returns the first chunk whose end lies past the frame, which is the chunk that holds it.
        auto holding = [&](uint32_t frame) {
            for (uint32_t i = 0;; ++i)
                if (plan.chunk(i).end > frame) return plan.chunk(i);
        };
        // The check is frames(1500) * 3 < frames(4000) * 2, so a heavy chunk holds less than two
        // thirds of the frames of a light one.
        EXPECT_LT(holding(1500).frames() * 3, holding(4000).frames() * 2) << width;
        double least = 1, most = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            least = std::min(least, plan.share(i));
            most = std::max(most, plan.share(i));
        }
        // The largest share is within 10% of the smallest.
        EXPECT_LT(most / least, 1.1) << width;
    }
}

// Drops the refusal reason, for tests that only check whether a record is accepted.
std::optional<Piece> parse(const std::string& comment)
{
    std::string why;
    return Piece::parse(comment, why);
}

TEST(Piece, RecordRoundTripsAndRefusesOthers)
{
    // Sixty-four lower-case hex digits, the only form of checksum that is accepted.
    const std::string sum(64, 'e');
    // The fields follow the order of the text: version, format, width, height, seed, antialias,
    // render stretch, chunk index and count, music flag, piece frames, lossless, script, checksum,
    // renderer.
    const Piece p{"1.0.0", ".mp4", 800, 340, 7, 4, Stretch{150, 4200}, 3, 16, false, Stretch{1014, 1350}, false, "on",
                  sum, "llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6)"};
    const std::string fixed = "velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=150-4200 ";
    // The renderer is the last field, and the round trip below shows that its spaces come back
    // intact.
    EXPECT_EQ(p.text(), fixed + "chunk=3/16 piece=1014-1350 lossless=no script=on sha256=" + sum + " renderer=" + p.renderer);
    const auto back = parse(p.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), p.text());
    // A record parsed back from a piece's text must count as the same render as the piece.
    EXPECT_TRUE(back->sameRender(p));
    EXPECT_EQ(back->frames, p.frames);

    // The music, a lossless render's piece, one without the scene script.
    Piece music = p;
    music.music = true;
    music.index = 0;
    // A music piece is written as chunk=music/N, with index 0 and the whole render as its frames.
    music.frames = p.render;
    EXPECT_EQ(music.text(), fixed + "chunk=music/16 piece=150-4200 lossless=no script=on sha256=" + sum + " renderer=" + p.renderer);
    Piece lossless = p;
    lossless.lossless = true;
    lossless.script = "off";
    for (const Piece& q : {music, lossless}) {
        const auto read = parse(q.text());
        ASSERT_TRUE(read) << q.text();
        EXPECT_EQ(read->text(), q.text());
        EXPECT_EQ(read->music, q.music);
        EXPECT_EQ(read->lossless, q.lossless);
        EXPECT_EQ(read->sha256, sum);
    }
    EXPECT_TRUE(music.sameRender(p));
    // The music piece still matches the render, but a lossless piece without the script does not.
    EXPECT_FALSE(lossless.sameRender(p));

    // What changes the picture parts renders; the renderer only warns; each piece has its frames.
    Piece other = p;
    other.seed = 8;
    EXPECT_FALSE(other.sameRender(p));
    other = p;
    other.script = "off";
    EXPECT_FALSE(other.sameRender(p));
    other = p;
    other.index = 4;
    other.frames = {1350, 1600};
    other.renderer = "softpipe";
    // The chunk index, the piece's frames and the renderer do not take part in sameRender.
    EXPECT_TRUE(other.sameRender(p));

    // A record of an older version ends after the chunk: it parses, its script unknown, its
    // frames the whole render's.
    const auto older = parse(fixed + "chunk=3/16");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->script, "");
    EXPECT_EQ(older->frames, p.render);
    // The older record's script is empty, which differs from "on", so it never matches a current
    // render.
    EXPECT_FALSE(older->sameRender(p));
    // One of the version before the checksums: it parses without one, which the join refuses.
    const auto unchecked = parse(fixed + "chunk=3/16 piece=1014-1350 lossless=no script=on renderer=x");
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(unchecked->sha256, "");
    // With an empty checksum, text() leaves out the sha256 field entirely.
    EXPECT_EQ(unchecked->text(), fixed + "chunk=3/16 piece=1014-1350 lossless=no script=on renderer=x");

    const std::string tail = " lossless=no script=on renderer=x";
    // Refused: empty text, the header alone, unrelated text, an index equal to the count, "sound"
    // as a chunk label, a stray trailing token, lossless=maybe, no script field, no piece field,
    // pieces outside 150-4200, an empty piece, a non-number, an empty render, and 26 frames cut
    // into 3.
    for (const std::string& bad : {std::string(""), std::string("velmo-piece"), std::string("a comment"), fixed + "chunk=16/16",
                                  fixed + "chunk=sound/16", fixed + "chunk=0/2 x", fixed + "chunk=0/2 piece=150-200 lossless=maybe script=on renderer=x",
                                  fixed + "chunk=0/2 piece=150-200 lossless=no renderer=x", fixed + "chunk=0/2" + tail,
                                  fixed + "chunk=0/2 piece=100-200" + tail, fixed + "chunk=0/2 piece=150-4201" + tail,
                                  fixed + "chunk=0/2 piece=200-200" + tail, fixed + "chunk=0/2 piece=150-20x" + tail,
                                  std::string("velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=150-150 chunk=0/1"),
                                  std::string("velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=0-26 chunk=0/3")})
        EXPECT_FALSE(parse(bad)) << bad;
}

// Numbers beyond their field or the demo, and fields that disagree, are named with what is wrong.
TEST(Piece, DamagedRecordsAreRefusedNamingTheField)
{
    const std::string head = "velmo-piece version=1.0.0 format=.mp4 ";
    const std::string tail = " piece=0-100 lossless=no script=on renderer=x";
    // Each reason is matched as a substring, so a case needs only the part of the message that
    // names the field.
    const struct { std::string record, why; } cases[] = {
        {head + "size=800x340 seed=7 antialias=4 frames=0-4294967295 chunk=0/2" + tail, "frames=0-4294967295: not frames"},
        {head + "size=800x340 seed=7 antialias=4 frames=4000-9015 chunk=0/2" + tail, "frames=4000-9015: not frames"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-4294967296 chunk=0/2" + tail, "frames=0-4294967296: not frames"},
        {head + "size=800x340 seed=4294967296 antialias=4 frames=0-200 chunk=0/2" + tail, "seed=4294967296: not an unsigned"},
        {head + "size=800x340 seed=-1 antialias=4 frames=0-200 chunk=0/2" + tail, "seed=-1: not an unsigned"},
        {head + "size=0x340 seed=7 antialias=4 frames=0-200 chunk=0/2" + tail, "size=0x340: not a picture of 1x1 to 65536x65536"},
        {head + "size=800x4294967295 seed=7 antialias=4 frames=0-200 chunk=0/2" + tail, "size=800x4294967295"},
        {head + "size=800x340 seed=7 antialias=3 frames=0-200 chunk=0/2" + tail, "antialias=3: not 0, 2, 4 or 8"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/0" + tail, "chunk=0/0: frames 0-200 are cut into 1 to 17 chunks"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/4294967295" + tail, "chunk=0/4294967295"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=2/2" + tail, "chunk=2/2: the chunks are counted from 0 to 1"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/2 piece=0-4294967295 lossless=no script=on renderer=x",
         "piece=0-4294967295: not frames F-E with F < E of the render's 0-200"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200", "no chunk field"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/2 piece=0-100 lossless=no script=on sha256=" +
             std::string(64, 'E') + " renderer=x", "sha256=EEEE"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/2 piece=0-100 lossless=no script=on sha256=" +
             std::string(63, 'e') + " renderer=x", ": not 64 lower-case hexadecimal digits"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/2 piece=0-100 lossless=no script=on sha256= renderer=x",
         "sha256=: not 64"},
        {head + "size=800x340 seed=7 antialias=4 frames=0-200 chunk=0/2 piece=0-100 lossless=no script=on sha256=" +
             std::string(64, 'e') + "g renderer=x", "not 64 lower-case"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(Piece::parse(c.record, why)) << c.record;
        EXPECT_THAT(why, ::testing::HasSubstr(c.why)) << c.record;
    }
    // No record at all is not a damaged one.
    std::string why = "x";
    EXPECT_FALSE(Piece::parse("encoded by someone", why));
    EXPECT_EQ(why, "");
}

TEST(Piece, NamesSortInOrder)
{
    // The index is zero-padded to as many digits as the count has, so 3 of 16 becomes "03".
    EXPECT_EQ(pieceName("out.mp4", 3, 16), "out.mp4.piece-03-of-16");
    EXPECT_EQ(pieceName("a/v.mkv", 0, 1), "a/v.mkv.piece-0-of-1");
    // With padding, 9 becomes "009", which sorts before "010" as text.
    EXPECT_LT(pieceName("v", 9, 100), pieceName("v", 10, 100));
    EXPECT_EQ(musicPieceName("out.mp4", 16), "out.mp4.piece-music-of-16");
}

} // namespace

// Stretches of the demo and the chunks a farm render cuts them into.
#include <gtest/gtest.h>

#include "export/piece.h"
#include "timeline/stretch.h"

namespace {

// Chunks tile the stretch in order, start on key frames and differ by one interval at most.
TEST(Stretch, ChunksTileOnKeyFrames)
{
    // The stretches cover the default-constructed one, a 100-frame stretch, a single frame, and 61
    // frames: five key-frame intervals plus one frame, so the last chunk can be a lone frame.
    for (Stretch s : {Stretch{}, Stretch{150, 250}, Stretch{7, 8}, Stretch{3, 3 + 12 * 5 + 1}}) {
        // Counts go one by one up to 20, then in steps of 97, so large counts are sampled without
        // trying every one.
        for (uint32_t n = 1; n <= s.maxChunks(); n += (n < 20 ? 1 : 97)) {
            // next is where the following chunk must begin. shortest starts at the whole length
            // and longest at 0, so the first chunk sets both.
            uint32_t next = s.first, shortest = s.frames(), longest = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const Stretch c = s.chunk(i, n);
                ASSERT_EQ(c.first, next) << s.first << "-" << s.end << " " << i << "/" << n;
                ASSERT_GT(c.end, c.first);
                // Chunk starts are counted from the stretch's first frame, not from frame 0, so a
                // stretch beginning at 150 has chunks at 150, 162 and so on.
                ASSERT_EQ((c.first - s.first) % GOP_FRAMES, 0u);
                shortest = std::min(shortest, c.frames());
                longest = std::max(longest, c.frames());
                next = c.end;
            }
            // After the last chunk, next must reach the stretch's end exactly, so no frame is left
            // over.
            EXPECT_EQ(next, s.end);
            // Chunk lengths may differ by at most GOP_FRAMES.
            EXPECT_LE(longest - shortest, GOP_FRAMES) << n;
        }
    }
    // The default stretch allows 350 chunks; frames 0 to 13 allow only 2.
    EXPECT_EQ(Stretch{}.maxChunks(), 350u);
    EXPECT_EQ((Stretch{0, 13}.maxChunks()), 2u);
}

TEST(Piece, RecordRoundTripsAndRefusesOthers)
{
    // The values are given in the record's field order: version, format, width, height, seed,
    // antialias samples, render stretch, chunk index and chunk count.
    Piece p{"1.0.0", ".mp4", 800, 340, 7, 4, Stretch{150, 4200}, 3, 16};
    p.script = "on";
    p.renderer = "llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6)";
    // The record prefix shared by every variant below. Each variant differs only from the chunk
    // field onward.
    const std::string fixed = "velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=150-4200 ";
    EXPECT_EQ(p.text(), fixed + "chunk=3/16 lossless=no script=on renderer=" + p.renderer);
    const auto back = Piece::parse(p.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), p.text());
    EXPECT_TRUE(back->sameRender(p));
    // The record keeps the whole render's stretch and the chunk number, so a parsed piece can
    // recompute its own frames.
    EXPECT_EQ(back->stretch(), p.render.chunk(3, 16));

    // The music, a lossless render's piece, one without the scene script.
    Piece music = p;
    music.music = true;
    music.index = 0;
    // For the music piece the index is written as "music" in place of a number.
    EXPECT_EQ(music.text(), fixed + "chunk=music/16 lossless=no script=on renderer=" + p.renderer);
    Piece lossless = p;
    lossless.lossless = true;
    lossless.script = "off";
    for (const Piece& q : {music, lossless}) {
        const auto read = Piece::parse(q.text());
        ASSERT_TRUE(read) << q.text();
        EXPECT_EQ(read->text(), q.text());
        EXPECT_EQ(read->music, q.music);
        EXPECT_EQ(read->lossless, q.lossless);
    }
    // The music piece and a picture piece of the same render match. A lossless render does not
    // match a lossy one.
    EXPECT_TRUE(music.sameRender(p));
    EXPECT_FALSE(lossless.sameRender(p));

    // What changes the picture parts renders; the renderer only warns.
    Piece other = p;
    other.seed = 8;
    EXPECT_FALSE(other.sameRender(p));
    other = p;
    other.script = "off";
    EXPECT_FALSE(other.sameRender(p));
    other = p;
    other.index = 4;
    other.renderer = "softpipe";
    // Chunk index and renderer do not count toward sameRender.
    EXPECT_TRUE(other.sameRender(p));

    // A record of an older version ends after the chunk: it parses, its script unknown.
    const auto older = Piece::parse(fixed + "chunk=3/16");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->script, "");
    // An unknown script does not match a record whose script is "on".
    EXPECT_FALSE(older->sameRender(p));

    // These are refused: empty text, a bare header, an index equal to the count, an unknown chunk
    // word and trailing text. So are a bad lossless value, a renderer with no script, an empty
    // stretch and two chunks over 12 frames.
    for (const std::string bad : {std::string(""), std::string("velmo-piece"), std::string("a comment"), fixed + "chunk=16/16",
                                  fixed + "chunk=sound/16", fixed + "chunk=0/2 x", fixed + "chunk=0/2 lossless=maybe script=on renderer=x",
                                  fixed + "chunk=0/2 lossless=no renderer=x",
                                  std::string("velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=150-150 chunk=0/1"),
                                  std::string("velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=0-12 chunk=0/2")})
        EXPECT_FALSE(Piece::parse(bad)) << bad;
}

TEST(Piece, NamesSortInOrder)
{
    // The index is zero-padded to match the count's width, so "03" of 16 sorts before "10" of 16
    // in plain name order.
    EXPECT_EQ(pieceName("out.mp4", 3, 16), "out.mp4.piece-03-of-16");
    EXPECT_EQ(pieceName("a/v.mkv", 0, 1), "a/v.mkv.piece-0-of-1");
    // Padding makes text order match numeric order: chunk 9 of 100 sorts before chunk 10.
    EXPECT_LT(pieceName("v", 9, 100), pieceName("v", 10, 100));
    EXPECT_EQ(musicPieceName("out.mp4", 16), "out.mp4.piece-music-of-16");
}

} // namespace

// Byzantium's copies: where each one stands and how it is turned, read from the modelview
// matrix a recording mesh sees, against transforms composed here.
#include "scene/byzantium.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/perlinnoise.h"
#include "gl/scenegl.h"

using namespace scenegl;

namespace {

// Fixture that, once per suite, builds a scratch directory holding the three bitmaps and makes it
// the working directory, and before each test puts the noise seed, globalTime and
// motionBlurSamples back to fixed values so that noise, drift and alphas repeat from test to test.
class ByzantiumTest : public WindowTest {
protected:
    // The pictures are read from ./data/ under the working directory: run in a scratch
    // directory holding three small 24-bit bitmaps.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/byzantium-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_EQ(system(("mkdir -p " + scratch + "/data").c_str()), 0);
        for (const char* name : {"4s.bmp", "5s.bmp", "f.bmp"}) {
            // Each picture is an 8 × 8, 24-bit surface filled with one colour; the tests only
            // check that a texture id is made, not what the pixels hold.
            SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 24, 0xff0000, 0xff00, 0xff, 0);
            ASSERT_NE(s, nullptr);
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 100, 50));
            ASSERT_EQ(SDL_SaveBMP(s, (scratch + "/data/" + name).c_str()), 0);
            SDL_FreeSurface(s);
        }
        // The old directory is saved before the chdir so that TearDownTestSuite can go back to it;
        // if any earlier assertion fails, the working directory is left as it was.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(scratch.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        // Changing back comes before the rm -rf, so the directory being removed is never the
        // current one.
        EXPECT_EQ(chdir(previous), 0);
        EXPECT_EQ(system(("rm -rf " + scratch).c_str()), 0);
        WindowTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        reseed(2);
        globalTime = 0;
        motionBlurSamples = 7;
    }
    void TearDown() override
    {
        // globalTime is put back because the chain test sets it to 4321 and later suites would
        // otherwise inherit that clock.
        globalTime = 0;
        motionBlurSamples = 7;
    }

    // Adds a recording mesh after the real one: it sees every copy's transform.
    static RecordingMesh& record(Byzantium& b)
    {
        // The recorder goes after the real mesh, so it is drawn under the same matrix stack as
        // each copy. The returned reference stays valid while b owns the mesh.
        auto mesh = std::make_unique<RecordingMesh>();
        RecordingMesh& r = *mesh;
        b.meshes.push_back(std::move(mesh));
        return r;
    }

    // Copies of the panel and tile variants: outer transform, then per copy a translation
    // to its row place and the copy's own turn.
    static void expectCopies(const RecordingMesh& r, const Matrix& outer, const std::vector<std::array<double, 2>>& at,
                             const std::function<Matrix(int)>& turn)
    {
        // The count is asserted first so that the indexing below cannot run past the recorded
        // matrices.
        ASSERT_EQ(r.matrices.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "copy " << i);
            // The tolerance allows for the float matrices GL records, compared with the double
            // products built here.
            expectMatrix(r.matrices[i], outer * translation(at[i][0], at[i][1], 0) * turn(static_cast<int>(i)), 2e-4);
        }
    }

    static std::string scratch;
    static char previous[4096];
};

std::string ByzantiumTest::scratch;
char ByzantiumTest::previous[4096];

}  // namespace

TEST_F(ByzantiumTest, VariantsBuildTheirMeshAndTexture)
{
    // Expected build per variant: corner is the rectangle's half-extent (right() is corner, up()
    // is -corner); variant 7 must match variant 0.
    const struct {
        uint32_t variant;
        float corner;
        int32_t layers;
        bool textured, blur;
    } cases[] = {{0, 20, 5, true, true}, {1, 20, 10, true, true}, {2, 1.5f, 5, true, true},
                 {3, 1, 100, false, false}, {7, 20, 5, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        Byzantium b(c.variant);
        EXPECT_EQ(b.variant, c.variant);
        EXPECT_EQ(b.layerCount, c.layers);
        EXPECT_EQ(b.motionBlur, c.blur);
        ASSERT_EQ(b.meshes.size(), 1u);
        const Mesh& m = *b.meshes[0];
        EXPECT_EQ(m.type, RECTANGLE);
        EXPECT_EQ(m.right(), c.corner);
        EXPECT_EQ(m.up(), -c.corner);
        EXPECT_EQ(m.r(), 0.1f);
        EXPECT_EQ(m.g(), 0.1f);
        EXPECT_EQ(m.b(), 0.1f);
        EXPECT_EQ(m.a(), 1.0f);
        EXPECT_TRUE(m.isBlended());
        EXPECT_EQ(m.isTextured(), c.textured);
        EXPECT_EQ(static_cast<bool>(b.layerTexture), c.textured);
        if (c.textured) {
            EXPECT_NE(b.layerTexture->id, 0u) << "bitmap not loaded";
            EXPECT_EQ(m.texture(), b.layerTexture.get());
        }
    }
}

TEST_F(ByzantiumTest, PanelsStandInRowsAndTiltCopyByCopy)
{
    Byzantium b(0);
    RecordingMesh& r = record(b);
    b.position.set(1, -2, 3);
    b.rotation.set(10, 20, 30);
    // Comparing the stack depth before and after render checks that its pushes and pops balance.
    const GLint depth = modelviewDepth();
    b.render(7);
    EXPECT_EQ(modelviewDepth(), depth);
    // Outer rotation order x, y, z; each copy turns 12.652 degrees more about (1, 1, 1).
    const Matrix outer = translation(1, -2, 3) * rotation(10, 1, 0, 0) * rotation(20, 0, 1, 0) * rotation(30, 0, 0, 1);
    // The row is spaced 12.652 apart and centred on zero: -31.63 is -2.5 × 12.652, then -1.5, -0.5
    // and 0.5 spacings, and the fifth copy sits one spacing up. Copy 2, for example, turns 2 ×
    // 12.652 + 10 = 35.304 degrees.
    expectCopies(r, outer, {{-31.63, 0}, {-18.978, 0}, {-6.326, 0}, {6.326, 0}, {0, 12.652}},
                 [](int i) { return rotation(i * 12.652 + 10, 1, 1, 1); });
    EXPECT_EQ(r.alphas, std::vector<float>(5, 1.0f));
}

TEST_F(ByzantiumTest, VariantOneHasTwoSpacingsPerRow)
{
    Byzantium b(1);
    RecordingMesh& r = record(b);
    b.position.set(0, 0, 0);
    b.rotation.set(0, 0, 0);
    b.render(1);
    const double s = 12.652;
    // Ten copies: seven in a row from -5s to s, two at height s and one at 2s. With the rotation
    // at zero, copy i turns i × s degrees.
    expectCopies(r, identity(),
                 {{-5 * s, 0}, {-4 * s, 0}, {-3 * s, 0}, {-2 * s, 0}, {-s, 0}, {0, 0}, {s, 0}, {0, s}, {s, s}, {0, 2 * s}},
                 [s](int i) { return rotation(i * s, 1, 1, 1); });
    // With render(1), every copy of variant 1 is drawn at 1/7 opacity.
    for (float a : r.alphas)
        EXPECT_FLOAT_EQ(a, 1 / 7.0f);
}

TEST_F(ByzantiumTest, AnyVariantAboveThreeDrawsLikeZero)
{
    Byzantium zero(0), seven(7);
    RecordingMesh& r0 = record(zero);
    RecordingMesh& r7 = record(seven);
    for (Byzantium* b : {&zero, &seven}) {
        b->position.set(4, 5, 6);
        b->rotation.set(7, 8, 9);
        b->render(3);
    }
    // The matrices are compared exactly, so variant 7 must take variant 0's path step for step,
    // not just come out close.
    ASSERT_EQ(r7.matrices.size(), r0.matrices.size());
    for (size_t i = 0; i < r0.matrices.size(); ++i)
        EXPECT_EQ(r7.matrices[i], r0.matrices[i]) << i;
    EXPECT_EQ(r7.alphas, r0.alphas);
}

TEST_F(ByzantiumTest, TilesFormAColumnEachTurnedAboutItsCentre)
{
    Byzantium b(2);
    RecordingMesh& r = record(b);
    b.position.set(1, 2, 3);
    b.rotation.set(40, 50, 60);  // z is not used by the tiles
    b.render(7);
    // Tiles are stacked 0.4 apart in y under the position alone. Every tile gets the same x-then-y
    // turn, whatever its index.
    expectCopies(r, translation(1, 2, 3), {{0, 0}, {0, 0.4}, {0, 0.8}, {0, 1.2}, {0, 1.6}},
                 [](int) { return rotation(40, 1, 0, 0) * rotation(50, 0, 1, 0); });
}

TEST_F(ByzantiumTest, NoLayersDrawNothingButKeepTheStack)
{
    Byzantium b(0);
    RecordingMesh& r = record(b);
    // With zero layers no copy is drawn, yet the stack must still come back to its depth.
    b.layerCount = 0;
    const GLint depth = modelviewDepth();
    b.render(7);
    EXPECT_TRUE(r.matrices.empty());
    EXPECT_EQ(modelviewDepth(), depth);
}

TEST_F(ByzantiumTest, ChainLinksBuildOnEachOtherAndStepUpAfterTwentyOneAdditions)
{
    Byzantium b(3);
    RecordingMesh& r = record(b);
    b.position.set(0.5f, -1, 2);
    b.rotation.set(15, 25, 35);
    globalTime = 4321;
    const GLint depth = modelviewDepth();
    b.processFrame(1);  // no motion blur: drawn once
    EXPECT_EQ(modelviewDepth(), depth);
    ASSERT_EQ(r.matrices.size(), 100u);
    EXPECT_EQ(r.alphas, std::vector<float>(100, 1.0f));

    // The processFrame drift comes first; render(0) starts from it.
    const double t = 4321.0, t2 = 4321.0 * 0.8, z = 2.0;
    // The drift scale is (z × 5 + 1) × 0.01, which is 0.11 for z = 2. The y drift samples noise at
    // 0.8 of the time, so the two axes move apart.
    const double dx = (z * 5 + 1) * 0.01 * noise(static_cast<float>((t + 10.5863) * 0.0007), static_cast<float>((t + 10.7482) * 0.0007));
    const double dy = (z * 5 + 1) * 0.01 * noise(static_cast<float>((t2 + 10.2863) * 0.0007), static_cast<float>((t2 + 10.4482) * 0.0007));
    Matrix m = translation(dx, dy, 0) * translation(0.5, -1, 2) * rotation(15, 1, 0, 0) * rotation(25, 0, 1, 0) *
               rotation(35, 0, 0, 1);
    double y = 0;
    for (int i = 0; i < 100; ++i) {
        // Each link's noise is sampled at i + globalTime. The link adds n + 0.5 to x and turns (n
        // + 0.5) × 250 degrees on top of every earlier link, since m accumulates.
        const double n = noise(static_cast<float>((i + 4321) / 5.273), static_cast<float>((i + 4321) / 5.34789));
        m = m * translation(n + 0.5, y, 0) * rotation((n + 0.5) * 250, 1, 1, 1);
        SCOPED_TRACE(::testing::Message() << "link " << i);
        // The tolerance is looser than in expectCopies because error builds up over up to 100
        // chained products.
        expectMatrix(r.matrices[i], m, 2e-3);
        // The row steps once x has had 21 additions of 0.152 (20 * 0.152 falls just short
        // in single precision).
        if (i == 20 || i == 41 || i == 62 || i == 83)
            y += 0.152;
    }
}

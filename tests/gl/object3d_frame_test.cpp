// One frame of an object: drift, motion-blur sub-frames, alpha per sub-frame, the
// x-z-y rotation order, children, and a real red Button on the screen.
#include "scene/object3d.h"

#include <memory>
#include <string>
#include <vector>

#include "app/input.h"
#include "core/clock.h"
#include "core/perlinnoise.h"
#include "gl/scenegl.h"
#include "scene/button.h"

using namespace scenegl;

namespace {

// Logs its idle and render calls into a shared list, tagged with its name.
class Probe : public Object3D {
public:
    Probe(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    // Logs pass through std::to_string, which prints a float with six decimals (40 becomes
    // 40.000000), so idleOf and renderOf build strings the same way for the logs to compare equal.
    void idle(float dt) override { log.push_back(name + " idle " + std::to_string(dt)); }
    void render(uint32_t sample) override { log.push_back(name + " render " + std::to_string(sample)); }
    std::string name;
    std::vector<std::string>& log;
};

std::string idleOf(const std::string& name, float dt) { return name + " idle " + std::to_string(dt); }
std::string renderOf(const std::string& name, uint32_t s) { return name + " render " + std::to_string(s); }

// Records the modelview matrix at each render: the drift translation is all there is.
class MatrixProbe : public Object3D {
public:
    void idle(float) override {}
    void render(uint32_t) override { seen.push_back(modelview()); }
    std::vector<Matrix> seen;
};

class Object3DFrameTest : public WindowTest {
protected:
    // Resets the globals that processFrame reads (noise seed, global time, sample count, tick
    // length and arrow keys), so each test starts from seven sub-frames of one tick.
    void SetUp() override
    {
        WindowTest::SetUp();
        reseed(2);
        globalTime = 0;
        motionBlurSamples = 7;
        motionBlurTicks = 1;
        upKey = downKey = leftKey = rightKey = false;
    }
    // Restores the shared defaults for whatever runs next; upKey is the only key any test here
    // sets.
    void TearDown() override
    {
        globalTime = 0;
        motionBlurSamples = 7;
        motionBlurTicks = 1;
        upKey = false;
    }

    std::vector<std::string> log;
};

}  // namespace

TEST_F(Object3DFrameTest, SevenSubFramesFirstGetsTheFrameTimeTheRestTicks)
{
    Probe p("p", log);
    // With ticks of 3, the first of seven sub-frames idles for the whole 40 and each later one for
    // 3, and renders are numbered 1 to 7; the unchanged stack depth shows every push was popped.
    motionBlurTicks = 3;
    const GLint depth = modelviewDepth();
    p.processFrame(40);
    std::vector<std::string> want;
    for (uint32_t i = 1; i <= 7; ++i) {
        want.push_back(idleOf("p", i == 1 ? 40.0f : 3.0f));
        want.push_back(renderOf("p", i));
    }
    EXPECT_EQ(log, want);
    EXPECT_EQ(modelviewDepth(), depth);
}

TEST_F(Object3DFrameTest, WithoutMotionBlurOneIdleOfTheWholeFrame)
{
    Probe p("p", log);
    // Without motion blur, one idle covers the frame time plus what the skipped sub-frames would
    // have taken, 31 + 5 * 4 = 51, and render gets sample 0.
    p.motionBlur = false;
    motionBlurSamples = 5;
    motionBlurTicks = 4;
    p.processFrame(31);
    EXPECT_EQ(log, (std::vector<std::string>{idleOf("p", 31 + 5 * 4), renderOf("p", 0)}));
}

TEST_F(Object3DFrameTest, NoSamplesNoDrawingButChildrenStillRun)
{
    Probe parent("parent", log), child("child", log);
    parent.pack(&child);
    // With no samples, neither the parent nor a blurred child idles or renders; the second frame
    // shows the child still runs once it stops blurring, idling 12 + 0 * 1 = 12.
    motionBlurSamples = 0;
    const GLint depth = modelviewDepth();
    parent.processFrame(12);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(modelviewDepth(), depth);

    child.motionBlur = false;
    parent.processFrame(12);
    EXPECT_EQ(log, (std::vector<std::string>{idleOf("child", 12), renderOf("child", 0)}));
}

TEST_F(Object3DFrameTest, ChildrenFollowTheParentWithItsTimeOncePerPack)
{
    Probe parent("parent", log), a("a", log), b("b", log);
    parent.motionBlur = a.motionBlur = b.motionBlur = false;
    // With two samples of one tick, each object idles 10 + 2 * 1 = 12; packing a twice lists it
    // twice, so it runs twice, after the parent and in pack order.
    motionBlurSamples = 2;
    parent.pack(&a);
    parent.pack(&b);
    parent.pack(&a);
    parent.processFrame(10);
    EXPECT_EQ(log, (std::vector<std::string>{idleOf("parent", 12), renderOf("parent", 0), idleOf("a", 12),
                                             renderOf("a", 0), idleOf("b", 12), renderOf("b", 0),
                                             idleOf("a", 12), renderOf("a", 0)}));
}

TEST_F(Object3DFrameTest, ChildrenAreOutsideTheParentsDrift)
{
    MatrixProbe parent, child;
    parent.pack(&child);
    // A large drift is set on the parent only; the child's x translation, element 12 of the
    // column-major matrix, must equal just its own drift of 0.01 times the noise.
    parent.noiseAmplitude[0] = parent.noiseAmplitude[1] = 50.0f;
    globalTime = 5000;
    parent.processFrame(1);
    ASSERT_EQ(child.seen.size(), 7u);
    EXPECT_NE(parent.seen[0][12], child.seen[0][12]);
    EXPECT_NEAR(child.seen[0][12], 0.01 * noise(static_cast<float>((5000 + 10.5863) * 0.0007),
                                               static_cast<float>((5000 + 10.7482) * 0.0007)), 1e-7);
}

TEST_F(Object3DFrameTest, DriftFollowsTwoNoiseClocksAndGrowsWithZ)
{
    globalTime = 123456;
    const double t = 123456.0, t2 = 123456.0 * 0.8;
    const double nx = noise(static_cast<float>((t + 10.5863) * 0.0007), static_cast<float>((t + 10.7482) * 0.0007));
    const double ny = noise(static_cast<float>((t2 + 10.2863) * 0.0007), static_cast<float>((t2 + 10.4482) * 0.0007));
    // Rules out a zero or shared noise value, either of which could let a swapped axis or a
    // missing factor pass.
    ASSERT_NE(nx, 0.0);
    ASSERT_NE(ny, 0.0);
    ASSERT_NE(nx, ny);

    for (float z : {0.0f, 1.0f, -0.5f}) {
        SCOPED_TRACE(z);
        MatrixProbe p;
        p.position.z(z);
        p.noiseAmplitude[0] = 2.0f;
        p.noiseAmplitude[1] = 3.0f;
        p.processFrame(1);
        ASSERT_EQ(p.seen.size(), 7u);
        const double grow = 1 + 5 * z;  // at z = 1 six times the amplitude
        // The last of the seven sub-frames is a pure translation of amplitude times (1 + 5z) times
        // noise; at z = -0.5 the factor is -1.5, which flips the offset.
        expectMatrix(p.seen[6], translation(2.0 * grow * nx, 3.0 * grow * ny, 0), 1e-5);
    }
}

TEST_F(Object3DFrameTest, SubFrameAlphaRisesToFull)
{
    Object3D o;
    auto first = std::make_unique<RecordingMesh>();
    auto second = std::make_unique<RecordingMesh>();
    RecordingMesh* a = first.get();
    RecordingMesh* b = second.get();
    o.meshes.push_back(std::move(first));
    o.meshes.push_back(std::move(second));

    // Sub-frame i of seven renders every mesh at alpha i/7, so the last is fully opaque; a lone
    // render(3) gives 3/7.
    o.processFrame(5);
    ASSERT_EQ(a->alphas.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(a->alphas[i], (i + 1) / 7.0f) << i;
        EXPECT_EQ(b->alphas[i], a->alphas[i]);
    }

    a->alphas.clear();
    o.render(3);
    EXPECT_FLOAT_EQ(a->alphas.at(0), 3 / 7.0f);

    a->alphas.clear();
    // Without motion blur, both a direct render(3) and a processFrame render at alpha 1, whatever
    // the sample number.
    o.motionBlur = false;
    o.render(3);
    o.processFrame(5);
    EXPECT_EQ(a->alphas, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(Object3DFrameTest, RenderTranslatesThenRotatesXThenZThenY)
{
    Object3D o;
    auto mesh = std::make_unique<RecordingMesh>();
    RecordingMesh* m = mesh.get();
    o.meshes.push_back(std::move(mesh));
    o.position.set(1.5f, -2.0f, 3.0f);
    o.rotation.set(30.0f, 50.0f, 70.0f);
    const GLint depth = modelviewDepth();
    o.render(7);
    EXPECT_EQ(modelviewDepth(), depth);
    ASSERT_EQ(m->matrices.size(), 1u);
    // Translate, then rotate about x by rotation.x, about z by rotation.z and about y by
    // rotation.y, so the y angle of 50 is applied last.
    expectMatrix(m->matrices[0],
                 translation(1.5, -2.0, 3.0) * rotation(30, 1, 0, 0) * rotation(70, 0, 0, 1) * rotation(50, 0, 1, 0),
                 1e-5);
}

TEST_F(Object3DFrameTest, HeldUpKeyAndSpinOverOneFrame)
{
    Object3D o;
    o.rotationSpeed.set(0, 2.0f, 0);
    upKey = true;
    // Spin is applied per idle, not per millisecond: 2 over seven idles gives 14; the held up key
    // lowers rotationSpeed.x by 0.0001 per ms, so 37 ms give -0.0037.
    o.processFrame(31);
    // Seven idles: 31 ms, then six of one tick.
    EXPECT_NEAR(o.rotationSpeed.x(), -(31 + 6) * 0.0001, 1e-7);
    EXPECT_FLOAT_EQ(o.rotation.y(), 14.0f);
}

TEST_F(Object3DFrameTest, RedButtonCoversItsSquareOnly)
{
    Button button;
    button.processFrame(40);

    // Seven layers of red at alpha 0.5 i/7 over black.
    double red = 0;
    for (int i = 1; i <= 7; ++i) {
        const double a = 0.5 * i / 7;
        // Source-alpha blending of pure red: new = a * 1 + (1 - a) * old, starting from black.
        red = a + (1 - a) * red;
    }
    // The square spans -1 .. 1 (pixels 24 .. 39); the drift is a few thousandths.
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const std::array<int, 3> p = pixel(x, y);
            // Pixels 23, 24, 39 and 40 on each edge are left unchecked, because drift and
            // rasterisation can put edge pixels either way.
            const bool inside = x >= 25 && x <= 38 && y >= 25 && y <= 38;
            const bool outside = x < 23 || x > 40 || y < 23 || y > 40;
            if (inside) {
                // Half a step of rounding at each of seven blends stays under the tolerance of 6.
                EXPECT_NEAR(p[0], red * 255, 6) << x << "," << y;
                EXPECT_EQ(p[1], 0) << x << "," << y;
                EXPECT_EQ(p[2], 0) << x << "," << y;
            } else if (outside) {
                EXPECT_EQ(p, (std::array<int, 3>{0, 0, 0})) << x << "," << y;
            }
        }
    }
}

// Mesh::render sets its whole render state on every call, whatever was set before, and
// draws through the path its kind asks for.
#include "scene/mesh.h"

#include <algorithm>
#include <memory>
#include <string>

#include "gfx/texture.h"
#include "gl/scenegl.h"

using namespace scenegl;

namespace {

// Reads the flag straight from GL, so each check sees the state render() left behind and not a
// value the mesh keeps.
bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// Starts at 0, so a query that writes nothing reads as 0.
GLint integer(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Counts non-zero colour bytes, not pixels: a white pixel counts 3 and a pure red one counts 1, so
// callers only compare the result with 0.
int litPixels()
{
    std::vector<unsigned char> rgb(3 * SIZE * SIZE);
    // Rows are packed with no padding, so the tightly sized 3-bytes-per-pixel vector holds the
    // whole readback.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return int(std::count_if(rgb.begin(), rgb.end(), [](unsigned char v) { return v != 0; }));
}

// render() leaves the mesh colour here with its alpha scaled, as the first test checks.
std::array<float, 4> currentColor()
{
    std::array<float, 4> c;
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

// Records which drawing path render() chose, without drawing.
class PathMesh : public Mesh {
public:
    using Mesh::Mesh;
    // Each override appends one word and draws nothing, so paths lists the drawing calls in order;
    // an empty string means no path ran.
    void renderPoint() override { paths += "point "; }
    void renderRectangle() override { paths += "rectangle "; }
    void renderVertexArray() override { paths += "array "; }
    std::string paths;
};

class MeshRenderTest : public WindowTest {
protected:
    // The opposite of what a default untextured mesh sets, so each check can fail.
    static void disturb()
    {
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // GL_ONE, GL_ZERO is the blend that keeps the source unchanged, unlike the source-alpha
        // pair that a blended untextured mesh sets.
        glBlendFunc(GL_ONE, GL_ZERO);
        glShadeModel(GL_SMOOTH);
        // Grey at alpha 0.5, so a colour check passes only if render() wrote its own colour.
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    }

    static void expectBlendFunc(GLenum src, GLenum dst)
    {
        EXPECT_EQ(integer(GL_BLEND_SRC), static_cast<GLint>(src));
        EXPECT_EQ(integer(GL_BLEND_DST), static_cast<GLint>(dst));
    }

    // A generated texture is enough: only its binding is checked.
    static Texture& texture()
    {
        // A function-local static is built on the first call and shared by every later test, so
        // every test binds the same id.
        static Texture t(3u);
        return t;
    }
};

}  // namespace

TEST_F(MeshRenderTest, UntexturedBlendedMeshDarkensWithoutDepthTest)
{
    Mesh mesh(RECTANGLE, 1.0f);
    mesh.color(0.2f, 0.4f, 0.6f, 0.8f);
    disturb();
    // render(0.5) must undo everything disturb() set: texturing, texture generation, culling and
    // depth test off, blending on with source-alpha factors, and flat shading.
    mesh.render(0.5f);
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    expectBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(enabled(GL_CULL_FACE));
    EXPECT_TRUE(enabled(GL_BLEND));
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_FLAT);
    const std::array<float, 4> c = currentColor();
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.4f);
    EXPECT_FLOAT_EQ(c[2], 0.6f);
    EXPECT_FLOAT_EQ(c[3], 0.4f);  // a times the alpha argument
}

TEST_F(MeshRenderTest, OpaqueDepthTestedMeshStartsFromAnEmptyDepthBuffer)
{
    // Every default is overridden, so the expected state here is the reverse of the first test's:
    // opaque, depth tested, one-sided (culling on) and smooth.
    Mesh mesh(RECTANGLE, 0.5f);
    mesh.color(1, 1, 1, 1);
    mesh.isBlended(false);
    mesh.isDepthTest(true);
    mesh.isDoubleSided(false);
    mesh.shadeModel = GL_SMOOTH;

    // Fills the depth buffer with 0.25, then restores the clear value to 1.0; if render() clears
    // depth itself, a pixel outside the square reads 1.0, and if it does not, the old 0.25
    // remains.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    mesh.render(1.0f);

    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    // Away from the square the depth buffer holds the cleared far value, not 0.25.
    float depth = 0;
    // Pixel (2, 2) lies outside the 0.5-sized square, so only a clear can have changed its depth.
    glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
}

TEST_F(MeshRenderTest, OpaqueMeshWithoutDepthTestLeavesTheDepthBufferAlone)
{
    // Same preset depth as the previous test, but the depth test is left off: render() must not
    // clear the depth buffer, so 0.25 survives outside the square.
    Mesh mesh(RECTANGLE, 0.5f);
    mesh.color(1, 1, 1, 1);
    mesh.isBlended(false);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    disturb();
    mesh.render(1.0f);
    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    float depth = 0;
    glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 0.25f);
}

TEST_F(MeshRenderTest, TexturedMeshUsesItsOwnBlendFactorsAndGeneration)
{
    Mesh mesh(RECTANGLE, 1.0f);
    mesh.color(1, 1, 1, 1);
    // texture() returns the pointer it stored; a non-zero id shows that a GL texture really
    // exists.
    EXPECT_EQ(mesh.texture(&texture()), &texture());
    ASSERT_NE(texture().id, 0u);
    // Non-default factors: a textured mesh must apply its own blendSrc and blendDst rather than
    // the untextured source-alpha pair.
    mesh.blendSrc = GL_ONE;
    mesh.blendDst = GL_ONE_MINUS_SRC_COLOR;

    // Unbinding and disabling first means that both the enable and the binding checked below come
    // from render().
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // Environment mapping turns on S and T generation; the second render shows that switching it
    // off disables both while texturing stays on.
    mesh.isEnvironmentMapped(true);
    mesh.render(1.0f);
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_T));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture().id));
    expectBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);

    mesh.isEnvironmentMapped(false);
    mesh.render(1.0f);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_T));
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
}

TEST_F(MeshRenderTest, NullTextureDrawsUntextured)
{
    Mesh mesh(RECTANGLE, 1.0f);
    mesh.color(1, 1, 1, 1);
    mesh.texture(&texture());
    // Setting null after a real texture must leave the mesh untextured, so render() turns off the
    // GL_TEXTURE_2D that disturb() enabled.
    mesh.texture(nullptr);
    disturb();
    mesh.render(1.0f);
    EXPECT_FALSE(mesh.isTextured());
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}

TEST_F(MeshRenderTest, EachKindTakesItsPath)
{
    // FIELD, BALL and 7 all take the array path and EMPTY takes none, while GL_POINTS sends both
    // RECTANGLE and BALL to the point path.
    struct Case {
        int type;
        GLenum mode;
        const char* paths;
    } cases[] = {
        {EMPTY, GL_TRIANGLES, ""},
        {RECTANGLE, GL_TRIANGLES, "rectangle "},
        {FIELD, GL_TRIANGLES, "array "},
        {BALL, GL_TRIANGLES, "array "},
        {7, GL_TRIANGLES, "array "},
        {RECTANGLE, GL_POINTS, "point "},
        {BALL, GL_POINTS, "point "},
    };
    for (const Case& c : cases) {
        // A fresh mesh for each case, so paths holds only this render's calls.
        PathMesh mesh(c.type, 3.0f);
        mesh.color(1, 1, 1, 1);
        mesh.drawMode = c.mode;
        mesh.render(1.0f);
        EXPECT_EQ(mesh.paths, c.paths) << "type " << c.type << " mode " << c.mode;
    }
}

TEST_F(MeshRenderTest, PointsSetNoOtherStateAndLeaveLightingOn)
{
    // The point path skips the render-state setup: every value disturb() set survives, and
    // lighting is still enabled afterwards.
    Mesh mesh(FIELD, 4.0f);
    mesh.color(1, 1, 1, 1);
    mesh.drawMode = GL_POINTS;
    disturb();
    mesh.render(1.0f);
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    EXPECT_FALSE(enabled(GL_BLEND));
    expectBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(enabled(GL_LIGHTING));
}

TEST_F(MeshRenderTest, EveryPathCoversItsShape)
{
    // Drawn opaque white on black; the pixel at the middle of each shape turns white and
    // a corner of the window stays black.
    const struct {
        int type;
        float size;
        GLenum mode;
        double x, y;   // world point inside the shape
    } cases[] = {
        {RECTANGLE, 1.0f, GL_TRIANGLES, 0.5, -0.5},
        {7, 1.0f, GL_TRIANGLES, -0.5, 0.5},
        {FIELD, 4.0f, GL_TRIANGLES, 0.5, 0.5},    // grid spans -1 .. 2
        {BALL, 12.0f, GL_TRIANGLES, 0.3, 0.3},
        {FIELD, 3.0f, GL_POINTS, 0.5, 0.5},       // a vertex of the 3 x 3 grid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " mode " << c.mode);
        // Clears to black, so white at the probe pixel can only come from this case's shape.
        glClear(GL_COLOR_BUFFER_BIT);
        Mesh mesh(c.type, c.size);
        mesh.color(1, 1, 1, 1);
        mesh.isBlended(false);
        mesh.drawMode = c.mode;
        glDisable(GL_LIGHTING);
        // A point size of 3 lets a single grid vertex cover a small block around its probe pixel.
        glPointSize(3);
        mesh.render(1.0f);
        glDisable(GL_LIGHTING);
        // The corner pixel must stay black, so a shape that floods the window fails.
        EXPECT_EQ(pixel(toPixel(c.x), toPixel(c.y)), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(pixel(1, SIZE - 2), (std::array<int, 3>{0, 0, 0}));
    }
}

// What a fast-forward relies on: a mesh rendered without geometry leaves every piece of state a
// drawn one leaves (so the next drawn frame starts from the same state), and no pixel.
TEST_F(MeshRenderTest, WithoutGeometryTheStateIsADrawsAndNoPixelIsFilled)
{
    // A snapshot of every piece of GL state that render() might leave changed: current normal,
    // texture coordinate and colour, the modelview matrix and stack depth, texture binding, blend
    // factors, shade model and ten enable flags.
    struct State {
        std::array<float, 4> normal{}, texCoord{}, color{};
        Matrix matrix{};
        GLint depth = 0, texture = 0, blendSrc = 0, blendDst = 0, shade = 0;
        std::vector<bool> enables;
        // Compares member by member; enables compare in the fixed order in which state() pushes
        // them.
        bool operator==(const State& o) const
        {
            return normal == o.normal && texCoord == o.texCoord && color == o.color && matrix == o.matrix &&
                   depth == o.depth && texture == o.texture && blendSrc == o.blendSrc &&
                   blendDst == o.blendDst && shade == o.shade && enables == o.enables;
        }
    };
    auto state = [] {
        State s;
        glGetFloatv(GL_CURRENT_NORMAL, s.normal.data());
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, s.texCoord.data());
        s.color = currentColor();
        s.matrix = modelview();
        s.depth = modelviewDepth();
        s.texture = integer(GL_TEXTURE_BINDING_2D);
        s.blendSrc = integer(GL_BLEND_SRC);
        s.blendDst = integer(GL_BLEND_DST);
        s.shade = integer(GL_SHADE_MODEL);
        for (GLenum cap : {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_CULL_FACE, GL_BLEND,
                           GL_DEPTH_TEST, GL_LIGHTING, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
            s.enables.push_back(enabled(cap));
        return s;
    };
    const struct {
        int type;
        GLenum mode;
        bool textured;
    } cases[] = {
        {RECTANGLE, GL_TRIANGLES, true}, {RECTANGLE, GL_TRIANGLES, false}, {FIELD, GL_TRIANGLES, true},
        {BALL, GL_TRIANGLES, false},     {FIELD, GL_POINTS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " mode " << c.mode);
        Mesh mesh(c.type, 4.0f);
        mesh.color(1, 1, 1, 1);
        mesh.isBlended(false);
        mesh.drawMode = c.mode;
        // Only the textured cases bind the shared texture, so those snapshots carry its id in the
        // binding.
        if (c.textured) mesh.texture(&texture());
        auto renderFrom = [&](bool geometry) {
            // Each run starts from the same disturbed state, a non-default normal and texture
            // coordinate, and a translated modelview, so any state render() sets or leaves
            // unrestored shows in the snapshot.
            glClear(GL_COLOR_BUFFER_BIT);
            disturb();
            glNormal3f(0.25f, 0.5f, 0.75f);
            glTexCoord2f(0.125f, 0.375f);
            glTranslatef(0.5f, 0.0f, 0.0f);
            // meshGeometryOn is global; it is switched only around this one render and set back to
            // true at once, so later renders draw normally.
            meshGeometryOn = geometry;
            mesh.render(0.5f);
            meshGeometryOn = true;
            // The snapshot is taken before glLoadIdentity; the reset stops the translations from
            // adding up, since without it the second run would start at 1.0 instead of 0.5.
            const State s = state();
            glLoadIdentity();
            return s;
        };
        // The drawn run comes first and must light some pixel; the run without geometry, after its
        // own clear, must match that state exactly and light none.
        const State drawn = renderFrom(true);
        EXPECT_GT(litPixels(), 0);
        EXPECT_TRUE(renderFrom(false) == drawn);
        EXPECT_EQ(litPixels(), 0);
    }
}

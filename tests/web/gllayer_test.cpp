// The arithmetic of the browser's GL layer (web/gl/matrix, web/gl/mipmaps) against the native
// OpenGL and GLU that drew the reference frames: the matrices the layer builds are the ones Mesa
// keeps, a light's position is stored in eye space as GL stores it, and the mipmap chain is
// GLU's, byte for byte.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/textureimage.h"
#include "math/precalcrandom.h"
#include "math/random.h"
#include "web/gl/matrix.h"
#include "web/gl/mipmaps.h"

namespace {

class GLLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 64, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    static Matrix current(GLenum which)
    {
        Matrix m;
        glGetFloatv(which, m.m.data());
        return m;
    }

    static void expectNear(const Matrix& layer, const Matrix& gl, const std::string& what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(layer.m[i], gl.m[i], 2e-6f * std::max(1.0f, std::fabs(gl.m[i])))
                << what << ", element " << i << " (column " << i / 4 << ", row " << i % 4 << ")";
    }
};

TEST_F(GLLayer, TransformsAreTheOnesGLKeeps)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Matrix layer = identityMatrix();
    struct Step {
        const char* name;
        void (*gl)();
        Matrix layer;
    };
    // The kinds of transform the demo makes: axis and diagonal rotations, odd angles, moves,
    // the texture matrix's mirror.
    const Step steps[] = {
        {"translate", [] { glTranslatef(0.5f, -0.6f, -35.5f); }, translationMatrix(0.5f, -0.6f, -35.5f)},
        {"rotate x", [] { glRotatef(91.0f, 1, 0, 0); }, rotationMatrix(91.0f, 1, 0, 0)},
        {"rotate z", [] { glRotatef(54.0f, 0, 0, 1); }, rotationMatrix(54.0f, 0, 0, 1)},
        {"rotate y", [] { glRotatef(-19.0f, 0, 1, 0); }, rotationMatrix(-19.0f, 0, 1, 0)},
        {"rotate diagonal", [] { glRotatef(1234.567f, 1, 1, 1); }, rotationMatrix(1234.567f, 1, 1, 1)},
        {"rotate skew axis", [] { glRotatef(33.3f, 0.2f, -3.0f, 0.7f); }, rotationMatrix(33.3f, 0.2f, -3.0f, 0.7f)},
        {"scale", [] { glScalef(-1.0f, 1.0f, 1.0f); }, scalingMatrix(-1.0f, 1.0f, 1.0f)},
        {"translate again", [] { glTranslatef(-2.525f, 1.5f, 0.0f); }, translationMatrix(-2.525f, 1.5f, 0.0f)},
    };
    for (const Step& step : steps) {
        step.gl();
        layer = layer * step.layer;
        expectNear(layer, current(GL_MODELVIEW_MATRIX), step.name);
    }

    const float quaternionMatrix[16] = {0.8f, 0.1f, -0.59f, 0, -0.2f, 0.97f, 0.05f, 0, 0.57f, 0.2f, 0.8f, 0, 0, 0, 0, 1};
    glMultMatrixf(quaternionMatrix);
    Matrix factor;
    std::copy(quaternionMatrix, quaternionMatrix + 16, factor.m.begin());
    expectNear(layer * factor, current(GL_MODELVIEW_MATRIX), "multiply");
}

TEST_F(GLLayer, PerspectiveIsGLUs)
{
    glMatrixMode(GL_PROJECTION);
    for (double aspect : {2.35, 16.0 / 9.0, 1.0}) {
        glLoadIdentity();
        gluPerspective(60.0, aspect, 0.1, 200.0);
        expectNear(perspectiveMatrix(60.0, aspect, 0.1, 200.0), current(GL_PROJECTION_MATRIX),
                   "gluPerspective at aspect " + std::to_string(aspect));
    }
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(GLLayer, ALightIsStoredInEyeSpace)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, -3.0f);
    glRotatef(30.0f, 0, 1, 0);
    const float position[4] = {20.0f, 5.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    float stored[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, stored);
    const std::array<float, 4> layer = transform(current(GL_MODELVIEW_MATRIX), {20.0f, 5.0f, 1.0f, 1.0f});
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(layer[i], stored[i], 1e-5f) << "component " << i;
    glLoadIdentity();
}

TEST_F(GLLayer, NormalsTurnWithTheModelviewAndScaleInversely)
{
    // A rotation: the normal matrix is the rotation itself.
    const Matrix rotation = rotationMatrix(40.0f, 0.3f, 1.0f, -0.5f);
    const std::array<float, 9> n = normalMatrix(translationMatrix(3, 4, 5) * rotation);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(n[column * 3 + row], rotation.m[column * 4 + row], 1e-6f);
    // A squeeze along x: normals are stretched along x, so that they stay perpendicular.
    const std::array<float, 9> s = normalMatrix(scalingMatrix(0.5f, 1, 1));
    EXPECT_FLOAT_EQ(s[0], 2.0f);
    EXPECT_FLOAT_EQ(s[4], 1.0f);
    EXPECT_FLOAT_EQ(s[8], 1.0f);
}

// Every level GLU uploads, read back, against the layer's chain.
void expectGLUsChain(int width, int height, GLenum format, int alignment, const std::vector<uint8_t>& pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, format, GL_UNSIGNED_BYTE, pixels.data()), 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::string error;
    const std::vector<MipLevel> chain = mipChain(width, height, format == GL_BGR, alignment, pixels.data(), error);
    ASSERT_TRUE(error.empty()) << error;
    GLint levels = 0;
    while (true) {
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &w);
        if (w == 0) break;
        ++levels;
    }
    ASSERT_EQ(size_t(levels), chain.size()) << width << " x " << height;
    for (GLint level = 0; level < levels; ++level) {
        const MipLevel& mine = chain[size_t(level)];
        std::vector<uint8_t> glu(mine.rgb.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, glu.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        size_t differences = 0, first = 0;
        for (size_t i = 0; i < glu.size(); ++i)
            if (glu[i] != mine.rgb[i] && differences++ == 0) first = i;
        EXPECT_EQ(differences, 0u) << width << " x " << height << " level " << level << " (" << mine.width << " x "
                                   << mine.height << "): first at byte " << first;
    }
    glDeleteTextures(1, &texture);
}

TEST_F(GLLayer, MipmapsAreGLUsByteForByte)
{
    // A generated picture of random bytes, as the grain's: every rounding shows.
    setRunSeed(7);
    PrecalcRandom tables;
    precalcRandom = &tables;
    expectGLUsChain(512, 512, GL_RGB, 4, generateTextureImage(TEXTURE_RANDOM, 512));
    precalcRandom = nullptr;

    // Bitmaps of the demo's sizes as SDL hands them over, (B, G, R) with rows padded to 4
    // bytes, and with packed rows.
    Random random;
    random.seed(11);
    for (int size : {512, 256, 64}) {
        const size_t stride = (size_t(size) * 3 + 3) / 4 * 4;
        std::vector<uint8_t> bitmap(stride * size_t(size));
        for (uint8_t& byte : bitmap) byte = uint8_t(random.next(256));
        expectGLUsChain(size, size, GL_BGR, 4, bitmap);
        expectGLUsChain(size, size, GL_RGB, 1, bitmap);
    }
}

TEST_F(GLLayer, MipmapsAreRefusedForWhatTheDemoNeverHas)
{
    std::string error;
    const std::vector<uint8_t> pixels(300 * 300 * 3);
    EXPECT_TRUE(mipChain(300, 300, false, 4, pixels.data(), error).empty());
    EXPECT_EQ(error, "300 x 300 is not a square of a power of two; mipmaps are built for such images only");
    EXPECT_TRUE(mipChain(256, 128, false, 4, pixels.data(), error).empty());
    EXPECT_EQ(error, "256 x 128 is not a square of a power of two; mipmaps are built for such images only");
}

} // namespace

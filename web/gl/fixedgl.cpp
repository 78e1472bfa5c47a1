#include "web/gl/fixedgl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <webgl/webgl1.h>
#include <webgl/webgl2.h>

#include <emscripten.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/fatalerror.h"
#include "web/gl/matrix.h"
#include "web/gl/mipmaps.h"
#include "web/gl/shaders.h"

namespace {

// A level of a texture, kept by the page's instance of the module (not in its memory, which a
// seek puts back, and which the pictures would make three times larger). An instance that
// never draws, told so by Module.keepTextures = false, keeps none.
EM_JS(void, keepLevel, (unsigned name, int level, int width, int height, const uint8_t* rgb), {
    if (Module.keepTextures === false) return;
    Module.keptTextures = Module.keptTextures || [];
    Module.keptTextures[name] = Module.keptTextures[name] || [];
    Module.keptTextures[name][level] = {"width": width, "height": height, "rgb": HEAPU8.slice(rgb, rgb + width * height * 3)};
});

// Into the texture bound in WebGL, as they were kept.
EM_JS(void, uploadKeptLevels, (unsigned name), {
    var levels = (Module.keptTextures || [])[name] || [];
    for (var level = 0; level < levels.length; ++level) {
        var l = levels[level];
        GLctx.texImage2D(GLctx.TEXTURE_2D, level, GLctx.RGB8, l["width"], l["height"], 0, GLctx.RGB, GLctx.UNSIGNED_BYTE, l["rgb"]);
    }
});

using Vec4 = std::array<float, 4>;

constexpr size_t MATRIX_STACK_DEPTH = 32;   // GL's minimum for the modelview stack
constexpr int LIGHTS = 2;
constexpr int UNPACK_ALIGNMENT = 4;   // GL's default, which the demo keeps
enum Attribute : GLuint { POSITION = 0, NORMAL = 1, COLOR = 2, TEXCOORD = 3 };

// One vertex of immediate mode, with the current attributes at its glVertex call.
struct Vertex {
    float position[3];
    float normal[3];
    float color[4];
    float texCoord[4];
};

struct Light {
    Vec4 ambient{0, 0, 0, 1};
    Vec4 diffuse{0, 0, 0, 1};
    Vec4 specular{0, 0, 0, 1};
    Vec4 position{0, 0, 1, 0};   // eye space
    bool enabled = false;
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLsizei stride = 0;
    const float* pointer = nullptr;
};

struct ClientArrays {
    ClientArray vertex, normal, texCoord;
};

// The state GL 1.x and WebGL 2 share, which the layer hands on as it is.
struct Raster {
    bool blend = false, depthTest = false, cullFace = false, scissorTest = false;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, depthFunc = GL_LESS;
    Vec4 clearColor{0, 0, 0, 0};
    float clearDepth = 1;
    std::array<GLint, 4> viewport{}, scissor{};
    GLuint texture = 0;   // the layer's name

    bool operator==(const Raster& o) const
    {
        return blend == o.blend && depthTest == o.depthTest && cullFace == o.cullFace && scissorTest == o.scissorTest &&
               blendSrc == o.blendSrc && blendDst == o.blendDst && depthFunc == o.depthFunc &&
               clearColor == o.clearColor && clearDepth == o.clearDepth && viewport == o.viewport &&
               scissor == o.scissor && texture == o.texture;
    }
};

// A texture as the demo set it up; its pictures are kept outside the demo's memory (keepLevel),
// so that a lost context can have them again.
struct TextureRecord {
    std::vector<std::pair<GLenum, GLint>> parameters;
    bool complete = false;   // a whole mipmap chain was uploaded
};

// The GL 1.x state, with GL's initial values.
struct State {
    std::vector<Matrix> modelview{identityMatrix()}, projection{identityMatrix()}, texture{identityMatrix()};
    GLenum matrixMode = GL_MODELVIEW;

    Vec4 color{1, 1, 1, 1};
    std::array<float, 3> normal{0, 0, 1};
    Vec4 texCoord{0, 0, 0, 1};

    bool lighting = false;
    // Light 0 starts white, the others dark.
    Light lights[LIGHTS] = {{{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}, false}, {}};
    Vec4 sceneAmbient{0.2f, 0.2f, 0.2f, 1};
    bool localViewer = false;
    bool colorMaterial = false;
    GLenum colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    Vec4 materialAmbient{0.2f, 0.2f, 0.2f, 1}, materialDiffuse{0.8f, 0.8f, 0.8f, 1};
    Vec4 materialSpecular{0, 0, 0, 1}, materialEmission{0, 0, 0, 1};
    float shininess = 0;

    bool fog = false;
    Vec4 fogColor{0, 0, 0, 0};
    float fogStart = 0, fogEnd = 1;
    GLenum fogMode = GL_EXP;

    bool texture2D = false;
    bool texGenS = false, texGenT = false;
    GLenum texGenModeS = GL_EYE_LINEAR, texGenModeT = GL_EYE_LINEAR;
    std::vector<TextureRecord> textures;   // by the layer's name - 1

    GLenum shadeModel = GL_SMOOTH;
    Raster raster;
    // Nothing reaches WebGL while set: no draw, no clear, not even the state they would need.
    bool rasterizerDiscard = false;

    ClientArrays arrays;
    std::vector<ClientArrays> clientStack;

    bool inBegin = false;
    GLenum beginMode = GL_POINTS;
    std::vector<Vertex> vertices;

    GLenum error = GL_NO_ERROR;
};

// The demo's GL 1.x state: part of the demo, as the objects it draws are.
State state;

// A uniform and the value it was last given: most draws change the modelview matrix alone.
template <size_t N>
struct Uniform {
    GLint location = -1;
    std::array<float, N> value{};
    bool set = false;

    bool changed(const std::array<float, N>& v)
    {
        if (set && v == value) return false;
        value = v;
        set = true;
        return true;
    }
};

// One variant of the fixed-function program, with the uniforms it has (absent ones keep location
// -1, which GL ignores).
struct Program {
    GLuint id = 0;
    Uniform<16> modelview, projection, textureMatrix;
    Uniform<9> normalMatrix;
    Uniform<1> localViewer, colorAmbient, colorDiffuse, shininess;
    Uniform<LIGHTS> lightOn;
    Uniform<4 * LIGHTS> lightAmbient, lightDiffuse, lightSpecular, lightPosition;
    Uniform<4> sceneAmbient, materialAmbient, materialDiffuse, materialSpecular, materialEmission;
    Uniform<1> fogStart, fogEnd;
    Uniform<4> fogColor;
};

constexpr unsigned FEATURE_SETS = 64;
constexpr size_t MAX_TEXTURES = 64;

// What the WebGL context holds: its objects and the state it was last given. Plain bytes
// without pointers, so that the page can keep them while it puts back the memory of another
// moment of the demo (fixedgl.h), and drop them when the context is lost.
struct Context {
    GLuint immediateArray = 0, immediateBuffer = 0;   // vertex array object and its one buffer
    GLuint clientArray = 0, clientBuffers[3] = {}, indexBuffer = 0;
    // Built when a set of features is first drawn with, as a GL implementation builds its own.
    Program programs[FEATURE_SETS];
    int program = -1;   // the features of the program in use
    GLuint textures[MAX_TEXTURES + 1] = {};   // WebGL's texture for each of the layer's names
    Raster raster;
    bool rasterKnown = false;   // false: nothing is assumed of the context's state
};

Context context;

// Records the error GL would raise and names the call once, so a gap in the layer shows.
void unsupported(GLenum error, const char* call, unsigned value)
{
    if (state.error == GL_NO_ERROR) state.error = error;
    static std::set<std::string> told;
    char text[96];
    std::snprintf(text, sizeof text, "%s(0x%04x)", call, value);
    if (told.insert(text).second) std::fprintf(stderr, "GL layer: %s is outside the subset it implements\n", text);
}

std::vector<Matrix>& currentStack()
{
    switch (state.matrixMode) {
    case GL_PROJECTION: return state.projection;
    case GL_TEXTURE: return state.texture;
    default: return state.modelview;
    }
}

void multiply(const Matrix& m)
{
    Matrix& top = currentStack().back();
    top = top * m;
}

bool* capability(GLenum cap)
{
    switch (cap) {
    case GL_LIGHTING: return &state.lighting;
    case GL_LIGHT0: return &state.lights[0].enabled;
    case GL_LIGHT1: return &state.lights[1].enabled;
    case GL_COLOR_MATERIAL: return &state.colorMaterial;
    case GL_FOG: return &state.fog;
    case GL_TEXTURE_2D: return &state.texture2D;
    case GL_TEXTURE_GEN_S: return &state.texGenS;
    case GL_TEXTURE_GEN_T: return &state.texGenT;
    case GL_BLEND: return &state.raster.blend;
    case GL_DEPTH_TEST: return &state.raster.depthTest;
    case GL_CULL_FACE: return &state.raster.cullFace;
    case GL_SCISSOR_TEST: return &state.raster.scissorTest;
    case GL_RASTERIZER_DISCARD: return &state.rasterizerDiscard;
    default: return nullptr;
    }
}

void setCapability(GLenum cap, bool on, const char* call)
{
    if (bool* flag = capability(cap)) *flag = on;
    else unsupported(GL_INVALID_ENUM, call, cap);
}

void enable(GLenum cap, bool on)
{
    if (on) emscripten_glEnable(cap);
    else emscripten_glDisable(cap);
}

// Brings the context's raster state to the demo's, before a draw, a clear or a texture upload.
void syncRaster()
{
    const Raster& want = state.raster;
    Raster& has = context.raster;
    if (context.rasterKnown && has == want) return;
    const bool all = !context.rasterKnown;
    if (all || has.blend != want.blend) enable(GL_BLEND, want.blend);
    if (all || has.depthTest != want.depthTest) enable(GL_DEPTH_TEST, want.depthTest);
    if (all || has.cullFace != want.cullFace) enable(GL_CULL_FACE, want.cullFace);
    if (all || has.scissorTest != want.scissorTest) enable(GL_SCISSOR_TEST, want.scissorTest);
    if (all || has.blendSrc != want.blendSrc || has.blendDst != want.blendDst)
        emscripten_glBlendFunc(want.blendSrc, want.blendDst);
    if (all || has.depthFunc != want.depthFunc) emscripten_glDepthFunc(want.depthFunc);
    if (all || has.clearColor != want.clearColor)
        emscripten_glClearColor(want.clearColor[0], want.clearColor[1], want.clearColor[2], want.clearColor[3]);
    if (all || has.clearDepth != want.clearDepth) emscripten_glClearDepthf(want.clearDepth);
    if (all || has.viewport != want.viewport)
        emscripten_glViewport(want.viewport[0], want.viewport[1], want.viewport[2], want.viewport[3]);
    if (all || has.scissor != want.scissor)
        emscripten_glScissor(want.scissor[0], want.scissor[1], want.scissor[2], want.scissor[3]);
    if (all || has.texture != want.texture)
        emscripten_glBindTexture(GL_TEXTURE_2D, want.texture <= MAX_TEXTURES ? context.textures[want.texture] : 0);
    has = want;
    context.rasterKnown = true;
}

TextureRecord* boundTexture()
{
    const GLuint name = state.raster.texture;
    return name >= 1 && name <= state.textures.size() ? &state.textures[name - 1] : nullptr;
}



GLuint compileShader(GLenum type, const std::string& source, unsigned features)
{
    const GLuint shader = emscripten_glCreateShader(type);
    const char* text = source.c_str();
    emscripten_glShaderSource(shader, 1, &text, nullptr);
    emscripten_glCompileShader(shader);
    GLint ok = 0;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        emscripten_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        throw FatalError(std::string("The GL layer's ") + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                         " shader with features " + std::to_string(features) + " does not compile: " + log);
    }
    return shader;
}

// The program for a set of features, built on first use; it is then the one in use.
Program& programFor(unsigned features)
{
    Program& p = context.programs[features];
    if (p.id) {
        if (context.program != int(features)) emscripten_glUseProgram(p.id);
        context.program = int(features);
        return p;
    }
    p = Program{};
    p.id = emscripten_glCreateProgram();
    emscripten_glAttachShader(p.id, compileShader(GL_VERTEX_SHADER, fixedFunctionVertexShader(features), features));
    emscripten_glAttachShader(p.id, compileShader(GL_FRAGMENT_SHADER, fixedFunctionFragmentShader(features), features));
    emscripten_glLinkProgram(p.id);
    GLint ok = 0;
    emscripten_glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        emscripten_glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        throw FatalError("The GL layer's shaders with features " + std::to_string(features) + " do not link: " + log);
    }
    auto locate = [&](auto& uniform, const char* name) { uniform.location = emscripten_glGetUniformLocation(p.id, name); };
    locate(p.modelview, "uModelview");
    locate(p.projection, "uProjection");
    locate(p.normalMatrix, "uNormalMatrix");
    locate(p.textureMatrix, "uTextureMatrix");
    locate(p.lightOn, "uLightOn");
    locate(p.lightAmbient, "uLightAmbient");
    locate(p.lightDiffuse, "uLightDiffuse");
    locate(p.lightSpecular, "uLightSpecular");
    locate(p.lightPosition, "uLightPosition");
    locate(p.sceneAmbient, "uSceneAmbient");
    locate(p.localViewer, "uLocalViewer");
    locate(p.colorAmbient, "uColorAmbient");
    locate(p.colorDiffuse, "uColorDiffuse");
    locate(p.materialAmbient, "uMaterialAmbient");
    locate(p.materialDiffuse, "uMaterialDiffuse");
    locate(p.materialSpecular, "uMaterialSpecular");
    locate(p.materialEmission, "uMaterialEmission");
    locate(p.shininess, "uShininess");
    locate(p.fogColor, "uFogColor");
    locate(p.fogStart, "uFogStart");
    locate(p.fogEnd, "uFogEnd");
    emscripten_glUseProgram(p.id);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(p.id, "uTexture"), 0);
    context.program = int(features);
    return p;
}

std::array<float, 1> scalar(float v)
{
    return {v};
}

template <size_t N>
std::array<float, 4 * N> perLight(Vec4 Light::*member)
{
    std::array<float, 4 * N> values{};
    for (size_t i = 0; i < N; ++i)
        for (int k = 0; k < 4; ++k) values[i * 4 + k] = (state.lights[i].*member)[k];
    return values;
}

void setBool(Uniform<1>& u, bool v)
{
    if (u.changed(scalar(v ? 1.0f : 0.0f))) emscripten_glUniform1i(u.location, v ? 1 : 0);
}

void setFloat(Uniform<1>& u, float v)
{
    if (u.changed(scalar(v))) emscripten_glUniform1f(u.location, v);
}

void setVec4(Uniform<4>& u, const Vec4& v)
{
    if (u.changed(v)) emscripten_glUniform4fv(u.location, 1, v.data());
}

template <size_t N>
void setVec4s(Uniform<N>& u, const std::array<float, N>& v)
{
    if (u.changed(v)) emscripten_glUniform4fv(u.location, GLsizei(N / 4), v.data());
}

void setMatrix(Uniform<16>& u, const Matrix& m)
{
    if (u.changed(m.m)) emscripten_glUniformMatrix4fv(u.location, 1, GL_FALSE, m.m.data());
}

// Picks the program for the state's features and hands it the state for the next draw.
void applyState()
{
    syncRaster();
    // GL 1.x draws untextured where the bound texture is incomplete (a picture that did not
    // load); sampling it in WebGL would give black.
    const TextureRecord* bound = boundTexture();
    const bool texturing = state.texture2D && bound && bound->complete;
    unsigned features = 0;
    if (state.lighting) features |= FEATURE_LIGHTING;
    if (texturing) {
        features |= FEATURE_TEXTURING;
        for (auto [on, mode] : {std::pair{state.texGenS, state.texGenModeS}, std::pair{state.texGenT, state.texGenModeT}})
            if (on && mode != GL_SPHERE_MAP) unsupported(GL_INVALID_OPERATION, "glTexGeni mode", mode);
        if (state.texGenS && state.texGenModeS == GL_SPHERE_MAP) features |= FEATURE_SPHERE_MAP_S;
        if (state.texGenT && state.texGenModeT == GL_SPHERE_MAP) features |= FEATURE_SPHERE_MAP_T;
    }
    if (state.fog) {
        if (state.fogMode != GL_LINEAR) unsupported(GL_INVALID_OPERATION, "glFogi mode", state.fogMode);
        features |= FEATURE_FOG;
    }
    if (state.shadeModel == GL_FLAT) features |= FEATURE_FLAT;
    Program& p = programFor(features);

    const Matrix& modelview = state.modelview.back();
    setMatrix(p.modelview, modelview);
    setMatrix(p.projection, state.projection.back());
    if (p.normalMatrix.location >= 0 && p.normalMatrix.changed(normalMatrix(modelview)))
        emscripten_glUniformMatrix3fv(p.normalMatrix.location, 1, GL_FALSE, p.normalMatrix.value.data());
    if (texturing) setMatrix(p.textureMatrix, state.texture.back());

    if (state.lighting) {
        std::array<float, LIGHTS> on{};
        for (int i = 0; i < LIGHTS; ++i) on[i] = state.lights[i].enabled ? 1.0f : 0.0f;
        if (p.lightOn.changed(on)) {
            const GLint ints[LIGHTS] = {GLint(on[0]), GLint(on[1])};
            emscripten_glUniform1iv(p.lightOn.location, LIGHTS, ints);
        }
        setVec4s(p.lightAmbient, perLight<LIGHTS>(&Light::ambient));
        setVec4s(p.lightDiffuse, perLight<LIGHTS>(&Light::diffuse));
        setVec4s(p.lightSpecular, perLight<LIGHTS>(&Light::specular));
        setVec4s(p.lightPosition, perLight<LIGHTS>(&Light::position));
        setVec4(p.sceneAmbient, state.sceneAmbient);
        setBool(p.localViewer, state.localViewer);
        const GLenum mode = state.colorMaterial ? state.colorMaterialMode : GL_NONE;
        setBool(p.colorAmbient, mode == GL_AMBIENT || mode == GL_AMBIENT_AND_DIFFUSE);
        setBool(p.colorDiffuse, mode == GL_DIFFUSE || mode == GL_AMBIENT_AND_DIFFUSE);
        setVec4(p.materialAmbient, state.materialAmbient);
        setVec4(p.materialDiffuse, state.materialDiffuse);
        setVec4(p.materialSpecular, state.materialSpecular);
        setVec4(p.materialEmission, state.materialEmission);
        setFloat(p.shininess, state.shininess);
    }
    if (state.fog) {
        setVec4(p.fogColor, state.fogColor);
        setFloat(p.fogStart, state.fogStart);
        setFloat(p.fogEnd, state.fogEnd);
    }
}

void uploadArray(GLuint buffer, Attribute attribute, const ClientArray& array, GLuint vertexCount)
{
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizei stride = array.stride ? array.stride : GLsizei(array.size * sizeof(float));
    const size_t bytes = vertexCount ? size_t(vertexCount - 1) * stride + array.size * sizeof(float) : 0;
    emscripten_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), array.pointer, GL_STREAM_DRAW);
    emscripten_glVertexAttribPointer(attribute, array.size, GL_FLOAT, GL_FALSE, stride, nullptr);
}

void setArrayOrCurrent(GLuint buffer, Attribute attribute, const ClientArray& array, GLuint vertexCount,
                       const float* current)
{
    if (array.enabled) {
        emscripten_glEnableVertexAttribArray(attribute);
        uploadArray(buffer, attribute, array, vertexCount);
    } else {
        emscripten_glDisableVertexAttribArray(attribute);
        emscripten_glVertexAttrib4fv(attribute, current);
    }
}

GLuint largestIndex(GLsizei count, GLenum type, const void* indices)
{
    GLuint largest = 0;
    for (GLsizei i = 0; i < count; ++i) {
        GLuint index = type == GL_UNSIGNED_BYTE    ? static_cast<const GLubyte*>(indices)[i]
                       : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                                   : static_cast<const GLuint*>(indices)[i];
        if (index > largest) largest = index;
    }
    return largest;
}

size_t indexSize(GLenum type)
{
    return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
}

// Primitive modes WebGL draws as they are; quads are split in glEnd.
bool webglMode(GLenum mode)
{
    return mode == GL_POINTS || mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP ||
           mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
}

} // namespace

void initFixedFunctionGL()
{
    context = Context{};

    // Immediate mode: one interleaved buffer of Vertex.
    emscripten_glGenVertexArrays(1, &context.immediateArray);
    emscripten_glBindVertexArray(context.immediateArray);
    emscripten_glGenBuffers(1, &context.immediateBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, context.immediateBuffer);
    const GLsizei stride = sizeof(Vertex);
    emscripten_glVertexAttribPointer(POSITION, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, position));
    emscripten_glVertexAttribPointer(NORMAL, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, normal));
    emscripten_glVertexAttribPointer(COLOR, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, color));
    emscripten_glVertexAttribPointer(TEXCOORD, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, texCoord));
    for (GLuint a : {POSITION, NORMAL, COLOR, TEXCOORD}) emscripten_glEnableVertexAttribArray(a);

    // Client arrays: a buffer per array, filled at each glDrawElements.
    emscripten_glGenVertexArrays(1, &context.clientArray);
    emscripten_glBindVertexArray(context.clientArray);
    emscripten_glGenBuffers(3, context.clientBuffers);
    emscripten_glGenBuffers(1, &context.indexBuffer);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.indexBuffer);

    // GL 1.x dithers by default; what the demo draws in 8 bits a channel has nothing to dither.
    emscripten_glDisable(GL_DITHER);

    // Textures the demo made before: after a lost context, as they were.
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);   // the levels are packed
    for (size_t i = 0; i < state.textures.size() && i < MAX_TEXTURES; ++i) {
        emscripten_glGenTextures(1, &context.textures[i + 1]);
        emscripten_glBindTexture(GL_TEXTURE_2D, context.textures[i + 1]);
        for (auto [name, value] : state.textures[i].parameters) emscripten_glTexParameteri(GL_TEXTURE_2D, name, value);
        uploadKeptLevels(unsigned(i + 1));
    }
}

ContextBytes fixedFunctionContext()
{
    return {&context, sizeof context};
}

// Matrices.

void glMatrixMode(GLenum mode)
{
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return unsupported(GL_INVALID_ENUM, "glMatrixMode", mode);
    state.matrixMode = mode;
}

void glLoadIdentity()
{
    currentStack().back() = identityMatrix();
}

void glPushMatrix()
{
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() >= MATRIX_STACK_DEPTH) return unsupported(GL_STACK_OVERFLOW, "glPushMatrix", state.matrixMode);
    stack.push_back(stack.back());
}

void glPopMatrix()
{
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() <= 1) return unsupported(GL_STACK_UNDERFLOW, "glPopMatrix", state.matrixMode);
    stack.pop_back();
}

void glMultMatrixf(const GLfloat* m)
{
    Matrix factor;
    std::memcpy(factor.m.data(), m, sizeof factor.m);
    multiply(factor);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    multiply(translationMatrix(x, y, z));
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    multiply(rotationMatrix(angle, x, y, z));
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    multiply(scalingMatrix(x, y, z));
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    multiply(perspectiveMatrix(fovy, aspect, zNear, zFar));
}

// Lighting and material.

void glLightfv(GLenum lightName, GLenum pname, const GLfloat* params)
{
    if (lightName < GL_LIGHT0 || lightName >= GL_LIGHT0 + LIGHTS) return unsupported(GL_INVALID_ENUM, "glLightfv light", lightName);
    Light& light = state.lights[lightName - GL_LIGHT0];
    const Vec4 v{params[0], params[1], params[2], params[3]};
    switch (pname) {
    case GL_AMBIENT: light.ambient = v; break;
    case GL_DIFFUSE: light.diffuse = v; break;
    case GL_SPECULAR: light.specular = v; break;
    // Stored in eye space, through the modelview matrix of the moment.
    case GL_POSITION: light.position = transform(state.modelview.back(), v); break;
    default: unsupported(GL_INVALID_ENUM, "glLightfv", pname);
    }
}

void glLightModeli(GLenum pname, GLint param)
{
    if (pname == GL_LIGHT_MODEL_LOCAL_VIEWER) state.localViewer = param != 0;
    else if (pname != GL_LIGHT_MODEL_TWO_SIDE || param != 0) unsupported(GL_INVALID_ENUM, "glLightModeli", pname);
}

// Only front faces are lit, as without two-sided lighting; a back material would never show.
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    if (face == GL_BACK) return;
    const Vec4 v{params[0], params[1], params[2], params[3]};
    switch (pname) {
    case GL_AMBIENT: state.materialAmbient = v; break;
    case GL_DIFFUSE: state.materialDiffuse = v; break;
    case GL_AMBIENT_AND_DIFFUSE: state.materialAmbient = state.materialDiffuse = v; break;
    case GL_SPECULAR: state.materialSpecular = v; break;
    case GL_EMISSION: state.materialEmission = v; break;
    default: unsupported(GL_INVALID_ENUM, "glMaterialfv", pname);
    }
}

void glMateriali(GLenum face, GLenum pname, GLint param)
{
    if (pname != GL_SHININESS) return unsupported(GL_INVALID_ENUM, "glMateriali", pname);
    if (face != GL_BACK) state.shininess = float(param);
}

void glColorMaterial(GLenum face, GLenum mode)
{
    if (mode != GL_AMBIENT && mode != GL_DIFFUSE && mode != GL_AMBIENT_AND_DIFFUSE)
        return unsupported(GL_INVALID_ENUM, "glColorMaterial", mode);
    if (face != GL_BACK) state.colorMaterialMode = mode;
}

void glShadeModel(GLenum mode)
{
    if (mode != GL_FLAT && mode != GL_SMOOTH) return unsupported(GL_INVALID_ENUM, "glShadeModel", mode);
    state.shadeModel = mode;
}

// Fog.

void glFogi(GLenum pname, GLint param)
{
    if (pname != GL_FOG_MODE || param != GL_LINEAR) return unsupported(GL_INVALID_ENUM, "glFogi", GLenum(param));
    state.fogMode = GLenum(param);
}

void glFogf(GLenum pname, GLfloat param)
{
    switch (pname) {
    case GL_FOG_START: state.fogStart = param; break;
    case GL_FOG_END: state.fogEnd = param; break;
    case GL_FOG_DENSITY: break;   // for the exponential modes only
    default: unsupported(GL_INVALID_ENUM, "glFogf", pname);
    }
}

void glFogfv(GLenum pname, const GLfloat* params)
{
    if (pname != GL_FOG_COLOR) return unsupported(GL_INVALID_ENUM, "glFogfv", pname);
    state.fogColor = {params[0], params[1], params[2], params[3]};
}

// The hints the demo gives leave the choice to the implementation: perspective-correct
// interpolation and per-fragment fog are what WebGL does anyway.
void glHint(GLenum target, GLenum mode)
{
    if (target != GL_PERSPECTIVE_CORRECTION_HINT && target != GL_FOG_HINT) unsupported(GL_INVALID_ENUM, "glHint", target);
    (void)mode;
}

// Texturing. The layer hands out its own texture names, in the order the demo asks for them:
// the same names in every instance of the demo, whatever WebGL calls its textures.

void glTexGeni(GLenum coord, GLenum pname, GLint param)
{
    if (pname != GL_TEXTURE_GEN_MODE || param != GL_SPHERE_MAP || (coord != GL_S && coord != GL_T))
        return unsupported(GL_INVALID_ENUM, "glTexGeni", GLenum(param));
    (coord == GL_S ? state.texGenModeS : state.texGenModeT) = GLenum(param);
}

void glGenTextures(GLsizei n, GLuint* textures)
{
    for (GLsizei i = 0; i < n; ++i) {
        if (state.textures.size() >= MAX_TEXTURES) {
            textures[i] = 0;
            unsupported(GL_OUT_OF_MEMORY, "glGenTextures", unsigned(state.textures.size()));
            continue;
        }
        state.textures.emplace_back();
        textures[i] = GLuint(state.textures.size());
        emscripten_glGenTextures(1, &context.textures[textures[i]]);
    }
}

void glBindTexture(GLenum target, GLuint texture)
{
    if (target != GL_TEXTURE_2D) return unsupported(GL_INVALID_ENUM, "glBindTexture", target);
    state.raster.texture = texture;
}

void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    TextureRecord* t = boundTexture();
    if (target != GL_TEXTURE_2D || !t) return unsupported(GL_INVALID_OPERATION, "glTexParameteri", pname);
    t->parameters.emplace_back(pname, param);
    syncRaster();
    emscripten_glTexParameteri(target, pname, param);
}

GLint gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                        const void* data)
{
    if (target != GL_TEXTURE_2D || components != 3 || (format != GL_RGB && format != GL_BGR) || type != GL_UNSIGNED_BYTE) {
        unsupported(GL_INVALID_ENUM, "gluBuild2DMipmaps format", format);
        return GLU_INVALID_ENUM;
    }
    TextureRecord* t = boundTexture();
    if (!t) {
        unsupported(GL_INVALID_OPERATION, "gluBuild2DMipmaps without a texture", 0);
        return GLU_INVALID_OPERATION;
    }
    std::string error;
    const std::vector<MipLevel> chain =
        mipChain(width, height, format == GL_BGR, UNPACK_ALIGNMENT, static_cast<const uint8_t*>(data), error);
    if (chain.empty()) {
        std::fprintf(stderr, "GL layer: gluBuild2DMipmaps: %s\n", error.c_str());
        return GLU_INVALID_VALUE;
    }
    syncRaster();
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);   // the levels are packed
    for (size_t level = 0; level < chain.size(); ++level) {
        const MipLevel& l = chain[level];
        emscripten_glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGB8, l.width, l.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                                l.rgb.data());
        keepLevel(state.raster.texture, int(level), l.width, l.height, l.rgb.data());
    }
    t->complete = true;
    return 0;
}

// Current attributes and immediate mode.

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    state.color = {r, g, b, a};
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    state.color = {r, g, b, 1};
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    state.normal = {x, y, z};
}

void glTexCoord2f(GLfloat s, GLfloat t)
{
    state.texCoord = {s, t, 0, 1};
}

void glBegin(GLenum mode)
{
    if (!webglMode(mode) && mode != GL_QUADS) return unsupported(GL_INVALID_ENUM, "glBegin", mode);
    state.inBegin = true;
    state.beginMode = mode;
    state.vertices.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!state.inBegin) return;
    Vertex v{{x, y, z}, {}, {}, {}};
    std::memcpy(v.normal, state.normal.data(), sizeof v.normal);
    std::memcpy(v.color, state.color.data(), sizeof v.color);
    std::memcpy(v.texCoord, state.texCoord.data(), sizeof v.texCoord);
    state.vertices.push_back(v);
}

void glEnd()
{
    if (!state.inBegin) return unsupported(GL_INVALID_OPERATION, "glEnd", 0);
    state.inBegin = false;
    GLenum mode = state.beginMode;
    std::vector<Vertex>& v = state.vertices;
    if (mode == GL_QUADS) {
        // Two triangles that both end on the quad's last vertex: it decides a flat quad's colour
        // in GL 1.x, and the last vertex of a triangle does in WebGL.
        std::vector<Vertex> triangles;
        for (size_t q = 0; q + 3 < v.size(); q += 4)
            for (size_t k : {q, q + 1, q + 3, q + 1, q + 2, q + 3}) triangles.push_back(v[k]);
        v.swap(triangles);
        mode = GL_TRIANGLES;
    }
    if (v.empty() || state.rasterizerDiscard) return;
    applyState();
    emscripten_glBindVertexArray(context.immediateArray);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, context.immediateBuffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
    emscripten_glDrawArrays(mode, 0, GLsizei(v.size()));
}

// Client arrays.

void glEnableClientState(GLenum array)
{
    switch (array) {
    case GL_VERTEX_ARRAY: state.arrays.vertex.enabled = true; break;
    case GL_NORMAL_ARRAY: state.arrays.normal.enabled = true; break;
    case GL_TEXTURE_COORD_ARRAY: state.arrays.texCoord.enabled = true; break;
    default: unsupported(GL_INVALID_ENUM, "glEnableClientState", array);
    }
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    if (type != GL_FLOAT) return unsupported(GL_INVALID_ENUM, "glVertexPointer", type);
    state.arrays.vertex = {state.arrays.vertex.enabled, size, stride, static_cast<const float*>(pointer)};
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    if (type != GL_FLOAT) return unsupported(GL_INVALID_ENUM, "glNormalPointer", type);
    state.arrays.normal = {state.arrays.normal.enabled, 3, stride, static_cast<const float*>(pointer)};
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    if (type != GL_FLOAT) return unsupported(GL_INVALID_ENUM, "glTexCoordPointer", type);
    state.arrays.texCoord = {state.arrays.texCoord.enabled, size, stride, static_cast<const float*>(pointer)};
}

void glPushClientAttrib(GLbitfield mask)
{
    if (mask != GL_CLIENT_VERTEX_ARRAY_BIT) return unsupported(GL_INVALID_ENUM, "glPushClientAttrib", mask);
    state.clientStack.push_back(state.arrays);
}

void glPopClientAttrib()
{
    if (state.clientStack.empty()) return unsupported(GL_STACK_UNDERFLOW, "glPopClientAttrib", 0);
    state.arrays = state.clientStack.back();
    state.clientStack.pop_back();
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (!webglMode(mode)) return unsupported(GL_INVALID_ENUM, "glDrawElements", mode);
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
        return unsupported(GL_INVALID_ENUM, "glDrawElements type", type);
    // Without a vertex array nothing is drawn, as in GL 1.x.
    if (count <= 0 || !state.arrays.vertex.enabled || state.rasterizerDiscard) return;
    applyState();
    emscripten_glBindVertexArray(context.clientArray);
    const GLuint vertexCount = largestIndex(count, type, indices) + 1;
    const ClientArrays& a = state.arrays;
    setArrayOrCurrent(context.clientBuffers[0], POSITION, a.vertex, vertexCount, nullptr);
    const float normal[4] = {state.normal[0], state.normal[1], state.normal[2], 0};
    setArrayOrCurrent(context.clientBuffers[1], NORMAL, a.normal, vertexCount, normal);
    setArrayOrCurrent(context.clientBuffers[2], TEXCOORD, a.texCoord, vertexCount, state.texCoord.data());
    emscripten_glDisableVertexAttribArray(COLOR);
    emscripten_glVertexAttrib4fv(COLOR, state.color.data());
    emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * indexSize(type)), indices, GL_STREAM_DRAW);
    emscripten_glDrawElements(mode, count, type, nullptr);
}

// Framebuffer operations WebGL 2 has as they are: set in the state, handed on at the next draw
// or clear, so that passes whose pixels are discarded make no WebGL call.

void glEnable(GLenum cap)
{
    setCapability(cap, true, "glEnable");
}

void glDisable(GLenum cap)
{
    setCapability(cap, false, "glDisable");
}

void glBlendFunc(GLenum sfactor, GLenum dfactor)
{
    state.raster.blendSrc = sfactor;
    state.raster.blendDst = dfactor;
}

void glDepthFunc(GLenum func)
{
    state.raster.depthFunc = func;
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    state.raster.clearColor = {r, g, b, a};
}

void glClearDepth(GLclampd depth)
{
    state.raster.clearDepth = GLfloat(depth);
}

// Discarded too, as WebGL 2 discards a clear with the rasterizer off.
void glClear(GLbitfield mask)
{
    if (state.rasterizerDiscard) return;
    syncRaster();
    emscripten_glClear(mask);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    state.raster.viewport = {x, y, width, height};
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    state.raster.scissor = {x, y, width, height};
}

void glFlush()
{
    if (!state.rasterizerDiscard) emscripten_glFlush();
}

// The layer's own errors only. WebGL's getError is a synchronous round trip to the browser's GPU
// process, which answers only once every draw queued before it is done: asked on each
// fast-forward, it held the page's thread for most of a frame. The browser says WebGL's own
// errors on its console.
GLenum glGetError()
{
    const GLenum own = state.error;
    state.error = GL_NO_ERROR;
    return own;
}

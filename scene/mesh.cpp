/*
 * Builds and draws three generated shapes: a flat square, an n-by-n height grid and a
 * ring-by-segment ball, all stored as flat float arrays with 16-bit indices. Each generator sets
 * vertexCount, faceCount and the arrays together. The grid and ball generators then call
 * calcFaceNormals, which reads corners through face() and vertex() and fills both faceNormals and
 * normals. render() sets texture, culling, blending, depth and colour state on each call except
 * for points, then hands off by drawMode and type to renderPoint, renderRectangle or
 * renderVertexArray. While meshGeometryOn is false, those three leave the current normal and
 * texture coordinate as a draw would, but send no vertices.
 */
#include "scene/mesh.h"

#include <cmath>
#include <limits>

#include "gfx/texture.h"
#include "math/vec.h"

float dbg_myPI = 2.0f;
bool meshGeometryOn = true;

namespace {
// Slots that a generator allocates but does not write stay NaN, so they cannot pass for real
// coordinates at the origin.
const float NOT_SET = std::numeric_limits<float>::quiet_NaN();
const double PI = 3.14159265358979323846;
}

// Grid and ball sizes are truncated, so 30.5 gives 30. A square keeps its fractional size.
Mesh::Mesh(int type, float size) : type(type)
{
    switch (type) {
    case EMPTY:
        break;
    case FIELD:
        createField(static_cast<uint32_t>(size));
        break;
    case BALL:
        createBall(static_cast<uint32_t>(size));
        break;
    default:
        createRectangle(size);
        break;
    }
}

void Mesh::color(float red, float green, float blue, float alpha)
{
    r(red);
    g(green);
    b(blue);
    a(alpha);
}

Texture* Mesh::texture(Texture* t)
{
    texture_ = t;
    textured_ = t != nullptr;
    return t;
}

// Example: width 4 and height 2 put x at -2 and 2 and y at -1 (up) and 1 (down). Each edge setter
// writes both vertices on that edge, and the z of all four corners is flattened to 0.
void Mesh::setRectangleSize(float width, float height)
{
    if (type == EMPTY || type == FIELD || type == BALL)
        return;
    left(-width / 2);
    right(width / 2);
    up(-height / 2);
    down(height / 2);
    for (int v = 0; v < 4; ++v)
        vertices[v * 3 + 2] = 0;
}

void Mesh::createRectangle(float s)
{
    vertexCount = 4;
    faceCount = 2;
    // Both triangles below, (0,1,2) and (2,1,3), share one winding, and every normal points along
    // +z.
    vertices = {-s, -s, 0, s, -s, 0, -s, s, 0, s, s, 0};
    indices = {0, 1, 2, 2, 1, 3};
    normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    textureCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    faceNormals.clear();
}

void Mesh::createField(uint32_t n)
{
    // Example n = 4: 16 vertices, 9 cells, 54 indices and 18 faces. An n of 0 or 1 yields no
    // triangles at all.
    vertexCount = n * n;
    vertices.assign(3 * vertexCount, NOT_SET);
    textureCoords.assign(2 * vertexCount, NOT_SET);
    indices.assign(n > 0 ? 6 * (n - 1) * (n - 1) : 0, 0);
    faceCount = indices.size() / 3;

    // x and y are incremented before use, so with n = 4 the start is -2 and the coordinates run
    // -1, 0, 1, 2, half a unit off centre.
    const float start = -(n * 1.0f * 0.5f);
    float y = start;
    for (uint32_t i = 0; i < n; ++i) {
        y += 1.0f;
        float x = start;
        for (uint32_t j = 0; j < n; ++j) {
            x += 1.0f;
            const uint32_t v = i * n + j;
            vertices[v * 3] = x;
            vertices[v * 3 + 1] = y;
            vertices[v * 3 + 2] = 0;
            // Texture coordinates are j / n, so they stop at (n - 1) / n and never reach 1.
            textureCoords[v * 2] = static_cast<float>(j) / static_cast<float>(n);
            textureCoords[v * 2 + 1] = static_cast<float>(i) / static_cast<float>(n);
        }
    }

    // Two triangles per grid cell; values past 16 bits are truncated (n <= 256 fits).
    size_t k = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const uint32_t here = i * n + j, below = (i + 1) * n + j;
            // Each cell gives triangles (here, here+1, below) and (here+1, below+1, below), the
            // same winding for every cell.
            for (uint32_t index : {here, here + 1, below, here + 1, below + 1, below})
                indices[k++] = static_cast<uint16_t>(index);
        }
    }

    faceNormals.assign(indices.size(), NOT_SET);
    normals.assign(vertices.size(), NOT_SET);
    calcFaceNormals();
}

void Mesh::createBall(uint32_t n)
{
    // Three times the generated slots are allocated; only the first n*n are written.
    vertexCount = 3 * n * n;
    vertices.assign(3 * vertexCount, NOT_SET);
    textureCoords.assign(2 * vertexCount, NOT_SET);
    // With n = 30: 2700 slots, 8100 floats, 5400 indices and 1800 faces. The loop below emits 2n
    // triangles per ring over n rings, 2 * 900 = 1800, which fills the index array exactly.
    indices.assign(2 * vertexCount, 0);
    faceCount = indices.size() / 3;

    // The polar angle runs over the full turn too, so the sphere is covered twice.
    const float turn = static_cast<float>(dbg_myPI * PI);
    const float rings = static_cast<float>(n);
    for (uint32_t i = 0; i < n; ++i) {
        const float phi = static_cast<float>(i) / rings * turn;
        const float s = std::sin(phi);
        const float c = std::cos(phi);
        for (uint32_t j = 0; j < n; ++j) {
            const float theta = static_cast<float>(j) / rings * turn;
            float* p = &vertices[(i * n + j) * 3];
            // Here x² + y² + z² = sin²phi + cos²phi = 1, so every generated point lies at unit
            // radius.
            p[0] = std::cos(theta) * s;
            p[1] = c;
            p[2] = std::sin(theta) * s;
        }
    }

    // Row 0 keeps prev and cur at zero and so emits 2n degenerate triangles; no band
    // closes the last ring back to ring 0.
    std::vector<uint32_t> prev(n, 0), cur(n, 0);
    size_t k = 0;
    auto emit = [&](uint32_t p0, uint32_t p1, uint32_t p2) {
        indices[k++] = static_cast<uint16_t>(p0);
        indices[k++] = static_cast<uint16_t>(p1);
        indices[k++] = static_cast<uint16_t>(p2);
    };
    // prev and cur hold the vertex numbers of the previous and current ring. They are rebuilt for
    // every ring after the first.
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
            for (uint32_t j = 0; j < n; ++j) {
                prev[j] = (i - 1) * n + j;
                cur[j] = i * n + j;
            }
        }
        for (uint32_t m = 0; m + 1 < n; ++m) {
            emit(prev[m], cur[m + 1], prev[m + 1]);
            emit(prev[m], cur[m], cur[m + 1]);
        }
        // These two triangles close each band at the seam, joining segment n-1 back to segment 0.
        emit(prev[n - 1], cur[0], prev[0]);
        emit(prev[n - 1], cur[n - 1], cur[0]);
    }

    faceNormals.assign(indices.size(), NOT_SET);
    normals.assign(vertices.size(), NOT_SET);
    calcFaceNormals();
}

std::array<float, 3> Mesh::vertex(uint32_t i) const
{
    // The product is formed in 64 bits, so 3 * i cannot wrap for a large i. An index past the end
    // yields the origin.
    if (3ull * i + 2 >= vertices.size())
        return {0, 0, 0};
    return {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
}

std::array<uint16_t, 3> Mesh::face(uint32_t f) const
{
    if (3ull * f + 2 >= indices.size())
        return {0, 0, 0};
    return {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
}

void Mesh::calcFaceNormals()
{
    // A rectangle has no face-normal array until someone asks for one.
    if (faceNormals.size() < 3ull * faceCount)
        faceNormals.resize(3ull * faceCount, NOT_SET);
    // Each face normal is the normalized cross product of two edge differences of its corners, so
    // its sign follows the triangle's winding.
    for (uint32_t f = 0; f < faceCount; ++f) {
        const std::array<uint16_t, 3> corner = face(f);
        std::array<float, 3> p1 = vertex(corner[0]), p2 = vertex(corner[1]), p3 = vertex(corner[2]);
        float a[3], b[3], n[3];
        sub(a, p1.data(), p2.data());
        sub(b, p2.data(), p3.data());
        cross(n, a, b);
        norm(n);
        copy(&faceNormals[3 * f], n);
        // Later triangles overwrite: a vertex keeps the normal of the last one using it.
        for (uint16_t v : corner)
            copy(&normals[3 * v], n);
    }
}

void Mesh::render(float alpha)
{
    // Points return before any texture, cull, blend or depth state below is set. renderPoint
    // brackets itself with lighting switched off.
    if (drawMode == GL_POINTS) {
        renderPoint();
        return;
    }

    // Texture generation is global state, so it is switched on or off explicitly for each textured
    // mesh instead of being left from the previous one.
    if (textured_) {
        if (environmentMapped_) {
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
        texture_->apply();
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(blendSrc, blendDst);
    } else {
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    if (doubleSided_)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);

    // Blended meshes draw with depth testing off and never hide one another by depth. Only opaque
    // meshes can use the depth buffer.
    if (blended_) {
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_BLEND);
        if (depthTest_) {
            // Each depth-tested opaque mesh is sorted against itself only.
            glEnable(GL_DEPTH_TEST);
            glClear(GL_DEPTH_BUFFER_BIT);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }

    glShadeModel(shadeModel);
    // The motion-blur weight reaches the mesh here: an a() of 0.8 drawn at alpha 0.25 is sent as
    // 0.2.
    glColor4f(r_, g_, b_, a_ * alpha);

    // FIELD, BALL and any other kind that is neither EMPTY nor RECTANGLE draw from the vertex
    // arrays.
    switch (type) {
    case EMPTY:
        break;
    case RECTANGLE:
        renderRectangle();
        break;
    default:
        renderVertexArray();
        break;
    }
}

void Mesh::renderPoint()
{
    glDisable(GL_LIGHTING);
    if (!meshGeometryOn) {
        // The only trace a point draw leaves, the normal (0, 1, 0), is still set, and only when
        // there was at least one vertex to draw.
        if (vertices.size() >= 3) glNormal3f(0, 1, 0);
        glEnable(GL_LIGHTING);
        return;
    }
    glBegin(GL_POINTS);
    for (size_t k = 0; k + 2 < vertices.size(); k += 3) {
        glNormal3f(0, 1, 0);
        glVertex3f(vertices[k], vertices[k + 1], vertices[k + 2]);
    }
    glEnd();
    glEnable(GL_LIGHTING);
}

void Mesh::renderRectangle()
{
    // Outline order: the quad's corners are 0, 1, 3, 2.
    if (!meshGeometryOn) {
        // The quad is sent in the order 0, 1, 3, 2, so vertex 2 comes last. Its normal and texture
        // coordinate are what a real draw leaves current.
        glNormal3f(normals[6], normals[7], normals[8]);
        glTexCoord2f(textureCoords[4], textureCoords[5]);
        return;
    }
    glBegin(GL_QUADS);
    for (int v : {0, 1, 3, 2}) {
        glNormal3f(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
        glTexCoord2f(textureCoords[2 * v], textureCoords[2 * v + 1]);
        glVertex3f(vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]);
    }
    glEnd();
}

void Mesh::renderVertexArray()
{
    // Drawing from arrays leaves the current attributes as they were.
    if (!meshGeometryOn) return;
    glPushMatrix();
    // Pushing the client vertex-array bit restores which arrays were enabled, so the three enables
    // below end with this draw.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_verticesP());
    glNormalPointer(GL_FLOAT, 0, m_normalsP());
    glTexCoordPointer(2, GL_FLOAT, 0, m_textureCoordsP());
    // GL_UNSIGNED_SHORT matches the 16-bit index vector. The count is in indices, not faces, so a
    // 1800-face ball sends 5400.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, m_indicesP());
    glPopClientAttrib();
    glPopMatrix();
}

/*
 * Builds and multiplies the 4 x 4 column-major matrices of the GL layer, element m[column * 4 +
 * row]. The constructors return fresh values, operator* composes two matrices with the right-hand
 * one applied first, transform applies a matrix to a vector, and normalMatrix derives the 3 x 3
 * matrix for normals. No state is shared, and every function depends on its arguments alone.
 */
#include "web/gl/matrix.h"

#include <cmath>

Matrix identityMatrix()
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix p{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // Entry (row, column) of the product is row `row` of a dotted with column `column` of
            // b: k * 4 + row walks across a's row, and column * 4 + k walks down b's column.
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            p.m[column * 4 + row] = sum;
        }
    return p;
}

Matrix translationMatrix(float x, float y, float z)
{
    Matrix t = identityMatrix();
    // The translation goes in the fourth column, so (px, py, pz, 1) becomes (px + x, py + y, pz +
    // z, 1).
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

Matrix rotationMatrix(float degrees, float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis cannot be normalised, and dividing by its length would fill the matrix with NaN.
    if (length == 0) return identityMatrix();
    x /= length;
    y /= length;
    z /= length;
    const double radians = degrees * M_PI / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians)), t = 1 - c;
    // The values are listed column by column: the first four are the first column.
    return {{x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
             x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
             x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
             0,                 0,                 0,                 1}};
}

Matrix scalingMatrix(float x, float y, float z)
{
    return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}

Matrix perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar)
{
    // f is the cotangent of half the vertical field of view: 90 degrees gives tan(45°) = 1, so f =
    // 1.
    const double f = 1.0 / std::tan(fovyDegrees * M_PI / 360.0);
    const double depth = zNear - zFar;
    Matrix p{};
    p.m[0] = float(f / aspect);
    p.m[5] = float(f);
    p.m[10] = float((zFar + zNear) / depth);
    p.m[11] = -1;
    // Since depth is negative for zNear < zFar, eye z = -zNear maps to -1 and z = -zFar maps to 1
    // after the divide by w = -z.
    p.m[14] = float(2 * zFar * zNear / depth);
    return p;
}

std::array<float, 4> transform(const Matrix& m, const std::array<float, 4>& v)
{
    std::array<float, 4> r{};
    for (int row = 0; row < 4; ++row)
        r[row] = m.m[row] * v[0] + m.m[4 + row] * v[1] + m.m[8 + row] * v[2] + m.m[12 + row] * v[3];
    return r;
}

std::array<float, 9> normalMatrix(const Matrix& mv)
{
    // a[row][column] of the upper-left 3 x 3.
    auto a = [&](int row, int column) { return mv.m[column * 4 + row]; };
    // Cofactors: the inverse transpose is the cofactor matrix over the determinant.
    float cof[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cof[row][column] = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
        }
    // The cyclic choice of rows and columns already gives each minor its cofactor sign, so the
    // expansion along row 0 is a plain sum.
    const float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    std::array<float, 9> n{};
    if (det == 0) return n;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) n[column * 3 + row] = cof[row][column] / det;
    return n;
}

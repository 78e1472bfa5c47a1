#pragma once
// 4 x 4 matrices as GL 1.x keeps them: column-major floats, m[column * 4 + row], each product
// computed in single precision as a GL implementation computes it. The constructors follow the
// definitions of glTranslate, glRotate, glScale and gluPerspective.
#include <array>

struct Matrix {
    std::array<float, 16> m;
};

Matrix identityMatrix();
Matrix operator*(const Matrix& a, const Matrix& b);
Matrix translationMatrix(float x, float y, float z);
// Rotation by `degrees` about the axis (x, y, z), normalised first; the identity for a zero axis.
Matrix rotationMatrix(float degrees, float x, float y, float z);
Matrix scalingMatrix(float x, float y, float z);
// gluPerspective: computed in double, as GLU does, then handed over as floats.
Matrix perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);

// m × (x, y, z, w).
std::array<float, 4> transform(const Matrix& m, const std::array<float, 4>& v);

// What normals are multiplied with: the inverse transpose of the upper-left 3 × 3, column-major.
// A singular matrix gives zeros.
std::array<float, 9> normalMatrix(const Matrix& modelview);

#pragma once
#include <array>

#include "scene/Mesh.h"

namespace host {

// A 4x4 affine transform, column-major as glTF stores it: element (row r,
// column c) is at m[c * 4 + r]; points are columns, moved by M * p.
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    bool isIdentity() const { return *this == Matrix4(); }
    bool operator==(const Matrix4& other) const { return m == other.m; }

    Matrix4 operator*(const Matrix4& right) const {
        Matrix4 product;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += m[k * 4 + r] * right.m[c * 4 + k];
                product.m[c * 4 + r] = sum;
            }
        return product;
    }

    Point3 transformPoint(const Point3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
};

}  // namespace host

// A modelview transform kept on the CPU, built with the same calls and the
// same matrix order as glTranslatef and glRotatef (each one multiplies on the
// right). Layers that place hundreds of small pieces transform the corners
// themselves and send them all in one glBegin/glEnd batch with an identity
// modelview: one draw instead of one per piece, the same picture.
#pragma once
#include "base/angle.h"
#include "platform/gl.h"

#include <cmath>

struct Affine {
    // Rows of the upper 3 x 4 part of the matrix; column 3 is the translation.
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    void translate(float x, float y, float z) {
        for (auto& row : m) row[3] += row[0] * x + row[1] * y + row[2] * z;
    }

    // Degrees about the axis (x, y, z), which need not be unit length; an
    // axis of (nearly) zero length leaves the transform as it is.
    void rotate(float degrees, float x, float y, float z) {
        float length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1.0e-4f) return;
        x /= length, y /= length, z /= length;
        float radians = degreesToRadians(degrees);
        float c = std::cos(radians), s = std::sin(radians), k = 1 - c;
        const float r[3][3] = {
            {x * x * k + c, x * y * k - z * s, x * z * k + y * s},
            {y * x * k + z * s, y * y * k + c, y * z * k - x * s},
            {x * z * k - y * s, y * z * k + x * s, z * z * k + c},
        };
        for (auto& row : m) {
            float a = row[0], b = row[1], d = row[2];
            row[0] = a * r[0][0] + b * r[1][0] + d * r[2][0];
            row[1] = a * r[0][1] + b * r[1][1] + d * r[2][1];
            row[2] = a * r[0][2] + b * r[1][2] + d * r[2][2];
        }
    }

    void apply(float x, float y, float z, float out[3]) const {
        for (int i = 0; i < 3; ++i) out[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3];
    }

    // glVertex3f of the transformed point.
    void vertex(float x, float y, float z) const {
        float p[3];
        apply(x, y, z, p);
        glVertex3f(p[0], p[1], p[2]);
    }
};

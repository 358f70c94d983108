// Row-vector matrix helpers for the camera and the rotated draws.
#include "core/render/Matrix.h"

#include <cmath>

// Builds and applies 4 x 4 row-vector matrices, starting from the default SMatrix4, which is
// already the identity, and setting only the entries each one needs. MatrixLookAtLH builds an
// orthonormal basis with the local cross and dot helpers, and MatrixTransformPoint applies any of
// these matrices with a divide by w.
SMatrix4 MatrixIdentity()
{
    return SMatrix4{};
}

SMatrix4 MatrixMultiply(const SMatrix4& a, const SMatrix4& b)
{
    SMatrix4 out;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
        }
    }
    return out;
}

SMatrix4 MatrixTranslation(float x, float y, float z)
{
    SMatrix4 out;
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

SMatrix4 MatrixRotationZ(float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    SMatrix4 out;
    out.m[0][0] = c;
    out.m[0][1] = s;
    // Row (1, 0) goes to (c, s), so at 90 degrees the x axis maps to (0, 1), pointing down a
    // y-down screen.
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

namespace
{
void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector, such as eye equal to at, is left as zero rather than divided by zero.
    if (length > 0.0f)
    {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

SMatrix4 MatrixLookAtLH(const float eye[3], const float at[3], const float up[3])
{
    float zAxis[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(zAxis);
    float xAxis[3];
    Cross(up, zAxis, xAxis);
    Normalise(xAxis);
    float yAxis[3];
    // zAxis and xAxis are unit length and perpendicular, so their cross product is already unit
    // length and needs no Normalise.
    Cross(zAxis, xAxis, yAxis);
    SMatrix4 out;
    for (int i = 0; i < 3; ++i)
    {
        out.m[i][0] = xAxis[i];
        out.m[i][1] = yAxis[i];
        out.m[i][2] = zAxis[i];
        out.m[i][3] = 0.0f;
    }
    // The last row moves the eye to the origin: each entry is minus the eye's position along that
    // axis.
    out.m[3][0] = -Dot(xAxis, eye);
    out.m[3][1] = -Dot(yAxis, eye);
    out.m[3][2] = -Dot(zAxis, eye);
    out.m[3][3] = 1.0f;
    return out;
}

SMatrix4 MatrixOrthoLH(float width, float height, float zNear, float zFar)
{
    SMatrix4 out;
    out.m[0][0] = 2.0f / width;
    out.m[1][1] = 2.0f / height;
    // Example: zNear 1 and zFar 101 give z' = z / 100 - 1 / 100, so depth 1 maps to 0 and depth
    // 101 maps to 1.
    out.m[2][2] = 1.0f / (zFar - zNear);
    out.m[3][2] = zNear / (zNear - zFar);
    return out;
}

void MatrixTransformPoint(const SMatrix4& matrix, float x, float y, float z, float out[3])
{
    const float in[4] = {x, y, z, 1.0f};
    float r[4];
    for (int c = 0; c < 4; ++c)
    {
        r[c] = in[0] * matrix.m[0][c] + in[1] * matrix.m[1][c] + in[2] * matrix.m[2][c] + in[3] * matrix.m[3][c];
    }
    // A w of zero is taken as 1 so the divide cannot fail; the matrices made in this file leave w
    // at 1.
    const float w = r[3] != 0.0f ? r[3] : 1.0f;
    out[0] = r[0] / w;
    out[1] = r[1] / w;
    out[2] = r[2] / w;
}

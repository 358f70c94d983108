#pragma once
// 4 x 4 matrices in the row-vector convention the camera and the draws use: a point is the row
// (x, y, z, 1) multiplied on the left, so `a * b` applies a first, then b; the translation sits in
// the last row. Left-handed, like the content's matrices.

struct SMatrix4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    const float* Data() const { return &m[0][0]; }
};

/// The identity.
SMatrix4 MatrixIdentity();

/// a x b: applies a, then b.
SMatrix4 MatrixMultiply(const SMatrix4& a, const SMatrix4& b);

SMatrix4 MatrixTranslation(float x, float y, float z);

/// Rotation about the z axis by `radians`; on a screen with y down a positive angle turns clockwise.
SMatrix4 MatrixRotationZ(float radians);

/// View matrix of an eye at `eye` looking at `at` with `up` as the screen's up direction.
SMatrix4 MatrixLookAtLH(const float eye[3], const float at[3], const float up[3]);

/// Orthographic projection of a width x height view onto clip space, depth zNear..zFar to 0..1.
SMatrix4 MatrixOrthoLH(float width, float height, float zNear, float zFar);

/// Transforms the point (x, y, z, 1); answers x, y, z divided by w.
void MatrixTransformPoint(const SMatrix4& matrix, float x, float y, float z, float out[3]);

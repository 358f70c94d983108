// Camera helpers: view culling, camera blending and the matrices' mapping of the virtual screen.
#include "core/render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SCamera MakeCamera(float cx, float cy, float w, float h, float upX, float upY)
{
    SCamera camera;
    camera.centreX = cx;
    camera.centreY = cy;
    camera.viewWidth = w;
    camera.viewHeight = h;
    camera.upX = upX;
    camera.upY = upY;
    BuildCameraMatrices(camera);
    return camera;
}
} // namespace

TEST(SCamera, DefaultCameraMapsTheVirtualScreenOntoClipSpace)
{
    const SCamera camera;
    struct Case
    {
        float x, y, clipX, clipY;
    };
    const Case cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {160, 360, -0.5f, -0.5f}};
    for (const Case& c : cases)
    {
        float out[3];
        MatrixTransformPoint(camera.viewProjection, c.x, c.y, 0.0f, out);
        EXPECT_NEAR(out[0], c.clipX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(out[1], c.clipY, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(out[2], 0.5f, 1e-5f);
    }
}

TEST(IsRectInView, Table)
{
    const SCamera straight = MakeCamera(320, 240, 640, 480, 0, -1);
    const float s = std::sqrt(0.5f);
    // A square view rotated by 45 degrees: a diamond whose bounding box is wider than the view.
    const SCamera rotated = MakeCamera(0, 0, 100, 100, s, -s);
    struct Case
    {
        const SCamera* camera;
        float x0, y0, x1, y1;
        bool inView;
        const char* what;
    };
    const Case cases[] = {
        {&straight, 10, 10, 20, 20, true, "inside"},
        {&straight, -50, -50, 700, 600, true, "covers the view"},
        {&straight, 640, 0, 700, 10, false, "touches the right edge"},
        {&straight, -10, 480, 10, 500, false, "touches the bottom edge"},
        {&straight, 639, 479, 700, 500, true, "overlaps a corner"},
        {&rotated, -5, -5, 5, 5, true, "centre of the rotated view"},
        {&rotated, 55, 55, 65, 65, false, "in the bounding box corner, outside the diamond"},
        {&rotated, 60, -5, 69, 5, true, "at the diamond's right tip"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsRectInView(*c.camera, c.x0, c.y0, c.x1, c.y1), c.inView) << c.what;
    }
}

TEST(InterpolateCamera, EndsAndShortestArc)
{
    const SCamera from = MakeCamera(0, 0, 640, 480, 0, -1);
    const SCamera to = MakeCamera(100, 50, 320, 240, 1, 0);
    SCamera out;
    InterpolateCamera(from, to, out, 0.0f);
    EXPECT_FLOAT_EQ(out.centreX, 0);
    EXPECT_NEAR(out.upX, 0.0f, 1e-6f);
    EXPECT_NEAR(out.upY, -1.0f, 1e-6f);
    InterpolateCamera(from, to, out, 1.0f);
    EXPECT_FLOAT_EQ(out.centreX, 100);
    EXPECT_FLOAT_EQ(out.centreY, 50);
    EXPECT_FLOAT_EQ(out.viewWidth, 320);
    EXPECT_FLOAT_EQ(out.viewHeight, 240);
    EXPECT_NEAR(out.upX, 1.0f, 1e-6f);
    EXPECT_NEAR(out.upY, 0.0f, 1e-6f);

    // Up vectors just either side of the -x axis (angles near +pi and -pi): the blend crosses the
    // seam and stays near -x instead of swinging through +x.
    const SCamera a = MakeCamera(0, 0, 1, 1, std::cos(3.0f), std::sin(3.0f));
    const SCamera b = MakeCamera(0, 0, 1, 1, std::cos(-3.0f), std::sin(-3.0f));
    InterpolateCamera(a, b, out, 0.5f);
    EXPECT_NEAR(out.upX, -1.0f, 1e-4f);
    EXPECT_NEAR(out.upY, 0.0f, 1e-4f);
}

// The smoothed value: stepping toward its target by a fixed amount without passing it.
#include "level/map/SmoothValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Each step moves current by the rate's magnitude toward the target and stops on it. From 0 toward
// 1 at rate 0.3 the value goes 0.3, 0.6, 0.9; then only 0.1 is left, so it lands on 1.0 and stays.
// A NaN rate leaves the value where it is.
TEST(CSmoothValue, StepsTowardTargetWithoutPassingIt)
{
    struct Case
    {
        const char* name;
        float current;
        float target;
        float rate;
        std::vector<float> expected; // current after each step
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"up in four steps", 0.0f, 1.0f, 0.3f, {0.3f, 0.6f, 0.9f, 1.0f, 1.0f}},
        {"down in two steps", 1.0f, 0.25f, 0.5f, {0.5f, 0.25f, 0.25f}},
        {"rate zero", 0.4f, 1.0f, 0.0f, {0.4f, 0.4f}},
        {"already there", 0.7f, 0.7f, 0.5f, {0.7f}},
        {"negative rate uses its magnitude", 0.0f, 1.0f, -0.4f, {0.4f, 0.8f, 1.0f}},
        {"negative rate downwards", 1.0f, 0.0f, -0.75f, {0.25f, 0.0f}},
        {"NaN rate changes nothing", 0.2f, 1.0f, nan, {0.2f}},
        {"negative values", -1.0f, -2.0f, 0.4f, {-1.4f, -1.8f, -2.0f}},
    };
    for (const Case& c : cases)
    {
        CSmoothValue value;
        value.SetCurrent(c.current);
        value.SetTarget(c.target);
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            value.Step(c.rate);
            // A tolerance, since sums such as 0.3 + 0.3 + 0.3 are not exact in float.
            EXPECT_NEAR(value.Get(), c.expected[i], 1e-6f) << c.name << ", step " << i + 1;
        }
        EXPECT_EQ(value.target, c.target) << c.name << ": stepping never moves the target";
    }
}

TEST(CSmoothValue, EndsExactlyOnTarget)
{
    CSmoothValue up;
    up.SetTarget(1.0f);
    for (int i = 0; i < 4; ++i)
    {
        up.Step(0.3f);
    }
    // Exact here: the last step lands on the target itself rather than on a rounded sum.
    EXPECT_EQ(up.Get(), 1.0f);

    CSmoothValue down;
    down.SetCurrent(1.0f);
    down.SetTarget(0.25f);
    down.Step(0.5f);
    down.Step(0.5f);
    EXPECT_EQ(down.Get(), 0.25f);
}

TEST(CSmoothValue, StartsAtZeroAndJumpsOnSetCurrent)
{
    CSmoothValue value;
    // With nothing set, current and target start at zero; one step of 1 toward 5 then gives 1.
    EXPECT_EQ(value.Get(), 0.0f);
    EXPECT_EQ(value.target, 0.0f);
    value.SetTarget(5.0f);
    value.Step(1.0f);
    EXPECT_EQ(value.Get(), 1.0f);
    // Jumping onto the target stops the movement at once.
    value.SetCurrent(5.0f);
    value.Step(1.0f);
    EXPECT_EQ(value.Get(), 5.0f);
    EXPECT_EQ(value.target, 5.0f);
}

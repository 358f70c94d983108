#include "level/map/SmoothValue.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CSmoothValue, StepsTowardTheTargetWithoutPassingIt)
{
    struct Case
    {
        float current;
        float target;
        float rate;
        std::vector<float> expected; // after each step
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.3f, {0.3f, 0.6f, 0.9f, 1.0f, 1.0f}},
        {1.0f, 0.25f, 0.5f, {0.5f, 0.25f, 0.25f}},
        {0.5f, 0.25f, 0.0f, {0.5f, 0.5f}},
        {0.7f, 0.7f, 0.4f, {0.7f}},
        // A negative rate moves by its magnitude instead of walking away.
        {0.0f, 1.0f, -0.6f, {0.6f, 1.0f}},
        {1.0f, -1.0f, -1.5f, {-0.5f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        CSmoothValue value;
        value.SetCurrent(c.current);
        value.SetTarget(c.target);
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            value.Step(c.rate);
            EXPECT_NEAR(value.Get(), c.expected[i], 1e-6f) << c.current << " -> " << c.target << " step " << i;
        }
        // The end is reached exactly, not within rounding.
        if (c.rate != 0.0f)
        {
            EXPECT_EQ(value.Get(), c.target);
        }
    }
}

TEST(CSmoothValue, SettingTheCurrentValueToTheTargetStopsIt)
{
    CSmoothValue value;
    EXPECT_EQ(value.Get(), 0.0f);
    EXPECT_EQ(value.GetTarget(), 0.0f);
    value.SetTarget(1.0f);
    value.Step(0.25f);
    value.SetCurrent(1.0f);
    value.Step(0.25f);
    EXPECT_EQ(value.Get(), 1.0f);
    value.SetTarget(0.0f);
    value.Step(0.25f);
    EXPECT_EQ(value.Get(), 0.75f);
}

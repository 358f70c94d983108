// Keyframe sampling, pose blending and the ".anm" text form.
#include "characters/anim/Animation.h"

#include "tests/characters/anim/AnimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

using anim_test::MakeAnimation;
using anim_test::PoseOf;

namespace
{
// Time that is not a number, fed to the samplers to check they still return a finite pose.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Written into xpos before sampling, so a sampler that declines to answer is seen leaving the pose
// untouched.
constexpr float kSentinel = -777.0f;

bool AllFinite(const SPose& pose)
{
    for (float v : pose.values)
    {
        if (!std::isfinite(v))
        {
            return false;
        }
    }
    return true;
}

// A numbered run of "keyframe" texts: time then 14 values.
std::string KeyframeText(float time, float value)
{
    // One line in the whitespace-separated form the parser reads: a time, then 14 copies of the
    // value.
    std::string text = std::to_string(time);
    for (int i = 0; i < 14; ++i)
    {
        text += " " + std::to_string(value);
    }
    return text + "\n";
}
} // namespace

TEST(Animation, SamplersTable)
{
    enum class Sampler
    {
        Looping,
        Clamped
    };
    struct Case
    {
        const char* name;
        SAnimation animation;
        Sampler sampler;
        float t;
        bool answers;
        // Expected results follow from keyframe k holding x = 10k. For example, looping at 5 with
        // keyframes at 10 and 20 and length 30 wraps from 20 toward 10 + 30 = 40. Time 5 stands
        // for 35, three quarters of the way, so x = 10 − 10 × 0.75 = 2.5.
        float expectedX; // xpos of the result; keyframe k holds 10 k
    };
    const Case cases[] = {
        {"between keyframes", MakeAnimation({0, 10, 20}, 30), Sampler::Looping, 5, true, 5},
        {"looping after the last keyframe", MakeAnimation({0, 10, 20}, 30), Sampler::Looping, 25, true, 10},
        {"looping at exactly the length", MakeAnimation({0, 10, 20}, 30), Sampler::Looping, 30, true, 0},
        {"clamped after the last keyframe", MakeAnimation({0, 10, 20}, 30), Sampler::Clamped, 25, true, 20},
        {"clamped far beyond", MakeAnimation({0, 10, 20}, 30), Sampler::Clamped, 1000, true, 20},
        {"looping before a late first keyframe", MakeAnimation({10, 20}, 30), Sampler::Looping, 5, true, 2.5f},
        {"clamped before the first keyframe", MakeAnimation({10, 20}, 30), Sampler::Clamped, 5, true, 0},
        {"no keyframes, looping", MakeAnimation({}, 30), Sampler::Looping, 5, false, kSentinel},
        {"no keyframes, clamped", MakeAnimation({}, 0), Sampler::Clamped, 5, false, kSentinel},
        {"wrap stretch of zero length", MakeAnimation({0, 30}, 30), Sampler::Looping, 31, true, 10},
        {"length 0", MakeAnimation({0, 10}, 0), Sampler::Looping, 15, true, 10},
        {"negative length", MakeAnimation({0, 10}, -5), Sampler::Looping, 12, true, 10},
        {"time not a number", MakeAnimation({0, 10}, 30), Sampler::Looping, kNaN, true, 10},
        {"time not a number, clamped", MakeAnimation({0, 10}, 30), Sampler::Clamped, kNaN, true, 10},
        {"one keyframe", MakeAnimation({0}, 60), Sampler::Looping, 30, true, 0},
    };
    for (const Case& c : cases)
    {
        // Only xpos carries the sentinel; PoseOf leaves every angle 0.
        SPose out = PoseOf(kSentinel);
        const bool answered = c.sampler == Sampler::Looping ? Animation::SampleLooping(c.animation, c.t, out)
                                                            : Animation::SampleClamped(c.animation, c.t, out);
        EXPECT_EQ(answered, c.answers) << c.name;
        // For the degenerate cases (length 0, negative length, time not a number) the table
        // expects the last keyframe's pose, x = 10.
        EXPECT_NEAR(out[kPoseXPos], c.expectedX, 1e-4f) << c.name;
        EXPECT_TRUE(AllFinite(out)) << c.name;
    }

    // Keyframes out of order still give a finite pose.
    SAnimation unsorted = MakeAnimation({10, 0, 5}, 30);
    // Only finiteness is checked here. No particular pose is expected from unsorted keyframes.
    for (float t : {-3.0f, 2.0f, 7.0f, 12.0f, 29.0f})
    {
        SPose out;
        Animation::SampleLooping(unsorted, t, out);
        EXPECT_TRUE(AllFinite(out)) << t;
        Animation::SampleClamped(unsorted, t, out);
        EXPECT_TRUE(AllFinite(out)) << t;
    }
}

TEST(Animation, AKeyframesTimeGivesItsPoseUnblended)
{
    SAnimation animation = MakeAnimation({0, 10, 20}, 30);
    SPose odd;
    for (size_t i = 0; i < kPoseValueCount; ++i)
    {
        // A distinct, non-round value per index, for example −0.6765433 at index 0. The exact
        // comparison below fails if sampling at a keyframe's own time blends in any rounding.
        odd[i] = 0.1234567f * static_cast<float>(i + 1) - 0.8f;
    }
    animation.keyframes[1].pose = odd;
    SPose out;
    ASSERT_TRUE(Animation::SampleLooping(animation, 10.0f, out));
    EXPECT_EQ(out, odd);
    ASSERT_TRUE(Animation::SampleClamped(animation, 10.0f, out));
    EXPECT_EQ(out, odd);
}

TEST(Animation, AnglesBlendAlongTheShorterArc)
{
    SPose a = PoseOf(0.0f, 3.0f);
    SPose b = PoseOf(8.0f, -3.0f);
    SPose out;
    LerpPose(a, b, 0.5f, out);
    EXPECT_FLOAT_EQ(out[kPoseXPos], 4.0f);
    EXPECT_FLOAT_EQ(out[kPoseYPos], 0.0f);
    // Halfway from 3 to -3 the short way passes pi, not 0.
    EXPECT_NEAR(std::fabs(out[kPoseTorso]), std::numbers::pi_v<float>, 1e-4f);

    struct Case
    {
        float a;
        float b;
        float expected;
    };
    // Each expected value is the signed step from a to b along the shorter arc. From 0.1 to 6.2
    // that is 6.1 − 2π ≈ −0.183. From 3 to −3 it is 2π − 6 ≈ 0.283, which is why the halfway blend
    // above lands near ±π.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f},
        {0.1f, 6.2f, 6.2f - 6.2831855f - 0.1f},
        {3.0f, -3.0f, -3.0f + 6.2831855f - 3.0f},
        {-1.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(AngleDifference(c.a, c.b), c.expected, 1e-5f) << c.a << " to " << c.b;
    }
}

TEST(AnimationFile, WritesTheLayoutAndReadsItBack)
{
    SAnimation animation;
    SPose pose = PoseOf(0.5f, -1.25f);
    pose[kPoseYPos] = 2.9f;
    pose[kPoseFrontFoot] = 64.0f;
    animation.keyframes = {{pose, 0.0f}, {PoseOf(-3.0f, 0.125f), 12.5f}};
    animation.length = 40.0f;
    animation.count = 2;

    const std::string text = FormatAnimation(animation);
    // Layout: a header of "count length", a blank line, then per keyframe its time, xpos and ypos,
    // then the 12 angles, one value per line, and a blank line.
    std::string expected = "2 40\n\n0\n0.5\n2.9\n";
    for (int i = 0; i < 10; ++i)
    {
        expected += "-1.25\n";
    }
    expected += "-1.25\n64\n\n12.5\n-3\n0\n";
    for (int i = 0; i < 11; ++i)
    {
        expected += "0.125\n";
    }
    expected += "0.125\n\n";
    EXPECT_EQ(text, expected);

    // The header "2 40\n\n" is 6 characters. The second variant swaps it for one with extra spaces
    // and CRLF endings, so parsing must accept both.
    for (const std::string& variant : {text, std::string("2   40\r\n\r\n") + text.substr(6)})
    {
        SAnimation back;
        EXPECT_TRUE(ParseAnimation(variant, back).Ok());
        ASSERT_EQ(back.keyframes.size(), 2u);
        EXPECT_EQ(back.count, 2u);
        EXPECT_EQ(back.length, 40.0f);
        for (size_t k = 0; k < 2; ++k)
        {
            EXPECT_EQ(back.keyframes[k].time, animation.keyframes[k].time);
            EXPECT_EQ(back.keyframes[k].pose, animation.keyframes[k].pose);
        }
    }

    // A count beyond the keyframes writes only the keyframes there are, under their number.
    animation.count = 7;
    SAnimation back;
    EXPECT_TRUE(ParseAnimation(FormatAnimation(animation), back).Ok());
    EXPECT_EQ(back.count, 2u);
}

TEST(AnimationFile, MalformedTextsKeepWhatWasReadAndSayWhy)
{
    // Declares 10 more keyframes than the cap but supplies only cap + 1, so the parser must stop
    // at the cap.
    std::string many = std::to_string(kMaxAnimKeyframes + 10) + " 60\n";
    for (uint32_t k = 0; k < kMaxAnimKeyframes + 1; ++k)
    {
        many += KeyframeText(static_cast<float>(k), 0.5f);
    }
    struct Case
    {
        const char* name;
        std::string text;
        size_t keyframes;
        float length;
    };
    // In each case the parser keeps the keyframes read whole before the fault, and sets count to
    // that number. In "negative count" the length stays 0 even though 30 follows, so a rejected
    // count stops the read before the length is stored.
    const Case cases[] = {
        {"empty", "", 0, 0.0f},
        {"no length", "3", 0, 0.0f},
        {"truncated", "3 30\n" + KeyframeText(0, 1) + KeyframeText(10, 2) + "20 1 2 3", 2, 30.0f},
        {"a word for a number", "2 30\n" + KeyframeText(0, 1) + "10 1 2 x 4 5 6 7 8 9 10 11 12 13 14", 1, 30.0f},
        {"not finite", "2 30\n" + KeyframeText(0, 1) + "10 1 2 inf 4 5 6 7 8 9 10 11 12 13 14", 1, 30.0f},
        {"nan", "2 30\n" + KeyframeText(0, 1) + "10 nan 2 3 4 5 6 7 8 9 10 11 12 13 14", 1, 30.0f},
        {"negative count", "-1 30\n" + KeyframeText(0, 1), 0, 0.0f},
        {"count beyond the cap", many, kMaxAnimKeyframes, 60.0f},
    };
    for (const Case& c : cases)
    {
        SAnimation animation;
        const SAnimationReadResult result = ParseAnimation(c.text, animation);
        EXPECT_FALSE(result.Ok()) << c.name;
        EXPECT_EQ(animation.keyframes.size(), c.keyframes) << c.name;
        EXPECT_EQ(animation.count, c.keyframes) << c.name;
        EXPECT_EQ(animation.length, c.length) << c.name;
    }
}

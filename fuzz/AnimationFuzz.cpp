// Keyframe animations: the input is an ".anm" text, read as the animation player reads it, sampled
// over its whole length by both samplers and written back out.
#include "characters/anim/AnimChar.h"
#include "characters/anim/Animation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SAnimation animation;
    ParseAnimation(std::string_view(reinterpret_cast<const char*>(data), size), animation);
    if (animation.count != animation.keyframes.size() || animation.keyframes.size() > kMaxAnimKeyframes)
    {
        std::abort();
    }
    const float last = animation.keyframes.empty() ? 0.0f : animation.keyframes.back().time;
    const float span = std::max({std::fabs(animation.length), std::fabs(last), 1.0f});
    for (int i = -2; i <= 12; ++i)
    {
        const float t = WrapLoopTime(span * static_cast<float>(i) / 10.0f, animation.length);
        SPose pose;
        Animation::SampleLooping(animation, t, pose);
        Animation::SampleClamped(animation, span * static_cast<float>(i) / 10.0f, pose);
    }
    SAnimation again;
    ParseAnimation(FormatAnimation(animation), again);
    if (again.keyframes.size() != animation.keyframes.size())
    {
        std::abort();
    }
    return 0;
}

// The keyframe samplers of looping and one-shot layers.

#include "characters/anim/Animation.h"

#include <cmath>

namespace
{
// Blends keyframe from toward keyframe to by (t - start) / span. A span that is not positive (keyframes
// out of order or sharing a time) gives the first keyframe instead of a division by zero.
void Blend(const SAnimKeyframe& from, const SAnimKeyframe& to, float t, float start, float span, SPose& out)
{
    float f = (t - start) / span;
    if (!(span > 0.0f) || !std::isfinite(f))
    {
        f = 0.0f;
    }
    LerpPose(from.pose, to.pose, f, out);
}

// Finds the keyframe at exactly t (answered through exact) or the first keyframe later than t.
size_t FindNext(const std::vector<SAnimKeyframe>& keys, float t, const SAnimKeyframe*& exact)
{
    exact = nullptr;
    for (size_t k = 0; k < keys.size(); ++k)
    {
        if (keys[k].time == t)
        {
            exact = &keys[k];
            return k;
        }
        if (t < keys[k].time)
        {
            return k;
        }
    }
    return keys.size();
}
// Both samplers: they differ only beyond the ends, where a loop blends around to its first keyframe
// and a one-shot holds its last (or its first, before the start).
bool Sample(const SAnimation& animation, float t, bool looping, SPose& out)
{
    const std::vector<SAnimKeyframe>& keys = animation.keyframes;
    if (keys.empty())
    {
        return false;
    }
    const SAnimKeyframe* exact = nullptr;
    const size_t next = FindNext(keys, t, exact);
    const SAnimKeyframe& first = keys.front();
    const SAnimKeyframe& last = keys.back();
    if (exact)
    {
        out = exact->pose;
    }
    else if (next > 0 && next < keys.size())
    {
        Blend(keys[next - 1], keys[next], t, keys[next - 1].time, keys[next].time - keys[next - 1].time, out);
    }
    else if (!looping)
    {
        out = next == 0 ? first.pose : last.pose;
    }
    else if (next == keys.size())
    {
        // After the last keyframe (or a time that is not a number): on toward the first one of the next period.
        Blend(last, first, t, last.time, first.time + animation.length - last.time, out);
    }
    else
    {
        // Before the first keyframe: still on the stretch that came from the last one of the period before.
        const float start = last.time - animation.length;
        Blend(last, first, t, start, first.time - start, out);
    }
    return true;
}
} // namespace

namespace Animation
{
size_t AddKeyframe(SAnimation& animation, const SAnimKeyframe& keyframe)
{
    animation.keyframes.push_back(keyframe);
    return animation.keyframes.size() - 1;
}

bool SampleLooping(const SAnimation& animation, float t, SPose& out)
{
    return Sample(animation, t, true, out);
}

bool SampleClamped(const SAnimation& animation, float t, SPose& out)
{
    return Sample(animation, t, false, out);
}
} // namespace Animation

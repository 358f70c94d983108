#pragma once
// Keyframe animations: the keyframe and animation records, the two samplers and the ".anm" text form.

#include "characters/anim/Pose.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One keyframe: a pose and its time in frames of 1/60 s (in files the time comes first).
struct SAnimKeyframe
{
    SPose pose;
    float time = 0.0f;

    bool operator==(const SAnimKeyframe&) const = default;
};

/// One animation. length is the period of a looping animation and the duration of a one-shot, in
/// frames; the stretch from the last keyframe back to the first lasts (length - last time + first time).
struct SAnimation
{
    std::vector<SAnimKeyframe> keyframes; ///< ascending time, normally starting at 0
    float length = 0.0f;
    uint32_t count = 0; ///< the keyframe count the file states; kept equal to keyframes.size()
};

/// Most keyframes an ".anm" file may bring.
constexpr uint32_t kMaxAnimKeyframes = 4096;

namespace Animation
{
/// Appends a copy of the keyframe and answers its index; count is left to the caller.
size_t AddKeyframe(SAnimation& animation, const SAnimKeyframe& keyframe);

/// The pose of a looping animation at time t (frames). A time equal to a keyframe's time gives that
/// keyframe exactly; after the last keyframe the pose blends back toward the first over the rest of
/// the length; before the first keyframe it lies on that same wrap-around stretch. False, with out
/// untouched, for an animation without keyframes.
bool SampleLooping(const SAnimation& animation, float t, SPose& out);

/// The pose of a one-shot at time t: as SampleLooping between keyframes, the last keyframe's pose
/// from the last keyframe on, and the first keyframe's pose before it. False, with out untouched,
/// for an animation without keyframes.
bool SampleClamped(const SAnimation& animation, float t, SPose& out);
} // namespace Animation

/// What reading an ".anm" text found wrong; empty when the whole text was read.
struct SAnimationReadResult
{
    std::string problem;
    bool Ok() const { return problem.empty(); }
};

/// Reads an ".anm" text (white space separated: count, length, then per keyframe the time and the
/// fourteen pose values) into animation, replacing what it held. Reading stops at the first missing,
/// malformed or non-finite number and after kMaxAnimKeyframes keyframes; whatever was read is kept
/// and count becomes the number of keyframes read.
SAnimationReadResult ParseAnimation(std::string_view text, SAnimation& animation);

/// The ".anm" text of an animation: "count length\n\n", then per keyframe the time and the first
/// thirteen pose values each followed by "\n" and the last followed by "\n\n"; numbers as "%g" in the
/// C locale. Writes min(count, keyframes.size()) keyframes under that count.
std::string FormatAnimation(const SAnimation& animation);

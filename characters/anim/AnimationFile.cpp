// The ".anm" text form of an animation. Numbers are read and written independently of the locale.

#include "characters/anim/Animation.h"

#include "platform/BlankTokenReader.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
class CTokenReader
{
public:
    // Every token is consumed whether or not it parses, so after a failed read the reader has
    // already moved past the bad token.
    explicit CTokenReader(std::string_view text) : m_reader(text) {}

    // The next white-space separated token, empty at the end of the text.
    std::string_view Next() { return m_reader.Next(); }

    // A whole token as a finite float ("%g" style, an optional '+').
    bool NextFloat(float& value)
    {
        std::string_view token = Next();
        // std::from_chars rejects a leading '+', so one is stripped here before parsing.
        if (!token.empty() && token.front() == '+')
        {
            token.remove_prefix(1);
        }
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // The token must be used up completely, so "1.5x" fails. The finiteness test also rejects
        // the "inf" and "nan" that std::from_chars accepts.
        return !token.empty() && error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
    }

    bool NextCount(uint64_t& value)
    {
        const std::string_view token = Next();
        // Parsing into an unsigned type takes no sign, and a value past the uint64_t range fails
        // with an out-of-range error.
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        return !token.empty() && error == std::errc() && end == token.data() + token.size();
    }

private:
    CBlankTokenReader m_reader;
};

// General format at precision 6 matches what "%g" gives in the C locale. Even the longest output,
// such as "-1.23457e+38", fits easily in 32 bytes.
void AppendNumber(std::string& out, float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}
} // namespace

SAnimationReadResult ParseAnimation(std::string_view text, SAnimation& animation)
{
    // The reset means that a failure before any keyframe leaves an empty animation with length 0.
    animation = SAnimation();
    SAnimationReadResult result;
    CTokenReader reader(text);
    uint64_t stated = 0;
    if (!reader.NextCount(stated))
    {
        result.problem = "no keyframe count";
        return result;
    }
    if (!reader.NextFloat(animation.length))
    {
        // NextFloat may already have stored a non-finite value when it failed, so the length is
        // put back to 0.
        animation.length = 0.0f;
        result.problem = "no length";
        return result;
    }
    // Capping the count also bounds the reserve. For example, a stated count of 10000 reads 4096
    // keyframes and then reports the cut.
    const uint64_t wanted = std::min<uint64_t>(stated, kMaxAnimKeyframes);
    animation.keyframes.reserve(static_cast<size_t>(wanted));
    for (uint64_t k = 0; k < wanted; ++k)
    {
        SAnimKeyframe keyframe;
        bool ok = reader.NextFloat(keyframe.time);
        for (size_t i = 0; ok && i < kPoseValueCount; ++i)
        {
            ok = reader.NextFloat(keyframe.pose[i]);
        }
        // A keyframe that stops partway is dropped, while the keyframes read before it are kept.
        if (!ok)
        {
            result.problem = "keyframe " + std::to_string(k) + " of " + std::to_string(stated) +
                             " is missing or holds a bad number";
            break;
        }
        animation.keyframes.push_back(keyframe);
    }
    // The cut is reported only when no earlier problem was recorded.
    if (result.Ok() && stated > kMaxAnimKeyframes)
    {
        result.problem = "only the first " + std::to_string(kMaxAnimKeyframes) + " of " + std::to_string(stated) +
                         " keyframes are kept";
    }
    animation.count = static_cast<uint32_t>(animation.keyframes.size());
    return result;
}

std::string FormatAnimation(const SAnimation& animation)
{
    // For example, count 5 with only 3 keyframes held writes the header "3" and three keyframes.
    const size_t count = std::min<size_t>(animation.count, animation.keyframes.size());
    std::string out;
    // The reserve is a rough size: 15 numbers per keyframe (a time and 14 pose values) at about 12
    // characters each.
    out.reserve(32 + count * 15 * 12);
    out += std::to_string(count);
    out += ' ';
    AppendNumber(out, animation.length);
    out += "\n\n";
    for (size_t k = 0; k < count; ++k)
    {
        const SAnimKeyframe& keyframe = animation.keyframes[k];
        AppendNumber(out, keyframe.time);
        out += '\n';
        for (size_t i = 0; i < kPoseValueCount; ++i)
        {
            AppendNumber(out, keyframe.pose[i]);
            out += i + 1 < kPoseValueCount ? "\n" : "\n\n";
        }
    }
    return out;
}

// The animation player: layers, blend, overlay, contact sounds and the ".anm" files of one character.

#include "characters/anim/AnimChar.h"

#include "core/app/FileSystem.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/physics/PhysicsWorld.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace
{
// No animation file comes near this; a larger one is not an animation.
constexpr size_t kMaxAnimationFileBytes = 4u << 20;

// Animations of the game's content come through the file sources; the animation editor opens files
// wherever its dialog points, so a full path is read from disk, but only as a regular file of a
// sensible size (a device or a pipe would never end). Null, with why in `why`, when it is not read.
std::optional<std::string> ReadAnimationText(const std::wstring& path, std::string& why)
{
    // A path is absolute here exactly when it starts at the root ('/'): that is checked before any
    // conversion, as the content's relative paths are the common case.
    const bool relative = path.empty() || path.front() != L'/';
    // Filled by whichever source is tried, and turned into a message only when that source gave no
    // text.
    SReadFailure failure;
    // Without a file system every path goes straight to disk; with one, only relative paths go
    // through it.
    if (g_FileSystem && relative)
    {
        std::vector<uint8_t> bytes;
        if (g_FileSystem->ReadAll(path, bytes, kMaxAnimationFileBytes, &failure))
        {
            return std::string(bytes.begin(), bytes.end());
        }
    }
    else
    {
        const std::string diskPath = WideToNarrow(path);
        plat::FileRead read = plat::ReadFileBytes(diskPath, kMaxAnimationFileBytes);
        if (read.outcome == plat::FileRead::Outcome::Read)
        {
            return std::move(read.bytes);
        }
        failure = ReadFailureOf(read, diskPath);
    }
    // Both sources end here on failure with the same wording, which LogAnimationLoad prints after
    // "it" following the path.
    why = WideToNarrow(DescribeReadFailure(failure, kMaxAnimationFileBytes, L"an animation"));
    return std::nullopt;
}
} // namespace

float WrapLoopTime(float time, float length)
{
    // The negated comparison also catches a NaN length; a negative time is not wrapped and comes
    // back as it is.
    if (!(length > 0.0f) || !std::isfinite(time))
    {
        return 0.0f;
    }
    // Worked: length 10, time 25 gives 5; time 20 gives fmod 0 and so 10; time 10 is not above the
    // length and stays 10.
    if (time > length)
    {
        // As repeated subtraction of the length would leave it; a time that lands on a whole number
        // of lengths stays at the length.
        time = std::fmod(time, length);
        if (time == 0.0f)
        {
            time = length;
        }
    }
    return time;
}

AnimChar::AnimChar(const CVec2* position, float scale, const std::wstring& texturePath, int16_t collisionGroup,
                   CEntity* owner)
    : m_body(std::make_unique<CCharBody>(position, scale, texturePath, collisionGroup, owner))
{
    // Without a sound system both sound pointers stay null; PlayContactSounds checks each before
    // use.
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"sound/bodyhit3.wav", false, &m_hitSound, true, kSoundCategoryEffect);
        g_SoundSystem->LoadSound(L"sound/bodydrag.wav", false, &m_dragSound, true, kSoundCategoryEffect);
    }
}

AnimChar::~AnimChar()
{
    if (g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&m_hitSound);
        g_SoundSystem->UnloadSound(&m_dragSound);
    }
    m_body.reset();
}

void AnimChar::Precache()
{
    m_body->Precache();
}

namespace
{
void LogAnimationLoad(const std::wstring& path, const AnimChar::SLoadNote& note)
{
    if (!note.read)
    {
        LogPrintf("AnimChar: cannot read animation %ls: it %s\n", path.c_str(), note.problem.c_str());
    }
    else if (!note.problem.empty())
    {
        LogPrintf("AnimChar: animation %ls: %s\n", path.c_str(), note.problem.c_str());
    }
}
} // namespace

AnimChar::SLoadNote AnimChar::LoadAnimation(const std::wstring& path)
{
    // The slot is appended before reading, so the animation keeps its index even when the file
    // cannot be read or parsed.
    SAnimation& animation = m_animations.emplace_back();
    SLoadNote note;
    const std::optional<std::string> text = ReadAnimationText(path, note.problem);
    if (text)
    {
        note.read = true;
        // A successful read leaves the failure text empty; the parse result replaces it with what
        // was wrong in the text, if anything.
        note.problem = ParseAnimation(*text, animation).problem;
    }
    LogAnimationLoad(path, note);
    return note;
}

void AnimChar::RepeatAnimation(size_t index, const std::wstring& path, const SLoadNote& note)
{
    // Copied out before push_back, as a reference into the vector would dangle if appending
    // reallocates; at() throws on an index never loaded.
    SAnimation copy = m_animations.at(index);
    m_animations.push_back(std::move(copy));
    LogAnimationLoad(path, note);
}

bool AnimChar::SaveAnimation(const std::wstring& path) const
{
    if (m_animations.empty())
    {
        LogPrintf("AnimChar: no animation to save as %ls\n", path.c_str());
        return false;
    }
    // Only the first animation is formatted and written.
    if (!plat::WriteFileAtomically(WideToNarrow(path), FormatAnimation(m_animations.front())))
    {
        LogPrintf("AnimChar: cannot write animation %ls\n", path.c_str());
        return false;
    }
    return true;
}

const SAnimation* AnimChar::GetAnimation(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_animations.size())
    {
        return nullptr;
    }
    return &m_animations[static_cast<size_t>(index)];
}

SAnimation* AnimChar::GetFirstAnimation()
{
    return m_animations.empty() ? nullptr : &m_animations.front();
}

void AnimChar::SetBaseAnimation(int32_t index)
{
    // Returning here keeps a repeated request for the playing animation, as SelectAnimation makes
    // step after step, from restarting the blend.
    if (index == m_baseIndex || !GetAnimation(index))
    {
        return;
    }
    m_blendWeight = 1.0f;
    // The snapshot is the base pose alone, without the overlay, and the blend starts fully on it
    // (weight 1).
    m_snapshotPose = m_basePose;
    m_baseIndex = index;
}

bool AnimChar::IsBaseFinished() const
{
    const SAnimation* animation = GetAnimation(m_baseIndex);
    return !animation || m_baseTime >= animation->length;
}

bool AnimChar::IsOverlayFinished() const
{
    const SAnimation* animation = GetAnimation(m_overlayIndex);
    return !animation || m_overlayTime >= animation->length;
}

void AnimChar::SetBodyBase(const CVec2& position)
{
    m_body->SetBase(position);
}

void AnimChar::Update()
{
    const float dt = g_DeltaTime;
    // A body that is not animated skips all layer work; its last output pose is still handed on
    // below.
    if (m_body->IsAnimated())
    {
        float r = 0.0f;
        m_baseStep = 0.0f;
        m_overlayStep = 0.0f;
        if (m_playing)
        {
            r = m_baseSpeed * dt;
            // Times count 1/60 s frames: at dt 1/60 and speed 1 each step adds one frame. The
            // overlay has its own speed, but r, which drives the blend, follows the base speed
            // only.
            m_baseStep = r * 60.0f;
            m_overlayStep = m_overlaySpeed * dt * 60.0f;
        }

        if (const SAnimation* base = GetAnimation(m_baseIndex))
        {
            if (!m_baseOneShot)
            {
                m_baseTime = WrapLoopTime(m_baseTime + m_baseStep, base->length);
                Animation::SampleLooping(*base, m_baseTime, m_basePose);
            }
            else
            {
                if (m_baseTime < base->length)
                {
                    // A one-shot base stops advancing once it reaches its length, so it overshoots
                    // by at most one step; clamped sampling holds the last frame.
                    m_baseTime += m_baseStep;
                }
                Animation::SampleClamped(*base, m_baseTime, m_basePose);
            }
        }

        // The weight may go below 0 for one step; that step blends with it as it is.
        if (m_blendWeight > 0.0f)
        {
            // At speed 1 and dt 1/60 the weight drops about 0.167 a step, from 1 to 0 in six steps
            // (0.1 s); it does not fall while stopped, since r is then 0.
            m_blendWeight -= 10.0f * r;
        }
        else
        {
            m_blendWeight = 0.0f;
        }
        LerpPose(m_basePose, m_snapshotPose, m_blendWeight, m_outputPose);

        if (const SAnimation* overlay = m_overlayIndex != -1 ? GetAnimation(m_overlayIndex) : nullptr)
        {
            if (!m_overlayOneShot)
            {
                m_overlayTime = WrapLoopTime(m_overlayTime + m_overlayStep, overlay->length);
                Animation::SampleLooping(*overlay, m_overlayTime, m_overlayPose);
            }
            else
            {
                // A one-shot overlay may pass its length by one step, which IsOverlayFinished
                // already reports; the next step pulls the time back to the length.
                if (overlay->length < m_overlayTime)
                {
                    m_overlayTime = overlay->length;
                }
                else
                {
                    m_overlayTime += m_overlayStep;
                }
                Animation::SampleClamped(*overlay, m_overlayTime, m_overlayPose);
            }
            for (size_t i = 0; i < kPoseValueCount; ++i)
            {
                if (m_overlayPose[i] != kPoseKeepBase)
                {
                    m_outputPose[i] = m_overlayPose[i];
                }
            }
        }
    }

    // Cooldowns may go slightly below zero; any value at or below zero lets that sound play again.
    if (m_hitCooldown > 0.0f)
    {
        m_hitCooldown -= dt;
    }
    if (m_dragCooldown > 0.0f)
    {
        m_dragCooldown -= dt;
    }
    PlayContactSounds();
    m_body->SetTargetPose(m_outputPose);
}

void AnimChar::PlayContactSounds()
{
    SContactPoint point;
    if (!m_body->FindContact(point))
    {
        return;
    }
    const CVec2 velocity(point.velocity.x, point.velocity.y);
    const float speed = velocity.Length();
    if (!(speed > 0.0f))
    {
        return;
    }
    const CVec2 direction = velocity / speed;
    // A slow contact (speed at most 1) makes no new sound and cuts off a drag sound still playing.
    if (speed <= 1.0f)
    {
        if (m_dragSound)
        {
            m_dragSound->Stop();
        }
        return;
    }
    // Worked: speed 2 gives volume 0.8; from speed 2.5 up the volume is full.
    const float volume = std::min(0.4f * speed, 1.0f);
    // The absolute cosine between contact normal and motion: 1 for a straight hit, near 0 for
    // sliding along the surface.
    const float headOn = std::fabs(Dot(CVec2(point.normal.x, point.normal.y), direction));
    // The contact point is in metres; the sound is placed in pixels.
    const float x = point.position.x * kPixelsPerMetre;
    const float y = point.position.y * kPixelsPerMetre;
    // A head-on hit plays at headOn times volume, e.g. headOn 0.9 at speed 2 gives 0.72, and holds
    // back both sounds for 0.05 s.
    if (m_hitCooldown <= 0.0f && headOn > 0.75f)
    {
        if (m_hitSound)
        {
            g_SoundSystem->SetVolume(m_hitSound, headOn * volume);
            m_hitSound->SetPosition(x, y);
            m_hitSound->Play();
        }
        m_dragCooldown = 0.05f;
        m_hitCooldown = 0.05f;
    }
    else if (m_dragCooldown <= 0.0f)
    {
        if (m_dragSound)
        {
            // Drag volume caps at 0.5 (from speed 2.5 up); the sound restarts at the new place and
            // no other drag starts for a second.
            g_SoundSystem->SetVolume(m_dragSound, std::min(0.2f * speed, 0.5f));
            m_dragSound->Stop();
            m_dragSound->SetPosition(x, y);
            m_dragSound->Play();
        }
        m_dragCooldown = 1.0f;
    }
}

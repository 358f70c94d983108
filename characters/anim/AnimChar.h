#pragma once
// The animation player of one character: it owns the character's body and a list of keyframe
// animations, and once per fixed step advances a base layer and an optional overlay layer, blends a
// change of base animation from a snapshot of the previous pose, lays the overlay over the base (every
// overlay value other than 64.0 replaces the base's), hands the pose to the body, and plays the body's
// impact and drag sounds from the contacts of its limbs. Never registered with the entity manager: its
// owner constructs it, calls Update once per step and deletes it.

#include "characters/anim/Animation.h"
#include "characters/anim/CharBody.h"
#include "core/entity/Entity.h"
#include "geometry/Vec2.h"

#include <memory>
#include <string>
#include <vector>

class CSound;

class AnimChar : public CEntity
{
public:
    /// position: the owner's position (metres), read once by the body; scale: body size (3.1 for the
    /// characters); texturePath: the limb atlas; collisionGroup: the limb shapes' group (-2 for the
    /// characters); owner: the owning entity, the limb bodies' user data.
    AnimChar(const CVec2* position, float scale, const std::wstring& texturePath, int16_t collisionGroup,
             CEntity* owner);
    ~AnimChar() override;

    /// One fixed step (g_DeltaTime): layers, blend, overlay, contact sounds, then the body's target pose.
    /// A ragdoll keeps its times, weight and poses; the sounds still run.
    void Update() override;

    /// Loads the body's vertex buffer, limb texture and highlight texture.
    void Precache() override;

    /// What loading one ".anm" file came to: whether it could be read, and what was wrong with it.
    struct SLoadNote
    {
        bool read = false;
        /// Read: what was wrong with its text, or empty. Not read: what was found, to follow the file's
        /// name ("is missing", "is a pipe, not an animation", as DescribeReadFailure words it).
        std::string problem;
    };

    /// Reads one ".anm" file and appends it; its index is the number of animations before the call. A
    /// file that is missing or malformed is logged and still takes its index (with what could be read).
    SLoadNote LoadAnimation(const std::wstring& path);

    /// Appends a copy of the animation at `index`, which LoadAnimation(path) gave with `note`, and logs
    /// what that load logged: a set that names one file several times reads and parses it once.
    void RepeatAnimation(size_t index, const std::wstring& path, const SLoadNote& note);

    /// Writes animation 0 as an ".anm" file (through a temporary file). False, logged, when there is no
    /// animation 0 or the file cannot be written.
    bool SaveAnimation(const std::wstring& path) const;

    /// Switches the base layer to another animation (its time goes on), blending from the current base
    /// pose over 0.1 s. The animation that already plays, or an index that is not loaded, changes nothing.
    void SetBaseAnimation(int32_t index);

    void SetBaseTime(float t) { m_baseTime = t; }
    void SetOverlayTime(float t) { m_overlayTime = t; }
    void SetBaseSpeed(float v) { m_baseSpeed = v; }

    /// True when the layer's time is at or beyond its animation's length, and for a layer whose
    /// animation does not exist (no overlay included), so a one-shot never waits on a missing file.
    bool IsBaseFinished() const;
    bool IsOverlayFinished() const;

    CCharBody* GetBody() const { return m_body.get(); }

    /// SetBase on the body.
    void SetBodyBase(const CVec2& position);

    /// Animation 0, or null when none is loaded.
    SAnimation* GetFirstAnimation();

    /// The animation at the index, or null when there is none.
    const SAnimation* GetAnimation(int32_t index) const;

    std::unique_ptr<CCharBody> m_body;
    std::vector<SAnimation> m_animations;
    float m_blendWeight = 0.0f;
    SPose m_snapshotPose;
    SPose m_basePose;
    SPose m_overlayPose;
    SPose m_outputPose;
    float m_baseTime = 0.0f; ///< frames of 1/60 s
    float m_baseSpeed = 1.0f;
    float m_baseStep = 0.0f; ///< frames added to the base time in the last step
    int32_t m_baseIndex = 0;
    float m_overlayTime = 0.0f;
    float m_overlaySpeed = 1.0f;
    float m_overlayStep = 0.0f;
    int32_t m_overlayIndex = -1; ///< -1: no overlay
    CSound* m_hitSound = nullptr;
    CSound* m_dragSound = nullptr;
    float m_hitCooldown = 0.0f; ///< seconds
    float m_dragCooldown = 0.0f;
    bool m_playing = true; ///< false stands both layers still
    bool m_baseOneShot = false;
    bool m_overlayOneShot = false;

private:
    void PlayContactSounds();
};

/// A looping layer's time brought back into its animation: beyond the length it wraps (a time equal to
/// the length stays); a length that is not positive, or a time that is not finite, holds time 0.
float WrapLoopTime(float time, float length);

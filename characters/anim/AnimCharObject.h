#pragma once
// A character's animated model: the animation player with its body, the animations of an ".anc" set
// by state name, and the state-flag word from which the animation is chosen every step. One-shot
// animations (a roll, a reload) are started by name and end by themselves.

#include "characters/anim/AnimChar.h"
#include "core/entity/Entity.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// State-flag values (1 << bit). Bit 0 is not used by the selection.
constexpr uint32_t ANIMSTATE_HOLD = 0x2;        ///< no automatic selection (a cutscene drives the character)
constexpr uint32_t ANIMSTATE_MOVING = 0x4;
constexpr uint32_t ANIMSTATE_SLIDE = 0x8;
constexpr uint32_t ANIMSTATE_CROUCH = 0x10;
constexpr uint32_t ANIMSTATE_SLOWWALK = 0x20;
constexpr uint32_t ANIMSTATE_PRONE = 0x40;
constexpr uint32_t ANIMSTATE_AIR = 0x80;
constexpr uint32_t ANIMSTATE_LIE = 0x100;       ///< lying still (with ANIMSTATE_PRONE)
constexpr uint32_t ANIMSTATE_HANG = 0x200;
constexpr uint32_t ANIMSTATE_HANGRTJ = 0x400;   ///< the second hanging animation
constexpr uint32_t ANIMSTATE_GRB = 0x800;
constexpr uint32_t ANIMSTATE_GBD = 0x1000;
constexpr uint32_t ANIMSTATE_STEALTH = 0x2000;
constexpr uint32_t ANIMSTATE_LADDER = 0x4000;
constexpr uint32_t ANIMSTATE_LADDERUP = 0x8000; ///< climbing up, not down
constexpr uint32_t ANIMSTATE_SHOOT = 0x10000;
constexpr uint32_t ANIMSTATE_BASEONESHOT = 0x20000;
constexpr uint32_t ANIMSTATE_OVERLAYONESHOT = 0x40000;

/// Most entries an ".anc" set may hold, and the longest token (path or name) kept, in bytes.
constexpr int32_t kMaxAnimationSetEntries = 1024;
constexpr size_t kMaxAnimationSetToken = 259;
/// The largest ".anc" file read, bytes: far more than the most entries at the longest tokens take.
constexpr size_t kMaxAnimationSetFileBytes = 1024 * 1024;

/// One entry of an ".anc" set: the ".anm" path and the state name (empty when the file ends first),
/// both parts of the set's text.
struct SAnimationSetEntry
{
    std::string_view path;
    std::string_view name;
};

/// Reads an ".anc" text: the entry count, then per entry a path token and a name token, white-space
/// separated. Tokens are cut at kMaxAnimationSetToken bytes, at most kMaxAnimationSetEntries entries
/// are read, and reading stops where the text ends. Answers what was wrong (empty when nothing was).
/// The entries look into the text, so they last as long as it does.
std::string ParseAnimationSet(std::string_view text, std::vector<SAnimationSetEntry>& entries);

/// The animation name that the selection chooses for a state-flag word (the first row whose condition
/// holds, "stand" when no other does). The one-shot and hold bits are not looked at.
const char* SelectAnimationName(uint32_t stateFlags);

class AnimCharObject : public CEntity
{
public:
    /// Creates the animation player (scale 3.1, collision group -2) and loads the set: entry i becomes
    /// animation i under its name (a repeated name keeps its last entry). A set that cannot be read is
    /// logged and shown in a message box; the model then runs without animations.
    AnimCharObject(const CVec2* position, const std::wstring& texturePath, const std::wstring& setPath,
                   CEntity* owner);
    ~AnimCharObject() override;

    /// The body takes the pose (CCharBody::ReadBackPose).
    void Update() override;
    void Precache() override;

    bool TestState(int bit) const { return (m_stateFlags & (1u << bit)) != 0; }
    void SetState(int bit) { m_stateFlags |= 1u << bit; }
    void ClearState(int bit) { m_stateFlags &= ~(1u << bit); }

    /// Makes the named animation the base animation (blending from the current pose); a name not in
    /// the set, or the animation that already plays, changes nothing. One-shot state is untouched.
    void PlayByName(std::string_view name);

    /// Starts animation index on the base layer or the overlay. A one-shot base restarts at time 0; a
    /// one-shot overlay starts at 0 unless one runs already, which then only takes the new index. An
    /// index that is not loaded does nothing.
    void StartAnimation(int32_t index, bool oneShot, bool overlay);

    void StopBaseOneShot();
    /// Ends the overlay one-shot state; the overlay animation stays.
    void StopOverlayOneShot();

    /// Once per step before the player's update: ends finished one-shots, then (unless held or a base
    /// one-shot runs) chooses the base animation from the state flags.
    void SelectAnimation();

    /// The index of a name in the set, or -1.
    int32_t FindAnimation(std::string_view name) const;

    AnimChar* GetAnimChar() const { return m_animChar.get(); }

    std::unique_ptr<AnimChar> m_animChar;
    // Hashed: a set names up to kMaxAnimationSetEntries animations; looked up by string_view.
    struct SNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, int32_t, SNameHash, std::equal_to<>> m_animationNames;
    uint32_t m_stateFlags = 0;
    int32_t m_animationCount = 0;

private:
    void LoadSet(const std::wstring& setPath);

    std::vector<int32_t> m_selectionIndices; // per selection row, the animation index or -1
};

#pragma once
// What the level reads and writes of the characters. The player and the enemies live on a higher
// floor (characters/); their classes implement these small interfaces, and level code finds them
// by type name through the entity manager and reaches them only through the interfaces.

#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <cstdint>

class CEntity;

/// The characters' collision boxes (x1, y1, x2, y2 in metres relative to the character's position).
/// The feet stand 1.55 below the position; the ground probes stand in for the legs below the box.
/// The triggers test the crouched box around a player who lies as a ragdoll.
inline constexpr CRect g_CharBoxStand{-0.6f, -1.65f, 0.55f, 0.35f}; ///< enemies, the standing player
inline constexpr CRect g_CharBoxCrouch{-0.6f, -0.9f, 0.6f, 0.75f};  ///< "cschar", the crouched player
inline constexpr CRect g_CharBoxWide{-1.6f, 0.0f, 1.6f, 1.55f};     ///< the prone player

/// The fields of the entity of type "player" that level entities use.
class ILevelPlayer
{
public:
    /// Drawn position before the last movement step and now (world pixels); the player copies the
    /// current one into the previous one before it moves. The game map interpolates between them.
    virtual CVec2 GetPreviousDrawPosition() const = 0;
    virtual CVec2 GetDrawPosition() const = 0;

    /// Aim point in the previous and the current step (virtual screen coordinates).
    virtual CVec2 GetPreviousAimPoint() const = 0;
    virtual CVec2 GetAimPoint() const = 0;
    /// While the in-game menu is shown the game map moves the aim: previous := current,
    /// current := the virtual cursor, as the player's own update does.
    virtual void SetAimPoints(const CVec2& previous, const CVec2& current) = 0;

    /// The body's position in the physics world (metres).
    virtual CVec2 GetPhysicsPosition() const = 0;
    /// The current collision box (metres, relative to the physics position).
    virtual CRect GetCollisionBox() const = 0;
    /// True while the character lies as a ragdoll.
    virtual bool IsRagdoll() const = 0;

    /// 100 when full; 0 or below when dead.
    virtual float GetHealth() const = 0;

    /// Whether the player draws its cross-hair at the cursor: not while a cutscene drives it.
    virtual bool DrawsCrossHair() const = 0;

protected:
    ~ILevelPlayer() = default;
};

/// The fields of an entity of type "enemy" that the game map reads each step.
class ILevelEnemy
{
public:
    /// The enemy counts only while it is above 0.
    virtual float GetHealth() const = 0;
    /// 0 to 1; the highest one of the living enemies is the level's alert level.
    virtual float GetSuspicion() const = 0;
    /// Non-zero: alerted (the value "en_get_alert" returns); starts or prolongs the combat music.
    virtual int32_t GetAlert() const = 0;

protected:
    ~ILevelEnemy() = default;
};

/// The entity's player interface, or null when it has none.
ILevelPlayer* AsLevelPlayer(CEntity* entity);

/// The entity's enemy interface, or null when it has none.
ILevelEnemy* AsLevelEnemy(CEntity* entity);

/// The first entity of type "player" as a player, or null.
ILevelPlayer* FindLevelPlayer();

/// The player's drawn position interpolated by g_InterpolationFactor (world pixels).
CVec2 InterpolatedDrawPosition(const ILevelPlayer& player);

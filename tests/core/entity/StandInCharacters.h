#pragma once
// A stand-in for the "player" entity type, with the fields that level entities read of it (drawn and
// aim positions, physics position and box, ragdoll flag, health), reached by level code through the
// level's player interface. For tests of level code until the player exists; including this header
// registers the type.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "geometry/Vec2.h"
#include "level/map/LevelCharacters.h"


class CStandInPlayer : public CEntity, public ILevelPlayer
{
public:
    static CEntity* Create()
    {
        auto* player = new CStandInPlayer();
        player->m_type = &s_entityType;
        return player;
    }

    inline static CEntityType s_entityType{"player", &CStandInPlayer::Create};

    CVec2 previousDrawPosition;                            ///< world pixels, before the last movement step
    CVec2 drawPosition;                                    ///< world pixels
    CVec2 previousAimPoint;                                ///< virtual screen coordinates
    CVec2 aimPoint;                                        ///< virtual screen coordinates
    CVec2 position;                                        ///< the body's position, metres
    float collisionBox[4] = {-0.6f, -1.65f, 0.55f, 0.35f}; ///< x1, y1, x2, y2, metres, relative to position
    bool ragdoll = false;
    float health = 100.0f; ///< 100 full; 0 or below dead

    CVec2 GetPreviousDrawPosition() const override { return previousDrawPosition; }

    CVec2 GetDrawPosition() const override { return drawPosition; }

    CVec2 GetPreviousAimPoint() const override { return previousAimPoint; }

    CVec2 GetAimPoint() const override { return aimPoint; }

    void SetAimPoints(const CVec2& previous, const CVec2& current) override
    {
        previousAimPoint = previous;
        aimPoint = current;
    }

    CVec2 GetPhysicsPosition() const override { return position; }

    CRect GetCollisionBox() const override
    {
        return CRect(collisionBox[0], collisionBox[1], collisionBox[2], collisionBox[3]);
    }

    bool IsRagdoll() const override { return ragdoll; }

    float GetHealth() const override { return health; }
};

#pragma once
// A stand-in for the "enemy" entity type, with the fields that level entities read of it (health,
// suspicion and alert flag), reached by level code through the level's enemy interface. For tests of
// level code until the enemy exists; including this header registers the type.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/map/LevelCharacters.h"

#include <cstdint>

class CStandInEnemy : public CEntity, public ILevelEnemy
{
public:
    static CEntity* Create()
    {
        auto* enemy = new CStandInEnemy();
        enemy->m_type = &s_entityType;
        return enemy;
    }

    inline static CEntityType s_entityType{"enemy", &CStandInEnemy::Create};

    float health = 100.0f;
    float suspicion = 0.0f; ///< 0 to 1
    int32_t alert = 0;      ///< non-zero: alerted

    float GetHealth() const override { return health; }

    float GetSuspicion() const override { return suspicion; }

    int32_t GetAlert() const override { return alert; }
};

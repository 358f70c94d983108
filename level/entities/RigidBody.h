#pragma once
// "rigid_body": makes the physics body of its map block dynamic (density 4 on every shape, mass from
// the shapes), asleep until something touches it; level scripts push it with "body_set_velocity".
// The game map owns the body and saves its motion; the entity saves only its map index.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/entities/BlockBodies.h"

#include <cstdint>

class CSaveStream;

/// Density every shape of a rigid body gets.
inline constexpr float kRigidBodyDensity = 4.0f;

class CRigidBody : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// "__block" (the block's body turns dynamic and sleeps; a later block replaces the remembered
    /// body), "__enum", "name".
    void SetParams(EntityParamMap* params) override;
    /// The map index.
    void Save(CSaveStream* stream) override;
    /// The map index; the body is found again through the running game map (the same block as
    /// before saving: the last one that has a body), and the entity lists itself with the map.
    void Load(CSaveStream* stream) override;

    static bool CheckSavedRecord(CSaveStream* stream);

    /// The remembered body, or null (no block, or its body was destroyed).
    b2Body* GetBody() const { return body.At(0); }

    int32_t mapIndex = -1;
    CBlockBodies body; ///< one slot: the remembered body
};

/// Wakes a body and sets its linear velocity (metres per second). False for a null body or a
/// velocity that is not finite.
bool SetRigidBodyVelocity(b2Body* body, float vx, float vy);

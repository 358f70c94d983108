#pragma once
// "joint_rev": joins the bodies of two map blocks with a free hinge (no limit, no motor) at an anchor
// given in the map. The game map owns the bodies; Box2D destroys the joint with either of them (a
// breakable breaking its block, the map unloading), which the entity learns of, so it never reaches a
// joint that is gone.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/physics/JointListener.h"
#include "level/entities/BlockBodies.h"

#include <cstdint>

class CSaveStream;

class CRevoluteJoint : public CEntity, public IJointDestroyedListener
{
public:
    DECLARE_ENTITY_TYPE();

    /// Destroys the joint it still holds.
    ~CRevoluteJoint() override;

    /// "__block" (the first two blocks; the third is ignored, each later one logged), "x", "y"
    /// (world pixels), "__enum". Once both bodies and the anchor are known the joint is made.
    void SetParams(EntityParamMap* params) override;
    /// Whether it holds a joint; if so the map index and the two local anchors (metres).
    void Save(CSaveStream* stream) override;
    /// The same; the joint is made again between the map index's first two block bodies, with the
    /// saved local anchors and the bodies' current angle difference as its reference angle. The
    /// entity lists itself with the running game map.
    void Load(CSaveStream* stream) override;

    static bool CheckSavedRecord(CSaveStream* stream);

    void OnJointDestroyed(b2Joint* joint) override;

    b2Body* FirstBody() const { return bodies.At(0); }

    b2Body* SecondBody() const { return bodies.At(1); }

    int32_t xGiven = 0;
    int32_t yGiven = 0;
    float anchorX = 0.0f; ///< world pixels
    float anchorY = 0.0f;
    int32_t blockCount = 0;
    int32_t mapIndex = -1;
    b2Joint* joint = nullptr;
    CBlockBodies bodies; ///< the first and the second body

private:
    /// Creates the joint from a definition whose bodies are set; nothing for a missing or shared body.
    void CreateJoint(b2RevoluteJointDef& def);
};

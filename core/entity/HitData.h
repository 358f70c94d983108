#pragma once
// The record of one bullet hit. The bullet pool fills it on its stack and hands it to the entity that
// owns the hit body as the "__hdata" message (MakeHitMessage); the receiver reads and writes it only
// during that SetParams call and keeps no pointer to it. A receiver destroys no physics body (and no
// entity) inside that call: the bullet still pushes the body and tests the shapes of its step after
// the call; a receiver that breaks marks itself and acts in its own next update.

#include "geometry/Vec2.h"

#include <cstdint>

class CEntity;
class b2Fixture;

struct SHitData
{
    float impulseScale = 1.0f;  ///< in and out: scales the push given to the body and its lever
    CVec2 velocity;             ///< the bullet's velocity, metres per second; its length is the hit's strength
    CVec2 point;                ///< the hit point, metres
    CEntity* shooter = nullptr; ///< who fired; may be null
    uint32_t stop = 0;          ///< out: non-zero ends the bullet at this hit
    b2Fixture* shape = nullptr; ///< the shape that was hit; receivers find the body part from it
    uint32_t kind = 0;          ///< 1 firearm, 2 close-range blow
    uint32_t showEffect = 1;    ///< out: 0 suppresses the hit effect and the push
};

#pragma once
// A grenade in flight: an entity with a small rigid body, a fuse and a bounce sound. Created without
// a body; Launch gives it one and lights the fuse; when the fuse runs out it explodes, and when the
// second fuse runs out it removes itself. It joins the running level's entity list.

#include "core/entity/Entity.h"
#include "geometry/Vec2.h"

#include <cstdint>

class b2Body;
class CResource;
class CSound;

/// A body's placement: position in metres, angle in radians.
struct SBodyPlacement
{
    CVec2 position;
    float angle = 0.0f;
};

/// The fuse of a grenade that was never launched.
constexpr float kUnlitFuse = 3.4028235e38f;

class CThrownGrenade : public CEntity
{
public:
    CThrownGrenade();
    ~CThrownGrenade() override;

    /// Plays the bounce sound on a hard contact, burns the fuse, then explodes or removes itself.
    void Update() override;
    /// The 5 x 5 pixel sprite turning with the body, lit by the level.
    void Draw() override;
    void Precache() override;

    virtual void Explode();
    /// Throws the grenade from position (pixels) at velocity (pixels per second).
    virtual void Launch(const CVec2& position, const CVec2& velocity);

    /// The body's place in pixels (the last one when it has no body).
    CVec2 GetPositionPixels() const;

    uint32_t exploded = 0;
    float fuse = kUnlitFuse; ///< seconds to the explosion, then to the removal
    b2Body* body = nullptr;
    SBodyPlacement lastTransform; ///< the body at the last update, for interpolated drawing
    CResource* texture = nullptr;
    CSound* touchSound = nullptr;

protected:
    /// Destroys the body (not during a physics step).
    void DestroyBody();
};

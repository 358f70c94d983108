#pragma once
// The physics bodies of map blocks that a level entity uses but does not own (the game map owns
// them). Box2D may destroy such a body while the entity lives on (a breakable breaking a block the
// entity shares, the map unloading first while every entity is deleted): its slot then turns null,
// so the entity never reaches a body that is gone.

#include "core/physics/FixtureListener.h"
#include "geometry/Rect.h"

#include <array>
#include <cstdint>

class b2Body;
class CPhysicsWorld;

class CBlockBodies : public IFixtureDestroyedListener
{
public:
    static constexpr int32_t kMaxBlocks = 8;

    CBlockBodies() = default;
    ~CBlockBodies();
    CBlockBodies(const CBlockBodies&) = delete;
    CBlockBodies& operator=(const CBlockBodies&) = delete;

    /// Appends a block's body (null for a block without one) while fewer than limit are held;
    /// false when there is no room.
    bool Add(b2Body* body, int32_t limit = kMaxBlocks);

    /// Forgets every body.
    void Clear();

    int32_t Count() const { return m_count; }

    /// The body of block i, or null when it has none or it was destroyed.
    b2Body* At(int32_t i) const { return i >= 0 && i < m_count ? m_bodies[static_cast<size_t>(i)] : nullptr; }

    /// The last block that still has a body, or null.
    b2Body* Last() const;

    /// True when it holds this body (never for null).
    bool Holds(const b2Body* body) const;

    void OnFixtureDestroyed(b2Fixture* fixture) override;

private:
    void Listen();
    void StopListening();

    std::array<b2Body*, kMaxBlocks> m_bodies{};
    int32_t m_count = 0;
    CPhysicsWorld* m_world = nullptr; ///< the world listened to, while any body is held
};

/// True when the box (x1, y1, x2, y2, world metres) overlaps the polygon of the body's first shape
/// placed by the body's current transform. False for a null body or a shape that is no polygon.
bool BoxOverlapsBlock(const CRect& box, const b2Body* body);

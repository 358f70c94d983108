#pragma once
// A broad-phase tree of its own for the shapes that sight and movement test: every fixture outside the
// characters' limb group on a body that takes part in the world. Box2D's one tree also holds every limb
// of every character, so in a crowd a ray or a box there visits the whole crowd's limbs to find a wall.

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

/// The collision group of characters' limbs (and of shapes that stop neither sight nor movement).
constexpr int16 kLimbGroup = -2;

/// Mirrors the world's fixtures whose group is not kLimbGroup. Box2D tells nobody of a new fixture, a
/// move outside a step or a changed filter, so the index stays in step this way: Rebuild walks the
/// world whenever the world's count of broad-phase proxies is not the one the index expects (a fixture
/// created, a body enabled or disabled); UpdateMoved (or UpdateMovedBody for each body that can have
/// moved) follows every step; RefreshBody and RefreshFixture follow a body placed or a filter changed
/// outside a step; Forget follows a fixture destroyed.
class CShapeIndex
{
public:
    CShapeIndex() = default;
    CShapeIndex(const CShapeIndex&) = delete;
    CShapeIndex& operator=(const CShapeIndex&) = delete;

    /// Reads every fixture of the world anew.
    void Rebuild(b2World* world);

    /// Rebuild, when the world's proxy count says fixtures came or went behind the index's back.
    void EnsureCurrent(b2World* world);

    /// After a step (or any move of many bodies): every entry whose shape left its box moves.
    void UpdateMoved();

    /// As UpdateMoved for the fixtures of one body, after a step known to have moved only some.
    void UpdateMovedBody(const b2Body* body);

    /// The fixtures of one body joined, left or moved (placed with SetTransform, enabled, disabled).
    /// proxiesRemoved: broad-phase proxies the world dropped with the change (a body disabled).
    void RefreshBody(b2Body* body, int proxiesRemoved = 0);

    /// One fixture's filter or shape changed.
    void RefreshFixture(b2Fixture* fixture);

    /// A fixture Box2D is about to destroy together with its body.
    void Forget(b2Fixture* fixture);

    void Clear();

    /// As b2World::RayCast, over the indexed fixtures only (their children in any order).
    void RayCast(b2RayCastCallback* callback, const b2Vec2& p1, const b2Vec2& p2) const;

    /// As b2World::QueryAABB, over the indexed fixtures only.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& box) const;

    /// True when the fixture is indexed.
    bool Holds(const b2Fixture* fixture) const { return m_proxies.count(fixture) != 0; }

    /// Indexed fixtures.
    size_t GetFixtureCount() const { return m_proxies.size(); }

    /// Full walks of the world so far (for tests and benchmarks).
    uint32_t GetRebuildCount() const { return m_rebuilds; }

    /// True when the fixture belongs in the index: not in the limb group, on an enabled body.
    static bool Belongs(const b2Fixture* fixture);

private:
    struct SEntry
    {
        b2Fixture* fixture = nullptr;
        int32 child = 0;
    };

    void Add(b2Fixture* fixture);
    void Remove(const b2Fixture* fixture);
    void Move(const b2Fixture* fixture);
    const SEntry& EntryOf(int32 proxyId) const { return m_entries[static_cast<size_t>(proxyId)]; }

    b2DynamicTree m_tree;
    std::vector<SEntry> m_entries;                                        // by proxy id
    std::unordered_map<const b2Fixture*, std::vector<int32>> m_proxies;  // proxy ids by fixture, one a child
    int32 m_expectedWorldProxies = -1; // the world's proxy count as the index last accounted for it
    uint32_t m_rebuilds = 0;
};

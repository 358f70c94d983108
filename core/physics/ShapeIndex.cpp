// The index of the shapes that stop sight and movement: Box2D's dynamic tree over those fixtures only,
// kept in step with the world by walks, refreshes and the world's proxy count.

#include "core/physics/ShapeIndex.h"

bool CShapeIndex::Belongs(const b2Fixture* fixture)
{
    // Rebuild, RefreshFixture and RefreshBody all decide whether a fixture is indexed by this
    // test.
    return fixture->GetFilterData().groupIndex != kLimbGroup && fixture->GetBody()->IsEnabled();
}

void CShapeIndex::Clear()
{
    // The tree proxies are destroyed before the maps are cleared, because their ids are lost once
    // the maps are cleared.
    for (const auto& [fixture, ids] : m_proxies)
    {
        for (const int32 id : ids)
        {
            m_tree.DestroyProxy(id);
        }
    }
    m_proxies.clear();
    m_entries.clear();
    // A world proxy count is never negative, so -1 forces the next EnsureCurrent to rebuild.
    // RefreshBody and Forget leave the -1 as it is.
    m_expectedWorldProxies = -1;
}

void CShapeIndex::Add(b2Fixture* fixture)
{
    // operator[] creates an empty id list for a new fixture. Adding a fixture that is already held
    // would append a second set of proxies, so RefreshFixture removes it first.
    std::vector<int32>& ids = m_proxies[fixture];
    const int32 children = fixture->GetShape()->GetChildCount();
    for (int32 child = 0; child < children; ++child)
    {
        // There is one proxy per child. The user data is null because proxy ids are looked up
        // through m_entries instead.
        const int32 id = m_tree.CreateProxy(fixture->GetAABB(child), nullptr);
        // A tree id may exceed the current size of m_entries, so the vector grows to cover it.
        // Example: id 7 with 5 entries resizes it to 8.
        if (static_cast<size_t>(id) >= m_entries.size())
        {
            m_entries.resize(static_cast<size_t>(id) + 1);
        }
        m_entries[static_cast<size_t>(id)] = {fixture, child};
        ids.push_back(id);
    }
}

void CShapeIndex::Remove(const b2Fixture* fixture)
{
    const auto it = m_proxies.find(fixture);
    if (it == m_proxies.end())
    {
        return;
    }
    for (const int32 id : it->second)
    {
        m_tree.DestroyProxy(id);
        // The entry is cleared so that a stale id maps to no fixture.
        m_entries[static_cast<size_t>(id)] = {};
    }
    m_proxies.erase(it);
}

void CShapeIndex::Move(const b2Fixture* fixture)
{
    const auto it = m_proxies.find(fixture);
    if (it == m_proxies.end())
    {
        return;
    }
    for (const int32 id : it->second)
    {
        const b2AABB& box = fixture->GetAABB(EntryOf(id).child);
        // A proxy moves only when the fixture's current box leaves its fat box. Smaller motions
        // cost nothing.
        if (!m_tree.GetFatAABB(id).Contains(box))
        {
            m_tree.MoveProxy(id, box, b2Vec2(0.0f, 0.0f));
        }
    }
}

void CShapeIndex::Rebuild(b2World* world)
{
    ++m_rebuilds;
    // Every held fixture starts here as false, and the world walk marks each one it finds as true.
    std::unordered_map<const b2Fixture*, bool> seen;
    seen.reserve(m_proxies.size());
    for (const auto& [fixture, ids] : m_proxies)
    {
        seen.emplace(fixture, false);
    }
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        {
            if (!Belongs(fixture))
            {
                continue;
            }
            const auto known = seen.find(fixture);
            if (known == seen.end())
            {
                Add(fixture);
            }
            else
            {
                known->second = true;
                // If the child count is the same, updating the boxes is enough. A different count
                // means the shape changed, so its entries are made anew.
                if (m_proxies[fixture].size() == static_cast<size_t>(fixture->GetShape()->GetChildCount()))
                {
                    Move(fixture);
                }
                else
                {
                    RefreshFixture(fixture);
                }
            }
        }
    }
    // Fixtures that are gone, or left the index, lose their entries. A fixture destroyed unseen may
    // share its address with a new one: that one was moved above, which reads its own bounds.
    for (const auto& [fixture, found] : seen)
    {
        if (!found)
        {
            Remove(fixture);
        }
    }
    // EnsureCurrent compares the world's count with this recorded one to decide whether to
    // rebuild.
    m_expectedWorldProxies = world->GetProxyCount();
}

void CShapeIndex::EnsureCurrent(b2World* world)
{
    if (world->GetProxyCount() != m_expectedWorldProxies)
    {
        Rebuild(world);
    }
}

void CShapeIndex::UpdateMoved()
{
    for (const auto& [fixture, ids] : m_proxies)
    {
        // Fixtures of static bodies are skipped. Every other held fixture gets Move, which touches
        // only the proxies whose box has left its fat box.
        if (fixture->GetBody()->GetType() != b2_staticBody)
        {
            Move(fixture);
        }
    }
}

void CShapeIndex::UpdateMovedBody(const b2Body* body)
{
    if (body->GetType() == b2_staticBody)
    {
        return;
    }
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        Move(fixture);
    }
}

void CShapeIndex::RefreshFixture(b2Fixture* fixture)
{
    // There are four cases: held and belongs is rebuilt, held only is removed, belongs only is
    // added, and neither does nothing.
    const bool held = Holds(fixture);
    const bool belongs = Belongs(fixture);
    if (held && belongs)
    {
        // Its shape may have changed children too: entries are made anew.
        Remove(fixture);
        Add(fixture);
    }
    else if (held)
    {
        Remove(fixture);
    }
    else if (belongs)
    {
        Add(fixture);
    }
}

void CShapeIndex::RefreshBody(b2Body* body, int proxiesRemoved)
{
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        const bool held = Holds(fixture);
        if (held && Belongs(fixture))
        {
            Move(fixture);
        }
        else if (held || Belongs(fixture))
        {
            RefreshFixture(fixture);
        }
    }
    if (m_expectedWorldProxies >= 0)
    {
        // This keeps the expected count equal to the world's, so EnsureCurrent does not rebuild.
        // Example: with 40 expected, a body whose 3 proxies Box2D dropped leaves 37.
        m_expectedWorldProxies -= proxiesRemoved;
    }
}

void CShapeIndex::Forget(b2Fixture* fixture)
{
    Remove(fixture);
    // Box2D drops the fixture's proxies right after telling of it, while its body is enabled.
    if (m_expectedWorldProxies >= 0 && fixture->GetBody()->IsEnabled())
    {
        // Example: with 12 expected, forgetting a fixture of 4 children leaves 8, which matches
        // the world once Box2D drops its proxies.
        m_expectedWorldProxies -= fixture->GetShape()->GetChildCount();
    }
}

void CShapeIndex::RayCast(b2RayCastCallback* callback, const b2Vec2& p1, const b2Vec2& p2) const
{
    // As Box2D's world ray cast: each child whose box the ray meets gets its exact test, and the
    // callback's answer clips, keeps or ends the ray.
    struct SCaster
    {
        const CShapeIndex* index;
        b2RayCastCallback* callback;

        float RayCastCallback(const b2RayCastInput& input, int32 proxyId) const
        {
            const SEntry& entry = index->EntryOf(proxyId);
            b2RayCastOutput output;
            if (!entry.fixture->RayCast(&output, input, entry.child))
            {
                // Returning the current limit on a miss leaves the ray unchanged.
                return input.maxFraction;
            }
            const float fraction = output.fraction;
            // Example: fraction 0.25 between (0, 0) and (4, 0) gives the point (1, 0).
            const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
            return callback->ReportFixture(entry.fixture, point, output.normal, fraction);
        }
    };
    SCaster caster{this, callback};
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = 1.0f;
    m_tree.RayCast(&caster, input);
}

void CShapeIndex::QueryAABB(b2QueryCallback* callback, const b2AABB& box) const
{
    struct SQuery
    {
        const CShapeIndex* index;
        b2QueryCallback* callback;

        // The tree stops the query when the callback returns false.
        bool QueryCallback(int32 proxyId) const { return callback->ReportFixture(index->EntryOf(proxyId).fixture); }
    };
    SQuery query{this, callback};
    m_tree.Query(&query, box);
}

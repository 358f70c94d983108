// Block bodies held by level entities, and the overlap of a box with a block.
#include "level/entities/BlockBodies.h"

#include "core/physics/PhysicsWorld.h"
#include "geometry/PolygonContact.h"

#include <algorithm>
#include <box2d/box2d.h>

CBlockBodies::~CBlockBodies()
{
    StopListening();
}

bool CBlockBodies::Add(b2Body* body, int32_t limit)
{
    if (m_count >= std::min(limit, kMaxBlocks))
    {
        return false;
    }
    m_bodies[static_cast<size_t>(m_count++)] = body;
    if (body)
    {
        Listen();
    }
    return true;
}

void CBlockBodies::Clear()
{
    m_bodies.fill(nullptr);
    m_count = 0;
    StopListening();
}

b2Body* CBlockBodies::Last() const
{
    for (int32_t i = m_count - 1; i >= 0; --i)
    {
        if (m_bodies[static_cast<size_t>(i)])
        {
            return m_bodies[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

bool CBlockBodies::Holds(const b2Body* body) const
{
    if (!body)
    {
        return false;
    }
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (m_bodies[static_cast<size_t>(i)] == body)
        {
            return true;
        }
    }
    return false;
}

void CBlockBodies::OnFixtureDestroyed(b2Fixture* fixture)
{
    const b2Body* gone = fixture->GetBody();
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (m_bodies[static_cast<size_t>(i)] == gone)
        {
            m_bodies[static_cast<size_t>(i)] = nullptr;
        }
    }
}

void CBlockBodies::Listen()
{
    if (!m_world && g_PhysicsWorld)
    {
        m_world = g_PhysicsWorld;
        m_world->AddFixtureDestroyedListener(this);
    }
}

void CBlockBodies::StopListening()
{
    // The world it listened to is the running one: the application deletes every entity first.
    if (m_world && m_world == g_PhysicsWorld)
    {
        m_world->RemoveFixtureDestroyedListener(this);
    }
    m_world = nullptr;
}

bool BoxOverlapsBlock(const CRect& box, const b2Body* body)
{
    if (!body)
    {
        return false;
    }
    const b2Fixture* fixture = body->GetFixtureList();
    if (!fixture || fixture->GetType() != b2Shape::e_polygon)
    {
        return false;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    CVec2 world[b2_maxPolygonVertices];
    const b2Transform& xf = body->GetTransform();
    for (int32_t k = 0; k < polygon->m_count; ++k)
    {
        const b2Vec2 p = b2Mul(xf, polygon->m_vertices[k]);
        world[k] = CVec2(p.x, p.y);
    }
    CVec2 axis;
    const float depth = PolygonPenetration(box, world, polygon->m_count, axis);
    // The depth is 0 also for shapes that overlap with their centres level on the shallowest axis;
    // the axis tells that case from shapes apart.
    return depth != 0.0f || axis.x != 0.0f || axis.y != 0.0f;
}

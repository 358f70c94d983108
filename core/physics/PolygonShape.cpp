// Order-preserving polygon set-up with the checks that keep Box2D's assertions from ending the game.

#include "core/physics/PolygonShape.h"

#include "core/app/Log.h"
#include "core/physics/PhysicsWorld.h"

#include <cmath>

namespace
{
// Box2D welds points closer than half its linear slop.
constexpr float kMinEdgeLength = 0.5f * b2_linearSlop;
// How far a vertex may lie outside another edge's line before the polygon counts as not convex:
// rounding of collinear points converted from pixels stays far below it.
constexpr float kConvexTolerance = 0.1f * b2_linearSlop;

const char* PolygonFault(const b2Vec2* vertices, int count)
{
    if (!vertices || count < 3 || count > b2_maxPolygonVertices)
    {
        return "vertex count";
    }
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y))
        {
            return "not finite";
        }
    }
    float twiceArea = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const b2Vec2& a = vertices[i];
        const b2Vec2& b = vertices[(i + 1) % count];
        const b2Vec2 edge = b - a;
        const float length = edge.Length();
        if (!(length > kMinEdgeLength))
        {
            return "edge too short";
        }
        // Every vertex on the inner side of this edge: convex and counter-clockwise in Box2D's frame.
        for (int j = 0; j < count; ++j)
        {
            if (b2Cross(edge, vertices[j] - a) < -kConvexTolerance * length)
            {
                return "not convex or wrong orientation";
            }
        }
        // A collinear point must not turn back along its line.
        const b2Vec2 next = vertices[(i + 2) % count] - b;
        if (b2Dot(edge, next) <= 0.0f && std::fabs(b2Cross(edge, next)) <= kConvexTolerance * length)
        {
            return "edge turns back";
        }
        twiceArea += b2Cross(a - vertices[0], b - vertices[0]);
    }
    if (!(0.5f * twiceArea > b2_epsilon))
    {
        return "area too small";
    }
    return nullptr;
}
} // namespace

bool IsValidPolygon(const b2Vec2* vertices, int count)
{
    return PolygonFault(vertices, count) == nullptr;
}

bool SetPolygonInOrder(b2PolygonShape* shape, const b2Vec2* vertices, int count)
{
    if (const char* fault = PolygonFault(vertices, count))
    {
        LogPrintf("PHY: polygon of %d vertices refused: %s\n", count, fault);
        return false;
    }
    // Area centroid, computed relative to the first vertex to keep the sums small.
    const b2Vec2 origin = vertices[0];
    float area = 0.0f;
    b2Vec2 centroid(0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const b2Vec2 e1 = vertices[i] - origin;
        const b2Vec2 e2 = vertices[(i + 1) % count] - origin;
        const float triangleArea = 0.5f * b2Cross(e1, e2);
        area += triangleArea;
        centroid += (triangleArea / 3.0f) * (e1 + e2);
    }
    shape->m_count = count;
    for (int i = 0; i < count; ++i)
    {
        shape->m_vertices[i] = vertices[i];
        b2Vec2 normal = b2Cross(vertices[(i + 1) % count] - vertices[i], 1.0f);
        normal.Normalize();
        shape->m_normals[i] = normal;
    }
    shape->m_centroid = (1.0f / area) * centroid + origin;
    return true;
}

bool ReplacePolygonVertices(b2Fixture* fixture, const b2Vec2* vertices, int count)
{
    if (!fixture || fixture->GetType() != b2Shape::e_polygon)
    {
        return false;
    }
    b2Body* body = fixture->GetBody();
    if (body->GetWorld()->IsLocked())
    {
        LogPrintf("PHY: polygon not replaced during a physics step\n");
        return false;
    }
    if (!SetPolygonInOrder(static_cast<b2PolygonShape*>(fixture->GetShape()), vertices, count))
    {
        return false;
    }
    // Placing the body where it is recomputes its fixtures' bounds in the broad phase, so new pairs
    // are found in the next step even for a static or sleeping body.
    body->SetTransform(body->GetPosition(), body->GetAngle());
    if (CPhysicsWorld* world = CPhysicsWorld::Owning(body->GetWorld()))
    {
        world->RefreshShape(fixture);
    }
    body->SetAwake(true);
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    {
        edge->other->SetAwake(true);
    }
    return true;
}

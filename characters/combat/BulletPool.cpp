// Bullet flight: the multi-pass hit search of one step, the hit message, the hit effect and the push.
#include "characters/combat/BulletPool.h"

#include "characters/combat/HitData.h"
#include "characters/combat/MaterialStore.h"
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "core/render/Renderer.h"
#include "core/render/Vertices.h"
#include "geometry/ScalarMath.h"

#include <algorithm>

#include <cmath>

namespace
{
b2Vec2 ToB2(const CVec2& v)
{
    return b2Vec2(v.x, v.y);
}

// Drops the shapes pred accepts from the list: the last one takes each removed place.
template <class Pred> void RemoveShapes(b2Fixture** shapes, int32_t& count, Pred&& pred)
{
    // Order is not kept, and i is not advanced after a removal, so the shape moved in from the end
    // is tested too.
    for (int32_t i = 0; i < count;)
    {
        if (pred(shapes[i]))
        {
            shapes[i] = shapes[--count];
        }
        else
        {
            ++i;
        }
    }
}
} // namespace

CBulletPool::CBulletPool(const std::wstring& texturePath, int32_t capacity, uint32_t kind)
    : m_bullets(static_cast<size_t>(std::max(capacity, 1))), m_kind(kind)
{
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(texturePath, m_texture);
    }
    FindMaterialStore();
}

CBulletPool::~CBulletPool()
{
    if (g_Renderer && m_texture)
    {
        g_Renderer->ReleaseResource(m_texture);
    }
}

CMaterialStore* CBulletPool::FindMaterialStore()
{
    materialStore = g_EntityManager ? static_cast<CMaterialStore*>(g_EntityManager->FindByType("_mstor")) : nullptr;
    return materialStore;
}

void CBulletPool::Spawn(const CVec2& position, const CVec2& velocity, float timeLeft, CEntity* shooter,
                        float impulseFactor)
{
    // The first dead slot is reused; when every slot is alive, the new bullet is dropped.
    for (size_t i = 0; i < m_bullets.size(); ++i)
    {
        SBullet& b = m_bullets[i];
        if (b.alive)
        {
            continue;
        }
        b.position = position;
        b.velocity = velocity;
        b.timeLeft = timeLeft;
        b.shooter = shooter;
        b.impulseFactor = impulseFactor;
        b.alive = true;
        m_lastSpawned = static_cast<int32_t>(i);
        ++m_liveCount;
        return;
    }
}

void CBulletPool::Kill(SBullet& bullet)
{
    bullet.alive = false;
    // m_liveCount lets Draw return early once no bullet is alive.
    --m_liveCount;
}

void CBulletPool::Update()
{
    for (SBullet& bullet : m_bullets)
    {
        if (!bullet.alive)
        {
            continue;
        }
        // Written as a negation so a time that is NaN also kills the bullet.
        if (!(bullet.timeLeft > 0.0f))
        {
            Kill(bullet);
            continue;
        }
        StepBullet(bullet);
    }
}

void CBulletPool::StepBullet(SBullet& b)
{
    const float dt = g_DeltaTime;
    const CVec2 start = b.position;
    const CVec2 end = b.position + b.velocity * dt;
    if (!IsFinite(end))
    {
        Kill(b); // nowhere to fly to
        return;
    }
    int32_t count = 0;
    if (g_PhysicsWorld)
    {
        b2AABB box;
        box.lowerBound.Set(std::min(start.x, end.x), std::min(start.y, end.y));
        box.upperBound.Set(std::max(start.x, end.x), std::max(start.y, end.y));
        // At most kBulletQueryShapes candidates are kept, copied into m_queryShapes so the passes
        // below can remove shapes from the pool's own list.
        count = std::min(g_PhysicsWorld->QueryAABB(box), kBulletQueryShapes);
        std::copy_n(g_PhysicsWorld->GetQueryBuffer(), count, m_queryShapes);
    }
    // Nothing near the path: the bullet flies the whole step.
    if (count == 0)
    {
        b.position = end;
        b.timeLeft -= dt;
        return;
    }
    while (b.alive)
    {
        // Shapes whose user data is 0 carry no material and never stop a bullet; each pass drops
        // them before the ray test.
        RemoveShapes(m_queryShapes, count, [](const b2Fixture* s) { return GetShapeUserData(s) == 0; });
        float fraction = 0.0f;
        b2Vec2 normal(0.0f, 0.0f);
        // The nearest remaining shape along the segment from the current position to end; fraction
        // is measured along that segment.
        b2Fixture* hit =
            count > 0 ? RayCastShapesNearest(m_queryShapes, count, &fraction, ToB2(b.position), ToB2(end), &normal)
                      : nullptr;
        if (!hit)
        {
            b.position = end;
            break;
        }
        const CVec2 point = b.position + (end - b.position) * fraction;
        b2Body* body = hit->GetBody();
        auto* entity = static_cast<CEntity*>(GetBodyUserData(body));

        SHitData record;
        bool showEffect = true;
        // Only a body with an entity gets the hit message; the entity may write back stop,
        // showEffect and impulseScale, which are read after SetParams.
        if (entity)
        {
            record.impulseScale = 1.0f;
            record.velocity = b.velocity;
            record.point = point;
            record.shooter = b.shooter;
            record.stop = 0;
            record.shape = hit;
            record.kind = m_kind;
            record.showEffect = 1;
            EntityParamMap message = MakeHitMessage(&record);
            entity->SetParams(&message);
            showEffect = record.showEffect != 0;
        }
        if (showEffect)
        {
            if (CMaterialStore* store = FindMaterialStore())
            {
                // The shape's user value selects the material, and the effect is placed in pixels.
                store->SpawnHitEffect(static_cast<uint32_t>(GetShapeUserData(hit)), point * kPixelsPerMetre,
                                      CVec2(normal.x, normal.y));
            }
            // A push a little above the hit: three times as strong vertically, with an upward kick
            // that grows with the speed. Through the physics world, so a frozen limb keeps it too.
            const float f = b.impulseFactor * record.impulseScale;
            const float s = b.velocity.Length();
            // With velocity (100, 0) and f = 1: s = 100, impulse (3, -3), applied 2 units above
            // the hit point, since y grows downward.
            const b2Vec2 impulse(0.03f * b.velocity.x * f, 0.09f * b.velocity.y * f - 0.03f * s * f);
            const b2Vec2 at(point.x, point.y - 0.02f * s * record.impulseScale);
            g_PhysicsWorld->ApplyBodyImpulse(body, impulse, at);
        }
        // A body without an entity always absorbs the bullet, and so does an entity that sets
        // stop.
        if (!entity || record.stop != 0)
        {
            Kill(b);
            break;
        }
        // Through the entity: none of its shapes is hit again in this step.
        RemoveShapes(m_queryShapes, count,
                     [entity, hit](b2Fixture* s) { return s == hit || GetBodyUserData(s->GetBody()) == entity; });
        b.position = point;
        bool more = false;
        if (count > 0)
        {
            // Another pass runs while the hit lies short of end, measured from the step's start
            // along x (or y when x does not change): start x 0, end 10, hit at 4 gives 0.4.
            if (end.x != start.x && (point.x - start.x) / (end.x - start.x) < 1.0f)
            {
                more = true;
            }
            else if (end.y != start.y && (point.y - start.y) / (end.y - start.y) < 1.0f)
            {
                more = true;
            }
        }
        if (!more)
        {
            b.position = end;
            break;
        }
    }
    // Time is spent once per step, however many passes ran.
    b.timeLeft -= dt;
}

void CBulletPool::Draw()
{
    if (!g_Renderer || !m_texture || m_liveCount == 0)
    {
        return;
    }
    m_texture->EnsureLoaded(0);
    if (!m_texture->IsLoaded())
    {
        return;
    }
    for (const SBullet& b : m_bullets)
    {
        if (!b.alive)
        {
            continue;
        }
        const CVec2 p = b.position * kPixelsPerMetre;
        const float speed = b.velocity.Length();
        // A bullet at rest has no direction: it is drawn along +x.
        const CVec2 d = speed > 0.0f ? b.velocity / speed : CVec2(1.0f, 0.0f);
        // t is d turned a quarter turn, so the corners p ± d ± t form a 2 × 2 pixel square turned
        // to the flight direction.
        const CVec2 t(d.y, -d.x);
        const CVec2 c0 = p + d + t;
        const CVec2 c1 = p + d - t;
        const CVec2 c2 = p - d - t;
        const CVec2 c3 = p - d + t;
        const STexturedVertex vertices[4] = {
            {c0.x, c0.y, 0.0f, 0.0f, 0.0f},
            {c1.x, c1.y, 0.0f, 1.0f, 0.0f},
            {c2.x, c2.y, 0.0f, 1.0f, 1.0f},
            {c3.x, c3.y, 0.0f, 0.0f, 1.0f},
        };
        m_texture->Bind(0);
        // Each live bullet is its own call: a fan of two triangles over the four corners.
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x11);
    }
}

// The thrown grenade: fuse, bounce sound and the turning sprite.
#include "characters/combat/ThrownGrenade.h"

#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/render/Vertices.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "geometry/Interpolation.h"
#include "level/map/GameMapLink.h"

#include <algorithm>

#include <cmath>

namespace
{
// The fuse burns only between these: not before a launch.
constexpr float kFuseLimit = 100000.0f;
constexpr float kBounceSpeed = 0.5f; // m/s of contact speed before a bounce is heard
// Half the sprite edge in pixels, so Draw builds a 5 x 5 quad.
constexpr float kSpriteHalf = 2.5f;

// Reads the body's position in metres and its angle; every caller checks body for null first.
SBodyPlacement PlacementOf(const b2Body* body)
{
    const b2Vec2 p = body->GetPosition();
    return SBodyPlacement{CVec2(p.x, p.y), body->GetAngle()};
}
} // namespace

CThrownGrenade::CThrownGrenade()
{
    m_updateOrder = 0;
    m_drawOrder = 8000;
    // Without a sound system touchSound stays null, and Update then never plays a bounce.
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"sound/weapons/grenade_touch.wav", false, &touchSound, true, kSoundCategoryEffect);
    }
    // The level deletes it with its other entities.
    AddToGameMapList(this);
}

CThrownGrenade::~CThrownGrenade()
{
    // A grenade that ended itself leaves the level's list; one the level deletes is taken off by it.
    if (m_removePending)
    {
        RemoveFromGameMapList(this);
    }
    // The body goes first. DestroyBody also nulls body, so a second call does nothing.
    DestroyBody();
    if (g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&touchSound);
    }
    if (g_Renderer && texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
}

void CThrownGrenade::DestroyBody()
{
    if (body && g_PhysicsWorld)
    {
        g_PhysicsWorld->GetB2World()->DestroyBody(body);
    }
    body = nullptr;
}

CVec2 CThrownGrenade::GetPositionPixels() const
{
    // Without a body this falls back to lastTransform, the placement saved at the last update that
    // had a body.
    const SBodyPlacement placement = body ? PlacementOf(body) : lastTransform;
    return placement.position * kPixelsPerMetre;
}

void CThrownGrenade::Update()
{
    if (body)
    {
        // Saved every step, so Draw can blend from this placement toward the body's current one.
        lastTransform = PlacementOf(body);
        const SContactPoint* contact =
            g_PhysicsWorld ? g_PhysicsWorld->GetFirstContact(body->GetFixtureList()) : nullptr;
        if (contact && touchSound)
        {
            const float speed = contact->velocity.Length();
            if (speed > kBounceSpeed)
            {
                // Placed at the grenade (unplaced it would sound from the world origin); never louder than full.
                if (g_SoundSystem)
                {
                    g_SoundSystem->SetVolume(touchSound, std::min(1.0f, 0.5f * speed));
                }
                const CVec2 at = GetPositionPixels();
                touchSound->SetPosition(at.x, at.y);
                touchSound->Play();
            }
        }
    }
    // kUnlitFuse lies far above kFuseLimit, so an unlaunched grenade never counts down. A lit fuse
    // of 2.0 at 0.02-second steps reaches 0 after about 100 updates.
    if (fuse > 0.0f && fuse < kFuseLimit)
    {
        fuse -= g_DeltaTime;
    }
    // The base Explode leaves fuse unchanged. The update after the explosion therefore already
    // sets m_removePending, and that makes the destructor take the grenade off the level's list.
    if (fuse <= 0.0f)
    {
        if (!exploded)
        {
            Explode();
        }
        else
        {
            m_removePending = true;
        }
    }
}

void CThrownGrenade::Draw()
{
    if (!body || !texture || !g_Renderer)
    {
        return;
    }
    texture->EnsureLoaded(0);
    if (!texture->IsLoaded())
    {
        return;
    }
    const SBodyPlacement now = PlacementOf(body);
    // Blends between the last update's placement and the body's current one by the frame's
    // interpolation factor.
    const float angle = LerpAngle(lastTransform.angle, now.angle, g_InterpolationFactor);
    const CVec2 centre = LerpVec2(g_InterpolationFactor, lastTransform.position, now.position) * kPixelsPerMetre;
    // a points along the body angle and b is a turned by -90 degrees, each kSpriteHalf long, so
    // the quad spans 5 pixels each way.
    const CVec2 a = CVec2(std::cos(angle), std::sin(angle)) * kSpriteHalf;
    const CVec2 b(a.y, -a.x);
    const uint32_t colour = SpriteLightAt(centre).ToARGB();
    // The corners go around the centre in turn, as a triangle fan needs.
    const CVec2 c[4] = {centre - a + b, centre + a + b, centre + a - b, centre - a - b};
    const SColourTexturedVertex vertices[4] = {
        {c[0].x, c[0].y, 0.0f, colour, 0.0f, 0.0f},
        {c[1].x, c[1].y, 0.0f, colour, 1.0f, 0.0f},
        {c[2].x, c[2].y, 0.0f, colour, 1.0f, 1.0f},
        {c[3].x, c[3].y, 0.0f, colour, 0.0f, 1.0f},
    };
    texture->Bind(0);
    // Two triangles from the four vertices, in the same vertex format as SColourTexturedVertex.
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x13);
}

void CThrownGrenade::Precache()
{
    if (texture)
    {
        texture->EnsureLoaded(0);
    }
}

void CThrownGrenade::Explode()
{
    exploded = 1;
}

void CThrownGrenade::Launch(const CVec2& /*position*/, const CVec2& /*velocity*/) {}

// The weapon base: defaults, offsets from the grip and the sprite every held weapon draws.
#include "characters/combat/Weapon.h"

#include "characters/combat/SoundEvents.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/render/Renderer.h"
#include "core/render/Vertices.h"
#include "level/map/GameMapLink.h"

#include <cmath>

CWeapon::CWeapon()
{
    // A weapon built before the level's "_ssys" entity exists keeps soundEvents null until
    // FindSoundEvents runs again.
    FindSoundEvents();
}

CWeapon::~CWeapon() = default;

void CWeapon::Update()
{
    // This step's grip becomes the starting point of InterpolatedPosition's blend.
    previousPosition = position;
}

CVec2 CWeapon::PointAtOffset(const CVec2& offset) const
{
    // The rotation of (f a, b) by the angle of f x aim: along the aim and across it, mirrored with
    // the facing, for a unit direction whatever the length of the aim.
    const float f = facingRight ? 1.0f : -1.0f;
    // For example, facing left with aim (-1, 0), f x aim is (1, 0) and the angle is 0. An offset
    // (5, -1.7) then lands at position + (-5, -1.7), mirrored across the grip.
    const float angle = std::atan2(aim.y * f, aim.x * f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float a = f * offset.x;
    const float b = offset.y;
    return position + CVec2(a * c - b * s, a * s + b * c);
}

CVec2 CWeapon::GetMuzzlePoint() const
{
    // For the pistol, (13, -0.4) + (5, -1.7) puts the muzzle at (18, -2.1) from the grip.
    return PointAtOffset(spriteOffset + muzzleOffset);
}

CSoundEvents* CWeapon::FindSoundEvents()
{
    // Null when there is no entity manager; callers check soundEvents before use.
    soundEvents = g_EntityManager ? static_cast<CSoundEvents*>(g_EntityManager->FindByType("_ssys")) : nullptr;
    return soundEvents;
}

CVec2 CWeapon::InterpolatedPosition() const
{
    // Factor 0 gives previousPosition and 1 gives position. For example, 0.25 between (0, 0) and
    // (8, 4) gives (2, 1).
    return previousPosition + (position - previousPosition) * g_InterpolationFactor;
}

CVec2 CWeapon::SpriteCentre(const CVec2& grip, float scale) const
{
    const float f = facingRight ? 1.0f : -1.0f;
    const CVec2 d = aim.Normalized();
    // n is d turned 90 degrees. Only the across part is mirrored with f, since d already points
    // the aim's way.
    const CVec2 n(-d.y, d.x);
    return grip + (d * spriteOffset.x + n * (f * spriteOffset.y)) * scale;
}

void CWeapon::DrawSprite(CResource* texture, const CVec2& centre, float halfLength, float halfWidth,
                         const CVec2& lightPoint) const
{
    if (!g_Renderer || !texture)
    {
        return;
    }
    texture->EnsureLoaded(0);
    if (!texture->IsLoaded())
    {
        return;
    }
    const CVec2 d = aim.Normalized();
    const CVec2 n(-d.y, d.x);
    const CVec2 along = d * halfLength;
    const CVec2 across = n * halfWidth;
    // Facing right (g = 1), corners 0 and 1 get v 0 and corners 2 and 3 get v 1. Facing left swaps
    // them, which flips the sprite across the aim line.
    const float g = facingRight ? 1.0f : 0.0f;
    const uint32_t colour = SpriteLightAt(lightPoint).ToARGB();
    const CVec2 corners[4] = {centre - along - across, centre + along - across, centre + along + across,
                              centre - along + across};
    const SColourTexturedVertex vertices[4] = {
        {corners[0].x, corners[0].y, 0.0f, colour, 0.0f, 1.0f - g},
        {corners[1].x, corners[1].y, 0.0f, colour, 1.0f, 1.0f - g},
        {corners[2].x, corners[2].y, 0.0f, colour, 1.0f, g},
        {corners[3].x, corners[3].y, 0.0f, colour, 0.0f, g},
    };
    texture->Bind(0);
    // Draws the four corners as a fan of two triangles, in the same vertex format as the grenade
    // sprite.
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x13);
}

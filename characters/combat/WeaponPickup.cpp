// "weapon": the pickup's parameters, its fall and rest, its icon, its record, and what the player
// takes from it.
#include "characters/combat/WeaponPickup.h"

#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "geometry/PolygonContact.h"
#include "geometry/ScalarMath.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>
#include <cstring>

REGISTER_ENTITY_TYPE(CWeaponPickup, "weapon")

namespace
{
// Pickup gravity in pixels per second squared per unit of the world's gravity.
constexpr float kGravityScale = 400.0f;
// A material value of character limbs: pickups do not rest on them.
constexpr uintptr_t kFleshMaterial = 4;
// Coordinates beyond this (pixels) belong to no level.
constexpr double kFarAway = 1.0e8;

// Position, two texture-coordinate pairs (the second unused): vertex format 0x21.
struct SIconVertex
{
    float x, y, z;
    float u, v;
    float u2, v2;
};

// The vertices are handed to DrawPrimitiveUP as raw memory, so the layout must be exactly seven
// 4-byte floats.
static_assert(sizeof(SIconVertex) == 28, "format 0x21 vertices are 28 bytes");

// A decimal number parameter; false (logged) for one that is not finite or far outside any level.
bool ReadNumber(const char* key, const std::string& text, float& out)
{
    float value = 0.0f;
    // A value is refused when it does not parse as finite or its magnitude exceeds 1e8, so "2e8"
    // is logged.
    if (!ParseFiniteFloat(text, value) || std::fabs(value) > kFarAway)
    {
        LogPrintf("CWeaponPickup entity: parameter %s out of range: %s\n", key, text.c_str());
        return false;
    }
    // out is written only on success, so a refused parameter leaves the field with its previous
    // value.
    out = value;
    return true;
}

// Finite and within any level: a saved pickup beyond it is refused.
bool IsWithinLevelRange(const CVec2& v)
{
    return IsFinite(v) && std::fabs(v.x) <= kFarAway && std::fabs(v.y) <= kFarAway;
}
} // namespace

CWeaponPickup::CWeaponPickup()
{
    m_updateOrder = 0;
    m_drawOrder = 1;
}

CWeaponPickup::~CWeaponPickup()
{
    if (g_Renderer && icon)
    {
        g_Renderer->ReleaseResource(icon);
    }
}

void CWeaponPickup::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    for (const auto& [key, value] : *params)
    {
        if (key == "pos_x")
        {
            if (ReadNumber("pos_x", value, position.x))
            {
                // The previous position follows the placement, so the first Draw does not
                // interpolate from the old position.
                previousPosition.x = position.x;
            }
        }
        else if (key == "pos_y")
        {
            if (ReadNumber("pos_y", value, position.y))
            {
                previousPosition.y = position.y;
            }
        }
        else if (key == "vel_x")
        {
            ReadNumber("vel_x", value, velocity.x);
        }
        else if (key == "vel_y")
        {
            ReadNumber("vel_y", value, velocity.y);
        }
        else if (key == "ammo")
        {
            ammo = ParseInt(value);
        }
        else if (key == "fall")
        {
            fall = ParseInt(value);
        }
        else if (key == "dir")
        {
            dir = ParseInt(value);
        }
        else if (key == "wpname")
        {
            // The kind's icon and size are taken at once, not deferred to the first update.
            SetWeapon(value.c_str());
        }
    }
}

bool CWeaponPickup::LookUpKind()
{
    const SWeaponDef* def = FindWeaponDef(weaponName);
    if (!def)
    {
        LogPrintf("CWeaponPickup entity: UNKNOWN WEAPON!\n");
        return false;
    }
    if (g_Renderer)
    {
        // The old icon is released only once the kind is known, so an unknown name returns before
        // this point and keeps the old icon.
        if (icon)
        {
            g_Renderer->ReleaseResource(icon);
        }
        g_Renderer->LoadTexture(def->iconPath, icon);
        // LoadTexture can leave icon null, so the pointer is checked before it is used.
        if (icon)
        {
            icon->EnsureLoaded(0);
        }
    }
    size = def->size;
    return true;
}

void CWeaponPickup::SetWeapon(const char* name)
{
    std::memset(weaponName, 0, sizeof(weaponName));
    if (name)
    {
        std::strncpy(weaponName, name, sizeof(weaponName) - 1);
    }
    LookUpKind();
}

int32_t CWeaponPickup::GiveAmmoTo(CWeapon& weapon)
{
    // This compares the whole 32-byte field. A weapon without a definition, or of another kind,
    // returns 0 and leaves ammo untouched.
    if (!weapon.definition || std::strncmp(weapon.definition->name, weaponName, sizeof(weaponName)) != 0)
    {
        return 0;
    }
    // AddAmmo answers what did not fit, and the pickup keeps it: with 10 rounds and room for 6,
    // ammo becomes 4 and the result is 1.
    ammo = weapon.AddAmmo(ammo);
    return ammo == 0 ? 2 : 1;
}

std::unique_ptr<CWeapon> CWeaponPickup::TakeWeapon(CEntity* owner) const
{
    const SWeaponDef* def = FindWeaponDef(weaponName);
    if (!def)
    {
        return nullptr;
    }
    // The kind's own factory builds the weapon and sets its definition pointer; the pickup is
    // const here and keeps its rounds.
    std::unique_ptr<CWeapon> weapon = def->factory();
    if (weapon)
    {
        weapon->owner = owner;
        // Exactly the pickup's rounds (a new grenade weapon's own first grenade is not added on top);
        // what does not fit is lost.
        weapon->SetTotalAmmo(0);
        weapon->AddAmmo(ammo);
    }
    return weapon;
}

void CWeaponPickup::Update()
{
    // The placement before this step is kept so that Draw can interpolate between the two
    // placements.
    previousPosition = position;
    // With fall 0 the velocity restarts from zero each step, so an unsupported pickup moves by one
    // step's gravity only and never accelerates.
    if (fall == 0)
    {
        velocity = CVec2(0.0f, 0.0f);
    }
    // The collision box is a square in metres, sized by the smaller half extent: size (5,3) gives
    // a half side of 3 pixels times kMetresPerPixel.
    const float half = std::min(size.x, size.y) * kMetresPerPixel;
    const CVec2 centre = position * kMetresPerPixel;
    CRect box(centre.x - half, centre.y - half, centre.x + half, centre.y + half);

    bool landed = false;
    if (g_PhysicsWorld && g_PhysicsWorld->GetB2World())
    {
        b2AABB query;
        query.lowerBound.Set(box.x1, box.y1);
        query.upperBound.Set(box.x2, box.y2);
        // Shapes beyond the first kPickupQueryShapes found are ignored for this step.
        const int32_t count = std::min(g_PhysicsWorld->QueryAABB(query), kPickupQueryShapes);
        b2Fixture* const* shapes = g_PhysicsWorld->GetQueryBuffer();
        for (int32_t i = 0; i < count; ++i)
        {
            const b2Fixture* shape = shapes[i];
            // Only polygons are tested; shapes in the limb group and shapes tagged with the flesh
            // material are skipped.
            if (shape->GetType() != b2Shape::e_polygon || shape->GetFilterData().groupIndex == kLimbGroup ||
                GetShapeUserData(shape) == kFleshMaterial)
            {
                continue;
            }
            const auto* polygon = static_cast<const b2PolygonShape*>(shape->GetShape());
            const b2Transform& xf = shape->GetBody()->GetTransform();
            // A Box2D polygon never has more than b2_maxPolygonVertices, so the buffer always
            // holds the whole polygon.
            CVec2 vertices[b2_maxPolygonVertices];
            for (int32_t k = 0; k < polygon->m_count; ++k)
            {
                // The local vertices are moved into world space so that they compare with the box,
                // which is also in world metres.
                const b2Vec2 w = b2Mul(xf, polygon->m_vertices[k]);
                vertices[k] = CVec2(w.x, w.y);
            }
            CVec2 axis;
            const float depth = PolygonPenetration(box, vertices, polygon->m_count, axis);
            if (depth == 0.0f)
            {
                continue;
            }
            // The contact normal points from the surface to the pickup.
            const CVec2 normal = axis * (depth > 0.0f ? 1.0f : -1.0f);
            CVec2 move = axis * depth;
            // Once one shape sets landed, it stays set for the rest of the step, so the later
            // shapes' horizontal pushes are dropped as well.
            if (-normal.y > 0.5f)
            {
                landed = true; // a surface that faces up holds it
            }
            if (landed)
            {
                move.x = 0.0f;
            }
            // move is in metres and position in pixels. The box is shifted by the same amount so
            // that later shapes test the corrected place.
            position += move * kPixelsPerMetre;
            box = CRect(box.x1 + move.x, box.y1 + move.y, box.x2 + move.x, box.y2 + move.y);
            // The sliding part keeps a fifth, the part into the surface bounces back at three tenths.
            const CVec2 tangent(-axis.y, axis.x);
            // With axis (0,1), depth positive and velocity (10,20): the tangent is (-1,0) and the
            // result is (2,0) - (0,6) = (2,-6).
            velocity = tangent * (0.2f * Dot(velocity, tangent)) - normal * (0.3f * Dot(velocity, normal));
        }
    }
    if (landed)
    {
        return; // a resting pickup does not integrate its velocity
    }
    // Without a physics world the gravity stays zero, and the pickup drifts at its current
    // velocity.
    CVec2 gravity(0.0f, 0.0f);
    if (g_PhysicsWorld && g_PhysicsWorld->GetB2World())
    {
        const b2Vec2 g = g_PhysicsWorld->GetB2World()->GetGravity();
        gravity = CVec2(g.x, g.y);
    }
    // The velocity is updated before the position, so this step's gravity already moves it:
    // gravity 10 at dt 0.02 adds 80 px/s.
    velocity += gravity * (g_DeltaTime * kGravityScale);
    position += velocity * g_DeltaTime;
}

void CWeaponPickup::Draw()
{
    if (!g_Renderer || !icon)
    {
        return;
    }
    // Drawing waits until the texture reports itself loaded and skips the frame until then.
    icon->EnsureLoaded(0);
    if (!icon->IsLoaded())
    {
        return;
    }
    const CVec2 p = LerpVec2(g_InterpolationFactor, previousPosition, position);
    // When dir is 0, u runs from 0.95 to 0.05 across the quad, which mirrors the icon; the 0.05
    // inset keeps the samples off the texture's edges.
    const float left = dir == 0 ? 0.95f : 0.05f;
    const float right = dir == 0 ? 0.05f : 0.95f;
    const SIconVertex vertices[4] = {
        {p.x - size.x, p.y - size.y, 0.0f, left, 0.05f, 0.0f, 0.0f},
        {p.x + size.x, p.y - size.y, 0.0f, right, 0.05f, 0.0f, 0.0f},
        {p.x + size.x, p.y + size.y, 0.0f, right, 0.95f, 0.0f, 0.0f},
        {p.x - size.x, p.y + size.y, 0.0f, left, 0.95f, 0.0f, 0.0f},
    };
    icon->Bind(0);
    // The four vertices drawn as a fan make 2 triangles.
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x21);
}

void CWeaponPickup::Save(CSaveStream* stream)
{
    // Fields: the 32-byte name, three 4-byte integers and four 4-byte floats, which is 60 bytes,
    // kPickupRecordSize. ReadPickupRecord reads them in this same order.
    stream->Transfer(weaponName, sizeof(weaponName));
    TransferI32(stream, ammo);
    TransferI32(stream, fall);
    TransferI32(stream, dir);
    TransferFloat(stream, position.x);
    TransferFloat(stream, position.y);
    TransferFloat(stream, velocity.x);
    TransferFloat(stream, velocity.y);
}

namespace
{
// The saved record, as read.
struct SPickupRecord
{
    char name[32] = {};
    int32_t ammo = 0;
    // A record that stops early leaves these defaults, but it is refused anyway by the HasFailed
    // check.
    int32_t fall = 1;
    int32_t dir = 0;
    CVec2 position;
    CVec2 velocity;
};

// Null when the record is sound, else why not (the stream failed).
const char* ReadPickupRecord(CSaveStream* stream, SPickupRecord& record)
{
    TransferName32(stream, record.name);
    TransferI32(stream, record.ammo);
    TransferI32(stream, record.fall);
    TransferI32(stream, record.dir);
    TransferFloat(stream, record.position.x);
    TransferFloat(stream, record.position.y);
    TransferFloat(stream, record.velocity.x);
    TransferFloat(stream, record.velocity.y);
    // The failure is checked once, after every field has been read.
    if (stream->HasFailed())
    {
        return "it ends early";
    }
    if (!IsWithinLevelRange(record.position) || !IsWithinLevelRange(record.velocity))
    {
        // The stream is marked failed, so whatever reads from it next sees the refusal too.
        stream->Fail();
        return "a value is not finite";
    }
    return nullptr;
}
} // namespace

bool CWeaponPickup::CheckSavedRecord(CSaveStream* stream)
{
    SPickupRecord record;
    if (ReadPickupRecord(stream, record) != nullptr)
    {
        return false;
    }
    // An unknown kind is only noted: the record is still accepted, since Load accepts it and its
    // LookUpKind then just logs.
    if (!FindWeaponDef(record.name))
    {
        NoteSavedGivenName(record.name, {"wpname"}, sizeof(record.name) - 1,
                           std::string("\"") + record.name + "\" is no weapon of the game");
    }
    return true;
}

void CWeaponPickup::Load(CSaveStream* stream)
{
    SPickupRecord record;
    if (const char* problem = ReadPickupRecord(stream, record))
    {
        LogPrintf("CWeaponPickup entity: record of %s refused (%s)\n", LogName().c_str(), problem);
        return;
    }
    const char (&name)[32] = record.name;
    const int32_t savedAmmo = record.ammo;
    const int32_t savedFall = record.fall;
    const int32_t savedDir = record.dir;
    const CVec2 savedPosition = record.position;
    const CVec2 savedVelocity = record.velocity;
    // The whole field is copied, then the last byte is forced to '\0', because a saved field of 32
    // non-zero bytes has no terminator; 31 characters are kept.
    std::memcpy(weaponName, name, sizeof(weaponName));
    weaponName[sizeof(weaponName) - 1] = '\0';
    ammo = savedAmmo;
    fall = savedFall;
    dir = savedDir;
    position = savedPosition;
    // As in SetParams, the first Draw then starts at the loaded place and does not interpolate
    // from elsewhere.
    previousPosition = savedPosition;
    velocity = savedVelocity;
    // For an unknown kind this only logs, and icon stays as it was; a pickup with no icon draws
    // nothing.
    LookUpKind();
    AddToGameMapList(this); // deleted with the level, as the level's own entities are
}

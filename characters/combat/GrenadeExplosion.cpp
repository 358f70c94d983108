// The high-explosive grenade: its body, its blast and the explosion effect it drives.
#include "characters/combat/GrenadeExplosion.h"

#include "characters/combat/MaterialStore.h"
#include "core/app/FloatText.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/entity/HitData.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"

#include <algorithm>
#include <string>
#include <vector>

REGISTER_ENTITY_TYPE(CGrenadeExplosion, "grenade_exp");

namespace
{
constexpr float kFuseSeconds = 3.0f;
constexpr float kAfterBlastSeconds = 5.0f;
// The blast breaks what breaks (glass, boards) within this reach of the grenade, in metres (100
// pixels, half the explosion's picture), with a hit as strong as a bullet of this speed in metres per
// second: stronger than any clip of pistol shots, so that boarded ways open to a grenade alone.
constexpr float kBlastReach = 5.0f;
constexpr float kBlastStrength = 10000.0f;

// 0.15 m wide and 0.25 m tall, in Box2D's counter-clockwise order.
const b2Vec2 kGrenadeShape[6] = {{0.0f, -0.125f}, {0.075f, -0.0625f}, {0.075f, 0.0625f},
                                 {0.0f, 0.125f},  {-0.075f, 0.0625f}, {-0.075f, -0.0625f}};
} // namespace

CGrenadeExplosion::CGrenadeExplosion() : explosion(std::make_unique<CFXExplosion>())
{
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(L"textures/weapons/grenade.png", texture);
    }
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"sound/weapons/grenade_explode.wav", false, &explodeSound, true,
                                 kSoundCategoryEffect);
    }
}

CGrenadeExplosion::~CGrenadeExplosion()
{
    if (g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&explodeSound);
    }
}

void CGrenadeExplosion::Launch(const CVec2& position, const CVec2& velocity)
{
    if (!g_PhysicsWorld || body)
    {
        return;
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(position.x * kMetresPerPixel, position.y * kMetresPerPixel);
    def.angle = 0.0f;
    def.linearVelocity.Set(velocity.x * kMetresPerPixel, velocity.y * kMetresPerPixel);
    def.linearDamping = 0.01f;
    def.angularDamping = 0.1f;
    def.allowSleep = true;
    if (!IsValidBodyDef(def))
    {
        LogPrintf("grenade_exp: launch refused: position or velocity is not a finite number\n");
        return;
    }
    b2PolygonShape shape;
    if (!SetPolygonInOrder(&shape, kGrenadeShape, 6))
    {
        return;
    }
    body = g_PhysicsWorld->GetB2World()->CreateBody(&def);
    SetBodyUserData(body, this);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 0.2f;
    fixture.restitution = 0.3f;
    fixture.density = 1.0f;
    fixture.filter.categoryBits = 1;
    fixture.filter.maskBits = 0xFFFF;
    fixture.filter.groupIndex = kLimbGroup;
    SetShapeUserData(body->CreateFixture(&fixture), kMaterialMetal);
    lastTransform = SBodyPlacement{CVec2(def.position.x, def.position.y), 0.0f};
    fuse = kFuseSeconds;
}

void CGrenadeExplosion::Explode()
{
    exploded = 1;
    const CVec2 at = GetPositionPixels();
    if (explodeSound)
    {
        // Placed at the grenade, so it is heard from where it went off.
        explodeSound->SetPosition(at.x, at.y);
        explodeSound->Play();
    }
    EntityParamMap params;
    params["x"] = FloatToTrimmedString(at.x);
    params["y"] = FloatToTrimmedString(at.y);
    params["sz"] = "200";
    explosion->CreateInstance(params);
    BreakWhatIsNear(at * kMetresPerPixel);
    fuse = kAfterBlastSeconds;
    if (body)
    {
        lastTransform = SBodyPlacement{at * kMetresPerPixel, body->GetAngle()};
    }
    DestroyBody();
}

void CGrenadeExplosion::BreakWhatIsNear(const CVec2& centre)
{
    if (!g_PhysicsWorld)
    {
        return;
    }
    b2AABB box;
    box.lowerBound.Set(centre.x - kBlastReach, centre.y - kBlastReach);
    box.upperBound.Set(centre.x + kBlastReach, centre.y + kBlastReach);
    const int count = g_PhysicsWorld->QueryAABB(box);
    // The query buffer is copied first: a receiver may run queries of its own.
    const std::vector<b2Fixture*> shapes(g_PhysicsWorld->GetQueryBuffer(), g_PhysicsWorld->GetQueryBuffer() + count);
    std::vector<CEntity*> hit;
    for (b2Fixture* shape : shapes)
    {
        auto* owner = static_cast<CEntity*>(GetBodyUserData(shape->GetBody()));
        if (!owner || !owner->m_type || std::string(owner->m_type->m_name) != "brkbl_body" ||
            std::find(hit.begin(), hit.end(), owner) != hit.end())
        {
            continue;
        }
        hit.push_back(owner);
        const b2Vec2 p = shape->GetBody()->GetPosition();
        CVec2 away(p.x - centre.x, p.y - centre.y);
        away = away.Length() > 0.0f ? away.Normalized() : CVec2(0.0f, -1.0f);
        SHitData data;
        data.velocity = away * kBlastStrength;
        data.point = centre;
        data.shape = shape;
        data.kind = 1;
        data.impulseScale = 0.0f; // the blast breaks; it pushes nothing
        EntityParamMap message = MakeHitMessage(&data);
        owner->SetParams(&message);
    }
}

void CGrenadeExplosion::Update()
{
    CThrownGrenade::Update();
    explosion->Update();
}

void CGrenadeExplosion::Draw()
{
    if (!exploded)
    {
        CThrownGrenade::Draw();
    }
    explosion->Draw();
}

void CGrenadeExplosion::Precache()
{
    if (texture)
    {
        texture->EnsureLoaded(0);
    }
    explosion->Precache();
}

// The high-explosive grenade: its body, its blast and the explosion effect it drives.
#include "characters/combat/GrenadeExplosion.h"

#include "characters/combat/MaterialStore.h"
#include "core/app/FloatText.h"
#include "core/app/Log.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"

REGISTER_ENTITY_TYPE(CGrenadeExplosion, "grenade_exp");

namespace
{
constexpr float kFuseSeconds = 3.0f;
constexpr float kAfterBlastSeconds = 5.0f;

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

// A grenade is launched at most once: the call does nothing while a body already exists, and
// nothing without a physics world.
void CGrenadeExplosion::Launch(const CVec2& position, const CVec2& velocity)
{
    if (!g_PhysicsWorld || body)
    {
        return;
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // Pixel coordinates become Box2D metres here; lastTransform below is kept in the same metres.
    def.position.Set(position.x * kMetresPerPixel, position.y * kMetresPerPixel);
    def.angle = 0.0f;
    def.linearVelocity.Set(velocity.x * kMetresPerPixel, velocity.y * kMetresPerPixel);
    def.linearDamping = 0.01f;
    def.angularDamping = 0.1f;
    def.allowSleep = true;
    // Checked before CreateBody, so a non-finite position or velocity never reaches the physics
    // world.
    if (!IsValidBodyDef(def))
    {
        LogPrintf("grenade_exp: launch refused: position or velocity is not a finite number\n");
        return;
    }
    b2PolygonShape shape;
    // If the helper rejects the six points, nothing is thrown and nothing is logged.
    if (!SetPolygonInOrder(&shape, kGrenadeShape, 6))
    {
        return;
    }
    body = g_PhysicsWorld->GetB2World()->CreateBody(&def);
    // The body's user data points back at this entity.
    SetBodyUserData(body, this);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 0.2f;
    fixture.restitution = 0.3f;
    fixture.density = 1.0f;
    fixture.filter.categoryBits = 1;
    fixture.filter.maskBits = 0xFFFF;
    fixture.filter.groupIndex = kLimbGroup;
    // The fixture's user value is the bullet-material mask from MaterialStore.h, so a bullet
    // hitting the grenade finds the row that serves metal.
    SetShapeUserData(body->CreateFixture(&fixture), kMaterialMetal);
    // The starting placement in metres with angle 0, the same as the body just made.
    lastTransform = SBodyPlacement{CVec2(def.position.x, def.position.y), 0.0f};
    fuse = kFuseSeconds;
}

void CGrenadeExplosion::Explode()
{
    // Set first: from now on Draw skips the grenade sprite and shows only the explosion effect.
    exploded = 1;
    // Read while the body still exists, because DestroyBody at the end removes it.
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
    // The fuse is reused as the second timer, which runs while the effect plays.
    fuse = kAfterBlastSeconds;
    if (body)
    {
        // Keeps the body's last placement, with the pixel point scaled back to metres, before the
        // body goes. This is skipped when there was no body.
        lastTransform = SBodyPlacement{at * kMetresPerPixel, body->GetAngle()};
    }
    DestroyBody();
}

void CGrenadeExplosion::Update()
{
    CThrownGrenade::Update();
    // The effect is stepped every update, before and after the blast.
    explosion->Update();
}

void CGrenadeExplosion::Draw()
{
    // Before the blast the thrown grenade is drawn; after it, only the effect is drawn.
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

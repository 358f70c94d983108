// The explosion's settings, its scaled bursts and its two blending passes.
#include "characters/combat/FXExplosion.h"

#include "core/render/Renderer.h"

namespace
{
// The size the settings are made for.
constexpr float kReferenceSize = 150.0f;

// Offsets are spread over many turns of this angle range (radians), so their direction is in effect
// uniform.
constexpr SParticleRange kAnyAngle{0.0f, 360.0f};

// Passed to SetRenderMode with 1 to switch additive blending on for the fire, and with 0 to switch
// it off.
constexpr int32_t kRenderModeAdditive = 2;
} // namespace

CFXExplosion::CFXExplosion()
    : m_fire1(std::make_unique<CParticleEmitter>(L"textures/fx/exppart2.png", 1000)),
      m_fire2(std::make_unique<CParticleEmitter>(L"textures/fx/exppart2.png", 1000)),
      m_smoke(std::make_unique<CParticleEmitter>(L"textures/fx/exsmoke.png", 1000))
{
    CParticleEmitter& f1 = *m_fire1;
    f1.spawnAngle = kAnyAngle;
    f1.startColorMin = Color255(255, 255, 255, 123);
    f1.startColorMax = Color255(255, 255, 255, 135);
    f1.endColorMin = Color255(255, 255, 255, 0);
    f1.endColorMax = Color255(255, 255, 255, 0);
    f1.lifeRange = {0.2f, 0.4f};
    f1.quadMode = kQuadStreakLeading;
    f1.streakFactor = 20.0f;

    CParticleEmitter& f2 = *m_fire2;
    f2.spawnAngle = kAnyAngle;
    f2.startColorMin = Color255(250, 250, 245, 27);
    f2.startColorMax = Color255(255, 245, 245, 34);
    f2.endColorMin = Color255(255, 255, 255, 0);
    f2.endColorMax = Color255(255, 255, 255, 0);
    f2.lifeRange = {0.6f, 0.9f};
    // With y down, this acceleration slows the upward velocity that the box gives (y from -20 to
    // -18 at scale 1) by 10 per second each second.
    f2.acceleration = CVec2(0.0f, 10.0f);

    CParticleEmitter& s = *m_smoke;
    s.spawnAngle = kAnyAngle;
    s.startColorMin = Color255(50, 50, 50, 27);
    s.startColorMax = Color255(55, 50, 50, 34);
    s.endColorMin = Color255(250, 250, 250, 0);
    s.endColorMax = Color255(250, 250, 250, 0);
    s.lifeRange = {1.7f, 2.4f};
    s.acceleration = CVec2(0.0f, 10.0f);

    for (CParticleEmitter* e : {m_fire1.get(), m_fire2.get(), m_smoke.get()})
    {
        e->emitPeriod = 0.0f;
        e->emitCount = 0.0f;
    }
    // Installs the size-150 values, so bursts without "sz" use them until a burst with "sz"
    // changes them.
    ApplyScale(1.0f);
}

CFXExplosion::~CFXExplosion()
{
    // Released in the order second fire, first fire, smoke, not in the reverse of declaration that
    // member destruction would use.
    m_fire2.reset();
    m_fire1.reset();
    m_smoke.reset();
}

void CFXExplosion::ApplyScale(float scale)
{
    // The settings at size 150, per emitter: start and end size ranges, spawn radius, velocity box.
    struct SSized
    {
        CParticleEmitter* emitter;
        SParticleRange startSize;
        SParticleRange endSize;
        float radius;
        CVec2 velocityMin;
        CVec2 velocityMax;
    };

    // Each call scales these fixed values, so scales never compound: sz = 300 gives scale 2, a
    // first-fire start size of 60 to 63, a spawn radius of 30 and a second-fire velocity box from
    // (-60, -40) to (60, -36).
    const SSized sized[] = {
        {m_fire1.get(), {30.0f, 31.5f}, {20.0f, 28.5f}, 15.0f, CVec2(-5.0f, -5.0f), CVec2(5.0f, 5.0f)},
        {m_fire2.get(), {75.0f, 89.0f}, {98.0f, 105.0f}, 30.0f, CVec2(-30.0f, -20.0f), CVec2(30.0f, -18.0f)},
        {m_smoke.get(), {115.0f, 129.0f}, {158.0f, 165.0f}, 30.0f, CVec2(-30.0f, -20.0f), CVec2(30.0f, -18.0f)},
    };
    for (const SSized& s : sized)
    {
        s.emitter->startSizeRange = {s.startSize.min * scale, s.startSize.max * scale};
        s.emitter->endSizeRange = {s.endSize.min * scale, s.endSize.max * scale};
        // Only the radius maximum follows the scale; its minimum keeps whatever the emitter holds.
        s.emitter->spawnRadius.max = s.radius * scale;
        s.emitter->velocityBoxMin = s.velocityMin * scale;
        s.emitter->velocityBoxMax = s.velocityMax * scale;
    }
}

void CFXExplosion::Update()
{
    m_fire1->Update();
    m_fire2->Update();
    m_smoke->Update();
}

void CFXExplosion::Draw()
{
    // Smoke goes first under the current blending; the fire is then drawn additively over it and
    // the mode is reset to 0, both switches skipped when no renderer exists.
    m_smoke->Draw();
    if (g_Renderer)
    {
        g_Renderer->SetRenderMode(kRenderModeAdditive, 1);
    }
    m_fire1->Draw();
    m_fire2->Draw();
    if (g_Renderer)
    {
        g_Renderer->SetRenderMode(kRenderModeAdditive, 0);
    }
}

void CFXExplosion::Precache()
{
    m_fire1->Precache();
    m_fire2->Precache();
    m_smoke->Precache();
}

void CFXExplosion::CreateInstance(EntityParamMap& params)
{
    float scale = 1.0f;
    float size = 0.0f;
    if (ReadParam(params, "sz", size))
    {
        // An "sz" of 0 gives scale 0, shrinking sizes, radii and velocities to 0 for this burst
        // and later ones until another "sz" arrives.
        scale = size / kReferenceSize;
        ApplyScale(scale);
    }
    float x = 0.0f;
    float y = 0.0f;
    if (ReadParam(params, "x", x))
    {
        for (CParticleEmitter* e : {m_fire1.get(), m_fire2.get(), m_smoke.get()})
        {
            // sz = 75 gives scale 0.5 and a box from x - 1.5 to x + 1.5; a later burst without
            // "sz" uses +-3 again while the sizes stay halved.
            e->spawnBoxMin.x = x - 3.0f * scale;
            e->spawnBoxMax.x = x + 3.0f * scale;
        }
    }
    if (ReadParam(params, "y", y))
    {
        for (CParticleEmitter* e : {m_fire1.get(), m_fire2.get(), m_smoke.get()})
        {
            e->spawnBoxMin.y = y - 3.0f * scale;
            e->spawnBoxMax.y = y + 3.0f * scale;
        }
    }
    m_fire1->Emit(10);
    m_fire2->Emit(64);
    m_smoke->Emit(5);
}

// The bullet hit's settings and burst.
#include "characters/combat/FXBulletHit.h"

CFXBulletHit::CFXBulletHit()
    : m_sparks(std::make_unique<CParticleEmitter>(L"textures/fx/spark.png", 1000)),
      m_smoke(std::make_unique<CParticleEmitter>(L"textures/fx/smoke.png", 1000)),
      m_puff(std::make_unique<CFXSmokePuff>())
{
    CParticleEmitter& s = *m_sparks;
    // This box, like the upward aim below, stays in use on any axis that no burst has yet set
    // through "x" or "y".
    s.spawnBoxMin = CVec2(310.0f, 230.0f);
    s.spawnBoxMax = CVec2(330.0f, 250.0f);
    s.startColorMin = Color255(255, 155, 155, 213);
    s.startColorMax = Color255(255, 155, 155, 255);
    s.endColorMin = Color255(255, 255, 255, 0);
    s.endColorMax = Color255(255, 255, 255, 0);
    s.lifeRange = {0.1f, 0.2f};
    s.velocityBoxMin = CVec2(-5.0f, -5.0f);
    s.velocityBoxMax = CVec2(5.0f, 5.0f);
    s.speedRange = {50.0f, 70.0f};
    s.velocityAngle = {-2.356194496154785f, -0.7853981852531433f}; // upwards
    s.startSizeRange = {2.0f, 2.5f};
    s.endSizeRange = {1.0f, 1.5f};
    // Positive y acceleration pulls the sparks back down as they fly, since y grows downwards.
    s.acceleration = CVec2(0.0f, 50.0f);
    s.quadMode = kQuadStreakLeading;
    s.streakFactor = 0.1f;
    s.emitPeriod = 0.0f;
    s.emitCount = 0.0f;

    CParticleEmitter& d = *m_smoke;
    d.startColorMin = Color255(255, 255, 255, 127);
    d.startColorMax = Color255(255, 255, 255, 192);
    d.endColorMin = Color255(255, 255, 255, 0);
    d.endColorMax = Color255(255, 255, 255, 0);
    d.startSizeRange = {6.0f, 7.0f};
    d.endSizeRange = {12.0f, 14.0f};
    d.emitPeriod = 0.0f;
    d.emitCount = 0.0f;

    // The puff's constructor has already run, so these colours replace its own alpha of 127 to 192
    // with a fainter 27 to 42.
    CParticleEmitter& p = m_puff->GetEmitter();
    p.startColorMin = Color255(255, 255, 255, 27);
    p.startColorMax = Color255(255, 255, 255, 42);
    p.endColorMin = Color255(255, 255, 255, 0);
    p.endColorMax = Color255(255, 255, 255, 0);
}

CFXBulletHit::~CFXBulletHit() = default;

void CFXBulletHit::Update()
{
    m_puff->Update();
    m_sparks->Update();
    m_smoke->Update();
}

void CFXBulletHit::Draw()
{
    // The puff is drawn first so the sparks and smoke appear over it.
    m_puff->Draw();
    m_sparks->Draw();
    m_smoke->Draw();
}

void CFXBulletHit::CreateInstance(EntityParamMap& params)
{
    // The puff reads the same keys with its own +-8 by +-3 box, and takes its speed from the
    // length of the normal.
    m_puff->CreateInstance(params);
    CVec2 direction;
    PlaceAndAim(*m_sparks, params, 3.0f, 3.0f, kFxSpread55, direction);
    // The smoke rises from the same place (for the keys given), in its own directions.
    if (params.count("x") != 0)
    {
        m_smoke->spawnBoxMin.x = m_sparks->spawnBoxMin.x;
        m_smoke->spawnBoxMax.x = m_sparks->spawnBoxMax.x;
    }
    if (params.count("y") != 0)
    {
        m_smoke->spawnBoxMin.y = m_sparks->spawnBoxMin.y;
        m_smoke->spawnBoxMax.y = m_sparks->spawnBoxMax.y;
    }
    m_sparks->Emit(10);
    m_smoke->Emit(6);
}

// The five effects: how a burst's keys place and aim their particles, what a burst leaves for the next
// one, and their capacities. Read from the emitters (no renderer needed).
#include "characters/combat/FXBloodSplat.h"
#include "characters/combat/FXBulletHit.h"
#include "characters/combat/FXExplosion.h"
#include "characters/combat/FXMuzzleFlash.h"
#include "characters/combat/FXSmokePuff.h"
#include "core/app/GameApp.h"
#include "core/app/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

class FXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDelta = g_DeltaTime;
        g_DeltaTime = 1.0f / 30.0f;
        GameSeedRand(9);
    }

    void TearDown() override { g_DeltaTime = m_savedDelta; }

    float m_savedDelta = 0.0f;
};

std::vector<SParticle> Living(const CParticleEmitter& e)
{
    std::vector<SParticle> out;
    for (uint32_t i = 0; i < e.GetCapacity(); ++i)
    {
        if (e.GetParticles()[i].alive)
        {
            out.push_back(e.GetParticles()[i]);
        }
    }
    return out;
}

// Smallest difference between two angles (radians).
float AngleBetween(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), 2 * kPi);
    return d > kPi ? 2 * kPi - d : d;
}

float Direction(const CVec2& v)
{
    return std::atan2(v.y, v.x);
}

// Every particle born inside the box (x0..x1, y0..y1), with a little slack for float rounding.
void ExpectBornIn(const CParticleEmitter& e, float x0, float y0, float x1, float y1, const char* what)
{
    for (const SParticle& p : Living(e))
    {
        EXPECT_GE(p.position.x, x0 - 1e-3f) << what;
        EXPECT_LE(p.position.x, x1 + 1e-3f) << what;
        EXPECT_GE(p.position.y, y0 - 1e-3f) << what;
        EXPECT_LE(p.position.y, y1 + 1e-3f) << what;
    }
}

void ExpectRange(const SParticleRange& r, float min, float max, const char* what)
{
    EXPECT_NEAR(r.min, min, 1e-3f) << what;
    EXPECT_NEAR(r.max, max, 1e-3f) << what;
}
} // namespace

TEST_F(FXTest, ABulletHitSparksAlongTheNormalAndKeepsTheLastDirection)
{
    CFXBulletHit hit;
    EXPECT_EQ(hit.GetSparks().GetCapacity(), 1000u);
    // Before any direction the sparks fly upwards (-135 to -45 degrees).
    ExpectRange(hit.GetSparks().velocityAngle, -2.3561945f, -0.7853982f, "initial");

    EntityParamMap up{{"x", "200"}, {"y", "100"}, {"nx", "0"}, {"ny", "-1"}};
    hit.CreateInstance(up);
    EXPECT_EQ(up.size(), 4u); // the absent "sz" was not added
    EXPECT_EQ(Living(hit.GetSparks()).size(), 10u);
    EXPECT_EQ(Living(hit.GetSmoke()).size(), 6u);
    EXPECT_EQ(Living(hit.GetPuff().GetEmitter()).size(), 50u);
    ExpectBornIn(hit.GetSparks(), 197, 97, 203, 103, "sparks at the hit");
    ExpectBornIn(hit.GetSmoke(), 197, 97, 203, 103, "smoke at the hit");
    ExpectBornIn(hit.GetPuff().GetEmitter(), 192, 97, 208, 103, "puff at the hit");
    for (const SParticle& p : Living(hit.GetSparks()))
    {
        // Within 55 degrees of straight up, plus what the +-5 pixel/s velocity box can turn a
        // 50 pixel/s spark (asin(7.1 / 50), about 8 degrees).
        EXPECT_LE(AngleBetween(Direction(p.velocity), -kPi / 2), (55.0f + 8.2f) * kPi / 180);
        const float speed = p.velocity.Length();
        EXPECT_GE(speed, 50.0f - 7.1f);
        EXPECT_LE(speed, 70.0f + 7.1f);
        EXPECT_EQ(p.startColor.r, 1.0f);
        EXPECT_NEAR(p.startColor.g, 155.0f / 255, 1e-6f);
    }
    // The inner puff drifts up at 1 to 6 pixels per second within 15 degrees.
    for (const SParticle& p : Living(hit.GetPuff().GetEmitter()))
    {
        EXPECT_GE(p.velocity.Length(), 1.0f - 1e-4f);
        EXPECT_LE(p.velocity.Length(), 6.0f + 1e-4f);
        EXPECT_LE(AngleBetween(Direction(p.velocity), -kPi / 2), 15.0f * kPi / 180 + 1e-4f);
        EXPECT_LE(p.startColor.a, 42.0f / 255 + 1e-6f); // the faint colours of the hit's puff
    }

    // A burst without a direction flies the way the previous one did; one without a place is born
    // where the previous one was.
    EntityParamMap noDirection{{"x", "50"}, {"y", "60"}};
    hit.CreateInstance(noDirection);
    ExpectRange(hit.GetSparks().velocityAngle, -kPi / 2 - 0.9599311f, -kPi / 2 + 0.9599311f, "kept");
    EntityParamMap empty;
    hit.CreateInstance(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(hit.GetSparks().spawnBoxMin, CVec2(47, 57));
    EXPECT_EQ(hit.GetSparks().spawnBoxMax, CVec2(53, 63));
    EXPECT_EQ(Living(hit.GetSparks()).size(), 30u);

    // Only one of "nx" and "ny" changes nothing; text that is no number reads as 0.
    EntityParamMap half{{"nx", "1"}, {"x", "abc"}};
    hit.CreateInstance(half);
    ExpectRange(hit.GetSparks().velocityAngle, -kPi / 2 - 0.9599311f, -kPi / 2 + 0.9599311f, "half");
    EXPECT_EQ(hit.GetSparks().spawnBoxMin.x, -3.0f);
}

TEST_F(FXTest, TwoBurstsInOneStepKeepTheirOwnPlaces)
{
    CFXBloodSplat blood;
    EntityParamMap first{{"x", "10"}, {"y", "10"}, {"nx", "1"}, {"ny", "0"}};
    EntityParamMap second{{"x", "300"}, {"y", "200"}, {"nx", "-1"}, {"ny", "0"}};
    blood.CreateInstance(first);
    blood.CreateInstance(second);
    int nearFirst = 0;
    int nearSecond = 0;
    for (const SParticle& p : Living(blood.GetEmitter()))
    {
        if (std::fabs(p.position.x - 10) <= 1 && std::fabs(p.position.y - 10) <= 1)
        {
            ++nearFirst;
            EXPECT_LE(AngleBetween(Direction(p.velocity), 0.0f), 15.0f * kPi / 180 + 1e-4f);
        }
        if (std::fabs(p.position.x - 300) <= 1 && std::fabs(p.position.y - 200) <= 1)
        {
            ++nearSecond;
            EXPECT_LE(AngleBetween(Direction(p.velocity), kPi), 15.0f * kPi / 180 + 1e-4f);
        }
    }
    EXPECT_EQ(nearFirst, 8);
    EXPECT_EQ(nearSecond, 8);
    EXPECT_EQ(blood.GetEmitter().quadMode, kQuadStreakLeading);

    // Updates move them, each from its own place.
    blood.Update();
    for (const SParticle& p : Living(blood.GetEmitter()))
    {
        EXPECT_TRUE(std::fabs(p.position.x - 10) < 4 || std::fabs(p.position.x - 300) < 4);
    }
}

TEST_F(FXTest, SmokePuffSpeedFollowsTheLengthOfItsDirection)
{
    struct Case
    {
        float nx, ny;
        float minSpeed, maxSpeed;
    };

    const Case cases[] = {{0, 4, 4, 21}, {3, 0, 3, 16}, {0, -1, 1, 6}, {0, 0, 0, 1}};
    for (const Case& c : cases)
    {
        CFXSmokePuff puff;
        EntityParamMap params{{"x", "0"}, {"y", "0"}, {"nx", std::to_string(c.nx)}, {"ny", std::to_string(c.ny)}};
        puff.CreateInstance(params);
        ExpectRange(puff.GetEmitter().speedRange, c.minSpeed, c.maxSpeed, "speed range");
        const auto living = Living(puff.GetEmitter());
        EXPECT_EQ(living.size(), 50u);
        for (const SParticle& p : living)
        {
            EXPECT_GE(p.velocity.Length(), c.minSpeed - 1e-4f);
            EXPECT_LE(p.velocity.Length(), c.maxSpeed + 1e-4f);
        }
        ExpectBornIn(puff.GetEmitter(), -8, -3, 8, 3, "puff box");
    }
}

TEST_F(FXTest, ExplosionSizeScalesAndPersists)
{
    // The settings at the scale, and the particles of a first burst.
    auto expectSizes = [](CFXExplosion& ex, float s, const char* what, bool firstBurst)
    {
        struct Range
        {
            CParticleEmitter* e;
            float start0, start1, end0, end1, radius;
        };
        const Range ranges[] = {{&ex.GetFire1(), 30, 31.5f, 20, 28.5f, 15},
                                {&ex.GetFire2(), 75, 89, 98, 105, 30},
                                {&ex.GetSmoke(), 115, 129, 158, 165, 30}};
        for (const Range& r : ranges)
        {
            ExpectRange(r.e->startSizeRange, r.start0 * s, r.start1 * s, what);
            ExpectRange(r.e->endSizeRange, r.end0 * s, r.end1 * s, what);
            EXPECT_NEAR(r.e->spawnRadius.max, r.radius * s, 1e-3f) << what;
            for (const SParticle& p : firstBurst ? Living(*r.e) : std::vector<SParticle>())
            {
                EXPECT_GE(p.startHalfSize * 2, r.start0 * s - 1e-3f) << what;
                EXPECT_LE(p.startHalfSize * 2, r.start1 * s + 1e-3f) << what;
            }
        }
        EXPECT_NEAR(ex.GetFire2().velocityBoxMin.x, -30 * s, 1e-3f) << what;
        EXPECT_NEAR(ex.GetSmoke().velocityBoxMax.y, -18 * s, 1e-3f) << what;
        EXPECT_NEAR(ex.GetFire1().velocityBoxMax.x, 5 * s, 1e-3f) << what;
    };

    CFXExplosion ex;
    EntityParamMap big{{"x", "320"}, {"y", "240"}, {"sz", "300"}};
    ex.CreateInstance(big);
    expectSizes(ex, 2.0f, "sz 300", true);
    EXPECT_EQ(Living(ex.GetFire1()).size(), 10u);
    EXPECT_EQ(Living(ex.GetFire2()).size(), 64u);
    EXPECT_EQ(Living(ex.GetSmoke()).size(), 5u);
    for (CParticleEmitter* e : {&ex.GetFire1(), &ex.GetFire2(), &ex.GetSmoke()})
    {
        EXPECT_EQ(e->spawnBoxMin, CVec2(314, 234));
        EXPECT_EQ(e->spawnBoxMax, CVec2(326, 246));
    }

    // Without "sz" the sizes stay doubled, but the spawn box is +-3 pixels.
    EntityParamMap plain{{"x", "100"}, {"y", "100"}};
    ex.CreateInstance(plain);
    expectSizes(ex, 2.0f, "kept", false);
    EXPECT_EQ(ex.GetSmoke().spawnBoxMin, CVec2(97, 97));

    // The grenade's 200 scales by 4/3; a script's 75 halves.
    EntityParamMap grenade{{"x", "0"}, {"y", "0"}, {"sz", "200"}};
    ex.CreateInstance(grenade);
    expectSizes(ex, 4.0f / 3.0f, "sz 200", false);
    CFXExplosion half;
    EntityParamMap small{{"x", "0"}, {"y", "0"}, {"sz", "75"}};
    half.CreateInstance(small);
    expectSizes(half, 0.5f, "sz 75", true);
    EXPECT_EQ(half.GetFire1().quadMode, kQuadStreakLeading);
    EXPECT_EQ(half.GetFire1().streakFactor, 20.0f);
}

TEST_F(FXTest, AMuzzleFlashHoldsAHundredParticles)
{
    CFXMuzzleFlash flash;
    EXPECT_EQ(flash.GetEmitter().GetCapacity(), 100u);
    std::vector<uint32_t> added;
    for (int burst = 0; burst < 13; ++burst)
    {
        const uint32_t before = flash.GetEmitter().GetAliveCount();
        EntityParamMap params{{"x", "5"}, {"y", "5"}, {"nx", "1"}, {"ny", "0"}};
        flash.CreateInstance(params);
        added.push_back(flash.GetEmitter().GetAliveCount() - before);
    }
    EXPECT_EQ(added[0], 8u);
    EXPECT_EQ(added[11], 8u);
    EXPECT_EQ(added[12], 4u);
    // A 0.2 to 0.3 s life: all gone after ten steps.
    for (int i = 0; i < 10; ++i)
    {
        flash.Update();
    }
    EXPECT_EQ(flash.GetEmitter().GetAliveCount(), 0u);
}

// What every effect shares: reading a burst's keys without adding the missing ones, placing and
// aiming an emitter from them, and the plain one-emitter effect.
#include "characters/combat/FX.h"

#include "platform/StringUtil.h"

#include <cmath>

bool CFX::ReadParam(const EntityParamMap& params, const char* key, float& value)
{
    // Looking up with find, not operator[], is what keeps an omitted key from being inserted as an
    // empty value.
    const auto found = params.find(key);
    if (found == params.end())
    {
        return false;
    }
    value = static_cast<float>(ParseDouble(found->second));
    return true;
}

SParticleColor CFX::Color255(float r, float g, float b, float a)
{
    // For example Color255(255, 155, 155, 213) gives about (1, 0.608, 0.608, 0.835).
    return SParticleColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

SParticleRange CFX::AroundAngle(float centre, float spread)
{
    return SParticleRange{centre - spread, centre + spread};
}

bool CFX::PlaceAndAim(CParticleEmitter& emitter, const EntityParamMap& params, float halfWidth, float halfHeight,
                      float spread, CVec2& direction)
{
    float x = 0.0f;
    float y = 0.0f;
    if (ReadParam(params, "x", x))
    {
        // Each axis is set on its own, so a burst with only "y" keeps the x span of the last
        // burst; x = 100 with halfWidth 3 gives 97 to 103.
        emitter.spawnBoxMin.x = x - halfWidth;
        emitter.spawnBoxMax.x = x + halfWidth;
    }
    if (ReadParam(params, "y", y))
    {
        emitter.spawnBoxMin.y = y - halfHeight;
        emitter.spawnBoxMax.y = y + halfHeight;
    }
    // When "nx" is present but "ny" is absent, direction.x is already overwritten, yet false is
    // returned and the velocity angle is kept.
    if (!ReadParam(params, "nx", direction.x) || !ReadParam(params, "ny", direction.y))
    {
        return false;
    }
    // Only the angle is used, so the length does not matter; with y down, (0, -1) gives -pi/2,
    // straight up.
    emitter.velocityAngle = AroundAngle(std::atan2(direction.y, direction.x), spread);
    return true;
}

CFXSingleEmitter::CFXSingleEmitter(const std::wstring& texturePath, uint32_t capacity)
    : m_emitter(std::make_unique<CParticleEmitter>(texturePath, capacity))
{
}

void CFXSingleEmitter::Update()
{
    m_emitter->Update();
}

void CFXSingleEmitter::Draw()
{
    m_emitter->Draw();
}

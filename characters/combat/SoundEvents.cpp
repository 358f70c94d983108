// The noise-event store "_ssys".
#include "characters/combat/SoundEvents.h"

#include "core/app/GameApp.h"
#include "core/render/DrawHelpers.h"

#include <algorithm>

#include <cmath>

// Registered under "_ssys", the type name CWeapon::FindSoundEvents looks up.
REGISTER_ENTITY_TYPE(CSoundEvents, "_ssys");

namespace
{
// LevelAt's stack buffer size: reaching events past the first 64 are never weighed.
constexpr int32_t kLevelQuerySize = 64;
}

CSoundEvents::CSoundEvents()
{
    m_updateOrder = 0;
    m_drawOrder = 10000;
    m_events.reserve(100);
}

CSoundEvents::~CSoundEvents() = default;

void CSoundEvents::Update()
{
    size_t i = 0;
    while (i < m_events.size())
    {
        // An event is still aged while timeLeft is 0 or more, so it outlives zero by one step.
        // With 0.03 left and 0.02-second steps it goes to 0.01, then -0.01, and is removed on the
        // third update.
        if (m_events[i].timeLeft >= 0.0f)
        {
            m_events[i].timeLeft -= g_DeltaTime;
            ++i;
            continue;
        }
        // The last event takes its place and is examined next.
        m_events[i] = m_events.back();
        // Swap-removal reorders the array, so QueryAt's array order is not emission order.
        m_events.pop_back();
    }
}

void CSoundEvents::Draw()
{
    for (const SSoundEvent& e : m_events)
    {
        if (e.kind != kNoisePlayerMovement)
        {
            DrawCircle(CVec2(e.x, e.y), e.radius);
        }
    }
}

void CSoundEvents::Emit(uint32_t kind, float x, float y, float radius, float timeLeft)
{
    if (!(radius > 0.0f))
    {
        return;
    }
    m_events.push_back(SSoundEvent{kind, radius, x, y, timeLeft});
}

int32_t CSoundEvents::QueryAt(float x, float y, SHeardSound* out, int32_t capacity) const
{
    int32_t written = 0;
    for (const SSoundEvent& e : m_events)
    {
        // Once capacity is reached, later events that would reach the point are not reported.
        if (written >= capacity)
        {
            break;
        }
        const float dx = x - e.x;
        const float dy = y - e.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // For example, radius 100 at distance 25 gives 0.75. From distance 100 on, the min clamps
        // to 1, the level is 0 and the event is skipped.
        const float level = 1.0f - std::min(distance / e.radius, 1.0f);
        if (level > 0.0f)
        {
            out[written++] = SHeardSound{static_cast<int32_t>(e.kind), e.x, e.y, level};
        }
    }
    return written;
}

float CSoundEvents::LevelAt(float x, float y) const
{
    SHeardSound heard[kLevelQuerySize];
    const int32_t count = QueryAt(x, y, heard, kLevelQuerySize);
    float loudest = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // Kinds outside 1..8 still use slots among the 64 queried, even though they never count
        // here.
        if (heard[i].kind >= 1 && heard[i].kind <= 8)
        {
            loudest = std::max(loudest, heard[i].level);
        }
    }
    return loudest;
}

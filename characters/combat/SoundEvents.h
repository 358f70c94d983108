#pragma once
// "_ssys": the noises made in the world (shots, bullet impacts, footsteps), so that enemies can hear
// them and spawners react to the loudness at their place. A noise is a circle that lives a short
// time; it has nothing to do with sound output. Positions and radii in world pixels.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>
#include <vector>

/// Noise kinds.
constexpr uint32_t kNoisePlayerMovement = 2;
constexpr uint32_t kNoiseBulletImpact = 3;
constexpr uint32_t kNoiseShotByOther = 4;
constexpr uint32_t kNoiseShotByPlayer = 5;

/// One noise.
struct SSoundEvent
{
    uint32_t kind;
    float radius; ///< it reaches points closer than this
    float x;
    float y;
    float timeLeft; ///< seconds
};

/// One noise as a listener hears it.
struct SHeardSound
{
    int32_t kind;
    float x;
    float y;
    float level; ///< loudness at the listener, in (0, 1]
};

class CSoundEvents : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Room for 100 events is reserved, so the usual load never reallocates.
    CSoundEvents();
    ~CSoundEvents() override;

    /// Ages every event by one step; an event found below 0 is removed.
    void Update() override;

    /// A faint disc for every event but the player's footsteps.
    void Draw() override;

    /// Appends a noise. One of radius 0 or less (or not a number) reaches no point and is not kept.
    void Emit(uint32_t kind, float x, float y, float radius, float timeLeft);

    /// The events that reach (x, y), in array order, with their loudness there (1 - distance /
    /// radius, only above 0); at most capacity of them. Answers how many were written.
    int32_t QueryAt(float x, float y, SHeardSound* out, int32_t capacity) const;

    /// The loudest level at (x, y) among the first 64 events that reach it, of kinds 1 to 8; 0 when
    /// none does.
    float LevelAt(float x, float y) const;

    const std::vector<SSoundEvent>& GetEvents() const { return m_events; }

private:
    std::vector<SSoundEvent> m_events;
};

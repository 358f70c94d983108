#pragma once
// A puff of slow smoke that drifts along a direction and slows down; on its own for scripts, and
// inside every bullet hit.

#include "characters/combat/FX.h"

class CFXSmokePuff : public CFXSingleEmitter
{
public:
    CFXSmokePuff();

    /// "x", "y": the centre (x +- 8, y +- 3); "nx", "ny": the drift direction, whose length L sets the
    /// speed (L to 5L + 1 pixels per second, within +-15 degrees). Emits 50 particles.
    void CreateInstance(EntityParamMap& params) override;
};

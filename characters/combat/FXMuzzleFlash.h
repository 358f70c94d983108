#pragma once
// The flash at a pistol's muzzle.

#include "characters/combat/FX.h"

class CFXMuzzleFlash : public CFXSingleEmitter
{
public:
    CFXMuzzleFlash();

    /// "x", "y": the muzzle (+- 1 pixel); "nx", "ny": the barrel direction (+-15 degrees). 8 particles.
    void CreateInstance(EntityParamMap& params) override;
};

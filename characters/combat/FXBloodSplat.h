#pragma once
// A splash of blood where a bullet or a blow strikes flesh.

#include "characters/combat/FX.h"

class CFXBloodSplat : public CFXSingleEmitter
{
public:
    CFXBloodSplat();

    /// "x", "y": the hit (+- 1 pixel); "nx", "ny": the direction of the splash (+-15 degrees).
    /// 8 particles.
    void CreateInstance(EntityParamMap& params) override;
};

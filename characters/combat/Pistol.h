#pragma once
// "pistol": 15 rounds, loud, with a muzzle flash.

#include "characters/combat/Handgun.h"

class CPistol : public CHandgun
{
public:
    CPistol();
};

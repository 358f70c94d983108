#pragma once
// "pistol_s": the silenced pistol: 20 rounds, slower bullets that barely push, heard only close by,
// no muzzle flash.

#include "characters/combat/Handgun.h"

class CSilencedPistol : public CHandgun
{
public:
    CSilencedPistol();
};

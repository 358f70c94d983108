#pragma once
// The bullet-hit record lives with the entity messages, where the level's receivers can read it too.
#include "core/entity/HitData.h"

#pragma once
// Moved to the game map's own folder; this name stays only until the player's files include it there.
#include "level/map/GameMapLink.h"

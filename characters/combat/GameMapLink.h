#pragma once
// What the combat code asks of the running level (the first entity of type "game_map"): the light
// that tints sprites, and the map's list of the entities it deletes with the level. Without a game
// map, sprites draw unlit and the list calls do nothing.

#include "geometry/Color.h"
#include "geometry/Vec2.h"

class CEntity;

/// The level light for sprites at a world point (pixels); white (the texture's own colours) when no
/// level runs.
CColorF SpriteLightAt(const CVec2& point);

/// Adds the entity to the running game map's entity list (never twice); nothing without a game map.
void AddToGameMapList(CEntity* entity);

/// Takes the entity out of that list; false when there is no game map or the entity is not listed.
bool RemoveFromGameMapList(CEntity* entity);

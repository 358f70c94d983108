#pragma once
// What the characters and the combat code ask of the running level (the first entity of type
// "game_map"): the light that tints sprites, the map's list of the entities it deletes with the
// level, the mission state, the map camera's zoom and the frame's interpolation factor. Without a
// game map, sprites draw unlit, the list calls do nothing and the mission counts as running.

#include "geometry/Color.h"
#include "geometry/Vec2.h"

#include <cstdint>

class CEntity;

/// The level light for sprites at a world point (pixels); white (the texture's own colours) when no
/// level runs.
CColorF SpriteLightAt(const CVec2& point);

/// Adds the entity to the running game map's entity list (never twice); nothing without a game map.
void AddToGameMapList(CEntity* entity);

/// Takes the entity out of that list; false when there is no game map or the entity is not listed.
bool RemoveFromGameMapList(CEntity* entity);

/// Mission states of the running level.
constexpr int32_t kMissionRunning = 0;
constexpr int32_t kMissionCompleted = 1;
constexpr int32_t kMissionFailed = 2;

/// The running level's mission state; kMissionRunning when no level runs.
int32_t GetMissionState();

/// Starts the level's failure sequence while its mission runs; nothing once it ended or without a
/// level.
void FailMission();

/// The map camera's zoom: its view covers 640 x 480 times this many world pixels (0.75 at start).
float GetMapZoom();
void SetMapZoom(float zoom);

/// The interpolation factor of the frame being drawn, as the game map took it for the frame.
float GetFrameInterpolation();

/// A saved record's check tells the level where its entity stands (world pixels): while a saved
/// game is checked as a level (LoadSavedLevel, CheckSavedLevel), a place the physics world cannot hold (its
/// world box, widened by what a body can travel past it before it is frozen) refuses it. Outside that
/// check it does nothing.
void NoteSavedPlace(const CVec2& point);

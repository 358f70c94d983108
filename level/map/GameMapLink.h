#pragma once
// What the characters and the combat code ask of the running level (the first entity of type
// "game_map"): the light that tints sprites, the map's list of the entities it deletes with the
// level, the mission state, the map camera's zoom and the frame's interpolation factor. Without a
// game map, sprites draw unlit, the list calls do nothing and the mission counts as running. And what
// the checks of saved records tell the check of a saved level about what their entities refer to.

#include "geometry/Color.h"
#include "geometry/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

// What a saved record's check tells the level about its entity. While a saved game is checked as a
// level (LoadSavedLevel, CheckSavedLevel), the check of the whole set refuses the saved game when one
// of these does not hold, naming the record and why; outside that check they do nothing. Each is
// noted for the record whose check is running.

/// Where the entity stands (world pixels): a place the physics world can hold (its world box, widened
/// by what a body can travel past it before it is frozen).
void NoteSavedPlace(const CVec2& point);

/// The entity is the one the map file's entity record at this map position ("__enum") made: the map
/// the saved game names has a record of the entity's own type there.
void NoteSavedMapPosition(int32_t position);

/// The entity holds the block at this place among the blocks of its map position (in the map's order,
/// as CGameMap::GetEntityBlocks lists them): the position has it, and the saved game map gives it a
/// body. Noted after NoteSavedMapPosition.
void NoteSavedHeldBlock(int32_t slot);

/// The entity, while it is whole, holds none of its blocks: what it binds is the last block its map
/// record names, so that block has no body in the saved game map (or the record names none). Noted
/// after NoteSavedMapPosition.
void NoteSavedNoHeldBlock();

/// The entity keeps the value of its map record's parameter key, cut to maxLength characters (empty
/// when the record does not give it): the saved value is that, or empty when mayBeEmptied (the entity
/// empties it itself). Noted after NoteSavedMapPosition.
void NoteSavedMapParameter(const char* key, const std::string& value, size_t maxLength, bool mayBeEmptied);

/// A texture the entity draws: a content file the game has, or one the map gave it (a missing texture
/// only warns a map's maker, and such a map plays): one that the map's e-polygons draw or that one of
/// its entity records gives under a parameter of givenBy. Empty only when mayBeNone.
void NoteSavedTexture(const std::wstring& path, bool mayBeNone, std::initializer_list<std::string_view> givenBy);

/// The record keeps a name the game has not (a weapon kind it does not know), found by the record's
/// own check: the entity would load without it. It stands only as the map gave it: one of the map's
/// entity records gives it under a parameter of givenBy, kept to maxLength characters as the entity
/// keeps it. Else the level is refused, why saying what.
void NoteSavedGivenName(const std::string& name, std::initializer_list<std::string_view> givenBy, size_t maxLength,
                        const std::string& why);

/// The entity is a level script that runs this file: the map declares it. A saved level holds each
/// level script its map declares.
void NoteSavedLevelScript(const std::wstring& path);

/// The record names something the game has not and no map gives (a character's weapon: the game arms
/// one only with a kind it has), found by the record's own check: the entity would load without it,
/// so a level refuses it. why says what.
void NoteSavedUnresolved(const std::string& why);

#pragma once
// "spawner": brings enemies into a level through one of its map blocks (a hatch, a vent). When the
// noise at the block rises above its threshold, or a level script asks ("sp_spawn"), it hides the
// block, shows a shaking figure above it and, after its spawn time, creates an "enemy" there; it can
// repeat for a number of enemies, optionally waiting for the last one to die. "sp_getcount" tells
// how many enemies it still stands for. Positions are world pixels.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/map/GameMap.h"

#include <cfloat>
#include <cstdint>
#include <string>

class CResource;

/// The figure shown above the block while an enemy is on its way.
inline constexpr const wchar_t* kSpawnerIcon = L"textures/fx/crazy_em.png";

/// Longest "texname" or "weapon" text a spawner keeps (and a save holds), in bytes.
inline constexpr uint32_t kSpawnerMaxText = 4096;

class CSpawner : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Draw order 1200; loads the figure.
    CSpawner();
    ~CSpawner() override;

    /// Noise and repeat activations, the cycle's timer, the block shown again, the spawn.
    void Update() override;
    /// The shaking figure between an activation and its spawn.
    void Draw() override;
    void Precache() override;
    /// "name", "texname", "weapon", "dfc", "minsndlev", "spawntime", "amount", "when", "__enum" and
    /// "__block" (the first block with a physics body is kept).
    void SetParams(EntityParamMap* params) override;
    /// Index, the two texts, the cycle's spawn moment, threshold, spawn time, amount, repeat mode,
    /// spawn count, timer, then whether a "dfc" arrived (a byte) and its value (saved games of format
    /// version 2 lack both: their spawners pass no "dfc"). The running state, the cycle length and the
    /// block top are not saved.
    void Save(CSaveStream* stream) override;
    /// Reads that record (refused, logged, when damaged) and takes its block again from the game map.
    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when Load would refuse it.
    static bool CheckSavedRecord(CSaveStream* stream);

    /// Starts a spawn cycle of t seconds: the block hides, the enemy comes t seconds later and the
    /// block shows again half a second after that.
    void Activate(float t);

    /// The name of spawn number n: the index padded with '_' to six characters (cut at six), then n.
    std::string EnemyName(uint32_t n) const;

    /// The name of the current spawn count.
    std::string NextEnemyName() const { return EnemyName(spawnCount); }

    /// The number of its spawned enemies still alive, counted over spawns 0 to spawnCount.
    uint16_t CountLivingEnemies() const;

    /// Block position (pixels): the block body's position; (0, 0) without a body.
    float BlockX() const;
    float BlockY() const;

    // --- Parameters ---
    std::string texname; ///< passed to each enemy as "texname"
    std::string weapon;  ///< passed to each enemy as "weapon"
    float dfc = 0.0f;    ///< passed to each enemy as "dfc" once known
    bool hasDfc = false; ///< a "dfc" parameter arrived
    float minSoundLevel = 2.0f;
    float spawnTime = 1.0f;
    int32_t amount = 0; ///< enemies still to be spawned by noise
    int32_t when = 0;   ///< repeat mode 0-3 (above 3 as 2, below 0 as 0)
    int32_t mapIndex = 0;
    CMapBlockRef block; ///< its block; lapses when the map frees it

    // --- Run-time ---
    int16_t state = 0; ///< 0 listening, 1 started by script, 2 started by noise, 3 repeating
    uint16_t spawnCount = 0;
    float timer = 0.0f;
    float spawnMoment = 0.0f;
    float cycleLength = 0.0f;
    float blockTop = FLT_MAX; ///< world y of the block's top (pixels); FLT_MAX until computed
    CResource* icon = nullptr;

private:
    void ComputeBlockTop();
    void SetBlockHidden(bool hidden);
    void Spawn();
    /// when, with values above 3 taken as 2 and below 0 as 0.
    int32_t RepeatMode() const;
};

#pragma once
// Triggers: invisible map regions made of map blocks that fire while the player's collision box
// overlaps one of them. "trigger" and "trigger_once" send "__trigger" to the entity their target
// names; "trigger_scr" and "trigger_scr_once" have the level script call the function their target
// names. The plain kinds fire in every step the player overlaps them, the once kinds at the first
// such step and again only after a "__trigger" message re-armed them.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/entities/BlockBodies.h"

#include <cstdint>
#include <string>

class CSaveStream;
struct SGameMapBlockInfo;

/// Blocks a trigger or usable area takes from "__block" messages and from a saved game.
inline constexpr int32_t kMaxAreaBlocks = 7;

/// Longest target the entities keep (it is saved in a 32-byte field).
inline constexpr size_t kMaxTargetLength = 31;

/// Makes a block's body part of a trigger or usable area: its first shape becomes a sensor in
/// collision group -2, so the area detects but never stops anything.
void MakeAreaBlock(b2Body* body);

/// The target of a trigger or usable area from a parameter value: at most 31 characters, the rest
/// cut off (logged), so the entity behaves the same before and after a saved game.
std::string AreaTarget(const char* owner, const std::string& value);

/// True when the box (x1, y1, x2, y2, world metres) overlaps one of the area's blocks.
bool AreaOverlaps(const CBlockBodies& blocks, const CRect& box);

/// After a saved game: the blocks the running map holds for the entity at mapIndex of its list
/// become the area's (at most kMaxAreaBlocks, in the map's order; cleared first), and the map lists
/// the entity again. Without a running map the area is left without blocks.
void TakeAreaBlocksFromMap(CEntity* entity, int32_t mapIndex, CBlockBodies& blocks);

/// The saved record shared by triggers and usable areas: the map index (32-bit) and the target in
/// a 32-byte field.
void TransferAreaRecord(CSaveStream* stream, int32_t& mapIndex, std::string& target);

class CTrigger : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CTrigger();

    /// Tests the player's box against the blocks in order; the first one overlapped fires the
    /// trigger once.
    void Update() override;
    /// "name", "target", "__enum", "__block" (at most 7 blocks), "__trigger" (re-arms).
    void SetParams(EntityParamMap* params) override;
    /// The map index and the target (32 bytes).
    void Save(CSaveStream* stream) override;
    /// The same; then the blocks of the map index from the running game map, and the entity lists
    /// itself with the map.
    void Load(CSaveStream* stream) override;

    /// Sends "__trigger" to the target.
    virtual void Fire();

    /// Re-arms a once kind; nothing for the others.
    virtual void Reset() {}

    /// Reads one saved record without changing anything; false when it cannot be loaded.
    static bool CheckSavedRecord(CSaveStream* stream);

    /// The player's box for the overlap test (world metres): the crouched box around the player's
    /// position while the player is a ragdoll, else the player's current box. False without a player.
    static bool PreparePlayerShape(CRect& box);

    /// {"__trigger": "1"} to the first entity named as the target (none for an empty target).
    void SendToTarget();

    std::string target; ///< entity name, or script function for the script kinds
    CBlockBodies blocks;
    int32_t mapIndex = -1; ///< the map position the game map gave it ("__enum")

protected:
    /// Takes the blocks of the map index from the running game map (saved games).
    void TakeBlocksFromMap();
};

class CTriggerOnce : public CTrigger
{
public:
    DECLARE_ENTITY_TYPE();

    /// The base record and the fired flag.
    void Save(CSaveStream* stream) override;
    void Load(CSaveStream* stream) override;

    /// Sends "__trigger" to the target when not fired yet, then counts as fired.
    void Fire() override;

    void Reset() override { fired = 0; }

    static bool CheckSavedRecord(CSaveStream* stream);

    int32_t fired = 0;
};

class CTriggerScript : public CTrigger
{
public:
    DECLARE_ENTITY_TYPE();

    /// Has the level script call the target.
    void Fire() override;

    static bool CheckSavedRecord(CSaveStream* stream);
};

/// Shares the fired flag and its record with "trigger_once".
class CTriggerScriptOnce : public CTriggerOnce
{
public:
    DECLARE_ENTITY_TYPE();

    /// Has the level script call the target when not fired yet; then counts as fired, also when
    /// there is no level script.
    void Fire() override;

    static bool CheckSavedRecord(CSaveStream* stream);
};

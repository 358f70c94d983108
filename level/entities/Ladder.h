#pragma once
// "ladder": turns its map blocks into ladder shapes, which the player climbs: their collision
// category becomes 2 and they stop colliding with category 1. It leaves the level at its first update;
// the changed shapes stay with the game map (and its saved games).

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

class CGameMap;

/// The collision category of ladder shapes.
inline constexpr uint16_t kLadderCategory = 0x0002;

class CLadder : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Leaves the game map's entity list and asks to be removed.
    void Update() override;
    /// "__block": the block's first shape becomes a ladder shape (category 2, mask bit 0 cleared,
    /// group kept, not a sensor). Every other key is ignored.
    void SetParams(EntityParamMap* params) override;

    CGameMap* map = nullptr; ///< the map that sent the last block
};

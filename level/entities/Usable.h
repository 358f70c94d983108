#pragma once
// "usable": a map region the player can act on. It does nothing by itself: every step the player asks
// each usable area whether the player's box overlaps it (CanUse), offers those that answer yes under
// their action name, and calls Use on the one chosen; the area then has the level script call the
// function its target names.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/entities/BlockBodies.h"

#include <cstdint>
#include <string>

class CSaveStream;

class CUsable : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CUsable();
    /// Points no block body at itself any more.
    ~CUsable() override;

    /// "name", "target", "aname", "__enum", "__block" (at most 7 blocks; each body's user data becomes
    /// this area).
    void SetParams(EntityParamMap* params) override;
    /// The map index, the target (32 bytes) and the action name.
    void Save(CSaveStream* stream) override;
    /// The same; then the blocks of the map index from the running game map, pointed at this area
    /// again, and the area lists itself with the map.
    void Load(CSaveStream* stream) override;

    /// True when the box (x1, y1, x2, y2, world metres: the caller's position plus its collision
    /// box) overlaps one of the area's blocks; false for an area without blocks.
    virtual bool CanUse(const CRect& box) const;
    /// Has the level script call the target.
    virtual void Use();

    /// The text the player shows for this area (a "$KEY" of the level's texts, or plain text).
    const std::string& GetActionName() const { return actionName; }

    static bool CheckSavedRecord(CSaveStream* stream);

    std::string actionName; ///< "aname"
    std::string target;     ///< the script function Use has called
    CBlockBodies blocks;
    int32_t mapIndex = -1; ///< the map position the game map gave it ("__enum")

private:
    void ClaimBody(b2Body* body);
};

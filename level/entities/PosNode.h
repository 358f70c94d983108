#pragma once
// "pos_node": adds one named position to the game map's position nodes, which level scripts read
// with "pn_get_pos", and removes itself.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

class CPosNode : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// With "name", "x" and "y" (world pixels) the node joins the running game map's list and the
    /// entity asks to be removed; with fewer of them it logs the count found and does nothing more.
    /// Engine messages ("__enum" and the like) are no parameter sets and are not counted.
    void SetParams(EntityParamMap* params) override;
};

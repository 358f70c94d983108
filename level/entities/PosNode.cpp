// Position nodes: named places a map leaves in the game map for its level script ("pn_get_pos").
#include "level/entities/PosNode.h"

#include "core/app/Log.h"
#include "level/entities/ParamNumbers.h"
#include "level/map/GameMap.h"

#include <algorithm>

#include <cstring>

REGISTER_ENTITY_TYPE(CPosNode, "pos_node");

void CPosNode::SetParams(EntityParamMap* params)
{
    // A set holding any engine message key is skipped whole, so "__enum" and the like neither
    // count nor add a node.
    if (std::any_of(params->begin(), params->end(), [](const auto& entry) { return IsEngineMessageKey(entry.first); }))
    {
        return;
    }
    SPosNode node;
    int found = 0;
    for (const auto& [key, value] : *params)
    {
        if (key == "name")
        {
            CopyName32(node.name, value);
            ++found;
        }
        else if (key == "x")
        {
            found += ParseParamFloat("PosNode", key, value, node.x) ? 1 : 0;
        }
        else if (key == "y")
        {
            found += ParseParamFloat("PosNode", key, value, node.y) ? 1 : 0;
        }
    }
    // A value that fails to parse is not counted: "x" set to "abc" leaves two, and no node is
    // added.
    if (found != 3)
    {
        LogPrintf("PosNode: wrong parameter count: %d, needs 3\n", found);
        return;
    }
    if (CGameMap* map = FindGameMap())
    {
        map->AddPosNode(node);
    }
    // Removal is asked for even when no game map runs, in which case the node is dropped.
    m_removePending = true;
}

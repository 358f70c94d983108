// Position nodes and the "pn_get_pos" script function.
#include "level/entities/PosNode.h"

#include "core/app/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/entities/ParamNumbers.h"
#include "level/map/GameMap.h"

#include <algorithm>

#include <cstring>

REGISTER_ENTITY_TYPE(CPosNode, "pos_node");

void CPosNode::SetParams(EntityParamMap* params)
{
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
    if (found != 3)
    {
        LogPrintf("PosNode: wrong parameter count: %d, needs 3\n", found);
        return;
    }
    if (CGameMap* map = FindGameMap())
    {
        map->posNodes.push_back(node);
    }
    m_removePending = true;
}

namespace
{
// pn_get_pos(name) -> x, y
int ScriptPnGetPos(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        LogPrintf("PN_GET_POS: wrong argument count\n");
        return 0;
    }
    const char* name = ScriptArgText(state, 1);
    float x = 0.0f;
    float y = 0.0f;
    const CGameMap* map = name ? FindGameMap() : nullptr;
    if (map)
    {
        for (const SPosNode& node : map->posNodes)
        {
            if (std::strncmp(node.name, name, sizeof(node.name)) == 0)
            {
                x = node.x;
                y = node.y;
                break;
            }
        }
    }
    ScriptPushNumber(state, x);
    ScriptPushNumber(state, y);
    return 2;
}

const SScriptFunctionRegistration s_pnGetPos("pn_get_pos", &ScriptPnGetPos);
} // namespace

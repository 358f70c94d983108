// Calls into the level script by message, so that level entities need nothing of its class.
#include "level/entities/ScriptCall.h"

#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"

bool CallLevelScriptFunction(const std::string& function)
{
    CEntity* script = g_EntityManager && !function.empty() ? g_EntityManager->FindByType("level_script") : nullptr;
    if (!script)
    {
        return false;
    }
    EntityParamMap message;
    message[kMsgKeyScriptFunc] = function;
    script->SetParams(&message);
    return true;
}

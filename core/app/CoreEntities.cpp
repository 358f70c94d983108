// "_einput" and "loader_entity": the first entities of every run.
#include "core/app/CoreEntities.h"

#include "core/entity/EntityManager.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"

REGISTER_ENTITY_TYPE(CInputEntity, "_einput");
REGISTER_ENTITY_TYPE(CLoaderEntity, "loader_entity");

CInputEntity::CInputEntity()
{
    m_updateEnabled = false;
    m_drawEnabled = false;
    InitActionBindings();
    if (g_Input)
    {
        g_Input->SetBindings(g_ActionBindings);
    }
}

CInputEntity::~CInputEntity()
{
    // Also detaches the table from the input service, so nothing reads it once freed.
    FreeActionBindings();
}

CLoaderEntity::CLoaderEntity()
{
    m_drawOrder = 1000000;
    if (g_EntityManager)
    {
        g_EntityManager->Create("_einput", nullptr);
        g_EntityManager->Create("title_scr", nullptr);
    }
    m_removePending = true;
}

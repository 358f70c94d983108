// The entity-type list, filled by static initialisers before main.
#include "core/entity/EntityType.h"

#include <cstring>

constinit SEntityTypeList g_EntityTypes = {nullptr, nullptr, 0};

CEntityType::CEntityType(const char* name, EntityFactory factory, bool hasRecord, EntityRecordCheck check)
    : m_factory(factory), m_hasRecord(hasRecord), m_checkRecord(check)
{
    std::strncpy(m_name, name, sizeof(m_name) - 1);
    Register(this);
}

void CEntityType::Register(CEntityType* record)
{
    if (!g_EntityTypes.head)
    {
        g_EntityTypes.head = record;
    }
    else
    {
        g_EntityTypes.tail->m_next = record;
    }
    g_EntityTypes.tail = record;
    record->m_next = nullptr;
    ++g_EntityTypes.count;
}

CEntityType* FindEntityType(const char* name)
{
    if (!name)
    {
        return nullptr;
    }
    for (CEntityType* type = g_EntityTypes.head; type; type = type->m_next)
    {
        if (std::strncmp(type->m_name, name, sizeof(type->m_name)) == 0)
        {
            return type;
        }
    }
    return nullptr;
}

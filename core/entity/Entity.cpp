// The entity base: everything else is virtual and does nothing by default.
#include "core/entity/Entity.h"

#include "core/entity/EntityType.h"

#include <cstring>

void CEntity::SetName(const char* name)
{
    std::memset(m_name, 0, sizeof(m_name));
    if (name)
    {
        std::strncpy(m_name, name, sizeof(m_name) - 1);
    }
}

std::string CEntity::LogName() const
{
    if (m_name[0] != '\0')
    {
        return std::string("\"") + m_name + "\"";
    }
    return std::string("unnamed \"") + (m_type ? m_type->m_name : "entity") + "\"";
}

// The entity-type list, filled by static initialisers before main.
#include "core/entity/EntityType.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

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

namespace
{
// The first registered type of a name, as a walk of the list would find it, and whether a later
// type was registered under the same name.
struct SNamedType
{
    CEntityType* first = nullptr;
    bool shared = false;
};

// Names to types, built from the list on first use and again whenever the list has grown since.
struct SNameIndex
{
    std::mutex lock;
    int32_t indexedCount = -1;
    std::unordered_map<std::string_view, SNamedType> types;
};

SNameIndex& NameIndex()
{
    static SNameIndex index;
    return index;
}
} // namespace

CEntityType* FindEntityType(const char* name)
{
    bool shared = false;
    return FindEntityType(name, shared);
}

CEntityType* FindEntityType(const char* name, bool& nameShared)
{
    nameShared = false;
    if (!name)
    {
        return nullptr;
    }
    // Every registered name ends within its 32 bytes, so a name that does not cannot match one.
    const size_t length = strnlen(name, sizeof(CEntityType::m_name));
    if (length == sizeof(CEntityType::m_name))
    {
        return nullptr;
    }
    SNameIndex& index = NameIndex();
    std::lock_guard<std::mutex> guard(index.lock);
    if (index.indexedCount != g_EntityTypes.count)
    {
        index.types.clear();
        for (CEntityType* type = g_EntityTypes.head; type; type = type->m_next)
        {
            const auto [entry, added] = index.types.try_emplace(
                std::string_view(type->m_name, strnlen(type->m_name, sizeof(type->m_name))), SNamedType{type, false});
            entry->second.shared = entry->second.shared || !added;
        }
        index.indexedCount = g_EntityTypes.count;
    }
    const auto found = index.types.find(std::string_view(name, length));
    if (found == index.types.end())
    {
        return nullptr;
    }
    nameShared = found->second.shared;
    return found->second.first;
}

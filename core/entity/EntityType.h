#pragma once
// The registry of entity types: every type registers its name and factory from a static
// initialiser, before main runs, into one list that never changes afterwards.

#include <cstdint>

class CEntity;

using EntityFactory = CEntity* (*)();

class CEntityType
{
public:
    /// Copies the name (at most 31 characters; type names are constants of the program), stores the
    /// factory and appends the record to g_EntityTypes. Records live for the whole process.
    CEntityType(const char* name, EntityFactory factory);
    CEntityType(const CEntityType&) = delete;
    CEntityType& operator=(const CEntityType&) = delete;

    /// Appends a record at the tail of g_EntityTypes.
    static void Register(CEntityType* record);

    char m_name[32] = {};
    EntityFactory m_factory = nullptr;
    CEntityType* m_next = nullptr;
};

/// Plain zero-initialised data, so registrations from any static initialiser find it ready.
struct SEntityTypeList
{
    CEntityType* head;
    CEntityType* tail;
    int32_t count;
};

extern constinit SEntityTypeList g_EntityTypes;

/// The first registered type whose name equals name within 32 bytes (case-sensitive), or null. A name
/// of 32 characters or more matches nothing.
CEntityType* FindEntityType(const char* name);

/// Declares the factory and the type record inside an entity class.
#define DECLARE_ENTITY_TYPE()                                                                                          \
    static CEntity* Create();                                                                                          \
    static CEntityType s_entityType

/// Defines them in the class's .cpp: the factory constructs the entity, then sets its type (so a
/// constructor never sees its own type record), and the record registers the type under typeName.
#define REGISTER_ENTITY_TYPE(ClassName, typeName)                                                                      \
    CEntityType ClassName::s_entityType(typeName, &ClassName::Create);                                                 \
    CEntity* ClassName::Create()                                                                                       \
    {                                                                                                                  \
        ClassName* entity = new ClassName();                                                                           \
        entity->m_type = &ClassName::s_entityType;                                                                     \
        return entity;                                                                                                 \
    }

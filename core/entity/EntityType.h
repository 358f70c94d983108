#pragma once
// The registry of entity types: every type registers its name and factory from a static
// initialiser, before main runs, into one list that never changes afterwards.

#include <concepts>
#include <cstdint>
#include <type_traits>

class CEntity;
class CSaveStream;

using EntityFactory = CEntity* (*)();

/// Reads one saved record of a type (exactly what its Load reads after the entity header, for the
/// stream's format version) without changing anything, and answers false when the record is
/// unsound: whatever its Load would refuse. A saved game is checked with these before the running
/// game is cleared for it.
using EntityRecordCheck = bool (*)(CSaveStream* stream);

class CEntityType
{
public:
    /// Copies the name (at most 31 characters; type names are constants of the program), stores the
    /// factory and appends the record to g_EntityTypes. Records live for the whole process.
    /// hasRecord false: the type's Save and Load transfer nothing. check: see EntityRecordCheck; a
    /// type with a record and no check cannot be loaded from a saved game.
    CEntityType(const char* name, EntityFactory factory, bool hasRecord = false, EntityRecordCheck check = nullptr);
    CEntityType(const CEntityType&) = delete;
    CEntityType& operator=(const CEntityType&) = delete;

    /// Appends a record at the tail of g_EntityTypes.
    static void Register(CEntityType* record);

    char m_name[32] = {};
    EntityFactory m_factory = nullptr;
    /// False when the type's class overrides neither Save nor Load: its saved record is empty.
    bool m_hasRecord = true;
    /// The type's record check (its class's static CheckSavedRecord), or null.
    EntityRecordCheck m_checkRecord = nullptr;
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

/// The same, and whether other types were registered under that name after the one returned.
CEntityType* FindEntityType(const char* name, bool& nameShared);

/// Declares the factory and the type record inside an entity class.
#define DECLARE_ENTITY_TYPE()                                                                                          \
    static CEntity* Create();                                                                                          \
    static CEntityType s_entityType

namespace entity_type_detail
{
using BaseTransfer = void (CEntity::*)(CSaveStream*);

/// A class that declares neither Save nor Load of its own (nor inherits one below CEntity) saves
/// an empty record.
template <class SaveMember, class LoadMember> constexpr bool OwnsRecord()
{
    return !std::is_same_v<SaveMember, BaseTransfer> || !std::is_same_v<LoadMember, BaseTransfer>;
}

/// Whether the class has a public static bool CheckSavedRecord(CSaveStream*).
template <class T>
concept HasRecordCheck = requires(CSaveStream* stream) {
                             {
                                 T::CheckSavedRecord(stream)
                                 } -> std::same_as<bool>;
                         };

/// The class's record check, or null.
template <class T> constexpr EntityRecordCheck RecordCheckOf()
{
    if constexpr (HasRecordCheck<T>)
    {
        return &T::CheckSavedRecord;
    }
    else
    {
        return nullptr;
    }
}
} // namespace entity_type_detail

/// Defines them in the class's .cpp: the factory constructs the entity, then sets its type (so a
/// constructor never sees its own type record), and the record registers the type under typeName,
/// noting whether the class saves a record of its own and its record check. A class that saves a
/// record must have a check: a saved game is read whole and checked before it replaces the running
/// game.
#define REGISTER_ENTITY_TYPE(ClassName, typeName)                                                                      \
    static_assert(!entity_type_detail::OwnsRecord<decltype(&ClassName::Save), decltype(&ClassName::Load)>() ||       \
                      entity_type_detail::HasRecordCheck<ClassName>,                                                   \
                  "an entity type that saves a record needs a static bool CheckSavedRecord(CSaveStream*)");            \
    CEntityType ClassName::s_entityType(                                                                               \
        typeName, &ClassName::Create,                                                                                  \
        entity_type_detail::OwnsRecord<decltype(&ClassName::Save), decltype(&ClassName::Load)>(),                      \
        entity_type_detail::RecordCheckOf<ClassName>());                                                               \
    CEntity* ClassName::Create()                                                                                       \
    {                                                                                                                  \
        ClassName* entity = new ClassName();                                                                           \
        entity->m_type = &ClassName::s_entityType;                                                                     \
        return entity;                                                                                                 \
    }

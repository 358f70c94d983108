#pragma once
// The base class of everything that lives in the game. The entity manager creates entities by type
// name, owns them, and runs their passes; an entity overrides only what it needs.

#include "core/entity/EntityParams.h"

#include <cstdint>
#include <string>

class CEntityType;
class CSaveStream;

class CEntity
{
public:
    CEntity() = default;
    virtual ~CEntity() = default;
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    /// Once per fixed step while m_updateEnabled (the update pass).
    virtual void Update() {}

    /// Once per frame while m_drawEnabled (the draw pass).
    virtual void Draw() {}

    /// Once per frame after the GUI, whatever the flags (the overlay pass).
    virtual void DrawOverlay() {}

    /// Loads what the entity will draw; called by the game map after it has created a level.
    virtual void Precache() {}

    /// Nothing calls or overrides this operation; it keeps its place among the others.
    virtual void Reserved(void* /*argument*/) {}

    /// Creation parameters (right after the factory; an empty map when there are none) and every later
    /// message. The map stays the sender's: copy what is kept. Records in params->refs are valid only
    /// during this call.
    virtual void SetParams(EntityParamMap* /*params*/) {}

    /// Transfers the entity's own state after its header; Load must transfer exactly what Save did.
    virtual void Save(CSaveStream* /*stream*/) {}

    virtual void Load(CSaveStream* /*stream*/) {}

    /// Sets the name (at most 31 characters are kept) and zeroes the rest of the field.
    void SetName(const char* name);

    /// The entity as log lines name it: its name in quotes, or, without one, its type's name
    /// (unnamed "player").
    std::string LogName() const;

    /// The registry record the entity was made from; set by the factory after construction. Once the
    /// entity manager holds the entity, only CEntityManager::SetEntityType changes it.
    CEntityType* m_type = nullptr;
    int32_t m_drawOrder = 0;   ///< ascending position in the draw and overlay passes
    int32_t m_updateOrder = 0; ///< ascending position in the update pass
    bool m_updateEnabled = true;
    bool m_drawEnabled = true;
    bool m_removePending = false; ///< the manager deletes the entity after the next update pass
    char m_name[32] = {};         ///< at most 31 characters and a terminating zero
};

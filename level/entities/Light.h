#pragma once
// "light" (and "light_dir", the directional kind the map editor places): the switchable, breakable
// handle of one light of the compiled map. The map light itself (its lightmap pieces and its on/off
// state word) belongs to the game map, whose lightmap update re-lights or darkens the light's
// regions at its next step after the state word changed. Triggers toggle a light with "__trigger";
// level scripts switch and break lights by name ("light_switch", "light_break").

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>

class CSaveStream;
struct SLightHandle;

class CLight : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// "__light" (binds; a light switched off before it darkens at once), "name", "__trigger"
    /// (inverts the state, or the initial state while unbound; also when broken), "__enum".
    void SetParams(EntityParamMap* params) override;
    /// The map index and the broken flag (the state word is the game map's to save).
    void Save(CSaveStream* stream) override;
    /// The same; the light handle of the map index from the running game map, and the light lists
    /// itself with the map.
    void Load(CSaveStream* stream) override;

    static bool CheckSavedRecord(CSaveStream* stream);

    /// The state word of the bound map light, or null when unbound or when the running game map no
    /// longer holds that light.
    int32_t* StateWord() const;

    /// True when bound to a light of the running map and lit.
    bool IsLit() const;

    /// "light_switch": nothing when unbound or broken; otherwise inverts the state (no on given) or
    /// sets it lit or dark. True when the state word was written.
    bool Switch(const bool* on);

    /// "light_break": darkens a bound light for good (only "__trigger" lights it again).
    bool Break();

    SLightHandle* handle = nullptr;
    int32_t initialOn = 1;
    int32_t mapIndex = -1;
    int32_t broken = 0;
};

/// The entity type registered for the map editor's directional lights; they behave as "light".
class CLightDir : public CLight
{
public:
    DECLARE_ENTITY_TYPE();
};

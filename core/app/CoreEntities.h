#pragma once
// The engine's own entity types: "_einput" owns the player-action table for as long as it exists,
// and "loader_entity" starts the game proper (creates "_einput" and the title screen) and removes itself.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

class CInputEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Builds the action table from config.cfg and hands it to the input service.
    CInputEntity();
    ~CInputEntity() override;
};

class CLoaderEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Creates "_einput" and "title_scr", then asks to be removed after the next update pass.
    CLoaderEntity();
    ~CLoaderEntity() override = default;

    void DrawOverlay() override {}
};

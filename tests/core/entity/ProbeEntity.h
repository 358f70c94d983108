#pragma once
// A test entity that records every call it gets, and runs hooks the tests give it.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <functional>
#include <string>
#include <vector>

/// Every probe call in order: "U:a" update, "D:a" draw, "O:a" overlay, "~a" destroyed.
std::vector<std::string>& ProbeCalls();

/// Type "test_probe". Parameters: "name", "uorder", "dorder"; the orders are set before the manager
/// files the entity, as an entity's own constructor or SetParams would.
class CProbeEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    ~CProbeEntity() override;

    void Update() override;
    void Draw() override;
    void DrawOverlay() override;
    void SetParams(EntityParamMap* params) override;
    void Save(CSaveStream* stream) override;
    void Load(CSaveStream* stream) override;
    /// Reads a record as Load does.
    static bool CheckSavedRecord(CSaveStream* stream);

    std::function<void(CProbeEntity*)> onUpdate;
    std::function<void(CProbeEntity*)> onDraw;
    std::function<void(CProbeEntity*)> onOverlay;

    /// Runs in SetParams of every probe, with the map it got (creation parameters or a message).
    static std::function<void(CProbeEntity*, EntityParamMap*)> s_onSetParams;

    /// Runs first in the destructor of every probe.
    static std::function<void(CProbeEntity*)> s_onDestroy;

    /// The probe of this name reads one byte more in Load than its record holds.
    static std::string s_loadExtra;

    const CEntityType* typeSeenInSetParams = nullptr;
    size_t paramCountSeen = 0;
    int32_t payload = 0;   ///< saved and loaded after the header
    std::wstring text;     ///< saved and loaded after the payload
    bool failSave = false; ///< Save fails the stream, as a full disk would
};

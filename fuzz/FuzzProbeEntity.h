#pragma once
// "fuzz_probe": an entity type of the fuzz targets only, whose saved record uses every kind of field
// the save stream offers (scalars, a counted list, wide and 8-bit text, a name field), so that saved
// games exercise the stream's checks even before the game's own entity types fill them.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>
#include <string>
#include <vector>

class CFuzzProbeEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void SetParams(EntityParamMap* params) override;
    void Save(CSaveStream* stream) override;
    void Load(CSaveStream* stream) override;
    /// Reads a record into a probe of its own, as Load does.
    static bool CheckSavedRecord(CSaveStream* stream);

    int32_t m_counter = 0;
    float m_position = 0.0f;
    std::wstring m_text;
    std::string m_bytes;
    std::vector<double> m_values;
    char m_target[32] = {};
};

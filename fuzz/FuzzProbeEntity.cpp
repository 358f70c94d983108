// The fuzz targets' probe entity: parameters in, and a saved record with every field kind.
#include "fuzz/FuzzProbeEntity.h"

#include "core/entity/SaveStream.h"
#include "platform/StringUtil.h"

#include <cstring>

// Registers the probe under the type name "fuzz_probe", the name map and saved-game records use to
// create it.
REGISTER_ENTITY_TYPE(CFuzzProbeEntity, "fuzz_probe")

namespace
{
constexpr uint32_t kMaxValues = 64;
} // namespace

void CFuzzProbeEntity::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        if (key == "counter")
        {
            m_counter = ParseInt(value);
        }
        else if (key == "text")
        {
            m_text = NarrowToWide(value);
        }
        else if (key == "target")
        {
            std::memset(m_target, 0, sizeof m_target);
            // The buffer is zeroed first and at most 31 bytes are copied, so the last byte always
            // stays a terminator; a 40-byte value keeps its first 31 bytes.
            std::memcpy(m_target, value.data(), std::min(value.size(), sizeof m_target - 1));
        }
    }
}

void CFuzzProbeEntity::Save(CSaveStream* stream)
{
    // The Transfer calls read or write depending on the stream, so Load's field order is also the
    // saved layout; reordering Load changes both at once.
    Load(stream); // one routine serves both ways
}

bool CFuzzProbeEntity::CheckSavedRecord(CSaveStream* stream)
{
    // A fresh probe takes the record, so the caller's entity is never touched; the answer is only
    // whether the stream failed while reading.
    CFuzzProbeEntity probe;
    probe.Load(stream);
    return !stream->HasFailed();
}

void CFuzzProbeEntity::Load(CSaveStream* stream)
{
    TransferI32(stream, m_counter);
    TransferFloat(stream, m_position);
    TransferWideString(stream, m_text);
    TransferString(stream, m_bytes);
    uint32_t count = static_cast<uint32_t>(m_values.size());
    TransferCount(stream, count, kMaxValues);
    // When loading, the vector is sized to the count just read before the loop fills it; when
    // saving, count is the current size, so the loop writes each value.
    if (stream->IsLoading())
    {
        m_values.assign(count, 0.0);
    }
    for (double& value : m_values)
    {
        TransferDouble(stream, value);
    }
    TransferName32(stream, m_target);
}

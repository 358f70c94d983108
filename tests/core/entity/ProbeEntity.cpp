/*
 * Test entity registered as "test_probe" that logs each update, draw, overlay and destruction with
 * its name into one shared list, then runs optional per-instance or static hooks. SetParams
 * applies name and the two orders before the static hook sees the map, and Save and Load move a
 * payload and a wide text in the same order, which CheckSavedRecord repeats without an instance.
 */
#include "tests/core/entity/ProbeEntity.h"

#include "core/entity/SaveStream.h"
#include "platform/StringUtil.h"

REGISTER_ENTITY_TYPE(CProbeEntity, "test_probe")

std::function<void(CProbeEntity*, EntityParamMap*)> CProbeEntity::s_onSetParams;
std::function<void(CProbeEntity*)> CProbeEntity::s_onDestroy;
std::string CProbeEntity::s_loadExtra;

std::vector<std::string>& ProbeCalls()
{
    // One list shared by every probe for the whole program; nothing here clears it.
    static std::vector<std::string> calls;
    return calls;
}

CProbeEntity::~CProbeEntity()
{
    // Runs before the log entry, while the probe's name and fields are still intact.
    if (s_onDestroy)
    {
        s_onDestroy(this);
    }
    ProbeCalls().push_back(std::string("~") + m_name);
}

void CProbeEntity::Update()
{
    // Logged before the hook, so the hook's own effects come after this entry.
    ProbeCalls().push_back(std::string("U:") + m_name);
    if (onUpdate)
    {
        onUpdate(this);
    }
}

void CProbeEntity::Draw()
{
    ProbeCalls().push_back(std::string("D:") + m_name);
    if (onDraw)
    {
        onDraw(this);
    }
}

void CProbeEntity::DrawOverlay()
{
    ProbeCalls().push_back(std::string("O:") + m_name);
    if (onOverlay)
    {
        onOverlay(this);
    }
}

void CProbeEntity::SetParams(EntityParamMap* params)
{
    typeSeenInSetParams = m_type;
    paramCountSeen = params->size();
    if (auto it = params->find("name"); it != params->end())
    {
        SetName(it->second.c_str());
    }
    if (auto it = params->find("uorder"); it != params->end())
    {
        m_updateOrder = ParseInt(it->second);
    }
    if (auto it = params->find("dorder"); it != params->end())
    {
        m_drawOrder = ParseInt(it->second);
    }
    // Runs last, so the hook sees name and the orders already applied.
    if (s_onSetParams)
    {
        s_onSetParams(this, params);
    }
}

void CProbeEntity::Save(CSaveStream* stream)
{
    if (failSave)
    {
        // Fails the stream before writing, then still transfers the fields.
        stream->Fail();
    }
    TransferI32(stream, payload);
    TransferWideString(stream, text);
}

void CProbeEntity::Load(CSaveStream* stream)
{
    TransferI32(stream, payload);
    TransferWideString(stream, text);
    // Only the probe whose name matches a set s_loadExtra consumes one byte beyond its record.
    if (!s_loadExtra.empty() && s_loadExtra == m_name)
    {
        uint8_t extra = 0;
        TransferU8(stream, extra);
    }
}

bool CProbeEntity::CheckSavedRecord(CSaveStream* stream)
{
    int32_t savedPayload = 0;
    std::wstring savedText;
    TransferI32(stream, savedPayload);
    TransferWideString(stream, savedText);
    // Valid only if both fields could be read in Load's order.
    return !stream->HasFailed();
}

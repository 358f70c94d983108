// The cutscene entity's script side: the file is read whole through the file sources and handed to
// the same parser and compiler that the fuzz target drives.
#include "characters/cutscene/Cutscene.h"

#include "core/app/FileSystem.h"

#include <cstdint>
#include <string_view>
#include <vector>

CCutscene::CCutscene()
{
    m_updateOrder = kUpdateOrder;
    m_drawOrder = kDrawOrder;
}

bool CCutscene::LoadScript(const std::wstring& path)
{
    m_scriptSource = MakeGameRelativePath(path);
    if (!g_FileSystem)
    {
        ReportCutsceneScriptUnreadable(m_scriptSource, "no file sources to read it from");
        return false;
    }
    const uint32_t size = g_FileSystem->GetSize(m_scriptSource);
    if (size == CFileSource::kUnknownSize)
    {
        ReportCutsceneScriptUnreadable(m_scriptSource, "cannot open the script");
        return false;
    }
    if (size > kCutsceneMaxScriptBytes)
    {
        ReportCutsceneScriptUnreadable(m_scriptSource, "the script is larger than 1 MiB");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!g_FileSystem->ReadAll(m_scriptSource, bytes) || bytes.size() > kCutsceneMaxScriptBytes)
    {
        ReportCutsceneScriptUnreadable(m_scriptSource, "cannot read the script");
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ParseCutsceneScript(text, m_script, m_scriptSource);
}

void CCutscene::Compile()
{
    CompileCutsceneScript(m_script, m_scriptSource);
}

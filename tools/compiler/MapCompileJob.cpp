// A compile from map description to file: quality, the compile's steps, the check and the write.
#include "tools/compiler/MapCompileJob.h"

#include "core/app/Log.h"
#include "level/map/CompiledMap.h"
#include "level/map/MapData.h"
#include "level/map/MapValidation.h"

// The reader's left-out notes are warned first, so they lead m_warnings ahead of anything the
// compile adds. The two lightmap globals set here are shared by the whole process, not held by
// this job.
CMapCompileJob::CMapCompileJob(const SMapDescription& map, CBlockTextureCache& cache, std::wstring path,
                               const SCompileSettings& settings, const SMapReadReport& leftOut,
                               const std::string& sourceName)
    : m_map(map), m_path(std::move(path)), m_settings(settings)
{
    for (const SMapSourceNote& note : leftOut.leftOut)
    {
        m_compiler.Warn("left out of " + sourceName + ", line " + std::to_string(note.line) + ": " + note.what);
    }
    // A low-quality compile halves the density: 0.125 texels per pixel gives a texel size of 8
    // world pixels, while 0.25 gives 4.
    g_LightmapDensity = settings.lowQuality ? 0.125f : 0.25f;
    g_LightmapTexelSize = 1.0f / g_LightmapDensity;
    m_compiler.PrepareTextures(map.blocks, cache);
    m_compiler.CheckEntityNames(map.entities);
    m_compiler.m_threads = settings.threads;
    m_compiler.m_progress = &m_progress;
}

ECompileResult CMapCompileJob::Run()
{
    m_compiler.m_ambientOcclusion = m_settings.ambientOcclusion;
    SMapData data;
    ECompileResult result = ECompileResult::Written;
    std::string error;
    // The check runs only after a successful compile, and the write only after a passing check.
    if (!m_compiler.Compile(m_map, data))
    {
        result = ECompileResult::LightmapTooLarge;
    }
    else if (!ValidateMapData(data, &error))
    {
        LogPrintf("LM: the compiled map breaks a rule, %s: not written\n", error.c_str());
        result = ECompileResult::WriteFailed;
    }
    else if (!WriteCompiledMap(m_path, data))
    {
        LogPrintf("LM: the compiled map could not be written to %ls\n", m_path.c_str());
        result = ECompileResult::WriteFailed;
    }
    // The record is freed on every outcome, failures included.
    data.Free();
    // Done is reported with a total of 0, whatever the result.
    m_progress.Begin(ECompileStage::Done, 0);
    return result;
}

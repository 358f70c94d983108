#pragma once
// One compile of a map description into a compiled-map file: prepared on the thread that owns the
// map and its texture cache, then run on any thread while the map stays unchanged.

#include "tools/compiler/CompileProgress.h"
#include "tools/compiler/MapCompiler.h"

#include <string>
#include <vector>

class CMapCompileJob
{
public:
    /// Sets the lightmap density of the quality and takes what the compile needs of the texture cache;
    /// call it where the map and the cache may be used. The map's items must outlive the job. What the
    /// reader left out of the map source the map came from (named by its file name) opens the
    /// warnings, one each, so that every compile of a map source lists the same.
    CMapCompileJob(const SMapDescription& map, CBlockTextureCache& cache, std::wstring path,
                   const SCompileSettings& settings, const SMapReadReport& leftOut = {},
                   const std::string& sourceName = {});

    /// Compiles and writes the file (through "<path>.tmp"). The map must not change meanwhile.
    /// Nothing is written when the lightmap does not fit.
    ECompileResult Run();

    const SCompileProgress& Progress() const { return m_progress; }

    /// The compile's warnings (what the reader left out, missing files, unknown weapons, what the
    /// compile left out), one line each; complete once Run has returned.
    const std::vector<std::string>& Warnings() const { return m_compiler.m_warnings; }

private:
    SMapDescription m_map;
    std::wstring m_path;
    SCompileSettings m_settings;
    SCompileProgress m_progress;
    CMapCompiler m_compiler;
};

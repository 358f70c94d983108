#pragma once
// One compile of an editor document into a compiled-map file: prepared on the thread that owns the
// document, then run on any thread while the document stays unchanged.

#include "tools/compiler/CompileProgress.h"
#include "tools/compiler/MapCompiler.h"

#include <string>

class CEditorDocument;

class CMapCompileJob
{
public:
    /// Sets the lightmap density of the quality and takes what the compile needs of the document's
    /// texture cache; call it where the document may be used.
    CMapCompileJob(CEditorDocument& document, std::wstring path, const SCompileSettings& settings);

    /// Compiles and writes the file (through "<path>.tmp"). The document must not change meanwhile.
    /// Nothing is written when the lightmap does not fit.
    ECompileResult Run();

    const SCompileProgress& Progress() const { return m_progress; }

private:
    const CEditorDocument& m_document;
    std::wstring m_path;
    SCompileSettings m_settings;
    SCompileProgress m_progress;
    CMapCompiler m_compiler;
};

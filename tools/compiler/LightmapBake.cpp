// Lightmap baking: the atlas and the light-vector image of the layout.
#include "tools/compiler/MapCompiler.h"

#include <algorithm>

void CMapCompiler::BakeLightmaps()
{
    ReportStage(ECompileStage::Bake, 0);
    if (m_atlasWidth <= 0 || m_atlasHeight <= 0)
    {
        return;
    }
    m_atlas.Alloc(m_atlasWidth, m_atlasHeight);
    m_lightVectors.Alloc(m_atlasWidth, m_atlasHeight);
    const size_t texels = static_cast<size_t>(m_atlasWidth) * static_cast<size_t>(m_atlasHeight);
    std::fill_n(m_atlas.Data(), texels, m_ambientColour.ToARGB());
    std::fill_n(m_lightVectors.Data(), texels, CColorF(0.0f, 0.0f, 0.0f, 255.0f));
}

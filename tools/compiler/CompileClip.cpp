// Region clipping: within each region every piece loses what later opaque pieces cover, so that a
// region draws only the visible parts of its blocks.
#include "core/app/Log.h"
#include "geometry/PolygonClipper.h"
#include "tools/compiler/MapCompiler.h"

#include <algorithm>

#include <cmath>

namespace
{
// True when the bounds of the two polygons lie apart by more than the clipper's meeting tolerance:
// the difference is then the first polygon itself, and the clipper need not be built.
bool AreApart(const CPolygon& a, const CPolygon& b)
{
    CRect ra;
    CRect rb;
    if (!a.Bounds(ra) || !b.Bounds(rb))
    {
        return false;
    }
    const float magnitude = std::max({std::fabs(ra.x1), std::fabs(ra.x2), std::fabs(ra.y1), std::fabs(ra.y2),
                                      std::fabs(rb.x1), std::fabs(rb.x2), std::fabs(rb.y1), std::fabs(rb.y2)});
    const float margin = 0.01f + 1e-5f * magnitude;
    return ra.x2 + margin < rb.x1 || rb.x2 + margin < ra.x1 || ra.y2 + margin < rb.y1 || rb.y2 + margin < ra.y1;
}
} // namespace

void CMapCompiler::ClipPolygons()
{
    ReportStage(ECompileStage::Clip, m_regions.size());
    const int count = static_cast<int>(m_regions.size());
    for (int k = 0; k < count; ++k)
    {
        LogPrintf("ClipPolygons: processing %d region of %d...\n", k, count);
        ClipRegionPolygons(m_regions[static_cast<size_t>(k)], static_cast<size_t>(k));
        ReportDone(1);
    }
}

void CMapCompiler::ClipRegionPolygons(SCompileRegion& region, size_t regionIndex)
{
    std::vector<SRegionPiece>& pieces = region.pieces;
    std::sort(pieces.begin(), pieces.end(), PieceKeyLess);
    CPolygonClipper clipper;
    CPolygonList difference;
    for (size_t a = 0; a < pieces.size();)
    {
        CPolygonList work = pieces[a].polygons;
        for (size_t b = a + 1; b < pieces.size() && !work.empty(); ++b)
        {
            if (pieces[b].alphaBlend)
            {
                continue;
            }
            for (const CPolygon& cover : pieces[b].polygons)
            {
                CPolygonList next;
                for (const CPolygon& part : work)
                {
                    if (AreApart(part, cover))
                    {
                        difference.assign(1, part);
                    }
                    else if (!clipper.Build(part, cover) || !clipper.TraceDifference(difference))
                    {
                        // The difference then holds the part unchanged: a refused clip hides nothing.
                        ++m_refusedClips;
                        LogPrintf("LM: the clipper refused block %u under block %u in region %zu: kept whole\n",
                                  pieces[a].orderKey, pieces[b].orderKey, regionIndex);
                        difference.assign(1, part);
                    }
                    MergePolygons(difference);
                    next.insert(next.end(), std::make_move_iterator(difference.begin()),
                                std::make_move_iterator(difference.end()));
                }
                work = std::move(next);
                if (work.empty())
                {
                    break;
                }
            }
        }
        if (work.empty())
        {
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(a));
            continue;
        }
        pieces[a].polygons = std::move(work);
        ++a;
    }
}

#pragma once
// A uniform grid over the lightmap baker's occluders. Every question is "does any polygon ...", so
// asking only the polygons listed in the cells a point or segment passes (plus every polygon whose
// segment test the grid cannot bound) answers exactly as asking the whole list: IsInsideGeometry,
// IsOccluded and IsOccludedDirectional, only faster.

#include "geometry/Polygon.h"

#include <cstdint>
#include <vector>

/// The fraction of the n x n points around p, `spacing` apart and centred on p, that `inside` accepts:
/// how ambient occlusion samples the geometry around a point.
template <typename Inside> float OcclusionSamplesInside(const CVec2& p, int n, float spacing, Inside inside)
{
    if (n <= 0)
    {
        return 0.0f;
    }
    const float half = static_cast<float>(n - 1) / 2.0f;
    int count = 0;
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
        {
            if (inside(CVec2(p.x + (static_cast<float>(c) - half) * spacing,
                             p.y + (static_cast<float>(r) - half) * spacing)))
            {
                ++count;
            }
        }
    }
    return static_cast<float>(count) / static_cast<float>(n * n);
}

class COccluderIndex
{
public:
    /// Per-thread working memory of the queries.
    class CScratch
    {
    public:
        friend class COccluderIndex;

        /// The polygons Collect found.
        const std::vector<uint32_t>& Candidates() const { return m_candidates; }

    private:
        std::vector<uint32_t> m_seen; ///< query stamp per polygon
        uint32_t m_stamp = 0;
        std::vector<uint32_t> m_candidates;
    };

    /// Indexes the polygons with their bounding circles (one per polygon). Both must outlive the index
    /// and stay unchanged.
    COccluderIndex(const CPolygonList& polygons, const std::vector<SBoundingCircle>& circles);

    /// IsInsideGeometry over the whole list.
    bool IsInside(const CVec2& p) const;
    /// IsOccluded over the whole list.
    bool IsOccluded(const CVec2& a, const CVec2& b, CScratch& scratch) const;
    /// IsOccludedDirectional over the whole list with its circles.
    bool IsOccludedDirectional(const CVec2& a, const CVec2& b, CScratch& scratch) const;
    /// ComputeAmbientOcclusion over the whole list.
    float AmbientOcclusion(const CVec2& p, int n, float spacing) const;

    // Many questions about one small area: Collect the polygons that may matter there once, then ask
    // about points and segments inside the area only.

    /// Lists in the scratch every polygon whose bounds (grown by the tests' tolerance) meet the area.
    void Collect(const CRect& area, CScratch& scratch) const;
    /// IsInsideGeometry over the whole list, for a point in the collected area.
    bool IsInsideCollected(const CVec2& p, const CScratch& scratch) const;
    /// IsOccluded over the whole list, for a segment in the collected area.
    bool IsOccludedCollected(const CVec2& a, const CVec2& b, const CScratch& scratch) const;
    /// ComputeAmbientOcclusion over the whole list, when the area holds every point it samples.
    float AmbientOcclusionCollected(const CVec2& p, int n, float spacing, const CScratch& scratch) const;

    /// Lists in the scratch every polygon near the fan of segments from a to the ends: enough for any
    /// segment from a to a point in the convex hull of the ends (a directional light's shadow rays).
    void CollectFan(const CVec2& a, const CVec2* ends, size_t count, CScratch& scratch) const;
    /// IsOccludedDirectional over the whole list, for a segment of the collected fan.
    bool IsOccludedDirectionalCollected(const CVec2& a, const CVec2& b, const CScratch& scratch) const;

private:
    /// A segment clipped to the grid, with what its row bands need.
    struct SSpan
    {
        CVec2 p;
        float xLow, xHigh, yLow, yHigh, slack, slope;
        bool steep;
        int32_t row0, row1;
    };

    bool SegmentSpan(const CVec2& a, const CVec2& b, SSpan& span) const;
    /// The x range of the span within the row band (grown by its slack); false when it misses the row.
    bool SpanInRow(const SSpan& span, int32_t row, float& x0, float& x1) const;
    /// Calls visit(k) once per not yet seen polygon of the row's cells over x0..x1; true at the first
    /// visit answering true.
    template <typename Visit> bool VisitRowCells(int32_t row, float x0, float x1, CScratch& scratch, Visit visit) const;
    /// The polygon's answer to IsOccludedDirectional's test (side: the unit normal of a-b).
    bool MeetsDirectional(uint32_t k, const CVec2& a, const CVec2& b, const CVec2& side) const;
    /// test(k) for the unbounded polygons and the collected ones whose grown bounds the segment meets.
    template <typename Test>
    bool AnyCollected(const CVec2& a, const CVec2& b, const CScratch& scratch, Test test) const;
    // Calls test(k) for every candidate of the segment once; true at the first that answers true.
    template <typename Test> bool AnyOnSegment(const CVec2& a, const CVec2& b, CScratch& scratch, Test test) const;
    bool CellOf(const CVec2& p, int32_t& column, int32_t& row) const;
    void NextStamp(CScratch& scratch) const;

    const CPolygonList& m_polygons;
    const std::vector<SBoundingCircle>& m_circles;
    std::vector<uint32_t> m_unbounded; ///< polygons whose segment test may answer outside their bounds
    std::vector<CRect> m_bounds;       ///< grown bounds per polygon (empty polygons: none)
    float m_x1 = 0.0f;                 ///< the grid's corner and cell size, world pixels
    float m_y1 = 0.0f;
    float m_cell = 1.0f;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<uint32_t> m_cellStart; ///< polygons of cell i: m_cellItems[m_cellStart[i] .. m_cellStart[i + 1]]
    std::vector<uint32_t> m_cellItems;
};

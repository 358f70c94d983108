// The occluder grid: polygons listed in every cell their (slightly grown) bounds touch; segments
// visit the cells they pass row band by row band.
#include "tools/compiler/OccluderIndex.h"

#include <algorithm>

#include <cmath>

namespace
{
// Cells at most; a larger map gets larger cells.
constexpr int64_t kMaxCells = 1 << 20;
// The cell side is clamped to this range before the doubling below, so a huge map can still end
// with cells larger than kMaxCell.
constexpr float kMinCell = 8.0f;
constexpr float kMaxCell = 1024.0f;

// Convex with the standard orientation: then a segment the polygon's test accepts meets the polygon
// itself, within rounding, and the grid may bound it.
bool IsStandardConvex(const CPolygon& polygon)
{
    const size_t n = polygon.Size();
    // A zero area fails the test, so a degenerate polygon of three or more points is listed as
    // unbounded by the constructor.
    if (n < 3 || !polygon.Area())
    {
        return false;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2 e0 = polygon[(i + 1) % n] - polygon[i];
        const CVec2 e1 = polygon[(i + 2) % n] - polygon[(i + 1) % n];
        // This is the cross product of consecutive edges. Any right turn rejects the polygon,
        // while collinear edges pass. For the square (0,0),(1,0),(1,1),(0,1), e0=(1,0) and
        // e1=(0,1) give 1, so that winding is the standard one.
        if (e0.x * e1.y - e0.y * e1.x < 0.0f)
        {
            return false;
        }
    }
    return true;
}

// Bounds grown by more than any rounding of the polygon tests (boundary tolerance included).
CRect GrownBounds(const CPolygon& polygon)
{
    CRect r;
    polygon.Bounds(r);
    const float magnitude = std::max({std::fabs(r.x1), std::fabs(r.x2), std::fabs(r.y1), std::fabs(r.y2)});
    // The margin grows with distance from the origin: about 1 pixel near it, and 1 + 26.2 at a
    // coordinate of 262144.
    const float margin = 1.0f + 1e-4f * magnitude;
    return {r.x1 - margin, r.y1 - margin, r.x2 + margin, r.y2 + margin};
}

// Liang-Barsky: the part of a-b inside the rectangle as parameters; false when none.
bool ClipToRect(const CVec2& a, const CVec2& b, const CRect& r, float& t0, float& t1)
{
    t0 = 0.0f;
    t1 = 1.0f;
    const CVec2 d = b - a;
    // The four entries test the x1, x2, y1 and y2 edges in turn; a negative p means the segment
    // enters across that edge.
    const float p[4] = {-d.x, d.x, -d.y, d.y};
    const float q[4] = {a.x - r.x1, r.x2 - a.x, a.y - r.y1, r.y2 - a.y};
    for (int i = 0; i < 4; ++i)
    {
        // The segment runs parallel to this edge, so it is either wholly outside it (q < 0) or
        // this edge sets no limit.
        if (p[i] == 0.0f)
        {
            if (q[i] < 0.0f)
            {
                return false;
            }
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f)
        {
            t0 = std::max(t0, t);
        }
        else
        {
            t1 = std::min(t1, t);
        }
    }
    // Here a=(-1,0.5), b=(2,0.5) and the rectangle (0,0)-(1,1) give t0=1/3 and t1=2/3. Equal
    // parameters still count, so a grazed corner is reported.
    return t0 <= t1;
}

CVec2 SideOf(const CVec2& a, const CVec2& b)
{
    CVec2 d = b - a;
    d.Normalize();
    // This is the unit normal to the right of a→b: (dx,dy) becomes (dy,-dx).
    return {d.y, -d.x};
}

bool Holds(const CRect& r, const CVec2& p)
{
    // Edges count as inside.
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

// The share of an n x n grid of points, spacing apart and centred on p, that lies inside; n > 0.
template <typename Inside>
float GridShareInside(const CVec2& p, int n, float spacing, Inside inside)
{
    // The half-width centres the grid on p: n=3 with spacing 2 gives offsets -2, 0 and 2.
    const float half = static_cast<float>(n - 1) / 2.0f;
    int count = 0;
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
        {
            const CVec2 q(p.x + (static_cast<float>(c) - half) * spacing,
                          p.y + (static_cast<float>(r) - half) * spacing);
            if (inside(q))
            {
                ++count;
            }
        }
    }
    return static_cast<float>(count) / static_cast<float>(n * n);
}
} // namespace

COccluderIndex::COccluderIndex(const CPolygonList& polygons, const std::vector<SBoundingCircle>& circles)
    : m_polygons(polygons), m_circles(circles)
{
    CRect all;
    bool any = false;
    std::vector<CRect>& bounds = m_bounds;
    // Empty polygons keep this inverted rectangle, but both passes skip them, so it never reaches
    // the grid.
    bounds.assign(polygons.size(), CRect(1.0f, 1.0f, -1.0f, -1.0f));
    for (size_t k = 0; k < polygons.size(); ++k)
    {
        if (polygons[k].IsEmpty())
        {
            continue;
        }
        // These polygons still get bounds and grid cells below, but the segment queries also test
        // them on every call.
        if (polygons[k].Size() >= 3 && !IsStandardConvex(polygons[k]))
        {
            m_unbounded.push_back(static_cast<uint32_t>(k));
        }
        bounds[k] = GrownBounds(polygons[k]);
        all = any ? CRect::Union(all, bounds[k]) : bounds[k];
        any = true;
    }
    if (!any)
    {
        return;
    }
    // A floor of 1 gives even a single-point extent at least one cell.
    const double width = std::max(1.0, static_cast<double>(all.Width()));
    const double height = std::max(1.0, static_cast<double>(all.Height()));
    // The cell aims at about one polygon per cell: 1000×1000 bounds with 100 polygons gives 100.
    // The count includes empty polygons.
    double cell = std::sqrt(width * height / static_cast<double>(polygons.size()));
    cell = std::clamp(cell, static_cast<double>(kMinCell), static_cast<double>(kMaxCell));
    // Each doubling roughly halves both counts: a cell of 8 over 100000×100000 doubles to 128,
    // giving 782×782 cells.
    while (std::ceil(width / cell) * std::ceil(height / cell) > static_cast<double>(kMaxCells))
    {
        cell *= 2.0;
    }
    m_cell = static_cast<float>(cell);
    m_x1 = all.x1;
    m_y1 = all.y1;
    m_columns = static_cast<int32_t>(std::ceil(width / cell));
    // The grid may reach past the union's far edges by up to one cell.
    m_rows = static_cast<int32_t>(std::ceil(height / cell));

    // Clamping puts bounds on or past the grid's far edge into the last column or row.
    auto cellRange = [this](const CRect& r, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1)
    {
        c0 = std::clamp(static_cast<int32_t>(std::floor((r.x1 - m_x1) / m_cell)), 0, m_columns - 1);
        c1 = std::clamp(static_cast<int32_t>(std::floor((r.x2 - m_x1) / m_cell)), 0, m_columns - 1);
        r0 = std::clamp(static_cast<int32_t>(std::floor((r.y1 - m_y1) / m_cell)), 0, m_rows - 1);
        r1 = std::clamp(static_cast<int32_t>(std::floor((r.y2 - m_y1) / m_cell)), 0, m_rows - 1);
    };
    // The extra slot makes m_cellStart[cell + 1] exist for the last cell, so every cell's items
    // are the range [start, next start).
    std::vector<uint32_t> counts(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows) + 1, 0);
    // The first pass counts each cell's polygons and the second writes them. Because k rises,
    // every cell lists its polygons in ascending order.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t k = 0; k < polygons.size(); ++k)
        {
            if (polygons[k].IsEmpty())
            {
                continue;
            }
            int32_t c0 = 0;
            int32_t c1 = 0;
            int32_t r0 = 0;
            int32_t r1 = 0;
            cellRange(bounds[k], c0, c1, r0, r1);
            for (int32_t r = r0; r <= r1; ++r)
            {
                for (int32_t c = c0; c <= c1; ++c)
                {
                    const size_t index =
                        static_cast<size_t>(r) * static_cast<size_t>(m_columns) + static_cast<size_t>(c);
                    if (pass == 0)
                    {
                        ++counts[index];
                    }
                    else
                    {
                        // Here counts holds each cell's next free slot in m_cellItems.
                        m_cellItems[counts[index]++] = static_cast<uint32_t>(k);
                    }
                }
            }
        }
        if (pass == 0)
        {
            // This is an exclusive prefix sum: counts 2, 0, 3, 0 give starts 0, 2, 2, 5. The
            // counts are then reset to those starts to serve as write cursors.
            m_cellStart.assign(counts.size(), 0);
            uint32_t total = 0;
            for (size_t i = 0; i < counts.size(); ++i)
            {
                m_cellStart[i] = total;
                total += counts[i];
                counts[i] = m_cellStart[i];
            }
            m_cellItems.assign(total, 0);
        }
    }
}

bool COccluderIndex::CellOf(const CVec2& p, int32_t& column, int32_t& row) const
{
    // No columns means the constructor met no non-empty polygon.
    if (m_columns == 0)
    {
        return false;
    }
    const float fx = std::floor((p.x - m_x1) / m_cell);
    const float fy = std::floor((p.y - m_y1) / m_cell);
    // The negated form also rejects NaN coordinates.
    if (!(fx >= 0.0f && fx < static_cast<float>(m_columns) && fy >= 0.0f && fy < static_cast<float>(m_rows)))
    {
        return false;
    }
    column = static_cast<int32_t>(fx);
    row = static_cast<int32_t>(fy);
    return true;
}

void COccluderIndex::NextStamp(CScratch& scratch) const
{
    // A slot equal to the stamp means "visited in this query", so raising the stamp clears every
    // mark at once. The array is rebuilt when its size does not match or the stamp wraps to 0; the
    // rebuilt zeros then never match stamp 1.
    if (scratch.m_seen.size() != m_polygons.size() || ++scratch.m_stamp == 0)
    {
        scratch.m_seen.assign(m_polygons.size(), 0);
        scratch.m_stamp = 1;
    }
}

bool COccluderIndex::IsInside(const CVec2& p) const
{
    int32_t column = 0;
    int32_t row = 0;
    if (!CellOf(p, column, row))
    {
        return false;
    }
    const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column);
    // Only p's own cell is searched; m_unbounded is not consulted here.
    for (uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i)
    {
        if (m_polygons[m_cellItems[i]].ContainsPoint(p))
        {
            return true;
        }
    }
    return false;
}

bool COccluderIndex::SegmentSpan(const CVec2& a, const CVec2& b, SSpan& span) const
{
    float t0 = 0.0f;
    float t1 = 0.0f;
    const CRect grid(m_x1, m_y1, m_x1 + m_cell * static_cast<float>(m_columns),
                     m_y1 + m_cell * static_cast<float>(m_rows));
    // A segment wholly off the grid gives no span.
    if (m_columns == 0 || !ClipToRect(a, b, grid, t0, t1))
    {
        return false;
    }
    const CVec2 d = b - a;
    span.p = a + d * t0;
    const CVec2 q = a + d * t1;
    // The slack scales with the cell: 0.128 at a cell of 128.
    span.slack = 1e-3f * m_cell;
    span.xLow = std::min(span.p.x, q.x) - span.slack;
    span.xHigh = std::max(span.p.x, q.x) + span.slack;
    span.yLow = std::min(span.p.y, q.y) - span.slack;
    span.yHigh = std::max(span.p.y, q.y) + span.slack;
    // A nearly horizontal segment is not steep, and its whole x range serves every row it touches.
    span.steep = std::fabs(q.y - span.p.y) > 1e-6f * m_cell;
    span.slope = span.steep ? (q.x - span.p.x) / (q.y - span.p.y) : 0.0f;
    span.row0 = std::clamp(static_cast<int32_t>(std::floor((span.yLow - m_y1) / m_cell)), 0, m_rows - 1);
    // These rows are taken from the y range widened by the slack.
    span.row1 = std::clamp(static_cast<int32_t>(std::floor((span.yHigh - m_y1) / m_cell)), 0, m_rows - 1);
    return true;
}

bool COccluderIndex::SpanInRow(const SSpan& span, int32_t row, float& x0, float& x1) const
{
    if (row < span.row0 || row > span.row1)
    {
        return false;
    }
    x0 = span.xLow;
    x1 = span.xHigh;
    if (span.steep)
    {
        // Within a row band the segment spans the x of its ends in the band (slack covers rounding).
        const float bandLow = std::max(span.yLow, m_y1 + m_cell * static_cast<float>(row));
        const float bandHigh = std::min(span.yHigh, m_y1 + m_cell * static_cast<float>(row + 1));
        const float xa = span.p.x + (bandLow - span.p.y) * span.slope;
        // For example, p=(0,0), q=(100,200), a cell of 64 and m_y1=0 give, in row 1, the band
        // 64..128 and x from 32 to 64 before slack.
        const float xb = span.p.x + (bandHigh - span.p.y) * span.slope;
        x0 = std::max(span.xLow, std::min(xa, xb) - span.slack);
        x1 = std::min(span.xHigh, std::max(xa, xb) + span.slack);
    }
    return true;
}

template <typename Visit>
bool COccluderIndex::VisitRowCells(int32_t row, float x0, float x1, CScratch& scratch, Visit visit) const
{
    // Clamping makes x beyond the grid fall in the edge columns.
    const int32_t c0 = std::clamp(static_cast<int32_t>(std::floor((x0 - m_x1) / m_cell)), 0, m_columns - 1);
    const int32_t c1 = std::clamp(static_cast<int32_t>(std::floor((x1 - m_x1) / m_cell)), 0, m_columns - 1);
    for (int32_t c = c0; c <= c1; ++c)
    {
        const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(c);
        for (uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i)
        {
            const uint32_t k = m_cellItems[i];
            // A polygon listed in several cells is tested once per stamp.
            if (scratch.m_seen[k] == scratch.m_stamp)
            {
                continue;
            }
            scratch.m_seen[k] = scratch.m_stamp;
            // A true result from visit ends the whole search at once.
            if (visit(k))
            {
                return true;
            }
        }
    }
    return false;
}

template <typename Test>
bool COccluderIndex::AnyOnSegment(const CVec2& a, const CVec2& b, CScratch& scratch, Test test) const
{
    // Unbounded polygons are tested first and without the grid, since the grid may not bound what
    // their test accepts. They can be tested again through their cells.
    for (uint32_t k : m_unbounded)
    {
        if (test(k))
        {
            return true;
        }
    }
    SSpan span;
    if (!SegmentSpan(a, b, span))
    {
        // Off the grid, only the unbounded polygons could meet the segment, and they are already
        // tested.
        return false;
    }
    // One stamp covers all rows, so each polygon is tested at most once per query.
    NextStamp(scratch);
    float x0 = 0.0f;
    float x1 = 0.0f;
    for (int32_t r = span.row0; r <= span.row1; ++r)
    {
        if (SpanInRow(span, r, x0, x1) && VisitRowCells(r, x0, x1, scratch, test))
        {
            return true;
        }
    }
    return false;
}

void COccluderIndex::CollectFan(const CVec2& a, const CVec2* ends, size_t count, CScratch& scratch) const
{
    scratch.m_candidates.clear();
    // The hull's x extent in a row band lies on its boundary: segments from a to the ends and between
    // the ends.
    std::vector<SSpan> spans;
    // This empty row range leaves the candidates empty when no boundary segment reaches the grid.
    int32_t row0 = m_rows;
    int32_t row1 = -1;
    auto add = [&](const CVec2& from, const CVec2& to)
    {
        SSpan span;
        if (SegmentSpan(from, to, span))
        {
            row0 = std::min(row0, span.row0);
            row1 = std::max(row1, span.row1);
            spans.push_back(span);
        }
    };
    // There are count segments from a plus count·(count−1)/2 between ends: 3 ends give 6 spans.
    for (size_t i = 0; i < count; ++i)
    {
        add(a, ends[i]);
        for (size_t j = i + 1; j < count; ++j)
        {
            add(ends[i], ends[j]);
        }
    }
    NextStamp(scratch);
    // In each row band, the union of the spans' x ranges bounds the hull there.
    for (int32_t r = row0; r <= row1; ++r)
    {
        float low = 0.0f;
        float high = 0.0f;
        bool any = false;
        for (const SSpan& span : spans)
        {
            float x0 = 0.0f;
            float x1 = 0.0f;
            if (SpanInRow(span, r, x0, x1))
            {
                low = any ? std::min(low, x0) : x0;
                high = any ? std::max(high, x1) : x1;
                any = true;
            }
        }
        if (any)
        {
            // The visitor returns false so that every polygon met is collected, each once.
            VisitRowCells(r, low, high, scratch,
                          [&scratch](uint32_t k)
                          {
                              scratch.m_candidates.push_back(k);
                              return false;
                          });
        }
    }
}

bool COccluderIndex::IsOccludedDirectionalCollected(const CVec2& a, const CVec2& b, const CScratch& scratch) const
{
    const CVec2 side = SideOf(a, b);
    // Only the candidates of an earlier Collect or CollectFan are tested, plus the unbounded
    // polygons, so that area must cover a-b.
    return AnyCollected(a, b, scratch, [&](uint32_t k) { return MeetsDirectional(k, a, b, side); });
}

bool COccluderIndex::IsOccluded(const CVec2& a, const CVec2& b, CScratch& scratch) const
{
    return AnyOnSegment(a, b, scratch, [&](uint32_t k) { return m_polygons[k].IntersectsSegment(a, b); });
}

bool COccluderIndex::MeetsDirectional(uint32_t k, const CVec2& a, const CVec2& b, const CVec2& side) const
{
    // The circle test of IsOccludedDirectional, exactly, before the polygon's own test.
    if (k < m_circles.size())
    {
        // This is the signed distance of the bounding circle's centre from the line a-b. Beyond
        // its radius on either side, the polygon cannot meet the line.
        const float dist = Dot(m_circles[k].centre - a, side);
        if (dist < -m_circles[k].radius || dist > m_circles[k].radius)
        {
            return false;
        }
    }
    return m_polygons[k].IntersectsSegment(a, b);
}

bool COccluderIndex::IsOccludedDirectional(const CVec2& a, const CVec2& b, CScratch& scratch) const
{
    const CVec2 side = SideOf(a, b);
    return AnyOnSegment(a, b, scratch, [&](uint32_t k) { return MeetsDirectional(k, a, b, side); });
}

float COccluderIndex::AmbientOcclusion(const CVec2& p, int n, float spacing) const
{
    // A zero or negative n returns 0 before GridShareInside would divide by n·n.
    if (n <= 0)
    {
        return 0.0f;
    }
    return GridShareInside(p, n, spacing, [&](const CVec2& q) { return IsInside(q); });
}

void COccluderIndex::Collect(const CRect& area, CScratch& scratch) const
{
    scratch.m_candidates.clear();
    // An area wholly off the grid leaves the candidates empty.
    if (m_columns == 0 || area.x2 < m_x1 || area.y2 < m_y1 || area.x1 > m_x1 + m_cell * static_cast<float>(m_columns) ||
        area.y1 > m_y1 + m_cell * static_cast<float>(m_rows))
    {
        return;
    }
    NextStamp(scratch);
    const int32_t r0 = std::clamp(static_cast<int32_t>(std::floor((area.y1 - m_y1) / m_cell)), 0, m_rows - 1);
    const int32_t r1 = std::clamp(static_cast<int32_t>(std::floor((area.y2 - m_y1) / m_cell)), 0, m_rows - 1);
    for (int32_t r = r0; r <= r1; ++r)
    {
        VisitRowCells(r, area.x1, area.x2, scratch,
                      [&](uint32_t k)
                      {
                          const CRect& b = m_bounds[k];
                          // Polygons listed in a touched cell whose own grown bounds miss the area
                          // are dropped.
                          if (b.x2 >= area.x1 && b.x1 <= area.x2 && b.y2 >= area.y1 && b.y1 <= area.y2)
                          {
                              scratch.m_candidates.push_back(k);
                          }
                          return false;
                      });
    }
}

bool COccluderIndex::IsInsideCollected(const CVec2& p, const CScratch& scratch) const
{
    for (uint32_t k : scratch.m_candidates)
    {
        // The cheap bounds check runs before the point test.
        if (Holds(m_bounds[k], p) && m_polygons[k].ContainsPoint(p))
        {
            return true;
        }
    }
    return false;
}

template <typename Test>
bool COccluderIndex::AnyCollected(const CVec2& a, const CVec2& b, const CScratch& scratch, Test test) const
{
    for (uint32_t k : m_unbounded)
    {
        if (test(k))
        {
            return true;
        }
    }
    // A segment that misses a polygon's grown bounds misses the polygon.
    float t0 = 0.0f;
    float t1 = 0.0f;
    for (uint32_t k : scratch.m_candidates)
    {
        // The clip only rejects segments that miss the grown bounds; t0 and t1 are not used.
        if (ClipToRect(a, b, m_bounds[k], t0, t1) && test(k))
        {
            return true;
        }
    }
    return false;
}

bool COccluderIndex::IsOccludedCollected(const CVec2& a, const CVec2& b, const CScratch& scratch) const
{
    return AnyCollected(a, b, scratch, [&](uint32_t k) { return m_polygons[k].IntersectsSegment(a, b); });
}

float COccluderIndex::AmbientOcclusionCollected(const CVec2& p, int n, float spacing, const CScratch& scratch) const
{
    // With no candidates every sample lies outside, so the result is 0 without sampling.
    if (n <= 0 || scratch.m_candidates.empty())
    {
        return 0.0f;
    }
    return GridShareInside(p, n, spacing, [&](const CVec2& q) { return IsInsideCollected(q, scratch); });
}

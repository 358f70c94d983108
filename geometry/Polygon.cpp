// Polygon tests shared by the map compiler, the lightmap baker and the polygon clipper.
#include "geometry/Polygon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Even-odd test counting edges whose crossing line at p.x lies above p. The half-open x test
// counts a vertex shared by two edges once and never admits a vertical edge, so the division never
// sees b.x == a.x. An exact hit on a crossing returns true at once; no vertices gives false.
bool ContainsPointRaw(const CVec2* v, size_t n, const CVec2& p)
{
    if (n == 0)
        return false;
    bool inside = false;
    CVec2 a = v[n - 1];
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2 b = v[i];
        if ((b.x < p.x && p.x <= a.x) || (a.x < p.x && p.x <= b.x))
        {
            const float y = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
            if (y == p.y)
                return true;
            if (p.y < y)
                inside = !inside;
        }
        a = b;
    }
    return inside;
}

} // namespace

bool PointOnSegmentExact(const CVec2& a, const CVec2& b, const CVec2& p)
{
    if (a == b)
        return (p - a).Length() < kOnSegmentTolerance;
    // The projection and the foot of the perpendicular are taken relative to a: in absolute
    // coordinates far from the origin, float rounding alone can move the foot by more than the
    // tolerance, and a point exactly at b would be off the segment.
    const CVec2 u = (b - a).Normalized();
    const CVec2 w = p - a;
    const float sb = Dot(b - a, u);
    const float sp = Dot(w, u);
    // Along the segment there is no tolerance: sp below 0 or above sb, the segment's length,
    // rejects a point even a hair beyond an end.
    if ((sp < 0.0f && sp < sb) || (sp > 0.0f && sp > sb))
        return false;
    const CVec2 q = u * sp;
    // For a (0, 0), b (4, 0), p (2, 0.0001): sp = 2, foot q = (2, 0), so the answer rests on
    // 0.0001 against kOnSegmentTolerance.
    return (w - q).Length() < kOnSegmentTolerance;
}

namespace
{
// The collinear-overlap case shared by both intersection forms: returns false when the segments only
// touch end to end or are apart; else the chosen end inside the common part.
bool CollinearOverlapPoint(CVec2& out, const CVec2& p1, const CVec2& p2, const CVec2& p3, const CVec2& p4)
{
    const CVec2 d1 = p2 - p1;
    // When the first segment has no length, the direction comes from the second.
    const CVec2 u = (d1.x == 0.0f && d1.y == 0.0f) ? (p4 - p3).Normalized() : d1.Normalized();
    const float s[4] = {Dot(p1, u), Dot(p2, u), Dot(p3, u), Dot(p4, u)};
    const float lo1 = std::min(s[0], s[1]);
    const float hi1 = std::max(s[0], s[1]);
    const float lo2 = std::min(s[2], s[3]);
    const float hi2 = std::max(s[2], s[3]);
    // Strict overlap is required: intervals that only share an end, such as [0, 2] and [2, 5],
    // give false.
    if (hi2 <= lo1 || hi1 <= lo2)
        return false;
    const float smallest = std::min(lo1, lo2);
    const float largest = std::max(hi1, hi2);
    const CVec2* points[4] = {&p1, &p2, &p3, &p4};
    out = p1;
    // out ends as the highest-numbered point whose projection is neither the overall smallest nor
    // largest, else p1: projections 2, 6, 0, 4 give p4.
    for (int k = 1; k < 4; ++k)
    {
        if (s[k] != smallest && s[k] != largest)
            out = *points[k];
    }
    return true;
}
} // namespace

int SegmentIntersection(CVec2& out, const CVec2& p1, const CVec2& p2, const CVec2& p3, const CVec2& p4)
{
    const CVec2 d1 = p2 - p1;
    // den is the cross product of the two directions; ua is the parameter along p1-p2, ub along
    // p3-p4. For p1 (0, 0), p2 (2, 0), p3 (1, -1), p4 (1, 1): den 4, na 2, nb 2, so ua = ub = 0.5
    // and out is (1, 0).
    const float den = (p4.y - p3.y) * d1.x - (p4.x - p3.x) * d1.y;
    const float na = (p4.x - p3.x) * (p1.y - p3.y) - (p1.x - p3.x) * (p4.y - p3.y);
    const float nb = (p1.y - p3.y) * d1.x - (p1.x - p3.x) * d1.y;
    if (den != 0.0f)
    {
        const float ua = na / den;
        const float ub = nb / den;
        if (!(ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f))
            return 0;
        // Returns 0 for no meeting, 1 for one point, 2 for a collinear overlap. An endpoint that
        // PointOnSegment places on the other segment replaces the computed point, so a touch
        // yields that exact endpoint, which CrossesSegment compares against.
        out = p1 + d1 * ua;
        // A later match replaces an earlier one.
        if (PointOnSegment(p3, p4, p1))
            out = p1;
        if (PointOnSegment(p3, p4, p2))
            out = p2;
        if (PointOnSegment(p1, p2, p3))
            out = p3;
        if (PointOnSegment(p1, p2, p4))
            out = p4;
        return 1;
    }
    // Parallel with a non-zero numerator means two distinct lines; both zero means one line.
    if (na != 0.0f || nb != 0.0f)
        return 0;
    return CollinearOverlapPoint(out, p1, p2, p3, p4) ? 2 : 0;
}

// Like SegmentIntersection without endpoint snapping, also giving ua and ub, which with out are
// written only on a non-zero return; includeEnds false rejects t of exactly 0 or 1, so segments
// meeting only at ends give 0.
int SegmentIntersectionEx(CVec2& out, float& ua, float& ub, const CVec2& p1, const CVec2& p2, const CVec2& p3,
                          const CVec2& p4, bool includeEnds)
{
    const CVec2 d1 = p2 - p1;
    const CVec2 d2 = p4 - p3;
    const float den = d2.y * d1.x - d2.x * d1.y;
    const float na = d2.x * (p1.y - p3.y) - (p1.x - p3.x) * d2.y;
    const float nb = (p1.y - p3.y) * d1.x - (p1.x - p3.x) * d1.y;
    auto accepted = [includeEnds](float t)
    { return includeEnds ? (t >= 0.0f && t <= 1.0f) : (t > 0.0f && t < 1.0f); };
    if (den != 0.0f)
    {
        const float ta = na / den;
        const float tb = nb / den;
        if (!accepted(ta) || !accepted(tb))
            return 0;
        ua = ta;
        ub = tb;
        out = p1 + d1 * ta;
        return 1;
    }
    if (na != 0.0f || nb != 0.0f)
        return 0;
    CVec2 point;
    if (!CollinearOverlapPoint(point, p1, p2, p3, p4))
        return 0;
    const float l1 = d1.LengthSq();
    const float l2 = d2.LengthSq();
    // For an overlap the parameters are those of the chosen point on each segment; a zero-length
    // segment gets 0, which includeEnds false rejects.
    const float ta = l1 > 0.0f ? Dot(point - p1, d1) / l1 : 0.0f;
    const float tb = l2 > 0.0f ? Dot(point - p3, d2) / l2 : 0.0f;
    if (!accepted(ta) || !accepted(tb))
        return 0;
    ua = ta;
    ub = tb;
    out = point;
    return 2;
}

CVec2 CPolygon::EdgeNormal(int i) const
{
    const size_t n = vertices.size();
    const size_t k = WrapIndex(i, n);
    const CVec2 d = vertices[(k + 1) % n] - vertices[k];
    // (d.y, -d.x) turns the edge a quarter to the right: for vertices in the order where Area() is
    // true it points outward, e.g. edge (0, 0) to (1, 0) gives (0, -1).
    return CVec2(d.y, -d.x).Normalized();
}

void CPolygon::SetRect(const CRect& rect)
{
    vertices = {rect.TopLeft(), rect.TopRight(), rect.BottomRight(), rect.BottomLeft()};
}

bool CPolygon::Bounds(CRect& out) const
{
    if (vertices.empty())
        return false;
    CRect r(vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y);
    for (const CVec2& v : vertices)
    {
        r.x1 = std::min(r.x1, v.x);
        r.y1 = std::min(r.y1, v.y);
        r.x2 = std::max(r.x2, v.x);
        r.y2 = std::max(r.y2, v.y);
    }
    out = r;
    return true;
}

// Returns whether the shoelace sum, twice the signed area, is positive; zero area or no vertices
// give false. Triangle (0, 0), (1, 0), (1, 1) sums to 1, so true.
bool CPolygon::Area() const
{
    const size_t n = vertices.size();
    if (n == 0)
        return false;
    // Summed in double: far from the origin the float terms' rounding exceeds a small piece's area
    // and would flip its orientation.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& a = vertices[i];
        const CVec2& b = vertices[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    }
    return sum > 0.0;
}

void CPolygon::Project(const CVec2& axis, float& outMin, float& outMax) const
{
    // Reads vertices[0] unguarded, so the polygon must not be empty; Overlaps checks this before
    // calling.
    float lo = Dot(vertices[0], axis);
    float hi = lo;
    for (size_t i = 1; i < vertices.size(); ++i)
    {
        const float d = Dot(vertices[i], axis);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    outMin = lo;
    outMax = hi;
}

bool CPolygon::ContainsPoint(const CVec2& p) const
{
    return ContainsPointRaw(vertices.data(), vertices.size(), p);
}

namespace
{
// The largest |x| + |y| of the polygon's vertices.
float PolygonMagnitude(const CPolygon& polygon)
{
    float magnitude = 0.0f;
    for (const CVec2& v : polygon.vertices)
        magnitude = std::max(magnitude, std::fabs(v.x) + std::fabs(v.y));
    return magnitude;
}

// A margin at least as wide as PointOnSegment's quick rejection uses for any edge of a polygon whose
// vertices have |x| + |y| of at most `magnitude`.
float BoundaryMargin(float magnitude, const CVec2& p)
{
    // Magnitude 1000 and p (10, 10) add 1e-6 x 2020 = 0.00202 to twice the tolerance, so the
    // margin grows with distance from the origin.
    return 2.0f * kOnSegmentTolerance + 1e-6f * (2.0f * magnitude + std::fabs(p.x) + std::fabs(p.y));
}

bool NearEdgeBounds(const CVec2& a, const CVec2& b, const CVec2& p, float margin)
{
    return p.x >= std::min(a.x, b.x) - margin && p.x <= std::max(a.x, b.x) + margin &&
           p.y >= std::min(a.y, b.y) - margin && p.y <= std::max(a.y, b.y) + margin;
}

// The crossing-count step of ContainsPoint for the edge a-b (a the previous vertex).
void CountCrossing(const CVec2& a, const CVec2& b, const CVec2& p, bool& inside, bool& onCrossingLine)
{
    if ((b.x < p.x && p.x <= a.x) || (a.x < p.x && p.x <= b.x))
    {
        // Unlike ContainsPointRaw, an exact hit is recorded rather than returned, so a later edge
        // can still report OnBoundary.
        const float y = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
        if (y == p.y)
            onCrossingLine = true;
        else if (p.y < y)
            inside = !inside;
    }
}

// ContainsPoint answers true at once where the crossing line meets p exactly.
EPointClass InsideOrOutside(bool inside, bool onCrossingLine)
{
    return onCrossingLine || inside ? EPointClass::Inside : EPointClass::Outside;
}
} // namespace

bool CPolygon::IsOnBoundary(const CVec2& p) const
{
    const size_t n = vertices.size();
    // Edge i runs from vertex i to the next, wrapping to 0; no vertices gives false.
    const float margin = BoundaryMargin(PolygonMagnitude(*this), p);
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& a = vertices[i];
        const CVec2& b = vertices[i + 1 == n ? 0 : i + 1];
        if (NearEdgeBounds(a, b, p, margin) && PointOnSegmentExact(a, b, p))
            return true;
    }
    return false;
}

EPointClass CPolygon::Classify(const CVec2& p) const
{
    const size_t n = vertices.size();
    const float margin = BoundaryMargin(PolygonMagnitude(*this), p);
    bool inside = false;
    bool onCrossingLine = false;
    for (size_t i = 0; i < n; ++i)
    {
        // Edges run from the previous vertex to vertex i, the order ContainsPointRaw uses, so the
        // crossing count matches ContainsPoint. OnBoundary from any edge wins over an exact
        // crossing hit, which decides Inside only after every edge; no vertices gives Outside.
        const CVec2& a = vertices[i == 0 ? n - 1 : i - 1];
        const CVec2& b = vertices[i];
        if (NearEdgeBounds(a, b, p, margin) && PointOnSegmentExact(a, b, p))
            return EPointClass::OnBoundary;
        CountCrossing(a, b, p, inside, onCrossingLine);
    }
    return InsideOrOutside(inside, onCrossingLine);
}

void CPolygonLocator::Reset(const CPolygon& polygon)
{
    // Only the pointer is kept: the polygon must outlive the locator and keep its vertices until
    // the next Reset, or the cached boxes and magnitude go stale.
    m_polygon = &polygon;
    m_magnitude = PolygonMagnitude(polygon);
    const size_t n = polygon.Size();
    m_bounds.resize(n);
    m_all = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& a = polygon[i == 0 ? n - 1 : i - 1];
        const CVec2& b = polygon[i];
        // m_bounds[i] is the box of the edge ending at vertex i, the order Classify walks; m_all
        // is their union, seeded by the first box.
        m_bounds[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        m_all = i == 0 ? m_bounds[i]
                       : SBounds{std::min(m_all.minX, m_bounds[i].minX), std::max(m_all.maxX, m_bounds[i].maxX),
                                 std::min(m_all.minY, m_bounds[i].minY), std::max(m_all.maxY, m_bounds[i].maxY)};
    }
}

EPointClass CPolygonLocator::Classify(const CVec2& p) const
{
    const std::vector<CVec2>& v = m_polygon->vertices;
    const size_t n = v.size();
    const float margin = BoundaryMargin(m_magnitude, p);
    // loX and hiX push p.x by the margin in opposite directions, so loX >= minX and hiX <= maxX
    // hold exactly when p.x lies within the margin of [minX, maxX], as in NearEdgeBounds.
    const float loX = p.x + margin;
    const float hiX = p.x - margin;
    const float loY = p.y + margin;
    const float hiY = p.y - margin;
    // Beyond the polygon's bounds no edge is near and no crossing line reaches the point.
    if (loX < m_all.minX || hiX > m_all.maxX || loY < m_all.minY || hiY > m_all.maxY)
        return EPointClass::Outside;
    bool inside = false;
    bool onCrossingLine = false;
    for (size_t i = 0; i < n; ++i)
    {
        const SBounds& box = m_bounds[i];
        const CVec2& a = v[i == 0 ? n - 1 : i - 1];
        const CVec2& b = v[i];
        if (loX >= box.minX && hiX <= box.maxX && loY >= box.minY && hiY <= box.maxY &&
            PointOnSegmentExact(a, b, p))
            return EPointClass::OnBoundary;
        CountCrossing(a, b, p, inside, onCrossingLine);
    }
    return InsideOrOutside(inside, onCrossingLine);
}

bool CPolygon::IsInside(const CPolygon& other) const
{
    // A vertex fails only when it is neither inside other nor on its boundary.
    for (const CVec2& v : vertices)
    {
        if (!other.ContainsPoint(v) && !other.IsOnBoundary(v))
            return false;
    }
    const size_t n = vertices.size();
    const size_t m = other.vertices.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& e0 = vertices[(i + n - 1) % n];
        const CVec2& e1 = vertices[i];
        for (size_t j = 0; j < m; ++j)
        {
            CVec2 point;
            // Any meeting of the two edges, a touch or overlap included, rejects unless e0 or e1
            // lies on other's boundary.
            if (SegmentIntersection(point, e0, e1, other.vertices[(j + m - 1) % m], other.vertices[j]) != 0 &&
                !other.IsOnBoundary(e0) && !other.IsOnBoundary(e1))
                return false;
        }
    }
    return true;
}

bool CPolygon::CrossesSegment(const CVec2& a, const CVec2& b) const
{
    const size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& s = vertices[i];
        const CVec2& e = vertices[(i + 1) % n];
        CVec2 point;
        // Only a meeting point differing from all four endpoints counts. SegmentIntersection snaps
        // touches to the exact endpoint and an overlap always returns one of them, so neither
        // counts as a crossing.
        if (SegmentIntersection(point, s, e, a, b) != 0 && point != s && point != e && point != a && point != b)
            return true;
    }
    return false;
}

// Clips a + t (b - a), t in [0, 1], to the range on the inner side of every edge of a convex
// polygon. With nrm outward, as for vertices where Area() is true, den < 0 marks an entering edge
// raising tIn, den > 0 a leaving one lowering tOut. Square (0, 0), (1, 0), (1, 1), (0, 1) clips
// (-1, 0.5) to (2, 0.5) to t from 1/3 to 2/3.
bool ClipSegmentConvex(const CVec2& a, const CVec2& b, const CVec2* points, size_t n, float& outIn, float& outOut)
{
    float tIn = 0.0f;
    float tOut = 1.0f;
    const CVec2 d = b - a;
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& v = points[i];
        const CVec2 e = points[(i + 1) % n] - v;
        // The edge normal's length cancels in t = num / den and leaves every sign as it is, so the
        // ray loop of the lightmap baker skips the normalisation.
        const CVec2 nrm(e.y, -e.x);
        const float num = -Dot(nrm, a - v);
        const float den = Dot(nrm, d);
        if (den == 0.0f)
        {
            // Parallel to the edge: num < 0 puts a on the outer side, so the whole segment misses.
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        if (den < 0.0f)
        {
            if (t > tIn)
            {
                tIn = t;
                if (t > tOut)
                    return false;
            }
        }
        else if (t < tOut)
        {
            tOut = t;
            if (t < tIn)
                return false;
        }
    }
    outIn = tIn;
    outOut = tOut;
    return true;
}

bool CPolygon::IntersectsSegment(const CVec2& a, const CVec2& b) const
{
    // One degenerate polygon would otherwise occlude every ray.
    if (vertices.size() < 3)
        return false;
    if (a == b)
        return ContainsPoint(a);
    float tIn, tOut;
    // Treats the polygon as convex with the winding ClipSegmentConvex expects; the parameters are
    // discarded.
    return ClipSegmentConvex(a, b, vertices.data(), vertices.size(), tIn, tOut);
}

bool CPolygon::Overlaps(const CPolygon& other) const
{
    if (vertices.size() < 3 || other.vertices.size() < 3)
        return false;
    // Separating-axis test over both polygons' edge normals, which holds for convex polygons.
    const CPolygon* owners[2] = {this, &other};
    for (const CPolygon* owner : owners)
    {
        for (size_t i = 0; i < owner->vertices.size(); ++i)
        {
            const CVec2 axis = owner->EdgeNormal(static_cast<int>(i));
            float minA, maxA, minB, maxB;
            Project(axis, minA, maxA);
            other.Project(axis, minB, maxB);
            // Projections that only touch count as separated, so polygons sharing an edge do not
            // overlap.
            if (maxB <= minA || maxA <= minB)
                return false;
        }
    }
    return true;
}

// Ear clipping: appends triangles to out and returns their count, 0 for fewer than 3 points, or -1
// when a full pass finds no ear, with the triangles cut so far left in out.
int CPolygon::Triangulate(int n, const CVec2* points, std::vector<STriangle>& out)
{
    if (n < 3)
        return 0;
    if (n == 3)
    {
        out.push_back({{points[0], points[1], points[2]}});
        return 1;
    }
    std::vector<CVec2> w(points, points + n);
    int count = 0;
    size_t i = 0;
    bool earThisPass = false;
    for (;;)
    {
        if (w.empty())
            return 0;
        if (i >= w.size())
        {
            // A whole pass without an ear would repeat forever.
            if (!earThisPass)
                return -1;
            earThisPass = false;
            i = 0;
        }
        if (w.size() == 3)
        {
            out.push_back({{w[0], w[1], w[2]}});
            return count + 1;
        }
        const size_t prev = i == 0 ? w.size() - 1 : i - 1;
        const size_t next = i + 1 == w.size() ? 0 : i + 1;
        const CVec2 e = (w[i] - w[prev]).Normalized();
        const CVec2 nrm(e.y, -e.x);
        // A candidate ear turns convex or straight for the winding where Area() is true: square
        // (0, 0), (1, 0), (1, 1), (0, 1) at i = 0 gives 1; the same square listed the other way
        // finds no ear and returns -1.
        bool ear = Dot(nrm, w[prev] - w[next]) >= 0.0f;
        if (ear)
        {
            const CVec2 tri[3] = {w[prev], w[i], w[next]};
            for (size_t k = 0; k < w.size() && ear; ++k)
            {
                // Rejected when another remaining vertex lies inside the triangle by
                // ContainsPointRaw, which also counts an exact crossing hit as inside.
                if (k != prev && k != i && k != next && ContainsPointRaw(tri, 3, w[k]))
                    ear = false;
            }
        }
        if (ear)
        {
            out.push_back({{w[prev], w[i], w[next]}});
            w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
            ++count;
            earThisPass = true;
        }
        // i advances after an erase too, so the vertex that followed the removed one waits for the
        // next pass.
        ++i;
    }
}

int CPolygon::Triangulate(std::vector<STriangle>& out) const
{
    return Triangulate(static_cast<int>(vertices.size()), vertices.data(), out);
}

void CPolygon::RemoveDuplicateVertices()
{
    const size_t n = vertices.size();
    std::vector<CVec2> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        // A vertex is dropped when it equals its successor exactly, wrapping to the first: A, A, B
        // keeps A, B, and all-equal vertices leave the polygon empty.
        if (vertices[i] != vertices[(i + 1) % n])
            kept.push_back(vertices[i]);
    }
    vertices = std::move(kept);
}

bool PolygonListBounds(const CPolygonList& list, CRect& out)
{
    bool any = false;
    CRect total;
    for (const CPolygon& polygon : list)
    {
        CRect r;
        if (!polygon.Bounds(r))
            continue;
        total = any ? CRect::Union(total, r) : r;
        any = true;
    }
    if (any)
        out = total;
    return any;
}

CPolygonList AppendPolygons(const CPolygonList& from, CPolygonList& to)
{
    // Returns the whole of to after appending, not only the appended part.
    to.insert(to.end(), from.begin(), from.end());
    return to;
}

bool IsInsideGeometry(const CPolygonList& list, const CVec2& p)
{
    return std::any_of(list.begin(), list.end(), [&p](const CPolygon& poly) { return poly.ContainsPoint(p); });
}

bool IsOccluded(const CPolygonList& list, const CVec2& a, const CVec2& b)
{
    return std::any_of(list.begin(), list.end(),
                       [&a, &b](const CPolygon& poly) { return poly.IntersectsSegment(a, b); });
}

void ComputeBoundingCircles(const CPolygonList& list, std::vector<SBoundingCircle>& out)
{
    out.clear();
    out.reserve(list.size());
    for (const CPolygon& polygon : list)
    {
        SBoundingCircle circle;
        if (!polygon.IsEmpty())
        {
            CVec2 sum;
            for (const CVec2& v : polygon.vertices)
                sum += v;
            // The centre is the vertex average, not the smallest enclosing circle, and the radius
            // reaches the farthest vertex: square (0, 0) to (2, 2) gives centre (1, 1), radius
            // about 1.41. Entries match list by index.
            circle.centre = sum / static_cast<float>(polygon.Size());
            for (const CVec2& v : polygon.vertices)
                circle.radius = std::max(circle.radius, (v - circle.centre).Length());
        }
        out.push_back(circle);
    }
}

bool IsOccludedDirectional(const CPolygonList& list, const std::vector<SBoundingCircle>& circles, const CVec2& a,
                           const CVec2& b)
{
    CVec2 d = b - a;
    d.Normalize();
    const CVec2 side(d.y, -d.x);
    for (size_t k = 0; k < list.size(); ++k)
    {
        if (k < circles.size())
        {
            // Signed distance of the centre from the infinite line through a and b; a circle
            // wholly on one side cannot meet the segment, so that polygon is skipped. Polygons
            // past the end of circles are always tested.
            const float dist = Dot(circles[k].centre - a, side);
            if (dist < -circles[k].radius || dist > circles[k].radius)
                continue;
        }
        if (list[k].IntersectsSegment(a, b))
            return true;
    }
    return false;
}

// A minus B on a built clipper, and the contour cleanup the map compiler runs over its pieces.
#include "geometry/GeometryLog.h"
#include "geometry/PolygonClipper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr uint8_t kEdgeOutside = 0;
constexpr uint8_t kEdgeInside = 1;
constexpr uint8_t kEdgeOn = 2;

// Class of every ring edge (vertex k to vertex k + 1) against the other polygon.
std::vector<uint8_t> ClassifyEdges(const CClipRing& ring, const CPolygonLocator& other)
{
    const size_t n = ring.Size();
    std::vector<uint8_t> classes(n);
    for (size_t k = 0; k < n; ++k)
    {
        const EPointClass c = ClipEdgeSide(ring[k], other);
        classes[k] = c == EPointClass::OnBoundary ? kEdgeOn : (c == EPointClass::Inside ? kEdgeInside : kEdgeOutside);
    }
    return classes;
}

struct SBridge
{
    size_t i = 0;
    size_t j = 0;
};

// Candidate bridges between vertex i of A and vertex j of B (B inside A). The pairs are visited
// shortest first (on equal lengths in (i, j) order), so the first valid pair is the shortest, and the
// costly crossing test runs only on the few pairs that are looked at.
class CBridgeTable
{
public:
    CBridgeTable(const CPolygon& a, const CPolygon& b) : m_a(a), m_b(b), m_nb(b.Size()), m_pairs(a.Size() * b.Size())
    {
        m_order.resize(m_pairs.size());
        for (size_t k = 0; k < m_pairs.size(); ++k)
        {
            const size_t i = k / m_nb;
            const size_t j = k % m_nb;
            SPair& pair = m_pairs[k];
            const CVec2 d = a[i] - b[j];
            pair.length = d.Length();
            m_order[k] = k;
            if (pair.length == 0.0f)
                continue;
            const CVec2 u = d.Normalized();
            pair.leavesOutward = Dot(u, b.EdgeNormal(static_cast<int>(j) - 1)) >= 0.0f &&
                                 Dot(u, b.EdgeNormal(static_cast<int>(j))) >= 0.0f;
        }
        std::stable_sort(m_order.begin(), m_order.end(),
                         [this](size_t x, size_t y) { return m_pairs[x].length < m_pairs[y].length; });
    }

    /// The shortest valid pair. The second bridge skips vertex i and j of the first and must not meet
    /// it: crossing bridges would give two self-intersecting pieces. Without a pair that leaves B
    /// outward on both of its edges, one that merely crosses nothing still cuts.
    bool Find(SBridge& out, const SBridge* except)
    {
        for (const bool strict : {true, false})
        {
            for (const size_t k : m_order)
            {
                SPair& pair = m_pairs[k];
                const size_t i = k / m_nb;
                const size_t j = k % m_nb;
                // A zero-length bridge has no direction and joins nothing.
                if (pair.length == 0.0f || (strict && !pair.leavesOutward))
                    continue;
                if (except != nullptr && (i == except->i || j == except->j || MeetsBridge(*except, i, j)))
                    continue;
                if (pair.crossesNothing < 0)
                    pair.crossesNothing = !m_a.CrossesSegment(m_a[i], m_b[j]) && !m_b.CrossesSegment(m_a[i], m_b[j]);
                if (pair.crossesNothing != 0)
                {
                    out = {i, j};
                    return true;
                }
            }
        }
        return false;
    }

private:
    bool MeetsBridge(const SBridge& bridge, size_t i, size_t j) const
    {
        CVec2 point;
        return SegmentIntersection(point, m_a[bridge.i], m_b[bridge.j], m_a[i], m_b[j]) != 0;
    }

    struct SPair
    {
        float length = 0.0f;
        bool leavesOutward = false;
        int8_t crossesNothing = -1; // not yet tested
    };
    const CPolygon& m_a;
    const CPolygon& m_b;
    size_t m_nb;
    std::vector<SPair> m_pairs;
    std::vector<size_t> m_order;
};

// A[from], A[from + 1], ... while the index differs from `stop` (cyclic; empty when from == stop).
void AppendForward(CPolygon& out, const CPolygon& a, size_t from, size_t stop)
{
    for (size_t k = from % a.Size(); k != stop; k = (k + 1) % a.Size())
        out.vertices.push_back(a[k]);
}

// B[from], B[from - 1], ... down to B[last] inclusive (cyclic).
void AppendBackward(CPolygon& out, const CPolygon& b, size_t from, size_t last)
{
    for (size_t k = from;; k = (k + b.Size() - 1) % b.Size())
    {
        out.vertices.push_back(b[k]);
        if (k == last)
            break;
    }
}

// How far the path turns right from direction `in` onto `out`, in radians; going straight back is the
// sharpest right turn (+pi).
double RightTurn(const CVec2& in, const CVec2& out)
{
    const double cross = static_cast<double>(in.x) * out.y - static_cast<double>(in.y) * out.x;
    const double dot = static_cast<double>(in.x) * out.x + static_cast<double>(in.y) * out.y;
    return std::atan2(-cross + 0.0, dot);
}

template <class T>
void RemoveFrom(std::vector<T>& list, const T& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}
} // namespace

bool CPolygonClipper::TraceDifference(CPolygonList& out) const
{
    out.clear();
    bool ok = m_built;
    if (ok)
        ok = CrossingCount2() ? TraceDifferenceWithCrossings(out) : TraceDifferenceWithoutCrossings(out);
    if (!ok)
        out.assign(1, m_a);
    return ok;
}

bool CPolygonClipper::TraceDifferenceWithoutCrossings(CPolygonList& out) const
{
    if (AInsideB())
        return true;
    if (!BInsideA())
    {
        out.push_back(m_a);
        return true;
    }
    CBridgeTable table(m_a, m_b);
    SBridge first;
    SBridge second;
    if (!table.Find(first, nullptr) || !table.Find(second, &first))
    {
        GeometryLog("LM: polygon difference found no bridge to cut out a polygon of %zu vertices\n", m_b.Size());
        return false;
    }
    const size_t nB = m_b.Size();
    CPolygon p1;
    p1.vertices.push_back(m_a[first.i]);
    p1.vertices.push_back(m_b[first.j]);
    AppendBackward(p1, m_b, (first.j + nB - 1) % nB, second.j);
    p1.vertices.push_back(m_a[second.i]);
    AppendForward(p1, m_a, second.i + 1, first.i);
    CPolygon p2;
    p2.vertices.push_back(m_a[second.i]);
    p2.vertices.push_back(m_b[second.j]);
    AppendBackward(p2, m_b, (second.j + nB - 1) % nB, first.j);
    p2.vertices.push_back(m_a[first.i]);
    AppendForward(p2, m_a, first.i + 1, second.i);
    out.push_back(std::move(p1));
    out.push_back(std::move(p2));
    return true;
}

bool CPolygonClipper::TraceDifferenceWithCrossings(CPolygonList& out) const
{
    const size_t n = m_ringA.Size();
    const size_t nB = m_ringB.Size();
    const std::vector<uint8_t> classA = ClassifyEdges(m_ringA, m_locatorB);
    const std::vector<uint8_t> classB = ClassifyEdges(m_ringB, m_locatorA);
    auto edgeA = [&](long long k) { return classA[WrapIndex(k, n)]; };

    // A crossing whose twin, in ring B, has no outside edge on either side and at least one inside:
    // there B runs through A, so the outside run of A ends.
    auto bRunsInside = [&](const SClipVertex* v)
    {
        if (v->crossing == 0 || v->twin == nullptr)
            return false;
        const size_t u = static_cast<size_t>(v->twin->index);
        const uint8_t leaving = classB[u];
        const uint8_t arriving = classB[(u + nB - 1) % nB];
        return leaving != kEdgeOutside && arriving != kEdgeOutside &&
               (leaving == kEdgeInside || arriving == kEdgeInside);
    };

    std::vector<size_t> pending;
    for (size_t k = 0; k < n; ++k)
    {
        if (classA[k] == kEdgeOutside)
            pending.push_back(k);
    }
    const size_t stepLimit = 2 * (n + nB) + 8;
    while (!pending.empty())
    {
        const size_t startEdge = pending.front();
        pending.erase(pending.begin());

        // Backward to the first vertex of the run of outside edges around startEdge.
        long long k = static_cast<long long>(startEdge);
        bool stepped = false;
        bool wholeOutside = false;
        size_t s = 0;
        for (;;)
        {
            if (edgeA(k) != kEdgeOutside)
            {
                s = WrapIndex(k + 1, n);
                break;
            }
            k = static_cast<long long>(WrapIndex(k, n));
            RemoveFrom(pending, static_cast<size_t>(k));
            if (bRunsInside(m_ringA[static_cast<size_t>(k)]))
            {
                s = static_cast<size_t>(k);
                break;
            }
            if (stepped && static_cast<size_t>(k) == startEdge)
            {
                wholeOutside = true;
                break;
            }
            --k;
            stepped = true;
        }
        if (wholeOutside)
        {
            out.push_back(m_a);
            continue;
        }
        if (m_ringA[s]->twin == nullptr)
            s = WrapIndex(static_cast<long long>(s) - 1, n);

        // Forward to the vertex where the run ends; "moved" is this search's own step past startEdge.
        size_t e = startEdge;
        bool moved = false;
        for (size_t guard = 0;; ++guard)
        {
            if (guard > n)
            {
                GeometryLog("LM: polygon difference found no end of an outside run\n");
                return false;
            }
            if (classA[e] != kEdgeOutside)
                break;
            // The run ends at a vertex where B runs through A; the outside edge that leaves it
            // starts the next run and stays to be traced.
            if (moved && bRunsInside(m_ringA[e]))
                break;
            RemoveFrom(pending, e);
            e = (e + 1) % n;
            moved = true;
        }
        const size_t end = e;
        const CVec2 endPosition = m_ringA[end]->Position();

        // Back along B from the start of the run until the run's end is reached again.
        const SClipVertex* v = m_ringA[s]->twin;
        if (v == nullptr)
        {
            GeometryLog("LM: polygon difference run starts without a crossing\n");
            return false;
        }
        bool forwardOnB = true;
        CPolygon piece;
        for (size_t steps = 0;; ++steps)
        {
            if (steps > 0 && v->Position() == endPosition)
                break;
            if (steps > stepLimit)
            {
                GeometryLog("LM: polygon difference trace did not close\n");
                return false;
            }
            piece.vertices.push_back(v->Position());
            if (!forwardOnB)
                RemoveFrom(pending, static_cast<size_t>(v->index));
            if (v->crossing == 0)
            {
                v = forwardOnB ? v->next : v->prev;
                continue;
            }
            const SClipVertex* onB = forwardOnB ? v : v->twin;
            const SClipVertex* onA = forwardOnB ? v->twin : v;
            if (onB == nullptr || onA == nullptr)
            {
                GeometryLog("LM: polygon difference met a crossing without its twin\n");
                return false;
            }
            // Along B while B runs inside A, else back along A's outside edges. Where both go on, two
            // pieces of A - B touch at this point: the sharper turn keeps to the piece at hand.
            bool alongB = classB[static_cast<size_t>(onB->index)] == kEdgeInside;
            if (alongB && steps > 0 && classA[static_cast<size_t>(onA->prev->index)] == kEdgeOutside)
            {
                const CVec2 here = v->Position();
                const CVec2 in = here - piece[piece.Size() - 2];
                alongB = RightTurn(in, onB->next->Position() - here) >= RightTurn(in, onA->prev->Position() - here);
            }
            forwardOnB = alongB;
            v = alongB ? onB->next : onA->prev;
        }
        for (size_t idx = end; idx != s; idx = (idx + n - 1) % n)
            piece.vertices.push_back(m_ringA[idx]->Position());
        std::reverse(piece.vertices.begin(), piece.vertices.end());
        out.push_back(std::move(piece));
    }
    return true;
}

bool CPolygonClipper::TraceDifferenceByMarks(CPolygonList& out) const
{
    out.clear();
    if (!m_built)
        return false;
    if (!CrossingCount2() || !HasOutsideVertex())
    {
        const bool ok = TraceDifferenceWithoutCrossings(out);
        if (!ok)
            out.assign(1, m_a);
        return ok;
    }
    // Each contour leaves B at an exit crossing of ring A, follows A while it is outside B, and at the
    // next entry crossing follows B backward (B's part inside A) to the next crossing.
    std::vector<const SClipVertex*> exits;
    for (const SClipVertex* v : m_ringA.vertices)
    {
        if (v->crossing != 0 && v->mark == kMarkExit)
            exits.push_back(v);
    }
    const size_t stepLimit = 2 * (m_ringA.Size() + m_ringB.Size()) + 8;
    size_t steps = 0;
    while (!exits.empty())
    {
        const SClipVertex* const start = exits.front();
        const SClipVertex* v = start;
        bool onA = true;
        CPolygon contour;
        do
        {
            if (++steps > stepLimit)
            {
                GeometryLog("LM: polygon difference trace did not close\n");
                out.assign(1, m_a);
                return false;
            }
            contour.vertices.push_back(v->Position());
            if (onA)
            {
                RemoveFrom(exits, v);
                const SClipVertex* next = v->next;
                onA = !(next->crossing != 0 && next->mark == kMarkEntry && next->twin != nullptr);
                v = onA ? next : next->twin;
            }
            else
            {
                const SClipVertex* next = v->prev;
                onA = next->crossing != 0 && next->twin != nullptr;
                v = onA ? next->twin : next;
            }
        } while (!(onA && v == start));
        out.push_back(std::move(contour));
    }
    return true;
}

namespace
{
// Removes vertex r, keeping `i` on the same vertex when r lies before it.
void RemoveVertex(std::vector<CVec2>& v, size_t r, size_t& i)
{
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(r));
    if (r < i)
        --i;
}

void CleanVertices(std::vector<CVec2>& v)
{
    // Near vertices.
    for (size_t i = 0; v.size() >= 2 && i < v.size();)
    {
        const size_t j = (i + 1) % v.size();
        if ((v[j] - v[i]).Length() < 0.001f)
            RemoveVertex(v, j, i);
        else
            ++i;
    }
    // Straight vertices.
    for (size_t i = 0; v.size() >= 3 && i < v.size();)
    {
        const size_t n = v.size();
        const CVec2 u = (v[i] - v[(i + n - 1) % n]).Normalized();
        const CVec2 w = (v[(i + 1) % n] - v[i]).Normalized();
        if (Dot(u, w) > 0.99999f)
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Spikes: a vertex two steps on equal to this one folds back on itself. Both removed vertices may
    // wrap to the front, so the index follows its vertex.
    for (size_t i = 0; v.size() >= 3 && i < v.size();)
    {
        const size_t n = v.size();
        if (v[(i + 2) % n] == v[i])
        {
            const size_t r1 = (i + 1) % n;
            const size_t r2 = (i + 2) % n;
            RemoveVertex(v, std::max(r1, r2), i);
            RemoveVertex(v, std::min(r1, r2), i);
        }
        else
        {
            ++i;
        }
    }
}

// The first vertex k lying on an edge i -> i + 1 (k not an end of it); false when none.
bool FindSelfContact(const std::vector<CVec2>& v, size_t& outI, size_t& outK)
{
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
    {
        const size_t j = (i + 1) % n;
        for (size_t k = 0; k < n; ++k)
        {
            if (k != i && k != j && PointOnSegment(v[i], v[j], v[k]))
            {
                outI = i;
                outK = k;
                return true;
            }
        }
    }
    return false;
}
} // namespace

void MergePolygons(CPolygonList& list)
{
    for (size_t p = 0; p < list.size();)
    {
        std::vector<CVec2>& v = list[p].vertices;
        CleanVertices(v);
        if (v.size() <= 2)
        {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
            continue;
        }
        size_t i = 0;
        size_t k = 0;
        if (!FindSelfContact(v, i, k))
        {
            ++p;
            continue;
        }
        const size_t n = v.size();
        const size_t j = (i + 1) % n;
        CPolygon q1;
        for (size_t idx = k;; idx = (idx + 1) % n)
        {
            q1.vertices.push_back(v[idx]);
            if (idx == i)
                break;
        }
        CPolygon q2;
        for (size_t idx = j;; idx = (idx + 1) % n)
        {
            q2.vertices.push_back(v[idx]);
            if (idx == k)
                break;
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
        list.push_back(std::move(q1));
        list.push_back(std::move(q2));
    }
}
